/*
 * Parses text form descriptions into a tree of FormNode objects whose properties carry typed
 * FormValue values, and keeps a process-wide registry of embedded descriptions that are parsed
 * lazily by class name. A table-driven lexer turns bytes into Tokens that view the source text,
 * and the Parser pulls them through a two-slot look-ahead ring. From there it descends recursively
 * into objects, properties, sets, lists and collections, building each node where it will stay.
 * Strings become FormText, which keeps UTF-8 runs apart from raw bytes written as character codes,
 * so those bytes can later be read in a code page. Every parse error throws EReadError naming the
 * file, the line and the property being read.
 */
#include "platform/classes/FormDescription.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

namespace kv {

namespace {

// Code page passed to MultiByteToWideChar for the UTF-8 pieces of a FormText in ToWide.
constexpr int kUtf8CodePage = 65001;

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold, so bytes at or above 0x80 must match exactly; names that differ only in
// non-ASCII case are distinct.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// Registry key: the class name with ASCII letters lowered, so registration and lookup ignore ASCII
// case.
std::string LowerKey(std::string_view s) {
    std::string key(s);
    for (char& c : key)
        c = LowerAscii(c);
    return key;
}

// Character classes of the lexer: one table look-up per byte.
enum CharClass : unsigned char {
    kBlank = 1,      // space, tab, CR, FF, VT (not the line feed, which counts lines)
    kIdentStart = 2, // letters and '_'
    kDigit = 4,
    kHexLetter = 8, // a-f, A-F
    kSymbol = 16,   // = : . , [ ] ( ) < > +
};

// Built at compile time. Letters a-f and A-F end up with kIdentStart|kHexLetter because the hex
// loop ORs into the letter classes, while digits carry only kDigit, so HexDigit tests them
// separately. Bytes not listed, such as the line feed, quote, '#', '$', '-', '{' and all bytes at
// or above 0x80, stay 0 and are handled by explicit checks in Lex.
constexpr std::array<unsigned char, 256> MakeCharClasses() {
    std::array<unsigned char, 256> classes{};
    for (const unsigned char c : std::string_view(" \t\r\f\v"))
        classes[c] = kBlank;
    for (int c = 'a'; c <= 'z'; ++c) {
        classes[static_cast<std::size_t>(c)] = kIdentStart;
        classes[static_cast<std::size_t>(c - 'a' + 'A')] = kIdentStart;
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        classes[static_cast<std::size_t>(c)] |= kHexLetter;
        classes[static_cast<std::size_t>(c - 'a' + 'A')] |= kHexLetter;
    }
    classes['_'] = kIdentStart;
    for (int c = '0'; c <= '9'; ++c)
        classes[static_cast<std::size_t>(c)] = kDigit;
    for (const unsigned char c : std::string_view("=:.,[]()<>+"))
        classes[c] = kSymbol;
    return classes;
}

constexpr std::array<unsigned char, 256> kCharClasses = MakeCharClasses();

// True when c has any of the given class bits; the cast to unsigned char keeps bytes above 0x7F
// inside the table.
bool Is(char c, unsigned classes) {
    return (kCharClasses[static_cast<unsigned char>(c)] & classes) != 0;
}
bool IsIdentStart(char c) {
    return Is(c, kIdentStart);
}
bool IsDigit(char c) {
    return Is(c, kDigit);
}
bool IsIdentChar(char c) {
    return Is(c, kIdentStart | kDigit);
}
// Returns 0..15, or -1 for a non-hex character; for example 'B' lowers to 'b' and gives 11.
int HexDigit(char c) {
    if (IsDigit(c))
        return c - '0';
    if (!Is(c, kHexLetter))
        return -1;
    return LowerAscii(c) - 'a' + 10;
}

// Appends a string token as written (quoted pieces and character codes, checked by the
// lexer) to `out`.
void AppendWrittenString(FormText& out, std::string_view written) {
    // Walks text that LexString has already validated, so every quote has a closing partner and
    // every '#' is followed by digits whose value is at most 255. Example: 'ab''c'#13 appends the
    // UTF-8 text ab'c and then byte 13.
    std::size_t i = 0;
    while (i < written.size()) {
        if (written[i] == '#') {
            unsigned code = 0;
            for (++i; i < written.size() && IsDigit(written[i]); ++i)
                code = code * 10 + static_cast<unsigned>(written[i] - '0');
            // Codes below 0x80 join the current UTF-8 run; codes 128..255 start or extend a raw
            // piece, as FormText::AppendByte decides.
            out.AppendByte(static_cast<unsigned char>(code));
            continue;
        }
        ++i; // opening quote
        while (true) {
            // Each piece is copied up to the next quote; a doubled quote appends one quote and the
            // same piece goes on, so 'it''s' yields it's.
            const std::size_t quote = written.find('\'', i);
            out.AppendUtf8(written.substr(i, quote - i));
            i = quote + 1;
            if (i < written.size() && written[i] == '\'') { // '' is one quote
                out.AppendUtf8("'");
                ++i;
                continue;
            }
            break;
        }
    }
}

// The bytes of a binary token as written (hex digits and blanks, checked by the lexer).
std::string DecodeBinary(std::string_view written) {
    std::string bytes;
    bytes.reserve(written.size() / 2);
    // high holds the pending first nibble, or -1 when there is none. Blanks and line breaks make
    // HexDigit return -1 and are skipped, so "0A 1b" gives bytes 0x0A and 0x1B. LexBinary has
    // ensured an even digit count, so no nibble is left over.
    int high = -1;
    for (const char c : written) {
        const int digit = HexDigit(c);
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<char>((high << 4) | digit));
            high = -1;
        }
    }
    return bytes;
}

