/*
 * Binds an edit, a label, a memo, a check box, a combo box and a radio group to one dataset field
 * each through a TFieldDataLink, and provides a navigator of ten buttons that moves through and
 * edits a dataset. Each field control attaches its handlers to its link in the constructor
 * (AttachLink) and clears them in the destructor (DetachLink). Field values come in through
 * DataChange, with a showing_ or inSetValue_ counter raised so the control's own Change or Click
 * does not report the redisplay as a user edit. User edits put the link into edit state (Edit),
 * mark it Modified and are written back by the UpdateData handlers when UpdateRecord runs on exit,
 * or at once for check boxes and radio groups. Read-only state is derived from the link's Editing
 * and CanModify, and peers are told through FieldChanged when the link becomes active or inactive.
 */
#include "platform/vcl/DBCtrls.h"

#include "platform/rtl/ScopedValue.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

#include <algorithm>

namespace kv {

// The description reader sees the edit's own properties plus the shared field and look properties;
// ReadOnly and MaxLength pass through TDBEdit's setters so the link and the field limit stay
// involved.
KV_IMPLEMENT_CLASS(TDBEdit, [](auto& c) {
    detail::PublishDataField(c);
    // What the edit shows; the field's text handlers decide it, so it is not set.
    c.ReadOnly("Text", [](TDBEdit& o) { return o.Text(); });
    c.Property("ReadOnly", &TDBEdit::ReadOnly, &TDBEdit::SetReadOnly);
    c.Property(
        "MaxLength", [](TDBEdit& o) { return o.MaxLength(); },
        [](TDBEdit& o, int v) { o.SetMaxLength(v); });
    c.Property("AutoSelect", &TDBEdit::AutoSelect, &TDBEdit::SetAutoSelect);
    c.Property("AutoSize", &TDBEdit::AutoSize, &TDBEdit::SetAutoSize);
    c.Property("BorderStyle", &TDBEdit::BorderStyle, &TDBEdit::SetBorderStyle);
    c.Property("CharCase", &TDBEdit::CharCase, &TDBEdit::SetCharCase);
    c.Property("PasswordChar", &TDBEdit::PasswordChar, &TDBEdit::SetPasswordChar);
    c.Property("OnChange", &TDBEdit::OnChange);
    detail::PublishLook(c, true);
});

// A label only displays the field, so it publishes no ReadOnly and no OnChange.
KV_IMPLEMENT_CLASS(TDBText, [](auto& c) {
    detail::PublishDataField(c);
    c.Property("Alignment", &TDBText::Alignment, &TDBText::SetAlignment);
    c.Property("AutoSize", &TDBText::AutoSize, &TDBText::SetAutoSize);
    c.Property("Layout", &TDBText::Layout, &TDBText::SetLayout);
    c.Property("Transparent", &TDBText::Transparent, &TDBText::SetTransparent);
    c.Property("WordWrap", &TDBText::WordWrap, &TDBText::SetWordWrap);
});

KV_IMPLEMENT_CLASS(TDBMemo, [](auto& c) {
    detail::PublishDataField(c);
    c.Property("ReadOnly", &TDBMemo::ReadOnly, &TDBMemo::SetReadOnly);
    c.Property("AutoDisplay", &TDBMemo::AutoDisplay, &TDBMemo::SetAutoDisplay);
    c.Property("Alignment", &TDBMemo::Alignment, &TDBMemo::SetAlignment);
    c.Property("BorderStyle", &TDBMemo::BorderStyle, &TDBMemo::SetBorderStyle);
    c.Property("MaxLength", &TDBMemo::MaxLength, &TDBMemo::SetMaxLength);
    c.Property("ScrollBars", &TDBMemo::ScrollBars, &TDBMemo::SetScrollBars);
    c.Property("WantReturns", &TDBMemo::WantReturns, &TDBMemo::SetWantReturns);
    c.Property("WantTabs", &TDBMemo::WantTabs, &TDBMemo::SetWantTabs);
    c.Property("WordWrap", &TDBMemo::WordWrap, &TDBMemo::SetWordWrap);
    c.Property("OnChange", &TDBMemo::OnChange);
    detail::PublishLook(c, true);
});

KV_IMPLEMENT_CLASS(TDBCheckBox, [](auto& c) {
    detail::PublishDataField(c);
    c.Property("ReadOnly", &TDBCheckBox::ReadOnly, &TDBCheckBox::SetReadOnly);
    c.Property("ValueChecked", &TDBCheckBox::ValueChecked, &TDBCheckBox::SetValueChecked);
    c.Property("ValueUnchecked", &TDBCheckBox::ValueUnchecked, &TDBCheckBox::SetValueUnchecked);
    c.Property("Caption", &TDBCheckBox::Caption, &TDBCheckBox::SetCaption);
    c.Property("Alignment", &TDBCheckBox::Alignment, &TDBCheckBox::SetAlignment);
    c.Property("AllowGrayed", &TDBCheckBox::AllowGrayed, &TDBCheckBox::SetAllowGrayed);
    c.Property("WordWrap", &TDBCheckBox::WordWrap, &TDBCheckBox::SetWordWrap);
    detail::PublishLook(c, false);
});

KV_IMPLEMENT_CLASS(TDBComboBox, [](auto& c) {
    detail::PublishDataField(c);
    c.Property("ReadOnly", &TDBComboBox::ReadOnly, &TDBComboBox::SetReadOnly);
    c.Property("Style", &TDBComboBox::Style, &TDBComboBox::SetStyle);
    c.Property("CharCase", &TDBComboBox::CharCase, &TDBComboBox::SetCharCase);
    c.Property("DropDownCount", &TDBComboBox::DropDownCount, &TDBComboBox::SetDropDownCount);
    c.Property("ItemHeight", &TDBComboBox::ItemHeight, &TDBComboBox::SetItemHeight);
    c.Property("Items", &TDBComboBox::Items, &TDBComboBox::SetItems);
    c.Property("MaxLength", &TDBComboBox::MaxLength, &TDBComboBox::SetMaxLength);
    c.Property("Sorted", &TDBComboBox::Sorted, &TDBComboBox::SetSorted);
    c.Property("OnChange", &TDBComboBox::OnChange);
    c.Property("OnSelect", &TDBComboBox::OnSelect);
    c.Property("OnDropDown", &TDBComboBox::OnDropDown);
    c.Property("OnCloseUp", &TDBComboBox::OnCloseUp);
    c.Property("OnDrawItem", &TDBComboBox::OnDrawItem);
    c.Property("OnMeasureItem", &TDBComboBox::OnMeasureItem);
    detail::PublishLook(c, true);
});

// Values beside Items gives each button a stored value of its own (see ButtonValue).
KV_IMPLEMENT_CLASS(TDBRadioGroup, [](auto& c) {
    detail::PublishDataField(c);
    c.Property("ReadOnly", &TDBRadioGroup::ReadOnly, &TDBRadioGroup::SetReadOnly);
    c.Property("Caption", &TDBRadioGroup::Caption, &TDBRadioGroup::SetCaption);
    c.Property("Columns", &TDBRadioGroup::Columns, &TDBRadioGroup::SetColumns);
    c.Property("Items", &TDBRadioGroup::Items, &TDBRadioGroup::SetItems);
    c.Property("Values", &TDBRadioGroup::Values, &TDBRadioGroup::SetValues);
    c.Property("OnChange", &TDBRadioGroup::OnChange);
    detail::PublishLook(c, false);
});

KV_IMPLEMENT_CLASS(TNavButton);

// The navigator binds to a whole data source, so it publishes no field name.
KV_IMPLEMENT_CLASS(TDBNavigator, [](auto& c) {
    c.Property("DataSource", &TDBNavigator::DataSource, &TDBNavigator::SetDataSource);
    c.Property("VisibleButtons", &TDBNavigator::VisibleButtons, &TDBNavigator::SetVisibleButtons);
    c.Property("ConfirmDelete", &TDBNavigator::ConfirmDelete, &TDBNavigator::SetConfirmDelete);
    c.Property("Flat", &TDBNavigator::Flat, &TDBNavigator::SetFlat);
    c.Property("Hints", &TDBNavigator::Hints, &TDBNavigator::SetHints);
    c.Property("BeforeAction", &TDBNavigator::BeforeAction);
    c.Property("OnClick", &TDBNavigator::OnClick);
    detail::PublishLook(c, false);
});

// Copies all five handlers; a member the caller leaves out of the designated initializer stays
// default-constructed, so TDBText, which passes only two, leaves the editing, update and focus
// events unset.
void AttachLink(TFieldDataLink& Link, TComponent* Control, const TFieldLinkEvents& Events) {
    Link.SetControl(Control);
    Link.OnDataChange = Events.OnDataChange;
    Link.OnEditingChange = Events.OnEditingChange;
    Link.OnUpdateData = Events.OnUpdateData;
    Link.OnActiveChange = Events.OnActiveChange;
    Link.OnFocusControl = Events.OnFocusControl;
}

// The handlers are cleared before the data source is dropped, so any notification that dropping
// the source causes cannot reach a control that is being destroyed.
void DetachLink(TFieldDataLink& Link) {
    Link.OnDataChange = nullptr;
    Link.OnEditingChange = nullptr;
    Link.OnUpdateData = nullptr;
    Link.OnActiveChange = nullptr;
    Link.OnFocusControl = nullptr;
    Link.SetDataSource(nullptr);
}

using detail::FocusOnRequest;
using detail::UpdateOrKeepFocus;

namespace {

// Whether the link lets the user change the field now (after asking the dataset
// to go into edit state).
bool LinkEditable(TFieldDataLink& link) {
    // Edit is asked first and short-circuits the check: when the link cannot enter edit state,
    // CanModify is not consulted and the result is false.
    return link.Edit() && link.CanModify();
}

// Counts 8, 22, 24 and every byte from 32 up as changing the text; the cast to unsigned char keeps
// bytes above 127 from turning negative, so they count as printable.
bool IsEditingKey(char Key) {
    const auto k = static_cast<unsigned char>(Key);
    return k == 8 || k == 22 || k == 24 || k >= 32;
}

} // namespace

// ---- Helpers ----------------------------------------------------------------------

namespace detail {

// A per-character filter, not a parse: for integer types only digits, '+' and '-' pass, so '.'
// typed into an ftInteger field is refused; float, currency and BCD fields also accept '.', 'E'
// and 'e'; every other type accepts any character. A text such as "1-2" still passes character by
// character.
bool IsValidFieldChar(const TField& Field, char Key) {
    const bool digitOrSign = (Key >= '0' && Key <= '9') || Key == '+' || Key == '-';
    switch (Field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return digitOrSign;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return digitOrSign || Key == '.' || Key == 'E' || Key == 'e';
    default:
        return true;
    }
}

// Splits the list at ';', trims each entry and compares without regard to case: "Yes; Y" matches
// "y" at its second entry.
bool ValueInList(std::string_view List, std::string_view Value) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = List.find(';', start);
        const std::string_view entry = List.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (SameText(Trim(entry), Value))
            return true;
        if (end == std::string_view::npos)
            return false;
        // Skips the separator so the next entry starts after it.
        start = end + 1;
    }
}

