#include "platform/rtl/VariantCodec.h"

#include "platform/rtl/ByteSink.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace kv {

using detail::VariantAccess;

namespace {

constexpr std::uint8_t kTagString = 0x40;
constexpr std::uint8_t kTagArray = 0x80;
constexpr int kMaxDepth = 64;
// The most bytes a fixed-size value takes: its tag and eight bytes of payload.
constexpr std::size_t kMaxFixed = 9;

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

// --- The fixed-size types ---

// A fixed-size type by its code (which is also its tag).
template <TVarType VT> using FixedTag = std::integral_constant<TVarType, VT>;

// The payload of a fixed-size type on the wire: void for none (Empty, Null); the
// eight-byte types as their raw bits.
template <TVarType VT> struct FixedPayload { using type = std::uint64_t; };
template <> struct FixedPayload<varEmpty> { using type = void; };
template <> struct FixedPayload<varNull> { using type = void; };
template <> struct FixedPayload<varShortInt> { using type = std::int8_t; };
template <> struct FixedPayload<varByte> { using type = std::uint8_t; };
template <> struct FixedPayload<varBoolean> { using type = std::uint8_t; };
template <> struct FixedPayload<varSmallint> { using type = std::int16_t; };
template <> struct FixedPayload<varWord> { using type = std::uint16_t; };
template <> struct FixedPayload<varInteger> { using type = std::int32_t; };
template <> struct FixedPayload<varLongWord> { using type = std::uint32_t; };
template <> struct FixedPayload<varSingle> { using type = float; };

template <TVarType VT> constexpr std::size_t PayloadWidth() {
    using T = typename FixedPayload<VT>::type;
    if constexpr (std::is_void_v<T>)
        return 0;
    else
        return sizeof(T);
}

// Calls `f` with the FixedTag of `vt` when it is a fixed-size type; else returns `other`.
template <typename R, typename F> constexpr R ForFixedType(TVarType vt, R other, F&& f) {
    switch (vt) {
    case varEmpty:
        return f(FixedTag<varEmpty>{});
    case varNull:
        return f(FixedTag<varNull>{});
    case varShortInt:
        return f(FixedTag<varShortInt>{});
    case varByte:
        return f(FixedTag<varByte>{});
    case varBoolean:
        return f(FixedTag<varBoolean>{});
    case varSmallint:
        return f(FixedTag<varSmallint>{});
    case varWord:
        return f(FixedTag<varWord>{});
    case varInteger:
        return f(FixedTag<varInteger>{});
    case varLongWord:
        return f(FixedTag<varLongWord>{});
    case varSingle:
        return f(FixedTag<varSingle>{});
    case varDouble:
        return f(FixedTag<varDouble>{});
    case varDate:
        return f(FixedTag<varDate>{});
    case varCurrency:
        return f(FixedTag<varCurrency>{});
    case varInt64:
        return f(FixedTag<varInt64>{});
    default:
        return other;
    }
}

bool IsElementType(TVarType vt) {
    return vt == varVariant || vt == varString || vt == varOleStr || vt == varDispatch ||
           ForFixedType(vt, false, [](auto tag) { return PayloadWidth<tag.value>() > 0; });
}

// The payload of a fixed-size value of type VT stored at p: integers (kept as
// eight bytes) cut to their width, a Single (kept as a double) narrowed.
template <TVarType VT> void StorePayload(char* p, const Variant& v) {
    using T = typename FixedPayload<VT>::type;
    if constexpr (std::is_same_v<T, float>)
        StoreLE(p, static_cast<float>(VariantAccess::Real(v)));
    else if constexpr (!std::is_void_v<T>)
        StoreLE(p, static_cast<T>(VariantAccess::RawBits(v)));
}

// The variant's eight bytes of a payload of type VT at p: integers widened with
// their sign, a Single as a double.
template <TVarType VT> std::uint64_t LoadPayload(const char* p) {
    using T = typename FixedPayload<VT>::type;
    if constexpr (std::is_void_v<T>)
        return 0;
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<std::uint64_t>(static_cast<double>(LoadLE<float>(p)));
    else
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(LoadLE<T>(p)));
}

