#include "platform/data/DataPacket.h"
#include "platform/automation/AutoObject.h"
#include "platform/data/PacketColumns.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VariantCodec.h"
#include "testing/AllocationMeter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

using namespace kv;
using ::testing::HasSubstr;
using enum TFieldType;

namespace {

TFieldDesc Field(AnsiString name, TFieldType type, int size = 0, TFieldDescs nested = {}) {
    TFieldDesc f;
    f.Name = std::move(name);
    f.DataType = type;
    f.Size = size;
    f.Fields = std::move(nested);
    return f;
}

TPacketRow Row(std::vector<Variant> values) {
    TPacketRow r;
    r.Values = std::move(values);
    return r;
}

// Header -> lines -> serial numbers, with a column of every value kind at the top.
TDataPacket ThreeLevelPacket() {
    TDataPacket p;
    TFieldDescs serials{Field("MB004", ftString, 255), Field("CHECKED", ftString, 1),
                        Field("NOTE", ftWideString, 10)};
    TFieldDescs lines{Field("TJ003", ftString, 4), Field("TJ007", ftFloat),
                      Field("qryFoot", ftDataSet, 0, serials)};
    p.Fields = {Field("TI001", ftString, 4), Field("TI002", ftString, 11),
                Field("FLAG", ftInteger),    Field("TI007", ftFloat),
                Field("SMALL", ftSmallint),  Field("WORD", ftWord),
                Field("BIG", ftLargeint),    Field("OK", ftBoolean),
                Field("PRICE", ftCurrency),  Field("TI014", ftDateTime),
                Field("BLOB", ftBlob),       Field("qryBody", ftDataSet, 0, lines)};
    p.Fields[0].Attributes = TFieldAttribute::faRequired | TFieldAttribute::faReadonly;
    p.Fields[0].ProviderFlags = TProviderFlag::pfInKey | TProviderFlag::pfInWhere;
    p.Fields[2].Attributes = TFieldAttribute::faHiddenCol;
    p.Fields[8].Precision = 18;

    TPacketRow head = Row({"R1", "20240001", 7, 6.5, std::int16_t{-3}, std::uint16_t{65535},
                           std::int64_t{1} << 40, true, Currency{12345}, VarFromDateTime(45000.25),
                           AnsiString("\0\xff\x01", 3), Variant()});
    TPacketRow line1 = Row({"0001", 2.0, Variant()});
    line1.Detail(2) = {Row({"SN-1", "Y", u"\u4e2d\u6587"}), Row({"SN-2", "N", Null()})};
    TPacketRow line2 = Row({"0002", Null(), Variant()});
    head.Detail(11) = {line1, line2};
    p.Rows.push_back(head);
    p.Rows.push_back(Row({"R1", "20240002", Null(), 0.0, Null(), Null(), Null(), false, Null(),
                          Null(), AnsiString(), Variant()}));
    p.Properties[PacketPropMore] = true;
    return p;
}

// A delta: a modified header carrying an inserted line and a deleted line.
TDataPacket Delta() {
    TDataPacket p;
    p.Fields = {Field("K", ftString, 4), Field("QTY", ftFloat),
                Field("LINES", ftDataSet, 0, {Field("NO", ftString, 4)})};
    TPacketRow head = Row({"K1", 5.0, Variant()});
    head.Status = TUpdateStatus::usModified;
    head.RowId = 11;
    head.OldValues = {"K1", 4.0, Variant()};
    head.Changed = {false, true, false};
    TPacketRow added = Row({"0003"});
    added.Status = TUpdateStatus::usInserted;
    added.RowId = 12;
    TPacketRow removed = Row({"0001"});
    removed.Status = TUpdateStatus::usDeleted;
    removed.RowId = 13;
    head.Detail(2) = {added, removed};
    p.Rows.push_back(head);
    return p;
}

AnsiString DecodeError(std::string_view bytes) {
    try {
        DecodeDataPacket(bytes);
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return "(decoded)";
}

// The header of a one-dimensional, 0-based array of `count` variants.
std::string ArrayHeaderBytes(std::size_t count) {
    const auto high = static_cast<std::uint32_t>(count - 1);
    std::string out("\x80\x0c\x00\x01\x00\x00\x00\x00", 8);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((high >> (8 * i)) & 0xFF);
    return out;
}

// Fields nested `levels` deep: a dataset field over a dataset field ... over one text.
Variant NestedFields(int levels) {
    Variant fields = VarArrayOf({VarArrayOf({"X", std::uint8_t{1}, 1, 0, 0, 0, Variant()})});
    for (int i = 0; i < levels; ++i)
        fields = VarArrayOf(
            {VarArrayOf({"N", static_cast<std::uint8_t>(ftDataSet), 0, 0, 0, 0, fields})});
    return fields;
}

// A packet with one field of the given type, size and precision, and no rows.
std::string PacketWithField(TFieldType type, std::int64_t size, std::int64_t precision) {
    const Variant field =
        VarArrayOf({"F", static_cast<std::uint8_t>(type), size, precision, 0, 0, Variant()});
    return EncodeVariant(
        VarArrayOf({PacketFormat, VarArrayOf({}), VarArrayOf({field}), VarArrayOf({})}));
}

} // namespace

TEST(DataPacket, RoundTripsThreeLevelsInBothForms) {
    const TDataPacket p = ThreeLevelPacket();
    const std::string bytes = EncodeDataPacket(p);
    EXPECT_EQ(DecodeDataPacket(bytes), p);
    EXPECT_EQ(DataPacketFromVariant(DataPacketToVariant(p)), p);
    EXPECT_EQ(DataPacketFromVariant(Variant(bytes)), p);

    // Spot checks that equality is not vacuous.
    const TDataPacket back = DecodeDataPacket(bytes);
    const TPacketRows& serials = *back.Rows[0].FindDetail(11)->at(0).FindDetail(2);
    ASSERT_EQ(serials.size(), 2u);
    EXPECT_EQ(VarToWideStr(serials[0].Values[2]), u"\u4e2d\u6587");
    EXPECT_EQ(VarType(back.Rows[0].Values[4]), varSmallint);
    EXPECT_EQ(VarType(back.Rows[0].Values[9]), varDate);
    EXPECT_EQ(VarToStr(back.Rows[0].Values[10]), AnsiString("\0\xff\x01", 3));
    EXPECT_EQ(back.Rows[1].FindDetail(11), nullptr);
    EXPECT_TRUE(back.Fields[0].ProviderFlags.Contains(TProviderFlag::pfInKey));
    EXPECT_EQ(back.Fields[11].Fields[2].Fields[2].DataType, ftWideString);
    EXPECT_TRUE(VarToBool(back.Property(PacketPropMore)));
}

TEST(DataPacket, APacketWithoutMetadataIsReadAgainstTheSelectionsFields) {
    TDataPacket p = ThreeLevelPacket();
    const TFieldDescs fields = std::exchange(p.Fields, {});
    std::string bytes;
    EncodeDataPacket(p, fields, bytes);
    EXPECT_LT(bytes.size(), EncodeDataPacket(ThreeLevelPacket()).size());
    EXPECT_EQ(DecodeDataPacket(bytes, fields), p);
    EXPECT_EQ(DataPacketFromVariant(Variant(bytes), fields), p);
    // Without the fields the rows cannot be read (nor written).
    EXPECT_THAT(DecodeError(bytes), HasSubstr("does not match"));
    EXPECT_THROW(EncodeDataPacket(p), EDatabaseError);
    // A packet with its own metadata ignores the fields handed in.
    EXPECT_EQ(DecodeDataPacket(EncodeDataPacket(ThreeLevelPacket()), Delta().Fields),
              ThreeLevelPacket());
}

// A level of plain columns: every fixed-size kind at its extremes, Null and Empty
// cells, and a text or a single among them, so that runs of plain cells are broken.
TDataPacket FlatPacket(int rows) {
    TDataPacket p;
    p.Fields = {Field("S", ftSmallint), Field("I", ftInteger),  Field("W", ftWord),
                Field("L", ftLargeint), Field("F", ftFloat),    Field("C", ftCurrency),
                Field("B", ftBoolean),  Field("D", ftDateTime), Field("T", ftString, 8),
                Field("X", ftFloat)};
    for (int r = 0; r < rows; ++r) {
        TPacketRow row = Row({std::int16_t(r % 2 ? -32768 : 32767), r % 3 ? -r - 1 : r,
                              std::uint16_t(65535 - r), std::int64_t{-1} << (r % 64), r * -0.5,
                              Currency{-r}, r % 2 == 0, VarFromDateTime(45000.0 + r),
                              r % 4 ? Variant(AnsiString("t") + std::to_string(r)) : Null(),
                              r % 5 ? Variant(static_cast<float>(r) / 4) : Variant()});
        if (r % 7 == 3)
            row.Values[1] = Null();
        if (r % 6 == 1) {
            row.Status = TUpdateStatus::usModified;
            row.RowId = r + 100;
            row.OldValues = row.Values;
            row.OldValues[0] = std::int8_t{-8};
            row.OldValues[2] = std::uint8_t{200};
            row.OldValues[3] = std::uint32_t{4000000000u};
            row.Changed = std::vector<bool>(p.Fields.size(), false);
            row.Changed[0] = true;
        }
        p.Rows.push_back(std::move(row));
    }
    return p;
}

TEST(DataPacket, PlainColumnsReadBackWithTheirTypesAndSigns) {
    // Enough rows for long runs, and the last rows within the final bytes of the
    // input, which are read value by value.
    const TDataPacket p = FlatPacket(40);
    const std::string bytes = EncodeDataPacket(p);
    EXPECT_EQ(DecodeDataPacket(bytes), p);
    // The bytes are the codec's encoding: the codec reads them with their widths.
    EXPECT_EQ(DataPacketFromVariant(DecodeVariant(bytes)), p);

    const TDataPacket back = DecodeDataPacket(bytes);
    EXPECT_EQ(VarType(back.Rows[1].Values[0]), varSmallint);
    EXPECT_EQ(VarToInt(back.Rows[1].Values[0]), -32768);
    EXPECT_EQ(VarToInt(back.Rows[1].Values[1]), -2);
    EXPECT_EQ(VarToInt(back.Rows[1].OldValue(0)), -8);
    EXPECT_EQ(VarToInt64(back.Rows[1].OldValue(3)), 4000000000);
    EXPECT_EQ(VarToInt(back.Rows[39].Values[2]), 65535 - 39);
    EXPECT_EQ(VarToInt64(back.Rows[39].Values[3]), std::int64_t{-1} << 39);
    EXPECT_TRUE(VarIsNull(back.Rows[3].Values[1]));
}

TEST(DataPacket, DamagedPlainCellsRaiseButNeverReadBeyondTheInput) {
    const std::string good = EncodeDataPacket(FlatPacket(3));
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_THAT(DecodeError(std::string_view(good).substr(0, n)), HasSubstr("Malformed"))
            << "prefix " << n;
    // Any byte set to an unknown tag, a Boolean's payload out of range or a large
    // count: the packet reads or raises (the sanitizer build checks every access).
    std::size_t refused = 0;
    for (std::size_t i = 0; i < good.size(); ++i)
        for (unsigned char value : {0x02, 0x3f, 0x40, 0x80, 0xff}) {
            std::string damaged = good;
            damaged[i] = static_cast<char>(value);
            refused += DecodeError(damaged) != "(decoded)";
        }
    EXPECT_GT(refused, good.size());

    // A Boolean cell of 2 in the middle of a run of plain cells.
    TDataPacket p = FlatPacket(3);
    p.Rows[1].Values[6] = std::uint8_t{0xAB};
    std::string bytes = EncodeDataPacket(p);
    const std::size_t at = bytes.find(std::string_view("\x11\xAB", 2)); // a Byte of 0xAB
    ASSERT_NE(at, std::string::npos);
    bytes[at] = static_cast<char>(varBoolean);
    bytes[at + 1] = 2;
    EXPECT_THAT(DecodeError(bytes), HasSubstr("bad Boolean"));
}

TEST(DataPacket, ByteFormIsTheCodecEncodingOfTheVariantForm) {
    const TDataPacket p = ThreeLevelPacket();
    EXPECT_EQ(EncodeVariant(DataPacketToVariant(p)), EncodeDataPacket(p));
}

TEST(DataPacket, EqualityIsStrictAboutValueTypes) {
    TDataPacket a = ThreeLevelPacket();
    TDataPacket b = a;
    b.Rows[0].Values[2] = 7.0; // Integer 7 -> Double 7
    EXPECT_NE(a, b);
    b = a;
    b.Rows[0].Detail(11)[0].Detail(2)[1].Values[1] = "Y";
    EXPECT_NE(a, b);
    b = a;
    b.Rows[1].Detail(11); // an empty entry is no change
    EXPECT_EQ(a, b);
}

TEST(DataPacket, DeltaCarriesStatusOriginalsIdsAndErrors) {
    TDataPacket delta = Delta();
    auto error = std::make_shared<TUpdateError>();
    error->UpdateKind = TUpdateKind::ukInsert;
    error->Message = "Duplicate key";
    error->ErrorCode = 19;
    error->PreviousError = 7;
    error->Context = "LINES";
    delta.Rows[0].Detail(2)[0].Error = error;
    delta.Properties[PacketPropRolledBack] = false;

    const TDataPacket back = DecodeDataPacket(EncodeDataPacket(delta));
    ASSERT_EQ(back, delta);
    const TPacketRow& head = back.Rows[0];
    EXPECT_EQ(head.Status, TUpdateStatus::usModified);
    EXPECT_EQ(head.RowId, 11);
    EXPECT_TRUE(head.IsChanged(1));
    EXPECT_FALSE(head.IsChanged(0));
    EXPECT_EQ(VarToDouble(head.OldValue(1)), 4.0);
    const TPacketRows& lines = *head.FindDetail(2);
    EXPECT_EQ(lines[0].Status, TUpdateStatus::usInserted);
    EXPECT_EQ(lines[1].Status, TUpdateStatus::usDeleted);
    EXPECT_EQ(VarToStr(lines[1].OldValue(0)), "0001"); // no originals: the values themselves
    ASSERT_TRUE(lines[0].Error);
    EXPECT_EQ(*lines[0].Error, *error);
    EXPECT_FALSE(lines[1].Error);
    EXPECT_EQ(back.ErrorCount(), 1u);
}

// Plain cells before, between and after dataset fields are read as runs; each keeps
// its place, in the values and in the originals, and a cut anywhere is refused.
TEST(DataPacket, CellsAroundDataSetFieldsKeepTheirPlaces) {
    TDataPacket delta;
    const TFieldDescs lines{Field("NO", ftString, 4), Field("QTY", ftFloat)};
    delta.Fields = {Field("K", ftString, 4),
                    Field("QTY", ftFloat),
                    Field("BODY", ftDataSet, 0, lines),
                    Field("N", ftInteger),
                    Field("NOTE", ftString, 20),
                    Field("FOOT", ftDataSet, 0, lines),
                    Field("WIDE", ftWideString, 4)};
    TPacketRow head = Row({"K1", 5.0, Variant(), 7, "new", Variant(), u"\u4e2d"});
    head.Status = TUpdateStatus::usModified;
    head.RowId = 3;
    head.OldValues = {"K1", 4.0, Variant(), Null(), "old", Variant(), Variant()};
    head.Changed = {false, true, false, true, true, false, true};
    TPacketRow line = Row({"0001", 2.5});
    line.Status = TUpdateStatus::usInserted;
    head.Detail(2) = {line};
    head.Detail(5) = {Row({"0009", Null()})};
    delta.Rows = {head, Row({"K2", Null(), Variant(), -1, AnsiString(), Variant(), Null()})};

    const std::string bytes = EncodeDataPacket(delta);
    EXPECT_EQ(DecodeDataPacket(bytes), delta);
    const TDataPacket packed = DecodeDataPacket(bytes, {}, TPacketRowsForm::Packed);
    ASSERT_EQ(packed.Rows.size(), 2u);
    EXPECT_EQ(packed.Rows[0].AllValues(), head.Values);
    for (std::size_t i = 0; i < head.OldValues.size(); ++i)
        EXPECT_EQ(packed.Rows[0].OldValue(i), head.OldValues[i]) << i;
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THAT(DecodeError(std::string_view(bytes).substr(0, n)), HasSubstr("Malformed"))
            << "prefix " << n;
}

// The cells and originals of a row with a dataset field, written as runs between
// it, are the documented layout byte for byte: texts short enough to go with the
// run, and a long one at its end that does not.
TEST(DataPacket, ARowAroundADataSetFieldIsWrittenInTheDocumentedLayout) {
    const AnsiString remark(40, 'r');
    TDataPacket delta;
    delta.Fields = {Field("K", ftString, 4),
                    Field("BODY", ftDataSet, 0, {Field("NO", ftString, 4)}), Field("N", ftInteger),
                    Field("Q", ftFloat), Field("R", ftString, 40)};
    TPacketRow head = Row({"K1", Variant(), 7, Variant(), remark});
    head.Status = TUpdateStatus::usModified;
    head.RowId = 3;
    head.OldValues = {"K0", Variant(), Null(), 1.5, Variant()};
    head.Changed = {true, false, true, false, true};
    TPacketRow line = Row({"0001"});
    line.Status = TUpdateStatus::usInserted;
    line.RowId = 4;
    head.Detail(1) = {line};
    delta.Rows = {head};

    const auto field = [](const char* name, TFieldType type, int size, const Variant& nested) {
        return VarArrayOf({name, static_cast<std::uint8_t>(type), size, 0, std::uint8_t{0},
                           std::uint8_t{0}, nested});
    };
    const Variant fields =
        VarArrayOf({field("K", ftString, 4, Variant()),
                    field("BODY", ftDataSet, 0, VarArrayOf({field("NO", ftString, 4, Variant())})),
                    field("N", ftInteger, 0, Variant()), field("Q", ftFloat, 0, Variant()),
                    field("R", ftString, 40, Variant())});
    const int modified = static_cast<int>(TUpdateStatus::usModified) | RowHasId | RowHasOriginals;
    const int inserted = static_cast<int>(TUpdateStatus::usInserted) | RowHasId;
    const Variant lines =
        VarArrayOf({VarArrayOf({static_cast<std::uint8_t>(inserted), "0001", std::int64_t{4}})});
    const Variant row =
        VarArrayOf({static_cast<std::uint8_t>(modified), "K1", lines, 7, Variant(), remark,
                    std::int64_t{3}, AnsiString("\x15"), "K0", Variant(), Null(), 1.5, Variant()});
    EXPECT_EQ(EncodeDataPacket(delta),
              EncodeVariant(VarArrayOf({PacketFormat, VarArrayOf({}), fields, VarArrayOf({row})})));
}

// Long runs of Empty cells, texts between them and a long text last read back as
// they were written, and every cut of them is refused (each cut a buffer of its own,
// so that a read past its end is one past the allocation).
TEST(DataPacket, LongRunsOfEmptyCellsAndTextsReadBackAndEveryCutIsRefused) {
    TDataPacket delta;
    std::vector<Variant> values;
    for (int i = 0; i < 30; ++i) {
        delta.Fields.push_back(Field("F" + std::to_string(i), ftString, 40));
        values.push_back(i == 9 || i == 10 ? Variant("x") : Variant());
    }
    values.back() = AnsiString(40, 'r');
    TPacketRow row = Row(values);
    row.Status = TUpdateStatus::usInserted;
    row.RowId = 1;
    delta.Rows = {row, row};

    const std::string bytes = EncodeDataPacket(delta);
    EXPECT_EQ(DecodeDataPacket(bytes), delta);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const auto cut = std::make_unique<char[]>(n);
        std::memcpy(cut.get(), bytes.data(), n);
        EXPECT_THAT(DecodeError(std::string_view(cut.get(), n)), HasSubstr("Malformed"))
            << "prefix " << n;
    }
}

