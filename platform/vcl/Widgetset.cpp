/*
 * Each control has a peer that receives notifications when the control changes, and that can also
 * feed mouse, key, text, close and bounds input back to its control. A widgetset keeps a list of
 * peer factories per class, and CreatePeer picks one by walking from the control's window class up
 * its parent classes. Replay resends a peer's change notifications, base class first, then window
 * and form extras. The headless widgetset registers recording peers, and Record logs each peer
 * call per control so that CallsFor can list them as text. Widgetset returns the one set with
 * SetWidgetset, or the process-wide headless one when none is set.
 */
#include "platform/vcl/Widgetset.h"

#include "platform/vcl/HeadlessPeers.h"

#include "platform/rtl/NumConv.h"
#include "platform/vcl/Forms.h"

namespace kv {

// ---- Peers ----------------------------------------------------------------------

TControlPeer::~TControlPeer() = default;

// Sends every change notification in a fixed order so that a new peer can catch up with the
// control's current state.
void TControlPeer::Replay() {
    ParentChanged();
    BoundsChanged();
    TextChanged();
    FontChanged();
    ColorChanged();
    EnabledChanged();
    VisibleChanged();
}

// Button's value indexes the message table in left, right, middle order. Only Shift and Ctrl
// become MK flags; other shift states are dropped.
void TControlPeer::FeedMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    static constexpr UINT messages[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    WPARAM keys = 0;
    if (Shift.Contains(ssShift))
        keys |= MK_SHIFT;
    if (Shift.Contains(ssCtrl))
        keys |= MK_CONTROL;
    control_.Perform(messages[Button], keys, MakeLParam(X, Y));
}

void TControlPeer::FeedMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    static constexpr UINT messages[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    WPARAM keys = 0;
    if (Shift.Contains(ssShift))
        keys |= MK_SHIFT;
    if (Shift.Contains(ssCtrl))
        keys |= MK_CONTROL;
    control_.Perform(messages[Button], keys, MakeLParam(X, Y));
}

// Of the mouse buttons, only the left one is reported as held.
void TControlPeer::FeedMouseMove(TShiftState Shift, int X, int Y) {
    WPARAM keys = 0;
    if (Shift.Contains(ssShift))
        keys |= MK_SHIFT;
    if (Shift.Contains(ssCtrl))
        keys |= MK_CONTROL;
    if (Shift.Contains(ssLeft))
        keys |= MK_LBUTTON;
    control_.Perform(WM_MOUSEMOVE, keys, MakeLParam(X, Y));
}

// Key and text input goes through Input rather than straight to control_, unlike the mouse feeds.
void TControlPeer::FeedKeyDown(Word Key, TShiftState Shift) {
    Input::KeyDown(Key, Shift);
}

void TControlPeer::FeedKeyUp(Word Key, TShiftState Shift) {
    Input::KeyUp(Key, Shift);
}

void TControlPeer::FeedText(std::string_view Bytes) {
    Input::TypeText(Bytes);
}

void TControlPeer::FeedCloseRequest() {
    control_.Perform(WM_CLOSE);
}

void TControlPeer::FeedBounds(int Left, int Top, int Width, int Height) {
    control_.SetBounds(Left, Top, Width, Height);
}

void TWinControlPeer::Replay() {
    TControlPeer::Replay();
    ChildrenChanged();
    TabOrderChanged();
}

void TCustomFormPeer::Replay() {
    TWinControlPeer::Replay();
    BorderChanged();
    WindowStateChanged();
}

// ---- Widgetsets -----------------------------------------------------------------

TWidgetset::~TWidgetset() = default;

bool TWidgetset::MeasureText(const TFontData&, std::string_view, TSize&) const {
    return false;
}

// Registering a class again replaces its factory; a new class is appended.
void TWidgetset::RegisterPeer(TClass cls, TPeerFactory Factory) {
    for (auto& [c, f] : factories_)
        if (c == cls) {
            f = std::move(Factory);
            return;
        }
    factories_.emplace_back(cls, std::move(Factory));
}

// Walks from the given class up through its parents, and the first class with a factory wins. A
// form class with no entry of its own falls back to TCustomForm's factory.
const TPeerFactory* TWidgetset::FindFactory(TClass cls) const {
    for (; cls; cls = cls->ClassParent())
        for (const auto& [c, f] : factories_)
            if (c == cls)
                return &f;
    return nullptr;
}

// Null when no class in the chain has a factory.
std::unique_ptr<TControlPeer> TWidgetset::CreatePeer(TControl& Control) const {
    const TPeerFactory* factory = FindFactory(Control.WindowClass());
    return factory ? (*factory)(Control) : nullptr;
}

// ---- The headless widgetset -----------------------------------------------------

namespace {

// Records window state and border style as their integer values.
class TRecordingFormPeer : public TRecordingWinPeer<TCustomFormPeer> {
public:
    using TRecordingWinPeer::TRecordingWinPeer;
    void WindowStateChanged() override {
        const auto& f = static_cast<const TCustomForm&>(Control());
        ws_.Record(f, "WindowState", IntToStr(static_cast<int>(f.WindowState())));
    }
    void BorderChanged() override {
        const auto& f = static_cast<const TCustomForm&>(Control());
        ws_.Record(f, "Border", IntToStr(static_cast<int>(f.BorderStyle())));
    }
    void ActiveChanged(bool active) override { ws_.Record(Control(), "Active", BoolText(active)); }
    void ModalChanged(bool modal) override { ws_.Record(Control(), "Modal", BoolText(modal)); }
};

// A null pointer means no widgetset has been set, and Widgetset then falls back to the headless
// one.
TWidgetset*& CurrentWidgetset() {
    static TWidgetset* current = nullptr;
    return current;
}

} // namespace

// Three factories cover plain controls, windowed controls and forms; other classes find one of
// these through FindFactory's parent walk.
THeadlessWidgetset::THeadlessWidgetset() {
    RegisterPeer(TControl::StaticClass(), [this](TControl& c) {
        return std::make_unique<TRecordingPeer<TControlPeer>>(c, *this);
    });
    RegisterPeer(TWinControl::StaticClass(), [this](TControl& c) {
        return std::make_unique<TRecordingWinPeer<TWinControlPeer>>(c, *this);
    });
    RegisterPeer(TCustomForm::StaticClass(),
                 [this](TControl& c) { return std::make_unique<TRecordingFormPeer>(c, *this); });
}

// Calls are dropped unless recording_ is set; the control's name is captured when the call is
// recorded.
void THeadlessWidgetset::Record(const TControl& Control, const char* What, AnsiString Detail) {
    if (recording_)
        calls_.push_back({&Control, Control.Name(), What, std::move(Detail)});
}

// Formats each call as What, or What:Detail when a detail exists. Example: a Border record with
// detail "1" gives "Border:1".
std::vector<AnsiString> THeadlessWidgetset::CallsFor(const TControl* Control) const {
    std::vector<AnsiString> result;
    for (const TPeerCall& call : calls_)
        if (call.Control == Control)
            result.push_back(call.Detail.empty() ? call.What : call.What + ":" + call.Detail);
    return result;
}

THeadlessWidgetset& HeadlessWidgetset() {
    static THeadlessWidgetset* ws = new THeadlessWidgetset(); // lives as long as the process
    return *ws;
}

TWidgetset& Widgetset() {
    TWidgetset* current = CurrentWidgetset();
    return current ? *current : HeadlessWidgetset();
}

// Returns the widgetset that was in effect, which is the headless one when none was set, so it can
// be restored later. Passing null restores the headless default.
TWidgetset* SetWidgetset(TWidgetset* Value) {
    TWidgetset* previous = &Widgetset();
    CurrentWidgetset() = Value;
    return previous;
}

} // namespace kv
