// Main menus as menu bars; popup menus through the Qt driver.
#include "platform/qt/QtFormPeer.h"
#include "platform/qt/QtMenus.h"
#include "platform/qt/QtModalDriver.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtWindowFrame.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "testing/TestPaths.h"
#include "testing/qt/QtFixtures.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QtTest/QTest>

#include <gmock/gmock.h>

using namespace kv;
using ::testing::ElementsAre;

namespace {

// No shared state: each test builds and owns its own form.
class QtMenuTest : public kvqt::QtTest {};

TEST_F(QtMenuTest, TheMainMenuIsTheMenuBarAndItsItemsRunTheirCommands) {
    struct Clicks : TObject {
        std::vector<std::string> seen;
        // The sender's component name is logged, so a test can see which item ran.
        void Click(TObject* Sender) { seen.push_back(static_cast<TComponent*>(Sender)->Name()); }
    } clicks;
    auto form = New<TForm>();
    auto* menu = NewComponent<TMainMenu>(*form);
    auto* file = NewComponent<TMenuItem>(*form);
    file->SetCaption("&File");
    menu->Items()->Add(file);
    auto* save = NewComponent<TMenuItem>(*form);
    save->SetName("mnuSave");
    save->SetCaption("&Save");
    // The shortcut shows in the action's text after a tab: "&Save\tCtrl+S".
    save->SetShortCut(TextToShortCut("Ctrl+S"));
    save->OnClick = {&clicks, &Clicks::Click};
    file->Add(save);
    form->SetMenu(menu);
    form->Show();

    // The menu bar is reached through the Qt form peer; the ASSERT stops the test when the peer is
    // of another kind.
    auto* peer = dynamic_cast<qt::TQtFormPeer*>(form->Peer());
    ASSERT_NE(peer, nullptr);
    QMenuBar* bar = peer->MenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("&File"));
    QMenu* sub = bar->actions()[0]->menu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->actions().size(), 1);
    EXPECT_EQ(sub->actions()[0]->text(), QStringLiteral("&Save\tCtrl+S"));
    // Triggering the Qt action runs the item's OnClick with the item as Sender.
    sub->actions()[0]->trigger();
    EXPECT_THAT(clicks.seen, ElementsAre("mnuSave"));
    // The client area stays as the model has it, below the bar.
    EXPECT_EQ(peer->Container()->size(), QSize(form->ClientWidth(), form->ClientHeight()));

    auto* edit = NewComponent<TMenuItem>(*form);
    edit->SetCaption("&Edit");
    menu->Items()->Add(edit);
    kvqt::Settle(); // the bar catches up on its next turn
    // Added after Show; the bar has 2 entries only once Settle has run.
    EXPECT_EQ(bar->actions().size(), 2);
}

TEST_F(QtMenuTest, APopupMenuIsAQtMenuAndTheItemChosenRuns) {
    auto form = New<TForm>();
    auto* popup = NewComponent<TPopupMenu>(*form);
    auto* copy = NewComponent<TMenuItem>(*form);
    copy->SetCaption("&Copy");
    popup->Items()->Add(copy);
    auto* paste = NewComponent<TMenuItem>(*form);
    paste->SetCaption("&Paste");
    paste->SetEnabled(false);
    popup->Items()->Add(paste);
    int copied = 0;
    struct Counter : TObject {
        int* n = nullptr;
        void Click(TObject*) { ++*n; }
    } counter;
    counter.n = &copied;
    copy->OnClick = {&counter, &Counter::Click};
    form->Show();

    QStringList shown;
    QList<bool> enabled;
    // Popup is expected to return only after its menu closes, so the checks are queued with a zero
    // timer: they record each action's text and enabled state, make the first action active and
    // choose it with Return.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            shown << a->text();
            enabled << a->isEnabled();
        }
        menu->setActiveAction(menu->actions()[0]);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    popup->Popup(10, 10);
    // The disabled Paste is still listed, as a disabled action.
    EXPECT_EQ(shown, QStringList({"&Copy", "&Paste"}));
    EXPECT_EQ(enabled, QList<bool>({true, false}));
    EXPECT_EQ(copied, 1);
}