TEST(DataPacket, ReadsTheDocumentedVariantLayout) {
    // One field K, one modified row with id 5 whose K went from 'a' to 'b'.
    const Variant field = VarArrayOf({"K", std::uint8_t{1}, 4, 0, 0, 4, Variant()});
    const Variant row =
        VarArrayOf({int{static_cast<int>(TUpdateStatus::usModified) | RowHasId | RowHasOriginals},
                    "b", std::int64_t{5}, AnsiString("\x01"), "a"});
    const Variant packet = VarArrayOf(
        {PacketFormat, VarArrayOf({"MORE", false}), VarArrayOf({field}), VarArrayOf({row})});
    const TDataPacket p = DataPacketFromVariant(packet);
    ASSERT_EQ(p.Fields.size(), 1u);
    EXPECT_EQ(p.Fields[0].DataType, ftString);
    EXPECT_EQ(p.Fields[0].ProviderFlags, TProviderFlags(TProviderFlag::pfInKey));
    ASSERT_EQ(p.Rows.size(), 1u);
    EXPECT_EQ(p.Rows[0].RowId, 5);
    EXPECT_EQ(VarToStr(p.Rows[0].Values[0]), "b");
    EXPECT_EQ(VarToStr(p.Rows[0].OldValue(0)), "a");
    EXPECT_TRUE(p.Rows[0].IsChanged(0));
    EXPECT_FALSE(VarToBool(p.Property("MORE")));
}

