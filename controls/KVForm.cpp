#include "controls/KVForm.h"

#include "platform/classes/FormReader.h"
#include "services/CalveroINI.h"

namespace vorx {

KV_IMPLEMENT_CLASS(TKVForm, [](auto& c) {
    c.Method("FormCreate", &TKVForm::FormCreate);
    c.Method("FormShow", &TKVForm::FormShow);
});

TKVForm::TKVForm(TComponent* AOwner) : TForm(AOwner) {
    const TCalveroIniC ini;
    osCodePage_ = ini.SystemCodePage;
    uiCodePage_ = ini.UICodePage;
    dbCodePage_ = ini.DBCodePage;
    uiKind_ = ini.UIKind;
    convertMode_ = ini.ConvertMode;
}

void TKVForm::FormCreate(TObject*) {
    TextsConverted = false;
    TranslateOnShow = true;
}

void TKVForm::FormShow(TObject*) {
    if (TranslateOnShow)
        TranslateForm();
}

void TKVForm::ConvertFormTexts() {
    if (TextsConverted)
        return;
    TextsConverted = true;
}

void TKVForm::TranslateForm() {
    ApplyClassLanguages(this);
}

void TKVForm::ApplyClassLanguages(TComponent*) {}

void TKVForm::ApplyDerivedClassLanguages(TComponent*) {}

AnsiString TKVForm::GetOSCodePage() const {
    return osCodePage_;
}

AnsiString TKVForm::GetUICodePage() const {
    return uiCodePage_;
}

AnsiString TKVForm::GetDBCodePage() const {
    return dbCodePage_;
}

int TKVForm::GetUIConvertKind() const {
    return uiKind_;
}

std::uint8_t TKVForm::GetDBConvertKind() const {
    return convertMode_;
}

AnsiString TKVForm::GetBrokerCaption() const {
    return Caption();
}

std::uintptr_t TKVForm::GetBrokerHandle() const {
    return const_cast<TKVForm*>(this)->Handle();
}

} // namespace vorx