TEST_F(QtMenuTest, TheClientAreaStartsBelowTheMenuBar) {
    auto form = New<TForm>();
    form->SetClientWidth(200);
    form->SetClientHeight(100);
    auto* menu = NewComponent<TMainMenu>(*form);
    auto* file = NewComponent<TMenuItem>(*form);
    file->SetCaption("&File");
    menu->Items()->Add(file);
    auto* edit = NewComponent<TEdit>(*form);
    edit->SetParent(form.get());
    edit->SetBounds(0, 0, 120, 24);
    edit->SetColor(clYellow);

    // Taken before the window ever showed, as a host does for a screenshot.
    kvtest::ScratchDir dir;
    // The first screenshot is saved after SetMenu but before Show, the second after Show; both
    // must show the edit below the bar.
    const std::string file1 = (dir.path() / "hidden.png").string();
    form->SetMenu(menu);
    qt::SaveScreenshot(file1, form.get());
    form->Show();
    const std::string file2 = (dir.path() / "shown.png").string();
    qt::SaveScreenshot(file2, form.get());
    kvqt::Settle();

    auto* peer = dynamic_cast<qt::TQtFormPeer*>(form->Peer());
    ASSERT_NE(peer, nullptr);
    QMenuBar* bar = peer->MenuBar();
    ASSERT_NE(bar, nullptr);
    QWidget* window = peer->Widget();
    QWidget* editWidget = kvqt::WidgetOf(edit);
    ASSERT_NE(editWidget, nullptr);
    // The bar's bottom edge in window coordinates; the edit at client (0, 0) must start exactly
    // there.
    const int barBottom = bar->mapTo(window, QPoint(0, bar->height())).y();
    EXPECT_GT(bar->height(), 0);
    EXPECT_GE(editWidget->mapToGlobal(QPoint(0, 0)).y(),
              bar->mapToGlobal(QPoint(0, bar->height())).y());
    EXPECT_EQ(editWidget->mapTo(window, QPoint(0, 0)), QPoint(0, barBottom));
    // The window is the client height plus the bar: with ClientHeight 100 and a bar h pixels high,
    // 100 + h.
    EXPECT_EQ(window->height(), form->ClientHeight() + bar->height());
    EXPECT_EQ(peer->Container()->size(), QSize(form->ClientWidth(), form->ClientHeight()));

    // The edit shows whole in the screenshots, its background at its top and
    // bottom; the window sits inside the frame drawn around it.
    const QPoint origin = qt::FrameOf(*window).ClientRect(window->size()).topLeft();
    for (const std::string& shot : {file1, file2}) {
        QImage image(QString::fromStdString(shot));
        ASSERT_FALSE(image.isNull()) << shot;
        // Scaled by the device pixel ratio so image pixels match widget coordinates.
        image = image.scaled(image.size() / image.devicePixelRatio());
        // Rows for the frame's top, the bar and the edit's full 24-pixel height.
        ASSERT_GE(image.height(), origin.y() + barBottom + 24) << shot;
        // Rows barBottom + 5 and barBottom + 19 lie inside the 24-pixel edit, near its top and its
        // bottom.
        EXPECT_EQ(image.pixelColor(origin + QPoint(60, barBottom + 5)), qt::ToQColor(clYellow))
            << shot;
        EXPECT_EQ(image.pixelColor(origin + QPoint(60, barBottom + 19)), qt::ToQColor(clYellow))
            << shot;
    }
}

