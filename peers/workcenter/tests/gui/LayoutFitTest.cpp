// The return form on screen in each language the packages carry: every visible
// label, check box caption, tab, status panel and grid column (title and the
// texts of its rows) of every page shows its whole text in its box, by Qt's font metrics,
// and no label runs into another control (kv-fit-probe walks the shown form).
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace {

using wctest::DemoMachine;
using wctest::ProcessResult;

TEST(LayoutFitTest, EveryTextOfTheReturnFormFitsItsBoxInEveryLanguage) {
    for (const char* codePage : {"936", "950", "437"}) {
        SCOPED_TRACE(codePage);
        DemoMachine machine(codePage);
        const std::filesystem::path report = machine.Dir() / "fit.txt";
        const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen",
                                           "LSAN_OPTIONS=suppressions=" KV_SOURCE_DIR
                                           "/platform/qt/lsan-qt.supp:print_suppressions=0",
                                           "KRV_REGISTRY=" +
                                               (machine.Dir() / "registry.ini").string(),
                                           "KRV_DRIVE_ROOT=" + (machine.Dir() / "drives").string(),
                                           "XDG_CONFIG_HOME=" + machine.Dir().string(),
                                           "TMPDIR=" + machine.Dir().string()};
        const ProcessResult r =
            wctest::RunProcess(kvtest::BinDir() / "kv-fit-probe",
                               {"--demo-database", (machine.Dir() / "demo.db").string(),
                                "--codepage", codePage, "--screenshot", report.string()},
                               env, machine.Dir());
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        std::string failures, counts;
        for (std::string line; std::getline(text, line);)
            (line.rfind("FAIL ", 0) == 0 ? failures : counts) += line + "\n";
        EXPECT_EQ(failures, "");
        int checked = 0;
        std::sscanf(counts.c_str(), "checked %d", &checked);
        EXPECT_GT(checked, 100) << counts; // the pages, the status bar and both grids
    }
}

} // namespace
