// The application server against plain SQLite doing the same work:
//   - fetching 100,000 headers (each with two lines) in packets of 20, as the
//     client does, in-process and over the loopback socket; beside it the same
//     selects stepped directly (header select, then lines per header);
//   - saving a document of 1,000 lines; beside it the same inserts in one
//     transaction directly.
#include "bench/PeerBench.h"
#include "peers/appserver/AppServer.h"
#include "peers/appserver/SocketHost.h"
#include "platform/automation/ComObj.h"
#include "platform/data/SocketClient.h"
#include "platform/rtl/CodePage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace kvpeer;
using kv::Variant;

namespace {

constexpr int HeaderCount = 100000;
constexpr int PacketRows = 20;
constexpr int SavedLines = 1000;

// The demo database grown to 100,000 documents (PeerBench.h).
struct BenchDatabase {
    static BenchDatabase& Get() {
        static BenchDatabase data;
        return data;
    }
    const std::filesystem::path& Path() const { return kvbench::GrownDatabase(HeaderCount); }
};

// A connected application server: in-process, or through a socket server.
class Client {
public:
    explicit Client(bool socket) {
        const auto& path = BenchDatabase::Get().Path();
        if (socket) {
            server_ = std::make_unique<kv::TSocketServer>(PeerSocketOptions(path, 0));
            server_->Start();
            transport_ = kv::TSocketTransport::Connect("127.0.0.1", server_->Port());
            app_ = Variant(transport_->Open(AppServerProgId));
        } else {
            app_ = Variant(CreatePeerObject(AppServerProgId, path));
        }
        const auto wide = [](const char* s) { return Variant(kv::MultiByteToWideChar(936, s)); };
        kv::OleCall(app_, "Connect",
                    {kv::VarArrayOf({wide("VORX52"), wide("CLERK"), wide("DEMO"), wide("DEMO"),
                                     wide("True"), wide("False")})});
    }
    ~Client() {
        app_ = Variant();
        transport_.reset();
        if (server_)
            server_->Stop();
    }
    const Variant& App() const { return app_; }

private:
    std::unique_ptr<kv::TSocketServer> server_;
    std::shared_ptr<kv::TSocketTransport> transport_;
    Variant app_;
};

std::int64_t FetchAll(const Variant& app) {
    kv::AS_DataRequest(app, HeaderProviderName,
                       kv::VarArrayOf({Variant("PURTI.TI001 = '3502'"), Variant("")}));
    std::int64_t rows = 0;
    int options = kv::grReset;
    for (;;) {
        Variant params, ownerData;
        int recsOut = 0;
        const kv::TDataPacket packet = kv::AS_GetRecords(app, HeaderProviderName, PacketRows,
                                                         recsOut, options, "", params, ownerData);
        options = 0;
        rows += recsOut;
        if (!kv::VarToBool(packet.Property(kv::PacketPropMore)))
            return rows;
    }
}

void FetchHeaders(benchmark::State& state, bool socket) {
    Client client(socket);
    for (auto _ : state) {
        const std::int64_t rows = FetchAll(client.App());
        if (rows != HeaderCount)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * HeaderCount);
}

void BM_FetchHeaders_InProcess(benchmark::State& state) {
    FetchHeaders(state, false);
}
void BM_FetchHeaders_Socket(benchmark::State& state) {
    FetchHeaders(state, true);
}

// Reads every column of the current row as the server would read it.
std::size_t ReadColumns(sqlite3_stmt* st) {
    std::size_t bytes = 0;
    for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_TEXT:
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            break;
        case SQLITE_NULL:
            break;
        default:
            benchmark::DoNotOptimize(sqlite3_column_double(st, c));
        }
    }
    return bytes;
}

std::string Setting(const Database& db, const char* name) {
    Statement st = db.Prepare("SELECT NS003 FROM ADMNS WHERE NS001 = 'VORX52' AND NS002 = ?");
    st.Bind(1, name);
    return st.Step() ? st.Text(0) : std::string();
}

