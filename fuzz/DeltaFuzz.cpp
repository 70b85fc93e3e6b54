// Deltas from outside: a packet read from arbitrary bytes, resolved by a provider
// and loaded into a client dataset.
//
// Input: one byte MaxErrors (0xFF: -1, no limit; else the byte mod 8), one byte of
// failure rule (which row kinds the provider refuses, and whether with EUpdateError,
// another platform error or a standard exception), then the packet's byte form.
//
// Oracle, for any input:
//   - a packet that does not decode raises EDatabaseError and nothing else;
//   - the resolver never raises for failing rows; BeginResolve and EndResolve come in
//     pairs; EndResolve commits exactly when the error count stays within MaxErrors;
//     the error count equals the rows with an error in the error packet, which
//     encodes and decodes to the same encoding; every resolve callback can read
//     every value of its row and of the master row by name;
//   - the client dataset takes the packet or raises a platform exception; once
//     taken, its content (DataPacket) loaded into a second dataset gives the same
//     content and the same delta again (load-save identity; row ids aside, as each
//     dataset numbers its rows), and the change count matches.
#include "fuzz/FuzzSupport.h"
#include "fuzz/PacketSamples.h"
#include "platform/data/DBClient.h"
#include "platform/data/Provider.h"
#include "platform/rtl/Exceptions.h"

#include <stdexcept>

using namespace kv;

namespace {

class TNoRows : public TRowCursor {
public:
    bool Next(std::vector<Variant>&) override { return false; }
};

// A provider whose resolve callbacks read the whole row and refuse rows by rule.
class TRefusingProvider : public TDataProvider {
public:
    TRefusingProvider(TFieldDescs fields, std::uint8_t rule)
        : TDataProvider("pvdFuzz"), fields_(std::move(fields)), rule_(rule) {}

    int begins = 0, commits = 0, rollbacks = 0;

protected:
    TFieldDescs GetMetadata() override { return fields_; }
    std::unique_ptr<TRowCursor> OpenRows(const TRowQuery&) override {
        return std::make_unique<TNoRows>();
    }
    void ReadDetails(const TProviderLevel&, TDetailRows&) override {}
    void BeginResolve() override { ++begins; }
    void EndResolve(bool commit) override { ++(commit ? commits : rollbacks); }
    void InsertRow(const TResolveRow& row) override { Resolve(row, 0x01); }
    void ModifyRow(const TResolveRow& row) override { Resolve(row, 0x02); }
    void DeleteRow(const TResolveRow& row) override { Resolve(row, 0x04); }

private:
    void Resolve(const TResolveRow& row, std::uint8_t kindBit) {
        for (const TFieldDesc& f : row.Level.Fields) {
            (void)row.Value(f.Name);
            (void)row.OldValue(f.Name);
            (void)row.IsChanged(f.Name);
        }
        if (row.Level.Master)
            for (const TFieldDesc& f : row.Level.Master->Fields)
                (void)row.Level.MasterValue(f.Name);
        (void)row.Level.Path();
        if (!(rule_ & kindBit))
            return;
        switch (rule_ >> 6) {
        case 0:
            throw EUpdateError("refused", row.Level.Path(), 7, 3);
        case 1:
            throw EConvertError("bad value");
        case 2:
            throw std::runtime_error("lost");
        default:
            if (row.Row.RowId % 2 == 0)
                throw EUpdateError("even row refused");
        }
    }

    TFieldDescs fields_;
    std::uint8_t rule_;
};

void ResolveOracle(const TDataPacket& delta, int maxErrors, std::uint8_t rule) {
    TRefusingProvider provider(delta.Fields, rule);
    int errorCount = -1;
    const TDataPacket errors = provider.ApplyUpdates(delta, maxErrors, errorCount);
    kvfuzz::Check(provider.begins == 1 && provider.commits + provider.rollbacks == 1,
                  "resolve not begun and ended once");
    const bool within = maxErrors < 0 || errorCount <= maxErrors;
    kvfuzz::Check(provider.commits == (within ? 1 : 0), "commit does not follow the error count");
    kvfuzz::Check(errorCount >= 0 && static_cast<std::size_t>(errorCount) == errors.ErrorCount(),
                  "error count differs from the rows with errors");
    const std::string e = EncodeDataPacket(errors);
    kvfuzz::Check(EncodeDataPacket(DecodeDataPacket(e)) == e, "error packet not stable");
}

void ClientOracle(const TDataPacket& delta) {
    TClientDataSet first(nullptr);
    try {
        first.SetDataPacket(delta);
    } catch (const Exception&) {
        return;
    }
    const TDataPacket content = first.DataPacket();
    const std::string contentBytes = kvfuzz::EncodeWithoutRowIds(content);
    const std::string deltaBytes = kvfuzz::EncodeWithoutRowIds(first.Delta());

    TClientDataSet second(nullptr);
    second.SetDataPacket(content);
    kvfuzz::Check(kvfuzz::EncodeWithoutRowIds(second.DataPacket()) == contentBytes,
                  "content changes when loaded again", kvfuzz::Escaped(contentBytes));
    kvfuzz::Check(kvfuzz::EncodeWithoutRowIds(second.Delta()) == deltaBytes,
                  "delta changes when loaded again");
    kvfuzz::Check(second.ChangeCount() == first.ChangeCount(), "change count changes");
}

} // namespace

void kvfuzz::Init() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvfuzz::TInput in(data, size);
    const std::uint8_t limit = in.Byte();
    const int maxErrors = limit == 0xFF ? -1 : limit % 8;
    const std::uint8_t rule = in.Byte();
    TDataPacket delta;
    try {
        delta = DecodeDataPacket(in.Rest());
    } catch (const EDatabaseError&) {
        return 0;
    }
    ResolveOracle(delta, maxErrors, rule);
    ClientOracle(delta);
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    std::vector<std::string> seeds;
    const std::uint8_t rules[] = {0x00, 0x07, 0x41, 0x82, 0xC7};
    for (const TDataPacket& p : {SampleDelta(), SampleErrors(), SampleDocument()})
        for (std::uint8_t rule : rules)
            seeds.push_back(kvfuzz::TScript()
                                .Byte(rule == 0x82 ? 0 : 0xFF)
                                .Byte(rule)
                                .Raw(EncodeDataPacket(p))
                                .Done());
    return seeds;
}
