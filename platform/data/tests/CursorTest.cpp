// Orders, keys, filters and clone cursors of the client dataset.
#include "platform/data/tests/DataSetFixtures.h"

#include <gmock/gmock.h>

using namespace kv;
using namespace kvtest;
using ::testing::ElementsAre;

namespace {

// Each test gets a fresh owner and a people dataset of five rows whose natural order is IDs 3, 1,
// 4, 2, 5, with names that differ only by case (Ann, ann) and amounts that tie (20, 10), so sort
// ties and case rules show in the results.
class CursorTest : public ::testing::Test {
protected:
    Owned<TComponent> owner = New<TComponent>();
    TClientDataSet* ds = MakePeople(
        *owner, {{3, "cy", 20}, {1, "Ann", 20}, {4, "Bob", 10}, {2, "ann", 30}, {5, "Dee", 10}});
};

// Each case adds a new named index and activates it; the expected IDs come from the fixture, e.g.
// AMOUNT;ID with ID descending gives amount 10 as 5, 4, then 20 as 3, 1, then 30 as 2.
TEST_F(CursorTest, IndexFieldNamesAndIndexDefsOrderTheRows) {
    struct Case {
        const char* fields;
        TIndexOptions options;
        const char* descFields;
        const char* caseIns;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"ID", {}, "", "", {"1", "2", "3", "4", "5"}},
        {"ID", {ixDescending}, "", "", {"5", "4", "3", "2", "1"}},
        {"NAME", {}, "", "", {"1", "4", "5", "2", "3"}},                  // bytes: upper first
        {"NAME", {ixCaseInsensitive}, "", "", {"1", "2", "4", "3", "5"}}, // ties keep their order
        {"AMOUNT;NAME", {}, "AMOUNT", "", {"2", "1", "3", "4", "5"}},
        {"AMOUNT;ID", {}, "ID", "", {"5", "4", "3", "1", "2"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // Names I0, I1, ... stay unique, so AddIndex never meets a name it already holds.
        AnsiString name = "I" + std::to_string(n++);
        ds->AddIndex(name, c.fields, c.options, c.descFields, c.caseIns);
        ds->SetIndexName(name);
        EXPECT_THAT(Column(ds, "ID"), ::testing::ElementsAreArray(c.ids));
        // The active index reports its field list as given, separators included.
        EXPECT_EQ(ds->IndexFieldsText(), c.fields);
    }
    // Setting field names drops the named index; ascending AMOUNT then ID gives 10 as 4, 5, then
    // 20 as 1, 3, then 30 as 2.
    ds->SetIndexFieldNames("AMOUNT;ID");
    EXPECT_EQ(ds->IndexName(), "");
    EXPECT_THAT(Column(ds, "ID"), ElementsAre("4", "5", "1", "3", "2"));
    // An empty field list returns the rows to their insertion order.
    ds->SetIndexFieldNames("");
    EXPECT_THAT(Column(ds, "ID"), ElementsAre("3", "1", "4", "2", "5"));
    EXPECT_THROW(ds->SetIndexName("missing"), EDatabaseError);
    // Deleting the active index clears IndexName and falls back to natural order rather than
    // leaving a dangling order.
    ds->SetIndexName("I1");
    ds->DeleteIndex("I1");
    EXPECT_EQ(ds->IndexName(), "");
    EXPECT_THAT(Column(ds, "ID"), ElementsAre("3", "1", "4", "2", "5"));
}

// Changing a record's key moves it within the order but the cursor follows it: ID 3 becomes 9,
// moves to the end (RecNo 5) and the cursor still shows cy.
TEST_F(CursorTest, AnOrderedCursorKeepsItsRecordAndPlacesNewOnes) {
    ds->SetIndexFieldNames("ID");
    ds->Locate("ID", Variant(3));
    ds->Edit();
    ds->FieldByName("ID")->SetAsInteger(9);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "cy");
    EXPECT_EQ(ds->RecNo(), 5);
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(0);
    ds->Post();
    // Append does not force the row to the end under an active order: ID 0 sorts first, so RecNo
    // is 1.
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_THAT(Column(ds, "ID"), ElementsAre("0", "1", "2", "4", "5", "9"));
}

// Each post puts the record where a cursor built afresh on the same order and filter
// shows it, and the cursor stays on it.
TEST_F(CursorTest, PostedRecordsTakeThePlaceAFreshCursorGivesThem) {
    struct Setup {
        const char* index;
        bool descending;
        const char* filter;
        double hiddenUpTo; // the filter hides amounts up to this
    } setups[] = {{"", false, "", -1},
                  {"AMOUNT", false, "", -1},
                  {"AMOUNT", true, "", -1},
                  {"", false, "AMOUNT > 10", 10},
                  {"AMOUNT", false, "AMOUNT > 5", 5}};
    for (const Setup& setup : setups) {
        SCOPED_TRACE(std::string(setup.index) + (setup.descending ? " desc " : " ") + setup.filter);
        Owned<TComponent> scope = New<TComponent>();
        TClientDataSet* people = MakePeople(
            *scope,
            {{3, "cy", 20}, {1, "Ann", 20}, {4, "Bob", 10}, {2, "ann", 30}, {5, "Dee", 10}});
        if (*setup.index)
            people->AddIndex("I", setup.index,
                             setup.descending ? TIndexOptions{ixDescending} : TIndexOptions{});
        // With an empty index name the dataset keeps natural order, which the first setup checks.
        people->SetIndexName(*setup.index ? "I" : "");
        people->SetFilter(setup.filter);
        people->SetFiltered(*setup.filter != '\0');
        auto* fresh = NewComponent<TClientDataSet>(*scope);
        // New IDs start at 11, so they never collide with the fixture's IDs 1 to 5.
        int id = 10;
        // "insert" and "first" move the cursor and then call Insert; only "append" calls Append.
        // "edit" changes the current record's amount alone, so it may move under the AMOUNT order.
        const auto post = [&](const char* how, double amount) {
            if (std::string(how) == "edit") {
                people->Edit();
            } else {
                if (std::string(how) == "insert")
                    people->SetRecNo(2);
                if (std::string(how) == "first")
                    people->First();
                if (std::string(how) == "append")
                    people->Append();
                else
                    people->Insert();
                people->FieldByName("ID")->SetAsInteger(++id);
            }
            people->FieldByName("AMOUNT")->SetAsFloat(amount);
            const AnsiString posted = people->FieldByName("ID")->AsString();
            people->Post();
            // A hiddenUpTo of -1 can never hide the amounts used here; with "AMOUNT > 10", the
            // append of 5 and the append of 10 leave the view, so the cursor cannot stay on them
            // and only visible posts check the ID.
            if (amount > setup.hiddenUpTo) {
                EXPECT_EQ(people->FieldByName("ID")->AsString(), posted) << how;
            }
            // CloneCursor is called again on the same dataset after each post, so the comparison
            // is always against a view rebuilt from the current rows with the source's order and
            // filter.
            fresh->CloneCursor(people, false);
            EXPECT_EQ(Column(people, "ID"), Column(fresh, "ID")) << how;
        };
        post("append", 20);
        post("append", 5);
        post("insert", 20);
        post("first", 40);
        post("append", 10);
        post("edit", 15);
        // An edit that leaves the order's keys keeps the record where it is.
        const AnsiString kept = people->FieldByName("ID")->AsString();
        people->Edit();
        people->FieldByName("NAME")->SetAsString("Eve");
        people->Post();
        EXPECT_EQ(people->FieldByName("ID")->AsString(), kept);
        fresh->CloneCursor(people, false);
        EXPECT_EQ(Column(people, "ID"), Column(fresh, "ID"));
    }
}

TEST_F(CursorTest, UniqueIndexesRefuseRepeatedKeys) {
    // The unique index is never made active, yet Post still checks it.
    ds->AddIndex("PK", "ID", {ixUnique});
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(2);
    // A failed Post leaves the record in insert state, so the ID can be corrected and posted again
    // without a new Append.
    EXPECT_THROW(ds->Post(), EDatabaseError);
    ds->FieldByName("ID")->SetAsInteger(6);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 6);
}

