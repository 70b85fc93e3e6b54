/*
 * Converts text between the GB and BIG5 encodings, both for single values and for whole forms.
 * Construction reads the code pages and the two kinds from the configuration that DesignType
 * selects, and creates the translator only when UIKind or ConvertMode is not 0. ConvertValue picks
 * ConvertScalar, ConvertArray or ConvertMatrix by the value's dimension count, and nested arrays
 * recurse through it. The form walk first sets the screen fonts. For each owned component it then
 * runs the named property steps and the class steps, or only the groups that a matching exclusion
 * entry from BuildExclusions leaves out. MessageDlg builds a dialog styled after the owner form.
 */
#include "services/KvConverter.h"

#include "platform/classes/TypInfo.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "services/CalveroINI.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

using namespace kv;

namespace vorx {

// Registers DesignType as a published property of the class.
KV_IMPLEMENT_CLASS(TCodeConverter,
                   [](auto& c) { c.Property("DesignType", &TCodeConverter::DesignType); });

namespace {

// Ini is TCalveroIniS or TCalveroIniC, as ReadConfiguration chooses, so both must expose these
// five members under the same names.
template <class Ini> void ReadCodePages(TCodeConverter& c) {
    const Ini ini;
    c.SystemCodePage = ini.SystemCodePage;
    c.UICodePage = ini.UICodePage;
    c.DBCodePage = ini.DBCodePage;
    c.UIKind = ini.UIKind;
    c.ConvertMode = ini.ConvertMode;
}

// The kind that undoes Kind: 1 for 2, 2 for 1, 0 for any other.
TConvertKind ReverseKind(std::uint8_t Kind) {
    // FromUI and UIToDB use this to run a conversion backwards: UIKind 1 (BIG5 to GB) gives 2, so
    // screen text goes back from GB to BIG5. Kind 0 or an unknown kind gives 0, which ConvertValue
    // treats as no conversion.
    return Kind == 1 ? 2 : Kind == 2 ? 1 : 0;
}

// ---- Property steps ---------------------------------------------------------------

// The published property Name of C when its declared type is TypeName.
const TPropInfo* TypedProp(TObject* C, std::string_view Name, std::string_view TypeName) {
    const TPropInfo* p = GetPropInfo(C, Name);
    // The type name is compared without case, so a same-named property of another type gives
    // nullptr and the step skips that component.
    return p && SameText(p->PropType->Name, TypeName) ? p : nullptr;
}

// The writable string property Name of C.
const TPropInfo* TextProp(TObject* C, std::string_view Name) {
    const TPropInfo* p = GetPropInfo(C, Name);
    // Only writable string-kind properties qualify, so read-only ones are skipped before
    // SetStrProp is reached.
    return p && p->Kind() == tkString && p->IsWritable() ? p : nullptr;
}

template <class T> T* TypedObject(TObject* C, std::string_view Name, std::string_view TypeName) {
    const TPropInfo* p = TypedProp(C, Name, TypeName);
    // Yields nullptr when the property is missing, has another declared type, or holds an object
    // that is not a T.
    return p ? dynamic_cast<T*>(GetObjectProp(C, p)) : nullptr;
}

// Property steps share this context. Text goes through ConvertValue, so a kind other than 1 or 2,
// or a missing translator, returns the text unchanged.
struct TStepContext {
    const TCodeConverter& Converter;
    TConvertKind Kind;

