/*
 * Tests the document helpers against the DocFixture's header and line datasets and the provider
 * behind them. The checks cover turning flags positive, applying pending changes, filling nulls in
 * a new record, reading year-month text and asking the shell for file properties. TEventCount
 * hooks one counter into eight events of each dataset, so a test can prove a helper ran with those
 * events silent, or, for ApplyDataSet, with them live. The apply tests then read the rows the
 * provider stored, where the line rows hang under the header row as a detail.
 */
#include "framework/KnlRadical.h"

#include "platform/rtl/Shell.h"
#include "testing/product/DocFixture.h"

#include <gmock/gmock.h>

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

// Counts every dataset event it is bound to.
class TEventCount : public TComponent {
    KV_CLASS(TEventCount, TComponent)
public:
    using TComponent::TComponent;
    int calls = 0;
    // One handler serves every bound event; it ignores the dataset argument because only the total
    // count matters.
    void Event(TDataSet*) { ++calls; }
    void Bind(TDataSet* ds) {
        // Each handler is overwritten, not chained, so any handler the dataset had before is
        // replaced for the rest of the test.
        for (auto* e : {&ds->BeforeEdit, &ds->AfterEdit, &ds->BeforePost, &ds->AfterPost,
                        &ds->BeforeScroll, &ds->AfterScroll, &ds->BeforeInsert, &ds->AfterInsert})
            *e = {this, &TEventCount::Event};
    }
};
KV_IMPLEMENT_CLASS(TEventCount);

class KnlRadicalTest : public DocFixture {};

TEST_F(KnlRadicalTest, NormalizeFlagMakesHeaderAndLinesPositiveWithNoEventRunning) {
    TEventCount events(nullptr);
    events.Bind(head);
    events.Bind(body);
    // The fixture's header and first line start with negative flags (the refused-apply test sees
    // -8 and -1 remain), so a zero count shows the sign change ran with every bound event silent.
    EXPECT_TRUE(NormalizeFlag(head, true));
    EXPECT_EQ(events.calls, 0);
    EXPECT_EQ(head->FieldByName("FLAG")->AsInteger(), 8);
    body->First();
    EXPECT_EQ(body->FieldByName("FLAG")->AsInteger(), 1);
    body->Next();
    // The second line already held a positive 5, which is left as it was.
    EXPECT_EQ(body->FieldByName("FLAG")->AsInteger(), 5);
    EXPECT_EQ(head->State(), dsBrowse);
    // The handler bound above must still be in place, so any event the helper switched off is put
    // back afterwards.
    EXPECT_TRUE(Assigned(head->AfterPost));
    // A null dataset is accepted and reported as success.
    EXPECT_TRUE(NormalizeFlag(nullptr, true));
}

TEST_F(KnlRadicalTest, AClosedNestedSetIsPassedOver) {
    // Closing the lines dataset does not fail the call; the header flag is still made positive.
    body->Close();
    EXPECT_TRUE(NormalizeFlag(head, true));
    EXPECT_EQ(head->FieldByName("FLAG")->AsInteger(), 8);
}

TEST_F(KnlRadicalTest, ApplyPostsAPendingRowWithItsEventsThenSendsPositiveFlags) {
    TEventCount beforePost(nullptr);
    body->Last();
    body->Edit();
    body->FieldByName("QTY")->SetAsFloat(9);
    // The same counter is hooked on both datasets, so the count below only proves that at least
    // one BeforePost ran.
    head->BeforePost = {&beforePost, &TEventCount::Event};
    body->BeforePost = {&beforePost, &TEventCount::Event};

    EXPECT_TRUE(ApplyDataSet(nullptr, head));
    EXPECT_GE(beforePost.calls, 1); // the pending line went through its BeforePost
    EXPECT_EQ(head->ChangeCount(), 0);
    // Value 1 of the stored header row is expected to carry FLAG, now a positive 8.
    const kv::TPacketRow& stored = provider.Rows().at(0);
    EXPECT_EQ(stored.Values.at(1), Variant(8));
    // The lines hang under detail key 5; value 2 of each line is its flag and value 3 the QTY of 9
    // edited above.
    const kv::TPacketRows& lines = *stored.FindDetail(5);
    EXPECT_EQ(lines.at(0).Values.at(2), Variant(1));
    EXPECT_EQ(lines.at(1).Values.at(2), Variant(5));
    EXPECT_EQ(lines.at(1).Values.at(3), Variant(9.0));
}

