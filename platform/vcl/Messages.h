#pragma once
// Window messages, virtual key codes, shift states and shortcuts.
//
// Windows are integers (HWND) allocated by controls on demand (Controls.h). A
// message is a number with two parameters and a result; the numbers are the
// system's own, so code that sends WM_COPYDATA or a user message to a window
// works unchanged:
//
//     SendMessage(form->Handle(), WM_F2WINDOW, 0, reinterpret_cast<LPARAM>(edit));
//     // in the form: WndProc override or SetMessageHandler(WM_F2WINDOW, ...)
//
// Keys are virtual key codes (VK_F2 == 113). A shortcut (TShortCut) is a key code
// with the shift bits scShift, scCtrl and scAlt, as menu items keep them.
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <string_view>

namespace kv {

using Word = std::uint16_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
// A window handle: 0 is "no window".
using HWND = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A message with its parameters and the result the handler gives.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// A message waiting in the application's queue.
struct TMsg {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The data of WM_COPYDATA (LParam points to it; WParam is the sender's handle).
struct COPYDATASTRUCT {
    std::uintptr_t dwData = 0; // an identifier the receiver understands
    DWORD cbData = 0;          // size of the data in bytes
    const void* lpData = nullptr;
};

// ---- Window messages ------------------------------------------------------------

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003; // the window moved; LParam = x | y << 16
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;  // WParam = the window losing the focus
constexpr UINT WM_KILLFOCUS = 0x0008; // WParam = the window gaining the focus
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C; // LParam = const char* (code-page bytes)
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_NEXTDLGCTL = 0x0028; // WParam 0: next control, 1: previous
constexpr UINT WM_COPYDATA = 0x004A;   // LParam = const COPYDATASTRUCT*
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100; // WParam = virtual key
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102; // WParam = the character byte
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113; // WParam = timer id
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Controls ask their owner form for the lookup of keys F2, F3, F4 and F11 with
// these user messages; LParam is the control that asks.
constexpr UINT WM_F2WINDOW = WM_USER + 10;
constexpr UINT WM_F3WINDOW = WM_USER + 11;
constexpr UINT WM_F4WINDOW = WM_USER + 12;
constexpr UINT WM_F11WINDOW = WM_USER + 13;

// Messages of the control layer itself.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
constexpr UINT CM_DIALOGKEY = CM_BASE + 5;    // WParam = key; Result 1 when handled
constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;   // WParam = character; Result 1 when handled
constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7; // LParam = the control with the focus
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_CURSORCHANGED = CM_BASE + 15;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr UINT CM_ENTER = CM_BASE + 26;
constexpr UINT CM_EXIT = CM_BASE + 27;
constexpr UINT CM_WANTSPECIALKEY = CM_BASE + 30; // WParam = key; Result 1 when wanted
constexpr UINT CM_RELEASE = CM_BASE + 33;        // frees the form that receives it
constexpr UINT CM_SHOWHINTCHANGED = CM_BASE + 34;
constexpr UINT CM_PARENTSHOWHINTCHANGED = CM_BASE + 35;
constexpr UINT CM_TABSTOPCHANGED = CM_BASE + 40;
constexpr UINT CM_CONTROLLISTCHANGE = CM_BASE + 44;

// Answers to WM_GETDLGCODE: which keys a control keeps for itself instead of
// leaving them to the form's dialog navigation.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// ---- Virtual keys ---------------------------------------------------------------

constexpr Word VK_LBUTTON = 0x01;
constexpr Word VK_RBUTTON = 0x02;
constexpr Word VK_CANCEL = 0x03;
constexpr Word VK_MBUTTON = 0x04;
constexpr Word VK_BACK = 0x08;
constexpr Word VK_TAB = 0x09;
constexpr Word VK_CLEAR = 0x0C;
constexpr Word VK_RETURN = 0x0D;
constexpr Word VK_SHIFT = 0x10;
constexpr Word VK_CONTROL = 0x11;
constexpr Word VK_MENU = 0x12; // Alt
constexpr Word VK_PAUSE = 0x13;
constexpr Word VK_CAPITAL = 0x14;
constexpr Word VK_ESCAPE = 0x1B;
constexpr Word VK_SPACE = 0x20;
constexpr Word VK_PRIOR = 0x21; // Page Up
constexpr Word VK_NEXT = 0x22;  // Page Down
constexpr Word VK_END = 0x23;
constexpr Word VK_HOME = 0x24;
constexpr Word VK_LEFT = 0x25;
constexpr Word VK_UP = 0x26;
constexpr Word VK_RIGHT = 0x27;
constexpr Word VK_DOWN = 0x28;
constexpr Word VK_SELECT = 0x29;
constexpr Word VK_PRINT = 0x2A;
constexpr Word VK_EXECUTE = 0x2B;
constexpr Word VK_SNAPSHOT = 0x2C;
constexpr Word VK_INSERT = 0x2D;
constexpr Word VK_DELETE = 0x2E;
constexpr Word VK_HELP = 0x2F;
// '0'..'9' and 'A'..'Z' are their own key codes.
constexpr Word VK_NUMPAD0 = 0x60;
constexpr Word VK_NUMPAD9 = 0x69;
constexpr Word VK_MULTIPLY = 0x6A;
constexpr Word VK_ADD = 0x6B;
constexpr Word VK_SEPARATOR = 0x6C;
constexpr Word VK_SUBTRACT = 0x6D;
constexpr Word VK_DECIMAL = 0x6E;
constexpr Word VK_DIVIDE = 0x6F;
constexpr Word VK_F1 = 0x70;
constexpr Word VK_F2 = 0x71;
constexpr Word VK_F3 = 0x72;
constexpr Word VK_F4 = 0x73;
constexpr Word VK_F5 = 0x74;
constexpr Word VK_F6 = 0x75;
constexpr Word VK_F7 = 0x76;
constexpr Word VK_F8 = 0x77;
constexpr Word VK_F9 = 0x78;
constexpr Word VK_F10 = 0x79;
constexpr Word VK_F11 = 0x7A;
constexpr Word VK_F12 = 0x7B;
constexpr Word VK_NUMLOCK = 0x90;
constexpr Word VK_SCROLL = 0x91;

// ---- Shift states ---------------------------------------------------------------

KV_ENUM(TShiftStateItem, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble);
KV_SET(TShiftState, TShiftStateItem);

// ---- Shortcuts ------------------------------------------------------------------

// A key code (low byte) with shift bits.
using TShortCut = Word;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

// The shortcut of `Key` with the Shift, Ctrl and Alt of `Shift` (mouse buttons ignored).
TShortCut ShortCut(Word Key, TShiftState Shift);
// The key and shift state of a shortcut.
void ShortCutToKey(TShortCut ShortCut, Word& Key, TShiftState& Shift);
// "Ctrl+S", "Shift+F2", "Alt+Enter", "Shift+Ctrl+Del" (modifiers in this order);
// '' for none or an unnamed key.
AnsiString ShortCutToText(TShortCut ShortCut);
// The inverse, without regard to case and with or without blanks around '+'
// ("ctrl + s"); 0 when the text names no key.
TShortCut TextToShortCut(std::string_view Text);

// The shift state of a mouse message's WParam (MK_ flags).
TShiftState KeysToShiftState(WPARAM Keys);
// Shift, Ctrl and Alt as GetKeyState reports them.
TShiftState KeyboardShiftState();

// ---- Keyboard state -------------------------------------------------------------

// The state of a key as the key pipeline left it: negative (high bit set) while
// the key is down, 0 when up. Keys go down and up as key messages pass through
// the application's input (Forms.h); input peers and tests set them with SetKeyState.
short GetKeyState(int VirtualKey);
void SetKeyState(int VirtualKey, bool Down);
// Every key up.
void ClearKeyStates();

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Packing of coordinates in a message parameter (x in the low word).
constexpr LPARAM MakeLParam(int low, int high) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(low) & 0xFFFF) |
                               ((static_cast<std::uint32_t>(high) & 0xFFFF) << 16));
}
constexpr int LoWordSigned(LPARAM v) {
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(v) & 0xFFFF);
}
constexpr int HiWordSigned(LPARAM v) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(v) >> 16) & 0xFFFF);
}

} // namespace kv
