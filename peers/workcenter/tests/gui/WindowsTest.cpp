// nimbar-workcenter in windows (the Qt widgetset on the offscreen platform).
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

namespace {

using testing::HasSubstr;
using wctest::DemoMachine;
using wctest::ProcessResult;

// Qt keeps some memory for the whole process; the leak check leaves it out.
const std::string QtEnvironment[] = {"QT_QPA_PLATFORM=offscreen",
                                     "LSAN_OPTIONS=suppressions=" KV_SOURCE_DIR
                                     "/platform/qt/lsan-qt.supp:print_suppressions=0"};

// Width and height from a PNG file's header; {0, 0} when it is not one.
std::pair<int, int> PngSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G')
        return {0, 0};
    auto be = [&](int at) {
        return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3];
    };
    return {be(16), be(20)};
}

// Windows load the widgetset, and Qt with it, at run time: the loader's trace
// (LD_DEBUG=files) shows them, as it shows that a headless run has neither.
TEST(WorkCenterWindowsTest, WindowsLoadTheWidgetsetAndQt) {
    DemoMachine machine;
    const std::filesystem::path temp = machine.Dir() / "tmp";
    std::filesystem::create_directory(temp);
    std::vector<std::string> env{std::begin(QtEnvironment), std::end(QtEnvironment)};
    env.push_back("TMPDIR=" + temp.string());
    env.push_back("LD_DEBUG=files");
    const ProcessResult r = machine.Host({"--screenshot", "form.png"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("libkvqt.so"));
    EXPECT_THAT(r.err, HasSubstr("libQt6Widgets"));
}

TEST(WorkCenterWindowsTest, AScreenshotIsTakenOnceTheFormShowsThenItCloses) {
    DemoMachine machine;
    // Without a runtime folder of the session: Qt gets a private one there,
    // removed at the end, and stderr stays for failures.
    const std::filesystem::path temp = machine.Dir() / "tmp";
    std::filesystem::create_directory(temp);
    std::vector<std::string> env{std::begin(QtEnvironment), std::end(QtEnvironment)};
    env.push_back("TMPDIR=" + temp.string());
    for (const char* mode : {"--mode", "--modeless"}) {
        std::vector<std::string> args{"--screenshot", "form.png", mode};
        if (std::string(mode) == "--mode")
            args.push_back("1");
        std::filesystem::remove(machine.Dir() / "form.png");
        const ProcessResult r = machine.Host(args, env);
        EXPECT_EQ(r.exitCode, 0) << mode << r.err;
        // The offscreen platform of the tests cannot hand a fixed-size window's size
        // hints on (the document form's query dialog is one) and says so each time;
        // nothing else may be written.
        std::string err = r.err;
        const std::string hints = "This plugin does not support propagateSizeHints()\n";
        for (auto at = err.find(hints); at != std::string::npos; at = err.find(hints))
            err.erase(at, hints.size());
        EXPECT_EQ(err, "") << mode;
        EXPECT_TRUE(std::filesystem::is_empty(temp)) << mode;
        EXPECT_THAT(r.out, HasSubstr("notify 0x110 form shown\nscreenshot form.png\n")) << mode;
        EXPECT_THAT(r.out, HasSubstr("notify 0x130 form destroyed")) << mode;
        const auto [width, height] = PngSize(machine.Dir() / "form.png");
        EXPECT_GT(width, 100) << mode;
        EXPECT_GT(height, 100) << mode;
    }
}

// With a script the picture is taken when the script ends, of the form as the
// script left it (here a new return, not the demo return shown at the start); a
// script that fails takes none.
TEST(WorkCenterWindowsTest, AScriptedScreenshotIsTakenWhenTheScriptEnds) {
    DemoMachine machine;
    const std::filesystem::path temp = machine.Dir() / "tmp";
    std::filesystem::create_directory(temp);
    std::vector<std::string> env{std::begin(QtEnvironment), std::end(QtEnvironment)};
    env.push_back("TMPDIR=" + temp.string());
    std::ofstream(machine.Dir() / "add.kvs") << "click btnAdd\n"
                                                "focus edTI001\n"
                                                "type 3501\n"
                                                "check btnOK.Enabled = True\n";
    const ProcessResult added =
        machine.Host({"--script", "add.kvs", "--screenshot", "added.png"}, env);
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_THAT(added.out, HasSubstr("script 4: check btnOK.Enabled = True\n"
                                     "screenshot added.png\n"));
    EXPECT_THAT(added.out, HasSubstr("notify 0x130 form destroyed"));
    const ProcessResult plain = machine.Host({"--screenshot", "plain.png"}, env);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    auto bytes = [&](const char* name) {
        std::ifstream in(machine.Dir() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_GT(PngSize(machine.Dir() / "added.png").first, 100);
    EXPECT_NE(bytes("added.png"), bytes("plain.png"));

    std::ofstream(machine.Dir() / "wrong.kvs") << "check btnOK.Enabled = True\n";
    const ProcessResult wrong =
        machine.Host({"--script", "wrong.kvs", "--screenshot", "wrong.png"}, env);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_THAT(wrong.err, HasSubstr("script wrong.kvs:1: btnOK.Enabled is"));
    EXPECT_FALSE(std::filesystem::exists(machine.Dir() / "wrong.png"));
}

// An X display nobody serves: the run does not start, and says why on one line
// instead of Qt's abort.
TEST(WorkCenterWindowsTest, AnUnreachableDisplayEndsTheStartWithOneLine) {
    int n = 173;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
        ++n;
    const std::string display = ":" + std::to_string(n);
    DemoMachine machine;
    const ProcessResult r = machine.Host({}, {"DISPLAY=" + display});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, "nimbar-workcenter: no windows: cannot open the display " + display +
                         "; --headless runs without one\n");
    // --headless runs without it.
    const ProcessResult headless = machine.Host({"--headless"}, {"DISPLAY=" + display});
    EXPECT_EQ(headless.exitCode, 0) << headless.err;
}

// The dynamic loader lists every object it maps (LD_DEBUG=files); Qt is among
// them only in the run that shows windows.
TEST(WorkCenterWindowsTest, QtIsMappedOnlyWhenWindowsAreShown) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool display;
        bool qt;
    };
    const Case cases[] = {
        {"--headless with a display", {"--headless"}, true, false},
        {"no display", {}, false, false},
        {"windows", {"--screenshot", "form.png"}, true, true},
    };
    DemoMachine machine;
    for (const Case& c : cases) {
        std::vector<std::string> env{"LD_DEBUG=files"};
        if (c.display)
            env.insert(env.end(), std::begin(QtEnvironment), std::end(QtEnvironment));
        const ProcessResult r = machine.Host(c.args, env);
        EXPECT_EQ(r.exitCode, 0) << c.what;
        // The loader's report is there: the program library is in it.
        EXPECT_THAT(r.err, HasSubstr("VORX52C.so [0];  dynamically loaded")) << c.what;
        EXPECT_EQ(r.err.find("/libkvqt.so") != std::string::npos, c.qt) << c.what;
        EXPECT_EQ(r.err.find("/libQt6Core.so") != std::string::npos, c.qt) << c.what;
        EXPECT_EQ(r.err.find("/libQt6Widgets.so") != std::string::npos, c.qt) << c.what;
    }
}

} // namespace
