/*
 * A base for dialogs owned by a business form. The constructor and FormCreate require the owner to
 * implement IDialogOwner, and FormCreate copies the broker, date type and separator from it before
 * converting the form's texts. F2, F3 and F4, whether typed or sent as window messages, pass
 * through RunFunctionKey to the virtual DoF2Key, DoF3Key and DoF4Key, which by default only focus
 * the control. Derived dialogs get helpers for the blank date template, the date picker, and
 * lookup-and-fill or check-and-fill through the broker. These fill edits and labels from a
 * returned row converted for the UI, then bring the dialog back to the front.
 */
#include "controls/KVDialogCF.h"

#include "platform/classes/TypInfo.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/WwDBComb.h"
#include "services/LibStrs.h"
#include "services/MsgCodes.h"

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TfrmKVDialog, [](auto& c) {
    c.Method("FormCreate", &TfrmKVDialog::FormCreate);
    c.Method("FormShow", &TfrmKVDialog::FormShow);
    c.Method("FormKeyDown", &TfrmKVDialog::FormKeyDown);
    c.Method("FormKeyPress", &TfrmKVDialog::FormKeyPress);
});

IDialogOwner::~IDialogOwner() = default;

namespace {

bool IsGrid(const TControl* c) {
    return dynamic_cast<const TCustomGrid*>(c) != nullptr;
}

// Enter keeps its meaning in a memo, a grid and a grid's cell editor.
bool KeepsEnter(const TControl* c) {
    // The parent test covers an in-place cell editor whose parent is a grid; a null control gives
    // false.
    return c && (dynamic_cast<const TCustomMemo*>(c) || IsGrid(c) || IsGrid(c->Parent()));
}

// The first element of a one-dimensional array (by its low bound), or Empty.
Variant FirstElement(const Variant& a) {
    // Anything other than a non-empty one-dimensional array gives Empty. For example, bounds 1..3
    // give element 1.
    if (VarArrayDimCount(a) != 1 || VarArrayHighBound(a, 1) < VarArrayLowBound(a, 1))
        return Variant();
    return VarArrayGet(a, VarArrayLowBound(a, 1));
}

// The edit's text, '' for anything but an edit.
AnsiString EditText(const TControl* c) {
    const auto* edit = dynamic_cast<const TCustomEdit*>(c);
    return edit ? edit->Text() : AnsiString();
}

// An edit takes the value as its text, a label as its caption; other controls are left.
void FillControl(TControl* c, const AnsiString& Value) {
    if (auto* edit = dynamic_cast<TCustomEdit*>(c))
        edit->SetText(Value);
    else if (auto* label = dynamic_cast<TLabel*>(c))
        label->SetCaption(Value);
}

// The lookup's parameters: the edit's text alone when none are given (Empty, Null or a
// blank text); anything else that is no array as the one element of an array.
Variant CheckParams(const Variant& Params, const AnsiString& Text) {
    // For example, Params of "  " with text "A01" gives ["A01"], Params 5 gives [5], and an array
    // passes unchanged.
    if (VarIsEmptyOrNull(Params) || (VarIsStr(Params) && Trim(VarToStr(Params)).empty()))
        return VarArrayOf({Text});
    if (!VarIsArray(Params))
        return VarArrayOf({Params});
    return Params;
}

// The date the edit's text names: by the date format first, then as "yyyymmdd";
// today when it names none.
TDateTime EditDate(const AnsiString& Text, int DateType, const AnsiString& DateSign) {
    // A result of 0 means no date; the fallback reads text typed without separators as yyyymmdd.
    TDateTime d = Str8ToDate(DateStrToStr8(Text, DateType, DateSign));
    if (d == 0)
        d = Str8ToDate(Text);
    return d == 0 ? Date() : d;
}

} // namespace

IDialogOwner& DialogOwnerOf(TComponent* Owner) {
    // A null owner, or one that does not implement the interface, raises EComponentError naming
    // its class or "none".
    if (auto* owner = dynamic_cast<IDialogOwner*>(Owner))
        return *owner;
    throw EComponentError(
        Format("A dialog needs a business form (TfrmRadical) as its owner, not %s",
               {Owner ? Owner->ClassName() : AnsiString("none")}));
}

// For example, dt_YYYYMMDD with "/" gives "    /  /  " and dt_DDMMYYYY gives "  /  /    ". An
// unlisted type gets no year, giving "/  /  ".
AnsiString BlankDateText(int DateType, const AnsiString& DateSign) {
    AnsiString year;
    switch (DateType) {
    case dt_YYYYMMDD:
    case dt_MMDDYYYY:
    case dt_DDMMYYYY:
        year = "    ";
        break;
    case dt_YYMMDD:
        year = "  ";
        break;
    case dt_YYYMMDD:
        year = "   ";
        break;
    default:
        break;
    }
    const AnsiString part = "  ";
    if (DateType == dt_MMDDYYYY || DateType == dt_DDMMYYYY)
        return part + DateSign + part + DateSign + year;
    return year + DateSign + part + DateSign + part;
}

