// The widgets mirror the model: what a form shows when it appears and every
// change made afterwards.
#include "platform/qt/tests/QtTestForm.h"
#include "platform/rtl/CodePage.h"
#include "testing/qt/QtFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gmock/gmock.h>

using namespace kv;
using kvqt::TQtTestForm;
using kvqt::WidgetAs;
using kvqt::WidgetOf;
using ::testing::ElementsAre;

namespace {

// Fixture giving each test a fresh TQtTestForm that is built but not shown, so no widgets exist
// until a test calls Show; f is a non-owning alias into form and is valid only between SetUp and
// TearDown.
class QtMirrorTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TQtTestForm>();
        f = form.get();
    }
    // The form is released before the base TearDown runs, so the base fixture's teardown runs with
    // no form or widgets of this test still alive.
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    Owned<TQtTestForm> form;
    TQtTestForm* f = nullptr;
};

// Converts the model's left, top, width and height into a QRect; for edName (80, 8, 120, 21) this
// gives QRect(80, 8, 120, 21), whose right() is 199 because QRect's right edge is left + width -
// 1.
QRect Bounds(const TControl* c) {
    return QRect(c->Left(), c->Top(), c->Width(), c->Height());
}

// QtPeerOf is null for the form and its controls while the form has never been shown, so widgets
// are created only when the window is needed.
TEST_F(QtMirrorTest, NoWidgetsBeforeTheFormsWindowExists) {
    EXPECT_EQ(qt::QtPeerOf(f), nullptr);
    EXPECT_EQ(qt::QtPeerOf(f->edName), nullptr);
}

// State is set before Show, so this checks that creating the widgets copies the model's current
// values, not only changes made later.
TEST_F(QtMirrorTest, AShownFormHasAWidgetOfTheRightKindForEachControl) {
    f->chkActive->SetChecked(true);
    f->cboKind->SetItemIndex(1);
    f->rbSafe->SetChecked(true);
    f->edName->SetText(KV_T("供应商"));
    f->Show();
    // Settle processes pending events so showing and layout have finished before geometry and
    // visibility are read.
    kvqt::Settle();

    QWidget* window = WidgetOf(f);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("退货单"));
    // (100, 80) is the position given by SetBounds in the form's constructor.
    EXPECT_EQ(window->pos(), QPoint(100, 80));
    QWidget* client = qt::QtPeerOf(f)->Container();
    // The client container matches ClientWidth and ClientHeight, not the form's outer 420 by 340
    // bounds.
    EXPECT_EQ(client->size(), QSize(f->ClientWidth(), f->ClientHeight()));

    auto* edit = WidgetAs<QLineEdit>(f->edName);
    EXPECT_EQ(edit->parentWidget(), client);
    EXPECT_EQ(edit->geometry(), Bounds(f->edName));
    EXPECT_EQ(edit->text(), QStringLiteral("供应商"));
    EXPECT_TRUE(edit->isVisible());
    // The caption "&Name" is expected to show with its accelerator letter underlined as rich text,
    // not with the ampersand.
    EXPECT_EQ(WidgetAs<QLabel>(f->lblName)->text(), QStringLiteral("<u>N</u>ame"));
    EXPECT_EQ(WidgetAs<QPushButton>(f->btnOk)->text(), QStringLiteral("OK"));
    EXPECT_TRUE(WidgetAs<QPushButton>(f->btnOk)->isDefault());
    EXPECT_EQ(WidgetAs<QCheckBox>(f->chkActive)->checkState(), Qt::Checked);
    auto* combo = WidgetAs<QComboBox>(f->cboKind);
    EXPECT_EQ(combo->count(), 2);
    // Item index 1 selects "Services", the second of the two items the form adds.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Services"));
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(WidgetAs<QListWidget>(f->lstItems)->count(), 3);
    EXPECT_NE(WidgetAs<QPlainTextEdit>(f->memNote), nullptr);
    auto* group = WidgetAs<QGroupBox>(f->grpMode);
    EXPECT_EQ(group->title(), QStringLiteral("Mode"));
    auto* safe = WidgetAs<QRadioButton>(f->rbSafe);
    // The radio button's widget is parented to the group box's widget, following
    // SetParent(grpMode), not to the form's client container.
    EXPECT_EQ(safe->parentWidget(), group);
    EXPECT_TRUE(safe->isChecked());
    EXPECT_FALSE(WidgetAs<QRadioButton>(f->rbFast)->isChecked());
}

