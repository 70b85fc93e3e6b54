/*
 * Implements the panel, radio group, splitter, image, bevel, shape and timer controls and
 * registers their published properties. Most setters ignore an unchanged value, then either
 * repaint or, when the client area changes, realign and repaint. The radio group keeps one
 * TGroupButton per string of its Items list, rebuilt whenever the list changes, and receives their
 * clicks. Between mouse down and up the splitter resizes the sibling it touches, and the timer
 * turns a hidden window's WM_TIMER messages into OnTimer events. Frame3D draws the bevelled frames
 * for several of these controls.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/Forms.h"

#include <algorithm>
#include <string>

namespace kv {

KV_IMPLEMENT_CLASS(TCustomPanel);
// Registers the names by which the property system reads and writes a panel's settings.
KV_IMPLEMENT_CLASS(TPanel, [](auto& c) {
    c.Property("Caption", &TPanel::Caption, &TPanel::SetCaption);
    c.Property("Alignment", &TPanel::Alignment, &TPanel::SetAlignment);
    c.Property("BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner);
    c.Property("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter);
    c.Property("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth);
    c.Property("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth);
    c.Property("BorderStyle", &TPanel::BorderStyle, &TPanel::SetBorderStyle);
    c.Property("FullRepaint", &TPanel::FullRepaint, &TPanel::SetFullRepaint);
    c.Property("Locked", &TPanel::Locked, &TPanel::SetLocked);
    detail::PublishLook(c, false);
});

KV_IMPLEMENT_CLASS(TGroupButton);
KV_IMPLEMENT_CLASS(TCustomRadioGroup);
KV_IMPLEMENT_CLASS(TRadioGroup, [](auto& c) {
    c.Property("Caption", &TRadioGroup::Caption, &TRadioGroup::SetCaption);
    c.Property("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns);
    c.Property("Items", &TRadioGroup::Items, &TRadioGroup::SetItems);
    c.Property("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex);
    detail::PublishLook(c, false);
});

KV_IMPLEMENT_CLASS(TSplitter, [](auto& c) {
    c.Property("AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap);
    c.Property("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled);
    c.Property("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize);
    c.Property("ResizeStyle", &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle);
    c.Property("OnCanResize", &TSplitter::OnCanResize);
    c.Property("OnMoved", &TSplitter::OnMoved);
});

KV_IMPLEMENT_CLASS(TImage, [](auto& c) {
    c.Property("Picture", &TImage::Picture, &TImage::SetPicture);
    c.Property("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize);
    c.Property("Center", &TImage::Center, &TImage::SetCenter);
    c.Property("Stretch", &TImage::Stretch, &TImage::SetStretch);
    c.Property("Transparent", &TImage::Transparent, &TImage::SetTransparent);
});

KV_IMPLEMENT_CLASS(TBevel, [](auto& c) {
    c.Property("Shape", &TBevel::Shape, &TBevel::SetShape);
    c.Property("Style", &TBevel::Style, &TBevel::SetStyle);
});

KV_IMPLEMENT_CLASS(TShape, [](auto& c) {
    c.Property("Brush", &TShape::Brush, &TShape::SetBrush);
    c.Property("Pen", &TShape::Pen, &TShape::SetPen);
    c.Property("Shape", &TShape::Shape, &TShape::SetShape);
});

KV_IMPLEMENT_CLASS(TTimer, [](auto& c) {
    c.Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
    c.Property("Interval", &TTimer::Interval, &TTimer::SetInterval);
    c.Property("OnTimer", &TTimer::OnTimer);
});

// Draws Width nested one-pixel frames inward, top and left in TopColor, bottom and right in
// BottomColor, and leaves Rect as the area inside them. Example: Rect (0,0,10,10) with Width 2 is
// drawn from the inclusive (0,0,9,9), shrinks to (2,2,7,7), and returns as (2,2,8,8).
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width) {
    Canvas->Pen()->SetWidth(1);
    --Rect.Bottom;
    --Rect.Right;
    for (; Width > 0; --Width) {
        const TPoint topLeft{Rect.Left, Rect.Top};
        const TPoint topRight{Rect.Right, Rect.Top};
        const TPoint bottomRight{Rect.Right, Rect.Bottom};
        TPoint bottomLeft{Rect.Left, Rect.Bottom};
        Canvas->Pen()->SetColor(TopColor);
        const TPoint upper[] = {bottomLeft, topLeft, topRight};
        Canvas->Polyline(upper);
        Canvas->Pen()->SetColor(BottomColor);
        --bottomLeft.X;
        const TPoint lower[] = {topRight, bottomRight, bottomLeft};
        Canvas->Polyline(lower);
        Rect = InflateRect(Rect, -1, -1);
    }
    ++Rect.Bottom;
    ++Rect.Right;
}

namespace {

// A lowered bevel swaps the colours: shadow above and left, highlight below and right.
void BevelColors(TPanelBevel bevel, TColor& top, TColor& bottom) {
    top = bevel == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = bevel == bvLowered ? clBtnHighlight : clBtnShadow;
}

// Measured on a fresh canvas given the control's font, so no painting canvas is needed.
int TextHeightOf(const TControl& control) {
    auto canvas = New<TCanvas>();
    canvas->SetFont(control.Font());
    return canvas->TextHeight("0");
}

} // namespace

// ---- TCustomPanel -------------------------------------------------------------------

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    // Panels do not take the parent's colour by default; they paint in clBtnFace.
    SetParentColor(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
}

// Used when bevels, border or border style change the client area. Realign lays children out in
// the new area, and Invalidate repaints the frame.
void TCustomPanel::LayoutChanged() {
    Realign();
    Invalidate();
}

// Alignment only moves the caption, so a repaint is enough.
void TCustomPanel::SetAlignment(TAlignment Value) {
    if (alignment_ == Value)
        return;
    alignment_ = Value;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TPanelBevel Value) {
    if (bevelInner_ == Value)
        return;
    bevelInner_ = Value;
    LayoutChanged();
}

void TCustomPanel::SetBevelOuter(TPanelBevel Value) {
    if (bevelOuter_ == Value)
        return;
    bevelOuter_ = Value;
    LayoutChanged();
}

void TCustomPanel::SetBevelWidth(int Value) {
    // A bevel is at least one pixel wide, whatever smaller value is given. The border width below
    // is at least zero.
    Value = std::max(Value, 1);
    if (bevelWidth_ == Value)
        return;
    bevelWidth_ = Value;
    LayoutChanged();
}

void TCustomPanel::SetBorderWidth(int Value) {
    Value = std::max(Value, 0);
    if (borderWidth_ == Value)
        return;
    borderWidth_ = Value;
    LayoutChanged();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
    if (borderStyle_ == Value)
        return;
    borderStyle_ = Value;
    LayoutChanged();
}

// Only a single border takes non-client room: two pixels per side with Ctl3D, one without.
TRect TCustomPanel::NonClientInsets() const {
    if (borderStyle_ != bsSingle)
        return {};
    const int w = Ctl3D() ? 2 : 1;
    return {w, w, w, w};
}

// Shrinks by the border width plus one bevel width for each bevel that is not bvNone. Example:
// BorderWidth 2, BevelWidth 1 and both bevels present move each side in by 4 pixels.
void TCustomPanel::AdjustClientRect(TRect& Rect) const {
    TCustomControl::AdjustClientRect(Rect);
    Rect = InflateRect(Rect, -borderWidth_, -borderWidth_);
    int bevel = 0;
    if (bevelOuter_ != bvNone)
        bevel += bevelWidth_;
    if (bevelInner_ != bvNone)
        bevel += bevelWidth_;
    Rect = InflateRect(Rect, -bevel, -bevel);
}

// Draws from the outside in, each Frame3D shrinking r: outer bevel, border in the panel colour,
// inner bevel. It then fills what is left and draws the caption on one line, centred vertically.
// Example: r from Top 2 to Bottom 39 with a text height of 13 gives a text band from 14 to 27.
void TCustomPanel::Paint() {
    TCanvas& canvas = *Canvas();
    TRect r = ClientRect();
    TColor top, bottom;
    if (bevelOuter_ != bvNone) {
        BevelColors(bevelOuter_, top, bottom);
        Frame3D(&canvas, r, top, bottom, bevelWidth_);
    }
    if (borderWidth_ > 0)
        Frame3D(&canvas, r, Color(), Color(), borderWidth_);
    if (bevelInner_ != bvNone) {
        BevelColors(bevelInner_, top, bottom);
        Frame3D(&canvas, r, top, bottom, bevelWidth_);
    }
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(r);
    if (Caption().empty())
        return;
    canvas.Brush()->SetStyle(bsClear);
    const int h = canvas.TextHeight("W");
    r.Top = (r.Top + r.Bottom - h) / 2;
    r.Bottom = r.Top + h;
    // Left alignment sets no horizontal flag, so the text starts at the left of r.
    unsigned flags = DT_SINGLELINE;
    if (alignment_ == taCenter)
        flags |= DT_CENTER;
    else if (alignment_ == taRightJustify)
        flags |= DT_RIGHT;
    canvas.DrawText(Caption(), r, flags);
}

void TCustomPanel::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    // Text, colour and font all change what Paint draws, so each only repaints. The message then
    // goes on to the base handler.
    case CM_TEXTCHANGED:
    case CM_COLORCHANGED:
        Invalidate();
        break;
    case CM_FONTCHANGED:
        Invalidate();
        break;
    default:
        break;
    }
    TCustomControl::WndProc(Message);
}

// ---- TCustomRadioGroup --------------------------------------------------------------

TGroupButton::TGroupButton(TComponent* AOwner) : TRadioButton(AOwner) {}

// Inside a radio group the click goes to the group, which tracks the selection. Elsewhere the
// button acts as a plain radio button.
void TGroupButton::Click() {
    if (auto* group = dynamic_cast<TCustomRadioGroup*>(Parent()))
        group->ButtonClicked(this);
    else
        TRadioButton::Click();
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner)
    : TCustomGroupBox(AOwner), items_(New<TStringList>()) {
    // Every edit of Items runs ItemsChanged, so the buttons follow the list.
    items_->OnChange = {this, &TCustomRadioGroup::ItemsChanged};
}

TCustomRadioGroup::~TCustomRadioGroup() = default;

void TCustomRadioGroup::SetItems(TStrings* Value) {
    // Copies the strings. The group keeps its own list and does not hold Value.
    items_->Assign(Value);
}

// Throws EListError, naming the index, for any index outside 0..ButtonCount()-1.
TGroupButton* TCustomRadioGroup::Buttons(int Index) const {
    if (Index < 0 || Index >= ButtonCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return buttons_[static_cast<std::size_t>(Index)];
}

// If the list shrank below the selection, the selection moves to the last item, or to -1 for an
// empty list. Example: ItemIndex 4 with Items cut to 3 strings gives 2. While loading, this is
// left to Loaded.
void TCustomRadioGroup::ItemsChanged(TObject*) {
    if (!InLoading() && itemIndex_ >= items_->Count())
        itemIndex_ = items_->Count() - 1;
    UpdateButtons();
}

// Makes the buttons match Items. Surplus buttons are freed from the end, and missing ones are
// created owned and parented by the group. Each then gets its string and its checked state from
// ItemIndex, before layout. updating_ is set throughout so ButtonClicked ignores any click that
// reaches it meanwhile. Its previous value is restored on both normal and exceptional exit, which
// keeps nested calls correct.
void TCustomRadioGroup::UpdateButtons() {
    const bool wasUpdating = updating_;
    updating_ = true;
    try {
        const int count = items_->Count();
        while (ButtonCount() > count) {
            TGroupButton* last = buttons_.back();
            // The button is popped before Free, so the removal notification finds nothing left to
            // erase.
            buttons_.pop_back();
            last->Free();
        }
        while (ButtonCount() < count) {
            auto* button = NewComponent<TGroupButton>(*this);
            buttons_.push_back(button);
            button->SetEnabled(Enabled());
            button->SetParent(this);
        }
        for (int i = 0; i < count; ++i) {
            TGroupButton* button = buttons_[static_cast<std::size_t>(i)];
            button->SetCaption(items_->Strings(i));
            button->SetChecked(i == itemIndex_);
        }
        ArrangeButtons();
    } catch (...) {
        updating_ = wasUpdating;
        throw;
    }
    updating_ = wasUpdating;
    Invalidate();
}

void TCustomRadioGroup::SetItemIndex(int Value) {
    // While loading, the raw value is kept, and Loaded clamps it once Items is complete.
    if (InLoading()) {
        itemIndex_ = Value;
        return;
    }
    // Clamped to -1..ButtonCount()-1. Example: with 5 buttons, 9 gives 4 and -3 gives -1. The old
    // button is unchecked before the new one is checked.
    Value = std::clamp(Value, -1, ButtonCount() - 1);
    if (Value == itemIndex_)
        return;
    if (itemIndex_ >= 0 && itemIndex_ < ButtonCount())
        buttons_[static_cast<std::size_t>(itemIndex_)]->SetChecked(false);
    itemIndex_ = Value;
    if (Value >= 0)
        buttons_[static_cast<std::size_t>(Value)]->SetChecked(true);
}

// Ignored while UpdateButtons runs and for a button the group does not hold. Otherwise the index
// comes from the button's position, and the group's own Click follows.
void TCustomRadioGroup::ButtonClicked(TGroupButton* Button) {
    if (updating_)
        return;
    const auto it = std::find(buttons_.begin(), buttons_.end(), Button);
    if (it == buttons_.end())
        return;
    itemIndex_ = static_cast<int>(it - buttons_.begin());
    Click();
}

void TCustomRadioGroup::SetColumns(int Value) {
    // Columns stays between 1 and 16.
    Value = std::clamp(Value, 1, 16);
    if (columns_ == Value)
        return;
    columns_ = Value;
    ArrangeButtons();
    Invalidate();
}

// Lays the buttons out in columns of perColumn, rounded up, below the caption text. Example: 5
// buttons in 2 columns of a 210x105 group with text height 13 give perColumn 3, width 100, free
// 87, height 29 and top margin 14, so button 3 goes to (108, 14). Skipped while loading and with
// no buttons, which also keeps perColumn above zero.
void TCustomRadioGroup::ArrangeButtons() {
    if (buttons_.empty() || InLoading())
        return;
    const int count = ButtonCount();
    const int perColumn = (count + columns_ - 1) / columns_;
    const int buttonWidth = (Width() - 10) / columns_;
    const int textHeight = TextHeightOf(*this);
    const int free = Height() - textHeight - 5;
    const int buttonHeight = free / perColumn;
    const int topMargin = textHeight + 1 + (free % perColumn) / 2;
    for (int i = 0; i < count; ++i)
        buttons_[static_cast<std::size_t>(i)]->SetBounds((i / perColumn) * buttonWidth + 8,
                                                         (i % perColumn) * buttonHeight + topMargin,
                                                         buttonWidth, buttonHeight);
}

void TCustomRadioGroup::Loaded() {
    TCustomGroupBox::Loaded();
    // Clamped here because loading keeps streamed values as they are. The buttons are then built
    // once.
    itemIndex_ = std::clamp(itemIndex_, -1, items_->Count() - 1);
    UpdateButtons();
}

void TCustomRadioGroup::Resize() {
    TCustomGroupBox::Resize();
    // Button sizes depend on the group's size, so they are laid out again after each resize.
    ArrangeButtons();
}

void TCustomRadioGroup::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    // Buttons follow the group's enabled state. A font change alters the text height and so the
    // layout.
    case CM_ENABLEDCHANGED:
        for (TGroupButton* b : buttons_)
            b->SetEnabled(Enabled());
        break;
    case CM_FONTCHANGED:
        ArrangeButtons();
        break;
    default:
        break;
    }
    TCustomGroupBox::WndProc(Message);
}

void TCustomRadioGroup::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomGroupBox::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // A button destroyed elsewhere is dropped from buttons_, so buttons_ keeps no pointer to it.
    const auto it = std::find(buttons_.begin(), buttons_.end(), AComponent);
    if (it != buttons_.end())
        buttons_.erase(it);
}

// ---- TSplitter ------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Starts as a 3-pixel bar on the left with the horizontal sizing cursor.
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    SetCursor(crHSplit);
}

void TSplitter::SetBeveled(bool Value) {
    if (beveled_ == Value)
        return;
    beveled_ = Value;
    Invalidate();
}

// The control to resize is the first visible sibling with the same alignment whose edge touches
// the splitter on its aligned side. Example: a left splitter at Left 120 takes a left-aligned
// panel at Left 0, Width 120. The result is null without a parent or when no sibling touches.
TControl* TSplitter::ResizeControl() const {
    const TWinControl* parent = Parent();
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align())
            continue;
        bool beside = false;
        switch (Align()) {
        case alLeft:
            beside = c->Left() + c->Width() == Left();
            break;
        case alRight:
            beside = c->Left() == Left() + Width();
            break;
        case alTop:
            beside = c->Top() + c->Height() == Top();
            break;
        case alBottom:
            beside = c->Top() == Top() + Height();
            break;
        default:
            break;
        }
        if (beside)
            return c;
    }
    return nullptr;
}

int TSplitter::SizeFor(int X, int Y) const {
    // X and Y are splitter coordinates; adding Left or Top makes them parent coordinates,
    // comparable with downAt_. Left and top splitters grow the control with the drag, while right
    // and bottom ones shrink it.
    const int delta = Horizontal() ? Left() + X - downAt_.X : Top() + Y - downAt_.Y;
    int size = startSize_ + ((Align() == alLeft || Align() == alTop) ? delta : -delta);
    // Leave MinSize for what the parent has besides the aligned controls.
    const TWinControl* parent = Parent();
    // The room is the parent's client extent less every other visible control aligned on the same
    // axis, the splitter included. The size is capped at room minus MinSize. Below MinSize it
    // becomes 0 with AutoSnap, else MinSize, and it is never negative. Example: client width 400,
    // splitter 3, a right panel 100 and MinSize 30 give room 297 and a size of at most 267.
    // SizeFor runs only while control_ is set, which needs a parent.
    int room = Horizontal() ? parent->ClientWidth() : parent->ClientHeight();
    for (int i = 0; i < parent->ControlCount(); ++i) {
        const TControl* c = parent->Controls(i);
        if (c == control_ || !c->Visible())
            continue;
        if (Horizontal() && (c->Align() == alLeft || c->Align() == alRight))
            room -= c->Width();
        else if (!Horizontal() && (c->Align() == alTop || c->Align() == alBottom))
            room -= c->Height();
    }
    size = std::min(size, room - minSize_);
    if (size < minSize_)
        size = autoSnap_ ? 0 : minSize_;
    return std::max(size, 0);
}

// OnCanResize may refuse the size by clearing accept. Right and bottom controls keep their far
// edge: a right panel at Left 300, Width 100, set to 150 moves to Left 250.
void TSplitter::ApplySize(int Size) {
    if (!control_)
        return;
    bool accept = true;
    CallEvent(OnCanResize, this, Size, accept);
    if (!accept)
        return;
    switch (Align()) {
    case alLeft:
        control_->SetWidth(Size);
        break;
    case alRight:
        control_->SetBounds(control_->Left() + control_->Width() - Size, control_->Top(), Size,
                            control_->Height());
        break;
    case alTop:
        control_->SetHeight(Size);
        break;
    case alBottom:
        control_->SetBounds(control_->Left(), control_->Top() + control_->Height() - Size,
                            control_->Width(), Size);
        break;
    default:
        break;
    }
}

// The press point is stored in parent coordinates together with the control's starting size, so
// every later size is measured from the same start.
void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !Enabled())
        return;
    control_ = ResizeControl();
    if (!control_)
        return;
    downAt_ = {Left() + X, Top() + Y};
    startSize_ = Horizontal() ? control_->Width() : control_->Height();
    newSize_ = startSize_;
}

// Acts only while the left button is held and a control was found at the press. rsUpdate resizes
// live, and other styles only keep the size for MouseUp.
void TSplitter::MouseMove(TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseMove(Shift, X, Y);
    if (!control_ || !Shift.Contains(ssLeft))
        return;
    newSize_ = SizeFor(X, Y);
    if (resizeStyle_ == rsUpdate)
        ApplySize(newSize_);
}

// Applies the final size and clears control_, so further moves do nothing until the next press.
// OnMoved fires last.
void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft || !control_)
        return;
    newSize_ = SizeFor(X, Y);
    ApplySize(newSize_);
    control_ = nullptr;
    CallEvent(OnMoved, this);
}

void TSplitter::Paint() {
    TCanvas& canvas = *Canvas();
    TRect r = ClientRect();
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(r);
    if (beveled_)
        Frame3D(&canvas, r, clBtnHighlight, clBtnShadow, 1);
}

// ---- TImage ---------------------------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), picture_(New<TPicture>()) {
    // Every change of the picture runs PictureChanged.
    picture_->OnChange = {this, &TImage::PictureChanged};
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

void TImage::SetPicture(TPicture* Value) {
    picture_->Assign(Value);
}

// Carries the image's Transparent setting over to the bitmap. With AutoSize, the control takes the
// picture's size only when both sides are non-zero, so an empty picture leaves the bounds alone.
void TImage::PictureChanged(TObject*) {
    if (TBitmap* bitmap = picture_->Graphic(); bitmap && bitmap->Transparent() != transparent_)
        bitmap->SetTransparent(transparent_);
    if (autoSize_ && picture_->Width() > 0 && picture_->Height() > 0)
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
    Invalidate();
}

void TImage::SetAutoSize(bool Value) {
    if (autoSize_ == Value)
        return;
    autoSize_ = Value;
    // Rerunning PictureChanged applies the new setting at once.
    PictureChanged(nullptr);
}

void TImage::SetCenter(bool Value) {
    if (center_ == Value)
        return;
    center_ = Value;
    Invalidate();
}

void TImage::SetStretch(bool Value) {
    if (stretch_ == Value)
        return;
    stretch_ = Value;
    Invalidate();
}

void TImage::SetTransparent(bool Value) {
    if (transparent_ == Value)
        return;
    transparent_ = Value;
    PictureChanged(nullptr);
}

// Returns the canvas of the picture's bitmap, not of the control. An empty bitmap is first given
// the control's size so there is an area to draw on. Paint therefore calls TGraphicControl::Canvas
// explicitly.
TCanvas* TImage::Canvas() {
    TBitmap* bitmap = picture_->Bitmap();
    if (bitmap->Empty())
        bitmap->SetSize(Width(), Height());
    return bitmap->Canvas();
}

// Stretch wins over Center. Centring gives a negative origin when the picture is larger than the
// client. Example: client 105x105 and picture 41x21 give a 41x21 rectangle at (32, 42).
TRect TImage::DestRect() const {
    const int w = picture_->Width();
    const int h = picture_->Height();
    if (stretch_)
        return ClientRect();
    if (center_)
        return Bounds((ClientWidth() - w) / 2, (ClientHeight() - h) / 2, w, h);
    return Rect(0, 0, w, h);
}

void TImage::Paint() {
    const TBitmap* bitmap = picture_->Graphic();
    // Nothing is drawn without a graphic or with an empty one.
    if (!bitmap || bitmap->Empty())
        return;
    TCanvas& canvas = *TGraphicControl::Canvas();
    const TRect r = DestRect();
    if (stretch_)
        canvas.StretchDraw(r, bitmap);
    else
        canvas.Draw(r.Left, r.Top, bitmap);
}

// ---- TBevel ---------------------------------------------------------------------------

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape Value) {
    if (shape_ == Value)
        return;
    shape_ = Value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
    if (style_ == Value)
        return;
    style_ = Value;
    Invalidate();
}

void TBevel::Paint() {
    TCanvas& canvas = *Canvas();
    // Lowered puts the shadow first (top, left) and the highlight second; raised does the reverse.
    TColor first = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor second = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
    const int w = Width();
    const int h = Height();
    auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
        canvas.Pen()->SetColor(color);
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };
    auto box = [&](TRect r) { Frame3D(&canvas, r, first, second, 1); };
    switch (shape_) {
    case bsBox:
        box(Rect(0, 0, w, h));
        break;
    // Draws two one-colour rings. The first, offset a pixel down and right, is all in the second
    // colour. The second, at the origin and a pixel smaller, is all in the first colour.
    case bsFrame: {
        const TColor outer = first;
        first = second;
        box(Rect(1, 1, w, h));
        first = second = outer;
        box(Rect(0, 0, w - 1, h - 1));
        break;
    }
    case bsTopLine:
        // Each line shape draws two adjacent one-pixel lines, the first colour, then the second
        // one pixel further down or right.
        line(first, 0, 0, w, 0);
        line(second, 0, 1, w, 1);
        break;
    case bsBottomLine:
        line(first, 0, h - 2, w, h - 2);
        line(second, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        line(first, 0, 0, 0, h);
        line(second, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(first, w - 2, 0, w - 2, h);
        line(second, w - 1, 0, w - 1, h);
        break;
    case bsSpacer:
        break;
    }
}

// ---- TShape ---------------------------------------------------------------------------

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner), brush_(New<TBrush>()), pen_(New<TPen>()) {
    // Changes to the brush or pen repaint the shape.
    brush_->OnChange = {this, &TShape::StyleChanged};
    pen_->OnChange = {this, &TShape::StyleChanged};
    SetBounds(0, 0, 65, 65);
}

TShape::~TShape() = default;

void TShape::StyleChanged(TObject*) {
    Invalidate();
}

void TShape::SetShape(TShapeType Value) {
    if (shape_ == Value)
        return;
    shape_ = Value;
    Invalidate();
}

void TShape::Paint() {
    TCanvas& canvas = *Canvas();
    canvas.SetPen(pen_.get());
    canvas.SetBrush(brush_.get());
    // The figure is inset by half the pen width. Example: pen 3 on a 65x65 shape gives x = y = 1
    // and sides of 63, so a rectangle from 1 to 64. A zero-width pen ends with the same size as a
    // one-pixel pen.
    const int pw = pen_->Width();
    int x = pw / 2;
    int y = x;
    int w = Width() - pw + 1;
    int h = Height() - pw + 1;
    if (pw == 0) {
        --w;
        --h;
    }
    // Square, rounded square and circle use the shorter side, centred along the longer one.
    // Example: 100x60 with pen 1 gives a 60-pixel square moved right by 20.
    const bool square = shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle;
    if (square) {
        const int s = std::min(w, h);
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = h = s;
    }
    if (shape_ == stEllipse || shape_ == stCircle)
        canvas.Ellipse(x, y, x + w, y + h);
    else
        canvas.Rectangle(x, y, x + w, y + h);
}

// ---- TTimer ---------------------------------------------------------------------------

// The window whose WM_TIMER messages run the timer. It has no peer: nothing of
// it is shown.
class TTimer::TTimerWindow : public TWinControl {
public:
    // Holds the timer by reference. The window is owned by that timer through window_, so it never
    // outlives it.
    explicit TTimerWindow(TTimer& timer) : TWinControl(nullptr), timer_(timer) {}

protected:
    // No peer is created, so nothing of the window is shown.
    void CreatePeer() override {}
    // WM_TIMER runs the timer's event and goes no further. Any other message takes the normal
    // path.
    void WndProc(TMessage& Message) override {
        if (Message.Msg == WM_TIMER) {
            timer_.Timer();
            return;
        }
        TWinControl::WndProc(Message);
    }

private:
    TTimer& timer_;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), window_(New<TTimerWindow>(*this)) {
    // Applies the initial Enabled and Interval at once.
    UpdateTimer();
}

TTimer::~TTimer() {
    // Timer id 1 on the hidden window is the only one this class sets, so killing it stops its
    // events.
    Application->KillTimer(window_->Handle(), 1);
}

void TTimer::SetEnabled(bool Value) {
    if (enabled_ == Value)
        return;
    enabled_ = Value;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned Value) {
    if (interval_ == Value)
        return;
    interval_ = Value;
    UpdateTimer();
}

// The timer is always killed first, so a new interval restarts the count. It is set again only
// when enabled, with an interval above zero and outside design mode.
void TTimer::UpdateTimer() {
    const HWND wnd = window_->Handle();
    Application->KillTimer(wnd, 1);
    if (enabled_ && interval_ > 0 && !ComponentState().Contains(csDesigning))
        Application->SetTimer(wnd, 1, interval_);
}

void TTimer::Timer() {
    CallEvent(OnTimer, this);
}

} // namespace kv
