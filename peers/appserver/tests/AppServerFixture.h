#pragma once
// Test support for the application server: a demo database per test, servers
// reached late-bound (as the product reaches them), and packet and delta helpers.
#include "peers/appserver/AppServer.h"
#include "peers/appserver/SocketHost.h"
#include "platform/automation/ComObj.h"
#include "platform/data/SocketClient.h"
#include "platform/rtl/CodePage.h"
#include "testing/peers/DbTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>

namespace kvpeer::test {

using kv::AnsiString;
using kv::TDataPacket;
using kv::TFieldDescs;
using kv::TPacketRow;
using kv::Variant;

// Program code-page bytes (936) of a UTF-8 text.
inline AnsiString Cp(std::string_view utf8, int codePage = 936) {
    return kv::Utf8ToAnsi(utf8, codePage);
}

// The six connection arguments as the client sends them (wide texts).
inline Variant ConnectArgs(const char* user, const char* company = "DEMO",
                           const char* database = "DEMO", const char* program = "VORX52") {
    auto wide = [](const char* s) { return Variant(kv::MultiByteToWideChar(936, s)); };
    return kv::VarArrayOf(
        {wide(program), wide(user), wide(company), wide(database), wide("True"), wide("False")});
}

// Starts a selection with a condition and order and fetches `count` rows (-1: all).
inline TDataPacket Fetch(const Variant& server, const AnsiString& provider,
                         const AnsiString& where = {}, const AnsiString& order = {},
                         int count = -1) {
    kv::AS_DataRequest(server, provider, kv::VarArrayOf({Variant(where), Variant(order)}));
    Variant params, ownerData;
    int recsOut = 0;
    return kv::AS_GetRecords(server, provider, count, recsOut, kv::grReset, "", params, ownerData);
}

// The next packet of the open selection, whose fields the first packet gave.
inline TDataPacket Next(const Variant& server, const AnsiString& provider, int count,
                        const TFieldDescs& fields) {
    Variant params, ownerData;
    int recsOut = 0;
    return kv::AS_GetRecords(server, provider, count, recsOut, 0, "", params, ownerData, fields);
}

inline TDataPacket Apply(const Variant& server, const TDataPacket& delta, int maxErrors,
                         int& errorCount, const AnsiString& provider = HeaderProviderName) {
    Variant ownerData;
    return kv::AS_ApplyUpdates(server, provider, delta, maxErrors, errorCount, ownerData);
}

inline std::size_t FieldIndex(const TFieldDescs& fields, std::string_view name) {
    const int i = kv::FindFieldDesc(fields, name);
    if (i < 0)
        throw kv::EDatabaseError("no field " + std::string(name));
    return static_cast<std::size_t>(i);
}

inline const Variant& Value(const TFieldDescs& fields, const TPacketRow& row,
                            std::string_view name) {
    return row.Values.at(FieldIndex(fields, name));
}

inline AnsiString Text(const TFieldDescs& fields, const TPacketRow& row, std::string_view name) {
    return kv::VarToStr(Value(fields, row, name));
}

// The nested fields of dataset field `name`.
inline const TFieldDescs& Nested(const TFieldDescs& fields, std::string_view name) {
    return fields.at(FieldIndex(fields, name)).Fields;
}

// The nested rows of dataset field `name` of a row (empty when it has none).
inline const kv::TPacketRows& Rows(const TFieldDescs& fields, const TPacketRow& row,
                                   std::string_view name) {
    static const kv::TPacketRows none;
    const kv::TPacketRows* rows = row.FindDetail(static_cast<int>(FieldIndex(fields, name)));
    return rows ? *rows : none;
}

// The first row whose field `name` reads `text`, or null.
inline const TPacketRow* FindRow(const TFieldDescs& fields, const kv::TPacketRows& rows,
                                 std::string_view name, std::string_view text) {
    for (const TPacketRow& row : rows)
        if (Text(fields, row, name) == text)
            return &row;
    return nullptr;
}

using Assignments = std::initializer_list<std::pair<const char*, Variant>>;

// A new row: every field Null (datasets Empty) except the assigned ones; FLAG 1.
inline TPacketRow Inserted(const TFieldDescs& fields, Assignments values) {
    TPacketRow row;
    row.Status = kv::TUpdateStatus::usInserted;
    for (const kv::TFieldDesc& f : fields)
        row.Values.push_back(f.DataType == kv::TFieldType::ftDataSet ? Variant() : kv::Null());
    if (kv::FindFieldDesc(fields, "FLAG") >= 0)
        row.Values[FieldIndex(fields, "FLAG")] = 1;
    for (const auto& [name, value] : values)
        row.Values[FieldIndex(fields, name)] = value;
    return row;
}

// A served row as the client sends it when it changed `values`: originals kept,
// FLAG counted up by one as the client does.
inline TPacketRow Modified(const TFieldDescs& fields, const TPacketRow& served,
                           Assignments values) {
    TPacketRow row;
    row.Status = kv::TUpdateStatus::usModified;
    row.Values = served.Values;
    row.OldValues = served.Values;
    row.Changed.assign(fields.size(), false);
    auto set = [&](std::string_view name, const Variant& value) {
        const std::size_t i = FieldIndex(fields, name);
        row.Values[i] = value;
        row.Changed[i] = true;
    };
    if (kv::FindFieldDesc(fields, "FLAG") >= 0)
        set("FLAG", (kv::VarToInt(Value(fields, served, "FLAG")) + 1) % 1000);
    for (const auto& [name, value] : values)
        set(name, value);
    return row;
}

inline TPacketRow Deleted(const TPacketRow& served) {
    TPacketRow row;
    row.Status = kv::TUpdateStatus::usDeleted;
    row.Values = served.Values;
    return row;
}

// A served row that only carries changed nested rows.
inline TPacketRow Carrier(const TPacketRow& served) {
    TPacketRow row;
    row.Values = served.Values;
    return row;
}

// A delta on the provider's metadata.
inline TDataPacket Delta(const TFieldDescs& fields, kv::TPacketRows rows) {
    TDataPacket delta;
    delta.Fields = fields;
    delta.Rows = std::move(rows);
    return delta;
}

// How a test reaches its servers: in-process objects, or (when available)
// through the socket server.
enum class Transport { InProcess, Socket };

inline std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
    return info.param == Transport::InProcess ? "InProcess" : "Socket";
}

class AppServerTest : public ::testing::TestWithParam<Transport> {
protected:
    // Starts the socket server for the socket transport.
    void SetUp() override;

    // A new, unconnected server object of `progId` (one client connection).
    Variant NewServer(const char* progId = AppServerProgId);
    // A new server connected as `user` to the demo company.
    Variant Connected(const char* user = "CLERK");
    // A direct connection for checking what was stored.
    Database Db() const { return Database(demo.path()); }
    std::string Scalar(std::string_view sql) const { return test::Scalar(Db(), sql); }
    // The rows of a table.
    int Count(const std::string& table) const {
        return std::stoi(Scalar("SELECT COUNT(*) FROM " + table));
    }

    DemoFile demo;

private:
    std::unique_ptr<kv::TSocketServer> socketServer_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<kv::TSocketTransport>> transports_;
};

} // namespace kvpeer::test
