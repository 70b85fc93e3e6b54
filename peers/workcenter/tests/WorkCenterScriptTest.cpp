// nimbar-workcenter with a script against the test program library
// (modules/WorkCenterTestLib.cpp), on a demo machine of its own.
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iostream>

namespace {

using testing::HasSubstr;
using testing::Not;
using wctest::DemoMachine;
using wctest::ProcessResult;
using wctest::TestLibrary;

// All tests in this suite share one DemoMachine, made before the first and deleted after the last.
// Files that one test writes into its Dir() therefore stay there for later tests, and any data a
// script changes must be put back by that script.
class WorkCenterScriptTest : public testing::Test {
protected:
    static void SetUpTestSuite() { machine = new DemoMachine(); }
    static void TearDownTestSuite() {
        // Reset to null after the delete, so the static never points at a freed machine between
        // suites.
        delete machine;
        machine = nullptr;
    }
    static DemoMachine* machine;
};

DemoMachine* WorkCenterScriptTest::machine = nullptr;

// The order of the steps matters because each `answer` and `pick` line comes before the command
// that raises its dialog or pick window. "type abx", Backspace, "type c" gives ABC because the
// form's key handler turns lowercase letters into capitals. "answer no" leaves cdsHead.CODE empty,
// and "answer yes" with a quoted text also checks that the dialog holds that text.
TEST_F(WorkCenterScriptTest, AClerkWorksTheFormThroughKeysCommandsDialogsAndThePickWindow) {
    const ProcessResult r = machine->Script(R"(# the server connected with the demo configuration
check frmHostTest.UserGroup = ADMIN
focus edCode
type abx
press Backspace
type c
check edCode.Text = ABC
focus edSupplier
pick 2
press F2
check edSupplier.Text = S002
pick 1
press F2
check edName.Text = 华南电子
answer ok
press F6
check message = E/000038
press Ctrl+P
check frmHostTest.Status = printed
click tbCopy
check frmHostTest.Status = copied
answer no
click btnSave
check frmHostTest.Status = not saved
check cdsHead.CODE = ""
answer yes "Save the document"
click btnSave
check frmHostTest.Status = saved
check cdsHead.CODE = ABC
check cdsHead.Active = true
check btnVoid.Enabled = false
close
check notifications = 0x100 0x110 0x140 0x120 0x140 0x130
)",
                                            TestLibrary());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The answered dialog is echoed on stdout with its kind, its text and the result it was given.
    EXPECT_THAT(r.out, HasSubstr("dialog [Confirm] Save the document? -> mrYes"));
    // After the form closes, the host prints the ResultCode and ResultValue that btnSaveClick set
    // to 7 and the typed code.
    EXPECT_THAT(r.out, HasSubstr("ResultCode 7\nResultValue String 'ABC'"));
}

