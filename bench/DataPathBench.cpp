// The client's data paths against raw SQLite doing the same work, each pair timed
// in the same run (Paired.h):
//   - opening the header dataset (first packet of 20 headers with their lines and
//     serials) on databases of 1,000, 10,000 and 100,000 documents, in-process and
//     over the loopback socket; beside it the same selects stepped directly;
//   - fetching all 100,000 headers with their lines through the client dataset,
//     in-process and over the loopback socket, with the memory the dataset holds
//     afterwards; beside it the same rows stepped;
//   - a document of 1,000 lines built in client datasets (insert, post, apply);
//     beside it the same rows inserted in one transaction.
// The 100,000-document cases are their own arguments: filter with /100000 (or
// leave them out with --benchmark_filter='-/100000' style regexes).
#include "bench/DirectSqlite.h"
#include "bench/Paired.h"
#include "bench/PeerBench.h"
#include "peers/appserver/AppServer.h"
#include "peers/db/Database.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/CodePage.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

using namespace kvpeer;
using kv::Variant;
using kvbench::DirectReader;
using kvbench::DirectWriter;
using kvbench::DocumentNo;
using kvbench::GrownDatabase;
using kvbench::LineNo;
using kvbench::RemoveDocument;
using kvbench::RunPaired;
using kvbench::TBenchServer;