TEST_F(KnlRadicalTest, AFailingApplyIsLoggedAndRaised) {
    // Requiring TI004 and then clearing it makes the post inside the apply fail; the error must
    // both raise and reach the knlRadical-311 alert log.
    head->FieldByName("TI004")->SetRequired(true);
    head->Edit();
    head->FieldByName("TI004")->Clear();
    EXPECT_THROW(ApplyDataSet(nullptr, head), EDatabaseError);
    EXPECT_THAT(AlertLog("knlRadical-311"), ::testing::HasSubstr("TI004"));
}

TEST_F(KnlRadicalTest, ARefusedApplyLeavesTheFlagsAsTheyWereForTheNextTry) {
    bool refuse = true;
    // Every resolved row is refused while refuse is true; the lambda captures it by reference, so
    // flipping it later lets the second apply through.
    provider.FailRow([&](const kv::TResolveRow&) { return refuse; }, "the row is locked");
    head->Edit();
    head->FieldByName("TI004")->SetAsString("w");
    // A refused apply returns false instead of throwing, and the negative flags stay so that the
    // next apply sends the rows again.
    EXPECT_FALSE(ApplyDataSet(nullptr, head));
    EXPECT_EQ(head->FieldByName("FLAG")->AsInteger(), -8);
    body->First();
    EXPECT_EQ(body->FieldByName("FLAG")->AsInteger(), -1);
    body->Next();
    EXPECT_EQ(body->FieldByName("FLAG")->AsInteger(), 5);

    refuse = false;
    EXPECT_TRUE(ApplyDataSet(nullptr, head));
    const kv::TPacketRow& stored = provider.Rows().at(0);
    EXPECT_EQ(stored.Values.at(1), Variant(8));
    EXPECT_EQ(stored.FindDetail(5)->at(0).Values.at(2), Variant(1));
}

TEST_F(KnlRadicalTest, NullTextsAndNumbersOfANewRecordBecomeEmptyAndZero) {
    head->Append();
    // Called on an appended record, it gives null string, integer and float fields an empty
    // string, 0 and 0.0.
    ZeroNullFields(head);
    EXPECT_FALSE(head->FieldByName("TI004")->IsNull());
    EXPECT_EQ(head->FieldByName("TI004")->AsString(), "");
    EXPECT_EQ(head->FieldByName("FLAG")->Value(), Variant(0));
    EXPECT_EQ(head->FieldByName("AMT")->Value(), Variant(0.0));
    // Cancel drops the appended record, so it never reaches the provider.
    head->Cancel();
}

TEST(YearMonthText, ReadsByDateType) {
    struct Case {
        const char* text;
        int type;
        const char* sep;
        const char* expected;
    };
    // Types 4 and 5 add 1911 to the year (91/3 gives 200203, 113/12 gives 202412). Type 1 reads
    // year first, while types 2 and 3 read month first. A zero or empty part, a non-number, blanks
    // only, or type 0 give an empty result. Blanks around the parts are trimmed and the year is
    // padded to four digits, so "  8 / 7 " gives 000807.
    const Case cases[] = {
        {"91/3", 4, "/", "200203"},     {"91/3", 5, "/", "200203"},   {"113/12", 4, "/", "202412"},
        {"2002/3", 1, "/", "200203"},   {"3/2002", 2, "/", "200203"}, {"03-2002", 3, "-", "200203"},
        {"0/05", 1, "/", ""},           {"2012/0", 1, "/", ""},       {" ", 1, "/", ""},
        {"2012/", 1, "/", ""},          {"2012/5", 0, "/", ""},       {"x/5", 1, "/", ""},
        {"  8 / 7 ", 1, "/", "000807"},
    };
    for (const Case& c : cases) {
        // The result starts as junk, so a case that expects empty proves the output is overwritten
        // and not left alone.
        AnsiString result = "junk";
        YMTextToYYYYMM(c.text, c.type, c.sep, result);
        EXPECT_EQ(result, c.expected) << c.text << " type " << c.type;
    }
}

TEST(FileProperties, AskTheShellForThePropertiesVerb) {
    // The recorder collects the shell calls made while it exists, so the test checks for exactly
    // one properties request on the exact path.
    kv::ShellRecorder shell;
    ShowFileProperties("C:\\Calvero\\c_Data\\x.xls");
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].operation, "properties");
    EXPECT_EQ(shell.Calls()[0].file, "C:\\Calvero\\c_Data\\x.xls");
}

} // namespace
