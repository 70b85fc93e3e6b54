#pragma once
// The standard controls: labels, edits, memos, buttons, check boxes, radio
// buttons, group boxes, combo boxes, list boxes and scroll bars.
//
// Each control keeps its whole state (text, selection, items, check state) and
// behaves headless as a clerk sees it through the key pipeline (Forms.h) and
// clicks:
//
//     auto* ed = NewComponent<TEdit>(*form);
//     ed->SetParent(form);
//     ed->SetMaxLength(4);
//     ed->SetFocus();
//     Input::TypeText("12345");           // Text() == "1234"
//     Input::PressKey(VK_BACK);           // Text() == "123", Modified() == true
//
// Texts are bytes of the program code page: positions and lengths (SelStart,
// MaxLength) count bytes and never split a double-byte character.
//
// Owner-drawn list and combo boxes draw their items on their Canvas() when they
// are painted (Repaint, or the application's paint pass), through DrawItem and
// the OnDrawItem event; a canvas recording shows what was drawn.
//
// Peers (Widgetset.h): TCustomEditPeer, TButtonControlPeer, TListControlPeer and
// TScrollBarPeer mirror what the plain control peer does not; a control finds
// its peer by class and tells it every change of its own state. The headless
// widgetset records these calls too ("Selection:0,3", "Items:2", "State:1",
// "DroppedDown:1", "Position:5", "Options").
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ModalDriver.h"
#include "platform/vcl/Widgetset.h"

#include <string_view>
#include <vector>

namespace kv {

// ---- Types ----------------------------------------------------------------------

KV_ENUM(TTextLayout, tlTop, tlCenter, tlBottom);
KV_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase);
KV_ENUM(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth);
KV_ENUM(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed);
KV_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed,
        csOwnerDrawVariable);
KV_ENUM(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable);
KV_ENUM(TOwnerDrawStateItem, odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault,
        odHotLight, odInactive, odNoAccel, odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit);
KV_SET(TOwnerDrawState, TOwnerDrawStateItem);
KV_ENUM(TScrollBarKind, sbHorizontal, sbVertical);
KV_ENUM(TScrollCode, scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop,
        scBottom, scEndScroll);
// The input method a text control asks for (kept for the widgetset).
KV_ENUM(TImeMode, imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata,
        imKata, imChinese, imSHanguel, imHanguel);

// Draws item Index of a list or combo box in Rect on the control's canvas (the
// menu items' drawing events are the other kind, in Menus.h).
KV_EVENT(TListDrawItemEvent,
         void(TWinControl* Control, int Index, const TRect& Rect, TOwnerDrawState State));
// Sets the height of item Index of a variable owner-drawn list or combo box.
KV_EVENT(TListMeasureItemEvent, void(TWinControl* Control, int Index, int& Height));
KV_EVENT(TScrollEvent, void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos));

// The peer of a control, as class P (null when the control has no peer or one of
// another kind).
template <class P> P* PeerOf(const TControl& Control) {
    return dynamic_cast<P*>(Control.Peer());
}

// Looks kept for the widgetset and the descriptions (Ctl3D, input method); they
// change nothing headless.
class TControlLook {
public:
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool Value) {
        ctl3D_ = Value;
        parentCtl3D_ = false;
    }
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool Value) { parentCtl3D_ = Value; }
    TImeMode ImeMode() const { return imeMode_; }
    void SetImeMode(TImeMode Value) { imeMode_ = Value; }
    const AnsiString& ImeName() const { return imeName_; }
    void SetImeName(const AnsiString& Value) { imeName_ = Value; }

protected:
    ~TControlLook() = default;

private:
    bool ctl3D_ = true;
    bool parentCtl3D_ = true;
    TImeMode imeMode_ = imDontCare;
    AnsiString imeName_;
};

// ---- Labels ---------------------------------------------------------------------

// A caption drawn on the parent. With AutoSize (the default) the label takes the
// size of its text (keeping its right edge when right-aligned); WordWrap keeps
// the width and fits the height. The caption's accelerator ("&Name") focuses
// FocusControl.
class TCustomLabel : public TGraphicControl {
    KV_CLASS(TCustomLabel, TGraphicControl)
public:
    explicit TCustomLabel(TComponent* AOwner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout Value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool Value);
    // Cleared when the control is destroyed.
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* Value);
    // "&x" underlines x and makes it the accelerator (default true).
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool Value);
    // Leaves the background unpainted.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value);

    void Loaded() override;