    AnsiString Text(const AnsiString& S) const { return VarToStr(Converter.ConvertValue(Kind, S)); }
};

void ConvertTextProp(const TStepContext& x, TComponent* C, std::string_view Name) {
    const TPropInfo* p = TextProp(C, Name);
    if (!p)
        return;
    const AnsiString text = GetStrProp(C, p);
    // An empty text is not written back.
    if (!text.empty())
        SetStrProp(C, p, x.Text(text));
}

void ConvertLines(const TStepContext& x, TComponent* C, std::string_view Name) {
    auto* lines = TypedObject<TStrings>(C, Name, "TStrings");
    if (!lines)
        return;
    // Replacing a combo box's whole Items text can lose its selection, so the index is saved here
    // and restored afterwards, but only when the list still has items.
    auto* combo = dynamic_cast<TCustomComboBox*>(C);
    const int index = combo ? combo->ItemIndex() : -1;
    // The whole list is converted as one joined text, which takes one translator call per list.
    lines->SetText(x.Text(lines->Text()));
    if (combo && lines->Count() > 0)
        combo->SetItemIndex(index);
}

// SetFontCharset ignores a null font, so a component with no TFont-typed Font property is left
// alone.
void FontStep(const TStepContext& x, TComponent* C) {
    TCodeConverter::SetFontCharset(x.Kind, TypedObject<TFont>(C, "Font", "TFont"));
}

void TitleFontStep(const TStepContext& x, TComponent* C) {
    TCodeConverter::SetFontCharset(x.Kind, TypedObject<TFont>(C, "TitleFont", "TFont"));
}

void CaptionStep(const TStepContext& x, TComponent* C) {
    ConvertTextProp(x, C, "Caption");
}

// Each of the two properties is converted only when it exists as a writable string; ConvertForm
// also runs this step on the form itself.
void HintsStep(const TStepContext& x, TComponent* C) {
    ConvertTextProp(x, C, "Hint");
    ConvertTextProp(x, C, "ButtonHint");
}

void ItemsStep(const TStepContext& x, TComponent* C) {
    ConvertLines(x, C, "Items");
}

void LinesStep(const TStepContext& x, TComponent* C) {
    ConvertLines(x, C, "Lines");
}

// The Text property is left as it is.
void TextStep(const TStepContext&, TComponent*) {}

// Maps csDropDown to csOwnerDrawVariable and csDropDownList to csOwnerDrawFixed; any other style
// maps to itself and returns early. Changing the style can move the selection, so the saved
// ItemIndex is put back when items exist and the index changed.
void ComboStyle(TComponent* C, const TPropInfo* p) {
    const auto style = GetOrdProp(C, p);
    const TComboBoxStyle owner = style == csDropDown       ? csOwnerDrawVariable
                                 : style == csDropDownList ? csOwnerDrawFixed
                                                           : static_cast<TComboBoxStyle>(style);
    if (owner == style)
        return;
    auto* combo = dynamic_cast<TCustomComboBox*>(C);
    const int index = combo ? combo->ItemIndex() : -1;
    SetOrdProp(C, p, owner);
    if (combo && combo->Items()->Count() > 0 && combo->ItemIndex() != index)
        combo->SetItemIndex(index);
}

void StyleStep(const TStepContext& x, TComponent* C) {
    // Kind 0 converts nothing, so the list styles stay as designed.
    if (x.Kind == 0)
        return;
    // The combo box Style is tried first. A list box Style only changes from lbStandard to
    // lbOwnerDrawFixed; any other list box style stays as it is.
    if (const TPropInfo* p = TypedProp(C, "Style", "TComboBoxStyle"))
        ComboStyle(C, p);
    else if (const TPropInfo* q = TypedProp(C, "Style", "TListBoxStyle");
             q && GetOrdProp(C, q) == lbStandard)
        SetOrdProp(C, q, lbOwnerDrawFixed);
}

void PanelsStep(const TStepContext& x, TComponent* C) {
    auto* panels = TypedObject<TStatusPanels>(C, "Panels", "TStatusPanels");
    if (!panels)
        return;
    // Each status panel's text is converted on its own.
    for (int i = 0; i < panels->Count(); ++i)
        panels->Items(i)->SetText(x.Text(panels->Items(i)->Text()));
}

using TStep = void (*)(const TStepContext&, TComponent*);

// Name is the group name looked for inside exclusion entries, and Run is the step. AllSteps and
// GroupSteps hold the same nine steps: a full walk sets the fonts before the captions, while an
// excluded component gets Caption and Hint first.
struct TNamedStep {
    const char* Name;
    TStep Run;
};

// The order of a full walk.
constexpr std::array<TNamedStep, 9> AllSteps{{{"Font", FontStep},
                                              {"TitleFont", TitleFontStep},
                                              {"Caption", CaptionStep},
                                              {"Hint", HintsStep},
                                              {"Items", ItemsStep},
                                              {"Lines", LinesStep},
                                              {"Text", TextStep},
                                              {"Style", StyleStep},
                                              {"Panels", PanelsStep}}};

// The order of a walk over an excluded component's remaining groups.
constexpr std::array<TNamedStep, 9> GroupSteps{{{"Caption", CaptionStep},
                                                {"Hint", HintsStep},
                                                {"Font", FontStep},
                                                {"TitleFont", TitleFontStep},
                                                {"Items", ItemsStep},
                                                {"Lines", LinesStep},
                                                {"Text", TextStep},
                                                {"Style", StyleStep},
                                                {"Panels", PanelsStep}}};

// A case-insensitive substring test over the whole entry. For example, the entry
// Edit1<separator>Font skips FontStep, but TitleFontStep still runs because TITLEFONT does not
// occur in that entry.
bool ContainsText(const AnsiString& Text, std::string_view Word) {
    return Pos(UpperCase(Word), UpperCase(Text)) > 0;
}

// The component name is the text before the first separator; an entry with no separator is all
// name.
AnsiString FirstField(const AnsiString& Entry) {
    const auto cut = Entry.find(ExclusionSeparator);
    return cut == AnsiString::npos ? Entry : Entry.substr(0, cut);
}

// ---- Class steps --------------------------------------------------------------------

using TTextConvert = AnsiString (TCodeConverter::*)(const AnsiString&) const;

// Unlike TStepContext, this calls one translator method directly and bypasses ConvertValue;
// RunClassSteps picks BIG5ToGBText or GBToBIG5Text from UIKind.
struct TClassContext {
    const TCodeConverter& Converter;
    TTextConvert Convert;