enum class Tok { End, Ident, Integer, Float, String, Binary, Symbol };

// A token views the text: strings and binary data are decoded only into the tree.
struct Token {
    Tok kind = Tok::End;
    // Line where the token starts; for binary data spread over several lines this stays the first
    // line.
    int line = 0;
    std::string_view text; // Ident: the name; Symbol: the character; String: the pieces as
                           // written; Binary: what stands between the braces
    std::int64_t integer = 0;
    double number = 0;

    // text[0] can be read because Symbol tokens are always exactly one character long.
    bool Is(char symbol) const { return kind == Tok::Symbol && text[0] == symbol; }
    bool IsKeyword(std::string_view word) const {
        return kind == Tok::Ident && SameText(text, word);
    }
};

// Turns a description into a tree: a small lexer with two tokens of look-ahead and a
// recursive-descent parser over it. Every error names the file, line and property.
class Parser {
public:
    // src_ is a view, so the text must outlive the parser; the file name is copied. Three leading
    // bytes matching this prefix are skipped before lexing, without affecting line counting.
    Parser(std::string_view text, std::string_view fileName) : src_(text), file_(fileName) {
        if (src_.starts_with("\xEF\xBB\xBF"))
            pos_ = 3;
    }

    // Only peeks at the first keyword here; ParseObject consumes it. After the root's end, nothing
    // but the end of the text may follow.
    void ParseRoot(FormNode& root) {
        const Token& first = Peek();
        if (!first.IsKeyword("object") && !first.IsKeyword("inherited"))
            Fail(first.line, "expected 'object' or 'inherited' at the start of the description");
        ParseObject(root);
        const Token& rest = Peek();
        if (rest.kind != Tok::End)
            Fail(rest.line, "unexpected text after the end of the root object");
    }

private:
    // ---- errors ----
    [[noreturn]] void Fail(int line, std::string_view reason) const {
        // Example message: a.txt(12): property 'Font.Size': expected a value but the file ends.
        std::string message = file_ + "(" + std::to_string(line) + "): ";
        if (!property_.empty())
            message += "property '" + property_ + "': ";
        message += reason;
        throw EReadError(message);
    }

