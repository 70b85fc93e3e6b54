#include "platform/data/DataPacket.h"

#include "platform/data/PacketColumns.h"
#include "platform/rtl/ByteSink.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VariantCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>

namespace kv {

using detail::VariantAccess;

// --- Field types ---

const char* FieldTypeName(TFieldType type) noexcept {
    static constexpr const char* names[] = {
        "ftUnknown",    "ftString",   "ftSmallint", "ftInteger", "ftWord", "ftBoolean",
        "ftFloat",      "ftCurrency", "ftBCD",      "ftDate",    "ftTime", "ftDateTime",
        "ftBytes",      "ftVarBytes", "ftAutoInc",  "ftBlob",    "ftMemo", "ftFixedChar",
        "ftWideString", "ftLargeint", "ftDataSet"};
    const auto i = static_cast<std::size_t>(type);
    return i < std::size(names) ? names[i] : "ftUnknown";
}

int FindFieldDesc(const TFieldDescs& fields, std::string_view name) noexcept {
    const auto sameText = [name](const AnsiString& s) {
        return s.size() == name.size() &&
               std::equal(s.begin(), s.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (sameText(fields[i].Name))
            return static_cast<int>(i);
    return -1;
}

// --- Rows and packets ---

TPacketRows& TPacketRow::Detail(int field) {
    for (TNestedRows& n : Nested)
        if (n.Field == field)
            return n.Rows;
    return Nested.emplace_back(TNestedRows{field, {}}).Rows;
}

const TPacketRows* TPacketRow::FindDetail(int field) const noexcept {
    for (const TNestedRows& n : Nested)
        if (n.Field == field)
            return &n.Rows;
    return nullptr;
}

std::vector<Variant> TPacketRow::AllValues() const {
    if (!IsPacked)
        return Values;
    std::vector<Variant> out;
    UnpackValues(Packed, out);
    return out;
}

const Variant& TPacketRow::OldValue(std::size_t i) const {
    static const Variant empty;
    if (i < OldValues.size())
        return OldValues[i];
    return OldValues.empty() ? Values.at(i) : empty;
}

namespace {

bool SameVariant(const Variant& a, const Variant& b) {
    return VarType(VarDeref(a)) == VarType(VarDeref(b)) && a == b;
}

bool SameVariants(const std::vector<Variant>& a, const std::vector<Variant>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameVariant);
}

// Originals compare as if both rows held one per column: the ones left out are Empty.
bool SameOriginals(const std::vector<Variant>& a, const std::vector<Variant>& b) {
    if (a.empty() != b.empty())
        return false;
    static const Variant empty;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (!SameVariant(i < a.size() ? a[i] : empty, i < b.size() ? b[i] : empty))
            return false;
    return true;
}

bool SameValues(const TPacketRow& a, const TPacketRow& b) {
    if (!a.IsPacked && !b.IsPacked)
        return SameVariants(a.Values, b.Values);
    return SameVariants(a.AllValues(), b.AllValues());
}

// Every nested entry of `a` with rows has an equal entry in `b`.
bool NestedIncluded(const TPacketRow& a, const TPacketRow& b) {
    static const TPacketRows none;
    for (const TNestedRows& n : a.Nested) {
        const TPacketRows* other = b.FindDetail(n.Field);
        if (n.Rows != (other ? *other : none))
            return false;
    }
    return true;
}

} // namespace

bool operator==(const TPacketRow& a, const TPacketRow& b) {
    const bool sameError = a.Error == b.Error || (a.Error && b.Error && *a.Error == *b.Error);
    return a.Status == b.Status && a.RowId == b.RowId && sameError && SameValues(a, b) &&
           SameOriginals(a.OldValues, b.OldValues) && a.Changed == b.Changed &&
           NestedIncluded(a, b) && NestedIncluded(b, a);
}

TPacketRows TDataPacket::AllRows() const {
    TPacketRows rows;
    rows.reserve(RowCount());
    for (std::string_view packed : PackedPlainRows) {
        TPacketRow& row = rows.emplace_back();
        row.IsPacked = true;
        row.Packed = packed;
    }
    rows.insert(rows.end(), Rows.begin(), Rows.end());
    return rows;
}

bool operator==(const TDataPacket& a, const TDataPacket& b) {
    if (!(a.Fields == b.Fields && a.Properties == b.Properties))
        return false;
    if (a.PackedPlainRows.empty() && b.PackedPlainRows.empty())
        return a.Rows == b.Rows;
    return a.AllRows() == b.AllRows();
}

Variant TDataPacket::Property(const AnsiString& name) const {
    auto it = Properties.find(name);
    return it == Properties.end() ? Variant() : it->second;
}

namespace {

std::size_t CountErrors(const TPacketRows& rows) {
    std::size_t n = 0;
    for (const TPacketRow& r : rows) {
        n += r.Error ? 1 : 0;
        for (const TNestedRows& d : r.Nested)
            n += CountErrors(d.Rows);
    }
    return n;
}

} // namespace

std::size_t TDataPacket::ErrorCount() const noexcept {
    return CountErrors(Rows);
}

// --- Byte form ---

namespace {

constexpr std::uint8_t kTagString = 0x40;
constexpr std::uint8_t kTagArray = 0x80;

[[noreturn]] void Malformed(const std::string& why) {
    throw EDatabaseError("Malformed data packet: " + why);
}

[[noreturn]] void CannotEncode(const std::string& why) {
    throw EDatabaseError("Cannot encode data packet: " + why);
}

template <typename T> void StoreLE(char* p, T v) {
    static_assert(std::endian::native == std::endian::little, "little-endian hosts only");
    std::memcpy(p, &v, sizeof v);
}

template <typename T> T LoadLE(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Payload width of the fixed-size types whose payload is the low bytes of the
// variant's eight (not Single, kept as a double): 0 for Empty and Null, -1 for
// the others.
constexpr int PlainWidth(std::uint8_t tag) {
    if (tag == varEmpty || tag == varNull)
        return 0;
    const std::size_t width = packetcolumns::KindWidth(static_cast<TVarType>(tag));
    return width ? static_cast<int>(width) : -1;
}
constexpr auto kPlainWidths = [] {
    std::array<std::int8_t, 256> widths{};
    for (int tag = 0; tag < 256; ++tag)
        widths[static_cast<std::size_t>(tag)] =
            static_cast<std::int8_t>(PlainWidth(static_cast<std::uint8_t>(tag)));
    return widths;
}();

// How a plain value's eight loaded bytes become its payload: the signed types of
// fewer than eight bytes are sign-extended, the others masked to their width.
struct PlainRead {
    std::uint64_t mask = 0;
    std::uint8_t signShift = 0; // 64 - 8 * width for the signed ones, else 0
};
constexpr auto kPlainReads = [] {
    std::array<PlainRead, 256> reads{};
    for (int tag = 0; tag < 256; ++tag) {
        const int width = kPlainWidths[static_cast<std::size_t>(tag)];
        if (width <= 0)
            continue;
        PlainRead& r = reads[static_cast<std::size_t>(tag)];
        r.mask = width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
        if (tag == varShortInt || tag == varSmallint || tag == varInteger)
            r.signShift = static_cast<std::uint8_t>(64 - 8 * width);
    }
    return reads;
}();

// Appends the VariantCodec encoding of the packet's parts to a string, in one pass.
class Writer {
public:
    Writer(std::string& out, std::size_t estimate) : sink_(out, estimate) {}
    void Finish() { sink_.Finish(); }

    void Tag(std::uint8_t tag) {
        char* p = sink_.Room(1);
        *p = static_cast<char>(tag);
        sink_.Done(p + 1);
    }
    template <typename T> void Fixed(std::uint8_t tag, T v) {
        char* p = sink_.Room(1 + sizeof(T));
        *p = static_cast<char>(tag);
        StoreLE(p + 1, v);
        sink_.Done(p + 1 + sizeof(T));
    }
    void ArrayHeader(std::size_t count) {
        if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            CannotEncode("too many elements");
        char* p = sink_.Room(12);
        p[0] = static_cast<char>(kTagArray);
        StoreLE(p + 1, std::uint16_t{varVariant});
        p[3] = 1;
        StoreLE(p + 4, std::int32_t{0});
        StoreLE(p + 8, static_cast<std::int32_t>(count) - 1);
        sink_.Done(p + 12);
    }
    void Byte(std::uint8_t v) { Fixed(static_cast<std::uint8_t>(varByte), v); }
    void Int32(std::int32_t v) { Fixed(static_cast<std::uint8_t>(varInteger), v); }
    void Int64(std::int64_t v) { Fixed(static_cast<std::uint8_t>(varInt64), v); }
    void String(std::string_view s) {
        if (s.size() > std::numeric_limits<std::uint32_t>::max())
            CannotEncode("text over 4 GB");
        char* p = sink_.Room(5 + s.size());
        p[0] = static_cast<char>(kTagString);
        StoreLE(p + 1, static_cast<std::uint32_t>(s.size()));
        std::memcpy(p + 5, s.data(), s.size());
        sink_.Done(p + 5 + s.size());
    }
    void Value(const Variant& v0) {
        const Variant& v = VarDeref(v0);
        const TVarType vt = v.VarType();
        if (vt < kPlainWidths.size() && kPlainWidths[vt] >= 0) {
            // The payload is the low bytes of the variant's eight: store them all,
            // keep the width.
            char* p = sink_.Room(9);
            *p = static_cast<char>(vt);
            const std::uint64_t bits = VariantAccess::RawBits(v);
            std::memcpy(p + 1, &bits, sizeof bits);
            sink_.Done(p + 1 + kPlainWidths[vt]);
            return;
        }
        switch (vt) {
        case varSingle:
            return Fixed(static_cast<std::uint8_t>(varSingle),
                         static_cast<float>(VariantAccess::Real(v)));
        case varString:
            return String(VariantAccess::Str(v));
        default: {
            // Wide texts and arrays; a dispatch reference raises.
            const std::string bytes = EncodeVariant(v);
            char* p = sink_.Room(bytes.size());
            std::memcpy(p, bytes.data(), bytes.size());
            sink_.Done(p + bytes.size());
        }
        }
    }

    // A row's cells: room for all of them as plain values (nine bytes each) is asked
    // for once, and a text goes in it when it leaves that much for the values after
    // it; a value of another kind takes the long way and room is asked for again
    // after it.
    void Values(const Variant* item, const Variant* const end) {
        while (item < end) {
            const auto left = [&] { return static_cast<std::size_t>(end - item); };
            char* p = sink_.Room(9 * left());
            const char* const limit = p + 9 * left();
            for (; item < end; ++item) {
                const TVarType vt = item->VarType();
                if (vt == varEmpty) { // a delta's commonest cell: a field never set
                    *p++ = static_cast<char>(varEmpty);
                    continue;
                }
                if (vt == varString) {
                    const AnsiString& s = VariantAccess::Str(*item);
                    if (5 + s.size() > static_cast<std::size_t>(limit - p) - 9 * (left() - 1))
                        break;
                    p[0] = static_cast<char>(kTagString);
                    StoreLE(p + 1, static_cast<std::uint32_t>(s.size()));
                    std::memcpy(p + 5, s.data(), s.size());
                    p += 5 + s.size();
                    continue;
                }
                if (vt >= kPlainWidths.size() || kPlainWidths[vt] < 0)
                    break;
                *p = static_cast<char>(vt);
                const std::uint64_t bits = VariantAccess::RawBits(*item);
                std::memcpy(p + 1, &bits, sizeof bits);
                p += 1 + kPlainWidths[vt];
            }
            sink_.Done(p);
            if (item < end)
                Value(*item++);
        }
    }

    // `count` values of a packed row (PackedRow.h) from `p`, in the bytes Values
    // writes for the variants they unpack to; `p` ends past them. As Values, room
    // for all of them as plain values is asked for once, and a text goes in it when
    // it leaves that much for the values after it. False when the row (which ends
    // at `end`) ends before the values do.
    bool PackedValues(const char*& p, const char* const end, std::size_t count) {
        while (count > 0) {
            char* out = sink_.Room(9 * count);
            const char* const limit = out + 9 * count;
            for (; count > 0; --count) {
                if (p >= end) {
                    sink_.Done(out);
                    return false;
                }
                const auto tag = static_cast<std::uint8_t>(*p);
                if (tag >= packed::tagShortString) {
                    const std::size_t n = tag - packed::tagShortString;
                    if (5 + n > static_cast<std::size_t>(limit - out) - 9 * (count - 1))
                        break;
                    out[0] = static_cast<char>(kTagString);
                    StoreLE(out + 1, static_cast<std::uint32_t>(n));
                    std::memcpy(out + 5, p + 1, n);
                    out += 5 + n;
                    p += 1 + n;
                    continue;
                }
                if (char* next = PackedPlain(p, out)) {
                    out = next;
                    continue;
                }
                const std::string_view bytes = PackedBytes(p);
                const auto left = static_cast<std::size_t>(limit - out) - 9 * (count - 1);
                const bool text = static_cast<std::uint8_t>(*p) != packed::tagOther;
                if ((text ? 5 : 0) + bytes.size() > left)
                    break;
                if (text) {
                    out[0] = static_cast<char>(kTagString);
                    StoreLE(out + 1, static_cast<std::uint32_t>(bytes.size()));
                    out += 5;
                }
                std::memcpy(out, bytes.data(), bytes.size());
                out += bytes.size();
                p = bytes.data() + bytes.size();
            }
            sink_.Done(out);
            if (count == 0)
                break;
            // A text or value too long for the room asked for.
            const std::string_view bytes = PackedBytes(p);
            if (static_cast<std::uint8_t>(*p) == packed::tagOther) {
                char* q = sink_.Room(bytes.size());
                std::memcpy(q, bytes.data(), bytes.size());
                sink_.Done(q + bytes.size());
            } else {
                String(bytes);
            }
            p = bytes.data() + bytes.size();
            --count;
        }
        return true;
    }

    // Counts the rows written; a packet holds at most MaxPacketRows.
    void CountRows(std::size_t n) {
        rows_ += n;
        if (rows_ > MaxPacketRows)
            CannotEncode("more than " + std::to_string(MaxPacketRows) + " rows");
    }

    // The rows of a flat level of n fields (packet rows, or rows read packed) as a
    // column block, when they suit one; false (nothing written) when they do not.
    template <class Rows> bool ColumnBlock(const Rows& rows, std::size_t n) {
        const std::vector<TVarType> kinds = packetcolumns::BlockKinds(rows, n);
        if (kinds.empty())
            return false;
        const std::size_t size = packetcolumns::BlockSize(kinds, rows.size());
        if (size > std::numeric_limits<std::uint32_t>::max())
            return false;
        const std::size_t start = sink_.Written();
        char* p = sink_.Room(5);
        p[0] = static_cast<char>(kTagString);
        StoreLE(p + 1, static_cast<std::uint32_t>(size));
        sink_.Done(p + 5);
        if (!packetcolumns::WriteBlock(sink_, rows, kinds)) {
            sink_.Rewind(start);
            return false;
        }
        columns_ = true;
        return true;
    }
    // Whether a column block was written (the packet then has PacketFormatColumns).
    bool WroteColumns() const { return columns_; }

private:
    // The packed value at `p` that has a fixed size in the byte form (a number,
    // date, Boolean, Empty or Null), written at `out` (nine bytes at most); returns
    // where it ends and steps `p` past it. Null (nothing written) for a text or a
    // value in its codec form.
    static char* PackedPlain(const char*& p, char* out) {
        using namespace packed;
        const auto tag = static_cast<std::uint8_t>(*p);
        const auto eight = [&](TVarType vt) {
            out[0] = static_cast<char>(vt);
            std::memcpy(out + 1, p + 1, 8);
            p += 9;
            return out + 9;
        };
        const auto whole = [&](TVarType vt) {
            ++p;
            const std::int64_t v = UnZigZag(GetVarint(p));
            out[0] = static_cast<char>(vt);
            if (vt == varInteger) {
                StoreLE(out + 1, static_cast<std::int32_t>(v));
                return out + 5;
            }
            if (vt == varDouble)
                StoreLE(out + 1, static_cast<double>(v));
            else
                StoreLE(out + 1, v);
            return out + 9;
        };
        switch (tag) {
        case tagEmpty:
        case tagNull:
            *out = static_cast<char>(tag == tagEmpty ? varEmpty : varNull);
            ++p;
            return out + 1;
        case tagFalse:
        case tagTrue:
            out[0] = static_cast<char>(varBoolean);
            out[1] = static_cast<char>(tag == tagTrue ? 1 : 0);
            ++p;
            return out + 2;
        case tagInteger:
            return whole(varInteger);
        case tagWholeDouble:
            return whole(varDouble);
        case tagInt64:
            return whole(varInt64);
        case tagCurrency:
            return whole(varCurrency);
        case tagFixedInteger:
            out[0] = static_cast<char>(varInteger);
            std::memcpy(out + 1, p + 1, 4);
            p += 5;
            return out + 5;
        case tagDouble:
            return eight(varDouble);
        case tagDate:
            return eight(varDate);
        case tagFixedInt64:
            return eight(varInt64);
        case tagFixedCurrency:
            return eight(varCurrency);
        default:
            return nullptr;
        }
    }
    // The bytes of the text, or of the codec form, at `p` (a value PackedPlain
    // leaves).
    static std::string_view PackedBytes(const char* p) {
        const auto tag = static_cast<std::uint8_t>(*p++);
        if (tag >= packed::tagShortString)
            return {p, static_cast<std::size_t>(tag - packed::tagShortString)};
        const auto n = static_cast<std::size_t>(packed::GetVarint(p));
        return {p, n};
    }

    TByteSink sink_;
    std::size_t rows_ = 0;
    bool columns_ = false;
};

bool HasDataSetField(const TFieldDescs& fields) {
    return std::any_of(fields.begin(), fields.end(),
                       [](const TFieldDesc& f) { return f.DataType == TFieldType::ftDataSet; });
}

// A guess of a packet's size: a level that suits a column block takes the
// block's size, other rows three bytes a cell (a delta's rows are mostly Empty
// cells of one byte; the writer makes more room when the rows need it), nested rows
// included (their fields' count as the levels below say).
std::size_t EstimatedRowsSize(const TFieldDescs& fields, const TPacketRows& rows, int depth) {
    if (!HasDataSetField(fields)) {
        const std::vector<TVarType> kinds = packetcolumns::BlockKinds(rows, fields.size());
        if (!kinds.empty())
            return 5 + packetcolumns::BlockSize(kinds, rows.size());
    }
    std::size_t size = rows.size() * (14 + 3 * fields.size());
    if (depth >= MaxPacketNesting)
        return size;
    for (const TPacketRow& row : rows)
        for (const TNestedRows& nested : row.Nested)
            if (nested.Field >= 0 && static_cast<std::size_t>(nested.Field) < fields.size())
                size += EstimatedRowsSize(fields[static_cast<std::size_t>(nested.Field)].Fields,
                                          nested.Rows, depth + 1);
    return size;
}

// Rows read packed: as a block when they suit one, else as their packed bytes.
std::size_t EstimatedRowsSize(const TFieldDescs& fields,
                              const std::vector<std::string_view>& packedRows) {
    if (packedRows.empty())
        return 0;
    if (!HasDataSetField(fields)) {
        const std::vector<TVarType> kinds = packetcolumns::BlockKinds(packedRows, fields.size());
        if (!kinds.empty())
            return 5 + packetcolumns::BlockSize(kinds, packedRows.size());
    }
    std::size_t size = 0;
    for (std::string_view row : packedRows)
        size += 14 + 9 * fields.size() + row.size();
    return size;
}

std::size_t EstimatedSize(const TDataPacket& packet, const TFieldDescs& rowFields) {
    const TFieldDescs& fields = packet.Fields.empty() ? rowFields : packet.Fields;
    return 64 + 48 * packet.Fields.size() + EstimatedRowsSize(fields, packet.PackedPlainRows) +
           EstimatedRowsSize(fields, packet.Rows, 0);
}

void WriteFields(Writer& w, const TFieldDescs& fields, int depth);

void WriteField(Writer& w, const TFieldDesc& f, int depth) {
    w.ArrayHeader(7);
    w.String(f.Name);
    w.Byte(static_cast<std::uint8_t>(f.DataType));
    w.Int32(f.Size);
    w.Int32(f.Precision);
    w.Byte(f.Attributes.ToBits());
    w.Byte(f.ProviderFlags.ToBits());
    if (f.DataType == TFieldType::ftDataSet)
        WriteFields(w, f.Fields, depth + 1);
    else
        w.Tag(varEmpty);
}

void WriteFields(Writer& w, const TFieldDescs& fields, int depth) {
    if (depth > MaxPacketNesting)
        CannotEncode("nested deeper than " + std::to_string(MaxPacketNesting) + " levels");
    w.ArrayHeader(fields.size());
    for (const TFieldDesc& f : fields)
        WriteField(w, f, depth);
}

void WriteRows(Writer& w, const TFieldDescs& fields, const TPacketRows& rows, int depth);

[[noreturn]] void ValueCountDiffers(std::size_t values, std::size_t fields) {
    CannotEncode("a row has " + std::to_string(values) + " values for " + std::to_string(fields) +
                 " fields");
}

// A row read packed has its values counted as they are written.
void CheckRowShape(const TFieldDescs& fields, const TPacketRow& row) {
    const std::size_t n = fields.size();
    if (!row.IsPacked && row.Values.size() != n)
        ValueCountDiffers(row.Values.size(), n);
    if (row.OldValues.size() > n)
        CannotEncode("a row has " + std::to_string(row.OldValues.size()) + " original values for " +
                     std::to_string(n) + " fields");
    if (row.Changed.size() > n)
        CannotEncode("a row marks more changed columns than it has fields");
    for (const TNestedRows& d : row.Nested)
        if (d.Field < 0 || static_cast<std::size_t>(d.Field) >= n ||
            fields[static_cast<std::size_t>(d.Field)].DataType != TFieldType::ftDataSet)
            CannotEncode("nested rows for field " + std::to_string(d.Field) +
                         ", which is no dataset field");
}

int RowHeader(const TPacketRow& row) {
    return static_cast<int>(row.Status) | (row.RowId != 0 ? RowHasId : 0) |
           (!row.OldValues.empty() ? RowHasOriginals : 0) | (row.Error ? RowHasError : 0);
}

std::size_t RowElementCount(int header, std::size_t n) {
    return 1 + n + ((header & RowHasId) ? 1 : 0) + ((header & RowHasOriginals) ? 1 + n : 0) +
           ((header & RowHasError) ? 5 : 0);
}

void WriteChangedBits(Writer& w, const std::vector<bool>& changed, std::size_t n) {
    std::string bits((n + 7) / 8, '\0');
    for (std::size_t i = 0; i < changed.size(); ++i)
        if (changed[i])
            bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
    w.String(bits);
}

// Where the dataset fields of a level are, found once for all its rows: the cells
// between them are written and read as runs.
class TLevelShape {
public:
    explicit TLevelShape(const TFieldDescs& fields) : count_(fields.size()) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].DataType == TFieldType::ftDataSet)
                dataSets_.push_back(i);
    }
    // Whether the level has no dataset fields.
    bool Flat() const noexcept { return dataSets_.empty(); }
    // The end of the run of plain fields that starts at `i` (`i` at a dataset field).
    std::size_t RunEnd(std::size_t i) const noexcept {
        const auto next = std::lower_bound(dataSets_.begin(), dataSets_.end(), i);
        return next == dataSets_.end() ? count_ : *next;
    }

private:
    std::size_t count_;
    std::vector<std::size_t> dataSets_;
};

// A row's cells, with the rows of its dataset fields in their places; each run of
// plain fields (all of a flat level) is written as one.
void WriteCells(Writer& w, const TFieldDescs& fields, const TPacketRow& row,
                const std::vector<Variant>& values, const TLevelShape& shape, int depth) {
    if (shape.Flat()) {
        w.Values(values.data(), values.data() + values.size());
        return;
    }
    static const TPacketRows none;
    for (std::size_t i = 0; i < fields.size();) {
        if (const std::size_t end = shape.RunEnd(i); end > i) {
            w.Values(values.data() + i, values.data() + end);
            i = end;
            continue;
        }
        const TPacketRows* nested = row.FindDetail(static_cast<int>(i));
        WriteRows(w, fields[i].Fields, nested ? *nested : none, depth + 1);
        ++i;
    }
}

// The originals left out after the last one held are Empty.
void WriteOriginals(Writer& w, const TFieldDescs& fields, const TPacketRow& row,
                    const TLevelShape& shape) {
    const Variant* old = row.OldValues.data();
    const std::size_t held = row.OldValues.size();
    if (shape.Flat()) {
        w.Values(old, old + held);
        for (std::size_t i = held; i < fields.size(); ++i)
            w.Tag(varEmpty);
        return;
    }
    for (std::size_t i = 0; i < fields.size();) {
        if (const std::size_t end = std::min(shape.RunEnd(i), held); end > i) {
            w.Values(old + i, old + end);
            i = end;
            continue;
        }
        w.Tag(varEmpty);
        ++i;
    }
}

// The cells of a row read packed, straight from its packed values (the values
// of its dataset fields passed over); the count of values is checked on the way.
void WritePackedCells(Writer& w, const TFieldDescs& fields, const TPacketRow& row,
                      const TLevelShape& shape, int depth) {
    const std::size_t n = fields.size();
    const char* p = row.Packed.data();
    const char* const end = p + row.Packed.size();
    bool whole = true;
    static const TPacketRows none;
    for (std::size_t i = 0; i < n && whole;) {
        if (const std::size_t runEnd = shape.RunEnd(i); runEnd > i) {
            whole = w.PackedValues(p, end, runEnd - i);
            i = runEnd;
            continue;
        }
        whole = p < end;
        if (!whole)
            break;
        p = SkipPackedValue(p);
        const TPacketRows* nested = row.FindDetail(static_cast<int>(i));
        WriteRows(w, fields[i].Fields, nested ? *nested : none, depth + 1);
        ++i;
    }
    if (!whole || p != end)
        ValueCountDiffers(row.AllValues().size(), n);
}

void WriteRow(Writer& w, const TFieldDescs& fields, const TPacketRow& row, const TLevelShape& shape,
              int depth) {
    CheckRowShape(fields, row);
    const std::size_t n = fields.size();
    const int header = RowHeader(row);
    w.ArrayHeader(RowElementCount(header, n));
    w.Byte(static_cast<std::uint8_t>(header));
    if (row.IsPacked)
        WritePackedCells(w, fields, row, shape, depth);
    else
        WriteCells(w, fields, row, row.Values, shape, depth);
    if (header & RowHasId)
        w.Int64(row.RowId);
    if (header & RowHasOriginals) {
        WriteChangedBits(w, row.Changed, n);
        WriteOriginals(w, fields, row, shape);
    }
    if (header & RowHasError) {
        const TUpdateError& e = *row.Error;
        w.Byte(static_cast<std::uint8_t>(e.UpdateKind));
        w.String(e.Message);
        w.Int32(e.ErrorCode);
        w.Int32(e.PreviousError);
        w.String(e.Context);
    }
}

void WriteRows(Writer& w, const TFieldDescs& fields, const TPacketRows& rows, int depth) {
    if (depth > MaxPacketNesting)
        CannotEncode("nested deeper than " + std::to_string(MaxPacketNesting) + " levels");
    w.CountRows(rows.size());
    const TLevelShape shape(fields);
    if (shape.Flat() && w.ColumnBlock(rows, fields.size()))
        return;
    w.ArrayHeader(rows.size());
    for (const TPacketRow& row : rows)
        WriteRow(w, fields, row, shape, depth);
}

// The top level's rows: rows read packed alone are written from their packed
// values; with packet rows beside them, as packet rows.
void WriteTopRows(Writer& w, const TFieldDescs& fields, const TDataPacket& packet) {
    if (packet.PackedPlainRows.empty())
        return WriteRows(w, fields, packet.Rows, 0);
    if (!packet.Rows.empty())
        return WriteRows(w, fields, packet.AllRows(), 0);
    const std::vector<std::string_view>& rows = packet.PackedPlainRows;
    w.CountRows(rows.size());
    const TLevelShape shape(fields);
    if (shape.Flat() && w.ColumnBlock(rows, fields.size()))
        return;
    w.ArrayHeader(rows.size());
    TPacketRow row;
    row.IsPacked = true;
    for (std::string_view packed : rows) {
        row.Packed = packed;
        WriteRow(w, fields, row, shape, 0);
    }
}

// Reads the byte form, checking every count against the data left.
class Reader {
public:
    Reader(std::string_view data, TPacketRowsForm form)
        : p_(data.data()), end_(data.data() + data.size()), budget_(data.size() * sizeof(Variant)),
          decoded_(DecodedBytesPerByte * data.size() + DecodedBytesSlack),
          packed_(form == TPacketRowsForm::Packed) {}

