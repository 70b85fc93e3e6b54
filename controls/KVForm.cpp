/*
 * Implements the base form's setup. The constructor creates the converter and language controller,
 * FormCreate adapts each component the form owns, and FormShow applies language packages while
 * TranslateOnShow is set. Packages are read one per class of the chain, most basic first, while
 * the controls of every active dataset the component owns are quieted. The glyph helpers turn a
 * one-glyph button's bitmap into a two-image strip whose right half is an embossed disabled image.
 */
#include "controls/KVForm.h"
#include "controls/KrvEdit.h"

#include "platform/classes/TypInfo.h"
#include "platform/data/DB.h"
#include "platform/vcl/Buttons.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "services/LibRTTI.h"

#include <deque>

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TKVForm, [](auto& c) {
    c.Property("KvConverter", &TKVForm::KvConverter);
    c.Property("LangController", &TKVForm::LangController);
    c.Property("Scaled", &TKVForm::Scaled);
    c.Method("FormCreate", &TKVForm::FormCreate);
    c.Method("FormShow", &TKVForm::FormShow);
});

namespace {

// The code page of an English interface, on which owned components take Tahoma.
const char* const EnglishCodePage = "437";

// A colour is dark when its three bytes sum below 384, half of 765. Grey 127,127,127 sums to 381
// and is dark; 128,128,128 sums to 384 and is not.
bool IsDark(TColor c) {
    const auto rgb = static_cast<std::uint32_t>(c);
    return (rgb & 0xFF) + ((rgb >> 8) & 0xFF) + ((rgb >> 16) & 0xFF) < 384;
}

// Checks whether any of the four direct neighbours has the transparent colour. Coordinates are
// clamped to the bitmap, so at an edge the pixel is compared with itself. The caller only asks
// about non-transparent pixels, so the outside of the bitmap never counts as transparent.
bool TouchesTransparent(const TBitmap& b, int x, int y, TColor t) {
    const int w = b.Width(), h = b.Height();
    const auto clampX = [w](int v) { return std::clamp(v, 0, w - 1); };
    const auto clampY = [h](int v) { return std::clamp(v, 0, h - 1); };
    return b.Pixel(x, clampY(y - 1)) == t || b.Pixel(x, clampY(y + 1)) == t ||
           b.Pixel(clampX(x - 1), y) == t || b.Pixel(clampX(x + 1), y) == t;
}

// Quiets the controls of every open dataset `Component` owns, at any depth, for
// the guard's lifetime: a package sets labels field by field, and each would lay
// out the grids on the dataset again; they are laid out once at the end.
class [[nodiscard]] TOwnedDataSetsQuiet {
public:
    explicit TOwnedDataSetsQuiet(TComponent* Component) { Quiet(Component); }

private:
    void Quiet(TComponent* Component) {
        for (int i = 0; i < Component->ComponentCount(); ++i) {
            TComponent* owned = Component->Components(i);
            if (IsActiveDataSet(owned))
                guards_.emplace_back(static_cast<TDataSet*>(owned));
            Quiet(owned);
        }
    }

    static bool IsActiveDataSet(TComponent* Component) {
        return Component->ClassType()->InheritsFrom(TDataSet::StaticClass()) &&
               static_cast<TDataSet*>(Component)->Active();
    }

    // A deque never moves its elements as it grows, so the guards need not be movable. All of them
    // are released together when this object is destroyed.
    std::deque<TControlsDisabled> guards_;
};

} // namespace

// Each class is inserted at the front, so the most basic comes first. For TfrmX derived from
// TfrmKVDialog the chain is TKVForm, TfrmKVDialog, TfrmX; with StopBelowKVForm it is TfrmKVDialog,
// TfrmX.
std::vector<AnsiString> LanguageClassChain(TClass cls, bool StopBelowKVForm) {
    std::vector<AnsiString> chain;
    for (TClass c = cls; c; c = c->ClassParent()) {
        if (c == TForm::StaticClass() || (StopBelowKVForm && c == TKVForm::StaticClass()))
            break;
        chain.insert(chain.begin(), c->ClassName());
    }
    return chain;
}

Owned<TBitmap> MakeDisabledGlyph(TBitmap& Source) {
    const int w = Source.Width(), h = Source.Height();
    const TColor t = Source.TransparentColor();
    Owned<TBitmap> result = New<TBitmap>();
    result->SetSize(w, h);
    TCanvas& canvas = *result->Canvas();
    // The result starts filled with the transparent colour. Only outline and dark pixels are set
    // black, and the mask of those black pixels is then stamped twice.
    canvas.Brush()->SetColor(t);
    canvas.FillRect(TRect{0, 0, w, h});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TColor p = Source.Pixel(x, y);
            if (p != t && (IsDark(p) || TouchesTransparent(Source, x, y, t)))
                result->SetPixel(x, y, clBlack);
        }
    const Owned<TBitmap> mask = result->CreateMask(clBlack);
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(TRect{0, 0, w, h});
    canvas.Brush()->SetColor(clBtnHighlight);
    // The highlight pass is drawn one pixel down and right first. The shadow pass at the origin
    // then covers it everywhere except along that offset edge.
    canvas.BitBlt(1, 1, w, h, mask.get(), 0, 0, ROP_DSPDxax);
    canvas.Brush()->SetColor(clBtnShadow);
    canvas.BitBlt(0, 0, w, h, mask.get(), 0, 0, ROP_DSPDxax);
    return result;
}

