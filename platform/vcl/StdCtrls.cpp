/*
 * Implements the standard controls (label, edit and memo, buttons, check and radio boxes, group
 * box, combo box, list box, scroll bar) as objects that hold their own state. Each change is
 * pushed to an optional widgetset peer through the Notify* calls, and a peer's Replay pushes the
 * whole state at once. Editing works on byte positions snapped to whole characters by the
 * code-page helpers, with an anchor and a caret forming the selection. Combo and list boxes keep
 * items in TListBoxStrings, which reports inserts, deletes, clears and reorders back through the
 * observer so the control can shift its item index. The KV_IMPLEMENT_CLASS blocks publish each
 * class's streamed properties.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/classes/Updating.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/Forms.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace kv {

// ---- Published members --------------------------------------------------------------

KV_IMPLEMENT_CLASS(TCustomLabel);
KV_IMPLEMENT_CLASS(TLabel, [](auto& c) {
    c.Property("Caption", &TLabel::Caption, &TLabel::SetCaption);
    c.Property("Alignment", &TLabel::Alignment, &TLabel::SetAlignment);
    c.Property("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize);
    c.Property("Layout", &TLabel::Layout, &TLabel::SetLayout);
    c.Property("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap);
    c.Property("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
    c.Property("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar);
    c.Property("Transparent", &TLabel::Transparent, &TLabel::SetTransparent);
});

KV_IMPLEMENT_CLASS(TCustomEdit);
KV_IMPLEMENT_CLASS(TEdit, [](auto& c) {
    c.Property("Text", &TEdit::Text, &TEdit::SetText);
    c.Property("AutoSelect", &TEdit::AutoSelect, &TEdit::SetAutoSelect);
    c.Property("AutoSize", &TEdit::AutoSize, &TEdit::SetAutoSize);
    c.Property("BorderStyle", &TEdit::BorderStyle, &TEdit::SetBorderStyle);
    c.Property("CharCase", &TEdit::CharCase, &TEdit::SetCharCase);
    c.Property("HideSelection", &TEdit::HideSelection, &TEdit::SetHideSelection);
    c.Property("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength);
    c.Property("OEMConvert", &TEdit::OEMConvert, &TEdit::SetOEMConvert);
    c.Property("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar);
    c.Property("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly);
    c.Property("OnChange", &TEdit::OnChange);
    detail::PublishLook(c, true);
});

KV_IMPLEMENT_CLASS(TMemoStrings);
KV_IMPLEMENT_CLASS(TCustomMemo);
KV_IMPLEMENT_CLASS(TMemo, [](auto& c) {
    c.Property("Lines", &TMemo::Lines, &TMemo::SetLines);
    c.Property("Alignment", &TMemo::Alignment, &TMemo::SetAlignment);
    c.Property("BorderStyle", &TMemo::BorderStyle, &TMemo::SetBorderStyle);
    c.Property("CharCase", &TMemo::CharCase, &TMemo::SetCharCase);
    c.Property("HideSelection", &TMemo::HideSelection, &TMemo::SetHideSelection);
    c.Property("MaxLength", &TMemo::MaxLength, &TMemo::SetMaxLength);
    c.Property("OEMConvert", &TMemo::OEMConvert, &TMemo::SetOEMConvert);
    c.Property("ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly);
    c.Property("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars);
    c.Property("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns);
    c.Property("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs);
    c.Property("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap);
    c.Property("OnChange", &TMemo::OnChange);
    detail::PublishLook(c, true);
});

KV_IMPLEMENT_CLASS(TButtonControl);
KV_IMPLEMENT_CLASS(TButton, [](auto& c) {
    c.Property("Caption", &TButton::Caption, &TButton::SetCaption);
    c.Property("Cancel", &TButton::Cancel, &TButton::SetCancel);
    c.Property("Default", &TButton::Default, &TButton::SetDefault);
    c.Property("ModalResult", &TButton::ModalResult, &TButton::SetModalResult);
    c.Property("WordWrap", &TButton::WordWrap, &TButton::SetWordWrap);
    detail::PublishLook(c, false);
});
KV_IMPLEMENT_CLASS(TCustomCheckBox);
KV_IMPLEMENT_CLASS(TCheckBox, [](auto& c) {
    c.Property("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption);
    c.Property("Alignment", &TCheckBox::Alignment, &TCheckBox::SetAlignment);
    c.Property("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed);
    // Checked is published through lambdas that call Checked() and SetChecked() instead of member
    // pointers.
    c.Property(
        "Checked", [](TCheckBox& o) { return o.Checked(); },
        [](TCheckBox& o, bool v) { o.SetChecked(v); });
    c.Property("State", &TCheckBox::State, &TCheckBox::SetState);
    c.Property("WordWrap", &TCheckBox::WordWrap, &TCheckBox::SetWordWrap);
    detail::PublishLook(c, false);
});
KV_IMPLEMENT_CLASS(TRadioButton, [](auto& c) {
    c.Property("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption);
    c.Property("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment);
    c.Property(
        "Checked", [](TRadioButton& o) { return o.Checked(); },
        [](TRadioButton& o, bool v) { o.SetChecked(v); });
    c.Property("WordWrap", &TRadioButton::WordWrap, &TRadioButton::SetWordWrap);
    detail::PublishLook(c, false);
});

KV_IMPLEMENT_CLASS(TCustomGroupBox);
KV_IMPLEMENT_CLASS(TGroupBox, [](auto& c) {
    c.Property("Caption", &TGroupBox::Caption, &TGroupBox::SetCaption);
    detail::PublishLook(c, false);
});

KV_IMPLEMENT_CLASS(TListBoxStrings);

KV_IMPLEMENT_CLASS(TCustomComboBox);
KV_IMPLEMENT_CLASS(TComboBox, [](auto& c) {
    c.Property("Style", &TComboBox::Style, &TComboBox::SetStyle);
    c.Property("CharCase", &TComboBox::CharCase, &TComboBox::SetCharCase);
    c.Property("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount);
    c.Property("ItemHeight", &TComboBox::ItemHeight, &TComboBox::SetItemHeight);
    c.Property("MaxLength", &TComboBox::MaxLength, &TComboBox::SetMaxLength);
    c.Property("Sorted", &TComboBox::Sorted, &TComboBox::SetSorted);
    c.Property("Text", &TComboBox::Text, &TComboBox::SetText);
    c.Property("Items", &TComboBox::Items, &TComboBox::SetItems);
    c.Property("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex);
    c.Property("OnChange", &TComboBox::OnChange);
    c.Property("OnSelect", &TComboBox::OnSelect);
    c.Property("OnDropDown", &TComboBox::OnDropDown);
    c.Property("OnCloseUp", &TComboBox::OnCloseUp);
    c.Property("OnDrawItem", &TComboBox::OnDrawItem);
    c.Property("OnMeasureItem", &TComboBox::OnMeasureItem);
    detail::PublishLook(c, true);
});

KV_IMPLEMENT_CLASS(TCustomListBox);
KV_IMPLEMENT_CLASS(TListBox, [](auto& c) { detail::PublishListBox(c); });

KV_IMPLEMENT_CLASS(TScrollBar, [](auto& c) {
    c.Property("Kind", &TScrollBar::Kind, &TScrollBar::SetKind);
    c.Property("Min", &TScrollBar::Min, &TScrollBar::SetMin);
    c.Property("Max", &TScrollBar::Max, &TScrollBar::SetMax);
    c.Property("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize);
    c.Property("Position", &TScrollBar::Position, &TScrollBar::SetPosition);
    c.Property("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange);
    c.Property("LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange);
    c.Property("OnChange", &TScrollBar::OnChange);
    c.Property("OnScroll", &TScrollBar::OnScroll);
});

// ---- Text helpers -------------------------------------------------------------------

namespace detail {

// Walks whole characters from the start and returns the last boundary at or before Pos, within
// 0..size; e.g. with a two-byte character in bytes 1-2, Pos 2 snaps to 1. A length of 0 from
// CharLengthAt counts as 1, so the loop always moves on.
int SnapCharPos(std::string_view Text, int Pos) {
    if (Pos <= 0)
        return 0;
    // Positions past the end are cut to the text size before walking.
    const auto end = static_cast<std::size_t>(std::min<int>(Pos, static_cast<int>(Text.size())));
    std::size_t i = 0;
    while (i < end) {
        const std::size_t n = std::max<std::size_t>(CharLengthAt(Text, i), 1);
        if (i + n > end)
            break;
        i += n;
    }
    return static_cast<int>(i);
}

// Snapping Pos - 1 lands on the start of the character that ends at Pos.
int PrevCharPos(std::string_view Text, int Pos) {
    return Pos <= 0 ? 0 : SnapCharPos(Text, Pos - 1);
}

// From a Pos inside a character it first snaps back to that character's start and then steps one
// whole character; at or past the end it returns the size.
int NextCharPos(std::string_view Text, int Pos) {
    const int size = static_cast<int>(Text.size());
    if (Pos >= size)
        return size;
    const int start = SnapCharPos(Text, Pos);
    const auto n = static_cast<int>(
        std::max<std::size_t>(CharLengthAt(Text, static_cast<std::size_t>(start)), 1));
    return std::min(start + n, size);
}

// Only single-byte ASCII letters change; multi-byte characters are stepped over whole, so a trail
// byte is never taken for a letter.
AnsiString ConvertCase(std::string_view Text, TEditCharCase Case) {
    AnsiString result(Text);
    if (Case == ecNormal)
        return result;
    std::size_t i = 0;
    while (i < result.size()) {
        const std::size_t n = std::max<std::size_t>(CharLengthAt(result, i), 1);
        if (n == 1) {
            char& c = result[i];
            if (Case == ecUpperCase && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (Case == ecLowerCase && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        i += n;
    }
    return result;
}

// Pairs Key with the sample trail byte 0xA1 and asks IsLeadByteAt; bytes below 0x81 are not
// treated as lead bytes here.
bool IsLeadByte(char Key) {
    if (static_cast<unsigned char>(Key) < 0x81)
        return false;
    const char pair[2] = {Key, '\xA1'};
    return IsLeadByteAt(std::string_view(pair, 2), 0);
}

// Returns the character after the first single '&'; "&&" is a literal and skipped, and a trailing
// '&' gives 0. E.g. "Save && &Quit" gives 'Q'.
char AccelChar(std::string_view Caption) {
    for (std::size_t i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != '&')
            continue;
        if (Caption[i + 1] != '&')
            return Caption[i + 1];
        ++i; // "&&" is a plain '&'
    }
    return 0;
}

} // namespace detail

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The start of the line that holds Pos, and the end of that line (its line break
// or the end of the text).
int LineStartAt(std::string_view Text, int Pos) {
    // Both CR and LF end a line, so CR LF, a lone CR and a lone LF all split lines.
    while (Pos > 0 && Text[static_cast<std::size_t>(Pos - 1)] != '\n' &&
           Text[static_cast<std::size_t>(Pos - 1)] != '\r')
        --Pos;
    return Pos;
}

int LineEndAt(std::string_view Text, int Pos) {
    const int size = static_cast<int>(Text.size());
    while (Pos < size && Text[static_cast<std::size_t>(Pos)] != '\n' &&
           Text[static_cast<std::size_t>(Pos)] != '\r')
        ++Pos;
    return Pos;
}

// Length of the line break at Pos (0 when none).
int BreakLengthAt(std::string_view Text, int Pos) {
    // CR LF is one two-byte break; a lone CR or LF is one byte.
    const auto p = static_cast<std::size_t>(Pos);
    if (p >= Text.size())
        return 0;
    if (Text[p] == '\r')
        return p + 1 < Text.size() && Text[p + 1] == '\n' ? 2 : 1;
    return Text[p] == '\n' ? 1 : 0;
}

// A canvas for measuring text in a control's font.
Owned<TCanvas> MeasuringCanvas(const TControl& Control) {
    // Each call makes a new canvas, so measuring does not touch the control's own canvas.
    auto canvas = New<TCanvas>();
    canvas->SetFont(Control.Font());
    return canvas;
}

// Only selected items get the highlight colours; the state itself is passed back unchanged.
TOwnerDrawState HighlightFor(TCanvas& Canvas, TOwnerDrawState State) {
    if (State.Contains(odSelected)) {
        Canvas.Brush()->SetColor(clHighlight);
        Canvas.Font()->SetColor(clHighlightText);
    }
    return State;
}

} // namespace

// ---- TCustomLabel -------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetAlignment(TAlignment Value) {
    if (alignment_ == Value)
        return;
    alignment_ = Value;
    Invalidate();
}

// AdjustBounds does nothing while AutoSize is off, so turning it on resizes at once and turning it
// off keeps the current size.
void TCustomLabel::SetAutoSize(bool Value) {
    if (autoSize_ == Value)
        return;
    autoSize_ = Value;
    AdjustBounds();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
    if (layout_ == Value)
        return;
    layout_ = Value;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
    if (wordWrap_ == Value)
        return;
    wordWrap_ = Value;
    AdjustBounds();
    Invalidate();
}

// The label registers for free notification on the new control and unregisters from the old one,
// so Notification can clear the pointer when the focus control is destroyed.
void TCustomLabel::SetFocusControl(TWinControl* Value) {
    if (focusControl_ == Value)
        return;
    if (focusControl_)
        focusControl_->RemoveFreeNotification(this);
    focusControl_ = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TCustomLabel::SetShowAccelChar(bool Value) {
    if (showAccelChar_ == Value)
        return;
    showAccelChar_ = Value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
    if (transparent_ == Value)
        return;
    transparent_ = Value;
    Invalidate();
}

// AdjustBounds skips itself while loading, so autosizing happens once here after all properties
// have been read.
void TCustomLabel::Loaded() {
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == focusControl_)
        focusControl_ = nullptr;
}

// Flags shared by measuring and painting, so the measured size matches what Paint draws.
unsigned TCustomLabel::TextFlags() const {
    unsigned flags = wordWrap_ ? DT_WORDBREAK : 0;
    if (alignment_ == taRightJustify)
        flags |= DT_RIGHT;
    else if (alignment_ == taCenter)
        flags |= DT_CENTER;
    if (!showAccelChar_)
        flags |= DT_NOPREFIX;
    return flags;
}

void TCustomLabel::DoDrawText(TRect& Rect, unsigned Flags) {
    AnsiString text = Caption();
    // When measuring, an empty caption or a lone "&" (which draws nothing) is measured as a space,
    // so an autosized label keeps one line of height.
    if ((Flags & DT_CALCRECT) != 0 && (text.empty() || (showAccelChar_ && text == "&")))
        text += ' ';
    if (!showAccelChar_)
        Flags |= DT_NOPREFIX;
    TCanvas& canvas = *Canvas();
    canvas.SetFont(Font());
    // A disabled label is drawn twice, a highlight copy one pixel down and right, then the shadow
    // colour over it; measuring always takes the plain path.
    if (Enabled() || (Flags & DT_CALCRECT) != 0) {
        canvas.DrawText(text, Rect, Flags);
        return;
    }
    TRect shifted = OffsetRect(Rect, 1, 1);
    canvas.Font()->SetColor(clBtnHighlight);
    canvas.DrawText(text, shifted, Flags);
    canvas.Font()->SetColor(clBtnShadow);
    canvas.DrawText(text, Rect, Flags);
}

// Measures the caption within the client rect and resizes to the result; a right-justified label
// keeps its right edge, e.g. Left 10, Width 100 and measured width 60 give Left 50.
void TCustomLabel::AdjustBounds() {
    if (!autoSize_ || InLoading())
        return;
    TRect r = ClientRect();
    DoDrawText(r, DT_CALCRECT | TextFlags());
    int x = Left();
    if (alignment_ == taRightJustify)
        x += Width() - r.Right;
    SetBounds(x, Top(), r.Right, r.Bottom);
}

void TCustomLabel::Paint() {
    TCanvas& canvas = *Canvas();
    if (!transparent_) {
        canvas.Brush()->SetStyle(bsSolid);
        canvas.FillRect(ClientRect());
    }
    canvas.Brush()->SetStyle(bsClear);
    TRect r = ClientRect();
    const unsigned flags = TextFlags();
    // For centre or bottom layout the text height is measured first and the top moved down by half
    // or all of the spare height; e.g. client height 40 and text 16 start bottom text at 24 and
    // centred text at 12.
    if (layout_ != tlTop) {
        TRect calc = r;
        DoDrawText(calc, flags | DT_CALCRECT);
        const int free = r.Height() - calc.Height();
        r.Top += layout_ == tlBottom ? free : free / 2;
    }
    DoDrawText(r, flags);
}

void TCustomLabel::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        AdjustBounds();
        Invalidate();
        break;
    case CM_ENABLEDCHANGED:
        Invalidate();
        break;
    // An accelerator that matches the pressed key (ASCII case ignored) moves focus to FocusControl
    // and marks the message handled, so it does not reach the base class; otherwise the message
    // goes on.
    case CM_DIALOGCHAR: {
        const char accel = showAccelChar_ ? detail::AccelChar(Caption()) : 0;
        if (focusControl_ && Enabled() && accel != 0 &&
            UpperAscii(accel) == UpperAscii(static_cast<char>(Message.WParam)) &&
            focusControl_->CanFocus()) {
            focusControl_->SetFocus();
            Message.Result = 1;
            return;
        }
        break;
    }
    default:
        break;
    }
    TGraphicControl::WndProc(Message);
}

// ---- TCustomEdit ------------------------------------------------------------------------

void TCustomEditPeer::Replay() {
    // The base state is replayed first, then options and selection, so a new peer starts in step
    // with the edit.
    TWinControlPeer::Replay();
    OptionsChanged();
    SelectionChanged();
}

// SelStart is set first because SetSelLength measures from the current SelStart.
void TCustomEditPeer::FeedSelection(int SelStart, int SelLength) {
    auto& edit = static_cast<TCustomEdit&>(Control());
    edit.SetSelStart(SelStart);
    edit.SetSelLength(SelLength);
}

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
}

// Text set by code applies CharCase, puts anchor and caret at 0, drops a pending lead byte and
// clears the modified flag; UserSetText is the path for user edits.
void TCustomEdit::SetText(const AnsiString& Value) {
    const AnsiString text = ApplyCharCase(Value);
    anchor_ = caret_ = 0;
    pendingLead_ = 0;
    modified_ = false;
    TWinControl::SetText(text);
    NotifySelection();
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
    if (borderStyle_ == Value)
        return;
    borderStyle_ = Value;
    NotifyOptions();
}

// The base SetText is used so anchor and caret survive; case conversion changes only single-byte
// letters, so lengths and character boundaries stay the same.
void TCustomEdit::SetCharCase(TEditCharCase Value) {
    if (charCase_ == Value)
        return;
    charCase_ = Value;
    NotifyOptions();
    const AnsiString converted = ApplyCharCase(Text());
    if (converted != Text()) {
        const int anchor = anchor_, caret = caret_;
        TWinControl::SetText(converted);
        anchor_ = anchor;
        caret_ = caret;
    }
}

// Negative values are stored as 0, which ReplaceSelection treats as no limit.
void TCustomEdit::SetMaxLength(int Value) {
    Value = std::max(Value, 0);
    if (maxLength_ == Value)
        return;
    maxLength_ = Value;
    NotifyOptions();
}

void TCustomEdit::SetPasswordChar(char Value) {
    if (passwordChar_ == Value)
        return;
    passwordChar_ = Value;
    NotifyOptions();
}

void TCustomEdit::SetReadOnly(bool Value) {
    if (readOnly_ == Value)
        return;
    readOnly_ = Value;
    NotifyOptions();
}

// The caret can lie before the anchor (a selection made leftwards), so start and length come from
// min and abs.
int TCustomEdit::SelStart() const {
    return std::min(anchor_, caret_);
}

int TCustomEdit::SelLength() const {
    return std::abs(caret_ - anchor_);
}

int TCustomEdit::Snap(int Position) const {
    return detail::SnapCharPos(Text(), Position);
}

void TCustomEdit::SetSelStart(int Value) {
    anchor_ = caret_ = Snap(Value);
    NotifySelection();
}

// The end is kept within start..size and, if it falls inside a multi-byte character, pushed to
// that character's end instead of cutting it; the anchor moves to the start and the caret to the
// end.
void TCustomEdit::SetSelLength(int Value) {
    const int start = SelStart();
    const int size = static_cast<int>(Text().size());
    int end = std::clamp(start + std::max(Value, 0), start, size);
    if (Snap(end) != end)
        end = detail::NextCharPos(Text(), end);
    anchor_ = start;
    caret_ = end;
    NotifySelection();
}

AnsiString TCustomEdit::SelText() const {
    return Text().substr(static_cast<std::size_t>(SelStart()),
                         static_cast<std::size_t>(SelLength()));
}

void TCustomEdit::SetSelText(const AnsiString& Value) {
    ReplaceSelection(Value);
}

void TCustomEdit::SelectAll() {
    anchor_ = 0;
    caret_ = static_cast<int>(Text().size());
    NotifySelection();
}

void TCustomEdit::ClearSelection() {
    if (!readOnly_ && SelLength() > 0)
        ReplaceSelection({});
}

void TCustomEdit::Clear() {
    SetText({});
}

AnsiString TCustomEdit::ApplyCharCase(std::string_view Value) const {
    return detail::ConvertCase(Value, charCase_);
}

// Room is MaxLength minus the text left once the selection is removed, e.g. MaxLength 10, 8 bytes
// with 3 selected: room 5. Longer input is cut by CutBytes; if the cut leaves nothing, or nothing
// is inserted and nothing selected, it returns false and leaves the text alone.
bool TCustomEdit::ReplaceSelection(std::string_view Value) {
    const AnsiString& text = Text();
    const int start = SelStart();
    const int length = SelLength();
    AnsiString insert(Value);
    if (maxLength_ > 0) {
        const int room = std::max(0, maxLength_ - (static_cast<int>(text.size()) - length));
        if (static_cast<int>(insert.size()) > room) {
            insert = CutBytes(insert, static_cast<std::size_t>(room));
            if (insert.empty())
                return false;
        }
    }
    if (insert.empty() && length == 0)
        return false;
    AnsiString result = text.substr(0, static_cast<std::size_t>(start));
    result += insert;
    result += text.substr(static_cast<std::size_t>(start + length));
    // The caret goes just after the inserted text, with nothing selected.
    UserSetText(result, start + static_cast<int>(insert.size()));
    return true;
}

// User edits mark the text modified and snap the caret; the base SetText is called directly so the
// selection reset and case conversion of SetText are skipped, and callers pass text already
// converted.
void TCustomEdit::UserSetText(const AnsiString& Value, int Caret) {
    anchor_ = caret_ = detail::SnapCharPos(Value, Caret);
    modified_ = true;
    TWinControl::SetText(Value);
    NotifySelection();
}

void TCustomEdit::TypeChar(std::string_view Char) {
    if (readOnly_)
        return;
    ReplaceSelection(ApplyCharCase(Char));
}

// Removes the whole character before the caret, so a double-byte character goes in one keystroke.
void TCustomEdit::DeleteBackward() {
    if (readOnly_)
        return;
    if (SelLength() > 0) {
        ReplaceSelection({});
        return;
    }
    if (caret_ == 0)
        return;
    // PrevCharPos finds where the character ending at the caret starts.
    const int from = detail::PrevCharPos(Text(), caret_);
    AnsiString text = Text();
    text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(caret_ - from));
    UserSetText(text, from);
}

void TCustomEdit::DeleteForward() {
    if (readOnly_)
        return;
    if (SelLength() > 0) {
        ReplaceSelection({});
        return;
    }
    // NextCharPos equals the caret only at the end of the text, where there is nothing to delete.
    const int to = detail::NextCharPos(Text(), caret_);
    if (to == caret_)
        return;
    AnsiString text = Text();
    text.erase(static_cast<std::size_t>(caret_), static_cast<std::size_t>(to - caret_));
    UserSetText(text, caret_);
}

// With Extend the anchor stays put, so the selection grows or shrinks towards the new caret.
void TCustomEdit::MoveCaret(int Position, bool Extend) {
    caret_ = Snap(std::clamp(Position, 0, static_cast<int>(Text().size())));
    if (!Extend)
        anchor_ = caret_;
    NotifySelection();
}

// Adds character widths from the border inset (2 pixels, 0 without a border) and returns the
// boundary nearest X: a point left of a character's middle lands before it. E.g. characters 8 wide
// from x 2: X 5 gives LineStart, X 6 the position after the first character.
int TCustomEdit::PositionAt(int LineStart, int LineEnd, int X) const {
    const Owned<TCanvas> canvas = MeasuringCanvas(*this);
    const std::string_view text = Text();
    int x = borderStyle_ == bsNone ? 0 : 2;
    int i = LineStart;
    while (i < LineEnd) {
        const int next = detail::NextCharPos(text, i);
        const int w = canvas->TextWidth(
            text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(next - i)));
        if (X < x + w / 2)
            return i;
        x += w;
        i = next;
    }
    return LineEnd;
}

// Returns true when the key was used as part of a double-byte character; a pending lead that forms
// no pair with Key is dropped and Key is then handled on its own.
bool TCustomEdit::FeedsLeadByte(char Key) {
    // A double-byte character arrives as two characters: the lead byte waits
    // for its trail byte.
    if (pendingLead_ != 0) {
        const char pair[2] = {pendingLead_, Key};
        pendingLead_ = 0;
        if (IsLeadByteAt(std::string_view(pair, 2), 0)) {
            TypeChar(std::string_view(pair, 2));
            return true;
        }
    }
    if (detail::IsLeadByte(Key)) {
        pendingLead_ = Key;
        return true;
    }
    return false;
}

void TCustomEdit::DefaultKeyPress(char Key) {
    if (FeedsLeadByte(Key))
        return;
    const auto code = static_cast<unsigned char>(Key);
    // Backspace deletes; other control characters are ignored here.
    if (code == 8)
        DeleteBackward();
    else if (code >= 32)
        TypeChar(std::string_view(&Key, 1));
}

void TCustomEdit::DefaultKeyDown(Word Key, TShiftState Shift) {
    const bool extend = Shift.Contains(ssShift);
    const std::string_view text = Text();
    switch (Key) {
    case VK_LEFT:
        // Without Shift, Left and Right on a selection collapse it to its near edge instead of
        // moving past it.
        if (!extend && SelLength() > 0)
            MoveCaret(SelStart(), false);
        else
            MoveCaret(detail::PrevCharPos(text, caret_), extend);
        break;
    case VK_RIGHT:
        if (!extend && SelLength() > 0)
            MoveCaret(SelStart() + SelLength(), false);
        else
            MoveCaret(detail::NextCharPos(text, caret_), extend);
        break;
    case VK_HOME:
        // In a multi-line edit Home and End go to the edges of the caret's line, otherwise to the
        // edges of the whole text.
        MoveCaret(MultiLine() ? LineStartAt(text, caret_) : 0, extend);
        break;
    case VK_END:
        MoveCaret(MultiLine() ? LineEndAt(text, caret_) : static_cast<int>(text.size()), extend);
        break;
    case VK_DELETE:
        DeleteForward();
        break;
    default:
        break;
    }
}

LRESULT TCustomEdit::DialogCode() const {
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TCustomEdit::DoEnter() {
    // Entering drops a half-typed double-byte character; AutoSelect selects everything only in a
    // single-line edit.
    pendingLead_ = 0;
    if (autoSelect_ && !MultiLine())
        SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TWinControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !Enabled())
        return;
    const std::string_view text = Text();
    int lineStart = 0;
    if (MultiLine()) {
        const Owned<TCanvas> canvas = MeasuringCanvas(*this);
        const int lineHeight = std::max(1, canvas->TextHeight("0"));
        for (int line = std::max(0, Y - 2) / lineHeight; line > 0; --line) {
            const int end = LineEndAt(text, lineStart);
            if (end >= static_cast<int>(text.size()))
                break;
            lineStart = end + BreakLengthAt(text, end);
        }
    }
    MoveCaret(PositionAt(lineStart, LineEndAt(text, lineStart), X), Shift.Contains(ssShift));
}

void TCustomEdit::Change() {
    CallEvent(OnChange, this);
}

void TCustomEdit::WndProc(TMessage& Message) {
    // Each text change runs OnChange before the base class handles the message, whether the text
    // came from code or the user.
    if (Message.Msg == CM_TEXTCHANGED)
        Change();
    TWinControl::WndProc(Message);
}

void TCustomEdit::NotifyOptions() {
    // Without a peer there is nobody to tell, and the state stays in the control.
    if (auto* peer = PeerOf<TCustomEditPeer>(*this))
        peer->OptionsChanged();
}

void TCustomEdit::NotifySelection() {
    if (auto* peer = PeerOf<TCustomEditPeer>(*this))
        peer->SelectionChanged();
}

// ---- TMemoStrings -------------------------------------------------------------------

const std::vector<TMemoStrings::Span>& TMemoStrings::Spans() const {
    const AnsiString& text = memo_->Text();
    // The spans are rebuilt whenever the memo's text differs from the text they were built from,
    // so edits made by any path are seen. A trailing break starts no empty last line: "a\r\nb\r\n"
    // gives two spans, and empty text gives none.
    if (spansValid_ && spannedText_ == text)
        return spans_;
    spans_.clear();
    const int size = static_cast<int>(text.size());
    int start = 0;
    while (start < size) {
        const int end = LineEndAt(text, start);
        const int brk = BreakLengthAt(text, end);
        spans_.push_back({start, end - start, brk});
        start = end + brk;
    }
    spannedText_ = text;
    spansValid_ = true;
    return spans_;
}

void TMemoStrings::CheckIndex(int Index) const {
    if (Index < 0 || Index >= GetCount())
        IndexError(Index);
}

AnsiString TMemoStrings::Get(int Index) const {
    CheckIndex(Index);
    const Span& s = Spans()[static_cast<std::size_t>(Index)];
    return memo_->Text().substr(static_cast<std::size_t>(s.start),
                                static_cast<std::size_t>(s.length));
}

int TMemoStrings::GetCount() const {
    return static_cast<int>(Spans().size());
}

// Inserting before an existing line puts S and CR LF at that line's start. Appending adds S and CR
// LF when the text is empty or ends with a break, otherwise it first ends the last line: "a" plus
// "b" gives "a\r\nb".
void TMemoStrings::Insert(int Index, const AnsiString& S) {
    const int count = GetCount();
    if (Index < 0 || Index > count)
        IndexError(Index);
    AnsiString text = memo_->Text();
    if (Index < count)
        text.insert(static_cast<std::size_t>(Spans()[static_cast<std::size_t>(Index)].start),
                    S + "\r\n");
    else if (count == 0 || Spans().back().breakLength > 0)
        text += S + "\r\n";
    else
        text += "\r\n" + S;
    // Every change goes through the memo's SetText, so the caret returns to 0 and the modified
    // flag is cleared.
    memo_->SetText(text);
}

void TMemoStrings::Delete(int Index) {
    CheckIndex(Index);
    const Span s = Spans()[static_cast<std::size_t>(Index)];
    AnsiString text = memo_->Text();
    // The line goes together with its break, so the next line moves up.
    text.erase(static_cast<std::size_t>(s.start),
               static_cast<std::size_t>(s.length + s.breakLength));
    memo_->SetText(text);
}

void TMemoStrings::Put(int Index, const AnsiString& S) {
    CheckIndex(Index);
    const Span s = Spans()[static_cast<std::size_t>(Index)];
    AnsiString text = memo_->Text();
    // Only the line's text is replaced; its break stays.
    text.replace(static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.length), S);
    memo_->SetText(text);
}

void TMemoStrings::Clear() {
    memo_->SetText({});
}

void TMemoStrings::SetText(std::string_view Value) {
    memo_->SetText(AnsiString(Value));
}

// Each change is written to the memo at once and read back from its text, so there is nothing to
// hold during an update.
void TMemoStrings::SetUpdateState(bool) {}

// ---- TCustomMemo --------------------------------------------------------------------

TCustomMemo::TCustomMemo(TComponent* AOwner)
    : TCustomEdit(AOwner), lines_(New<TMemoStrings>(this)) {
    SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::SetLines(TStrings* Value) {
    lines_->Assign(Value);
}

void TCustomMemo::SetAlignment(TAlignment Value) {
    if (alignment_ == Value)
        return;
    alignment_ = Value;
    NotifyOptions();
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
    if (scrollBars_ == Value)
        return;
    scrollBars_ = Value;
    NotifyOptions();
}

void TCustomMemo::SetWordWrap(bool Value) {
    if (wordWrap_ == Value)
        return;
    wordWrap_ = Value;
    NotifyOptions();
}

TPoint TCustomMemo::CaretPos() const {
    const std::string_view text = Text();
    int line = 0;
    int start = 0;
    while (true) {
        const int end = LineEndAt(text, start);
        if (Caret() <= end || end >= static_cast<int>(text.size()))
            break;
        start = end + BreakLengthAt(text, end);
        ++line;
    }
    return {Caret() - start, line};
}

LRESULT TCustomMemo::DialogCode() const {
    LRESULT code = TCustomEdit::DialogCode();
    // DLGC_WANTALLKEYS lets Enter reach the memo as a key instead of being used by the dialog.
    if (wantReturns_)
        code |= DLGC_WANTALLKEYS;
    if (wantTabs_)
        code |= DLGC_WANTTAB;
    return code;
}

void TCustomMemo::DefaultKeyPress(char Key) {
    // Enter types CR LF and Tab types a tab only when wanted; otherwise they are swallowed here
    // and never typed.
    if (Key == '\r') {
        if (wantReturns_)
            TypeChar("\r\n");
        return;
    }
    if (Key == '\t') {
        if (wantTabs_)
            TypeChar("\t");
        return;
    }
    TCustomEdit::DefaultKeyPress(Key);
}

void TCustomMemo::DefaultKeyDown(Word Key, TShiftState Shift) {
    if (Key != VK_UP && Key != VK_DOWN) {
        TCustomEdit::DefaultKeyDown(Key, Shift);
        return;
    }
    const std::string_view text = Text();
    const int start = LineStartAt(text, Caret());
    const int column = Caret() - start;
    int target = Caret();
    if (Key == VK_UP) {
        if (start == 0)
            return;
        // The line above ends just before this line's break; a CR LF is stepped over as one. E.g.
        // "ab\r\nwxyz" with the caret at 8 (column 4) moves Up to 2, the end of "ab", because the
        // column is cut to that line's length.
        int prevEnd = start - 1;
        if (prevEnd > 0 && text[static_cast<std::size_t>(prevEnd)] == '\n' &&
            text[static_cast<std::size_t>(prevEnd - 1)] == '\r')
            --prevEnd;
        const int prevStart = LineStartAt(text, prevEnd);
        target = std::min(prevStart + column, prevEnd);
    } else {
        const int end = LineEndAt(text, Caret());
        if (end >= static_cast<int>(text.size()))
            return;
        const int nextStart = end + BreakLengthAt(text, end);
        target = std::min(nextStart + column, LineEndAt(text, nextStart));
    }
    MoveCaret(target, Shift.Contains(ssShift));
}

// ---- TButtonControl -------------------------------------------------------------------

void TButtonControlPeer::Replay() {
    // Options and checked state are pushed after the base state so a new peer shows the control as
    // it is.
    TWinControlPeer::Replay();
    OptionsChanged();
    StateChanged();
}

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
}

void TButtonControl::SetWordWrap(bool Value) {
    if (wordWrap_ == Value)
        return;
    wordWrap_ = Value;
    NotifyOptions();
}

// Mouse buttons are swallowed while disabled. A left press sets pressed_ and takes focus; the
// release clicks only if the press started on this control and the release lies inside the client
// rect, so dragging off before release cancels the click.
void TButtonControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        if (!Enabled())
            return;
        if (Message.Msg == WM_LBUTTONDOWN) {
            pressed_ = true;
            if (CanFocus() && !Focused())
                SetFocus();
        }
        break;
    case WM_LBUTTONUP: {
        if (!Enabled())
            return;
        // pressed_ is cleared before MouseUp so a handler there cannot leave it set; the release
        // is handled here and not passed to the base class.
        const bool click = pressed_;
        pressed_ = false;
        const int x = LoWordSigned(Message.LParam);
        const int y = HiWordSigned(Message.LParam);
        MouseUp(mbLeft, KeysToShiftState(Message.WParam), x, y);
        if (click && ClientRect().Contains({x, y}))
            ButtonClicked();
        return;
    }
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
        Invalidate();
        break;
    default:
        break;
    }
    TWinControl::WndProc(Message);
}

// Space clicks the button; other characters do nothing.
void TButtonControl::DefaultKeyPress(char Key) {
    if (Key == ' ')
        ButtonClicked();
}

void TButtonControl::NotifyState() {
    if (auto* peer = PeerOf<TButtonControlPeer>(*this))
        peer->StateChanged();
}

void TButtonControl::NotifyOptions() {
    if (auto* peer = PeerOf<TButtonControlPeer>(*this))
        peer->OptionsChanged();
}

// ---- TButton ----------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 75, 25);
}

void TButton::SetDefault(bool Value) {
    if (default_ == Value)
        return;
    default_ = Value;
    // With a parent form, the form is sent CM_FOCUSCHANGED with its active control so the Default
    // change is worked out from the current focus; without a form, active_ follows Default
    // directly.
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
    else
        active_ = Value;
    NotifyOptions();
}

void TButton::SetCancel(bool Value) {
    if (cancel_ == Value)
        return;
    cancel_ = Value;
    NotifyOptions();
}

void TButton::Click() {
    // The form's ModalResult is set before the base Click, even when it is mrNone.
    if (TCustomForm* form = GetParentForm(this))
        form->SetModalResult(modalResult_);
    TButtonControl::Click();
}

void TButton::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGKEY: {
        const auto key = static_cast<Word>(Message.WParam);
        // Enter clicks the active button and Escape the Cancel button, only with no modifier keys
        // held and when the button can take focus; Result 1 marks the key as used.
        if (((key == VK_RETURN && active_) || (key == VK_ESCAPE && cancel_)) &&
            KeyboardShiftState().Empty() && CanFocus()) {
            Click();
            Message.Result = 1;
            return;
        }
        break;
    }
    case CM_FOCUSCHANGED: {
        auto* focused = reinterpret_cast<TControl*>(Message.LParam);
        // When focus moves to a button only that button is active; focus on any other control
        // makes the Default button active again.
        const bool active = dynamic_cast<TButton*>(focused) ? focused == this : default_;
        if (active != active_) {
            active_ = active;
            Invalidate();
        }
        break;
    }
    default:
        break;
    }
    TButtonControl::WndProc(Message);
}

// ---- TCustomCheckBox ------------------------------------------------------------------

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::SetAlignment(TAlignment Value) {
    if (alignment_ == Value)
        return;
    alignment_ = Value;
    NotifyOptions();
    Invalidate();
}

void TCustomCheckBox::SetAllowGrayed(bool Value) {
    if (allowGrayed_ == Value)
        return;
    allowGrayed_ = Value;
    NotifyOptions();
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
    if (state_ == Value)
        return;
    state_ = Value;
    NotifyState();
    Invalidate();
    // Click runs on every state change, from the user or from code, except while clicks are
    // disabled or during loading.
    if (!ClicksDisabled() && !InLoading())
        Click();
}

void TCustomCheckBox::Toggle() {
    switch (state_) {
    case cbUnchecked:
        // Unchecked goes to Grayed only with AllowGrayed, so the cycle is unchecked, grayed,
        // checked.
        SetState(allowGrayed_ ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

// ---- TRadioButton -----------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
    // Only the checked button of a group is a tab stop; SetChecked keeps TabStop equal to Checked.
    SetTabStop(false);
    SetBounds(0, 0, 113, 17);
}

void TRadioButton::SetAlignment(TAlignment Value) {
    if (alignment_ == Value)
        return;
    alignment_ = Value;
    NotifyOptions();
    Invalidate();
}

void TRadioButton::SetChecked(bool Value) {
    if (checked_ == Value)
        return;
    checked_ = Value;
    SetTabStop(Value);
    NotifyState();
    Invalidate();
    if (!Value)
        return;
    // Checking unchecks every other radio button with the same parent. Unchecking returns before
    // Click, so only the newly checked button clicks.
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* sibling = dynamic_cast<TRadioButton*>(parent->Controls(i));
                sibling && sibling != this)
                sibling->SetChecked(false);
    if (!ClicksDisabled() && !InLoading())
        Click();
}

void TRadioButton::DoEnter() {
    TButtonControl::DoEnter();
    // Arrow keys move among the buttons of a group and check the one they reach.
    if (!checked_)
        for (const Word key : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN})
            if (GetKeyState(key) < 0) {
                // GetKeyState below zero means the key is down, so focus that arrives by an arrow
                // key checks this button.
                ButtonClicked();
                break;
            }
}

// ---- TCustomGroupBox --------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::AdjustClientRect(TRect& Rect) const {
    // Child controls sit below the caption: the top drops by one text line, then each side loses 1
    // pixel, 2 with Ctl3D.
    const Owned<TCanvas> canvas = MeasuringCanvas(*this);
    Rect.Top += canvas->TextHeight("0");
    Rect = InflateRect(Rect, -1, -1);
    if (Ctl3D())
        Rect = InflateRect(Rect, -1, -1);
}

void TCustomGroupBox::Paint() {
    TCanvas& canvas = *Canvas();
    const int h = canvas.TextHeight("0");
    // The frame starts half a text line down so the caption sits across its top edge. With Ctl3D a
    // highlight frame is drawn one pixel down and right and a shadow frame over it.
    TRect r = Rect(0, h / 2 - 1, Width(), Height());
    if (Ctl3D()) {
        ++r.Left;
        ++r.Top;
        canvas.Brush()->SetColor(clBtnHighlight);
        canvas.FrameRect(r);
        r = OffsetRect(r, -1, -1);
        canvas.Brush()->SetColor(clBtnShadow);
    } else
        canvas.Brush()->SetColor(clWindowFrame);
    canvas.FrameRect(r);
    if (Caption().empty())
        return;
    // The caption box starts at x 8, is measured first, then drawn with the brush set to the
    // control's colour.
    TRect text = Rect(8, 0, 0, h);
    canvas.DrawText(Caption(), text, DT_SINGLELINE | DT_CALCRECT);
    canvas.Brush()->SetColor(Color());
    canvas.DrawText(Caption(), text, DT_SINGLELINE);
}

void TCustomGroupBox::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case CM_TEXTCHANGED:
        Invalidate();
        break;
    case CM_FONTCHANGED:
        Invalidate();
        // A new font changes the caption height that AdjustClientRect uses, so children are
        // realigned.
        Realign();
        break;
    default:
        break;
    }
    TCustomControl::WndProc(Message);
}

// ---- TListBoxStrings ----------------------------------------------------------------------

void TListBoxStrings::CheckIndex(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(entries_.size()))
        IndexError(Index);
}

TListBoxStrings::Entry& TListBoxStrings::At(int Index) {
    CheckIndex(Index);
    return entries_[static_cast<std::size_t>(Index)];
}

const TListBoxStrings::Entry& TListBoxStrings::At(int Index) const {
    CheckIndex(Index);
    return entries_[static_cast<std::size_t>(Index)];
}

AnsiString TListBoxStrings::Get(int Index) const {
    return At(Index).Text;
}

int TListBoxStrings::GetCount() const {
    return static_cast<int>(entries_.size());
}

TObject* TListBoxStrings::GetObject(int Index) const {
    return At(Index).Object;
}

void TListBoxStrings::Put(int Index, const AnsiString& S) {
    At(Index).Text = S;
    Changed();
}

void TListBoxStrings::PutObject(int Index, TObject* AObject) {
    // Setting an object does not run Changed.
    At(Index).Object = AObject;
}

int TListBoxStrings::SortedPosition(std::string_view S) const {
    // upper_bound puts a new string after any equal ones, so equal items keep the order they were
    // added in; e.g. items A, B, B: a new "B" goes to 3.
    const auto it = std::upper_bound(
        entries_.begin(), entries_.end(), S,
        [this](std::string_view s, const Entry& e) { return CompareStrings(s, e.Text) < 0; });
    return static_cast<int>(it - entries_.begin());
}

int TListBoxStrings::Add(const AnsiString& S) {
    return AddObject(S, nullptr);
}

int TListBoxStrings::AddObject(const AnsiString& S, TObject* AObject) {
    // With Sorted the index depends on the text; the returned index is where the item landed.
    const int index = sorted_ ? SortedPosition(S) : GetCount();
    Entry e;
    e.Text = S;
    e.Object = AObject;
    InsertEntry(index, std::move(e));
    return index;
}

void TListBoxStrings::Insert(int Index, const AnsiString& S) {
    // Insert puts the item at Index whether or not the list is sorted.
    if (Index < 0 || Index > GetCount())
        IndexError(Index);
    Entry e;
    e.Text = S;
    InsertEntry(Index, std::move(e));
}

void TListBoxStrings::InsertEntry(int Index, Entry E) {
    entries_.insert(entries_.begin() + Index, std::move(E));
    // The observer shifts its indices before Changed, so the peer refresh sees the adjusted
    // selection.
    observer_->ItemInserted(Index);
    Changed();
}

void TListBoxStrings::Delete(int Index) {
    CheckIndex(Index);
    entries_.erase(entries_.begin() + Index);
    observer_->ItemDeleted(Index);
    Changed();
}

void TListBoxStrings::Clear() {
    entries_.clear();
    observer_->ItemsCleared();
    Changed();
}

void TListBoxStrings::Reorder(const std::vector<int>& Order) {
    // Order[k] is the old index of the item that goes to k.
    std::vector<Entry> moved;
    moved.reserve(entries_.size());
    std::vector<int> newIndex(entries_.size());
    for (std::size_t k = 0; k < Order.size(); ++k) {
        moved.push_back(std::move(entries_[static_cast<std::size_t>(Order[k])]));
        // newIndex maps each old index to its new one, which the observer uses to follow its
        // selection; e.g. Order {2, 0, 1} gives newIndex {1, 2, 0}. Order must list every old
        // index once.
        newIndex[static_cast<std::size_t>(Order[k])] = static_cast<int>(k);
    }
    entries_ = std::move(moved);
    observer_->ItemsReordered(newIndex);
    Changed();
}

void TListBoxStrings::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::vector<int> order(entries_.size());
    std::iota(order.begin(), order.end(), 0);
    std::swap(order[static_cast<std::size_t>(Index1)], order[static_cast<std::size_t>(Index2)]);
    Reorder(order);
}

void TListBoxStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    std::vector<int> order(entries_.size());
    std::iota(order.begin(), order.end(), 0);
    // Takes CurIndex out of the identity order and puts it back at NewIndex; e.g. 4 items, Move(0,
    // 2) gives order {1, 2, 0, 3}.
    order.erase(order.begin() + CurIndex);
    order.insert(order.begin() + NewIndex, CurIndex);
    Reorder(order);
}

void TListBoxStrings::SetSorted(bool Value) {
    if (sorted_ == Value)
        return;
    sorted_ = Value;
    // Turning sorting off keeps the current order; turning it on sorts the items already present
    // with a stable sort, so equal items keep their order.
    if (!Value || entries_.size() < 2)
        return;
    std::vector<int> order(entries_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return CompareStrings(entries_[static_cast<std::size_t>(a)].Text,
                              entries_[static_cast<std::size_t>(b)].Text) < 0;
    });
    Reorder(order);
}

void TListBoxStrings::Changed() {
    // While an update is open, changes are held; SetUpdateState(false) sends one ItemsChanged when
    // it closes.
    if (UpdateCount() == 0)
        observer_->ItemsChanged();
}

void TListBoxStrings::SetUpdateState(bool Updating) {
    if (!Updating)
        observer_->ItemsChanged();
}

// ---- List peers -----------------------------------------------------------------------

void TListControlPeer::Replay() {
    TWinControlPeer::Replay();
    OptionsChanged();
    ItemsChanged();
    SelectionChanged();
    DroppedDownChanged();
}

void TListControlPeer::FeedItemClick(int Index, TShiftState Shift) {
    // A peer's item click is replayed as a left press and release one pixel inside the item, so
    // the control's own mouse handling selects it and runs its events.
    if (auto* list = dynamic_cast<TCustomListBox*>(&Control())) {
        const TRect r = list->ItemRect(Index);
        WPARAM keys = 0;
        if (Shift.Contains(ssShift))
            keys |= MK_SHIFT;
        if (Shift.Contains(ssCtrl))
            keys |= MK_CONTROL;
        list->Perform(WM_LBUTTONDOWN, keys | MK_LBUTTON, MakeLParam(r.Left + 1, r.Top + 1));
        list->Perform(WM_LBUTTONUP, keys, MakeLParam(r.Left + 1, r.Top + 1));
    } else if (auto* combo = dynamic_cast<TCustomComboBox*>(&Control())) {
        if (Index >= 0 && Index < combo->Items()->Count() && Index != combo->ItemIndex()) {
            combo->SetDroppedDown(true);
            // For a combo the list is opened first and the click aimed below the control at the
            // item's top edge, the sum of the heights above it; clicking the current item or an
            // index out of range does nothing.
            int y = combo->Height();
            for (int i = 0; i < Index; ++i)
                y += combo->ItemHeightOf(i);
            combo->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, y));
            combo->Perform(WM_LBUTTONUP, 0, MakeLParam(1, y));
        }
    }
}

// ---- TCustomComboBox --------------------------------------------------------------------

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner), items_(New<TListBoxStrings>(static_cast<TItemsObserver*>(this))),
      canvas_(New<TCanvas>()) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 145, 21);
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::SetItems(TStrings* Value) {
    items_->Assign(Value);
}

void TCustomComboBox::ApplyItemText() {
    const AnsiString text = itemIndex_ >= 0 ? ItemText(itemIndex_) : AnsiString();
    // settingText_ is raised around the base SetText and lowered even when it throws. Afterwards
    // the anchor is 0 and the caret at the end, so the whole item text is selected.
    settingText_ = true;
    try {
        TWinControl::SetText(text);
    } catch (...) {
        settingText_ = false;
        throw;
    }
    settingText_ = false;
    anchor_ = 0;
    caret_ = static_cast<int>(text.size());
}

void TCustomComboBox::Loaded() {
    TWinControl::Loaded();
    // An ItemIndex read during loading was stored and is applied here, after loading, then
    // forgotten.
    if (loadedItemIndex_ >= 0)
        SetItemIndex(loadedItemIndex_);
    loadedItemIndex_ = -1;
}

void TCustomComboBox::SetItemIndex(int Value) {
    if (InLoading())
        loadedItemIndex_ = Value;
    // Out-of-range values become -1 (no selection).
    if (Value < -1 || Value >= items_->Count())
        Value = -1;
    // It returns early only when the index and the shown text already agree, so setting the
    // current index again restores text the user has edited.
    if (Value == itemIndex_ && (Value < 0 || Text() == ItemText(Value)))
        return;
    itemIndex_ = Value;
    ApplyItemText();
    NotifySelection();
    Invalidate();
}

void TCustomComboBox::SetText(const AnsiString& Value) {
    const int index = IndexOfItemText(Value);
    // Without an edit the text can only choose an item: text matching no item clears the
    // selection.
    if (!HasEdit()) {
        SetItemIndex(index);
        return;
    }
    // With an edit the text is stored case-converted and ItemIndex becomes the matching item or
    // -1, with the caret at 0.
    itemIndex_ = index;
    settingText_ = true;
    try {
        TWinControl::SetText(detail::ConvertCase(Value, charCase_));
    } catch (...) {
        settingText_ = false;
        throw;
    }
    settingText_ = false;
    anchor_ = caret_ = 0;
    pendingLead_ = 0;
    NotifySelection();
    Invalidate();
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
    if (style_ == Value)
        return;
    style_ = Value;
    // A style without an edit cannot show free text, so the selected item's text (empty with none)
    // replaces it.
    if (!HasEdit() && (itemIndex_ < 0 || Text() != ItemText(itemIndex_)))
        ApplyItemText();
    NotifyOptions();
    Invalidate();
}

void TCustomComboBox::SetDropDownCount(int Value) {
    if (dropDownCount_ == Value)
        return;
    dropDownCount_ = Value;
    NotifyOptions();
}

void TCustomComboBox::SetDroppedDown(bool Value) {
    if (droppedDown_ == Value)
        return;
    // OnDropDown runs before the flag is set and OnCloseUp after it is cleared.
    if (Value) {
        DropDown();
        droppedDown_ = true;
    } else {
        droppedDown_ = false;
        CloseUp();
    }
    if (auto* peer = PeerOf<TListControlPeer>(*this))
        peer->DroppedDownChanged();
    Invalidate();
}

void TCustomComboBox::SetSorted(bool Value) {
    items_->SetSorted(Value);
    NotifyOptions();
}

void TCustomComboBox::SetMaxLength(int Value) {
    maxLength_ = std::max(Value, 0);
    NotifyOptions();
}

void TCustomComboBox::SetCharCase(TEditCharCase Value) {
    if (charCase_ == Value)
        return;
    charCase_ = Value;
    NotifyOptions();
}

void TCustomComboBox::SetItemHeight(int Value) {
    // Non-positive heights are ignored.
    if (Value <= 0 || itemHeight_ == Value)
        return;
    itemHeight_ = Value;
    NotifyOptions();
    Invalidate();
}

int TCustomComboBox::ItemHeightOf(int Index) {
    int h = itemHeight_;
    // Only csOwnerDrawVariable asks OnMeasureItem per item; other styles use ItemHeight for all
    // items.
    if (style_ == csOwnerDrawVariable)
        MeasureItem(Index, h);
    return h;
}

int TCustomComboBox::SelStart() const {
    return std::min(anchor_, caret_);
}

void TCustomComboBox::SetSelStart(int Value) {
    anchor_ = caret_ = detail::SnapCharPos(Text(), Value);
    NotifySelection();
}

int TCustomComboBox::SelLength() const {
    return std::abs(caret_ - anchor_);
}

void TCustomComboBox::SetSelLength(int Value) {
    const int start = SelStart();
    anchor_ = start;
    // Unlike the edit, an end inside a multi-byte character is snapped back to that character's
    // start.
    caret_ = detail::SnapCharPos(
        Text(), std::clamp(start + std::max(Value, 0), start, static_cast<int>(Text().size())));
    NotifySelection();
}

AnsiString TCustomComboBox::SelText() const {
    return Text().substr(static_cast<std::size_t>(SelStart()),
                         static_cast<std::size_t>(SelLength()));
}

void TCustomComboBox::SelectAll() {
    anchor_ = 0;
    caret_ = static_cast<int>(Text().size());
    NotifySelection();
}

void TCustomComboBox::Clear() {
    items_->Clear();
    SetText({});
}

void TCustomComboBox::Change() {
    CallEvent(OnChange, this);
}

void TCustomComboBox::Select() {
    // An assigned OnSelect replaces OnChange for a selection; otherwise OnChange runs.
    if (OnSelect)
        OnSelect(this);
    else
        Change();
}

void TCustomComboBox::DropDown() {
    CallEvent(OnDropDown, this);
}

void TCustomComboBox::CloseUp() {
    CallEvent(OnCloseUp, this);
}

void TCustomComboBox::MeasureItem(int Index, int& Height) {
    CallEvent(OnMeasureItem, this, Index, Height);
}

void TCustomComboBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
    // Owner-draw with a handler leaves all painting to it; otherwise the rect is filled and the
    // item text drawn 2 pixels in.
    if (OwnerDraw() && OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    canvas_->FillRect(Rect);
    if (Index >= 0 && Index < items_->Count())
        canvas_->TextOut(Rect.Left + 2, Rect.Top, ItemText(Index));
}

AnsiString TCustomComboBox::ItemText(int Index) const {
    return items_->Strings(Index);
}

int TCustomComboBox::IndexOfItemText(std::string_view Text) const {
    return items_->IndexOf(Text);
}

void TCustomComboBox::UserSelect(int Index) {
    // Choosing the current item does nothing; otherwise the text follows the item, then Click and
    // Select run.
    if (Index < 0 || Index >= items_->Count() || Index == itemIndex_)
        return;
    itemIndex_ = Index;
    ApplyItemText();
    NotifySelection();
    Invalidate();
    Click();
    Select();
}

void TCustomComboBox::EditText(const AnsiString& Value, int Caret) {
    // Unlike SetText it keeps the caret where the edit put it and always runs Change.
    anchor_ = caret_ = detail::SnapCharPos(Value, Caret);
    // What the user types selects the item of that text, or none.
    itemIndex_ = IndexOfItemText(Value);
    settingText_ = true;
    try {
        TWinControl::SetText(Value);
    } catch (...) {
        settingText_ = false;
        throw;
    }
    settingText_ = false;
    NotifySelection();
    Change();
}

void TCustomComboBox::TypeInEdit(std::string_view Char) {
    const AnsiString& text = Text();
    const int start = SelStart();
    const int length = SelLength();
    AnsiString insert = detail::ConvertCase(Char, charCase_);
    if (maxLength_ > 0) {
        const int room = std::max(0, maxLength_ - (static_cast<int>(text.size()) - length));
        // Room follows the edit's rule, MaxLength minus the text left after removing the
        // selection. An empty Char (Backspace or Delete over a selection) passes this check and
        // just removes the selection.
        insert = CutBytes(insert, static_cast<std::size_t>(room));
        if (insert.empty() && !Char.empty())
            return;
    }
    if (insert.empty() && length == 0)
        return;
    AnsiString result = text.substr(0, static_cast<std::size_t>(start)) + insert +
                        text.substr(static_cast<std::size_t>(start + length));
    EditText(result, start + static_cast<int>(insert.size()));
}

void TCustomComboBox::SearchItem(char Key) {
    const int count = items_->Count();
    for (int k = 1; k <= count; ++k) {
        // Starts at the item after the current one and wraps round, matching the first byte
        // ignoring ASCII case; e.g. 5 items with index 3 tries 4, 0, 1, 2, 3, and with no
        // selection (-1) it starts at 0.
        const int i = (itemIndex_ + k + count) % count;
        const AnsiString s = ItemText(i);
        if (!s.empty() && UpperAscii(s[0]) == UpperAscii(Key)) {
            UserSelect(i);
            return;
        }
    }
}

void TCustomComboBox::DefaultKeyPress(char Key) {
    const auto code = static_cast<unsigned char>(Key);
    // A style without an edit uses typed characters only to search the items.
    if (!HasEdit()) {
        if (code >= 32)
            SearchItem(Key);
        return;
    }
    if (pendingLead_ != 0) {
        const char pair[2] = {pendingLead_, Key};
        pendingLead_ = 0;
        if (IsLeadByteAt(std::string_view(pair, 2), 0)) {
            TypeInEdit(std::string_view(pair, 2));
            return;
        }
    }
    if (detail::IsLeadByte(Key)) {
        pendingLead_ = Key;
        return;
    }
    if (code == 8) {
        if (SelLength() > 0)
            TypeInEdit({});
        else if (caret_ > 0) {
            const int from = detail::PrevCharPos(Text(), caret_);
            AnsiString text = Text();
            text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(caret_ - from));
            EditText(text, from);
        }
    } else if (code >= 32)
        TypeInEdit(std::string_view(&Key, 1));
}

void TCustomComboBox::DefaultKeyDown(Word Key, TShiftState Shift) {
    // F4 or Alt with Up or Down opens or closes the list; a simple-style combo never drops down.
    if (Key == VK_F4 || ((Key == VK_DOWN || Key == VK_UP) && Shift.Contains(ssAlt))) {
        if (style_ != csSimple)
            SetDroppedDown(!droppedDown_);
        return;
    }
    if (droppedDown_ && (Key == VK_RETURN || Key == VK_ESCAPE)) {
        SetDroppedDown(false);
        return;
    }
    const int count = items_->Count();
    // Home, End and the page keys move the selection only without an edit or while the list is
    // open; otherwise they fall through to caret movement.
    const bool listKeys = !HasEdit() || droppedDown_;
    // A page is DropDownCount minus one, at least 1; e.g. 8 gives 7.
    const int page = std::max(1, dropDownCount_ - 1);
    // -2 marks no list move, since -1 can come out of itemIndex_ - 1.
    int target = -2;
    switch (Key) {
    case VK_UP:
        target = itemIndex_ < 0 ? 0 : itemIndex_ - 1;
        break;
    case VK_DOWN:
        target = itemIndex_ + 1;
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (!HasEdit())
            target = Key == VK_LEFT ? itemIndex_ - 1 : itemIndex_ + 1;
        break;
    case VK_HOME:
        if (listKeys)
            target = 0;
        break;
    case VK_END:
        if (listKeys)
            target = count - 1;
        break;
    case VK_PRIOR:
        if (listKeys)
            target = itemIndex_ - page;
        break;
    case VK_NEXT:
        if (listKeys)
            target = itemIndex_ + page;
        break;
    default:
        break;
    }
    if (target != -2) {
        // The target is clamped, so Up on the first item selects it again, which UserSelect
        // ignores.
        if (count > 0)
            UserSelect(std::clamp(target, 0, count - 1));
        return;
    }
    if (!HasEdit())
        return;
    // The edit part: caret keys and Delete.
    const std::string_view text = Text();
    const bool extend = Shift.Contains(ssShift);
    switch (Key) {
    case VK_LEFT:
        caret_ = detail::PrevCharPos(text, caret_);
        break;
    case VK_RIGHT:
        caret_ = detail::NextCharPos(text, caret_);
        break;
    case VK_HOME:
        caret_ = 0;
        break;
    case VK_END:
        caret_ = static_cast<int>(text.size());
        break;
    case VK_DELETE:
        // Delete removes the selection or the next whole character and returns, because EditText
        // has already reported the caret.
        if (SelLength() > 0)
            TypeInEdit({});
        else if (caret_ < static_cast<int>(text.size())) {
            const int to = detail::NextCharPos(text, caret_);
            AnsiString t(text);
            t.erase(static_cast<std::size_t>(caret_), static_cast<std::size_t>(to - caret_));
            EditText(t, caret_);
        }
        return;
    default:
        return;
    }
    // Without Shift the selection collapses onto the moved caret.
    if (!extend)
        anchor_ = caret_;
    NotifySelection();
}

LRESULT TCustomComboBox::DialogCode() const {
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

int TCustomComboBox::ItemAtListY(int Y) {
    const int count = items_->Count();
    int y = 0;
    // Only the first DropDownCount items (at least one) are hit-tested, counted from the first
    // item.
    for (int i = 0; i < count && i < std::max(dropDownCount_, 1); ++i) {
        const int h = ItemHeightOf(i);
        if (Y >= y && Y < y + h)
            return i;
        y += h;
    }
    return -1;
}

void TCustomComboBox::MouseClick(int X, int Y) {
    // A click below the control while open picks the item there and closes the list; a click below
    // any item leaves it open.
    if (droppedDown_ && Y >= Height()) {
        const int index = ItemAtListY(Y - Height());
        if (index >= 0) {
            UserSelect(index);
            SetDroppedDown(false);
        }
        return;
    }
    // A click on the control opens or closes the list; with an edit only the rightmost 17 pixels
    // do.
    if (style_ != csSimple && (!HasEdit() || X >= Width() - 17))
        SetDroppedDown(!droppedDown_);
}

void TCustomComboBox::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!Enabled())
            return;
        pressed_ = true;
        break;
    case WM_LBUTTONUP: {
        if (!Enabled())
            return;
        const int x = LoWordSigned(Message.LParam);
        const int y = HiWordSigned(Message.LParam);
        MouseUp(mbLeft, KeysToShiftState(Message.WParam), x, y);
        // The release clicks only after a press on this control; it is handled here and not passed
        // to the base class.
        if (pressed_)
            MouseClick(x, y);
        pressed_ = false;
        return;
    }
    case CM_WANTSPECIALKEY:
        // While open, Enter and Escape are claimed so DefaultKeyDown can close the list with them.
        if (droppedDown_ && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
            Message.Result = 1;
            return;
        }
        break;
    case CM_EXIT:
        // Leaving the control closes the list.
        SetDroppedDown(false);
        break;
    case CM_ENTER:
        if (HasEdit())
            SelectAll();
        Invalidate();
        break;
    case CM_FONTCHANGED:
    case CM_ENABLEDCHANGED:
        Invalidate();
        break;
    default:
        break;
    }
    TWinControl::WndProc(Message);
}

void TCustomComboBox::PaintItem(int Index, const TRect& Rect, TOwnerDrawState State) {
    TCanvas& canvas = *canvas_;
    PrepareCanvas(canvas, *this);
    HighlightFor(canvas, State);
    if (Index >= 0 && Index < items_->Count())
        DrawItem(Index, Rect, State);
    else
        canvas.FillRect(Rect);
    if (State.Contains(odFocused))
        canvas.FocusRect(Rect);
}

void TCustomComboBox::PaintControl() {
    if (OwnerDraw()) {
        // Owner-draw styles paint the current item into the edit area, inset 3 pixels with 20 kept
        // at the right, shown selected only while focused and closed.
        TOwnerDrawState state{odComboBoxEdit};
        if (Focused() && !droppedDown_)
            state = state + TOwnerDrawState{odSelected, odFocused};
        if (!Enabled())
            state.Include(odDisabled);
        PaintItem(itemIndex_,
                  Rect(3, 3, std::max(3, ClientWidth() - 20), std::max(3, ClientHeight() - 3)),
                  state);
    }
    if (!droppedDown_)
        return;
    // The open list, just below the control.
    int y = Height();
    // The open list is painted just below the control, at most DropDownCount items from the first.
    const int shown = std::min(items_->Count(), std::max(dropDownCount_, 1));
    for (int i = 0; i < shown; ++i) {
        const int h = ItemHeightOf(i);
        TOwnerDrawState state;
        if (i == itemIndex_)
            state = state + TOwnerDrawState{odSelected, odFocused};
        PaintItem(i, Rect(0, y, Width(), y + h), state);
        y += h;
    }
}

void TCustomComboBox::ItemInserted(int Index) {
    // An insert at or before the selection moves it down one; e.g. item 2 selected and an insert
    // at 1 make it 3.
    if (itemIndex_ >= Index)
        ++itemIndex_;
}

void TCustomComboBox::ItemDeleted(int Index) {
    // Deleting the selected item clears the selection; a style without an edit then blanks its
    // text, while an edit keeps what it shows.
    if (itemIndex_ == Index) {
        itemIndex_ = -1;
        if (!HasEdit())
            ApplyItemText();
    } else if (itemIndex_ > Index)
        --itemIndex_;
}

void TCustomComboBox::ItemsCleared() {
    // The edit part keeps its text; a list-only style has nothing to show.
    itemIndex_ = -1;
    if (!HasEdit())
        ApplyItemText();
}

void TCustomComboBox::ItemsReordered(const std::vector<int>& NewIndex) {
    // The selected item is followed to its new place through the old-to-new map.
    if (itemIndex_ >= 0)
        itemIndex_ = NewIndex[static_cast<std::size_t>(itemIndex_)];
}

void TCustomComboBox::ItemsChanged() {
    // A style without an edit re-reads the selected item's text, e.g. after Put renamed it.
    if (!HasEdit() && itemIndex_ >= 0 && Text() != ItemText(itemIndex_))
        ApplyItemText();
    if (auto* peer = PeerOf<TListControlPeer>(*this)) {
        peer->ItemsChanged();
        peer->SelectionChanged();
    }
    Invalidate();
}

void TCustomComboBox::NotifySelection() {
    if (auto* peer = PeerOf<TListControlPeer>(*this))
        peer->SelectionChanged();
}

void TCustomComboBox::NotifyOptions() {
    if (auto* peer = PeerOf<TListControlPeer>(*this))
        peer->OptionsChanged();
}

// ---- TCustomListBox ---------------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), items_(New<TListBoxStrings>(static_cast<TItemsObserver*>(this))),
      canvas_(New<TCanvas>()) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 97);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::SetItems(TStrings* Value) {
    items_->Assign(Value);
}

void TCustomListBox::CheckIndex(int Index) const {
    // Throws EListError naming the bad index.
    if (Index < 0 || Index >= items_->Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

int TCustomListBox::ItemIndex() const {
    return itemIndex_;
}

void TCustomListBox::Loaded() {
    TWinControl::Loaded();
    // An ItemIndex read during loading is applied here, after loading, then forgotten.
    if (loadedItemIndex_ >= 0)
        SetItemIndex(loadedItemIndex_);
    loadedItemIndex_ = -1;
}

void TCustomListBox::SetItemIndex(int Value) {
    if (InLoading())
        loadedItemIndex_ = Value;
    if (Value < -1 || Value >= items_->Count())
        Value = -1;
    // In multi-select a valid index also marks its item selected and always goes on, even when
    // unchanged; otherwise setting the current index does nothing. The Shift anchor moves with the
    // index and the item is scrolled into view.
    if (multiSelect_ && Value >= 0)
        items_->At(Value).Selected = true;
    else if (Value == itemIndex_)
        return;
    itemIndex_ = Value;
    anchor_ = Value;
    if (Value >= 0)
        ScrollIntoView(Value);
    Invalidate();
    NotifySelection();
}

void TCustomListBox::SetMultiSelect(bool Value) {
    if (multiSelect_ == Value)
        return;
    multiSelect_ = Value;
    // Turning multi-select on marks the focused item selected.
    if (Value) {
        if (itemIndex_ >= 0)
            items_->At(itemIndex_).Selected = true;
    } else {
        // Turning it off drops the item index if its item was not selected, then clears every
        // flag.
        if (itemIndex_ >= 0 && !items_->At(itemIndex_).Selected)
            itemIndex_ = -1;
        for (int i = 0; i < items_->Count(); ++i)
            items_->At(i).Selected = false;
    }
    NotifyOptions();
    NotifySelection();
    Invalidate();
}

bool TCustomListBox::Selected(int Index) const {
    CheckIndex(Index);
    // In single-select only the item index counts as selected.
    return multiSelect_ ? items_->At(Index).Selected : Index == itemIndex_;
}

void TCustomListBox::SetSelected(int Index, bool Value) {
    CheckIndex(Index);
    if (!multiSelect_) {
        if (Value)
            SetItemIndex(Index);
        else if (Index == itemIndex_)
            SetItemIndex(-1);
        return;
    }
    if (items_->At(Index).Selected == Value)
        return;
    items_->At(Index).Selected = Value;
    Invalidate();
    NotifySelection();
}

int TCustomListBox::SelCount() const {
    // Single select has no count and answers -1.
    if (!multiSelect_)
        return -1;
    int n = 0;
    for (int i = 0; i < items_->Count(); ++i)
        n += items_->At(i).Selected ? 1 : 0;
    return n;
}

void TCustomListBox::ClearSelection() {
    if (!multiSelect_) {
        SetItemIndex(-1);
        return;
    }
    for (int i = 0; i < items_->Count(); ++i)
        items_->At(i).Selected = false;
    Invalidate();
    NotifySelection();
}

void TCustomListBox::SelectAll() {
    if (!multiSelect_)
        return;
    for (int i = 0; i < items_->Count(); ++i)
        items_->At(i).Selected = true;
    Invalidate();
    NotifySelection();
}

void TCustomListBox::DeleteSelected() {
    if (!multiSelect_) {
        if (itemIndex_ >= 0)
            items_->Delete(itemIndex_);
        return;
    }
    // Deleting from the end keeps the indices still to visit valid; the deletions run inside a
    // TUpdating scope on the items.
    const TUpdating update(*items_);
    for (int i = items_->Count() - 1; i >= 0; --i)
        if (items_->At(i).Selected)
            items_->Delete(i);
}

void TCustomListBox::SetSorted(bool Value) {
    items_->SetSorted(Value);
    NotifyOptions();
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
    if (style_ == Value)
        return;
    style_ = Value;
    NotifyOptions();
    Invalidate();
}

void TCustomListBox::SetItemHeight(int Value) {
    if (Value <= 0 || itemHeight_ == Value)
        return;
    itemHeight_ = Value;
    NotifyOptions();
    Invalidate();
}

int TCustomListBox::ItemHeightOf(int Index) {
    int h = itemHeight_;
    if (style_ == lbOwnerDrawVariable && Index >= 0 && Index < items_->Count())
        MeasureItem(Index, h);
    // At least 1, so the loops that walk item heights always move down.
    return std::max(h, 1);
}

void TCustomListBox::SetTopIndex(int Value) {
    // TopIndex stays within 0..Count-1, 0 for an empty list.
    Value = std::clamp(Value, 0, std::max(0, items_->Count() - 1));
    if (topIndex_ == Value)
        return;
    topIndex_ = Value;
    Invalidate();
    NotifySelection();
}

int TCustomListBox::VisibleCount() {
    int y = 0;
    int n = 0;
    // Counts the items from topIndex_ that fit wholly in the client height, at least 1; e.g.
    // height 50 and items 16 high give 3.
    for (int i = topIndex_; i < items_->Count(); ++i) {
        y += ItemHeightOf(i);
        if (y > ClientHeight())
            break;
        ++n;
    }
    // An empty list estimates from ItemHeight.
    if (n == 0 && items_->Count() == 0)
        n = std::max(1, ClientHeight() / itemHeight_);
    return std::max(n, 1);
}

void TCustomListBox::ScrollIntoView(int Index) {
    if (Index < 0)
        return;
    // An item above the top becomes the top at once.
    if (Index < topIndex_) {
        topIndex_ = Index;
        return;
    }
    // For an item below, the top moves down one item at a time until it fits, since items can
    // differ in height.
    while (Index >= topIndex_ + VisibleCount() && topIndex_ < Index)
        ++topIndex_;
}

int TCustomListBox::ItemAtPos(TPoint Pos, bool Existing) {
    const int count = items_->Count();
    // Points left, right or above the client area hit nothing.
    if (Pos.X < 0 || Pos.X >= ClientWidth() || Pos.Y < 0)
        return -1;
    int y = 0;
    for (int i = topIndex_; i < count; ++i) {
        const int h = ItemHeightOf(i);
        if (Pos.Y < y + h)
            return i;
        y += h;
    }
    // A point below the last item gives -1 when Existing, otherwise Count.
    return Existing ? -1 : count;
}

TRect TCustomListBox::ItemRect(int Index) {
    if (Index < 0 || Index >= items_->Count())
        return {};
    int y = 0;
    // Y is measured from topIndex_; items above the top get negative coordinates.
    for (int i = topIndex_; i < Index; ++i)
        y += ItemHeightOf(i);
    for (int i = Index; i < topIndex_; ++i)
        y -= ItemHeightOf(i);
    return Rect(0, y, ClientWidth(), y + ItemHeightOf(Index));
}

void TCustomListBox::UserMoveTo(int Index, TSelectMode Mode) {
    const int count = items_->Count();
    if (Index < 0 || Index >= count)
        return;
    // Replace selects only Index; Extend selects from the anchor (or Index when there is none) to
    // Index and keeps the anchor; Toggle flips one item and moves the anchor; CaretOnly moves only
    // the focus. Click runs only if the index or a flag changed.
    bool changed = Index != itemIndex_;
    if (multiSelect_) {
        auto setFlag = [&](int i, bool v) {
            bool& flag = items_->At(i).Selected;
            if (flag != v) {
                flag = v;
                changed = true;
            }
        };
        switch (Mode) {
        case TSelectMode::Replace:
            for (int i = 0; i < count; ++i)
                setFlag(i, i == Index);
            anchor_ = Index;
            break;
        case TSelectMode::Extend: {
            // E.g. anchor 2 and Index 5 select items 2..5 and clear the rest.
            const int from = std::min(anchor_ < 0 ? Index : anchor_, Index);
            const int to = std::max(anchor_ < 0 ? Index : anchor_, Index);
            for (int i = 0; i < count; ++i)
                setFlag(i, i >= from && i <= to);
            break;
        }
        case TSelectMode::Toggle:
            setFlag(Index, !items_->At(Index).Selected);
            anchor_ = Index;
            break;
        case TSelectMode::CaretOnly:
            break;
        }
    } else
        anchor_ = Index;
    itemIndex_ = Index;
    ScrollIntoView(Index);
    Invalidate();
    NotifySelection();
    if (changed)
        Click();
}

void TCustomListBox::SearchItem(char Key) {
    const int count = items_->Count();
    for (int k = 1; k <= count; ++k) {
        const int i = (itemIndex_ + k + count) % count;
        const AnsiString& s = items_->At(i).Text;
        if (!s.empty() && UpperAscii(s[0]) == UpperAscii(Key)) {
            UserMoveTo(i, TSelectMode::Replace);
            return;
        }
    }
}

void TCustomListBox::DefaultKeyDown(Word Key, TShiftState Shift) {
    const int count = items_->Count();
    if (count == 0)
        return;
    const int current = itemIndex_;
    const int page = std::max(1, VisibleCount() - 1);
    int target = -1;
    switch (Key) {
    case VK_UP:
    case VK_LEFT:
        target = current < 0 ? 0 : current - 1;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        target = current + 1;
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = count - 1;
        break;
    case VK_PRIOR:
        target = current - page;
        break;
    case VK_NEXT:
        // With no item focused, Page Down goes to the page size as an index.
        target = current < 0 ? page : current + page;
        break;
    default:
        return;
    }
    TSelectMode mode = TSelectMode::Replace;
    // In multi-select without ExtendedSelect, or with Ctrl, keys move only the focus; Shift with
    // ExtendedSelect extends from the anchor.
    if (multiSelect_) {
        if (!extendedSelect_ || Shift.Contains(ssCtrl))
            mode = TSelectMode::CaretOnly;
        else if (Shift.Contains(ssShift))
            mode = TSelectMode::Extend;
    }
    UserMoveTo(std::clamp(target, 0, count - 1), mode);
}

void TCustomListBox::DefaultKeyPress(char Key) {
    // Space toggles the focused item in multi-select; only characters above space search, so Space
    // never searches.
    if (Key == ' ' && multiSelect_) {
        if (itemIndex_ >= 0)
            UserMoveTo(itemIndex_, TSelectMode::Toggle);
        return;
    }
    if (static_cast<unsigned char>(Key) > 32)
        SearchItem(Key);
}

LRESULT TCustomListBox::DialogCode() const {
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TWinControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    const int index = ItemAtPos({X, Y}, true);
    if (index < 0)
        return;
    TSelectMode mode = TSelectMode::Replace;
    // A plain click in multi-select toggles unless ExtendedSelect, where Ctrl toggles and Shift
    // extends; clicks below the last item do nothing.
    if (multiSelect_) {
        if (!extendedSelect_ || Shift.Contains(ssCtrl))
            mode = TSelectMode::Toggle;
        else if (Shift.Contains(ssShift))
            mode = TSelectMode::Extend;
    }
    UserMoveTo(index, mode);
}

void TCustomListBox::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        if (!Enabled())
            return;
        break;
    case WM_LBUTTONUP:
        // A click changes the selection on the way down (OnClick runs there).
        if (Enabled())
            MouseUp(mbLeft, KeysToShiftState(Message.WParam), LoWordSigned(Message.LParam),
                    HiWordSigned(Message.LParam));
        return;
    case CM_FONTCHANGED:
    case CM_ENABLEDCHANGED:
    case CM_ENTER:
    case CM_EXIT:
        Invalidate();
        break;
    default:
        break;
    }
    TWinControl::WndProc(Message);
}

void TCustomListBox::MeasureItem(int Index, int& Height) {
    CallEvent(OnMeasureItem, this, Index, Height);
}

void TCustomListBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
    if (OwnerDraw() && OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    canvas_->FillRect(Rect);
    if (Index < 0 || Index >= items_->Count())
        return;
    TRect r = Rect;
    r.Left += 2;
    canvas_->DrawText(items_->At(Index).Text, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void TCustomListBox::PaintControl() {
    TCanvas& canvas = *canvas_;
    const bool focused = Focused();
    int y = 0;
    for (int i = topIndex_; i < items_->Count() && y < ClientHeight(); ++i) {
        const int h = ItemHeightOf(i);
        const TRect r = Rect(0, y, ClientWidth(), y + h);
        // The canvas is prepared again for each item before HighlightFor may change its colours.
        PrepareCanvas(canvas, *this);
        TOwnerDrawState state;
        if (multiSelect_ ? items_->At(i).Selected : i == itemIndex_)
            state.Include(odSelected);
        if (focused && i == itemIndex_)
            state.Include(odFocused);
        if (!Enabled())
            state.Include(odDisabled);
        HighlightFor(canvas, state);
        DrawItem(i, r, state);
        if (state.Contains(odFocused))
            canvas.FocusRect(r);
        y += h;
    }
}

void TCustomListBox::ItemInserted(int Index) {
    if (itemIndex_ >= Index)
        ++itemIndex_;
    if (anchor_ >= Index)
        ++anchor_;
}

void TCustomListBox::ItemDeleted(int Index) {
    const int count = items_->Count();
    // In multi-select the focus stays at the same position, on the next item or the new last one,
    // e.g. 4 items with 3 focused and deleted leave 2; single select clears it.
    if (itemIndex_ == Index)
        itemIndex_ = multiSelect_ && count > 0 ? std::min(Index, count - 1) : -1;
    else if (itemIndex_ > Index)
        --itemIndex_;
    // An anchor on the deleted item follows the new item index.
    if (anchor_ == Index)
        anchor_ = itemIndex_;
    else if (anchor_ > Index)
        --anchor_;
}

void TCustomListBox::ItemsCleared() {
    // Clearing resets focus, anchor and scroll position to an empty list.
    itemIndex_ = -1;
    anchor_ = -1;
    topIndex_ = 0;
}

void TCustomListBox::ItemsReordered(const std::vector<int>& NewIndex) {
    if (itemIndex_ >= 0)
        itemIndex_ = NewIndex[static_cast<std::size_t>(itemIndex_)];
    if (anchor_ >= 0)
        anchor_ = NewIndex[static_cast<std::size_t>(anchor_)];
}

void TCustomListBox::ItemsChanged() {
    // Keeps the top inside the new item count before the peer and repaint see it.
    topIndex_ = std::clamp(topIndex_, 0, std::max(0, items_->Count() - 1));
    if (auto* peer = PeerOf<TListControlPeer>(*this)) {
        peer->ItemsChanged();
        peer->SelectionChanged();
    }
    Invalidate();
}

void TCustomListBox::NotifySelection() {
    if (auto* peer = PeerOf<TListControlPeer>(*this))
        peer->SelectionChanged();
}

void TCustomListBox::NotifyOptions() {
    if (auto* peer = PeerOf<TListControlPeer>(*this))
        peer->OptionsChanged();
}

// ---- TScrollBar ---------------------------------------------------------------------------

void TScrollBarPeer::Replay() {
    // Position and range are pushed after the base state.
    TWinControlPeer::Replay();
    PositionChanged();
}

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    SetBounds(0, 0, 121, 17);
}

void TScrollBar::SetKind(TScrollBarKind Value) {
    if (kind_ == Value)
        return;
    kind_ = Value;
    // Width and height are swapped so the bar turns with its kind, except while loading.
    if (!InLoading())
        SetBounds(Left(), Top(), Height(), Width());
    if (auto* peer = PeerOf<TScrollBarPeer>(*this))
        peer->PositionChanged();
}

int TScrollBar::MaxPosition() const {
    // With a page the position stops at Max - PageSize + 1, never below Min; e.g. Min 0, Max 100,
    // PageSize 10 give 91.
    return pageSize_ > 0 ? std::max(min_, max_ - pageSize_ + 1) : max_;
}

void TScrollBar::SetPageSize(int Value) {
    // Values above Max or below 0 are ignored; SetParams then clamps the position to the new
    // maximum.
    if (Value == pageSize_ || Value > max_ || Value < 0)
        return;
    pageSize_ = Value;
    SetParams(position_, min_, max_);
    if (auto* peer = PeerOf<TScrollBarPeer>(*this))
        peer->PositionChanged();
}

void TScrollBar::SetParams(int APosition, int AMin, int AMax) {
    // Throws when the range is inverted or shorter than the page.
    if (AMax < AMin || AMax < pageSize_)
        throw EInvalidOperation("Scrollbar property out of range");
    const bool rangeChanged = AMin != min_ || AMax != max_;
    min_ = AMin;
    max_ = AMax;
    APosition = std::clamp(APosition, min_, MaxPosition());
    const bool moved = APosition != position_;
    position_ = APosition;
    // The peer hears of a range or position change; OnChange runs only when the position moved.
    if (rangeChanged || moved)
        if (auto* peer = PeerOf<TScrollBarPeer>(*this))
            peer->PositionChanged();
    if (moved)
        Change();
}

void TScrollBar::Change() {
    CallEvent(OnChange, this);
}

void TScrollBar::Scroll(TScrollCode ScrollCode, int& ScrollPos) {
    CallEvent(OnScroll, this, ScrollCode, ScrollPos);
}

void TScrollBar::ScrollBy(TScrollCode Code, int Target) {
    // The target is clamped before OnScroll, which may change it, and the result goes to
    // SetPosition.
    int pos = std::clamp(Target, min_, MaxPosition());
    Scroll(Code, pos);
    SetPosition(pos);
}

void TScrollBar::DefaultKeyDown(Word Key, TShiftState) {
    switch (Key) {
    case VK_UP:
    case VK_LEFT:
        ScrollBy(scLineUp, position_ - smallChange_);
        break;
    case VK_DOWN:
    case VK_RIGHT:
        ScrollBy(scLineDown, position_ + smallChange_);
        break;
    case VK_PRIOR:
        ScrollBy(scPageUp, position_ - largeChange_);
        break;
    case VK_NEXT:
        ScrollBy(scPageDown, position_ + largeChange_);
        break;
    case VK_HOME:
        // Home and End go to the ends of the range, End to the largest position the page allows.
        ScrollBy(scTop, min_);
        break;
    case VK_END:
        ScrollBy(scBottom, MaxPosition());
        break;
    default:
        break;
    }
}

} // namespace kv