    // Counts the fields and rows decoded (the rows' values and originals as
    // variants, the rows of a column block as rows of variants) against what the
    // input may decode to (VariantCodec.h): a row of Nulls takes a byte a cell in and
    // a variant a cell out. Charged alike in both row forms, so both take the same
    // input.
    void Charge(std::size_t bytes) {
        if (bytes > decoded_)
            Malformed("it decodes to more than " + std::to_string(DecodedBytesPerByte) +
                      " bytes for each byte of its encoding");
        decoded_ -= bytes;
    }
    // Gives back what was charged for bytes freed again.
    void Refund(std::size_t bytes) { decoded_ += bytes; }

    bool AtEnd() const { return p_ == end_; }
    bool ReadsPacked() const { return packed_; }
    // Whether the packet's format lets a level's rows come as a column block.
    void AllowColumns(bool allow) { columns_ = allow; }
    bool AllowsColumns() const { return columns_; }
    // The arena the packed rows go to (made with the first); null without any.
    std::shared_ptr<TPackedRows> TakeArena() { return std::move(arena_); }
    std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }

    const char* Take(std::size_t n) {
        if (n > Remaining())
            Malformed("truncated");
        const char* at = p_;
        p_ += n;
        return at;
    }
    template <typename T> T Read() { return LoadLE<T>(Take(sizeof(T))); }
    std::uint8_t PeekTag() {
        if (AtEnd())
            Malformed("truncated");
        return static_cast<std::uint8_t>(*p_);
    }

