/*
 * Scans SQL text so that words, commas and parentheses count only when they are code, not when
 * they sit inside literals, quoted names or comments. The private Scan template walks a text once,
 * tracks parenthesis depth and hands each code character to a callback. Each public function here
 * is a different callback over that one scan. CheckFragment turns the scan's flags into refusals
 * of client condition and order texts, SplitSelect cuts a server select at its depth-0 clause
 * keywords, and SelectAliases and StripDatabasePrefix build on the same walk. Failures are raised
 * as EDatabaseError.
 */
#include "peers/appserver/SqlText.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kvpeer {

namespace {

// Bytes at or above 0x80 count as word characters, so a keyword joined directly to non-ASCII text,
// such as a multibyte name, is not found as a whole word.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Trims only the six ASCII blanks that IsBlank lists; a view made only of blanks becomes empty.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The keywords looked for are ASCII: only ASCII letters fold.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

// Scan collects these flags as it walks. They stay set when the callback stops the walk early, but
// they only cover the text reached.
struct ScanResult {
    bool unterminated = false; // a quote or block comment runs to the end
    bool comment = false;      // the text holds a comment
    bool unbalanced = false;   // a ')' without its '(' or a '(' never closed
};

// Calls visit(pos, depth) for every character of `sql` that is code: outside
// literals, quoted names and comments. '(' is visited at the depth it opens from,
// ')' at the depth it returns to. Stops early when visit returns false.
template <typename Visit> ScanResult Scan(std::string_view sql, Visit visit) {
    ScanResult result;
    // Counts the '(' currently open outside literals and comments; it never drops below 0.
    int depth = 0;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    // Leaves i on the closing character, so the outer loop's ++i steps past it; when the closing
    // character is never found, i ends at n.
    auto skipQuoted = [&](char close) {
        // i is on the opening character; doubled closing characters escape it.
        for (++i; i < n; ++i) {
            if (sql[i] == close) {
                // In 'it''s' the doubled quote is stepped over, so the literal continues. Brackets
                // have no such escape, so [a]]b] ends at the first ']'.
                if (close != ']' && i + 1 < n && sql[i + 1] == close) {
                    ++i;
                    continue;
                }
                return;
            }
        }
        result.unterminated = true;
    };
    for (; i < n; ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            skipQuoted(c);
            continue;
        }
        if (c == '[') {
            skipQuoted(']');
            continue;
        }
        // The newline that ends a '--' comment is stepped over by the loop's ++i and is never
        // visited. A line comment that runs to the end of the text does not set unterminated.
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            result.comment = true;
            while (i < n && sql[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            result.comment = true;
            const std::size_t end = sql.find("*/", i + 2);
            if (end == npos) {
                result.unterminated = true;
                break;
            }
            i = end + 1;
            continue;
        }
        // ')' is counted down before the visit and '(' is counted up after it: in 'f(a)' both
        // parentheses are visited at depth 0 and 'a' at depth 1.
        if (c == ')') {
            if (--depth < 0) {
                result.unbalanced = true;
                depth = 0;
            }
        }
        // An early stop returns before the depth check below, so an unclosed '(' is not reported
        // once visit has stopped the walk.
        if (!visit(i, depth))
            return result;
        if (c == '(')
            ++depth;
    }
    if (depth != 0)
        result.unbalanced = true;
    return result;
}

// Matches whole words without regard to case. In 'ORDERS', position 0 does not match ORDER because
// 'S' follows, and in 'XORDER', position 1 fails because 'X' precedes.
bool WordAt(std::string_view sql, std::size_t pos, std::string_view word) {
    if (pos + word.size() > sql.size())
        return false;
    if (!word.empty() && AsciiUpper(sql[pos]) != AsciiUpper(word.front()))
        return false; // most places: before looking at the characters around
    if (pos > 0 && IsWordChar(sql[pos - 1]))
        return false;
    if (pos + word.size() < sql.size() && IsWordChar(sql[pos + word.size()]))
        return false;
    return EqualsNoCase(sql.substr(pos, word.size()), word);
}

[[noreturn]] void Refuse(FragmentKind kind, const std::string& why) {
    throw kv::EDatabaseError(std::string(kind == FragmentKind::Where ? "Condition" : "Order") +
                             " text refused: " + why);
}

// Strips one pair of matching double quotes, brackets or backticks; a one-character name or a
// mismatched pair comes back unchanged.
std::string_view Unquoted(std::string_view name) {
    if (name.size() >= 2 && ((name.front() == '"' && name.back() == '"') ||
                             (name.front() == '[' && name.back() == ']') ||
                             (name.front() == '`' && name.back() == '`')))
        return name.substr(1, name.size() - 2);
    return name;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::size_t FindTopLevelWord(std::string_view sql, std::string_view word, std::size_t from) {
    std::size_t found = npos;
    // The scan always starts at 0, even when from is later, so the depth and quote state at from
    // are right; positions before from are visited and passed over.
    Scan(sql, [&](std::size_t pos, int depth) {
        if (depth == 0 && pos >= from && WordAt(sql, pos, word)) {
            found = pos;
            return false;
        }
        return true;
    });
    return found;
}

// Empty input gives one empty piece. 'a, f(b, c), d' gives 'a', 'f(b, c)' and 'd', because the
// inner comma is at depth 1.
std::vector<std::string_view> SplitTopLevel(std::string_view sql) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    Scan(sql, [&](std::size_t pos, int depth) {
        if (depth == 0 && sql[pos] == ',') {
            pieces.push_back(TrimView(sql.substr(start, pos - start)));
            start = pos + 1;
        }
        return true;
    });
    // The piece after the last comma, or the whole text when there is no comma.
    pieces.push_back(TrimView(sql.substr(start)));
    return pieces;
}

void CheckFragment(std::string_view text, FragmentKind kind) {
    // SQLite reads a statement only up to a NUL: what follows would be cut off.
    if (text.find('\0') != std::string_view::npos)
        Refuse(kind, "it holds a NUL character");
    bool separator = false;
    std::string_view keyword;
    // A ';' outside literals stops the scan even inside parentheses. The order keywords are
    // checked only at depth 0, so a LIMIT inside a subquery passes.
    const ScanResult scan = Scan(text, [&](std::size_t pos, int depth) {
        if (text[pos] == ';') {
            separator = true;
            return false;
        }
        if (kind == FragmentKind::OrderBy && depth == 0) {
            for (std::string_view word : {"LIMIT", "OFFSET", "UNION", "INTERSECT", "EXCEPT"}) {
                if (WordAt(text, pos, word)) {
                    keyword = word;
                    return false;
                }
            }
        }
        return true;
    });
    // The refusals are tried in this fixed order. Because the scan stops at the first ';' or
    // keyword, the comment, quote and parenthesis flags cover only the text before it.
    if (separator)
        Refuse(kind, "it holds a statement separator");
    if (scan.comment)
        Refuse(kind, "it holds a comment");
    if (scan.unterminated)
        Refuse(kind, "a quote is not closed");
    if (!keyword.empty())
        Refuse(kind, std::string(keyword) + " is not part of an order");
    if (scan.unbalanced)
        Refuse(kind, "its parentheses do not match");
}

std::string StripDatabasePrefix(std::string_view text) {
    std::vector<std::size_t> cuts;
    Scan(text, [&](std::size_t pos, int) {
        // Runs of '$' are cut in pairs, and the check against the last cut prevents overlapping
        // matches. '$$$$' gets cuts at 0 and 2 and becomes empty, while '$$$' keeps its last '$'.
        if (text[pos] == '$' && pos + 1 < text.size() && text[pos + 1] == '$' &&
            (cuts.empty() || cuts.back() + 1 != pos))
            cuts.push_back(pos);
        return true;
    });
    // The cuts are in ascending order; each one copies the text up to the cut and skips its two
    // characters, so '$$T.A' becomes 'T.A'.
    if (cuts.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        out.append(text.substr(from, cut - from));
        from = cut + 2;
    }
    out.append(text.substr(from));
    return out;
}

bool IsPlainIdentifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

std::string CheckedIdentifier(std::string_view name) {
    if (!IsPlainIdentifier(name))
        throw kv::EDatabaseError("'" + std::string(name) + "' is not a valid name");
    return std::string(name);
}

namespace {

// The top-level positions of each of `words`, in order, from one pass over `sql`.
template <std::size_t N>
std::array<std::vector<std::size_t>, N>
TopLevelWordPositions(std::string_view sql, const std::array<std::string_view, N>& words) {
    std::array<std::vector<std::size_t>, N> found;
    Scan(sql, [&](std::size_t pos, int depth) {
        // WordAt is tried only where a word starts, so every position found is the first letter of
        // a word. Positions are pushed in scan order, which makes them ascending.
        if (depth == 0 && IsWordChar(sql[pos]) && (pos == 0 || !IsWordChar(sql[pos - 1])))
            for (std::size_t w = 0; w < N; ++w)
                if (WordAt(sql, pos, words[w]))
                    found[w].push_back(pos);
        return true;
    });
    return found;
}

// The first of `positions` at or after `from`; npos when none is.
std::size_t FirstFrom(const std::vector<std::size_t>& positions, std::size_t from) {
    // The binary search relies on positions being ascending, as TopLevelWordPositions produces
    // them.
    const auto it = std::lower_bound(positions.begin(), positions.end(), from);
    return it == positions.end() ? npos : *it;
}

} // namespace

std::vector<std::size_t> FindTopLevelWords(std::string_view sql, std::string_view word) {
    return TopLevelWordPositions<1>(sql, {word})[0];
}

TSelectParts SplitSelect(std::string_view select) {
    const std::string_view text = TrimView(select);
    auto fail = [&](const char* why) -> TSelectParts {
        throw kv::EDatabaseError(std::string("Select text not usable (") + why +
                                 "): " + std::string(text.substr(0, 80)));
    };
    // These enumerators index both words and at, so their order must match the array's.
    enum { Select, From, Where, Order, By, Group, Having, Limit, Union, Intersect, Except };
    static constexpr std::array<std::string_view, 11> words{
        "SELECT", "FROM",  "WHERE", "ORDER",     "BY",    "GROUP",
        "HAVING", "LIMIT", "UNION", "INTERSECT", "EXCEPT"};
    const auto at = TopLevelWordPositions(text, words);
    // SELECT must be the first character of the trimmed text at depth 0, so text starting with a
    // comment or '(' fails here.
    if (FirstFrom(at[Select], 0) != 0)
        return fail("it does not start with SELECT");
    // GROUP, HAVING, LIMIT, UNION, INTERSECT or EXCEPT anywhere at depth 0, even before FROM,
    // refuses the text; inside parentheses these words are allowed.
    for (std::size_t w = Group; w < words.size(); ++w)
        if (!at[w].empty())
            return fail("it groups, limits or combines");
    const std::size_t from = FirstFrom(at[From], 0);
    if (from == npos)
        return fail("no FROM");
    // Only the first WHERE and the first ORDER after FROM count, so either word in the column list
    // is ignored.
    const std::size_t where = FirstFrom(at[Where], from);
    const std::size_t order = FirstFrom(at[Order], from);
    const std::size_t by = order == npos ? npos : FirstFrom(at[By], order);
    if (order != npos && by == npos)
        return fail("ORDER without BY");
    if (where != npos && order != npos && order < where)
        return fail("WHERE after ORDER BY");
    TSelectParts parts;
    // For 'SELECT a FROM t WHERE x = 1 ORDER BY a': from is 9, where 16, order 28 and by 34. The
    // offsets 6, 5 and 2 are the lengths of SELECT, WHERE and BY, which gives Columns 'a', From
    // 'FROM t', Where 'x = 1' and OrderBy 'a'.
    parts.Columns = TrimView(text.substr(6, from - 6));
    const std::size_t fromEnd = where != npos ? where : order;
    // From keeps its keyword and runs to WHERE, otherwise to ORDER, otherwise to the end.
    parts.From = TrimView(text.substr(from, fromEnd == npos ? npos : fromEnd - from));
    if (where != npos)
        parts.Where = TrimView(text.substr(where + 5, order == npos ? npos : order - where - 5));
    if (order != npos)
        parts.OrderBy = TrimView(text.substr(by + 2));
    return parts;
}

std::vector<std::pair<std::string, std::string>> SelectAliases(std::string_view columns) {
    std::vector<std::pair<std::string, std::string>> aliases;
    for (std::string_view item : SplitTopLevel(columns)) {
        std::size_t as = npos;
        // Keeps the last top-level AS of the item; at + 2 resumes the search just past the AS
        // found. 'CAST(x AS INT) AS "Total"' gives TOTAL -> 'CAST(x AS INT)', since the inner AS
        // is at depth 1.
        for (std::size_t at = FindTopLevelWord(item, "AS"); at != npos;
             at = FindTopLevelWord(item, "AS", at + 2))
            as = at;
        // Items without a top-level AS produce no alias.
        if (as == npos)
            continue;
        aliases.emplace_back(Upper(Unquoted(TrimView(item.substr(as + 2)))),
                             std::string(TrimView(item.substr(0, as))));
    }
    return aliases;
}

std::string_view UnqualifiedName(std::string_view name) {
    // Keeps only the part after the last dot, so 'S.T.C' gives 'C'.
    const std::size_t dot = name.rfind('.');
    return dot == npos ? name : name.substr(dot + 1);
}

} // namespace kvpeer