TfrmKVDialog::TfrmKVDialog(TComponent* AOwner) : TKVForm(AOwner) {
    // Checking here makes a wrong owner fail at construction, before FormCreate relies on it.
    DialogOwnerOf(AOwner);
}

void TfrmKVDialog::FormCreate(TObject* Sender) {
    TKVForm::FormCreate(Sender);
    const IDialogOwner& owner = DialogOwnerOf(Owner());
    // These copies are only set once FormCreate has run; derived code reading Broker, DateType or
    // DateSign earlier sees no values.
    Broker = owner.DialogBroker();
    DateType = owner.DialogDateType();
    DateSign = owner.DialogDateSign();
    // Not ConvertFormTexts: a dialog's texts are converted anew with every dialog.
    KvConverter->ConvertForm(this, AnsiString(), true);
    // The dialog takes the owner form's caption only when the owner is a TCustomForm.
    if (auto* form = dynamic_cast<TCustomForm*>(Owner()))
        SetCaption(form->Caption());
}

void TfrmKVDialog::FormShow(TObject* Sender) {
    TKVForm::FormShow(Sender);
    // Combo texts are reset only when the converter's UI kind or convert mode is non-zero.
    if (KvConverter->UIKind != 0 || KvConverter->ConvertMode != 0)
        ResetComboTexts();
}

// A converted combo box shows its item's display text (the item up to its first tab).
void TfrmKVDialog::ResetComboTexts() {
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* combo = dynamic_cast<TwwDBComboBox*>(Components(i));
        // Skips combo boxes without a bound data set, without a field or without a selected item.
        if (!combo || !combo->DataSource() || !combo->DataSource()->DataSet() ||
            combo->DataField().empty() || combo->ItemIndex() < 0)
            continue;
        try {
            AnsiString item = combo->Items()->Strings(combo->ItemIndex());
            // An item with no tab is used whole.
            const std::size_t tab = item.find('\t');
            if (tab != AnsiString::npos)
                item.resize(tab);
            combo->SetText(item);
        } catch (const Exception&) {
            // One combo box that cannot take its text does not stop the others.
        }
    }
}

void TfrmKVDialog::FormKeyDown(TObject*, Word& Key, TShiftState) {
    // Only F2, F3 and F4 are handled, always for the active control; other keys are ignored here.
    if (Key == VK_F2 || Key == VK_F3 || Key == VK_F4)
        RunFunctionKey(Key, ActiveControl());
}

void TfrmKVDialog::FormKeyPress(TObject*, char& Key) {
    // Outside a memo or grid, Enter is swallowed and moves the focus to the next control, like
    // Tab.
    if (Key != '\r' || KeepsEnter(ActiveControl()))
        return;
    Key = 0;
    Perform(WM_NEXTDLGCTL, 0, 0);
}

void TfrmKVDialog::WndProc(TMessage& Message) {
    Word key = 0;
    switch (Message.Msg) {
    case WM_F2WINDOW:
        key = VK_F2;
        break;
    case WM_F3WINDOW:
        key = VK_F3;
        break;
    case WM_F4WINDOW:
        key = VK_F4;
        break;
    default:
        inherited::WndProc(Message);
        return;
    }
    // LParam carries the control; dynamic_cast gives null for anything that is not a TWinControl.
    // Key is a local, so a handler's change to it goes nowhere.
    RunFunctionKey(key, dynamic_cast<TWinControl*>(reinterpret_cast<TControl*>(Message.LParam)));
}

void TfrmKVDialog::RunFunctionKey(Word& Key, TWinControl* Control) {
    switch (Key) {
    case VK_F2:
        DoF2Key(Key, Control);
        break;
    case VK_F3:
        DoF3Key(Key, Control);
        break;
    case VK_F4:
        DoF4Key(Key, Control);
        break;
    default:
        break;
    }
}

// The defaults only focus the control; derived dialogs override them, calling these first when
// they want the focus too.
void TfrmKVDialog::DoF2Key(Word&, TWinControl* Control) {
    if (Control && Control->CanFocus())
        Control->SetFocus();
}

void TfrmKVDialog::DoF3Key(Word&, TWinControl* Control) {
    if (Control && Control->CanFocus())
        Control->SetFocus();
}

void TfrmKVDialog::DoF4Key(Word&, TWinControl* Control) {
    if (Control && Control->CanFocus())
        Control->SetFocus();
}

AnsiString TfrmKVDialog::GetBlankDateText() const {
    return BlankDateText(DateType, DateSign);
}

