/*
 * Tests the canvas and bitmap pixel model: raster-operation truth tables, shapes with clipping and
 * pen rules, copies with transparency and copy modes, text metrics and DrawText layout, and the
 * recording of canvas calls together with the state and bitmap snapshots of their time. Expected
 * results are written as character pictures: Picture turns a bitmap into rows of characters by a
 * colour legend, and FromPicture builds a bitmap the other way. A test can therefore paint into
 * the CanvasTest fixture's bitmap and compare plain text.
 */
#include "platform/vcl/Graphics.h"

#include "platform/rtl/CodePage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

using namespace kv;

namespace {

// The bitmap as rows of characters, one per pixel, by `legend` ('?' for others).
std::string Picture(const TBitmap& b, const std::map<std::int32_t, char>& legend) {
    // Each row is Width characters long, with '\n' between rows but not after the last one, so row
    // y starts at offset y * (Width + 1).
    std::string text;
    for (int y = 0; y < b.Height(); ++y) {
        if (y > 0)
            text += '\n';
        for (int x = 0; x < b.Width(); ++x) {
            // Pixels come back as TColor values, so the legend keys are colours such as clWhite,
            // or raw RGB numbers where a system colour has been resolved.
            auto it = legend.find(b.Pixel(x, y));
            // A pixel colour that is not in the legend shows as '?', which makes an unexpected
            // colour visible in a failed comparison.
            text += it == legend.end() ? '?' : it->second;
        }
    }
    return text;
}

// Builds a bitmap from rows of characters by `legend`.
Owned<TBitmap> FromPicture(std::initializer_list<const char*> rows,
                           const std::map<char, TColor>& legend) {
    auto b = New<TBitmap>();
    // The width is taken from the first row, so every row is expected to have the same length.
    b->SetSize(static_cast<int>(std::strlen(*rows.begin())), static_cast<int>(rows.size()));
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; row[x]; ++x)
            b->SetPixel(x, y, legend.at(row[x]));
        ++y;
    }
    return b;
}

// The legend most pictures use; a fresh bitmap reads as '.', white.
const std::map<std::int32_t, char> Basic = {{clWhite, '.'}, {clBlack, '#'}, {clRed, 'r'},
                                            {clBlue, 'b'},  {clOlive, 'o'}, {clLime, 'g'}};

class CanvasTest : public ::testing::Test {
protected:
    // The tests call Make(0, 0) before a new size to start from an all-white bitmap, as the
    // pictures that follow show.
    void Make(int w, int h) { bmp.SetSize(w, h); }
    std::string Pic() const { return Picture(bmp, Basic); }

    TBitmap bmp;
    // bmp is declared before canvas, so it already exists when its canvas pointer is taken.
    TCanvas* canvas = bmp.Canvas();
};

// A small component counting OnChange notifications.
class TCounter : public TObject {
    KV_CLASS(TCounter, TObject)
public:
    int Count = 0;
    // Takes the TObject* argument so it can be bound as an OnChange handler.
    void Changed(TObject*) { ++Count; }
};

} // namespace

KV_IMPLEMENT_CLASS(TCounter);

// ---- Raster operations ----------------------------------------------------------

TEST(RasterOpTest, TruthTables) {
    // Each row pairs a raster-operation code with a boolean function of the pattern, source and
    // destination bits that it must match.
    const struct {
        const char* name;
        std::uint32_t rop;
        bool (*f)(bool p, bool s, bool d);
    } cases[] = {
        {"DSPDxax", ROP_DSPDxax, [](bool p, bool s, bool d) { return s ? p : d; }},
        {"SrcCopy", cmSrcCopy, [](bool, bool s, bool) { return s; }},
        {"PatCopy", cmPatCopy, [](bool p, bool, bool) { return p; }},
        {"SrcInvert", cmSrcInvert, [](bool, bool s, bool d) { return s != d; }},
        {"SrcAnd", cmSrcAnd, [](bool, bool s, bool d) { return s && d; }},
        {"SrcPaint", cmSrcPaint, [](bool, bool s, bool d) { return s || d; }},
        {"NotSrcCopy", cmNotSrcCopy, [](bool, bool s, bool) { return !s; }},
        {"MergeCopy", cmMergeCopy, [](bool p, bool s, bool) { return p && s; }},
        {"DstInvert", cmDstInvert, [](bool, bool, bool d) { return !d; }},
        {"Blackness", cmBlackness, [](bool, bool, bool) { return false; }},
        {"Whiteness", cmWhiteness, [](bool, bool, bool) { return true; }},
    };
    // Spreads one bit over all 24 colour bits, so a single call checks every channel at once.
    auto all = [](bool bit) { return bit ? 0xFFFFFFu : 0u; };
    for (const auto& c : cases)
        for (int i = 0; i < 8; ++i) {
            // i walks all 8 combinations: bit 2 is the pattern, bit 1 the source, bit 0 the
            // destination; for example i = 6 gives p = 1, s = 1, d = 0.
            const bool p = i & 4, s = i & 2, d = i & 1;
            EXPECT_EQ(ApplyRasterOp(c.rop, all(p), all(s), all(d)), all(c.f(p, s, d)))
                << c.name << " P" << p << " S" << s << " D" << d;
        }
    // Bitwise on every channel: the classic operand bytes give the table byte back.
    EXPECT_EQ(ApplyRasterOp(ROP_DSPDxax, 0xF0F0F0, 0xCCCCCC, 0xAAAAAA), 0xE2E2E2u);
    // The source is all ones only in the middle byte, so that byte takes the pattern's 0x34 while
    // the outer bytes keep the destination's 0xAB and 0xEF.
    EXPECT_EQ(ApplyRasterOp(ROP_DSPDxax, 0x123456, 0x00FF00, 0xABCDEF), 0xAB34EFu);
}