TEST_F(CursorTest, KeysSearchTheCurrentOrder) {
    // Under AMOUNT;NAME the order is Bob 10, Dee 10, Ann 20, cy 20, ann 30.
    ds->SetIndexFieldNames("AMOUNT;NAME");
    EXPECT_TRUE(ds->FindKey({Variant(20), Variant("cy")}));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
    // A key shorter than the index matches on its leading fields only and lands on the first
    // match, Bob before Dee by byte order.
    EXPECT_TRUE(ds->FindKey({Variant(10)}));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Bob");
    // A failed FindKey leaves the cursor where it was.
    EXPECT_FALSE(ds->FindKey({Variant(15)}));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Bob");
    // FindNearest goes to the first key at or after 15, which is Ann at 20.
    ds->FindNearest({Variant(15)});
    EXPECT_EQ(ds->FieldByName("AMOUNT")->AsFloat(), 20);

    // In dsSetKey state field assignments fill the search key instead of a record; GotoKey
    // searches with it and returns to dsBrowse.
    ds->SetKey();
    EXPECT_EQ(ds->State(), dsSetKey);
    ds->FieldByName("AMOUNT")->SetAsFloat(30);
    EXPECT_TRUE(ds->GotoKey());
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);

    // Key search needs an active order, so with no index fields FindKey throws.
    ds->SetIndexFieldNames("");
    EXPECT_THROW(ds->FindKey({Variant(1)}), EDatabaseError);
}