    // ---- lexer ----
    void SkipBlanksAndComments() {
        // Only line feeds advance line_; a carriage return counts as a blank, so CR LF counts as
        // one line. A // comment stops before its line feed, so the next loop pass counts that
        // line.
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (Is(c, kBlank)) {
                ++pos_;
            } else if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
                const std::size_t end = src_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? src_.size() : end;
            } else {
                return;
            }
        }
    }

    // At end of text this returns an End token carrying the current line. Identifiers and symbols
    // are tried first, then numbers; a '-' starts a number only when a digit or '$' follows,
    // because '-' has no character class. Strings and binary data come next, and anything else
    // fails, with control and non-ASCII bytes reported as #code.
    Token Lex() {
        SkipBlanksAndComments();
        Token t;
        t.line = line_;
        if (pos_ >= src_.size())
            return t;
        const char c = src_[pos_];
        if (IsIdentStart(c)) {
            const std::size_t start = pos_;
            while (++pos_ < src_.size() && IsIdentChar(src_[pos_])) {
            }
            t.kind = Tok::Ident;
            t.text = src_.substr(start, pos_ - start);
            return t;
        }
        if (Is(c, kSymbol)) {
            t.kind = Tok::Symbol;
            t.text = src_.substr(pos_++, 1);
            return t;
        }
        if (IsDigit(c) || c == '$' ||
            (c == '-' && pos_ + 1 < src_.size() &&
             (IsDigit(src_[pos_ + 1]) || src_[pos_ + 1] == '$')))
            return LexNumber(t);
        if (c == '\'' || c == '#')
            return LexString(t);
        if (c == '{')
            return LexBinary(t);
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            Fail(t.line, "unexpected character #" + std::to_string(static_cast<unsigned char>(c)));
        Fail(t.line, std::string("unexpected character '") + c + "'");
    }

    // Decimal form: optional '-', digits, an optional '.' followed by digits, and an optional
    // exponent; either of the last two makes a Float. So -1.5e3 gives Float -1500 and 42 gives
    // Integer 42. A '.' must be followed by a digit, so 1. fails.
    Token LexNumber(Token& t) {
        const std::size_t start = pos_;
        const bool negative = src_[pos_] == '-';
        if (negative)
            ++pos_;
        if (src_[pos_] == '$')
            return LexHex(t, start, negative);
        while (pos_ < src_.size() && IsDigit(src_[pos_]))
            ++pos_;
        bool isFloat = false;
        if (pos_ < src_.size() && src_[pos_] == '.') {
            ++pos_;
            if (pos_ >= src_.size() || !IsDigit(src_[pos_]))
                Fail(t.line,
                     "invalid number '" + std::string(src_.substr(start, pos_ - start)) + "'");
            while (pos_ < src_.size() && IsDigit(src_[pos_]))
                ++pos_;
            isFloat = true;
        }
        if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-'))
                ++pos_;
            if (pos_ >= src_.size() || !IsDigit(src_[pos_]))
                Fail(t.line,
                     "invalid number '" + std::string(src_.substr(start, pos_ - start)) + "'");
            while (pos_ < src_.size() && IsDigit(src_[pos_]))
                ++pos_;
            isFloat = true;
        }
        // A letter, digit or '_' directly after the number is an error, and the message includes
        // that character; for example 12px reports '12p'.
        if (pos_ < src_.size() && IsIdentChar(src_[pos_]))
            Fail(t.line,
                 "invalid number '" + std::string(src_.substr(start, pos_ + 1 - start)) + "'");
        const std::string_view digits = src_.substr(start, pos_ - start);
        const char* first = digits.data();
        const char* last = digits.data() + digits.size();
        // The syntax has already been checked, so a from_chars failure is reported as out of
        // range; for example 9223372036854775808 does not fit in int64.
        if (isFloat) {
            t.kind = Tok::Float;
            const auto [ptr, ec] = std::from_chars(first, last, t.number);
            if (ec != std::errc() || ptr != last)
                Fail(t.line, "number out of range '" + std::string(digits) + "'");
        } else {
            t.kind = Tok::Integer;
            const auto [ptr, ec] = std::from_chars(first, last, t.integer);
            if (ec != std::errc() || ptr != last)
                Fail(t.line, "integer out of range '" + std::string(digits) + "'");
        }
        return t;
    }

    // Shifts up to 16 hex digits into 64 bits. Leading zeros count as digits too, so a 17-digit
    // literal such as $00000000000000001 fails as out of range instead of shifting bits out.
    Token LexHex(Token& t, std::size_t start, bool negative) {
        ++pos_; // '$'
        std::uint64_t value = 0;
        std::size_t count = 0;
        while (pos_ < src_.size() && HexDigit(src_[pos_]) >= 0) {
            value = (value << 4) | static_cast<std::uint64_t>(HexDigit(src_[pos_]));
            ++pos_;
            ++count;
        }
        // $ with no digits, or a name character right after the digits, fails; the message
        // includes that following character when there is one.
        if (count == 0 || (pos_ < src_.size() && IsIdentChar(src_[pos_])))
            Fail(t.line, "invalid number '" +
                             std::string(src_.substr(start, pos_ + (pos_ < src_.size()) - start)) +
                             "'");
        if (count > 16)
            Fail(t.line,
                 "integer out of range '" + std::string(src_.substr(start, pos_ - start)) + "'");
        t.kind = Tok::Integer;
        // All 64 bits may be given ($FFFFFFFFFFFFFFFF is -1).
        t.integer = static_cast<std::int64_t>(negative ? (0 - value) : value);
        return t;
    }

    // A run of quoted pieces and character codes without blanks between them, checked
    // here and decoded when the value is made.
    Token LexString(Token& t) {
        // The pieces must touch: 'a'#13'b' is one token, while in 'a' #13 the blank ends the token
        // and #13 becomes a separate string token.
        t.kind = Tok::String;
        const std::size_t start = pos_;
        while (pos_ < src_.size()) {
            if (src_[pos_] == '\'')
                LexQuoted(t);
            else if (src_[pos_] == '#')
                LexCharCode(t);
            else
                break;
        }
        t.text = src_.substr(start, pos_ - start);
        return t;
    }

    // A piece ends at the first quote that is not doubled, and a line break or the end of text
    // before that quote fails. Each non-ASCII byte must start a sequence to which Utf8CharAt gives
    // a nonzero Length, and the whole sequence is then skipped.
    void LexQuoted(const Token& t) {
        ++pos_; // opening quote
        while (true) {
            if (pos_ >= src_.size() || src_[pos_] == '\n' || src_[pos_] == '\r')
                Fail(t.line, "unterminated string");
            const char c = src_[pos_];
            if (c == '\'') {
                if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '\'') {
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return;
            }
            if (static_cast<unsigned char>(c) < 0x80) {
                ++pos_;
                continue;
            }
            const std::size_t len = Utf8CharAt(src_, pos_).Length;
            if (len == 0)
                Fail(t.line, "invalid UTF-8 in string");
            pos_ += len;
        }
    }

    // code stops at 256 once it passes 255, so long digit runs cannot overflow int. Thus #0065
    // passes as 65, while #300 and #0000000000256 fail.
    void LexCharCode(const Token& t) {
        const std::size_t start = pos_++;
        int code = 0;
        std::size_t count = 0;
        while (pos_ < src_.size() && IsDigit(src_[pos_])) {
            code = code * 10 + (src_[pos_] - '0');
            if (code > 255)
                code = 256; // keeps growing digits from overflowing
            ++pos_;
            ++count;
        }
        if (count == 0)
            Fail(t.line, "expected a character code after '#'");
        if (code > 255)
            Fail(t.line, "character code out of range '" +
                             std::string(src_.substr(start, pos_ - start)) + "' (0..255)");
    }

    // Between the braces only hex digits, spaces, tabs, CR and LF are allowed; other blanks such
    // as form feed fail. Line feeds advance line_, so later tokens keep correct line numbers, and
    // errors here report the current line rather than the token's first line. odd toggles with
    // each digit, so {ABC} fails while {} gives zero bytes. text leaves out both braces.
    Token LexBinary(Token& t) {
        ++pos_; // '{'
        t.kind = Tok::Binary;
        const std::size_t start = pos_;
        bool odd = false;
        while (true) {
            if (pos_ >= src_.size())
                Fail(t.line, "unterminated binary data");
            const char c = src_[pos_++];
            if (c == '}')
                break;
            if (c == '\n') {
                ++line_;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r')
                continue;
            if (HexDigit(c) < 0)
                Fail(line_, "invalid character in binary data");
            odd = !odd;
        }
        if (odd)
            Fail(line_, "odd number of hex digits in binary data");
        t.text = src_.substr(start, pos_ - 1 - start);
        return t;
    }

    // Up to two tokens of look-ahead in a small ring.
    const Token& Peek(std::size_t ahead = 0) {
        // count_ is the number of tokens buffered from head_, and ahead may only be 0 or 1 because
        // the ring has two slots. A returned reference stays valid until its slot is refilled
        // after a Next.
        while (count_ <= ahead) {
            ahead_[(head_ + count_) % 2] = Lex();
            ++count_;
        }
        return ahead_[(head_ + ahead) % 2];
    }

    Token Next() {
        Peek();
        // Copied out because the next Peek may lex into this slot.
        const Token t = ahead_[head_];
        head_ = (head_ + 1) % 2;
        --count_;
        return t;
    }

    void Expect(char symbol, std::string_view what) {
        const Token& t = Peek();
        if (!t.Is(symbol))
            Fail(t.line, "expected " + std::string(what) + Found(t));
        Next();
    }

    std::string_view ExpectIdent(std::string_view what) {
        const Token& t = Peek();
        if (t.kind != Tok::Ident)
            Fail(t.line, "expected " + std::string(what) + Found(t));
        return Next().text;
    }

    // Builds the suffix for error messages, for example ", found '='" or " but the file ends".
    static std::string Found(const Token& t) {
        switch (t.kind) {
        case Tok::End:
            return " but the file ends";
        case Tok::Ident:
        case Tok::Symbol:
            return ", found '" + std::string(t.text) + "'";
        case Tok::Integer:
        case Tok::Float:
            return ", found a number";
        case Tok::String:
            return ", found a string";
        case Tok::Binary:
            return ", found binary data";
        }
        return {};
    }

    // ---- grammar ----
    // The keyword at the cursor opens an object or ends a block, not a property of that name.
    bool AtKeyword(std::string_view word) {
        // Keywords are not reserved: in end = 5 or object.Tag = 1 the next token is '=' or '.', so
        // the word is read as a property name. Telling them apart needs the second look-ahead
        // slot.
        const Token& t = Peek();
        if (!t.IsKeyword(word))
            return false;
        const Token& after = Peek(1);
        return !after.Is('=') && !after.Is('.');
    }

    // Parses into `node` in place: the tree's nodes and properties are made where they stay.
    void ParseObject(FormNode& node) {
        // The caller has already checked that the current token is object or inherited; node.name
        // copies the viewed identifier.
        const Token keyword = Next();
        node.inherited = keyword.IsKeyword("inherited");
        node.line = keyword.line;
        node.name = ExpectIdent("a component name");
        Expect(':', "':' after the component name");
        node.className = ExpectIdent("a class name");
        while (true) {
            // End of text is tested before AtKeyword, so a truncated object reports a missing end
            // instead of a missing property name.
            if (Peek().kind == Tok::End)
                Fail(Peek().line, "expected 'end' of object '" + node.name + "'" + Found(Peek()));
            if (AtKeyword("end")) {
                Next();
                return;
            }
            if (AtKeyword("object") || AtKeyword("inherited"))
                ParseObject(node.children.emplace_back());
            else
                ParseProperty(node.properties.emplace_back());
        }
    }

    // `context` names the collection item a property belongs to, for messages.
    void ParseProperty(FormProperty& prop, std::string_view context = {}) {
        // A dotted name such as Font.Name is joined into one property name. property_ is set to
        // context plus that name before the value is parsed, so errors inside the value carry it,
        // for example Columns[0].Width. It is cleared afterwards.
        prop.line = Peek().line;
        prop.name = ExpectIdent("a property name, 'object' or 'end'");
        property_.assign(context).append(prop.name);
        while (Peek().Is('.')) {
            Next();
            const std::string_view part = ExpectIdent("a name after '.'");
            prop.name += '.';
            prop.name += part;
            property_.assign(context).append(prop.name);
        }
        Expect('=', "'=' after the property name");
        ParseValue(prop.value);
        property_.clear();
    }

    void ParseValue(FormValue& v) {
        const Token t = Next();
        switch (t.kind) {
        case Tok::Integer:
            v.kind = FormValueKind::Integer;
            v.integer = t.integer;
            return;
        case Tok::Float:
            v.kind = FormValueKind::Float;
            v.number = t.number;
            return;
        case Tok::String:
            v.kind = FormValueKind::String;
            AppendWrittenString(v.text, t.text);
            ContinueString(v.text);
            return;
        case Tok::Ident:
            // An end in value position means the value was left out, so it is reported as
            // "expected a value" instead of being taken as an identifier.
            if (t.IsKeyword("end")) // a missing value, not a value named end
                break;
            v.kind = FormValueKind::Identifier;
            ContinueIdentifier(t, v.identifier);
            return;
        case Tok::Binary:
            v.kind = FormValueKind::Binary;
            v.binary = DecodeBinary(t.text);
            return;
        case Tok::Symbol:
            if (t.Is('['))
                return ParseSet(v);
            if (t.Is('('))
                return ParseList(v);
            if (t.Is('<'))
                return ParseCollection(v);
            // Symbols other than '[', '(' and '<' cannot start a value.
            break;
        case Tok::End:
            break;
        }
        Fail(t.line, "expected a value" + Found(t));
    }

    // Joins the strings that "+" adds.
    void ContinueString(FormText& text) {
        // 'a' + 'b' + #13 joins into a single FormText; every operand after '+' must be a string
        // token.
        while (Peek().Is('+')) {
            Next();
            const Token more = Next();
            if (more.kind != Tok::String)
                Fail(more.line, "expected a string after '+'" + Found(more));
            AppendWrittenString(text, more.text);
        }
    }

    void ContinueIdentifier(const Token& first, std::string& name) {
        name = first.text;
        while (Peek().Is('.')) {
            Next();
            const std::string_view part = ExpectIdent("a name after '.'");
            name += '.';
            name += part;
        }
    }

    void ParseSet(FormValue& v) {
        v.kind = FormValueKind::Set;
        // [] gives an empty set. Elements are identifiers, or non-negative integers stored as
        // decimal text, so [a, 3] holds "a" and "3". A trailing comma, as in [a,], fails, and so
        // does -1.
        if (Peek().Is(']')) {
            Next();
            return;
        }
        while (true) {
            const Token t = Next();
            if (t.kind == Tok::Ident)
                v.set.emplace_back(t.text);
            else if (t.kind == Tok::Integer && t.integer >= 0)
                v.set.push_back(std::to_string(t.integer));
            else
                Fail(t.line, "expected a set element" + Found(t));
            const Token& sep = Peek();
            if (sep.Is(']')) {
                Next();
                return;
            }
            if (!sep.Is(','))
                Fail(sep.line, "expected ',' or ']' in a set" + Found(sep));
            Next();
        }
    }

    void ParseList(FormValue& v) {
        v.kind = FormValueKind::List;
        while (true) {
            // Each string, together with its '+' continuations, becomes one line; () gives an
            // empty list, and any other token fails.
            const Token t = Next();
            if (t.Is(')'))
                return;
            if (t.kind != Tok::String)
                Fail(t.line, "expected a string or ')' in a list" + Found(t));
            FormText& line = v.lines.emplace_back();
            AppendWrittenString(line, t.text);
            ContinueString(line);
        }
    }

    // Items are item ... end blocks between '<' and '>'. owner keeps the collection's own property
    // name. Each item's properties get the context owner[index]., so the Width of the second item
    // of Columns is reported as Columns[1].Width. property_ is restored to owner after each
    // property because ParseProperty clears it.
    void ParseCollection(FormValue& v) {
        v.kind = FormValueKind::Collection;
        const std::string owner = property_;
        std::string context;
        while (true) {
            const Token& t = Peek();
            if (t.Is('>')) {
                Next();
                return;
            }
            if (!AtKeyword("item"))
                Fail(t.line, "expected 'item' or '>' in a collection" + Found(t));
            context.assign(owner).append("[").append(std::to_string(v.items.size())).append("].");
            FormItem& item = v.items.emplace_back();
            item.line = Next().line;
            while (!AtKeyword("end")) {
                // AtKeyword("end") is false at end of text, so without this check the loop would
                // try to read a property there.
                if (Peek().kind == Tok::End)
                    Fail(Peek().line, "expected 'end' of a collection item but the file ends");
                ParseProperty(item.properties.emplace_back(), context);
                property_ = owner;
            }
            Next();
        }
    }

    // Tokens view this text; line_ starts at 1 and is advanced only by the lexer.
    std::string_view src_;
    std::string file_;
    std::size_t pos_ = 0;
    int line_ = 1;
    Token ahead_[2];
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::string property_; // the property being read, for messages
};