TEST_F(CanvasTest, MaskedCopyPaintsTheBrushWhereTheMaskIsSet) {
    // The embossed image of a glyph: a highlight copy one pixel down-right, then a
    // shadow copy in place, over the button face.
    auto image = FromPicture({"#o#o", "o#oo", "oooo"}, {{'#', clBlack}, {'o', clOlive}});
    // The mask marks the black pixels at (0, 0), (2, 0) and (1, 1).
    auto mask = image->CreateMask(clBlack);
    Make(4, 3);
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(Rect(0, 0, 4, 3));
    canvas->Brush()->SetColor(clBtnHighlight);
    // Highlight is painted first, so the shadow pass at (0, 0) overwrites it at (1, 1), where the
    // two overlap; only (3, 1) and (2, 2) stay 'H'.
    canvas->BitBlt(1, 1, 4, 3, mask.get(), 0, 0, ROP_DSPDxax);
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->BitBlt(0, 0, 4, 3, mask.get(), 0, 0, ROP_DSPDxax);
    // 0xC8D0D4 is what clBtnFace reads back as, just as the last test of this file checks.
    EXPECT_EQ(Picture(bmp, {{0xC8D0D4, '.'}, {clWhite, 'H'}, {clGray, 'S'}}), "S.S.\n"
                                                                              ".S.H\n"
                                                                              "..H.");
}

// ---- Shapes ---------------------------------------------------------------------

TEST_F(CanvasTest, FillFrameRectangleAndClipping) {
    Make(6, 5);
    canvas->Brush()->SetColor(clRed);
    // The corners are normalised to (0, 0, 5, 4); right and bottom are exclusive, so column 5 and
    // row 4 stay white.
    canvas->Rectangle(5, 4, 0, 0); // corners in any order
    EXPECT_EQ(Pic(), "#####.\n"
                     "#rrr#.\n"
                     "#rrr#.\n"
                     "#####.\n"
                     "......");
    canvas->Brush()->SetColor(clBlue);
    // FrameRect draws its border with the brush colour, not the pen.
    canvas->FrameRect(Rect(1, 1, 6, 5));
    canvas->Brush()->SetColor(clLime);
    // Right and bottom are exclusive here too: the lime fill covers only (2, 2) and (3, 2).
    canvas->FillRect(Rect(2, 2, 4, 3));
    canvas->Brush()->SetStyle(bsClear);
    canvas->FillRect(Rect(0, 0, 6, 5)); // a clear brush paints nothing
    EXPECT_EQ(Pic(), "#####.\n"
                     "#bbbbb\n"
                     "#bgg#b\n"
                     "#b###b\n"
                     ".bbbbb");

    canvas->SetClipRect(Rect(-3, -3, 2, 2));
    // The clip rectangle is cut down to the bitmap's bounds.
    EXPECT_EQ(canvas->ClipRect(), Rect(0, 0, 2, 2));
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(Rect(0, 0, 6, 5));
    // The first 14 characters are two rows of 6 plus their newlines; only the 2 x 2 clipped corner
    // turns lime.
    EXPECT_EQ(Pic().substr(0, 14), "gg###.\n"
                                   "ggbbbb\n");
    EXPECT_EQ(canvas->Pixels(3, 3), -1) << "outside the clip rectangle";
    canvas->ResetClipRect();
    EXPECT_EQ(canvas->Pixels(3, 3), clBlack);
}