    // A one-dimensional array of variants whose elements take at least
    // `minElementSize` bytes each; returns its element count.
    std::size_t ArrayHeader(const char* what, std::size_t minElementSize = 1) {
        if (Read<std::uint8_t>() != kTagArray)
            Malformed(std::string(what) + " is no array");
        const char* h = Take(11); // element type, dimension count, bounds
        if (LoadLE<std::uint16_t>(h) != varVariant || h[2] != 1)
            Malformed(std::string(what) + " is no one-dimensional array of variants");
        const auto lo = LoadLE<std::int32_t>(h + 3);
        const auto hi = LoadLE<std::int32_t>(h + 7);
        const std::int64_t n = std::int64_t{hi} - lo + 1;
        if (n < 0 || static_cast<std::uint64_t>(n) > Remaining() / minElementSize)
            Malformed(std::string("bad bounds of ") + what);
        return static_cast<std::size_t>(n);
    }

    // Sizes `items` for `count` elements up front while the reservations stay within
    // what the input can fill (honest input always does); beyond that, as nested
    // counts that each claim the rest of the input would, the vector grows only with
    // the elements actually read.
    template <typename T> void Reserve(std::vector<T>& items, std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        Charge(bytes);
        if (bytes > budget_)
            return;
        budget_ -= bytes;
        items.reserve(count);
    }