namespace {

constexpr int PacketRows = 20;

// The header dataset on the application server, its condition set.
kv::Owned<kv::TClientDataSet> HeaderDataSet(const Variant& app, const char* condition) {
    kv::Owned<kv::TClientDataSet> ds = kv::New<kv::TClientDataSet>();
    ds->SetAppServer(app);
    ds->SetProviderName(HeaderProviderName);
    ds->DataRequest(kv::VarArrayOf({Variant(condition), Variant("")}));
    return ds;
}

// --- Opening: the first packet of 20 ---

void FirstPacket(benchmark::State& state, bool socket) {
    const auto& path = GrownDatabase(static_cast<int>(state.range(0)));
    DirectReader direct(path);
    TBenchServer server(path, socket);
    kv::Owned<kv::TClientDataSet> ds = HeaderDataSet(server.App(), kvbench::GrownCondition);
    ds->SetPacketRecords(PacketRows);
    RunPaired(
        state,
        [&] {
            if (direct.Read(PacketRows) != PacketRows)
                state.SkipWithError("wrong row count");
        },
        [&] {
            ds->DataRequest(kv::VarArrayOf({Variant(kvbench::GrownCondition), Variant("")}));
            ds->Open();
            if (ds->RecordCount() != PacketRows)
                state.SkipWithError("wrong row count");
            ds->Close();
        });
}

void BM_FirstPacket_InProcess(benchmark::State& state) {
    FirstPacket(state, false);
}
void BM_FirstPacket_Socket(benchmark::State& state) {
    FirstPacket(state, true);
}

// --- Fetching every header with its lines ---

void FetchAll(benchmark::State& state, bool socket) {
    const int documents = static_cast<int>(state.range(0));
    const auto& path = GrownDatabase(documents);
    DirectReader direct(path);
    TBenchServer server(path, socket);
    kv::Owned<kv::TClientDataSet> ds = HeaderDataSet(server.App(), kvbench::GrownCondition);
    ds->SetPacketRecords(static_cast<int>(state.range(1)));
    std::int64_t heldHeap = 0;
    std::int64_t heldResident = 0;
    std::int64_t residentAfter = 0;
    bool measured = false;
    RunPaired(
        state,
        [&] {
            if (direct.Read(-1) != documents)
                state.SkipWithError("wrong row count");
        },
        [&] {
            const std::int64_t heapBefore = kvbench::HeapInUse();
            ds->Open();
            while (ds->GetNextPacket() > 0) {
            }
            if (ds->RecordCount() != documents)
                state.SkipWithError("wrong row count");
            state.PauseTiming();
            heldHeap = kvbench::HeapInUse() - heapBefore;
            state.ResumeTiming();
            ds->Close();
        },
        [&] {
            // The resident size with and without the rows, once per run, outside the
            // timing.
            if (measured)
                return;
            measured = true;
            const std::int64_t before = kvbench::ResidentBytes();
            ds->Open();
            while (ds->GetNextPacket() > 0) {
            }
            residentAfter = kvbench::ResidentBytes();
            heldResident = residentAfter - before;
            ds->Close();
        });
    const double values = static_cast<double>(direct.Bytes());
    state.counters["values_MB"] = values / 1e6;
    state.counters["held_MB"] = static_cast<double>(heldHeap) / 1e6;
    state.counters["resident_MB"] = static_cast<double>(heldResident) / 1e6;
    state.counters["process_MB"] = static_cast<double>(residentAfter) / 1e6;
    state.counters["db_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["held_per_value"] = values > 0 ? static_cast<double>(heldHeap) / values : 0;
}

void BM_FetchAll_InProcess(benchmark::State& state) {
    FetchAll(state, false);
}
void BM_FetchAll_Socket(benchmark::State& state) {
    FetchAll(state, true);
}

// --- Saving a document built in client datasets ---

// The header dataset (no rows) and its lines dataset, as the form holds them.
class DocumentDataSets {
public:
    explicit DocumentDataSets(const Variant& app) : head_(HeaderDataSet(app, "0")) {
        body_ = kv::NewComponent<kv::TClientDataSet>(*owner_);
        Reopen();
    }
    void Reopen() {
        body_->Close();
        head_->Close();
        head_->Open();
        body_->SetDataSetField(static_cast<kv::TDataSetField*>(head_->FieldByName(LinesField)));
        body_->Open();
    }
    // Builds the document and applies it; returns the errors.
    int Save(int lines) {
        const kv::AnsiString itemName = kv::Utf8ToAnsi("贴片电阻");
        head_->Append();
        head_->FieldByName("TI001")->SetAsString("3501");
        head_->FieldByName("TI002")->SetAsString(DocumentNo);
        head_->FieldByName("TI004")->SetAsString("S001");
        head_->FieldByName("TI013")->SetAsString("N");
        kv::TField* type = body_->FieldByName("TJ001");
        kv::TField* no = body_->FieldByName("TJ002");
        kv::TField* seq = body_->FieldByName("TJ003");
        kv::TField* item = body_->FieldByName("TJ004");
        kv::TField* name = body_->FieldByName("TJ005");
        kv::TField* price = body_->FieldByName("TJ008");
        kv::TField* qty = body_->FieldByName("TJ009");
        kv::TField* amount = body_->FieldByName("TJ010");
        kv::TField* warehouse = body_->FieldByName("TJ011");
        for (int i = 1; i <= lines; ++i) {
            body_->Append();
            type->SetAsString("3501");
            no->SetAsString(DocumentNo);
            seq->SetAsString(LineNo(i));
            item->SetAsString("RM-1001");
            name->SetAsString(itemName);
            price->SetAsFloat(0.02);
            qty->SetAsFloat(10.0);
            amount->SetAsFloat(0.2);
            warehouse->SetAsString("W01");
            body_->Post();
        }
        head_->Post();
        return head_->ApplyUpdates(0);
    }
    // Builds the document without applying it.
    void Build(int lines) {
        head_->Append();
        head_->FieldByName("TI001")->SetAsString("3501");
        head_->FieldByName("TI002")->SetAsString(DocumentNo);
        kv::TField* seq = body_->FieldByName("TJ003");
        kv::TField* qty = body_->FieldByName("TJ009");
        for (int i = 1; i <= lines; ++i) {
            body_->Append();
            seq->SetAsString(LineNo(i));
            qty->SetAsFloat(i);
            body_->Post();
        }
        head_->Post();
    }

private:
    kv::Owned<kv::TClientDataSet> head_;
    kv::Owned<kv::TComponent> owner_ = kv::New<kv::TComponent>();
    kv::TClientDataSet* body_ = nullptr;
};

void SaveDocument(benchmark::State& state, bool socket) {
    const int lines = static_cast<int>(state.range(0));
    const auto& path = GrownDatabase(1000);
    DirectWriter direct(path);
    TBenchServer server(path, socket);
    DocumentDataSets client(server.App());
    RemoveDocument(path);
    RunPaired(
        state, [&] { direct.Save(lines); },
        [&] {
            if (client.Save(lines) != 0)
                state.SkipWithError("save failed");
        },
        [&] {
            RemoveDocument(path);
            client.Reopen();
        });
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_SaveDocument_InProcess(benchmark::State& state) {
    SaveDocument(state, false);
}
void BM_SaveDocument_Socket(benchmark::State& state) {
    SaveDocument(state, true);
}

// What the socket adds to a save: the same document applied over the loopback
// socket, timed beside its in-process apply on the same database.
void BM_SaveDocument_SocketOverInProcess(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const auto& path = GrownDatabase(1000);
    TBenchServer local(path, false);
    TBenchServer remote(path, true);
    DocumentDataSets inProcess(local.App());
    DocumentDataSets overSocket(remote.App());
    RemoveDocument(path);
    RunPaired(
        state,
        [&] {
            if (inProcess.Save(lines) != 0)
                state.SkipWithError("save failed");
        },
        [&] {
            if (overSocket.Save(lines) != 0)
                state.SkipWithError("save failed");
        },
        [&] {
            RemoveDocument(path);
            inProcess.Reopen();
            overSocket.Reopen();
        });
    state.SetItemsProcessed(state.iterations() * lines);
}

// Appending and posting lines only: the time per line stays the same however
// many lines the document already has.
void BM_PostLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    TBenchServer server(GrownDatabase(1000), false);
    DocumentDataSets client(server.App());
    for (auto _ : state) {
        client.Build(lines);
        state.PauseTiming();
        client.Reopen();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

} // namespace

BENCHMARK(BM_FirstPacket_InProcess)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
BENCHMARK(BM_FirstPacket_Socket)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
// In packets of 20, and all in one packet (PacketRecords -1); the 1,000 documents
// in one packet are small enough to count instructions with callgrind.
BENCHMARK(BM_FetchAll_InProcess)
    ->Args({100000, PacketRows})
    ->Args({100000, -1})
    ->Args({1000, -1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
BENCHMARK(BM_FetchAll_Socket)
    ->Args({100000, PacketRows})
    ->Args({100000, -1})
    ->Args({1000, -1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
BENCHMARK(BM_SaveDocument_InProcess)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
BENCHMARK(BM_SaveDocument_Socket)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
BENCHMARK(BM_SaveDocument_SocketOverInProcess)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);
BENCHMARK(BM_PostLines)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