// Everything before the first ';', trimmed, or the whole list when there is none: "Yes;Y" gives
// "Yes".
AnsiString FirstValueOf(std::string_view List) {
    return Trim(List.substr(0, List.find(';')));
}

// A text limit from the field's size: ftString and ftFixedChar give Size, ftWideString twice Size
// (Size 20 gives 40), no field or any other type gives 0.
int FieldByteLimit(const TField* Field) {
    if (!Field)
        return 0;
    switch (Field->DataType()) {
    case ftString:
    case ftFixedChar:
        return Field->Size();
    case ftWideString:
        return Field->Size() * 2;
    default:
        return 0;
    }
}

// When writing the record throws, the control takes the focus back if it can and the exception
// goes on, so the caller's remaining exit steps are skipped and the user stays on the value that
// failed.
void UpdateOrKeepFocus(TFieldDataLink& Link, TWinControl& Control) {
    try {
        Link.UpdateRecord();
    } catch (...) {
        if (Control.CanFocus())
            Control.SetFocus();
        throw;
    }
}

// Done stays as it was when the control cannot take the focus.
void FocusOnRequest(TWinControl& Control, bool& Done) {
    if (Control.CanFocus()) {
        Control.SetFocus();
        Done = true;
    }
}

} // namespace detail

// ---- Peers ------------------------------------------------------------------------

void TDBEditPeer::Replay() {
    // The general edit state is replayed first, then FieldChanged lays the field-bound state over
    // it; each peer below follows the same order.
    TCustomEditPeer::Replay();
    FieldChanged();
}

void TDBMemoPeer::Replay() {
    TCustomEditPeer::Replay();
    FieldChanged();
}

void TDBTextPeer::Replay() {
    TControlPeer::Replay();
    FieldChanged();
}

void TDBCheckBoxPeer::Replay() {
    TButtonControlPeer::Replay();
    FieldChanged();
}

void TDBComboBoxPeer::Replay() {
    TListControlPeer::Replay();
    FieldChanged();
}

void TDBRadioGroupPeer::Replay() {
    TWinControlPeer::Replay();
    FieldChanged();
}

// The navigator's peer replays its buttons rather than a field.
void TDBNavigatorPeer::Replay() {
    TWinControlPeer::Replay();
    ButtonsChanged();
}

