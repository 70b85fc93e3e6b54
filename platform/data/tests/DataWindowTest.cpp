// The window of records a data link reads (grids): it follows the current record,
// stays full, and gives a record being inserted a place of its own.
#include "platform/data/tests/DataSetFixtures.h"

#include <gmock/gmock.h>

using namespace kv;
using namespace kvtest;
using ::testing::ElementsAre;

namespace {

// Each test starts with five records named A to E in that order, the first one current, and a link
// whose window holds three of them.
class DataWindowTest : public ::testing::Test {
protected:
    Owned<TComponent> owner = New<TComponent>();
    TClientDataSet* ds =
        MakePeople(*owner, {{1, "A", 1}, {2, "B", 2}, {3, "C", 3}, {4, "D", 4}, {5, "E", 5}});
    TDataSource* source = NewComponent<TDataSource>(*owner);
    TDataLink link;

    void SetUp() override {
        source->SetDataSet(ds);
        link.SetDataSource(source);
        // A window of three is smaller than the five records, so the tests can see it scroll and
        // stay full.
        link.SetBufferCount(3);
    }
    // The names of the window's records, the current one marked with '*'.
    std::vector<std::string> Window() {
        std::vector<std::string> names;
        // Stepping the active record moves the dataset onto each slot in turn. Restoring it at the
        // end keeps the current record where it was, which the first test checks after Delete.
        const int active = link.ActiveRecord();
        for (int i = 0; i < link.RecordCount(); ++i) {
            link.SetActiveRecord(i);
            names.push_back(std::string(ds->FieldByName("NAME")->AsString()) +
                            (i == active ? "*" : ""));
        }
        link.SetActiveRecord(active);
        return names;
    }
};

TEST_F(DataWindowTest, TheWindowFollowsTheCurrentRecordAndStaysFull) {
    EXPECT_THAT(Window(), ElementsAre("A*", "B", "C"));
    // From A, MoveBy(3) lands on D. The window shifts only as far as it must, so D takes the last
    // slot: B, C, D.
    ds->MoveBy(3);
    EXPECT_THAT(Window(), ElementsAre("B", "C", "D*"));
    ds->Last();
    EXPECT_THAT(Window(), ElementsAre("C", "D", "E*"));
    // Deleting E leaves A to D with D current. With nothing below, the window takes B from above
    // to stay three long.
    ds->Delete();
    EXPECT_THAT(Window(), ElementsAre("B", "C", "D*")) << "refilled from above";
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "D") << "reading the window moves nothing";
}

TEST_F(DataWindowTest, AnInsertedRecordTakesThePlaceOfTheCurrentOne) {
    ds->Next();
    ds->Insert();
    ds->FieldByName("NAME")->SetAsString("new");
    // The new record takes B's slot and pushes B down, so C falls out of the three-record window.
    EXPECT_THAT(Window(), ElementsAre("A", "new*", "B"));
    ds->Cancel();
    EXPECT_THAT(Window(), ElementsAre("A", "B*", "C"));
}

TEST_F(DataWindowTest, AnAppendedRecordEndsTheWindow) {
    ds->Append();
    ds->FieldByName("NAME")->SetAsString("new");
    EXPECT_EQ(link.ActiveRecord(), 2);
    EXPECT_THAT(Window(), ElementsAre("D", "E", "new*"));
    // With eight slots all six records fit, so the window holds fewer records than its buffer
    // count.
    link.SetBufferCount(8);
    EXPECT_THAT(Window(), ElementsAre("A", "B", "C", "D", "E", "new*"));
    ds->Post();
    EXPECT_THAT(Window(), ElementsAre("A", "B", "C", "D", "E", "new*"));
}

TEST_F(DataWindowTest, WindowRecordsHaveTheirOwnBookmarksButAnInsertedOneNone) {
    ds->Last();
    const TBookmark last = ds->GetBookmark();
    ds->First();
    link.SetActiveRecord(2);
    const TBookmark third = ds->GetBookmark();
    // Setting the active record to itself puts the dataset back on A. Only then does MoveBy(2)
    // reach C, whose bookmark was taken from the third slot.
    link.SetActiveRecord(link.ActiveRecord());
    ds->MoveBy(2);
    EXPECT_EQ(ds->GetBookmark(), third);
    ds->Append();
    link.SetActiveRecord(1);
    EXPECT_EQ(ds->GetBookmark(), last);
    link.SetActiveRecord(2);
    EXPECT_FALSE(ds->GetBookmark());
    link.SetActiveRecord(link.ActiveRecord());
}

TEST_F(DataWindowTest, AnEmptyDatasetGetsTheInsertedRecordAlone) {
    ds->EmptyDataSet();
    EXPECT_EQ(link.RecordCount(), 0);
    ds->Insert();
    EXPECT_EQ(link.RecordCount(), 1);
    EXPECT_EQ(link.ActiveRecord(), 0);
}

} // namespace
