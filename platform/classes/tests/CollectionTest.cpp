/*
 * Tests collections of items: adding with ids and back pointers, reordering, inserting, deleting,
 * finding by id, moving items between collections, batching of change notices between BeginUpdate
 * and EndUpdate, copying by Assign, and making an item through its class. The helpers Titles and
 * AddTitled read and set the fixture's Title field, so the expected vectors show the item order
 * after each step.
 */
#include "testing/ObjectModelFixtures.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace vcltest;

namespace {

std::vector<std::string> Titles(const TTestColumns& columns) {
    std::vector<std::string> titles;
    for (int i = 0; i < columns.Count(); ++i)
        titles.push_back(columns.Items(i)->Title);
    return titles;
}

TTestColumn* AddTitled(TTestColumns& columns, const char* title) {
    TTestColumn* c = columns.Add();
    c->Title = title;
    return c;
}

} // namespace

// Ids count from 0 in order of creation: a, b and c get 0, 1 and 2. Moving c to index 0 keeps its
// id, and the item inserted next gets 3.
TEST(Collection, ItemsWithIdsIndexesAndBackPointers) {
    TTestColumns columns(nullptr);
    EXPECT_EQ(columns.ItemClass(), TTestColumn::StaticClass());
    TTestColumn* a = AddTitled(columns, "a");
    TTestColumn* b = AddTitled(columns, "b");
    TTestColumn* c = AddTitled(columns, "c");
    EXPECT_EQ(a->Collection(), &columns);
    EXPECT_EQ(c->ID(), 2);
    EXPECT_EQ(b->Index(), 1);

    c->SetIndex(0);
    EXPECT_EQ(Titles(columns), (std::vector<std::string>{"c", "a", "b"}));
    auto* x = static_cast<TTestColumn*>(columns.Insert(1));
    x->Title = "x";
    EXPECT_EQ(Titles(columns), (std::vector<std::string>{"c", "x", "a", "b"}));
    EXPECT_EQ(x->ID(), 3);

    // Index 0 holds c, whose id is 2, so FindItemID(2) afterwards finds nothing and the next Add
    // gets id 4.
    columns.Delete(0); // ids are never reused
    EXPECT_EQ(AddTitled(columns, "d")->ID(), 4);
    EXPECT_EQ(columns.FindItemID(1), b);
    EXPECT_EQ(columns.FindItemID(2), nullptr);
    EXPECT_EQ(b->DisplayName(), "b");
    // An item with an empty title shows its class name as its display name.
    EXPECT_EQ(columns.Add()->DisplayName(), "TTestColumn");
    try {
        columns.Items(9);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (9)");
    }

    // What is left is x, b, d and the untitled item, still in the same order.
    delete a; // an item destroyed on its own leaves the collection
    EXPECT_EQ(Titles(columns), (std::vector<std::string>{"x", "b", "d", ""}));

    // Moving an item to another collection.
    TTestColumns other(nullptr);
    // SetCollection takes b out of columns, leaving three items there, and adds it to other.
    b->SetCollection(&other);
    EXPECT_EQ(Titles(other), std::vector<std::string>{"b"});
    EXPECT_EQ(columns.Count(), 3);
    columns.Clear();
    EXPECT_EQ(columns.Count(), 0);
}

// The Add before BeginUpdate sends one notice. The three changes made between BeginUpdate and
// EndUpdate send nothing until EndUpdate, which sends a single notice, bringing the count to 2.
TEST(Collection, UpdatesAreBatched) {
    TTestColumns columns(nullptr);
    AddTitled(columns, "a");
    EXPECT_EQ(columns.updates, 1);
    columns.BeginUpdate();
    AddTitled(columns, "b");
    columns.Items(0)->SetIndex(1);
    columns.Delete(0);
    EXPECT_EQ(columns.updates, 1);
    columns.EndUpdate();
    EXPECT_EQ(columns.updates, 2);
}

// Assign replaces every item of the target with new items copied from the source, fields included,
// so "stale" is gone and no item is shared. A source that is not a collection throws
// EConvertError, and a collection cannot be made for a class that is not an item class.
TEST(Collection, AssignCopiesItems) {
    TTestColumns source(nullptr), target(nullptr);
    AddTitled(source, "qty")->Width = 40;
    AddTitled(source, "price");
    AddTitled(target, "stale");
    target.Assign(&source);
    EXPECT_EQ(Titles(target), (std::vector<std::string>{"qty", "price"}));
    EXPECT_EQ(target.Items(0)->Width, 40);
    EXPECT_NE(target.Items(0), source.Items(0));
    TStringList notAColumnList;
    EXPECT_THROW(target.Assign(&notAColumnList), EConvertError);
    EXPECT_THROW(TCollection(TTestFont::StaticClass()), EInvalidOperation);
}

// CreateItem makes a new item inside the given collection. A null collection, or a class that is
// not an item class, throws EInvalidOperation.
TEST(Collection, ItemsCreatedThroughTheirClass) {
    TTestColumns columns(nullptr);
    TObject* item = TTestColumn::StaticClass()->CreateItem(&columns);
    EXPECT_EQ(columns.Count(), 1);
    EXPECT_EQ(columns.Items(0), item);
    EXPECT_THROW(TTestColumn::StaticClass()->CreateItem(nullptr), EInvalidOperation);
    EXPECT_THROW(TTestControl::StaticClass()->CreateItem(&columns), EInvalidOperation);
}