// Renders a FormText in description syntax for messages. Printable bytes go inside quotes with
// quotes doubled, while raw-piece bytes and control bytes become #codes. For example, the bytes a,
// 13 and ' give 'a'#13'''', and empty text gives ''.
std::string QuoteForMessage(const FormText& text) {
    std::string out;
    bool quoted = false;
    for (const auto& piece : text.Pieces()) {
        for (char ch : piece.bytes) {
            const auto b = static_cast<unsigned char>(ch);
            const bool code = piece.raw || b < 0x20 || b == 0x7F;
            if (code) {
                if (quoted)
                    out += '\'';
                quoted = false;
                out += '#' + std::to_string(b);
                continue;
            }
            if (!quoted)
                out += '\'';
            quoted = true;
            out += ch;
            if (ch == '\'')
                out += '\'';
        }
    }
    if (quoted)
        out += '\'';
    return out.empty() ? "''" : out;
}

} // namespace

// ---- FormText ----

void FormText::AppendUtf8(std::string_view utf8) {
    // Consecutive UTF-8 appends merge into the last non-raw piece, and a new piece starts only
    // after a raw one, so kinds alternate between neighbouring pieces. Empty input adds no piece.
    if (utf8.empty())
        return;
    if (pieces_.empty() || pieces_.back().raw)
        pieces_.push_back(Piece{false, {}});
    pieces_.back().bytes += utf8;
}

