// The data-aware controls in Qt widgets: the data grid paints and takes keys,
// clicks and typing into the model; a bound edit writes what is typed.
#include "platform/data/DBClient.h"
#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtText.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/widgets/WwDBComb.h"
#include "testing/qt/QtFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include <algorithm>

using namespace kv;
using kvqt::WidgetAs;
using kvqt::WidgetOf;

namespace {

// A shown form with a grid and an edit over a client dataset made in code:
// ID and NAME, records 1 "R1", 2 "R2", 3 "R3".
class QtDataTest : public kvqt::QtTest {
protected:
    // Each test starts on a shown, settled form, with widgets made and the dataset on its first
    // record.
    void SetUp() override {
        form = New<TForm>();
        form->SetClientWidth(420);
        form->SetClientHeight(300);
        ds = NewComponent<TClientDataSet>(*form);
        kvqt::MakeThreeRecords(ds);
        source = NewComponent<TDataSource>(*form);
        source->SetDataSet(ds);
        // The grid spans y 0 to 150 and the edit y 170 to 194.
        grid = Bound<TDBGrid>(0, 150);
        edit = Bound<TDBEdit>(170, 24);
        edit->SetDataField("NAME");
        form->Show();
        kvqt::Settle();
    }
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    // Places a control of class C full width at the given top and height and binds it to the
    // shared source; the caller sets any data field.
    template <class C> C* Bound(int top, int height) {
        auto* c = NewComponent<C>(*form);
        c->SetParent(form.get());
        c->SetBounds(0, top, 400, height);
        c->SetDataSource(source);
        return c;
    }
    // The NAME field of the current record.
    AnsiString Name() const { return ds->FieldByName("NAME")->AsString(); }

    Owned<TForm> form;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TDBGrid* grid = nullptr;
    TDBEdit* edit = nullptr;
};

TEST_F(QtDataTest, TheGridPaintsItsCells) {
    QWidget* w = WidgetOf(grid);
    ASSERT_NE(w, nullptr);
    const QImage shown = w->grab().toImage();
    const QColor background = qt::ToQColor(grid->Color());
    // Each data row's NAME cell shows something besides the background (its text).
    for (int row = grid->TitleOffset(); row < grid->TitleOffset() + 3; ++row) {
        const TRect r = grid->CellRect(2, row);
        // Guards against an empty rectangle, where the loop below would count nothing and the
        // check could not pass.
        ASSERT_GT(r.Width(), 0) << row;
        int marked = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (shown.pixelColor(x, y) != background)
                    ++marked;
        // Any pixel that differs from the grid's colour counts as text.
        EXPECT_GT(marked, 0) << "row " << row;
    }
}

TEST_F(QtDataTest, TheGridTakesKeysClicksAndTyping) {
    grid->SetFocus();
    QWidget* w = WidgetOf(grid);
    ASSERT_NE(w, nullptr);
    // Down from record 1 moves to record 2.
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(ds->RecNo(), 2);

    // TitleOffset() + 2 is the third data row, so the click lands on record 3.
    const TRect r = grid->CellRect(2, grid->TitleOffset() + 2);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                      QPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2));
    EXPECT_EQ(ds->RecNo(), 3);

    // Typing opens the cell's editor, mirrored inside the grid, with the character.
    QTest::keyClick(w, 'Z');
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    QWidget* editor = WidgetOf(grid->InplaceEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    // The editor's widget is a child of the grid's widget.
    EXPECT_EQ(editor->parentWidget(), w);
    EXPECT_EQ(grid->InplaceEditor()->Text(), "Z");
    // Return ends the cell edit; Post then writes the record, so NAME reads back Z.
    QTest::keyClick(editor, Qt::Key_Return);
    ds->Post();
    EXPECT_EQ(Name(), "Z");
}

// The texts the control's widget shows now (what its last paint replayed).
std::vector<AnsiString> ShownTexts(const TControl* control) {
    QWidget* w = WidgetOf(control);
    if (!w)
        return {};
    // grab makes the widget paint, so the mirror's frame holds the ops of this paint.
    w->grab();
    TCanvasRecording shown;
    // Only the ops are put into an empty recording, to use its Texts() listing.
    shown.Ops = qt::QtPeerOf(control)->CanvasMirror()->Frame();
    return shown.Texts();
}

int PixelsOf(const TControl* control, TColor color) {
    const QImage image = WidgetOf(control)->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == qt::ToQColor(color) ? 1 : 0;
    return count;
}

TEST_F(QtDataTest, TheCellEditorShowsEveryKeystrokeTheCaretAndTheSelection) {
    grid->SetFocus();
    QWidget* w = WidgetOf(grid);
    ASSERT_NE(w, nullptr);
    const TRect r = grid->CellRect(2, grid->TitleOffset());
    // Clicks 4 pixels inside the corner of the first record's NAME cell.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(r.Left + 4, r.Top + 4));
    // Keys sent to the grid's widget go on into the open editor.
    QTest::keyClicks(w, "RM-1001");
    TInplaceEdit* editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->Text(), "RM-1001");
    EXPECT_EQ(ShownTexts(editor).front(), "RM-1001");
    // Nothing is selected yet, so no highlight pixels show.
    EXPECT_EQ(PixelsOf(editor, clHighlight), 0);
    // The caret: a line of the text's colour at the end of the text.
    const QImage shown = WidgetOf(editor)->grab().toImage();
    // x is 2 plus the width of the text in the editor's canvas font; y 6 is a row the caret is
    // expected to cross.
    const int caretX = 2 + editor->Canvas()->TextWidth("RM-1001");
    EXPECT_EQ(shown.pixelColor(caretX, 6), qt::ToQColor(editor->Font()->Color()));

    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects all seven characters of RM-1001.
    EXPECT_EQ(editor->SelLength(), 7);
    EXPECT_GT(PixelsOf(editor, clHighlight), 0) << "the selection shows";
    // Typing replaces the selection.
    QTest::keyClicks(w, "20");
    EXPECT_EQ(ShownTexts(editor).front(), "20");

    // Esc gives the cell its value again and closes the editor.
    QTest::keyClick(w, Qt::Key_Escape);
    kvqt::Settle();
    EXPECT_FALSE(WidgetOf(editor)->isVisible());
    const std::vector<AnsiString> cells = ShownTexts(grid);
    // After Esc the grid shows R1 again and no 20, and the field still holds R1.
    EXPECT_NE(std::find(cells.begin(), cells.end(), "R1"), cells.end());
    EXPECT_EQ(std::find(cells.begin(), cells.end(), "20"), cells.end());
    EXPECT_EQ(Name(), "R1");
}

