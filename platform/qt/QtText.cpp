/*
 * Converts model values into Qt values: code-page byte texts to and from QString, TColor to
 * QColor, TFontData to QFont, and 24-bit bitmaps to QImage. Texts go through UTF-8 with AnsiToUtf8
 * and Utf8ToAnsi. The WingDings font gets its own path: its bytes are mapped one by one to Unicode
 * symbols, and it is shown in a separate family. Glyph strips are cut from the image that ToQImage
 * builds.
 */
#include "platform/qt/QtText.h"

#include "platform/rtl/SysUtils.h"

#include "platform/rtl/CodePage.h"
#include "platform/vcl/DisplayCodePage.h"

namespace kv::qt {

// Empty input returns at once, without calling the code-page conversion.
QString ToQt(std::string_view Bytes, int CodePage) {
    if (Bytes.empty())
        return {};
    return QString::fromStdString(AnsiToUtf8(Bytes, CodePage));
}

AnsiString FromQt(const QString& Text, int CodePage) {
    if (Text.isEmpty())
        return {};
    return Utf8ToAnsi(Text.toStdString(), CodePage);
}

QString ToQt(std::string_view Bytes) {
    return ToQt(Bytes, UiCodePage());
}

AnsiString FromQt(const QString& Text) {
    return FromQt(Text, UiCodePage());
}

QColor ToQColor(TColor Color) {
    const TColor rgb = ColorToRGB(Color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

const QString& CjkFallbackFamily() {
    static const QString family = QStringLiteral("WenQuanYi Micro Hei");
    return family;
}

namespace {

bool IsSymbolFont(const TFontData& Font) {
    return SameText(Font.Name, "WingDings");
}

const QString& SymbolFamily() {
    static const QString family = QStringLiteral("DejaVu Sans");
    return family;
}

// Bytes without a mapping become the character with the same number, e.g. 0x41 gives U+0041.
QChar SymbolOf(unsigned char Byte) {
    switch (Byte) {
    case 0xFE:
        return QChar(0x2611); // ballot box with check
    case 0xA8:
        return QChar(0x2610); // ballot box
    case 0xE9:
        return QChar(0x2191); // upwards arrow
    case 0xEA:
        return QChar(0x2193); // downwards arrow
    default:
        return QChar(Byte);
    }
}

} // namespace

QString ToQtText(const TFontData& Font, std::string_view Bytes) {
    if (!IsSymbolFont(Font))
        return ToQt(Bytes, FontCodePage(Font));
    QString text;
    for (char c : Bytes)
        text += SymbolOf(static_cast<unsigned char>(c));
    return text;
}

QFont ToQFont(const TFontData& Font) {
    QFont font;
    const QString name = ToQt(Font.Name, FontCodePage(Font));
    if (IsSymbolFont(Font))
        font.setFamilies({SymbolFamily()});
    else
        font.setFamilies({name, CjkFallbackFamily()});
    // A height of 0 falls back to 11 pixels, and a negative height counts by its magnitude, so -13
    // gives 13 pixels.
    const int height = Font.Height == 0 ? 11 : (Font.Height < 0 ? -Font.Height : Font.Height);
    font.setPixelSize(height);
    font.setBold(Font.Style.Contains(fsBold));
    font.setItalic(Font.Style.Contains(fsItalic));
    font.setUnderline(Font.Style.Contains(fsUnderline));
    font.setStrikeOut(Font.Style.Contains(fsStrikeOut));
    if (Font.Pitch == fpFixed)
        font.setFixedPitch(true);
    return font;
}

QImage ToQImage(const TBitmap& Bitmap, bool Transparent) {
    if (Bitmap.Empty())
        return {};
    const int w = Bitmap.Width();
    const int h = Bitmap.Height();
    QImage image(w, h, Transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const TColor clear = Transparent ? ColorToRGB(Bitmap.TransparentColor()) : clNone;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = Bitmap.ScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Each source row holds 3 bytes per pixel in blue, green, red order. They are packed as r
        // | g<<8 | b<<16 so they can be compared with ColorToRGB of the transparent colour.
        for (int x = 0; x < w; ++x, src += 3) {
            const int b = src[0], g = src[1], r = src[2];
            const TColor here = static_cast<TColor>(r | (g << 8) | (b << 16));
            dst[x] = (Transparent && here == clear) ? qRgba(0, 0, 0, 0) : qRgb(r, g, b);
        }
    }
    return image;
}

QImage GlyphPart(const TBitmap& Bitmap, int Parts, int Part) {
    // Glyphs leave out their transparent colour (the bottom-left pixel unless set).
    const QImage whole = ToQImage(Bitmap, true);
    if (whole.isNull() || Parts <= 1)
        return whole;
    // Integer division drops any leftover columns: with width 33 and Parts 2, Part 1 starts at x
    // 16 and is 16 pixels wide.
    const int w = whole.width() / Parts;
    return whole.copy(w * Part, 0, w, whole.height());
}

} // namespace kv::qt
