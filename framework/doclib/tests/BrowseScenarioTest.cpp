// A clerk browses and queries the demo's returns: an open one, a confirmed one and
// a void one, in the order of their numbers.
#include "framework/doclib/tests/DocScenarioFixture.h"

namespace doclibtest {
namespace {

using ::testing::HasSubstr;

// The navigation buttons move through the list; the state text, the position,
// the stamp and the modify command follow the current return.
TEST_F(DocScenario, AClerkBrowsesTheReturns) {
    const ProcessResult r = Run(R"(check frmDocTest.EditState = 0
check Status.Panels[0].Text = 浏览
check cdsMain.TI002 = 20250415001
check cdsBody1.TJ004 = RM-1001
check frmDocTest.Stamp = ""
check btnEdit.Enabled = True
click btnNext
check cdsMain.TI002 = 20250422001
check cdsBody1.TJ004 = RM-1003
check frmDocTest.Stamp = CONFIRM
check btnEdit.Enabled = False
check btnDelete.Enabled = False
click btnLast
check cdsMain.TI002 = 20250428001
check frmDocTest.Stamp = INVALID
check btnNext.Enabled = True
click btnPrior
check cdsMain.TI002 = 20250422001
click btnFirst
check cdsMain.TI002 = 20250415001
press Ctrl+PgDn
check frmDocTest.ActivePage = tbsBrowse
check Status.Panels[2].Text = 单头笔数
click btnLast
check Status.Panels[3].Text = 3/3
click btnReFresh
check cdsMain.TI002 = 20250428001
check Status.Panels[3].Text = 1/1
check Status.Panels[0].Text = 浏览
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
}

// The stand-in query dialog narrows the list; a condition the server refuses shows
// W/000001 alone (the server's text goes to the alert log) and leaves the form
// browsing the list it showed.
TEST_F(DocScenario, AQueryNarrowsTheListAndARefusedOneSaysSo) {
    const ProcessResult r = Run(R"(click btnQuery
check QBEForm.Caption = 设置查询条件
focus edCondition
type PURTI.TI004 = 'S001'
click btnOK
check frmDocTest.ActivePage = tbsBrowse
check Status.Panels[3].Text = 1/2
click btnLast
check cdsMain.TI002 = 20250428001
click btnQuery
focus edCondition
type PURTI.NOPE = 1
answer ok "查询失败"
click btnOK
check message = W/000001
check frmDocTest.EditState = 0
check cdsMain.TI004 = S001
check Status.Panels[3].Text = 1/2
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
}

} // namespace
} // namespace doclibtest