// Whether Qt's input method serves the widget (asked as the input context asks).
bool InputMethodServes(QWidget* w) {
    // The widget's answer to the query sets its ImEnabled value.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(w, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// Sends a commit as the input method does when composing ends.
void Commit(QWidget* w, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(w, &commit);
}

TEST_F(QtDataTest, ChineseFromTheInputMethodGoesIntoAGridCell) {
    grid->SetFocus();
    QWidget* w = WidgetOf(grid);
    ASSERT_NE(w, nullptr);
    // The grid itself accepts input method text, so a commit can open the editor.
    EXPECT_TRUE(InputMethodServes(w));
    const TRect r = grid->CellRect(2, grid->TitleOffset()); // NAME of the first record
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(r.Left + 4, r.Top + 4));
    // Committed to the grid, the text opens the editor and becomes its text in the ANSI code page.
    Commit(w, QStringLiteral("退货"));
    TInplaceEdit* editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Text(), Utf8ToAnsi("退货"));
    QWidget* e = WidgetOf(editor);
    EXPECT_TRUE(InputMethodServes(e));
    // The next commit goes to the editor's own widget and is appended.
    Commit(e, QStringLiteral("单"));
    EXPECT_EQ(editor->Text(), Utf8ToAnsi("退货单"));
    EXPECT_EQ(ShownTexts(editor).front(), Utf8ToAnsi("退货单"));
    // After Return, the field already reads the new text without an explicit Post.
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(Name(), Utf8ToAnsi("退货单"));
}

TEST_F(QtDataTest, TypingIntoABoundEditWritesTheFieldOnUpdate) {
    // On record 2 the edit shows R2.
    ds->SetRecNo(2);
    edit->SetFocus();
    auto* w = WidgetAs<QLineEdit>(edit);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->text(), QStringLiteral("R2"));
    // Selecting all makes the typing replace R2.
    edit->SelectAll();
    QTest::keyClicks(w, "NEW");
    EXPECT_EQ(w->text(), QStringLiteral("NEW"));
    // Typing puts the dataset into edit state.
    EXPECT_EQ(ds->State(), dsEdit);
    // UpdateRecord pulls the edit's text into the field, so Name reads NEW.
    ds->UpdateRecord();
    EXPECT_EQ(Name(), "NEW");
}

TEST_F(QtDataTest, EachDataControlHasItsWidget) {
    auto* memo = Bound<TDBMemo>(200, 40);
    memo->SetDataField("NAME");
    auto* text = Bound<TDBText>(250, 20);
    text->SetDataField("NAME");
    auto* check = Bound<TDBCheckBox>(250, 20);
    auto* combo = Bound<TDBComboBox>(250, 20);
    combo->SetDataField("NAME");
    auto* radio = Bound<TDBRadioGroup>(200, 60);
    auto* nav = Bound<TDBNavigator>(270, 25);
    // Settle lets the bound controls load the current record, R1.
    kvqt::Settle();
    EXPECT_EQ(WidgetAs<QPlainTextEdit>(memo)->toPlainText(), QStringLiteral("R1"));
    EXPECT_EQ(WidgetAs<QLabel>(text)->text(), QStringLiteral("R1"));
    // The check box and radio group have no field, so only their widget classes are checked.
    EXPECT_NE(WidgetAs<QCheckBox>(check), nullptr);
    EXPECT_NE(WidgetAs<QComboBox>(combo), nullptr);
    EXPECT_NE(WidgetAs<QGroupBox>(radio), nullptr);
    QWidget* navWidget = WidgetOf(nav);
    ASSERT_NE(navWidget, nullptr);
    EXPECT_FALSE(navWidget->findChildren<QWidget*>().isEmpty()); // its buttons
}

TEST_F(QtDataTest, AMappedComboListsTheDisplayTextsAndWritesTheStoredValue) {
    auto* combo = Bound<TwwDBComboBox>(250, 20);
    combo->SetStyle(csDropDownList);
    // Each line is a display text, a tab, then the stored value: First maps to R1 and Second to
    // R2.
    combo->Items()->SetText("First\tR1\r\nSecond\tR2");
    combo->SetMapList(true);
    combo->SetDataField("NAME");
    kvqt::Settle();
    auto* w = WidgetAs<QComboBox>(combo);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->count(), 2);
    EXPECT_EQ(w->itemText(0), QStringLiteral("First"));
    EXPECT_EQ(w->itemText(1), QStringLiteral("Second"));
    // Record 1's NAME is R1, shown as its display text First at index 0.
    EXPECT_EQ(w->currentIndex(), 0);
    combo->SetFocus();
    // Edit state is entered so the pick can be written to the field.
    ds->Edit();
    emit w->activated(1); // the user picked the second entry in the open list
    ds->UpdateRecord();
    // Picking Second writes its stored value R2.
    EXPECT_EQ(Name(), "R2");
}

} // namespace