protected:
    void Paint() override;
    void WndProc(TMessage& Message) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Sizes the label to its text (AutoSize; not while loading).
    virtual void AdjustBounds();
    // Draws (or with DT_CALCRECT measures) the caption in Rect.
    void DoDrawText(TRect& Rect, unsigned Flags);

private:
    unsigned TextFlags() const;
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    TTextLayout layout_ = tlTop;
    bool wordWrap_ = false;
    TWinControl* focusControl_ = nullptr;
    bool showAccelChar_ = true;
    bool transparent_ = false;
};

class TLabel : public TCustomLabel {
    KV_CLASS(TLabel, TCustomLabel)
public:
    using TCustomLabel::TCustomLabel;
};

// ---- Edits ----------------------------------------------------------------------

class TCustomEdit;

// The mirror of an edit or memo: besides the text, its selection and options.
class TCustomEditPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    // SelStart / SelLength changed.
    virtual void SelectionChanged() {}
    // ReadOnly, MaxLength, PasswordChar, CharCase, and a memo's ScrollBars,
    // WordWrap, Alignment.
    virtual void OptionsChanged() {}

protected:
    // The user selected text in the window.
    void FeedSelection(int SelStart, int SelLength);
};

// A one-line text editor.
//
// Keys: characters insert (replacing the selection) unless ReadOnly; Backspace
// and Delete remove the selection or one character; Left, Right, Home and End
// move the caret (with Shift they extend the selection). MaxLength (bytes, 0 =
// no limit) limits what the user types or pastes as SelText, never splitting a
// double-byte character; setting Text is not limited. Entering the control
// selects all its text when AutoSelect.
//
// OnChange runs after every change of the text, typed or set; typing sets
// Modified, setting Text clears it.
class TCustomEdit : public TWinControl, public TControlLook {
    KV_CLASS(TCustomEdit, TWinControl)
public:
    explicit TCustomEdit(TComponent* AOwner);

    // Also clears Modified and puts the caret at the start. Converted by CharCase.
    void SetText(const AnsiString& Value) override;

    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool Value) { autoSelect_ = Value; }
    // Kept for the widgetset (the height follows the font there).
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value) { autoSize_ = Value; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle Value);
    // Converts the text (the present one at once) to upper or lower case.
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase Value);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool Value) { hideSelection_ = Value; }
    int MaxLength() const { return maxLength_; }
    // Negative values count as 0.
    void SetMaxLength(int Value);
    bool Modified() const { return modified_; }
    void SetModified(bool Value) { modified_ = Value; }
    bool OEMConvert() const { return oemConvert_; }
    void SetOEMConvert(bool Value) { oemConvert_ = Value; }
    // Shown instead of each character (0: the text itself); Text is unchanged.
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char Value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value);

    // -- Selection (byte positions; a position inside a double-byte character
    // moves to its start) --
    int SelStart() const;
    // Puts the caret at Value (clamped to the text) with nothing selected.
    void SetSelStart(int Value);
    int SelLength() const;
    // Selects Value bytes from SelStart (clamped to the text).
    void SetSelLength(int Value);
    AnsiString SelText() const;
    // Replaces the selection as a paste would (MaxLength applies, ReadOnly does
    // not); the caret goes after the new text. Sets Modified.
    void SetSelText(const AnsiString& Value);
    void SelectAll();
    // Deletes the selected text.
    void ClearSelection();
    // Empties the text.
    void Clear();

    TNotifyEvent OnChange;

