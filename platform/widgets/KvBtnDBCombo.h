#pragma once
// The lookup-combo package: data-aware combos with a lookup button. Before its own
// lookup a combo asks its owner for the lookup parameters (OnGetBaseClassParam,
// handing a parameter object to fill) and afterwards hands back the answer
// (OnSetReturn, with a return object holding the value chosen).
//
// The combos' own lookup window is not built: the lookup is a hook (LookupHook)
// that answers with the value chosen, or false for a cancelled lookup; without a
// hook every lookup is cancelled.
#include "platform/vcl/DBCtrls.h"
#include "platform/widgets/WwDBComboDlg.h"

#include <functional>
#include <vector>

namespace kv {

// What the owner hands a combo before its lookup.
class TKvBaseClassParam : public TObject {
    KV_CLASS(TKvBaseClassParam, TObject)
public:
    // One value handed over; Converter is set when a conversion routine was.
    struct TItem {
        Variant Value;
        std::function<void(Variant&)> Converter;
    };

    // The lookup's open parameters.
    void SetFF2OpenParam(const Variant& Value);
    const Variant& FF2OpenParam() const { return ff2OpenParam_; }
    // Every value handed over after the open parameters, in order.
    void Add(const Variant& Value);
    void AddConverter(std::function<void(Variant&)> Converter);
    const std::vector<TItem>& Items() const { return items_; }

private:
    Variant ff2OpenParam_;
    std::vector<TItem> items_;
};

// What a combo hands its owner after its lookup.
class TKvReturnValue : public TObject {
    KV_CLASS(TKvReturnValue, TObject)
public:
    Variant ReturnValue;
};

KV_EVENT(TKvGetBaseClassParamEvent, void(TObject* Sender, TKvBaseClassParam& Param));
KV_EVENT(TKvSetReturnEvent, void(TObject* Sender, TKvReturnValue& Answer));

// The combo's own lookup: true with Answer set, false when cancelled.
using TKvComboLookupHook =
    std::function<bool(TObject* Combo, const TKvBaseClassParam& Param, Variant& Answer)>;

// The lookup both combos run: parameters from the owner, the hook, the answer to
// the owner (only when the hook answered). True when an answer was handed back.
bool RunKvComboLookup(TObject* Combo, const TKvGetBaseClassParamEvent& OnGetParam,
                      const TKvComboLookupHook& Hook, const TKvSetReturnEvent& OnSetReturn);

// What both combos have for their lookup, published alike: the button's glyph
// and how many images it holds side by side, the owner's events and the hook.
class TKvComboLookup {
public:
    TBitmap* Glyph() const { return glyph_.get(); }
    void SetGlyph(TBitmap* Value) { glyph_->Assign(Value); }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int Value) { numGlyphs_ = Value; }

    TKvGetBaseClassParamEvent OnGetBaseClassParam;
    TKvSetReturnEvent OnSetReturn;
    TKvComboLookupHook LookupHook;

protected:
    TKvComboLookup();
    ~TKvComboLookup();
    TKvComboLookup(const TKvComboLookup&) = delete;
    TKvComboLookup& operator=(const TKvComboLookup&) = delete;
    // RunKvComboLookup with this combo's events and hook.
    bool RunLookup(TObject* Combo);

private:
    Owned<TBitmap> glyph_;
    int numGlyphs_ = 1;
};

namespace detail {
template <class C> void PublishKvComboLookup(TClassBuilder<C>& c) {
    c.Property("Glyph", &C::Glyph, &C::SetGlyph);
    c.Property("NumGlyphs", &C::NumGlyphs, &C::SetNumGlyphs);
    c.Property("OnGetBaseClassParam", &C::OnGetBaseClassParam);
    c.Property("OnSetReturn", &C::OnSetReturn);
}
} // namespace detail

// The lookup combo's styles: an edit the codes are typed into, or a list to
// choose from. A type of its own, not TComboBoxStyle: whatever makes the combo
// box styles owner-drawn by that type leaves the lookup combo an edit.
KV_ENUM(TKvLookupStyle, lcsDropDown, lcsDropDownList);

class TKvBtnDBCombo : public TDBComboBox, public TKvComboLookup {
    KV_CLASS(TKvBtnDBCombo, TDBComboBox)
public:
    using TDBComboBox::TDBComboBox;

    // What the button does.
    bool Lookup() { return RunLookup(this); }

    // Published as Style.
    TKvLookupStyle LookupStyle() const;
    void SetLookupStyle(TKvLookupStyle Value);
};

class TKvDBComboDlg : public TwwDBComboDlg, public TKvComboLookup {
    KV_CLASS(TKvDBComboDlg, TwwDBComboDlg)
public:
    using TwwDBComboDlg::TwwDBComboDlg;

    bool Lookup() { return RunLookup(this); }
};

} // namespace kv
