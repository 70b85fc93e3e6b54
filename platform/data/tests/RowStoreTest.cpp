// The client dataset's row store: rows by id and in their lists, the levels of
// columns, packets in and out, and the changes it logs, undoes, reverts and merges.
#include "platform/data/RowStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kv;
using detail::TLevel;
using detail::TRow;
using detail::TRowList;
using detail::TRowStore;

namespace {

// Field description; nested holds the columns of a dataset column's own level and stays empty for
// plain columns.
TFieldDesc Desc(const char* name, TFieldType type, TFieldDescs nested = {}) {
    TFieldDesc d;
    d.Name = name;
    d.DataType = type;
    d.Fields = std::move(nested);
    return d;
}

// A header level with a dataset column of lines between its other columns.
TFieldDescs HeaderFields() {
    return {Desc("ID", ftInteger), Desc("NAME", ftString),
            Desc("LINES", ftDataSet, {Desc("QTY", ftFloat)}), Desc("NOTE", ftString)};
}

// Values in HeaderFields order; the LINES slot is an empty Variant because lines travel as nested
// packet rows, never as a column value.
std::vector<Variant> Header(int id, const char* name, const char* note) {
    return {Variant(id), Variant(name), Variant(), Variant(note)};
}

// Packet rows of the values given, one row each.
TPacketRows Rows(const std::vector<std::vector<Variant>>& values) {
    TPacketRows rows(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        rows[i].Values = values[i];
    return rows;
}

// Three headers; the second has two lines.
TDataPacket ThreeHeaders() {
    TDataPacket packet;
    packet.Fields = HeaderFields();
    packet.Rows = Rows({Header(1, "one", "a"), Header(2, "two", "b"), Header(3, "three", "c")});
    // Detail(2) is the nested rows of column 2, LINES, of the second header; its QTY values 1.5
    // and 2.5 are what later tests expect to read back.
    packet.Rows[1].Detail(2) = Rows({{Variant(1.5)}, {Variant(2.5)}});
    return packet;
}

// The packet as a client dataset reads it: every row packed.
TDataPacket ReadPacked(const TDataPacket& packet) {
    // Encodes and decodes in the Packed form, so the store receives packed rows like a client
    // dataset reads them, not the variants of the packet built above.
    return DecodeDataPacket(EncodeDataPacket(packet), {}, TPacketRowsForm::Packed);
}

// Reads through store.Values, which gives the same result for packed and held rows, so comparisons
// don't depend on how a row is stored.
std::vector<std::vector<Variant>> ValuesOf(const TRowStore& store, const TRowList& list) {
    std::vector<std::vector<Variant>> out;
    for (const TRow* row : list.rows)
        out.push_back(store.Values(*row));
    return out;
}

// Index 0 is the child level that NestedIndex maps column 2, LINES, to; the list belongs to the
// row and is reached through its level.
TRowList& LinesOf(TRowStore& store, TRow& row) {
    return store.Nested(row, *store.level, 0);
}

class RowStoreTest : public ::testing::Test {
protected:
    // Every fixture test starts from the three packed headers in the top list, the second with its
    // two lines.
    RowStoreTest() : store_(HeaderFields()) {
        store_.LoadPacket(store_.top, ReadPacked(ThreeHeaders()), HeaderFields(), false);
    }
    TRow& Top(std::size_t i) { return *store_.top.rows[i]; }

    TRowStore store_;
};

// Ids count up from 1, and Find still returns the same pointer after a thousand rows, so rows
// don't move as the store grows; a new row is held and has no owner list until it is inserted; 0,
// -1 and ids past the last find nothing.
TEST(RowStore, RowsKeepTheirIdAndAddressAsTheStoreGrows) {
    TRowStore store(HeaderFields());
    std::vector<TRow*> made;
    for (int i = 0; i < 1000; ++i)
        made.push_back(store.NewRow());
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i]->id, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(store.Find(made[i]->id), made[i]) << "row " << i + 1;
        EXPECT_TRUE(made[i]->held);
        EXPECT_EQ(made[i]->owner, nullptr);
    }
    EXPECT_EQ(store.Find(0), nullptr);
    EXPECT_EQ(store.Find(-1), nullptr);
    EXPECT_EQ(store.Find(1001), nullptr);
}

