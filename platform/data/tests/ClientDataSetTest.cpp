// The client dataset with a provider: nested levels, change log, delta, applying
// and reconciling, packets fetched on demand.
#include "platform/data/tests/DataSetFixtures.h"

#include "platform/data/Provider.h"
#include "platform/rtl/SysUtils.h"
#include "testing/DestroyProbe.h"

#include <gmock/gmock.h>

#include <functional>

using namespace kv;
using namespace kvtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every test starts from a three-level document opened from the in-memory provider: per the tests,
// heads A and B, lines A/1, A/2 and B/1, and serials S1 and S2 under A/1 and S3 under B/1.
class ClientDataSetTest : public ::testing::Test {
protected:
    Owned<TComponent> owner = New<TComponent>();
    TMemoryProvider provider{"pvdDoc", DocumentFields(), DocumentRows()};
    TDocument doc = OpenDocument(*owner, provider);

    // Statuses and the first `keys` values of a delta level, e.g. "M A", "I A/3".
    static std::vector<std::string> Describe(const TPacketRows& rows, std::size_t keys = 1) {
        std::vector<std::string> out;
        for (const TPacketRow& r : rows) {
            // Any status other than inserted, modified or deleted is shown as "U".
            const char* s = r.Status == usInserted   ? "I"
                            : r.Status == usModified ? "M"
                            : r.Status == usDeleted  ? "D"
                                                     : "U";
            std::string key;
            // Joins the first `keys` values with "/": a serial row with K "A", LINE "1" and keys 2
            // gives "A/1", and a row with fewer values stops at its last one.
            for (std::size_t i = 0; i < keys && i < r.Values.size(); ++i)
                key += (i ? "/" : "") + VarToStr(r.Values[i]);
            out.push_back(std::string(s) + " " + key);
        }
        return out;
    }
};

TEST_F(ClientDataSetTest, NestedDatasetsFollowTheirMasterThreeLevelsDeep) {
    EXPECT_THAT(Column(doc.head, "K"), ElementsAre("A", "B"));
    EXPECT_THAT(Column(doc.body, "LINE"), ElementsAre("1", "2"));
    EXPECT_THAT(Column(doc.foot, "SERIAL"), ElementsAre("S1", "S2"));
    // Line A/2 has no serials, so the foot level goes empty.
    doc.body->Next();
    EXPECT_TRUE(doc.foot->IsEmpty());
    doc.head->Next();
    EXPECT_THAT(Column(doc.body, "QTY"), ElementsAre("1"));
    EXPECT_THAT(Column(doc.foot, "SERIAL"), ElementsAre("S3"));
    // TopDataSet skips every level in between and returns the head; MasterDataSet is the level
    // right above, and the head has none.
    EXPECT_EQ(doc.foot->TopDataSet(), doc.head);
    EXPECT_EQ(doc.foot->MasterDataSet(), doc.body);
    EXPECT_EQ(doc.head->MasterDataSet(), nullptr);
    // Closing the top closes every level below it as well.
    doc.head->Close();
    EXPECT_FALSE(doc.body->Active());
    EXPECT_FALSE(doc.foot->Active());
}

TEST_F(ClientDataSetTest, EditingANestedDatasetPutsItsMasterIntoEditAndLogsInTheTop) {
    // Appending at the lowest level puts both levels above it into edit.
    doc.foot->Append();
    EXPECT_EQ(doc.body->State(), dsEdit);
    EXPECT_EQ(doc.head->State(), dsEdit);
    doc.foot->FieldByName("K")->SetAsString("A");
    doc.foot->FieldByName("LINE")->SetAsString("1");
    doc.foot->FieldByName("SERIAL")->SetAsString("S9");
    // Posting the head posts the foot and body edits first, and the one change is counted in both
    // the head and the foot.
    doc.head->Post(); // posts the nested edits first
    EXPECT_EQ(doc.foot->State(), dsBrowse);
    EXPECT_EQ(doc.body->State(), dsBrowse);
    EXPECT_EQ(doc.head->ChangeCount(), 1);
    EXPECT_EQ(doc.foot->ChangeCount(), 1);
    EXPECT_EQ(doc.foot->UpdateStatus(), usInserted);
    EXPECT_EQ(doc.head->UpdateStatus(), usUnmodified);

    TDataPacket delta = doc.head->Delta();
    ASSERT_EQ(delta.Rows.size(), 1u);
    EXPECT_EQ(delta.Rows[0].Status, usUnmodified); // the master only carries its lines
    // FindDetail takes the index of the nested dataset's column in the row's values: 2 is BODY in
    // a head row, and 3 is FOOT in a line row.
    const TPacketRows* lines = delta.Rows[0].FindDetail(2);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ((*lines)[0].Status, usUnmodified);
    const TPacketRows* serials = (*lines)[0].FindDetail(3);
    ASSERT_NE(serials, nullptr);
    // The new serial is reported as inserted under A/1; Values[2] of a serial row is SERIAL.
    EXPECT_THAT(Describe(*serials, 2), ElementsAre("I A/1"));
    EXPECT_EQ(VarToStr((*serials)[0].Values[2]), "S9");
}

TEST_F(ClientDataSetTest, CancellingTheMasterUndoesNestedChangesOfItsEdit) {
    doc.body->Edit();
    doc.body->FieldByName("QTY")->SetAsFloat(50);
    doc.body->Post();
    doc.foot->Delete();
    doc.head->FieldByName("NAME")->SetAsString("Changed");
    // Two changes are logged, the line's QTY and the deleted serial; the header's NAME is not
    // posted yet and so not counted.
    EXPECT_EQ(doc.head->ChangeCount(), 2);
    // Cancelling the head's edit undoes the nested changes made while it was in edit, and not only
    // its own fields.
    doc.head->Cancel();
    EXPECT_EQ(doc.head->ChangeCount(), 0);
    EXPECT_EQ(doc.head->FieldByName("NAME")->AsString(), "Alpha");
    EXPECT_THAT(Column(doc.body, "QTY"), ElementsAre("5", "7"));
    EXPECT_THAT(Column(doc.foot, "SERIAL"), ElementsAre("S1", "S2"));
}

TEST_F(ClientDataSetTest, InsertingAMasterHoldsItsNewLinesUntilPostOrCancel) {
    doc.head->Append();
    doc.head->FieldByName("K")->SetAsString("C");
    // A header being inserted shows no lines before any are added.
    EXPECT_TRUE(doc.body->IsEmpty());
    doc.body->Append();
    doc.body->FieldByName("K")->SetAsString("C");
    doc.body->FieldByName("LINE")->SetAsString("1");
    doc.body->Post();
    doc.foot->Append();
    doc.foot->FieldByName("SERIAL")->SetAsString("N1");
    doc.foot->Post();
    EXPECT_EQ(doc.head->State(), dsInsert);
    // Cancelling the insert drops the new header together with its line and serial, leaving
    // nothing logged.
    doc.head->Cancel();
    EXPECT_EQ(doc.head->ChangeCount(), 0);
    EXPECT_THAT(Column(doc.head, "K"), ElementsAre("A", "B"));

    doc.head->Append();
    doc.head->FieldByName("K")->SetAsString("C");
    doc.body->Append();
    doc.body->FieldByName("LINE")->SetAsString("1");
    // The body is still in insert here, and posting the head posts it first, so the header and its
    // line give two changes.
    doc.head->Post();
    EXPECT_EQ(doc.head->ChangeCount(), 2);
    TDataPacket delta = doc.head->Delta();
    EXPECT_THAT(Describe(delta.Rows), ElementsAre("I C"));
    // The line's K was never set in this round, so its key reads empty before "/1".
    EXPECT_THAT(Describe(*delta.Rows[0].FindDetail(2), 2), ElementsAre("I /1"));
}

