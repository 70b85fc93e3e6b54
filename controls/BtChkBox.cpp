/*
 * Implements the picture check box. The constructor gives each of the three states the program's
 * own picture, and the setters store a value and invalidate, so Paint always redraws from state_,
 * alignment_ and the current state's picture and image count. A mouse click, Space (through
 * DefaultKeyPress) and the caption's accelerator (through WndProc) all end in Toggle, which
 * changes the state only through SetState; only the first two pass through Click and the inherited
 * Click. CaptionRect and DrawGlyph both take one image's width as the picture width divided by the
 * state's image count, so the caption and the picture land on opposite sides.
 */
#include "controls/BtChkBox.h"

#include "controls/CheckImages.h"

#include <algorithm>

using namespace kv;

namespace vorx {

namespace {

// Folds only a to z, so accelerators match without regard to case for ASCII letters; every other
// byte is compared as it is.
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Intersects r with to edge by edge: (-1,3,50,20) clipped to (0,0,97,17) gives (0,3,50,17).
TRect Clipped(const TRect& r, const TRect& to) {
    return Rect(std::max(r.Left, to.Left), std::max(r.Top, to.Top), std::min(r.Right, to.Right),
                std::min(r.Bottom, to.Bottom));
}

} // namespace

KV_IMPLEMENT_CLASS(TBitCheckBox, [](auto& c) {
    using B = TBitCheckBox;
    c.Property("Caption", &B::Caption, &B::SetCaption);
    c.Property("State", &B::State, &B::SetState);
    c.Property("Checked", &B::Checked, &B::SetChecked);
    c.Property("AllowGrayed", &B::AllowGrayed, &B::SetAllowGrayed);
    c.Property("Alignment", &B::Alignment, &B::SetAlignment);
    c.Property("CheckedGlyph", &B::CheckedGlyph, &B::SetCheckedGlyph);
    c.Property("UncheckedGlyph", &B::UncheckedGlyph, &B::SetUncheckedGlyph);
    c.Property("GrayedGlyph", &B::GrayedGlyph, &B::SetGrayedGlyph);
    c.Property("CheckedNumGlyphs", &B::CheckedNumGlyphs, &B::SetCheckedNumGlyphs);
    c.Property("UncheckedNumGlyphs", &B::UncheckedNumGlyphs, &B::SetUncheckedNumGlyphs);
    c.Property("GrayedNumGlyphs", &B::GrayedNumGlyphs, &B::SetGrayedNumGlyphs);
    detail::PublishLook(c, false);
});

// Every state gets a picture here, so glyph() has a bitmap to return before any glyph property is
// set.
TBitCheckBox::TBitCheckBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
    for (TCheckBoxState s : {cbUnchecked, cbChecked, cbGrayed})
        glyphs_[s] = CheckBoxImage(s);
}

TBitCheckBox::~TBitCheckBox() = default;

void TBitCheckBox::SetState(TCheckBoxState Value) {
    // Returning on an equal value spares a repaint; no click event is raised on this path.
    if (Value == state_)
        return;
    state_ = Value;
    Invalidate();
}

void TBitCheckBox::SetAlignment(TAlignment Value) {
    if (Value == alignment_)
        return;
    alignment_ = Value;
    Invalidate();
}

// Value is assigned into the bitmap this control already holds, so the pointer Value is not kept
// in glyphs_. A 26x13 picture sets two images, a 39x13 one asks for three and is clamped to two,
// and a 20x13 one leaves the count as it was.
void TBitCheckBox::SetGlyph(TCheckBoxState State, TBitmap* Value) {
    if (!Value || Value->Empty()) {
        glyphs_[State] = CheckBoxImage(State);
        numGlyphs_[State] = 1;
    } else {
        glyphs_[State]->Assign(Value);
        if (Value->Width() % Value->Height() == 0)
            SetNumGlyphs(State, Value->Width() / Value->Height());
    }
    Invalidate();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState State, int Value) {
    // Only one or two images exist per state: 0 becomes 1 and 3 becomes 2.
    numGlyphs_[State] = std::clamp(Value, 1, 2);
    Invalidate();
}

