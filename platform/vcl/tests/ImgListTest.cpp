/*
 * Checks the image list against small pixel pictures. FromPicture turns rows of legend characters
 * into a bitmap, Picture turns a bitmap back into text, and MaskPicture shows which pixels of a
 * stored image are masked. Each test starts from a fixture list whose images are 3 wide and 2
 * high. It fills the list through Add, AddMasked or AddImages, then compares stored pixels and
 * masks, or what Draw paints onto a canvas under the mask, background, disabled and blend
 * settings. Editing, resizing, change events and published properties are checked too.
 */
#include "platform/vcl/ImgList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace kv;

namespace {

// Both picture helpers read this table, so a character must be added here before a test picture
// can use it.
const std::map<char, TColor> Legend = {
    {'.', clWhite}, {'#', clBlack}, {'r', clRed}, {'b', clBlue}, {'m', clFuchsia}};

// The width comes from the first row only, so every row should have that length. A character
// missing from Legend makes at() throw std::out_of_range.
Owned<TBitmap> FromPicture(std::initializer_list<const char*> rows) {
    auto b = New<TBitmap>();
    b->SetSize(static_cast<int>(std::strlen(*rows.begin())), static_cast<int>(rows.size()));
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; row[x]; ++x)
            b->SetPixel(x, y, Legend.at(row[x]));
        ++y;
    }
    return b;
}

// Each pixel becomes the legend character whose RGB matches it. A pixel with no legend match
// becomes 's' if it is the button-shadow colour and '?' otherwise. Rows are joined by '\n' with no
// trailing newline.
std::string Picture(const TBitmap& b) {
    std::string text;
    for (int y = 0; y < b.Height(); ++y) {
        if (y > 0)
            text += '\n';
        for (int x = 0; x < b.Width(); ++x) {
            char c = '?';
            for (const auto& [ch, color] : Legend)
                if (ColorToRGB(color) == b.Pixel(x, y))
                    c = ch;
            // The shadow test runs after the legend loop, so a legend colour with the same RGB
            // wins.
            if (c == '?' && b.Pixel(x, y) == ColorToRGB(clBtnShadow))
                c = 's';
            text += c;
        }
    }
    return text;
}

// The image's mask as a picture ('x' transparent, 'o' opaque).
std::string MaskPicture(const TCustomImageList& list, int index) {
    std::string text;
    for (int y = 0; y < list.Height(); ++y) {
        if (y > 0)
            text += '\n';
        for (int x = 0; x < list.Width(); ++x)
            text += list.ImageMasked(index, x, y) ? 'x' : 'o';
    }
    return text;
}

class ImgListTest : public ::testing::Test {
protected:
    // Every test gets a fresh list; images are cut and padded to 3 by 2.
    ImgListTest() { list->SetSize(3, 2); }
    Owned<TImageList> list = New<TImageList>();
};

TEST_F(ImgListTest, AddCutsAStripIntoImagesAndKeepsTheMask) {
    // The 7-column strip yields images from columns 0-2 and 3-5; column 6 is dropped. Mask columns
    // 0-2 are ".#." and "..#", giving "xox" and "xxo" for image 0.
    auto strip = FromPicture({"rmbmm#.", "rrbbm##"});
    auto mask = FromPicture({".#..##.", "..##.#."}); // white = transparent
    EXPECT_EQ(list->Add(strip.get(), mask.get()), 0);
    EXPECT_EQ(list->Count(), 2); // 7 pixels give two whole images of 3
    EXPECT_EQ(MaskPicture(*list, 0), "xox\nxxo");
    EXPECT_EQ(MaskPicture(*list, 1), "xoo\noxo");
    // Image 1, column 2, row 1 is strip column 5, row 1, which is '#'.
    EXPECT_EQ(list->ImagePixel(1, 2, 1), ColorToRGB(clBlack));
    // Without a mask every pixel is opaque; the next add returns its own index.
    EXPECT_EQ(list->Add(strip.get(), nullptr), 2);
    EXPECT_EQ(MaskPicture(*list, 3), "ooo\nooo");
    // A null bitmap returns -1 and adds nothing, so the count stays at 4.
    EXPECT_EQ(list->Add(nullptr, nullptr), -1);
    EXPECT_EQ(list->Count(), 4);
}