TEST_F(ClientDataSetTest, DeletingAMasterDeletesItsNestedRows) {
    doc.head->Delete();
    // One change for the header, one for each of its two lines and one for each of the two serials
    // under A/1.
    EXPECT_EQ(doc.head->ChangeCount(), 1 + 2 + 2); // header, two lines, two serials
    EXPECT_THAT(Column(doc.head, "K"), ElementsAre("B"));
    EXPECT_THAT(Column(doc.foot, "SERIAL"), ElementsAre("S3"));
    TDataPacket delta = doc.head->Delta();
    EXPECT_THAT(Describe(delta.Rows), ElementsAre("D A"));
    EXPECT_THAT(Describe(*delta.Rows[0].FindDetail(2), 2), ElementsAre("D A/1", "D A/2"));
    EXPECT_THAT(Describe(*(*delta.Rows[0].FindDetail(2))[0].FindDetail(3), 3),
                ElementsAre("D A/1/S1", "D A/1/S2"));

    EXPECT_EQ(doc.head->ApplyUpdates(0), 0);
    EXPECT_EQ(doc.head->ChangeCount(), 0);
    EXPECT_EQ(provider.Rows().size(), 1u);
    // The provider deletes the lowest level first and the header last, so no row is deleted while
    // rows below it remain.
    EXPECT_THAT(provider.Log(), ElementsAre("delete BODY.FOOT A/1/S1", "delete BODY.FOOT A/1/S2",
                                            "delete BODY A/1", "delete BODY A/2", "delete top A"));
}

TEST_F(ClientDataSetTest, ModifiedRowsCarryTheirOriginalsAndChangedColumns) {
    doc.head->Edit();
    doc.head->FieldByName("NAME")->SetAsString("One");
    doc.head->Post();
    doc.head->Edit();
    doc.head->FieldByName("NAME")->SetAsString("Two");
    doc.head->Post();
    EXPECT_EQ(doc.head->ChangeCount(), 1);
    // Takes the first entry of the change log only when it is the modified header.
    const TChangeEntry* entry = doc.head->ChangeLog().begin()->second.Status == usModified
                                    ? &doc.head->ChangeLog().begin()->second
                                    : nullptr;
    ASSERT_NE(entry, nullptr);
    // Two posted edits of one row leave one entry whose original is the value before the first
    // edit, "Alpha", not "One".
    EXPECT_EQ(VarToStr(entry->Original[1]), "Alpha");
    TDataPacket delta = doc.head->Delta();
    ASSERT_EQ(delta.Rows.size(), 1u);
    const TPacketRow& row = delta.Rows[0];
    EXPECT_EQ(row.Status, usModified);
    EXPECT_EQ(VarToStr(row.Values[1]), "Two");
    EXPECT_EQ(VarToStr(row.OldValue(1)), "Alpha");
    // IsChanged tells column by column: K was not touched, NAME was.
    EXPECT_FALSE(row.IsChanged(0));
    EXPECT_TRUE(row.IsChanged(1));
    EXPECT_NE(row.RowId, 0);
}

TEST_F(ClientDataSetTest, ApplyUpdatesWritesTheDeltaAndMergesIt) {
    doc.body->Edit();
    doc.body->FieldByName("QTY")->SetAsFloat(6);
    doc.body->Post();
    // Editing the line put the head into edit, so the head is posted before a new header is
    // appended.
    doc.head->Post();
    doc.head->Append();
    doc.head->FieldByName("K")->SetAsString("C");
    doc.head->FieldByName("NAME")->SetAsString("Gamma");
    doc.head->Post();
    EXPECT_EQ(doc.head->ChangeCount(), 2);
    EXPECT_EQ(doc.head->ApplyUpdates(0), 0);
    EXPECT_EQ(doc.head->ChangeCount(), 0);
    // Both changes are written in one transaction: one begin and one commit.
    EXPECT_EQ(provider.Commits(), 1);
    EXPECT_THAT(provider.Log(), ElementsAre("modify BODY A/1", "insert top C"));
    // Values[2] of a line row is QTY, here of line A/1, the first head's first line.
    EXPECT_EQ(VarToDouble(provider.Rows()[0].FindDetail(2)->at(0).Values[2]), 6.0);
    EXPECT_EQ(provider.Rows().back().Values[1], Variant("Gamma"));
    EXPECT_EQ(doc.head->ApplyUpdates(0), 0); // nothing left: no call
    // With no change left, the second ApplyUpdates does not begin a transaction at the provider.
    EXPECT_EQ(provider.Begins(), 1);
}

// Forwards to a provider. While `drop` is above zero an apply loses its answer
// after the provider applied it, as when the connection breaks at that moment.
class LossyLink : public IProviderLink {
public:
    // Holds the provider by reference, so the provider must outlive the link.
    explicit LossyLink(TDataProvider& provider) : provider_(provider) {}

    TDataPacket GetRecords(int count, int& recsOut, int options, const AnsiString& commandText,
                           Variant& params, Variant&) override {
        return provider_.GetRecords(count, recsOut, options, commandText, params);
    }
    TDataPacket ApplyUpdates(const TDataPacket& delta, int maxErrors, int& errorCount,
                             Variant&) override {
        // Records the apply id the dataset sent with each delta, before the provider sees it.
        ids.push_back(VarToStr(delta.Property(PacketPropApplyId)));
        TDataPacket answer = provider_.ApplyUpdates(delta, maxErrors, errorCount);
        if (drop > 0) {
            --drop;
            // The provider has already applied the delta by now, so the client sees a failure for
            // work that was done.
            throw EDatabaseError("Connection lost");
        }
        return answer;
    }
    Variant DataRequest(const Variant& data) override { return provider_.DataRequest(data); }

    // Number of coming applies whose answer is thrown away; each lost answer counts it down by
    // one.
    int drop = 0;
    std::vector<AnsiString> ids; // the apply id of every apply, in order

private:
    TDataProvider& provider_;
};

TEST_F(ClientDataSetTest, AnApplyWhoseAnswerWasLostIsNotAppliedTwice) {
    auto link = std::make_shared<LossyLink>(provider);
    auto* ds = NewComponent<TClientDataSet>(*owner);
    ds->SetProviderLink(link);
    ds->Open();
    auto setName = [&](const char* name) {
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString(name);
        ds->Post();
    };
    ds->Append();
    ds->FieldByName("K")->SetAsString("C");
    ds->Post();
    // The next apply reaches the provider but its answer is lost.
    link->drop = 1;
    EXPECT_THROW(ds->ApplyUpdates(0), EDatabaseError);
    // Without an answer the dataset keeps its change pending, though the provider stored the row.
    EXPECT_EQ(ds->ChangeCount(), 1);
    EXPECT_EQ(provider.Rows().size(), 3u); // applied all the same

    // The same changes again: the provider answers what it did and applies nothing.
    EXPECT_EQ(ds->ApplyUpdates(0), 0);
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_EQ(provider.Rows().size(), 3u);
    // The log holds one insert: the second apply, sent with the same id, was answered without
    // inserting C again.
    EXPECT_THAT(provider.Log(), ElementsAre("insert top C"));
    ASSERT_EQ(link->ids.size(), 2u);
    // Each apply id is 32 characters long.
    EXPECT_EQ(link->ids[0].size(), 32u);
    EXPECT_EQ(link->ids[1], link->ids[0]);

    // New changes go with a new id: after an answered apply, and after a lost
    // answer once the changes are no longer the same.
    setName("G2");
    link->drop = 1;
    EXPECT_THROW(ds->ApplyUpdates(0), EDatabaseError);
    // Changing the pending changes again makes them differ from what the lost apply sent, so the
    // next apply takes a new id too.
    setName("G3");
    EXPECT_EQ(ds->ApplyUpdates(0), 0);
    ASSERT_EQ(link->ids.size(), 4u);
    EXPECT_NE(link->ids[2], link->ids[1]);
    EXPECT_NE(link->ids[3], link->ids[2]);
    EXPECT_EQ(provider.Rows().back().Values[1], Variant("G3"));
    EXPECT_EQ(ds->ChangeCount(), 0);
}