void BM_FetchHeaders_DirectSqlite(benchmark::State& state) {
    Database db(BenchDatabase::Get().Path(), OpenMode::ReadOnly);
    const std::string head = Setting(db, "M11_SELECT") +
                             " WHERE (PURTI.TI001 = '3502') ORDER BY PURTI.TI001, PURTI.TI002";
    const std::string lines = Setting(db, "D11_SELECT") +
                              " WHERE PURTJ.TJ001 = ? AND PURTJ.TJ002 = ? ORDER BY PURTJ.TJ003";
    const std::string serials =
        "SELECT PSMMB.* FROM PSMMB WHERE PSMMB.MB001 = ? AND PSMMB.MB002 = ? AND PSMMB.MB003 = ? "
        "ORDER BY PSMMB.MB004";
    for (auto _ : state) {
        Statement h = db.Prepare(head);
        Statement l = db.Prepare(lines);
        Statement f = db.Prepare(serials);
        const int k1 = h.ColumnIndex("TI001");
        const int k2 = h.ColumnIndex("TI002");
        const int k3 = l.ColumnIndex("TJ003");
        std::int64_t rows = 0;
        std::size_t bytes = 0;
        while (h.Step()) {
            ++rows;
            bytes += ReadColumns(h.Handle());
            l.Reset();
            l.BindAll(h.Text(k1), h.Text(k2));
            while (l.Step()) {
                bytes += ReadColumns(l.Handle());
                f.Reset();
                f.BindAll(h.Text(k1), h.Text(k2), l.Text(k3));
                while (f.Step())
                    bytes += ReadColumns(f.Handle());
            }
        }
        benchmark::DoNotOptimize(bytes);
        if (rows != HeaderCount)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * HeaderCount);
}

// --- Saving a document of 1,000 lines ---

kv::TPacketRow NewRow(const kv::TFieldDescs& fields) {
    kv::TPacketRow row;
    row.Status = kv::TUpdateStatus::usInserted;
    for (const kv::TFieldDesc& f : fields)
        row.Values.push_back(f.DataType == kv::TFieldType::ftDataSet ? Variant() : kv::Null());
    return row;
}

void Set(const kv::TFieldDescs& fields, kv::TPacketRow& row, const char* name, Variant value) {
    row.Values[static_cast<std::size_t>(kv::FindFieldDesc(fields, name))] = std::move(value);
}

kv::TDataPacket Document(const kv::TFieldDescs& head, const std::string& no) {
    const int linesField = kv::FindFieldDesc(head, LinesField);
    const kv::TFieldDescs& lines = head[static_cast<std::size_t>(linesField)].Fields;
    kv::TPacketRow doc = NewRow(head);
    for (auto [name, value] : {std::pair<const char*, Variant>{"TI001", "3501"},
                               {"TI002", no},
                               {"TI004", "S001"},
                               {"TI013", "N"},
                               {"FLAG", 1}})
        Set(head, doc, name, value);
    kv::TPacketRows& rows = doc.Detail(linesField);
    const kv::AnsiString itemName = kv::Utf8ToAnsi("贴片电阻");
    for (int i = 1; i <= SavedLines; ++i) {
        kv::TPacketRow line = NewRow(lines);
        char seq[8];
        std::snprintf(seq, sizeof seq, "%04d", i);
        for (auto [name, value] : {std::pair<const char*, Variant>{"TJ001", "3501"},
                                   {"TJ002", no},
                                   {"TJ003", seq},
                                   {"TJ004", "RM-1001"},
                                   {"TJ005", itemName},
                                   {"TJ009", 10.0},
                                   {"TJ008", 0.02},
                                   {"TJ010", 0.2},
                                   {"TJ011", "W01"},
                                   {"FLAG", 1}})
            Set(lines, line, name, value);
        rows.push_back(std::move(line));
    }
    kv::TDataPacket delta;
    delta.Fields = head;
    delta.Rows.push_back(std::move(doc));
    return delta;
}

void RemoveDocument(const std::string& no) {
    Database db(BenchDatabase::Get().Path());
    Statement st = db.Prepare("DELETE FROM PURTI WHERE TI001 = '3501' AND TI002 = ?");
    st.Bind(1, no);
    st.Run();
}

