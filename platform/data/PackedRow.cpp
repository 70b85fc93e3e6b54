/*
 * Packs a row of variants into a compact byte form, keeps packed rows in a chunked arena, and
 * reads single values or whole rows back. Each value is a one-byte tag followed by its payload:
 * integers and currency as zigzag varints, whole doubles as varints, other doubles and dates as
 * eight raw bytes, and short strings with their length folded into the tag. Values without a tag
 * of their own are stored as their codec form after tagOther. TPackedRows::Add packs in one pass
 * when its size estimate holds, and otherwise measures every value first in AddInTwoPasses. The
 * readers walk the same tags with SkipValue and ReadValue.
 */
#include "platform/data/PackedRow.h"

#include "platform/rtl/VariantCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv {

using detail::VariantAccess;

namespace {

using namespace packed;

// Chunks start small (a packet of a few rows needs little) and double up to this.
constexpr std::size_t kFirstChunk = 4 * 1024;
constexpr std::size_t kLargestChunk = 256 * 1024;

// Seven payload bits per byte, so the result is the number of varint bytes: 0 gives 1, and 300
// gives 2 because 300 >> 7 is 2, which is below 0x80.
std::size_t VarintSize(std::uint64_t u) {
    std::size_t n = 1;
    while (u >= 0x80) {
        u >>= 7;
        ++n;
    }
    return n;
}

// The packed size of one value of a type with a tag of its own; 0 for the others.
std::size_t PackedSize(const Variant& v) {
    // Must give exactly the byte count PackValue writes, because AddInTwoPasses claims exactly the
    // sum of these sizes. For example, Integer -1 zigzags to 1 and takes 2 bytes, Double 3.0 is
    // whole and takes 2 bytes, and Double 0.5 takes 9.
    switch (v.VarType()) {
    case varEmpty:
    case varNull:
    case varBoolean:
        return 1;
    case varInteger:
    case varInt64:
    case varCurrency:
        return 1 + VarintSize(ZigZag(VariantAccess::Bits(v)));
    case varDouble: {
        const double d = VariantAccess::Real(v);
        return IsWholeDouble(d) ? 1 + VarintSize(ZigZag(static_cast<std::int64_t>(d))) : 9;
    }
    case varDate:
        return 9;
    case varString: {
        const std::size_t n = VariantAccess::Str(v).size();
        return n < kShortString ? 1 + n : 1 + VarintSize(n) + n;
    }
    default:
        return 0;
    }
}

// Whether values of type `vt` have a tag of their own (PackedSize is not 0).
bool HasTagOfItsOwn(TVarType vt) {
    // Must list the same types PackedSize measures. The one-pass Add lets only these types reach
    // PackValue, whose default branch would otherwise read through a null `other`.
    switch (vt) {
    case varEmpty:
    case varNull:
    case varBoolean:
    case varInteger:
    case varInt64:
    case varCurrency:
    case varDouble:
    case varDate:
    case varString:
        return true;
    default:
        return false;
    }
}

// The room for texts that a row packed in one pass may take at most; rows with
// more are packed in two.
constexpr std::size_t kMostTextRoom = 4096;

// Appends the codec form of a value without a tag of its own, after its length;
// returns the packed size.
std::size_t AddOther(const Variant& v, std::string& other) {
    // Each entry in `other` is a varint length followed by the codec bytes. PackValue writes the
    // same length again after tagOther, so the packed size is the tag, that varint and the bytes.
    // Ten bytes hold any 64-bit varint.
    const std::string bytes = EncodeVariant(v);
    char len[10];
    const auto lenSize = static_cast<std::size_t>(PutVarint(len, bytes.size()) - len);
    other.append(len, lenSize);
    other += bytes;
    return 1 + lenSize + bytes.size();
}

// Writes one value at `p` and returns the end of what it wrote; the caller must already have room.
// `other` moves past one entry each time the default branch runs.
char* PackValue(char* p, const Variant& v, const char*& other) {
    switch (v.VarType()) {
    case varEmpty:
        *p = static_cast<char>(tagEmpty);
        return p + 1;
    case varNull:
        *p = static_cast<char>(tagNull);
        return p + 1;
    case varBoolean:
        *p = static_cast<char>(VariantAccess::Bits(v) ? tagTrue : tagFalse);
        return p + 1;
    case varInteger:
        *p = static_cast<char>(tagInteger);
        return PutVarint(p + 1, ZigZag(VariantAccess::Bits(v)));
    case varInt64:
        *p = static_cast<char>(tagInt64);
        return PutVarint(p + 1, ZigZag(VariantAccess::Bits(v)));
    case varCurrency:
        *p = static_cast<char>(tagCurrency);
        return PutVarint(p + 1, ZigZag(VariantAccess::Bits(v)));
    case varDouble:
    case varDate: {
        const double d = VariantAccess::Real(v);
        // Only true doubles are narrowed to a varint. Dates keep all eight bytes so that they read
        // back as dates.
        if (v.VarType() == varDouble && IsWholeDouble(d)) {
            *p = static_cast<char>(tagWholeDouble);
            return PutVarint(p + 1, ZigZag(static_cast<std::int64_t>(d)));
        }
        *p = static_cast<char>(v.VarType() == varDate ? tagDate : tagDouble);
        std::memcpy(p + 1, &d, sizeof d);
        return p + 9;
    }
    case varString: {
        const AnsiString& s = VariantAccess::Str(v);
        // A 3-byte string, for example, gets tag tagShortString + 3 and takes 4 bytes in all.
        if (s.size() < kShortString) {
            *p++ = static_cast<char>(tagShortString + s.size());
        } else {
            *p = static_cast<char>(tagString);
            p = PutVarint(p + 1, s.size());
        }
        std::memcpy(p, s.data(), s.size());
        return p + s.size();
    }
    default: {
        // The codec form PackedSize wrote; its length leads it.
        const char* q = other;
        const std::size_t n = static_cast<std::size_t>(GetVarint(q));
        *p = static_cast<char>(tagOther);
        // The length is written again from the varint in `other`, so the bytes match the count
        // AddOther returned.
        p = PutVarint(p + 1, n);
        std::memcpy(p, q, n);
        other = q + n;
        return p + n;
    }
    }
}

// Steps over the value at `p`.
const char* SkipValue(const char* p) {
    // Tags at or above tagShortString carry the string length themselves. Tags with no payload
    // (Null, False, True and any unknown tag) take only the tag byte.
    const auto tag = static_cast<std::uint8_t>(*p++);
    if (tag >= tagShortString)
        return p + (tag - tagShortString);
    switch (tag) {
    case tagInteger:
    case tagWholeDouble:
    case tagInt64:
    case tagCurrency:
        // Called only to advance `p` past the varint; the value itself is not needed.
        GetVarint(p);
        return p;
    case tagDouble:
    case tagDate:
    case tagFixedInt64:
    case tagFixedCurrency:
        return p + 8;
    case tagFixedInteger:
        return p + 4;
    case tagString:
    case tagOther: {
        const auto n = static_cast<std::size_t>(GetVarint(p));
        return p + n;
    }
    default:
        return p;
    }
}

// Advances `p` past the value it returns, stepping exactly as SkipValue does, so callers can read
// values one after another.
Variant ReadValue(const char*& p) {
    const auto tag = static_cast<std::uint8_t>(*p++);
    if (tag >= tagShortString) {
        const std::size_t n = tag - tagShortString;
        Variant v(AnsiString(p, n));
        p += n;
        return v;
    }
    switch (tag) {
    case tagNull:
        return Null();
    case tagFalse:
        return Variant(false);
    case tagTrue:
        return Variant(true);
    case tagInteger:
        // The zigzag value is narrowed back to 32 bits, matching what PackValue stored under
        // tagInteger.
        return Variant(static_cast<std::int32_t>(UnZigZag(GetVarint(p))));
    case tagWholeDouble:
        return Variant(static_cast<double>(UnZigZag(GetVarint(p))));
    case tagInt64:
        return Variant(UnZigZag(GetVarint(p)));
    case tagCurrency:
        return Variant(Currency{UnZigZag(GetVarint(p))});
    case tagFixedInteger: {
        std::int32_t i;
        std::memcpy(&i, p, sizeof i);
        p += 4;
        return Variant(i);
    }
    case tagFixedInt64:
    case tagFixedCurrency: {
        std::int64_t i;
        std::memcpy(&i, p, sizeof i);
        p += 8;
        return tag == tagFixedInt64 ? Variant(i) : Variant(Currency{i});
    }
    case tagDouble:
    case tagDate: {
        double d;
        std::memcpy(&d, p, sizeof d);
        p += 8;
        return tag == tagDate ? VarFromDateTime(d) : Variant(d);
    }
    case tagString: {
        const auto n = static_cast<std::size_t>(GetVarint(p));
        Variant v(AnsiString(p, n));
        p += n;
        return v;
    }
    case tagOther: {
        const auto n = static_cast<std::size_t>(GetVarint(p));
        Variant v = DecodeVariant(std::string_view(p, n));
        p += n;
        return v;
    }
    default:
        return Variant();
    }
}

} // namespace

