#pragma once
// Data-aware controls: each shows one field of the current record of a data
// source and writes what the user enters back into it, through a TFieldDataLink.
//
//     auto* ed = NewComponent<TDBEdit>(*form);
//     ed->SetParent(form);
//     ed->SetDataSource(dsMain);       // published as "DataSource" (declared type TDataSource)
//     ed->SetDataField("NAME");        // published as "DataField"
//
// Common rules of the controls bound to a field:
// - What the user types or chooses puts the dataset into edit state through the
//   data source (when its AutoEdit allows); a control whose field or dataset
//   cannot be modified, or whose ReadOnly is set, refuses the change.
// - The value is written into the field when the record is updated (the dataset
//   posts, or the control is left); a failing write (the field's OnValidate or
//   OnSetText raising) keeps the focus in the control, the field its old value,
//   and the error goes on to the caller. Check boxes and radio groups write at
//   once when the user changes them.
// - Esc throws the control's change away (the field's value shows again).
// - While the dataset's controls are disabled (DisableControls) the controls do
//   not follow it; they catch up when the controls are enabled again.
//
// Each control class has its own abstract peer (Widgetset.h) with harmless
// defaults, told when the bound field changes.
#include "platform/data/DB.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Mask.h"

#include <array>
#include <string_view>

namespace kv {

// ---- Peers ----------------------------------------------------------------------

// The mirrors of the data-aware controls: besides what their base classes mirror,
// they hear when the bound field changes (bound, unbound, opened, closed), so a
// widgetset may show a bound control differently.
class TDBEditPeer : public TCustomEditPeer {
public:
    using TCustomEditPeer::TCustomEditPeer;
    void Replay() override;
    virtual void FieldChanged() {}
};

class TDBMemoPeer : public TCustomEditPeer {
public:
    using TCustomEditPeer::TCustomEditPeer;
    void Replay() override;
    virtual void FieldChanged() {}
};

class TDBTextPeer : public TControlPeer {
public:
    using TControlPeer::TControlPeer;
    void Replay() override;
    virtual void FieldChanged() {}
};

class TDBCheckBoxPeer : public TButtonControlPeer {
public:
    using TButtonControlPeer::TButtonControlPeer;
    void Replay() override;
    virtual void FieldChanged() {}
};

class TDBComboBoxPeer : public TListControlPeer {
public:
    using TListControlPeer::TListControlPeer;
    void Replay() override;
    virtual void FieldChanged() {}
};

class TDBRadioGroupPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    virtual void FieldChanged() {}
};

// The mirror of a navigator: which buttons show and which are enabled.
class TDBNavigatorPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    virtual void ButtonsChanged() {}
};

namespace detail {

// Whether a typed character can be part of the field's text: numeric fields take
// digits, signs and (floating-point ones) the decimal point and exponent only.
bool IsValidFieldChar(const TField& Field, char Key);
// Whether Value is one of the ';'-separated entries of List (blanks around an
// entry ignored, ASCII case ignored).
bool ValueInList(std::string_view List, std::string_view Value);
// The first ';'-separated entry of List, without blanks around it.
AnsiString FirstValueOf(std::string_view List);
// Bytes a field's text may take in a control (0: no limit): the Size of a text
// field (twice it for a wide text field).
int FieldByteLimit(const TField* Field);
// Writes a control's value through the link; when that fails the control takes
// the focus back and the error goes on.
void UpdateOrKeepFocus(TFieldDataLink& Link, TWinControl& Control);
// A focus request of the link: the control takes the focus when it can (Done).
void FocusOnRequest(TWinControl& Control, bool& Done);

} // namespace detail

// ---- Field links ----------------------------------------------------------------

// The events a data-aware control takes from the link to its field; those left
// empty call nothing.
struct TFieldLinkEvents {
    TNotifyEvent OnDataChange{};
    TNotifyEvent OnEditingChange{};
    TNotifyEvent OnUpdateData{};
    TNotifyEvent OnActiveChange{};
    TFieldFocusEvent OnFocusControl{};
};