    // Counts the rows read; a packet holds at most MaxPacketRows.
    void CountRow() { CountRows(1); }
    void CountRows(std::size_t n) {
        rows_ += n;
        if (rows_ > MaxPacketRows)
            Malformed("more than " + std::to_string(MaxPacketRows) + " rows");
    }
    void ExpectArray(std::size_t count, const char* what) {
        if (ArrayHeader(what) != count)
            Malformed(std::string("wrong element count of ") + what);
    }

    // Any integer type.
    std::int64_t Integer(const char* what) {
        switch (Read<std::uint8_t>()) {
        case varShortInt:
            return Read<std::int8_t>();
        case varByte:
            return Read<std::uint8_t>();
        case varSmallint:
            return Read<std::int16_t>();
        case varWord:
            return Read<std::uint16_t>();
        case varInteger:
            return Read<std::int32_t>();
        case varLongWord:
            return Read<std::uint32_t>();
        case varInt64:
            return Read<std::int64_t>();
        default:
            Malformed(std::string(what) + " is no integer");
        }
    }
    int Int32(const char* what) {
        const std::int64_t v = Integer(what);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            Malformed(std::string(what) + " out of range");
        return static_cast<int>(v);
    }
    std::string_view String(const char* what) {
        if (Read<std::uint8_t>() != kTagString)
            Malformed(std::string(what) + " is no text");
        const auto n = Read<std::uint32_t>();
        return std::string_view(Take(n), n);
    }
    void Empty(const char* what) {
        if (Read<std::uint8_t>() != varEmpty)
            Malformed(std::string(what) + " is not empty");
    }

