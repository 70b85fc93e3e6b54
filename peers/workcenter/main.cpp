// nimbar-workcenter: the host workbench. Loads the program library, opens its
// form for a login and shows it: in windows through the Qt widgetset when a
// display is there (and --headless is not given), else headless, where
// --script FILE drives the form. Progress on stdout, failures on stderr; see
// WorkCenterSession.h for the exit codes.
#include "peers/workcenter/WorkCenterSession.h"
#include "platform/qt/QtModule.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/HugePageHeap.h"
#include "platform/rtl/Library.h"
#include "platform/vcl/Widgetset.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace {

#ifdef KV_HAVE_QT
// Windows through the Qt widgetset, loaded from beside the executable only when
// they are wanted: the host does not link it, so a headless run never maps Qt.
class QtScreen : public kvpeer::WorkCenterScreen {
public:
    explicit QtScreen(std::unique_ptr<kv::qt::TQtScreen> screen) : screen_(std::move(screen)) {}
    void Run() override { screen_->Run(); }
    void Screenshot(const std::filesystem::path& file, kv::TCustomForm& form) override {
        screen_->SaveScreenshot(kv::Utf8ToAnsi(file.string()), &form);
    }

private:
    std::unique_ptr<kv::qt::TQtScreen> screen_;
};

// The widgetset's entry point. The module stays loaded for the rest of the
// process: Qt does not support being unloaded.
kv::qt::TOpenQtScreen* LoadQtWidgetset() {
    const std::filesystem::path module =
        std::filesystem::path(kv::ExecutablePath()).parent_path() / kv::qt::QtModuleName;
    kv::HMODULE handle = kv::LoadLibrary(module.string());
    if (!handle)
        throw kv::EOSError(kv::LastLibraryError(), 0);
    auto* open = reinterpret_cast<kv::qt::TOpenQtScreen*>(
        kv::GetProcAddress(handle, kv::qt::OpenQtScreenName));
    if (!open)
        throw kv::EOSError(module.string() + " exports no " + kv::qt::OpenQtScreenName, 0);
    return open;
}

std::unique_ptr<kvpeer::WorkCenterScreen> OpenScreen(const kvpeer::WorkCenterOptions& options,
                                                     int& argc, char** argv) {
    if (options.headless || !kv::qt::DisplayAvailable())
        return nullptr;
    kv::qt::TOpenQtScreen* open = LoadQtWidgetset();
    return std::make_unique<QtScreen>(
        std::unique_ptr<kv::qt::TQtScreen>(open(&argc, argv, options.codePage)));
}
#else
std::unique_ptr<kvpeer::WorkCenterScreen> OpenScreen(const kvpeer::WorkCenterOptions&, int&,
                                                     char**) {
    return nullptr;
}
#endif

// Opening a form allocates megabytes; on huge pages they are mapped a few times
// instead of a thousand.
KV_RESERVE_HUGE_PAGE_HEAP_FIRST();

} // namespace

int main(int argc, char** argv) {
    // What the headless peers record is for tests; the host never reads it, and
    // over a run it would only grow.
    kv::HeadlessWidgetset().SetRecording(false);
    kvpeer::WorkCenterOptions options;
    try {
        options = kvpeer::ParseWorkCenterOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const kv::Exception& e) {
        std::cerr << "nimbar-workcenter: " << e.Message() << "\n" << kvpeer::WorkCenterUsage();
        return kvpeer::exitCannotStart;
    }
    if (options.help) {
        std::cout << kvpeer::WorkCenterUsage();
        return kvpeer::exitOk;
    }
    std::unique_ptr<kvpeer::WorkCenterScreen> screen;
    try {
        screen = OpenScreen(options, argc, argv);
    } catch (const kv::Exception& e) {
        std::cerr << "nimbar-workcenter: no windows: " << e.Message() << "\n";
        return kvpeer::exitCannotStart;
    }
    kvpeer::WorkCenterSession session(std::move(options), std::cout, std::cerr, screen.get());
    return session.Run();
}
