/*
 * Checks a client's condition and order by preparing the provider's selection on the guarded
 * reader, and never steps that trial statement. One prepared statement at a time lives in a shared
 * TKeptStatement. DataRequest stores the tried statement there, PreparedSelection takes it back,
 * MakeCursor steps it, and the cursor's destructor returns it for the next selection of the same
 * text. Every resolve callback that changes rows refuses.
 */
#include "peers/appserver/SqlProvider.h"

#include "peers/appserver/SqlRows.h"
#include "platform/rtl/SysUtils.h"

#include <optional>

namespace kvpeer {

// The prepared selection a provider keeps between uses.
struct TKeptStatement {
    std::string sql;
    std::optional<Statement> statement;

    // Reset and bindings are cleared before anything is stored, so a later Take gets a statement
    // ready to bind and step. If either throws, the previously kept statement stays.
    void Keep(std::string text, Statement st) {
        st.Reset();
        st.ClearBindings();
        sql = std::move(text);
        statement.emplace(std::move(st));
    }
    // A statement is handed over only for exactly the same text, and the slot is left empty so one
    // statement never serves two users. A different text leaves the kept statement in place.
    std::optional<Statement> Take(const std::string& text) {
        if (!statement || sql != text)
            return std::nullopt;
        std::optional<Statement> st = std::move(statement);
        // Moving out of an optional leaves it engaged with a moved-from value; reset empties it.
        statement.reset();
        return st;
    }
};

namespace {

class TStatementCursor : public kv::TRowCursor {
public:
    TStatementCursor(Statement st, const kv::TFieldDescs& fields, int codePage,
                     std::weak_ptr<TKeptStatement> keep, std::string sql)
        : st_(std::move(st)), fields_(fields), codePage_(codePage), keep_(std::move(keep)),
          sql_(std::move(sql)) {}
    // A cursor made with the default empty text keeps nothing. If the provider is gone, the weak
    // pointer fails and the statement simply ends with the cursor.
    ~TStatementCursor() override {
        if (sql_.empty())
            return;
        if (auto keep = keep_.lock()) {
            try {
                keep->Keep(std::move(sql_), std::move(st_));
            } catch (...) { // a statement that cannot be reset is simply not kept
            }
        }
    }

