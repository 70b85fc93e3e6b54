/*
 * Tests how the extended page control paints its tabs. SetUp builds a 300 by 200 control holding
 * four captioned sheets. Paint records the canvas during one repaint and pairs each drawn caption
 * with the last rectangle fill recorded before it. The tests check which tabs are drawn, their
 * bold state, caption colours and fills, and that an OnDrawTab handler takes over all the drawing.
 */
#include "controls/ExtPage.h"
#include "controls/tests/ControlFixture.h"
#include "platform/vcl/Graphics.h"

using namespace kv;

namespace vorxtest {
namespace {

using namespace vorx;

class ExtPageTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        pc = Add<TExtPageControl>("pc");
        pc->SetBounds(0, 0, 300, 200);
        for (const char* caption : {"Page1", "Page2", "Page3", "Page4"}) {
            auto* page = NewComponent<TTabSheet>(*form);
            page->SetPageControl(pc);
            page->SetCaption(caption);
        }
    }
    // The tab captions drawn, each with its font style, colours and fill.
    struct Drawn {
        AnsiString caption;
        bool bold;
        TColor fontColor;
        TColor fill;
        TRect fillRect;
    };
    // This relies on each tab's fill being recorded before its text. A caption drawn before any
    // fill would carry clNone and an empty rectangle.
    std::vector<Drawn> Paint() {
        auto rec = pc->Canvas()->StartRecording();
        pc->Repaint();
        std::vector<Drawn> out;
        TColor fill = clNone;
        TRect fillRect;
        for (const TCanvasOp& op : rec.Ops()) {
            if (op.Kind == TCanvasOpKind::FillRect) {
                fill = op.Brush.Color;
                fillRect = op.Rect;
            }
            if (op.Kind == TCanvasOpKind::DrawText)
                out.push_back(
                    {op.Text, op.Font.Style.Contains(fsBold), op.Font.Color, fill, fillRect});
        }
        return out;
    }
    TExtPageControl* pc = nullptr;
};

// Hiding pages 0 and 2 leaves Page2 and Page4 as visible tabs 0 and 1. Active page 3 is therefore
// tab 1, not tab 3, which is why TabRect(1) is compared.
TEST_F(ExtPageTest, TheActiveTabIsShrunkBoldInTheCaptionColoursAndHiddenTabsAreSkipped) {
    pc->Pages(0)->SetTabVisible(false);
    pc->Pages(2)->SetTabVisible(false);
    pc->SetActivePageIndex(3);
    const auto drawn = Paint();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].caption, "Page2");
    EXPECT_FALSE(drawn[0].bold);
    EXPECT_EQ(drawn[0].fontColor, clInactiveCaptionText);
    EXPECT_EQ(drawn[0].fill, clInactiveCaption);
    EXPECT_EQ(drawn[1].caption, "Page4") << "tab 1 is the second visible page";
    EXPECT_TRUE(drawn[1].bold);
    EXPECT_EQ(drawn[1].fontColor, clCaptionText);
    EXPECT_EQ(drawn[1].fill, clActiveCaption);
    // The active tab's rectangle, enlarged by the tab strip, is shrunk back.
    EXPECT_EQ(drawn[1].fillRect, pc->TabRect(1));

    pc->SetActivePageIndex(1); // switching pages repaints with the new active tab
    const auto again = Paint();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE(again[0].bold);
    EXPECT_FALSE(again[1].bold);
}

TEST_F(ExtPageTest, OnDrawTabReplacesTheOwnDrawing) {
    struct Sink : TObject {
        std::vector<int> tabs;
        void Draw(TCustomTabControl*, int TabIndex, const TRect&, bool) {
            tabs.push_back(TabIndex);
        }
    } sink;
    // With a handler set, no caption text is recorded at all. The handler is called for each of
    // the four tabs, in index order.
    pc->OnDrawTab = {&sink, &Sink::Draw};
    EXPECT_TRUE(Paint().empty());
    EXPECT_EQ(sink.tabs, (std::vector<int>{0, 1, 2, 3}));
}

} // namespace
} // namespace vorxtest
