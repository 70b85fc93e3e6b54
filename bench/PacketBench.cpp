// Data packets of 100,000 rows x 30 columns: encoding and decoding beside a
// plain copy of the same rows, and the variant-per-cell route for comparison.
// Late-bound calls: 10,000 small calls over a loopback socket, and in-process.
#include "bench/Paired.h"
#include "platform/automation/AutoObject.h"
#include "platform/automation/ComObj.h"
#include "platform/data/DataPacket.h"
#include "platform/data/SocketClient.h"
#include "platform/data/SocketServer.h"
#include "platform/rtl/VariantCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace kv;

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 30;

// Columns cycle through text, float, integer, date and an occasional Null.
const TDataPacket& BigPacket() {
    // The packet is built on the first call and kept in a function-local static, so every
    // benchmark that asks for it shares one copy and the building cost falls outside their timed
    // loops.
    static const TDataPacket packet = [] {
        TDataPacket p;
        for (int c = 0; c < kColumns; ++c) {
            TFieldDesc f;
            f.Name = "F" + std::to_string(c);
            // The column's type follows c % 4: 0 text, 1 float, 2 integer, 3 date, so column 5 is
            // float and column 7 a date. Size 20 is set on every column, not only on text.
            f.DataType = c % 4 == 0   ? TFieldType::ftString
                         : c % 4 == 1 ? TFieldType::ftFloat
                         : c % 4 == 2 ? TFieldType::ftInteger
                                      : TFieldType::ftDateTime;
            f.Size = 20;
            p.Fields.push_back(f);
        }
        p.Rows.resize(kRows);
        for (int r = 0; r < kRows; ++r) {
            std::vector<Variant>& v = p.Rows[static_cast<std::size_t>(r)].Values;
            v.reserve(kColumns);
            for (int c = 0; c < kColumns; ++c) {
                // A cell is Null where (r + c) % 17 == 0, whatever its column type. A row's 30
                // consecutive values of r + c always hold one or two multiples of 17, so each row
                // has one or two Nulls; row 0 has them in columns 0 and 17.
                if ((r + c) % 17 == 0)
                    v.push_back(Null());
                else if (c % 4 == 0)
                    v.push_back(AnsiString("item-") + std::to_string(r * 31 + c));
                else if (c % 4 == 1)
                    v.push_back(r * 0.25 + c);
                else if (c % 4 == 2)
                    v.push_back(r + c);
                else
                    v.push_back(VarFromDateTime(45000.0 + r % 365));
            }
        }
        return p;
    }();
    return packet;
}

