// Bitmaps on screen: glyphs of buttons (the enabled and disabled halves),
// speed buttons that stay down, images.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "testing/qt/QtFixtures.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace kv;
using kvqt::WidgetAs;

namespace {

// Each test gets a new form; Place creates its control with NewComponent on that form, parents it
// there and gives it the same 80 x 30 bounds at (8, 8).
class QtGlyphTest : public kvqt::QtTest {
protected:
    void SetUp() override { form = New<TForm>(); }
    void TearDown() override {
        // The form is released before the base fixture's TearDown runs, so its controls and
        // widgets are gone before that cleanup.
        form.reset();
        kvqt::QtTest::TearDown();
    }
    // A glyph of two 8 x 8 images: red, then blue; the bottom-left pixel (the
    // transparent colour) green.
    void PaintGlyph(TBitmap& glyph) {
        // Two 8-pixel-wide halves side by side: with NumGlyphs 2 the button's icon is 16 / 2 = 8
        // pixels wide, which the first test checks as its icon size.
        glyph.SetSize(16, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                glyph.SetPixel(x, y, x < 8 ? clRed : clBlue);
        // Set after the fill so it overwrites the red at (0, 7); the first test expects alpha 0
        // there.
        glyph.SetPixel(0, 7, clLime);
    }
    template <class C> C* Place() {
        C* c = NewComponent<C>(*form);
        c->SetParent(form.get());
        c->SetBounds(8, 8, 80, 30);
        return c;
    }
    Owned<TForm> form;
};

// Asks for an 8 x 8 pixmap, one glyph half, so x and y are the glyph's own pixels: (4, 4) in
// Normal mode lies in the red half.
QColor IconPixel(const QIcon& icon, QIcon::Mode mode, int x, int y) {
    return icon.pixmap(QSize(8, 8), mode).toImage().pixelColor(x, y);
}

TEST_F(QtGlyphTest, AButtonShowsTheFirstHalfOfItsGlyphEnabledAndTheSecondDisabled) {
    auto* button = Place<TBitBtn>();
    Owned<TBitmap> glyph = New<TBitmap>();
    PaintGlyph(*glyph);
    button->SetGlyph(glyph.get());
    button->SetNumGlyphs(2);
    button->SetCaption("&Save");
    form->Show();
    auto* push = WidgetAs<QPushButton>(button);
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->text(), QStringLiteral("&Save"));
    EXPECT_EQ(push->iconSize(), QSize(8, 8));
    EXPECT_EQ(IconPixel(push->icon(), QIcon::Normal, 4, 4), QColor(Qt::red));
    // The disabled mode shows the glyph's second, blue half, not a greyed first half.
    EXPECT_EQ(IconPixel(push->icon(), QIcon::Disabled, 4, 4), QColor(Qt::blue));
    EXPECT_EQ(IconPixel(push->icon(), QIcon::Normal, 0, 7).alpha(), 0); // transparent colour
    button->SetEnabled(false);
    EXPECT_FALSE(push->isEnabled());
}

TEST_F(QtGlyphTest, ASpeedButtonOfAGroupStaysDown) {
    auto* speed = Place<TSpeedButton>();
    Owned<TBitmap> glyph = New<TBitmap>();
    PaintGlyph(*glyph);
    speed->SetGlyph(glyph.get());
    // A group index makes the speed button checkable, so the model's Down shows as the tool
    // button's checked state.
    speed->SetGroupIndex(1);
    speed->SetFlat(true);
    form->Show();
    auto* tool = WidgetAs<QToolButton>(speed);
    ASSERT_NE(tool, nullptr);
    // SetFlat(true) shows as autoRaise.
    EXPECT_TRUE(tool->autoRaise());
    EXPECT_FALSE(tool->isChecked());
    speed->SetDown(true);
    EXPECT_TRUE(tool->isChecked());
    EXPECT_EQ(IconPixel(tool->icon(), QIcon::Normal, 4, 4), QColor(Qt::red));
}

TEST_F(QtGlyphTest, AnImageShowsItsPicturesBitmap) {
    auto* image = Place<TImage>();
    form->Show();
    auto* label = WidgetAs<QLabel>(image);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->pixmap().isNull());
    Owned<TBitmap> bitmap = New<TBitmap>();
    PaintGlyph(*bitmap);
    image->Picture()->SetBitmap(bitmap.get());
    image->SetStretch(true);
    // The image shows the whole 16 x 8 bitmap, not one half, so (12, 2) is in the blue half.
    EXPECT_EQ(label->pixmap().size(), QSize(16, 8));
    EXPECT_EQ(label->pixmap().toImage().pixelColor(12, 2), QColor(Qt::blue));
    // SetStretch(true) shows as scaled contents.
    EXPECT_TRUE(label->hasScaledContents());
}

} // namespace
