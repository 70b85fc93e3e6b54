/*
 * Implements the module's C entry point. It starts the widgetset session and wraps it in a
 * TQtScreen that forwards Run to the session and SaveScreenshot to the widgetset's function.
 * Destroying the screen ends the session.
 */
#include "platform/qt/QtModule.h"

#include "platform/qt/QtWidgetset.h"
#include "platform/vcl/DisplayCodePage.h"

#include <memory>

namespace kv::qt {

namespace {

// The session behind the module's plain interface.
class TSessionScreen final : public TQtScreen {
public:
    explicit TSessionScreen(std::unique_ptr<TQtSession> Session) : session_(std::move(Session)) {}
    void Run() override { session_->Run(); }
    void SaveScreenshot(const AnsiString& FileName, TCustomForm* Form) override {
        qt::SaveScreenshot(FileName, Form);
    }

private:
    std::unique_ptr<TQtSession> session_;
};

} // namespace

} // namespace kv::qt

extern "C" kv::qt::TQtScreen* KvOpenQtScreen(int* argc, char** argv, int CodePage) {
    auto screen = std::make_unique<kv::qt::TSessionScreen>(kv::qt::UseQtWidgetset(*argc, argv));
    // With 0 the UI code page is left as it is.
    if (CodePage != 0)
        kv::SetUiCodePage(CodePage);
    // Ownership passes to the caller only here; if SetUiCodePage raises, the unique_ptr destroys
    // the screen and its session.
    return screen.release();
}