// A form with a main menu "&Data" (Add F5, a disabled Delete F8, a hidden
// View F10) and "&Tools", and an edit with the focus; the items' handlers log.
class QtMainMenuTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetClientWidth(300);
        form->SetClientHeight(100);
        auto* menu = NewComponent<TMainMenu>(*form);
        data = Item(menu->Items(), "miData", "&Data", 0);
        add = Item(data, "miAdd", "&Add", VK_F5);
        del = Item(data, "miDelete", "&Delete", VK_F8);
        del->SetEnabled(false);
        // View is hidden but has F10, so a later test can show that F10 then opens the menu
        // instead of running View.
        Item(data, "miView", "&View", VK_F10)->SetVisible(false);
        tools = Item(menu->Items(), "miTools", "&Tools", 0);
        Item(tools, "miOptions", "&Options", 0);
        form->SetMenu(menu);
        edit = NewComponent<TEdit>(*form);
        edit->SetParent(form.get());
        form->Show();
        // Keys sent through Key start at this edit.
        edit->SetFocus();
        kvqt::Settle();
        // Taken after Settle; the reference cast throws if the peer is not a TQtFormPeer.
        bar = dynamic_cast<qt::TQtFormPeer&>(*form->Peer()).MenuBar();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        // Closes each popup a test left open, one at a time until none is active, before the form
        // goes.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        form.reset();
        kvqt::QtTest::TearDown();
    }
    TMenuItem* Item(TMenuItem* parent, const char* name, const char* caption, Word key) {
        auto* item = NewComponent<TMenuItem>(*form);
        item->SetName(name);
        item->SetCaption(caption);
        // A key of 0 gives no shortcut; otherwise the shortcut is the key with no shift state.
        item->SetShortCut(key ? ShortCut(key, {}) : 0);
        // Every item logs into clicks.seen, so tests see the order in which items run.
        item->OnClick = {&clicks, &TClicks::Click};
        parent->Add(item);
        return item;
    }
    // Entries follow the bar's order: 0 is "&Data", 1 is "&Tools".
    QMenu* MenuOf(int entry) const { return bar->actions()[entry]->menu(); }
    static QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(kvqt::WidgetOf(edit), key, modifiers);
    }

    Owned<TForm> form;
    TMenuItem* data = nullptr;
    TMenuItem* add = nullptr;
    TMenuItem* del = nullptr;
    TMenuItem* tools = nullptr;
    TEdit* edit = nullptr;
    QMenuBar* bar = nullptr;
    struct TClicks : TObject {
        std::vector<std::string> seen;
        void Click(TObject* Sender) { seen.push_back(static_cast<TComponent*>(Sender)->Name()); }
    } clicks;
    std::vector<std::string>& log = clicks.seen;
};

TEST_F(QtMainMenuTest, AClickOnTheBarOpensTheMenuAfterItsItemsClick) {
    const QRect entry = bar->actionGeometry(bar->actions()[1]);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, entry.center());
    EXPECT_EQ(OpenMenu(), MenuOf(1));
    // Opening Tools from the bar runs Tools' own OnClick once.
    EXPECT_THAT(log, ElementsAre("miTools"));
}

TEST_F(QtMainMenuTest, AltWithTheAcceleratorAndF10OpenTheMenuAndKeysChooseInIt) {
    // Alt with the accelerator letter T opens Tools.
    Key(Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(OpenMenu(), MenuOf(1));
    OpenMenu()->close();
    // F10 opens the first entry: the hidden item's shortcut does not take it.
    Key(Qt::Key_F10);
    ASSERT_EQ(OpenMenu(), MenuOf(0));
    OpenMenu()->close();

    Key(Qt::Key_D, Qt::AltModifier);
    QMenu* open = OpenMenu();
    ASSERT_EQ(open, MenuOf(0));
    QTest::keyClick(open, Qt::Key_Down);
    ASSERT_NE(open->activeAction(), nullptr);
    EXPECT_EQ(open->activeAction()->text(), QStringLiteral("&Add\tF5"));
    QTest::keyClick(open, Qt::Key_Return);
    // miTools from Alt+T, miData from F10, miData from Alt+D, then miAdd from Return on the active
    // Add.
    EXPECT_THAT(log, ElementsAre("miTools", "miData", "miData", "miAdd"));
}

TEST_F(QtMainMenuTest, ShortCutsRunTheirItemsAfterTheParentAndDisabledItemsAreGrey) {
    // The shortcut runs the parent Data's click first, then Add's.
    Key(Qt::Key_F5);
    EXPECT_THAT(log, ElementsAre("miData", "miAdd"));
    log.clear();
    Key(Qt::Key_F8); // disabled: nothing runs
    EXPECT_THAT(log, ElementsAre("miData"));
    // Two actions: the hidden View has none in the menu.
    ASSERT_EQ(MenuOf(0)->actions().size(), 2);
    EXPECT_TRUE(MenuOf(0)->actions()[0]->isEnabled());
    EXPECT_FALSE(MenuOf(0)->actions()[1]->isEnabled());

    tools->SetEnabled(false);
    kvqt::Settle();
    // The disabled Tools entry greys on the bar once Settle has run.
    EXPECT_FALSE(bar->actions()[1]->isEnabled());
    // No Settle follows this change; the Add action must still be grey when the menu opens.
    add->SetEnabled(false);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      bar->actionGeometry(bar->actions()[0]).center());
    ASSERT_EQ(OpenMenu(), MenuOf(0));
    EXPECT_FALSE(MenuOf(0)->actions()[0]->isEnabled()) << "filled anew when it opens";
}

} // namespace
