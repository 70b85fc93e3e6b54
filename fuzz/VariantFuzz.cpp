// The variant codec under arbitrary bytes.
//
// Oracle, for any input x:
//   - DecodeVariant(x) either raises EVariantError or gives a variant v; no other
//     exception, no crash; at most kBytesPerInputByte bytes of heap per input byte
//     (FuzzSupport.h), whatever the counts in x claim;
//   - v encodes without raising, and the encoding is x itself (the encoding is
//     canonical: one value has one form), except that a Single NaN may come back
//     with its quiet bit set;
//   - decoding that encoding gives a value of the same encoding (stable);
//   - every array's bounds read back as they were written, every element reads back
//     by its index, and indices just outside the bounds raise EVariantError.
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VariantCodec.h"
#include "platform/rtl/Variants.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace kv;

namespace {

// Every element of every array in v reads back by index, and indices just outside
// the bounds raise EVariantError.
void CheckElements(const Variant& v) {
    if (!VarIsArray(v))
        return;
    const VarArrayData& a = detail::VariantAccess::Array(v);
    const std::int64_t lo = a.low[0], hi = std::int64_t{a.low[0]} + a.count[0] - 1;
    const auto outside = [&](auto get) {
        try {
            get();
        } catch (const EVariantError&) {
            return true;
        }
        return false;
    };
    if (a.dimCount == 1) {
        for (std::int64_t i = lo; i <= hi; ++i)
            kvfuzz::Check(&VarArrayGet(v, static_cast<int>(i)) ==
                              &a.items[static_cast<std::size_t>(i - lo)],
                          "an element reads from another place");
        if (lo > std::numeric_limits<int>::min())
            kvfuzz::Check(outside([&] { VarArrayGet(v, static_cast<int>(lo - 1)); }),
                          "an index below the bounds reads");
        if (hi < std::numeric_limits<int>::max())
            kvfuzz::Check(outside([&] { VarArrayGet(v, static_cast<int>(hi + 1)); }),
                          "an index above the bounds reads");
    } else if (!a.items.empty()) {
        const std::int64_t lo2 = a.low[1], hi2 = std::int64_t{a.low[1]} + a.count[1] - 1;
        kvfuzz::Check(&VarArrayGet(v, static_cast<int>(hi), static_cast<int>(hi2)) ==
                          &a.items.back(),
                      "the last element reads from another place");
        kvfuzz::Check(&VarArrayGet(v, static_cast<int>(lo), static_cast<int>(lo2)) ==
                          &a.items.front(),
                      "the first element reads from another place");
    }
    for (const Variant& item : a.items)
        CheckElements(item);
}

// Bounds of every array in v, in the order the encoding lists them.
void CollectBounds(const Variant& v, std::vector<std::int64_t>& out) {
    if (!VarIsArray(v))
        return;
    const int dims = VarArrayDimCount(v);
    for (int d = 1; d <= dims; ++d) {
        out.push_back(VarArrayLowBound(v, d));
        out.push_back(VarArrayHighBound(v, d));
    }
    for (const Variant& item : detail::VariantAccess::Array(v).items)
        CollectBounds(item, out);
}

// Reads the bounds straight from the encoding (which decoded, so it is well-formed).
class BoundsReader {
public:
    explicit BoundsReader(std::string_view data) : data_(data) {}
    void Value(std::vector<std::int64_t>& out) {
        const auto tag = static_cast<std::uint8_t>(data_[at_++]);
        switch (tag) {
        case 0x40:
            at_ += 4 + U32();
            return;
        case varOleStr:
            at_ += 4 + 2 * std::size_t{U32()};
            return;
        case 0x80:
            break;
        default:
            at_ += Width(tag);
            return;
        }
        at_ += 2;
        const int dims = static_cast<std::uint8_t>(data_[at_++]);
        std::uint64_t total = 1;
        for (int d = 0; d < dims; ++d) {
            const std::int32_t lo = I32(), hi = I32();
            out.push_back(lo);
            out.push_back(hi);
            total *= static_cast<std::uint64_t>(std::int64_t{hi} - lo + 1);
        }
        // Element bounds come after this array's own, in element order.
        for (std::uint64_t k = 0; k < total; ++k)
            Value(out);
    }

private:
    static std::size_t Width(std::uint8_t tag) {
        switch (tag) {
        case varEmpty:
        case varNull:
            return 0;
        case varShortInt:
        case varByte:
        case varBoolean:
            return 1;
        case varSmallint:
        case varWord:
            return 2;
        case varInteger:
        case varLongWord:
        case varSingle:
            return 4;
        default:
            return 8;
        }
    }
    std::uint32_t U32() {
        std::uint32_t v;
        std::memcpy(&v, data_.data() + at_, 4);
        return v;
    }
    std::int32_t I32() {
        std::int32_t v;
        std::memcpy(&v, data_.data() + at_, 4);
        at_ += 4;
        return v;
    }
    std::string_view data_;
    std::size_t at_ = 0;
};

// Whether a and b differ only in Single NaNs whose quiet bit was set on the way.
bool OnlyQuietedNaNs(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        // A Single's payload byte 2 (bit 22 is the quiet bit) differing by that bit.
        if (i >= 3 && (static_cast<unsigned char>(a[i] ^ b[i]) == 0x40)) {
            float fa, fb;
            std::memcpy(&fa, a.data() + i - 2, 4);
            std::memcpy(&fb, b.data() + i - 2, 4);
            if (std::isnan(fa) && std::isnan(fb))
                continue;
        }
        return false;
    }
    return true;
}

} // namespace