protected:
    void WndProc(TMessage& Message) override;
    LRESULT DialogCode() const override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DefaultKeyPress(char Key) override;
    void DoEnter() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // OnChange.
    virtual void Change();
    // A multi-line editor keeps Enter and Tab and moves among lines.
    virtual bool MultiLine() const { return false; }

    // -- Editing as the user does it --
    // One typed character (one or two bytes): replaces the selection unless
    // ReadOnly; MaxLength applies.
    virtual void TypeChar(std::string_view Char);
    // Replaces the selection with Value (MaxLength applies): true when the text
    // changed.
    bool ReplaceSelection(std::string_view Value);
    // Sets the whole text as the user would (Modified, OnChange), the caret at Caret.
    void UserSetText(const AnsiString& Value, int Caret);
    // Backspace and Delete (nothing when ReadOnly).
    void DeleteBackward();
    void DeleteForward();
    // Moves the caret; Extend keeps the anchor (a Shift selection).
    void MoveCaret(int Position, bool Extend);
    int Caret() const { return caret_; }
    int Anchor() const { return anchor_; }
    // The byte position of the character at X pixels on the line starting at LineStart.
    int PositionAt(int LineStart, int LineEnd, int X) const;
    // CharCase applied to a text.
    AnsiString ApplyCharCase(std::string_view Value) const;
    void NotifyOptions();
    void NotifySelection();

private:
    bool FeedsLeadByte(char Key);
    int Snap(int Position) const;

    int anchor_ = 0;
    int caret_ = 0;
    bool autoSelect_ = true;
    bool autoSize_ = true;
    TBorderStyle borderStyle_ = bsSingle;
    TEditCharCase charCase_ = ecNormal;
    bool hideSelection_ = true;
    int maxLength_ = 0;
    bool modified_ = false;
    bool oemConvert_ = false;
    char passwordChar_ = 0;
    bool readOnly_ = false;
    char pendingLead_ = 0; // the first byte of a double-byte character being typed
};

class TEdit : public TCustomEdit {
    KV_CLASS(TEdit, TCustomEdit)
public:
    using TCustomEdit::TCustomEdit;
};

class TCustomMemo;

// The lines of a memo: a view of its text split at line breaks (CR LF, LF or CR).
// A text ending in a line break has no empty last line. Adding a line puts it
// with a CR LF after the last one.
class TMemoStrings : public TStrings {
    KV_CLASS(TMemoStrings, TStrings)
public:
    explicit TMemoStrings(TCustomMemo* Memo) : memo_(Memo) {}
    void Insert(int Index, const AnsiString& S) override;
    void Delete(int Index) override;
    void Clear() override;
    // The memo's text becomes Value (line breaks as given).
    void SetText(std::string_view Value) override;

protected:
    AnsiString Get(int Index) const override;
    int GetCount() const override;
    void Put(int Index, const AnsiString& S) override;
    void SetUpdateState(bool Updating) override;

private:
    struct Span {
        int start;
        int length;
        int breakLength; // 0 for a last line without line break
    };
    const std::vector<Span>& Spans() const;
    void CheckIndex(int Index) const;
    TCustomMemo* memo_;
    mutable std::vector<Span> spans_;
    mutable AnsiString spannedText_;
    mutable bool spansValid_ = false;
};

// A multi-line text editor. Enter inserts a line break when WantReturns (else it
// goes to the form, e.g. to the default button), Tab a tab character when
// WantTabs; Up and Down move among lines.
class TCustomMemo : public TCustomEdit {
    KV_CLASS(TCustomMemo, TCustomEdit)
public:
    explicit TCustomMemo(TComponent* AOwner);
    ~TCustomMemo() override;

    TStrings* Lines() const { return lines_.get(); }
    // Copies the lines of Value.
    void SetLines(TStrings* Value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle Value);
    // Wrapping is the window's: Lines keep the lines of the text.
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool Value);
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool Value) { wantReturns_ = Value; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool Value) { wantTabs_ = Value; }
    // The caret as column (bytes) and line.
    TPoint CaretPos() const;

protected:
    bool MultiLine() const override { return true; }
    LRESULT DialogCode() const override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DefaultKeyPress(char Key) override;

private:
    Owned<TMemoStrings> lines_;
    TAlignment alignment_ = taLeftJustify;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
};

class TMemo : public TCustomMemo {
    KV_CLASS(TMemo, TCustomMemo)
public:
    using TCustomMemo::TCustomMemo;
};

// ---- Buttons --------------------------------------------------------------------

// The mirror of buttons, check boxes and radio buttons: their check state and options.
class TButtonControlPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    // Checked / State changed.
    virtual void StateChanged() {}
    // Default, Cancel, Alignment, AllowGrayed, WordWrap changed.
    virtual void OptionsChanged() {}
};

