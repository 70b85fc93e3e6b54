/*
 * Shows a form as a top-level QWidget window. A vertical layout holds an optional menu bar above a
 * client widget, so the window's height is the client height plus the menu bar's hint. Changes
 * from the model are applied under TApplying, so the Qt events they cause are not reported back.
 * Close requests, user moves and resizes, state changes and activation go to the form through
 * peer::AsMessage. An embedded form only takes its geometry.
 */
#include "platform/qt/QtFormPeer.h"
#include "platform/vcl/DisplayCodePage.h"

#include "platform/qt/QtMenus.h"
#include "platform/vcl/Menus.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace kv::qt {

namespace {

Qt::WindowStates QtStateOf(TWindowState state) {
    switch (state) {
    case wsMinimized:
        return Qt::WindowMinimized;
    case wsMaximized:
        return Qt::WindowMaximized;
    default:
        return Qt::WindowNoState;
    }
}

// Brings the window to the front (the offscreen platform has no stacking).
void BringToFront(QWidget& w) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        w.raise();
    w.activateWindow();
}

bool Sizeable(TFormBorderStyle style) {
    return style == bsSizeable || style == bsSizeToolWin;
}

} // namespace

TQtFormPeer::TQtFormPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new QWidget(nullptr, Qt::Window)) {
    QWidget* window = Widget();
    layout_ = new QVBoxLayout(window);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    client_ = new QWidget(window);
    client_->setMouseTracking(true);
    // A stretch of 1 lets the client widget take all the space below the menu bar.
    layout_->addWidget(client_, 1);
}

// Window flags and the menu bar are set before TQtPeer::Replay runs.
void TQtFormPeer::Replay() {
    ApplyFlags();
    RefreshMenu();
    TQtPeer::Replay();
}

int TQtFormPeer::MenuHeight() const {
    return menuBar_ ? menuBar_->sizeHint().height() : 0;
}

void TQtFormPeer::BoundsChanged() {
    QWidget* w = Widget();
    if (!w)
        return;
    const TCustomForm& f = Form();
    TApplying applying(ApplyingFlag());
    if (Embedded()) {
        w->setGeometry(f.Left(), f.Top(), f.Width(), f.Height());
        return;
    }
    if (f.WindowState() != wsNormal)
        return; // the window system places minimized and maximized windows
    // A client of 400 by 300 with a 22-pixel menu bar gives a 400 by 322 window.
    const QSize size(f.ClientWidth(), f.ClientHeight() + MenuHeight());
    if (Sizeable(f.BorderStyle())) {
        // Limits left by an earlier setFixedSize are cleared, so the user can resize again.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->resize(size);
    } else {
        w->setFixedSize(size);
    }
    w->move(f.Left(), f.Top());
}

void TQtFormPeer::TextChanged() {
    if (QWidget* w = Widget())
        w->setWindowTitle(ToQt(Form().Caption(), TitleCodePage()));
}

void TQtFormPeer::ColorChanged() {
    if (QWidget* w = Widget())
        peer::ApplyColor(*w, Model(), QPalette::Window);
    if (client_)
        peer::ApplyColor(*client_, Model(), QPalette::Window);
}

// Qt applies a new modality only when the window is shown again, so it is set only while the
// window is hidden.
void TQtFormPeer::ApplyModality() {
    QWidget* w = Widget();
    if (w && !w->isVisible() && !Embedded())
        w->setWindowModality(Form().Modal() ? Qt::ApplicationModal : Qt::NonModal);
}

void TQtFormPeer::VisibleChanged() {
    QWidget* w = Widget();
    if (!w)
        return;
    TApplying applying(ApplyingFlag());
    if (!Form().Visible()) {
        w->hide();
        ApplyModality();
        return;
    }
    ApplyModality();
    if (!Embedded())
        w->setWindowState(QtStateOf(Form().WindowState()));
    w->show();
    if (Form().Active() && !Embedded()) {
        BringToFront(*w);
    }
}

void TQtFormPeer::ParentChanged() {
    if (Embedded())
        TQtPeer::ParentChanged();
}

void TQtFormPeer::WindowStateChanged() {
    QWidget* w = Widget();
    if (!w || Embedded())
        return;
    TApplying applying(ApplyingFlag());
    w->setWindowState(QtStateOf(Form().WindowState()));
    // Bounds are skipped while the window is minimized or maximized, so they are applied again on
    // return to normal.
    if (Form().WindowState() == wsNormal)
        BoundsChanged();
}

