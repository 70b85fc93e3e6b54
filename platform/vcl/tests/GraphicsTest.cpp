/*
 * Exercises the graphics unit end to end: colour names and the system palette, font size/height
 * conversion, change notification on fonts, pens, brushes and bitmaps, bitmap pixels and scan
 * lines, BMP reading and writing, masks, and named bitmap resources. Two small helper classes
 * serve the tests. TFontHolder publishes a font so that dotted property paths can reach its
 * fields. TChangeCounter is hooked to OnChange to count notifications. The file-local helpers
 * build a known 3 x 2 sample bitmap, serialise it, compare pixels, and patch little-endian header
 * fields to forge or spoil BMP data.
 */
#include "platform/vcl/Graphics.h"

#include "platform/classes/TypInfo.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>

using namespace kv;

namespace graphicstest {

// A component publishing a font, as controls do.
class TFontHolder : public TComponent {
    KV_CLASS(TFontHolder, TComponent)
public:
    explicit TFontHolder(TComponent* AOwner) : TComponent(AOwner) {}
    TFont* Font() const { return font_.get(); }

private:
    // The holder owns its font for its whole life; Font() hands out a non-owning pointer.
    Owned<TFont> font_ = New<TFont>();
};

// Font is published read-only, so property paths such as "Font.Charset" are resolved through the
// returned TFont rather than by replacing it.
KV_IMPLEMENT_CLASS(TFontHolder, [](auto& c) { c.ReadOnly("Font", &TFontHolder::Font); });

// Counts OnChange notifications.
class TChangeCounter : public TObject {
    KV_CLASS(TChangeCounter, TObject)
public:
    int Count = 0;
    // The signature matches the OnChange event type, so one counter can be bound to fonts, brushes
    // and bitmaps alike.
    void Changed(TObject*) { ++Count; }
};

KV_IMPLEMENT_CLASS(TChangeCounter);

} // namespace graphicstest

using namespace graphicstest;

namespace {

// Returns the exact BMP bytes SaveToStream writes; an empty bitmap writes nothing, so the result
// is empty.
std::string Saved(const TBitmap& bitmap) {
    std::ostringstream out;
    bitmap.SaveToStream(out);
    return out.str();
}

// A 3 x 2 bitmap of distinct colours (3 * 3 bytes per row: rows need padding).
Owned<TBitmap> Sample() {
    auto b = New<TBitmap>();
    b->SetSize(3, 2);
    // The colour 0x123456 has a different value in each byte, so tests can see the blue, green,
    // red order in which pixels are stored.
    const TColor colors[2][3] = {{clRed, clLime, clBlue}, {0x123456, clBlack, clWhite}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b->SetPixel(x, y, colors[y][x]);
    return b;
}

// Sizes are asserted first so the pixel loop never reads past the smaller bitmap; the ASSERT only
// returns from this helper, not from the calling test.
void ExpectSamePixels(const TBitmap& a, const TBitmap& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            EXPECT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
}

// Writes v little-endian over four existing bytes, the byte order of BMP header fields. The string
// must already be long enough, because operator[] does not grow it.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

// Two-byte variant of Put32, used for the planes and bit-count fields.
void Put16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}

} // namespace

// ---- Colours --------------------------------------------------------------------

TEST(ColorTest, ToStringByIdentifierOrHexAndBack) {
    const struct {
        TColor color;
        const char* text;
    } cases[] = {
        {clBtnFace, "clBtnFace"},
        {clBlack, "clBlack"},
        {clWhite, "clWhite"},
        {clInfoBk, "clInfoBk"},
        {clNone, "clNone"},
        {clDefault, "clDefault"},
        {0x00FF8040, "$00FF8040"},
        {0x123, "$00000123"},
        {static_cast<std::int32_t>(0xFF000019), "$FF000019"}, // a system colour without a name
    };
    // Each case must convert both ways, so a named colour never falls back to hex and hex text
    // parses back to the same value.
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
    }
}