// The base of push buttons, check boxes and radio buttons. A click with the left
// button (or Space while focused) is the button's own reaction (ButtonClicked);
// a disabled button takes no mouse input.
class TButtonControl : public TWinControl, public TControlLook {
    KV_CLASS(TButtonControl, TWinControl)
public:
    explicit TButtonControl(TComponent* AOwner);

    virtual bool Checked() const { return false; }
    virtual void SetChecked(bool /*Value*/) {}
    // While true, changes of the check state raise no OnClick.
    bool ClicksDisabled() const { return clicksDisabled_; }
    void SetClicksDisabled(bool Value) { clicksDisabled_ = Value; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool Value);

protected:
    void WndProc(TMessage& Message) override;
    void DefaultKeyPress(char Key) override;
    // What a user's click does: Click for a push button, Toggle for a check box,
    // checking for a radio button.
    virtual void ButtonClicked() { Click(); }
    void NotifyState();
    void NotifyOptions();

private:
    bool clicksDisabled_ = false;
    bool pressed_ = false;
    bool wordWrap_ = false;
};

// Turns the click events of a button control off for its lifetime.
class [[nodiscard]] TClicksDisabled {
public:
    explicit TClicksDisabled(TButtonControl& Button)
        : button_(Button), previous_(Button.ClicksDisabled()) {
        button_.SetClicksDisabled(true);
    }
    ~TClicksDisabled() { button_.SetClicksDisabled(previous_); }
    TClicksDisabled(const TClicksDisabled&) = delete;
    TClicksDisabled& operator=(const TClicksDisabled&) = delete;

private:
    TButtonControl& button_;
    bool previous_;
};

// A push button. Click sets the parent form's ModalResult to the button's (a
// modal form then closes with it) and runs OnClick. Enter presses the focused
// button, or the Default button when the focus is on another kind of control;
// Esc presses the Cancel button.
class TButton : public TButtonControl {
    KV_CLASS(TButton, TButtonControl)
public:
    explicit TButton(TComponent* AOwner);

    bool Default() const { return default_; }
    void SetDefault(bool Value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool Value);
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult Value) { modalResult_ = Value; }
    // Whether Enter presses this button now.
    bool Active() const { return active_; }

    void Click() override;

protected:
    void WndProc(TMessage& Message) override;

private:
    bool default_ = false;
    bool cancel_ = false;
    bool active_ = false;
    TModalResult modalResult_ = mrNone;
};

// A check box. A click (or Space) toggles: unchecked -> grayed (AllowGrayed) or
// checked -> unchecked, grayed -> checked. Every change of State, also one set
// in code, runs OnClick unless clicks are disabled or the control is loading.
class TCustomCheckBox : public TButtonControl {
    KV_CLASS(TCustomCheckBox, TButtonControl)
public:
    explicit TCustomCheckBox(TComponent* AOwner);

    // Where the caption stands beside the box (default right).
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool Value);
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState Value);
    bool Checked() const override { return state_ == cbChecked; }
    void SetChecked(bool Value) override { SetState(Value ? cbChecked : cbUnchecked); }
    virtual void Toggle();

protected:
    void ButtonClicked() override { Toggle(); }

private:
    TAlignment alignment_ = taRightJustify;
    bool allowGrayed_ = false;
    TCheckBoxState state_ = cbUnchecked;
};

class TCheckBox : public TCustomCheckBox {
    KV_CLASS(TCheckBox, TCustomCheckBox)
public:
    using TCustomCheckBox::TCustomCheckBox;
};