    // `n` values appended to `out`. While the rest of the input holds nine bytes for
    // every value still to come, plain values (nine bytes at most) are read without
    // checking each one's extent; any other value, or a value near the end, is read
    // the checked way.
    void Values(std::vector<Variant>& out, std::size_t n) {
        while (n > 0) {
            const std::size_t read = ReadPlainRun(out, std::min(n, Remaining() / 9));
            n -= read;
            if (n > 0) {
                Value(out);
                --n;
            }
        }
    }

    // `n` values as one packed row in the arena. While the rest of the input holds
    // nine bytes for every value still to come, plain values are read without
    // checking each one's extent; any other value, or a value near the end, is read
    // the checked way.
    std::string_view PackedValues(std::size_t n) {
        builder_.Clear();
        while (n > 0) {
            n -= PackPlainRun(std::min(n, Remaining() / 9));
            if (n > 0) {
                PackValue();
                --n;
            }
        }
        return Arena().Add(builder_.Bytes());
    }
    // Values already read, as one packed row in the arena.
    std::string_view PackedValues(const std::vector<Variant>& values) {
        return Arena().Add(values);
    }

    // Any value, appended to `out` (constructed in place).
    void Value(std::vector<Variant>& out) {
        Variant& slot = out.emplace_back();
        if (ReadPlain(slot))
            return;
        const char* start = p_;
        const auto tag = Read<std::uint8_t>();
        switch (tag) {
        case varSingle:
            VariantAccess::SetReal(slot, varSingle, Read<float>());
            return;
        case kTagString: {
            const auto n = Read<std::uint32_t>();
            const char* bytes = Take(n);
            VariantAccess::SetStr(slot, bytes, n);
            return;
        }
        case varOleStr:
        case kTagArray:
            p_ = start;
            SkipComposite(0);
            slot = Decode(std::string_view(start, static_cast<std::size_t>(p_ - start)));
            return;
        default:
            // A fixed-size value too close to the end for ReadPlain, or no value.
            if (kPlainWidths[tag] < 0)
                Malformed("unknown type tag");
            p_ = start;
            ReadPlainSlowly(slot);
        }
    }
    // A number, date, Boolean, Empty or Null with eight bytes of input to read from:
    // its payload taken as the low bytes of one load.
    bool ReadPlain(Variant& slot) {
        if (Remaining() < 9)
            return false;
        const auto tag = static_cast<std::uint8_t>(*p_);
        const int width = kPlainWidths[tag];
        if (width < 0)
            return false;
        std::uint64_t bits = 0;
        if (width != 0) {
            std::memcpy(&bits, p_ + 1, sizeof bits);
            if (width < 8) {
                const unsigned shift = 64 - 8u * static_cast<unsigned>(width);
                const bool isSigned = tag == varShortInt || tag == varSmallint || tag == varInteger;
                bits = isSigned ? static_cast<std::uint64_t>(
                                      static_cast<std::int64_t>(bits << shift) >> shift)
                                : (bits << shift) >> shift;
            }
            if (tag == varBoolean && bits > 1)
                Malformed("bad Boolean");
        }
        VariantAccess::SetRaw(slot, tag, bits);
        p_ += 1 + width;
        return true;
    }
    // Up to `count` plain values and texts, which the input has room for at nine bytes
    // each; stops at the first value of another kind, and after a text that leaves
    // less room than that for the rest. Returns how many it read.
    std::size_t ReadPlainRun(std::vector<Variant>& out, std::size_t count) {
        const char* p = p_;
        std::size_t i = 0;
        for (; i < count; ++i) {
            const auto tag = static_cast<std::uint8_t>(*p);
            if (tag == varEmpty) { // a delta's commonest cell: a field never set
                std::size_t run = 1;
                while (i + run + 8 <= count && LoadLE<std::uint64_t>(p + run) == 0)
                    run += 8;
                while (i + run < count && p[run] == varEmpty)
                    ++run;
                out.resize(out.size() + run);
                p += run;
                i += run - 1;
                continue;
            }
            if (tag == kTagString) {
                const auto n = LoadLE<std::uint32_t>(p + 1);
                if (n > static_cast<std::size_t>(end_ - p) - 5)
                    break; // the checked way says what is wrong
                VariantAccess::SetStr(out.emplace_back(), p + 5, n);
                p += 5 + n;
                if (static_cast<std::size_t>(end_ - p) / 9 < count - i - 1) {
                    ++i;
                    break;
                }
                continue;
            }
            const int width = kPlainWidths[tag];
            if (width < 0)
                break;
            const PlainRead& how = kPlainReads[tag];
            std::uint64_t bits;
            std::memcpy(&bits, p + 1, sizeof bits);
            bits &= how.mask;
            if (how.signShift != 0)
                bits = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(bits << how.signShift) >> how.signShift);
            if (tag == varBoolean && bits > 1) {
                p_ = p;
                Malformed("bad Boolean");
            }
            VariantAccess::SetRaw(out.emplace_back(), tag, bits);
            p += 1 + width;
        }
        p_ = p;
        return i;
    }
    // The same within the last bytes of the input, a field at a time.
    void ReadPlainSlowly(Variant& slot) {
        const auto tag = Read<std::uint8_t>();
        std::uint64_t bits = 0;
        switch (tag) {
        case varShortInt:
            bits = static_cast<std::uint64_t>(std::int64_t{Read<std::int8_t>()});
            break;
        case varByte:
        case varBoolean:
            bits = Read<std::uint8_t>();
            if (tag == varBoolean && bits > 1)
                Malformed("bad Boolean");
            break;
        case varSmallint:
            bits = static_cast<std::uint64_t>(std::int64_t{Read<std::int16_t>()});
            break;
        case varWord:
            bits = Read<std::uint16_t>();
            break;
        case varInteger:
            bits = static_cast<std::uint64_t>(std::int64_t{Read<std::int32_t>()});
            break;
        case varLongWord:
            bits = Read<std::uint32_t>();
            break;
        case varDouble:
        case varDate:
        case varCurrency:
        case varInt64:
            bits = Read<std::uint64_t>();
            break;
        default: // Empty, Null
            break;
        }
        VariantAccess::SetRaw(slot, tag, bits);
    }

    // Up to `count` plain values, which the input has room for at nine bytes each,
    // into the packed row; stops at the first value of another kind. Returns how
    // many it read.
    std::size_t PackPlainRun(std::size_t count) {
        using namespace packed;
        char* out = builder_.Room(count * kMaxPlain);
        const char* in = p_;
        std::size_t i = 0;
        for (; i < count; ++i) {
            const auto tag = static_cast<std::uint8_t>(*in);
            const char* payload = in + 1;
            switch (tag) {
            case varEmpty:
                out = PutTag(out, tagEmpty);
                break;
            case varNull:
                out = PutTag(out, tagNull);
                break;
            case varBoolean: {
                const auto b = static_cast<std::uint8_t>(*payload);
                if (b > 1) {
                    p_ = in;
                    Malformed("bad Boolean");
                }
                out = PutTag(out, b != 0 ? tagTrue : tagFalse);
                break;
            }
            case varInteger:
                out = PutInteger(out, LoadLE<std::int32_t>(payload));
                break;
            case varInt64:
                out = PutWhole(out, tagInt64, LoadLE<std::int64_t>(payload));
                break;
            case varCurrency:
                out = PutWhole(out, tagCurrency, LoadLE<std::int64_t>(payload));
                break;
            case varDouble:
                out = PutDouble(out, LoadLE<double>(payload));
                break;
            case varDate:
                out = PutReal(out, tagDate, LoadLE<double>(payload));
                break;
            default:
                p_ = in;
                builder_.Done(out);
                return i;
            }
            in = payload + kPlainWidths[tag];
        }
        p_ = in;
        builder_.Done(out);
        return i;
    }
    // Any value, checked against the end of the input, into the packed row: texts
    // as they are, the types without a packed tag of their own in their codec form.
    void PackValue() {
        using namespace packed;
        if (PeekTag() == kTagString) {
            const std::string_view s = String("a value");
            builder_.Done(PutBytes(builder_.Room(kMaxPlain + s.size()), tagString, s));
            return;
        }
        Variant v;
        Value(v);
        char* out = builder_.Room(kMaxPlain);
        switch (v.VarType()) {
        case varEmpty:
            out = PutTag(out, tagEmpty);
            break;
        case varNull:
            out = PutTag(out, tagNull);
            break;
        case varBoolean:
            out = PutTag(out, VariantAccess::Bits(v) != 0 ? tagTrue : tagFalse);
            break;
        case varInteger:
            out = PutInteger(out, static_cast<std::int32_t>(VariantAccess::Bits(v)));
            break;
        case varInt64:
            out = PutWhole(out, tagInt64, VariantAccess::Bits(v));
            break;
        case varCurrency:
            out = PutWhole(out, tagCurrency, VariantAccess::Bits(v));
            break;
        case varDouble:
            out = PutDouble(out, VariantAccess::Real(v));
            break;
        case varDate:
            out = PutReal(out, tagDate, VariantAccess::Real(v));
            break;
        default: {
            const std::string encoded = EncodeVariant(v);
            out = PutBytes(builder_.Room(kMaxPlain + encoded.size()), tagOther, encoded);
        }
        }
        builder_.Done(out);
    }

    // Any value, into a slot.
    void Value(Variant& slot) {
        std::vector<Variant> one;
        one.reserve(1);
        Value(one);
        slot = std::move(one.front());
    }