void TQtFormPeer::ApplyFlags() {
    QWidget* w = Widget();
    if (!w || Embedded())
        return;
    const TCustomForm& f = Form();
    // Dialog and tool styles replace the plain Qt::Window base, while other styles add to it.
    Qt::WindowFlags flags = Qt::Window;
    switch (f.BorderStyle()) {
    case bsNone:
        flags |= Qt::FramelessWindowHint;
        break;
    case bsDialog:
        flags = Qt::Dialog | Qt::WindowTitleHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags = Qt::Tool | Qt::WindowTitleHint;
        break;
    default:
        flags |= Qt::WindowTitleHint;
        break;
    }
    if (f.BorderStyle() != bsNone) {
        flags |= Qt::CustomizeWindowHint;
        const TBorderIcons icons = f.BorderIcons();
        if (icons.Contains(biSystemMenu))
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        // Minimize and maximize boxes are offered only for bsSingle and bsSizeable, whatever
        // BorderIcons holds.
        const bool boxes = f.BorderStyle() == bsSingle || f.BorderStyle() == bsSizeable;
        if (boxes && icons.Contains(biMinimize))
            flags |= Qt::WindowMinimizeButtonHint;
        if (boxes && icons.Contains(biMaximize))
            flags |= Qt::WindowMaximizeButtonHint;
        if (icons.Contains(biHelp))
            flags |= Qt::WindowContextHelpButtonHint;
    }
    if (f.FormStyle() == fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // setWindowFlags hides the window, so unchanged flags are not set again. A window that was
    // visible is shown again afterwards.
    if (w->windowFlags() == flags)
        return;
    const bool visible = w->isVisible();
    TApplying applying(ApplyingFlag());
    w->setWindowFlags(flags); // hides the window
    if (visible)
        w->show();
}

void TQtFormPeer::BorderChanged() {
    ApplyFlags();
    BoundsChanged();
}

void TQtFormPeer::ActiveChanged(bool Active) {
    QWidget* w = Widget();
    if (!Active || !w || !w->isVisible() || Embedded())
        return;
    TApplying applying(ApplyingFlag());
    BringToFront(*w);
}

void TQtFormPeer::ModalChanged(bool) {
    ApplyModality();
}

void TQtFormPeer::FocusChanged(bool Focused) {
    // The form itself has the focus (no control of it does): the window keeps it.
    QWidget* w = Widget();
    // Clearing the Qt focus widget leaves the window itself focused.
    if (Focused && w && w->focusWidget())
        w->focusWidget()->clearFocus();
}

void TQtFormPeer::Resync() {
    BoundsChanged();
    EnabledChanged();
    VisibleChanged();
}

void TQtFormPeer::Refresh() {
    RefreshMenu();
}

void TQtFormPeer::RefreshMenu() {
    QWidget* w = Widget();
    if (!w)
        return;
    TMainMenu* menu = Form().Menu();
    // The menu bar is rebuilt only when the menu's signature changes or a menu appears or
    // disappears. An unchanged menu returns here.
    const QString signature = MenuBarSignature(menu ? menu->Items() : nullptr);
    if (signature == menuSignature_ && (menu != nullptr) == (menuBar_ != nullptr))
        return;
    menuSignature_ = signature;
    if (!menu) {
        if (menuBar_) {
            // The bar is detached from the layout before it is deleted. BoundsChanged then resizes
            // the window, because MenuHeight is now 0.
            layout_->setMenuBar(nullptr);
            delete menuBar_;
            menuBar_ = nullptr;
            BoundsChanged();
        }
        return;
    }
    const bool added = menuBar_ == nullptr;
    if (added) {
        menuBar_ = new QMenuBar(w);
        // A non-native bar stays inside the window, so its height counts in MenuHeight.
        menuBar_->setNativeMenuBar(false);
        layout_->setMenuBar(menuBar_);
    }
    TCustomForm* form = &Form();
    // The lambda looks up the form's menu each time it is called, not the menu present now.
    FillMenuBar(*menuBar_,
                [form]() -> TMenuItem* { return form->Menu() ? form->Menu()->Items() : nullptr; });
    if (added)
        BoundsChanged();
}

bool TQtFormPeer::OwnInput(const QObject* Receiver) const {
    // Input belongs to the form's own menu when the receiver is the menu bar or a widget inside
    // it.
    return menuBar_ && Receiver && Receiver->isWidgetType() &&
           (Receiver == menuBar_ || menuBar_->isAncestorOf(static_cast<const QWidget*>(Receiver)));
}

namespace {

// The letter after the single "&" of a menu text (upper case), else 0.
QChar Mnemonic(const QString& text) {
    // For "&&Save &As", the pair "&&" is skipped and 'A' is returned. A trailing "&" yields 0.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toUpper();
        ++i;
    }
    return {};
}

} // namespace

