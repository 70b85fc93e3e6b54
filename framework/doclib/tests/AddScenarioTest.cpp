// A clerk adds returns with their lines: automatic numbers, the move from the
// header into the lines, line numbers, required fields, and what follows a save
// with the user's keep-on-add setting on (DS) and off (CLERK).
#include "framework/doclib/tests/DocScenarioFixture.h"

namespace doclibtest {
namespace {

using ::testing::ElementsAre;

// Enter on the last header control goes to the lines (after the blank supplier
// is refused and focused); the empty body starts a line, Enter on the last
// column the next one. The saved lines carry the header's keys; the next return
// starts with the carried type, date and supplier and the next number.
TEST_F(DocScenario, AReturnIsAddedWithItsLinesAndTheNextStartsCarried) {
    const ProcessResult r = Run(R"(click btnAdd
check frmDocTest.EditState = 2
check Status.Panels[0].Text = 新增
check cdsMain.TI001 = 3501
check cdsMain.TI002 = 20250501001
check cdsMain.TI003 = 20250501
check cdsMain.TI013 = N
focus edTI012
type 来料退回
answer ok "供应商 不可空白"
press Enter
check message = E/000003
check frmDocTest.Focused = edTI004
type S001
focus edTI012
press Enter
check frmDocTest.Focused = gdBody1
check cdsBody1.TJ003 = 0001
check frmDocTest.BodyField = TJ003
focus gdBody1.TJ004
type RM-1001
press Enter
check frmDocTest.BodyField = TJ009
type 5
press Enter
type 0.02
press Enter
type 0.1
press Enter
check frmDocTest.BodyField = TJ003
check cdsBody1.TJ003 = 0002
focus gdBody1.TJ004
type RM-2001
press Enter
type 2
focus gdBody1.TJ010
type 25
click btnOK
check frmDocTest.EditState = 2
check cdsMain.TI002 = 20250501002
check cdsMain.TI004 = S001
check cdsMain.TI003 = 20250501
check cdsMain.TI012 = ""
check cdsBody1.TJ003 = ""
press Esc
check frmDocTest.EditState = 0
close
)");
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_THAT(Rows("SELECT TI004, TI012, TI013 FROM PURTI WHERE TI002 = '20250501001'"),
                ElementsAre("S001|来料退回|N"));
    EXPECT_THAT(Rows("SELECT TJ001, TJ002, TJ003, TJ004, TJ009, TJ010 FROM PURTJ "
                     "WHERE TJ002 = '20250501001' ORDER BY TJ003"),
                ElementsAre("3501|20250501001|0001|RM-1001|5.0|0.1",
                            "3501|20250501001|0002|RM-2001|2.0|25.0"));
    EXPECT_THAT(Rows("SELECT TI002 FROM PURTI WHERE TI002 = '20250501002'"), ElementsAre());
}

// Without keep-on-add the list shows the saved return. Its number was taken by
// another workstation meanwhile: I/000006 names the server's number, and the
// list and the lines are reopened on it. A refresh then re-reads only that
// return, a second one the list from it on.
TEST_F(DocScenario, ANumberTakenMeanwhileGivesTheServersNumber) {
    const ProcessResult r = Run(R"(click btnAdd
check frmDocTest.KeepOnAdd = False
check cdsMain.TI002 = 20250420001
focus edTI004
type S001
focus edTI012
press Enter
focus gdBody1.TJ004
type RM-1001
press Enter
type 3
sql INSERT INTO PURTI (TI001, TI002, TI003, TI004, TI013) VALUES ('3501', '20250420001', '20250420', 'S004', 'N')
answer ok "单号 已经更改为 20250420002"
click btnOK
check message = I/000006
check frmDocTest.EditState = 0
check cdsMain.TI002 = 20250420002
check cdsMain.TI004 = S001
check cdsBody1.TJ002 = 20250420002
check cdsBody1.TJ004 = RM-1001
press Ctrl+PgDn
check Status.Panels[3].Text = 1/1
click btnReFresh
check cdsMain.TI002 = 20250420002
check Status.Panels[3].Text = 1/1
click btnReFresh
check Status.Panels[3].Text = 1/3
click btnLast
check cdsMain.TI002 = 20250428001
close
)",
                                {"--user", "CLERK", "--today", "20250420"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_THAT(Rows("SELECT TI002, TI004 FROM PURTI WHERE TI003 = '20250420' ORDER BY TI002"),
                ElementsAre("20250420001|S004", "20250420002|S001"));
    EXPECT_THAT(Rows("SELECT TJ002, TJ003 FROM PURTJ WHERE TJ002 LIKE '20250420%'"),
                ElementsAre("20250420002|0001"));
}

} // namespace
} // namespace doclibtest