private:
    static Variant Decode(std::string_view bytes) {
        try {
            return DecodeVariant(bytes);
        } catch (const EVariantError& e) {
            Malformed(e.Message());
        }
    }

    // Steps over one value (any type), checking only its extent; the codec checks the rest.
    void Skip(int depth) {
        static constexpr int widths[] = {0, 0,  2,  4,  4,  8, 8, 8, -1, -1, -1,
                                         1, -1, -1, -1, -1, 1, 1, 2, 4,  8};
        const auto tag = PeekTag();
        if (tag < std::size(widths) && widths[tag] >= 0) {
            Take(1 + static_cast<std::size_t>(widths[tag]));
        } else if (tag == kTagString) {
            Take(1);
            Take(Read<std::uint32_t>());
        } else {
            SkipComposite(depth);
        }
    }
    void SkipComposite(int depth) {
        const auto tag = Read<std::uint8_t>();
        if (tag == varOleStr) {
            const auto n = Read<std::uint32_t>();
            if (n > Remaining() / 2)
                Malformed("truncated");
            Take(2 * std::size_t{n});
            return;
        }
        if (tag != kTagArray)
            Malformed("unknown type tag");
        if (depth >= 64)
            Malformed("arrays nested too deeply");
        Take(2);
        const auto dims = Read<std::uint8_t>();
        if (dims != 1 && dims != 2)
            Malformed("bad array dimension count");
        std::uint64_t total = 1;
        for (int d = 0; d < dims; ++d) {
            const auto lo = Read<std::int32_t>();
            const auto hi = Read<std::int32_t>();
            const std::int64_t n = std::int64_t{hi} - lo + 1;
            if (n < 0)
                Malformed("bad array bounds");
            total *= static_cast<std::uint64_t>(n);
            if (total > Remaining())
                Malformed("array larger than its data");
        }
        for (std::uint64_t k = 0; k < total; ++k)
            Skip(depth + 1);
    }

