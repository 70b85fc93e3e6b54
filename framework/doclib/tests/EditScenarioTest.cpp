// A clerk modifies, deletes, cancels and closes: the questions asked on the way
// and what each answer leaves in the form and in the database.
#include "framework/doclib/tests/DocScenarioFixture.h"

namespace doclibtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A modified return is saved; without keep-on-add (CLERK) the first refresh
// re-reads only that return, the second reopens the list from it on.
TEST_F(DocScenario, AModifiedReturnIsSavedAndRefreshedAlone) {
    const ProcessResult r = Run(R"(click btnEdit
check frmDocTest.EditState = 1
check Status.Panels[0].Text = 更改
check edTI001.Enabled = False
focus edTI012
press End
type ,已联系供应商
click btnOK
check frmDocTest.EditState = 0
check cdsMain.TI012 = 来料不良退回,已联系供应商
press Ctrl+PgDn
check Status.Panels[3].Text = 1/3
click btnReFresh
check cdsMain.TI002 = 20250415001
check Status.Panels[3].Text = 1/1
click btnReFresh
check Status.Panels[3].Text = 1/3
click btnLast
check cdsMain.TI002 = 20250428001
close
)",
                                {"--user", "CLERK"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_THAT(Rows("SELECT TI012, MODIFIER, FLAG FROM PURTI WHERE TI002 = '20250415001'"),
                ElementsAre("来料不良退回,已联系供应商|CLERK|2"));
}

// Ctrl+Del asks C/000005 before a line goes; the delete command asks C/000001
// before the return goes with its lines. Cancel keeps each.
TEST_F(DocScenario, ALineAndAReturnAreDeletedOnlyWhenConfirmed) {
    const ProcessResult lines = Run(R"(click btnEdit
focus gdBody1.TJ004
press Down
check cdsBody1.TJ003 = 0002
answer cancel "删除这一行"
press Ctrl+Delete
check cdsBody1.TJ003 = 0002
answer ok "删除这一行"
press Ctrl+Delete
check message = C/000005
check cdsBody1.TJ003 = 0001
click btnOK
check frmDocTest.EditState = 0
close
)");
    ASSERT_EQ(lines.exitCode, 0) << lines.err << lines.out;
    EXPECT_THAT(Rows("SELECT TJ003 FROM PURTJ WHERE TJ002 = '20250415001'"), ElementsAre("0001"));

    const ProcessResult document = Run(R"(answer cancel "删除这笔资料"
click btnDelete
check cdsMain.TI002 = 20250415001
answer ok "删除这笔资料"
click btnDelete
check message = C/000001
check frmDocTest.EditState = 0
check cdsMain.TI002 = 20250422001
close
)");
    ASSERT_EQ(document.exitCode, 0) << document.err << document.out;
    EXPECT_THAT(Rows("SELECT TI002 FROM PURTI ORDER BY TI002"),
                ElementsAre("20250422001", "20250428001"));
    EXPECT_THAT(Rows("SELECT TJ003 FROM PURTJ WHERE TJ002 = '20250415001'"), ElementsAre());
}

// Esc while adding asks C/000004, while modifying C/000002: Cancel keeps what was
// typed, OK discards it. Discarding a new return leaves the list empty until a
// refresh; Esc while browsing closes the form.
TEST_F(DocScenario, EscAsksBeforeDiscarding) {
    const ProcessResult r = Run(R"(click btnAdd
focus edTI004
type S004
focus edTI012
answer cancel "放弃新增"
press Esc
check message = C/000004
check frmDocTest.EditState = 2
check cdsMain.TI004 = S004
answer ok "放弃新增"
press Esc
check frmDocTest.EditState = 0
check Status.Panels[3].Text = 0/0
click btnReFresh
check cdsMain.TI002 = 20250415001
click btnEdit
focus edTI012
type 改
answer cancel "放弃更改"
press Esc
check message = C/000002
check frmDocTest.EditState = 1
answer ok "放弃更改"
press Esc
check frmDocTest.EditState = 0
check cdsMain.TI012 = 来料不良退回
press Esc
check notifications = 0x100 0x110 0x140 0x120 0x140 0x130
)");
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_THAT(Rows("SELECT COUNT(*) FROM PURTI"), ElementsAre("3"));
}

// Closing an unsaved new return asks D/000001, an unsaved change D/000002: Yes
// saves and closes, No discards and closes, Cancel keeps the form open as it was.
TEST(DocCloseScenario, ClosingAsksToSave) {
    struct Case {
        const char* start;   // the command that starts editing
        const char* message; // the question's code
        const char* answer;
        const char* remark; // the TI012 stored afterwards, by number
    };
    const Case cases[] = {
        {"btnAdd", "D/000001", "yes", "20250501001|新的"},
        {"btnAdd", "D/000001", "no", ""},
        {"btnAdd", "D/000001", "cancel", ""},
        {"btnEdit", "D/000002", "yes", "20250415001|新的"},
        {"btnEdit", "D/000002", "no", "20250415001|来料不良退回"},
        {"btnEdit", "D/000002", "cancel", "20250415001|来料不良退回"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.answer);
        DemoMachine fresh;
        const bool stays = std::string(c.answer) == "cancel";
        std::string script = std::string("click ") + c.start + R"(
focus edTI004
type S004
focus edTI012
type 新的
focus edTI004
answer )" + c.answer + R"( "尚未保存"
close
check message = )" + c.message +
                             "\n";
        if (stays)
            script += "check frmDocTest.EditState = " +
                      std::string(std::string(c.start) == "btnAdd" ? "2" : "1") +
                      "\ncheck cdsMain.TI012 = 新的\nanswer no\nclose\n";
        const ProcessResult r = RunScript(fresh, "close.kvs", script);
        ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
        const std::vector<std::string> stored =
            RowsOf(fresh, "SELECT TI002 || '|' || TI012 FROM PURTI "
                          "WHERE TI002 = '20250415001' OR TI002 LIKE '20250501%'");
        std::vector<std::string> expected;
        if (std::string(c.start) == "btnEdit")
            expected.push_back(c.remark);
        else if (*c.remark)
            expected = {"20250415001|来料不良退回", c.remark};
        else
            expected = {"20250415001|来料不良退回"};
        EXPECT_EQ(stored, expected);
    }
}

} // namespace
} // namespace doclibtest
