/*
 * Reads the whole text with one cursor, `pos_`, which every helper moves forward; nothing is
 * rewound except a declaration's optional pseudo-attributes. Next() is a small state machine: the
 * declaration and the document element on the first call, then, inside an element, its content up
 * to the next tag, and after the document element closes, only blanks and comments up to End. The
 * names of open elements are kept on `open_` as views into the text, so the text must outlive the
 * reader. Each content is collected in `content_` and becomes `elementText_` only when an element
 * with no child elements closes.
 */
#include "platform/rtl/XmlPullReader.h"

#include "platform/rtl/CodePage.h"

#include <algorithm>

namespace kv {

namespace {

// Longer names, and more attributes on one element, are left to the full parser.
constexpr std::size_t kMaxName = 1000;
// Each attribute's name is compared with all earlier ones on the element, so this cap keeps that
// to at most 256 comparisons per attribute.
constexpr std::size_t kMaxAttributes = 256;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Names are ASCII and have no colon: in a prefixed name such as "a:b" the read stops at ':', and
// the start tag then fails because no blank, '>' or "/>" follows.
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// The Char production of XML 1.0: surrogates, U+FFFE and U+FFFF, and control characters other than
// tab, LF and CR are excluded.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the UTF-8 sequence of one XML character at `pos`; 0 when the bytes
// there are no such sequence (cut short, overlong, a surrogate, no XML character).
std::size_t XmlCharLength(std::string_view text, std::size_t pos) {
    const TUtf8Char c = Utf8CharAt(text, pos);
    return c.Length != 0 && IsXmlChar(c.Code) ? c.Length : 0;
}

// A letter counts as a digit only in base 16; -1 makes ReadReference fail.
int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

TXmlPullReader::TXmlPullReader(std::string_view utf8) : text_(utf8) {}

// `failed_` is tested first in Next(), so once set every later call gives Unsupported.
TXmlPullReader::TEvent TXmlPullReader::Fail() {
    failed_ = true;
    return TEvent::Unsupported;
}

bool TXmlPullReader::SkipSpace() {
    const std::size_t start = pos_;
    while (!AtEnd() && IsSpace(text_[pos_]))
        ++pos_;
    return pos_ > start;
}

// <?xml version="1.0" [encoding="UTF-8"] [standalone="yes|no"] ?>, either quote.
bool TXmlPullReader::SkipDeclaration() {
    // Only "<?xml" has been matched; "<?xml-stylesheet" fails below because no blank follows.
    pos_ += 5; // "<?xml"
    // Rewinds only when the leading blank or the name is missing. Once the name has matched, a bad
    // value returns false with `pos_` moved, but the callers below rewind anyway.
    const auto pseudoAttribute = [&](std::string_view name, auto valid) {
        const std::size_t back = pos_;
        if (!SkipSpace() || !StartsWith(name)) {
            pos_ = back;
            return false;
        }
        pos_ += name.size();
        SkipSpace();
        if (AtEnd() || text_[pos_] != '=')
            return false;
        ++pos_;
        SkipSpace();
        if (AtEnd() || (text_[pos_] != '"' && text_[pos_] != '\''))
            return false;
        const char quote = text_[pos_++];
        const std::size_t end = text_.find(quote, pos_);
        if (end == std::string_view::npos || !valid(text_.substr(pos_, end - pos_)))
            return false;
        pos_ = end + 1;
        return true;
    };
    // The text is UTF-8 whatever it was read from; a declaration that names another
    // encoding is left to the full parser, which decides what to make of the name.
    const auto encodingName = [](std::string_view v) {
        const auto same = [&](std::string_view name) {
            return v.size() == name.size() &&
                   std::equal(v.begin(), v.end(), name.begin(), [](char a, char b) {
                       // Only `v` is upper-cased, so "utf-8" and "Utf8" match the upper-case
                       // names.
                       return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b;
                   });
        };
        return same("UTF-8") || same("UTF8");
    };
    // The order is fixed. With encoding="latin1" the encoding check rewinds to after the version,
    // the standalone check fails too, and "?>" is then not found, so the declaration fails.
    if (!pseudoAttribute("version", [](std::string_view v) { return v == "1.0"; }))
        return false;
    const std::size_t afterVersion = pos_;
    if (!pseudoAttribute("encoding", encodingName))
        pos_ = afterVersion;
    const std::size_t afterEncoding = pos_;
    if (!pseudoAttribute("standalone", [](std::string_view v) { return v == "yes" || v == "no"; }))
        pos_ = afterEncoding;
    SkipSpace();
    if (!StartsWith("?>"))
        return false;
    pos_ += 2;
    return true;
}

bool TXmlPullReader::SkipComment() {
    pos_ += 4; // "<!--"
    while (!AtEnd()) {
        // XML allows no "--" inside a comment except the one that closes it.
        if (StartsWith("--")) {
            if (!StartsWith("-->"))
                return false;
            pos_ += 3;
            return true;
        }
        const std::size_t n = XmlCharLength(text_, pos_);
        if (n == 0)
            return false;
        pos_ += n;
    }
    return false;
}

bool TXmlPullReader::SkipMisc() {
    for (;;) {
        SkipSpace();
        if (!StartsWith("<!--"))
            return !AtEnd() && text_[pos_] == '<';
        if (!SkipComment())
            return false;
    }
}

bool TXmlPullReader::ReadName(std::string_view& name) {
    const std::size_t start = pos_;
    if (AtEnd() || !IsNameStart(text_[pos_]))
        return false;
    while (!AtEnd() && IsNameChar(text_[pos_]))
        ++pos_;
    // The whole name is scanned before its length is checked.
    if (pos_ - start > kMaxName)
        return false;
    name = text_.substr(start, pos_ - start);
    return true;
}

bool TXmlPullReader::ReadReference(std::string& value) {
    // The ';' may be at most 12 bytes after '&'. "&#x10FFFF;" gives 9.
    const std::size_t semicolon = text_.find(';', pos_);
    if (semicolon == std::string_view::npos || semicolon - pos_ > 12)
        return false;
    const std::string_view ref = text_.substr(pos_ + 1, semicolon - pos_ - 1);
    pos_ = semicolon + 1;
    static constexpr std::pair<std::string_view, char> kPredefined[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [name, c] : kPredefined)
        if (ref == name) {
            value += c;
            return true;
        }
    if (ref.size() < 2 || ref[0] != '#')
        return false;
    // Only a lowercase 'x' selects hex. At most 8 digits fit char32_t: 0xFFFFFFFF in hex, 99999999
    // in decimal.
    const int base = ref[1] == 'x' ? 16 : 10;
    const std::string_view digits = ref.substr(base == 16 ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return false;
    char32_t c = 0;
    for (const char d : digits) {
        const int v = DigitValue(d, base);
        if (v < 0)
            return false;
        c = c * static_cast<char32_t>(base) + static_cast<char32_t>(v);
    }
    // Rejects, for example, "&#0;" and "&#xD800;".
    if (!IsXmlChar(c))
        return false;
    AppendUtf8(value, c);
    return true;
}

bool TXmlPullReader::ReadAttributeValue(std::string& value) {
    if (AtEnd() || (text_[pos_] != '"' && text_[pos_] != '\''))
        return false;
    const char quote = text_[pos_++];
    while (!AtEnd()) {
        const char c = text_[pos_];
        if (c == quote) {
            ++pos_;
            return true;
        }
        // A literal '<' is not allowed in an attribute value.
        if (c == '<')
            return false;
        if (c == '&') {
            if (!ReadReference(value))
                return false;
        } else if (IsSpace(c)) {
            // A line end (CR LF, CR, LF) and a tab are one blank in a value.
            ++pos_;
            if (c == '\r' && !AtEnd() && text_[pos_] == '\n')
                ++pos_;
            value += ' ';
        } else {
            const std::size_t n = XmlCharLength(text_, pos_);
            if (n == 0)
                return false;
            value.append(text_.substr(pos_, n));
            pos_ += n;
        }
    }
    return false;
}

bool TXmlPullReader::ReadContent() {
    while (!AtEnd()) {
        const char c = text_[pos_];
        if (c == '<') {
            if (!StartsWith("<!--"))
                return true;
            if (!SkipComment())
                return false;
            hasComment_ = true;
        } else if (c == '&') {
            if (!ReadReference(content_))
                return false;
            contentIsSpace_ = false; // a reference is text, even to a blank
        } else if (c == '\r') {
            return false; // the full parser's reading of blanks before it is its own
        } else if (c == ']' && StartsWith("]]>")) {
            return false;
        } else {
            const std::size_t n = XmlCharLength(text_, pos_);
            if (n == 0)
                return false;
            // Stays true only while every literal character is a blank; it decides whether the
            // content between child elements may be dropped.
            contentIsSpace_ = contentIsSpace_ && IsSpace(c);
            content_.append(text_.substr(pos_, n));
            pos_ += n;
        }
    }
    return false;
}

bool TXmlPullReader::ReadStartTag() {
    ++pos_; // '<'
    // The depth check comes before the push, so an element at depth 201 fails.
    if (open_.size() >= kMaxDepth || !ReadName(name_))
        return false;
    attributes_.clear();
    for (;;) {
        const bool spaced = SkipSpace();
        if (StartsWith("/>")) {
            pos_ += 2;
            // A self-closing element is still pushed below. The next call pops it through
            // `pendingEnd_`, so it gives both events.
            pendingEnd_ = true;
            break;
        }
        if (StartsWith(">")) {
            ++pos_;
            break;
        }
        TAttribute a;
        // Each attribute must follow a blank: `<a b="1"c="2">` fails.
        if (!spaced || attributes_.size() >= kMaxAttributes || !ReadName(a.name))
            return false;
        if (std::any_of(attributes_.begin(), attributes_.end(),
                        [&](const TAttribute& b) { return b.name == a.name; }))
            return false;
        SkipSpace();
        if (AtEnd() || text_[pos_] != '=')
            return false;
        ++pos_;
        SkipSpace();
        if (!ReadAttributeValue(a.value))
            return false;
        attributes_.push_back(std::move(a));
    }
    open_.push_back(name_);
    return true;
}

bool TXmlPullReader::ReadEndTag() {
    pos_ += 2; // "</"
    // Comparing the two views compares characters, so the end tag must match the innermost open
    // name exactly.
    if (!ReadName(name_) || open_.empty() || open_.back() != name_)
        return false;
    SkipSpace();
    if (AtEnd() || text_[pos_] != '>')
        return false;
    ++pos_;
    open_.pop_back();
    return true;
}

TXmlPullReader::TEvent TXmlPullReader::Next() {
    if (failed_)
        return TEvent::Unsupported;
    if (ended_)
        return TEvent::End;
    // An empty element has no text. Its parent's content now follows a child, hence `true`.
    if (pendingEnd_) {
        pendingEnd_ = false;
        name_ = open_.back();
        open_.pop_back();
        elementText_.clear();
        StartContent(true);
        return TEvent::EndElement;
    }
    if (!started_) {
        started_ = true;
        // A declaration counts only at the very first byte. After a leading blank, "<?xml" reaches
        // ReadStartTag and fails.
        if (StartsWith("<?xml") && !SkipDeclaration())
            return Fail();
        if (!SkipMisc() || !ReadStartTag())
            return Fail();
        StartContent(false);
        return TEvent::StartElement;
    }
    // After the first call, an empty stack means the document element has closed.
    if (open_.empty()) {
        // After the document element: blanks and comments to the end.
        for (;;) {
            SkipSpace();
            if (AtEnd()) {
                ended_ = true;
                return TEvent::End;
            }
            if (!StartsWith("<!--") || !SkipComment())
                return Fail();
        }
    }
    // Inside an element: either child elements with blanks and comments between
    // them, or a text.
    if (!ReadContent())
        return Fail();
    if (StartsWith("</")) {
        // A text beside child elements, or with a comment in it, is the full parser's.
        if (hasChild_ ? !contentIsSpace_ : hasComment_ && !content_.empty())
            return Fail();
        if (!ReadEndTag())
            return Fail();
        elementText_.clear();
        // An element with child elements gets the text '', and the blanks after its last child are
        // dropped.
        if (!hasChild_)
            elementText_.swap(content_);
        StartContent(true);
        return TEvent::EndElement;
    }
    // A start tag follows here, so any content before it must be blank: "<a>x<b/>" fails.
    if (!contentIsSpace_)
        return Fail();
    if (!ReadStartTag())
        return Fail();
    StartContent(false);
    return TEvent::StartElement;
}

// `afterChild` marks the content that follows a child element, so that at the end tag it counts as
// blanks between elements and not as the element's text.
void TXmlPullReader::StartContent(bool afterChild) {
    content_.clear();
    contentIsSpace_ = true;
    hasChild_ = afterChild;
    hasComment_ = false;
}

} // namespace kv