const char* SkipPackedValue(const char* p) {
    return SkipValue(p);
}

void TPackedRows::NewChunk(std::size_t size) {
    // Each new chunk is as large as all earlier chunks together, starting at 4 KiB and capped at
    // 256 KiB: 4K, 4K, 8K, 16K and so on. A larger request gets a chunk of exactly its size. Space
    // left in the previous chunk is abandoned.
    const std::size_t grown = capacity_ == 0 ? kFirstChunk : std::min(capacity_, kLargestChunk);
    const std::size_t chunk = std::max(size, grown);
    // The chunk's bytes are left uninitialised. Earlier chunks are separate allocations, so views
    // into them stay valid when the vector grows.
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunk));
    next_ = chunks_.back().get();
    left_ = chunk;
    capacity_ += chunk;
}

// Bump allocation from the current chunk, opening a new one when the request does not fit.
char* TPackedRows::Room(std::size_t size) {
    if (size > left_)
        NewChunk(size);
    char* at = next_;
    next_ += size;
    left_ -= size;
    return at;
}

void TPackedRowBuilder::Grow(std::size_t n) {
    // The buffer at least doubles, holds at least size_ + n bytes and never shrinks below 256. For
    // example, an empty buffer asked for 10 bytes becomes 256.
    buf_.resize(std::max({2 * buf_.size(), size_ + n, std::size_t{256}}));
}