    AnsiString Text(const AnsiString& S) const { return (Converter.*Convert)(S); }
};

void ConvertListView(const TClassContext& x, TCustomListView* View) {
    TListColumns* columns = View->Columns();
    for (int k = 0; k < columns->Count(); ++k) {
        TListColumn* column = columns->Items(k);
        column->SetCaption(x.Text(column->Caption()));
    }
    TListItems* items = View->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        item->SetCaption(x.Text(item->Caption()));
        TStrings* subItems = item->SubItems();
        // Only the sub-items shown under the columns after the first are converted. With 4 columns
        // and 5 sub-items the first 3 are converted; with 0 or 1 column none are.
        const int count = std::min(subItems->Count(), std::max(columns->Count() - 1, 0));
        for (int k = 0; k < count; ++k)
            subItems->SetStrings(k, x.Text(subItems->Strings(k)));
    }
}

// Converts no text. Any style other than csSimple becomes owner-drawn fixed, and a list that has
// items but no selection gets its first item selected.
void ConvertComboBox(TComboBox* Combo) {
    if (Combo->Style() != csSimple)
        Combo->SetStyle(csOwnerDrawFixed);
    if (Combo->ItemIndex() < 0 && Combo->Items()->Count() > 0)
        Combo->SetItemIndex(0);
}

void ConvertStrings(const TClassContext& x, TStrings* Lines) {
    for (int i = 0; i < Lines->Count(); ++i)
        Lines->SetStrings(i, x.Text(Lines->Strings(i)));
}

void ConvertTreeView(const TClassContext& x, TCustomTreeView* Tree) {
    TTreeNodes* nodes = Tree->Items();
    for (int i = 0; i < nodes->Count(); ++i)
        nodes->Item(i)->SetText(x.Text(nodes->Item(i)->Text()));
}

void ConvertStringGrid(const TClassContext& x, TStringGrid* Grid) {
    // Every cell is converted, fixed rows and columns included, one column at a time.
    for (int col = 0; col < Grid->ColCount(); ++col)
        for (int row = 0; row < Grid->RowCount(); ++row)
            Grid->SetCells(col, row, x.Text(Grid->Cells(col, row)));
}

} // namespace

