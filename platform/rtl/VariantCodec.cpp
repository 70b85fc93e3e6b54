#include "platform/rtl/VariantCodec.h"

#include "platform/rtl/ByteSink.h"
#include "platform/rtl/Exceptions.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace kv {

using detail::VariantAccess;

namespace {

constexpr std::uint8_t kTagString = 0x40;
constexpr std::uint8_t kTagArray = 0x80;
constexpr int kMaxDepth = 64;

[[noreturn]] void Malformed(const char* why) {
    throw EVariantError(std::string("Malformed variant data: ") + why);
}

[[noreturn]] void CannotEncode(TVarType vt) {
    throw EVariantError("Could not encode a variant of type (" + VarTypeAsText(vt) + ")");
}

// Fixed-width little-endian integers and floats.
template <typename T> void StoreLE(char* p, T v) {
    if constexpr (std::is_floating_point_v<T>) {
        using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        StoreLE(p, std::bit_cast<U>(v));
    } else if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        auto u = static_cast<std::make_unsigned_t<T>>(v);
        for (std::size_t i = 0; i < sizeof v; ++i, u >>= 8)
            p[i] = static_cast<char>(u & 0xFF);
    }
}

template <typename T> T LoadLE(const char* p) {
    if constexpr (std::is_floating_point_v<T>) {
        using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        return std::bit_cast<T>(LoadLE<U>(p));
    } else if constexpr (std::endian::native == std::endian::little) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        std::make_unsigned_t<T> u = 0;
        for (std::size_t i = sizeof(T); i-- > 0;)
            u = static_cast<decltype(u)>((u << 8) | static_cast<unsigned char>(p[i]));
        return static_cast<T>(u);
    }
}

// Payload width of the fixed-size types; -1 for the others.
constexpr int FixedWidth(TVarType vt) {
    switch (vt) {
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
    case varDouble:
    case varDate:
    case varCurrency:
    case varInt64:
        return 8;
    default:
        return -1;
    }
}

bool IsElementType(TVarType vt) {
    return vt == varVariant || vt == varString || vt == varOleStr || vt == varDispatch ||
           (FixedWidth(vt) > 0);
}

// The fixed-size types whose payload is the low `width` bytes of the variant's
// eight (Single, kept as a double, is not among them), by type code.
// Read back from eight loaded bytes: masked to the width, and sign-extended
// (signShift = 64 - 8 * width) for the signed types narrower than eight bytes.
struct PlainType {
    bool plain = false;
    std::uint8_t width = 0;
    bool isSigned = false;
    std::uint8_t signShift = 0;
    std::uint64_t mask = 0;
};
constexpr auto kPlain = [] {
    std::array<PlainType, varInt64 + 1> table{};
    for (TVarType vt = 0; vt < table.size(); ++vt) {
        const int width = FixedWidth(vt);
        if (width < 0 || vt == varSingle)
            continue;
        const bool isSigned = vt == varShortInt || vt == varSmallint || vt == varInteger;
        table[vt] = {true, static_cast<std::uint8_t>(width), isSigned,
                     static_cast<std::uint8_t>(isSigned ? 64 - 8 * width : 0),
                     width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1};
    }
    return table;
}();
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// --- Encoding: one pass, straight into the output ---

// A guess of the encoded size: exact for fixed-size values and texts, and for
// arrays of fixed-size values.
std::size_t EstimatedSize(const Variant& v0) {
    const Variant& v = VariantAccess::Deref(v0);
    const TVarType vt = v.VarType();
    if (vt == varString)
        return 5 + VariantAccess::Str(v).size();
    if (vt == varOleStr)
        return 5 + 2 * VariantAccess::WStr(v).size();
    if (vt & varArray) {
        const VarArrayData& a = VariantAccess::Array(v);
        return 4 + 8 * static_cast<std::size_t>(a.dimCount) + 9 * a.items.size();
    }
    return 9;
}