// Binds a control's new link to the control (told of focus requests) and its events.
void AttachLink(TFieldDataLink& Link, TComponent* Control, const TFieldLinkEvents& Events);
// The link of a control that is going away: its events are dropped first, so
// leaving the data source calls nothing of the control.
void DetachLink(TFieldDataLink& Link);

// ---- Check boxes bound to a field -----------------------------------------------

// The field side of a check box bound to a field, whatever box draws it (the box
// derives from its control class and from this): the link and the value lists.
//
// State: no field: unchecked; a null value: NullState; a Boolean field: its
// value; otherwise the field's text compared (ASCII case ignored) with the
// ';'-separated entries of ValueChecked (checked), then of ValueUnchecked
// (unchecked); no match: grayed. Written back: grayed clears the field, a Boolean
// field takes whether it is checked, any other field the first entry of
// ValueChecked or ValueUnchecked as its Text.
class TFieldCheckBinding {
public:
    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    const AnsiString& DataField() const { return dataLink_->FieldName(); }
    TField* Field() const { return dataLink_->Field(); }
    TFieldDataLink* DataLink() const { return dataLink_.get(); }
    bool ReadOnly() const { return dataLink_->ReadOnly(); }
    void SetReadOnly(bool Value) { dataLink_->SetReadOnly(Value); }
    const AnsiString& ValueChecked() const { return valueChecked_; }
    void SetValueChecked(const AnsiString& Value);
    const AnsiString& ValueUnchecked() const { return valueUnchecked_; }
    void SetValueUnchecked(const AnsiString& Value);

    TFieldCheckBinding(const TFieldCheckBinding&) = delete;
    TFieldCheckBinding& operator=(const TFieldCheckBinding&) = delete;

protected:
    TFieldCheckBinding(AnsiString ValueChecked, AnsiString ValueUnchecked,
                       TCheckBoxState NullState);
    virtual ~TFieldCheckBinding();

    // The state the field gives.
    TCheckBoxState FieldState() const;
    // Writes State into the field (none bound: nothing).
    void WriteState(TCheckBoxState State) const;
    // After the box's own key handling: Backspace and Space ask for edit state,
    // Esc throws the change away.
    void FieldKeyPress(char Key);
    // A value list changed: the box shows the field's state again.
    virtual void ValuesChanged() = 0;

private:
    Owned<TFieldDataLink> dataLink_;
    AnsiString valueChecked_;
    AnsiString valueUnchecked_;
    TCheckBoxState nullState_;
};

// ---- TDBEdit --------------------------------------------------------------------

// A masked edit bound to a field.
//
// While the control does not have the focus it shows the field's DisplayText;
// while it has the focus (and the field can be modified) it shows the field's
// edit text (Text). The field's EditMask becomes the control's mask; a text
// field's Size limits what the user types (MaxLength, in bytes) unless MaxLength
// is set. Typing, Backspace, Delete and Shift+Insert put the dataset into edit
// state; a character a numeric field cannot take is refused with a beep.
// UpdateRecord (leaving the control, posting) checks the mask and writes the
// text through the field's Text, so its OnSetText and OnValidate run. Its Text
// is published read-only: what it shows.
class TDBEdit : public TCustomMaskEdit {
    KV_CLASS(TDBEdit, TCustomMaskEdit)
public:
    explicit TDBEdit(TComponent* AOwner);
    ~TDBEdit() override;

    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* Value);
    const AnsiString& DataField() const { return dataLink_->FieldName(); }
    void SetDataField(const AnsiString& Value) { dataLink_->SetFieldName(Value); }
    // The bound field (null while the dataset is closed or has no such field).
    TField* Field() const { return dataLink_->Field(); }
    TFieldDataLink* DataLink() const { return dataLink_.get(); }
    // The link's read-only flag; the control also refuses edits while the field
    // or its dataset cannot be modified (the edit's own ReadOnly state, see
    // TCustomEdit::ReadOnly, follows all of them).
    bool ReadOnly() const { return dataLink_->ReadOnly(); }
    void SetReadOnly(bool Value);
    // Bytes the user may type; 0 (the default) lets a text field's Size limit
    // them. MaxLength() reads the limit in force.
    void SetMaxLength(int Value);
    // Throws the change away: the field's value shows again, all selected.
    void Reset();