// ---- Creation -------------------------------------------------------------------------

TCodeConverter::TCodeConverter(TComponent* AOwner) : TComponent(AOwner) {
    // DesignType still holds its default dtClient here, so construction always reads the client
    // configuration; the translator exists only when a kind is non-zero.
    ReadConfiguration();
    if (UIKind != 0 || ConvertMode != 0)
        translator_ = std::make_unique<TTranslator>();
}

TCodeConverter::~TCodeConverter() = default;

// Calling this again after DesignType is set to dtServer reloads all five values from the server
// configuration.
void TCodeConverter::ReadConfiguration() {
    if (DesignType == dtServer)
        ReadCodePages<TCalveroIniS>(*this);
    else
        ReadCodePages<TCalveroIniC>(*this);
}

// ---- Values ---------------------------------------------------------------------------

AnsiString TCodeConverter::ConvertScalar(TConvertKind Kind, const Variant& Value) const {
    // Called only with Kind 1 or 2: 1 selects BIG5 to GB, anything else GB to BIG5. The value is
    // first turned into its string form, so a number comes back as text.
    const AnsiString text = VarToStr(Value);
    return Kind == 1 ? translator_->BIG5ToGB(text) : translator_->GBToBIG5(text);
}

Variant TCodeConverter::ConvertArray(TConvertKind Kind, const Variant& Value) const {
    // The result starts as a copy, so Empty and Null elements keep their values. Nested arrays go
    // back through ConvertValue, which handles any nesting one level at a time.
    Variant result = Value;
    for (std::int64_t i = VarArrayLowBound(Value, 1); i <= VarArrayHighBound(Value, 1); ++i) {
        const Variant& element = VarArrayGet(Value, static_cast<int>(i));
        if (VarIsArray(element))
            VarArrayPut(result, ConvertValue(Kind, element), static_cast<int>(i));
        else if (!VarIsEmptyOrNull(element) && (Kind == 1 || Kind == 2))
            VarArrayPut(result, ConvertScalar(Kind, element), static_cast<int>(i));
    }
    return result;
}

Variant TCodeConverter::ConvertMatrix(TConvertKind Kind, const Variant& Value) const {
    // Each cell goes through ConvertValue, which leaves Empty and Null cells as they are and
    // converts nested arrays.
    Variant result = Value;
    for (std::int64_t i = VarArrayLowBound(Value, 1); i <= VarArrayHighBound(Value, 1); ++i)
        for (std::int64_t j = VarArrayLowBound(Value, 2); j <= VarArrayHighBound(Value, 2); ++j)
            VarArrayPut(
                result,
                ConvertValue(Kind, VarArrayGet(Value, static_cast<int>(i), static_cast<int>(j))),
                static_cast<int>(i), static_cast<int>(j));
    return result;
}

Variant TCodeConverter::ConvertValue(TConvertKind Kind, const Variant& Value) const {
    // Kind 0, no translator, or an Empty or Null value returns the input untouched.
    if (Kind == 0 || !translator_ || VarIsEmptyOrNull(Value))
        return Value;
    switch (VarArrayDimCount(Value)) {
    case 0:
        // A scalar with a kind other than 1 or 2, such as 3, comes back unchanged, as does an
        // array of three or more dimensions (the default case).
        return Kind == 1 || Kind == 2 ? Variant(ConvertScalar(Kind, Value)) : Value;
    case 1:
        return ConvertArray(Kind, Value);
    case 2:
        return ConvertMatrix(Kind, Value);
    default:
        return Value;
    }
}

Variant TCodeConverter::ToUI(const Variant& Value) const {
    // A translator exception reaches the caller here, unlike FromUI.
    return ConvertValue(UIKind, Value);
}

Variant TCodeConverter::FromUI(const Variant& Value) const {
    try {
        // With UIKind 2, screen text goes back with kind 1 (BIG5 to GB). Any Exception returns the
        // original value.
        return ConvertValue(ReverseKind(UIKind), Value);
    } catch (const Exception&) {
        return Value;
    }
}

