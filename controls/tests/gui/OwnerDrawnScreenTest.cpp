// A combo box, a list box and a popup menu with Simplified texts on a form the
// text converter walked for a Traditional screen, as the Qt widgetset shows them:
// owner-drawn without drawing handlers, each shows its items' texts in Traditional
// Chinese as the model draws them, and choosing with the mouse and the keys still
// works.
#include "controls/tests/gui/ShownFrame.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/DisplayCodePage.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "services/KvConverter.h"
#include "testing/product/MachineFixture.h"
#include "testing/qt/QtFixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>

#include <vector>

namespace {

using namespace kv;
using namespace vorx;

const char* const Items = "采购\r\n头发\r\n发展";
const QStringList Shown{QStringLiteral("採購"), QStringLiteral("頭髮"), QStringLiteral("發展")};

// The pixels of the picture in the colour.
int CountOf(const QImage& picture, TColor color) {
    const QRgb rgb = qRgb(GetRValue(ColorToRGB(color)), GetGValue(ColorToRGB(color)),
                          GetBValue(ColorToRGB(color)));
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += (picture.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    return n;
}

class OwnerDrawnScreenTest : public vorxtest::MachineFixture {
protected:
    void SetUp() override {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini", "[CodePage]\r\nUICodePage=950\r\n");
        form = New<TForm>();
        form->SetBounds(0, 0, 400, 300);
        combo = NewComponent<TComboBox>(*form);
        combo->SetParent(form.get());
        combo->SetBounds(8, 8, 140, 24);
        combo->Items()->SetText(Utf8ToAnsi(Items, 936));
        combo->SetItemIndex(1);
        list = NewComponent<TListBox>(*form);
        list->SetParent(form.get());
        list->SetBounds(8, 48, 140, 80);
        list->Items()->SetText(Utf8ToAnsi(Items, 936));
        menu = NewComponent<TPopupMenu>(*form);
        for (const char* caption : {"保存", "退货"}) {
            auto* item = NewComponent<TMenuItem>(*form);
            item->SetCaption(Utf8ToAnsi(caption, 936));
            menu->Items()->Add(item);
        }
        const Owned<TCodeConverter> converter = New<TCodeConverter>(nullptr);
        converter->ConvertForm(form.get(), "", true);
        ASSERT_EQ(combo->Style(), csOwnerDrawFixed);
        ASSERT_EQ(list->Style(), lbOwnerDrawFixed);
        ASSERT_TRUE(menu->OwnerDraw());
        list->SetItemIndex(1); // a list box's new items come unselected
        form->Show();
        kvqt::Settle();
    }
    void TearDown() override {
        form.reset();
        kvqt::Settle();
        Application->SetMainForm(nullptr);
        Application->ResetTerminated();
        ClearKeyStates();
    }

    vorxtest::ScreenFontsScope screen;
    Owned<TForm> form;
    TComboBox* combo = nullptr;
    TListBox* list = nullptr;
    TPopupMenu* menu = nullptr;
};

TEST_F(OwnerDrawnScreenTest, AComboBoxShowsTheModelsDrawingOfItsItemsInTraditional) {
    auto* widget = kvqt::WidgetAs<QComboBox>(combo);
    ASSERT_NE(widget, nullptr);
    QStringList texts;
    for (int i = 0; i < widget->count(); ++i)
        texts << widget->itemText(i);
    EXPECT_EQ(texts, Shown);
    EXPECT_EQ(widget->currentIndex(), 1);

    // The box shows the chosen item as the model draws it: focused, on the
    // highlight colour, which the widget's own drawing never uses.
    combo->SetFocus();
    kvqt::Settle();
    EXPECT_GT(CountOf(widget->grab().toImage(), clHighlight), 100);

    // The keys and the open list choose through the model.
    QTest::keyClick(widget, Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(widget->currentIndex(), 2);
    combo->SetDroppedDown(true);
    kvqt::Settle();
    QAbstractItemView* view = widget->view();
    ASSERT_TRUE(view->isVisible());
    const QRect chosen = view->visualRect(view->model()->index(2, 0));
    const QRect first = view->visualRect(view->model()->index(0, 0));
    EXPECT_EQ(chosen.height(), combo->ItemHeight());
    const QImage open = view->viewport()->grab().toImage();
    EXPECT_GT(CountOf(open.copy(chosen), clHighlight), 100);
    EXPECT_EQ(CountOf(open.copy(first), clHighlight), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    kvqt::Settle();
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_FALSE(combo->DroppedDown());
}

TEST_F(OwnerDrawnScreenTest, AListBoxShowsItsItemsTextsInTraditionalWhereItDrewThem) {
    const vorxgui::TShownFrame shown = vorxgui::ShownFrame(*list);
    QStringList drawn;
    for (const TCanvasOp& op : shown.Ops)
        if (!op.Text.empty())
            drawn << QString::fromStdString(AnsiToUtf8(op.Text, FontCodePage(op.Font)));
    EXPECT_EQ(drawn, Shown);
    EXPECT_EQ(vorxgui::PixelDifferences(shown), "");
    EXPECT_EQ(vorxgui::TextsNotShown(shown), "");

    auto* widget = kvqt::WidgetAs<QListWidget>(list);
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, list->ItemRect(2).Top + 4));
    EXPECT_EQ(list->ItemIndex(), 2);
    QTest::keyClick(widget, Qt::Key_Up);
    EXPECT_EQ(list->ItemIndex(), 1);
}

TEST_F(OwnerDrawnScreenTest, APopupMenuShowsItsItemsInTraditionalByTheMenuFont) {
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* shownMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shownMenu, nullptr);
        for (QAction* a : shownMenu->actions())
            texts << a->text();
        shownMenu->close();
    });
    menu->Popup(10, 10);
    EXPECT_EQ(texts, QStringList({QStringLiteral("保存"), QStringLiteral("退貨")}));
}

} // namespace