// A radio button. Checking it (click, Space, code) unchecks the other radio
// buttons of the same parent and runs OnClick (not while loading); its TabStop
// follows Checked.
// Reaching it with an arrow key checks it.
class TRadioButton : public TButtonControl {
    KV_CLASS(TRadioButton, TButtonControl)
public:
    explicit TRadioButton(TComponent* AOwner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    bool Checked() const override { return checked_; }
    void SetChecked(bool Value) override;

protected:
    void ButtonClicked() override { SetChecked(true); }
    void DoEnter() override;

private:
    TAlignment alignment_ = taRightJustify;
    bool checked_ = false;
};

// ---- Group box ------------------------------------------------------------------

// A frame with a caption around other controls; the children's client area
// starts below the caption.
class TCustomGroupBox : public TCustomControl, public TControlLook {
    KV_CLASS(TCustomGroupBox, TCustomControl)
public:
    explicit TCustomGroupBox(TComponent* AOwner);

protected:
    void Paint() override;
    void AdjustClientRect(TRect& Rect) const override;
    void WndProc(TMessage& Message) override;
};

class TGroupBox : public TCustomGroupBox {
    KV_CLASS(TGroupBox, TCustomGroupBox)
public:
    using TCustomGroupBox::TCustomGroupBox;
};

// ---- Items of list and combo boxes -----------------------------------------------

// Told of every change of a TListBoxStrings.
class TItemsObserver {
public:
    virtual void ItemInserted(int Index) = 0;
    virtual void ItemDeleted(int Index) = 0;
    virtual void ItemsCleared() = 0;
    // The items moved: NewIndex[i] is where the item at i went.
    virtual void ItemsReordered(const std::vector<int>& NewIndex) = 0;
    // Something changed (after the last EndUpdate when updating).
    virtual void ItemsChanged() = 0;

protected:
    ~TItemsObserver() = default;
};

// The items of a list or combo box: lines with objects and per-item state that
// moves with the item (selection, check state, enabled). A sorted list puts what
// Add adds in order (without regard to case); Insert puts it where asked.
class TListBoxStrings : public TStrings {
    KV_CLASS(TListBoxStrings, TStrings)
public:
    explicit TListBoxStrings(TItemsObserver* Observer) : observer_(Observer) {}

    int Add(const AnsiString& S) override;
    int AddObject(const AnsiString& S, TObject* AObject) override;
    void Insert(int Index, const AnsiString& S) override;
    void Delete(int Index) override;
    void Clear() override;
    void Exchange(int Index1, int Index2) override;
    void Move(int CurIndex, int NewIndex) override;

    bool Sorted() const { return sorted_; }
    // Sorting keeps equal items in their order.
    void SetSorted(bool Value);

    // Per-item state (Index must be valid).
    struct Entry {
        AnsiString Text;
        TObject* Object = nullptr;
        bool Selected = false;
        TCheckBoxState State = cbUnchecked;
        bool Enabled = true;
    };
    Entry& At(int Index);
    const Entry& At(int Index) const;

protected:
    AnsiString Get(int Index) const override;
    int GetCount() const override;
    TObject* GetObject(int Index) const override;
    void Put(int Index, const AnsiString& S) override;
    void PutObject(int Index, TObject* AObject) override;
    void SetUpdateState(bool Updating) override;

private:
    void CheckIndex(int Index) const;
    int SortedPosition(std::string_view S) const;
    void InsertEntry(int Index, Entry E);
    void Changed();
    void Reorder(const std::vector<int>& Order);

    TItemsObserver* observer_;
    std::vector<Entry> entries_;
    bool sorted_ = false;
};

// The mirror of list and combo boxes: items, selection and options.
class TListControlPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    virtual void ItemsChanged() {}
    // ItemIndex, the selected items, TopIndex.
    virtual void SelectionChanged() {}
    // Style, Sorted, MultiSelect, ItemHeight, DropDownCount, MaxLength.
    virtual void OptionsChanged() {}
    // A combo box's list opened or closed.
    virtual void DroppedDownChanged() {}

protected:
    // The user clicked item Index (with the shift state of the click).
    void FeedItemClick(int Index, TShiftState Shift = {});
};

// ---- Combo box ------------------------------------------------------------------

