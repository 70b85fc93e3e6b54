// The packed form of fetched rows: every value comes back with its type, one at a
// time or whole, and rows stay where they were written.
#include "platform/data/PackedRow.h"
#include "platform/automation/AutoObject.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kv;

namespace {

bool Same(const Variant& a, const Variant& b) {
    if (VarType(a) != VarType(b))
        return false;
    if (VarType(a) == varDouble && std::isnan(VarToDouble(a)))
        return std::isnan(VarToDouble(b));
    if (VarType(a) == varDouble)
        return std::signbit(VarToDouble(a)) == std::signbit(VarToDouble(b)) && a == b;
    return a == b;
}

std::vector<Variant> EveryKind() {
    return {Variant(),
            Null(),
            Variant(true),
            Variant(false),
            Variant(0),
            Variant(-1),
            Variant(std::numeric_limits<std::int32_t>::min()),
            Variant(std::numeric_limits<std::int64_t>::max()),
            Variant(std::int64_t{-5}),
            Variant(0.0),
            Variant(-0.0),
            Variant(3.0),
            Variant(-2147483648.0),
            Variant(2147483648.0),
            Variant(0.1),
            Variant(std::numeric_limits<double>::quiet_NaN()),
            Variant(std::numeric_limits<double>::infinity()),
            VarFromDateTime(45000.5),
            Variant(Currency{-123456789}),
            Variant(AnsiString()),
            Variant(AnsiString("\0x\xff", 3)),
            Variant(AnsiString(127, 'a')),
            Variant(AnsiString(128, 'b')),
            Variant(AnsiString(70000, 'c')),
            Variant(std::int16_t{-3}),
            Variant(std::uint16_t{65535}),
            Variant(std::uint8_t{7}),
            Variant(1.5f),
            Variant(WideString(u"\u4e2d")),
            VarArrayOf({1, "two"})};
}

// The values of a packed row, read back whole, one by one and at their offsets.
void ExpectSameValues(std::string_view packed, const std::vector<Variant>& values) {
    std::vector<Variant> whole;
    UnpackValues(packed, whole);
    ASSERT_EQ(whole.size(), values.size());
    std::vector<std::uint32_t> offsets;
    PackedOffsets(packed, offsets);
    ASSERT_EQ(offsets.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(VarToDebugString(values[i]));
        EXPECT_TRUE(Same(whole[i], values[i])) << VarToDebugString(whole[i]);
        EXPECT_TRUE(Same(UnpackValue(packed, i), values[i]));
        EXPECT_TRUE(Same(UnpackValueAt(packed, offsets[i]), values[i]));
    }
}

} // namespace

TEST(PackedRow, EveryValueComesBackWithItsType) {
    // Rows packed in two passes (values without a tag of their own, texts longer
    // than the rows before held) and in one (the rest).
    const std::vector<Variant> every = EveryKind();
    const std::vector<Variant> ownTags(every.begin(), every.begin() + 23); // up to 128 'b'
    std::vector<Variant> longer = ownTags;
    longer.push_back(AnsiString(300, 'd'));
    TPackedRows arena;
    for (const std::vector<Variant>& values : {ownTags, ownTags, longer, ownTags, every, ownTags})
        ExpectSameValues(arena.Add(values), values);
}

TEST(PackedRow, SmallValuesTakeFewBytes) {
    TPackedRows arena;
    // Empty texts, Nulls, whole numbers and short texts: a byte or two each.
    const std::vector<Variant> row = {Variant(AnsiString()), Null(), Variant(0.0), Variant(1),
                                      Variant(AnsiString("RMB"))};
    EXPECT_EQ(arena.Add(row).size(), 1u + 1 + 2 + 2 + 4);
}

TEST(PackedRow, RowsStayWhereTheyWereWrittenAndDispatchRefsAreRefused) {
    TPackedRows arena;
    const std::vector<Variant> first = {Variant("first"), Variant(1.25)};
    const std::string_view kept = arena.Add(first);
    const std::vector<Variant> big = {Variant(AnsiString(100000, 'x'))};
    for (int i = 0; i < 20; ++i)
        arena.Add(big);
    EXPECT_GT(arena.Capacity(), 2'000'000u);
    EXPECT_TRUE(Same(UnpackValue(kept, 0), first[0]));
    EXPECT_TRUE(Same(UnpackValue(kept, 1), first[1]));

    const std::size_t capacity = arena.Capacity();
    EXPECT_THROW(arena.Add({Variant(1), Variant(std::make_shared<TAutoObject>())}), EVariantError);
    EXPECT_EQ(arena.Capacity(), capacity);
}
