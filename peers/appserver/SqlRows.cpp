/*
 * Converts between SQLite rows and packet values. Declared column types map to field descriptors,
 * and an expression column without a type falls back on its AS alias in the select list. ReadRow
 * copies ASCII texts as they are and converts other texts from UTF-8 to the session code page,
 * through TReadTexts when given, which reuses each column's last conversion. BindVariant and
 * ArgText go the other way, turning code-page and wide texts into UTF-8.
 */
#include "peers/appserver/SqlRows.h"

#include "peers/appserver/SqlText.h"
#include "platform/rtl/CodePage.h"

#include <algorithm>
#include <cctype>
#include <sqlite3.h>

namespace kvpeer {

using kv::TFieldType;

namespace {

// The code-page number used for UTF-8 in the wide-character conversions.
constexpr int Utf8CodePage = 65001;
// The size of an expression text and of a CHAR type declared without a size.
constexpr int ExpressionTextSize = 255;

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// For example, "VARCHAR(40)" gives 40, while "CHAR", "CHAR()" and "CHAR( 40)" give the fallback,
// since the space stops the digits. A size above MaxFieldSize also gives the fallback, which stops
// the sum before it can overflow.
int SizeInParentheses(std::string_view type, int fallback) {
    const std::size_t open = type.find('(');
    if (open == std::string_view::npos)
        return fallback;
    int size = 0;
    bool digits = false;
    for (std::size_t i = open + 1;
         i < type.size() && std::isdigit(static_cast<unsigned char>(type[i])); ++i) {
        size = size * 10 + (type[i] - '0');
        digits = true;
        if (size > kv::MaxFieldSize)
            return fallback;
    }
    return digits ? size : fallback;
}

bool IsCodePageText(TFieldType type) {
    return type == TFieldType::ftString || type == TFieldType::ftMemo ||
           type == TFieldType::ftFixedChar;
}

// For example, "PRICE*QTY" gives true, while "A||B", "'x'" and a bare "COL" give false. A minus
// sign in a negative literal counts as arithmetic.
bool OnlyArithmetic(std::string_view expr) {
    if (expr.find("||") != std::string_view::npos || expr.find('\'') != std::string_view::npos)
        return false;
    return expr.find_first_of("+-*/") != std::string_view::npos;
}

} // namespace

// The checks run in this order, so "VARCHAR(20)" is a string of 20 bytes and "CLOB" a memo before
// its letters can match anything later. "POINT" contains INT and is an integer, and any other
// type, such as REAL, NUMERIC or DATE, is a float.
kv::TFieldDesc FieldOfDeclaredType(std::string name, std::string_view declared) {
    kv::TFieldDesc f;
    f.Name = std::move(name);
    const std::string type = Upper(declared);
    if (type.empty()) {
        f.DataType = TFieldType::ftUnknown;
    } else if (type.find("CHAR") != std::string::npos) {
        f.DataType = TFieldType::ftString;
        f.Size = SizeInParentheses(type, ExpressionTextSize);
    } else if (type.find("CLOB") != std::string::npos || type.find("TEXT") != std::string::npos) {
        f.DataType = TFieldType::ftMemo;
    } else if (type.find("INT") != std::string::npos) {
        f.DataType = TFieldType::ftInteger;
    } else if (type.find("BLOB") != std::string::npos) {
        f.DataType = TFieldType::ftBlob;
    } else {
        f.DataType = TFieldType::ftFloat;
    }
    return f;
}

kv::TFieldDescs DescribeColumns(const Statement& st, std::string_view selectColumns) {
    const auto aliases = SelectAliases(selectColumns);
    kv::TFieldDescs fields;
    const int n = st.ColumnCount();
    fields.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        kv::TFieldDesc f = FieldOfDeclaredType(st.ColumnName(i), st.DeclaredType(i));
        // Only expressions get here. The uppercased column name is looked up among the aliases, so
        // "A*B AS TOTAL" gives a float, while "NAME || 'x' AS FULL", or a name with no alias,
        // gives a 255-byte string.
        if (f.DataType == TFieldType::ftUnknown) {
            const std::string upper = Upper(f.Name);
            auto it = std::find_if(aliases.begin(), aliases.end(),
                                   [&](const auto& a) { return a.first == upper; });
            if (it != aliases.end() && OnlyArithmetic(it->second)) {
                f.DataType = TFieldType::ftFloat;
            } else {
                f.DataType = TFieldType::ftString;
                f.Size = ExpressionTextSize;
            }
        }
        fields.push_back(std::move(f));
    }
    return fields;
}

// The column list grows on demand. A codePage of -1 forces the first conversion even for an empty
// text, and after that a column is converted again only when its text or code page changes.
const kv::AnsiString& TReadTexts::Convert(std::size_t column, std::string_view utf8, int codePage) {
    if (columns_.size() <= column)
        columns_.resize(column + 1);
    Text& held = columns_[column];
    if (held.codePage != codePage || held.utf8 != utf8) {
        held.converted = kv::Utf8ToAnsi(utf8, codePage);
        held.utf8.assign(utf8);
        held.codePage = codePage;
    }
    return held.converted;
}

