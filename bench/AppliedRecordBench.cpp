// The application server's record of applies (KRVAP): the bytes one saved
// document leaves there per line, beside the bytes of the line itself (every
// column value of its PURTI and PURTJ rows), for documents of 1 to 9,999 lines
// saved through client datasets over the loopback socket, under the number they
// propose or (second argument 1) renumbered because that number is taken, so that
// the answer tells every line its new number. `ratio` is the record's bytes over
// the rows' bytes.
#include "bench/PeerBench.h"
#include "peers/appserver/AppServer.h"
#include "peers/db/Database.h"
#include "platform/automation/ComObj.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/CodePage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace kvpeer;
using kv::Variant;

namespace {

const char* const RecordedNo = "BENCHAP0001";
// The number a renumbered save gets.
const char* const RenumberedNo = "BENCHAP0002";

void RemoveRecordedDocument(Database& db) {
    db.ExecuteScript("DELETE FROM PURTI WHERE TI001 = '3501' AND TI002 LIKE 'BENCHAP%';"
                     "DELETE FROM PURTJ WHERE TJ001 = '3501' AND TJ002 LIKE 'BENCHAP%';"
                     "DELETE FROM KRVAP");
}

// Takes the number the saved document proposes.
void TakeRecordedNumber(Database& db) {
    Statement st = db.Prepare("INSERT INTO PURTI (TI001, TI002) VALUES ('3501', ?1)");
    st.Bind(1, RecordedNo);
    st.Run();
}

// The sum of the lengths of every column value of a table's rows matching `where`.
std::int64_t RowBytes(const Database& db, const std::string& table, const std::string& where) {
    std::string sum;
    Statement columns = db.Prepare("SELECT name FROM pragma_table_info(?1)");
    columns.Bind(1, table);
    while (columns.Step())
        sum += (sum.empty() ? "" : " + ") +
               ("ifnull(length(CAST(\"" + columns.Text(0) + "\" AS BLOB)), 0)");
    Statement st =
        db.Prepare("SELECT ifnull(sum(" + sum + "), 0) FROM " + table + " WHERE " + where);
    return st.Step() ? st.Int64(0) : 0;
}

std::int64_t RecordBytes(const Database& db) {
    Statement st = db.Prepare("SELECT ifnull(sum(length(AP001) + length(AP002) + length(AP003) + "
                              "8 + length(AP005)), 0) FROM KRVAP");
    return st.Step() ? st.Int64(0) : 0;
}

// Saves one document of `lines` lines through client datasets (an apply with an id).
int SaveDocument(const Variant& app, int lines) {
    kv::Owned<kv::TComponent> owner = kv::New<kv::TComponent>();
    kv::Owned<kv::TClientDataSet> head = kv::New<kv::TClientDataSet>();
    head->SetAppServer(app);
    head->SetProviderName(HeaderProviderName);
    head->DataRequest(kv::VarArrayOf({Variant("0"), Variant("")}));
    head->Open();
    auto* body = kv::NewComponent<kv::TClientDataSet>(*owner);
    body->SetDataSetField(static_cast<kv::TDataSetField*>(head->FieldByName(LinesField)));
    body->Open();
    head->Append();
    head->FieldByName("TI001")->SetAsString("3501");
    head->FieldByName("TI002")->SetAsString(RecordedNo);
    head->FieldByName("TI004")->SetAsString("S001");
    head->FieldByName("TI013")->SetAsString("N");
    const kv::AnsiString itemName = kv::Utf8ToAnsi("贴片电阻");
    for (int i = 1; i <= lines; ++i) {
        char seq[16];
        std::snprintf(seq, sizeof seq, "%04d", i);
        body->Append();
        body->FieldByName("TJ001")->SetAsString("3501");
        body->FieldByName("TJ002")->SetAsString(RecordedNo);
        body->FieldByName("TJ003")->SetAsString(seq);
        body->FieldByName("TJ004")->SetAsString("RM-1001");
        body->FieldByName("TJ005")->SetAsString(itemName);
        body->FieldByName("TJ008")->SetAsFloat(0.02);
        body->FieldByName("TJ009")->SetAsFloat(10.0);
        body->FieldByName("TJ010")->SetAsFloat(0.2);
        body->FieldByName("TJ011")->SetAsString("W01");
        body->Post();
    }
    head->Post();
    return head->ApplyUpdates(0);
}

void BM_AppliedRecordBytesPerLine(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool renumbered = state.range(1) != 0;
    const std::string savedNo = renumbered ? RenumberedNo : RecordedNo;
    const auto& path = kvbench::GrownDatabase(1000);
    Database db(path);
    RemoveRecordedDocument(db);
    kvbench::TBenchServer server(path, true);
    kv::OleCall(server.App(), "SetIsSeq", {Variant(true)});
    std::int64_t record = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        if (renumbered) {
            state.PauseTiming();
            TakeRecordedNumber(db);
            state.ResumeTiming();
        }
        if (SaveDocument(server.App(), lines) != 0) {
            state.SkipWithError("save failed");
            break;
        }
        state.PauseTiming();
        record = RecordBytes(db);
        rows = RowBytes(db, "PURTI", "TI001 = '3501' AND TI002 = '" + savedNo + "'") +
               RowBytes(db, "PURTJ", "TJ001 = '3501' AND TJ002 = '" + savedNo + "'");
        if (kv::VarToStr(kv::OleCall(server.App(), "WhatIs", {Variant("SEQNO")})) != savedNo) {
            state.SkipWithError("the document was not saved under the expected number");
            break;
        }
        RemoveRecordedDocument(db);
        state.ResumeTiming();
    }
    state.counters["record_bytes_per_line"] = static_cast<double>(record) / lines;
    state.counters["row_bytes_per_line"] = static_cast<double>(rows) / lines;
    state.counters["ratio"] =
        rows > 0 ? static_cast<double>(record) / static_cast<double>(rows) : 0;
    state.SetItemsProcessed(state.iterations() * lines);
}

} // namespace

BENCHMARK(BM_AppliedRecordBytesPerLine)
    ->ArgsProduct({{1, 10, 1000, 9999}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
