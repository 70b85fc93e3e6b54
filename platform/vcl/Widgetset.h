#pragma once
// The widgetset: how controls appear as real windows.
//
// A control keeps all its state; its peer mirrors it. The peer is created when
// the control's window comes into being (its handle is allocated, which showing
// a form does for the form and every control on it) and first replays the whole
// state (Replay); afterwards the control tells it every change. The peer feeds
// what the user does back through the Input functions (Forms.h) and
// TControlPeer's helpers, so behaviour never depends on a peer.
//
// There is one abstract peer per control class with harmless defaults; a
// widgetset registers a factory per class, and a control gets the peer of the
// nearest class of its chain that has one:
//
//     ws.RegisterPeer(TControl::StaticClass(), [](TControl& c) { return
//     std::make_unique<MyPeer>(c); }); ws.RegisterPeer(TCustomForm::StaticClass(), ...);   // forms
//     get their own
//
// The headless widgetset is installed by default: it records every peer call
// in a log that tests read.
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace kv {

class TCustomForm;

// The mirror of one control. Every notification does nothing by default.
class TControlPeer {
public:
    explicit TControlPeer(TControl& control) : control_(control) {}
    virtual ~TControlPeer();
    TControlPeer(const TControlPeer&) = delete;
    TControlPeer& operator=(const TControlPeer&) = delete;

    TControl& Control() const { return control_; }

    // Once, right after creation: take over the whole state of the control. The
    // default calls every notification below in turn.
    virtual void Replay();
    virtual void BoundsChanged() {}
    virtual void TextChanged() {}
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() {}
    // The control gained (true) or lost the keyboard focus.
    virtual void FocusChanged(bool /*Focused*/) {}
    virtual void FontChanged() {}
    virtual void ColorChanged() {}
    // The parent changed (the peer re-parents its window).
    virtual void ParentChanged() {}
    // A repaint was requested.
    virtual void Invalidate() {}

protected:
    // Input from the window, fed into the control as its messages.
    void FeedMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void FeedMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void FeedMouseMove(TShiftState Shift, int X, int Y);
    // Keys and typed text go where the keyboard focus is (Input in Forms.h).
    void FeedKeyDown(Word Key, TShiftState Shift);
    void FeedKeyUp(Word Key, TShiftState Shift);
    void FeedText(std::string_view Bytes);
    // The user asked to close the window (its close box): WM_CLOSE.
    void FeedCloseRequest();
    // The window was moved or sized by the user.
    void FeedBounds(int Left, int Top, int Width, int Height);

private:
    TControl& control_;
};

class TWinControlPeer : public TControlPeer {
public:
    using TControlPeer::TControlPeer;
    void Replay() override;
    // A child was inserted or removed.
    virtual void ChildrenChanged() {}
    // The tab order among the children changed.
    virtual void TabOrderChanged() {}
};

class TCustomFormPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    virtual void WindowStateChanged() {}
    virtual void BorderChanged() {}
    // The form became the active window (or stopped being it).
    virtual void ActiveChanged(bool /*Active*/) {}
    // A modal showing begins / ends.
    virtual void ModalChanged(bool /*Modal*/) {}
};

using TPeerFactory = std::function<std::unique_ptr<TControlPeer>(TControl& Control)>;

class TWidgetset {
public:
    virtual ~TWidgetset();

    virtual const char* Name() const = 0;
    // The factory for controls of class `cls` and its descendants without one of
    // their own; replaces an earlier one for the same class.
    void RegisterPeer(TClass cls, TPeerFactory Factory);
    // The factory of the nearest class in the control's chain; null when none.
    const TPeerFactory* FindFactory(TClass cls) const;
    // A peer for the control (null when no class of its chain has a factory).
    std::unique_ptr<TControlPeer> CreatePeer(TControl& Control) const;
    // The size of Text (bytes of the font's code page) drawn in Font as the
    // screen shows it, and of a line of it; false when the widgetset has no
    // measure of its own and the canvas's estimate holds.
    virtual bool MeasureText(const TFontData& Font, std::string_view Text, TSize& Size) const;

private:
    std::vector<std::pair<TClass, TPeerFactory>> factories_;
};

// One recorded peer call of the headless widgetset.
struct TPeerCall {
    const TControl* Control = nullptr;
    AnsiString ControlName; // the name when the call happened
    AnsiString What;        // "Create", "Destroy", "Bounds", "Text", "Visible", "Enabled",
                            // "Focus", "Font", "Color", "Parent", "Invalidate",
                            // "Children", "TabOrder", "WindowState", "Border",
                            // "Active", "Modal"
    AnsiString Detail;      // e.g. "8,8,120,21", the text, "1"/"0"
};

// The default widgetset: records what its peers are told.
class THeadlessWidgetset : public TWidgetset {
public:
    THeadlessWidgetset();
    const char* Name() const override { return "headless"; }

    const std::vector<TPeerCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    // Whether recording is on (on by default; benchmarks turn it off).
    bool Recording() const { return recording_; }
    void SetRecording(bool Value) { recording_ = Value; }
    // The calls about one control, as "What:Detail" texts.
    std::vector<AnsiString> CallsFor(const TControl* Control) const;

    void Record(const TControl& Control, const char* What, AnsiString Detail = {});

private:
    std::vector<TPeerCall> calls_;
    bool recording_ = true;
};

// The widgetset in use (the headless one unless another was installed).
TWidgetset& Widgetset();
THeadlessWidgetset& HeadlessWidgetset();
// Installs a widgetset (null: the headless one); returns the one before.
// Controls that already have peers keep them.
TWidgetset* SetWidgetset(TWidgetset* Value);

} // namespace kv