void AddDisabledGlyph(TBitmap* Glyph) {
    if (!Glyph || Glyph->Empty())
        return;
    // The disabled image is made before the glyph is widened. The copy has transparency off, so
    // Draw copies every pixel including the transparent colour. A 16 by 16 glyph becomes 32 by 16.
    const Owned<TBitmap> disabled = MakeDisabledGlyph(*Glyph);
    Owned<TBitmap> copy = New<TBitmap>();
    copy->Assign(Glyph);
    copy->SetTransparent(false);
    const int w = Glyph->Width(), h = Glyph->Height();
    const TColor t = Glyph->TransparentColor();
    Glyph->SetWidth(w * 2);
    TCanvas& canvas = *Glyph->Canvas();
    canvas.Brush()->SetColor(t);
    canvas.FillRect(TRect{0, 0, w * 2, h});
    canvas.Draw(0, 0, copy.get());
    canvas.Draw(w, 0, disabled.get());
}

bool AddDisabledGlyphToButton(TObject* Button) {
    // Only a button with exactly one glyph is changed. Afterwards NumGlyphs is 2, so a second call
    // leaves the glyph alone instead of doubling it again.
    if (!Button || GetOrdPropByName(Button, "NumGlyphs") != 1)
        return false;
    auto* glyph = dynamic_cast<TBitmap*>(GetObjectProp(Button, "Glyph"));
    if (!glyph)
        return false;
    AddDisabledGlyph(glyph);
    SetOrdPropByName(Button, "NumGlyphs", 2);
    return true;
}

TKVForm::TKVForm(TComponent* AOwner) : TForm(AOwner) {
    KvConverter = NewComponent<TCodeConverter>(*this);
    KvConverter->SetName("KvConverter");
    LangController = NewComponent<TKvLangController>(*this);
    LangController->SetName("LangController");
}

// Both flags are reset on each creation, so the show handler translates the form. Only components
// the form owns directly are visited.
void TKVForm::FormCreate(TObject*) {
    TextsConverted = false;
    TranslateOnShow = true;
    for (int i = 0; i < ComponentCount(); ++i)
        AdaptOwnedComponent(Components(i));
}

void TKVForm::AdaptOwnedComponent(TComponent* Component) {
    if (IsPublishedProp(Component, "ImeName"))
        SetStrPropByName(Component, "ImeName", "");
    if (GetUICodePage() == EnglishCodePage && IsPublishedProp(Component, "Font")) {
        SetPropValueByPath(Component, "Font.Charset", 134);
        SetPropValueByPath(Component, "Font.Name", "Tahoma");
    }
    if (ClassCast<TKvBtnDBCombo>(Component) || ClassCast<TSpeedButton>(Component) ||
        ClassCast<TBitBtn>(Component))
        AddDisabledGlyphToButton(Component);
    // A button edit's lookup button is owned by the edit, not by the form.
    if (auto* edit = ClassCast<TKvBtnDBEdit>(Component))
        AddDisabledGlyphToButton(edit->F2Button());
}

void TKVForm::FormShow(TObject*) {
    if (TranslateOnShow)
        TranslateForm();
}

void TKVForm::ConvertFormTexts() {
    if (TextsConverted)
        return;
    KvConverter->ConvertForm(this, AnsiString(), true);
    TextsConverted = true;
}

void TKVForm::TranslateForm() {
    ApplyClassLanguages(this);
}

void TKVForm::ApplyClassLanguages(TComponent* Component) {
    ApplyLanguages(Component, false);
}

void TKVForm::ApplyDerivedClassLanguages(TComponent* Component) {
    ApplyLanguages(Component, true);
}

void TKVForm::ApplyLanguages(TComponent* Component, bool StopBelowKVForm) {
    if (!Component)
        return;
    // The quiet guard and the controller's configuration hold last until the loop ends, so dataset
    // controls are laid out once after every package is read. A class without a package is
    // skipped.
    const TOwnedDataSetsQuiet quiet(Component);
    const TKvLangController::TConfigHold config(*LangController);
    for (const AnsiString& name : LanguageClassChain(Component->ClassType(), StopBelowKVForm)) {
        LangController->SetLangPackageName(name);
        if (!LangController->PackageExists())
            continue;
        LangController->SetActive(true);
        LangController->ReadComponent(Component);
    }
}

void TKVForm::GetLangText(const AnsiString& PackageName, const AnsiString& TextId,
                          const AnsiString& DefaultText, bool ConvertDefault, AnsiString& Result) {
    AnsiString d = DefaultText;
    // The default is converted before it is handed to the controller, so the fallback it receives
    // is already converted.
    if (ConvertDefault)
        d = VarToStr(KvConverter->ToUI(d));
    Result = LangController->LangMsg(PackageName, TextId, d);
}

int TKVForm::MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
    return KvConverter->MessageDlg(Msg, DlgType, Buttons);
}

AnsiString TKVForm::GetOSCodePage() const {
    return KvConverter->SystemCodePage;
}

AnsiString TKVForm::GetUICodePage() const {
    return KvConverter->UICodePage;
}

AnsiString TKVForm::GetDBCodePage() const {
    return KvConverter->DBCodePage;
}

int TKVForm::GetUIConvertKind() const {
    return KvConverter->UIKind;
}

std::uint8_t TKVForm::GetDBConvertKind() const {
    return KvConverter->ConvertMode;
}

AnsiString TKVForm::GetBrokerCaption() const {
    return Caption();
}

std::uintptr_t TKVForm::GetBrokerHandle() const {
    // Handle is not const on the form, so it is reached through const_cast.
    return const_cast<TKVForm*>(this)->Handle();
}

} // namespace vorx
