// What the user does in the widgets goes into the model: keys through the key
// pipeline, typing, focus, clicks and choices.
#include "platform/qt/tests/QtTestForm.h"
#include "platform/rtl/CodePage.h"
#include "testing/qt/QtFixtures.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

#include <gmock/gmock.h>

using namespace kv;
using kvqt::TQtTestForm;
using kvqt::WidgetAs;
using kvqt::WidgetOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The form is shown and settled in SetUp, so each test's keys and clicks reach widgets already on
// screen; f is the raw pointer the tests use.
class QtInputTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TQtTestForm>();
        f = form.get();
        f->Show();
        kvqt::Settle();
    }
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    // Gives the control the model's focus and forgets the events so far.
    void FocusOn(TWinControl* c) {
        c->SetFocus();
        f->log.clear();
    }
    Owned<TQtTestForm> form;
    TQtTestForm* f = nullptr;
};

// expected has the form "KeyDown <key code> [<shift state>]", for example F2 gives 113 and Ctrl+S
// gives 83 with ssCtrl.
struct KeyCase {
    Qt::Key qtKey;
    Qt::KeyboardModifiers modifiers;
    const char* expected; // what the form's OnKeyDown saw
};

TEST_F(QtInputTest, KeysReachTheFormsKeyDownThroughKeyPreview) {
    const KeyCase cases[] = {
        {Qt::Key_F2, Qt::NoModifier, "KeyDown 113 []"},
        {Qt::Key_F3, Qt::NoModifier, "KeyDown 114 []"},
        {Qt::Key_F4, Qt::NoModifier, "KeyDown 115 []"},
        {Qt::Key_F11, Qt::NoModifier, "KeyDown 122 []"},
        {Qt::Key_S, Qt::ControlModifier, "KeyDown 83 [ssCtrl]"},
        {Qt::Key_F2, Qt::ShiftModifier, "KeyDown 113 [ssShift]"},
        {Qt::Key_Delete, Qt::NoModifier, "KeyDown 46 []"},
    };
    // Focus is reset on edName for each case; Contains is used because other events can be logged
    // besides the form's KeyDown.
    for (const KeyCase& c : cases) {
        FocusOn(f->edName);
        QTest::keyClick(WidgetOf(f->edName), c.qtKey, c.modifiers);
        EXPECT_THAT(f->log, Contains(c.expected)) << c.expected;
    }
}

TEST_F(QtInputTest, EnterPressesTheDefaultButtonAndTabMovesTheFocusInTabOrder) {
    FocusOn(f->edName);
    // Return in the edit runs only the default button's click, which sets the form's ModalResult
    // to mrOk.
    QTest::keyClick(WidgetOf(f->edName), Qt::Key_Return);
    EXPECT_THAT(f->log, ElementsAre("Click btnOk"));
    EXPECT_EQ(f->ModalResult(), mrOk);

    // Cleared so only the focus events of the Tab show.
    f->log.clear();
    QTest::keyClick(WidgetOf(f->edName), Qt::Key_Tab);
    EXPECT_TRUE(f->edCode->Focused());
    EXPECT_THAT(f->log, ElementsAre("Exit edName", "Enter edCode"));
    // Both the model's focus and the Qt widget's focus moved.
    EXPECT_TRUE(WidgetOf(f->edCode)->hasFocus());
}

TEST_F(QtInputTest, TypingIntoAnEditWritesTheModelsText) {
    FocusOn(f->edName);
    auto* line = WidgetAs<QLineEdit>(f->edName);
    // Each character logs a KeyDown with the upper-case key code ('a' gives 65) and then a Change
    // with the text so far.
    QTest::keyClicks(line, "ab1");
    EXPECT_EQ(f->edName->Text(), "ab1");
    EXPECT_TRUE(f->edName->Modified());
    EXPECT_EQ(line->text(), QStringLiteral("ab1"));
    EXPECT_EQ(line->cursorPosition(), 3);
    EXPECT_THAT(f->log, ElementsAre("KeyDown 65 []", "Change a", "KeyDown 66 []", "Change ab",
                                    "KeyDown 49 []", "Change ab1"));

    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(f->edName->Text(), "ab");
    // Home puts the caret at 0, so the comma goes in front: ",ab".
    QTest::keyClick(line, Qt::Key_Home);
    QTest::keyClick(line, Qt::Key_Comma); // punctuation comes as Qt typed it
    EXPECT_EQ(f->edName->Text(), ",ab");
    EXPECT_EQ(line->text(), QStringLiteral(",ab"));
}

