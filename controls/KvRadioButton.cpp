/*
 * Registers the radio button's published properties and implements its behaviour. Setting Checked
 * moves TabStop with it and sends a state notification. Checking a button also unchecks every
 * other TKvRadioButton directly on the same parent, repaints, and raises Click unless clicks are
 * disabled or the control is loading. Painting erases an area around CaptionRect with the control
 * colour and draws the caption on one line, vertically centred. WndProc answers accelerator
 * characters and repaints on enabled, text and font changes, then always passes the message to the
 * base class.
 */
#include "controls/KvRadioButton.h"

#include "controls/KVCheckBox.h"

using namespace kv;

namespace vorx {

// Checked is published through lambdas that call the virtual Checked and SetChecked, so reads and
// writes of the property go through the overrides.
KV_IMPLEMENT_CLASS(TKvRadioButton, [](auto& c) {
    using R = TKvRadioButton;
    c.Property("Caption", &R::Caption, &R::SetCaption);
    c.Property("Alignment", &R::Alignment, &R::SetAlignment);
    c.Property(
        "Checked", [](R& o) { return o.Checked(); }, [](R& o, bool v) { o.SetChecked(v); });
    c.Property("OnDblClick", &R::OnDblClick);
    detail::PublishLook(c, false);
});

namespace {

// Uppercases only a to z, so accelerator matching ignores case for ASCII letters and compares
// every other byte as it is.
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

TKvRadioButton::TKvRadioButton(TComponent* AOwner)
    : TButtonControl(AOwner), canvas_(New<TCanvas>()) {
    // The tests expect 113 x 17 as the default bounds.
    SetBounds(0, 0, 113, 17);
}

TKvRadioButton::~TKvRadioButton() = default;

void TKvRadioButton::SetAlignment(TAlignment Value) {
    if (Value == alignment_)
        return;
    alignment_ = Value;
    NotifyOptions();
    Invalidate();
}

void TKvRadioButton::SetChecked(bool Value) {
    if (Value == checked_)
        return;
    checked_ = Value;
    // TabStop mirrors Checked: a button that a sibling unchecks loses its tab stop in the same
    // call.
    SetTabStop(Value);
    NotifyState();
    // Unchecking raises no Click and leaves the siblings alone. This also stops the recursion from
    // the sibling loop after one level.
    if (!Value)
        return;
    // Only direct children of this button's parent are touched, so buttons on other panels keep
    // their state.
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* sibling = dynamic_cast<TKvRadioButton*>(parent->Controls(i));
                sibling && sibling != this)
                sibling->SetChecked(false);
    Invalidate();
    // TClicksDisabled and form loading both suppress the event, while the state change itself
    // still happens.
    if (!ClicksDisabled() && !InLoading())
        Click();
}

TRect TKvRadioButton::CaptionRect() const {
    TRect r = ClientRect();
    // The caption's left edge depends only on the font size. For example, size 8 gives 17, sizes 9
    // to 15 give 19, and size 16 gives 20.
    r.Left += CaptionOffsetForSize(Font()->Size());
    return r;
}

void TKvRadioButton::PaintControl() {
    TCanvas& canvas = *canvas_;
    PrepareCanvas(canvas, *this);
    const TRect text = CaptionRect();
    canvas.Brush()->SetColor(Color());
    canvas.Pen()->SetColor(Color());
    // Brush and pen share the control colour, so the 4-pixel border around the caption rectangle
    // is erased without a visible outline.
    const TRect erase = InflateRect(text, 4, 4);
    canvas.Rectangle(erase.Left, erase.Top, erase.Right, erase.Bottom);
    // A clear brush draws the text without a background. The brush is set back to solid afterwards
    // for the next user of the canvas.
    canvas.Brush()->SetStyle(bsClear);
    TRect r = text;
    canvas.DrawText(Caption(), r, DT_SINGLELINE | DT_VCENTER);
    canvas.Brush()->SetStyle(bsSolid);
}

void TKvRadioButton::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGCHAR: {
        // A zero result means the caption has no accelerator, and any dialog character then falls
        // through.
        const char accel = detail::AccelChar(Caption());
        if (accel != 0 && UpperAscii(accel) == UpperAscii(static_cast<char>(Message.WParam)) &&
            CanFocus()) {
            SetFocus();
            // A nonzero Result reports the character as handled. The early return keeps it from
            // reaching the base WndProc.
            Message.Result = 1;
            return;
        }
        break;
    }
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        Invalidate();
        break;
    default:
        break;
    }
    // Every message except a matched accelerator reaches the base class, including the change
    // notifications that were just used to repaint.
    TButtonControl::WndProc(Message);
}

} // namespace vorx