class TFilterHandler : public TComponent {
public:
    using TComponent::TComponent;
    void OnFilter(TDataSet* d, bool& accept) {
        // Accepts odd IDs only.
        accept = d->FieldByName("ID")->AsInteger() % 2 == 1;
    }
};

TEST_F(CursorTest, FiltersHideRecords) {
    struct Case {
        const char* filter;
        TFilterOptions options;
        std::vector<std::string> ids;
    };
    // Matches keep natural order; 'A*' matches only Ann because the comparison is case-sensitive,
    // brackets quote a field name, and no name is null, so "NAME = null" shows no rows.
    const std::vector<Case> cases = {
        {"NAME = 'ann'", {}, {"2"}},
        {"NAME = 'ann'", {foCaseInsensitive}, {"1", "2"}},
        {"AMOUNT = 20 and NAME <> 'cy'", {}, {"1"}},
        {"AMOUNT > 15 or ID = 5", {}, {"3", "1", "2", "5"}},
        {"not (AMOUNT >= 20)", {}, {"4", "5"}},
        {"NAME = 'A*'", {}, {"1"}},
        {"[NAME] = 'Bob'", {}, {"4"}},
        {"NAME = null", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        ds->SetFilter(c.filter);
        ds->SetFilterOptions(c.options);
        ds->SetFiltered(true);
        EXPECT_THAT(Column(ds, "ID"), ::testing::ElementsAreArray(c.ids));
        // RecordCount counts only the rows the filter lets through.
        EXPECT_EQ(ds->RecordCount(), static_cast<int>(c.ids.size()));
    }
    // Malformed expressions, an unterminated string and a missing operator, are refused when the
    // filter is set, not when filtering is switched on.
    EXPECT_THROW(ds->SetFilter("NAME = 'x"), EDatabaseError);
    EXPECT_THROW(ds->SetFilter("NAME 'x'"), EDatabaseError);

    // The text filter is cleared so only the event decides; turning Filtered off and on makes the
    // dataset re-evaluate with the new handler, giving odd IDs 3, 1, 5.
    ds->SetFilter("");
    auto* handler = NewComponent<TFilterHandler>(*owner);
    ds->OnFilterRecord = {handler, &TFilterHandler::OnFilter};
    ds->SetFiltered(false);
    ds->SetFiltered(true);
    EXPECT_THAT(Column(ds, "ID"), ElementsAre("3", "1", "5"));
    // A posted record that no longer passes the filter leaves the view.
    ds->First();
    ds->Edit();
    ds->FieldByName("ID")->SetAsInteger(8);
    ds->Post();
    EXPECT_THAT(Column(ds, "ID"), ElementsAre("1", "5"));
    // The record edited to 8 was hidden, not removed, so all five rows count again.
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_F(CursorTest, ClonesShareRowsButKeepTheirOwnPositionOrderAndFilter) {
    ds->SetIndexFieldNames("ID");
    ds->Locate("ID", Variant(2));
    auto* clone = NewComponent<TClientDataSet>(*owner);
    // Passing false keeps the source's index and current record; the clone then moves and reorders
    // on its own without moving ds.
    clone->CloneCursor(ds, false);
    EXPECT_EQ(clone->FieldByName("ID")->AsInteger(), 2); // takes the source's position
    EXPECT_EQ(clone->IndexFieldNames(), "ID");
    clone->SetIndexFieldNames("NAME");
    // Under NAME byte order the first row is Ann, ID 1, which is the record the clone edits.
    clone->First();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);

    clone->Edit();
    clone->FieldByName("AMOUNT")->SetAsFloat(99);
    clone->Post();
    ds->Locate("ID", Variant(1));
    EXPECT_EQ(ds->FieldByName("AMOUNT")->AsFloat(), 99);
    // The clone's edit counts as a change of the shared data, so ds reports it.
    EXPECT_EQ(ds->ChangeCount(), 1);
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(7);
    ds->Post();
    EXPECT_EQ(clone->RecordCount(), 6);

    auto* reset = NewComponent<TClientDataSet>(*owner);
    // Passing true resets the clone to natural order on its first record.
    reset->CloneCursor(ds, true);
    EXPECT_EQ(reset->IndexFieldNames(), "");
    EXPECT_EQ(reset->RecNo(), 1);
    // Closing the source does not take the shared rows away from clones already made.
    ds->Close();
    EXPECT_EQ(clone->RecordCount(), 6); // the clone keeps the rows
}

TEST_F(CursorTest, ACloneOfANestedDatasetFollowsTheMaster) {
    TMemoryProvider provider("pvdDoc", DocumentFields(), DocumentRows());
    TDocument doc = OpenDocument(*owner, provider);
    auto* bodyClone = NewComponent<TClientDataSet>(*owner);
    // The body clone follows the master's current record: the first header has two lines, the next
    // one has one.
    bodyClone->CloneCursor(doc.body, true);
    EXPECT_THAT(Column(bodyClone, "LINE"), ElementsAre("1", "2"));
    doc.head->Next();
    EXPECT_THAT(Column(bodyClone, "LINE"), ElementsAre("1"));

    // A nested dataset on a clone of the header follows the clone.
    auto* headClone = NewComponent<TClientDataSet>(*owner);
    headClone->CloneCursor(doc.head, true);
    auto* cloneBody = NewComponent<TClientDataSet>(*owner);
    // FieldByName returns a general field; BODY is the nested dataset field that the new dataset
    // opens on.
    cloneBody->SetDataSetField(static_cast<TDataSetField*>(headClone->FieldByName("BODY")));
    cloneBody->Open();
    EXPECT_EQ(headClone->FieldByName("K")->AsString(), "A");
    EXPECT_EQ(cloneBody->RecordCount(), 2);
    // The clone's body stays on header A with its two lines while doc.body follows doc.head, which
    // was moved to the next header.
    EXPECT_EQ(doc.body->RecordCount(), 1);
}

} // namespace
