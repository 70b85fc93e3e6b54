// One line's new quantity on a return of 1,000, 2,000 or 4,000 lines: the whole rule
// chain of the purchase-return module (stock and pricing quantities, amount, tax split)
// and the header totals its post brings, timed in the same run beside two plain loops
// summing the same amounts: over the line dataset, its events and controls off (`ratio`,
// `loop_us`), and over an array holding them (`ratio_array`, `array_us`).
#include "platform/data/DB.h"
#include "purchase_return/Vorx52CD.h"
#include "services/Brokers.h"
#include "services/LibVCLs.h"
#include "testing/MemoryProvider.h"
#include "testing/ScriptedHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using kv::AnsiString;
using kv::VarArrayOf;
using kv::Variant;

// The form as the module reads it: the flags it shares.
class TChainOwner : public kv::TComponent, public vorx::TVorx52FormFlags {
public:
    using kv::TComponent::TComponent;
};

kv::TFieldDescs DescsOf(kv::TDataSet* DataSet, kv::TDataSet* Nested, kv::TDataSet* Inner) {
    kv::TFieldDescs descs;
    for (kv::TField* f : DataSet->Fields()) {
        if (f->FieldKind() != kv::fkData)
            continue;
        kv::TFieldDesc d;
        d.Name = f->FieldName();
        d.DataType = f->DataType();
        d.Size = f->Size();
        if (f->DataType() == kv::ftDataSet && Nested)
            d.Fields = DescsOf(Nested, Inner, nullptr);
        descs.push_back(d);
    }
    return descs;
}

kv::TPacketRow RowOf(const kv::TFieldDescs& Fields,
                     const std::vector<std::pair<const char*, Variant>>& Values) {
    kv::TPacketRow row;
    row.Values.resize(Fields.size());
    for (const auto& [name, value] : Values)
        row.Values[static_cast<std::size_t>(kv::FindFieldDesc(Fields, name))] = value;
    return row;
}

// A return of `Lines` lines of 2 BOX at 2.5 each, tax added at 13 %, in edit.
class TChainReturn {
public:
    explicit TChainReturn(int Lines) {
        ScriptHost();
        broker->ProgramID = "VORX52";
        broker->UserID = "DS";
        broker->CompanyID = "DEMO";
        broker->DBName = "DEMO";
        broker->Manager = host.Manager();
        broker->InitServices();
        broker->SetSysParam("SYS003", "RMB");
        broker->SetSysParam("SYS024", "1");
        dm->Broker = broker;
        dm->PieceDecimals = "2";
        const kv::TFieldDescs descs = DescsOf(dm->cdsMain, dm->cdsBody1, dm->cdsFoot);
        kv::TPacketRow header = RowOf(descs, {{"TI001", "3501"},
                                              {"TI002", "20250415001"},
                                              {"TI004", "S001"},
                                              {"TI006", "RMB"},
                                              {"TI007", 1.0},
                                              {"TI008", "S"},
                                              {"TI009", "2"},
                                              {"TI014", "20250415"},
                                              {"TI027", 0.13}});
        const auto at = static_cast<std::size_t>(kv::FindFieldDesc(descs, "qryBody"));
        const kv::TFieldDescs& lineDescs = descs[at].Fields;
        kv::TPacketRows lines;
        for (int i = 0; i < Lines; ++i) {
            char no[16];
            std::snprintf(no, sizeof no, "%04d", i + 1);
            lines.push_back(
                RowOf(lineDescs, {{"TJ001", "3501"}, {"TJ002", "20250415001"}, {"TJ003", no},
                                  {"TJC01", "2"},    {"TJ004", "ITEM1"},       {"TJ007", "BOX"},
                                  {"TJ049", "PCS"},  {"TJ047", "BOX"},         {"TJ034", "CTN"},
                                  {"TJ035", "1"},    {"TJ009", 2.0},           {"TJ048", 2.0},
                                  {"TJ008", 2.5},    {"TJ010", 5.0},           {"TJ030", 5.0},
                                  {"TJ031", 0.65},   {"TJ032", 5.0},           {"TJ033", 0.65},
                                  {"TJ024", 1.0},    {"TJC02", 0.0},           {"TJ039", 0.0},
                                  {"FLAG", 1}}));
        }
        header.Detail(at) = lines;
        provider =
            std::make_unique<kvtest::TMemoryProvider>("pvdMain", descs, kv::TPacketRows{header});
        dm->cdsMain->SetProvider(provider.get());
        dm->cdsMain->Open();
        for (kv::TDataSet* nested : std::initializer_list<kv::TDataSet*>{dm->cdsBody1, dm->cdsFoot})
            if (!nested->Active())
                nested->Open();
        dm->cdsMain->Edit();
        dm->UpdateHeadTotals();
        // The line changed: the middle one.
        dm->cdsBody1->First();
        for (int i = 0; i < Lines / 2; ++i)
            dm->cdsBody1->Next();
        line = dm->cdsBody1->GetBookmark();
        owner->HandlersOn = true;
        owner->QuantityCascadeOn = true;
        for (int i = 0; i < Lines; ++i)
            amounts.push_back(5.0);
    }