// ---- TDBEdit ----------------------------------------------------------------------

TDBEdit::TDBEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner), dataLink_(New<TFieldDataLink>()) {
    // All five link events are hooked: the edit displays, tracks editing, writes back, follows
    // activation and answers focus requests.
    AttachLink(*dataLink_, this,
               {.OnDataChange = {this, &TDBEdit::DataChange},
                .OnEditingChange = {this, &TDBEdit::EditingChange},
                .OnUpdateData = {this, &TDBEdit::UpdateData},
                .OnActiveChange = {this, &TDBEdit::ActiveChange},
                .OnFocusControl = {this, &TDBEdit::FocusRequest}});
    // Sets the starting read-only state from the link, which has no data source yet.
    UpdateReadOnly();
}

TDBEdit::~TDBEdit() {
    DetachLink(*dataLink_);
}

void TDBEdit::SetDataSource(TDataSource* Value) {
    dataLink_->SetDataSource(Value);
}

// ReadOnly is stored on the link; the edit's own read-only flag is always recomputed by
// UpdateReadOnly.
void TDBEdit::SetReadOnly(bool Value) {
    dataLink_->SetReadOnly(Value);
    UpdateReadOnly();
}

void TDBEdit::SetMaxLength(int Value) {
    // Negative values become 0, and 0 lets ApplyMaxLength take the field's limit instead.
    maxLength_ = std::max(0, Value);
    ApplyMaxLength();
}

// An explicit MaxLength wins; otherwise the field decides: MaxLength 0 on an ftString of Size 30
// gives 30, on an ftWideString 60.
void TDBEdit::ApplyMaxLength() {
    if (IsMasked())
        return; // the mask's length limits the text
    TCustomMaskEdit::SetMaxLength(maxLength_ > 0 ? maxLength_ : detail::FieldByteLimit(Field()));
}

void TDBEdit::UpdateReadOnly() {
    // The edit accepts typing only while the link is in edit state and the field can be modified;
    // KeyDown and KeyPress ask the link to Edit before text changes.
    TCustomMaskEdit::SetReadOnly(!(dataLink_->Editing() && dataLink_->CanModify()));
}

void TDBEdit::DataChange(TObject*) {
    // Raised for the whole method so that any Change caused by setting the mask or the text does
    // not mark the link modified; TScopedValue puts the old count back on every exit.
    const TScopedValue<int> showing(showing_, showing_ + 1);
    if (TField* field = Field()) {
        // The mask follows the field before the text is set, so the text is laid out in the
        // field's current mask.
        if (EditMask() != field->EditMask())
            SetEditMask(field->EditMask());
        // Redone on each data change because a different field may bring a different size.
        ApplyMaxLength();
        if (focused_ && dataLink_->CanModify()) {
            // Edited in the mask's shape (a display text may have had another).
            const AnsiString text = field->Text();
            // Compares against the text as the mask would show it, so an equal value is not set
            // again and does not raise Change.
            if (EditText() != (IsMasked() ? MaskFormat().FormatText(text) : text))
                SetText(text);
        } else {
            // Without focus, or when the field cannot be modified, the display form of the value
            // is shown.
            const AnsiString text = field->DisplayText();
            if (EditText() != text)
                SetEditText(text);
            // While the record is being edited with changes pending, the edit's modified flag is
            // kept in step with the link.
            if (dataLink_->Editing() && dataLink_->IsModified())
                SetModified(true);
        }
    } else {
        // Without a field the mask, the limit and the text are all cleared.
        if (!EditMask().empty())
            SetEditMask({});
        ApplyMaxLength();
        if (!EditText().empty())
            SetEditText({});
    }
    // Recomputed after every data change because the field or its CanModify may have changed.
    UpdateReadOnly();
}

void TDBEdit::EditingChange(TObject*) {
    UpdateReadOnly();
}

void TDBEdit::ActiveChange(TObject*) {
    // Activation may switch editing on or off, so read-only is refreshed before the peer hears of
    // it.
    UpdateReadOnly();
    if (auto* peer = PeerOf<TDBEditPeer>(*this))
        peer->FieldChanged();
}

void TDBEdit::UpdateData(TObject*) {
    // ValidateEdit runs before the field is written, so a text that does not fit the mask throws
    // before anything reaches the field.
    ValidateEdit();
    Field()->SetText(TCustomMaskEdit::Text());
}

void TDBEdit::FocusRequest(TObject*, TField*, bool& Done) {
    FocusOnRequest(*this, Done);
}

void TDBEdit::Reset() {
    // The link shows the field's value again, dropping the typed text, and the whole text is
    // selected.
    dataLink_->Reset();
    SelectAll();
}

void TDBEdit::Change() {
    // Only changes made while nothing is being displayed from the field mark the link modified.
    if (showing_ == 0)
        dataLink_->Modified();
    TCustomMaskEdit::Change();
}

void TDBEdit::KeyDown(Word& Key, TShiftState Shift) {
    TCustomMaskEdit::KeyDown(Key, Shift);
    // Delete and Shift+Insert change the text without a character reaching KeyPress, so the link
    // is put into edit state here.
    if (Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift)))
        dataLink_->Edit();
}

void TDBEdit::KeyPress(char& Key) {
    // The inherited handlers run first, so OnKeyPress can change or swallow the key before it is
    // checked.
    TCustomMaskEdit::KeyPress(Key);
    if (static_cast<unsigned char>(Key) >= 32 && Field() &&
        !detail::IsValidFieldChar(*Field(), Key)) {
        Beep();
        Key = 0;
        return;
    }
    // 27 resets the edit to the field's value and is swallowed; other keys that change the text
    // put the link into edit state, and the rest pass unchanged.
    if (Key == 27) {
        Reset();
        Key = 0;
    } else if (IsEditingKey(Key)) {
        dataLink_->Edit();
    }
}

// The Reset makes the link display the field again, now in the form DataChange picks for the new
// focus state (Text while focused and modifiable, DisplayText otherwise).
void TDBEdit::SetFocused(bool Value) {
    if (focused_ == Value)
        return;
    focused_ = Value;
    dataLink_->Reset();
}

void TDBEdit::DoEnter() {
    // Focus is recorded before the inherited DoEnter, so OnEnter already sees the editing form of
    // the value.
    SetFocused(true);
    TCustomMaskEdit::DoEnter();
}

void TDBEdit::DoExit() {
    // The record is written before anything else; on failure the text is selected, the focus kept
    // and the exception passed on, so the edit keeps its focused display.
    try {
        dataLink_->UpdateRecord();
    } catch (...) {
        SelectAll();
        if (CanFocus())
            SetFocus();
        throw;
    }
    SetFocused(false);
    // The mask is checked by UpdateData: the masked edit's own check is passed over.
    TCustomEdit::DoExit();
}

