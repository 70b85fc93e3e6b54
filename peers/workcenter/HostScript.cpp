/*
 * Turns the text of a line-oriented automation script into ScriptCommand records. ParseScript
 * drops a leading byte order mark, splits the text on '\n', refuses lines that are not well-formed
 * UTF-8 and skips blank lines and '#' lines. It passes each remaining line to ParseLine, which
 * picks a per-command parser by the first word, matched without regard to case. Those parsers fill
 * the command's name, value and code-page text, key, rows, codes or property. Every error throws
 * EScriptError carrying the 1-based line number, and messages quote input through Excerpt.
 */
#include "peers/workcenter/HostScript.h"

#include "platform/classes/Object.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace kvpeer {

namespace {

using kv::AnsiString;

// All parse errors pass through here, so each one carries the line it came from.
[[noreturn]] void Fail(int line, const std::string& message) {
    throw EScriptError(message, line);
}

// `s` quoted for a message, cut when long.
std::string Quote(std::string_view s) {
    // Long input is cut at 60 characters with "..." appended, so a message stays short.
    return "\"" + Excerpt(s) + "\"";
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t ExcerptCharacters = 60;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of `s`; 0 when
// there is none (a stray or missing continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t n = 0;
    // The second byte's allowed range narrows for some lead bytes. 0xE0 needs 0xA0 or more, which
    // rejects overlong three-byte forms. 0xED stops at 0x9F, which excludes surrogates. 0xF0 needs
    // 0x90 or more, and 0xF4 stops at 0x8F, which keeps code points at or below U+10FFFF.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Lead bytes 0x80 to 0xC1 (continuations and overlong two-byte leads) and 0xF5 to 0xFF
        // start no sequence.
        return 0;
    }
    // The size is checked first, so a sequence cut off at the end of the line returns 0 before any
    // byte past the view is read.
    if (s.size() < n || b(1) < low || b(1) > high)
        return 0;
    // Byte 1 was already range-checked, so only the remaining bytes need the 10xxxxxx test.
    for (std::size_t i = 2; i < n; ++i)
        if (!IsContinuation(b(i)))
            return 0;
    return n;
}

bool IsUtf8(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = Utf8SequenceLength(s);
        if (n == 0)
            return false;
        s.remove_prefix(n);
    }
    return true;
}

std::string_view TrimView(std::string_view s) {
    // '\r' counts as blank so that CRLF line endings trim away. '\n' never reaches here because
    // lines are split on it.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The first word of `s` and the rest after it, trimmed.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view s) {
    // Splits at the first space or tab, so "pick 1 3" gives "pick" and "1 3". With no separator,
    // the rest is empty.
    const std::size_t end = s.find_first_of(" \t");
    if (end == std::string_view::npos)
        return {s, {}};
    return {s.substr(0, end), TrimView(s.substr(end))};
}

// Lowers ASCII letters only and leaves UTF-8 bytes above 0x7F untouched.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The UTF-8 text of the script in the program code page.
AnsiString ProgramText(int line, std::string_view utf8) {
    try {
        // A conversion failure becomes a script error at this line.
        return kv::Utf8ToAnsi(utf8);
    } catch (const kv::Exception& e) {
        Fail(line, "text cannot be written in the program code page: " + e.Message());
    }
}

// A value: the rest of the line, or a double-quoted text in which a backslash
// before '"' or another backslash stands for that character (so blanks at either
// end and empty texts can be written).
std::string ParseValueText(int line, std::string_view s) {
    // An unquoted value is the rest of the line as it stands. In quoted text, "a\"b" gives a"b,
    // and a backslash before any other character stays literal.
    if (s.empty() || s.front() != '"')
        return std::string(s);
    std::string out;
    std::size_t i = 1;
    for (; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\'))
            ++i;
        out += s[i];
    }
    // The loop stops at an unescaped '"' or at the end, so reaching the end means no closing quote
    // was found.
    if (i >= s.size())
        Fail(line, "missing closing quote");
    if (!TrimView(s.substr(i + 1)).empty())
        Fail(line, "text after the closing quote");
    return out;
}

// The value as written and in the program code page.
void ParseValue(ScriptCommand& c, std::string_view s) {
    // value keeps the UTF-8 form, and text holds the same value in the program code page.
    c.value = ParseValueText(c.line, s);
    c.text = ProgramText(c.line, c.value);
}

