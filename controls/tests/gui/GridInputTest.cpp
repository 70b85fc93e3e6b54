// The amount grid under the mouse through the widgetset: a click below the
// last record appends a line while the lines can be edited.
#include "controls/FDBGrid.h"
#include "platform/widgets/WwClientDataSet.h"
#include "testing/qt/QtFixtures.h"

#include <QtTest/QTest>

namespace {

using namespace kv;
using namespace vorx;

// Each test gets a shown form with a grid bound to two records, 0001 and 0002, and with dgEditing
// removed from its options so that the first click can show that nothing is appended.
class GridInputTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetBounds(0, 0, 500, 320);
        lines = NewComponent<TwwClientDataSet>(*form);
        lines->FieldDefs()->Add("TJ003", ftString, 4);
        lines->FieldDefs()->Add("TJ030", ftFloat);
        lines->CreateDataSet();
        for (const char* no : {"0001", "0002"}) {
            lines->Append();
            lines->FieldByName("TJ003")->SetAsString(no);
            lines->Post();
        }
        auto* source = NewComponent<TDataSource>(*form);
        source->SetDataSet(lines);
        grid = NewComponent<TFDBGrid>(*form);
        grid->SetParent(form.get());
        grid->SetBounds(8, 8, 400, 240);
        grid->SetDataSource(source);
        grid->SetOptions(grid->Options() - TDBGridOptions{dgEditing});
        form->Show();
        kvqt::Settle();
    }
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    // A click in the blank rows under the column.
    void ClickBelowLastRecord(int Column) {
        // CellRect counts columns one ahead of SelectedIndex, so a click in column 2 selects index
        // 1. The point lies 5 pixels into the cell and 12 pixels below the bottom of the data
        // area.
        const int x = grid->CellRect(Column, 1).Left + 5;
        QTest::mouseClick(kvqt::WidgetOf(grid), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, grid->DataAreaBottom() + 12));
        kvqt::Settle();
    }
    Owned<TForm> form;
    TwwClientDataSet* lines = nullptr;
    TFDBGrid* grid = nullptr;
};

TEST_F(GridInputTest, AClickBelowTheLastRecordAppendsALineWhileTheLinesCanBeEdited) {
    ClickBelowLastRecord(2);
    EXPECT_EQ(lines->State(), dsBrowse) << "without editing the grid appends nothing";

    grid->SetOptions(grid->Options() + TDBGridOptions{dgEditing});
    grid->SetReadOnly(true);
    ClickBelowLastRecord(2);
    EXPECT_EQ(lines->State(), dsBrowse) << "a read-only grid appends nothing";

    grid->SetReadOnly(false);
    ClickBelowLastRecord(2);
    // ASSERT stops the test here, because the remaining steps edit the inserted line.
    ASSERT_EQ(lines->State(), dsInsert);
    EXPECT_EQ(grid->SelectedIndex(), 1) << "the clicked column";
    EXPECT_TRUE(grid->Focused());

    // Clicked again, the unchanged line stays the one being appended.
    ClickBelowLastRecord(1);
    EXPECT_EQ(lines->State(), dsInsert);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    lines->FieldByName("TJ003")->SetAsString("0003");
    lines->Post();
    EXPECT_EQ(lines->RecordCount(), 3);
    // Last moves to the record at the end of the data set, which must be the one posted as 0003.
    lines->Last();
    EXPECT_EQ(lines->FieldByName("TJ003")->AsString(), "0003") << "appended at the end";
}

} // namespace
