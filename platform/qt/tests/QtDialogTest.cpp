// Modal loops through the Qt driver, the close protocol, owner-drawn painting
// and screenshots.
#include "platform/qt/QtModalDriver.h"
#include "platform/qt/QtWindowFrame.h"
#include "platform/qt/tests/QtTestForm.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/Dialogs.h"
#include "testing/TestPaths.h"
#include "testing/qt/QtFixtures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <fstream>

#include <gmock/gmock.h>

using namespace kv;
using kvqt::TQtTestForm;
using kvqt::WidgetOf;
using ::testing::ElementsAre;

namespace {

class QtDialogTest : public kvqt::QtTest {};

// Runs `act` on the modal message box once it is up.
template <class F> void WhenMessageBoxShows(F act) {
    // A zero-delay single shot runs when the event loop next turns, which is inside the modal loop
    // the dialog call starts.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // ASSERT inside a lambda returning void only returns from the lambda.
        ASSERT_NE(box, nullptr) << "no message box";
        act(*box);
    });
}

TEST_F(QtDialogTest, AMessageDialogIsAQtMessageBoxThatAnswersWithTheButtonChosen) {
    QString text, title;
    QStringList buttons;
    WhenMessageBoxShows([&](QMessageBox& box) {
        text = box.text();
        title = box.windowTitle();
        for (QAbstractButton* b : box.buttons())
            buttons << b->text();
        // Clicks No by its standard role when the box has one, else the push button named No.
        box.button(QMessageBox::No) ? box.button(QMessageBox::No)->click()
                                    : box.findChild<QPushButton*>("No")->click();
    });
    const TModalResult result = MessageDlg(KV_T("保存修改吗？"), mtConfirmation, {mbYes, mbNo}, 0);
    EXPECT_EQ(result, mrNo);
    EXPECT_EQ(text, QStringLiteral("保存修改吗？"));
    EXPECT_EQ(title, QStringLiteral("Confirm"));
    // The order of the buttons is not checked.
    EXPECT_THAT(buttons, ::testing::UnorderedElementsAre("&Yes", "&No"));
}