bool IsName(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

std::string RequireName(int line, std::string_view s, const char* what) {
    if (!IsName(s))
        Fail(line, std::string("expected ") + what + ", got " + Quote(s));
    return std::string(s);
}

// A name, or names joined by '.' for a part owned by a component ("edItem.F2Button").
std::string RequireNamePath(int line, std::string_view s, const char* what) {
    // Each dot-separated piece must be a name, so "edItem.F2Button" passes while "a..b" and "a."
    // fail on an empty piece.
    for (std::string_view rest = s;;) {
        const std::size_t dot = rest.find('.');
        if (!IsName(rest.substr(0, dot)))
            Fail(line, std::string("expected ") + what + ", got " + Quote(s));
        if (dot == std::string_view::npos)
            return std::string(s);
        rest = rest.substr(dot + 1);
    }
}

bool ParseInt(std::string_view s, int base, int& value) {
    const char* end = s.data() + s.size();
    // The whole string must be consumed, so "12x" fails, as do a leading '+', a blank, or a value
    // out of int range.
    const auto [ptr, ec] = std::from_chars(s.data(), end, value, base);
    return ec == std::errc() && ptr == end;
}

bool IsDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A step of a property path: a name, or a name and an index in brackets ("Panels[3]").
void RequirePropertyStep(int line, std::string_view step) {
    const std::size_t open = step.find('[');
    // For "Panels[3]", open is 6 and the digits are taken from 7 for size-open-2 = 1 character,
    // giving "3". The part before '[' must still be a name.
    if (open != std::string_view::npos &&
        !(step.back() == ']' && IsDigits(step.substr(open + 1, step.size() - open - 2))))
        Fail(line, "expected a property name or NAME[INDEX], got " + Quote(step));
    RequireName(line, step.substr(0, open), "a property name");
}

// "0x140" or "320".
bool ParseCode(std::string_view s, int& value) {
    // "0x140" is read as hex (320). A bare "0x" is only 2 characters long, so it falls to decimal
    // and fails.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return ParseInt(s.substr(2), 16, value);
    return ParseInt(s, 10, value);
}

struct ButtonName {
    const char* name;
    kv::TModalResult result;
};
// Names are lowercase because they are compared with the lowered word.
constexpr std::array<ButtonName, 10> Buttons{{{"ok", kv::mrOk},
                                              {"cancel", kv::mrCancel},
                                              {"abort", kv::mrAbort},
                                              {"retry", kv::mrRetry},
                                              {"ignore", kv::mrIgnore},
                                              {"yes", kv::mrYes},
                                              {"no", kv::mrNo},
                                              {"all", kv::mrAll},
                                              {"notoall", kv::mrNoToAll},
                                              {"yestoall", kv::mrYesToAll}}};

void ParseAnswer(ScriptCommand& c, std::string_view rest) {
    const auto [button, part] = SplitWord(rest);
    const std::string b = Lower(button);
    for (const ButtonName& known : Buttons)
        if (b == known.name)
            c.result = known.result;
    // result is set only on a match, so mrNone here means the word named no known button.
    if (c.result == kv::mrNone)
        Fail(c.line, "unknown button " + Quote(button) +
                         " (ok, cancel, yes, no, abort, retry, ignore, all, yestoall, notoall)");
    // Whatever follows the button word is the answer's value, and it may be empty.
    ParseValue(c, part);
}

void ParsePick(ScriptCommand& c, std::string_view rest) {
    // "cancel" in any case leaves rows empty. An empty rest is an error, so empty rows always mean
    // cancel.
    if (Lower(rest) == "cancel")
        return;
    if (rest.empty())
        Fail(c.line, "pick needs row numbers (from 1) or \"cancel\"");
    while (!rest.empty()) {
        const auto [word, more] = SplitWord(rest);
        int row = 0;
        if (!ParseInt(word, 10, row) || row < 1)
            Fail(c.line, "row numbers start at 1, got " + Quote(word));
        // Rows are stored from 0: "pick 1 3" gives rows 0 and 2.
        c.rows.push_back(row - 1);
        rest = more;
    }
}

// "date YYYYMMDD": eight digits naming a day of the calendar, or "date cancel".
void ParseDate(ScriptCommand& c, std::string_view rest) {
    c.cancel = Lower(rest) == "cancel";
    if (c.cancel)
        return;
    int year = 0, month = 0, day = 0;
    kv::TDateTime date = 0;
    // The length and digit checks run first, so ParseInt never sees a sign. TryEncodeDate then
    // rejects a month of 13 or day 31 in a 30-day month.
    const bool read = rest.size() == 8 && IsDigits(rest) && ParseInt(rest.substr(0, 4), 10, year) &&
                      ParseInt(rest.substr(4, 2), 10, month) &&
                      ParseInt(rest.substr(6, 2), 10, day);
    if (!read || !kv::TryEncodeDate(year, month, day, date))
        Fail(c.line, "date needs a day as YYYYMMDD or \"cancel\", got " + Quote(rest));
    // The eight ASCII digits need no code-page conversion, so text equals value.
    c.value = std::string(rest);
    c.text = c.value;
}

void ParseCheck(ScriptCommand& c, std::string_view rest) {
    // Splits at the first '=', so "edName.Text = a=b" gives the value "a=b".
    const std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos)
        Fail(c.line, "check needs \"what = value\"");
    const std::string_view what = TrimView(rest.substr(0, eq));
    std::string_view value = TrimView(rest.substr(eq + 1));
    const std::string kind = Lower(what);
    if (kind == "notifications") {
        c.op = ScriptOp::CheckNotifications;
        // An empty list after '=' is accepted and leaves codes empty.
        while (!value.empty()) {
            const auto [word, more] = SplitWord(value);
            int code = 0;
            if (!ParseCode(word, code))
                Fail(c.line, "not a notification code: " + Quote(word));
            c.codes.push_back(code);
            value = more;
        }
        return;
    }
    // The value is parsed before the kind is known, so both message checks and property checks get
    // value and text.
    ParseValue(c, value);
    if (kind == "message") {
        c.op = ScriptOp::CheckMessage;
        return;
    }
    // The first dot ends the component name: "grid.Panels[3].Text" gives the name grid and the
    // path "Panels[3].Text".
    const std::size_t dot = what.find('.');
    if (dot == std::string_view::npos)
        Fail(c.line, "check needs NAME.PROPERTY, \"message\" or \"notifications\"");
    c.op = ScriptOp::CheckProperty;
    c.name = RequireName(c.line, what.substr(0, dot), "a component name");
    const std::string_view path = what.substr(dot + 1);
    for (std::string_view step = path; !step.empty();) {
        const std::size_t next = step.find('.');
        RequirePropertyStep(c.line, step.substr(0, next));
        step = next == std::string_view::npos ? std::string_view() : step.substr(next + 1);
        // A trailing dot leaves an empty step after a found '.', which is caught here because the
        // loop would otherwise just end.
        if (next != std::string_view::npos && step.empty())
            Fail(c.line, "property path ends with '.'");
    }
    c.property = std::string(path);
}

