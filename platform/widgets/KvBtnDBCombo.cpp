/*
 * Registers the two lookup combos and their published properties, and maps the combo's Style to
 * and from the lookup style. It also runs a lookup: the owner fills a parameter object, the hook
 * answers, and the answer goes back to the owner. Each combo reaches RunKvComboLookup through
 * TKvComboLookup::RunLookup, passing its own events and hook.
 */
#include "platform/widgets/KvBtnDBCombo.h"

namespace kv {

KV_IMPLEMENT_CLASS(TKvBaseClassParam);
KV_IMPLEMENT_CLASS(TKvReturnValue);

KV_IMPLEMENT_CLASS(TKvBtnDBCombo, [](auto& c) {
    detail::PublishKvComboLookup(c);
    c.Property("Style", &TKvBtnDBCombo::LookupStyle, &TKvBtnDBCombo::SetLookupStyle);
});
KV_IMPLEMENT_CLASS(TKvDBComboDlg, [](auto& c) { detail::PublishKvComboLookup(c); });

TKvLookupStyle TKvBtnDBCombo::LookupStyle() const {
    // Every style but csDropDownList reads as lcsDropDown, so csSimple or an owner-drawn style
    // comes back as lcsDropDown.
    return Style() == csDropDownList ? lcsDropDownList : lcsDropDown;
}

void TKvBtnDBCombo::SetLookupStyle(TKvLookupStyle Value) {
    SetStyle(Value == lcsDropDownList ? csDropDownList : csDropDown);
}

void TKvBaseClassParam::SetFF2OpenParam(const Variant& Value) {
    ff2OpenParam_ = Value;
}

void TKvBaseClassParam::Add(const Variant& Value) {
    items_.push_back({Value, {}});
}

void TKvBaseClassParam::AddConverter(std::function<void(Variant&)> Converter) {
    items_.push_back({Variant(), std::move(Converter)});
}

bool RunKvComboLookup(TObject* Combo, const TKvGetBaseClassParamEvent& OnGetParam,
                      const TKvComboLookupHook& Hook, const TKvSetReturnEvent& OnSetReturn) {
    const Owned<TKvBaseClassParam> param = New<TKvBaseClassParam>();
    CallEvent(OnGetParam, Combo, *param);
    Variant answer;
    if (!Hook || !Hook(Combo, *param, answer))
        return false;
    const Owned<TKvReturnValue> ret = New<TKvReturnValue>();
    ret->ReturnValue = answer;
    CallEvent(OnSetReturn, Combo, *ret);
    return true;
}

TKvComboLookup::TKvComboLookup() : glyph_(New<TBitmap>()) {}

TKvComboLookup::~TKvComboLookup() = default;

bool TKvComboLookup::RunLookup(TObject* Combo) {
    return RunKvComboLookup(Combo, OnGetBaseClassParam, LookupHook, OnSetReturn);
}

} // namespace kv