TEST_F(CanvasTest, WidePenFramesInside) {
    Make(6, 6);
    canvas->Pen()->SetWidth(2);
    canvas->Brush()->SetColor(clRed);
    // Both pen pixels fall inside the 6 x 6 rectangle, leaving a 2 x 2 red interior.
    canvas->Rectangle(0, 0, 6, 6);
    EXPECT_EQ(Pic(), "######\n"
                     "######\n"
                     "##rr##\n"
                     "##rr##\n"
                     "######\n"
                     "######");
}

TEST_F(CanvasTest, LinesLeaveOutTheEndPoint) {
    Make(5, 4);
    canvas->MoveTo(0, 0);
    // Draws x 0 to 3; the end point (4, 0) is left for the next segment.
    canvas->LineTo(4, 0);
    EXPECT_EQ(canvas->PenPos(), Point(4, 0));
    canvas->Pen()->SetColor(clRed);
    // Paints (4, 0) to (4, 2), so the corner is red and (4, 3) stays white.
    canvas->LineTo(4, 3);
    canvas->Pen()->SetColor(clBlue);
    const TPoint points[] = {{0, 1}, {2, 3}, {0, 3}};
    // The segment (0, 1)-(2, 3) paints (0, 1) and (1, 2); the segment (2, 3)-(0, 3) paints (2, 3)
    // and (1, 3), leaving out (0, 3).
    canvas->Polyline(points);
    EXPECT_EQ(canvas->PenPos(), Point(4, 3)) << "Polyline keeps the pen position";
    EXPECT_EQ(Pic(), "####r\n"
                     "b...r\n"
                     ".b..r\n"
                     ".bb..");

    canvas->Pen()->SetStyle(psClear);
    canvas->LineTo(0, 3);
    // Offset 18 is row 3 (3 rows of 5 characters plus their newlines); the clear pen leaves it
    // unchanged.
    EXPECT_EQ(Pic().substr(18), ".bb..");
}

TEST_F(CanvasTest, PenModeXorTwiceRestores) {
    Make(4, 1);
    canvas->Pen()->SetMode(pmXor);
    canvas->Pen()->SetColor(clWhite);
    canvas->MoveTo(0, 0);
    // XOR with white turns white into black on x 0 to 2; x 3 is the end point and is not drawn.
    canvas->LineTo(3, 0);
    EXPECT_EQ(Pic(), "###.");
    canvas->MoveTo(0, 0);
    canvas->LineTo(3, 0);
    EXPECT_EQ(Pic(), "....");
}

TEST_F(CanvasTest, EllipseAndFocusRect) {
    Make(7, 7);
    canvas->Brush()->SetColor(clRed);
    canvas->Ellipse(0, 0, 7, 7);
    EXPECT_EQ(Pic(), "..###..\n"
                     ".#rrr#.\n"
                     "#rrrrr#\n"
                     "#rrrrr#\n"
                     "#rrrrr#\n"
                     ".#rrr#.\n"
                     "..###..");

    TBitmap other;
    other.SetSize(4, 3);
    // The dotted frame paints every other pixel, starting at the corner.
    other.Canvas()->FocusRect(Rect(0, 0, 4, 3));
    EXPECT_EQ(Picture(other, Basic), "#.#.\n"
                                     "...#\n"
                                     "#.#.");
    // FocusRect inverts, so a second identical call takes the frame away again.
    other.Canvas()->FocusRect(Rect(0, 0, 4, 3));
    EXPECT_EQ(Picture(other, Basic), "....\n....\n....");
}

// ---- Copies ---------------------------------------------------------------------

TEST_F(CanvasTest, DrawHonoursTransparency) {
    const std::map<char, TColor> legend = {{'r', clRed}, {'o', clOlive}, {'b', clBlue}};
    auto glyph = FromPicture({"ror", "obo"}, legend);
    Make(4, 3);
    // Without transparency every glyph pixel is copied, olive included.
    canvas->Draw(1, 1, glyph.get());
    EXPECT_EQ(Pic(), "....\n"
                     ".ror\n"
                     ".obo");

    Make(0, 0);
    Make(4, 3);
    // The transparent colour is read from the bottom-left pixel, olive here, so olive pixels leave
    // the canvas as it was.
    glyph->SetTransparent(true); // bottom-left: olive
    canvas->Draw(1, 1, glyph.get());
    EXPECT_EQ(Pic(), "....\n"
                     ".r.r\n"
                     "..b.");

    glyph->SetTransparentColor(clRed);
    // Drawn at x = -1, the glyph's first column is cut off; red is now the colour left out, so row
    // 1 becomes "bo.r" over the earlier ".r.r".
    canvas->Draw(-1, 0, glyph.get());
    EXPECT_EQ(Pic(), "o...\n"
                     "bo.r\n"
                     "..b.");

    Make(0, 0);
    Make(6, 4);
    glyph->SetTransparent(false);
    // Each pixel of the 3 x 2 glyph covers a 2 x 2 block of the 6 x 4 target.
    canvas->StretchDraw(Rect(0, 0, 6, 4), glyph.get());
    EXPECT_EQ(Pic(), "rroorr\n"
                     "rroorr\n"
                     "oobboo\n"
                     "oobboo");
}

