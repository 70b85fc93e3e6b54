/*
 * Tests the extended controls: how a panel lays out and paints its bevels, how a radio group keeps
 * buttons in step with its items, how a splitter drags, how pictures and glyphs load from form
 * descriptions, and how Image, Shape and Timer behave. Controls are built on fixture forms with
 * Add. TCanvasRecorder captures the canvas operations of a Repaint, so tests can check the order,
 * colours and rectangles drawn. TSink records event calls as "name.Event" strings, and Hex turns
 * binary picture data into the hex text a description expects.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/classes/FormDescription.h"
#include "platform/classes/FormReader.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/tests/ControlFixtures.h"
#include "platform/vcl/tests/StdCtrlsFixtures.h"

#include <cstdio>

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;

// Writes each byte as two upper-case hex digits; the cast to unsigned char keeps bytes of 0x80 and
// above from sign-extending. buf holds two digits and the terminating NUL.
std::string Hex(std::string_view bytes) {
    std::string s;
    char buf[3];
    for (const char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
        s += buf;
    }
    return s;
}

// ---- Panel ----------------------------------------------------------------------------

TEST_F(ControlsTest, PanelChildrenLieInsideItsBorderAndBevels) {
    // The default raised outer bevel is 1 pixel wide, so a 200x100 panel leaves the client-aligned
    // child 198x98 at (1,1).
    auto form = NewForm(false);
    auto* panel = Add<TPanel>(*form, "panel");
    panel->SetBounds(0, 0, 200, 100);
    auto* inner = Add<TPanel>(*panel, "inner");
    inner->SetAlign(alClient);
    EXPECT_EQ(inner->BoundsRect(), Bounds(1, 1, 198, 98)) << "the raised outer bevel";
    panel->SetBevelInner(bvLowered);
    panel->SetBevelWidth(2);
    panel->SetBorderWidth(3);
    // A bevel width of 2 applies to both bevels, so the inset is 2 + 3 + 2 = 7 on each side: 200 -
    // 14 = 186 and 100 - 14 = 86.
    EXPECT_EQ(inner->BoundsRect(), Bounds(7, 7, 186, 86));
    panel->SetBorderStyle(bsSingle); // a sunken frame outside the client area
    EXPECT_EQ(panel->ClientWidth(), 196);
    // The frame takes 2 pixels on each side (a client width of 196), and the child keeps its
    // 7-pixel inset inside: 196 - 14 = 182 and 96 - 14 = 82.
    EXPECT_EQ(inner->BoundsRect(), Bounds(7, 7, 182, 82));
}

TEST_F(ControlsTest, PanelDrawsItsBevelsThenItsCentredCaption) {
    auto form = NewForm(false);
    auto* panel = Add<TPanel>(*form, "panel");
    panel->SetBounds(0, 0, 100, 41);
    panel->SetBevelInner(bvLowered);
    panel->SetCaption("Hi");
    const TCanvasRecorder rec(*panel->Canvas());
    panel->Repaint();
    // Two polylines per bevel: the outer pair is drawn first (index 0 is its top-left), then the
    // inner pair (index 2 is its top-left).
    const auto lines = rec.Recording().OfKind(TCanvasOpKind::Polyline);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]->Pen.Color, clBtnHighlight) << "raised outside: light top and left";
    EXPECT_EQ(lines[2]->Pen.Color, clBtnShadow) << "lowered inside: dark top and left";
    const auto texts = rec.Recording().OfKind(TCanvasOpKind::DrawText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->Text, "Hi");
    EXPECT_NE(texts[0]->Flags & DT_CENTER, 0u);
    // The caption is centred vertically, which gives a text rectangle top of (41 - 11) / 2 = 15.
    EXPECT_EQ(texts[0]->Rect.Top, (41 - 11) / 2);
}

// ---- Radio group ------------------------------------------------------------------------

TEST_F(ControlsTest, RadioGroupButtonsFollowItemsAndItemIndex) {
    // Setting Items creates one radio button per line, each parented to the group. ItemIndex
    // starts at -1, meaning nothing is checked.
    auto form = NewForm(false);
    auto* group = Add<TRadioGroup>(*form, "group");
    TSink sink;
    group->OnClick = {&sink, &TSink::Clicked};
    group->Items()->SetText("red\ngreen\nblue");
    ASSERT_EQ(group->ButtonCount(), 3);
    EXPECT_EQ(group->Buttons(2)->Caption(), "blue");
    EXPECT_EQ(group->Buttons(0)->Parent(), group);
    EXPECT_EQ(group->ItemIndex(), -1);

    group->SetItemIndex(1);
    EXPECT_TRUE(group->Buttons(1)->Checked());
    group->SetItemIndex(9); // clamped to the last item
    EXPECT_EQ(group->ItemIndex(), 2);
    EXPECT_FALSE(group->Buttons(1)->Checked());
    form->Show();
    Input::Click(*group->Buttons(0), 2, 2);
    EXPECT_EQ(group->ItemIndex(), 0);
    // OnClick fires three times: for SetItemIndex(1), for the clamped SetItemIndex(9), and for the
    // mouse click. Setting the index in code therefore also fires the event.
    EXPECT_THAT(sink.log, ElementsAre("group.Click", "group.Click", "group.Click"));

    // Button 0 was checked by the click, so deleting the other two items leaves it checked. An
    // index past the last button throws EListError.
    group->Items()->Delete(2);
    group->Items()->Delete(1);
    EXPECT_EQ(group->ButtonCount(), 1);
    EXPECT_TRUE(group->Buttons(0)->Checked());
    group->SetItemIndex(-1);
    EXPECT_FALSE(group->Buttons(0)->Checked());
    EXPECT_THROW(group->Buttons(1), EListError);
}

// With 2 columns and 3 items, two rows are used and the items fill down the first column first: a
// and b sit at x 8, and c sits at x 95 (8 + 87). The rows start at y 12 and 56 (12 + 44).
TEST_F(ControlsTest, RadioGroupArrangesItsButtonsInColumns) {
    auto form = NewForm(false);
    auto* group = Add<TRadioGroup>(*form, "group");
    group->SetBounds(0, 0, 185, 105);
    group->SetColumns(2);
    group->Items()->SetText("a\nb\nc");
    EXPECT_EQ(group->Buttons(0)->BoundsRect(), Bounds(8, 12, 87, 44));
    EXPECT_EQ(group->Buttons(1)->BoundsRect(), Bounds(8, 56, 87, 44));
    EXPECT_EQ(group->Buttons(2)->BoundsRect(), Bounds(95, 12, 87, 44));
}

// ItemIndex is read before Items in the text, yet button 1 ends up checked, so the index is
// applied once loading is finished.
TEST_F(ControlsTest, RadioGroupFromADescriptionChecksItsItemOnceLoaded) {
    auto form = New<TForm>();
    const FormDescription d = ParseFormDescription("object frm: TForm\n"
                                                   "  object rg: TRadioGroup\n"
                                                   "    Caption = 'Kind'\n"
                                                   "    ItemIndex = 1\n"
                                                   "    Items = ('one' 'two')\n"
                                                   "  end\n"
                                                   "end\n",
                                                   "Group.kfm");
    const FormDescription* list[] = {&d};
    ReadDescriptions(form.get(), list);
    auto* rg = static_cast<TRadioGroup*>(form->FindComponent("rg"));
    EXPECT_EQ(rg->ItemIndex(), 1);
    EXPECT_TRUE(rg->Buttons(1)->Checked());
}

// ---- Splitter ---------------------------------------------------------------------------

class SplitterTest : public ControlsTest {
protected:
    // The host has no bevel, so its client area is the full 400x300. Left (100 wide), the splitter
    // at x 100, and the client-aligned rest are laid out in that order from the left.
    void SetUp() override {
        ControlsTest::SetUp();
        form = NewForm(false);
        host = Add<TPanel>(*form, "host");
        host->SetBevelOuter(bvNone);
        host->SetBounds(0, 0, 400, 300);
        left = Add<TPanel>(*host, "left");
        left->SetBounds(0, 0, 100, 300);
        left->SetAlign(alLeft);
        splitter = Add<TSplitter>(*host, "splitter");
        splitter->SetLeft(100);
        splitter->SetAlign(alLeft);
        rest = Add<TPanel>(*host, "rest");
        rest->SetAlign(alClient);
        splitter->OnMoved = {&sink, &TSink::Moved};
    }
    // The form is freed before the base TearDown runs.
    void TearDown() override {
        form.reset();
        ControlsTest::TearDown();
    }
    // Presses the mouse at (1,10) in splitter coordinates and moves it by dx. Leaving out the
    // release lets a test look at the state in the middle of a drag.
    void Drag(int dx, bool release = true) {
        splitter->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 10));
        splitter->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(1 + dx, 10));
        if (release)
            splitter->Perform(WM_LBUTTONUP, 0, MakeLParam(1 + dx, 10));
    }
    Owned<TLogForm> form;
    TPanel* host = nullptr;
    TPanel* left = nullptr;
    TSplitter* splitter = nullptr;
    TPanel* rest = nullptr;
    TSink sink;
};

// The splitter resizes the control aligned just before it. With the default style the new width is
// applied on release: 100 + 40 = 140, the splitter moves to 140, and the rest starts at 143 (the
// splitter is 3 wide). A 1000-pixel drag stops at 400 - 3 - 30, leaving a MinSize of 30 to the
// rest. One Moved event is logged per release.
TEST_F(SplitterTest, DraggingResizesTheControlBeforeIt) {
    ASSERT_EQ(splitter->ResizeControl(), left);
    Drag(40, false);
    EXPECT_EQ(left->Width(), 100) << "the size is applied when the button is released";
    splitter->Perform(WM_LBUTTONUP, 0, MakeLParam(41, 10));
    EXPECT_EQ(left->Width(), 140);
    EXPECT_EQ(splitter->Left(), 140);
    EXPECT_EQ(rest->Left(), 143);
    Drag(1000); // leaves MinSize for the rest
    EXPECT_EQ(left->Width(), 400 - 3 - 30);
    EXPECT_THAT(sink.log, ElementsAre("splitter.Moved", "splitter.Moved"));
}

// rsUpdate resizes while dragging: 100 - 60 = 40. The release point 1 - 60 + 60 is back at x 1 in
// the moved splitter's own coordinates. Dragging 20 more would leave 20, below MinSize 30, so
// AutoSnap collapses the control to 0. With AutoSnap off, 100 - 90 = 10 stops at 30.
TEST_F(SplitterTest, TooSmallSnapsToZeroOrStopsAtMinSize) {
    splitter->SetResizeStyle(rsUpdate);
    Drag(-60, false);
    EXPECT_EQ(left->Width(), 40) << "applied while dragging";
    splitter->Perform(WM_LBUTTONUP, 0, MakeLParam(1 - 60 + 60, 10));
    Drag(-20);
    EXPECT_EQ(left->Width(), 0);
    splitter->SetAutoSnap(false);
    left->SetWidth(100);
    Drag(-90);
    EXPECT_EQ(left->Width(), 30);
}

// ---- Image and pictures -----------------------------------------------------------------

TEST_F(ControlsTest, PictureAndGlyphDataLoadFromDescriptions) {
    auto bitmap = New<TBitmap>();
    bitmap->SetSize(10, 6);
    bitmap->SetPixel(2, 3, clRed);
    // Picture.Data starts with the graphic class name, prefixed by its length (7 for "TBitmap").
    // Glyph.Data below carries only the bitmap bytes.
    const std::string picture = "\x07TBitmap" + bitmap->Data();
    auto form = New<TForm>();
    const FormDescription d = ParseFormDescription("object frm: TForm\n"
                                                   "  object img: TImage\n"
                                                   "    AutoSize = True\n"
                                                   "    Picture.Data = {" +
                                                       Hex(picture) +
                                                       "}\n"
                                                       "  end\n"
                                                       "  object btn: TBitBtn\n"
                                                       "    Glyph.Data = {" +
                                                       Hex(bitmap->Data()) +
                                                       "}\n"
                                                       "  end\n"
                                                       "end\n",
                                                   "Pictures.kfm");
    const FormDescription* list[] = {&d};
    ReadDescriptions(form.get(), list);
    auto* img = static_cast<TImage*>(form->FindComponent("img"));
    // AutoSize makes the image take the bitmap's 10x6 size.
    EXPECT_EQ(img->BoundsRect(), Bounds(0, 0, 10, 6));
    EXPECT_EQ(img->Picture()->Bitmap()->Pixel(2, 3), clRed);
    auto* btn = static_cast<TBitBtn*>(form->FindComponent("btn"));
    EXPECT_EQ(btn->Glyph()->Width(), 10);
    EXPECT_EQ(btn->Glyph()->Pixel(2, 3), clRed);

    auto other = New<TPicture>();
    other->SetData(bitmap->Data().substr(4)); // a bare BMP file
    EXPECT_EQ(other->Width(), 10);
    // A class name that does not match the data's format throws EInvalidGraphic.
    EXPECT_THROW(other->SetData("\x05TIcon" + bitmap->Data()), EInvalidGraphic);
}

TEST_F(ControlsTest, ImageDrawsItsPictureStretchedOrCentred) {
    auto form = NewForm(false);
    auto* img = Add<TImage>(*form, "img");
    img->SetBounds(0, 0, 50, 30);
    img->Picture()->Bitmap()->SetSize(10, 6);
    // The canvas is named through TGraphicControl because img->Canvas() is the bitmap's canvas, as
    // the end of this test shows.
    const TCanvasRecorder rec(*img->TGraphicControl::Canvas());
    img->Repaint();
    img->SetCenter(true);
    img->Repaint();
    img->SetStretch(true);
    img->Repaint();
    // Only two plain draws are recorded, so the stretched repaint uses StretchDraw instead. The
    // first draw is at the top left; the centred one is at ((50 - 10) / 2, (30 - 6) / 2) = (20,
    // 12).
    const auto draws = rec.Recording().OfKind(TCanvasOpKind::Draw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->Rect, Bounds(0, 0, 10, 6));
    EXPECT_EQ(draws[1]->Rect, Bounds(20, 12, 10, 6));
    const auto stretched = rec.Recording().OfKind(TCanvasOpKind::StretchDraw);
    ASSERT_EQ(stretched.size(), 1u);
    EXPECT_EQ(stretched[0]->Rect, Rect(0, 0, 50, 30));

    img->Canvas()->Pixels(0, 0); // drawing into the image uses the bitmap's canvas
    EXPECT_EQ(img->Canvas()->Target(), img->Picture()->Bitmap());
}

// ---- Shape --------------------------------------------------------------------------------

TEST_F(ControlsTest, ShapeDrawsWithItsOwnPenAndBrush) {
    auto form = NewForm(false);
    auto* shape = Add<TShape>(*form, "shape");
    shape->SetBounds(0, 0, 60, 40);
    shape->Brush()->SetColor(clYellow);
    shape->SetShape(stCircle);
    const TCanvasRecorder rec(*shape->Canvas());
    shape->Repaint();
    shape->SetShape(stRectangle);
    shape->Repaint();
    const auto ellipses = rec.Recording().OfKind(TCanvasOpKind::Ellipse);
    ASSERT_EQ(ellipses.size(), 1u);
    // The circle's diameter is the smaller side, 40, and it is offset (60 - 40) / 2 = 10. Rect
    // takes corners here, so the right edge is 10 + 40 = 50.
    EXPECT_EQ(ellipses[0]->Rect, Rect(10, 0, 50, 40)) << "a circle centred in the control";
    EXPECT_EQ(ellipses[0]->Brush.Color, clYellow);
    ASSERT_EQ(rec.Recording().OfKind(TCanvasOpKind::Rectangle).size(), 1u);
    EXPECT_EQ(rec.Recording().OfKind(TCanvasOpKind::Rectangle)[0]->Rect, Rect(0, 0, 60, 40));
}

// ---- Timer --------------------------------------------------------------------------------

TEST_F(ControlsTest, TimerRunsOnTimerThroughTheQueueWhileEnabled) {
    // A fake tick source makes timing exact. The timer counts from 1000, so it fires at 1100 and
    // not at 1099.
    std::uint64_t now = 1000;
    Application->SetTickSource([&] { return now; });
    TSink sink;
    {
        auto owner = New<TComponent>();
        auto* timer = NewComponent<TTimer>(*owner);
        timer->SetName("timer");
        timer->SetInterval(100);
        timer->OnTimer = {&sink, &TSink::Timed};
        now = 1099;
        Application->ProcessMessages();
        EXPECT_TRUE(sink.log.empty());
        now = 1100;
        Application->ProcessMessages();
        EXPECT_EQ(sink.log.size(), 1u);
        timer->SetEnabled(false);
        now = 1500;
        Application->ProcessMessages();
        EXPECT_EQ(sink.log.size(), 1u);
        // Re-enabling at 1500 restarts the interval, so the timer does not fire at 1550 but does
        // at 1600.
        timer->SetEnabled(true); // counts again from now
        now = 1550;
        Application->ProcessMessages();
        EXPECT_EQ(sink.log.size(), 1u);
        now = 1600;
        Application->ProcessMessages();
        EXPECT_EQ(sink.log.size(), 2u);
    }
    now = 5000;
    Application->ProcessMessages(); // the timer is gone with its owner
    EXPECT_EQ(sink.log.size(), 2u);
    // Resets the tick source so later tests do not use this test's fake clock.
    Application->SetTickSource(nullptr);
}

} // namespace
} // namespace ctltest
