/*
 * Wraps a peer class so that each notification it overrides is written to the headless widgetset's
 * log as a record of the control, a kind and an optional detail. TRecordingPeer logs "Create" and
 * "Destroy" around the peer's life and turns each common notification into a record whose detail
 * is the control's value read at the moment of the call. TRecordingWinPeer adds the
 * windowed-control notifications. Derived recorders use As to view the control as its own class
 * and Note to log their own kinds.
 */
#pragma once
// Building blocks of the headless widgetset's peers: every notification a peer
// receives is recorded into the widgetset's log, so tests can read what a real
// window would have been told.
#include "platform/rtl/NumConv.h"
#include "platform/vcl/Widgetset.h"

namespace kv {

// Flags are logged as "1" or "0", so a test compares them as text.
inline AnsiString BoolText(bool b) {
    return b ? "1" : "0";
}

// Records the notifications every peer of class Base has.
template <class Base> class TRecordingPeer : public Base {
public:
    // ws_ is a reference, so the widgetset must outlive every peer it logs for, up to the
    // "Destroy" record.
    TRecordingPeer(TControl& control, THeadlessWidgetset& ws) : Base(control), ws_(ws) {
        ws_.Record(control, "Create");
    }
    ~TRecordingPeer() override { ws_.Record(this->Control(), "Destroy"); }

    void BoundsChanged() override {
        const TControl& c = this->Control();
        // The detail is "left,top,width,height", for example "10,20,100,25".
        ws_.Record(c, "Bounds",
                   IntToStr(c.Left()) + "," + IntToStr(c.Top()) + "," + IntToStr(c.Width()) + "," +
                       IntToStr(c.Height()));
    }
    void TextChanged() override { ws_.Record(this->Control(), "Text", this->Control().Text()); }
    void VisibleChanged() override {
        ws_.Record(this->Control(), "Visible", BoolText(this->Control().Visible()));
    }
    void EnabledChanged() override {
        ws_.Record(this->Control(), "Enabled", BoolText(this->Control().Enabled()));
    }
    // The detail comes from the argument, not from the control.
    void FocusChanged(bool focused) override {
        ws_.Record(this->Control(), "Focus", BoolText(focused));
    }
    void FontChanged() override { ws_.Record(this->Control(), "Font"); }
    void ColorChanged() override {
        // The raw int32 value: a system colour is negative here, so clBtnFace (0xFF00000F) is
        // logged as "-16777201".
        ws_.Record(this->Control(), "Color", IntToStr(this->Control().Color().Value));
    }
    void ParentChanged() override {
        const TWinControl* p = this->Control().Parent();
        // The detail is empty when the control has no parent.
        ws_.Record(this->Control(), "Parent", p ? p->Name() : AnsiString());
    }
    void Invalidate() override { ws_.Record(this->Control(), "Invalidate"); }

protected:
    // An unchecked static_cast: the caller must know the control really is a C.
    template <class C> const C& As() const { return static_cast<const C&>(this->Control()); }
    void Note(const char* what, AnsiString detail = {}) {
        ws_.Record(this->Control(), what, std::move(detail));
    }

    THeadlessWidgetset& ws_;
};

template <class Base> class TRecordingWinPeer : public TRecordingPeer<Base> {
public:
    using TRecordingPeer<Base>::TRecordingPeer;
    void ChildrenChanged() override {
        // The detail is the number of child controls after the change.
        this->Note("Children", IntToStr(this->template As<TWinControl>().ControlCount()));
    }
    void TabOrderChanged() override { this->Note("TabOrder"); }
};

} // namespace kv
