#include "services/LangController.h"

#include "platform/rtl/SysUtils.h"

namespace vorx {

KV_IMPLEMENT_CLASS(TKvLangController, [](auto& c) {
    c.Property("DesignType", &TKvLangController::DesignType);
    c.Property("Active", &TKvLangController::Active, &TKvLangController::SetActive);
    c.Property("LangPackageName", &TKvLangController::LangPackageName,
               &TKvLangController::SetLangPackageName);
    c.Property("ExcludeControls", &TKvLangController::ExcludeControls,
               &TKvLangController::SetExcludeControls);
});

TKvLangController::TKvLangController(TComponent* AOwner)
    : TComponent(AOwner), excludeControls_(New<TStringList>()) {}

void TKvLangController::SetLangPackageName(const AnsiString& Value) {
    if (Value == packageName_)
        return;
    packageName_ = Value;
    // No package folder is known yet: the file is the bare package name.
    const AnsiString file = Value + ".Lng";
    if (file == fileName_)
        return;
    fileName_ = file;
    SetActive(false);
}

void TKvLangController::SetActive(bool Value) {
    if (Value == active_)
        return;
    if (Value && !PackageExists())
        throw LanguageControllerError(Format("Cannot Find File %s!", {fileName_}));
    active_ = Value;
}

void TKvLangController::SetExcludeControls(TStrings* Value) {
    if (Value)
        excludeControls_->Assign(Value);
    else
        excludeControls_->Clear();
}

bool TKvLangController::PackageExists() const {
    return false;
}

void TKvLangController::ReadComponent(TComponent*) {
    if (!active_)
        throw LanguageControllerError("No active LanguageController!");
}

AnsiString TKvLangController::GetLangMsg(TDesignType, const AnsiString&, const AnsiString&,
                                         const AnsiString& Default) {
    return Default;
}

} // namespace vorx
