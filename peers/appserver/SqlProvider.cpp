#include "peers/appserver/SqlProvider.h"

#include "peers/appserver/SqlRows.h"
#include "platform/rtl/SysUtils.h"

namespace kvpeer {

namespace {

class TStatementCursor : public kv::TRowCursor {
public:
    TStatementCursor(Statement st, const kv::TFieldDescs& fields, int codePage)
        : st_(std::move(st)), fields_(fields), codePage_(codePage) {}

    bool Next(std::vector<kv::Variant>& values) override {
        if (done_)
            return false;
        done_ = true; // until the row is read: a failed step would start over
        if (!st_.Step())
            return false;
        ReadRow(st_, fields_, codePage_, values);
        done_ = false;
        return true;
    }

private:
    Statement st_;
    kv::TFieldDescs fields_;
    int codePage_;
    bool done_ = false;
};

// [Where, OrderBy] of a data request; a single text is the Where.
std::pair<kv::Variant, kv::Variant> RequestTexts(const kv::Variant& data0) {
    const kv::Variant& data = kv::VarDeref(data0);
    if (!kv::VarIsArray(data))
        return {data, kv::Variant()};
    const int lo = kv::VarArrayLowBound(data, 1);
    const int hi = kv::VarArrayHighBound(data, 1);
    return {hi >= lo ? data[lo] : kv::Variant(), hi > lo ? data[lo + 1] : kv::Variant()};
}

} // namespace

TSqlProvider::TSqlProvider(kv::AnsiString name, TPeerSession& session)
    : kv::TDataProvider(std::move(name)), session_(session) {}

TSqlProvider::~TSqlProvider() = default;

kv::Variant TSqlProvider::DataRequest(const kv::Variant& data) {
    session_.RequireConnected();
    const auto [whereArg, orderArg] = RequestTexts(data);
    std::string where = kv::Trim(StripDatabasePrefix(ArgText(whereArg, session_.CodePage())));
    std::string order = kv::Trim(StripDatabasePrefix(ArgText(orderArg, session_.CodePage())));
    CheckFragment(where, FragmentKind::Where);
    CheckFragment(order, FragmentKind::OrderBy);
    // Prepared, never stepped: the guard refuses at prepare time.
    SelectionDatabase().Prepare(SelectionSql(where, order));
    SetCondition(std::move(where), std::move(order));
    return kv::Variant();
}

std::unique_ptr<kv::TRowCursor> TSqlProvider::MakeCursor(Statement st,
                                                         const kv::TFieldDescs& fields) const {
    return std::make_unique<TStatementCursor>(std::move(st), fields, session_.CodePage());
}

void TSqlProvider::BeginResolve() {
    session_.RequireConnected();
}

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

std::string WhereClause(std::string_view own, std::string_view client) {
    if (own.empty() && client.empty())
        return {};
    if (own.empty())
        return " WHERE (" + std::string(client) + ")";
    if (client.empty())
        return " WHERE (" + std::string(own) + ")";
    return " WHERE (" + std::string(own) + ") AND (" + std::string(client) + ")";
}

std::string OrderClause(std::string_view client, std::string_view own, std::string_view keys) {
    for (std::string_view order : {client, own, keys})
        if (!order.empty())
            return " ORDER BY " + std::string(order);
    return {};
}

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