void TDBEdit::WndProc(TMessage& Message) {
    // While the link has unsaved changes the edit keeps Esc for itself, so KeyPress can reset it;
    // unmodified, Esc goes on as usual.
    if (Message.Msg == CM_WANTSPECIALKEY && Message.WParam == VK_ESCAPE &&
        dataLink_->IsModified()) {
        Message.Result = 1;
        return;
    }
    TCustomMaskEdit::WndProc(Message);
}

// ---- TDBText ----------------------------------------------------------------------

TDBText::TDBText(TComponent* AOwner) : TCustomLabel(AOwner), dataLink_(New<TFieldDataLink>()) {
    // A data-bound label does not size itself to its text by default.
    SetAutoSize(false);
    // Only display and activation are hooked: a label never edits, writes back or takes focus.
    AttachLink(*dataLink_, this,
               {.OnDataChange = {this, &TDBText::DataChange},
                .OnActiveChange = {this, &TDBText::ActiveChange}});
}

TDBText::~TDBText() {
    DetachLink(*dataLink_);
}

void TDBText::SetDataSource(TDataSource* Value) {
    dataLink_->SetDataSource(Value);
}

void TDBText::DataChange(TObject*) {
    // Without a field the caption is empty.
    SetCaption(Field() ? Field()->DisplayText() : AnsiString());
}

void TDBText::ActiveChange(TObject*) {
    if (auto* peer = PeerOf<TDBTextPeer>(*this))
        peer->FieldChanged();
}

// ---- TDBMemo ----------------------------------------------------------------------

TDBMemo::TDBMemo(TComponent* AOwner) : TCustomMemo(AOwner), dataLink_(New<TFieldDataLink>()) {
    // The memo hooks the same five events as TDBEdit.
    AttachLink(*dataLink_, this,
               {.OnDataChange = {this, &TDBMemo::DataChange},
                .OnEditingChange = {this, &TDBMemo::EditingChange},
                .OnUpdateData = {this, &TDBMemo::UpdateData},
                .OnActiveChange = {this, &TDBMemo::ActiveChange},
                .OnFocusControl = {this, &TDBMemo::FocusRequest}});
    UpdateReadOnly();
}

TDBMemo::~TDBMemo() {
    DetachLink(*dataLink_);
}

void TDBMemo::SetDataSource(TDataSource* Value) {
    dataLink_->SetDataSource(Value);
}

void TDBMemo::SetReadOnly(bool Value) {
    dataLink_->SetReadOnly(Value);
    UpdateReadOnly();
}

// Turning AutoDisplay on loads the large field now; turning it off leaves already loaded text in
// place.
void TDBMemo::SetAutoDisplay(bool Value) {
    if (autoDisplay_ == Value)
        return;
    autoDisplay_ = Value;
    if (Value)
        LoadMemo();
}

void TDBMemo::UpdateReadOnly() {
    TCustomMemo::SetReadOnly(!(memoLoaded_ && dataLink_->Editing() && dataLink_->CanModify()));
}

void TDBMemo::ShowText(const AnsiString& Value) {
    // Setting only a different text avoids a needless Change.
    if (Text() != Value)
        SetText(Value);
}

namespace {

// The text a memo edits of a large field: a blob's own edit text only names it
// ("(BLOB)"), so without a handler the stored text is shown.
AnsiString LargeFieldText(const TField& field) {
    // With an OnGetText handler the field's own Text decides what is edited; otherwise the stored
    // text is used.
    return Assigned(field.OnGetText) ? field.Text() : field.AsString();
}

} // namespace

void TDBMemo::LoadMemo() {
    TField* field = Field();
    // Loads at most once, and only for a blob field.
    if (memoLoaded_ || !field || !field->IsBlob())
        return;
    {
        const TScopedValue<int> showing(showing_, showing_ + 1);
        // The showing_ scope closes before UpdateReadOnly, which now allows editing because the
        // text is loaded.
        memoLoaded_ = true;
        ShowText(LargeFieldText(*field));
    }
    UpdateReadOnly();
}

void TDBMemo::DataChange(TObject*) {
    const TScopedValue<int> showing(showing_, showing_ + 1);
    TField* field = Field();
    if (!field) {
        memoLoaded_ = false;
        ShowText({});
    } else if (field->IsBlob()) {
        // A blob is shown in full when AutoDisplay is on, or when it was already loaded and the
        // record is being edited, so redisplay during editing keeps the real text.
        if (autoDisplay_ || (dataLink_->Editing() && memoLoaded_)) {
            memoLoaded_ = true;
            ShowText(LargeFieldText(*field));
        } else {
            memoLoaded_ = false;
            ShowText("(" + field->DisplayLabel() + ")");
        }
    } else {
        // Non-blob fields are always loaded and follow TDBEdit: Text while focused and modifiable,
        // DisplayText otherwise.
        memoLoaded_ = true;
        ShowText(focused_ && dataLink_->CanModify() ? field->Text() : field->DisplayText());
    }
    UpdateReadOnly();
}

void TDBMemo::EditingChange(TObject*) {
    UpdateReadOnly();
}

void TDBMemo::ActiveChange(TObject*) {
    UpdateReadOnly();
    if (auto* peer = PeerOf<TDBMemoPeer>(*this))
        peer->FieldChanged();
}

void TDBMemo::UpdateData(TObject*) {
    // The whole memo text is written to the field.
    Field()->SetText(Text());
}

void TDBMemo::FocusRequest(TObject*, TField*, bool& Done) {
    FocusOnRequest(*this, Done);
}

void TDBMemo::Change() {
    if (memoLoaded_ && showing_ == 0)
        dataLink_->Modified();
    TCustomMemo::Change();
}

void TDBMemo::KeyDown(Word& Key, TShiftState Shift) {
    TCustomMemo::KeyDown(Key, Shift);
    // Delete and Shift+Insert only count as edits once the real text is loaded.
    if (memoLoaded_ && (Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))))
        dataLink_->Edit();
}

void TDBMemo::KeyPress(char& Key) {
    TCustomMemo::KeyPress(Key);
    if (!memoLoaded_) {
        if (Key == '\r')
            LoadMemo();
        Key = 0;
        return;
    }
    if (static_cast<unsigned char>(Key) >= 32 && Field() &&
        !detail::IsValidFieldChar(*Field(), Key)) {
        Beep();
        Key = 0;
        return;
    }
    if (Key == 27) {
        dataLink_->Reset();
        Key = 0;
    } else if (IsEditingKey(Key) || Key == '\t' || Key == '\n' || Key == '\r') {
        dataLink_->Edit();
    }
}

void TDBMemo::DblClick() {
    if (!memoLoaded_)
        LoadMemo();
    else
        TCustomMemo::DblClick();
}