protected:
    void Change() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void DoEnter() override;
    void DoExit() override;
    void WndProc(TMessage& Message) override;

private:
    void DataChange(TObject* Sender);
    void EditingChange(TObject* Sender);
    void ActiveChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void FocusRequest(TObject* Sender, TField* AField, bool& Done);
    void SetFocused(bool Value);
    void UpdateReadOnly();
    void ApplyMaxLength();

    Owned<TFieldDataLink> dataLink_;
    int maxLength_ = 0;
    bool focused_ = false;
    int showing_ = 0; // above 0 while the text is set from the field
};

// ---- TDBText --------------------------------------------------------------------

// A label showing the field's DisplayText (empty without a field).
class TDBText : public TCustomLabel {
    KV_CLASS(TDBText, TCustomLabel)
public:
    explicit TDBText(TComponent* AOwner);
    ~TDBText() override;

    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* Value);
    const AnsiString& DataField() const { return dataLink_->FieldName(); }
    void SetDataField(const AnsiString& Value) { dataLink_->SetFieldName(Value); }
    TField* Field() const { return dataLink_->Field(); }
    TFieldDataLink* DataLink() const { return dataLink_.get(); }

private:
    void DataChange(TObject* Sender);
    void ActiveChange(TObject* Sender);
    Owned<TFieldDataLink> dataLink_;
};

// ---- TDBMemo --------------------------------------------------------------------

// A memo bound to a field (usually a memo field). A large field shows its whole
// text when AutoDisplay is set; otherwise it shows "(Label)" until the user
// double-clicks or presses Enter in it. Keys and updating as TDBEdit. A large
// field's text is its edit text when the field has an OnGetText handler, else its
// stored text; what is typed is written through the field's Text, so its
// OnSetText runs.
class TDBMemo : public TCustomMemo {
    KV_CLASS(TDBMemo, TCustomMemo)
public:
    explicit TDBMemo(TComponent* AOwner);
    ~TDBMemo() override;

    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* Value);
    const AnsiString& DataField() const { return dataLink_->FieldName(); }
    void SetDataField(const AnsiString& Value) { dataLink_->SetFieldName(Value); }
    TField* Field() const { return dataLink_->Field(); }
    TFieldDataLink* DataLink() const { return dataLink_.get(); }
    bool ReadOnly() const { return dataLink_->ReadOnly(); }
    void SetReadOnly(bool Value);
    bool AutoDisplay() const { return autoDisplay_; }
    void SetAutoDisplay(bool Value);
    // Shows a large field's text (what AutoDisplay does by itself).
    void LoadMemo();

protected:
    void Change() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void DoEnter() override;
    void DoExit() override;
    void WndProc(TMessage& Message) override;
    void DblClick() override;

private:
    void DataChange(TObject* Sender);
    void EditingChange(TObject* Sender);
    void ActiveChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void FocusRequest(TObject* Sender, TField* AField, bool& Done);
    void SetFocused(bool Value);
    void UpdateReadOnly();
    void ShowText(const AnsiString& Value);

    Owned<TFieldDataLink> dataLink_;
    bool autoDisplay_ = true;
    bool memoLoaded_ = false;
    bool focused_ = false;
    int showing_ = 0;
};

// ---- TDBCheckBox ----------------------------------------------------------------

// A check box bound to a field: the state and the value written follow
// TFieldCheckBinding, a null value shows grayed.
//
// A click or Space toggles only when the dataset can be put into edit state; the
// new state is written at once. OnClick runs after the field was written. A
// failing write shows the field's state again and the error goes on.
class TDBCheckBox : public TCustomCheckBox, public TFieldCheckBinding {
    KV_CLASS(TDBCheckBox, TCustomCheckBox)
public:
    explicit TDBCheckBox(TComponent* AOwner);
    ~TDBCheckBox() override;