// How a value of a type code is read and written outside a run: not at all (no
// fixed-size type), through its variant's eight bytes (every fixed-size type but
// Single, on a little-endian machine), or as a run of one.
enum class Lone : std::uint8_t { None, Bits, Typed };

// A type code below 32, which for a fixed-size type is also its tag. Read or
// written through its bits, the payload is their low `width` bytes, sign-extended
// by `signShift` (64 - 8 * width) for the signed integers narrower than eight.
struct FixedType {
    Lone lone = Lone::None;
    std::uint8_t width = 0;
    std::uint8_t signShift = 0;
    std::uint64_t mask = 0;
};
constexpr auto kFixedTypes = [] {
    std::array<FixedType, 32> table{};
    for (TVarType vt = 0; vt < table.size(); ++vt) {
        table[vt] = ForFixedType(vt, FixedType{}, [](auto tag) {
            using T = typename FixedPayload<decltype(tag)::value>::type;
            FixedType type;
            type.lone = std::endian::native == std::endian::little && !std::is_same_v<T, float>
                            ? Lone::Bits
                            : Lone::Typed;
            if constexpr (!std::is_void_v<T>) {
                type.width = sizeof(T);
                if constexpr (sizeof(T) == 8)
                    type.mask = ~std::uint64_t{0};
                else
                    type.mask = (std::uint64_t{1} << (8 * sizeof(T))) - 1;
                if constexpr (std::is_signed_v<T> && sizeof(T) < 8)
                    type.signShift = 64 - 8 * sizeof(T);
            }
            return type;
        });
    }
    return table;
}();

// How a value of type vt is read and written outside a run.
constexpr Lone LoneWay(TVarType vt) {
    return vt < kFixedTypes.size() ? kFixedTypes[vt].lone : Lone::None;
}

// f(0) to f(3), written out: the runs of one type go four values at a time.
template <typename F> void ForFour(F&& f) {
    f(0);
    f(1);
    f(2);
    f(3);
}

// --- Encoding: one pass, straight into the output ---

// A guess of the encoded size: exact for fixed-size values and texts, and for
// arrays of eight-byte values.
std::size_t EstimatedSize(const Variant& v0) {
    const Variant& v = VariantAccess::Deref(v0);
    const TVarType vt = v.VarType();
    if (vt == varString)
        return 5 + VariantAccess::Str(v).size();
    if (vt == varOleStr)
        return 5 + 2 * VariantAccess::WStr(v).size();
    if (vt & varArray) {
        const VarArrayData& a = VariantAccess::Array(v);
        return 4 + 8 * static_cast<std::size_t>(a.dimCount) + kMaxFixed * a.items.size();
    }
    return kMaxFixed;
}

// How far ahead of the values being written the next ones are asked for: a long
// array's variants, 40 bytes for the five or nine each gives, come from memory
// faster when asked for before they are needed.
constexpr std::uintptr_t kReadAhead = 4096;

// The values from `item` on while they are of type VT (at least the first),
// written at p; returns the first value not written.
template <TVarType VT> const Variant* WriteRun(char*& p, const Variant* item, const Variant* end) {
    constexpr std::size_t stride = 1 + PayloadWidth<VT>();
    const auto write = [](char* out, const Variant& v) {
        *out = static_cast<char>(VT);
        StorePayload<VT>(out + 1, v);
    };
    char* out = p;
    write(out, *item++);
    out += stride;
    // Four at a time while the next four are all of type VT: one bounds check and
    // one move of each pointer for the four; the lines of the four kReadAhead
    // bytes on are asked for.
    while (end - item >= 4 && item[0].VarType() == VT && item[1].VarType() == VT &&
           item[2].VarType() == VT && item[3].VarType() == VT) {
        const auto ahead = reinterpret_cast<std::uintptr_t>(item) + kReadAhead;
        for (std::uintptr_t line = 0; line < 4 * sizeof(Variant); line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + line));
        ForFour([&](std::size_t k) { write(out + k * stride, item[k]); });
        out += 4 * stride;
        item += 4;
    }
    for (; item < end && item->VarType() == VT; ++item, out += stride)
        write(out, *item);
    p = out;
    return item;
}