TEST(RowStore, LevelsFollowTheDataSetColumns) {
    TRowStore store(HeaderFields());
    TLevel& top = *store.level;
    // Only column 2 is a dataset column, so the top level gets one child, whose fields are the
    // nested QTY column.
    EXPECT_EQ(top.dataSetColumns, std::vector<int>{2});
    ASSERT_EQ(top.children.size(), 1u);
    EXPECT_EQ(top.children[0]->fields, HeaderFields()[2].Fields);
    EXPECT_EQ(top.NestedIndex(2), 0);
    EXPECT_EQ(top.NestedIndex(1), -1);
    // Extra slots are named case-insensitively and numbered in order of first request: "Total" and
    // "TOTAL" share 0, and "Count" then gets 1.
    EXPECT_EQ(top.ExtraSlot("Total"), 0);
    EXPECT_EQ(top.ExtraSlot("TOTAL"), 0);
    EXPECT_EQ(top.ExtraSlot("Count"), 1);

    TRow& row = *store.NewRow();
    TRowList& lines = LinesOf(store, row);
    // The nested list is made once per row and the same list comes back on later calls.
    EXPECT_EQ(&LinesOf(store, row), &lines);
    EXPECT_EQ(lines.level, top.children[0].get());
}

TEST(RowStore, PacketRowsComeBackAsTheyWereRead) {
    // Loads the same packet once as variants and once packed; the results must agree.
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "read packed" : "read as variants");
        const TDataPacket served = ThreeHeaders();
        TRowStore store(HeaderFields());
        store.LoadPacket(store.top, packed ? ReadPacked(served) : served, HeaderFields(), false);

        ASSERT_EQ(store.top.rows.size(), 3u);
        TRow& second = *store.top.rows[1];
        EXPECT_FALSE(second.held) << "fetched rows stay packed until they change";
        EXPECT_EQ(&TRowStore::LevelOf(second), store.level.get());
        EXPECT_EQ(ValuesOf(store, LinesOf(store, second)),
                  (std::vector<std::vector<Variant>>{{Variant(1.5)}, {Variant(2.5)}}));
        // Column by column, the same row more than once, and past its columns.
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_EQ(store.Value(second, c), served.Rows[1].Values[c]) << "column " << c;
        EXPECT_TRUE(VarIsNull(store.Value(second, 4)));

        // Every row with its id in the store.
        TPacketRows saved;
        // True saves every row with its store id; false, as in the delta tests, saves only changed
        // rows.
        store.SaveRows(store.top, saved, true);
        ASSERT_EQ(saved.size(), 3u);
        for (std::size_t r = 0; r < saved.size(); ++r) {
            EXPECT_EQ(saved[r].RowId, store.top.rows[r]->id);
            EXPECT_EQ(saved[r].Status, usUnmodified);
            EXPECT_EQ(saved[r].Values, served.Rows[r].Values);
        }
        ASSERT_EQ(saved[1].Nested.size(), 1u);
        EXPECT_EQ(saved[1].Nested[0].Field, 2);
        ASSERT_EQ(saved[1].Nested[0].Rows.size(), 2u);
        EXPECT_EQ(saved[1].Nested[0].Rows[1].Values, served.Rows[1].Nested[0].Rows[1].Values);
        // Loading and saving write nothing to the change log.
        EXPECT_TRUE(store.log.Empty());
    }
}

// The first row lacks LINES and NOTE: the dataset column becomes an empty Variant while the
// missing plain column becomes Null. The second row's 3 in the LINES position is dropped, since a
// dataset column holds no value.
TEST(RowStore, RowsOfAnotherShapeAreShapedToTheLevel) {
    TRowStore store(HeaderFields());
    TDataPacket packet;
    packet.Rows = Rows(
        {{Variant(7), Variant("short")}, {Variant(8), Variant("x"), Variant(3), Variant("n")}});
    TFieldDescs twoColumns = HeaderFields();
    twoColumns.resize(2);
    store.LoadRows(store.top, packet.Rows, twoColumns, false);
    EXPECT_EQ(
        ValuesOf(store, store.top),
        (std::vector<std::vector<Variant>>{{Variant(7), Variant("short"), Variant(), Null()},
                                           {Variant(8), Variant("x"), Variant(), Variant("n")}}));
}

