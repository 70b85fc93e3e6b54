/*
 * A dialog that asks for a confirm date. InitDate fills the edit with today or a given yyyymmdd
 * date, takes the label and button texts from the language table, and places the edit and lookup
 * button right of the label. Keystrokes in the edit are taken over: a digit overwrites the
 * template position at the caret, backspace blanks the position before it, "$" inserts today, and
 * every other key is dropped. The text is checked when the edit is left and when the dialog closes
 * with OK. ConfirmDate receives the yyyymmdd text or "0", and an OK close without a valid date is
 * refused with a message.
 */
#include "controls/KVConfirmDate.h"
#include "controls/F2Button.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "services/LibStrs.h"
#include "services/MsgCodes.h"

#include <cctype>
#include <vector>

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TKVConfirmDateForm, [](auto& c) {
    c.Field("Panel1", &TKVConfirmDateForm::Panel1);
    c.Field("lbl01", &TKVConfirmDateForm::lbl01);
    c.Field("edDate01", &TKVConfirmDateForm::edDate01);
    c.Field("btn01", &TKVConfirmDateForm::btn01);
    c.Field("Panel2", &TKVConfirmDateForm::Panel2);
    c.Field("btnOK", &TKVConfirmDateForm::btnOK);
    c.Field("btnCancel", &TKVConfirmDateForm::btnCancel);
    c.Method("edDate01Enter", &TKVConfirmDateForm::edDate01Enter);
    c.Method("edDate01Exit", &TKVConfirmDateForm::edDate01Exit);
    c.Method("edDate01KeyPress", &TKVConfirmDateForm::edDate01KeyPress);
    c.Method("btnOKClick", &TKVConfirmDateForm::btnOKClick);
    c.Method("FormCloseQuery", &TKVConfirmDateForm::FormCloseQuery);
    c.Method("FormKeyDown", &TKVConfirmDateForm::FormKeyDown);
});

namespace {

const char* const LangClass = "TKVConfirmDateForm";

// The "yyyymmdd" text of a display text; '' unless it names an existing date.
AnsiString ValidDate8(const AnsiString& Text, int DateType, const AnsiString& DateSign) {
    const AnsiString s8 = DateStrToStr8(Text, DateType, DateSign);
    // A conversion that does not yield exactly 8 characters is rejected before the calendar check.
    return s8.size() == 8 && IsValidDate8(s8) ? s8 : AnsiString();
}

// The same, "0" when it names none.
AnsiString StoredDate(const AnsiString& Text, int DateType, const AnsiString& DateSign) {
    AnsiString s8 = ValidDate8(Text, DateType, DateSign);
    // Anything that names no date becomes the one-character "0" that FormCloseQuery tests for.
    if (s8.empty())
        s8.assign(1, '0');
    return s8;
}

// Nothing but blanks and separators.
bool IsBlankDate(const AnsiString& Text, const AnsiString& DateSign) {
    // Only the first character of DateSign counts as a separator, and an empty text counts as
    // blank, so a cleared edit passes CheckDateEdit.
    for (char c : Text)
        if (c != ' ' && (DateSign.empty() || c != DateSign[0]))
            return false;
    return true;
}

} // namespace

TKVConfirmDateForm::TKVConfirmDateForm(TComponent* AOwner) : TfrmKVDialog(AOwner) {}

AnsiString TKVConfirmDateForm::LangText(const AnsiString& Id, const AnsiString& Default) {
    AnsiString text;
    GetLangText(LangClass, Id, Default, true, text);
    return text;
}

void TKVConfirmDateForm::InitDate(const AnsiString& Mode, const AnsiString& DateText,
                                  const AnsiString& Caption) {
    const TDateTime date = Mode == "1" ? Date() : Str8ToDate(DateText);
    edDate01->SetText(DateToStrByType(DateType, DateSign, date));

    const AnsiString word = LangText("sConfirm", KV_T("审核"));
    // If Caption already contains the confirm word, the label shows the fixed confirm-date text so
    // the word is not repeated.
    if (Caption.find(word) == AnsiString::npos)
        lbl01->SetCaption(word + Caption);
    else
        lbl01->SetCaption(LangText("sConfirmDate", KV_T("审核日期")));
    // Layout runs after the label caption is set, because the edit's left edge depends on the
    // label's width.
    LayOut();
    btnOK->SetCaption(LangText("btnOK", KV_T("确定")));
    btnCancel->SetCaption(LangText("btnCancel", KV_T("取消")));
}

// The edit right of the label, the button right of the edit.
void TKVConfirmDateForm::LayOut() {
    // For example, a label at left 10 with width 60 puts the edit at 75, and the button 2 pixels
    // past the edit's right edge.
    edDate01->SetLeft(lbl01->Left() + lbl01->Width() + 5);
    edDate01->SetTop(lbl01->Top() - 3);
    btn01->SetLeft(edDate01->Left() + edDate01->Width() + 2);
    btn01->SetTop(edDate01->Top());
}

void TKVConfirmDateForm::edDate01Enter(TObject*) {
    // Entering an empty date edit first checks the plain edit just before it in the tab order, so
    // an invalid date there takes the focus back.
    if (!edDate01->Text().empty())
        return;
    if (TCustomEdit* before = EditBefore(edDate01))
        CheckDateEdit(before);
}