void TDBMemo::SetFocused(bool Value) {
    if (focused_ == Value)
        return;
    focused_ = Value;
    if (!Field() || !Field()->IsBlob())
        dataLink_->Reset();
}

void TDBMemo::DoEnter() {
    SetFocused(true);
    TCustomMemo::DoEnter();
}

void TDBMemo::DoExit() {
    // When writing fails the focus stays and the remaining exit steps are skipped.
    UpdateOrKeepFocus(*dataLink_, *this);
    SetFocused(false);
    TCustomMemo::DoExit();
}

void TDBMemo::WndProc(TMessage& Message) {
    if (Message.Msg == CM_WANTSPECIALKEY && Message.WParam == VK_ESCAPE &&
        dataLink_->IsModified()) {
        Message.Result = 1;
        return;
    }
    TCustomMemo::WndProc(Message);
}

// ---- TFieldCheckBinding -----------------------------------------------------------

TFieldCheckBinding::TFieldCheckBinding(AnsiString ValueChecked, AnsiString ValueUnchecked,
                                       TCheckBoxState NullState)
    : dataLink_(New<TFieldDataLink>()), valueChecked_(std::move(ValueChecked)),
      valueUnchecked_(std::move(ValueUnchecked)), nullState_(NullState) {}

TFieldCheckBinding::~TFieldCheckBinding() = default;

void TFieldCheckBinding::SetValueChecked(const AnsiString& Value) {
    valueChecked_ = Value;
    ValuesChanged();
}

void TFieldCheckBinding::SetValueUnchecked(const AnsiString& Value) {
    valueUnchecked_ = Value;
    ValuesChanged();
}

// Maps the field to a box state: no field gives cbUnchecked, a null field the null state, a
// boolean field its value; other fields are matched by text, the checked list first, so with
// ValueChecked "Yes;Y" the text "y" checks the box and a text in neither list grays it.
TCheckBoxState TFieldCheckBinding::FieldState() const {
    const TField* field = Field();
    if (!field)
        return cbUnchecked;
    if (field->IsNull())
        return nullState_;
    if (field->DataType() == ftBoolean)
        return field->AsBoolean() ? cbChecked : cbUnchecked;
    const AnsiString text = field->Text();
    if (detail::ValueInList(valueChecked_, text))
        return cbChecked;
    if (detail::ValueInList(valueUnchecked_, text))
        return cbUnchecked;
    return cbGrayed;
}

// cbGrayed clears the field; otherwise a boolean field gets the flag, and any other field the
// first entry of the matching list, so ValueUnchecked "No;N" writes "No".
void TFieldCheckBinding::WriteState(TCheckBoxState State) const {
    TField* field = Field();
    if (!field)
        return;
    const bool checked = State == cbChecked;
    if (State == cbGrayed)
        field->Clear();
    else if (field->DataType() == ftBoolean)
        field->SetAsBoolean(checked);
    else
        field->SetText(detail::FirstValueOf(checked ? valueChecked_ : valueUnchecked_));
}

void TFieldCheckBinding::FieldKeyPress(char Key) {
    // 8 and space, which change the box, put the link into edit state; 27 shows the field's value
    // again.
    if (Key == 8 || Key == ' ')
        dataLink_->Edit();
    else if (Key == 27)
        dataLink_->Reset();
}

// ---- TDBCheckBox ------------------------------------------------------------------

TDBCheckBox::TDBCheckBox(TComponent* AOwner)
    : TCustomCheckBox(AOwner), TFieldCheckBinding("True", "False", cbGrayed) {
    // A check box stops Tab, unlike the default TWinControl.
    SetTabStop(true);
    // No editing-change handler: the box keeps no read-only state derived from the link.
    AttachLink(*DataLink(), this,
               {.OnDataChange = {this, &TDBCheckBox::DataChange},
                .OnUpdateData = {this, &TDBCheckBox::UpdateData},
                .OnActiveChange = {this, &TDBCheckBox::ActiveChange},
                .OnFocusControl = {this, &TDBCheckBox::FocusRequest}});
}

TDBCheckBox::~TDBCheckBox() {
    DetachLink(*DataLink());
}

void TDBCheckBox::SetDataSource(TDataSource* Value) {
    DataLink()->SetDataSource(Value);
}

void TDBCheckBox::ValuesChanged() {
    // New value lists may match the field differently, so the box state is recomputed at once.
    DataChange(nullptr);
}

void TDBCheckBox::DataChange(TObject*) {
    SetState(FieldState());
}

void TDBCheckBox::ActiveChange(TObject*) {
    if (auto* peer = PeerOf<TDBCheckBoxPeer>(*this))
        peer->FieldChanged();
}

void TDBCheckBox::UpdateData(TObject*) {
    WriteState(State());
}

void TDBCheckBox::FocusRequest(TObject*, TField*, bool& Done) {
    FocusOnRequest(*this, Done);
}

void TDBCheckBox::Toggle() {
    // When the link refuses edit state the box does not change.
    if (!LinkEditable(*DataLink()))
        return;
    {
        // Clicks are off during the toggle so Click runs only after the field has been written.
        const TClicksDisabled quiet(*this);
        TCustomCheckBox::Toggle();
    }
    // Each toggle is written to the record at once rather than on exit.
    DataLink()->Modified();
    try {
        DataLink()->UpdateRecord();
    } catch (...) {
        // On failure the box shows the field again, with clicks off so the redisplay raises no
        // Click, and the exception goes on.
        const TClicksDisabled quiet(*this);
        DataLink()->Reset();
        throw;
    }
    // A caller that has switched clicks off also gets no Click from the toggle.
    if (!ClicksDisabled())
        Click();
}

void TDBCheckBox::KeyPress(char& Key) {
    TCustomCheckBox::KeyPress(Key);
    // Sees the key after OnKeyPress, which may have changed it or set it to 0.
    FieldKeyPress(Key);
}

void TDBCheckBox::DoExit() {
    UpdateOrKeepFocus(*DataLink(), *this);
    TCustomCheckBox::DoExit();
}

// ---- TDBComboBox ------------------------------------------------------------------

TDBComboBox::TDBComboBox(TComponent* AOwner)
    : TCustomComboBox(AOwner), dataLink_(New<TFieldDataLink>()) {
    AttachLink(*dataLink_, this,
               {.OnDataChange = {this, &TDBComboBox::DataChange},
                .OnUpdateData = {this, &TDBComboBox::UpdateData},
                .OnActiveChange = {this, &TDBComboBox::ActiveChange},
                .OnFocusControl = {this, &TDBComboBox::FocusRequest}});
}

TDBComboBox::~TDBComboBox() {
    DetachLink(*dataLink_);
}

void TDBComboBox::SetDataSource(TDataSource* Value) {
    dataLink_->SetDataSource(Value);
}