// Stores a new top row whose key is taken under the next free key ("A" -> "A+")
// and a missing NAME as "(none)", and says so.
class RenumberingProvider : public TMemoryProvider {
public:
    using TMemoryProvider::TMemoryProvider;

protected:
    // Rows of nested levels are stored unchanged; only head rows are renumbered and defaulted.
    void InsertRow(const TResolveRow& row) override {
        if (row.Level.Depth() > 0) {
            TMemoryProvider::InsertRow(row);
            return;
        }
        TPacketRow stored = row.Row;
        AnsiString key = VarToStr(stored.Values[0]);
        // Appends "+" until no stored head row has the key: "A" is taken, so the new row becomes
        // "A+", and with "A+" taken as well it would become "A++".
        while (std::any_of(Rows().begin(), Rows().end(),
                           [&](const TPacketRow& r) { return VarToStr(r.Values[0]) == key; }))
            key += "+";
        stored.Values[0] = key;
        if (VarIsNull(stored.Values[1]) || VarIsEmpty(stored.Values[1])) // Null or never set
            stored.Values[1] = "(none)";
        // The changed copy is what the base provider stores; the row given in keeps the client's
        // values.
        TMemoryProvider::InsertRow(TResolveRow(row.Level, stored, row.UpdateKind));
        // Reports the stored key and NAME back, so the client row takes them once the apply
        // succeeds.
        row.SetStoredValue(0, stored.Values[0]);
        row.SetStoredValue(1, stored.Values[1]);
    }
};

TEST_F(ClientDataSetTest, AnAppliedRowTakesTheValuesTheProviderStored) {
    RenumberingProvider renumbering("pvdDoc", DocumentFields(), DocumentRows());
    bool refuseA = true;
    // Refuses the modify of the head whose old K is "A" while refuseA is true; the new row with K
    // "A" is an insert and so never refused by this rule.
    renumbering.FailRow(
        [&](const TResolveRow& r) {
            return refuseA && r.UpdateKind == ukModify && VarToStr(r.OldValue("K")) == "A";
        },
        "Record locked");
    auto* ds = NewComponent<TClientDataSet>(*owner);
    ds->SetProvider(&renumbering);
    ds->Open();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("A2");
    ds->Post();
    // The new row gets K "A", already taken by the first head, and no NAME.
    ds->Append();
    ds->FieldByName("K")->SetAsString("A");
    ds->Post();

    // Rolled back: nothing was stored, the row keeps what the user typed.
    EXPECT_EQ(ds->ApplyUpdates(0), 1);
    // The one error rolled the delta back, so the renumbered key never reached the row.
    EXPECT_EQ(ds->FieldByName("K")->AsString(), "A");
    EXPECT_EQ(ds->UpdateStatus(), usInserted);

    refuseA = false;
    // With the refusal lifted, both the modify and the insert are applied.
    EXPECT_EQ(ds->ApplyUpdates(0), 0);
    EXPECT_EQ(ds->ChangeCount(), 0);
    // The new row now shows the key and name the provider stored, not what was typed.
    EXPECT_THAT(Column(ds, "K"), ElementsAre("A", "B", "A+"));
    EXPECT_THAT(Column(ds, "NAME"), ElementsAre("A2", "Beta", "(none)"));

    // The next change of the new row reaches the row stored for it.
    ds->Last();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("mine");
    ds->Post();
    // The edit goes to the row stored as "A+", not to the first head whose key the row was typed
    // with.
    EXPECT_EQ(ds->ApplyUpdates(0), 0);
    EXPECT_EQ(renumbering.Rows()[0].Values[1], Variant("A2"));
    EXPECT_EQ(renumbering.Rows()[2].Values[1], Variant("mine"));
}

// Stores every field an inserted row left unset with the default of its type
// ('' for texts, 0 for numbers; 'n/a' for T), told once per level, and NOTE in
// capitals, told for the row.
class DefaultingProvider : public TMemoryProvider {
public:
    using TMemoryProvider::TMemoryProvider;

protected:
    // Fills every field that was never set, while a field cleared to Null is written as Null.
    void InsertRow(const TResolveRow& row) override {
        TPacketRow stored = row.Row;
        for (std::size_t i = 0; i < stored.Values.size(); ++i) {
            if (!VarIsEmpty(stored.Values[i]))
                continue;
            // T gets "n/a"; every other field gets "" for ftString or 0.0 for any other type, and
            // the same value is stored and reported for the level.
            const Variant value = row.Level.Fields[i].Name == "T"            ? Variant("n/a")
                                  : row.Level.Fields[i].DataType == ftString ? Variant("")
                                                                             : Variant(0.0);
            stored.Values[i] = value;
            row.SetLevelDefault(i, value);
        }
        // NOTE is taken from the level's fields by name; only a string value in it is upper-cased
        // and reported back for this row.
        const std::size_t note = static_cast<std::size_t>(row.Level.FieldIndex("NOTE"));
        if (VarIsStr(stored.Values[note])) {
            stored.Values[note] = UpperCase(VarToStr(stored.Values[note]));
            row.SetStoredValue(note, stored.Values[note]);
        }
        TMemoryProvider::InsertRow(TResolveRow(row.Level, stored, row.UpdateKind));
    }
};

// Only the field named K gets the key and where flags; every other field gets none.
TFieldDesc FieldOf(const char* name, TFieldType type, int size = 0) {
    TFieldDesc d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    if (std::string_view(name) == "K")
        d.ProviderFlags = TProviderFlag::pfInKey | TProviderFlag::pfInWhere;
    return d;
}

// The values an applied new row takes back (what it was sent with, its level's
// defaults, what the server reported) keep their types, and the row is edited,
// undone and applied again as any other.
TEST_F(ClientDataSetTest, AnAppliedNewRowKeepsItsValuesAndTakesTheDefaults) {
    // Fifteen columns, indexes 0 to 14: K, I, L, F, W, C, D, B, S, U, N, NOTE, E, Q, T; E, Q and T
    // are left unset below, and N is cleared.
    DefaultingProvider defaulting(
        "pvdTypes",
        {FieldOf("K", ftString, 4), FieldOf("I", ftInteger), FieldOf("L", ftLargeint),
         FieldOf("F", ftFloat), FieldOf("W", ftFloat), FieldOf("C", ftCurrency),
         FieldOf("D", ftDateTime), FieldOf("B", ftBoolean), FieldOf("S", ftSmallint),
         FieldOf("U", ftWideString, 10), FieldOf("N", ftString, 10), FieldOf("NOTE", ftString, 10),
         FieldOf("E", ftString, 10), FieldOf("Q", ftFloat), FieldOf("T", ftString, 10)});
    auto* ds = NewComponent<TClientDataSet>(*owner);
    ds->SetProvider(&defaulting);
    ds->Open();
    ds->Append();
    ds->FieldByName("K")->SetAsString("A");
    ds->FieldByName("I")->SetAsInteger(-70000);
    ds->FieldByName("L")->SetAsLargeInt(std::int64_t{1} << 40);
    ds->FieldByName("F")->SetAsFloat(2.5);
    ds->FieldByName("W")->SetAsFloat(-3);
    ds->FieldByName("C")->SetAsCurrency(Currency{12345});
    ds->FieldByName("D")->SetAsDateTime(45000.25);
    ds->FieldByName("B")->SetAsBoolean(true);
    ds->FieldByName("S")->SetAsInteger(-5);
    ds->FieldByName("U")->SetAsString("wide");
    ds->FieldByName("N")->Clear(); // Null: written as Null, no default
    ds->FieldByName("NOTE")->SetAsString("note");
    ds->Post();
    // Each field as its variant type name and its text, so a value that came back as another type
    // fails the comparison.
    const auto values = [&] {
        std::vector<std::string> out;
        for (TField* f : ds->Fields())
            out.push_back(VarTypeAsText(VarType(f->Value())) + " " + VarToStr(f->Value()));
        return out;
    };
    // What the dataset held after Post, with the four columns the provider changed put in by hand
    // below.
    std::vector<std::string> expected = values();
    // Index 11, NOTE, comes back upper-cased; index 12, E, unset text, as ""; index 13, Q, unset
    // number, as a Double 0; index 14, T, as "n/a".
    expected[11] = "String NOTE";
    expected[12] = "String ";
    expected[13] = "Double 0";
    expected[14] = "String n/a";

    ASSERT_EQ(ds->ApplyUpdates(0), 0);
    EXPECT_EQ(values(), expected);
    EXPECT_EQ(ds->UpdateStatus(), usUnmodified);

    ds->Edit();
    ds->FieldByName("E")->SetAsString("e");
    ds->Post();
    // Undoing the edit of E returns to the values the apply merged, defaults included, not to
    // those before the apply.
    ds->CancelUpdates();
    EXPECT_EQ(values(), expected);
    ds->Edit();
    ds->FieldByName("F")->SetAsFloat(4);
    ds->Post();
    ASSERT_EQ(ds->ApplyUpdates(0), 0);
    // Values[3] is F, now 4; Values[1], I, still holds -70000 as stored at the insert.
    EXPECT_EQ(defaulting.Rows()[0].Values[3], Variant(4.0));
    EXPECT_EQ(defaulting.Rows()[0].Values[1], Variant(-70000));
}