void kvfuzz::Init() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view x(reinterpret_cast<const char*>(data), size);
    Variant v;
    {
        const kvfuzz::TMemoryMeter meter;
        try {
            v = DecodeVariant(x);
        } catch (const EVariantError&) {
            kvfuzz::CheckMemory(meter, size, "decoding a malformed variant");
            return 0;
        }
        kvfuzz::CheckMemory(meter, size, "decoding a variant");
    }
    const std::string e = EncodeVariant(v);
    kvfuzz::Check(e == x || OnlyQuietedNaNs(e, x), "re-encoding differs from the input",
                  kvfuzz::Escaped(e));
    const Variant again = DecodeVariant(e);
    kvfuzz::Check(EncodeVariant(again) == e, "encoding not stable");

    std::vector<std::int64_t> decoded, written;
    CollectBounds(v, decoded);
    BoundsReader(x).Value(written);
    kvfuzz::Check(decoded == written, "array bounds differ from the encoded ones");
    CheckElements(v);
    (void)VarToDebugString(v);
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    std::vector<Variant> values = {
        Variant(),
        Null(),
        Variant(std::int16_t{-2}),
        Variant(std::int32_t{-70000}),
        Variant(std::int8_t{-3}),
        Variant(std::uint8_t{200}),
        Variant(std::uint16_t{65000}),
        Variant(std::uint32_t{4000000000u}),
        Variant(std::int64_t{-5000000000}),
        Variant(1.5f),
        Variant(std::numeric_limits<double>::quiet_NaN()),
        Variant(-0.0),
        Variant(std::numeric_limits<double>::infinity()),
        Variant(Currency{123456}),
        VarFromDateTime(45000.25),
        Variant(true),
        Variant(AnsiString()),
        Variant(AnsiString("\xB2\xE2\xCA\xD4 text\0x", 11)),
        Variant(WideString(u"wide \u4E2D\U0001F600")),
        VarArrayOf({}),
        VarArrayOf({1, "two", 3.0, Null(), VarArrayOf({WideString(u"x"), false})}),
    };
    Variant typed = VarArrayCreate({-2, 1}, varInteger);
    for (int i = -2; i <= 1; ++i)
        VarArrayPut(typed, i * 7, i);
    values.push_back(typed);
    Variant grid = VarArrayCreate({0, 1, 5, 7});
    VarArrayPut(grid, "corner", 1, 7);
    values.push_back(grid);
    // Runs of one fixed-size type, long enough to be read as runs, then a text and a
    // run that ends with the input.
    Variant runs = VarArrayCreate({0, 39});
    for (int i = 0; i < 40; ++i)
        runs.Item(i) = i < 12   ? Variant(i - 6)
                       : i < 24 ? Variant(i * 0.5)
                       : i < 27 ? Variant(i % 2 == 0)
                       : i < 28 ? Variant("text")
                                : Variant(static_cast<std::int16_t>(-i));
    values.push_back(runs);
    Variant high =
        VarArrayCreate({std::numeric_limits<int>::max() - 1, std::numeric_limits<int>::max() - 1});
    values.push_back(high);
    Variant deep = 1;
    for (int i = 0; i < 63; ++i)
        deep = VarArrayOf({deep});
    values.push_back(deep);

    std::vector<std::string> seeds;
    for (const Variant& v : values)
        seeds.push_back(EncodeVariant(v));
    return seeds;
}