void BM_RowsCopyBaseline(benchmark::State& state) {
    const TDataPacket& p = BigPacket();
    for (auto _ : state) {
        // The baseline copies the row vector, so its time includes copying each cell's variant,
        // the text cells among them.
        TPacketRows copy = p.Rows;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RowsCopyBaseline)->Unit(benchmark::kMillisecond);

void BM_PacketEncode(benchmark::State& state) {
    const TDataPacket& p = BigPacket();
    std::size_t size = 0;
    for (auto _ : state) {
        std::string bytes = EncodeDataPacket(p);
        // Only the last iteration's size is kept; the packet never changes, so every iteration
        // gives the same size, reported in decimal megabytes.
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_PacketEncode)->Unit(benchmark::kMillisecond);

void BM_PacketDecode(benchmark::State& state) {
    // The packet is encoded once, before the loop, so only decoding is timed.
    const std::string bytes = EncodeDataPacket(BigPacket());
    for (auto _ : state) {
        TDataPacket p = DecodeDataPacket(bytes);
        benchmark::DoNotOptimize(p.Rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PacketDecode)->Unit(benchmark::kMillisecond);

// The same packet built as variant arrays (a variant per cell) and encoded by the codec.
void BM_PacketEncodeThroughVariantArrays(benchmark::State& state) {
    const TDataPacket& p = BigPacket();
    for (auto _ : state) {
        // Building the variant arrays happens inside the timed loop, so this route's time covers
        // both making a variant per cell and encoding them.
        Variant rows = VarArrayCreate({0, kRows - 1});
        for (int r = 0; r < kRows; ++r) {
            const std::vector<Variant>& v = p.Rows[static_cast<std::size_t>(r)].Values;
            Variant row = VarArrayCreate({0, kColumns});
            // Each row array has kColumns + 1 items: a zero byte first, then the cells, so cell c
            // goes to item c + 1.
            row.Item(0) = std::uint8_t{0};
            for (int c = 0; c < kColumns; ++c)
                row.Item(c + 1) = v[static_cast<std::size_t>(c)];
            rows.Item(r) = std::move(row);
        }
        std::string bytes = EncodeVariant(rows);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PacketEncodeThroughVariantArrays)->Unit(benchmark::kMillisecond);

// --- Numeric rows: 20,000 rows of 30 integer and float columns, beside memcpy ---
// Such rows travel as a column block; the baseline copies the packet's bytes.

constexpr int kNumericRows = 20000;

const TDataPacket& NumericPacket() {
    static const TDataPacket packet = [] {
        TDataPacket p;
        for (int c = 0; c < kColumns; ++c) {
            TFieldDesc f;
            f.Name = "N" + std::to_string(c);
            // Even columns hold integers and odd columns floats; unlike BigPacket there are no
            // Nulls and no sizes.
            f.DataType = c % 2 == 0 ? TFieldType::ftInteger : TFieldType::ftFloat;
            p.Fields.push_back(f);
        }
        p.Rows.resize(kNumericRows);
        for (int r = 0; r < kNumericRows; ++r) {
            std::vector<Variant>& v = p.Rows[static_cast<std::size_t>(r)].Values;
            v.reserve(kColumns);
            for (int c = 0; c < kColumns; ++c) {
                if (c % 2 == 0)
                    v.emplace_back(r * kColumns + c);
                else
                    v.emplace_back(r * 0.25 + c);
            }
        }
        return p;
    }();
    return packet;
}

// The bytes copied into a buffer that is already there (the strictest baseline).
void CopyOut(const std::string& src) {
    // The static buffer keeps its size from one call to the next, so after the first call, resize
    // changes nothing and memcpy writes into memory that is already allocated. ClobberMemory makes
    // the compiler treat the copied bytes as used.
    static std::string out;
    out.resize(src.size());
    std::memcpy(out.data(), src.data(), src.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

void ReportNumeric(benchmark::State& state, std::size_t encodedSize) {
    // Bytes are counted as the encoded size in both directions. ReportShareOfBaseline reads the
    // ratio counters, so it must run after RunPaired has set them.
    state.SetItemsProcessed(state.iterations() * kNumericRows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(encodedSize));
    kvbench::ReportShareOfBaseline(state);
}

// Encoding the packet, beside copying its encoding.
void TimeEncode(benchmark::State& state, const TDataPacket& p) {
    // The baseline copies the very bytes the subject produces, so both move the same amount of
    // data.
    const std::string encoded = EncodeDataPacket(p);
    kvbench::RunPaired(
        state, [&] { CopyOut(encoded); },
        [&] {
            std::string bytes = EncodeDataPacket(p);
            benchmark::DoNotOptimize(bytes.data());
        });
    ReportNumeric(state, encoded.size());
}

void BM_NumericPacketEncode(benchmark::State& state) {
    TimeEncode(state, NumericPacket());
}
BENCHMARK(BM_NumericPacketEncode)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);

// The same rows as a client dataset keeps them (packed, as it fetched them) encoded
// again: no variant per cell on the way.
void BM_NumericPacketEncodeFromPacked(benchmark::State& state) {
    // The packet is encoded, then decoded with packed rows, so the encoder starts from packed
    // rows. The temporary packet lives until the end of the full expression, which covers the
    // whole TimeEncode call.
    TimeEncode(state,
               DecodeDataPacket(EncodeDataPacket(NumericPacket()), {}, TPacketRowsForm::Packed));
}
BENCHMARK(BM_NumericPacketEncodeFromPacked)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);

// Decoded as a client dataset reads what it fetches: the rows packed, ready for its
// row store to take over.
void BM_NumericPacketDecode(benchmark::State& state) {
    const std::string encoded = EncodeDataPacket(NumericPacket());
    kvbench::RunPaired(
        state, [&] { CopyOut(encoded); },
        [&] {
            // Decoding with packed rows, compared with the default decode in
            // BM_NumericPacketDecodeToVariants, which makes a variant per cell.
            TDataPacket p = DecodeDataPacket(encoded, {}, TPacketRowsForm::Packed);
            benchmark::DoNotOptimize(p.Rows.data());
        });
    ReportNumeric(state, encoded.size());
}
BENCHMARK(BM_NumericPacketDecode)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);

// Decoded into a variant per cell, as the peers read deltas.
void BM_NumericPacketDecodeToVariants(benchmark::State& state) {
    const std::string encoded = EncodeDataPacket(NumericPacket());
    kvbench::RunPaired(
        state, [&] { CopyOut(encoded); },
        [&] {
            TDataPacket p = DecodeDataPacket(encoded);
            benchmark::DoNotOptimize(p.Rows.data());
        });
    ReportNumeric(state, encoded.size());
}
BENCHMARK(BM_NumericPacketDecodeToVariants)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);

class Adder : public TAutoObject {
public:
    Adder() {
        // Add converts its first two arguments to integers and returns their sum.
        Method(
            "Add", [](AutoArgs a) { return Variant(VarToInt(Arg(a, 0)) + VarToInt(Arg(a, 1))); }, 2,
            2);
    }
};

constexpr int kCalls = 10000;

void RunCalls(benchmark::State& state, const Variant& app) {
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kCalls; ++i)
            sum += VarToInt(OleCall(app, "Add", {i, 1}));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_SocketSmallCalls(benchmark::State& state) {
    TSocketServerOptions options;
    // With port 0 the server is given a free port, which is read back through server.Port() below.
    // The factory returns a new Adder whatever name is asked for.
    options.Port = 0;
    options.Factory = [](const AnsiString&) { return std::make_shared<Adder>(); };
    TSocketServer server(options);
    server.Start();
    TSocketClient connection;
    connection.SetAddress("127.0.0.1");
    connection.SetPort(server.Port());
    connection.SetServerName("Bench.Adder");
    // The server and the connection are set up before RunCalls' timed loop and live until the
    // benchmark returns, so only the calls are timed.
    RunCalls(state, connection.AppServer());
}
BENCHMARK(BM_SocketSmallCalls)->Unit(benchmark::kMillisecond);

void BM_InProcessSmallCalls(benchmark::State& state) {
    // The same calls on an Adder held directly in a Variant, with no socket; the gap to
    // BM_SocketSmallCalls is what the transport costs.
    RunCalls(state, Variant(std::make_shared<Adder>()));
}
BENCHMARK(BM_InProcessSmallCalls)->Unit(benchmark::kMillisecond);

} // namespace