    // The clerk types a new quantity into the line and leaves it.
    void ChangeQuantity() {
        dm->cdsBody1->GotoBookmark(line);
        dm->cdsBody1->Edit();
        toggle = !toggle;
        dm->cdsBody1TJ009->SetAsString(toggle ? "4" : "2");
        dm->cdsBody1->Post();
        amounts[amounts.size() / 2] = dm->cdsBody1TJ010->AsFloat();
    }

    double SumVector() const {
        double sum = 0;
        for (double a : amounts)
            sum += a;
        return sum;
    }

    double WalkLines() {
        const kv::TControlsDisabled controls(dm->cdsBody1);
        vorx::TDataSourceEvents events;
        vorx::SaveAndClearDataEvents(dm->dsBody1, events);
        double sum = 0;
        for (dm->cdsBody1->First(); !dm->cdsBody1->Eof(); dm->cdsBody1->Next())
            sum += dm->cdsBody1TJ010->AsFloat();
        vorx::RestoreDataEvents(dm->dsBody1, events);
        return sum;
    }

    double HeadAmount() const { return dm->cdsMainTI011->AsFloat(); }

private:
    void ScriptHost() {
        host.OnCounter("QtyAdd", [](const Variant& p, const Variant&) {
            return Variant(kv::VarToDouble(p[1]) + kv::VarToDouble(p[2]));
        });
        host.OnCounter("QtyDTos", [](const Variant& p, const Variant&) { return p[1]; });
        host.OnCounter("UnitConvert", [](const Variant& p, const Variant&) {
            return VarArrayOf({kv::VarToDouble(p[1]) * 12});
        });
        host.OnCounter("PurUnitPrice", Variant(2.5));
    }

    kvtest::ScriptedHost host;
    kv::Owned<TChainOwner> owner = kv::New<TChainOwner>(nullptr);
    vorx::TBrokers* broker = kv::NewComponent<vorx::TBrokers>(*owner);
    vorx::TdmVorx52* dm = kv::NewComponent<vorx::TdmVorx52>(*owner);
    std::unique_ptr<kvtest::TMemoryProvider> provider;
    kv::TBookmark line;
    std::vector<double> amounts;
    bool toggle = false;
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point From, Clock::time_point To) {
    return std::chrono::duration<double>(To - From).count();
}

// The times of `Once`, called until they add up to `Budget` seconds, and at least
// `AtLeast` times.
template <class Run> std::vector<double> TimeFor(double Budget, std::size_t AtLeast, Run&& Once) {
    std::vector<double> times;
    double total = 0;
    while (times.size() < AtLeast || total < Budget) {
        const auto t0 = Clock::now();
        Once();
        times.push_back(Seconds(t0, Clock::now()));
        total += times.back();
    }
    return times;
}

double Mean(const std::vector<double>& Times) {
    double total = 0;
    for (double t : Times)
        total += t;
    return total / static_cast<double>(Times.size());
}

double Median(std::vector<double> Times) {
    const auto middle = Times.begin() + static_cast<std::ptrdiff_t>(Times.size() / 2);
    std::nth_element(Times.begin(), middle, Times.end());
    return *middle;
}

// The chain and each baseline run as loops of their own, one after the other, so that
// each runs on the data it left warm, as a clerk's edits one after another do. Taking
// turns within one iteration would time the cache misses a walk over every line leaves
// behind (at 4,000 lines it evicts the chain's data), not the change. Each baseline runs
// as long as the chain ran, and at least 20 times; `ratio` is the chain's mean time over
// the walk's, `ratio_med` their medians' ratio, `ratio_array` the chain's mean time over
// the array loop's.
void BM_LineQuantityChain(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    TChainReturn doc(lines);
    std::vector<double> chain;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        doc.ChangeQuantity();
        chain.push_back(Seconds(t0, Clock::now()));
        state.SetIterationTime(chain.back());
    }
    if (chain.empty())
        return;
    double budget = 0;
    for (double t : chain)
        budget += t;
    double sink = 0;
    const std::vector<double> loop = TimeFor(budget, 20, [&] { sink += doc.WalkLines(); });
    const std::vector<double> array = TimeFor(budget, 20, [&] { sink += doc.SumVector(); });
    benchmark::DoNotOptimize(sink);
    const double loopMean = Mean(loop), arrayMean = Mean(array), loopMedian = Median(loop);
    if (loopMean <= 0 || arrayMean <= 0 || loopMedian <= 0)
        return;
    state.counters["loop_us"] = 1e6 * loopMean;
    state.counters["array_us"] = 1e6 * arrayMean;
    state.counters["ratio"] = Mean(chain) / loopMean;
    state.counters["ratio_med"] = Median(chain) / loopMedian;
    state.counters["ratio_array"] = Mean(chain) / arrayMean;
    // The header follows the line: its total is the sum of the amounts.
    if (std::abs(doc.HeadAmount() - doc.SumVector()) > 1e-6)
        state.SkipWithError("the header total does not follow the line");
}

BENCHMARK(BM_LineQuantityChain)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