TEST_F(ImgListTest, AddMaskedByColourAndByTheBottomLeftPixel) {
    auto image = FromPicture({"mrm", "bmm"});
    // Every fuchsia pixel becomes transparent: "mrm" gives "xox" and "bmm" gives "oxx".
    list->AddMasked(image.get(), clFuchsia);
    EXPECT_EQ(MaskPicture(*list, 0), "xox\noxx");
    // clDefault takes the colour of pixel (0,1), which is blue, so only that pixel is masked.
    list->AddMasked(image.get(), clDefault); // bottom-left is blue
    EXPECT_EQ(MaskPicture(*list, 1), "ooo\nxoo");
    // A bitmap smaller than the list's size leaves the rest transparent.
    auto small = FromPicture({"r"});
    // clNone masks no colour: the red pixel is opaque and only the padding is transparent.
    list->AddMasked(small.get(), clNone);
    EXPECT_EQ(MaskPicture(*list, 2), "oxx\nxxx");
}

TEST_F(ImgListTest, DrawLeavesMaskedPixelsOutOrPaintsThemInBkColor) {
    auto image = FromPicture({"mrm", "bmm"});
    list->AddMasked(image.get(), clFuchsia);
    TBitmap target;
    target.SetSize(5, 3);
    {
        auto rec = target.Canvas()->StartRecording();
        list->Draw(target.Canvas(), 1, 1, 0);
        // One Draw call records exactly one canvas operation, covering the 3-by-2 image placed at
        // (1,1).
        ASSERT_EQ(rec.Ops().size(), 1u);
        EXPECT_EQ(rec.Ops()[0].Kind, TCanvasOpKind::Draw);
        EXPECT_EQ(rec.Ops()[0].Rect, Bounds(1, 1, 3, 2));
        list->Draw(target.Canvas(), 0, 0, 5); // no such image: nothing
        EXPECT_EQ(rec.Ops().size(), 1u);
    }
    // The fresh target reads as white. Only the red and blue pixels of the image land, at (2,1)
    // and (1,2).
    EXPECT_EQ(Picture(target), ".....\n..r..\n.b...");

    // With a background colour, masked pixels are painted black instead of being left out: the
    // top-left block becomes "#r#" and "b##".
    list->SetBkColor(clBlack);
    list->Draw(target.Canvas(), 0, 0, 0);
    EXPECT_EQ(Picture(target), "#r#..\nb##..\n.b...");

    // Masked false draws the image as it is.
    list->SetBkColor(clNone);
    list->SetMasked(false);
    list->Draw(target.Canvas(), 2, 0, 0);
    EXPECT_EQ(Picture(target), "#rmrm\nb#bmm\n.b...");
}

// The target is filled black first. Only the image's two opaque pixels, at (0,0) and (1,1), come
// out in shadow colour.
TEST_F(ImgListTest, DisabledDrawsTheShapeInShadowColours) {
    list->SetSize(3, 3);
    auto image = FromPicture({"rmm", "mbm", "mmm"});
    list->AddMasked(image.get(), clFuchsia);
    TBitmap target;
    target.SetSize(3, 3);
    target.Canvas()->Brush()->SetColor(clBlack);
    target.Canvas()->FillRect(Rect(0, 0, 3, 3));
    list->Draw(target.Canvas(), 0, 0, 0, false);
    // The assert makes '.' in the expected picture stand for the highlight colour. Here it appears
    // only at (2,2), diagonally below and right of the second shape pixel.
    ASSERT_EQ(ColorToRGB(clBtnHighlight), ColorToRGB(clWhite));
    EXPECT_EQ(Picture(target), "s##\n#s#\n##.");
}

TEST_F(ImgListTest, SelectedBlendsWithTheBlendColour) {
    auto image = FromPicture({"...", "..."});
    list->Add(image.get(), nullptr);
    list->SetDrawingStyle(dsSelected);
    list->SetBlendColor(clBlack);
    TBitmap target;
    target.SetSize(3, 2);
    list->Draw(target.Canvas(), 0, 0, 0);
    // A white image drawn selected with a black blend ends up at half intensity (0x7F). dsFocus
    // keeps three quarters (0xBF).
    EXPECT_EQ(target.Pixel(0, 0), TColor(0x7F7F7F));
    list->SetDrawingStyle(dsFocus);
    list->Draw(target.Canvas(), 0, 0, 0);
    EXPECT_EQ(target.Pixel(0, 0), TColor(0xBFBFBF)); // a quarter of black
}

