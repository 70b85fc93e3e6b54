// Client datasets on 100,000 rows: opening in packets, Locate, an index, and the
// delta of a 1,000-line document; each beside a plain vector of rows doing the
// same work in the same run.
#include "platform/data/DBClient.h"
#include "testing/MemoryProvider.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace kv;

namespace {

// Row count for the whole file; items processed are reported as iterations times this.
constexpr int kRows = 100000;

// Size 0 is used for types that take no size. Only key fields get flags, both in-key and in-where;
// the others keep the default ProviderFlags.
TFieldDesc Desc(const char* name, TFieldType type, int size = 0, bool key = false) {
    TFieldDesc d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    if (key)
        d.ProviderFlags = TProviderFlag::pfInKey | TProviderFlag::pfInWhere;
    return d;
}

// ID is the only key. CODE sits at position 1, which the vector baselines read as r[1].
TFieldDescs RowFields() {
    return {Desc("ID", ftInteger, 0, true), Desc("CODE", ftString, 20), Desc("NAME", ftString, 40),
            Desc("QTY", ftFloat), Desc("PRICE", ftFloat)};
}

const TPacketRows& ManyRows() {
    // Built on the first call, then shared read-only; every benchmark copies from it.
    static const TPacketRows rows = [] {
        TPacketRows out(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Codes in a scrambled order so that the index has sorting to do.
            int scrambled = static_cast<int>((static_cast<long long>(i) * 7919) % kRows);
            // 7919 and 100000 share no factor, so the multiplication permutes 0..99999 and every
            // code is unique. Row i=1 gets C107919, and row i=99999 gets C192081.
            out[static_cast<std::size_t>(i)].Values = {
                Variant(i + 1), Variant("C" + std::to_string(100000 + scrambled)),
                Variant("Item " + std::to_string(i)), Variant(i * 0.5), Variant(1.25)};
        }
        return out;
    }();
    return rows;
}

// --- Opening ---

void OpenDataSet(benchmark::State& state) {
    // Rows per packet: 20 means 5000 fetches of the 100000 rows. The baseline reads -1 as all rows
    // in one step.
    const int packet = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The provider and dataset are built with timing paused, so Open and the fetches are
        // timed. Their destruction at the end of the loop body is timed as well.
        state.PauseTiming();
        kvtest::TMemoryProvider provider("pvd", RowFields(), ManyRows());
        Owned<TClientDataSet> ds = New<TClientDataSet>();
        ds->SetProvider(&provider);
        ds->SetPacketRecords(packet);
        state.ResumeTiming();
        ds->Open();
        // Fetches until GetNextPacket reports nothing more (zero or less).
        while (ds->GetNextPacket() > 0) {
        }
        benchmark::DoNotOptimize(ds->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(OpenDataSet)->Arg(20)->Arg(-1)->Unit(benchmark::kMillisecond);

// Baseline: the provider's rows copied into a vector, in packets of the same size.
void OpenVectorBaseline(benchmark::State& state) {
    const int packet = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::vector<Variant>> rows;
        const TPacketRows& source = ManyRows();
        // A negative packet takes all rows at once. With 20, i runs 0, 20, ... 99980, and each
        // slice ends at min(size, i+step).
        std::size_t step = packet < 0 ? source.size() : static_cast<std::size_t>(packet);
        for (std::size_t i = 0; i < source.size(); i += step) {
            // Each slice is copied into a temporary packet, whose value vectors are then moved
            // into rows rather than copied.
            TPacketRows part(source.begin() + static_cast<std::ptrdiff_t>(i),
                             source.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(source.size(), i + step)));
            for (TPacketRow& r : part)
                rows.push_back(std::move(r.Values));
        }
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(OpenVectorBaseline)->Arg(20)->Arg(-1)->Unit(benchmark::kMillisecond);

// --- Locate and an index ---

struct TOpened {
    // Declared before ds, so the provider outlives the dataset that points to it, since members
    // are destroyed in reverse order.
    kvtest::TMemoryProvider provider{"pvd", RowFields(), ManyRows()};
    Owned<TClientDataSet> ds = New<TClientDataSet>();
    // Opens with the dataset's default packet size before any timed loop starts.
    TOpened() {
        ds->SetProvider(&provider);
        ds->Open();
    }
};

void LocateLastRow(benchmark::State& state) {
    TOpened o;
    // Key of the last row: (99999*7919) % 100000 = 92081, which gives C192081.
    Variant key("C" + std::to_string(100000 + (static_cast<long long>(kRows - 1) * 7919) % kRows));
    for (auto _ : state) {
        // Returns to the first row before each search, so every round starts from the same
        // position.
        o.ds->First();
        benchmark::DoNotOptimize(o.ds->Locate("CODE", key));
    }
}
BENCHMARK(LocateLastRow)->Unit(benchmark::kMillisecond);

void LocateVectorBaseline(benchmark::State& state) {
    // The copy is made before the loop and is not timed.
    std::vector<std::vector<Variant>> rows;
    for (const TPacketRow& r : ManyRows())
        rows.push_back(r.Values);
    Variant key("C" + std::to_string(100000 + (static_cast<long long>(kRows - 1) * 7919) % kRows));
    for (auto _ : state) {
        // Linear scan comparing column 1, CODE, with the same key as the dataset search.
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const std::vector<Variant>& r) { return r[1] == key; });
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(LocateVectorBaseline)->Unit(benchmark::kMillisecond);

void IndexOnCode(benchmark::State& state) {
    TOpened o;
    for (auto _ : state) {
        o.ds->SetIndexFieldNames("CODE");
        benchmark::DoNotOptimize(o.ds->RecNo());
        state.PauseTiming();
        // The index is cleared with timing paused, so each round builds it from an unindexed
        // dataset.
        o.ds->SetIndexFieldNames("");
        state.ResumeTiming();
    }
}
BENCHMARK(IndexOnCode)->Unit(benchmark::kMillisecond);

void IndexVectorBaseline(benchmark::State& state) {
    std::vector<std::vector<Variant>> rows;
    for (const TPacketRow& r : ManyRows())
        rows.push_back(r.Values);
    for (auto _ : state) {
        // Pointers are sorted rather than the rows, so no row values move.
        std::vector<const std::vector<Variant>*> order;
        order.reserve(rows.size());
        for (const auto& r : rows)
            order.push_back(&r);
        std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
            // VarToStr runs on both sides of every comparison. All codes are C followed by six
            // digits, so string order matches numeric order.
            return VarToStr((*a)[1]) < VarToStr((*b)[1]);
        });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(IndexVectorBaseline)->Unit(benchmark::kMillisecond);

// --- The delta of a 1,000-line document ---

constexpr int kLines = 1000;

TFieldDescs DocFields() {
    // BODY is a nested dataset field whose fields are the lines; K plus LINE is the line key.
    TFieldDesc body = Desc("BODY", ftDataSet);
    body.Fields = {Desc("K", ftString, 11, true), Desc("LINE", ftString, 4, true),
                   Desc("ITEM", ftString, 20), Desc("QTY", ftFloat), Desc("AMOUNT", ftFloat)};
    // BODY is at position 2 of the header. The baseline passes that index to Detail and leaves an
    // empty Variant there.
    return {Desc("K", ftString, 11, true), Desc("NAME", ftString, 20), body};
}

void DocumentDelta(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        kvtest::TMemoryProvider provider("pvdDoc", DocFields());
        Owned<TComponent> owner = New<TComponent>();
        // Both datasets are owned by owner, so they are destroyed with it at the end of each
        // iteration, inside the timing.
        auto* head = NewComponent<TClientDataSet>(*owner);
        head->SetProvider(&provider);
        head->Open();
        auto* body = NewComponent<TClientDataSet>(*owner);
        // Makes body the nested dataset of head's BODY field; body is opened only after this
        // binding.
        body->SetDataSetField(static_cast<TDataSetField*>(head->FieldByName("BODY")));
        body->Open();
        // Field pointers are looked up once, outside timing, so the timed loop does no name
        // lookups for the lines.
        TField* lineK = body->FieldByName("K");
        TField* line = body->FieldByName("LINE");
        TField* item = body->FieldByName("ITEM");
        TField* qty = body->FieldByName("QTY");
        TField* amount = body->FieldByName("AMOUNT");
        state.ResumeTiming();
        head->Append();
        head->FieldByName("K")->SetAsString("DOC1");
        head->FieldByName("NAME")->SetAsString("Return");
        for (int i = 1; i <= kLines; ++i) {
            body->Append();
            lineK->SetAsString("DOC1");
            // Four-digit line number: i = 1 gives 10001, cut to 0001, and i = 1000 gives 11000,
            // cut to 1000. Both fit LINE's size of 4.
            line->SetAsString(std::to_string(10000 + i).substr(1));
            item->SetAsString("ITEM" + std::to_string(i));
            qty->SetAsFloat(i);
            amount->SetAsFloat(i * 2.5);
            body->Post();
        }
        // The header is posted after its lines, and ApplyUpdates then sends the whole delta. The
        // returned count is kept only so the call is not optimized away.
        head->Post();
        int errors = head->ApplyUpdates(0);
        benchmark::DoNotOptimize(errors);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(DocumentDelta)->Unit(benchmark::kMillisecond);

// Baseline: the same delta built from plain vectors and applied to the provider.
void DocumentDeltaBaseline(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        kvtest::TMemoryProvider provider("pvdDoc", DocFields());
        state.ResumeTiming();
        TDataPacket delta;
        delta.Fields = DocFields();
        TPacketRow head;
        head.Status = TUpdateStatus::usInserted;
        // The header gets row id 1 and the lines get 2 to 1001, so each row in the delta has its
        // own id.
        head.RowId = 1;
        // The third value, at BODY's position, is empty; the lines are held by Detail(2).
        head.Values = {Variant("DOC1"), Variant("Return"), Variant()};
        TPacketRows& lines = head.Detail(2);
        // Reserved up front, so the 1000 pushes do not reallocate.
        lines.reserve(kLines);
        for (int i = 1; i <= kLines; ++i) {
            TPacketRow r;
            r.Status = TUpdateStatus::usInserted;
            r.RowId = i + 1;
            r.Values = {Variant("DOC1"), Variant(std::to_string(10000 + i).substr(1)),
                        Variant("ITEM" + std::to_string(i)), Variant(double(i)), Variant(i * 2.5)};
            lines.push_back(std::move(r));
        }
        delta.Rows.push_back(std::move(head));
        int errors = 0;
        // errors is an output argument. The result packet is kept from being optimized away.
        TDataPacket result = provider.ApplyUpdates(delta, 0, errors);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(DocumentDeltaBaseline)->Unit(benchmark::kMillisecond);

} // namespace
