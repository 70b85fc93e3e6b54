#pragma once
// A small, strict pull reader of the plain XML the program's own files are written
// in (language packages, user settings): an optional declaration (of UTF-8, or of
// no encoding), elements with
// attributes, comments, either child elements with white space between them or a
// text, and in texts and attribute values the predefined entities and character
// references. It reads UTF-8 without a library and builds nothing.
//
// Whatever lies outside that (text beside child elements, a comment in a text, a
// carriage return in a text, CDATA sections, processing instructions, a document
// type declaration, names with a prefix or outside ASCII, a byte that is no XML
// character) and whatever is not well-formed ends the read as Unsupported, without
// saying why: such a text goes to the full parser, which reads it or refuses it
// with its reason. What the reader accepts, the full parser (which drops the white
// space between elements) reads alike: the same elements in the same order, each
// with the same attributes, names, values and text (white space in a value
// normalised as XML says: each tab, line feed, carriage return or pair CR LF one
// blank).
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TXmlPullReader {
public:
    enum class TEvent {
        StartElement, // Name() and Attributes() of the element
        EndElement,   // Name() of the element, and Text() of one without child
                      // elements (an empty one gives both events)
        End,          // the document element is closed and nothing follows
        Unsupported,  // see above; every later call gives it again
    };

    struct TAttribute {
        std::string_view name;
        std::string value; // UTF-8, references resolved
    };

    // The reader keeps a view of `utf8`.
    explicit TXmlPullReader(std::string_view utf8);

    TEvent Next();
    std::string_view Name() const { return name_; }
    const std::vector<TAttribute>& Attributes() const { return attributes_; }
    const std::string& Text() const { return elementText_; }

    // The deepest nesting read; deeper is Unsupported (the full parser's limit
    // lies above it).
    static constexpr std::size_t kMaxDepth = 200;

private:
    TEvent Fail();
    bool AtEnd() const { return pos_ >= text_.size(); }
    bool StartsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
    bool SkipSpace();
    bool SkipDeclaration();
    bool SkipComment();
    // Blanks and comments up to the next tag; false at anything else.
    bool SkipMisc();
    bool ReadName(std::string_view& name);
    bool ReadAttributeValue(std::string& value);
    bool ReadReference(std::string& value);
    bool ReadStartTag();
    bool ReadEndTag();
    // The element's content up to its next tag, into content_.
    bool ReadContent();
    // A new content: the element's just started, or its parent's after a child.
    void StartContent(bool afterChild);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string_view name_;
    std::vector<TAttribute> attributes_;
    std::vector<std::string_view> open_;
    // The open element's text so far, and what else its content held.
    std::string content_;
    std::string elementText_; // of the element the last EndElement closed
    bool contentIsSpace_ = true;
    bool hasChild_ = false;
    bool hasComment_ = false;
    bool started_ = false;
    bool pendingEnd_ = false;
    bool failed_ = false;
    bool ended_ = false;
};

} // namespace kv