TEST_F(CanvasTest, CopyModeBrushCopyAndOverlappingCopyRect) {
    const std::map<char, TColor> legend = {{'r', clRed}, {'o', clOlive}, {'g', clLime}};
    auto glyph = FromPicture({"rog"}, legend);
    Make(3, 1);
    canvas->SetCopyMode(cmNotSrcCopy);
    canvas->Draw(0, 0, glyph.get());
    // cmNotSrcCopy writes each source colour inverted, hence the three inverted values in this
    // legend.
    EXPECT_EQ(Picture(bmp, {{0xFFFF00, 'R'}, {0xFF7F7F, 'O'}, {0xFF00FF, 'G'}}), "ROG");

    canvas->Brush()->SetColor(clBlue);
    // BrushCopy replaces the pixels of the given colour (olive) with the brush colour, blue.
    canvas->BrushCopy(Rect(0, 0, 3, 1), glyph.get(), Rect(0, 0, 3, 1), clOlive);
    EXPECT_EQ(Pic(), "rbg");
    canvas->Brush()->SetStyle(bsClear);
    // With a clear brush the olive pixels are skipped: "og" lands on x 0 to 1, keeping the red at
    // x 0 and putting green at x 1.
    canvas->BrushCopy(Rect(0, 0, 2, 1), glyph.get(), Rect(1, 0, 3, 1), clOlive);
    EXPECT_EQ(Pic(), "rgg") << "a part of the image, its olive pixel left out";

    canvas->SetCopyMode(cmSrcCopy);
    canvas->CopyRect(Rect(1, 0, 3, 1), canvas, Rect(0, 0, 2, 1));
    // Copying "rg" one pixel to the right in place: reading after writing would have given "rrr".
    EXPECT_EQ(Pic(), "rrg") << "the source is read before it is overwritten";
}

// Every copy keeps the source's pixels as they were when it was drawn, one
// snapshot shared while the source does not change.
TEST_F(CanvasTest, CopiesKeepTheSourcePixelsOfTheirTime) {
    Make(8, 8);
    auto glyph = FromPicture({"ro", "or"}, {{'r', clRed}, {'o', clOlive}});
    // The recorder stays active until it goes out of scope; ops is read through a reference, so
    // later appended calls show up in it.
    auto recorder = canvas->StartRecording();
    canvas->Draw(1, 2, glyph.get());
    canvas->StretchDraw(Rect(0, 0, 4, 4), glyph.get());
    canvas->CopyRect(Rect(0, 0, 2, 2), glyph->Canvas(), Rect(0, 0, 2, 2));
    canvas->BrushCopy(Rect(0, 0, 2, 1), glyph.get(), Rect(0, 1, 2, 2), clOlive);
    canvas->BitBlt(0, 0, 2, 2, glyph.get(), 0, 0, cmSrcInvert);
    glyph->Canvas()->Brush()->SetColor(clBlue);
    // The glyph changes through its own canvas, which this recorder does not watch, so the op
    // count stays at five.
    glyph->Canvas()->FillRect(Rect(0, 0, 2, 2));

    const auto& ops = recorder.Ops();
    ASSERT_EQ(ops.size(), 5u);
    const TBitmapSnapshot kept = ops[0].Image;
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Width, 2);
    EXPECT_EQ(kept->Height, 2);
    EXPECT_EQ(kept->Pixel(0, 0), clRed);
    EXPECT_EQ(kept->Pixel(1, 0), clOlive);
    EXPECT_EQ(kept->Pixel(1, 1), clRed);
    // (2, 0) is outside the 2 x 2 snapshot, and reading it gives -1.
    EXPECT_EQ(kept->Pixel(2, 0), -1);
    for (const TCanvasOp& op : ops)
        EXPECT_EQ(op.Image, kept) << "one snapshot for the unchanged glyph";

    canvas->Draw(0, 0, glyph.get());
    // The fill changed the glyph, so the new Draw takes a fresh snapshot while the old one still
    // holds red.
    ASSERT_NE(ops.back().Image, kept);
    EXPECT_EQ(ops.back().Image->Pixel(0, 0), clBlue);
    EXPECT_EQ(kept->Pixel(0, 0), clRed);

    // Nothing to keep without source pixels.
    TCanvas bare;
    TBitmap empty;
    canvas->CopyRect(Rect(0, 0, 2, 2), &bare, Rect(0, 0, 2, 2));
    canvas->Draw(0, 0, &empty);
    // A canvas with no bitmap and an empty bitmap both give a null image.
    EXPECT_EQ(ops[ops.size() - 2].Image, nullptr);
    EXPECT_EQ(ops.back().Image, nullptr);
}

