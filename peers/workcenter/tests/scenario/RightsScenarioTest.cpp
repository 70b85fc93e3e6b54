// The business form's rights and keys on the demo database, as clerks of the demo
// company meet them.
#include "testing/TestPaths.h"
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using testing::HasSubstr;
using wctest::DemoMachine;
using wctest::ProcessResult;

// Runs the script as the user, with more host arguments.
ProcessResult RunAs(DemoMachine& machine, const std::string& user, const std::string& script,
                    std::vector<std::string> more = {}, const std::vector<std::string>& env = {}) {
    const std::string name = "rights-" + user + ".kvs";
    std::ofstream(machine.Dir() / name, std::ios::binary) << script;
    std::vector<std::string> args{"--headless", "--script", name, "--user", user};
    args.insert(args.end(), more.begin(), more.end());
    return machine.Host(args, env);
}

// DS has a rights row of his own: every command, owner mode off.
// CLERK takes the row of his group PUR: owner mode with his own documents' modify,
// delete, confirm and print, the group's modify and print and the others' print.
// STOCK's group WH has no row: he is told so and gets no right.
TEST(RightsScenarioTest, TheFormHoldsTheRightsOfEachDemoUser) {
    DemoMachine machine;
    ProcessResult r = RunAs(machine, "DS", R"(check frmVorx52.Rights = 1143843880773386239
check message = none
check frmVorx52.FunctionMask = 511
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;

    r = RunAs(machine, "CLERK", R"(check frmVorx52.Rights = 290629456836460543
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;

    r = RunAs(machine, "STOCK", R"(answer ok "权限"
check message = E/000004
check frmVorx52.Rights = 1073709056
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("您没有执行本作业的权限!"));
}

// Add and query kept; modify, delete, print, confirm, unconfirm and void taken away.
TEST(RightsScenarioTest, TheHostsRightsNarrowTheFunctionMask) {
    DemoMachine machine;
    const ProcessResult r = RunAs(machine, "DS", R"(check frmVorx52.FunctionMask = 261
close
)",
                                  {"--rights", "0x05"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The opener the shell starts writes its arguments into a file.
TEST(RightsScenarioTest, CtrlAltVShowsTheFolderOfTheProgramsLibrary) {
    DemoMachine machine;
    const auto opener = machine.Dir() / "opener.sh";
    const auto opened = machine.Dir() / "opened.txt";
    // One line per request, appended whole.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" << opened.string() << "\"\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const ProcessResult r = RunAs(machine, "DS", R"(press Ctrl+Alt+Shift+V
press F1
press Ctrl+Alt+V
close
)",
                                  {}, {"KRV_SHELL_OPEN=" + opener.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The opener runs on its own; wait for what it wrote.
    for (int i = 0; i < 200 && !std::filesystem::exists(opened); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(opened);
    std::stringstream text;
    text << in.rdbuf();
    const std::string folder = std::filesystem::canonical(kvtest::BinDir()).string();
    EXPECT_EQ(text.str(), folder + "\n");
}

} // namespace
