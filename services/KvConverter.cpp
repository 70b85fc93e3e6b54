#include "services/KvConverter.h"

#include "platform/rtl/CodePage.h"
#include "platform/vcl/Forms.h"
#include "services/CalveroINI.h"

namespace vorx {

KV_IMPLEMENT_CLASS(TCodeConverter,
                   [](auto& c) { c.Property("DesignType", &TCodeConverter::DesignType); });

namespace {

template <class Ini> void ReadCodePages(TCodeConverter& c) {
    const Ini ini;
    c.SystemCodePage = ini.SystemCodePage;
    c.UICodePage = ini.UICodePage;
    c.DBCodePage = ini.DBCodePage;
    c.UIKind = ini.UIKind;
    c.ConvertMode = ini.ConvertMode;
}

} // namespace

TCodeConverter::TCodeConverter(TComponent* AOwner) : TComponent(AOwner) {
    ReadConfiguration();
}

void TCodeConverter::ReadConfiguration() {
    if (DesignType == dtServer)
        ReadCodePages<TCalveroIniS>(*this);
    else
        ReadCodePages<TCalveroIniC>(*this);
}

Variant TCodeConverter::ConvertValue(TConvertKind, const Variant& Value) const {
    // Without a translator nothing is converted.
    return Value;
}

Variant TCodeConverter::ToUI(const Variant& Value) const {
    return ConvertValue(UIKind, Value);
}

Variant TCodeConverter::FromUI(const Variant& Value) const {
    if (UIKind != 1 && UIKind != 2)
        return Value;
    try {
        return ConvertValue(UIKind == 1 ? 2 : 1, Value);
    } catch (const Exception&) {
        return Value;
    }
}

Variant TCodeConverter::DBToUI(const Variant& Value) const {
    return ConvertValue(ConvertMode, Value);
}

Variant TCodeConverter::UIToDB(const Variant& Value) const {
    if (ConvertMode != 1 && ConvertMode != 2)
        return Value;
    try {
        return ConvertValue(ConvertMode == 1 ? 2 : 1, Value);
    } catch (const Exception&) {
        return Value;
    }
}

void TCodeConverter::SetFontCharset(int Kind, TFont* Font) {
    if (!Font)
        return;
    switch (Kind) {
    case 0:
    case 1:
    case 4:
        Font->SetName(KV_T("宋体"));
        Font->SetCharset(GB2312Charset);
        break;
    case 2:
    case 3:
        Font->SetName(KV_T("宋体"));
        Font->SetCharset(BIG5Charset);
        break;
    default:
        break;
    }
}

void TCodeConverter::ConvertForm(TComponent*, const AnsiString&, bool) {
    if (!HasTranslator())
        return;
}

int TCodeConverter::MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
    if (Msg.empty())
        return 0;
    AnsiString text = Msg;
    if (UICodePage == "936" || SystemCodePage == "936")
        text += "      ";
    Owned<TForm> dialog = CreateMessageDialog(text, DlgType, Buttons);
    if (auto* form = dynamic_cast<TCustomForm*>(Owner())) {
        if (form->WindowState() == wsMinimized)
            form->SetWindowState(wsNormal);
        dialog->SetCaption(form->Caption());
    }
    SetFontCharset(UIKind, dialog->Font());
    return dialog->ShowModal();
}

} // namespace vorx