void TBitCheckBox::Toggle() {
    switch (state_) {
    case cbUnchecked:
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

void TBitCheckBox::Click() {
    // Toggling before the inherited Click lets an OnClick handler read the new state.
    Toggle();
    TCustomControl::Click();
    if (Showing() && CanFocus())
        SetFocus();
}

void TBitCheckBox::SetName(const AnsiString& NewName) {
    // Compared before the rename, since afterwards Name() already returns the new name: a caption
    // equal to the old name follows the rename, while a caption such as "OK" stays.
    const bool follow = Caption() == Name();
    TCustomControl::SetName(NewName);
    if (follow)
        SetCaption(NewName);
}

void TBitCheckBox::DefaultKeyPress(char Key) {
    // Space goes through Click, so the keyboard takes the same path as the mouse, OnClick
    // included.
    if (Key == ' ') {
        Click();
        return;
    }
    TCustomControl::DefaultKeyPress(Key);
}

void TBitCheckBox::DoEnter() {
    // Paint draws the focus rectangle only while Focused(), so entering and leaving need a
    // repaint.
    TCustomControl::DoEnter();
    Invalidate();
}

void TBitCheckBox::DoExit() {
    TCustomControl::DoExit();
    Invalidate();
}

void TBitCheckBox::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGCHAR: {
        // On a matching accelerator the message is answered with Result 1 and returned before the
        // inherited handler; this path toggles without Click, so no OnClick is raised.
        const char accel = detail::AccelChar(Caption());
        if (accel != 0 && UpperAscii(accel) == UpperAscii(static_cast<char>(Message.WParam)) &&
            CanFocus()) {
            SetFocus();
            Toggle();
            Message.Result = 1;
            return;
        }
        break;
    }
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
    case CM_COLORCHANGED:
        // Paint reads the enabled state, font, caption and colour, so a change of any of them
        // needs a repaint.
        Invalidate();
        break;
    default:
        break;
    }
    TCustomControl::WndProc(Message);
}

TRect TBitCheckBox::CaptionRect() {
    TCanvas& canvas = *Canvas();
    canvas.SetFont(Font());
    const int n = numGlyphs_[state_];
    const int iw = glyph(state_)->Width() / n;
    const AnsiString& caption = Caption();
    // Subtracts one ampersand's width when the caption holds any, since the accelerator marker is
    // not drawn; it is subtracted once, however many there are.
    int textWidth = canvas.TextWidth(caption);
    if (caption.find('&') != AnsiString::npos)
        textWidth -= canvas.TextWidth("&");
    // An empty caption is measured as "0" so the rectangle keeps a line's height.
    const int textHeight = canvas.TextHeight(caption.empty() ? AnsiString("0") : caption);
    TRect r;
    // With a 13-pixel image and right justification the caption starts at 17; a ClientHeight of 17
    // and a text height of 13 give Top (17 - 13) / 2 - 2 = 0 and Bottom 16.
    r.Left = alignment_ == taRightJustify ? iw + 4 : 1;
    r.Right = r.Left + textWidth;
    r.Top = (ClientHeight() - textHeight) / 2 - 2;
    r.Bottom = r.Top + textHeight + 3;
    return Clipped(r, ClientRect());
}

void TBitCheckBox::DrawGlyph(TCanvas& canvas) {
    TBitmap* picture = glyph(state_);
    const int n = numGlyphs_[state_];
    const int iw = picture->Width() / n;
    const int x = alignment_ == taRightJustify ? 0 : ClientWidth() - iw;
    const int y = (ClientHeight() - picture->Height()) / 2;
    // The second image is used only when disabled and two exist: a 26x13 picture then copies from
    // source (13,0) with a width of 13.
    const int image = !Enabled() && n == 2 ? 1 : 0;
    canvas.BrushCopy(Bounds(x, y, iw, picture->Height()), picture,
                     Bounds(image * iw, 0, iw, picture->Height()), picture->TransparentColor());
}

void TBitCheckBox::Paint() {
    TCanvas& canvas = *Canvas();
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(ClientRect());
    const TRect text = CaptionRect();
    const unsigned flags = DT_SINGLELINE | DT_VCENTER;
    // A clear brush keeps the caption from painting over the background already filled.
    canvas.Brush()->SetStyle(bsClear);
    if (!Enabled()) {
        // With Ctl3D the disabled caption gets a highlight copy one pixel down and right first,
        // then grey text over it.
        if (Ctl3D()) {
            TRect shadow = OffsetRect(text, 1, 1);
            canvas.Font()->SetColor(clBtnHighlight);
            canvas.DrawText(Caption(), shadow, flags);
        }
        canvas.Font()->SetColor(clGrayText);
    }
    TRect r = text;
    canvas.DrawText(Caption(), r, flags);
    if (Focused())
        canvas.FocusRect(Clipped(InflateRect(text, 1, 1), ClientRect()));
    // The brush is reset to the control's colour before BrushCopy, which puts the brush where the
    // picture's transparent colour is.
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Color());
    DrawGlyph(canvas);
}

} // namespace vorx
