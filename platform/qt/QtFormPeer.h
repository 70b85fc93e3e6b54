#pragma once
// Forms as top-level windows: caption, position and client size, border and
// border icons, window state, modality, the main menu as a menu bar; the
// close box goes through the form's close protocol (WM_CLOSE), and moving,
// sizing, minimizing or activating the window by the user goes into the model.
#include "platform/qt/QtPeer.h"

class QMenuBar;
class QVBoxLayout;

namespace kv::qt {

class TQtFormPeer : public TQtPeer<TCustomFormPeer> {
public:
    TQtFormPeer(TControl& Control, TQtWidgetset& Widgetset);

    QWidget* Container() const override { return client_.data(); }
    // The window itself takes the keys when no control has the focus.
    QWidget* FocusWidget() const override { return Widget(); }

    void Replay() override;
    void BoundsChanged() override;
    void TextChanged() override;
    void VisibleChanged() override;
    void ColorChanged() override;
    void ParentChanged() override;
    void WindowStateChanged() override;
    void BorderChanged() override;
    void ActiveChanged(bool Active) override;
    void ModalChanged(bool Modal) override;
    void FocusChanged(bool Focused) override;
    void Resync() override;
    void Refresh() override;
    bool WindowEvent(QEvent& Event) override;
    // The menu bar takes its own clicks and keys.
    bool OwnInput(const QObject* Receiver) const override;
    // Opens the menu bar's entry whose accelerator is the letter (0: the
    // first enabled entry); false when there is none.
    bool OpenMenu(char Accelerator);

    // The menu bar (null when the form has no menu).
    QMenuBar* MenuBar() const { return menuBar_; }

private:
    TCustomForm& Form() const { return static_cast<TCustomForm&>(Model()); }
    bool Embedded() const { return Form().Parent() != nullptr; }
    int MenuHeight() const;
    void ApplyFlags();
    void ApplyModality();
    void RefreshMenu();
    void UserMovedOrSized(QEvent& Event);
    void UserChangedState();

    QPointer<QWidget> client_;
    QVBoxLayout* layout_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QString menuSignature_;
};

} // namespace kv::qt