// A fixed-size value whose payload is its low `width` bytes.
char* WritePlain(char* p, TVarType vt, const Variant& v) {
    *p = static_cast<char>(vt);
    const std::uint64_t bits = VariantAccess::RawBits(v);
    if constexpr (kLittleEndian) {
        std::memcpy(p + 1, &bits, sizeof bits);
    } else {
        StoreLE(p + 1, bits);
    }
    return p + 1 + kPlain[vt].width;
}

void WriteValue(TByteSink& sink, const Variant& v0, int depth);

void WriteArray(TByteSink& sink, const VarArrayData& a, int depth) {
    if (depth >= kMaxDepth)
        throw EVariantError("Variant arrays nested too deeply to encode");
    char* p = sink.Room(4 + 8 * static_cast<std::size_t>(a.dimCount));
    *p = static_cast<char>(kTagArray);
    StoreLE(p + 1, a.elemType);
    p[3] = static_cast<char>(a.dimCount);
    p += 4;
    for (int d = 0; d < a.dimCount; ++d) {
        StoreLE(p, static_cast<std::int32_t>(a.low[d]));
        StoreLE(p + 4, static_cast<std::int32_t>(std::int64_t{a.low[d]} + a.count[d] - 1));
        p += 8;
    }
    sink.Done(p);
    // Room for the rest as plain values (nine bytes each) is asked for once; a value
    // of another kind takes the long way and room is asked for again after it.
    const Variant* item = a.items.data();
    const Variant* const end = item + a.items.size();
    while (item < end) {
        p = sink.Room(9 * static_cast<std::size_t>(end - item));
        for (; item < end; ++item) {
            const TVarType vt = item->VarType();
            if (vt >= kPlain.size() || !kPlain[vt].plain)
                break;
            p = WritePlain(p, vt, *item);
        }
        sink.Done(p);
        if (item < end)
            WriteValue(sink, *item++, depth + 1);
    }
}

void WriteValue(TByteSink& sink, const Variant& v0, int depth) {
    const Variant& v = VariantAccess::Deref(v0);
    const TVarType vt = v.VarType();
    if (vt < kPlain.size() && kPlain[vt].plain) {
        sink.Done(WritePlain(sink.Room(9), vt, v));
        return;
    }
    switch (vt) {
    case varSingle: {
        char* p = sink.Room(5);
        *p = static_cast<char>(vt);
        StoreLE(p + 1, static_cast<float>(VariantAccess::Real(v)));
        sink.Done(p + 5);
        return;
    }
    case varString: {
        const AnsiString& s = VariantAccess::Str(v);
        if (s.size() > std::numeric_limits<std::uint32_t>::max())
            CannotEncode(vt);
        char* p = sink.Room(5 + s.size());
        *p = static_cast<char>(kTagString);
        StoreLE(p + 1, static_cast<std::uint32_t>(s.size()));
        std::memcpy(p + 5, s.data(), s.size());
        sink.Done(p + 5 + s.size());
        return;
    }
    case varOleStr: {
        const WideString& w = VariantAccess::WStr(v);
        if (w.size() > std::numeric_limits<std::uint32_t>::max())
            CannotEncode(vt);
        char* p = sink.Room(5 + 2 * w.size());
        *p = static_cast<char>(varOleStr);
        StoreLE(p + 1, static_cast<std::uint32_t>(w.size()));
        p += 5;
        if constexpr (kLittleEndian) {
            std::memcpy(p, w.data(), 2 * w.size());
            p += 2 * w.size();
        } else {
            for (char16_t c : w) {
                StoreLE(p, static_cast<std::uint16_t>(c));
                p += 2;
            }
        }
        sink.Done(p);
        return;
    }
    default:
        break;
    }
    if (!(vt & varArray))
        CannotEncode(vt);
    WriteArray(sink, VariantAccess::Array(v), depth);
}

// --- Decoding ---

class Reader {
public:
    explicit Reader(std::string_view data)
        : p_(data.data()), end_(data.data() + data.size()), budget_(data.size() * sizeof(Variant)) {
    }

