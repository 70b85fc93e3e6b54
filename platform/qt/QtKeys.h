#pragma once
// Qt's keys, modifiers and buttons as the model's virtual keys and shift states.
#include "platform/vcl/Controls.h"

#include <QKeyEvent>

namespace kv::qt {

// The virtual key of a Qt key (with the keypad flag of `Modifiers`); 0 when
// the key has none.
Word VirtualKeyOf(int QtKey, Qt::KeyboardModifiers Modifiers = {});
// The reverse for the keys tests and shortcuts need; Qt::Key_unknown when none.
int QtKeyOf(Word VirtualKey);
// Shift, Ctrl and Alt of the modifiers.
TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers);
// The same with the mouse buttons held.
TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);
// The model's button of a Qt button; false for another button.
bool MouseButtonOf(Qt::MouseButton Button, TMouseButton& Result);

} // namespace kv::qt