void ReadRow(const Statement& st, const kv::TFieldDescs& fields, int codePage,
             std::vector<kv::Variant>& values, TReadTexts* texts) {
    sqlite3_stmt* h = st.Handle();
    const int columns = sqlite3_column_count(h);
    values.clear();
    values.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int c = static_cast<int>(i);
        const TFieldType type = fields[i].DataType;
        // Fields past the result columns, and ftDataSet fields, get Empty so values always has one
        // entry per field.
        if (type == TFieldType::ftDataSet || c >= columns) {
            values.emplace_back();
            continue;
        }
        if (IsCodePageText(type)) {
            // NULL is the only value without text (each of SQLite's column calls takes
            // the connection's mutex, so texts are read with two calls, not three).
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(h, c));
            if (!text) {
                values.push_back(kv::Null());
                continue;
            }
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(h, c));
            const std::string_view utf8(text, size);
            // ASCII is the same in every database code page: copied as it is.
            if (std::all_of(utf8.begin(), utf8.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
                kv::detail::VariantAccess::SetStr(values.emplace_back(), text, size);
            } else if (texts) {
                const kv::AnsiString& converted = texts->Convert(i, utf8, codePage);
                kv::detail::VariantAccess::SetStr(values.emplace_back(), converted.data(),
                                                  converted.size());
            } else {
                values.push_back(CodePageText(utf8, codePage));
            }
            continue;
        }
        // Non-text types check for NULL by type; reading a NULL as a number would give 0 instead
        // of Null.
        if (sqlite3_column_type(h, c) == SQLITE_NULL) {
            values.push_back(kv::Null());
            continue;
        }
        switch (type) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
        case TFieldType::ftWord:
        case TFieldType::ftAutoInc:
            // These types are read through the 32-bit column call; ftLargeint uses the 64-bit one.
            values.emplace_back(sqlite3_column_int(h, c));
            break;
        case TFieldType::ftLargeint:
            values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(h, c)));
            break;
        case TFieldType::ftFloat:
            values.emplace_back(sqlite3_column_double(h, c));
            break;
        case TFieldType::ftBlob:
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes: {
            const void* bytes = sqlite3_column_blob(h, c);
            const int size = sqlite3_column_bytes(h, c);
            values.emplace_back(
                kv::AnsiString(static_cast<const char*>(bytes), static_cast<std::size_t>(size)));
            break;
        }
        default: {
            // Any other type is read as text and converted without the cache; a NULL text here
            // becomes "".
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(h, c));
            const int size = sqlite3_column_bytes(h, c);
            values.push_back(CodePageText(
                std::string_view(text ? text : "", static_cast<std::size_t>(size)), codePage));
            break;
        }
        }
    }
}

void BindVariant(Statement& st, int index, const kv::Variant& value0, int codePage) {
    const kv::Variant& value = kv::VarDeref(value0);
    const kv::TVarType vt = kv::VarType(value);
    switch (vt) {
    case kv::varEmpty:
    case kv::varNull:
        st.Bind(index, nullptr);
        return;
    case kv::varString: {
        // ASCII is the same in UTF-8: bound as it is.
        const kv::AnsiString& text = kv::detail::VariantAccess::Str(value);
        // ASCII is bound as it is; any byte at or above 0x80 sends the text through ArgText to be
        // read in `codePage`.
        if (std::all_of(text.begin(), text.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
            st.Bind(index, std::string_view(text));
        else
            st.Bind(index, ArgText(value, codePage));
        return;
    }
    case kv::varOleStr:
        st.Bind(index, ArgText(value, codePage));
        return;
    case kv::varBoolean:
        st.BindInt64(index, kv::VarToBool(value) ? 1 : 0);
        return;
    case kv::varSmallint:
    case kv::varInteger:
    case kv::varShortInt:
    case kv::varByte:
    case kv::varWord:
    case kv::varLongWord:
    case kv::varInt64:
        st.BindInt64(index, kv::VarToInt64(value));
        return;
    default:
        // Arrays and objects are refused; every other variant, such as a date or a currency, is
        // bound as a double.
        if (kv::VarIsArray(value) || kv::VarIsDispatch(value))
            throw kv::EDatabaseError("A value of type " + kv::VarTypeAsText(vt) +
                                     " cannot be stored");
        st.Bind(index, kv::VarToDouble(value));
        return;
    }
}

std::string ArgText(const kv::Variant& value0, int codePage) {
    const kv::Variant& value = kv::VarDeref(value0);
    switch (kv::VarType(value)) {
    case kv::varOleStr:
        return kv::WideCharToMultiByte(Utf8CodePage, kv::VarToWideStr(value));
    case kv::varString:
        return kv::AnsiToUtf8(kv::VarToStr(value), codePage);
    case kv::varEmpty:
    // Empty and Null give "", so a request without a condition yields an empty Where.
    case kv::varNull:
        return {};
    default:
        // Numbers and other types give their text form with no code-page conversion.
        return kv::VarToStr(value);
    }
}

kv::Variant CodePageText(std::string_view utf8, int codePage) {
    return kv::Variant(kv::Utf8ToAnsi(utf8, codePage));
}

kv::Variant WideText(std::string_view utf8) {
    return kv::Variant(kv::MultiByteToWideChar(Utf8CodePage, utf8));
}

} // namespace kvpeer