// The plain edit just before Control in the tab order of its parent, if any.
TCustomEdit* TKVConfirmDateForm::EditBefore(const TWinControl* Control) const {
    std::vector<TWinControl*> order;
    // Only the immediately preceding sibling counts: a non-TEdit sibling sets before to null. A
    // control missing from the list gives nullptr.
    Control->Parent()->GetTabOrderList(order);
    TEdit* before = nullptr;
    for (TWinControl* c : order) {
        if (c == Control)
            return before;
        if (c->Parent() == Control->Parent())
            before = dynamic_cast<TEdit*>(c);
    }
    return nullptr;
}

void TKVConfirmDateForm::edDate01Exit(TObject*) {
    // Moving to Cancel skips the check, so the dialog can be left without a valid date.
    if (ActiveControl() == btnCancel)
        return;
    CheckDateEdit(edDate01);
}

bool TKVConfirmDateForm::CheckDateEdit(TCustomEdit* Edit) {
    const AnsiString text = Edit->Text();
    // A blank template or a valid date passes; anything else shows the invalid-date message and
    // refocuses the edit.
    if (IsBlankDate(text, DateSign) || !ValidDate8(text, DateType, DateSign).empty())
        return true;
    Broker->ShowMsg("E", MsgInvalidDate, {}, 936, true, mbOK);
    if (Edit->CanFocus())
        Edit->SetFocus();
    return false;
}

void TKVConfirmDateForm::edDate01KeyPress(TObject*, char& Key) {
    const char key = Key;
    AnsiString text = edDate01->Text();
    // An empty or all-blank text is replaced by the blank template, so the caret has positions to
    // overwrite.
    if (Trim(text).empty())
        text = GetBlankDateText();
    const int caret = edDate01->SelStart();
    if (key == '$') {
        Key = 0;
        edDate01->SetText(DateToStrByType(DateType, DateSign, Date()));
    } else if (key == '\b') {
        Key = 0;
        BlankBefore(text, caret);
    } else if (std::isdigit(static_cast<unsigned char>(key))) {
        // Without a separator there is no template to overwrite, so digits reach the edit as
        // normal typing.
        if (DateSign.empty())
            return; // the edit takes it as typed
        Key = 0;
        TypeDigit(text, caret, key);
    } else {
        // Letters, separators and every other key are swallowed.
        Key = 0;
    }
}

// Overwrites the digit after the caret, or the one after a separator there.
void TKVConfirmDateForm::TypeDigit(AnsiString Text, int Caret, char Digit) {
    // Text is a copy; the edited copy reaches the edit only through ShowText.
    const auto at = static_cast<std::size_t>(Caret);
    const char sign = DateSign[0];
    // A caret at the end, or on a final separator, changes nothing. For example, with "-" as the
    // sign, the template "    -  -  " and the caret at 4 (the first "-"), the digit goes to 5 and
    // the caret moves to 6.
    if (at >= Text.size() || (Text[at] == sign && at + 1 >= Text.size()))
        return;
    const std::size_t target = Text[at] == sign ? at + 1 : at;
    Text[target] = Digit;
    ShowText(Text, static_cast<int>(target) + 1);
}

// Blanks the digit before the caret (a separator stays) and moves the caret back.
void TKVConfirmDateForm::BlankBefore(AnsiString Text, int Caret) {
    if (Caret <= 0)
        return;
    const auto before = static_cast<std::size_t>(Caret) - 1;
    // A separator is kept but the caret still steps back over it. For example, with "1234-" and
    // the caret at 5, position 4 is "-", so nothing is blanked and the caret goes to 4.
    if (before < Text.size() && (DateSign.empty() || Text[before] != DateSign[0]))
        Text[before] = ' ';
    ShowText(Text, Caret - 1);
}

void TKVConfirmDateForm::ShowText(const AnsiString& Text, int Caret) {
    edDate01->SetText(Text);
    edDate01->SetSelStart(Caret);
    // A zero-length selection keeps the next keystroke from replacing selected text.
    edDate01->SetSelLength(0);
}

void TKVConfirmDateForm::btnOKClick(TObject*) {
    ConfirmDate = StoredDate(edDate01->Text(), DateType, DateSign);
}

void TKVConfirmDateForm::FormCloseQuery(TObject*, bool& CanClose) {
    // Only an OK close is validated; any other close is always allowed.
    if (ModalResult() != mrOk)
        return;
    const AnsiString text = edDate01->Text();
    ConfirmDate = StoredDate(text, DateType, DateSign);
    if (ConfirmDate != "0")
        return;
    CanClose = false;
    // DateStrToStr8 returning "0" is taken as nothing entered, which gives the required-field
    // message with the label caption; any other failure gives the invalid-date message.
    if (DateStrToStr8(text, DateType, DateSign) == "0")
        Broker->ShowMsg("E", MsgFieldRequired, {lbl01->Caption()}, 936, true, mbOK);
    else
        Broker->ShowMsg("E", MsgInvalidDate, {}, 936, true, mbOK);
    if (edDate01->CanFocus())
        edDate01->SetFocus();
}

void TKVConfirmDateForm::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
    const TWinControl* active = ActiveControl();
    // Delete is swallowed in any active control whose name contains "Date", so it cannot shift the
    // template's characters.
    if (Key == VK_DELETE && active && active->Name().find("Date") != AnsiString::npos) {
        Key = 0;
        return;
    }
    TfrmKVDialog::FormKeyDown(Sender, Key, Shift);
}

void TKVConfirmDateForm::DoF2Key(Word& Key, TWinControl* Control) {
    TfrmKVDialog::DoF2Key(Key, Control);
    // The inherited action focuses the edit first; the picker then writes its result into it.
    if (Control == edDate01)
        PickDate(edDate01);
}

} // namespace vorx