// Each case is a script that must fail at the given 1-based line with the given message. An extra
// line is appended to every script to prove that the run stops at the first failure.
TEST_F(WorkCenterScriptTest, TheFirstFailureEndsTheRunWithItsLine) {
    struct Case {
        const char* script;
        int line;
        const char* failure;
    };
    const Case cases[] = {
        {"focus edCode\ntype 12\ncheck edCode.Text = 13", 3,
         "edCode.Text is \"12\", expected \"13\""},
        {"focus edCode\ntype bad\nfocus edName", 3,
         "edName did not get the focus; it stayed on edCode"},
        {"click btnSave", 1, "unexpected dialog [Confirm] Save the document?"},
        {"answer yes \"Delete\"\nclick btnSave", 1,
         "the dialog [Confirm] Save the document? lacks \"Delete\""},
        {"answer ok\nclick btnSave", 1,
         "the dialog [Confirm] Save the document? has no button mrOk"},
        {"answer yes\nfocus edCode", 1, "no dialog came for this answer"},
        {"click btnVoid", 1, "btnVoid is disabled"},
        {"click miDelete", 1, "miDelete is disabled"},
        {"click tbVoid", 1, "tbVoid is disabled"},
        {"click edNothing", 1, "no component edNothing"},
        {"check edCode.Colour = 1", 1, "Unknown property: 'Colour'"},
        {"check cdsHead.CODE = X", 1, "cdsHead.CODE is \"\", expected \"X\""},
        {"check cdsHead.TI003 = X", 1, "Unknown property: 'TI003'"},
        {"focus edSupplier\npress F2", 2, "unexpected pick window PURMA 01"},
        {"focus edDay\npress F2", 2, "unexpected date window"},
        {"date 20250101\nfocus edCode", 1, "no date window came for this day"},
        {"click miPopBehind", 1, "miPopBehind cannot be reached: miPopShut above it is disabled"},
        {"pick 1\nfocus edSupplier", 1, "no pick window came for these rows"},
        {"focus edSupplier\nanswer ok\npress F6\ncheck message = E/000039", 4,
         "the last message is E/000038, expected E/000039"},
        {"check message = E/000038", 1, "the last message is none"},
        {"close\nfocus edCode", 2, "focus needs the form, which is closed"},
        {"sql UPDATE NOPE SET X = 1", 1,
         "Cannot prepare \"UPDATE NOPE SET X = 1\": no such table: NOPE"},
        {"sql SELECT 1; SELECT 2", 1, "Only one SQL statement is allowed: \"SELECT 1; SELECT 2\""},
        {"sql UPDATE PURMA SET MA001 = NULL", 1,
         "Cannot run \"UPDATE PURMA SET MA001 = NULL\": NOT NULL constraint failed: PURMA.MA001"},
        {"check stbMain.Panels[2].Text = x", 1, "Panels has 2 items, no [2]"},
        {"check stbMain.Font[0].Name = x", 1, "Font holds no collection"},
        {"check stbMain.Panels[0] = x", 1, "the path ends at an item of Panels"},
        {"focus gdHead.TI003", 1, "gdHead shows no column of TI003"},
        {"close\ncheck notifications = 0x100 0x110 0x130", 2,
         "the notifications are 0x100 0x110 0x140 0x120 0x140 0x130"},
    };
    for (const Case& c : cases) {
        // The appended check sits one line past the case's last line. It would fail anyway, but it
        // must never even be reached.
        const ProcessResult r = machine->Script(
            std::string(c.script) + "\ncheck frmHostTest.Status = unreached\n", TestLibrary());
        EXPECT_EQ(r.exitCode, 1) << c.script;
        // The error starts with "script", the machine's script name, the line number and the
        // message, e.g. "script <name>:3: edCode.Text is ...".
        EXPECT_THAT(r.err, HasSubstr("script " + machine->ScriptName() + ":" +
                                     std::to_string(c.line) + ": " + c.failure))
            << c.script;
        // The form was closed and freed, and nothing after the failure ran.
        EXPECT_THAT(r.out, HasSubstr("notify 0x130")) << c.script;
        // Every executed line is echoed to stdout, so the word "unreached" shows up only if the
        // appended line ran.
        EXPECT_THAT(r.out, Not(HasSubstr("unreached"))) << c.script;
    }
}