public:
    TPackedRows& Arena() {
        if (!arena_)
            arena_ = std::make_shared<TPackedRows>();
        return *arena_;
    }

private:
    const char* p_;
    const char* end_;
    std::size_t budget_;
    std::size_t decoded_;
    std::size_t rows_ = 0;
    bool packed_;
    bool columns_ = false;
    std::shared_ptr<TPackedRows> arena_;
    TPackedRowBuilder builder_;
};

// The fewest bytes a field descriptor and a row of n cells take in the byte form:
// an array header, then for a field a name, three integers, two bytes and the nested
// fields; for a row its header byte and one byte per cell.
constexpr std::size_t kArrayHeaderSize = 12;
constexpr std::size_t kMinFieldSize = kArrayHeaderSize + 5 + 2 + 2 + 2 + 2 + 2 + 1;
constexpr std::size_t MinRowSize(std::size_t n) {
    return kArrayHeaderSize + 2 + n;
}

TFieldDescs ReadFields(Reader& r, int depth);

TFieldDesc ReadField(Reader& r, int depth) {
    r.ExpectArray(7, "a field descriptor");
    TFieldDesc f;
    f.Name = AnsiString(r.String("a field name"));
    const std::int64_t type = r.Integer("a field type");
    if (type < 0 || type > static_cast<std::int64_t>(ftLastFieldType))
        Malformed("unknown field type " + std::to_string(type));
    f.DataType = static_cast<TFieldType>(type);
    f.Size = r.Int32("a field size");
    f.Precision = r.Int32("a field precision");
    if (f.Size < 0 || f.Size > MaxFieldSize || f.Precision < 0 || f.Precision > MaxFieldPrecision)
        Malformed("field size or precision out of range");
    const std::int64_t attributes = r.Integer("field attributes");
    const std::int64_t flags = r.Integer("provider flags");
    if (attributes < 0 || attributes > 0xFF || flags < 0 || flags > 0xFF)
        Malformed("bad field flags");
    f.Attributes = TFieldAttributes::FromBits(static_cast<std::uint8_t>(attributes));
    f.ProviderFlags = TProviderFlags::FromBits(static_cast<std::uint8_t>(flags));
    if (f.DataType == TFieldType::ftDataSet)
        f.Fields = ReadFields(r, depth + 1);
    else
        r.Empty("nested fields of a plain field");
    return f;
}

TFieldDescs ReadFields(Reader& r, int depth) {
    if (depth > MaxPacketNesting)
        Malformed("nested deeper than " + std::to_string(MaxPacketNesting) + " levels");
    const std::size_t count = r.ArrayHeader("the field list", kMinFieldSize);
    TFieldDescs fields;
    r.Reserve(fields, count);
    for (std::size_t i = 0; i < count; ++i)
        fields.push_back(ReadField(r, depth));
    return fields;
}

TPacketRows ReadRows(Reader& r, const TFieldDescs& fields, int depth);

std::vector<bool> ReadChangedBits(Reader& r, std::size_t n) {
    const std::string_view bits = r.String("the changed columns");
    if (bits.size() != (n + 7) / 8)
        Malformed("changed columns do not match the fields");
    std::vector<bool> changed(n);
    for (std::size_t i = 0; i < n; ++i)
        changed[i] = (static_cast<unsigned char>(bits[i / 8]) >> (i % 8)) & 1;
    return changed;
}

std::shared_ptr<const TUpdateError> ReadError(Reader& r) {
    auto e = std::make_shared<TUpdateError>();
    const std::int64_t kind = r.Integer("an update kind");
    if (kind < 0 || kind > static_cast<std::int64_t>(TUpdateKind::ukDelete))
        Malformed("bad update kind");
    e->UpdateKind = static_cast<TUpdateKind>(kind);
    e->Message = AnsiString(r.String("an error message"));
    e->ErrorCode = r.Int32("an error code");
    e->PreviousError = r.Int32("a previous error code");
    e->Context = AnsiString(r.String("an error context"));
    return e;
}

void ReadCells(Reader& r, const TFieldDescs& fields, const TLevelShape& shape, TPacketRow& row,
               int depth);
void ReadOriginals(Reader& r, const TFieldDescs& fields, const TLevelShape& shape, TPacketRow& row);

// Leaves out the Empty originals after the last other one (keeping one at least,
// which marks the row as carrying originals): an applied row's answer carries
// Empty in every column the server did not set. Returns how many it left out.
std::size_t DropTrailingEmpties(std::vector<Variant>& old) {
    std::size_t held = old.size();
    while (held > 1 && old[held - 1].VarType() == varEmpty)
        --held;
    if (held == old.size())
        return 0;
    const std::size_t dropped = old.size() - held;
    old = std::vector<Variant>(
        std::make_move_iterator(old.begin()),
        std::make_move_iterator(old.begin() + static_cast<std::ptrdiff_t>(held)));
    return dropped;
}

// One row; a flat level reads its cells as one run.
void ReadRow(Reader& r, const TFieldDescs& fields, const TLevelShape& shape, TPacketRow& row,
             int depth) {
    const bool flat = shape.Flat();
    const std::size_t n = fields.size();
    const std::size_t count = r.ArrayHeader("a row");
    const std::int64_t header = r.Integer("a row header");
    if (header < 0 || (header & ~std::int64_t{0x1F}) != 0)
        Malformed("bad row header");
    if (count != RowElementCount(static_cast<int>(header), n))
        Malformed("a row does not match the fields");
    row.Status = static_cast<TUpdateStatus>(header & 0x03);
    // Counted as variants however the row is kept, so both forms take the same input.
    r.Charge(n * sizeof(Variant));
    if (flat && r.ReadsPacked()) {
        row.Packed = r.PackedValues(n);
        row.IsPacked = true;
    } else {
        row.Values.reserve(n);
        if (flat)
            r.Values(row.Values, n);
        else
            ReadCells(r, fields, shape, row, depth);
        if (r.ReadsPacked()) {
            row.Packed = r.PackedValues(row.Values);
            row.IsPacked = true;
            row.Values = {};
        }
    }
    if (header & RowHasId)
        row.RowId = r.Integer("a row id");
    if (header & RowHasOriginals) {
        r.Charge(n * sizeof(Variant) + (n + 63) / 64 * 8); // the originals and their bits
        row.Changed = ReadChangedBits(r, n);
        row.OldValues.reserve(n);
        if (flat)
            r.Values(row.OldValues, n);
        else
            ReadOriginals(r, fields, shape, row);
        r.Refund(DropTrailingEmpties(row.OldValues) * sizeof(Variant));
    }
    if (header & RowHasError)
        row.Error = ReadError(r);
}

// The cells of a row with dataset fields: each run of plain fields between them
// read as one run of values.
void ReadCells(Reader& r, const TFieldDescs& fields, const TLevelShape& shape, TPacketRow& row,
               int depth) {
    for (std::size_t i = 0; i < fields.size();) {
        if (const std::size_t end = shape.RunEnd(i); end > i) {
            r.Values(row.Values, end - i);
            i = end;
            continue;
        }
        row.Values.emplace_back();
        TPacketRows nested = ReadRows(r, fields[i].Fields, depth + 1);
        if (!nested.empty())
            row.Nested.push_back(TNestedRows{static_cast<int>(i), std::move(nested)});
        ++i;
    }
}