TEST(ColorTest, StringToColorAcceptsAnyCaseAndNumbersAndRejectsTheRest) {
    EXPECT_EQ(StringToColor("CLRED"), clRed);
    // Plain decimal text is accepted: 255 sets only the low byte, which is red.
    EXPECT_EQ(StringToColor("255"), clRed);
    // The hex spelling of a system colour parses to the same value as its name.
    EXPECT_EQ(StringToColor("$FF00000F"), clBtnFace);
    for (const char* bad : {"clPink", "", "$GG", "red"})
        EXPECT_THROW(StringToColor(bad), EConvertError) << bad;
}

TEST(ColorTest, SystemColoursResolveThroughTheFixedPalette) {
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xC8D0D4);
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clBtnShadow), clGray);
    EXPECT_EQ(ColorToRGB(clInfoBk), 0xE1FFFF);
    // A system colour whose index is past the palette resolves to 0 (black) instead of raising.
    EXPECT_EQ(ColorToRGB(static_cast<std::int32_t>(0xFF0000FE)), 0); // no such index
    // Ordinary colours and the clNone/clDefault markers pass through unchanged.
    for (TColor plain : {clRed, clSkyBlue, clNone, clDefault})
        EXPECT_EQ(ColorToRGB(plain), plain);
    // Red sits in the low byte: RGB(0x12, 0x34, 0x56) packs to 0x563412, and the Get*Value calls
    // take it apart again.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(GetRValue(0x563412), 0x12);
    EXPECT_EQ(GetGValue(0x563412), 0x34);
    EXPECT_EQ(GetBValue(0x563412), 0x56);
}

// ---- Fonts ----------------------------------------------------------------------

TEST(FontTest, SizeAndHeightConvertAt96Dpi) {
    const struct {
        int size;
        int height;
    } cases[] = {{8, -11}, {9, -12}, {10, -13}, {11, -15}, {12, -16}, {14, -19}, {1, -1}};
    for (const auto& c : cases) {
        TFont font;
        font.SetSize(c.size);
        EXPECT_EQ(font.Height(), c.height) << c.size;
        EXPECT_EQ(font.Size(), c.size) << c.size;
    }
    TFont font;
    font.SetHeight(16); // a positive height is a cell height: the size comes out negative
    // The magnitude of 16 * 72 / 96 = 12 is kept, with the sign flipped because the height was
    // positive.
    EXPECT_EQ(font.Size(), -12);
    EXPECT_EQ(TFont().Size(), 8); // default
}

TEST(FontTest, OnChangeRunsOncePerChange) {
    TFont font;
    TChangeCounter counter;
    font.OnChange = {&counter, &TChangeCounter::Changed};

    // Setting a value equal to the current one must not notify.
    font.SetColor(font.Color());
    font.SetName("");
    font.SetSize(font.Size());
    EXPECT_EQ(counter.Count, 0) << "unchanged values";

    font.SetStyle({fsBold});
    font.SetSize(12);
    font.SetName("SimSun");
    EXPECT_EQ(counter.Count, 3);

    TFont source;
    source.SetCharset(GB2312_CHARSET);
    source.SetColor(clRed);
    source.SetStyle({fsItalic, fsUnderline});
    counter.Count = 0;
    // Assign copies every field at once and notifies once, not once per changed field.
    font.Assign(&source);
    EXPECT_EQ(counter.Count, 1);
    EXPECT_EQ(font.Data(), source.Data());
    font.Assign(&source);
    EXPECT_EQ(counter.Count, 1) << "assigning equal values";

    TBrush brush;
    // Assigning from an unrelated graphics object raises EConvertError.
    EXPECT_THROW(font.Assign(&brush), EConvertError);
}