// Bytes below 0x80 are the same in UTF-8 and join the UTF-8 run, while 128..255 gather in a raw
// piece to be read in a code page later. So #65#200#201'x' gives the pieces UTF-8 "A", raw 200
// 201, and UTF-8 "x".
void FormText::AppendByte(unsigned char byte) {
    if (byte < 0x80) {
        const char c = static_cast<char>(byte);
        AppendUtf8(std::string_view(&c, 1));
        return;
    }
    if (pieces_.empty() || !pieces_.back().raw)
        pieces_.push_back(Piece{true, {}});
    pieces_.back().bytes += static_cast<char>(byte);
}

void FormText::Append(const FormText& other) {
    // Goes through AppendUtf8 and AppendByte, so pieces of the same kind merge across the join.
    for (const auto& piece : other.pieces_) {
        if (!piece.raw) {
            AppendUtf8(piece.bytes);
            continue;
        }
        for (char c : piece.bytes)
            AppendByte(static_cast<unsigned char>(c));
    }
}

bool FormText::HasRawBytes() const {
    for (const auto& piece : pieces_)
        if (piece.raw)
            return true;
    return false;
}

// Concatenates the pieces without any conversion, so raw and UTF-8 bytes are mixed; a single piece
// is returned as it is.
std::string FormText::Bytes() const {
    if (pieces_.size() == 1)
        return pieces_.front().bytes;
    std::string out;
    for (const auto& piece : pieces_)
        out += piece.bytes;
    return out;
}