class TReconcile : public TComponent {
public:
    using TComponent::TComponent;
    TReconcileAction action = raSkip;
    std::vector<std::string> seen;
    // Records the message, the error code and the kind as a number; a refused modify shows kind 0.
    void OnError(TClientDataSet*, EReconcileError& e, TUpdateKind kind, TReconcileAction& a) {
        seen.push_back(e.Message() + " " + std::to_string(e.ErrorCode()) + " " +
                       std::to_string(static_cast<int>(kind)));
        // The action handed to the handler starts as raSkip.
        EXPECT_EQ(a, raSkip);
        a = action;
    }
};

// With MaxErrors 0 any error rolls the whole delta back: nothing is merged, so
// nothing the user typed is lost.
TEST_F(ClientDataSetTest, AnErrorWithMaxErrorsZeroKeepsEveryChangePending) {
    auto* handler = NewComponent<TReconcile>(*owner);
    doc.head->OnReconcileError = {handler, &TReconcile::OnError};
    // Refuses every row whose K is "B", with error code 77.
    provider.FailRow([](const TResolveRow& r) { return VarToStr(r.Value("K")) == "B"; },
                     "Record locked", 77);
    doc.head->Edit();
    doc.head->FieldByName("NAME")->SetAsString("A2");
    doc.head->Post();
    doc.head->Next();
    doc.head->Edit();
    doc.head->FieldByName("NAME")->SetAsString("B2");
    doc.head->Post();

    // With MaxErrors 0 the one refusal rolls back the whole delta, so the change to A is not
    // stored either.
    EXPECT_EQ(doc.head->ApplyUpdates(0), 1);
    EXPECT_THAT(handler->seen, ElementsAre("Record locked 77 0"));
    EXPECT_EQ(doc.head->ChangeCount(), 2);
    EXPECT_EQ(provider.Rollbacks(), 1);
    EXPECT_EQ(provider.Rows()[0].Values[1], Variant("Alpha"));

    // With errors allowed the good row is applied and only the refused one stays.
    handler->seen.clear();
    // MaxErrors -1 lets any number of rows fail and the others be applied.
    EXPECT_EQ(doc.head->ApplyUpdates(-1), 1);
    EXPECT_EQ(doc.head->ChangeCount(), 1);
    EXPECT_EQ(provider.Rows()[0].Values[1], Variant("A2"));
    doc.head->First();
    EXPECT_EQ(doc.head->UpdateStatus(), usUnmodified);
    doc.head->Next();
    EXPECT_EQ(doc.head->UpdateStatus(), usModified);
    EXPECT_EQ(doc.head->FieldByName("NAME")->AsString(), "B2");
}

TEST_F(ClientDataSetTest, ReconcileActionsDecideWhatHappensToARefusedRow) {
    struct Case {
        TReconcileAction action;
        int changesLeft;
        const char* nameAfter;
    };
    // Skip and correct leave B's change pending; abort leaves both changes pending; merge keeps
    // "B2" and drops the change; cancel and refresh drop it and show "Beta" again.
    const Case cases[] = {
        {raSkip, 1, "B2"},  {raCorrect, 1, "B2"},  {raAbort, 2, "B2"},
        {raMerge, 0, "B2"}, {raCancel, 0, "Beta"}, {raRefresh, 0, "Beta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        // A fresh owner and provider for each case, so no case sees the changes of another.
        Owned<TComponent> local = New<TComponent>();
        TMemoryProvider p("pvdDoc", DocumentFields(), DocumentRows());
        TDocument d = OpenDocument(*local, p);
        auto* handler = NewComponent<TReconcile>(*local);
        handler->action = c.action;
        d.head->OnReconcileError = {handler, &TReconcile::OnError};
        p.FailRow([](const TResolveRow& r) { return VarToStr(r.Value("K")) == "B"; }, "No");
        d.head->Edit();
        d.head->FieldByName("NAME")->SetAsString("A2");
        d.head->Post();
        d.head->Next();
        d.head->Edit();
        d.head->FieldByName("NAME")->SetAsString("B2");
        d.head->Post();
        // Every case reports the one refused row, whatever its action.
        EXPECT_EQ(d.head->ApplyUpdates(-1), 1);
        EXPECT_EQ(d.head->ChangeCount(), c.changesLeft);
        d.head->Locate("K", Variant("B"));
        EXPECT_EQ(d.head->FieldByName("NAME")->AsString(), c.nameAfter);
    }
}

// Records which dataset answered a refused row and where the three levels stood.
class TPositionedReconcile : public TComponent {
public:
    using TComponent::TComponent;
    // The document whose levels the handler reads to show where each level stood.
    TDocument doc;
    std::vector<std::string> seen;
    void OnError(TClientDataSet* ds, EReconcileError& e, TUpdateKind, TReconcileAction& a) {
        // An empty level is shown as "-".
        auto at = [](TClientDataSet* level, const char* field) {
            return level->IsEmpty() ? std::string("-") : level->FieldByName(field)->AsString();
        };
        seen.push_back(ds->Name() + " at " + at(doc.head, "K") + "/" + at(doc.body, "LINE") + "/" +
                       at(doc.foot, "SERIAL") + ": " + e.Message());
        // Cancels each refused row, so it returns to what was served.
        a = raCancel;
    }
};

// A refused nested row goes to the handler of the dataset showing it, else to the
// nearest one above; every level stands on the refused row and its masters.
TEST_F(ClientDataSetTest, ARefusedNestedRowReachesTheNearestHandlerPositionedOnIt) {
    struct Case {
        bool head, body, foot; // which datasets have a handler
        std::vector<std::string> seen;
    };
    // With handlers on head and body, the body answers both rows; with the head only, the head
    // answers both; with head and foot, the foot answers the serial and the head the line; with
    // none, nobody is asked.
    const Case cases[] = {
        {true,
         true,
         false,
         {"cdsBody at A/1/S2x: serial refused", "cdsBody at B/1/S3: line refused"}},
        {true,
         false,
         false,
         {"cdsHead at A/1/S2x: serial refused", "cdsHead at B/1/S3: line refused"}},
        {true,
         false,
         true,
         {"cdsFoot at A/1/S2x: serial refused", "cdsHead at B/1/S3: line refused"}},
        {false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.seen));
        Owned<TComponent> local = New<TComponent>();
        TMemoryProvider p("pvdDoc", DocumentFields(), DocumentRows());
        TDocument d = OpenDocument(*local, p);
        d.head->SetName("cdsHead");
        d.body->SetName("cdsBody");
        d.foot->SetName("cdsFoot");
        auto* handler = NewComponent<TPositionedReconcile>(*local);
        handler->doc = d;
        // Gives the handler to the levels the case chooses.
        for (auto [has, ds] : {std::pair{c.head, d.head}, {c.body, d.body}, {c.foot, d.foot}})
            if (has)
                ds->OnReconcileError = {handler, &TPositionedReconcile::OnError};
        // Serial rows hold K, LINE, SERIAL; lines K, LINE, QTY, FOOT.
        p.FailRow(
            [](const TResolveRow& r) {
                // Only serial rows have three values; refuses the one edited to "S2x".
                return r.Row.Values.size() == 3 && VarToStr(r.Value("SERIAL")) == "S2x";
            },
            "serial refused");
        p.FailRow(
            [](const TResolveRow& r) {
                // Only line rows have four values; refuses the line of head B.
                return r.Row.Values.size() == 4 && VarToStr(r.Value("K")) == "B";
            },
            "line refused");
        // The last serial of line A/1.
        d.foot->Last(); // A/1/S2
        d.foot->Edit();
        d.foot->FieldByName("SERIAL")->SetAsString("S2x");
        // Posting the head posts the serial's edit first.
        d.head->Post();
        d.head->Next(); // B/1
        d.body->Edit();
        // Line B/1's QTY goes from 1 to 9.
        d.body->FieldByName("QTY")->SetAsFloat(9);
        d.head->Post();
        d.head->First();
        d.body->Last(); // away from both: A/2

        // Both refused rows count as errors, whether or not a handler answered them.
        EXPECT_EQ(d.head->ApplyUpdates(-1), 2);
        EXPECT_EQ(handler->seen, c.seen);
        // The handler's action reached the nested rows: cancelled, they are as served.
        EXPECT_EQ(d.head->ChangeCount(), c.seen.empty() ? 2 : 0);
        if (!c.seen.empty()) {
            d.head->Locate("K", Variant("B"));
            EXPECT_THAT(Column(d.body, "QTY"), ElementsAre("1"));
        }
    }
}