bool TDBComboBox::CanEditNow() {
    // Asking has a side effect: the link tries to enter edit state.
    return LinkEditable(*dataLink_);
}

AnsiString TDBComboBox::ComboText() const {
    // With an edit part its text counts; in a list-only style the selected item's text, or empty
    // when nothing is selected.
    if (HasEdit())
        return Text();
    return ItemIndex() >= 0 ? ItemText(ItemIndex()) : AnsiString();
}

AnsiString TDBComboBox::TextOfField(const AnsiString& FieldText) const {
    // Field text is shown unchanged; FieldTextOf is the same mapping back for UpdateData.
    return FieldText;
}

AnsiString TDBComboBox::FieldTextOf(const AnsiString& Shown) const {
    return Shown;
}

void TDBComboBox::SetComboText(const AnsiString& Value) {
    // Raised so the Change that setting the text causes is not taken as a user edit.
    const TScopedValue<int> showing(showing_, showing_ + 1);
    if (ComboText() != Value)
        SetText(Value);
}

void TDBComboBox::SetItems(TStrings* Value) {
    TCustomComboBox::SetItems(Value);
    // A new list may change which item the field's text selects, so the field is shown again.
    DataChange(nullptr);
}

void TDBComboBox::DataChange(TObject*) {
    // While the list is open the field is not redisplayed, so a choice in progress is not
    // overwritten; csSimple has no list to drop down.
    if (Style() != csSimple && DroppedDown())
        return;
    SetComboText(Field() ? TextOfField(Field()->Text()) : AnsiString());
}

void TDBComboBox::ActiveChange(TObject*) {
    if (auto* peer = PeerOf<TDBComboBoxPeer>(*this))
        peer->FieldChanged();
}

void TDBComboBox::UpdateData(TObject*) {
    Field()->SetText(FieldTextOf(ComboText()));
}

void TDBComboBox::FocusRequest(TObject*, TField*, bool& Done) {
    FocusOnRequest(*this, Done);
}

void TDBComboBox::Change() {
    // Unlike TDBEdit, a change marks the link modified only while it is editing and the field can
    // be modified.
    if (showing_ == 0 && dataLink_->Editing() && dataLink_->CanModify())
        dataLink_->Modified();
    TCustomComboBox::Change();
}

void TDBComboBox::Click() {
    if (!(dataLink_->Editing() && dataLink_->CanModify())) {
        // The dataset refused: the control shows the field again.
        dataLink_->Reset();
        return;
    }
    TCustomComboBox::Click();
    // The link is told after the inherited Click, so OnClick runs first.
    dataLink_->Modified();
}

void TDBComboBox::DropDown() {
    // Edit state comes before the list opens, so a choice from it can be stored.
    dataLink_->Edit();
    TCustomComboBox::DropDown();
}

void TDBComboBox::KeyDown(Word& Key, TShiftState Shift) {
    TCustomComboBox::KeyDown(Key, Shift);
    bool changes = false;
    // Keys that would change the value: Up, Down, PgUp and PgDn unless Alt is held; Left, Right,
    // Home and End only in a style without edit part; Back and Delete only with one. Such keys are
    // swallowed when the link cannot edit.
    switch (Key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        changes = !Shift.Contains(ssAlt);
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
        changes = !HasEdit();
        break;
    case VK_BACK:
    case VK_DELETE:
        changes = HasEdit();
        break;
    default:
        break;
    }
    if (changes && !CanEditNow())
        Key = 0;
}

void TDBComboBox::KeyPress(char& Key) {
    TCustomComboBox::KeyPress(Key);
    if (static_cast<unsigned char>(Key) >= 32 && Field() &&
        !detail::IsValidFieldChar(*Field(), Key)) {
        Beep();
        Key = 0;
        return;
    }
    if (Key == 27) {
        // Esc resets only when the list is closed and there are unsaved changes; otherwise it
        // passes on unchanged.
        if (!DroppedDown() && dataLink_->IsModified()) {
            dataLink_->Reset();
            SelectAll();
            Key = 0;
        }
    } else if (IsEditingKey(Key) && !CanEditNow()) {
        // Editing keys are swallowed when the link cannot enter edit state; CanEditNow has already
        // asked it to.
        Key = 0;
    }
}

void TDBComboBox::DoExit() {
    UpdateOrKeepFocus(*dataLink_, *this);
    TCustomComboBox::DoExit();
}

void TDBComboBox::WndProc(TMessage& Message) {
    // As in TDBEdit: Esc stays with the combo box while the link has unsaved changes.
    if (Message.Msg == CM_WANTSPECIALKEY && Message.WParam == VK_ESCAPE &&
        dataLink_->IsModified()) {
        Message.Result = 1;
        return;
    }
    TCustomComboBox::WndProc(Message);
}

// ---- TDBRadioGroup ----------------------------------------------------------------

TDBRadioGroup::TDBRadioGroup(TComponent* AOwner)
    : TCustomRadioGroup(AOwner), dataLink_(New<TFieldDataLink>()), values_(New<TStringList>()) {
    // A change to Values selects the button for the current value again.
    values_->OnChange = {this, &TDBRadioGroup::ValuesChanged};
    AttachLink(*dataLink_, this,
               {.OnDataChange = {this, &TDBRadioGroup::DataChange},
                .OnUpdateData = {this, &TDBRadioGroup::UpdateData},
                .OnActiveChange = {this, &TDBRadioGroup::ActiveChange},
                .OnFocusControl = {this, &TDBRadioGroup::FocusRequest}});
}

TDBRadioGroup::~TDBRadioGroup() {
    // The values list's handler is cleared before the group's members go away, so a late change on
    // the list cannot call back into the group.
    values_->OnChange = nullptr;
    DetachLink(*dataLink_);
}

void TDBRadioGroup::SetDataSource(TDataSource* Value) {
    dataLink_->SetDataSource(Value);
}

void TDBRadioGroup::SetValues(TStrings* Value) {
    values_->Assign(Value);
}

void TDBRadioGroup::SetItems(TStrings* Value) {
    TCustomRadioGroup::SetItems(Value);
    // The new items may place the current value on another button.
    ShowValue(value_);
}

void TDBRadioGroup::Loaded() {
    TCustomRadioGroup::Loaded();
    // Items and Values are both read by then, so the stored value can pick its button.
    ShowValue(value_);
}

// A button's value is its own non-empty Values entry, else its item text: Items "Male","Female"
// with Values "M","" give "M" and "Female"; out of range gives empty.
AnsiString TDBRadioGroup::ButtonValue(int Index) const {
    if (Index >= 0 && Index < values_->Count() && !values_->Strings(Index).empty())
        return values_->Strings(Index);
    if (Index >= 0 && Index < Items()->Count())
        return Items()->Strings(Index);
    return {};
}

