// nimbar-workcenter: the host workbench. Loads the program library, opens its
// form for a login and shows it: in windows through the Qt widgetset when a
// display is there (and --headless is not given), else headless, where
// --script FILE drives the form. Progress on stdout, failures on stderr; see
// WorkCenterSession.h for the exit codes.
#include "peers/workcenter/WorkCenterSession.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#ifdef KV_HAVE_QT
#include "platform/qt/QtWidgetset.h"
#endif

#include <iostream>
#include <memory>

namespace {

#ifdef KV_HAVE_QT
class QtScreen : public kvpeer::WorkCenterScreen {
public:
    explicit QtScreen(std::unique_ptr<kv::qt::TQtSession> session) : session_(std::move(session)) {}
    void Run() override { session_->Run(); }
    void Screenshot(const std::filesystem::path& file, kv::TCustomForm& form) override {
        kv::qt::SaveScreenshot(kv::Utf8ToAnsi(file.string()), &form);
    }

private:
    std::unique_ptr<kv::qt::TQtSession> session_;
};

std::unique_ptr<kvpeer::WorkCenterScreen> OpenScreen(const kvpeer::WorkCenterOptions& options,
                                                     int& argc, char** argv) {
    if (options.headless || !kv::qt::DisplayAvailable())
        return nullptr;
    auto screen = std::make_unique<QtScreen>(kv::qt::UseQtWidgetset(argc, argv));
    if (options.codePage != 0)
        kv::qt::SetUiCodePage(options.codePage);
    return screen;
}
#else
std::unique_ptr<kvpeer::WorkCenterScreen> OpenScreen(const kvpeer::WorkCenterOptions&, int&,
                                                     char**) {
    return nullptr;
}
#endif

} // namespace

int main(int argc, char** argv) {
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