// Hold unpacks the row into row.values and returns that vector, with no change to any value.
TEST_F(RowStoreTest, HoldingAPackedRowKeepsItsValues) {
    TRow& row = Top(0);
    ASSERT_FALSE(row.held);
    const std::vector<Variant> before = store_.Values(row);
    std::vector<Variant>& held = store_.Hold(row);
    EXPECT_TRUE(row.held);
    EXPECT_EQ(&held, &row.values);
    EXPECT_EQ(held, before);
    EXPECT_TRUE(store_.SameValues(row, before));
}

TEST_F(RowStoreTest, ChangesAreLoggedAndUndoneInTurn) {
    const std::vector<TRow*> served = store_.top.rows;
    const auto servedValues = ValuesOf(store_, store_.top);
    TRowList& lines = LinesOf(store_, Top(1));
    const std::vector<TRow*> servedLines = lines.rows;
    // The version must change with each change to the list.
    std::uint64_t version = store_.top.version;

    TRow* added = store_.NewRow();
    added->values = Header(9, "nine", "z");
    store_.InsertRow(store_.top, added, 1);
    EXPECT_EQ(store_.top.rows[1], added);
    EXPECT_EQ(added->owner, &store_.top);
    EXPECT_EQ(store_.log.Find(added->id)->Status, usInserted);
    EXPECT_NE(store_.top.version, version);
    version = store_.top.version;
    // History length after the insert, so Undo(afterInsert) takes back the later edit and deletes
    // but keeps the insert.
    const std::size_t afterInsert = store_.history.size();

    std::vector<Variant> changed = servedValues[0];
    changed[3] = Variant("edited");
    store_.ModifyRow(served[0], changed, 0);
    const TChangeEntry* modified = store_.log.Find(served[0]->id);
    ASSERT_NE(modified, nullptr);
    EXPECT_EQ(modified->Status, usModified);
    EXPECT_EQ(modified->Original, servedValues[0]);
    // Changed flags only NOTE, the one column that differs from Original.
    EXPECT_EQ(modified->Changed, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(store_.Value(*served[0], 3), Variant("edited"));
    EXPECT_NE(store_.top.version, version);

    // Deleting a master deletes its lines first.
    store_.DeleteRow(served[1], 2);
    EXPECT_TRUE(served[1]->deleted);
    EXPECT_EQ(store_.log.Find(served[1]->id)->Status, usDeleted);
    EXPECT_EQ(store_.log.Find(served[1]->id)->Original, servedValues[1]);
    for (TRow* line : servedLines) {
        EXPECT_TRUE(line->deleted);
        EXPECT_EQ(store_.log.Find(line->id)->Status, usDeleted);
    }
    // A deleted new row leaves the log: the server never had it.
    store_.DeleteRow(added, 1);
    EXPECT_EQ(store_.log.Find(added->id), nullptr);

    // Undo back to afterInsert restores the deleted new row and its insert entry, and leaves that
    // entry as the log's only one.
    store_.Undo(afterInsert);
    EXPECT_EQ(store_.top.rows[1], added);
    EXPECT_FALSE(added->deleted);
    EXPECT_EQ(store_.log.Find(added->id)->Status, usInserted);
    EXPECT_EQ(store_.log.Count(), 1);
    EXPECT_FALSE(served[1]->deleted);
    EXPECT_FALSE(served[0]->held) << "the modified row is packed again";
    EXPECT_EQ(lines.rows, servedLines);

    // Undo(0) takes back everything: the inserted row leaves the list and loses its owner, and the
    // log and history end empty.
    store_.Undo(0);
    EXPECT_EQ(store_.top.rows, served);
    EXPECT_EQ(added->owner, nullptr);
    EXPECT_EQ(ValuesOf(store_, store_.top), servedValues);
    EXPECT_TRUE(store_.log.Empty());
    EXPECT_TRUE(store_.history.empty());
}

// Changing the second line of header 2 puts that header in the delta as unmodified, carrying only
// the changed line; deleting header 3 adds it with its served values.
TEST_F(RowStoreTest, DeltaHoldsChangedRowsAndTheMastersOfChangedLines) {
    TRow& line = *LinesOf(store_, Top(1)).rows[1];
    store_.ModifyRow(&line, {Variant(4.0)}, 1);
    store_.DeleteRow(&Top(2), 2);

    TPacketRows delta;
    store_.SaveRows(store_.top, delta, false);
    ASSERT_EQ(delta.size(), 2u);
    EXPECT_EQ(delta[0].Status, usUnmodified);
    EXPECT_EQ(delta[0].RowId, Top(1).id);
    EXPECT_EQ(delta[0].Values, Header(2, "two", "b"));
    ASSERT_EQ(delta[0].Nested.size(), 1u);
    EXPECT_EQ(delta[0].Nested[0].Field, 2);
    ASSERT_EQ(delta[0].Nested[0].Rows.size(), 1u);
    const TPacketRow& changedLine = delta[0].Nested[0].Rows[0];
    EXPECT_EQ(changedLine.Status, usModified);
    EXPECT_EQ(changedLine.RowId, line.id);
    EXPECT_EQ(changedLine.Values, std::vector<Variant>{Variant(4.0)});
    // The line went from 2.5 to 4.0, so OldValues keeps 2.5 and its single column is flagged
    // changed.
    EXPECT_EQ(changedLine.OldValues, std::vector<Variant>{Variant(2.5)});
    EXPECT_EQ(changedLine.Changed, std::vector<bool>{true});
    EXPECT_EQ(delta[1].Status, usDeleted);
    EXPECT_EQ(delta[1].Values, Header(3, "three", "c"));
}

// A fourth argument of true lends each row's values to the delta, leaving the row empty and marked
// lent; GiveBack returns them by copy or by move.
TEST_F(RowStoreTest, LentValuesComeBackToTheirRows) {
    std::vector<Variant> changed = Header(1, "one", "lent");
    store_.ModifyRow(&Top(0), changed, 0);

    // Both passes use the same row, so a row given back must lend again on the next save.
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copied back" : "moved back");
        TPacketRows delta;
        store_.SaveRows(store_.top, delta, false, true);
        ASSERT_EQ(delta.size(), 1u);
        EXPECT_EQ(delta[0].Values, changed);
        EXPECT_TRUE(Top(0).lent);
        EXPECT_TRUE(Top(0).values.empty());

        store_.GiveBack(delta, copy);
        EXPECT_FALSE(Top(0).lent);
        EXPECT_EQ(Top(0).values, changed);
        if (copy) {
            EXPECT_EQ(delta[0].Values, changed) << "the packet keeps a copy";
        }
    }
}