TEST_F(QtInputTest, AKeyPressHandlerDecidesWhatTheEditGets) {
    // Setting Key to 0 drops the character and lower-case letters become upper-case, so "axb"
    // gives 'A', nothing, 'B', that is "AB" in both model and widget.
    struct Upper : TObject {
        void KeyPress(TObject*, char& Key) {
            if (Key == 'x')
                Key = 0;
            else if (Key >= 'a' && Key <= 'z')
                Key = static_cast<char>(Key - 'a' + 'A');
        }
    } filter;
    f->edName->OnKeyPress = {&filter, &Upper::KeyPress};
    FocusOn(f->edName);
    QTest::keyClicks(WidgetOf(f->edName), "axb");
    EXPECT_EQ(f->edName->Text(), "AB");
    EXPECT_EQ(WidgetAs<QLineEdit>(f->edName)->text(), QStringLiteral("AB"));
}

TEST_F(QtInputTest, ChineseFromTheInputMethodArrivesAsCodePageBytes) {
    FocusOn(f->edName);
    // A commit string with no preedit stands for finished text from an input method.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("退货"));
    QCoreApplication::sendEvent(WidgetOf(f->edName), &commit);
    // The model holds the text as code page bytes while the widget keeps the Unicode text.
    EXPECT_EQ(f->edName->Text(), Utf8ToAnsi("退货"));
    EXPECT_EQ(f->edName->Text().size(), 4u); // two double-byte characters
    EXPECT_EQ(WidgetAs<QLineEdit>(f->edName)->text(), QStringLiteral("退货"));
}

TEST_F(QtInputTest, ClickingAnEditFocusesItAndPlacesTheModelsCaret) {
    f->edCode->SetText("hello");
    FocusOn(f->edName);
    auto* line = WidgetAs<QLineEdit>(f->edCode);
    // The click lands 3 pixels from the right edge, past the end of "hello", so the caret goes to
    // 5, the text's length.
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 3, line->height() / 2));
    EXPECT_TRUE(f->edCode->Focused());
    EXPECT_THAT(f->log, ElementsAre("Exit edName", "Enter edCode"));
    EXPECT_EQ(f->edCode->SelLength(), 0);
    EXPECT_EQ(f->edCode->SelStart(), 5); // where Qt put the caret: after the text
}

TEST_F(QtInputTest, FocusGivenByQtGoesToTheModel) {
    FocusOn(f->edName);
    // Focus moved on the Qt side reaches the model with the same Exit then Enter order.
    WidgetOf(f->edCode)->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(f->edCode->Focused());
    EXPECT_THAT(f->log, ElementsAre("Exit edName", "Enter edCode"));
}

TEST_F(QtInputTest, AnExitHandlerThatKeepsTheFocusWinsOverTheClick) {
    struct Keeper : TObject {
        TWinControl* keep = nullptr;
        void Exit(TObject*) { keep->SetFocus(); }
    } keeper;
    keeper.keep = f->edName;
    FocusOn(f->edName);
    // Set after FocusOn, so only the click's leaving of edName calls it; its SetFocus takes the
    // focus back for model and widget.
    f->edName->OnExit = {&keeper, &Keeper::Exit};
    QTest::mouseClick(WidgetOf(f->edCode), Qt::LeftButton);
    kvqt::Settle();
    EXPECT_TRUE(f->edName->Focused());
    EXPECT_TRUE(WidgetOf(f->edName)->hasFocus());
}

