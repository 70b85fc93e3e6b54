// The host's open modes: 1 starts a new return, 3 modifies the current one, 7 adds
// with the host's values and 8 modifies the located return; saving in 7 and 8
// closes the form with ResultCode 1.
#include "framework/doclib/tests/DocScenarioFixture.h"

namespace doclibtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(DocScenario, Mode1AddsAndMode3Modifies) {
    const ProcessResult add = Run(R"(check frmDocTest.OpenMode = 1
check frmDocTest.EditState = 2
check cdsMain.TI002 = 20250501001
focus edTI004
type S001
focus edTI012
click btnOK
check frmDocTest.EditState = 2
press Esc
press Esc
)",
                                  {"--mode", "1"});
    ASSERT_EQ(add.exitCode, 0) << add.err << add.out;
    EXPECT_THAT(add.out, HasSubstr("ResultCode 2\n"));
    EXPECT_THAT(Rows("SELECT TI004 FROM PURTI WHERE TI002 = '20250501001'"), ElementsAre("S001"));

    const ProcessResult modify = Run(R"(check frmDocTest.OpenMode = 3
check frmDocTest.EditState = 1
check cdsMain.TI002 = 20250415001
answer ok "放弃更改"
press Esc
press Esc
)",
                                     {"--mode", "3"});
    EXPECT_EQ(modify.exitCode, 0) << modify.err << modify.out;
}

// A void or confirmed return is not modified, whatever the open mode: the stamp
// shows why.
TEST_F(DocScenario, AFinalReturnIsNotModifiedInTheModifyModes) {
    const std::pair<const char*, const char*> cases[] = {
        {"20250428001", "INVALID"},
        {"20250422001", "CONFIRM"},
    };
    for (const auto& [number, stamp] : cases)
        for (const char* mode : {"3", "8"}) {
            SCOPED_TRACE(std::string(number) + " mode " + mode);
            const ProcessResult r =
                Run("check frmDocTest.EditState = 0\n"
                    "check cdsMain.TI002 = " +
                        std::string(number) + "\ncheck frmDocTest.Stamp = " + stamp +
                        "\ncheck btnEdit.Enabled = False\npress Esc\n",
                    {"--mode", mode, "--param", "TI012=x", "--locate",
                     "PURTI.TI002 = '" + std::string(number) + "'"});
            EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
            EXPECT_THAT(r.out, HasSubstr("ResultCode 2\n"));
        }
}

// Mode 7 takes the host's values (but never the audit fields) into the new
// return; mode 8 modifies the located one. A save closes the form with
// ResultCode 1, a cancel with 2.
TEST_F(DocScenario, TheParameterModesCloseAfterTheSave) {
    const ProcessResult add =
        Run(R"(check frmDocTest.OpenMode = 7
check frmDocTest.EditState = 2
check cdsMain.TI004 = S004
check cdsMain.TI012 = 参数新增
check cdsMain.TI002 = 20250501001
click btnOK
check notifications = 0x100 0x110 0x140 0x120 0x140 0x130
)",
            {"--mode", "7", "--param", "TI004=S004;TI012=参数新增;CREATOR=EVIL"});
    ASSERT_EQ(add.exitCode, 0) << add.err << add.out;
    EXPECT_THAT(add.out, HasSubstr("ResultCode 1\n"));
    EXPECT_THAT(Rows("SELECT TI004, TI012, CREATOR FROM PURTI WHERE TI002 = '20250501001'"),
                ElementsAre("S004|参数新增|DS"));

    const ProcessResult modify =
        Run(R"(check frmDocTest.OpenMode = 8
check frmDocTest.EditState = 1
check cdsMain.TI002 = 20250415001
focus edTI012
type 参数更改
click btnOK
)",
            {"--mode", "8", "--param", "TI012=x", "--locate", "PURTI.TI002 = '20250415001'"});
    ASSERT_EQ(modify.exitCode, 0) << modify.err << modify.out;
    EXPECT_THAT(modify.out, HasSubstr("ResultCode 1\n"));
    EXPECT_THAT(Rows("SELECT TI012 FROM PURTI WHERE TI002 = '20250415001'"),
                ElementsAre("参数更改"));

    const ProcessResult cancelled = Run("check frmDocTest.EditState = 2\npress Esc\n",
                                        {"--mode", "7", "--param", "TI004=S004"});
    ASSERT_EQ(cancelled.exitCode, 0) << cancelled.err << cancelled.out;
    EXPECT_THAT(cancelled.out, HasSubstr("ResultCode 2\n"));
    EXPECT_THAT(Rows("SELECT COUNT(*) FROM PURTI"), ElementsAre("4"));
}

// A locate text the server refuses is logged and reaches the host as an error.
TEST_F(DocScenario, ARefusedLocateTextIsLoggedAndReachesTheHost) {
    const ProcessResult r = Run("close\n", {"--locate", "PURTI.NOPE = 1"});
    EXPECT_EQ(r.exitCode, 3) << r.err << r.out;
    EXPECT_THAT(r.err, HasSubstr("no such column: PURTI.NOPE"));
    EXPECT_THAT(AlertLogs("Class BaseCF-476"), HasSubstr("no such column: PURTI.NOPE"));
}

} // namespace
} // namespace doclibtest