// An edit with a list to choose from.
//
// ItemIndex is -1 when no item is selected. Setting ItemIndex sets the text to
// the item's; setting Text selects the item of that text (without regard to
// case) or none (csDropDownList: an unknown text empties it). Neither runs an
// event. Replacing or clearing the items keeps the text of the edit part. What the user chooses
// (arrow keys, typing in csDropDownList, a click in the open list) runs OnClick, then OnSelect
// (OnChange when OnSelect is not assigned); what the user types in the edit part runs OnChange.
//
// Keys: Up/Down (and Left/Right in csDropDownList) move ItemIndex, Home/End go to
// the first/last item; F4 or Alt+Down opens and closes the list; while it is open
// Enter and Esc close it (and go no further). Typing a character in
// csDropDownList selects the next item starting with it. The open list lies
// under the control: a click at Y >= Height chooses the item there.
class TCustomComboBox : public TWinControl, public TControlLook, protected TItemsObserver {
    KV_CLASS(TCustomComboBox, TWinControl)
public:
    explicit TCustomComboBox(TComponent* AOwner);
    ~TCustomComboBox() override;

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* Value);
    int ItemIndex() const { return itemIndex_; }
    // Out of range gives -1. While loading, the value is applied again in Loaded
    // (a description may give it before the items).
    void SetItemIndex(int Value);
    void SetText(const AnsiString& Value) override;
    void Loaded() override;

    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle Value);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int Value);
    bool DroppedDown() const { return droppedDown_; }
    // Opening runs OnDropDown, closing OnCloseUp.
    void SetDroppedDown(bool Value);
    bool Sorted() const { return items_->Sorted(); }
    void SetSorted(bool Value);
    // Bytes the user may type into the edit part (0 = no limit).
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int Value);
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase Value);
    // Height of the items (owner-drawn styles; 16 by default).
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int Value);
    // Height of item Index: OnMeasureItem for csOwnerDrawVariable, else ItemHeight.
    int ItemHeightOf(int Index);
    // The text the box shows for item Index: the item itself here; a box whose
    // items carry more than their text shows only that part.
    virtual AnsiString ItemText(int Index) const;

    // -- The edit part --
    int SelStart() const;
    void SetSelStart(int Value);
    int SelLength() const;
    void SetSelLength(int Value);
    AnsiString SelText() const;
    void SelectAll();
    void Clear();

    // The canvas the items are drawn on.
    TCanvas* Canvas() const { return canvas_.get(); }
    bool OwnerDraw() const { return style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable; }
    // Draws item Index (-1: none) into Rect on the canvas as painting does: the
    // control's font and colours, the highlight colours when State holds
    // odSelected, then DrawItem. For a widgetset that shows an owner-drawn box's
    // items itself, e.g. in a list of its own.
    void PaintItem(int Index, const TRect& Rect, TOwnerDrawState State);

    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TListDrawItemEvent OnDrawItem;
    TListMeasureItemEvent OnMeasureItem;

protected:
    void WndProc(TMessage& Message) override;
    LRESULT DialogCode() const override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DefaultKeyPress(char Key) override;
    void PaintControl() override;
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();
    // OnDrawItem for the owner-drawn styles, else the item's text on the brush.
    virtual void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State);
    virtual void MeasureItem(int Index, int& Height);
    // The user chose item Index: the text follows, then OnClick and OnSelect/OnChange.
    void UserSelect(int Index);
    // The first item showing Text (as the items compare); -1 when none.
    virtual int IndexOfItemText(std::string_view Text) const;
    bool HasEdit() const { return style_ == csDropDown || style_ == csSimple; }

    void ItemInserted(int Index) override;
    void ItemDeleted(int Index) override;
    void ItemsCleared() override;
    void ItemsReordered(const std::vector<int>& NewIndex) override;
    void ItemsChanged() override;

private:
    void TypeInEdit(std::string_view Char);
    void EditText(const AnsiString& Value, int Caret);
    void SearchItem(char Key);
    void MouseClick(int X, int Y);
    int ItemAtListY(int Y);
    void ApplyItemText();
    void NotifySelection();
    void NotifyOptions();

    Owned<TListBoxStrings> items_;
    Owned<TCanvas> canvas_;
    int itemIndex_ = -1;
    int loadedItemIndex_ = -1;
    TComboBoxStyle style_ = csDropDown;
    int dropDownCount_ = 8;
    bool droppedDown_ = false;
    int maxLength_ = 0;
    TEditCharCase charCase_ = ecNormal;
    int itemHeight_ = 16;
    int anchor_ = 0;
    int caret_ = 0;
    char pendingLead_ = 0;
    bool pressed_ = false;
    bool settingText_ = false;
};

class TComboBox : public TCustomComboBox {
    KV_CLASS(TComboBox, TCustomComboBox)
public:
    using TCustomComboBox::TCustomComboBox;
};

// ---- List box -------------------------------------------------------------------