void TPackedRows::Reserve(std::size_t bytes) {
    if (bytes > left_)
        NewChunk(bytes);
}

// Reserves `most` bytes plus packed::kSlack but does not claim them. Commit later claims only the
// bytes actually written from the returned pointer.
char* TPackedRows::RowRoom(std::size_t most) {
    if (most + packed::kSlack > left_)
        NewChunk(most + packed::kSlack);
    return next_;
}

// `start` must be the pointer RowRoom returned, and the row must fit within the room reserved
// there.
std::string_view TPackedRows::Commit(const char* start, const char* end) {
    const auto size = static_cast<std::size_t>(end - start);
    next_ += size;
    left_ -= size;
    return std::string_view(start, size);
}

// Copies an already packed row into the arena. An empty row gives a view of size zero without
// calling memcpy.
std::string_view TPackedRows::Add(std::string_view packedRow) {
    char* start = Room(packedRow.size());
    if (!packedRow.empty())
        std::memcpy(start, packedRow.data(), packedRow.size());
    return std::string_view(start, packedRow.size());
}

std::string_view TPackedRows::Add(const std::vector<Variant>& values) {
    // In one pass, into room for every value as a number and for as many bytes of
    // texts as the rows before held; a row that needs more, or holds a value without
    // a tag of its own, is packed in two passes.
    const std::size_t most = values.size() * kMaxPlain + textBytes_;
    char* const start = RowRoom(most);
    char* p = start;
    std::size_t texts = 0;
    const char* const unused = nullptr;
    for (const Variant& v0 : values) {
        // VarDeref follows variants held by reference, so the referenced value is the one packed.
        const Variant& v = VarDeref(v0);
        const TVarType vt = v.VarType();
        // The running text total is checked before each string is written, so a bail-out never
        // writes past the reserved room. The bytes already written stay uncommitted, and the
        // two-pass path claims that space again.
        if (vt == varString) {
            texts += VariantAccess::Str(v).size();
            if (texts > textBytes_)
                return AddInTwoPasses(values);
        } else if (!HasTagOfItsOwn(vt)) {
            return AddInTwoPasses(values);
        }
        // Values reaching this point always have a tag of their own, so `other` is never read.
        const char* other = unused;
        p = PackValue(p, v, other);
    }
    return Commit(start, p);
}

std::string_view TPackedRows::AddInTwoPasses(const std::vector<Variant>& values) {
    // Sizes first (the codec form of values without a tag of their own goes to
    // `other`), then the bytes, straight into the arena.
    std::size_t texts = 0;
    for (const Variant& v : values)
        if (VarDeref(v).VarType() == varString)
            texts += VariantAccess::Str(VarDeref(v)).size();
    // The text room only grows, and it stops growing at kMostTextRoom unless it is already above
    // that. For example, with 100 bytes of room, a row of 5000 text bytes raises it to 4096, while
    // a row of 50 leaves it at 100.
    textBytes_ = std::clamp(texts, textBytes_, std::max(textBytes_, kMostTextRoom));
    std::string other;
    std::size_t size = 0;
    for (const Variant& v0 : values) {
        const Variant& v = VarDeref(v0);
        const std::size_t n = PackedSize(v);
        // For a value without a tag of its own, AddOther appends the codec form to `other` and
        // returns that value's packed size.
        size += n != 0 ? n : AddOther(v, other);
    }
    char* start = Room(size);
    char* p = start;
    const char* nextOther = other.data();
    for (const Variant& v : values)
        p = PackValue(p, VarDeref(v), nextOther);
    return std::string_view(start, size);
}

// Skips values one by one, so the cost grows with `index`. `index` must be below the number of
// values in `packed`.
Variant UnpackValue(std::string_view packed, std::size_t index) {
    const char* p = packed.data();
    for (std::size_t i = 0; i < index; ++i)
        p = SkipValue(p);
    return ReadValue(p);
}