    void SetDataSource(TDataSource* Value);
    void SetDataField(const AnsiString& Value) { DataLink()->SetFieldName(Value); }
    // ValueChecked, ValueUnchecked: default "True" / "False".

    void Toggle() override;

protected:
    void KeyPress(char& Key) override;
    void DoExit() override;
    void ValuesChanged() override;

private:
    void DataChange(TObject* Sender);
    void ActiveChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void FocusRequest(TObject* Sender, TField* AField, bool& Done);
};

// ---- TDBComboBox ----------------------------------------------------------------

// A combo box bound to a field: it shows the field's text (selecting the item of
// that text) and writes its text (the edit part, or the chosen item of a
// csDropDownList box) through the field's Text when the record is updated.
// Typing, the arrow keys and opening the list put the dataset into edit state;
// when the dataset cannot be edited they change nothing.
class TDBComboBox : public TCustomComboBox {
    KV_CLASS(TDBComboBox, TCustomComboBox)
public:
    explicit TDBComboBox(TComponent* AOwner);
    ~TDBComboBox() override;

    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* Value);
    const AnsiString& DataField() const { return dataLink_->FieldName(); }
    void SetDataField(const AnsiString& Value) { dataLink_->SetFieldName(Value); }
    TField* Field() const { return dataLink_->Field(); }
    TFieldDataLink* DataLink() const { return dataLink_.get(); }
    bool ReadOnly() const { return dataLink_->ReadOnly(); }
    void SetReadOnly(bool Value) { dataLink_->SetReadOnly(Value); }
    // The text the field takes: the edit part's, or the chosen item's.
    AnsiString ComboText() const;
    // Also shows the field again (its item may be among the new ones).
    void SetItems(TStrings* Value);

    void Click() override;

protected:
    void Change() override;
    void DropDown() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void DoExit() override;
    void WndProc(TMessage& Message) override;
    // The text shown for the field's text FieldText (here FieldText itself).
    virtual AnsiString TextOfField(const AnsiString& FieldText) const;
    // The field's text written for the text shown Shown (here Shown itself).
    virtual AnsiString FieldTextOf(const AnsiString& Shown) const;

private:
    bool CanEditNow();
    void SetComboText(const AnsiString& Value);
    void DataChange(TObject* Sender);
    void ActiveChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void FocusRequest(TObject* Sender, TField* AField, bool& Done);

    Owned<TFieldDataLink> dataLink_;
    int showing_ = 0;
};

// ---- TDBRadioGroup --------------------------------------------------------------

// A radio group bound to a field. Button i stands for Values[i] (or, when there
// is no such value or it is empty, for Items[i]); the button whose value equals
// the field's text is checked (none when no value matches). Checking a button
// writes its value through the field's Text at once, when the dataset can be put
// into edit state; otherwise the button goes back. Value is the value shown;
// OnChange runs when it changes.
class TDBRadioGroup : public TCustomRadioGroup {
    KV_CLASS(TDBRadioGroup, TCustomRadioGroup)
public:
    explicit TDBRadioGroup(TComponent* AOwner);
    ~TDBRadioGroup() override;

    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* Value);
    const AnsiString& DataField() const { return dataLink_->FieldName(); }
    void SetDataField(const AnsiString& Value) { dataLink_->SetFieldName(Value); }
    TField* Field() const { return dataLink_->Field(); }
    TFieldDataLink* DataLink() const { return dataLink_.get(); }
    bool ReadOnly() const { return dataLink_->ReadOnly(); }
    void SetReadOnly(bool Value) { dataLink_->SetReadOnly(Value); }
    // Setting Items or Values checks the button of Value again.
    void SetItems(TStrings* Value);
    TStrings* Values() const { return values_.get(); }
    void SetValues(TStrings* Value);
    const AnsiString& Value() const { return value_; }
    // Checks the button of Value (none when no button has it).
    void SetValue(const AnsiString& Value);
    // The value button Index stands for ('' outside the items).
    AnsiString ButtonValue(int Index) const;

    void Click() override;
    void Loaded() override;

    TNotifyEvent OnChange;

