// SimpleSql: one reading SELECT of a client, with its values bound.
#include "peers/host/HostContext.h"
#include "peers/host/HostSql.h"
#include "peers/host/ServerFunctions.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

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

kv::Variant SimpleSql(const ServerCall& call) {
    HostContext& host = call.host;
    const int codePage = host.DatabaseCodePage();
    const std::string sql = WithoutDatabasePrefix(TextToUtf8(call.Param(0), codePage));
    RequireSelectText(sql);
    Statement select = host.ReadOnlyData().Prepare(sql);
    RequireReading(select);
    BindParameters(select, ParameterValues(call.Param(4)), codePage);
    return AllRows(select, codePage);
}

} // namespace

void RegisterSimpleSql(ServerFunctions& functions) {
    functions.Register("SimpleSql", SimpleSql);
}

} // namespace kvpeer
