#pragma once
// Between SQLite rows and data packets: field descriptors from a prepared
// select, packet values from a result row, bound values from variants. Texts are
// UTF-8 in the database and code-page bytes (the database code page) in packets
// and late-bound calls; they are converted here and nowhere else.
#include "peers/db/Database.h"
#include "platform/data/DataPacket.h"

#include <string>
#include <string_view>
#include <vector>

namespace kvpeer {

// The field type and size a declared column type stands for: VARCHAR(n) and
// CHAR(n) a string of n bytes, TEXT a memo, INTEGER a 32-bit integer, REAL and
// the other number types a float, BLOB a blob. An empty type (an expression)
// gives ftUnknown.
kv::TFieldDesc FieldOfDeclaredType(std::string name, std::string_view declared);

// One descriptor per result column of `st`. Expressions have no declared type:
// an expression the select list names with AS is a float when it only does
// arithmetic, else a string of 255 bytes.
kv::TFieldDescs DescribeColumns(const Statement& st, std::string_view selectColumns);

// The code-page form of the last text read in each column of a statement's rows,
// kept for the next row, where a column most often holds the same text (the same
// item on many lines): that one is not converted again.
class TReadTexts {
public:
    // `utf8`, read in column `column`, in `codePage`.
    const kv::AnsiString& Convert(std::size_t column, std::string_view utf8, int codePage);

private:
    struct Text {
        std::string utf8; // the text `converted` was made of
        kv::AnsiString converted;
        int codePage = -1;
    };
    std::vector<Text> columns_;
};

// The current row of `st`: one value per field of `fields` (the first fields are
// the result columns in order; ftDataSet fields get Empty). NULL gives Null. Texts
// that are not ASCII are converted through `texts` when given.
void ReadRow(const Statement& st, const kv::TFieldDescs& fields, int codePage,
             std::vector<kv::Variant>& values, TReadTexts* texts = nullptr);

// Binds a variant: Empty and Null as NULL, texts as UTF-8 (code-page texts read
// in `codePage`), integers, Booleans as 1/0, other numbers as doubles.
void BindVariant(Statement& st, int index, const kv::Variant& value, int codePage);

// UTF-8 of a text argument of a late-bound call: wide texts directly, code-page
// texts read in `codePage`, anything else through its text form.
std::string ArgText(const kv::Variant& value, int codePage);
// A String variant holding `utf8` in `codePage`.
kv::Variant CodePageText(std::string_view utf8, int codePage);
// A wide-text variant holding `utf8`.
kv::Variant WideText(std::string_view utf8);

} // namespace kvpeer