TEST(FontTest, PropertiesReachableByPath) {
    auto holder = New<TFontHolder>();
    TChangeCounter counter;
    holder->Font()->OnChange = {&counter, &TChangeCounter::Changed};

    // A raw ordinal is accepted for the charset; 134 is the value the next line checks as
    // GB2312_CHARSET.
    SetOrdProp(holder.get(), "Font.Charset", 134);
    EXPECT_EQ(holder->Font()->Charset(), GB2312_CHARSET);
    EXPECT_EQ(GetPropText(holder.get(), "Font.Charset"), "GB2312_CHARSET");
    SetPropText(holder.get(), "Font.Charset", "CHINESEBIG5_CHARSET");
    EXPECT_EQ(holder->Font()->Charset(), 136);

    SetStrProp(holder.get(), "Font.Name", "Tahoma");
    SetPropText(holder.get(), "Font.Color", "clHighlight");
    SetPropText(holder.get(), "Font.Style", "[fsBold,fsStrikeOut]");
    SetOrdProp(holder.get(), "Font.Size", 9);
    EXPECT_EQ(holder->Font()->Name(), "Tahoma");
    EXPECT_EQ(holder->Font()->Color(), clHighlight);
    EXPECT_EQ(holder->Font()->Style(), (TFontStyles{fsBold, fsStrikeOut}));
    EXPECT_EQ(GetOrdProp(holder.get(), "Font.Height"), -12);
    EXPECT_EQ(GetPropText(holder.get(), "Font.Pitch"), "fpDefault");
    // Six writes change something: the charset twice, then name, colour, style and size. The reads
    // in between do not notify.
    EXPECT_EQ(counter.Count, 6);
}

TEST(PenBrushTest, DefaultsAssignAndWidthFloor) {
    TPen pen;
    EXPECT_EQ(pen.Data(), (TPenData{clBlack, 1, psSolid, pmCopy}));
    // A width below 1 is floored to 1.
    pen.SetWidth(0);
    EXPECT_EQ(pen.Width(), 1);
    TPen other;
    other.SetColor(clRed);
    other.SetWidth(3);
    other.SetMode(pmXor);
    pen.Assign(&other);
    EXPECT_EQ(pen.Data(), other.Data());

    TBrush brush;
    EXPECT_EQ(brush.Data(), (TBrushData{clWhite, bsSolid}));
    TChangeCounter counter;
    brush.OnChange = {&counter, &TChangeCounter::Changed};
    // Setting a property by its enum name goes through the same setter, so OnChange still runs
    // once.
    SetEnumProp(&brush, "Style", "bsClear");
    EXPECT_EQ(brush.Style(), bsClear);
    EXPECT_EQ(counter.Count, 1);
}

// ---- Bitmaps --------------------------------------------------------------------

TEST(BitmapTest, PixelsScanLinesAndResizing) {
    auto b = Sample();
    EXPECT_EQ(b->Pixel(0, 0), clRed);
    EXPECT_EQ(b->Pixel(0, 1), 0x123456);
    // Reading outside the bitmap returns -1 rather than raising, and writing outside it is
    // silently dropped.
    EXPECT_EQ(b->Pixel(3, 0), -1);
    EXPECT_EQ(b->Pixel(-1, 0), -1);
    b->SetPixel(5, 5, clRed); // ignored

    const std::uint8_t* row = b->ScanLine(1);
    EXPECT_EQ(row[0], 0x12); // blue, green, red of 0x123456
    EXPECT_EQ(row[1], 0x34);
    EXPECT_EQ(row[2], 0x56);
    // Each pixel takes three bytes, so pixel (2, 0) starts at offset 6 and its green byte is at 7.
    // clBlue (0xFF0000) with green set to 0x80 becomes 0xFF8000.
    b->ScanLine(0)[2 * 3 + 1] = 0x80; // green of (2, 0)
    EXPECT_EQ(b->Pixel(2, 0), 0xFF8000);
    // A row index at or past the height raises, unlike Pixel, which returns -1.
    EXPECT_THROW(b->ScanLine(2), EInvalidGraphicOperation);

    b->SetPixel(1, 0, clBtnFace); // stored as RGB
    EXPECT_EQ(b->Pixel(1, 0), 0xC8D0D4);

    // Resizing keeps the overlapping pixels and fills new area with white.
    b->SetSize(4, 3); // keeps what remains, new pixels white
    EXPECT_EQ(b->Pixel(0, 1), 0x123456);
    EXPECT_EQ(b->Pixel(3, 0), clWhite);
    EXPECT_EQ(b->Pixel(0, 2), clWhite);
    b->SetWidth(1);
    EXPECT_EQ(b->Width(), 1);
    EXPECT_EQ(b->Pixel(0, 1), 0x123456);
    // A negative height leaves the bitmap empty rather than raising.
    b->SetHeight(-5);
    EXPECT_TRUE(b->Empty());
    // A dimension this large is refused with EInvalidGraphicOperation.
    EXPECT_THROW(b->SetSize(40000, 1), EInvalidGraphicOperation);
}