int TDBRadioGroup::IndexOfValue(const AnsiString& Value) const {
    // Compared exactly, searched from the last button down, so when two buttons share a value the
    // later one is chosen; -1 when none matches.
    for (int i = Items()->Count() - 1; i >= 0; --i)
        if (ButtonValue(i) == Value)
            return i;
    return -1;
}

void TDBRadioGroup::ShowValue(const AnsiString& Value) {
    // Click returns at once while this counter is raised, so selecting the button from here is not
    // taken as a user choice.
    const TScopedValue<int> setting(inSetValue_, inSetValue_ + 1);
    SetItemIndex(IndexOfValue(Value));
}

void TDBRadioGroup::SetValue(const AnsiString& Value) {
    // An unchanged value does nothing; OnChange runs after value_ is stored.
    if (value_ == Value)
        return;
    ShowValue(Value);
    value_ = Value;
    CallEvent(OnChange, this);
}

void TDBRadioGroup::ValuesChanged(TObject*) {
    ShowValue(value_);
}

void TDBRadioGroup::DataChange(TObject*) {
    // Without a field the value is empty.
    SetValue(Field() ? Field()->Text() : AnsiString());
}

void TDBRadioGroup::ActiveChange(TObject*) {
    if (auto* peer = PeerOf<TDBRadioGroupPeer>(*this))
        peer->FieldChanged();
}

void TDBRadioGroup::UpdateData(TObject*) {
    // Writes the stored value, not the item text.
    Field()->SetText(value_);
}

void TDBRadioGroup::FocusRequest(TObject*, TField*, bool& Done) {
    FocusOnRequest(*this, Done);
}

void TDBRadioGroup::Click() {
    if (inSetValue_ > 0)
        return;
    // When the link refuses edit state the selection the user made is undone.
    if (!LinkEditable(*dataLink_)) {
        ShowValue(value_); // the button the user chose goes back
        return;
    }
    TCustomRadioGroup::Click();
    // With no button selected value_ stays as it was.
    if (ItemIndex() >= 0)
        SetValue(ButtonValue(ItemIndex()));
    dataLink_->Modified();
    try {
        // The choice is written to the record at once; on failure the link shows the field again
        // and the exception goes on.
        dataLink_->UpdateRecord();
    } catch (...) {
        dataLink_->Reset();
        throw;
    }
}

void TDBRadioGroup::KeyPress(char& Key) {
    TCustomRadioGroup::KeyPress(Key);
    // Same handling as TFieldCheckBinding::FieldKeyPress.
    if (Key == 8 || Key == ' ')
        dataLink_->Edit();
    else if (Key == 27)
        dataLink_->Reset();
}

void TDBRadioGroup::DoExit() {
    UpdateOrKeepFocus(*dataLink_, *this);
    TCustomRadioGroup::DoExit();
}

// ---- TDBNavigator -----------------------------------------------------------------

class TNavDataLink : public TDataLink {
public:
    // Routes the dataset link's notifications to the navigator's handlers.
    explicit TNavDataLink(TDBNavigator& navigator) : navigator_(navigator) {}

protected:
    void ActiveChanged() override { navigator_.ActiveChanged(); }
    void DataSetChanged() override {
        navigator_.DataChanged();
        navigator_.EditingChanged(); // whether the dataset can be modified may have changed
    }
    void EditingChanged() override { navigator_.EditingChanged(); }

private:
    TDBNavigator& navigator_;
};