void ReadOriginals(Reader& r, const TFieldDescs& fields, const TLevelShape& shape,
                   TPacketRow& row) {
    for (std::size_t i = 0; i < fields.size();) {
        if (const std::size_t end = shape.RunEnd(i); end > i) {
            r.Values(row.OldValues, end - i);
            i = end;
            continue;
        }
        r.Empty("an original dataset cell");
        row.OldValues.emplace_back();
        ++i;
    }
}

packetcolumns::TColumnBlock ReadBlock(Reader& r, const TFieldDescs& fields) {
    if (HasDataSetField(fields))
        Malformed("a column block for a level with dataset fields");
    packetcolumns::TColumnBlock block(r.String("a column block"), fields.size());
    r.CountRows(block.Rows());
    r.Charge(block.Rows() * packetcolumns::DecodedRowSize(fields.size()));
    return block;
}

// The rows of a level written as a column block.
TPacketRows ReadColumnBlock(Reader& r, const TFieldDescs& fields) {
    const packetcolumns::TColumnBlock block = ReadBlock(r, fields);
    TPacketRows rows(block.Rows());
    if (r.ReadsPacked())
        block.ToPacked(r.Arena(), rows);
    else
        block.ToVariants(rows);
    return rows;
}

// The top level's rows; read packed, a column block gives the packet's
// PackedPlainRows.
void ReadTopRows(Reader& r, const TFieldDescs& fields, TDataPacket& packet) {
    if (r.ReadsPacked() && r.AllowsColumns() && r.PeekTag() == kTagString)
        ReadBlock(r, fields).ToPacked(r.Arena(), packet.PackedPlainRows);
    else
        packet.Rows = ReadRows(r, fields, 0);
}

TPacketRows ReadRows(Reader& r, const TFieldDescs& fields, int depth) {
    if (depth > MaxPacketNesting)
        Malformed("nested deeper than " + std::to_string(MaxPacketNesting) + " levels");
    if (r.AllowsColumns() && r.PeekTag() == kTagString)
        return ReadColumnBlock(r, fields);
    const std::size_t count = r.ArrayHeader("the row list", MinRowSize(fields.size()));
    TPacketRows rows;
    r.Reserve(rows, count);
    const TLevelShape shape(fields);
    for (std::size_t i = 0; i < count; ++i) {
        r.CountRow();
        ReadRow(r, fields, shape, rows.emplace_back(), depth);
    }
    return rows;
}

} // namespace

void EncodeDataPacket(const TDataPacket& packet, const TFieldDescs& rowFields, std::string& out) {
    const std::size_t start = out.size();
    {
        Writer w(out, EstimatedSize(packet, rowFields));
        w.ArrayHeader(4);
        w.Int32(PacketFormat);
        w.ArrayHeader(2 * packet.Properties.size());
        for (const auto& [name, value] : packet.Properties) {
            w.String(name);
            w.Value(value);
        }
        if (packet.Fields.empty()) {
            w.Tag(varEmpty);
            WriteTopRows(w, rowFields, packet);
        } else {
            WriteFields(w, packet.Fields, 0);
            WriteTopRows(w, packet.Fields, packet);
        }
        w.Finish();
        // The format follows the array header and its own type byte.
        if (w.WroteColumns())
            StoreLE(out.data() + start + kArrayHeaderSize + 1, PacketFormatColumns);
    }
}

void EncodeDataPacket(const TDataPacket& packet, std::string& out) {
    EncodeDataPacket(packet, {}, out);
}

std::string EncodeDataPacket(const TDataPacket& packet) {
    std::string out;
    EncodeDataPacket(packet, out);
    return out;
}

TDataPacket DecodeDataPacket(std::string_view bytes, const TFieldDescs& rowFields,
                             TPacketRowsForm form) {
    Reader r(bytes, form);
    r.ExpectArray(4, "the packet");
    const std::int64_t format = r.Integer("the packet format");
    if (format != PacketFormat && format != PacketFormatColumns)
        Malformed("unknown packet format");
    r.AllowColumns(format == PacketFormatColumns);
    TDataPacket packet;
    const std::size_t props = r.ArrayHeader("the packet properties");
    if (props % 2 != 0)
        Malformed("a property without a value");
    for (std::size_t i = 0; i < props; i += 2) {
        AnsiString name(r.String("a property name"));
        r.Value(packet.Properties[std::move(name)]);
    }
    if (r.PeekTag() == varEmpty) {
        r.Empty("the field list");
        ReadTopRows(r, rowFields, packet);
    } else {
        packet.Fields = ReadFields(r, 0);
        ReadTopRows(r, packet.Fields, packet);
    }
    if (!r.AtEnd())
        Malformed("bytes after the packet");
    packet.PackedRows = r.TakeArena();
    return packet;
}

TDataPacket DecodeDataPacket(std::string_view bytes) {
    return DecodeDataPacket(bytes, {});
}

Variant DataPacketToVariant(const TDataPacket& packet) {
    return DecodeVariant(EncodeDataPacket(packet));
}

TDataPacket DataPacketFromVariant(const Variant& v0, const TFieldDescs& rowFields,
                                  TPacketRowsForm form) {
    const Variant& v = VarDeref(v0);
    if (v.VarType() == varString)
        return DecodeDataPacket(VariantAccess::Str(v), rowFields, form);
    if (!VarIsArray(v))
        Malformed("neither an array nor the encoded bytes");
    return DecodeDataPacket(EncodeVariant(v), rowFields, form);
}

TDataPacket DataPacketFromVariant(const Variant& v) {
    return DataPacketFromVariant(v, {});
}

// --- Printing ---

namespace {

void PrintRows(const TFieldDescs& fields, const TPacketRows& rows, int indent, std::ostream& os) {
    static const char* statuses[] = {"unmodified", "modified", "inserted", "deleted"};
    for (const TPacketRow& row : rows) {
        os << std::string(static_cast<std::size_t>(indent), ' ') << "["
           << statuses[static_cast<int>(row.Status) & 3];
        if (row.RowId != 0)
            os << " #" << row.RowId;
        os << "]";
        const std::vector<Variant> values = row.AllValues();
        for (std::size_t i = 0; i < values.size(); ++i) {
            os << " " << (i < fields.size() ? fields[i].Name : "?") << "="
               << VarToDebugString(values[i]);
            if (row.IsChanged(i))
                os << " (was " << VarToDebugString(row.OldValue(i)) << ")";
        }
        if (row.Error)
            os << " ERROR " << row.Error->ErrorCode << " '" << row.Error->Message << "'";
        os << "\n";
        for (const TNestedRows& d : row.Nested) {
            const bool known = d.Field >= 0 && static_cast<std::size_t>(d.Field) < fields.size();
            PrintRows(known ? fields[static_cast<std::size_t>(d.Field)].Fields : TFieldDescs{},
                      d.Rows, indent + 2, os);
        }
    }
}

} // namespace

void PrintTo(const TDataPacket& packet, std::ostream* os) {
    *os << "packet {";
    for (const TFieldDesc& f : packet.Fields)
        *os << " " << f.Name << ":" << FieldTypeName(f.DataType);
    for (const auto& [name, value] : packet.Properties)
        *os << " " << name << "=" << VarToDebugString(value);
    *os << " }\n";
    PrintRows(packet.Fields, packet.AllRows(), 2, *os);
}

} // namespace kv