TEST(BitmapTest, TransparentColourFollowsTheBottomLeftPixelUntilFixed) {
    TBitmap b;
    EXPECT_EQ(b.TransparentColor(), clNone);
    b.SetSize(2, 2);
    b.SetPixel(0, 1, clOlive);
    // In tmAuto the transparent colour is read from the bottom-left pixel, (0, Height - 1), each
    // time it is asked for.
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    EXPECT_EQ(b.TransparentColor(), clOlive);
    b.SetPixel(0, 1, clFuchsia);
    EXPECT_EQ(b.TransparentColor(), clFuchsia);

    // Setting a colour switches the mode to tmFixed.
    b.SetTransparentColor(clLime);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    EXPECT_EQ(b.TransparentColor(), clLime);
    b.SetTransparentMode(tmAuto);
    EXPECT_EQ(b.TransparentColor(), clFuchsia);
    // Switching to tmFixed freezes the colour in effect at that moment, so later pixel edits no
    // longer change it.
    b.SetTransparentMode(tmFixed); // fixes the current one
    b.SetPixel(0, 1, clRed);
    EXPECT_EQ(b.TransparentColor(), clFuchsia);
}

TEST(BitmapTest, AssignCopiesImageAndTransparencyOnce) {
    auto source = Sample();
    source->SetTransparent(true);
    source->SetTransparentColor(clBlue);
    TBitmap copy;
    TChangeCounter counter;
    copy.OnChange = {&counter, &TChangeCounter::Changed};
    // The image and both transparency settings arrive in one assignment, so OnChange runs once.
    copy.Assign(source.get());
    EXPECT_EQ(counter.Count, 1);
    ExpectSamePixels(copy, *source);
    EXPECT_TRUE(copy.Transparent());
    EXPECT_EQ(copy.TransparentColor(), clBlue);
    source->SetPixel(0, 0, clBlack);
    EXPECT_EQ(copy.Pixel(0, 0), clRed) << "an independent copy";
    // Assigning null empties the bitmap.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    TFont font;
    EXPECT_THROW(copy.Assign(&font), EConvertError);
}

TEST(BitmapTest, BmpRoundTripThroughStreamAndFile) {
    auto b = Sample();
    const std::string bytes = Saved(*b);
    // 14 + 40 header bytes, rows of 9 bytes padded to 12, stored bottom row first.
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // Offset 28 holds the bits per pixel; 24 means three bytes per pixel.
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);
    EXPECT_EQ(static_cast<unsigned char>(bytes[54]), 0x12); // bottom-left pixel, blue first

    TBitmap loaded;
    std::istringstream in(bytes);
    loaded.LoadFromStream(in);
    ExpectSamePixels(loaded, *b);

    kvtest::ScratchDir dir("graphics");
    const AnsiString file = (dir / "sample.bmp").string();
    b->SaveToFile(file);
    TBitmap fromFile;
    fromFile.LoadFromFile(file);
    ExpectSamePixels(fromFile, *b);
    try {
        fromFile.LoadFromFile((dir / "missing.bmp").string());
        ADD_FAILURE() << "a missing file loaded";
    } catch (const EInOutError& e) {
        // The failure carries the system error code, here ENOENT for a missing file.
        EXPECT_EQ(e.ErrorCode, ENOENT);
    }

    TBitmap empty;
    EXPECT_TRUE(Saved(empty).empty());
    std::istringstream none("");
    // An empty stream loads as an empty bitmap instead of raising.
    fromFile.LoadFromStream(none);
    EXPECT_TRUE(fromFile.Empty());
}