ScriptCommand ParseLine(int line, std::string_view text) {
    const auto [word, rest] = SplitWord(text);
    const std::string command = Lower(word);
    ScriptCommand c;
    c.line = line;
    // ParseScript passes only trimmed, non-empty, non-comment lines, and source keeps them for
    // reports.
    c.source = std::string(text);
    if (command == "focus") {
        c.op = ScriptOp::Focus;
        c.name = RequireNamePath(line, rest, "a control name or GRID.FIELD");
    } else if (command == "type") {
        c.op = ScriptOp::Type;
        ParseValue(c, rest);
        // The test is on the code-page text, so a quoted "" is refused.
        if (c.text.empty())
            Fail(line, "type needs a text");
    } else if (command == "press") {
        c.op = ScriptOp::Press;
        if (!ParseKey(rest, c.key, c.shift))
            Fail(line, "unknown key " + Quote(rest));
    } else if (command == "click") {
        c.op = ScriptOp::Click;
        c.name = RequireNamePath(line, rest, "a menu item, tool button or button name");
    } else if (command == "answer") {
        c.op = ScriptOp::Answer;
        ParseAnswer(c, rest);
    } else if (command == "pick") {
        c.op = ScriptOp::Pick;
        ParsePick(c, rest);
    } else if (command == "characters") {
        c.op = ScriptOp::Characters;
        // Only the bare word means cancel. A quoted "cancel" stays a text, since its quotes keep
        // it from matching.
        c.cancel = Lower(rest) == "cancel";
        if (!c.cancel)
            ParseValue(c, rest);
        if (!c.cancel && c.text.empty())
            Fail(line, "characters needs a text or \"cancel\"");
    } else if (command == "date") {
        c.op = ScriptOp::Date;
        ParseDate(c, rest);
    } else if (command == "check") {
        ParseCheck(c, rest);
    } else if (command == "sql") {
        c.op = ScriptOp::Sql;
        if (rest.empty())
            Fail(line, "sql needs a statement");
        // The statement is kept verbatim and not parsed as a quoted value.
        c.statement = std::string(rest);
    } else if (command == "close") {
        c.op = ScriptOp::Close;
        if (!rest.empty())
            Fail(line, "close takes nothing");
    } else {
        Fail(line, "unknown command " + Quote(word));
    }
    return c;
}

