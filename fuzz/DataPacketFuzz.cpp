// The data packet's byte form under arbitrary bytes.
//
// Oracle, for any input x:
//   - DecodeDataPacket(x) either raises EDatabaseError or gives a packet p; no other
//     exception, no crash; at most kBytesPerInputByte bytes of heap per input byte
//     (FuzzSupport.h), whatever the counts in x claim;
//   - p encodes without raising, and decoding that encoding gives a packet of the
//     same encoding (decode-encode stable);
//   - read packed (as a client dataset reads), x raises the same error or gives a
//     packet of the same encoding, within the same memory bound;
//   - the variant form agrees: DataPacketToVariant(p) does not raise and
//     DataPacketFromVariant of it encodes as p does; x, decoded as a plain variant,
//     reads back as a packet of the same encoding (the byte form is the codec
//     encoding of the variant form).
#include "fuzz/FuzzSupport.h"
#include "fuzz/PacketSamples.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VariantCodec.h"

#include <utility>

using namespace kv;

void kvfuzz::Init() {}

namespace {

// x read packed: what it raised ("" when it did not), and the packet's encoding.
std::pair<std::string, std::string> ReadPacked(std::string_view x) {
    const kvfuzz::TMemoryMeter meter;
    try {
        const TDataPacket packed = DecodeDataPacket(x, {}, TPacketRowsForm::Packed);
        kvfuzz::CheckMemory(meter, x.size(), "decoding a packet packed");
        return {"", EncodeDataPacket(packed)};
    } catch (const EDatabaseError& err) {
        kvfuzz::CheckMemory(meter, x.size(), "decoding a malformed packet packed");
        return {err.Message(), ""};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view x(reinterpret_cast<const char*>(data), size);
    const auto [packedError, packedEncoding] = ReadPacked(x);
    TDataPacket p;
    {
        const kvfuzz::TMemoryMeter meter;
        try {
            p = DecodeDataPacket(x);
        } catch (const EDatabaseError& err) {
            kvfuzz::CheckMemory(meter, size, "decoding a malformed packet");
            kvfuzz::Check(packedError == err.Message(), "read packed, it raises otherwise",
                          packedError);
            return 0;
        }
        kvfuzz::CheckMemory(meter, size, "decoding a packet");
    }
    const std::string e = EncodeDataPacket(p);
    kvfuzz::Check(packedError.empty() && packedEncoding == e, "read packed, it reads otherwise",
                  packedError);
    kvfuzz::Check(EncodeDataPacket(DecodeDataPacket(e)) == e, "encoding not stable",
                  kvfuzz::Escaped(e));

    const Variant form = DataPacketToVariant(p);
    kvfuzz::Check(EncodeDataPacket(DataPacketFromVariant(form)) == e,
                  "the variant form reads back as another packet");
    Variant plain;
    try {
        plain = DecodeVariant(x);
    } catch (const EVariantError& err) {
        kvfuzz::Fail("a packet that is no variant encoding", err.Message());
    }
    kvfuzz::Check(EncodeDataPacket(DataPacketFromVariant(plain)) == e,
                  "the input as a variant reads back as another packet");
    (void)p.ErrorCount();
    return 0;
}

namespace {

// Rows of numbers, dates and Booleans with Nulls among them: a column block.
TDataPacket NumericRows() {
    TDataPacket p;
    const TFieldType types[] = {TFieldType::ftInteger, TFieldType::ftFloat, TFieldType::ftBoolean,
                                TFieldType::ftDateTime, TFieldType::ftSmallint};
    for (TFieldType type : types) {
        TFieldDesc f;
        f.Name = FieldTypeName(type);
        f.DataType = type;
        p.Fields.push_back(f);
    }
    for (int r = 0; r < 70; ++r) {
        TPacketRow& row = p.Rows.emplace_back();
        row.Values = {r * 7, r * 0.5, r % 3 == 0, VarFromDateTime(45000.0 + r),
                      static_cast<std::int16_t>(-r)};
        row.Values[static_cast<std::size_t>(r % 5)] = Null();
    }
    return p;
}

} // namespace

std::vector<std::string> kvfuzz::Seeds() {
    std::vector<std::string> seeds;
    for (const TDataPacket& p :
         {SampleDocument(), SampleDelta(), SampleErrors(), TDataPacket{}, NumericRows()})
        seeds.push_back(EncodeDataPacket(p));
    return seeds;
}