TEST(BitmapTest, BmpReadsTopDownRowsAndLaterHeaders) {
    auto b = Sample();
    std::string bytes = Saved(*b);
    // Top-down: negative height and the rows in the other order.
    std::string topDown = bytes;
    // Offset 22 is the height; a negative value marks rows stored top row first.
    Put32(topDown, 22, static_cast<std::uint32_t>(-2));
    // Rows sit at 54 and 66; swapping them turns the bottom-up data into top-down order.
    std::memcpy(&topDown[54], &bytes[66], 12);
    std::memcpy(&topDown[66], &bytes[54], 12);
    TBitmap loaded;
    std::istringstream in(topDown);
    loaded.LoadFromStream(in);
    ExpectSamePixels(loaded, *b);

    // A 108-byte info header and a gap before the pixels.
    std::string v4 = bytes.substr(0, 54) + std::string(68 + 6, '\0') + bytes.substr(54);
    // Offset 14 gives the info header size and offset 10 gives where the pixels start, 54 + 68 + 6
    // = 128. The loader must honour both to find the rows.
    Put32(v4, 14, 108);
    Put32(v4, 10, 54 + 68 + 6);
    std::istringstream in4(v4);
    TBitmap loaded4;
    loaded4.LoadFromStream(in4);
    ExpectSamePixels(loaded4, *b);
}

TEST(BitmapTest, MalformedBmpIsRejectedAndLeavesTheBitmapAlone) {
    const std::string good = Saved(*Sample());
    const struct {
        const char* what;
        std::function<void(std::string&)> spoil;
    } cases[] = {
        {"short file header", [](std::string& s) { s.resize(10); }},
        {"short info header", [](std::string& s) { s.resize(30); }},
        {"signature", [](std::string& s) { s[1] = 'X'; }},
        {"core header", [](std::string& s) { Put32(s, 14, 12); }},
        {"huge info header", [](std::string& s) { Put32(s, 14, 0x7FFFFFFF); }},
        {"8 bits", [](std::string& s) { Put16(s, 28, 8); }},
        {"32 bits", [](std::string& s) { Put16(s, 28, 32); }},
        {"planes", [](std::string& s) { Put16(s, 26, 2); }},
        {"compressed", [](std::string& s) { Put32(s, 30, 1); }},
        {"zero width", [](std::string& s) { Put32(s, 18, 0); }},
        {"negative width", [](std::string& s) { Put32(s, 18, static_cast<std::uint32_t>(-3)); }},
        {"zero height", [](std::string& s) { Put32(s, 22, 0); }},
        {"lowest height", [](std::string& s) { Put32(s, 22, 0x80000000u); }},
        {"huge", [](std::string& s) { Put32(s, 18, 1u << 20); }},
        {"data in headers", [](std::string& s) { Put32(s, 10, 20); }},
        {"data offset past end", [](std::string& s) { Put32(s, 10, 0x7FFFFFF0); }},
        {"short pixel data", [](std::string& s) { s.resize(s.size() - 1); }},
        {"larger than the data", [](std::string& s) { Put32(s, 22, 1000); }},
    };
    // Each case spoils a fresh copy of the good bytes. Header offsets are: 10 pixel offset, 14
    // info header size, 18 width, 22 height, 26 planes, 28 bits per pixel, 30 compression. A
    // 1000-row height would need 12000 bytes of pixels, and an offset of 20 points inside the
    // headers.
    for (const auto& c : cases) {
        std::string bytes = good;
        c.spoil(bytes);
        auto b = Sample();
        std::istringstream in(bytes);
        EXPECT_THROW(b->LoadFromStream(in), EInvalidGraphic) << c.what;
        // After a failed load the bitmap must still hold the sample image untouched.
        ExpectSamePixels(*b, *Sample());
    }
}