AnsiString FormText::ToAnsi(int codePage) const {
    AnsiString out;
    for (const auto& piece : pieces_)
        out += piece.raw ? piece.bytes : Utf8ToAnsi(piece.bytes, codePage);
    return out;
}

WideString FormText::ToWide(int codePage) const {
    WideString out;
    // Raw pieces are decoded with the caller's codePage, and UTF-8 pieces with kUtf8CodePage.
    for (const auto& piece : pieces_)
        out += MultiByteToWideChar(piece.raw ? codePage : kUtf8CodePage, piece.bytes);
    return out;
}

// ---- FormValue ----

FormValue FormValue::Integer(std::int64_t v) {
    FormValue out;
    out.kind = FormValueKind::Integer;
    out.integer = v;
    return out;
}

FormValue FormValue::Float(double v) {
    FormValue out;
    out.kind = FormValueKind::Float;
    out.number = v;
    return out;
}

FormValue FormValue::String(FormText v) {
    FormValue out;
    out.kind = FormValueKind::String;
    out.text = std::move(v);
    return out;
}

FormValue FormValue::Identifier(std::string v) {
    FormValue out;
    out.kind = FormValueKind::Identifier;
    out.identifier = std::move(v);
    return out;
}

bool operator==(const FormItem& a, const FormItem& b) {
    // Compares only the properties, so the item's line does not matter.
    return a.properties == b.properties;
}

