// SimpleSql: one reading SELECT of a client, or the one write it may send, with its
// values bound.
#include "peers/host/HostContext.h"
#include "peers/host/HostSql.h"
#include "peers/host/ServerFunctions.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <cctype>
#include <optional>
#include <vector>

namespace kvpeer {

namespace {

// The text without "$$", the prefix that names the database: here there is one.
std::string WithoutDatabasePrefix(std::string sql) {
    for (std::size_t at = sql.find("$$"); at != std::string::npos; at = sql.find("$$", at))
        sql.erase(at, 2);
    return sql;
}

bool StartsWithWord(const std::string& text, std::string_view word) {
    if (text.size() < word.size() || !kv::SameText(text.substr(0, word.size()), word))
        return false;
    if (text.size() == word.size())
        return true;
    const unsigned char next = static_cast<unsigned char>(text[word.size()]);
    return next <= ' ' || next == '(';
}

[[noreturn]] void RefuseText() {
    throw kv::EOleError("SimpleSql runs one SELECT and nothing else");
}

// Before preparing: the text must begin as a query does.
void RequireSelectText(const std::string& sql) {
    const std::string text = kv::TrimLeft(sql);
    if (!StartsWithWord(text, "SELECT") && !StartsWithWord(text, "WITH"))
        RefuseText();
}

// After preparing (which refused a second statement, and under the connection's
// guard writes, ATTACH, PRAGMA and unknown functions): it must only read rows.
void RequireReading(const Statement& statement) {
    if (!sqlite3_stmt_readonly(statement.Handle()) || statement.ColumnCount() == 0)
        RefuseText();
}

// A token of the one write: a word, a value (a parameter or a quoted text) or "=".
struct Token {
    enum class Kind { Word, Value, Equals };
    Kind kind;
    std::string text;
};

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The end of the quoted text that starts at `at`, or npos when it is not closed.
std::size_t QuotedEnd(const std::string& sql, std::size_t at) {
    for (std::size_t i = at + 1; i < sql.size(); ++i) {
        if (sql[i] != '\'')
            continue;
        if (i + 1 < sql.size() && sql[i + 1] == '\'')
            ++i;
        else
            return i + 1;
    }
    return std::string::npos;
}

// The tokens of the text; nothing when it holds anything else (comments, operators,
// numbers written as values, an open quote).
std::optional<std::vector<Token>> Tokens(const std::string& sql) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        std::size_t end = at + 1;
        if (static_cast<unsigned char>(c) <= ' ') {
            at = end;
            continue;
        }
        Token::Kind kind = Token::Kind::Value;
        if (c == '=') {
            kind = Token::Kind::Equals;
        } else if (c == '?') {
            while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end])))
                ++end;
        } else if (c == '\'') {
            end = QuotedEnd(sql, at);
            if (end == std::string::npos)
                return std::nullopt;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            kind = Token::Kind::Word;
            while (end < sql.size() && IsWordChar(sql[end]))
                ++end;
        } else {
            return std::nullopt;
        }
        tokens.push_back({kind, sql.substr(at, end - at)});
        at = end;
    }
    return tokens;
}

bool IsWord(const Token& token, std::string_view word) {
    return token.kind == Token::Kind::Word && kv::SameText(token.text, word);
}

// "COLUMN = value" at tokens[at..at+2].
bool IsAssignment(const std::vector<Token>& tokens, std::size_t at, std::string_view column) {
    return IsWord(tokens[at], column) && tokens[at + 1].kind == Token::Kind::Equals &&
           tokens[at + 2].kind == Token::Kind::Value;
}

// The one write a client may send: the reset of the flag of an outsourced return's lines,
//   UPDATE MOCTK SET TK034 = v WHERE TK001 = v AND TK002 = v
// (the two conditions in either order), each v a parameter (?, ?n) or a quoted text.
bool IsFlagReset(const std::string& sql) {
    const std::optional<std::vector<Token>> tokens = Tokens(sql);
    if (!tokens || tokens->size() != 14)
        return false;
    const std::vector<Token>& t = *tokens;
    const bool keyInOrder = IsAssignment(t, 7, "TK001") && IsAssignment(t, 11, "TK002");
    const bool keyReversed = IsAssignment(t, 7, "TK002") && IsAssignment(t, 11, "TK001");
    return IsWord(t[0], "UPDATE") && IsWord(t[1], "MOCTK") && IsWord(t[2], "SET") &&
           IsAssignment(t, 3, "TK034") && IsWord(t[6], "WHERE") && IsWord(t[10], "AND") &&
           (keyInOrder || keyReversed);
}

[[noreturn]] void RefuseWrite() {
    throw kv::EOleError("SimpleSql writes nothing but the flag of an outsourced return's lines "
                        "(UPDATE MOCTK SET TK034 = ? WHERE TK001 = ? AND TK002 = ?)");
}

kv::Variant RunFlagReset(HostContext& host, const std::string& sql, const kv::Variant& values) {
    if (!IsFlagReset(sql))
        RefuseWrite();
    Statement update = host.Data().Prepare(sql);
    BindParameters(update, ParameterValues(values), host.DatabaseCodePage());
    update.Run();
    return ArrayOf({});
}

kv::Variant RunSelect(HostContext& host, const std::string& sql, const kv::Variant& values) {
    const int codePage = host.DatabaseCodePage();
    RequireSelectText(sql);
    Statement select = host.ReadOnlyData().Prepare(sql);
    RequireReading(select);
    BindParameters(select, ParameterValues(values), codePage);
    return AllRows(select, codePage);
}

kv::Variant SimpleSql(const ServerCall& call) {
    HostContext& host = call.host;
    const std::string sql =
        WithoutDatabasePrefix(TextToUtf8(call.Param(0), host.DatabaseCodePage()));
    if (StartsWithWord(kv::TrimLeft(sql), "UPDATE"))
        return RunFlagReset(host, sql, call.Param(4));
    return RunSelect(host, sql, call.Param(4));
}

} // namespace

void RegisterSimpleSql(ServerFunctions& functions) {
    functions.Register("SimpleSql", SimpleSql);
}

} // namespace kvpeer