TEST(BitmapTest, MaskSetsThePixelsOfOneColour) {
    auto b = Sample();
    b->SetPixel(2, 1, clBlack);
    // Pixels equal to the given colour become white in the mask; every other pixel becomes black.
    auto mask = b->CreateMask(clBlack);
    ASSERT_EQ(mask->Width(), 3);
    ASSERT_EQ(mask->Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(mask->Pixel(x, y), b->Pixel(x, y) == clBlack ? clWhite : clBlack)
                << x << "," << y;
    // The mask colour is resolved to RGB before comparing. Red at (0, 0) gives black here; after
    // (0, 0) is set to clBtnFace, which is stored as 0xC8D0D4, it matches and gives white.
    auto byFace = b->CreateMask(clBtnFace); // resolved before comparing
    b->SetPixel(0, 0, clBtnFace);
    auto again = b->CreateMask(clBtnFace);
    EXPECT_EQ(byFace->Pixel(0, 0), clBlack);
    EXPECT_EQ(again->Pixel(0, 0), clWhite);
}

// ---- Resources ------------------------------------------------------------------

TEST(BitmapResourceTest, CheckBoxImagesAreBuiltIn) {
    // Resource names are matched without regard to case.
    auto checked = LoadBitmapResource("CHECKED");
    auto unchecked = LoadBitmapResource("unchecked");
    auto grayed = LoadBitmapResource("Grayed");
    for (const TBitmap* b : {checked.get(), unchecked.get(), grayed.get()}) {
        EXPECT_EQ(b->Width(), 13);
        EXPECT_EQ(b->Height(), 13);
        EXPECT_EQ(b->Pixel(0, 0), clGray); // sunken frame
        EXPECT_EQ(b->Pixel(12, 12), clWhite);
    }
    EXPECT_EQ(unchecked->Pixel(6, 6), clWhite);
    EXPECT_EQ(checked->Pixel(6, 6), clBlack);
    EXPECT_EQ(grayed->Pixel(6, 6), clGray);
    EXPECT_EQ(grayed->Pixel(10, 2), clSilver);
    EXPECT_NE(Saved(*checked), Saved(*unchecked));
    // Loading the same resource twice gives byte-identical BMP output.
    EXPECT_EQ(Saved(*checked), Saved(*LoadBitmapResource("CHECKED"))) << "deterministic";
}

TEST(BitmapResourceTest, RegisteredByNameAndUnknownRaises) {
    EXPECT_FALSE(BitmapResourceExists("STAMP"));
    // Registering under "Stamp" makes the name findable as "STAMP" and "stamp" too.
    RegisterBitmapResource("Stamp", [](TBitmap& b) {
        b.SetSize(2, 1);
        b.SetPixel(1, 0, clRed);
    });
    EXPECT_TRUE(BitmapResourceExists("STAMP"));
    TBitmap b;
    b.SetTransparent(true);
    b.LoadFromResourceName("stamp");
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(1, 0), clRed);
    // Loading a resource replaces the pixels but keeps the bitmap's Transparent flag.
    EXPECT_TRUE(b.Transparent()) << "loading replaces the image only";
    UnregisterBitmapResource("STAMP");
    try {
        b.LoadFromResourceName("STAMP");
        FAIL() << "no error";
    } catch (const EResNotFound& e) {
        // The message quotes the name as it was passed in.
        EXPECT_EQ(e.Message(), "Resource STAMP not found");
    }
    EXPECT_EQ(b.Width(), 2) << "unchanged after the failure";
}