// The fixed-size values from `item` on, a run of one type at a time, written at p
// (which has room for all of them); returns the first value of another kind.
const Variant* WriteFixedRuns(char*& p, const Variant* item, const Variant* end) {
    while (item < end && LoneWay(item->VarType()) != Lone::None) {
        item = ForFixedType(item->VarType(), item,
                            [&](auto tag) { return WriteRun<tag.value>(p, item, end); });
    }
    return item;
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
    // Room for the rest as fixed-size values is asked for a step at a time; values
    // of other kinds take the long way.
    const Variant* item = a.items.data();
    const Variant* const end = item + a.items.size();
    while (item < end) {
        const std::size_t part = sink.RunRoom(static_cast<std::size_t>(end - item), kMaxFixed, p);
        item = WriteFixedRuns(p, item, item + part);
        sink.Done(p);
        for (; item < end && LoneWay(item->VarType()) == Lone::None; ++item)
            WriteValue(sink, *item, depth + 1);
    }
}

void WriteString(TByteSink& sink, const AnsiString& s) {
    if (s.size() > std::numeric_limits<std::uint32_t>::max())
        CannotEncode(varString);
    char* p = sink.Room(5 + s.size());
    *p = static_cast<char>(kTagString);
    StoreLE(p + 1, static_cast<std::uint32_t>(s.size()));
    std::memcpy(p + 5, s.data(), s.size());
    sink.Done(p + 5 + s.size());
}

void WriteWide(TByteSink& sink, const WideString& w) {
    if (w.size() > std::numeric_limits<std::uint32_t>::max())
        CannotEncode(varOleStr);
    char* p = sink.Room(5 + 2 * w.size());
    *p = static_cast<char>(varOleStr);
    StoreLE(p + 1, static_cast<std::uint32_t>(w.size()));
    p += 5;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, w.data(), 2 * w.size());
        p += 2 * w.size();
    } else {
        for (char16_t c : w) {
            StoreLE(p, static_cast<std::uint16_t>(c));
            p += 2;
        }
    }
    sink.Done(p);
}

void WriteValue(TByteSink& sink, const Variant& v0, int depth) {
    const Variant& v = VariantAccess::Deref(v0);
    const TVarType vt = v.VarType();
    if (LoneWay(vt) != Lone::None) {
        char* p = sink.Room(kMaxFixed);
        WriteFixedRuns(p, &v, &v + 1);
        sink.Done(p);
        return;
    }
    if (vt == varString)
        return WriteString(sink, VariantAccess::Str(v));
    if (vt == varOleStr)
        return WriteWide(sink, VariantAccess::WStr(v));
    if (!(vt & varArray))
        CannotEncode(vt);
    WriteArray(sink, VariantAccess::Array(v), depth);
}

// --- Decoding ---

class Reader {
public:
    explicit Reader(std::string_view data)
        : p_(data.data()), end_(data.data() + data.size()),
          budget_(DecodedBytesPerByte * data.size() + DecodedBytesSlack) {}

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