    bool Next(std::vector<kv::Variant>& values) override {
        if (done_)
            return false;
        done_ = true; // until the row is read: a failed step would start over
        // Once Step returns false, done_ stays true, so later calls return false without stepping
        // again.
        if (!st_.Step())
            return false;
        ReadRow(st_, fields_, codePage_, values, &texts_);
        done_ = false;
        return true;
    }

private:
    Statement st_;
    kv::TFieldDescs fields_;
    int codePage_;
    TReadTexts texts_;
    std::weak_ptr<TKeptStatement> keep_;
    std::string sql_;
    bool done_ = false;
};

// [Where, OrderBy] of a data request; a single text is the Where.
std::pair<kv::Variant, kv::Variant> RequestTexts(const kv::Variant& data0) {
    // For example, ["A=1", "B"] gives Where "A=1" and order "B", a one-element array gives an
    // Empty order, and an empty array gives two Empties.
    const kv::Variant& data = kv::VarDeref(data0);
    if (!kv::VarIsArray(data))
        return {data, kv::Variant()};
    // An array's low bound need not be zero, so elements are taken relative to lo.
    const int lo = kv::VarArrayLowBound(data, 1);
    const int hi = kv::VarArrayHighBound(data, 1);
    return {hi >= lo ? data[lo] : kv::Variant(), hi > lo ? data[lo + 1] : kv::Variant()};
}

} // namespace

TSqlProvider::TSqlProvider(kv::AnsiString name, TPeerSession& session)
    : kv::TDataProvider(std::move(name)), session_(session),
      kept_(std::make_shared<TKeptStatement>()) {}

TSqlProvider::~TSqlProvider() = default;

kv::Variant TSqlProvider::DataRequest(const kv::Variant& data) {
    session_.RequireConnected();
    const auto [whereArg, orderArg] = RequestTexts(data);
    std::string where = kv::Trim(StripDatabasePrefix(ArgText(whereArg, session_.CodePage())));
    std::string order = kv::Trim(StripDatabasePrefix(ArgText(orderArg, session_.CodePage())));
    CheckFragment(where, FragmentKind::Where);
    CheckFragment(order, FragmentKind::OrderBy);
    // Prepared, never stepped: the guard refuses at prepare time. A text prepared
    // before (kept, or the open selection's) passed already. The statement is kept
    // for the selection that follows.
    std::string sql = SelectionSql(where, order);
    // A text equal to the open selection's was prepared when that selection opened, so it is
    // neither prepared nor kept again. A refused text throws from Prepare before SetCondition,
    // which leaves the provider's condition as it was.
    std::optional<Statement> st = kept_->Take(sql);
    if (!st && sql != selectionSql_)
        st.emplace(SelectionDatabase().Prepare(sql));
    SetCondition(std::move(where), std::move(order)); // the old selection's statement is kept
    if (st)
        kept_->Keep(std::move(sql), std::move(*st));
    return kv::Variant();
}

Statement TSqlProvider::PreparedSelection(const std::string& sql) {
    if (std::optional<Statement> st = kept_->Take(sql))
        return std::move(*st);
    return SelectionDatabase().Prepare(sql);
}

void TSqlProvider::KeepSelection(std::string sql, Statement st) {
    kept_->Keep(std::move(sql), std::move(st));
}

std::unique_ptr<kv::TRowCursor>
TSqlProvider::MakeCursor(Statement st, const kv::TFieldDescs& fields, std::string sql) {
    // Recorded so a later data request with this same text skips the trial prepare.
    selectionSql_ = sql;
    return std::make_unique<TStatementCursor>(std::move(st), fields, session_.CodePage(), kept_,
                                              std::move(sql));
}

void TSqlProvider::BeginResolve() {
    session_.RequireConnected();
}

// Nothing was begun, so there is nothing to commit or roll back.
void TSqlProvider::EndResolve(bool) {}

namespace {
[[noreturn]] void RefuseChange(const kv::AnsiString& provider) {
    throw kv::EUpdateError("Provider '" + provider + "' is read-only");
}
} // namespace

void TSqlProvider::InsertRow(const kv::TResolveRow&) {
    RefuseChange(Name());
}
void TSqlProvider::ModifyRow(const kv::TResolveRow&) {
    RefuseChange(Name());
}
void TSqlProvider::DeleteRow(const kv::TResolveRow&) {
    RefuseChange(Name());
}

// For example, own "A=1" and client "B=2 OR C=3" give " WHERE (A=1) AND (B=2 OR C=3)". The
// parentheses keep the client's OR from widening the provider's own condition.
std::string WhereClause(std::string_view own, std::string_view client) {
    if (own.empty() && client.empty())
        return {};
    if (own.empty())
        return " WHERE (" + std::string(client) + ")";
    if (client.empty())
        return " WHERE (" + std::string(own) + ")";
    return " WHERE (" + std::string(own) + ") AND (" + std::string(client) + ")";
}

// The client's order wins over the provider's own, which wins over the key order; for example ("",
// "", "T.k") gives " ORDER BY T.k".
std::string OrderClause(std::string_view client, std::string_view own, std::string_view keys) {
    for (std::string_view order : {client, own, keys})
        if (!order.empty())
            return " ORDER BY " + std::string(order);
    return {};
}

// For example, table "T" with keys {"a", "b"} gives "T.a, T.b", and no keys give "".
std::string QualifiedKeys(const std::string& table, const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& key : keys) {
        if (!out.empty())
            out += ", ";
        out += table + "." + key;
    }
    return out;
}

} // namespace kvpeer
