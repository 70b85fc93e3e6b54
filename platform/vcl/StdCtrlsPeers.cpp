// The headless widgetset's peers of the standard controls: they record, besides
// what every control's peer records, the selection, options, items and check
// states the standard controls tell their peers ("Selection:0,3", "Items:2",
// "State:1", "DroppedDown:1", "Position:5", "Options").
#include "platform/rtl/NumConv.h"
#include "platform/vcl/StdCtrls.h"

#include <memory>

namespace kv {
namespace {

// Passes the notifications of every control on to the headless widgetset's own
// peer of windowed controls, so that its log keeps them.
template <class Base> class TForwardingPeer : public Base {
public:
    // The inner peer is built by the factory the headless widgetset holds for TWinControl, for the
    // same control. FindFactory's result is dereferenced unchecked, so that factory must be
    // registered before any of these peers is created.
    explicit TForwardingPeer(TControl& control)
        : Base(control),
          inner_((*HeadlessWidgetset().FindFactory(TWinControl::StaticClass()))(control)) {}

    void BoundsChanged() override { inner_->BoundsChanged(); }
    void TextChanged() override { inner_->TextChanged(); }
    void VisibleChanged() override { inner_->VisibleChanged(); }
    void EnabledChanged() override { inner_->EnabledChanged(); }
    void FocusChanged(bool focused) override { inner_->FocusChanged(focused); }
    void FontChanged() override { inner_->FontChanged(); }
    void ColorChanged() override { inner_->ColorChanged(); }
    void ParentChanged() override { inner_->ParentChanged(); }
    void Invalidate() override { inner_->Invalidate(); }
    // inner_ is typed as TControlPeer, which lacks ChildrenChanged and TabOrderChanged, so these
    // reach the inner peer only if it is a TWinControlPeer; otherwise they are dropped.
    void ChildrenChanged() override {
        if (auto* w = dynamic_cast<TWinControlPeer*>(inner_.get()))
            w->ChildrenChanged();
    }
    void TabOrderChanged() override {
        if (auto* w = dynamic_cast<TWinControlPeer*>(inner_.get()))
            w->TabOrderChanged();
    }

protected:
    // Logs under this peer's control, with an empty detail unless one is given; this-> is needed
    // because Control comes from a dependent base.
    void Record(const char* what, AnsiString detail = {}) {
        HeadlessWidgetset().Record(this->Control(), what, std::move(detail));
    }

private:
    // Owned here, so the inner peer dies with this one.
    std::unique_ptr<TControlPeer> inner_;
};

class TEditRecorder : public TForwardingPeer<TCustomEditPeer> {
public:
    using TForwardingPeer::TForwardingPeer;
    void SelectionChanged() override {
        // The static_cast relies on this recorder being registered only for TCustomEdit, so every
        // control it sees derives from it; the detail is start then length, e.g. "Selection:0,3".
        const auto& e = static_cast<const TCustomEdit&>(Control());
        Record("Selection", IntToStr(e.SelStart()) + "," + IntToStr(e.SelLength()));
    }
    void OptionsChanged() override { Record("Options"); }
};

class TButtonRecorder : public TForwardingPeer<TButtonControlPeer> {
public:
    using TForwardingPeer::TForwardingPeer;
    void StateChanged() override {
        const auto& b = static_cast<const TButtonControl&>(Control());
        // A check box reports its State as a number, while any other button reports 1 or 0 from
        // Checked, so a checked radio button logs "State:1".
        const auto* box = dynamic_cast<const TCustomCheckBox*>(&b);
        Record("State", IntToStr(box ? static_cast<int>(box->State()) : (b.Checked() ? 1 : 0)));
    }
    void OptionsChanged() override { Record("Options"); }
};

class TListRecorder : public TForwardingPeer<TListControlPeer> {
public:
    using TForwardingPeer::TForwardingPeer;
    void ItemsChanged() override { Record("Items", IntToStr(Items()->Count())); }
    void SelectionChanged() override {
        // Combo boxes and list boxes both use this recorder, so the selected ItemIndex is read
        // from whichever one the control is.
        const auto* combo = dynamic_cast<const TCustomComboBox*>(&Control());
        Record("Selection",
               IntToStr(combo ? combo->ItemIndex()
                              : static_cast<const TCustomListBox&>(Control()).ItemIndex()));
    }
    void OptionsChanged() override { Record("Options"); }
    // Only combo boxes log this; for a list box the call does nothing.
    void DroppedDownChanged() override {
        if (const auto* combo = dynamic_cast<const TCustomComboBox*>(&Control()))
            Record("DroppedDown", combo->DroppedDown() ? "1" : "0");
    }

private:
    // Uses the same combo-or-list-box test as the selection, so "Items" logs the count of the list
    // the control owns.
    TStrings* Items() const {
        if (const auto* combo = dynamic_cast<const TCustomComboBox*>(&Control()))
            return combo->Items();
        return static_cast<const TCustomListBox&>(Control()).Items();
    }
};

class TScrollBarRecorder : public TForwardingPeer<TScrollBarPeer> {
public:
    using TForwardingPeer::TForwardingPeer;
    void PositionChanged() override {
        Record("Position", IntToStr(static_cast<const TScrollBar&>(Control()).Position()));
    }
};

// Stores a factory that builds a fresh P for each control of class cls.
template <class P> void Register(TClass cls) {
    HeadlessWidgetset().RegisterPeer(cls, [](TControl& c) { return std::make_unique<P>(c); });
}

struct TRegistration {
    TRegistration() {
        Register<TEditRecorder>(TCustomEdit::StaticClass());
        Register<TButtonRecorder>(TButtonControl::StaticClass());
        Register<TListRecorder>(TCustomListBox::StaticClass());
        Register<TListRecorder>(TCustomComboBox::StaticClass());
        Register<TScrollBarRecorder>(TScrollBar::StaticClass());
    }
};

// Constructing this object at static initialization registers all five peers before code that runs
// later, such as main, creates controls.
const TRegistration registration;

} // namespace
} // namespace kv
