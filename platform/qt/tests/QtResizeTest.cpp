// A window the user sizes: the form takes the new size, its aligned and
// anchored controls follow, and what they show is drawn anew in the new area.
#include "platform/qt/QtCanvas.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "testing/qt/QtFixtures.h"

#include <QScrollBar>
#include <QWindow>

#include <algorithm>

using namespace kv;
using kvqt::WidgetOf;

namespace {

class QtResizeTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetBorderStyle(bsSizeable);
        form->SetClientWidth(400);
        form->SetClientHeight(300);
        head = Panel(alTop);
        foot = Panel(alBottom);
        grid = NewComponent<TStringGrid>(*form);
        grid->SetParent(form.get());
        grid->SetAlign(alClient);
        grid->SetFixedCols(0);
        grid->SetColCount(3);
        grid->SetRowCount(20);
        grid->SetCells(0, 1, "A1");
        edit = NewComponent<TEdit>(*form);
        edit->SetParent(foot);
        edit->SetBounds(300, 8, 90, 24);
        edit->SetAnchors({akTop, akRight});
        form->Show();
        kvqt::Settle();
    }
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    TPanel* Panel(TAlign align) {
        auto* p = NewComponent<TPanel>(*form);
        p->SetParent(form.get());
        p->SetHeight(40);
        p->SetAlign(align);
        return p;
    }
    // The user drags the window's border: the window system sizes the window.
    void UserSizes(int width, int height) {
        QWidget* window = WidgetOf(form.get());
        window->windowHandle()->resize(width, height);
        kvqt::Settle();
    }

    Owned<TForm> form;
    TPanel* head = nullptr;
    TPanel* foot = nullptr;
    TStringGrid* grid = nullptr;
    TEdit* edit = nullptr;
};

TEST_F(QtResizeTest, AlignedAndAnchoredControlsFollowTheWindowsNewSize) {
    UserSizes(600, 450);
    EXPECT_EQ(form->ClientWidth(), 600);
    EXPECT_EQ(form->ClientHeight(), 450);
    for (const TControl* c : {static_cast<TControl*>(head), static_cast<TControl*>(foot)}) {
        EXPECT_EQ(c->Width(), 600) << c->Name();
        EXPECT_EQ(WidgetOf(c)->width(), 600) << c->Name();
    }
    EXPECT_EQ(WidgetOf(foot)->y(), 410);
    EXPECT_EQ(WidgetOf(grid)->size(), QSize(600, 450 - 80));
    EXPECT_EQ(WidgetOf(edit)->x(), 500) << "anchored to the right";
}

// What a control shows: the texts and the rectangles its widget's last paint drew.
TCanvasRecording Shown(const TControl* control) {
    WidgetOf(control)->grab();
    TCanvasRecording shown;
    shown.Ops = qt::QtPeerOf(control)->CanvasMirror()->Frame();
    return shown;
}

TEST_F(QtResizeTest, WhatTheControlsShowIsDrawnAnewAtTheirNewSize) {
    grid->SetCells(0, 12, "A12"); // below the grid's first height
    const std::vector<AnsiString> before = Shown(grid).Texts();
    ASSERT_EQ(std::count(before.begin(), before.end(), "A12"), 0);
    UserSizes(600, 450);
    const std::vector<AnsiString> texts = Shown(grid).Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "A12"), 1) << "the rows in the new area";
    // The panels' frames are drawn at their new width.
    for (const TControl* panel : {static_cast<TControl*>(head), static_cast<TControl*>(foot)}) {
        int right = 0;
        for (const TCanvasOp& op : Shown(panel).Ops)
            right = std::max(right, op.Rect.Right);
        EXPECT_GE(right, 599) << panel->Name(); // to its last pixel
    }
}

TEST_F(QtResizeTest, AGridWiderThanItsWindowShowsAHorizontalScrollBar) {
    auto* bar = WidgetOf(grid)->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "three columns fit";
    grid->SetColCount(12);
    grid->SetCells(11, 1, "L1");
    kvqt::Settle();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().bottom(), grid->Height() - 1);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), grid->MaxLeftCol());
    EXPECT_LE(grid->ClientHeight(), grid->Height() - TCustomGrid::HorzScrollBarHeight);

    // The user drags the bar to its end: the last column shows.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(grid->LeftCol(), grid->MaxLeftCol());
    const std::vector<AnsiString> texts = Shown(grid).Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "L1"), 1);
    grid->SetLeftCol(0);
    EXPECT_EQ(bar->value(), 0);

    UserSizes(12 * 70, 450); // every column fits again
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
