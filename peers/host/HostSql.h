#pragma once
// Between the automation variants the clients pass and the SQLite values the
// database holds. Texts cross in the database code page on the client's side and
// in UTF-8 on SQLite's. Values only ever reach a statement through its binds.
#include "peers/db/Database.h"
#include "platform/rtl/Variants.h"

#include <string>
#include <vector>

namespace kvpeer {

// The caller's parameter values: the elements of an array in index order,
// nothing for Empty, else the one value.
std::vector<kv::Variant> ParameterValues(const kv::Variant& params);

// The text of a value in UTF-8: ANSI texts read in `codePage`, wide texts as
// they are, other values through the variant's text conversion.
std::string TextToUtf8(const kv::Variant& value, int codePage);
// A UTF-8 text as the client's ANSI text in `codePage`.
kv::AnsiString Utf8ToText(std::string_view utf8, int codePage);

// Binds one value: Null as NULL, Empty as '', integers and Booleans (1/0) as
// integers, floating-point, currency and date values as reals, texts as UTF-8.
// An array raises EOleError.
void BindValue(Statement& statement, int index, const kv::Variant& value, int codePage);
// Binds values[0..] to the parameters ?1.. of the statement; a parameter
// without a value gets ''; values beyond the statement's parameters are not used.
void BindParameters(Statement& statement, const std::vector<kv::Variant>& values, int codePage);

// One column of the current row: integers (Integer when it fits, else Int64),
// reals (Double), texts (ANSI text in `codePage`), NULL (Null).
kv::Variant ColumnValue(const Statement& statement, int column, int codePage);
// The current row as a 0-based array of its columns.
kv::Variant RowValue(const Statement& statement, int codePage);
// Steps through every row: a 0-based array of rows (bounds 0..-1 when there is none).
kv::Variant AllRows(Statement& statement, int codePage);
// An array holding the given values, 0-based.
kv::Variant ArrayOf(std::vector<kv::Variant> items);

} // namespace kvpeer