TEST_F(ImgListTest, GetBitmapSizesAndDrawsOverTheOldContent) {
    auto image = FromPicture({"mrm", "bmm"});
    list->AddMasked(image.get(), clFuchsia);
    TBitmap out;
    out.SetSize(1, 1);
    out.SetPixel(0, 0, clBlack);
    // GetBitmap resizes out to 3 by 2 and draws over it. The old black pixel at (0,0) shows
    // through the masked corner, and the added pixels read as white.
    EXPECT_TRUE(list->GetBitmap(0, &out));
    EXPECT_EQ(Picture(out), "#r.\nb..");
    // Index 1 does not exist, so GetBitmap returns false.
    EXPECT_FALSE(list->GetBitmap(1, &out));
}

TEST_F(ImgListTest, EditingTheListKeepsOrderAndChecksIndexes) {
    auto r = FromPicture({"rrr", "rrr"});
    auto b = FromPicture({"bbb", "bbb"});
    auto k = FromPicture({"###", "###"});
    list->Add(r.get(), nullptr);
    list->Add(b.get(), nullptr);
    list->Insert(1, k.get(), nullptr); // r # b
    // Reads pixel (0,0) of each image; anything that is not red or blue is reported as '#'.
    auto colours = [&] {
        std::string s;
        for (int i = 0; i < list->Count(); ++i)
            s += list->ImagePixel(i, 0, 0) == ColorToRGB(clRed)    ? 'r'
                 : list->ImagePixel(i, 0, 0) == ColorToRGB(clBlue) ? 'b'
                                                                   : '#';
        return s;
    };
    EXPECT_EQ(colours(), "r#b");
    // Move(0,2) takes r from the front to the end, so "r#b" becomes "#br".
    list->Move(0, 2);
    EXPECT_EQ(colours(), "#br");
    list->Replace(1, r.get(), nullptr);
    EXPECT_EQ(colours(), "#rr");
    list->Delete(0);
    EXPECT_EQ(colours(), "rr");
    // With two images, Delete(2), Insert(3) and Replace(-1) are out of range and throw. Delete(-1)
    // then removes every image.
    EXPECT_THROW(list->Delete(2), EInvalidOperation);
    EXPECT_THROW(list->Insert(3, r.get(), nullptr), EInvalidOperation);
    EXPECT_THROW(list->Replace(-1, r.get(), nullptr), EInvalidOperation);
    list->Delete(-1);
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ImgListTest, AddImagesCopiesAnotherListAtThisSize) {
    auto other = New<TImageList>();
    other->SetSize(2, 2);
    auto two = FromPicture({"rb", "b#"});
    other->Add(two.get(), nullptr);
    list->Add(FromPicture({"###", "###"}).get(), nullptr);
    list->AddImages(other.get());
    ASSERT_EQ(list->Count(), 2);
    // The 2-by-2 image is padded to the list's width of 3, and the added column is transparent.
    // Pixel (1,1) keeps the '#' from row "b#".
    EXPECT_EQ(MaskPicture(*list, 1), "oox\noox"); // padded column is transparent
    EXPECT_EQ(list->ImagePixel(1, 1, 1), ColorToRGB(clBlack));
    list->AddImages(list.get()); // itself: nothing
    EXPECT_EQ(list->Count(), 2);
}

TEST_F(ImgListTest, ResizingRemovesTheImagesAndNotifies) {
    int changes = 0;
    struct TSink : TObject {
        int* n;
        void Changed(TObject*) { ++*n; }
    } sink;
    sink.n = &changes;
    // OnChange fires once for the Add. SetWidth with the same value fires nothing. SetHeight with
    // a new value drops all images and fires once.
    list->OnChange = {&sink, &TSink::Changed};
    list->Add(FromPicture({"###", "###"}).get(), nullptr);
    EXPECT_EQ(changes, 1);
    list->SetWidth(3); // unchanged: nothing
    EXPECT_EQ(changes, 1);
    list->SetHeight(4);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(changes, 2);
}

TEST_F(ImgListTest, PublishedForDescriptions) {
    // Properties are set by name from text; colour and enum names are parsed into their values.
    SetPropText(list.get(), "Width", "24");
    SetPropText(list.get(), "BkColor", "clBtnFace");
    SetPropText(list.get(), "DrawingStyle", "dsTransparent");
    EXPECT_EQ(list->Width(), 24);
    EXPECT_EQ(list->BkColor(), clBtnFace);
    EXPECT_EQ(list->DrawingStyle(), dsTransparent);
    EXPECT_EQ(GetClass("TImageList"), TImageList::StaticClass());
}

} // namespace