    std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }
    bool AtEnd() const { return p_ == end_; }

    const char* Take(std::size_t n) {
        if (n > Remaining())
            Malformed("truncated");
        const char* at = p_;
        p_ += n;
        return at;
    }
    template <typename T> T Read() { return LoadLE<T>(Take(sizeof(T))); }

    void ReadInto(Variant& slot, int depth) {
        if (ReadPlain(slot))
            return;
        const auto tag = Read<std::uint8_t>();
        if (!ReadSimple(slot, tag))
            ReadComposite(slot, tag, depth);
    }

private:
    // A number, date, Boolean, Empty or Null with eight bytes of input to read from
    // (the bulk of most arrays): its payload taken as the low bytes of one load.
    bool ReadPlain(Variant& slot) {
        if constexpr (!kLittleEndian)
            return false;
        if (Remaining() < 9)
            return false;
        const auto tag = static_cast<std::uint8_t>(*p_);
        if (tag >= kPlain.size() || !kPlain[tag].plain)
            return false;
        const PlainType& type = kPlain[tag];
        std::uint64_t bits = 0;
        if (type.width != 0) {
            std::memcpy(&bits, p_ + 1, sizeof bits);
            if (type.width < 8) {
                const unsigned shift = 64 - 8u * type.width;
                bits = type.isSigned ? static_cast<std::uint64_t>(
                                           static_cast<std::int64_t>(bits << shift) >> shift)
                                     : (bits << shift) >> shift;
            }
            if (tag == varBoolean && bits > 1)
                Malformed("bad Boolean");
        }
        VariantAccess::SetRaw(slot, tag, bits);
        p_ += 1 + type.width;
        return true;
    }

    // Up to `count` plain values, which the input has room for at nine bytes each;
    // stops at the first value of another kind. Returns how many it read.
    std::size_t ReadPlainRun(std::vector<Variant>& items, std::uint64_t count) {
        if constexpr (!kLittleEndian)
            return 0;
        const char* p = p_;
        std::size_t i = 0;
        for (; i < count; ++i) {
            const auto tag = static_cast<std::uint8_t>(*p);
            if (tag >= kPlain.size() || !kPlain[tag].plain)
                break;
            const PlainType& type = kPlain[tag];
            std::uint64_t bits;
            std::memcpy(&bits, p + 1, sizeof bits);
            bits &= type.mask;
            if (type.signShift != 0)
                bits = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(bits << type.signShift) >> type.signShift);
            if (tag == varBoolean && bits > 1) {
                p_ = p;
                Malformed("bad Boolean");
            }
            VariantAccess::SetRaw(items.emplace_back(), tag, bits);
            p += 1 + type.width;
        }
        p_ = p;
        return i;
    }

    // The fixed-size types and ANSI texts (the bulk of any array), kept small for inlining.
    bool ReadSimple(Variant& slot, std::uint8_t tag) {
        switch (tag) {
        case varEmpty:
            return true;
        case varNull:
            VariantAccess::SetScalar(slot, varNull, 0);
            return true;
        case varShortInt:
            VariantAccess::SetScalar(slot, tag, Read<std::int8_t>());
            return true;
        case varByte:
            VariantAccess::SetScalar(slot, tag, Read<std::uint8_t>());
            return true;
        case varBoolean: {
            const auto b = Read<std::uint8_t>();
            if (b > 1)
                Malformed("bad Boolean");
            VariantAccess::SetScalar(slot, tag, b);
            return true;
        }
        case varSmallint:
            VariantAccess::SetScalar(slot, tag, Read<std::int16_t>());
            return true;
        case varWord:
            VariantAccess::SetScalar(slot, tag, Read<std::uint16_t>());
            return true;
        case varInteger:
            VariantAccess::SetScalar(slot, tag, Read<std::int32_t>());
            return true;
        case varLongWord:
            VariantAccess::SetScalar(slot, tag, Read<std::uint32_t>());
            return true;
        case varCurrency:
        case varInt64:
            VariantAccess::SetScalar(slot, tag, Read<std::int64_t>());
            return true;
        case varSingle:
            VariantAccess::SetReal(slot, tag, Read<float>());
            return true;
        case varDouble:
        case varDate:
            VariantAccess::SetReal(slot, tag, Read<double>());
            return true;
        case kTagString: {
            const auto n = Read<std::uint32_t>();
            const char* bytes = Take(n);
            VariantAccess::SetStr(slot, bytes, n);
            return true;
        }
        default:
            return false;
        }
    }

    void ReadComposite(Variant& slot, std::uint8_t tag, int depth) {
        switch (tag) {
        case varOleStr:
            return ReadWide(slot);
        case kTagArray:
            return ReadArray(slot, depth + 1);
        default:
            Malformed("unknown type tag");
        }
    }

    void ReadWide(Variant& slot) {
        const auto n = Read<std::uint32_t>();
        if (n > Remaining() / 2)
            Malformed("truncated");
        const char* units = Take(2 * std::size_t{n});
        WideString& w = VariantAccess::SetWStr(slot, n);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(w.data(), units, 2 * std::size_t{n});
        } else {
            for (std::uint32_t i = 0; i < n; ++i)
                w[i] = static_cast<char16_t>(LoadLE<std::uint16_t>(units + 2 * i));
        }
    }

    void ReadArray(Variant& slot, int depth) {
        if (depth > kMaxDepth)
            Malformed("arrays nested too deeply");
        auto data = std::make_shared<VarArrayData>();
        data->elemType = Read<std::uint16_t>();
        if (!IsElementType(data->elemType))
            Malformed("bad array element type");
        data->dimCount = Read<std::uint8_t>();
        if (data->dimCount != 1 && data->dimCount != 2)
            Malformed("bad array dimension count");
        // Every element takes at least one byte: counts beyond the rest are malformed.
        std::uint64_t total = 1;
        for (int d = 0; d < data->dimCount; ++d) {
            const auto lo = Read<std::int32_t>();
            const auto hi = Read<std::int32_t>();
            const std::int64_t n = std::int64_t{hi} - lo + 1;
            if (n < 0 || n > std::numeric_limits<int>::max())
                Malformed("bad array bounds");
            total *= static_cast<std::uint64_t>(n);
            if (total > Remaining())
                Malformed("array larger than its data");
            data->low[d] = lo;
            data->count[d] = static_cast<int>(n);
        }
        Reserve(data->items, static_cast<std::size_t>(total));
        // While the rest of the input holds nine bytes for every element still to
        // come, plain elements are read without checking each one's extent.
        for (std::uint64_t left = total; left > 0;) {
            left -= ReadPlainRun(data->items, std::min<std::uint64_t>(left, Remaining() / 9));
            if (left > 0) {
                ReadInto(data->items.emplace_back(), depth);
                --left;
            }
        }
        VariantAccess::SetArray(slot, std::move(data));
    }

    // Sizes `items` for `count` elements up front while the reservations stay within
    // what the input can fill (every element takes at least one byte, so honest input
    // always fits); beyond that, as nested counts that each claim the whole input
    // would, the vector grows only with the elements actually read.
    void Reserve(std::vector<Variant>& items, std::size_t count) {
        const std::size_t bytes = count * sizeof(Variant);
        if (bytes > budget_)
            return;
        budget_ -= bytes;
        items.reserve(count);
    }

    const char* p_;
    const char* end_;
    std::size_t budget_;
};

} // namespace

void EncodeVariant(const Variant& v, std::string& out) {
    TByteSink sink(out, EstimatedSize(v));
    WriteValue(sink, v, 0);
    sink.Finish();
}

std::string EncodeVariant(const Variant& v) {
    std::string out;
    EncodeVariant(v, out);
    return out;
}

Variant DecodeVariant(std::string_view data) {
    Reader reader(data);
    Variant v;
    reader.ReadInto(v, 0);
    if (!reader.AtEnd())
        Malformed("bytes after the value");
    return v;
}

} // namespace kv
