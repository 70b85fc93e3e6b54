// The grid pack's grid in Qt widgets: the title images it chooses show in its
// titles, a column editor is a widget of its own over the current cell, and
// the keys that insert lines follow its key options.
#include "platform/data/DB.h"
#include "platform/qt/QtText.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/WwClientDataSet.h"
#include "platform/widgets/WwDBGrid.h"
#include "testing/qt/QtFixtures.h"

#include <QImage>
#include <QLineEdit>
#include <QtTest/QTest>

using namespace kv;
using kvqt::WidgetOf;

namespace {

// Gives the ID column image 0 of the title image list.
class TTitleImages : public TObject {
public:
    void Choose(TObject*, TField* Field, TwwTitleImageAttributes& Attributes) {
        if (Field && Field->FieldName() == "ID")
            Attributes.ImageIndex = 0;
    }
};

// A shown form with the grid over ID and NAME (records 1 "R1" to 3 "R3"), a
// title image list of one 10x10 blue image, and an edit "edName" the dataset
// names as the NAME column's editor.
class QtGridPackTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetClientWidth(420);
        form->SetClientHeight(220);
        ds = NewComponent<TwwClientDataSet>(*form);
        kvqt::MakeThreeRecords(ds);
        ds->ControlType()->Add("NAME;CustomEdit;edName");
        auto* source = NewComponent<TDataSource>(*form);
        source->SetDataSet(ds);
        editor = NewComponent<TEdit>(*form);
        editor->SetName("edName");
        editor->SetParent(form.get());
        editor->Hide();
        images = NewComponent<TImageList>(*form);
        images->SetWidth(10);
        images->SetHeight(10);
        auto bmp = New<TBitmap>();
        bmp->SetSize(10, 10);
        bmp->Canvas()->Brush()->SetColor(clBlue);
        bmp->Canvas()->FillRect(Rect(0, 0, 10, 10));
        images->Add(bmp.get(), nullptr);
        grid = NewComponent<TwwDBGrid>(*form);
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 400, 200);
        grid->SetDataSource(source);
        grid->SetTitleImageList(images);
        grid->OnCalcTitleImage = {&titleImages, &TTitleImages::Choose};
        form->Show();
        kvqt::Settle();
    }
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    // Pixels of `color` the grid's widget shows in the cell.
    int PixelsIn(const TRect& cell, const QColor& color) const {
        const QImage shown = WidgetOf(grid)->grab().toImage();
        int count = 0;
        for (int y = cell.Top; y < cell.Bottom; ++y)
            for (int x = cell.Left; x < cell.Right; ++x)
                if (shown.pixelColor(x, y) == color)
                    ++count;
        return count;
    }

    Owned<TForm> form;
    TwwClientDataSet* ds = nullptr;
    TwwDBGrid* grid = nullptr;
    TEdit* editor = nullptr;
    TImageList* images = nullptr;
    TTitleImages titleImages;
};

TEST_F(QtGridPackTest, TheChosenTitleImageShowsInItsTitleOnly) {
    const QColor blue = qt::ToQColor(clBlue);
    const int idCol = grid->IndicatorOffset();
    EXPECT_EQ(PixelsIn(grid->CellRect(idCol, 0), blue), 100);
    EXPECT_EQ(PixelsIn(grid->CellRect(idCol + 1, 0), blue), 0);
    grid->SetTitleImageList(nullptr);
    kvqt::Settle();
    EXPECT_EQ(PixelsIn(grid->CellRect(idCol, 0), blue), 0);
}

TEST_F(QtGridPackTest, AColumnEditorIsAWidgetOverTheCurrentCell) {
    grid->SetFocus();
    QWidget* w = WidgetOf(grid);
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_Right);
    kvqt::Settle();
    ASSERT_EQ(grid->ShownColumnEditor(), editor);
    auto* shown = qobject_cast<QLineEdit*>(WidgetOf(editor));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->parentWidget(), w);
    const TRect cell = grid->CellRect(grid->Col(), grid->Row());
    EXPECT_EQ(shown->geometry(), QRect(cell.Left, cell.Top, cell.Width(), cell.Height()));
    QTest::mouseClick(shown, Qt::LeftButton);
    EXPECT_TRUE(editor->Focused()) << "a click puts the focus into the column editor";
    QTest::keyClicks(shown, "Q");
    EXPECT_EQ(editor->Text(), "Q");

    // A click on the next row's cell of the column moves the editor along; one
    // on another column hides it.
    const TRect next = grid->CellRect(grid->Col(), grid->Row() + 1);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(next.Left + 3, next.Top + 3));
    kvqt::Settle();
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(shown->geometry().top(), next.Top) << "follows the row";
    const TRect other = grid->CellRect(grid->IndicatorOffset(), grid->Row());
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(other.Left + 3, other.Top + 3));
    kvqt::Settle();
    EXPECT_EQ(grid->SelectedIndex(), 0);
    EXPECT_FALSE(shown->isVisible());
}

TEST_F(QtGridPackTest, InsertFromTheKeyboardFollowsTheKeyOptions) {
    grid->SetFocus();
    QWidget* w = WidgetOf(grid);
    ASSERT_NE(w, nullptr);
    grid->SetKeyOptions({});
    QTest::keyClick(w, Qt::Key_Insert);
    EXPECT_EQ(ds->State(), dsBrowse);
    grid->SetKeyOptions(TwwDBGridKeyOptions{dgAllowInsert});
    QTest::keyClick(w, Qt::Key_Insert);
    EXPECT_EQ(ds->State(), dsInsert);
}

} // namespace