protected:
    void DoExit() override;
    void KeyPress(char& Key) override;

private:
    int IndexOfValue(const AnsiString& Value) const;
    void ShowValue(const AnsiString& Value);
    void ValuesChanged(TObject* Sender);
    void DataChange(TObject* Sender);
    void ActiveChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void FocusRequest(TObject* Sender, TField* AField, bool& Done);

    Owned<TFieldDataLink> dataLink_;
    Owned<TStringList> values_;
    AnsiString value_;
    int inSetValue_ = 0;
};

// ---- TDBNavigator ---------------------------------------------------------------

KV_ENUM(TNavigateBtn, nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost,
        nbCancel, nbRefresh);
KV_SET(TButtonSet, TNavigateBtn);
KV_EVENT(ENavClick, void(TObject* Sender, TNavigateBtn Button));

class TDBNavigator;

// One button of a navigator (made by the navigator, one per kind).
class TNavButton : public TSpeedButton {
    KV_CLASS(TNavButton, TSpeedButton)
public:
    explicit TNavButton(TComponent* AOwner);
    TNavigateBtn Index() const { return index_; }

private:
    friend class TDBNavigator;
    TNavigateBtn index_ = nbFirst;
};

class TNavDataLink;

// A bar of buttons that move through and edit the dataset of DataSource.
//
// BtnClick(Button) does what the button says (First, Prior, Next, Last,
// Insert, Delete, Edit, Post, Cancel; Refresh posts or cancels pending edits and
// shows the records again), with BeforeAction first and OnClick after; Delete
// asks "Delete record?" first when ConfirmDelete (Cancel keeps the record).
// Nothing but OnClick happens while the dataset is closed.
//
// Enabled buttons: First and Prior while not at the beginning (Bof), Next and
// Last while not at the end (Eof), Delete when the dataset can be modified and is
// not empty, Insert when it can be modified, Edit when it can be modified and is
// not editing, Post and Cancel while editing. Everything is disabled while the
// navigator is disabled or the dataset closed. The VisibleButtons share the
// navigator's width.
class TDBNavigator : public TCustomPanel {
    KV_CLASS(TDBNavigator, TCustomPanel)
public:
    explicit TDBNavigator(TComponent* AOwner);
    ~TDBNavigator() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TButtonSet VisibleButtons() const { return visibleButtons_; }
    void SetVisibleButtons(TButtonSet Value);
    bool ConfirmDelete() const { return confirmDelete_; }
    void SetConfirmDelete(bool Value) { confirmDelete_ = Value; }
    bool Flat() const { return flat_; }
    void SetFlat(bool Value);
    // One hint per button, in button order; empty lines keep the default hints.
    TStrings* Hints() const { return hints_.get(); }
    void SetHints(TStrings* Value);
    TNavButton* Buttons(TNavigateBtn Index) const {
        return buttons_[static_cast<std::size_t>(Index)];
    }
    void BtnClick(TNavigateBtn Index);

    ENavClick BeforeAction;
    // Hides TControl::OnClick: the navigator's click names the button.
    ENavClick OnClick;

protected:
    void WndProc(TMessage& Message) override;
    void Resize() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TNavDataLink;
    void ButtonClicked(TObject* Sender);
    void ActiveChanged();
    void DataChanged();
    void EditingChanged();
    void HintsChanged(TObject* Sender);
    void ArrangeButtons();
    void NotifyButtons();
    bool ButtonsAlive() const;

    Owned<TNavDataLink> dataLink_;
    std::array<TNavButton*, 10> buttons_{}; // owned by the navigator as components
    Owned<TStringList> hints_;
    TButtonSet visibleButtons_;
    bool confirmDelete_ = true;
    bool flat_ = false;
};

namespace detail {
// The published DataSource and DataField of a control bound to a field.
template <class C> void PublishDataField(TClassBuilder<C>& c) {
    c.Property("DataField", &C::DataField, &C::SetDataField);
    c.Property("DataSource", &C::DataSource, &C::SetDataSource);
}
} // namespace detail

} // namespace kv
