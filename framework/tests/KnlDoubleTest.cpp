/*
 * Tests the numeric helpers of KnlDouble on the DocFixture head and body: rounding codes for
 * reading and writing amounts, the next line number, duplicate keys found through a cloned cursor,
 * and copying field definitions without nested datasets.
 */
#include "framework/KnlDouble.h"

#include "platform/rtl/Exceptions.h"
#include "testing/product/DocFixture.h"

#include <gmock/gmock.h>

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

class KnlDoubleTest : public DocFixture {
protected:
    kv::TField* Amount() const { return head->FieldByName("AMT"); }
    kv::TField* LineNo() const { return body->FieldByName("LINE"); }
};

TEST_F(KnlDoubleTest, RoundingCodesReadAndWriteTiesAwayFromZero) {
    struct Case {
        double value;
        int code;
        double read;
        const char* written; // '' when nothing is written
    };
    // A code of 0 or more rounds to that many decimals with ties away from zero, so 0.125 gives
    // 0.13 and -2.5 gives -3. A code of -2 cuts toward zero, so 7.89 gives 7 and -7.89 gives -7. A
    // code of -1 keeps the value, and -3 reads 0 and writes nothing.
    const Case cases[] = {
        {0.125, 2, 0.13, "0.13"}, {-0.125, 2, -0.13, "-0.13"},
        {2.5, 0, 3, "3"},         {-2.5, 0, -3, "-3"},
        {1.005, 2, 1.01, "1.01"}, {7.89, -2, 7, "7"},
        {-7.89, -2, -7, "-7"},    {7.89, -1, 7.89, "7.89"},
        {7.89, -3, 0, ""},        {1234.5678, 3, 1234.568, "1234.568"},
    };
    head->Edit();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " by " << c.code);
        Amount()->SetAsFloat(c.value);
        EXPECT_DOUBLE_EQ(GetRoundedValue(Amount(), c.code), c.read);
        // 99 is written first, so a write that does not happen shows as "99".
        Amount()->SetAsFloat(99);
        SetRoundedValue(Amount(), c.code, c.value);
        EXPECT_EQ(Amount()->AsString(), *c.written ? c.written : "99");
    }
    Amount()->Clear();
    EXPECT_EQ(GetRoundedValue(Amount(), 2), 0);
}

TEST_F(KnlDoubleTest, TheNextLineNumberFollowsTheLargestAndMustFitItsField) {
    AnsiString no;
    NextSequenceNo(body, "LINE", no); // lines "1" and "2"
    EXPECT_EQ(no, "0003");
    body->Edit();
    LineNo()->SetAsString("x7"); // the line "2" is no number now: it counts as 0
    body->Post();
    NextSequenceNo(body, "LINE", no);
    EXPECT_EQ(no, "0002");
    body->Edit();
    LineNo()->SetAsString("9999");
    body->Post();
    EXPECT_THROW(NextSequenceNo(body, "LINE", no), kv::EConvertError);
    // An unknown field or a null dataset gives an empty string.
    NextSequenceNo(body, "NOPE", no);
    EXPECT_EQ(no, "");
    NextSequenceNo(nullptr, "LINE", no);
    EXPECT_EQ(no, "");

    head->Locate("K", "B", {}); // no lines
    NextSequenceNo(body, "LINE", no);
    EXPECT_EQ(no, "0001");
}

TEST_F(KnlDoubleTest, ADuplicateKeyIsAnotherRowOfTheCloneWithTheSameValues) {
    auto* clone = kv::NewComponent<kv::TClientDataSet>(*owner);
    ASSERT_TRUE(CloneCursorOf(body, clone));
    body->First();
    // An empty key list or K+LINE finds no other row with the same values. K alone does, because
    // both lines belong to A, and after the current line is changed to "2", K+LINE finds one too.
    EXPECT_FALSE(IsDuplicateKey(clone, LineNo(), ""));
    EXPECT_FALSE(IsDuplicateKey(clone, LineNo(), "K+LINE"));
    EXPECT_TRUE(IsDuplicateKey(clone, LineNo(), "K")); // both lines are of "A"
    body->Edit();
    LineNo()->SetAsString("2");
    body->Post();
    EXPECT_TRUE(IsDuplicateKey(clone, LineNo(), "K+LINE"));
}

TEST_F(KnlDoubleTest, FieldDefinitionsAreCopiedWithoutNestedDatasets) {
    kv::TClientDataSet* copy = nullptr;
    // The copy is created under the owner and opened. It has five definitions, leaves out the
    // nested LINES and keeps the field sizes.
    ASSERT_TRUE(CopyFieldDefs(owner.get(), head, copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Active());
    EXPECT_EQ(copy->FieldDefs()->Count(), 5);
    EXPECT_EQ(copy->FieldDefs()->Find("LINES"), nullptr);
    EXPECT_EQ(copy->FieldByName("TI004")->Size(), 10);
}

} // namespace
