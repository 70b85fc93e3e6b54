#pragma once
// The Qt widgetset seen from the host: switching it on, running the message
// loop, taking screenshots. This header includes no Qt header, so a host links
// kvqt without compiling against Qt.
//
//     int main(int argc, char** argv) {
//         std::unique_ptr<kv::qt::TQtSession> qt;
//         if (kv::qt::WantQtWidgetset(argc, argv))
//             qt = kv::qt::UseQtWidgetset(argc, argv);
//         ... create and show the main form ...
//         if (qt)
//             qt->Run();          // until the application terminates
//     }
//
// While a session lives, every control whose window is created gets a Qt
// widget that mirrors it, user input goes into the model, and every message
// box, modal form, file dialog and popup menu runs a real modal loop. Ending
// the session removes every widget (the controls keep working headless).
// A host that loads the widgetset at run time instead of linking it goes
// through QtModule.h (DisplayAvailable and WantQtWidgetset live there).
#include "platform/qt/QtModule.h"
#include "platform/rtl/Types.h"

#include <memory>

namespace kv {
class TCustomForm;
}

namespace kv::qt {

// The Qt widgetset in use; ends it when destroyed.
class TQtSession {
public:
    TQtSession(const TQtSession&) = delete;
    TQtSession& operator=(const TQtSession&) = delete;
    ~TQtSession();

    // Runs the message loop until the application terminates (Terminate, or
    // the main form closed) or, without a main form, until no form is visible.
    void Run();
    // Handles the window system's pending events and the application's queue
    // once, without waiting.
    void ProcessEvents();

private:
    friend std::unique_ptr<TQtSession> UseQtWidgetset(int& argc, char** argv);
    struct TState;
    explicit TQtSession(std::unique_ptr<TState> State);
    std::unique_ptr<TState> state_;
};

// Creates the Qt application (unless one exists), installs the Qt widgetset
// and the Qt modal driver, and returns the session. Only one session at a
// time: EInvalidOperation when one is active.
[[nodiscard]] std::unique_ptr<TQtSession> UseQtWidgetset(int& argc, char** argv);

// Renders the form (the active form when null) to a PNG file, framed as a user
// sees it: border, title bar with the caption and the window's buttons (see
// QtWindowFrame.h). The form's windows are created when they do not exist yet. EInvalidOperation
// without a session or a form; EInOutError "Cannot create file X" when writing fails.
void SaveScreenshot(const AnsiString& FileName, TCustomForm* Form = nullptr);

} // namespace kv::qt
