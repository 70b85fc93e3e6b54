/*
 * Converts between key codes, shortcut words and their text, and keeps the process-wide table that
 * GetKeyState reads. A shortcut holds the key code in its low byte and Shift, Ctrl and Alt in the
 * bits scShift, scCtrl and scAlt. ShortCutToText and TextToShortCut share the same key-name rules:
 * digits and letters as themselves, F1 to F12, and the NamedKeys table. The shift-state helpers
 * read Alt, and for KeyboardShiftState all three modifiers, from that table, so they report only
 * what SetKeyState recorded.
 */
#include "platform/vcl/Messages.h"

#include "platform/classes/Object.h"

#include <array>
#include <cctype>

namespace kv {

namespace {

struct KeyName {
    Word key;
    const char* name;
};

// Names used in both directions; digits, letters and F keys are handled separately by code.
constexpr KeyName NamedKeys[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},   {VK_LEFT, "Left"},  {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

// For example VK_F2 (0x71) gives 0x71 - 0x70 + 1 = 2, so "F2". A key without a name gives an empty
// string.
AnsiString KeyToText(Word key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return AnsiString(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F12)
        return "F" + std::to_string(key - VK_F1 + 1);
    for (const KeyName& k : NamedKeys)
        if (k.key == key)
            return k.name;
    return {};
}

Word TextToKey(std::string_view text) {
    // A single character is accepted only as a digit or letter and is upper-cased, so "s" gives
    // 'S'. No named key is one character long.
    if (text.size() == 1) {
        const auto c =
            static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(text[0])));
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            return c;
        return 0;
    }
    for (const KeyName& k : NamedKeys)
        if (SameName(text, k.name))
            return k.key;
    if (text.size() >= 2 && (text[0] == 'F' || text[0] == 'f')) {
        int n = 0;
        for (char c : text.substr(1)) {
            if (c < '0' || c > '9')
                return 0;
            n = n * 10 + (c - '0');
            // Stops as soon as the number passes 12, which rejects "F13" and keeps long digit runs
            // from overflowing; "F0" fails the n >= 1 test.
            if (n > 12)
                return 0;
        }
        if (n >= 1)
            return static_cast<Word>(VK_F1 + n - 1);
    }
    return 0;
}

// Trims only spaces, not tabs.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// A 256-entry table indexed by virtual key, zeroed on first use and shared by the whole process.
std::array<short, 256>& KeyStates() {
    static std::array<short, 256> states{};
    return states;
}

} // namespace

TShortCut ShortCut(Word Key, TShiftState Shift) {
    // A key above 0xFF would not fit in the low byte, so it gives no shortcut. For example, Ctrl+S
    // is 0x53 | 0x4000 = 0x4053.
    if (Key > 0xFF)
        return 0;
    TShortCut result = Key;
    if (Shift.Contains(ssShift))
        result |= scShift;
    if (Shift.Contains(ssCtrl))
        result |= scCtrl;
    if (Shift.Contains(ssAlt))
        result |= scAlt;
    return result;
}

void ShortCutToKey(TShortCut ShortCut, Word& Key, TShiftState& Shift) {
    // Shift is reset first, so flags from the caller's previous value never survive.
    Key = ShortCut & 0xFF;
    Shift = {};
    if (ShortCut & scShift)
        Shift.Include(ssShift);
    if (ShortCut & scCtrl)
        Shift.Include(ssCtrl);
    if (ShortCut & scAlt)
        Shift.Include(ssAlt);
}

AnsiString ShortCutToText(TShortCut ShortCut) {
    const AnsiString name = KeyToText(ShortCut & 0xFF);
    // A key without a name gives an empty result even when shift bits are set.
    if (name.empty())
        return {};
    AnsiString result;
    if (ShortCut & scShift)
        result += "Shift+";
    if (ShortCut & scCtrl)
        result += "Ctrl+";
    if (ShortCut & scAlt)
        result += "Alt+";
    return result + name;
}

TShortCut TextToShortCut(std::string_view Text) {
    TShortCut shift = 0;
    std::string_view rest = TrimBlanks(Text);
    for (;;) {
        // Starting the search at index 1 keeps a '+' in the first position from being taken as a
        // separator.
        const auto plus = rest.find('+', 1); // a lone "+" would be the key itself
        if (plus == std::string_view::npos)
            break;
        const std::string_view part = TrimBlanks(rest.substr(0, plus));
        if (SameName(part, "Shift"))
            shift |= scShift;
        else if (SameName(part, "Ctrl"))
            shift |= scCtrl;
        else if (SameName(part, "Alt"))
            shift |= scAlt;
        else
            return 0;
        rest = TrimBlanks(rest.substr(plus + 1));
    }
    const Word key = TextToKey(rest);
    // For example "ctrl + s": the part "ctrl" adds scCtrl, the rest "s" gives 'S', and the result
    // is 0x4053. An unknown key gives 0 and drops the modifiers.
    return key == 0 ? 0 : static_cast<TShortCut>(key | shift);
}

TShiftState KeysToShiftState(WPARAM Keys) {
    TShiftState s;
    if (Keys & MK_SHIFT)
        s.Include(ssShift);
    if (Keys & MK_CONTROL)
        s.Include(ssCtrl);
    if (Keys & MK_LBUTTON)
        s.Include(ssLeft);
    if (Keys & MK_RBUTTON)
        s.Include(ssRight);
    if (Keys & MK_MBUTTON)
        s.Include(ssMiddle);
    // The MK_ flags have no Alt bit, so Alt comes from the key table.
    if (GetKeyState(VK_MENU) < 0)
        s.Include(ssAlt);
    return s;
}

TShiftState KeyboardShiftState() {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0)
        s.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0)
        s.Include(ssCtrl);
    if (GetKeyState(VK_MENU) < 0)
        s.Include(ssAlt);
    return s;
}

short GetKeyState(int VirtualKey) {
    // Out-of-range keys read as up.
    if (VirtualKey < 0 || VirtualKey > 0xFF)
        return 0;
    return KeyStates()[static_cast<std::size_t>(VirtualKey)];
}

void SetKeyState(int VirtualKey, bool Down) {
    if (VirtualKey < 0 || VirtualKey > 0xFF)
        return;
    // A key that is down is stored as -128, which is negative, so the usual "< 0" test works.
    KeyStates()[static_cast<std::size_t>(VirtualKey)] = Down ? static_cast<short>(-128) : 0;
}

void ClearKeyStates() {
    KeyStates().fill(0);
}

} // namespace kv