TEST_F(CanvasTest, EveryWayOfChangingPixelsEndsTheSharedSnapshot) {
    const struct {
        const char* how;
        std::function<void(TBitmap&)> change;
    } cases[] = {
        {"SetPixel", [](TBitmap& b) { b.SetPixel(0, 0, clBlue); }},
        {"canvas",
         [](TBitmap& b) {
             b.Canvas()->Brush()->SetColor(clBlue);
             b.Canvas()->FillRect(Rect(0, 0, 1, 1));
         }},
        {"ScanLine",
         [](TBitmap& b) {
             std::uint8_t* line = b.ScanLine(0);
             // The first pixel's bytes run blue, green, red, so 0xFF in byte 0 gives blue.
             line[0] = 0xFF, line[1] = 0, line[2] = 0;
         }},
        {"Assign",
         [](TBitmap& b) {
             TBitmap blue;
             blue.SetSize(2, 2);
             blue.SetPixel(0, 0, clBlue);
             b.Assign(&blue);
         }},
        {"LoadFromStream",
         [](TBitmap& b) {
             TBitmap blue;
             blue.SetSize(2, 2);
             blue.SetPixel(0, 0, clBlue);
             std::stringstream file;
             blue.SaveToStream(file);
             b.LoadFromStream(file);
         }},
    };
    for (const auto& c : cases) {
        auto glyph = FromPicture({"ro", "or"}, {{'r', clRed}, {'o', clOlive}});
        // The snapshot taken before the change must keep red whichever path changed the pixels.
        const TBitmapSnapshot before = glyph->Snapshot();
        c.change(*glyph);
        const TBitmapSnapshot after = glyph->Snapshot();
        EXPECT_EQ(before->Pixel(0, 0), clRed) << c.how;
        EXPECT_EQ(after->Pixel(0, 0), clBlue) << c.how;
    }
}

TEST_F(CanvasTest, AWritableScanLineStopsSharingUntilTheSizeChanges) {
    auto glyph = FromPicture({"ro", "or"}, {{'r', clRed}, {'o', clOlive}});
    // Once a writable scan line has been handed out, writes can bypass the bitmap, so every
    // snapshot becomes a fresh copy.
    std::uint8_t* line = glyph->ScanLine(0);
    const TBitmapSnapshot first = glyph->Snapshot();
    line[0] = 0xFF, line[1] = 0, line[2] = 0; // blue, written after the snapshot
    const TBitmapSnapshot second = glyph->Snapshot();
    EXPECT_EQ(first->Pixel(0, 0), clRed);
    EXPECT_EQ(second->Pixel(0, 0), clBlue);

    glyph->SetSize(3, 2);
    // Resizing ends that state: two snapshots in a row are the same object again.
    EXPECT_EQ(glyph->Snapshot(), glyph->Snapshot());
    // Resizing from 2 x 2 to 3 x 2 keeps the existing pixel at (0, 0).
    EXPECT_EQ(glyph->Snapshot()->Pixel(0, 0), clBlue);
    // A bitmap with no pixels has no snapshot.
    EXPECT_EQ(TBitmap().Snapshot(), nullptr);
}

TEST_F(CanvasTest, BitmapNotifiesChangesMadeThroughItsCanvas) {
    Make(2, 2);
    TCounter counter;
    bmp.OnChange = {&counter, &TCounter::Changed};
    canvas->FillRect(Rect(0, 0, 1, 1));
    canvas->SetPixels(1, 1, clRed);
    // FillRect and SetPixels through the canvas each notify once.
    EXPECT_EQ(counter.Count, 2);
    bmp.SetPixel(0, 0, clRed);
    // Setting a pixel on the bitmap directly does not raise OnChange.
    EXPECT_EQ(counter.Count, 2);
    EXPECT_EQ(canvas->Pixels(1, 1), clRed);
}

// ---- Text -----------------------------------------------------------------------