void UnpackValues(std::string_view packed, std::vector<Variant>& out) {
    const char* end = packed.data() + packed.size();
    std::size_t count = 0;
    // A counting pass first, so `out` reallocates at most once.
    for (const char* p = packed.data(); p < end; p = SkipValue(p))
        ++count;
    out.reserve(out.size() + count);
    for (const char* p = packed.data(); p < end;)
        out.push_back(ReadValue(p));
}

// Gives the byte offset of each value in the row; UnpackValueAt reads from these offsets without
// skipping.
void PackedOffsets(std::string_view packed, std::vector<std::uint32_t>& out) {
    out.clear();
    const char* p = packed.data();
    const char* end = p + packed.size();
    while (p < end) {
        out.push_back(static_cast<std::uint32_t>(p - packed.data()));
        p = SkipValue(p);
    }
}

Variant UnpackValueAt(std::string_view packed, std::uint32_t offset) {
    const char* p = packed.data() + offset;
    return ReadValue(p);
}

namespace {

// A value in its codec form after tagOther, when it is a Smallint, Word, ShortInt,
// Byte or LongWord: its type and payload; false for any other.
bool ReadSmallInteger(const char*& p, TVarType& type, std::uint64_t& bits) {
    // The first byte of the codec form is read as the variant type, with the payload after it.
    // Smallint -2, for example, is stored as FE FF: the payload 0xFFFE is shifted left 48 bits and
    // arithmetically back, which sign-extends it. Byte, Word and LongWord are zero-extended.
    const auto n = static_cast<std::size_t>(GetVarint(p));
    const TVarType vt = n > 0 ? static_cast<std::uint8_t>(*p) : varEmpty;
    const std::size_t width = vt == varShortInt || vt == varByte   ? 1
                              : vt == varSmallint || vt == varWord ? 2
                              : vt == varLongWord                  ? 4
                                                                   : 0;
    // A type outside this list, or a payload of any other length, makes the value count as not
    // plain.
    if (width == 0 || n != 1 + width)
        return false;
    bits = 0;
    std::memcpy(&bits, p + 1, width);
    const unsigned shift = 64 - 8 * static_cast<unsigned>(width);
    if (vt == varShortInt || vt == varSmallint)
        bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits << shift) >> shift);
    type = vt;
    p += n;
    return true;
}

// The plain value at p: its type and payload; false for a value of another kind.
bool ReadPlain(const char*& p, TVarType& type, std::uint64_t& bits) {
    // Returns false for empty values, strings and other codec forms. `p` has already moved past
    // the tag by then, and callers stop at the first false.
    const auto tag = static_cast<std::uint8_t>(*p++);
    const auto fixed = [&](TVarType vt, std::size_t width) {
        bits = 0;
        std::memcpy(&bits, p, width);
        if (vt == varInteger)
            bits = static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(bits)});
        p += width;
        type = vt;
        return true;
    };
    const auto whole = [&](TVarType vt) {
        bits = static_cast<std::uint64_t>(UnZigZag(GetVarint(p)));
        type = vt;
        return true;
    };
    switch (tag) {
    case tagNull:
    case tagFalse:
    case tagTrue:
        type = tag == tagNull ? varNull : varBoolean;
        bits = tag == tagTrue ? 1 : 0;
        return true;
    case tagInteger:
        return whole(varInteger);
    case tagInt64:
        return whole(varInt64);
    case tagCurrency:
        return whole(varCurrency);
    case tagWholeDouble:
        // The payload is the double's bit pattern, not the integer itself, so a varDouble reads
        // the same whichever tag stored it.
        bits = std::bit_cast<std::uint64_t>(static_cast<double>(UnZigZag(GetVarint(p))));
        type = varDouble;
        return true;
    case tagDouble:
        return fixed(varDouble, 8);
    case tagDate:
        return fixed(varDate, 8);
    case tagFixedInteger:
        return fixed(varInteger, 4);
    case tagFixedInt64:
        return fixed(varInt64, 8);
    case tagFixedCurrency:
        return fixed(varCurrency, 8);
    case tagOther:
        return ReadSmallInteger(p, type, bits);
    default:
        return false;
    }
}

} // namespace

// `types` and `bits` must each hold `n` entries. The result is true only when the row holds
// exactly `n` values and all of them are plain; after a false result the arrays may be partly
// filled.
bool UnpackPlainValues(std::string_view packed, std::size_t n, TVarType* types,
                       std::uint64_t* bits) {
    const char* p = packed.data();
    const char* const end = p + packed.size();
    for (std::size_t i = 0; i < n; ++i)
        if (p == end || !ReadPlain(p, types[i], bits[i]))
            return false;
    return p == end;
}

} // namespace kv