    // Any value, into an Empty slot; every extent checked.
    void ReadInto(Variant& slot, int depth) {
        const auto tag = Read<std::uint8_t>();
        const bool fixed = ForFixedType(tag, false, [&](auto type) {
            constexpr TVarType vt = type.value;
            const char* payload = Take(PayloadWidth<vt>());
            VariantAccess::SetRaw(slot, vt, CheckedPayload<vt>(payload));
            return true;
        });
        if (fixed)
            return;
        switch (tag) {
        case kTagString: {
            const auto n = Read<std::uint32_t>();
            const char* bytes = Take(n);
            Charge(n);
            VariantAccess::SetStr(slot, bytes, n);
            return;
        }
        case varOleStr:
            return ReadWide(slot);
        case kTagArray:
            return ReadArray(slot, depth + 1);
        default:
            Malformed("unknown type tag");
        }
    }

private:
    template <TVarType VT> static std::uint64_t CheckedPayload(const char* p) {
        const std::uint64_t bits = LoadPayload<VT>(p);
        if constexpr (VT == varBoolean) {
            if (bits > 1)
                Malformed("bad Boolean");
        }
        return bits;
    }

    void ReadWide(Variant& slot) {
        const auto n = Read<std::uint32_t>();
        if (n > Remaining() / 2)
            Malformed("truncated");
        const char* units = Take(2 * std::size_t{n});
        Charge(2 * std::size_t{n});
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
        const std::uint64_t total = ReadBounds(*data);
        // The bounds are within the input's bytes, so the product cannot overflow.
        Charge(sizeof(VarArrayData) + static_cast<std::size_t>(total) * sizeof(Variant));
        data->items.reserve(static_cast<std::size_t>(total));
        ReadElements(data->items, total, depth);
        VariantAccess::SetArray(slot, std::move(data));
    }

    // The bounds of every dimension; returns the element count. Every element takes
    // at least one byte, and so does every element still to come in the enclosing
    // arrays: a count beyond the bytes they leave is malformed. So the elements of
    // all the arrays being read at once never outnumber the input's bytes.
    std::uint64_t ReadBounds(VarArrayData& data) {
        std::uint64_t total = 1;
        for (int d = 0; d < data.dimCount; ++d) {
            const auto lo = Read<std::int32_t>();
            const auto hi = Read<std::int32_t>();
            const std::int64_t n = std::int64_t{hi} - lo + 1;
            if (n < 0 || n > std::numeric_limits<int>::max())
                Malformed("bad array bounds");
            total *= static_cast<std::uint64_t>(n);
            if (owed_ > Remaining() || total > Remaining() - owed_)
                Malformed("array larger than its data");
            data.low[d] = lo;
            data.count[d] = static_cast<int>(n);
        }
        return total;
    }

    // `total` elements appended to `items` (which has room for them). While the rest
    // of the input holds nine bytes for every element still to come, fixed-size
    // values are read without checking each one's extent and built in place as plain
    // values; any other value, or a value near the end, is read the checked way.
    void ReadElements(VarArrayItems& items, std::uint64_t total, int depth) {
        const std::size_t owed = owed_;
        for (std::uint64_t left = total; left > 0;) {
            const std::size_t read = ReadFixedRuns(
                items.PlainRoom(), std::min<std::uint64_t>(left, Remaining() / kMaxFixed));
            items.AddedPlain(read);
            left -= read;
            if (left > 0) {
                owed_ = owed + static_cast<std::size_t>(left - 1);
                ReadElement(items, depth);
                --left;
            }
        }
        owed_ = owed;
    }

    // The next element, read the checked way: a fixed-size value built in place as
    // a plain value, any other into an Empty element taken writable (so that the
    // array no longer counts as plain). On raising, the element is Empty or not
    // there at all.
    void ReadElement(VarArrayItems& items, int depth) {
        if (!AtEnd() && LoneWay(static_cast<std::uint8_t>(*p_)) != Lone::None) {
            ReadInto(*new (items.PlainRoom()) Variant(), depth);
            items.AddedPlain(1);
            return;
        }
        new (items.PlainRoom()) Variant();
        items.AddedPlain(1);
        ReadInto(items[items.size() - 1], depth);
    }

