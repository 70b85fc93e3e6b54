#include "platform/widgets/KvBtnDBCombo.h"

namespace kv {

KV_IMPLEMENT_CLASS(TKvBaseClassParam);
KV_IMPLEMENT_CLASS(TKvReturnValue);

KV_IMPLEMENT_CLASS(TKvBtnDBCombo, [](auto& c) {
    c.Property("Glyph", &TKvBtnDBCombo::Glyph, &TKvBtnDBCombo::SetGlyph);
    c.Property("NumGlyphs", &TKvBtnDBCombo::NumGlyphs, &TKvBtnDBCombo::SetNumGlyphs);
    c.Property("OnGetBaseClassParam", &TKvBtnDBCombo::OnGetBaseClassParam);
    c.Property("OnSetReturn", &TKvBtnDBCombo::OnSetReturn);
});

KV_IMPLEMENT_CLASS(TKvDBComboDlg, [](auto& c) {
    c.Property("Glyph", &TKvDBComboDlg::Glyph, &TKvDBComboDlg::SetGlyph);
    c.Property("NumGlyphs", &TKvDBComboDlg::NumGlyphs, &TKvDBComboDlg::SetNumGlyphs);
    c.Property("OnGetBaseClassParam", &TKvDBComboDlg::OnGetBaseClassParam);
    c.Property("OnSetReturn", &TKvDBComboDlg::OnSetReturn);
});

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

TKvBtnDBCombo::TKvBtnDBCombo(TComponent* AOwner) : TDBComboBox(AOwner), glyph_(New<TBitmap>()) {}

TKvBtnDBCombo::~TKvBtnDBCombo() = default;

bool TKvBtnDBCombo::Lookup() {
    return RunKvComboLookup(this, OnGetBaseClassParam, LookupHook, OnSetReturn);
}

TKvDBComboDlg::TKvDBComboDlg(TComponent* AOwner) : TwwDBComboDlg(AOwner), glyph_(New<TBitmap>()) {}

TKvDBComboDlg::~TKvDBComboDlg() = default;

bool TKvDBComboDlg::Lookup() {
    return RunKvComboLookup(this, OnGetBaseClassParam, LookupHook, OnSetReturn);
}

} // namespace kv