TEST_F(ClientDataSetTest, CancelUpdatesAndRevertRecordRestoreWhatWasServed) {
    doc.head->Edit();
    doc.head->FieldByName("NAME")->SetAsString("x");
    doc.head->Post();
    doc.foot->Delete();
    doc.head->Post();
    doc.head->Append();
    doc.head->FieldByName("K")->SetAsString("Z");
    doc.head->Post();
    doc.head->Locate("K", Variant("B"));
    doc.head->Delete();
    // One for A's name, one for the deleted serial, one for the new header Z and three for
    // deleting B with its line and serial.
    EXPECT_EQ(doc.head->ChangeCount(), 1 + 1 + 1 + 3);

    doc.head->First();
    // Reverting the current header undoes its name and the serial deleted under it: two of the six
    // changes.
    doc.head->RevertRecord(); // the header "A" with its nested serial
    EXPECT_EQ(doc.head->FieldByName("NAME")->AsString(), "Alpha");
    EXPECT_THAT(Column(doc.foot, "SERIAL"), ElementsAre("S1", "S2"));
    EXPECT_EQ(doc.head->ChangeCount(), 4);

    doc.head->CancelUpdates();
    EXPECT_EQ(doc.head->ChangeCount(), 0);
    EXPECT_THAT(Column(doc.head, "K"), ElementsAre("A", "B"));
    doc.head->Last();
    // B's serial came back with B.
    EXPECT_THAT(Column(doc.foot, "SERIAL"), ElementsAre("S3"));
}

TEST_F(ClientDataSetTest, MergeChangeLogAndLogChangesOff) {
    doc.head->Edit();
    doc.head->FieldByName("NAME")->SetAsString("x");
    doc.head->Post();
    doc.head->Next();
    doc.head->Delete();
    // Merging makes the edit and the delete the served data: nothing is pending and B is gone for
    // good.
    doc.head->MergeChangeLog();
    EXPECT_EQ(doc.head->ChangeCount(), 0);
    EXPECT_THAT(Column(doc.head, "NAME"), ElementsAre("x"));
    // With logging off an edit changes the row but logs nothing, so it cannot be undone or
    // applied.
    doc.head->SetLogChanges(false);
    doc.head->Edit();
    doc.head->FieldByName("NAME")->SetAsString("y");
    doc.head->Post();
    EXPECT_EQ(doc.head->ChangeCount(), 0);
    EXPECT_EQ(doc.head->FieldByName("NAME")->AsString(), "y");
}

TEST_F(ClientDataSetTest, SavePointUndoesLaterChanges) {
    // The mark taken before any change; going back to it undoes everything logged after.
    int mark = doc.head->SavePoint();
    doc.head->Edit();
    doc.head->FieldByName("NAME")->SetAsString("x");
    doc.head->Post();
    doc.head->Append();
    doc.head->FieldByName("K")->SetAsString("N");
    doc.head->Post();
    EXPECT_EQ(doc.head->ChangeCount(), 2);
    doc.head->SetSavePoint(mark);
    EXPECT_EQ(doc.head->ChangeCount(), 0);
    EXPECT_THAT(Column(doc.head, "NAME"), ElementsAre("Alpha", "Beta"));
    // A mark that no save point gave raises EDatabaseError.
    EXPECT_THROW(doc.head->SetSavePoint(mark + 100), EDatabaseError);
}

// Answers the first refused row with a merge and goes back to a save point on the next.
class TUndoWhileReconciling : public TComponent {
public:
    using TComponent::TComponent;
    // The save point the second refused row goes back to.
    int mark = 0;
    int calls = 0;
    // The first call merges its row; every later call undoes every change to the mark while the
    // apply is still being reconciled.
    void OnError(TClientDataSet* ds, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        if (calls++ == 0)
            a = raMerge;
        else
            ds->SetSavePoint(mark);
    }
};