TEST(TextMetricsTest, WidthsFollowTheFontRule) {
    const struct {
        int size;
        TFontStyles style;
        AnsiString text;
        int width;
        int height;
    } cases[] = {
        {9, {}, "abc", 18, 12},
        {8, {}, "abc", 18, 11},
        {10, {}, "ab", 14, 13},
        {9, {fsBold}, "abc", 21, 12},
        {9, {fsItalic, fsUnderline}, "abc", 18, 12},
        {9, {}, KV_T("中文"), 24, 12},
        {9, {fsBold}, KV_T("中a"), 20, 12},
        {9, {}, "a\xB0", 12, 12}, // a lead byte without its trail byte is one byte wide
        {9, {}, "a&b", 18, 12},   // no prefixes outside DrawText
        {9, {}, "", 0, 12},
    };
    TCanvas canvas;
    for (const auto& c : cases) {
        canvas.Font()->SetSize(c.size);
        canvas.Font()->SetStyle(c.style);
        EXPECT_EQ(canvas.TextWidth(c.text), c.width) << c.text;
        EXPECT_EQ(canvas.TextExtent(c.text), (TSize{c.width, c.height})) << c.text;
    }
    canvas.Font()->SetHeight(0);
    // With a height of 0, a line comes out 11 high.
    EXPECT_EQ(canvas.TextHeight("x"), 11);
}

TEST(DrawTextTest, PlacementByFlags) {
    const struct {
        unsigned flags;
        TPoint origin;
    } cases[] = {
        {DT_LEFT, {10, 20}},
        {DT_CENTER, {51, 20}},
        {DT_RIGHT, {92, 20}},
        {DT_SINGLELINE | DT_VCENTER, {10, 24}},
        {DT_SINGLELINE | DT_VCENTER | DT_CENTER, {51, 24}},
        {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, {92, 28}},
        {DT_VCENTER, {10, 20}}, // only with DT_SINGLELINE
    };
    TCanvas canvas;
    canvas.Font()->SetSize(9);
    for (const auto& c : cases) {
        auto recorder = canvas.StartRecording();
        // The rectangle is 100 x 20 and "abc" is 18 x 12: centred x = 10 + (100 - 18) / 2 = 51,
        // right x = 110 - 18 = 92, centred y = 20 + (20 - 12) / 2 = 24, bottom y = 40 - 12 = 28.
        TRect rect = Rect(10, 20, 110, 40);
        // DrawText returns the text's height, one line of 12.
        EXPECT_EQ(canvas.DrawText("abc", rect, c.flags), 12);
        // Without DT_CALCRECT the rectangle passed in is left untouched.
        EXPECT_EQ(rect, Rect(10, 20, 110, 40));
        ASSERT_EQ(recorder.Ops().size(), 1u);
        const TCanvasOp& op = recorder.Ops()[0];
        EXPECT_EQ(op.Kind, TCanvasOpKind::DrawText);
        EXPECT_EQ(op.Flags, c.flags);
        // The recorded op keeps the flags and the origin of each drawn line.
        EXPECT_EQ(op.Points, std::vector<TPoint>{c.origin}) << c.flags;
    }
}

TEST(DrawTextTest, CalcRectLinesPrefixesAndWordBreak) {
    const struct {
        const char* text;
        unsigned flags;
        int width; // of the rectangle given
        TSize fits;
    } cases[] = {
        {"ab\r\ncdef\nx", 0, 0, {24, 36}},
        {"ab\rcd", 0, 0, {12, 24}},
        {"ab\r\ncdef", DT_SINGLELINE, 0, {48, 12}},
        {"&File", DT_SINGLELINE, 0, {24, 12}},
        {"&File", DT_SINGLELINE | DT_NOPREFIX, 0, {30, 12}},
        {"a&&b", DT_SINGLELINE, 0, {18, 12}},
        {"aaa bbb ccc", DT_WORDBREAK, 50, {42, 24}},
        {"aaa bbb ccc", 0, 50, {66, 12}},
        {"aaa  bbb", DT_WORDBREAK, 30, {18, 24}},
        {"abcdefghij x", DT_WORDBREAK, 30, {60, 24}}, // a long word keeps its line
        {"", 0, 0, {0, 12}},
    };
    TCanvas canvas;
    canvas.Font()->SetSize(9);
    auto recorder = canvas.StartRecording();
    for (const auto& c : cases) {
        // Only the width is given; DT_CALCRECT keeps the top-left (5, 7) and sets the size that
        // fits.
        TRect rect = Bounds(5, 7, c.width, 1);
        EXPECT_EQ(canvas.DrawText(c.text, rect, c.flags | DT_CALCRECT), c.fits.cy) << c.text;
        EXPECT_EQ(rect, Bounds(5, 7, c.fits.cx, c.fits.cy)) << c.text;
    }
    EXPECT_TRUE(recorder.Ops().empty()) << "DT_CALCRECT draws nothing";

    TRect rect = Rect(0, 0, 50, 100);
    EXPECT_EQ(canvas.DrawText("aaa bbb ccc", rect, DT_WORDBREAK | DT_CENTER), 24);
    // Each line is centred on its own: (50 - 42) / 2 = 4 for "aaa bbb" and (50 - 18) / 2 = 16 for
    // "ccc" on the next line, at y 12.
    EXPECT_EQ(recorder.Ops().at(0).Points, (std::vector<TPoint>{{4, 0}, {16, 12}}));
}