TEST(DataPacket, RejectsMalformedBytes) {
    const std::string good = EncodeDataPacket(Delta());
    // Every proper prefix is truncated; one byte more is left over.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_THAT(DecodeError(std::string_view(good).substr(0, n)), HasSubstr("Malformed"))
            << "prefix " << n;
    EXPECT_THAT(DecodeError(good + '\0'), HasSubstr("bytes after"));

    const Variant field = VarArrayOf({"K", std::uint8_t{1}, 4, 0, 0, 0, Variant()});
    const auto packetOf = [&](Variant fields, Variant rows) {
        return EncodeVariant(VarArrayOf({PacketFormat, VarArrayOf({}), fields, rows}));
    };
    const auto nestedFields = [](int levels) {
        Variant fields = VarArrayOf({VarArrayOf({"X", std::uint8_t{1}, 1, 0, 0, 0, Variant()})});
        for (int i = 0; i < levels; ++i)
            fields = VarArrayOf(
                {VarArrayOf({"N", static_cast<std::uint8_t>(ftDataSet), 0, 0, 0, 0, fields})});
        return fields;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"not a packet", EncodeVariant(Variant(5)), "is no array"},
        {"wrong format",
         EncodeVariant(VarArrayOf({1, VarArrayOf({}), VarArrayOf({}), VarArrayOf({})})), "format"},
        {"row lacks a cell", packetOf(VarArrayOf({field}), VarArrayOf({VarArrayOf({0})})),
         "does not match"},
        {"bad header bits", packetOf(VarArrayOf({field}), VarArrayOf({VarArrayOf({0x40, "a"})})),
         "row header"},
        {"unknown field type",
         packetOf(VarArrayOf({VarArrayOf({"K", 99, 4, 0, 0, 0, Variant()})}), VarArrayOf({})),
         "field type"},
        {"plain field with nested fields",
         packetOf(VarArrayOf({VarArrayOf({"K", 1, 4, 0, 0, 0, VarArrayOf({})})}), VarArrayOf({})),
         "not empty"},
        {"dataset cell that is no rows array",
         packetOf(nestedFields(1), VarArrayOf({VarArrayOf({0, "x"})})), "is no array"},
        {"changed bitmap of the wrong size",
         packetOf(VarArrayOf({field}),
                  VarArrayOf({VarArrayOf({RowHasOriginals | 1, "b", "", "a"})})),
         "changed columns"},
        {"too deep", packetOf(nestedFields(MaxPacketNesting + 1), VarArrayOf({})), "deeper"},
        {"two-dimensional rows", packetOf(VarArrayOf({}), VarArrayCreate({0, 0, 0, 0})),
         "one-dimensional"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(DecodeError(c.bytes), HasSubstr(c.message)) << c.what;
    // The deepest allowed nesting still reads.
    EXPECT_EQ(DecodeError(packetOf(nestedFields(MaxPacketNesting), VarArrayOf({}))), "(decoded)");
    EXPECT_THROW(DataPacketFromVariant(Variant(3)), EDatabaseError);
}

namespace {

// Packs every row of `rows` (nested rows included) into `arena`, as a provider
// reads rows packed: the rows keep only their packed values.
void PackRows(TPacketRows& rows, TPackedRows& arena) {
    for (TPacketRow& row : rows) {
        row.Packed = arena.Add(row.Values);
        row.IsPacked = true;
        row.Values.clear();
        for (TNestedRows& nested : row.Nested)
            PackRows(nested.Rows, arena);
    }
}

TDataPacket Packed(TDataPacket p) {
    auto arena = std::make_shared<TPackedRows>();
    PackRows(p.Rows, *arena);
    p.PackedRows = std::move(arena);
    return p;
}

} // namespace

TEST(DataPacket, RowsPackedAsAProviderReadsThemEncodeAsTheirValuesDo) {
    // Every field kind, with plain runs on both sides of a dataset field; texts
    // around the short form's limit and far longer than the room asked for a row.
    const TFieldDescs lines{Field("NO", ftString, 300), Field("QTY", ftFloat)};
    TDataPacket base;
    base.Fields = {Field("S", ftString, 255),
                   Field("W", ftWideString, 10),
                   Field("I", ftInteger),
                   Field("SM", ftSmallint),
                   Field("WD", ftWord),
                   Field("B", ftBoolean),
                   Field("F", ftFloat),
                   Field("C", ftCurrency),
                   Field("D", ftDateTime),
                   Field("L", ftLargeint),
                   Field("LINES", ftDataSet, 0, lines),
                   Field("BL", ftBlob),
                   Field("M", ftMemo)};
    const AnsiString text127(127, 'a'), text128(128, 'b'), longText(70000, 'c');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Variant null = Null();
    struct Case {
        const char* what;
        std::vector<Variant> values;
    } cases[] = {
        {"every kind",
         {"R1", u"\u4e2d\u6587", 7, std::int16_t{-3}, std::uint16_t{65535}, true, 6.5,
          Currency{-12345}, VarFromDateTime(45000.25), std::int64_t{1} << 40, Variant(),
          AnsiString("\0\xff\x01", 3), AnsiString("memo")}},
        {"Nulls",
         {null, null, null, null, null, null, null, null, null, null, Variant(), null, null}},
        {"Empties", std::vector<Variant>(13)},
        {"long texts and extremes",
         {text127, WideString(200, u'x'), INT32_MIN, std::int16_t{-32768}, std::uint16_t{0}, false,
          -0.0, Currency{INT64_MIN}, VarFromDateTime(nan), INT64_MAX, Variant(), longText,
          text128}},
        {"whole and other doubles, empty texts",
         {AnsiString(), WideString(), INT32_MAX, std::int16_t{0}, std::uint16_t{1}, true,
          2147483648.0, Currency{0}, VarFromDateTime(0.0), std::int64_t{-1}, Variant(),
          AnsiString(), longText}},
        {"types no field gives",
         {std::int8_t{-8}, std::uint8_t{200}, std::uint32_t{4000000000u}, 1.5f,
          std::uint64_t{1} << 40, VarArrayOf({1, "x"}), nan, 7.0, -1e300, Currency{1}, Variant(),
          text128, Null()}},
    };
    for (const Case& c : cases) {
        TDataPacket p = base;
        TPacketRow& row = p.Rows.emplace_back(Row(c.values));
        row.Detail(10) = {Row({"0001", 2.0}), Row({longText.substr(0, 300), null}),
                          Row({Variant(), Variant()})};
        p.Rows.push_back(Row(c.values));
        const std::string bytes = EncodeDataPacket(p);
        EXPECT_EQ(EncodeDataPacket(Packed(p)), bytes) << c.what;
    }
}

TEST(DataPacket, RefusesToEncodeRowsThatDisagreeWithTheFields) {
    std::string out;
    TDataPacket p = Delta();
    p.Rows[0].Values.pop_back();
    EXPECT_THROW(EncodeDataPacket(p), EDatabaseError);

    p = Delta();
    p.Rows[0].Detail(1).push_back(Row({"x"})); // QTY is no dataset field
    EXPECT_THROW(EncodeDataPacket(p), EDatabaseError);

    // Rows read packed with a value too few or too many, at the top or nested.
    TPackedRows arena;
    for (const std::vector<Variant>& values :
         {std::vector<Variant>{"K1", 5.0}, std::vector<Variant>{"K1", 5.0, Variant(), 1}}) {
        p = Delta();
        p.Rows[0] = TPacketRow();
        p.Rows[0].Packed = arena.Add(values);
        p.Rows[0].IsPacked = true;
        out = "keep";
        EXPECT_THROW(EncodeDataPacket(p, out), EDatabaseError);
        EXPECT_EQ(out, "keep");
    }
    p = Delta();
    TPacketRow& line = p.Rows[0].Detail(2)[0];
    line.Packed = arena.Add(std::vector<Variant>{});
    line.IsPacked = true;
    EXPECT_THROW(EncodeDataPacket(p), EDatabaseError);

    p = Delta();
    p.Rows[0].Values[1] = Variant(std::make_shared<TAutoObject>());
    out = "keep";
    EXPECT_THROW(EncodeDataPacket(p, out), EVariantError);
    EXPECT_EQ(out, "keep");
}

TEST(DataPacket, RowCountsClaimingTheWholeInputCostMemoryInProportionToTheInput) {
    // Every nesting level's row list claims as many rows as the bytes after its
    // header could hold (one byte each, or the fewest a row of one cell takes); each
    // level's first row opens the next level, the innermost list holds nothing.
    constexpr std::size_t size = 64 * 1024;
    constexpr std::size_t minRowBytes = 12 + 2 + 1;
    for (const std::size_t perRow : {std::size_t{1}, minRowBytes}) {
        std::string bytes = ArrayHeaderBytes(4) + EncodeVariant(PacketFormat) +
                            EncodeVariant(VarArrayOf({})) +
                            EncodeVariant(NestedFields(MaxPacketNesting));
        for (int level = 0; level < MaxPacketNesting; ++level) {
            bytes += ArrayHeaderBytes((size - bytes.size() - 12) / perRow);
            bytes += ArrayHeaderBytes(2) + EncodeVariant(std::uint8_t{0});
        }
        bytes += ArrayHeaderBytes((size - bytes.size() - 12) / perRow);
        bytes.resize(size, '\0');

        kvtest::TAllocationMeter meter;
        EXPECT_THAT(DecodeError(bytes), HasSubstr("Malformed"));
        EXPECT_LT(meter.PeakBytes(), static_cast<std::int64_t>(2 * sizeof(Variant) * size))
            << "rows of " << perRow << " bytes";
    }
}

TEST(DataPacket, RowsOfNullsDecodeToAtMost32BytesForEachByte) {
    // 74 text columns, every cell but the first Null: a byte a cell in, a variant a
    // cell out. (The text keeps the rows out of a column block.)
    TDataPacket p;
    for (int i = 0; i < 74; ++i)
        p.Fields.push_back(Field("F" + std::to_string(i), ftString, 20));
    std::vector<Variant> nulls(74, Null());
    nulls[0] = Variant(AnsiString("x"));
    for (int i = 0; i < 4000; ++i)
        p.Rows.push_back(Row(nulls));
    const std::string bytes = EncodeDataPacket(p);
    {
        kvtest::TAllocationMeter meter;
        EXPECT_THAT(DecodeError(bytes), HasSubstr("32 bytes for each byte"));
        // The bound, with the allocator's rounding of each row's block of values.
        EXPECT_LT(meter.PeakBytes(), static_cast<std::int64_t>(DecodedBytesPerByte * bytes.size() +
                                                               DecodedBytesSlack + 16 * 4000));
    }
    // Half of them Null, beside texts: read as before.
    for (TPacketRow& row : p.Rows)
        for (std::size_t i = 0; i < row.Values.size(); i += 2)
            row.Values[i] = Variant(AnsiString("RM-1001"));
    EXPECT_EQ(DecodeDataPacket(EncodeDataPacket(p)).Rows.size(), 4000u);
}

TEST(DataPacket, OriginalsCountAgainstThe32BytesForEachByte) {
    // An applied row's answer: Empty in every column but the one the server set,
    // as values and as originals; 200 columns of it. Read as they come, about 35
    // bytes a byte.
    const auto answer = [](std::size_t set) {
        TDataPacket p;
        for (int i = 0; i < 200; ++i)
            p.Fields.push_back(Field("F" + std::to_string(i), ftString, 20));
        TPacketRow stored;
        stored.Status = TUpdateStatus::usInserted;
        stored.Values.resize(200);
        stored.OldValues.resize(200);
        stored.Changed.assign(200, false);
        stored.Values[set] = Variant(2);
        stored.OldValues[set] = Variant(1);
        stored.Changed[set] = true;
        for (int i = 0; i < 1500; ++i) {
            stored.RowId = i + 1;
            p.Rows.push_back(stored);
        }
        return p;
    };
    for (TPacketRowsForm form : {TPacketRowsForm::Variants, TPacketRowsForm::Packed}) {
        // The column set first, as a document's number is: the Empty originals after
        // it are left out, and the answer reads back whole.
        const TDataPacket early = answer(1);
        const std::string bytes = EncodeDataPacket(early);
        {
            kvtest::TAllocationMeter meter;
            const TDataPacket decoded = DecodeDataPacket(bytes, {}, form);
            EXPECT_LT(meter.PeakBytes(),
                      static_cast<std::int64_t>(DecodedBytesPerByte * bytes.size()));
            EXPECT_EQ(decoded, early);
            EXPECT_EQ(EncodeDataPacket(decoded), bytes);
            EXPECT_EQ(decoded.Rows[0].OldValue(1), Variant(1));
            EXPECT_EQ(decoded.Rows[0].OldValue(199).VarType(), varEmpty);
        }
        // The column set last: every original is held, and counted.
        const std::string late = EncodeDataPacket(answer(199));
        kvtest::TAllocationMeter meter;
        try {
            DecodeDataPacket(late, {}, form);
            ADD_FAILURE() << "decoded";
        } catch (const EDatabaseError& e) {
            EXPECT_THAT(e.Message(), HasSubstr("32 bytes for each byte"));
        }
        // With the allocator's rounding of each row's values, originals and bits.
        EXPECT_LT(meter.PeakBytes(), static_cast<std::int64_t>(DecodedBytesPerByte * late.size() +
                                                               DecodedBytesSlack + 48 * 1500));
    }
}

TEST(DataPacket, FieldSizesAndPrecisionsOutsideTheirRangesAreRefused) {
    struct Case {
        TFieldType type;
        std::int64_t size;
        std::int64_t precision;
        bool accepted;
    } cases[] = {
        {ftString, 255, 0, true},
        {ftFixedChar, MaxFieldSize, 0, true},
        {ftFixedChar, 1342177284, 0, false},
        {ftString, MaxFieldSize + 1, 0, false},
        {ftString, -1, 0, false},
        {ftWideString, -20, 0, false},
        {ftBCD, 4, MaxFieldPrecision, true},
        {ftBCD, 4, MaxFieldPrecision + 1, false},
        {ftBCD, 4, -1, false},
        {ftInteger, 0, 0, true},
    };
    for (const Case& c : cases) {
        const AnsiString error = DecodeError(PacketWithField(c.type, c.size, c.precision));
        if (c.accepted)
            EXPECT_EQ(error, "(decoded)") << FieldTypeName(c.type) << " " << c.size;
        else
            EXPECT_THAT(error, HasSubstr("field size")) << FieldTypeName(c.type) << " " << c.size;
    }
}

// --- Rows read packed ---

namespace {

// The outcome of decoding in one form: the message it raised, or "(decoded)".
AnsiString DecodeError(std::string_view bytes, TPacketRowsForm form) {
    try {
        DecodeDataPacket(bytes, {}, form);
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return "(decoded)";
}

// Numbers at the edges of what the packed form treats apart: whole doubles of the
// Integer range (and just outside it), -0, NaN, infinities, the integer extremes and
// the lengths of their variable-length forms, with Null between them.
TDataPacket NumericExtremes() {
    TDataPacket p;
    p.Fields = {Field("I", ftInteger), Field("F", ftFloat), Field("L", ftLargeint),
                Field("C", ftCurrency), Field("D", ftDateTime)};
    const double doubles[] = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              0.25,
                              2147483647.0,
                              -2147483648.0,
                              2147483648.0,
                              -2147483649.0,
                              1e300,
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::denorm_min()};
    const std::int32_t ints[] = {0,    -1,      63,         64,      -64,        -65,      8191,
                                 8192, 1 << 20, -(1 << 27), 1 << 27, 0x7FFFFFFF, INT32_MIN};
    const std::int64_t bigs[] = {INT64_MIN, INT64_MAX, 0, -1, std::int64_t{1} << 35};
    for (std::size_t r = 0; r < std::size(doubles); ++r) {
        const std::int64_t big = bigs[r % std::size(bigs)];
        TPacketRow row =
            Row({ints[r], doubles[r], big, Currency{big}, VarFromDateTime(doubles[r])});
        if (r % 5 == 4)
            row.Values[r % 3] = Null();
        p.Rows.push_back(std::move(row));
    }
    return p;
}

} // namespace

TEST(DataPacket, RowsReadPackedGiveBackTheSameValues) {
    struct Case {
        const char* what;
        TDataPacket packet;
        bool hasNaN = false; // NaN equals nothing, itself included
    } cases[] = {
        {"numbers at their extremes", NumericExtremes(), true},
        {"every plain kind, texts, originals", FlatPacket(40)},
        {"three levels, wide texts, bytes", ThreeLevelPacket()},
        {"a delta with an error", Delta()},
    };
    cases[3].packet.Rows[0].Detail(2)[0].Error = std::make_shared<TUpdateError>();
    for (const Case& c : cases) {
        const std::string bytes = EncodeDataPacket(c.packet);
        TDataPacket packed;
        {
            const std::string copy = bytes; // the rows must outlive the bytes they came from
            packed = DecodeDataPacket(copy, {}, TPacketRowsForm::Packed);
        }
        ASSERT_TRUE(packed.PackedRows) << c.what;
        const TPacketRows packedRows = packed.AllRows();
        ASSERT_EQ(packedRows.size(), c.packet.Rows.size()) << c.what;
        ASSERT_TRUE(packedRows[0].IsPacked) << c.what;
        EXPECT_TRUE(packedRows[0].Values.empty()) << c.what;
        // Byte for byte (NaN and -0 included), and value for value with the types.
        EXPECT_EQ(EncodeDataPacket(packed), bytes) << c.what;
        if (!c.hasNaN) {
            EXPECT_EQ(packed, c.packet) << c.what;
        }
        const TDataPacket variants = DecodeDataPacket(bytes);
        for (std::size_t r = 0; r < variants.Rows.size(); ++r)
            for (std::size_t i = 0; i < variants.Rows[r].Values.size(); ++i)
                EXPECT_EQ(VarType(packedRows[r].AllValues()[i]),
                          VarType(variants.Rows[r].Values[i]))
                    << c.what << " row " << r << " column " << i;
    }
    // Nested levels are packed too.
    const TDataPacket nested =
        DecodeDataPacket(EncodeDataPacket(ThreeLevelPacket()), {}, TPacketRowsForm::Packed);
    const TPacketRow& serial = nested.Rows[0].FindDetail(11)->at(0).FindDetail(2)->at(0);
    EXPECT_TRUE(serial.IsPacked);
    EXPECT_EQ(VarToWideStr(serial.AllValues()[2]), u"\u4e2d\u6587");
}

TEST(DataPacket, DamagedBytesRaiseAlikeWhenReadPacked) {
    // Whatever the damage, reading packed raises exactly when reading variants does,
    // with the same message (the sanitizer build checks every access).
    for (const TDataPacket& p : {FlatPacket(4), NumericExtremes()}) {
        const std::string good = EncodeDataPacket(p);
        for (std::size_t n = 0; n < good.size(); ++n) {
            const std::string_view prefix = std::string_view(good).substr(0, n);
            ASSERT_THAT(DecodeError(prefix, TPacketRowsForm::Packed), HasSubstr("Malformed"))
                << "prefix " << n;
        }
        for (std::size_t i = 0; i < good.size(); ++i)
            for (unsigned char value : {0x02, 0x0b, 0x3f, 0x40, 0x80, 0xff}) {
                std::string damaged = good;
                damaged[i] = static_cast<char>(value);
                ASSERT_EQ(DecodeError(damaged, TPacketRowsForm::Packed), DecodeError(damaged))
                    << "byte " << i << " set to " << int{value};
            }
    }
}

// --- Column blocks ---

namespace {

std::int32_t PacketFormatOf(const std::string& bytes) {
    std::int32_t format = 0;
    std::memcpy(&format, bytes.data() + 13, sizeof format); // after the array header and tag
    return format;
}

// 70 rows (more than a tile; or `rows`) of every kind a block takes, at its extremes, with
// Nulls scattered through every column and a column of Nulls only (or no Null at
// all, the column of Nulls holding numbers).
TDataPacket EveryBlockKind(bool withNulls = true, int rows = 70) {
    TDataPacket p;
    p.Fields = {Field("SI", ftSmallint), Field("I", ftInteger),   Field("W", ftWord),
                Field("L", ftLargeint),  Field("F", ftFloat),     Field("C", ftCurrency),
                Field("B", ftBoolean),   Field("D", ftDateTime),  Field("SB", ftSmallint),
                Field("BY", ftSmallint), Field("LW", ftLargeint), Field("NONE", ftInteger)};
    for (int r = 0; r < rows; ++r) {
        const bool odd = r % 2 != 0;
        TPacketRow row = Row(
            {std::int16_t(odd ? -32768 : 32767), odd ? INT32_MIN : INT32_MAX,
             std::uint16_t(odd ? 65535 : 0), odd ? INT64_MIN : INT64_MAX, odd ? -0.0 : 1e-300 * r,
             Currency{odd ? INT64_MIN : -r}, odd, VarFromDateTime(45000.5 + r),
             std::int8_t(odd ? -128 : 127), std::uint8_t(255 - r),
             odd ? 4294967295u : static_cast<std::uint32_t>(r), withNulls ? Null() : Variant(r)});
        if (withNulls)
            row.Values[static_cast<std::size_t>(r % 11)] = Null();
        p.Rows.push_back(std::move(row));
    }
    return p;
}

// A flat packet with its rows written as rows arrays, as the row form has always
// written them.
std::string RowFormOf(const TDataPacket& p) {
    TDataPacket noRows = p;
    noRows.Rows.clear();
    Variant form = DecodeVariant(EncodeDataPacket(noRows));
    Variant rows = VarArrayCreate({0, static_cast<int>(p.Rows.size()) - 1});
    for (std::size_t r = 0; r < p.Rows.size(); ++r) {
        Variant row = VarArrayCreate({0, static_cast<int>(p.Fields.size())});
        row.Item(0) = static_cast<std::uint8_t>(p.Rows[r].Status);
        for (std::size_t c = 0; c < p.Fields.size(); ++c)
            row.Item(static_cast<int>(c) + 1) = p.Rows[r].Values[c];
        rows.Item(static_cast<int>(r)) = std::move(row);
    }
    form.Item(3) = std::move(rows);
    return EncodeVariant(form);
}

// A packet of fields `types` whose rows are the block `block`.
std::string BlockPacket(const std::vector<TFieldType>& types, const std::string& block) {
    TDataPacket p;
    for (TFieldType type : types)
        p.Fields.push_back(Field("F", type));
    Variant form = DecodeVariant(EncodeDataPacket(p));
    form.Item(0) = PacketFormatColumns;
    form.Item(3) = AnsiString(block);
    return EncodeVariant(form);
}

template <typename T> std::string Bytes(T v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

} // namespace

TEST(DataPacket, NumericLevelsTravelAsColumnBlocksAndReadBackAlike) {
    TDataPacket nested = ThreeLevelPacket();
    TFieldDescs& lineFields = nested.Fields[11].Fields;
    lineFields = {Field("NO", ftInteger), Field("QTY", ftFloat)};
    TPacketRows& lines = nested.Rows[0].Detail(11);
    lines.clear();
    for (int i = 0; i < 9; ++i)
        lines.push_back(Row({i, i % 3 ? Variant(i * 1.5) : Null()}));
    // The first tile's rows all of one width, the last tile's not.
    TDataPacket lastTileNulls = EveryBlockKind(false);
    lastTileNulls.Rows[66].Values[1] = Null();
    struct Case {
        const char* what;
        TDataPacket packet;
    } cases[] = {
        {"every kind, across tiles", EveryBlockKind()},
        {"numbers at their extremes", NumericExtremes()},
        {"numeric lines under headers with texts", nested},
        {"Nulls in the last tile alone", lastTileNulls},
        {"a block of many tiles", EveryBlockKind(true, 3000)},
    };
    for (const Case& c : cases) {
        const std::string bytes = EncodeDataPacket(c.packet);
        EXPECT_EQ(PacketFormatOf(bytes), PacketFormatColumns) << c.what;
        // Variants and packed rows give the values back with their types and bits
        // (NaN and -0 included: both encode as the same bytes again).
        const TDataPacket variants = DecodeDataPacket(bytes);
        const TDataPacket packed = DecodeDataPacket(bytes, {}, TPacketRowsForm::Packed);
        EXPECT_EQ(EncodeDataPacket(variants), bytes) << c.what;
        EXPECT_EQ(EncodeDataPacket(packed), bytes) << c.what;
        EXPECT_EQ(EncodeDataPacket(DataPacketFromVariant(DecodeVariant(bytes))), bytes) << c.what;
        if (&c != &cases[1]) {
            EXPECT_EQ(variants, c.packet) << c.what;
            EXPECT_EQ(packed, c.packet) << c.what;
        }
    }
    const std::string bytes = EncodeDataPacket(EveryBlockKind());
    EXPECT_LT(bytes.size(), RowFormOf(EveryBlockKind()).size());
    const TDataPacket back = DecodeDataPacket(bytes);
    EXPECT_EQ(VarType(back.Rows[69].Values[9]), varByte);
    EXPECT_EQ(VarToInt(back.Rows[69].Values[9]), 255 - 69);
    EXPECT_EQ(VarType(back.Rows[67].Values[10]), varLongWord);
    EXPECT_EQ(VarToInt64(back.Rows[67].Values[10]), 4294967295);
    EXPECT_TRUE(VarIsNull(back.Rows[66].Values[0]));
}

TEST(DataPacket, LevelsThatDoNotSuitABlockKeepTheRowForm) {
    TDataPacket texts = EveryBlockKind();
    texts.Rows[40].Values[3] = "a text";
    TDataPacket mixedKinds = EveryBlockKind();
    mixedKinds.Rows[65].Values[1] = std::int64_t{5};
    // Found out after the tiles of many rows were written.
    TDataPacket lateMixedKinds = EveryBlockKind(true, 3000);
    lateMixedKinds.Rows[2990].Values[4] = 7;
    TDataPacket empty = EveryBlockKind();
    empty.Rows[3].Values[2] = Variant();
    TDataPacket few = EveryBlockKind();
    few.Rows.resize(packetcolumns::kMinBlockRows - 1);
    TDataPacket changed = EveryBlockKind();
    changed.Rows[68].Status = TUpdateStatus::usInserted;
    TDataPacket narrow;
    narrow.Fields = {Field("I", ftInteger)};
    for (int i = 0; i < 20; ++i)
        narrow.Rows.push_back(Row({i}));
    for (const TDataPacket* p :
         {&texts, &mixedKinds, &lateMixedKinds, &empty, &few, &changed, &narrow}) {
        const std::string bytes = EncodeDataPacket(*p);
        EXPECT_EQ(PacketFormatOf(bytes), PacketFormat);
        EXPECT_EQ(bytes, RowFormOf(*p));
        EXPECT_EQ(DecodeDataPacket(bytes), *p);
    }
}

TEST(DataPacket, APacketOfTheRowFormStillReads) {
    // Numeric rows as the row form wrote them before blocks existed read as the
    // same rows, in both forms; a block in a packet of that format is refused.
    const TDataPacket p = EveryBlockKind();
    const std::string old = RowFormOf(p);
    EXPECT_EQ(PacketFormatOf(old), PacketFormat);
    EXPECT_EQ(DecodeDataPacket(old), p);
    EXPECT_EQ(DecodeDataPacket(old, {}, TPacketRowsForm::Packed), p);

    std::string blockInOldFormat = EncodeDataPacket(p);
    const std::int32_t format = PacketFormat;
    std::memcpy(blockInOldFormat.data() + 13, &format, sizeof format);
    EXPECT_THAT(DecodeError(blockInOldFormat), HasSubstr("is no array"));
}

TEST(DataPacket, DamagedColumnBlocksRaise) {
    using enum TFieldType;
    const std::string twoRows = Bytes(std::uint32_t{2});
    const std::string noNulls = Bytes(std::uint64_t{0});
    const std::string doubles = Bytes(1.5) + Bytes(2.5);
    const std::string good = twoRows + char(varDouble) + noNulls + doubles;
    ASSERT_EQ(DecodeError(BlockPacket({ftFloat}, good)), "(decoded)");
    struct Case {
        const char* what;
        std::vector<TFieldType> fields;
        std::string block;
        const char* message;
    } cases[] = {
        {"a value short", {ftFloat}, good.substr(0, good.size() - 1), "truncated"},
        {"a byte over", {ftFloat}, good + '\0', "bytes after the column block"},
        {"no row count", {ftFloat}, "\x01\x00", "truncated"},
        {"rows the block cannot hold",
         {ftFloat},
         Bytes(std::uint32_t{0xFFFFFFFF}) + char(varDouble) + noNulls + doubles,
         "truncated"},
        {"a text kind", {ftFloat}, twoRows + char(varString) + noNulls + doubles, "column kind"},
        {"a column short of the fields",
         {ftFloat, ftFloat},
         twoRows + char(varDouble) + char(varDouble) + noNulls + doubles,
         "truncated"},
        {"rows narrower than 8 bytes",
         {ftInteger},
         twoRows + char(varInteger) + noNulls + Bytes(std::uint64_t{7}),
         "narrower"},
        {"a Boolean of 2",
         {ftBoolean, ftFloat},
         twoRows + char(varBoolean) + char(varDouble) + noNulls + std::string("\x01\x02", 2) +
             noNulls + doubles,
         "bad Boolean"},
        {"a level with dataset fields", {ftFloat, ftDataSet}, good, "dataset fields"},
    };
    for (const Case& c : cases) {
        const std::string bytes = BlockPacket(c.fields, c.block);
        EXPECT_THAT(DecodeError(bytes), HasSubstr(c.message)) << c.what;
        EXPECT_EQ(DecodeError(bytes, TPacketRowsForm::Packed), DecodeError(bytes)) << c.what;
    }

    // Every prefix and every damaged byte of a packet of blocks: read packed, it
    // raises exactly when read as variants does (the sanitizer build checks every
    // access).
    const std::string bytes = EncodeDataPacket(EveryBlockKind());
    for (std::size_t n = 0; n < bytes.size(); ++n)
        ASSERT_THAT(DecodeError(std::string_view(bytes).substr(0, n), TPacketRowsForm::Packed),
                    HasSubstr("Malformed"))
            << "prefix " << n;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        for (unsigned char value : {0x00, 0x02, 0x0b, 0x7f, 0xff}) {
            std::string damaged = bytes;
            damaged[i] = static_cast<char>(value);
            ASSERT_EQ(DecodeError(damaged, TPacketRowsForm::Packed), DecodeError(damaged))
                << "byte " << i << " set to " << int{value};
        }
}

TEST(DataPacket, RowsReadPackedEncodeAsTheirValuesDo) {
    // Rows read packed from blocks without Nulls, at the top and as nested lines,
    // encode as the rows they were read from.
    TDataPacket nested = ThreeLevelPacket();
    nested.Fields[11].Fields = EveryBlockKind(false).Fields;
    nested.Rows[0].Detail(11) = EveryBlockKind(false).Rows;
    for (const TDataPacket& p : {EveryBlockKind(false), nested}) {
        const std::string bytes = EncodeDataPacket(p);
        ASSERT_EQ(PacketFormatOf(bytes), PacketFormatColumns);
        const TDataPacket packed = DecodeDataPacket(bytes, {}, TPacketRowsForm::Packed);
        EXPECT_EQ(packed, p);
        EXPECT_EQ(EncodeDataPacket(packed), bytes);
    }

    // A packed row as long as its level's fixed-width rows but holding values of
    // other types: the level is written as those values are, as rows.
    const auto value = [](packed::Tag tag, const std::string& payload) {
        return std::string(1, static_cast<char>(tag)) + payload;
    };
    const auto small = [](TVarType type, std::int16_t v) {
        return std::string{static_cast<char>(packed::tagOther), 3, static_cast<char>(type)} +
               Bytes(v);
    };
    TDataPacket base;
    base.Fields = {Field("I", ftInteger), Field("F", ftFloat), Field("S", ftSmallint)};
    for (int r = 0; r < 10; ++r)
        base.Rows.push_back(Row({r, r + 0.5, std::int16_t(-r)}));
    const std::string baseBytes = EncodeDataPacket(base);
    struct Case {
        const char* what;
        std::string row;
        std::int32_t format;
    } cases[] = {
        {"the fixed-width forms",
         value(packed::tagFixedInteger, Bytes(7)) + value(packed::tagDouble, Bytes(2.5)) +
             small(varSmallint, -9),
         PacketFormatColumns},
        {"a Double and an Integer swapped",
         value(packed::tagDouble, Bytes(2.5)) + value(packed::tagFixedInteger, Bytes(7)) +
             small(varSmallint, -9),
         PacketFormat},
        {"a Date for a Double",
         value(packed::tagFixedInteger, Bytes(7)) + value(packed::tagDate, Bytes(2.5)) +
             small(varSmallint, -9),
         PacketFormat},
        {"a Word for a Smallint",
         value(packed::tagFixedInteger, Bytes(7)) + value(packed::tagDouble, Bytes(2.5)) +
             small(varWord, 9),
         PacketFormat},
    };
    for (const Case& c : cases) {
        TDataPacket p = DecodeDataPacket(baseBytes, {}, TPacketRowsForm::Packed);
        ASSERT_EQ(p.PackedPlainRows.size(), 10u);
        ASSERT_EQ(p.PackedPlainRows[3].size(), c.row.size()) << c.what;
        p.PackedPlainRows[3] = c.row;
        TDataPacket asValues;
        asValues.Fields = p.Fields;
        for (const TPacketRow& row : p.AllRows())
            asValues.Rows.push_back(Row(row.AllValues()));
        const std::string bytes = EncodeDataPacket(p);
        EXPECT_EQ(PacketFormatOf(bytes), c.format) << c.what;
        EXPECT_EQ(bytes, EncodeDataPacket(asValues)) << c.what;
        EXPECT_EQ(p, asValues) << c.what;
    }
}

TEST(DataPacket, AColumnBlockDecodesToAtMost32BytesForEachByte) {
    // Eight Boolean columns: the most rows a block of 64 KB can give, a byte a cell
    // in and a variant a cell out. Refused in both forms, within the bound.
    constexpr std::size_t size = 64 * 1024;
    const std::size_t rows = 64 * (size / (8 * (8 + 64)));
    std::string block = Bytes(static_cast<std::uint32_t>(rows)) + std::string(8, char(varBoolean));
    for (std::size_t tile = 0; tile < rows / 64; ++tile)
        for (int c = 0; c < 8; ++c)
            block += std::string(8, '\0') + std::string(64, '\x01');
    const std::string bytes = BlockPacket(std::vector<TFieldType>(8, ftBoolean), block);
    for (TPacketRowsForm form : {TPacketRowsForm::Variants, TPacketRowsForm::Packed}) {
        kvtest::TAllocationMeter meter;
        try {
            DecodeDataPacket(bytes, {}, form);
            ADD_FAILURE() << "decoded";
        } catch (const EDatabaseError& e) {
            EXPECT_THAT(e.Message(), HasSubstr("32 bytes for each byte"));
        }
        EXPECT_LT(meter.PeakBytes(), static_cast<std::int64_t>(DecodedBytesPerByte * bytes.size() +
                                                               DecodedBytesSlack));
    }
    // The encoder writes such narrow rows as row arrays, which read back; a level
    // just wide enough still goes as a block.
    struct Case {
        std::vector<TFieldType> types;
        Variant value;
        std::int32_t format;
    };
    const Case cases[] = {
        {std::vector<TFieldType>(8, ftBoolean), true, PacketFormat},
        {std::vector<TFieldType>(4, ftSmallint), std::int16_t{7}, PacketFormat},
        {std::vector<TFieldType>(2, ftInteger), 7, PacketFormatColumns},
        {{ftFloat}, 7.5, PacketFormatColumns},
    };
    for (const Case& c : cases) {
        TDataPacket p;
        for (TFieldType type : c.types)
            p.Fields.push_back(Field("F", type));
        for (int r = 0; r < 5000; ++r)
            p.Rows.push_back(Row(std::vector<Variant>(c.types.size(), c.value)));
        const std::string encoded = EncodeDataPacket(p);
        EXPECT_EQ(PacketFormatOf(encoded), c.format) << c.types.size() << " columns";
        for (TPacketRowsForm form : {TPacketRowsForm::Variants, TPacketRowsForm::Packed})
            EXPECT_EQ(DecodeDataPacket(encoded, {}, form), p) << c.types.size() << " columns";
    }
}
