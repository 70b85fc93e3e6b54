// Copies of pixels on screen: recorded Draw, StretchDraw, CopyRect, BrushCopy
// and BitBlt replayed with QPainter, compared with the headless canvas, and the
// images owner-drawn controls draw.
#include "platform/qt/QtCanvas.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ImgList.h"
#include "testing/qt/QtFixtures.h"

#include <QImage>
#include <QPainter>

#include <functional>
#include <sstream>

using namespace kv;
using kvqt::WidgetOf;

namespace {

// qRgb gives alpha 255, so the result equals pixel() of an opaque pixel in either image format
// used below.
QRgb ToQRgb(TColor color) {
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

// A 4 x 3 glyph of several colours; olive in the bottom-left corner.
Owned<TBitmap> MakeGlyph() {
    auto glyph = New<TBitmap>();
    glyph->SetSize(4, 3);
    // Cycled by x + 3y modulo 8, so rows start on different colours: row 1 starts at colours[3],
    // clYellow.
    const TColor colours[] = {clRed, clLime, clBlue, clYellow, 0x123456, clWhite, clBlack, clNavy};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            glyph->SetPixel(x, y, colours[(x + 3 * y) % 8]);
    // Olive is the key colour that the transparent, masked and BrushCopy cases drop.
    glyph->SetPixel(0, 2, clOlive);
    glyph->SetPixel(3, 1, clOlive);
    return glyph;
}

// A destination of different colours everywhere, so that what an operation
// does with the destination shows.
void PaintBackground(TBitmap& bitmap) {
    bitmap.SetSize(12, 10);
    // Every pixel differs: at (5,4) the colour is RGB(105, 100, 140).
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            bitmap.SetPixel(x, y, RGB(x * 21, y * 25, (x * y * 7) & 0xFF));
}

QImage ToImage(const TBitmap& bitmap, QImage::Format format) {
    // Both sides start from the same pixels: the headless bitmap and this image in the format
    // under test.
    QImage image(bitmap.Width(), bitmap.Height(), format);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            image.setPixel(x, y, ToQRgb(bitmap.Pixel(x, y)));
    return image;
}

// The pixels that differ, as "(x,y) headless/replayed" (empty when none).
std::string Differences(const TBitmap& expected, const QImage& actual) {
    std::ostringstream out;
    int shown = 0;
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x) {
            const QRgb want = ToQRgb(expected.Pixel(x, y));
            const QRgb got = actual.pixel(x, y);
            // Every differing pixel increments shown, but only the first four are written. want's
            // alpha is always 255, so only its low 24 bits are printed, while got is printed
            // whole.
            if (got != want && shown++ < 4)
                out << "(" << x << "," << y << ") " << std::hex << (want & 0xFFFFFF) << "/" << got
                    << std::dec << " ";
        }
    return out.str();
}

class QtBlitTest : public kvqt::QtTest {};

TEST_F(QtBlitTest, ReplayedCopiesMatchTheHeadlessCanvasPixelForPixel) {
    Owned<TBitmap> glyph = MakeGlyph();
    Owned<TBitmap> keyed = MakeGlyph();
    keyed->SetTransparent(true); // olive left out
    Owned<TBitmap> mask = glyph->CreateMask(clOlive);

    using TCopy = std::function<void(TCanvas&)>;
    // Each case sets a fuchsia brush, so pattern operations have a colour, then copies the whole
    // glyph to (5,4). rop is captured by value because the returned lambda outlives this call.
    auto blit = [&](std::uint32_t rop) {
        return [&glyph, rop](TCanvas& c) {
            c.Brush()->SetColor(clFuchsia);
            c.BitBlt(5, 4, 4, 3, glyph.get(), 0, 0, rop);
        };
    };
    // Builds a case that copies through Draw under the given canvas copy mode instead of an
    // explicit raster operation.
    auto copyMode = [&](std::uint32_t mode) {
        return [&glyph, mode](TCanvas& c) {
            c.SetCopyMode(mode);
            c.Draw(2, 3, glyph.get());
        };
    };
    const struct {
        const char* name;
        TCopy copy;
    } cases[] = {
        {"Draw", [&](TCanvas& c) { c.Draw(2, 3, glyph.get()); }},
        {"Draw transparent, partly outside", [&](TCanvas& c) { c.Draw(-1, 8, keyed.get()); }},
        {"StretchDraw larger", [&](TCanvas& c) { c.StretchDraw(Rect(1, 1, 11, 8), glyph.get()); }},
        {"StretchDraw smaller, transparent",
         [&](TCanvas& c) { c.StretchDraw(Rect(0, 0, 3, 2), keyed.get()); }},
        {"BrushCopy solid",
         [&](TCanvas& c) {
             c.Brush()->SetColor(clBlue);
             // A 3 x 3 source into a 3 x 3 destination, with olive as the colour given to
             // BrushCopy.
             c.BrushCopy(Rect(2, 2, 5, 5), glyph.get(), Rect(1, 0, 4, 3), clOlive);
         }},
        {"BrushCopy clear",
         [&](TCanvas& c) {
             c.Brush()->SetStyle(bsClear);
             // The 4 x 3 glyph is stretched into 8 x 6 with a clear brush.
             c.BrushCopy(Rect(2, 2, 10, 8), glyph.get(), Rect(0, 0, 4, 3), clOlive);
         }},
        {"CopyRect cmSrcPaint",
         [&](TCanvas& c) {
             c.SetCopyMode(cmSrcPaint);
             // cmSrcPaint ORs source into destination; the 4 x 3 glyph is stretched into 6 x 6.
             c.CopyRect(Rect(3, 3, 9, 9), glyph->Canvas(), Rect(0, 0, 4, 3));
         }},
        {"CopyRect within the canvas",
         [&](TCanvas& c) { c.CopyRect(Rect(4, 4, 10, 9), &c, Rect(0, 0, 6, 5)); }},
        {"masked (ROP_DSPDxax)",
         [&](TCanvas& c) {
             c.Brush()->SetColor(clBtnShadow);
             // The mask, not the glyph, is the source here, with the button shadow colour as the
             // brush.
             c.BitBlt(1, 1, 4, 3, mask.get(), 0, 0, ROP_DSPDxax);
         }},
        {"ROP_DSPDxax with colours", blit(ROP_DSPDxax)},
        {"cmNotSrcCopy", copyMode(cmNotSrcCopy)},
        {"cmMergeCopy", copyMode(cmMergeCopy)},
        {"cmSrcAnd", blit(cmSrcAnd)},
        {"cmSrcInvert", blit(cmSrcInvert)},
        {"cmSrcErase", blit(cmSrcErase)},
        {"cmNotSrcErase", blit(cmNotSrcErase)},
        {"cmMergePaint", blit(cmMergePaint)},
        {"cmPatCopy", blit(cmPatCopy)},
        {"cmPatInvert", blit(cmPatInvert)},
        {"cmPatPaint", blit(cmPatPaint)},
        {"cmDstInvert", blit(cmDstInvert)},
        {"cmBlackness", blit(cmBlackness)},
        {"cmWhiteness", blit(cmWhiteness)},
    };
    // Every case runs against an opaque RGB32 image and a premultiplied ARGB image.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
        for (const auto& c : cases) {
            // A fresh destination for each case, since each copy changes it.
            TBitmap headless;
            PaintBackground(headless);
            QImage replayed = ToImage(headless, format);
            {
                TCanvas& canvas = *headless.Canvas();
                // One call to c.copy both changes the headless pixels, which are the expected
                // result, and records the ops that are replayed into the Qt image.
                auto recorder = canvas.StartRecording();
                c.copy(canvas);
                // The painter lives only in this block, so it has finished before the image is
                // compared.
                QPainter painter(&replayed);
                qt::ReplayCanvas(painter, recorder.Ops());
            }
            // An empty string means every pixel matched.
            EXPECT_EQ(Differences(headless, replayed), "") << c.name << ", format " << format;
        }
}

// Draws a bitmap and an image of an image list on a white ground.
class TPictureBox : public TCustomControl {
    KV_CLASS(TPictureBox, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    TBitmap* Picture = nullptr;
    TCustomImageList* Images = nullptr;

protected:
    // The white fill comes first, so transparent and masked pixels show white.
    void Paint() override {
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->FillRect(ClientRect());
        Canvas()->Draw(2, 2, Picture);
        Images->Draw(Canvas(), 20, 2, 0);
    }
};
KV_IMPLEMENT_CLASS(TPictureBox);

// A 16 x 16 teal square with a fuchsia (masked) border of 2 pixels.
Owned<TBitmap> MakeIcon() {
    auto icon = New<TBitmap>();
    icon->SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            icon->SetPixel(x, y, (x < 2 || y < 2 || x > 13 || y > 13) ? clFuchsia : clTeal);
    return icon;
}

int CountPixels(const QImage& image, TColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == ToQRgb(colour) ? 1 : 0;
    return n;
}

TEST_F(QtBlitTest, AnOwnerDrawnControlShowsTheImagesItDrew) {
    auto form = New<TForm>();
    auto* images = NewComponent<TImageList>(*form);
    Owned<TBitmap> icon = MakeIcon();
    // Fuchsia is the masked colour, so only the teal centre is drawn.
    images->AddMasked(icon.get(), clFuchsia);
    Owned<TBitmap> picture = MakeGlyph();
    picture->SetTransparent(true);
    auto* box = NewComponent<TPictureBox>(*form);
    box->Picture = picture.get();
    box->Images = images;
    box->SetParent(form.get());
    box->SetBounds(0, 0, 60, 30);
    form->Show();

    QWidget* w = WidgetOf(box);
    ASSERT_NE(w, nullptr);
    const QImage shown = w->grab().toImage();
    // The glyph is drawn at (2,2): its (0,0) is clRed and its (2,0) is colours[2], clBlue. Its
    // (0,2) is olive, which is left out and shows white.
    EXPECT_EQ(shown.pixel(2, 2), ToQRgb(clRed));
    EXPECT_EQ(shown.pixel(4, 2), ToQRgb(clBlue));
    EXPECT_EQ(shown.pixel(2, 4), ToQRgb(clWhite)) << "the transparent colour shows the ground";
    // The icon at (20,2) has its teal centre at x 22..33 and y 4..15.
    EXPECT_EQ(shown.pixel(20 + 8, 2 + 8), ToQRgb(clTeal));
    EXPECT_EQ(shown.pixel(20, 2), ToQRgb(clWhite)) << "the masked border of the icon";
    // The glyph has no teal and the ground is white, so only the icon's centre counts.
    EXPECT_EQ(CountPixels(shown, clTeal), 12 * 12);

    // Changed without a repaint request, the bitmap does not reach the frame shown.
    picture->SetPixel(0, 0, clLime);
    // grab shows the last painted frame, so the changed pixel stays red until a repaint.
    EXPECT_EQ(w->grab().toImage().pixel(2, 2), ToQRgb(clRed));
    box->Invalidate();
    // Settle lets the repaint that Invalidate asked for run.
    kvqt::Settle();
    EXPECT_EQ(w->grab().toImage().pixel(2, 2), ToQRgb(clLime));
}

TEST_F(QtBlitTest, ATreeViewShowsTheIconsOfItsNodes) {
    auto form = New<TForm>();
    auto* images = NewComponent<TImageList>(*form);
    Owned<TBitmap> icon = MakeIcon();
    images->AddMasked(icon.get(), clFuchsia);
    auto* tree = NewComponent<TTreeView>(*form);
    tree->SetParent(form.get());
    tree->SetBounds(0, 0, 120, 80);
    tree->SetImages(images);
    // Normal and selected index are both 0, so a selected node shows the same icon.
    for (const char* text : {"first", "second"}) {
        TTreeNode* node = tree->Items()->Add(nullptr, text);
        node->SetImageIndex(0);
        node->SetSelectedIndex(0);
    }
    form->Show();

    QWidget* w = WidgetOf(tree);
    ASSERT_NE(w, nullptr);
    // The count expects both icons' 12 x 12 centres and no other teal.
    EXPECT_EQ(CountPixels(w->grab().toImage(), clTeal), 2 * 12 * 12);
}

} // namespace