void SaveDocument(benchmark::State& state, bool socket) {
    Client client(socket);
    kv::AS_DataRequest(client.App(), HeaderProviderName,
                       kv::VarArrayOf({Variant("0"), Variant("")}));
    Variant params, ownerData;
    int recsOut = 0;
    const kv::TDataPacket meta = kv::AS_GetRecords(client.App(), HeaderProviderName, 0, recsOut,
                                                   kv::grReset, "", params, ownerData);
    const std::string no = "BENCH000001";
    const kv::TDataPacket delta = Document(meta.Fields, no);
    for (auto _ : state) {
        int errors = 0;
        kv::AS_ApplyUpdates(client.App(), HeaderProviderName, delta, 0, errors, ownerData);
        if (errors != 0)
            state.SkipWithError("save failed");
        state.PauseTiming();
        RemoveDocument(no);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SavedLines);
}

void BM_SaveDocument1000Lines_InProcess(benchmark::State& state) {
    SaveDocument(state, false);
}
void BM_SaveDocument1000Lines_Socket(benchmark::State& state) {
    SaveDocument(state, true);
}

// "INSERT INTO T (every column) VALUES (?, ...)" and the column names, as the
// server writes a new row: every stored column, NULL where nothing was set.
std::pair<std::string, std::vector<std::string>> InsertAll(const Database& db, const char* table) {
    Statement probe = db.Prepare(std::string("SELECT * FROM ") + table);
    std::vector<std::string> columns;
    std::string names, marks;
    for (int i = 0; i < probe.ColumnCount(); ++i) {
        columns.push_back(probe.ColumnName(i));
        names += (i ? ", " : "") + columns.back();
        marks += i ? ", ?" : "?";
    }
    return {std::string("INSERT INTO ") + table + " (" + names + ") VALUES (" + marks + ")",
            columns};
}

// Binds `values` by column name and NULL to the other columns.
void BindRow(Statement& st, const std::vector<std::string>& columns,
             std::initializer_list<std::pair<const char*, Variant>> values) {
    st.Reset();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        st.Bind(index, nullptr);
        for (const auto& [name, value] : values) {
            if (columns[i] != name)
                continue;
            if (kv::VarIsStr(value))
                st.Bind(index, kv::VarToStr(value));
            else
                st.Bind(index, kv::VarToDouble(value));
        }
    }
}

void BM_SaveDocument1000Lines_DirectSqlite(benchmark::State& state) {
    Database db(BenchDatabase::Get().Path());
    const std::string no = "BENCH000001";
    const auto [headSql, headColumns] = InsertAll(db, "PURTI");
    const auto [lineSql, lineColumns] = InsertAll(db, "PURTJ");
    for (auto _ : state) {
        {
            Transaction tx(db);
            Statement head = db.Prepare(headSql);
            BindRow(
                head, headColumns,
                {{"TI001", "3501"}, {"TI002", no}, {"TI004", "S001"}, {"TI013", "N"}, {"FLAG", 1}});
            head.Run();
            Statement line = db.Prepare(lineSql);
            for (int i = 1; i <= SavedLines; ++i) {
                char seq[8];
                std::snprintf(seq, sizeof seq, "%04d", i);
                BindRow(line, lineColumns,
                        {{"TJ001", "3501"},
                         {"TJ002", no},
                         {"TJ003", seq},
                         {"TJ004", "RM-1001"},
                         {"TJ005", "贴片电阻"},
                         {"TJ009", 10.0},
                         {"TJ008", 0.02},
                         {"TJ010", 0.2},
                         {"TJ011", "W01"},
                         {"FLAG", 1}});
                line.Run();
            }
            tx.Commit();
        }
        state.PauseTiming();
        RemoveDocument(no);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SavedLines);
}

} // namespace

BENCHMARK(BM_FetchHeaders_DirectSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchHeaders_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchHeaders_Socket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveDocument1000Lines_DirectSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveDocument1000Lines_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveDocument1000Lines_Socket)->Unit(benchmark::kMillisecond)->UseRealTime();