// An Accelerator of 0 opens the first visible, enabled item that is not a separator. Otherwise an
// item matches when its upper-cased mnemonic equals Accelerator.
bool TQtFormPeer::OpenMenu(char Accelerator) {
    RefreshMenu();
    if (!menuBar_)
        return false;
    for (QAction* action : menuBar_->actions()) {
        if (!action->isVisible() || !action->isEnabled() || action->isSeparator())
            continue;
        if (Accelerator == 0 || Mnemonic(action->text()) == QLatin1Char(Accelerator)) {
            menuBar_->setActiveAction(action);
            return true;
        }
    }
    return false;
}

bool TQtFormPeer::WindowEvent(QEvent& Event) {
    switch (Event.type()) {
    case QEvent::Close:
        // The close box: the form decides through its close protocol.
        Event.ignore();
        // The event is ignored, so Qt keeps the window open until the form itself closes.
        peer::AsMessage([this] { FeedCloseRequest(); });
        return true;
    case QEvent::Move:
    case QEvent::Resize:
        // Only spontaneous events from the window system count as the user's moves and resizes,
        // not the ones this peer's own geometry calls cause.
        if (!Applying() && Event.spontaneous() && !Embedded())
            UserMovedOrSized(Event);
        return false;
    case QEvent::WindowStateChange:
        if (!Applying() && !Embedded())
            UserChangedState();
        return false;
    case QEvent::WindowActivate: {
        TCustomForm* form = &Form();
        const TCustomForm* active = Screen->ActiveCustomForm();
        // Activation focuses the form only when it is visible and not yet active, and no modal
        // form is active.
        if (!Applying() && form->Visible() && !form->Active() && !(active && active->Modal()))
            peer::AsMessage([form] { form->SetFocus(); });
        return false;
    }
    default:
        return false;
    }
}

// A resize reports the window size, which includes the menu bar. The model's frame size is added
// back: with Width 416 and ClientWidth 400, a window resized to 500 by 322 with a 22-pixel bar
// gives client 500 by 300 and Width 516.
void TQtFormPeer::UserMovedOrSized(QEvent& Event) {
    TCustomForm& f = Form();
    if (f.WindowState() != wsNormal)
        return;
    QWidget* w = Widget();
    int left = f.Left(), top = f.Top();
    int clientWidth = f.ClientWidth(), clientHeight = f.ClientHeight();
    if (Event.type() == QEvent::Move) {
        const QPoint p = w->pos();
        left = p.x();
        top = p.y();
    } else {
        const QSize s = static_cast<QResizeEvent&>(Event).size();
        clientWidth = s.width();
        clientHeight = s.height() - MenuHeight();
    }
    const int width = clientWidth + (f.Width() - f.ClientWidth());
    const int height = clientHeight + (f.Height() - f.ClientHeight());
    // When the bounds did not change, nothing is sent to the model.
    if (left == f.Left() && top == f.Top() && width == f.Width() && height == f.Height())
        return;
    peer::AsMessage([&] { FeedBounds(left, top, width, height); });
}

void TQtFormPeer::UserChangedState() {
    QWidget* w = Widget();
    TWindowState state = wsNormal;
    // Minimized takes precedence when both flags are set.
    if (w->windowState().testFlag(Qt::WindowMinimized))
        state = wsMinimized;
    else if (w->windowState().testFlag(Qt::WindowMaximized))
        state = wsMaximized;
    TCustomForm* form = &Form();
    if (state != form->WindowState())
        peer::AsMessage([form, state] { form->SetWindowState(state); });
}

} // namespace kv::qt
