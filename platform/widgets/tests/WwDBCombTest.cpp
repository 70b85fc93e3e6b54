/*
 * Tests TwwDBComboBox bound to a string field. Each item line is a display text and a stored value
 * split by a tab, and MapList decides whether the field holds the stored value or the display
 * text. SetUp fills a client dataset with four states, one of which matches no item, and Combo
 * builds a combo of a given style wired to the STATE field. A choice reaches the field when focus
 * leaves the combo for the spare edit, so each test moves focus before reading the field.
 */
#include "platform/widgets/WwDBComb.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBClient.h"
#include "platform/vcl/Forms.h"

#include <gtest/gtest.h>

namespace {

using namespace kv;

// A shown form with a client dataset of order states (STATE string 2: "O", "C",
// "X" and a value no item has) and a plain edit to move the focus to.
class WwDBComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetBounds(0, 0, 300, 200);
        ds = NewComponent<TClientDataSet>(*form);
        ds->FieldDefs()->Add("STATE", ftString, 2);
        ds->CreateDataSet();
        for (const char* state : {"O", "C", "X", "Q"}) {
            ds->Append();
            ds->FieldByName("STATE")->SetAsString(state);
            ds->Post();
        }
        ds->First();
        source = NewComponent<TDataSource>(*form);
        source->SetDataSet(ds);
        other = NewComponent<TEdit>(*form);
        other->SetParent(form.get());
        form->Show();
    }
    void TearDown() override {
        form.reset();
        Application->ProcessMessages();
    }
    TwwDBComboBox* Combo(TComboBoxStyle style, bool mapList) {
        auto* combo = NewComponent<TwwDBComboBox>(*form);
        combo->SetParent(form.get());
        combo->SetStyle(style);
        // Three tab-split items: "Open\tO" shows "Open" and stores "O".
        combo->Items()->SetText("Open\tO\r\nClosed\tC\r\nVoid\tX");
        combo->SetMapList(mapList);
        combo->SetDataSource(source);
        combo->SetDataField("STATE");
        return combo;
    }
    AnsiString State() const { return ds->FieldByName("STATE")->AsString(); }

    Owned<TForm> form;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TEdit* other = nullptr;
};

TEST_F(WwDBComboTest, AnItemIsItsDisplayTextAndItsStoredValue) {
    auto* combo = Combo(csDropDownList, true);
    combo->Items()->Add("Plain");
    struct Case {
        int index;
        const char* shown;
        const char* stored;
    };
    // An item without a tab, such as "Plain", stores its own display text.
    for (const Case& c : {Case{0, "Open", "O"}, Case{2, "Void", "X"}, Case{3, "Plain", "Plain"}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(combo->ItemText(c.index), c.shown);
        EXPECT_EQ(combo->StoredValue(c.index), c.stored);
    }
}

TEST_F(WwDBComboTest, AMappedBoxShowsTheDisplayTextOfTheStoredValue) {
    auto* combo = Combo(csDropDownList, true);
    struct Case {
        const char* shown;
        int index;
    };
    // Walks the four records in order. "O", "C" and "X" show their display texts, while "Q"
    // matches no item, so a drop-down list shows nothing and its index is -1.
    for (const Case& c : {Case{"Open", 0}, Case{"Closed", 1}, Case{"Void", 2}, Case{"", -1}}) {
        SCOPED_TRACE(State());
        EXPECT_EQ(combo->Text(), c.shown);
        EXPECT_EQ(combo->ItemIndex(), c.index);
        ds->Next();
    }
}

TEST_F(WwDBComboTest, AnEditableMappedBoxShowsAValueNoItemHasAsItIs) {
    auto* combo = Combo(csDropDown, true);
    ds->Last();
    EXPECT_EQ(combo->Text(), "Q");
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(WwDBComboTest, ChoosingAnItemWritesItsStoredValue) {
    auto* combo = Combo(csDropDownList, true);
    combo->SetFocus();
    // Down moves from item 0, which is "Open" for the first record's "O", to item 1.
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(combo->Text(), "Closed");
    other->SetFocus();
    // The stored value reaches the field only once the combo has lost focus.
    EXPECT_EQ(State(), "C");
    ds->Post();
    EXPECT_EQ(combo->Text(), "Closed");
}

TEST_F(WwDBComboTest, TypingADisplayTextWritesItsStoredValueAndOtherTextAsTyped) {
    auto* combo = Combo(csDropDown, true);
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Typed "void" matches the display text "Void" regardless of case and stores "X". "Z" matches
    // no item and is stored as typed.
    for (const Case& c : {Case{"void", "X"}, Case{"Z", "Z"}}) {
        SCOPED_TRACE(c.typed);
        combo->SetFocus();
        combo->SelectAll();
        Input::TypeText(c.typed);
        other->SetFocus();
        ds->Post();
        EXPECT_EQ(State(), c.stored);
    }
}

TEST_F(WwDBComboTest, WithoutMappingTheFieldHoldsTheDisplayText) {
    auto* combo = Combo(csDropDownList, false);
    EXPECT_EQ(combo->ItemIndex(), -1) << "\"O\" is no display text";
    combo->SetFocus();
    Input::PressKey(VK_DOWN);
    other->SetFocus();
    EXPECT_EQ(State(), "Op") << "the display text, cut to the field's size";
    ds->Cancel();
    // Cancel puts "O" back in the field before mapping is switched on.
    combo->SetMapList(true);
    EXPECT_EQ(combo->Text(), "Open") << "switching the mapping shows the field again";
}

TEST_F(WwDBComboTest, MapListIsPublished) {
    auto* combo = Combo(csDropDownList, false);
    // The published bool takes an ordinal; 1 turns mapping on, and the box shows the mapped text
    // at once.
    SetOrdProp(combo, "MapList", 1);
    EXPECT_TRUE(combo->MapList());
    EXPECT_EQ(combo->Text(), "Open");
}

} // namespace
