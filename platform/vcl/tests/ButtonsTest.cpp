/*
 * Exercises TBitBtn and TSpeedButton. A kind fills in the caption, the modal result and the
 * default and cancel roles, unless a form description gives its own caption, and the close kind
 * hides the form without running OnClick. The glyph's shape sets the image count, and painting
 * recorded on the button's canvas picks the image that fits the button's state. Speed buttons that
 * share a group index stay down one at a time. MakeGlyph builds the test images, whose white
 * bottom-left pixel serves as the transparent colour.
 */
#include "platform/vcl/Buttons.h"

#include "platform/classes/FormDescription.h"
#include "platform/classes/FormReader.h"
#include "platform/vcl/tests/ControlFixtures.h"
#include "platform/vcl/tests/StdCtrlsFixtures.h"

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;

// A glyph of `images` square images of size n, white (the transparent colour at
// the bottom left) with a black pixel at (1, 1) of each image.
Owned<TBitmap> MakeGlyph(int images, int n = 16) {
    auto glyph = New<TBitmap>();
    // Each image is n pixels square and laid side by side: 4 images of 16 give a 64 x 16 bitmap.
    glyph->SetSize(images * n, n);
    // For images = 2 and n = 16 the black pixels land at (1, 1) and (17, 1), one per image.
    for (int i = 0; i < images; ++i)
        glyph->SetPixel(i * n + 1, 1, clBlack);
    return glyph;
}

TEST_F(ControlsTest, BitBtnKindGivesCaptionResultAndButtonRole) {
    struct Case {
        TBitBtnKind kind;
        const char* caption;
        TModalResult result;
        bool isDefault;
        bool isCancel;
    };
    const Case cases[] = {
        {bkOK, "OK", mrOk, true, false},
        {bkCancel, "Cancel", mrCancel, false, true},
        {bkYes, "&Yes", mrYes, true, false},
        {bkNo, "&No", mrNo, false, true},
        {bkAbort, "Abort", mrAbort, false, false},
        {bkRetry, "&Retry", mrRetry, false, false},
        {bkIgnore, "&Ignore", mrIgnore, false, false},
        {bkAll, "&All", mrAll, false, false},
        {bkHelp, "&Help", mrNone, false, false},
    };
    auto form = NewForm(false);
    auto* b = Add<TBitBtn>(*form, "b");
    // One button is reused, so each SetKind must overwrite what the previous kind set.
    for (const Case& c : cases) {
        b->SetKind(c.kind);
        EXPECT_EQ(b->Caption(), c.caption);
        EXPECT_EQ(b->ModalResult(), c.result) << c.caption;
        EXPECT_EQ(b->Default(), c.isDefault) << c.caption;
        EXPECT_EQ(b->Cancel(), c.isCancel) << c.caption;
    }
    // The last kind applied was bkHelp, so "&Help" is the caption left in place.
    b->SetKind(bkCustom);
    EXPECT_EQ(b->Caption(), "&Help") << "custom keeps what the button has";

    // A description's caption wins over the kind's.
    auto described = New<TForm>();
    // btnYes states its Caption before its Kind, yet the kind does not replace it; btnNo has no
    // caption and takes the kind's "&No".
    const FormDescription d = ParseFormDescription("object frm: TForm\n"
                                                   "  object btnYes: TBitBtn\n"
                                                   "    Caption = 'Sure'\n"
                                                   "    Kind = bkYes\n"
                                                   "  end\n"
                                                   "  object btnNo: TBitBtn\n"
                                                   "    Kind = bkNo\n"
                                                   "  end\n"
                                                   "end\n",
                                                   "Kinds.kfm");
    const FormDescription* list[] = {&d};
    ReadDescriptions(described.get(), list);
    EXPECT_EQ(static_cast<TBitBtn*>(described->FindComponent("btnYes"))->Caption(), "Sure");
    // The kind still sets the modal result when the caption came from the description.
    EXPECT_EQ(static_cast<TBitBtn*>(described->FindComponent("btnYes"))->ModalResult(), mrYes);
    EXPECT_EQ(static_cast<TBitBtn*>(described->FindComponent("btnNo"))->Caption(), "&No");
}