// `date` sets what the next date window answers. "date cancel" makes it return no day, so
// edDayKeyDown leaves the text as it was and sets Status to "no day".
TEST_F(WorkCenterScriptTest, TheHostsDateWindowTakesThePreparedDayOrIsCancelled) {
    const ProcessResult r = machine->Script(R"(date 20250506
focus edDay
press F2
check edDay.Text = 20250506
date cancel
press F2
check edDay.Text = 20250506
check frmHostTest.Status = no day
close
)",
                                            TestLibrary());
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Opening miBatch enables miBatchRun; an error opening miPopBroken is shown and
// nothing below it runs. The trail shows what ran, in order.
TEST_F(WorkCenterScriptTest, AMenuItemIsReachedThroughThePopupAndTheItemsAboveIt) {
    // miBatchRun stays disabled until miBatch runs its click handler, so the host must open
    // miBatch, then miMore, before running it; the Trail shows that order. miPopBroken's handler
    // throws, the error is answered with ok, and miPopBeyond never runs, so the Trail ends at
    // pmGrid.
    const ProcessResult r = machine->Script(R"(click miBatchRun
check frmHostTest.Trail = "miBatch miMore miBatchRun "
click miPopItem
check frmHostTest.Trail = "miBatch miMore miBatchRun pmGrid miPopParent miPopItem "
answer ok "The submenu cannot open"
click miPopBeyond
check frmHostTest.Trail = "miBatch miMore miBatchRun pmGrid miPopParent miPopItem pmGrid "
click miPrint
check frmHostTest.Status = printed
close
)",
                                            TestLibrary());
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The supplier's name is changed with sql and then written back, because the machine and its data
// are shared with later tests that expect the first name. "focus gdHead.code" selecting CODE shows
// that column names match without regard to case.
TEST_F(WorkCenterScriptTest, AnotherWorkstationsChangeStatusPanelsAndGridColumnsAreReached) {
    const ProcessResult r = machine->Script(R"(check stbMain.Panels[0].Text = ready
click tbCopy
check stbMain.Panels[1].Text = copied
check gdHead.Columns[1].FieldName = NAME
focus gdHead.NAME
check frmHostTest.GridField = NAME
focus gdHead.code
check frmHostTest.GridField = CODE
sql UPDATE PURMA SET MA002 = '华南新名' WHERE MA001 = 'S001'
focus edSupplier
pick 1
press F2
check edName.Text = 华南新名
sql UPDATE PURMA SET MA002 = '华南电子' WHERE MA001 = 'S001'
pick 1
press F2
check edName.Text = 华南电子
close
)",
                                            TestLibrary());
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(WorkCenterScriptTest, AModelessFormRunsTheScriptInTheApplicationsLoop) {
    // The temporary ofstream is flushed and closed at the end of this statement, so the whole file
    // exists before the host reads it.
    std::ofstream(machine->Dir() / "m.kvs") << "focus edCode\ntype q\ncheck edCode.Text = Q\n"
                                               "close\ncheck notifications = "
                                               "0x100 0x110 0x140 0x120 0x140 0x130\n";
    // With --modeless the form does not run its own modal loop. The script then runs inside the
    // application's loop and still ends the run after close.
    const ProcessResult shown = machine->Host(
        {"--modeless", "--headless", "--library", TestLibrary().string(), "--script", "m.kvs"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
}

// Exit code 2 means the form was never started, and the absence of any "notify" line on stdout
// confirms that no form was created. Bad values are rejected whole: 20250230 has the right shape
// but is not a real day.
TEST_F(WorkCenterScriptTest, TheRunDoesNotStartWithoutWhatItNeeds) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--company", "NOPE", "--headless"}, "unknown company NOPE"},
        {{"--user", "NOBODY", "--headless"}, "unknown user NOBODY"},
        {{"--user", "", "--headless"}, "--user needs a value"},
        {{"--company", "", "--headless"}, "--company needs a value"},
        {{"--library", "/nonexistent/VORX52C.so", "--headless"}, "/nonexistent/VORX52C.so"},
        {{"--library", (kvtest::BinDir() / "NimbarWorkCenter.so").string(), "--headless"},
         "exports no GetController"},
        {{"--script", "x.kvs"}, "--script runs with --headless, or with --screenshot"},
        {{"--headless", "--script", "x.kvs", "--screenshot", "x.png"},
         "--screenshot needs windows"},
        {{"--headless", "--script", "missing.kvs"},
         "cannot read the script missing.kvs: No such file or directory"},
        {{"--rights", "all"}, "--rights needs a number"},
        {{"--codepage", "1252"}, "--codepage is 936, 950 or 437"},
        {{"--colour"}, "unknown option --colour"},
        {{"--param", "TI004"}, "--param needs NAME=VALUE;..., got \"TI004\": \"TI004\" has no '='"},
        {{"--param", "TI004=S001;;TI005=F01"}, "\"\" has no '='"},
        {{"--param", "=S001"}, "\"\" is no field name"},
        {{"--param", "TI 004=S001"}, "\"TI 004\" is no field name"},
        {{"--param", "TI004=S001;TI004=S002"}, "TI004 is given twice"},
        {{"--param", ";"}, "no names"},
        {{"--today", "20250230"}, "--today needs a day as YYYYMMDD, got \"20250230\""},
        {{"--today", "2025-4-1"}, "--today needs a day as YYYYMMDD"},
        {{"--today", "+2025041"}, "--today needs a day as YYYYMMDD"},
        {{"--locate"}, "--locate needs a value"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = machine->Host(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.error;
        EXPECT_THAT(r.err, HasSubstr(c.error));
        EXPECT_THAT(r.out, Not(HasSubstr("notify")));
    }
}

// The host hands --locate, --mode, --param and --today over to the form. The trailing ';' in
// --param adds no column, and the empty TI046 value is kept, so OpenParamText shows bounds
// [0..1,0..2]. The fixed day replaces both the program's clock and the server's.
TEST_F(WorkCenterScriptTest, TheFormGetsTheLocateTextTheOpenParametersAndTheFixedDay) {
    std::ofstream(machine->Dir() / "p.kvs")
        << "check frmHostTest.LocateText = PURTI.TI004 = 'S001'\n"
           "check frmHostTest.OpenMode = 7\n"
           "check frmHostTest.OpenParamText = [0..1,0..2] TI004=S001;TI012=来料不良;TI046=\n"
           "check frmHostTest.ClientToday = 20240229\n"
           "check frmHostTest.ServerToday = 20240229\n"
           "close\n";
    const ProcessResult r =
        machine->Host({"--headless", "--library", TestLibrary().string(), "--script", "p.kvs",
                       "--mode", "7", "--param", "TI004=S001;TI012=来料不良;TI046=;", "--locate",
                       "PURTI.TI004 = 'S001'", "--today", "20240229"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Each file must be refused before any form opens: a folder, a line that is not UTF-8, an overlong
// line, and a file that cannot be read.
TEST_F(WorkCenterScriptTest, AScriptMustBeAFileOfUtf8Text) {
    const std::filesystem::path dir = machine->Dir();
    std::filesystem::create_directory(dir / "folder.kvs");
    std::ofstream(dir / "latin1.kvs", std::ios::binary) << "close\n# caf\xE9\n";
    // The error message quotes only the first 60 characters of the line, followed by "...".
    std::ofstream(dir / "long.kvs", std::ios::binary) << "press " << std::string(5000, 'x') << "\n";
    std::ofstream(dir / "locked.kvs") << "close\n";
    // With no permission bits set, only a process that ignores file modes can still read the file.
    std::filesystem::permissions(dir / "locked.kvs", std::filesystem::perms::none);
    struct Case {
        const char* script;
        std::string error;
    };
    const Case cases[] = {
        {"folder.kvs", "the script folder.kvs is a folder"},
        {"latin1.kvs", "script latin1.kvs:2: the line is not UTF-8 text"},
        // Shown cut, not five thousand characters long.
        {"long.kvs", "script long.kvs:1: unknown key \"" + std::string(60, 'x') + "...\"\n"},
        {"locked.kvs", "cannot read the script locked.kvs: Permission denied"},
    };
    for (const Case& c : cases) {
        // FileRights::ByMode makes the host obey file modes. When it cannot do that, the helper
        // returns CannotDropRights.
        const ProcessResult r =
            machine->Host({"--headless", "--script", c.script}, {}, wctest::FileRights::ByMode);
        // In that case the run would say nothing about the locked file, so the case is reported as
        // not checked rather than failed.
        if (r.exitCode == wctest::CannotDropRights) {
            std::cout << "not checked (file modes do not bind root here): " << c.script << "\n";
            continue;
        }
        EXPECT_EQ(r.exitCode, 2) << c.script;
        EXPECT_THAT(r.err, HasSubstr(c.error)) << c.script;
        // The message limit also keeps the 5000-character line from being echoed whole.
        EXPECT_LT(r.err.size(), 200u) << c.script;
        EXPECT_THAT(r.out, Not(HasSubstr("notify"))) << c.script;
    }
}

TEST_F(WorkCenterScriptTest, AByteOrderMarkBeforeTheFirstCommandIsSkipped) {
    // A UTF-8 byte order mark placed before the first command.
    const ProcessResult r = machine->Script("\xEF\xBB\xBF"
                                            "check notifications = 0x100 0x110\nclose\n",
                                            TestLibrary());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("script 1: check notifications = 0x100 0x110\n"));
}

} // namespace
