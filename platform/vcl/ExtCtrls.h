#pragma once
// More controls: panels, radio groups, splitters, images, bevels, shapes and
// timers.
#include "platform/vcl/StdCtrls.h"

#include <vector>

namespace kv {

KV_ENUM(TPanelBevel, bvNone, bvLowered, bvRaised, bvSpace);
KV_ENUM(TBevelStyle, bsLowered, bsRaised);
KV_ENUM(TBevelShape, bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer);
KV_ENUM(TShapeType, stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle);
KV_ENUM(TResizeStyle, rsNone, rsLine, rsUpdate, rsPattern);

// Whether the control beside a splitter may take NewSize (which may be changed).
KV_EVENT(TCanResizeEvent, void(TObject* Sender, int& NewSize, bool& Accept));

// Draws Width nested frames inside Rect: top and left in TopColor, bottom and
// right in BottomColor; Rect shrinks by Width on each side.
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width);

// ---- Panel ----------------------------------------------------------------------

// A container with bevels and a caption. Its children are laid out inside the
// border and the bevels (BorderWidth + BevelWidth for each bevel that is on).
class TCustomPanel : public TCustomControl, public TControlLook {
    KV_CLASS(TCustomPanel, TCustomControl)
public:
    explicit TCustomPanel(TComponent* AOwner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel Value);
    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel Value);
    int BevelWidth() const { return bevelWidth_; }
    // Values below 1 count as 1.
    void SetBevelWidth(int Value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int Value);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle Value);
    bool FullRepaint() const { return fullRepaint_; }
    void SetFullRepaint(bool Value) { fullRepaint_ = Value; }
    bool Locked() const { return locked_; }
    void SetLocked(bool Value) { locked_ = Value; }

protected:
    void Paint() override;
    void AdjustClientRect(TRect& Rect) const override;
    TRect NonClientInsets() const override;
    void WndProc(TMessage& Message) override;

private:
    void LayoutChanged();
    TAlignment alignment_ = taCenter;
    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TBorderStyle borderStyle_ = bsNone;
    bool fullRepaint_ = true;
    bool locked_ = false;
};

class TPanel : public TCustomPanel {
    KV_CLASS(TPanel, TCustomPanel)
public:
    using TCustomPanel::TCustomPanel;
};

// ---- Radio group ----------------------------------------------------------------

class TCustomRadioGroup;

// One radio button of a radio group (made by the group, one per item).
class TGroupButton : public TRadioButton {
    KV_CLASS(TGroupButton, TRadioButton)
public:
    explicit TGroupButton(TComponent* AOwner);
    // Tells the group instead of running the button's own OnClick.
    void Click() override;
};

// A group box with one radio button per line of Items, arranged in Columns.
// ItemIndex is the checked button (-1: none; values out of range are clamped).
// Checking a button (click, keys, or setting ItemIndex) runs the group's OnClick.
class TCustomRadioGroup : public TCustomGroupBox {
    KV_CLASS(TCustomRadioGroup, TCustomGroupBox)
public:
    explicit TCustomRadioGroup(TComponent* AOwner);
    ~TCustomRadioGroup() override;

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* Value);
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int Value);
    int Columns() const { return columns_; }
    // 1 to 16.
    void SetColumns(int Value);
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    // EListError for an invalid index.
    TGroupButton* Buttons(int Index) const;

    void Loaded() override;

protected:
    void Resize() override;
    void WndProc(TMessage& Message) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Places the buttons in the columns.
    void ArrangeButtons();

private:
    friend class TGroupButton;
    void ButtonClicked(TGroupButton* Button);
    void ItemsChanged(TObject* Sender);
    void UpdateButtons();

    Owned<TStringList> items_;
    std::vector<TGroupButton*> buttons_; // owned by the group as components
    int itemIndex_ = -1;
    int columns_ = 1;
    bool updating_ = false;
};

class TRadioGroup : public TCustomRadioGroup {
    KV_CLASS(TRadioGroup, TCustomRadioGroup)
public:
    using TCustomRadioGroup::TCustomRadioGroup;
};

// ---- Splitter -------------------------------------------------------------------