bool operator==(const FormValue& a, const FormValue& b) {
    // Only the field that matches kind is compared, so line numbers and unused fields do not
    // matter; Float uses ==, so a NaN never equals itself.
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case FormValueKind::Integer:
        return a.integer == b.integer;
    case FormValueKind::Float:
        return a.number == b.number;
    case FormValueKind::String:
        return a.text == b.text;
    case FormValueKind::Identifier:
        return a.identifier == b.identifier;
    case FormValueKind::Set:
        return a.set == b.set;
    case FormValueKind::List:
        return a.lines == b.lines;
    case FormValueKind::Collection:
        return a.items == b.items;
    case FormValueKind::Binary:
        return a.binary == b.binary;
    }
    return false;
}

std::string FormatFormValue(const FormValue& value) {
    // Short text for messages: a list shows at most three lines and then " ... )", while
    // collections and binary data show only their counts, as in <2 items>.
    switch (value.kind) {
    case FormValueKind::Integer:
        return std::to_string(value.integer);
    case FormValueKind::Float: {
        char buf[32];
        // A failed to_chars gives "?" instead of throwing.
        const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value.number);
        return ec == std::errc() ? std::string(buf, ptr) : std::string("?");
    }
    case FormValueKind::String:
        return QuoteForMessage(value.text);
    case FormValueKind::Identifier:
        return value.identifier;
    case FormValueKind::Set: {
        std::string out = "[";
        for (std::size_t i = 0; i < value.set.size(); ++i)
            out += (i ? ", " : "") + value.set[i];
        return out + "]";
    }
    case FormValueKind::List: {
        std::string out = "(";
        for (std::size_t i = 0; i < value.lines.size() && i < 3; ++i)
            out += " " + QuoteForMessage(value.lines[i]);
        return out + (value.lines.size() > 3 ? " ... )" : " )");
    }
    case FormValueKind::Collection:
        return "<" + std::to_string(value.items.size()) + " items>";
    case FormValueKind::Binary:
        return "{" + std::to_string(value.binary.size()) + " bytes}";
    }
    return {};
}

