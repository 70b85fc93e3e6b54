/*
 * Starts and ends a session of the Qt widgetset and drives its event loop. UseQtWidgetset makes or
 * reuses the QApplication, sets the application font and screen size, and installs a new
 * TQtWidgetset and TQtModalDriver, keeping the previous ones for the destructor to put back. Run
 * and ProcessEvents interleave the model's messages with Qt's events and flush deferred deletions
 * after each turn. SaveScreenshot renders a form's Qt window into a PNG file.
 */
#include "platform/qt/QtWidgetset.h"

#include "platform/qt/QtBridge.h"
#include "platform/qt/QtDisplay.h"
#include "platform/qt/QtModalDriver.h"
#include "platform/qt/QtRuntimeFolder.h"
#include "platform/qt/QtWindowFrame.h"
#include "platform/rtl/CodePage.h"

#include <QApplication>
#include <QLayout>
#include <QPixmap>
#include <QScreen>

namespace kv::qt {

namespace {

// The application's font gets the Chinese fallback; the screen's size goes to Screen.
void ConfigureApplication() {
    QFont font = QApplication::font();
    font.setFamilies({font.family(), CjkFallbackFamily()});
    QApplication::setFont(font);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        Screen->SetSize(size.width(), size.height());
    }
}

// Only forms the model shows count here, so a hidden form keeps no loop alive.
bool AnyFormVisible() {
    for (int i = 0; i < Screen->CustomFormCount(); ++i)
        if (Screen->CustomForms(i)->Visible())
            return true;
    return false;
}

// Deletes now the objects whose deletion was deferred, so none of them lingers into the next step
// of the loop or past the application.
void FlushDeletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

struct TQtSession::TState {
    TRuntimeFolderScope runtime;       // made before the application, removed after it
    std::unique_ptr<QApplication> app; // when the session made it
    std::unique_ptr<TQtWidgetset> widgetset;
    TQtModalDriver driver;
    TWidgetset* previousWidgetset = nullptr;
    TModalDriver* previousDriver = nullptr;
};

TQtSession::TQtSession(std::unique_ptr<TState> State) : state_(std::move(State)) {}

// The previous driver and widgetset come back in reverse order of installation. The flush after
// dropping the widgetset runs while the application still exists. An application the session did
// not make is left alive, because app is null then.
TQtSession::~TQtSession() {
    SetModalDriver(state_->previousDriver);
    SetWidgetset(state_->previousWidgetset);
    SetActiveQtWidgetset(nullptr);
    state_->widgetset.reset();
    FlushDeletions();
    state_->app.reset();
}

void TQtSession::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    FlushDeletions();
    state_->widgetset->Pump();
}

void TQtSession::Run() {
    for (;;) {
        peer::AsMessage([] { Application->ProcessMessages(); });
        if (Application->Terminated())
            break;
        // With a main form, the loop lasts while any form exists; without one, it lasts while any
        // form is visible.
        if (Application->MainForm() ? !Screen->CustomFormCount() : !AnyFormVisible())
            break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        FlushDeletions();
    }
}

// Only one session can run at a time. An existing QApplication is reused and not owned, while a
// core application without widgets is refused. The display is checked only when the session has to
// make the application.
std::unique_ptr<TQtSession> UseQtWidgetset(int& argc, char** argv) {
    if (ActiveQtWidgetset())
        throw EInvalidOperation("The Qt widgetset is in use already");
    if (!QCoreApplication::instance())
        CheckDisplayReachable();
    auto state = std::make_unique<TQtSession::TState>();
    if (!QCoreApplication::instance())
        state->app = std::make_unique<QApplication>(argc, argv);
    else if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw EInvalidOperation("The Qt widgetset needs a widget application");
    ConfigureApplication();
    state->widgetset = std::make_unique<TQtWidgetset>();
    SetActiveQtWidgetset(state->widgetset.get());
    state->previousWidgetset = SetWidgetset(state->widgetset.get());
    state->previousDriver = SetModalDriver(&state->driver);
    return std::unique_ptr<TQtSession>(new TQtSession(std::move(state)));
}

// Defaults to the active form and makes its window first. Activating the layout settles the
// geometry before the grab, and the PNG holds the grabbed client image inside the frame that
// FramedWindowImage adds.
void SaveScreenshot(const AnsiString& FileName, TCustomForm* Form) {
    if (!ActiveQtWidgetset())
        throw EInvalidOperation("Screenshots need the Qt widgetset");
    TCustomForm* form = Form ? Form : Screen->ActiveCustomForm();
    if (!form)
        throw EInvalidOperation("There is no form to take a screenshot of");
    form->HandleNeeded();
    IQtPeer* peer = QtPeerOf(form);
    QWidget* window = peer ? peer->Widget() : nullptr;
    if (!window)
        throw EInvalidOperation("Form '" + form->Name() + "' has no Qt window");
    if (QLayout* layout = window->layout())
        layout->activate();
    const QPixmap client = window->grab();
    const QString path = QString::fromStdString(AnsiToUtf8(FileName));
    if (client.isNull() || !FramedWindowImage(*window, client).save(path, "PNG"))
        throw EInOutError("Cannot create file " + FileName);
}

} // namespace kv::qt