// A bar between aligned controls that the user drags to resize the control
// before it (in the direction of its Align). The new size stays at least
// MinSize (with AutoSnap a drag below it snaps to 0) and leaves MinSize for the
// rest of the parent; OnCanResize may change or refuse it. The size is applied
// while dragging with rsUpdate, else when the button is released; OnMoved runs
// then.
class TSplitter : public TGraphicControl {
    KV_CLASS(TSplitter, TGraphicControl)
public:
    explicit TSplitter(TComponent* AOwner);

    bool AutoSnap() const { return autoSnap_; }
    void SetAutoSnap(bool Value) { autoSnap_ = Value; }
    bool Beveled() const { return beveled_; }
    void SetBeveled(bool Value);
    int MinSize() const { return minSize_; }
    void SetMinSize(int Value) { minSize_ = Value < 1 ? 1 : Value; }
    TResizeStyle ResizeStyle() const { return resizeStyle_; }
    void SetResizeStyle(TResizeStyle Value) { resizeStyle_ = Value; }
    // The control the splitter resizes (null when none is beside it).
    TControl* ResizeControl() const;

    TCanResizeEvent OnCanResize;
    TNotifyEvent OnMoved;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    bool Horizontal() const { return Align() == alLeft || Align() == alRight; }
    int SizeFor(int X, int Y) const;
    void ApplySize(int Size);

    bool autoSnap_ = true;
    bool beveled_ = false;
    int minSize_ = 30;
    TResizeStyle resizeStyle_ = rsPattern;
    TControl* control_ = nullptr;
    TPoint downAt_;
    int startSize_ = 0;
    int newSize_ = 0;
};

// ---- Image ----------------------------------------------------------------------

// Shows a picture: at the top left, centred (Center) or scaled to the control
// (Stretch); Transparent leaves out the bitmap's transparent colour. AutoSize
// takes the picture's size.
class TImage : public TGraphicControl {
    KV_CLASS(TImage, TGraphicControl)
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    TPicture* Picture() const { return picture_.get(); }
    void SetPicture(TPicture* Value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    bool Center() const { return center_; }
    void SetCenter(bool Value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool Value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value);
    // The canvas of the picture's bitmap (made the size of the control when
    // the picture is empty), to draw into the image.
    TCanvas* Canvas();

protected:
    void Paint() override;

private:
    void PictureChanged(TObject* Sender);
    TRect DestRect() const;
    Owned<TPicture> picture_;
    bool autoSize_ = false;
    bool center_ = false;
    bool stretch_ = false;
    bool transparent_ = false;
};

// ---- Bevel and shape --------------------------------------------------------------

// A sunken or raised line or frame.
class TBevel : public TGraphicControl {
    KV_CLASS(TBevel, TGraphicControl)
public:
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape Value);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle Value);

protected:
    void Paint() override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

// A rectangle, square or ellipse drawn with its own pen and brush.
class TShape : public TGraphicControl {
    KV_CLASS(TShape, TGraphicControl)
public:
    explicit TShape(TComponent* AOwner);
    ~TShape() override;
    TShapeType Shape() const { return shape_; }
    void SetShape(TShapeType Value);
    TBrush* Brush() const { return brush_.get(); }
    void SetBrush(TBrush* Value) { brush_->Assign(Value); }
    TPen* Pen() const { return pen_.get(); }
    void SetPen(TPen* Value) { pen_->Assign(Value); }

protected:
    void Paint() override;

private:
    void StyleChanged(TObject* Sender);
    TShapeType shape_ = stRectangle;
    Owned<TBrush> brush_;
    Owned<TPen> pen_;
};

// ---- Timer ----------------------------------------------------------------------

// Runs OnTimer every Interval milliseconds through the application's queue
// (Application->ProcessMessages or a modal loop), while Enabled and Interval > 0.
// Changing Interval or Enabled starts the count again.
class TTimer : public TComponent {
    KV_CLASS(TTimer, TComponent)
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned Value);

    TNotifyEvent OnTimer;

protected:
    virtual void Timer();

private:
    class TTimerWindow;
    void UpdateTimer();
    Owned<TTimerWindow> window_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
};

} // namespace kv