// ---- FormNode ----

const FormProperty* FormNode::FindProperty(std::string_view propertyName) const {
    // Linear search ignoring ASCII case that returns the first match; a dotted property matches
    // only by its whole name, such as Font.Name.
    for (const auto& p : properties)
        if (SameText(p.name, propertyName))
            return &p;
    return nullptr;
}

const FormNode* FormNode::FindChild(std::string_view childName) const {
    // Searches only the direct children and returns the first whose name matches, ignoring ASCII
    // case.
    for (const auto& c : children)
        if (SameText(c.name, childName))
            return &c;
    return nullptr;
}

FormDescription ParseFormDescription(std::string_view text, std::string_view fileName) {
    // The parser views text only for the duration of this call.
    Parser parser(text, fileName);
    FormDescription out;
    out.fileName = std::string(fileName);
    parser.ParseRoot(out.root);
    return out;
}

// ---- the registry of embedded descriptions ----

namespace {

struct RegisteredDescription {
    // Unique for each registration, starting at 1, so an old ticket cannot remove a newer entry
    // for the same class name.
    std::uint64_t ticket = 0;
    std::string className;
    std::string fileName;
    std::string text;
    // Filled on the first successful lookup, after which text is emptied.
    std::unique_ptr<FormDescription> parsed; // filled on first use
};

struct DescriptionRegistry {
    // Every registry function holds this mutex for its whole body, parsing included.
    std::mutex mutex;
    std::uint64_t lastTicket = 0;
    std::map<std::string, RegisteredDescription> byClass; // lower-case class name
};

DescriptionRegistry& Registry() {
    // Being a function-local static, it is constructed on first use, whichever registration or
    // lookup comes first.
    static DescriptionRegistry registry;
    return registry;
}

} // namespace

std::uint64_t RegisterFormDescription(std::string_view className, std::string_view fileName,
                                      std::string_view text) {
    auto& reg = Registry();
    // Registering a class name again replaces the earlier entry and its parsed tree, and the
    // earlier ticket then matches nothing.
    std::lock_guard lock(reg.mutex);
    RegisteredDescription entry;
    entry.ticket = ++reg.lastTicket;
    entry.className = std::string(className);
    entry.fileName = std::string(fileName);
    entry.text = std::string(text);
    reg.byClass.insert_or_assign(LowerKey(className), std::move(entry));
    return reg.lastTicket;
}

void UnregisterFormDescription(std::uint64_t ticket) {
    auto& reg = Registry();
    std::lock_guard lock(reg.mutex);
    // Tickets are not keys, so this is a linear scan; an unknown ticket is ignored.
    for (auto it = reg.byClass.begin(); it != reg.byClass.end(); ++it) {
        if (it->second.ticket == ticket) {
            reg.byClass.erase(it);
            return;
        }
    }
}

// Returns null for an unknown class. On the first lookup it parses under the lock, checks that the
// root's class name matches the registered one ignoring ASCII case, and caches the tree. A parse
// error or a class mismatch throws and leaves the entry unparsed with its text intact, so a later
// lookup parses again and throws again.
const FormDescription* FindFormDescription(std::string_view className) {
    auto& reg = Registry();
    std::lock_guard lock(reg.mutex);
    const auto it = reg.byClass.find(LowerKey(className));
    if (it == reg.byClass.end())
        return nullptr;
    RegisteredDescription& entry = it->second;
    if (!entry.parsed) {
        auto parsed =
            std::make_unique<FormDescription>(ParseFormDescription(entry.text, entry.fileName));
        if (!SameText(parsed->root.className, entry.className))
            throw EReadError(entry.fileName + "(" + std::to_string(parsed->root.line) +
                             "): the description is of class '" + parsed->root.className +
                             "', registered for '" + entry.className + "'");
        entry.parsed = std::move(parsed);
        entry.text = std::string(); // the tree is all that is needed from now on
    }
    return entry.parsed.get();
}

} // namespace kv