TEST_F(ControlsTest, CloseKindClosesTheFormInsteadOfClicking) {
    auto form = NewForm();
    auto* b = Add<TBitBtn>(*form, "b");
    b->SetKind(bkClose);
    TSink sink;
    b->OnClick = {&sink, &TSink::Clicked};
    Input::Click(*b, 5, 5);
    // The form was shown by NewForm(), so clicking a close button hides it.
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(sink.log.empty());
}

TEST_F(ControlsTest, AssigningAGlyphSetsNumGlyphsFromItsShape) {
    auto form = NewForm(false);
    auto* b = Add<TBitBtn>(*form, "b");
    auto* s = Add<TSpeedButton>(*form, "s");
    // MakeGlyph(expected) is expected * 16 wide and 16 high, so the width divided by the height
    // gives the count: 64 / 16 = 4.
    for (TNumGlyphs expected : {2, 4, 1}) {
        const auto glyph = MakeGlyph(expected);
        b->SetGlyph(glyph.get());
        s->SetGlyph(glyph.get());
        EXPECT_EQ(b->NumGlyphs(), expected);
        EXPECT_EQ(s->NumGlyphs(), expected);
    }
    auto odd = New<TBitmap>();
    // 20 / 16 does not divide evenly, so the count set just before (3) is kept.
    odd->SetSize(20, 16); // not a multiple: the count stays
    b->SetNumGlyphs(3);
    b->SetGlyph(odd.get());
    EXPECT_EQ(b->NumGlyphs(), 3);
    b->SetNumGlyphs(9);
    // A requested count of 9 comes back as 4.
    EXPECT_EQ(b->NumGlyphs(), 4);

    // Growing the glyph in place (a disabled image added beside it) keeps the count.
    b->SetGlyph(MakeGlyph(1).get());
    // Widening the glyph through its own setter does not go back through SetGlyph, so the count is
    // not recomputed.
    b->Glyph()->SetWidth(32);
    EXPECT_EQ(b->NumGlyphs(), 1);
    b->SetNumGlyphs(2);
    // Changing the count leaves the bitmap's size alone.
    EXPECT_EQ(b->Glyph()->Width(), 32);
}

TEST_F(ControlsTest, GlyphButtonsDrawTheImageOfTheirState) {
    auto form = NewForm(false);
    auto* b = Add<TBitBtn>(*form, "b");
    // Two 16 x 16 images: the enabled image at x 0 to 16, the disabled one at x 16 to 32.
    b->SetGlyph(MakeGlyph(2).get());
    b->SetCaption("Go");
    const TCanvasRecorder rec(*b->Canvas());
    b->Repaint();
    // Only the BrushCopy operations are kept, because these carry the glyph image.
    auto copies = rec.Recording().OfKind(TCanvasOpKind::BrushCopy);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->SourceRect, Rect(0, 0, 16, 16)) << "the enabled image";
    EXPECT_EQ(copies[0]->Color, clWhite) << "left out: the transparent colour";
    EXPECT_THAT(rec.Recording().Texts(), ElementsAre("Go"));

    b->SetEnabled(false);
    b->Repaint();
    copies = rec.Recording().OfKind(TCanvasOpKind::BrushCopy);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1]->SourceRect, Rect(16, 0, 32, 16)) << "the disabled image";

    b->SetNumGlyphs(1);
    b->Repaint();
    // No new BrushCopy is recorded; with NumGlyphs 1 the disabled state is drawn by Draw instead.
    EXPECT_EQ(rec.Recording().OfKind(TCanvasOpKind::BrushCopy).size(), 2u);
    const auto draws = rec.Recording().OfKind(TCanvasOpKind::Draw);
    ASSERT_EQ(draws.size(), 1u) << "one image only: a greyed copy is drawn";
    EXPECT_EQ(draws[0]->SourceRect, Rect(0, 0, 32, 16)) << "the whole glyph is one image now";
}

