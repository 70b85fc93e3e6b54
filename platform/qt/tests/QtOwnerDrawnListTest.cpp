// Owner-drawn list boxes show what their items' drawing painted, not their
// texts; the list widget's rows still take clicks, the wheel and the scroll
// bar into the model.
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "testing/qt/QtFixtures.h"

#include <QListWidget>
#include <QScrollBar>
#include <QtTest/QTest>

using namespace kv;

namespace {

QRgb ToQRgb(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Items on alternating grounds, the selected one on red.
TColor GroundOf(int Index, bool Selected) {
    return Selected ? clRed : Index % 2 ? clTeal : clYellow;
}

struct TItemPainter : TObject {
    void DrawItem(TWinControl* Control, int Index, const TRect& Rect, TOwnerDrawState State) {
        TCanvas& canvas = *static_cast<TListBox*>(Control)->Canvas();
        canvas.Brush()->SetColor(GroundOf(Index, State.Contains(odSelected)));
        canvas.FillRect(Rect);
    }
};

class QtOwnerDrawnListTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetBounds(0, 0, 300, 300);
        list = NewComponent<TListBox>(*form);
        list->SetParent(form.get());
        list->SetBounds(8, 8, 160, 100);
        list->SetStyle(lbOwnerDrawFixed);
        list->SetItemHeight(20);
        for (int i = 0; i < 12; ++i)
            list->Items()->Add(("item " + std::to_string(i)).c_str());
        list->OnDrawItem = {&painter, &TItemPainter::DrawItem};
        form->Show();
        kvqt::Settle();
        widget = kvqt::WidgetAs<QListWidget>(list);
    }
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    // The ground shown in the viewport's row (from the top).
    QRgb ShownRow(int Row) {
        kvqt::Settle();
        const QImage shown = widget->viewport()->grab().toImage();
        return shown.pixel(shown.width() / 2, Row * 20 + 10);
    }
    TItemPainter painter;
    Owned<TForm> form;
    TListBox* list = nullptr;
    QListWidget* widget = nullptr;
};

TEST_F(QtOwnerDrawnListTest, ShowsTheItemsDrawingAndFeedsClicksAndScrollingBack) {
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(ShownRow(0), ToQRgb(clYellow));
    EXPECT_EQ(ShownRow(1), ToQRgb(clTeal));

    // A click selects the item in the model, which draws it selected.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 2 * 20 + 10));
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(ShownRow(2), ToQRgb(clRed));

    // The scroll bar moves the model's top item, and the model's moves the bar.
    widget->verticalScrollBar()->setValue(5);
    kvqt::Settle();
    EXPECT_EQ(list->TopIndex(), 5);
    EXPECT_EQ(ShownRow(0), ToQRgb(clTeal)) << "item 5 at the top";
    list->SetTopIndex(2);
    EXPECT_EQ(widget->verticalScrollBar()->value(), 2);
    EXPECT_EQ(ShownRow(0), ToQRgb(clRed));

    // A plain list again: the widget shows the texts itself.
    list->SetStyle(lbStandard);
    EXPECT_NE(ShownRow(1), ToQRgb(clTeal));
}

} // namespace