namespace {

// One button per action; every per-button array and loop here uses this count.
constexpr int NavButtonCount = 10;

// Default hints in the order of TNavigateBtn, which is also each button's index.
const char* const DefaultNavHints[NavButtonCount] = {
    "First record",  "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};

const char* const NavCaptions[NavButtonCount] = {"|<", "<", ">", ">|", "+",
                                                 "-",  "^", "v", "x",  "@"};

// The enabled states of the buttons as bits.
unsigned EnabledBits(const std::array<TNavButton*, 10>& buttons) {
    // Bit i is set when button i exists and is enabled; callers compare the bits before and after
    // an update so the peer is told only of real changes.
    unsigned bits = 0;
    for (int i = 0; i < NavButtonCount; ++i)
        if (buttons[static_cast<std::size_t>(i)] && buttons[static_cast<std::size_t>(i)]->Enabled())
            bits |= 1u << i;
    return bits;
}

} // namespace

TNavButton::TNavButton(TComponent* AOwner) : TSpeedButton(AOwner) {}

TDBNavigator::TDBNavigator(TComponent* AOwner)
    : TCustomPanel(AOwner), dataLink_(New<TNavDataLink>(*this)), hints_(New<TStringList>()) {
    SetBevelOuter(bvNone);
    // All ten buttons are owned by the navigator, placed inside it, start disabled and start
    // visible; index_ ties each to its action for BtnClick.
    for (int i = 0; i < NavButtonCount; ++i) {
        auto* button = NewComponent<TNavButton>(*this);
        button->index_ = static_cast<TNavigateBtn>(i);
        button->SetCaption(NavCaptions[i]);
        button->SetHint(DefaultNavHints[i]);
        button->SetEnabled(false);
        button->SetParent(this);
        button->OnClick = {this, &TDBNavigator::ButtonClicked};
        buttons_[static_cast<std::size_t>(i)] = button;
        visibleButtons_.Include(static_cast<TNavigateBtn>(i));
    }
    hints_->OnChange = {this, &TDBNavigator::HintsChanged};
    // The default size is 241 by 25 before the buttons are first laid out.
    SetBounds(0, 0, 241, 25);
    ArrangeButtons();
}

TDBNavigator::~TDBNavigator() {
    hints_->OnChange = nullptr;
    buttons_.fill(nullptr); // gone with the owned components, or about to go
    // Done after the buttons are nulled, so ActiveChanged sees ButtonsAlive false and touches no
    // button.
    dataLink_->SetDataSource(nullptr);
}

TDataSource* TDBNavigator::DataSource() const {
    return dataLink_->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* Value) {
    dataLink_->SetDataSource(Value);
    // A source that is not active (or none) disables the buttons here directly.
    if (!dataLink_->Active())
        ActiveChanged();
}

void TDBNavigator::SetVisibleButtons(TButtonSet Value) {
    if (visibleButtons_ == Value)
        return;
    visibleButtons_ = Value;
    // Visible buttons get the width again, the peer hears of the change and the panel repaints.
    ArrangeButtons();
    NotifyButtons();
    Invalidate();
}

void TDBNavigator::SetFlat(bool Value) {
    if (flat_ == Value)
        return;
    flat_ = Value;
    // Destroyed buttons are skipped.
    for (TNavButton* button : buttons_)
        if (button)
            button->SetFlat(Value);
}

void TDBNavigator::SetHints(TStrings* Value) {
    hints_->Assign(Value);
}

void TDBNavigator::HintsChanged(TObject*) {
    for (int i = 0; i < NavButtonCount; ++i) {
        TNavButton* button = buttons_[static_cast<std::size_t>(i)];
        if (!button)
            continue;
        // Line i of Hints overrides button i's hint; a missing or empty line keeps the default, so
        // Hints "", "Back" leave "First record" and set "Back".
        const bool own = i < hints_->Count() && !hints_->Strings(i).empty();
        button->SetHint(own ? hints_->Strings(i) : AnsiString(DefaultNavHints[i]));
    }
}

// Splits the width evenly across the visible buttons and gives the remainder one pixel each to the
// first: Width 241 with ten visible gives 24 each, spare 1, so the first is 25 wide and the last
// ends at 241.
void TDBNavigator::ArrangeButtons() {
    int count = 0;
    for (int i = 0; i < NavButtonCount; ++i)
        if (visibleButtons_.Contains(static_cast<TNavigateBtn>(i)))
            ++count;
    const int width = count > 0 ? Width() / count : 0;
    int spare = count > 0 ? Width() - width * count : 0;
    int x = 0;
    for (int i = 0; i < NavButtonCount; ++i) {
        TNavButton* button = buttons_[static_cast<std::size_t>(i)];
        if (!button)
            continue;
        const bool shown = visibleButtons_.Contains(static_cast<TNavigateBtn>(i));
        button->SetVisible(shown);
        // Hidden buttons keep their old bounds and take up no space.
        if (!shown)
            continue;
        const int w = width + (spare > 0 ? 1 : 0);
        if (spare > 0)
            --spare;
        button->SetBounds(x, 0, w, Height());
        x += w;
    }
}

void TDBNavigator::Resize() {
    TCustomPanel::Resize();
    ArrangeButtons();
}

void TDBNavigator::NotifyButtons() {
    if (auto* peer = PeerOf<TDBNavigatorPeer>(*this))
        peer->ButtonsChanged();
}

bool TDBNavigator::ButtonsAlive() const {
    // False once any button is gone, whether removed through Notification or nulled in the
    // destructor.
    return std::none_of(buttons_.begin(), buttons_.end(), [](TNavButton* b) { return !b; });
}

void TDBNavigator::DataChanged() {
    if (!ButtonsAlive())
        return;
    const unsigned before = EnabledBits(buttons_);
    TDataSet* ds = dataLink_->DataSet();
    const bool active = Enabled() && dataLink_->Active() && ds;
    // First and Prior need a position that is not Bof, Next and Last one that is not Eof; Delete
    // also needs a modifiable, non-empty dataset (Bof and Eof together).
    const bool up = active && !ds->Bof();
    const bool down = active && !ds->Eof();
    Buttons(nbFirst)->SetEnabled(up);
    Buttons(nbPrior)->SetEnabled(up);
    Buttons(nbNext)->SetEnabled(down);
    Buttons(nbLast)->SetEnabled(down);
    Buttons(nbDelete)->SetEnabled(active && ds->CanModify() && !(ds->Bof() && ds->Eof()));
    if (EnabledBits(buttons_) != before)
        NotifyButtons();
}

void TDBNavigator::EditingChanged() {
    if (!ButtonsAlive())
        return;
    const unsigned before = EnabledBits(buttons_);
    TDataSet* ds = dataLink_->DataSet();
    const bool active = Enabled() && dataLink_->Active() && ds;
    const bool canModify = active && ds->CanModify();
    const bool editing = dataLink_->Editing();
    // Insert needs a modifiable dataset; Edit is enabled only outside edit state, Post and Cancel
    // only in it; Refresh only needs an active dataset.
    Buttons(nbInsert)->SetEnabled(canModify);
    Buttons(nbEdit)->SetEnabled(canModify && !editing);
    Buttons(nbPost)->SetEnabled(canModify && editing);
    Buttons(nbCancel)->SetEnabled(canModify && editing);
    Buttons(nbRefresh)->SetEnabled(active);
    if (EnabledBits(buttons_) != before)
        NotifyButtons();
}

void TDBNavigator::ActiveChanged() {
    if (!ButtonsAlive())
        return; // being destroyed
    // Active and enabled: both groups of buttons are computed; otherwise every button is disabled.
    if (Enabled() && dataLink_->Active()) {
        DataChanged();
        EditingChanged();
        return;
    }
    const unsigned before = EnabledBits(buttons_);
    for (TNavButton* button : buttons_)
        button->SetEnabled(false);
    if (EnabledBits(buttons_) != before)
        NotifyButtons();
}

void TDBNavigator::ButtonClicked(TObject* Sender) {
    // Clicks from anything that is not a TNavButton are ignored.
    if (auto* button = dynamic_cast<TNavButton*>(Sender))
        BtnClick(button->Index());
}

void TDBNavigator::BtnClick(TNavigateBtn Index) {
    TDataSource* source = DataSource();
    // Actions run only with an active source that has a dataset; BeforeAction runs first.
    if (source && source->State() != dsInactive && source->DataSet()) {
        CallEvent(BeforeAction, this, Index);
        TDataSet* ds = source->DataSet();
        switch (Index) {
        case nbFirst:
            ds->First();
            break;
        case nbPrior:
            ds->Prior();
            break;
        case nbNext:
            ds->Next();
            break;
        case nbLast:
            ds->Last();
            break;
        case nbInsert:
            ds->Insert();
            break;
        case nbEdit:
            ds->Edit();
            break;
        case nbPost:
            ds->Post();
            break;
        case nbCancel:
            ds->Cancel();
            break;
        case nbRefresh:
            // Refresh ends any pending edit through CheckBrowseMode, then signals a dataset change
            // so linked controls redisplay.
            ds->CheckBrowseMode();
            ds->DataEvent(deDataSetChange);
            break;
        case nbDelete:
            // With ConfirmDelete any answer but Cancel deletes.
            if (!confirmDelete_ ||
                MessageDlg("Delete record?", mtConfirmation, {mbOK, mbCancel}, 0) != mrCancel)
                ds->Delete();
            break;
        }
    }
    // OnClick runs for every click, even when no action could run.
    CallEvent(OnClick, this, Index);
}

void TDBNavigator::WndProc(TMessage& Message) {
    TCustomPanel::WndProc(Message);
    // Every button's state depends on Enabled(), so they are recomputed after the inherited
    // handler has applied the change.
    if (Message.Msg == CM_ENABLEDCHANGED)
        ActiveChanged();
}

void TDBNavigator::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // A removed button's slot is nulled, which also stops further button updates through
    // ButtonsAlive.
    for (TNavButton*& button : buttons_)
        if (button == AComponent)
            button = nullptr;
}

} // namespace kv