Variant TCodeConverter::DBToUI(const Variant& Value) const {
    // A translator exception reaches the caller, unlike UIToDB.
    return ConvertValue(ConvertMode, Value);
}

Variant TCodeConverter::UIToDB(const Variant& Value) const {
    try {
        // Reverses ConvertMode; any Exception returns the original value.
        return ConvertValue(ReverseKind(ConvertMode), Value);
    } catch (const Exception&) {
        return Value;
    }
}

AnsiString TCodeConverter::BIG5ToGBText(const AnsiString& S) const {
    // An empty text skips the translator call.
    return translator_ && !S.empty() ? translator_->BIG5ToGB(S) : S;
}

AnsiString TCodeConverter::GBToBIG5Text(const AnsiString& S) const {
    return translator_ && !S.empty() ? translator_->GBToBIG5(S) : S;
}

// Static, so the property steps and MessageDlg can share it without an instance; a null font is
// ignored.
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

// ---- The form walk --------------------------------------------------------------------

void TCodeConverter::ConvertFormCaption(TComponent* Form) {
    auto* form = dynamic_cast<TCustomForm*>(Form);
    // Runs only on a system whose code page is 950 and UIKind is non-zero, and then converts GB to
    // BIG5 whatever direction UIKind names.
    if (!form || UIKind == 0 || SystemCodePage != "950")
        return;
    form->SetCaption(VarToStr(ConvertValue(2, form->Caption())));
}

void TCodeConverter::ConvertForm(TComponent* Form, const AnsiString& Filter, bool Deep) {
    // The form gets its own caption and hints converted, then the screen-wide icon, hint and menu
    // fonts are set by UIKind before the hint display is switched off and on.
    if (!translator_ || UIKind == 0 || !Form)
        return;
    ConvertFormCaption(Form);
    HintsStep({*this, UIKind}, Form);
    SetFontCharset(UIKind, Screen->IconFont());
    SetFontCharset(UIKind, Screen->HintFont());
    SetFontCharset(UIKind, Screen->MenuFont());
    Application->SetShowHint(false);
    Application->SetShowHint(true);
    // Walks only the components the form owns directly, not controls listed by parent.
    for (int i = 0; i < Form->ComponentCount(); ++i)
        ConvertComponent(Form->Components(i), Filter, Deep);
}

void TCodeConverter::ConvertComponent(TComponent* Component, const AnsiString& Filter, bool Deep) {
    // With an empty Filter the exclusion list is never consulted, even if an earlier filtered walk
    // filled it.
    if (!Filter.empty()) {
        if (const AnsiString* entry = FindExclusion(Component->Name())) {
            ConvertExcluded(Component, *entry);
            return;
        }
    }
    // Property steps run before class steps, so a combo box's Items are converted before
    // ConvertComboBox sets its style and selection.
    RunAllSteps(Component);
    RunClassSteps(Component, Deep);
}

const AnsiString* TCodeConverter::FindExclusion(const AnsiString& Name) const {
    // Matches the first field without case; if names repeat, the first matching entry wins.
    for (const AnsiString& entry : exclusions_)
        if (SameText(FirstField(entry), Name))
            return &entry;
    return nullptr;
}

void TCodeConverter::ConvertExcluded(TComponent* Component, const AnsiString& Entry) {
    // ParentFont is cleared for every matching component, even for name-only entries, so the
    // component keeps its own font and no longer follows its parent's font.
    if (const TPropInfo* p = GetPropInfo(Component, "ParentFont"); p && p->IsWritable())
        SetOrdProp(Component, p, 0);
    // A name-only entry leaves the component's texts, fonts and styles unconverted.
    if (Entry.find(ExclusionSeparator) == AnsiString::npos)
        return;
    const TStepContext x{*this, UIKind};
    // A group whose name occurs anywhere in the entry is skipped; the remaining groups run in
    // GroupSteps order.
    for (const TNamedStep& step : GroupSteps)
        if (!ContainsText(Entry, step.Name))
            step.Run(x, Component);
}

