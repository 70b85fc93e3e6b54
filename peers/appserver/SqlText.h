#pragma once
// Lexical work on SQL texts: finding words and commas at the top level (outside
// literals, quoted names, comments and parentheses), checking the condition and
// order texts that clients send, and taking the server's own select texts apart.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvpeer {

inline constexpr std::size_t npos = std::string_view::npos;

// Position of `word` (letters, digits, '_'; compared without regard to case) as a
// whole word at parenthesis depth 0 outside quotes and comments, searching from
// `from`; npos when absent.
std::size_t FindTopLevelWord(std::string_view sql, std::string_view word, std::size_t from = 0);
// Every such position of `word`, in order.
std::vector<std::size_t> FindTopLevelWords(std::string_view sql, std::string_view word);

// The pieces between top-level commas, trimmed.
std::vector<std::string_view> SplitTopLevel(std::string_view sql);

enum class FragmentKind { Where, OrderBy };

// A client's condition or order text may only fill its own place in the server's
// SELECT: one balanced expression list without comments, statement separators,
// NUL characters or unterminated quotes; an order text moreover holds no LIMIT, OFFSET or compound
// operator at its top level. Raises EDatabaseError naming what was refused.
void CheckFragment(std::string_view text, FragmentKind kind);

// The client writes "$$" where the database name and ".." would stand; one
// database per file, so the prefix goes away (outside literals).
std::string StripDatabasePrefix(std::string_view text);

// A name made of ASCII letters, digits and '_' that does not start with a digit.
bool IsPlainIdentifier(std::string_view name);
// `name` when it is a plain identifier; EDatabaseError otherwise.
std::string CheckedIdentifier(std::string_view name);

// A select text of the settings split at its top-level clauses.
struct TSelectParts {
    std::string Columns; // between SELECT and FROM
    std::string From;    // "FROM ..." up to WHERE or ORDER BY
    std::string Where;   // the condition after WHERE, without the word
    std::string OrderBy; // the order after ORDER BY, without the words
};
// Raises EDatabaseError for a text that is no single SELECT ... FROM, or that
// groups (GROUP BY, HAVING), limits or combines selects.
TSelectParts SplitSelect(std::string_view select);

// The expression behind each alias of a select list ("a + b AS X" gives X -> "a + b");
// names are upper-cased.
std::vector<std::pair<std::string, std::string>> SelectAliases(std::string_view columns);

// "PURTI.TI001" -> "TI001"; a name without table stays.
std::string_view UnqualifiedName(std::string_view name);

} // namespace kvpeer