TEST_F(CanvasTest, TextInkBackgroundAndClipping) {
    Make(20, 13);
    canvas->Font()->SetSize(9); // cells 6 x 12
    canvas->Font()->SetColor(clBlack);
    canvas->Brush()->SetColor(clRed);
    canvas->TextOut(0, 0, "a b");
    // TextOut moves the pen to the end of the text: 3 characters * 6 = 18.
    EXPECT_EQ(canvas->PenPos(), Point(18, 0));
    // Row y starts at y * 21, because each 20-pixel row is followed by a newline.
    const auto rowAt = [&](int y) { return Pic().substr(static_cast<std::size_t>(y) * 21, 20); };
    // The opaque red brush fills the whole 18 x 12 text cell; rows 0 and 11 of the cell hold no
    // ink.
    EXPECT_EQ(rowAt(0), "rrrrrrrrrrrrrrrrrr..");
    EXPECT_EQ(rowAt(5), "#####rrrrrrr#####r..");
    EXPECT_EQ(rowAt(11), "rrrrrrrrrrrrrrrrrr..");
    // Row 12 lies below the 12-pixel cell and stays white.
    EXPECT_EQ(rowAt(12), "....................");

    Make(0, 0);
    Make(20, 13);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetStyle({fsUnderline});
    canvas->TextRect(Rect(0, 0, 8, 12), 0, 0, "abc");
    // TextRect clips "abc" to the 8-pixel-wide rectangle, so no ink lands beyond x 7.
    EXPECT_EQ(rowAt(5), "#####.##............");
    // The underline runs along the cell's last row, but only as far as the clip rectangle allows.
    EXPECT_EQ(rowAt(11), "########............");

    Make(0, 0);
    Make(20, 13);
    canvas->Font()->SetStyle({});
    TRect rect = Rect(0, 0, 20, 12);
    canvas->DrawText("&ab", rect, DT_SINGLELINE);
    // The '&' is not drawn, so "ab" takes 12 pixels, and only the first 6 (the 'a') are
    // underlined.
    EXPECT_EQ(rowAt(11), "######..............") << "the prefixed character is underlined";
    EXPECT_EQ(rowAt(5), "#####.#####.........");
}

// ---- Recording ------------------------------------------------------------------

TEST(RecordingTest, CallsAreKeptWithTheStateOfTheirTime) {
    TCanvas canvas; // no pixels
    // A canvas with no pixels has an empty clip rectangle, yet it still has a handle of its own.
    EXPECT_EQ(canvas.ClipRect(), TRect{});
    EXPECT_NE(canvas.Handle(), 0u);
    EXPECT_NE(canvas.Handle(), TCanvas().Handle());
    EXPECT_FALSE(canvas.Recording());
    canvas.Font()->SetName("SimSun");
    canvas.Font()->SetSize(9);
    canvas.Font()->SetCharset(GB2312_CHARSET);
    canvas.Font()->SetStyle({fsBold});
    {
        auto recorder = canvas.StartRecording();
        EXPECT_TRUE(canvas.Recording());
        canvas.Brush()->SetColor(clInfoBk);
        canvas.FillRect(Rect(0, 0, 10, 10));
        canvas.Brush()->SetColor(clHighlight);
        canvas.MoveTo(1, 2);
        // MoveTo is not recorded; the LineTo op stores both end points.
        canvas.LineTo(5, 2);
        canvas.TextOut(3, 4, "Cell");
        TRect r = Rect(0, 0, 50, 20);
        canvas.DrawText("Title", r, DT_CENTER);
        canvas.TextRect(Rect(0, 0, 5, 5), 1, 1, "Clip");

        const auto& ops = recorder.Ops();
        ASSERT_EQ(ops.size(), 5u);
        EXPECT_EQ(ops[0].Kind, TCanvasOpKind::FillRect);
        EXPECT_EQ(ops[0].Rect, Rect(0, 0, 10, 10));
        EXPECT_EQ(ops[0].Brush.Color, clInfoBk);
        EXPECT_EQ(ops[1].Kind, TCanvasOpKind::Line);
        EXPECT_EQ(ops[1].Points, (std::vector<TPoint>{{1, 2}, {5, 2}}));
        EXPECT_EQ(ops[1].Brush.Color, clHighlight);
        EXPECT_EQ(ops[2].Kind, TCanvasOpKind::TextOut);
        // "Cell" in bold at size 9 is 4 * (6 + 1) = 28 wide and 12 high: from (3, 4) to (31, 16).
        EXPECT_EQ(ops[2].Rect, Rect(3, 4, 31, 16)) << "the text's extent";
        EXPECT_EQ(ops[2].Font.Name, "SimSun");
        EXPECT_EQ(ops[2].Font.Size(), 9);
        EXPECT_EQ(ops[2].Font.Charset, GB2312_CHARSET);
        // Each op keeps a copy of the font as it was when the call happened.
        EXPECT_EQ(ops[2].Font.Style, TFontStyles{fsBold});
        EXPECT_EQ(recorder.Recording().Texts(), (std::vector<AnsiString>{"Cell", "Title", "Clip"}));
        EXPECT_EQ(recorder.Recording().OfKind(TCanvasOpKind::TextRect).at(0)->Points,
                  (std::vector<TPoint>{{1, 1}}));
    }
    // Recording ends when the recorder leaves its scope.
    EXPECT_FALSE(canvas.Recording());
    canvas.FillRect(Rect(0, 0, 1, 1)); // not recorded anywhere, no pixels: nothing happens
}