// Names scripts may use besides the shortcut names (ShortCutToText's).
constexpr std::array<std::pair<const char*, const char*>, 8> KeyAliases{{{"escape", "Esc"},
                                                                         {"return", "Enter"},
                                                                         {"delete", "Del"},
                                                                         {"insert", "Ins"},
                                                                         {"backspace", "BkSp"},
                                                                         {"pageup", "PgUp"},
                                                                         {"pagedown", "PgDn"},
                                                                         {"blank", "Space"}}};

} // namespace

bool ParseKey(std::string_view text, kv::Word& key, kv::TShiftState& shift) {
    kv::TShiftState mods;
    std::string_view rest = TrimView(text);
    // Each word before a '+' is a modifier, so "ctrl+shift+F2" gives Ctrl, Shift and F2. The loop
    // stops when '+' is last, so "ctrl++" names the key "+".
    for (;;) {
        const std::size_t plus = rest.find('+');
        if (plus == std::string_view::npos || plus + 1 == rest.size())
            break;
        const std::string mod = Lower(TrimView(rest.substr(0, plus)));
        if (mod == "ctrl")
            mods.Include(kv::ssCtrl);
        else if (mod == "shift")
            mods.Include(kv::ssShift);
        else if (mod == "alt")
            mods.Include(kv::ssAlt);
        else
            return false;
        rest = TrimView(rest.substr(plus + 1));
    }
    std::string name(rest);
    // Aliases match in any case. Other names go to TextToShortCut as written.
    for (const auto& [alias, known] : KeyAliases)
        if (Lower(rest) == alias)
            name = known;
    const kv::TShortCut sc = kv::TextToShortCut(name);
    // Zero means an unknown name. A shortcut with modifier bits is refused, so modifiers come only
    // from the prefixes, and the shortcut's own shift state is discarded.
    if (sc == 0 || (sc & (kv::scShift | kv::scCtrl | kv::scAlt)) != 0)
        return false;
    kv::TShiftState none;
    kv::ShortCutToKey(sc, key, none);
    shift = mods;
    return true;
}

std::vector<ScriptCommand> ParseScript(std::string_view text) {
    // A byte order mark is dropped only at the very start of the text.
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    std::vector<ScriptCommand> commands;
    int line = 0;
    // line == 0 makes empty input run the loop once, as an empty line that is skipped. A final
    // '\n' ends the loop without an extra line: "a\n" gives one line.
    while (!text.empty() || line == 0) {
        ++line;
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!IsUtf8(raw))
            Fail(line, "the line is not UTF-8 text");
        const std::string_view s = TrimView(raw);
        if (s.empty() || s.front() == '#')
            continue;
        commands.push_back(ParseLine(line, s));
    }
    return commands;
}

std::string Excerpt(std::string_view utf8) {
    std::size_t cut = 0;
    // Only lead bytes count as characters, and the cut falls before the 61st, so a multibyte
    // character is never split. Exactly 60 characters come back whole, without "...".
    for (std::size_t chars = 0; cut < utf8.size(); ++cut) {
        if (IsContinuation(static_cast<unsigned char>(utf8[cut])))
            continue;
        if (chars++ == ExcerptCharacters)
            return std::string(utf8.substr(0, cut)) + "...";
    }
    return std::string(utf8);
}

// The three check ops share the name "check". A value outside the enum gives "?".
const char* ScriptOpName(ScriptOp op) {
    switch (op) {
    case ScriptOp::Focus:
        return "focus";
    case ScriptOp::Type:
        return "type";
    case ScriptOp::Press:
        return "press";
    case ScriptOp::Click:
        return "click";
    case ScriptOp::Answer:
        return "answer";
    case ScriptOp::Pick:
        return "pick";
    case ScriptOp::Characters:
        return "characters";
    case ScriptOp::Date:
        return "date";
    case ScriptOp::CheckProperty:
    case ScriptOp::CheckMessage:
    case ScriptOp::CheckNotifications:
        return "check";
    case ScriptOp::Close:
        return "close";
    case ScriptOp::Sql:
        return "sql";
    }
    return "?";
}

} // namespace kvpeer
