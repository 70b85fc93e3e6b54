// TBookmarkKept: the dataset's row kept across a walk.
#include "platform/data/tests/DataSetFixtures.h"

#include <stdexcept>

using namespace kv;
using namespace kvtest;

namespace {

// The fixture holds three people rows, IDs 1, 2 and 3 in that order, so Id() after a move tells
// which row the cursor stands on.
class BookmarkKeptTest : public ::testing::Test {
protected:
    Owned<TComponent> owner = New<TComponent>();
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 10}, {2, "Bob", 20}, {3, "Cy", 30}});

    int Id() const { return ds->FieldByName("ID")->AsInteger(); }
    // Leaves the cursor past the last row, at Eof, so a later check of Id() shows the row the
    // keeper went back to and not where the walk ended.
    void Walk() {
        for (ds->First(); !ds->Eof(); ds->Next()) {
        }
    }
};

TEST_F(BookmarkKeptTest, GoesBackAfterAWalkAlsoWhenAnExceptionLeaves) {
    ds->Next();
    {
        const TBookmarkKept kept(ds);
        Walk();
    }
    EXPECT_EQ(Id(), 2);

    // ID 3 is the row the keeper must return to when the exception leaves its scope after First
    // moved the cursor to ID 1.
    ds->Last();
    EXPECT_THROW(
        {
            const TBookmarkKept kept(ds);
            ds->First();
            throw std::runtime_error("walk failed");
        },
        std::runtime_error);
    EXPECT_EQ(Id(), 3);
}

TEST_F(BookmarkKeptTest, NestedKeepersEachGoBackToTheirRow) {
    const TBookmarkKept outer(ds);
    ds->Last();
    {
        const TBookmarkKept inner(ds);
        ds->Prior();
        EXPECT_EQ(Id(), 2);
    }
    EXPECT_EQ(Id(), 3);
}

TEST_F(BookmarkKeptTest, AnOpenEditIsPostedOrCancelledAsAsked) {
    struct Case {
        TBookmarkKept::TOpenEdit openEdit;
        const char* nameAfter;
    };
    for (const Case& c : {Case{TBookmarkKept::TOpenEdit::Posted, "Bea"},
                          Case{TBookmarkKept::TOpenEdit::Cancelled, "Bob"}}) {
        SCOPED_TRACE(c.nameAfter);
        ds->First();
        {
            // The keeper holds ID 1 while the edit is opened on ID 2, so the open edit must be
            // posted or cancelled before the keeper can go back.
            const TBookmarkKept kept(ds, c.openEdit);
            ds->Next();
            ds->Edit();
            ds->FieldByName("NAME")->SetAsString("Bea");
        }
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(Id(), 1);
        ASSERT_TRUE(ds->Locate("ID", 2, {}));
        EXPECT_EQ(ds->FieldByName("NAME")->AsString(), c.nameAfter);
        // Sets ID 2 back to "Bob" so the next case starts from the data the fixture served.
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString("Bob");
        ds->Post();
    }
}

TEST_F(BookmarkKeptTest, StaysWhereItIsWhenTheRowWentAway) {
    ds->Next();
    {
        const TBookmarkKept kept(ds);
        // The kept row is gone, so the keeper has nowhere to go back to and the cursor stays on
        // the row that followed it.
        ds->Delete(); // Bob gone; the cursor is on Cy
    }
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(ds->RecordCount(), 2);
}

} // namespace