TEST_F(QtDialogTest, AMessageBoxWithoutACaptionTakesTheApplicationsTitleAndHasNoSizeButtons) {
    struct Seen {
        QString title;
        Qt::WindowFlags flags;
    };
    auto show = [](const AnsiString& caption) {
        Seen seen;
        // seen is captured by reference, which works because the box is answered inside
        // MessageBox's modal loop, before show returns.
        WhenMessageBoxShows([&seen](QMessageBox& box) {
            seen = {box.windowTitle(), box.windowFlags()};
            box.button(QMessageBox::Ok) ? box.button(QMessageBox::Ok)->click()
                                        : box.findChild<QPushButton*>("OK")->click();
        });
        Application->MessageBox("Saved.", caption, MB_OK);
        return seen;
    };
    auto form = New<TForm>();
    form->SetCaption("Purchase returns");
    form->Show();
    // With no application title, an empty caption falls back to the active form's caption.
    Application->SetTitle("");
    EXPECT_EQ(show("Copy").title, "Copy");
    EXPECT_EQ(show("").title, "Purchase returns"); // the active form's
    Application->SetTitle("Work center");
    const Seen seen = show("");
    // The title is reset before the checks so that nothing after sees it.
    Application->SetTitle("");
    EXPECT_EQ(seen.title, "Work center");
    // Only the close button is asked for among the window's buttons.
    EXPECT_TRUE(seen.flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(seen.flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(seen.flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(seen.flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(QtDialogTest, EscAnswersAMessageBoxWithItsCancelButton) {
    // Esc answers with Cancel; Return answers with Retry.
    WhenMessageBoxShows([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(Application->MessageBox("Retry?", "Copy", MB_RETRYCANCEL), IDCANCEL);
    WhenMessageBoxShows([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_EQ(Application->MessageBox("Retry?", "Copy", MB_RETRYCANCEL), IDRETRY);
}

TEST_F(QtDialogTest, AModalFormRunsUntilItsButtonSetsTheModalResult) {
    auto form = New<TQtTestForm>();
    TQtTestForm* f = form.get();
    bool wasModal = false;
    // Runs inside ShowModal's loop: it records modality, types 42 and clicks OK.
    QTimer::singleShot(0, [f, &wasModal] {
        QWidget* window = WidgetOf(f);
        wasModal = window->isVisible() && window->windowModality() == Qt::ApplicationModal;
        f->edName->SetFocus();
        QTest::keyClicks(WidgetOf(f->edName), "42");
        QTest::mouseClick(WidgetOf(f->btnOk), Qt::LeftButton);
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(f->edName->Text(), "42");
    EXPECT_FALSE(WidgetOf(f)->isVisible());
    // Modality is reset once the loop ends.
    EXPECT_EQ(WidgetOf(f)->windowModality(), Qt::NonModal);
}

TEST_F(QtDialogTest, TheCloseBoxGoesThroughTheFormsCloseProtocol) {
    struct Guard : TObject {
        bool allow = false;
        int asked = 0;
        // Counts each query and answers with allow.
        void Query(TObject*, bool& CanClose) {
            ++asked;
            CanClose = allow;
        }
    } guard;
    auto form = New<TQtTestForm>();
    form->OnCloseQuery = {&guard, &Guard::Query};
    form->Show();
    QWidget* window = WidgetOf(form.get());
    // The first close is refused: the query runs once and both the form and its window stay
    // visible.
    window->close(); // as the window system's close box does
    EXPECT_EQ(guard.asked, 1);
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(window->isVisible());
    guard.allow = true;
    window->close();
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(window->isVisible());

    // A modal form closed by its close box ends with mrCancel.
    QTimer::singleShot(0, [window] { window->close(); });
    // The close runs inside the modal loop, now with allow set, so the loop ends.
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

// Paints a red block and a caption; counts its paints.
class TSwatch : public TCustomControl {
    KV_CLASS(TSwatch, TCustomControl)
public:
    using TCustomControl::TCustomControl;

protected:
    void Paint() override {
        Canvas()->Brush()->SetStyle(bsSolid);
        Canvas()->Brush()->SetColor(clRed);
        // Red fills (0,0)–(20,20) and the text starts at x 24, so (5,5) is red and (50,5) is not.
        Canvas()->FillRect(Rect(0, 0, 20, 20));
        Canvas()->Brush()->SetStyle(bsClear);
        Canvas()->TextOut(24, 2, "swatch");
    }
};
KV_IMPLEMENT_CLASS(TSwatch);

TEST_F(QtDialogTest, OwnerDrawnControlsShowWhatTheyDrewAndEachRepaintOnce) {
    auto form = New<TForm>();
    auto* swatch = NewComponent<TSwatch>(*form);
    swatch->SetParent(form.get());
    swatch->SetBounds(0, 0, 80, 24);
    form->Show();
    QWidget* w = WidgetOf(swatch);
    const QImage first = w->grab().toImage();
    EXPECT_EQ(first.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_NE(first.pixelColor(50, 5), QColor(255, 0, 0));
    const int painted = swatch->PaintCount();

    swatch->Invalidate();
    kvqt::Settle(); // the model's paint pass and the window's paint event both run
    (void)w->grab();
    // Invalidate plus Settle gives exactly one more Paint, though the grab also paints the widget.
    EXPECT_EQ(swatch->PaintCount(), painted + 1);
    EXPECT_EQ(w->grab().toImage().pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(swatch->PaintCount(), painted + 1); // an exposed window shows the last frame
}

TEST_F(QtDialogTest, AScreenshotIsAPngOfTheForm) {
    kvtest::ScratchDir dir;
    auto form = New<TQtTestForm>();
    form->Show();
    const std::string file = (dir.path() / "form.png").string();
    qt::SaveScreenshot(file, form.get());
    std::ifstream in(file, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // The first eight bytes are compared with the PNG file signature.
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const QImage image(QString::fromStdString(file));
    ASSERT_FALSE(image.isNull());
    // The window with its frame and title bar, the client area inside.
    QWidget* window = WidgetOf(form.get());
    const qt::TWindowFrame frame = qt::FrameOf(*window);
    ASSERT_TRUE(frame.Framed());
    // The picture is the window plus the frame: a border on each side and the title bar above.
    EXPECT_EQ(image.size(), frame.FramedSize(window->size()));
    // The client area cut from the picture equals a fresh grab in the picture's format.
    EXPECT_EQ(image.copy(frame.ClientRect(window->size())),
              window->grab().toImage().convertToFormat(image.format()));

    // A path under a folder that does not exist makes the save throw EInOutError.
    EXPECT_THROW(qt::SaveScreenshot((dir.path() / "missing" / "x.png").string(), form.get()),
                 EInOutError);
}

TEST_F(QtDialogTest, FileDialogFiltersBecomeQtNameFilters) {
    // Text is a description then a pattern, separated by |. Text files (*.txt) with *.txt stays as
    // it is, and All with *.*;* becomes All (*.* *), its patterns joined by spaces in brackets.
    EXPECT_EQ(qt::NameFilters("Text files (*.txt)|*.txt|All|*.*;*"),
              QStringList({"Text files (*.txt)", "All (*.* *)"}));
}

} // namespace