TEST(GrayedGlyph, DarkPixelsBecomeAnEmbossedShadow) {
    // A 4 x 4 image with one black pixel at (1, 1) on white.
    const auto glyph = MakeGlyph(1, 4);
    const auto grayed = CreateGrayedGlyph(*glyph, Rect(0, 0, 4, 4));
    ASSERT_EQ(grayed->Width(), 4);
    EXPECT_EQ(grayed->Pixel(1, 1), ColorToRGB(clBtnShadow));
    // The highlight sits one pixel down and to the right of the dark pixel, giving the embossed
    // look.
    EXPECT_EQ(grayed->Pixel(2, 2), ColorToRGB(clBtnHighlight));
    // Pixels away from the dark one take the button face.
    EXPECT_EQ(grayed->Pixel(3, 0), ColorToRGB(clBtnFace));
    EXPECT_TRUE(grayed->Transparent());
}

TEST_F(ControlsTest, SpeedButtonsOfAGroupStayDownOneAtATime) {
    auto form = NewForm(false);
    auto* a = Add<TSpeedButton>(*form, "a");
    auto* b = Add<TSpeedButton>(*form, "b");
    auto* other = Add<TSpeedButton>(*form, "other");
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    // A different group index, so clicks in group 1 never release it.
    other->SetGroupIndex(2);
    other->SetDown(true);
    TSink sink;
    for (TSpeedButton* s : {a, b})
        s->OnClick = {&sink, &TSink::Clicked};
    // The form is shown before the clicks, which go through Input.
    form->Show();

    Input::Click(*a, 2, 2);
    EXPECT_TRUE(a->Down());
    Input::Click(*b, 2, 2);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(other->Down()) << "another group";
    Input::Click(*b, 2, 2);
    EXPECT_TRUE(b->Down()) << "the down button stays down without AllowAllUp";
    a->SetAllowAllUp(true); // shared by the group
    EXPECT_TRUE(b->AllowAllUp());
    Input::Click(*b, 2, 2);
    EXPECT_FALSE(b->Down());
    // All four clicks on a and b reach OnClick, including the ones that leave the down state
    // unchanged.
    EXPECT_EQ(sink.log.size(), 4u);

    a->SetGroupIndex(0);
    // With group index 0 the button has no group, so SetDown(true) is not kept.
    a->SetDown(true);
    EXPECT_FALSE(a->Down()) << "without a group a button does not stay down";
    a->SetEnabled(false);
    Input::Click(*a, 2, 2);
    a->Click();
    EXPECT_EQ(sink.log.size(), 4u) << "a disabled button never clicks";
}

TEST_F(ControlsTest, SpeedButtonDrawsThePressedImageMovedByOnePixel) {
    auto form = NewForm(false);
    auto* s = Add<TSpeedButton>(*form, "s");
    // Four images of 16, so the fourth (index 3) starts at x 48.
    s->SetGlyph(MakeGlyph(4).get());
    // A group index is needed for SetDown to stick, as the group test shows.
    s->SetGroupIndex(1);
    const TCanvasRecorder rec(*s->Canvas());
    s->Repaint();
    s->SetDown(true);
    s->Repaint();
    const auto copies = rec.Recording().OfKind(TCanvasOpKind::BrushCopy);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->SourceRect.Left, 0);
    EXPECT_EQ(copies[1]->SourceRect.Left, 3 * 16) << "the exclusive image";
    // The pressed image is drawn one pixel to the right of where the up image was.
    EXPECT_EQ(copies[1]->Rect.Left, copies[0]->Rect.Left + 1);
}

} // namespace
} // namespace ctltest
