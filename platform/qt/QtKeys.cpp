/*
 * Translates Qt key codes into the model's virtual keys and back, and Qt modifiers and mouse
 * buttons into shift states and the model's buttons. VirtualKeyOf tries the keypad mapping first
 * (only with the keypad flag), then letters, digits, the shifted digit-row characters and finally
 * KeyTable. QtKeyOf inverts only letters, digits and KeyTable. Because several Qt keys share one
 * virtual key, the reverse lookup depends on KeyTable's order.
 */
#include "platform/qt/QtKeys.h"

#include <utility>

namespace kv::qt {

namespace {

// Keys of the punctuation row (the US layout's codes).
constexpr Word VK_OEM_1 = 0xBA;      // ;:
constexpr Word VK_OEM_PLUS = 0xBB;   // =+
constexpr Word VK_OEM_COMMA = 0xBC;  // ,<
constexpr Word VK_OEM_MINUS = 0xBD;  // -_
constexpr Word VK_OEM_PERIOD = 0xBE; // .>
constexpr Word VK_OEM_2 = 0xBF;      // /?
constexpr Word VK_OEM_3 = 0xC0;      // `~
constexpr Word VK_OEM_4 = 0xDB;      // [{
constexpr Word VK_OEM_5 = 0xDC;      // backslash |
constexpr Word VK_OEM_6 = 0xDD;      // ]}
constexpr Word VK_OEM_7 = 0xDE;      // '"

// Both directions search this list linearly. Where two Qt keys share a virtual key (Key_Tab and
// Key_Backtab, Key_Return and Key_Enter, Key_Semicolon and Key_Colon), QtKeyOf returns the one
// listed first, so reordering pairs changes shortcuts.
constexpr std::pair<int, Word> KeyTable[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Select, VK_SELECT},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Execute, VK_EXECUTE},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_F1, VK_F1},
    {Qt::Key_F2, VK_F2},
    {Qt::Key_F3, VK_F3},
    {Qt::Key_F4, VK_F4},
    {Qt::Key_F5, VK_F5},
    {Qt::Key_F6, VK_F6},
    {Qt::Key_F7, VK_F7},
    {Qt::Key_F8, VK_F8},
    {Qt::Key_F9, VK_F9},
    {Qt::Key_F10, VK_F10},
    {Qt::Key_F11, VK_F11},
    {Qt::Key_F12, VK_F12},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
};

// Digits and operators of the keypad.
Word KeypadKey(int key) {
    // Keypad digits arrive as ordinary digit keys plus the keypad flag; Key_7 becomes VK_NUMPAD0 +
    // 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<Word>(VK_NUMPAD0 + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Asterisk:
        return VK_MULTIPLY;
    case Qt::Key_Plus:
        return VK_ADD;
    case Qt::Key_Minus:
        return VK_SUBTRACT;
    case Qt::Key_Period:
    // Either separator character coming from the keypad counts as the decimal key.
    case Qt::Key_Comma:
        return VK_DECIMAL;
    case Qt::Key_Slash:
        return VK_DIVIDE;
    case Qt::Key_Enter:
        return VK_RETURN;
    default:
        // Returning 0 lets VirtualKeyOf fall through to the ordinary mapping, so a keypad key
        // without a case here, such as Home with the keypad flag, still resolves through KeyTable.
        return 0;
    }
}

// The shifted characters of the digit row: Shift+1 comes as '!'.
Word ShiftedDigit(int key) {
    // Index i holds the character Shift gives on digit i: '!' sits at 1 and yields '1', ')' sits
    // at 0 and yields '0'.
    static constexpr char shifted[] = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i)
        if (key == shifted[i])
            return static_cast<Word>('0' + i);
    return 0;
}

} // namespace

Word VirtualKeyOf(int QtKey, Qt::KeyboardModifiers Modifiers) {
    // The keypad test must come first: otherwise keypad '+' and '-' would reach KeyTable and come
    // out as VK_OEM_PLUS and VK_OEM_MINUS.
    if (Modifiers.testFlag(Qt::KeypadModifier))
        if (const Word k = KeypadKey(QtKey))
            return k;
    // Qt's letter and digit codes are contiguous, so the offset carries over: Key_C is two past
    // Key_A and becomes 'C'.
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return static_cast<Word>('A' + (QtKey - Qt::Key_A));
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
        return static_cast<Word>('0' + (QtKey - Qt::Key_0));
    // Checked before KeyTable, which lists none of these characters, so they would otherwise give
    // 0.
    if (const Word k = ShiftedDigit(QtKey))
        return k;
    for (const auto& [qt, vk] : KeyTable)
        if (qt == QtKey)
            return vk;
    return 0;
}

int QtKeyOf(Word VirtualKey) {
    // There is no reverse of ShiftedDigit or KeypadKey: VK_NUMPAD0 to 9, VK_MULTIPLY and the other
    // keypad keys give Key_unknown.
    if (VirtualKey >= 'A' && VirtualKey <= 'Z')
        return Qt::Key_A + (VirtualKey - 'A');
    if (VirtualKey >= '0' && VirtualKey <= '9')
        return Qt::Key_0 + (VirtualKey - '0');
    for (const auto& [qt, vk] : KeyTable)
        if (vk == VirtualKey)
            return qt;
    return Qt::Key_unknown;
}

// Only Shift, Ctrl and Alt carry over; Meta and the keypad flag are dropped.
TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers) {
    TShiftState shift;
    if (Modifiers.testFlag(Qt::ShiftModifier))
        shift.Include(ssShift);
    if (Modifiers.testFlag(Qt::ControlModifier))
        shift.Include(ssCtrl);
    if (Modifiers.testFlag(Qt::AltModifier))
        shift.Include(ssAlt);
    return shift;
}

// Buttons other than left, right and middle add nothing.
TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
    TShiftState shift = ShiftOf(Modifiers);
    if (Buttons.testFlag(Qt::LeftButton))
        shift.Include(ssLeft);
    if (Buttons.testFlag(Qt::RightButton))
        shift.Include(ssRight);
    if (Buttons.testFlag(Qt::MiddleButton))
        shift.Include(ssMiddle);
    return shift;
}

// Result is left untouched when false is returned.
bool MouseButtonOf(Qt::MouseButton Button, TMouseButton& Result) {
    switch (Button) {
    case Qt::LeftButton:
        Result = mbLeft;
        return true;
    case Qt::RightButton:
        Result = mbRight;
        return true;
    case Qt::MiddleButton:
        Result = mbMiddle;
        return true;
    default:
        return false;
    }
}

} // namespace kv::qt
