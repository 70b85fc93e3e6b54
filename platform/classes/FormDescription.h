#pragma once
// Form descriptions: the declarative text of a form or data module (its component
// tree with properties and event bindings), parsed into a tree that the form reader
// turns into components. Files are named <Unit>.kfm, kept beside their unit, and
// embedded at build time (cmake/KvForms.cmake); platform/classes/FORMS.md has examples.
//
// The format (UTF-8 text; keywords and names without regard to case):
//
//   description := object
//   object      := ("object" | "inherited") Name ":" ClassName { property | object } "end"
//   property    := PropertyName "=" value            PropertyName may be dotted: Font.Name
//   value       := integer | float | string | identifier | set | list | collection | binary
//   integer     := ["-"] digits | ["-"] "$" hexdigits   e.g. 12, -13, $00ECFFFB
//   float       := ["-"] digits "." digits [exponent] | ["-"] digits exponent   e.g. 1.5, 2E-3
//   string      := piece { piece } { "+" piece { piece } }
//   piece       := "'" chars "'" | "#" digits        '' inside quotes is one quote; #13 is
//                                                     byte 13 (0..255: controls, code-page bytes)
//   identifier  := Name { "." Name }                  enumerations, colours, charsets, True/False,
//                                                     event handlers (method names of the root),
//                                                     component references (dmMain.dsMain)
//   set         := "[" [ element { "," element } ] "]"   element: a name or a decimal number
//   list        := "(" { string } ")"                 lines of a string-list property
//   collection  := "<" { "item" { property } "end" } ">"
//   binary      := "{" hex digits, blanks allowed "}"
//   comment     := "//" up to the end of the line
//
// Pieces of one string follow each other without blanks ('a'#13#10'b'); blanks separate the
// lines of a list. Quoted text is UTF-8 and becomes program-code-page bytes when it is set into
// a text property; a #NNN code of 128 or more is already a byte of the program code page.
// "object" creates a component; "inherited" changes the component of that name that an
// ancestor's description (or an earlier step) created.
//
// A malformed description raises EReadError "<file>(<line>): property '<name>': <reason>"
// (the property part only when the error lies in a property's value).
#include "platform/rtl/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A quoted text: UTF-8 as written, interleaved with raw program-code-page bytes that
// character codes of 128 and more gave. Codes below 128 join the UTF-8 text.
class FormText {
public:
    struct Piece {
        bool raw = false; // bytes of the program code page, not UTF-8
        std::string bytes;
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    FormText() = default;
    // UTF-8 text only (what most descriptions hold).
    explicit FormText(std::string_view utf8) { AppendUtf8(utf8); }

    void AppendUtf8(std::string_view utf8);
    void AppendByte(unsigned char byte);
    void Append(const FormText& other);

    const std::vector<Piece>& Pieces() const { return pieces_; }
    bool Empty() const { return pieces_.empty(); }
    bool HasRawBytes() const;
    // All bytes in order: the UTF-8 text with the raw bytes where they stand.
    std::string Bytes() const;
    // The text in a code page (0: the system code page): the UTF-8 converted, raw bytes kept.
    AnsiString ToAnsi(int codePage = 0) const;
    // The text as UTF-16; raw bytes are read in the code page (0: the system code page).
    WideString ToWide(int codePage = 0) const;

    friend bool operator==(const FormText&, const FormText&) = default;

private:
    std::vector<Piece> pieces_;
};

enum class FormValueKind { Integer, Float, String, Identifier, Set, List, Collection, Binary };

struct FormProperty;

// One item of a collection value: its properties in order.
struct FormItem {
    int line = 0;
    std::vector<FormProperty> properties;
    friend bool operator==(const FormItem&, const FormItem&);
};

struct FormValue {
    FormValueKind kind = FormValueKind::Integer;
    std::int64_t integer = 0;     // Integer
    double number = 0;            // Float
    FormText text;                // String
    std::string identifier;       // Identifier, dotted parts kept: "dmMain.dsMain"
    std::vector<std::string> set; // Set: element names (or decimal numbers) as written
    std::vector<FormText> lines;  // List
    std::vector<FormItem> items;  // Collection
    std::string binary;           // Binary: the bytes

    static FormValue Integer(std::int64_t v);
    static FormValue Float(double v);
    static FormValue String(FormText v);
    static FormValue Identifier(std::string v);

    // Equal kind and content (source lines of collection items not compared).
    friend bool operator==(const FormValue&, const FormValue&);
};

// The value as it would be written, shortened for messages (long lists and data elided).
std::string FormatFormValue(const FormValue& value);

struct FormProperty {
    std::string name; // as written, dotted parts kept: "Font.Name"
    FormValue value;
    int line = 0;
    friend bool operator==(const FormProperty& a, const FormProperty& b) {
        return a.name == b.name && a.value == b.value;
    }
};

struct FormNode {
    std::string name;
    std::string className;
    bool inherited = false;
    int line = 0;
    std::vector<FormProperty> properties; // in order of the text
    std::vector<FormNode> children;       // in order of the text

    // Without regard to case; nullptr when absent.
    const FormProperty* FindProperty(std::string_view propertyName) const;
    const FormNode* FindChild(std::string_view childName) const;
};

// A parsed description with the name of the file it came from (for messages).
struct FormDescription {
    std::string fileName;
    FormNode root;
};

// Parses a whole description. Raises EReadError naming the file, line and property.
FormDescription ParseFormDescription(std::string_view text, std::string_view fileName);

// ---- Embedded descriptions, keyed by class name (without regard to case) ----

// Registers the text of a class's description, replacing an earlier one. The text is
// copied and parsed on first use. Returns a ticket for UnregisterFormDescription.
std::uint64_t RegisterFormDescription(std::string_view className, std::string_view fileName,
                                      std::string_view text);
// Removes the registration the ticket stands for (nothing when it was replaced since).
void UnregisterFormDescription(std::uint64_t ticket);
// The parsed description registered for the class, nullptr when there is none. The first
// call parses (EReadError for a malformed text or a root of another class) and keeps the tree.
const FormDescription* FindFormDescription(std::string_view className);

// Registers a description for the lifetime of the object (static objects of the generated
// sources of cmake/KvForms.cmake, so a module's descriptions leave with the module).
class FormDescriptionRegistration {
public:
    FormDescriptionRegistration(std::string_view className, std::string_view fileName,
                                std::string_view text)
        : ticket_(RegisterFormDescription(className, fileName, text)) {}
    ~FormDescriptionRegistration() { UnregisterFormDescription(ticket_); }
    FormDescriptionRegistration(const FormDescriptionRegistration&) = delete;
    FormDescriptionRegistration& operator=(const FormDescriptionRegistration&) = delete;

private:
    std::uint64_t ticket_;
};

} // namespace kv
