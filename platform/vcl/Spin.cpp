/*
 * Builds the spin edit on the custom edit: Value parses the text on every read, and every write
 * passes through CheckValue and back into the text. Typed characters are filtered before the edit
 * inserts them, Up and Down keys become UpClick and DownClick, and leaving the control pulls an
 * out-of-range value back inside the bounds.
 */
#include "platform/vcl/Spin.h"

#include "platform/rtl/NumConv.h"
#include "platform/vcl/Dialogs.h"

namespace kv {

KV_IMPLEMENT_CLASS(TSpinEdit, [](auto& c) {
    c.Property("EditorEnabled", &TSpinEdit::EditorEnabled, &TSpinEdit::SetEditorEnabled);
    c.Property("Increment", &TSpinEdit::Increment, &TSpinEdit::SetIncrement);
    c.Property("MaxLength", &TSpinEdit::MaxLength, &TSpinEdit::SetMaxLength);
    c.Property("MaxValue", &TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue);
    c.Property("MinValue", &TSpinEdit::MinValue, &TSpinEdit::SetMinValue);
    c.Property("ReadOnly", &TSpinEdit::ReadOnly, &TSpinEdit::SetReadOnly);
    c.Property("Value", &TSpinEdit::Value, &TSpinEdit::SetValue);
    c.Property("OnChange", &TSpinEdit::OnChange);
    detail::PublishLook(c, false);
});

TSpinEdit::TSpinEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
    SetText("0");
}

int TSpinEdit::Value() const {
    int v = 0;
    return TryStrToInt(Text(), v) ? v : minValue_;
}

// Bounds apply only when they differ; with the default 0..0 any value passes, e.g. -5 stays -5,
// while with 1..10 it becomes 1.
int TSpinEdit::CheckValue(int NewValue) const {
    if (maxValue_ != minValue_) {
        if (NewValue < minValue_)
            return minValue_;
        if (NewValue > maxValue_)
            return maxValue_;
    }
    return NewValue;
}

void TSpinEdit::SetValue(int NewValue) {
    SetText(IntToStr(CheckValue(NewValue)));
}

bool TSpinEdit::IsValidChar(char Key) const {
    const auto code = static_cast<unsigned char>(Key);
    // Enter is the one control character refused. With the editor disabled, printable characters
    // and Backspace (8) are refused as well, so only other control codes get through.
    bool valid =
        Key == '+' || Key == '-' || (Key >= '0' && Key <= '9') || (code < 32 && Key != '\r');
    if (!editorEnabled_ && valid && (code >= 32 || code == 8))
        valid = false;
    return valid;
}

void TSpinEdit::KeyPress(char& Key) {
    if (!IsValidChar(Key)) {
        // Zeroing Key keeps the base class from inserting it.
        Key = 0;
        Beep();
        return;
    }
    TCustomEdit::KeyPress(Key);
}

void TSpinEdit::UpClick() {
    if (ReadOnly())
        Beep();
    else
        SetValue(Value() + increment_);
}

void TSpinEdit::DownClick() {
    if (ReadOnly())
        Beep();
    else
        SetValue(Value() - increment_);
}

void TSpinEdit::DefaultKeyDown(Word Key, TShiftState Shift) {
    if (Key == VK_UP)
        UpClick();
    else if (Key == VK_DOWN)
        DownClick();
    else
        TCustomEdit::DefaultKeyDown(Key, Shift);
}

void TSpinEdit::DoExit() {
    // Value() parses the text again on each call; only an out-of-range value leads to SetValue,
    // which rewrites the text in range.
    if (CheckValue(Value()) != Value())
        SetValue(Value());
    TCustomEdit::DoExit();
}

} // namespace kv