void TCodeConverter::RunAllSteps(TComponent* Component) {
    const TStepContext x{*this, UIKind};
    for (const TNamedStep& step : AllSteps)
        step.Run(x, Component);
}

void TCodeConverter::RunClassSteps(TComponent* Component, bool Deep) {
    // Menus are made owner-drawn for any UIKind, before the kind check.
    if (auto* menu = dynamic_cast<TMenu*>(Component))
        menu->SetOwnerDraw(true);
    // The class steps convert text only for kinds 1 and 2.
    if (UIKind != 1 && UIKind != 2)
        return;
    const TClassContext x{*this, UIKind == 1 ? &TCodeConverter::BIG5ToGBText
                                             : &TCodeConverter::GBToBIG5Text};
    // Only the first matching class applies; tree views and string grids are converted only in a
    // deep walk.
    if (auto* view = dynamic_cast<TCustomListView*>(Component))
        ConvertListView(x, view);
    else if (auto* combo = dynamic_cast<TComboBox*>(Component))
        ConvertComboBox(combo);
    else if (auto* navigator = dynamic_cast<TDBNavigator*>(Component))
        ConvertStrings(x, navigator->Hints());
    else if (auto* tree = dynamic_cast<TCustomTreeView*>(Component); tree && Deep)
        ConvertTreeView(x, tree);
    else if (auto* grid = dynamic_cast<TStringGrid*>(Component); grid && Deep)
        ConvertStringGrid(x, grid);
}

// Rebuilt on each call, and a non-array Filter leaves it empty. A plain element becomes a
// name-only entry; an array element is joined with the separator, so [Grid1, Font, Hint] becomes
// Grid1, Font and Hint separated by ExclusionSeparator.
void TCodeConverter::BuildExclusions(const Variant& Filter) {
    exclusions_.clear();
    if (!VarIsArray(Filter))
        return;
    for (std::int64_t i = VarArrayLowBound(Filter, 1); i <= VarArrayHighBound(Filter, 1); ++i) {
        const Variant& element = VarArrayGet(Filter, static_cast<int>(i));
        if (!VarIsArray(element)) {
            exclusions_.push_back(VarToStr(element));
            continue;
        }
        AnsiString line;
        for (std::int64_t j = VarArrayLowBound(element, 1); j <= VarArrayHighBound(element, 1);
             ++j) {
            if (j > VarArrayLowBound(element, 1))
                line += ExclusionSeparator;
            line += VarToStr(VarArrayGet(element, static_cast<int>(j)));
        }
        exclusions_.push_back(line);
    }
}

void TCodeConverter::ConvertFormFiltered(TComponent* Form, const Variant& Filter, bool Deep) {
    if (!translator_ || UIKind == 0)
        return;
    BuildExclusions(Filter);
    // The constant Filter text is non-empty, which makes ConvertComponent consult the entries just
    // built.
    ConvertForm(Form, "DO", Deep);
}

// ---- Messages -------------------------------------------------------------------------

int TCodeConverter::MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
    // An empty message shows nothing and returns 0.
    if (Msg.empty())
        return 0;
    AnsiString text = Msg;
    // Either the screen or the system code page being 936 adds the padding.
    if (UICodePage == "936" || SystemCodePage == "936")
        text += "      ";
    Owned<TForm> dialog = CreateMessageDialog(text, DlgType, Buttons);
    // When the owner is a form, a minimized owner is restored to normal before the dialog shows,
    // and the dialog takes its caption.
    if (auto* form = dynamic_cast<TCustomForm*>(Owner())) {
        if (form->WindowState() == wsMinimized)
            form->SetWindowState(wsNormal);
        dialog->SetCaption(form->Caption());
    }
    // The dialog font follows UIKind like the form fonts; the return value is ShowModal's result.
    SetFontCharset(UIKind, dialog->Font());
    return dialog->ShowModal();
}

} // namespace vorx