// A list of items to choose from.
//
// Without MultiSelect, ItemIndex is the selected item (-1: none). With
// MultiSelect, Selected[i] marks the chosen items and ItemIndex is the item with
// the focus rectangle. Every change the user makes (click, arrow keys, Home, End,
// Page Up/Down, a typed first letter) runs OnClick. With MultiSelect and
// ExtendedSelect, Shift extends a range and Ctrl toggles one item; without
// ExtendedSelect a click toggles the item.
//
// Items are ItemHeight pixels high (OnMeasureItem decides for
// lbOwnerDrawVariable) from TopIndex down; painting draws each visible item with
// DrawItem: OnDrawItem for the owner-drawn styles, else its text. Selected items
// are drawn with the highlight colours, the focused one gets a focus rectangle.
class TCustomListBox : public TWinControl, public TControlLook, protected TItemsObserver {
    KV_CLASS(TCustomListBox, TWinControl)
public:
    explicit TCustomListBox(TComponent* AOwner);
    ~TCustomListBox() override;

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* Value);
    int ItemIndex() const;
    // Out of range gives -1. With MultiSelect the item also becomes selected.
    // While loading, the value is applied again in Loaded.
    void SetItemIndex(int Value);
    void Loaded() override;
    int Count() const { return items_->Count(); }

    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool Value);
    bool ExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool Value) { extendedSelect_ = Value; }
    // EListError "List index out of bounds (N)" for an invalid index.
    bool Selected(int Index) const;
    void SetSelected(int Index, bool Value);
    // Selected items with MultiSelect; -1 without.
    int SelCount() const;
    void ClearSelection();
    // MultiSelect only.
    void SelectAll();
    // Deletes the selected items.
    void DeleteSelected();

    bool Sorted() const { return items_->Sorted(); }
    void SetSorted(bool Value);
    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle Value);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int Value);
    // Height of item Index (OnMeasureItem for lbOwnerDrawVariable).
    int ItemHeightOf(int Index);
    int TopIndex() const { return topIndex_; }
    void SetTopIndex(int Value);
    int Columns() const { return columns_; }
    void SetColumns(int Value) { columns_ = Value < 0 ? 0 : Value; }
    bool IntegralHeight() const { return integralHeight_; }
    void SetIntegralHeight(bool Value) { integralHeight_ = Value; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle Value) { borderStyle_ = Value; }

    // The item at a client point; -1 when none (with Existing false: Count when
    // below the last item).
    int ItemAtPos(TPoint Pos, bool Existing);
    // The rectangle of item Index in client coordinates (empty when not shown).
    TRect ItemRect(int Index);

    TCanvas* Canvas() const { return canvas_.get(); }

    TListDrawItemEvent OnDrawItem;
    TListMeasureItemEvent OnMeasureItem;

protected:
    void WndProc(TMessage& Message) override;
    LRESULT DialogCode() const override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DefaultKeyPress(char Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void PaintControl() override;
    virtual void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State);
    virtual void MeasureItem(int Index, int& Height);
    bool OwnerDraw() const { return style_ != lbStandard; }
    // Items visible in the client area from TopIndex (at least 1).
    int VisibleCount();
    // Keeps Index inside the visible items.
    void ScrollIntoView(int Index);
    // How a user's move to an item changes the selection of a MultiSelect list.
    enum class TSelectMode {
        Replace,  // only the item is selected
        Extend,   // the items from the anchor to it are selected
        Toggle,   // the item's selection flips
        CaretOnly // the selection stays
    };
    // The user moved to item Index (keys or a click): ItemIndex follows, the
    // selection changes as Mode says, and OnClick runs when anything changed.
    void UserMoveTo(int Index, TSelectMode Mode);
    TListBoxStrings& Entries() const { return *items_; }
    void NotifySelection();

    void ItemInserted(int Index) override;
    void ItemDeleted(int Index) override;
    void ItemsCleared() override;
    void ItemsReordered(const std::vector<int>& NewIndex) override;
    void ItemsChanged() override;

private:
    void CheckIndex(int Index) const;
    void SearchItem(char Key);
    void NotifyOptions();

    Owned<TListBoxStrings> items_;
    Owned<TCanvas> canvas_;
    int itemIndex_ = -1;
    int loadedItemIndex_ = -1;
    int anchor_ = -1;
    bool multiSelect_ = false;
    bool extendedSelect_ = true;
    TListBoxStyle style_ = lbStandard;
    int itemHeight_ = 16;
    int topIndex_ = 0;
    int columns_ = 0;
    bool integralHeight_ = false;
    TBorderStyle borderStyle_ = bsSingle;
};

