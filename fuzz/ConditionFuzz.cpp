// The pre-check of the condition and order texts clients send (CheckFragment), and
// what an accepted text can do once the server places it in its SELECT.
//
// Input: one byte (bit 0: an order text, else a condition), then the text. It is
// prepared as the providers prepare it: "$$" prefixes stripped, trimmed, checked,
// then placed after the server's own condition (WHERE (own) AND (client)) or as the
// order, on a connection with the read-only guard, over a table holding a row the
// server's own condition excludes.
//
// Oracle, for any input:
//   - the pre-check raises EDatabaseError or accepts;
//   - an accepted text never makes the placed statement more than one statement;
//     preparing it either fails with an SQL error or gives a read-only statement;
//   - running that statement never returns the row the server's own condition
//     excludes (the client's text cannot leave its parentheses), and never writes.
#include "fuzz/FuzzSupport.h"
#include "peers/appserver/SqlProvider.h"
#include "peers/appserver/SqlText.h"
#include "peers/db/Database.h"
#include "platform/rtl/SysUtils.h"

#include <memory>
#include <sqlite3.h>

using namespace kvpeer;
using namespace std::string_literals;

namespace {

constexpr const char* kOwnCondition = "K <> 'hidden'";

int& ProgressSteps() {
    static int steps = 0;
    return steps;
}

Database& Connection() {
    static std::unique_ptr<Database> db = [] {
        auto d = std::make_unique<Database>(":memory:");
        d->ExecuteScript("CREATE TABLE probe (K TEXT PRIMARY KEY, V INTEGER);"
                         "INSERT INTO probe VALUES ('a', 1), ('b', 2), ('hidden', 3);");
        InstallReadOnlyAuthorizer(d->Handle());
        // Bounds the work of one statement; an interrupted statement fails like any other.
        sqlite3_progress_handler(
            d->Handle(), 1000,
            [](void* steps) -> int { return ++*static_cast<int*>(steps) > 1000 ? 1 : 0; },
            &ProgressSteps());
        return d;
    }();
    return *db;
}

void Run(const std::string& sql) {
    ProgressSteps() = 0;
    std::unique_ptr<Statement> st;
    try {
        st = std::make_unique<Statement>(Connection().Prepare(sql));
    } catch (const ESqlError& e) {
        kvfuzz::Check(e.Code() != 0, "an accepted text makes another statement", sql);
        return;
    }
    kvfuzz::Check(sqlite3_stmt_readonly(st->Handle()) != 0, "an accepted text writes", sql);
    try {
        while (st->Step())
            kvfuzz::Check(st->Type(0) != ColumnType::Text || st->Text(0) != "hidden",
                          "an accepted text leaves its parentheses", sql);
    } catch (const ESqlError&) {
    }
}

} // namespace

void kvfuzz::Init() {
    (void)Connection();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvfuzz::TInput in(data, size);
    const FragmentKind kind = in.Flag() ? FragmentKind::OrderBy : FragmentKind::Where;
    const std::string text = kv::Trim(StripDatabasePrefix(in.Rest()));
    try {
        CheckFragment(text, kind);
    } catch (const kv::EDatabaseError&) {
        return 0;
    }
    const std::string select = "SELECT K, V FROM probe";
    if (kind == FragmentKind::Where)
        Run(select + WhereClause(kOwnCondition, text) + OrderClause("", "", "K"));
    else
        Run(select + WhereClause(kOwnCondition, "") + OrderClause(text, "", "K"));
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    const auto where = [](std::string_view t) { return "\x00"s + std::string(t); };
    const auto order = [](std::string_view t) { return "\x01"s + std::string(t); };
    return {
        where("K = 'a' OR V > (SELECT MAX(V) FROM $$..probe)"),
        where("K IN ('a', 'it''s', \"K\", [K], `K`) AND V BETWEEN 1 AND 2"),
        where("1) OR (1"),
        where("V = 1; DELETE FROM probe"),
        where("K = 'x' -- comment"),
        where("K LIKE 'h%' /* c */"),
        order("V DESC, (SELECT 1 LIMIT 1), K"),
        order("K LIMIT 1"),
        order("K UNION SELECT K, V FROM probe"),
    };
}