TEST(RecordingTest, InnerRecorderTakesOverUntilItEnds) {
    TCanvas canvas;
    auto outer = canvas.StartRecording();
    canvas.FrameRect(Rect(0, 0, 1, 1));
    {
        auto inner = canvas.StartRecording();
        // While the inner recorder is alive, only it receives calls.
        canvas.Ellipse(0, 0, 2, 2);
        ASSERT_EQ(inner.Ops().size(), 1u);
        EXPECT_EQ(inner.Ops()[0].Kind, TCanvasOpKind::Ellipse);
    }
    canvas.Rectangle(0, 0, 3, 3);
    // The outer recorder picks up again after the inner one ends, without the ellipse.
    ASSERT_EQ(outer.Ops().size(), 2u);
    EXPECT_EQ(outer.Ops()[0].Kind, TCanvasOpKind::FrameRect);
    EXPECT_EQ(outer.Ops()[1].Kind, TCanvasOpKind::Rectangle);
}

TEST_F(CanvasTest, CopiesAreRecordedWithSourceAndTransparency) {
    Make(8, 8);
    auto glyph = FromPicture({"ro", "or"}, {{'r', clRed}, {'o', clOlive}});
    auto recorder = canvas->StartRecording();
    canvas->Draw(1, 2, glyph.get());
    glyph->SetTransparent(true);
    canvas->StretchDraw(Rect(0, 0, 4, 4), glyph.get());
    canvas->BitBlt(0, 0, 2, 2, glyph.get(), 0, 0, ROP_DSPDxax);
    canvas->SetPixels(7, 7, clBtnFace);

    const auto& ops = recorder.Ops();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].Kind, TCanvasOpKind::Draw);
    // A 2 x 2 glyph drawn at (1, 2) covers (1, 2, 3, 4); the whole glyph is the source rectangle.
    EXPECT_EQ(ops[0].Rect, Rect(1, 2, 3, 4));
    EXPECT_EQ(ops[0].SourceRect, Rect(0, 0, 2, 2));
    // A glyph without transparency records clNone as its colour, along with the copy mode in use
    // as its flags.
    EXPECT_EQ(ops[0].Color, clNone);
    EXPECT_EQ(ops[0].Flags, cmSrcCopy);
    EXPECT_EQ(ops[1].Kind, TCanvasOpKind::StretchDraw);
    // After SetTransparent the recorded colour is the bottom-left pixel's colour, olive.
    EXPECT_EQ(ops[1].Color, clOlive);
    EXPECT_EQ(ops[2].Kind, TCanvasOpKind::BitBlt);
    EXPECT_EQ(ops[2].Flags, ROP_DSPDxax);
    EXPECT_EQ(ops[3].Kind, TCanvasOpKind::SetPixel);
    EXPECT_EQ(ops[3].Color, clBtnFace);
    // The system colour passed to SetPixels is stored as its RGB value when read back.
    EXPECT_EQ(canvas->Pixels(7, 7), 0xC8D0D4);
}