void TfrmKVDialog::PickDate(TCustomEdit* Edit) {
    if (!Edit)
        return;
    const TDateTime seed = EditDate(Edit->Text(), DateType, DateSign);
    AnsiString picked;
    // The first argument is true for date types ordered after dt_DDMMYYYY. An empty answer leaves
    // the edit as it was, but the dialog is still brought to the front.
    Broker->ShowInputDay(DateType > dt_DDMMYYYY, FormatDateTime("yyyymmdd", seed), picked);
    if (!picked.empty())
        Edit->SetText(DateToStrByType(DateType, DateSign, Str8ToDate(picked)));
    ToFront();
}

void TfrmKVDialog::LookupEdit(TCustomEdit* Edit, const AnsiString& Table,
                              const AnsiString& WindowNo, const Variant& Params) {
    LookupFill({Edit}, Table, WindowNo, Params);
}

void TfrmKVDialog::LookupFill(const std::vector<TControl*>& Controls, const AnsiString& Table,
                              const AnsiString& WindowNo, const Variant& Params) {
    // The seed is the first control's text when that control is an edit, and empty otherwise.
    const AnsiString seed = Controls.empty() ? AnsiString() : EditText(Controls.front());
    Variant answer;
    Broker->F2GetData(Table, WindowNo, Params, seed, false, false, AnsiString(), 0, AnsiString(),
                      AnsiString(), AnsiString(), answer);
    answer = KvConverter->ToUI(answer);
    // Only the first row of the answer is used. If it is not a one-dimensional array, nothing is
    // filled and the dialog is not brought to the front.
    const Variant row = FirstElement(answer);
    if (VarArrayDimCount(row) != 1)
        return;
    FillFromRow(Controls, 0, row);
    ToFront();
}

bool TfrmKVDialog::CheckAndFill(const std::vector<TControl*>& Controls, const AnsiString& Table,
                                const AnsiString& CheckNo, const Variant& Params,
                                const AnsiString& MsgKind) {
    auto* edit = Controls.empty() ? nullptr : dynamic_cast<TCustomEdit*>(Controls.front());
    if (!edit)
        return false;
    const AnsiString text = edit->Text();
    // Empty text passes without asking the broker and leaves the controls unchanged; a first
    // control that is no edit gives false with no message.
    if (text.empty())
        return true;
    Variant row;
    if (!Broker->CheckValue(Table, CheckNo, CheckParams(Params, text), row)) {
        ReportRefusal(edit, MsgKind);
        return false;
    }
    row = KvConverter->ToUI(row);
    // The checked edit keeps its text: Controls[1] gets column 0. For example, {edit, label} with
    // a row [name, ...] puts the name into the label.
    if (VarArrayDimCount(row) == 1)
        FillFromRow(Controls, 1, row);
    return true;
}

void TfrmKVDialog::ReportRefusal(TCustomEdit* Edit, const AnsiString& MsgKind) {
    const AnsiString caption = GetControlCaption(Edit);
    // "E" gives an error and refocuses the edit, "W" gives a warning, and any other kind is
    // silent; the caller returns false in every case.
    if (MsgKind == "E") {
        Broker->ShowMsg("E", MsgNotFoundOrInvalid, {caption}, 936, true, mbOK);
        if (Edit->CanFocus())
            Edit->SetFocus();
    } else if (MsgKind == "W") {
        Broker->ShowMsg("W", MsgNotFoundContinue, {caption}, 936, true, mbOK);
    }
}

// Controls from First on take the row's columns from its low bound, one each.
void TfrmKVDialog::FillFromRow(const std::vector<TControl*>& Controls, std::size_t First,
                               const Variant& Row) {
    const std::int64_t low = VarArrayLowBound(Row, 1);
    // The 64-bit count avoids overflow of high minus low plus one. Filling stops at whichever runs
    // out first: for example, 3 controls from First 1 and a one-column row fill only Controls[1].
    const std::int64_t columns = std::int64_t{VarArrayHighBound(Row, 1)} - low + 1;
    for (std::size_t i = First; i < Controls.size(); ++i) {
        const auto column = static_cast<std::int64_t>(i - First);
        if (column >= columns)
            break;
        FillControl(Controls[i], VarToStr(VarArrayGet(Row, static_cast<int>(low + column))));
    }
}

// After a host window: a shown dialog becomes the active form again.
void TfrmKVDialog::ToFront() {
    // A hidden dialog stays hidden.
    if (Visible())
        Show();
}

AnsiString TfrmKVDialog::GetControlCaption(TControl* Control) const {
    if (!Control)
        return AnsiString();
    // A published Caption property is used directly. Otherwise the caption comes from an owned
    // label whose FocusControl is this control, and if there is none the result is empty.
    if (IsPublishedProp(Control, "Caption"))
        return GetStrProp(Control, "Caption");
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* label = dynamic_cast<TCustomLabel*>(Components(i));
            label && label->FocusControl() == Control)
            return GetStrProp(label, "Caption");
    return AnsiString();
}

} // namespace vorx