class TListBox : public TCustomListBox {
    KV_CLASS(TListBox, TCustomListBox)
public:
    using TCustomListBox::TCustomListBox;
};

// ---- Scroll bar -----------------------------------------------------------------

class TScrollBarPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    // Position, Min, Max, PageSize, Kind.
    virtual void PositionChanged() {}
};

// A scroll bar: Position between Min and Max - PageSize + 1 (Max when PageSize
// is 0). Arrow keys move by SmallChange, Page Up/Down by LargeChange, Home/End to
// the ends; each move runs OnScroll (which may change the position) and OnChange
// when the position changed.
class TScrollBar : public TWinControl {
    KV_CLASS(TScrollBar, TWinControl)
public:
    explicit TScrollBar(TComponent* AOwner);

    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind Value);
    int Min() const { return min_; }
    void SetMin(int Value) { SetParams(position_, Value, max_); }
    int Max() const { return max_; }
    void SetMax(int Value) { SetParams(position_, min_, Value); }
    int Position() const { return position_; }
    void SetPosition(int Value) { SetParams(Value, min_, max_); }
    int PageSize() const { return pageSize_; }
    // A value above Max is ignored.
    void SetPageSize(int Value);
    int SmallChange() const { return smallChange_; }
    void SetSmallChange(int Value) { smallChange_ = Value; }
    int LargeChange() const { return largeChange_; }
    void SetLargeChange(int Value) { largeChange_ = Value; }
    // EInvalidOperation "Scrollbar property out of range" when AMax < AMin or
    // AMax < PageSize; the position is clamped; OnChange when it changed.
    void SetParams(int APosition, int AMin, int AMax);

    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

protected:
    LRESULT DialogCode() const override { return DLGC_WANTARROWS; }
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    virtual void Change();
    virtual void Scroll(TScrollCode ScrollCode, int& ScrollPos);

private:
    int MaxPosition() const;
    void ScrollBy(TScrollCode Code, int Target);

    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int pageSize_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 1;
};

namespace detail {
// The published Ctl3D/ParentCtl3D (and with ime, ImeMode/ImeName) of a control class.
template <class C> void PublishLook(TClassBuilder<C>& c, bool ime) {
    c.Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D);
    c.Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D);
    if (ime) {
        c.Property("ImeMode", &C::ImeMode, &C::SetImeMode);
        c.Property("ImeName", &C::ImeName, &C::SetImeName);
    }
}

// The published members of a list box class (TListBox, TCheckListBox).
template <class C> void PublishListBox(TClassBuilder<C>& c) {
    c.Property("BorderStyle", &C::BorderStyle, &C::SetBorderStyle);
    c.Property("Columns", &C::Columns, &C::SetColumns);
    c.Property("ExtendedSelect", &C::ExtendedSelect, &C::SetExtendedSelect);
    c.Property("IntegralHeight", &C::IntegralHeight, &C::SetIntegralHeight);
    c.Property("ItemHeight", &C::ItemHeight, &C::SetItemHeight);
    c.Property("Items", &C::Items, &C::SetItems);
    c.Property("ItemIndex", &C::ItemIndex, &C::SetItemIndex);
    c.Property("MultiSelect", &C::MultiSelect, &C::SetMultiSelect);
    c.Property("Sorted", &C::Sorted, &C::SetSorted);
    c.Property("Style", &C::Style, &C::SetStyle);
    c.Property("TopIndex", &C::TopIndex, &C::SetTopIndex);
    c.Property("OnDrawItem", &C::OnDrawItem);
    c.Property("OnMeasureItem", &C::OnMeasureItem);
    PublishLook(c, true);
}

// Text helpers shared by the text controls (positions in bytes).
int PrevCharPos(std::string_view Text, int Pos);
int NextCharPos(std::string_view Text, int Pos);
// Pos moved back to the start of the character it falls in.
int SnapCharPos(std::string_view Text, int Pos);
// ASCII letters converted, double-byte characters left alone.
AnsiString ConvertCase(std::string_view Text, TEditCharCase Case);
// Whether Key starts a double-byte character in the program code page.
bool IsLeadByte(char Key);
// The accelerator character of a caption ("&x"), 0 when none.
char AccelChar(std::string_view Caption);
} // namespace detail

} // namespace kv