    // Up to `count` fixed-size values, which the input has room for at nine bytes
    // each, built as plain variants from `out` on; stops at the first value of
    // another kind. Returns how many it built (on raising, those are left unbuilt
    // or plain, so nothing needs destroying).
    std::size_t ReadFixedRuns(Variant* out, std::size_t count) {
        std::size_t done = 0;
        const char* p = p_; // kept apart from p_, which writing a variant might alias
        // A value of the type of the one before it, followed by one more, starts a
        // run (which costs a call); the others are read through their bits.
        std::uint8_t before = varVariant;
        while (done < count) {
            const auto tag = static_cast<std::uint8_t>(*p);
            const Lone lone = LoneWay(tag);
            const FixedType& type = kFixedTypes[lone == Lone::None ? 0 : tag];
            if (lone == Lone::Bits && (tag != before || count - done < 2 ||
                                       static_cast<std::uint8_t>(p[1 + type.width]) != tag)) {
                VariantAccess::PlaceRaw(out + done, tag, LoneBits(p, tag, type));
                p += 1 + type.width;
                ++done;
                before = tag;
            } else if (lone != Lone::None) {
                done += ForFixedType(tag, std::size_t{0}, [&](auto fixed) {
                    return ReadRun<fixed.value>(p, out + done, count - done);
                });
            } else {
                break;
            }
        }
        p_ = p;
        return done;
    }

    // The variant's eight bytes of the value at p, of a type read via its bits, with
    // nine bytes of input to read from: its payload taken as the low bytes of one
    // eight-byte load.
    static std::uint64_t LoneBits(const char* p, std::uint8_t tag, const FixedType& type) {
        std::uint64_t bits;
        std::memcpy(&bits, p + 1, sizeof bits);
        bits &= type.mask;
        if (type.signShift != 0)
            bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits << type.signShift) >>
                                              type.signShift);
        if (tag == varBoolean && bits > 1)
            Malformed("bad Boolean");
        return bits;
    }

    static constexpr std::size_t kWriteAhead = 4096;

    // Up to `count` (at least one) values at p while they are of type VT, built in
    // place from `out` on, p moved past them (out of line: one call per run).
    // Returns how many it built.
    template <TVarType VT>
    [[gnu::noinline]] static std::size_t ReadRun(const char*& p, Variant* out, std::size_t count) {
        constexpr std::size_t stride = 1 + PayloadWidth<VT>();
        const auto is = [](const char* at) { return static_cast<std::uint8_t>(*at) == VT; };
        const auto build = [](Variant* v, const char* at) {
            if constexpr (VT == varBoolean) {
                if (static_cast<std::uint8_t>(at[1]) > 1)
                    Malformed("bad Boolean");
            }
            VariantAccess::PlaceRaw(v, VT, LoadPayload<VT>(at + 1));
        };
        const char* at = p;
        std::size_t n = 0;
        // Four at a time while the next four are all of type VT. The elements go to
        // memory that is seldom in the cache: the lines 4 KB ahead of the four (about
        // a hundred elements on) are asked for, to be written, as they go.
        for (; count - n >= 4 && is(at) && is(at + stride) && is(at + 2 * stride) &&
               is(at + 3 * stride);
             n += 4, at += 4 * stride) {
            const auto ahead = reinterpret_cast<std::uintptr_t>(out + n) + kWriteAhead;
            for (std::uintptr_t line = 0; line < 4 * sizeof(Variant); line += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(ahead + line), 1);
            ForFour([&](std::size_t k) { build(out + n + k, at + k * stride); });
        }
        for (; n < count && is(at); ++n, at += stride)
            build(out + n, at);
        p = at;
        return n;
    }

    // Counts decoded bytes against the budget.
    static_assert(DecodedBytesPerByte == 32, "the message names the bound");
    void Charge(std::size_t bytes) {
        if (bytes > budget_)
            Malformed("decodes to more than 32 bytes for each byte of its encoding");
        budget_ -= bytes;
    }

    const char* p_;
    const char* end_;
    // Bytes the elements still to come of the enclosing arrays take at least.
    std::size_t owed_ = 0;
    // Decoded bytes the value may still take: arrays' elements and texts.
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