// There is no Settle between each setter and its check, so every change must reach the widget
// synchronously.
TEST_F(QtMirrorTest, ChangesAfterCreationShowAtOnce) {
    f->Show();
    auto* edit = WidgetAs<QLineEdit>(f->edName);
    ASSERT_NE(edit, nullptr);

    f->edName->SetText("abc");
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    f->edName->SetSelStart(1);
    f->edName->SetSelLength(2);
    // SelStart 1 with SelLength 2 over "abc" covers the characters at indexes 1 and 2, giving
    // "bc".
    EXPECT_EQ(edit->selectedText(), QStringLiteral("bc"));
    f->edName->SetBounds(10, 20, 90, 25);
    EXPECT_EQ(edit->geometry(), QRect(10, 20, 90, 25));
    f->edName->SetEnabled(false);
    EXPECT_FALSE(edit->isEnabled());
    f->edName->SetVisible(false);
    EXPECT_FALSE(edit->isVisible());
    f->edName->SetReadOnly(true);
    EXPECT_TRUE(edit->isReadOnly());
    f->edName->SetColor(clYellow);
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 255, 0));

    f->edCode->Font()->SetName(KV_T("宋体"));
    // A negative height of -16 is expected to become a pixel size of 16, with no conversion
    // through points.
    f->edCode->Font()->SetHeight(-16);
    f->edCode->Font()->SetStyle({fsBold});
    const QFont font = WidgetOf(f->edCode)->font();
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_TRUE(font.bold());
    // The named family comes first and the CJK fallback family second, in that order.
    EXPECT_THAT(font.families(), ElementsAre(QStringLiteral("宋体"), qt::CjkFallbackFamily()));

    f->SetCaption("Changed");
    EXPECT_EQ(WidgetOf(f)->windowTitle(), QStringLiteral("Changed"));
    f->chkActive->SetState(cbGrayed);
    EXPECT_EQ(WidgetAs<QCheckBox>(f->chkActive)->checkState(), Qt::PartiallyChecked);
    f->rbFast->SetChecked(true);
    EXPECT_TRUE(WidgetAs<QRadioButton>(f->rbFast)->isChecked());
    f->cboKind->Items()->Add("Other");
    EXPECT_EQ(WidgetAs<QComboBox>(f->cboKind)->count(), 3);
    f->lstItems->SetItemIndex(2);
    EXPECT_EQ(WidgetAs<QListWidget>(f->lstItems)->currentRow(), 2);
    EXPECT_TRUE(WidgetAs<QListWidget>(f->lstItems)->item(2)->isSelected());
    f->memNote->Lines()->Add("one");
    f->memNote->Lines()->Add("two");
    // Each added line keeps a trailing newline, so two lines give "one\ntwo\n".
    EXPECT_EQ(WidgetAs<QPlainTextEdit>(f->memNote)->toPlainText(), QStringLiteral("one\ntwo\n"));

    f->Hide();
    EXPECT_FALSE(WidgetOf(f)->isVisible());
}

TEST_F(QtMirrorTest, ControlsAddedToAShownFormAppearAndRemovedOnesGo) {
    f->Show();
    auto* extra = NewComponent<TEdit>(*f);
    extra->SetBounds(5, 5, 50, 20);
    extra->SetParent(f);
    // QPointer becomes null when the widget is destroyed, so the test can watch the widget's
    // deletion without holding a dangling pointer.
    QPointer<QWidget> widget = WidgetOf(extra);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible());
    extra->Free();
    // Directly after Free, the widget may still exist if its deletion is deferred, but it must
    // already be hidden; after Settle it must be gone.
    EXPECT_TRUE(widget.isNull() || !widget->isVisible());
    kvqt::Settle();
    EXPECT_TRUE(widget.isNull());
}

TEST_F(QtMirrorTest, WindowStateAndBorderFollowTheForm) {
    f->SetBorderStyle(bsDialog);
    f->Show();
    QWidget* window = WidgetOf(f);
    // Masking with WindowType_Mask compares only the window type and ignores hint flags.
    EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not sizeable
    f->SetWindowState(wsMaximized);
    EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMaximized));
    f->SetWindowState(wsNormal);
    EXPECT_FALSE(window->windowState().testFlag(Qt::WindowMaximized));
}

} // namespace
