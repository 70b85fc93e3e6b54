/*
 * Converts between the clients' automation variants and SQLite statement values. Caller arrays are
 * flattened into parameter vectors, each value is bound according to its variant type, and result
 * columns come back as variants gathered into 0-based row arrays. On the SQLite side texts are
 * UTF-8; on the client side they are in the code page passed in.
 */
#include "peers/host/HostSql.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumConv.h"

#include <limits>

namespace kvpeer {

std::vector<kv::Variant> ParameterValues(const kv::Variant& params) {
    const kv::Variant& value = kv::VarDeref(params);
    std::vector<kv::Variant> values;
    if (kv::VarIsEmpty(value))
        return values;
    if (!kv::VarIsArray(value)) {
        values.push_back(value);
        return values;
    }
    // Only one-dimensional arrays are accepted. The bounds are used as given, so an array with
    // bounds 1..3 yields three values in index order.
    if (kv::VarArrayDimCount(value) != 1)
        throw kv::EOleError("The parameters must be a one-dimensional array");
    const int low = kv::VarArrayLowBound(value, 1);
    const int high = kv::VarArrayHighBound(value, 1);
    // The count is computed in 64 bits so that high - low + 1 cannot overflow int. An array whose
    // high bound is below its low bound reserves nothing and yields no values.
    values.reserve(high >= low ? static_cast<std::size_t>(std::int64_t{high} - low + 1) : 0);
    for (std::int64_t i = low; i <= high; ++i)
        values.push_back(value.Get(static_cast<int>(i)));
    return values;
}

std::string TextToUtf8(const kv::Variant& value, int codePage) {
    const kv::Variant& v = kv::VarDeref(value);
    switch (kv::VarType(v)) {
    // Wide texts are converted straight to code page 65001 (UTF-8). Every other type goes through
    // VarToStr and is read in codePage, for example GB text with 936.
    case kv::varOleStr:
        return kv::WideCharToMultiByte(65001, kv::VarToWideStr(v));
    default:
        return kv::AnsiToUtf8(kv::VarToStr(v), codePage);
    }
}

kv::AnsiString Utf8ToText(std::string_view utf8, int codePage) {
    return kv::Utf8ToAnsi(utf8, codePage);
}

void BindValue(Statement& statement, int index, const kv::Variant& value, int codePage) {
    const kv::Variant& v = kv::VarDeref(value);
    const kv::TVarType type = kv::VarType(v);
    // Arrays are refused before the type switch, so no array reaches a bind.
    if (kv::VarIsArray(v))
        throw kv::EOleError("Parameter " + kv::IntToStr(index) + " is an array, not a value");
    switch (type) {
    case kv::varNull:
        statement.Bind(index, nullptr);
        return;
    // Empty binds as an empty text, not NULL, which is the same value BindParameters gives a
    // parameter that has no value.
    case kv::varEmpty:
        statement.Bind(index, std::string_view());
        return;
    case kv::varBoolean:
        statement.BindInt64(index, kv::VarToBool(v) ? 1 : 0);
        return;
    case kv::varSingle:
    case kv::varDouble:
    case kv::varCurrency:
    case kv::varDate:
        statement.Bind(index, kv::VarToDouble(v));
        return;
    default:
        break;
    }
    // The remaining numeric types, integers of any width, bind as 64-bit integers; everything else
    // binds as UTF-8 text.
    if (kv::VarIsNumeric(v))
        statement.BindInt64(index, kv::VarToInt64(v));
    else
        statement.Bind(index, TextToUtf8(v, codePage));
}

void BindParameters(Statement& statement, const std::vector<kv::Variant>& values, int codePage) {
    const int count = statement.ParameterCount();
    // SQLite parameters count from 1, so ?1 takes values[0]. With two values and three parameters,
    // ?3 gets ''.
    for (int i = 1; i <= count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i - 1);
        if (at < values.size())
            BindValue(statement, i, values[at], codePage);
        else
            statement.Bind(i, std::string_view());
    }
}

kv::Variant ColumnValue(const Statement& statement, int column, int codePage) {
    switch (statement.Type(column)) {
    case ColumnType::Integer: {
        const std::int64_t n = statement.Int64(column);
        // A value inside int range becomes an int variant, such as 42, while 3000000000 stays a
        // 64-bit variant.
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return kv::Variant(static_cast<int>(n));
        return kv::Variant(n);
    }
    case ColumnType::Real:
        return kv::Variant(statement.Double(column));
    case ColumnType::Null:
        return kv::Null();
    case ColumnType::Text:
    // Text and blob columns both fall through to the text conversion below.
    case ColumnType::Blob:
        break;
    }
    return kv::Variant(Utf8ToText(statement.Text(column), codePage));
}

kv::Variant RowValue(const Statement& statement, int codePage) {
    const int count = statement.ColumnCount();
    // A statement with no columns gives a row with bounds 0..-1.
    kv::Variant row = kv::VarArrayCreate({0, count - 1});
    for (int c = 0; c < count; ++c)
        row.Item(c) = ColumnValue(statement, c, codePage);
    return row;
}

kv::Variant AllRows(Statement& statement, int codePage) {
    std::vector<kv::Variant> rows;
    while (statement.Step())
        rows.push_back(RowValue(statement, codePage));
    return ArrayOf(std::move(rows));
}

kv::Variant ArrayOf(std::vector<kv::Variant> items) {
    // An empty vector gives bounds 0..-1, which callers detect as a high bound below 0.
    kv::Variant array = kv::VarArrayCreate({0, static_cast<int>(items.size()) - 1});
    for (std::size_t i = 0; i < items.size(); ++i)
        array.Item(static_cast<int>(i)) = std::move(items[i]);
    return array;
}

} // namespace kvpeer
