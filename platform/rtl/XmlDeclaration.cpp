#include "platform/rtl/XmlDeclaration.h"

namespace kv {

namespace {

// A declaration worth reading lies within this many bytes of the start.
constexpr std::size_t DeclarationWindow = 200;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// A cursor over the window; each step consumes only when it matches.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Skips white space; true when there was at least one.
    bool SkipSpace() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsSpace(text_[pos_]))
            ++pos_;
        return pos_ > start;
    }

    bool Literal(std::string_view word) {
        if (text_.substr(pos_).starts_with(word)) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    // `name = "value"` with optional space around '='.
    bool Attribute(std::string_view name, std::string& value) {
        if (!Literal(name))
            return false;
        SkipSpace();
        if (!Literal("="))
            return false;
        SkipSpace();
        return Quoted(value);
    }

private:
    bool Quoted(std::string& value) {
        if (pos_ >= text_.size() || !IsQuote(text_[pos_]))
            return false;
        std::size_t end = pos_ + 1;
        while (end < text_.size() && !IsQuote(text_[end]))
            ++end;
        if (end >= text_.size())
            return false;
        value.assign(text_.substr(pos_ + 1, end - pos_ - 1));
        pos_ = end + 1;
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

TXmlDeclaration ReadXmlDeclaration(std::string_view text) {
    Cursor at(text.substr(0, DeclarationWindow));
    TXmlDeclaration d;
    at.SkipSpace();
    if (!at.Literal("<?xml") || !at.SkipSpace() || !at.Attribute("version", d.version)) {
        d.version.clear();
        return d;
    }
    d.present = true;
    if (!at.SkipSpace() || !at.Attribute("encoding", d.encoding))
        d.encoding.clear();
    return d;
}

} // namespace kv