TEST_F(RowStoreTest, RevertTakesBackLoggedChangesWithTheirLines) {
    const auto servedValues = ValuesOf(store_, store_.top);
    TRow* added = store_.NewRow();
    added->values = Header(9, "nine", "z");
    store_.InsertRow(store_.top, added, 3);
    store_.ModifyRow(&Top(0), Header(1, "changed", "a"), 0);
    store_.DeleteRow(&Top(1), 1);
    // History is cleared, so only the change log holds what Revert takes back.
    store_.history.clear();

    // Iterates over a copy, since reverting the insert removes the added row from top.rows.
    for (TRow* row : std::vector<TRow*>(store_.top.rows))
        store_.Revert(row);
    EXPECT_TRUE(store_.log.Empty());
    EXPECT_EQ(added->owner, nullptr);
    EXPECT_EQ(ValuesOf(store_, store_.top), servedValues);
    for (const TRow* row : store_.top.rows)
        EXPECT_FALSE(row->deleted);
    for (const TRow* line : LinesOf(store_, Top(1)).rows)
        EXPECT_FALSE(line->deleted);
}

// Merging the deleted header and its lines drops their log entries for good and takes the header
// out of the list, from three rows to two.
TEST_F(RowStoreTest, MergedDeletionsLeaveTheirListsForGood) {
    TRow* deleted = &Top(1);
    const std::vector<TRow*> lines = LinesOf(store_, *deleted).rows;
    store_.DeleteRow(deleted, 1);
    store_.history.clear();

    store_.Merge(deleted);
    for (TRow* line : lines)
        store_.Merge(line);
    EXPECT_TRUE(store_.log.Empty());
    EXPECT_EQ(deleted->owner, nullptr);
    EXPECT_EQ(store_.top.rows.size(), 2u);

    // A row deleted without a log entry goes at the purge.
    store_.logChanges = false;
    TRow* unlogged = &Top(0);
    TRow* kept = &Top(1);
    store_.DeleteRow(unlogged, 0);
    const std::uint64_t version = store_.top.version;
    store_.Purge(store_.top);
    EXPECT_EQ(store_.top.rows, std::vector<TRow*>{kept});
    EXPECT_EQ(unlogged->owner, nullptr);
    EXPECT_NE(store_.top.version, version);
}

} // namespace
