#pragma once
// The root of every form of the system. It owns the form's text converter and
// language controller (both exist before FormCreate runs), gives the descendants the
// one-time conversion of the form's texts, the translation of the form by the
// language packages of its class chain, the lookup of one translatable text, a message
// dialog that follows the user-interface code page and the code pages and conversion
// kinds of the running client. Its creation handler adapts the input-method settings,
// the fonts and the button glyphs of every component the form owns.
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "services/Brokers.h"
#include "services/KvConverter.h"
#include "services/LangController.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vorx {

class TKVForm;

// The class names of cls and its ancestors, the most basic first, walking up to
// (not including) TForm or, with StopBelowKVForm, TKVForm as well; a class below
// neither (a data module's) is walked to the root.
std::vector<kv::AnsiString> LanguageClassChain(kv::TClass cls, bool StopBelowKVForm);

// The embossed grey image of a glyph, of the glyph's size: the glyph's outline and
// dark pixels in the button-highlight colour one pixel down and right, under them in
// the button-shadow colour, on the button face. The glyph is set to 24 bits.
kv::Owned<kv::TBitmap> MakeDisabledGlyph(kv::TBitmap& Source);
// Doubles the glyph's width: the image in the left half, its disabled image in the
// right half, on its transparent colour. Nothing for a nil or empty glyph.
void AddDisabledGlyph(kv::TBitmap* Glyph);
// A button with one glyph (published Glyph and NumGlyphs) gets its disabled half and
// NumGlyphs 2; true when it did. Buttons with two or more glyphs are left alone.
bool AddDisabledGlyphToButton(kv::TObject* Button);

class TKVForm : public kv::TForm, public IBrokerOwner {
    KV_CLASS(TKVForm, TForm)
public:
    explicit TKVForm(TComponent* AOwner);

    // Owned by the form, created with it.
    TCodeConverter* KvConverter = nullptr;
    TKvLangController* LangController = nullptr;
    // The converter's walk over the form's texts has run.
    bool TextsConverted = false;
    // The show handler applies the language packages.
    bool TranslateOnShow = false;
    // Kept as the description gives it; forms are never rescaled.
    bool Scaled = true;

    // Published handlers; descendants call them first.
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);

    // Once per form: converts the texts of the form and its components.
    void ConvertFormTexts();
    // The language packages of the form's class chain.
    void TranslateForm();
    // The packages of Component's class chain, stopping below TForm.
    virtual void ApplyClassLanguages(TComponent* Component);
    // The same, stopping below TKVForm as well.
    virtual void ApplyDerivedClassLanguages(TComponent* Component);

    // The package's text TextId, else DefaultText (through ToUI when ConvertDefault).
    void GetLangText(const kv::AnsiString& PackageName, const kv::AnsiString& TextId,
                     const kv::AnsiString& DefaultText, bool ConvertDefault,
                     kv::AnsiString& Result);
    // The converter's message dialog: the modal result, 0 for an empty text.
    int MessageDlg(const kv::AnsiString& Msg, kv::TMsgDlgType DlgType, kv::TMsgDlgButtons Buttons);

    // Code pages as texts ("936", "950", "437") and the conversion kinds.
    kv::AnsiString GetOSCodePage() const override;
    kv::AnsiString GetUICodePage() const override;
    kv::AnsiString GetDBCodePage() const;
    int GetUIConvertKind() const override;
    std::uint8_t GetDBConvertKind() const;

    kv::AnsiString GetBrokerCaption() const override;
    std::uintptr_t GetBrokerHandle() const override;

private:
    void ApplyLanguages(TComponent* Component, bool StopBelowKVForm);
    void AdaptOwnedComponent(TComponent* Component);
};

} // namespace vorx
