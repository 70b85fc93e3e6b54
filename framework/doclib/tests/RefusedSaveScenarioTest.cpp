// Another workstation changes the return while the clerk edits it: the server
// refuses the save, the clerk is told so, the refusal goes to the alert logs, and
// everything typed stays in the form, ready to be saved again.
#include "framework/doclib/tests/DocScenarioFixture.h"

namespace doclibtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(DocScenario, ASaveRefusedForTheHeaderKeepsEverythingTyped) {
    const ProcessResult r = Run(R"(click btnEdit
focus edTI012
press End
type ,再次确认
focus gdBody1.TJ009
type 120
sql UPDATE PURTI SET TI012 = '另一台改过', FLAG = FLAG + 1 WHERE TI002 = '20250415001'
answer ok "Record changed by another user"
answer ok "保存资料失败"
click btnOK
check message = E/000008
check frmDocTest.EditState = 1
check btnOK.Enabled = True
check cdsMain.TI012 = 来料不良退回,再次确认
check cdsBody1.TJ009 = 120
answer no
close
)");
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_THAT(AlertLogs("VORX52"), HasSubstr("Context :PURTI: TI001=3501 TI002=20250415001"));
    EXPECT_THAT(Rows("SELECT TI012 FROM PURTI WHERE TI002 = '20250415001'"),
                ElementsAre("另一台改过"));
    EXPECT_THAT(Rows("SELECT TJ009 FROM PURTJ WHERE TJ002 = '20250415001' AND TJ003 = '0001'"),
                ElementsAre("100.0"));
}

// A refused line goes to the lines' own handler; the clerk may save again and is
// refused again while the line stays changed elsewhere.
TEST_F(DocScenario, ASaveRefusedForALineKeepsTheLineAndMayBeTriedAgain) {
    const ProcessResult r = Run(R"(click btnEdit
focus gdBody1.TJ009
type 150
sql UPDATE PURTJ SET FLAG = FLAG + 1 WHERE TJ002 = '20250415001' AND TJ003 = '0001'
answer ok "Record changed by another user"
answer ok "保存资料失败"
click btnOK
check message = E/000008
check frmDocTest.EditState = 1
check btnOK.Enabled = True
check cdsBody1.TJ009 = 150
answer ok "Record changed by another user"
answer ok "保存资料失败"
click btnOK
check frmDocTest.EditState = 1
answer no
close
)");
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_THAT(r.out, HasSubstr("dialog [保存错误] Record changed by another user"));
    EXPECT_THAT(AlertLogs("Alert_"),
                HasSubstr("Context :PURTJ: TJ001=3501 TJ002=20250415001 TJ003=0001"));
    EXPECT_THAT(Rows("SELECT TJ009 FROM PURTJ WHERE TJ002 = '20250415001' AND TJ003 = '0001'"),
                ElementsAre("100.0"));
}

} // namespace
} // namespace doclibtest