// A deleted row taken as applied leaves its list; undoing its delete later puts it back
// where it stood, between the same rows, wherever the view showed it when it was deleted
// (after a deleted row, or in another order).
TEST(ClientDataSetUndoTest, UndoingADeleteTakenAsAppliedPutsTheRowBackInItsPlace) {
    struct Case {
        bool descending;
        std::vector<const char*> deleted; // the last one is taken as applied
        const char* mergedName;
        std::vector<std::string> keys; // as the view shows them in the end
    };
    // Ascending: A and B are deleted and B, "Beta", is merged, so it leaves after the other
    // deleted row; descending: A is deleted and merged while shown last.
    const Case cases[] = {
        {false, {"A", "B"}, "Beta", {"A", "B", "C"}},
        {true, {"A"}, "Alpha", {"C", "B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descending);
        Owned<TComponent> local = New<TComponent>();
        TPacketRows rows = DocumentRows();
        TPacketRow gamma;
        // A third head C with an empty nested column.
        gamma.Values = {Variant("C"), Variant("Gamma"), Variant()};
        rows.push_back(gamma);
        TMemoryProvider p("pvdDoc", DocumentFields(), rows);
        TDocument d = OpenDocument(*local, p);
        if (c.descending) {
            d.head->AddIndex("byKey", "K", {ixDescending});
            d.head->SetIndexName("byKey");
        }
        auto* handler = NewComponent<TUndoWhileReconciling>(*local);
        d.head->OnReconcileError = {handler, &TUndoWhileReconciling::OnError};
        const std::string merged = c.mergedName;
        // Refuses the deleted row whose NAME is the merged one, so the handler's first call merges
        // its delete.
        p.FailRow([merged](const TResolveRow& r) { return VarToStr(r.Row.Values[1]) == merged; },
                  "Locked");
        // Refuses C's modify, the second refused row, whose handler goes back to the save point.
        p.FailRow([](const TResolveRow& r) { return VarToStr(r.Value("K")) == "C"; }, "Locked");
        // Taken before the deletes, so going back to it undoes them and C's edit.
        handler->mark = d.head->SavePoint();
        for (const char* key : c.deleted) {
            ASSERT_TRUE(d.head->Locate("K", Variant(key)));
            d.head->Delete();
        }
        ASSERT_TRUE(d.head->Locate("K", Variant("C")));
        d.head->Edit();
        d.head->FieldByName("NAME")->SetAsString("Gamma2");
        d.head->Post();

        // The deleted row is merged (and leaves the list), then C's handler undoes
        // every change.
        EXPECT_EQ(d.head->ApplyUpdates(-1), 2);
        EXPECT_EQ(handler->calls, 2);
        EXPECT_EQ(Column(d.head, "K"), c.keys);
        EXPECT_EQ(d.head->ChangeCount(), 0);
        // Without an index the rows show in the order they were served.
        d.head->SetIndexName("");
        EXPECT_THAT(Column(d.head, "NAME"), ElementsAre("Alpha", "Beta", "Gamma"));
    }
}

TEST_F(ClientDataSetTest, DataCarriesRowsAndPendingChangesToAnotherDataset) {
    doc.head->Edit();
    doc.head->FieldByName("NAME")->SetAsString("x");
    doc.head->Post();
    auto* copy = NewComponent<TClientDataSet>(*owner);
    // Data carries the rows together with the change log, so the copy has the edit pending.
    copy->SetData(doc.head->Data());
    EXPECT_THAT(Column(copy, "NAME"), ElementsAre("x", "Beta"));
    EXPECT_EQ(copy->ChangeCount(), 1);
    // Undoing in the copy brings back the served name, so the originals travelled with the data.
    copy->CancelUpdates();
    EXPECT_THAT(Column(copy, "NAME"), ElementsAre("Alpha", "Beta"));
    auto* body = NewComponent<TClientDataSet>(*owner);
    // The copy's nested column carries A's two lines.
    body->SetDataSetField(static_cast<TDataSetField*>(copy->FieldByName("BODY")));
    body->Open();
    EXPECT_EQ(body->RecordCount(), 2);
}

TEST_F(ClientDataSetTest, RowsReadPackedAreTakenOverAndOutliveTheirPacket) {
    doc.head->Edit();
    doc.head->FieldByName("NAME")->SetAsString("x");
    doc.head->Post();
    const std::string bytes = EncodeDataPacket(doc.head->DataPacket());
    auto* copy = NewComponent<TClientDataSet>(*owner);
    // Decoded in packed form; the copy takes the rows over, and they outlive the decoded packet.
    copy->SetDataPacket(DecodeDataPacket(bytes, {}, TPacketRowsForm::Packed));
    EXPECT_THAT(Column(copy, "NAME"), ElementsAre("x", "Beta"));
    EXPECT_EQ(copy->ChangeCount(), 1);
    auto* body = NewComponent<TClientDataSet>(*owner);
    body->SetDataSetField(static_cast<TDataSetField*>(copy->FieldByName("BODY")));
    body->Open();
    EXPECT_EQ(body->RecordCount(), 2);
    // A row taken over is edited, undone and reverted like any fetched row.
    copy->Last();
    copy->Edit();
    copy->FieldByName("NAME")->SetAsString("y");
    copy->Post();
    EXPECT_THAT(Column(copy, "NAME"), ElementsAre("x", "y"));
    copy->CancelUpdates();
    EXPECT_THAT(Column(copy, "NAME"), ElementsAre("Alpha", "Beta"));
}

// --- Packets ---

TPacketRows ManyRows(int n) {
    // n head rows with keys "K1" to "Kn", NAME "N" and an empty nested column.
    TPacketRows rows;
    for (int i = 1; i <= n; ++i) {
        TPacketRow r;
        r.Values = {Variant("K" + std::to_string(i)), Variant("N"), Variant()};
        rows.push_back(std::move(r));
    }
    return rows;
}

TEST_F(ClientDataSetTest, PacketsAreFetchedOnDemand) {
    TMemoryProvider many("pvdMany", DocumentFields(), ManyRows(5));
    auto* ds = NewComponent<TClientDataSet>(*owner);
    ds->SetProvider(&many);
    // Two rows per packet: the five rows come in packets of 2, 2 and 1.
    ds->SetPacketRecords(2);
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_FALSE(ds->ProviderEOF());
    ds->Next();
    // The second Next goes past the two fetched rows, so the next packet is fetched and the cursor
    // lands on row 3.
    ds->Next(); // past the fetched rows: the next packet comes
    EXPECT_EQ(ds->RecordCount(), 4);
    EXPECT_EQ(ds->RecNo(), 3);
    ds->Last(); // fetches everything
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_TRUE(ds->ProviderEOF());

    ds->Close();
    // With fetching on demand off, moving never fetches: Last stops at the second row and only
    // GetNextPacket brings more.
    ds->SetFetchOnDemand(false);
    ds->Open();
    ds->Last();
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_TRUE(ds->Eof());
    // GetNextPacket returns the number of rows it brought: 2, then the last 1, then 0 once the
    // provider has none left.
    EXPECT_EQ(ds->GetNextPacket(), 2);
    EXPECT_FALSE(ds->Eof());
    ds->Next();
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(ds->GetNextPacket(), 1);
    EXPECT_EQ(ds->GetNextPacket(), 0);
    EXPECT_TRUE(ds->ProviderEOF());
    EXPECT_FALSE(ds->Locate("K", Variant("K9")));

    ds->Close();
    // A packet size of 0 brings no rows, only the fields.
    ds->SetPacketRecords(0);
    ds->Open();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_NE(ds->FindField("NAME"), nullptr);
}

// A provider that always says more rows are left: the first packet brings two
// rows, every later one `later` rows, however many were asked for. It gives up
// after 50 packets so that a fetch loop that trusts it ends (and fails the test).
class EndlessLink : public IProviderLink {
public:
    // `later` is the number of rows each packet after the first brings.
    explicit EndlessLink(int later) : later_(later) {}

    TDataPacket GetRecords(int, int& recsOut, int, const AnsiString&, Variant&, Variant&) override {
        TDataPacket packet;
        packet.Fields = {Column("ID")};
        // The first call brings two rows; every later one brings `later`, whatever count was
        // asked.
        const int rows = calls++ == 0 ? 2 : later_;
        for (int i = 0; i < rows; ++i)
            packet.Rows.emplace_back().Values = {Variant(++served_)};
        recsOut = rows;
        // Says more rows are left until the 50th call.
        packet.Properties[PacketPropMore] = calls < 50;
        return packet;
    }
    TDataPacket ApplyUpdates(const TDataPacket&, int, int&, Variant&) override { return {}; }
    Variant DataRequest(const Variant&) override { return {}; }

    // Number of GetRecords calls so far.
    int calls = 0;

private:
    static TFieldDesc Column(const char* name) {
        TFieldDesc f;
        f.Name = name;
        f.DataType = ftInteger;
        return f;
    }
    int later_;
    int served_ = 0;
};

TEST_F(ClientDataSetTest, FetchingEndsWithAProviderThatAlwaysSaysMore) {
    struct Case {
        const char* what;
        int later;         // rows in each packet after the first
        int packetRecords; // -1: all at once
        std::function<void(TClientDataSet*)> act;
    };
    const auto last = [](TClientDataSet* ds) { ds->Last(); };
    const auto locate = [](TClientDataSet* ds) { EXPECT_FALSE(ds->Locate("ID", Variant(-1))); };
    const auto lookup = [](TClientDataSet* ds) {
        EXPECT_TRUE(VarIsNull(ds->Lookup("ID", Variant(-1), "ID")));
    };
    const auto nextPastTheEnd = [](TClientDataSet* ds) {
        // Walks to the end three times, so a fetch on each Eof would show as more calls.
        for (int i = 0; i < 3; ++i) {
            ds->First();
            while (!ds->Eof())
                ds->Next();
        }
    };
    // Packets of two rows bring zero or one after the first, fewer than asked; the -1 case asks
    // for every row in one go.
    const Case cases[] = {
        {"Last, empty packets", 0, 2, last},
        {"Last, rows in every packet", 1, 2, last},
        {"Last, all asked at once", 1, -1, last},
        {"Locate, empty packets", 0, 2, locate},
        {"Locate, rows in every packet", 1, 2, locate},
        {"Lookup, rows in every packet", 1, 2, lookup},
        {"Next past the end, empty packets", 0, 2, nextPastTheEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto link = std::make_shared<EndlessLink>(c.later);
        auto* ds = NewComponent<TClientDataSet>(*owner);
        ds->SetProviderLink(link);
        ds->SetPacketRecords(c.packetRecords);
        ds->Open();
        c.act(ds);
        // Each case allows the opening packet and at most one more call before fetching is taken
        // as ended.
        EXPECT_LE(link->calls, 2);
        EXPECT_TRUE(ds->ProviderEOF());
    }
}

TEST_F(ClientDataSetTest, DataRequestSetsTheConditionOfTheNextOpening) {
    doc.head->Close();
    // The first element is the condition and the second the order, both handed to the provider
    // while the dataset is closed.
    doc.head->DataRequest(VarArrayOf({Variant("K = 'B'"), Variant("K")}));
    EXPECT_EQ(provider.Where(), "K = 'B'");
    EXPECT_EQ(provider.OrderBy(), "K");
    doc.head->Open();
    // The next opening queries with that condition.
    EXPECT_EQ(provider.LastQuery().Where, "K = 'B'");
}

TEST_F(ClientDataSetTest, AnApplicationServerServesThroughTheRemoteServer) {
    // Serves its providers by name to the remote server.
    auto server = std::make_shared<TProviderServer>();
    auto shared = std::make_shared<TMemoryProvider>("pvdDoc", DocumentFields(), DocumentRows());
    server->AddProvider(shared);
    auto* remote = NewComponent<TCustomRemoteServer>(*owner);
    // The application server is passed as a Variant holding its dispatch pointer.
    remote->SetAppServer(Variant(DispatchPtr(server)));
    auto* ds = NewComponent<TClientDataSet>(*owner);
    ds->SetRemoteServer(remote);
    ds->SetProviderName("pvdDoc");
    ds->Open();
    EXPECT_THAT(Column(ds, "K"), ElementsAre("A", "B"));
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Remote");
    ds->Post();
    EXPECT_EQ(ds->ApplyUpdates(0), 0);
    EXPECT_EQ(shared->Rows()[0].Values[1], Variant("Remote"));

    // A provider name without a remote server or provider: opening raises EDatabaseError.
    auto* orphan = NewComponent<TClientDataSet>(*owner);
    orphan->SetProviderName("pvdDoc");
    EXPECT_THROW(orphan->Open(), EDatabaseError);
    auto* unconnected = NewComponent<TCustomRemoteServer>(*owner);
    // A remote server with no application server set raises when asked for it.
    EXPECT_THROW(unconnected->AppServer(), EDatabaseError);
}

// Numeric rows travel from an application server as column blocks, which the
// dataset takes without a packet row each: every packet is fetched, the rows
// read back as served, and an edit is undone to what was served.
TEST_F(ClientDataSetTest, NumericRowsServedInColumnBlocksAreAllFetched) {
    TFieldDesc id, amount;
    id.Name = "ID";
    id.DataType = ftInteger;
    amount.Name = "AMOUNT";
    amount.DataType = ftFloat;
    TPacketRows rows;
    // 95 rows; every seventh AMOUNT, as at ID 7 or 14, is Null and the others are ID times 0.25.
    for (int i = 1; i <= 95; ++i)
        rows.emplace_back().Values = {i, i % 7 == 0 ? Null() : Variant(i * 0.25)};
    auto server = std::make_shared<TProviderServer>();
    server->AddProvider(
        std::make_shared<TMemoryProvider>("pvdNumbers", TFieldDescs{id, amount}, rows));
    auto* remote = NewComponent<TCustomRemoteServer>(*owner);
    remote->SetAppServer(Variant(DispatchPtr(server)));
    auto* ds = NewComponent<TClientDataSet>(*owner);
    ds->SetRemoteServer(remote);
    ds->SetProviderName("pvdNumbers");
    ds->SetPacketRecords(20);
    ds->Open();
    // Opening brings the first packet of 20 rows.
    EXPECT_EQ(ds->RecordCount(), 20);
    ds->Last();
    // Last fetches the rest: four packets of 20 and one of 15.
    ASSERT_EQ(ds->RecordCount(), 95);
    EXPECT_TRUE(ds->ProviderEOF());
    ds->SetRecNo(50);
    ds->Edit();
    ds->FieldByName("AMOUNT")->SetAsFloat(-1);
    ds->Post();
    // Undoing the edit must restore row 50 to exactly the served amount.
    ds->CancelUpdates();
    ds->First();
    for (const TPacketRow& served : rows) {
        EXPECT_EQ(ds->FieldByName("ID")->Value(), served.Values[0]);
        // A Null amount must come back Null, and a served number as the same variant type.
        EXPECT_EQ(VarType(ds->FieldByName("AMOUNT")->Value()), VarType(served.Values[1]));
        if (!VarIsNull(served.Values[1])) {
            EXPECT_EQ(ds->FieldByName("AMOUNT")->AsFloat(), VarToDouble(served.Values[1]));
        }
        ds->Next();
    }
}

// Rows fetched in packets are kept packed; changes to any of many rows are found
// by their ids and undone to exactly what was served.
TEST(ClientDataSetRowsTest, ChangesToManyFetchedRowsAreUndoneToWhatWasServed) {
    TFieldDesc id, name, amount;
    id.Name = "ID";
    id.DataType = ftInteger;
    name.Name = "NAME";
    name.DataType = ftString;
    name.Size = 200;
    amount.Name = "AMOUNT";
    amount.DataType = ftFloat;
    TPacketRows rows;
    for (int i = 1; i <= 300; ++i) {
        TPacketRow r;
        // NAME is i % 150 letters "n" followed by the number: row 2 gives "nn2" and row 150 just
        // "150"; every third AMOUNT is Null.
        r.Values = {i, AnsiString(static_cast<std::size_t>(i % 150), 'n') + std::to_string(i),
                    i % 3 == 0 ? Null() : Variant(i * 0.5)};
        rows.push_back(std::move(r));
    }
    TMemoryProvider provider("pvd", {id, name, amount}, rows);
    Owned<TClientDataSet> ds = New<TClientDataSet>();
    ds->SetProvider(&provider);
    // Packets of seven rows: 300 rows take 43 packets, the last with 6.
    ds->SetPacketRecords(7);
    ds->Open();
    ds->Last(); // every packet
    ASSERT_EQ(ds->RecordCount(), 300);
    const int changed[] = {1, 16, 17, 33, 100, 256, 300};
    for (int i : changed) {
        ds->SetRecNo(i);
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString("changed");
        ds->FieldByName("AMOUNT")->Clear();
        ds->Post();
    }
    ds->SetRecNo(150);
    ds->Delete();
    // Seven edited rows and one deleted row.
    EXPECT_EQ(ds->ChangeCount(), 8);
    ds->CancelUpdates();
    ASSERT_EQ(ds->RecordCount(), 300);
    ds->First();
    for (const TPacketRow& served : rows) {
        EXPECT_EQ(ds->FieldByName("ID")->Value(), served.Values[0]);
        EXPECT_EQ(ds->FieldByName("NAME")->AsString(), VarToStr(served.Values[1]));
        EXPECT_EQ(VarType(ds->FieldByName("AMOUNT")->Value()), VarType(served.Values[2]));
        // AsFloat of a Null amount reads 0.
        EXPECT_EQ(ds->FieldByName("AMOUNT")->AsFloat(),
                  VarIsNull(served.Values[2]) ? 0.0 : VarToDouble(served.Values[2]));
        ds->Next();
    }
}

TEST_F(ClientDataSetTest, CreateDataSetAndEmptyDataSet) {
    auto* ds = NewComponent<TClientDataSet>(*owner);
    // A dataset with no field definitions cannot be created.
    EXPECT_THROW(ds->CreateDataSet(), EDatabaseError);
    // A nested column whose child definition QTY becomes the field of the nested dataset.
    TFieldDef* lines = ds->FieldDefs()->Add("LINES", ftDataSet);
    lines->ChildDefs()->Add("QTY", ftInteger);
    ds->FieldDefs()->Add("NAME", ftString, 8);
    ds->CreateDataSet();
    ds->Append();
    ds->FieldByName("NAME")->SetAsString("n");
    ds->Post();
    auto* nested = NewComponent<TClientDataSet>(*owner);
    nested->SetDataSetField(static_cast<TDataSetField*>(ds->FieldByName("LINES")));
    nested->Open();
    nested->Append();
    nested->FieldByName("QTY")->SetAsInteger(3);
    nested->Post();
    EXPECT_EQ(nested->RecordCount(), 1);
    ds->EmptyDataSet();
    EXPECT_TRUE(ds->IsEmpty());
    // Emptying removes the rows and leaves no change pending.
    EXPECT_EQ(ds->ChangeCount(), 0);
    ds->Close();
    // A created dataset has no provider, so its rows are lost when it closes and a reopen raises.
    EXPECT_THROW(ds->Open(), EDatabaseError); // the rows went with the close
}

} // namespace

namespace {

// Persistent fields name only some columns of the packet; the others travel
// untouched. An internal-calc field keeps a value per row that never reaches the delta.
TEST(ClientDataSetFieldsTest, PersistentFieldsBindByNameAndOtherColumnsStillTravel) {
    Owned<TComponent> owner = New<TComponent>();
    TMemoryProvider provider("pvdDoc", DocumentFields(), DocumentRows());
    auto* head = NewComponent<TClientDataSet>(*owner);
    head->SetProvider(&provider);
    // Persistent fields are bound to the packet's columns by name; NAME gets no field.
    auto* k = NewComponent<TStringField>(*owner);
    k->SetFieldName("K");
    k->SetSize(4);
    k->SetDataSet(head);
    auto* mark = NewComponent<TStringField>(*owner);
    mark->SetFieldName("MARK");
    mark->SetSize(1);
    // An internal-calc field keeps a value per row that is not among the packet's columns.
    mark->SetFieldKind(fkInternalCalc);
    mark->SetDataSet(head);
    head->Open();
    EXPECT_FALSE(head->DefaultFields());
    EXPECT_EQ(head->FieldCount(), 2);
    // The field definitions still list all three columns of the packet, K, NAME and BODY.
    EXPECT_EQ(head->FieldDefs()->Count(), 3); // every column of the packet
    EXPECT_EQ(head->FindField("NAME"), nullptr);

    head->Edit();
    k->SetAsString("A1");
    mark->SetAsString("Y");
    head->Post();
    head->Next();
    // MARK was set on A only, so B reads it as Null.
    EXPECT_TRUE(mark->IsNull());
    head->First();
    EXPECT_EQ(mark->AsString(), "Y");

    TDataPacket delta = head->Delta();
    ASSERT_EQ(delta.Rows.size(), 1u);
    // The delta row has the packet's three values: MARK is not among them, and NAME travels though
    // it has no field.
    EXPECT_EQ(delta.Rows[0].Values.size(), 3u);
    EXPECT_EQ(VarToStr(delta.Rows[0].Values[1]), "Alpha"); // NAME kept without a field
    EXPECT_EQ(head->ApplyUpdates(0), 0);
    head->Close();
    EXPECT_TRUE(k->IsNull()); // a closed dataset's fields read as empty
    EXPECT_EQ(k->AsString(), "");
    head->Open();

    // A copy of the data fields' definitions builds an empty twin.
    auto* twin = NewComponent<TClientDataSet>(*owner);
    // Copies the definitions of data fields only, so MARK is left out.
    CopyDataFieldDefs(*head, *twin->FieldDefs());
    twin->CreateDataSet();
    EXPECT_EQ(twin->FieldCount(), 1); // K only: MARK is no data field
    EXPECT_EQ(twin->FieldByName("K")->Size(), 4);

    auto* wrong = NewComponent<TClientDataSet>(*owner);
    wrong->SetProvider(&provider);
    // A persistent field naming no column of the packet makes Open raise and leaves the dataset
    // closed.
    auto* missing = NewComponent<TStringField>(*owner);
    missing->SetFieldName("NOPE");
    missing->SetDataSet(wrong);
    EXPECT_THROW(wrong->Open(), EDatabaseError);
    EXPECT_FALSE(wrong->Active());
}

// A data field of the given class, name and dataset, owned by `owner`.
template <typename F> F* PersistentField(TComponent& owner, TDataSet* ds, const char* name) {
    // The field is created by the owner before it is bound to the dataset, so the owner destroys
    // it.
    auto* f = NewComponent<F>(owner);
    f->SetFieldName(name);
    f->SetDataSet(ds);
    return f;
}

// With persistent dataset fields the nested datasets are attached before anything
// opens: opening the top opens every level below it, closing it closes them, and a
// level that cannot open leaves the top closed.
TEST(ClientDataSetFieldsTest, NestedDataSetsOpenAndCloseWithTheirMaster) {
    Owned<TComponent> owner = New<TComponent>();
    TMemoryProvider provider("pvdDoc", DocumentFields(), DocumentRows());
    auto* head = NewComponent<TClientDataSet>(*owner);
    head->SetProvider(&provider);
    PersistentField<TStringField>(*owner, head, "K")->SetSize(4);
    // The nested datasets are attached to their dataset fields before anything opens.
    auto* bodyField = PersistentField<TDataSetField>(*owner, head, "BODY");
    auto* body = NewComponent<TClientDataSet>(*owner);
    body->SetDataSetField(bodyField);
    PersistentField<TStringField>(*owner, body, "LINE")->SetSize(4);
    auto* footField = PersistentField<TDataSetField>(*owner, body, "FOOT");
    auto* foot = NewComponent<TClientDataSet>(*owner);
    foot->SetDataSetField(footField);
    auto* serial = PersistentField<TStringField>(*owner, foot, "SERIAL");
    serial->SetSize(10);

    // A second pass checks that reopening after a close opens every level again.
    for (int pass = 0; pass < 2; ++pass) {
        head->Open();
        ASSERT_TRUE(body->Active()) << pass;
        ASSERT_TRUE(foot->Active()) << pass;
        EXPECT_THAT(Column(foot, "SERIAL"), ElementsAre("S1", "S2"));
        head->Next();
        EXPECT_THAT(Column(foot, "SERIAL"), ElementsAre("S3"));
        head->Close();
        EXPECT_FALSE(body->Active());
        EXPECT_FALSE(foot->Active());
    }

    // A foot field naming no column makes the whole open fail, and no level stays open.
    PersistentField<TStringField>(*owner, foot, "NOPE");
    EXPECT_THROW(head->Open(), EDatabaseError);
    EXPECT_FALSE(head->Active());
    EXPECT_FALSE(body->Active());
}

// The owner destroys its components last first: the dataset field made after its nested
// dataset goes before it, and the nested dataset, still to be destroyed, is closed and
// let go of the field by then.
TEST(ClientDataSetFieldsTest, ANestedDataSetHearsOfItsFieldGoingFirstWhenTheOwnerGoes) {
    Owned<TComponent> owner = New<TComponent>();
    TMemoryProvider provider("pvdDoc", DocumentFields(), DocumentRows());
    auto* head = NewComponent<TClientDataSet>(*owner);
    head->SetProvider(&provider);
    auto* body = NewComponent<TClientDataSet>(*owner);
    bool checked = false;
    // Created after the body and before the fields, so the owner destroys the BODY field before
    // the probe and the probe before the body.
    NewComponent<TDestroyProbe>(*owner, [&] {
        EXPECT_EQ(body->DataSetField(), nullptr);
        EXPECT_FALSE(body->Active());
        checked = true;
    });
    PersistentField<TStringField>(*owner, head, "K")->SetSize(4);
    body->SetDataSetField(PersistentField<TDataSetField>(*owner, head, "BODY"));
    head->Open();
    ASSERT_TRUE(body->Active());
    // Destroying the owner runs the probe, which finds the body closed and no longer bound to the
    // field.
    owner.reset();
    EXPECT_TRUE(checked);
}

} // namespace