TEST_F(QtInputTest, ButtonsCheckBoxesAndRadioButtonsClickInTheModel) {
    QTest::mouseClick(WidgetOf(f->btnOk), Qt::LeftButton);
    EXPECT_THAT(f->log, Contains("Click btnOk"));
    // The click leaves the Qt button up again.
    EXPECT_FALSE(WidgetAs<QPushButton>(f->btnOk)->isDown());

    QTest::mouseClick(WidgetOf(f->chkActive), Qt::LeftButton);
    EXPECT_TRUE(f->chkActive->Checked());
    EXPECT_TRUE(WidgetAs<QAbstractButton>(f->chkActive)->isChecked());
    QTest::mouseClick(WidgetOf(f->chkActive), Qt::LeftButton);
    EXPECT_FALSE(f->chkActive->Checked());
    EXPECT_FALSE(WidgetAs<QAbstractButton>(f->chkActive)->isChecked());

    // rbFast is checked in the model first, so the click on rbSafe must uncheck it in the model
    // and in its widget.
    f->rbFast->SetChecked(true);
    QTest::mouseClick(WidgetOf(f->rbSafe), Qt::LeftButton);
    EXPECT_TRUE(f->rbSafe->Checked());
    EXPECT_FALSE(f->rbFast->Checked());
    EXPECT_FALSE(WidgetAs<QAbstractButton>(f->rbFast)->isChecked());
}

TEST_F(QtInputTest, MouseButtonsComeWithTheirShiftStateAndDoubleClicks) {
    struct Recorder : TObject {
        std::vector<std::string> seen;
        // Logs the button as a number, the shift state as its set text and the position; the
        // expected strings show right as 1 and left as 0.
        void Down(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
            seen.push_back("down " + std::to_string(Button) + " " +
                           SetToString(TypeInfo<TShiftState>(), Shift.Bits(), true) + " " +
                           std::to_string(X) + "," + std::to_string(Y));
        }
        void Dbl(TObject*) { seen.push_back("dblclick"); }
    } rec;
    f->grpMode->OnMouseDown = {&rec, &Recorder::Down};
    f->grpMode->OnDblClick = {&rec, &Recorder::Dbl};
    QWidget* group = WidgetOf(f->grpMode);
    QTest::mouseClick(group, Qt::RightButton, Qt::ShiftModifier, QPoint(150, 70));
    // Only the double click's press carries ssDouble, and it also raises OnDblClick.
    QTest::mouseDClick(group, Qt::LeftButton, Qt::ControlModifier, QPoint(150, 70));
    EXPECT_THAT(rec.seen, Contains("down 1 [ssShift,ssRight] 150,70"));
    EXPECT_THAT(rec.seen, Contains("down 0 [ssCtrl,ssLeft,ssDouble] 150,70"));
    EXPECT_THAT(rec.seen, Contains("dblclick"));
}

TEST_F(QtInputTest, ChoosingInListsAndCombosGoesThroughTheModel) {
    auto* list = WidgetAs<QListWidget>(f->lstItems);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport at the centre
    // of row 1.
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(f->lstItems->ItemIndex(), 1);
    EXPECT_TRUE(f->lstItems->Focused());
    EXPECT_THAT(f->log, Contains("Click lstItems"));
    EXPECT_EQ(list->currentRow(), 1);

    struct Chosen : TObject {
        int count = 0;
        void Change(TObject*) { ++count; }
    } chosen;
    f->cboKind->OnChange = {&chosen, &Chosen::Change};
    auto* combo = WidgetAs<QComboBox>(f->cboKind);
    // OnChange runs once, and ItemIndex, Text and the widget's current index all follow the pick.
    emit combo->activated(1); // the user picked the second entry in the open list
    EXPECT_EQ(f->cboKind->ItemIndex(), 1);
    EXPECT_EQ(f->cboKind->Text(), "Services");
    EXPECT_EQ(chosen.count, 1);
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(QtInputTest, TheDropDownListOpensAndClosesWithTheModel) {
    // static_cast counts on the combo box's widget being a QComboBox.
    auto* combo = static_cast<QComboBox*>(WidgetOf(f->cboKind));
    f->cboKind->SetFocus();
    // F4 in the focused combo box drops the list down in the model and shows the Qt view.
    QTest::keyClick(combo, Qt::Key_F4);
    EXPECT_TRUE(f->cboKind->DroppedDown());
    EXPECT_TRUE(combo->view()->isVisible());
    combo->hidePopup(); // closed by the list itself (a click elsewhere)
    EXPECT_FALSE(f->cboKind->DroppedDown());
}

} // namespace
