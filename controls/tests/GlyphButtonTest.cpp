/*
 * Tests the glyph speed button, the F2 button and the glyph library. TGSpeedButton loads a
 * numbered picture from the library; when it cannot, it clears the picture or shows the number as
 * its caption. TF2Button is bound to one edit, places itself beside it, and on a click asks for
 * the F2 action on that edit. The library test loads numbered bitmaps directly and checks that
 * both halves of each are drawn.
 */
#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "controls/KrvEdit.h"
#include "controls/tests/ControlFixture.h"

#include <gmock/gmock.h>

using namespace kv;

namespace vorxtest {
namespace {

using namespace vorx;
using ::testing::ElementsAre;

using GlyphButtonTest = CtlTest;

TEST_F(GlyphButtonTest, GlyphNumbersLoadClearOrLeaveTheNumberAsCaption) {
    auto* b = Add<TGSpeedButton>("btn");
    struct Case {
        int number;
        const char* caption;
        int glyphWidth; // 0: no glyph
        int numGlyphs;
    };
    // In order: each case starts from the state the one before left.
    for (const Case& c : {
             Case{2, "", 32, 2},   // two images side by side
             Case{0, "0", 0, 1},   // 0 clears
             Case{3, "", 64, 4},   //
             Case{-1, "-1", 0, 1}, // below 1 clears as 0 does
             Case{1, "", 16, 1},   //
             Case{11, "11", 0, 1}, // beyond the library's highest
             Case{2, "", 32, 2},   //
             Case{5, "5", 32, 2}, // in range but not there: the number shows, the old picture stays
         }) {
        // The caption is empty whenever a picture loads. In these cases NumGlyphs is the width
        // divided by 16: 16 gives 1, 32 gives 2, 64 gives 4.
        b->SetGlyphIndex(c.number);
        EXPECT_EQ(b->GlyphIndex(), c.number);
        EXPECT_EQ(b->Caption(), c.caption) << "glyph " << c.number;
        EXPECT_EQ(b->Glyph()->Width(), c.glyphWidth) << "glyph " << c.number;
        EXPECT_EQ(b->NumGlyphs(), c.numGlyphs) << "glyph " << c.number;
    }
}

TEST_F(GlyphButtonTest, ALibraryErrorIsShownAndTheNumberStays) {
    auto* b = Add<TGSpeedButton>("btn");
    b->SetGlyphIndex(2);
    // The error box is the only dialog answered. The caption shows 6 while glyph 2's 32-wide
    // picture stays.
    glyphs.broken = {6};
    kvtest::DialogScript script;
    script.Answer(mrOk, KV_T("读取 BMP 发生错误"));
    b->SetGlyphIndex(6);
    ASSERT_EQ(script.Transcript().size(), 1u);
    EXPECT_EQ(script.Transcript()[0].Type, mtError);
    EXPECT_EQ(b->Caption(), "6");
    EXPECT_EQ(b->Glyph()->Width(), 32);
    b->SetGlyphIndex(6); // the same number again does nothing
    EXPECT_EQ(script.Transcript().size(), 1u);
}

TEST_F(GlyphButtonTest, TheF2ButtonSitsBesideItsEditAndAsksForTheF2Action) {
    auto* ed = Add<TEdit>("edItem");
    ed->SetBounds(100, 50, 80, 21);
    auto* b = Add<TF2Button>("btnItem");
    // The edit sits at 100, 50 and is 80 wide. The button takes the edit's top and 21-pixel height
    // as a square at 100 + 80 + 2 = 182, so the default gap is 2, and a gap of 6 gives 186.
    EXPECT_EQ(b->GlyphIndex(), 8);
    EXPECT_TRUE(b->Flat());
    b->SetF2Control(ed);
    EXPECT_EQ(b->BoundsRect(), Bounds(182, 50, 21, 21));
    b->SetGap(6);
    EXPECT_EQ(b->Left(), 186);
    b->SetAutoAlign(false);
    b->SetGap(2);
    EXPECT_EQ(b->Left(), 186) << "no aligning without AutoAlign";
    b->SetAutoAlign(true);
    EXPECT_EQ(b->Left(), 182);

    int clicks = 0;
    struct Sink : TObject {
        int* n;
        void Clicked(TObject*) { ++*n; }
    } sink;
    sink.n = &clicks;
    b->OnClick = {&sink, &Sink::Clicked};
    b->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_THAT(f2, ElementsAre(ed));
    EXPECT_THAT(f2HadFocus, ElementsAre(true));

    ed->SetEnabled(false);
    b->Click();
    EXPECT_EQ(clicks, 2) << "OnClick runs";
    EXPECT_EQ(f2.size(), 1u) << "a disabled edit is not asked for";

    // Freeing the edit clears the binding, and a click afterwards must still run with no edit.
    ed->Free();
    EXPECT_EQ(b->F2Control(), nullptr);
    b->Click();
}

// Only one F2 button may point at an edit. The second is refused with a box and stays unbound
// until the first lets go.
TEST_F(GlyphButtonTest, ASecondF2ButtonForTheSameEditIsRefused) {
    auto* ed = Add<TEdit>("edItem");
    auto* first = Add<TF2Button>("btn1");
    auto* second = Add<TF2Button>("btn2");
    first->SetF2Control(ed);
    kvtest::DialogScript script;
    script.Answer(mrOk, KV_T("不能同时有两个 F2Button 指到同一个 Edit."));
    second->SetF2Control(ed);
    EXPECT_EQ(second->F2Control(), nullptr);
    EXPECT_EQ(script.Transcript().size(), 1u);
    first->SetF2Control(nullptr);
    second->SetF2Control(ed); // free again
    EXPECT_EQ(second->F2Control(), ed);
}

// The library beside the program library, as the host loads it.
TEST(GlyphLibraryTest, TheModuleHoldsTheLookupClearAndDeleteGlyphsInTwoParts) {
    // Each glyph is two square halves side by side. A half counts as drawn when some pixel in it
    // differs from the bitmap's bottom-left pixel.
    TGlyphSource& lib = GlyphLibrary();
    const int max = lib.GetMaxBmpID();
    EXPECT_GE(max, 47);
    for (int number : {4, 8, 47}) {
        auto b = New<TBitmap>();
        ASSERT_TRUE(lib.LoadBmp(*b, number)) << number;
        EXPECT_EQ(b->Width(), 2 * b->Height()) << number;
        const int h = b->Height();
        auto inked = [&](int left) {
            int n = 0;
            for (int y = 0; y < h; ++y)
                for (int x = left; x < left + h; ++x)
                    n += b->Pixel(x, y) != b->Pixel(0, h - 1);
            return n;
        };
        EXPECT_GT(inked(0), 0) << "glyph " << number << ": the normal look";
        EXPECT_GT(inked(h), 0) << "glyph " << number << ": the disabled look";
    }
    // Numbers 0 and max + 1 fail and leave the bitmap empty.
    auto b = New<TBitmap>();
    EXPECT_FALSE(lib.LoadBmp(*b, 0));
    EXPECT_FALSE(lib.LoadBmp(*b, max + 1));
    EXPECT_TRUE(b->Empty());
}

} // namespace
} // namespace vorxtest
