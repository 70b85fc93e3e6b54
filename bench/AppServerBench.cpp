// The application server's members called directly, against the raw-SQLite
// baselines of the same paths (DirectSqlite.h), each pair timed in the same run
// (Paired.h):
//   - fetching 100,000 headers (each with two lines) in packets of 20 through
//     AS_GetRecords, in-process and over the loopback socket;
//   - applying a document of 1,000 lines built once as a delta packet.
#include "bench/DirectSqlite.h"
#include "bench/Paired.h"
#include "bench/PeerBench.h"
#include "peers/appserver/AppServer.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>

using namespace kvpeer;
using kv::Variant;
using kvbench::DirectReader;
using kvbench::DirectWriter;
using kvbench::DocumentNo;
using kvbench::GrownDatabase;
using kvbench::RunPaired;
using kvbench::TBenchServer;

namespace {

constexpr int HeaderCount = 100000;
constexpr int PacketRows = 20;
constexpr int SavedLines = 1000;

std::int64_t FetchAll(const Variant& app) {
    kv::AS_DataRequest(app, HeaderProviderName,
                       kv::VarArrayOf({Variant(kvbench::GrownCondition), Variant("")}));
    std::int64_t rows = 0;
    int options = kv::grReset;
    // The first packet carries the selection's fields; the later ones are read
    // against them.
    kv::TFieldDescs fields;
    for (;;) {
        Variant params, ownerData;
        int recsOut = 0;
        const kv::TDataPacket packet =
            kv::AS_GetRecords(app, HeaderProviderName, PacketRows, recsOut, options, "", params,
                              ownerData, fields, kv::TPacketRowsForm::Packed);
        // The field descriptions are taken from the first packet only. The same `fields` is then
        // passed back on every later call.
        if (fields.empty())
            fields = packet.Fields;
        options = 0;
        // recsOut is added before the More check, so the last packet's rows are counted too. With
        // 100,000 headers and 20 per packet, that is about 5,000 calls.
        rows += recsOut;
        // Reading ends only when the packet's More property converts to false. A packet that keeps
        // reporting More would keep the loop going.
        if (!kv::VarToBool(packet.Property(kv::PacketPropMore)))
            return rows;
    }
}

// Both sides read the same grown database, and RunPaired times them in the same run. `socket`
// chooses between the in-process server and the loopback socket; the direct reader is the same in
// both cases.
void FetchHeaders(benchmark::State& state, bool socket) {
    const auto& path = GrownDatabase(HeaderCount);
    DirectReader direct(path);
    TBenchServer server(path, socket);
    RunPaired(
        state,
        [&] {
            // Read(-1) asks for every row. The result must equal HeaderCount, just as FetchAll's
            // sum must.
            if (direct.Read(-1) != HeaderCount)
                state.SkipWithError("wrong row count");
        },
        [&] {
            if (FetchAll(server.App()) != HeaderCount)
                state.SkipWithError("wrong row count");
        });
    // Items are counted as headers. With the two iterations registered below, that is 200,000
    // items.
    state.SetItemsProcessed(state.iterations() * HeaderCount);
}

void BM_FetchHeaders_InProcess(benchmark::State& state) {
    FetchHeaders(state, false);
}
void BM_FetchHeaders_Socket(benchmark::State& state) {
    FetchHeaders(state, true);
}

// --- Saving a document of 1,000 lines ---

kv::TPacketRow NewRow(const kv::TFieldDescs& fields) {
    // Every field gets exactly one value, so Values can be indexed by field position. Nested
    // dataset fields get an empty Variant, and all other fields get Null.
    kv::TPacketRow row;
    row.Status = kv::TUpdateStatus::usInserted;
    for (const kv::TFieldDesc& f : fields)
        row.Values.push_back(f.DataType == kv::TFieldType::ftDataSet ? Variant() : kv::Null());
    return row;
}

void Set(const kv::TFieldDescs& fields, kv::TPacketRow& row, const char* name, Variant value) {
    // The index from FindFieldDesc selects the slot, relying on Values lining up with `fields` as
    // NewRow builds it.
    row.Values[static_cast<std::size_t>(kv::FindFieldDesc(fields, name))] = std::move(value);
}

// Builds one inserted header row whose lines field holds SavedLines inserted line rows. These are
// wrapped in a delta packet that carries the header field descriptions.
kv::TDataPacket Document(const kv::TFieldDescs& head, const std::string& no) {
    const int linesField = kv::FindFieldDesc(head, LinesField);
    // The line rows use the nested field descriptions that the header metadata carries under the
    // lines field.
    const kv::TFieldDescs& lines = head[static_cast<std::size_t>(linesField)].Fields;
    kv::TPacketRow doc = NewRow(head);
    for (auto [name, value] : {std::pair<const char*, Variant>{"TI001", "3501"},
                               {"TI002", no},
                               {"TI004", "S001"},
                               {"TI013", "N"},
                               {"FLAG", 1}})
        Set(head, doc, name, value);
    kv::TPacketRows& rows = doc.Detail(linesField);
    // Converted once and reused for every line.
    const kv::AnsiString itemName = kv::Utf8ToAnsi("贴片电阻");
    for (int i = 1; i <= SavedLines; ++i) {
        kv::TPacketRow line = NewRow(lines);
        char seq[8];
        // %04d zero-pads, so i = 7 gives "0007" and i = 1000 gives "1000". Four digits plus the
        // terminator fit in the 8-byte buffer.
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

void SaveDocument(benchmark::State& state, bool socket) {
    // The condition "0" with a request for 0 rows brings back only the field descriptions. The
    // delta is then built once from them and applied unchanged on every iteration.
    const auto& path = GrownDatabase(1000);
    DirectWriter direct(path);
    TBenchServer server(path, socket);
    kv::AS_DataRequest(server.App(), HeaderProviderName,
                       kv::VarArrayOf({Variant("0"), Variant("")}));
    Variant params, ownerData;
    int recsOut = 0;
    const kv::TDataPacket meta = kv::AS_GetRecords(server.App(), HeaderProviderName, 0, recsOut,
                                                   kv::grReset, "", params, ownerData);
    const kv::TDataPacket delta = Document(meta.Fields, DocumentNo);
    // Removed before the first timed save, and again by RunPaired's third callback between runs.
    // This way each save inserts the same document afresh.
    kvbench::RemoveDocument(path);
    RunPaired(
        state, [&] { direct.Save(SavedLines); },
        [&] {
            int errors = 0;
            // `errors` comes back through the reference. Any non-zero count skips the benchmark.
            kv::AS_ApplyUpdates(server.App(), HeaderProviderName, delta, 0, errors, ownerData);
            if (errors != 0)
                state.SkipWithError("save failed");
        },
        [&] { kvbench::RemoveDocument(path); });
    // Items are lines saved: 1,000 per iteration.
    state.SetItemsProcessed(state.iterations() * SavedLines);
}

void BM_SaveDocument1000Lines_InProcess(benchmark::State& state) {
    SaveDocument(state, false);
}
void BM_SaveDocument1000Lines_Socket(benchmark::State& state) {
    SaveDocument(state, true);
}

} // namespace

// The fetches are fixed at two iterations. Times are the manual ones from RunPaired, and the extra
// "min" statistic comes from kvbench::Smallest.
BENCHMARK(BM_FetchHeaders_InProcess)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
BENCHMARK(BM_FetchHeaders_Socket)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
// The saves set no Iterations, so the library chooses how many to run.
BENCHMARK(BM_SaveDocument1000Lines_InProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
BENCHMARK(BM_SaveDocument1000Lines_Socket)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
