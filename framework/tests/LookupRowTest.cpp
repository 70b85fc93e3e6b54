/*
 * Checks TLookupRow, which wraps a variant array answer and reads its elements as columns numbered
 * from one. AnswerFrom builds arrays with any lower bound, so the tests can show the numbering
 * does not depend on it. Numbers outside the columns and answers that are not arrays read as empty
 * strings.
 */
#include "framework/LookupRow.h"

#include <gtest/gtest.h>

using namespace vorx;

namespace {

// An answer whose array starts at Low.
kv::Variant AnswerFrom(int Low, std::initializer_list<kv::Variant> Columns) {
    // Bounds are inclusive, so Low 5 with three columns makes indices 5 to 7.
    kv::Variant answer = kv::VarArrayCreate({Low, Low + static_cast<int>(Columns.size()) - 1});
    int i = Low;
    for (const kv::Variant& c : Columns)
        kv::VarArrayPut(answer, c, i++);
    return answer;
}

TEST(LookupRowTest, ColumnsCountFromOneWhateverTheAnswersLowerBound) {
    for (int low : {0, 1, 5}) {
        SCOPED_TRACE(low);
        const TLookupRow row(AnswerFrom(low, {"Supplier", 42, kv::Null()}));
        EXPECT_TRUE(row.HasColumns());
        EXPECT_EQ(row.Count(), 3);
        EXPECT_EQ(row.Column(1), "Supplier");
        EXPECT_EQ(row.Column(2), "42");
        // A null element reads as an empty string, and a number reads as its text.
        EXPECT_EQ(row.Column(3), "");
    }
}

TEST(LookupRowTest, NumbersOutsideTheColumnsReadEmpty) {
    const TLookupRow row(kv::VarArrayOf({"A", "B"}));
    for (int n : {0, -1, 3, 100}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(row.Column(n), "");
    }
}

TEST(LookupRowTest, AnAnswerWithoutAnArrayHoldsNoColumns) {
    const kv::Variant answers[] = {kv::Unassigned(), kv::Null(), kv::Variant("A"),
                                   kv::VarArrayCreate({0, -1})};
    for (const kv::Variant& answer : answers) {
        const TLookupRow row(answer);
        EXPECT_FALSE(row.HasColumns());
        EXPECT_EQ(row.Count(), 0);
        EXPECT_EQ(row.Column(1), "");
    }
    EXPECT_FALSE(TLookupRow().HasColumns());
}

} // namespace
