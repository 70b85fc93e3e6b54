// The host's windows on screen: the Qt widgetset on the offscreen platform shows
// them, and keys and clicks go in through their widgets.
#include "peers/host/HostWindowForms.h"
#include "peers/host/tests/HostTestSupport.h"
#include "platform/qt/QtWidgetset.h"
#include "platform/rtl/CodePage.h"
#include "testing/qt/QtFixtures.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::Variant;
using kvqt::WidgetOf;

namespace {

class HostWindowsScreenTest : public HostTest {
protected:
    void SetUp() override {
        // Each window request is shown as a real form through ShowHostWindow with code page 936,
        // instead of being answered by a script.
        Context().Windows().SetHandler(
            [](const WindowRequest& r) { return ShowHostWindow(r, 936); });
    }

    // Runs `act` on the host's window once it is up on the screen.
    template <class Form> void WhenShown(std::function<void(Form&, QWidget&)> act) {
        // The call that shows a window blocks until the window closes. So WhenShown must come
        // before that call, and the zero timer runs act once the modal loop is up.
        QTimer::singleShot(0, [act] {
            QWidget* window = QApplication::activeModalWidget();
            ASSERT_NE(window, nullptr) << "no modal window";
            // The cast proves the active custom form has the expected type. A failed ASSERT
            // returns only from this lambda, and the code below it then closes the window.
            auto* form = dynamic_cast<Form*>(kv::Screen->ActiveCustomForm());
            ASSERT_NE(form, nullptr) << "the active form is not the window expected";
            ASSERT_EQ(WidgetOf(form), window);
            act(*form, *window);
            // A failed check leaves nobody to close the window.
            if (form->ModalResult() == kv::mrNone)
                form->SetModalResult(kv::mrAbort);
        });
    }

    // Opens the PURMA 01 pick window with nothing in slot 2 and no typed text. It returns the
    // chosen rows, or empty when cancelled.
    Variant PickSupplier() {
        Variant args = kv::VarArrayCreate({0, 18});
        args.Item(0) = Variant("PURMA");
        args.Item(1) = Variant("01");
        args.Item(3) = Variant(false);
        args.Item(4) = Variant("");
        return kv::OleCall(PickWindow(), "F2GetData", {args});
    }
};

// Every control lies inside the window's client area.
void ExpectAllShown(const kv::TWinControl& form, QWidget& window) {
    // Only direct controls are checked. Each control's rectangle must fit inside (0, 0,
    // ClientWidth, ClientHeight).
    for (int i = 0; i < form.ControlCount(); ++i) {
        const kv::TControl* c = form.Controls(i);
        const QRect area(0, 0, form.ClientWidth(), form.ClientHeight());
        EXPECT_TRUE(area.contains(QRect(c->Left(), c->Top(), c->Width(), c->Height())))
            << c->Name() << " is cut by the window's edge";
    }
    EXPECT_TRUE(window.isVisible());
}

TEST_F(HostWindowsScreenTest, ThePickWindowFiltersWhatIsTypedAndPicksWithEnter) {
    WhenShown<THostPickForm>([](THostPickForm& f, QWidget& window) {
        ExpectAllShown(f, window);
        QWidget* filter = WidgetOf(f.edFilter);
        EXPECT_EQ(f.ActiveControl(), f.edFilter);
        // Typing comp leaves only candidate 1 shown, and Return picks it, which comes back as
        // S002.
        QTest::keyClicks(filter, "comp");
        EXPECT_EQ(f.edFilter->Text(), "comp");
        EXPECT_EQ(f.Shown(), std::vector<int>{1});
        QTest::keyClick(filter, Qt::Key_Return);
    });
    const Variant rows = PickSupplier();
    ASSERT_TRUE(kv::VarIsArray(rows));
    EXPECT_EQ(kv::VarToStr(rows[0][0]), "S002");
}

TEST_F(HostWindowsScreenTest, ADoubleClickOnARowPicksItAndEscCancels) {
    WhenShown<THostPickForm>([](THostPickForm& f, QWidget&) {
        QWidget* grid = WidgetOf(f.grdRows);
        // Cell at column 1, row 3; the click at its centre selects it, and the double click picks
        // S003.
        const kv::TRect cell = f.grdRows->CellRect(1, 3);
        const QPoint at((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
        // The grid's widget has the same client coordinates as the grid.
        QTest::mouseClick(grid, Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid, Qt::LeftButton, {}, at);
    });
    const Variant rows = PickSupplier();
    ASSERT_TRUE(kv::VarIsArray(rows));
    EXPECT_EQ(kv::VarToStr(rows[0][0]), "S003");

    WhenShown<THostPickForm>(
        [](THostPickForm& f, QWidget&) { QTest::keyClick(WidgetOf(f.edFilter), Qt::Key_Escape); });
    EXPECT_TRUE(kv::VarIsEmpty(PickSupplier()));
}

TEST_F(HostWindowsScreenTest, TheDateWindowTakesTheArrowsAndEnter) {
    WhenShown<THostDateForm>([](THostDateForm& f, QWidget& window) {
        ExpectAllShown(f, window);
        // The day grid has focus from the start. From 20250415, Down then Right lands on 20250423,
        // which is still in month 2025-04, and Return returns that day.
        EXPECT_EQ(f.ActiveControl(), f.grdDays);
        QWidget* focus = WidgetOf(f.grdDays);
        QTest::keyClick(focus, Qt::Key_Down);
        QTest::keyClick(focus, Qt::Key_Right);
        EXPECT_EQ(f.lblMonth->Caption(), "2025-04");
        QTest::keyClick(focus, Qt::Key_Return);
    });
    const Variant day =
        kv::OleCall(PickWindow(), "ShowInputDay", {kv::VarArrayOf({false, "20250415", "DEMO"})});
    EXPECT_EQ(kv::VarToStr(day), "20250423");
}

// The window as a clerk sees it, framed, in a picture (KV_PICK_SCREENSHOT names
// the file the README's picture is taken to; else a scratch file).
TEST_F(HostWindowsScreenTest, ThePickWindowCanBeTakenInAPicture) {
    const char* named = std::getenv("KV_PICK_SCREENSHOT");
    // Without KV_PICK_SCREENSHOT, the picture goes to pick.png in the fixture's dir_.
    const std::filesystem::path file = named ? std::filesystem::path(named) : dir_ / "pick.png";
    WhenShown<THostPickForm>([&file](THostPickForm& f, QWidget&) {
        // S00 is typed and Down pressed before the picture is taken, so it shows a filtered list
        // with a row selected. Escape then closes the window, so PickSupplier returns.
        QTest::keyClicks(WidgetOf(f.edFilter), "S00");
        QTest::keyClick(WidgetOf(f.edFilter), Qt::Key_Down);
        kv::qt::SaveScreenshot(kv::Utf8ToAnsi(file.string()), &f);
        QTest::keyClick(WidgetOf(f.edFilter), Qt::Key_Escape);
    });
    PickSupplier();
    // A file over 1000 bytes shows that a picture was actually written.
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

} // namespace
