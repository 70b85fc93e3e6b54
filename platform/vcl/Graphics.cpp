/*
 * Implements the headless graphics helpers: rectangle intersection, colour conversions between
 * system colours, identifiers and hex text, bit-by-bit raster operations, and the font, brush and
 * pen objects. Each setter of a font, brush or pen goes through Update, which stores the value
 * only when it differs and reports whether it did. Changed, which raises OnChange, is called only
 * then. Assign copies all values of a matching object through one SetData call, so several
 * differing values still give a single OnChange. Point sizes and pixel heights convert through a
 * rounding MulDiv at the fixed 96 pixels per inch.
 */
#include "platform/vcl/Graphics.h"

#include "platform/rtl/NumConv.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kv {

KV_IMPLEMENT_CLASS(TGraphicsObject);

// Publishes the seven font values by name; Size and Height both read and write the same stored
// Height.
KV_IMPLEMENT_CLASS(TFont, [](auto& c) {
    c.Property("Charset", &TFont::Charset, &TFont::SetCharset);
    c.Property("Color", &TFont::Color, &TFont::SetColor);
    c.Property("Height", &TFont::Height, &TFont::SetHeight);
    c.Property("Name", &TFont::Name, &TFont::SetName);
    c.Property("Pitch", &TFont::Pitch, &TFont::SetPitch);
    c.Property("Size", &TFont::Size, &TFont::SetSize);
    c.Property("Style", &TFont::Style, &TFont::SetStyle);
});

KV_IMPLEMENT_CLASS(TBrush, [](auto& c) {
    c.Property("Color", &TBrush::Color, &TBrush::SetColor);
    c.Property("Style", &TBrush::Style, &TBrush::SetStyle);
});

KV_IMPLEMENT_CLASS(TPen, [](auto& c) {
    c.Property("Color", &TPen::Color, &TPen::SetColor);
    c.Property("Mode", &TPen::Mode, &TPen::SetMode);
    c.Property("Style", &TPen::Style, &TPen::SetStyle);
    c.Property("Width", &TPen::Width, &TPen::SetWidth);
});

// ---- Geometry -------------------------------------------------------------------

bool IntersectRect(TRect& dest, const TRect& a, const TRect& b) {
    // The overlap takes the larger starts and the smaller ends. For example, (0,0,10,10) and
    // (5,5,20,20) give (5,5,10,10), and rectangles that only touch give an empty result.
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    if (r.IsEmpty()) {
        dest = TRect{};
        return false;
    }
    dest = r;
    return true;
}

// ---- Colours --------------------------------------------------------------------

namespace {

// The headless system palette, by system colour index.
constexpr std::array<std::int32_t, 31> SystemPalette = {
    0xC8D0D4, // clScrollBar
    0xA56E3A, // clBackground
    0x6A240A, // clActiveCaption
    0x808080, // clInactiveCaption
    0xC8D0D4, // clMenu
    0xFFFFFF, // clWindow
    0x000000, // clWindowFrame
    0x000000, // clMenuText
    0x000000, // clWindowText
    0xFFFFFF, // clCaptionText
    0xC8D0D4, // clActiveBorder
    0xC8D0D4, // clInactiveBorder
    0x808080, // clAppWorkSpace
    0x6A240A, // clHighlight
    0xFFFFFF, // clHighlightText
    0xC8D0D4, // clBtnFace
    0x808080, // clBtnShadow
    0x808080, // clGrayText
    0x000000, // clBtnText
    0xC8D0D4, // clInactiveCaptionText
    0xFFFFFF, // clBtnHighlight
    0x404040, // cl3DDkShadow
    0xC8D0D4, // cl3DLight
    0x000000, // clInfoText
    0xE1FFFF, // clInfoBk
    0xB5B5B5, // (unnamed)
    0x800000, // clHotLight
    0xF0CAA6, // clGradientActiveCaption
    0xC0C0C0, // clGradientInactiveCaption
    0x6A240A, // clMenuHighlight
    0xC8D0D4, // clMenuBar
};

} // namespace

TColor ColorToRGB(TColor color) {
    // Non-negative values are plain RGB colours and come back unchanged; negative ones are system
    // colours picked out by their low byte.
    if (color >= 0)
        return color;
    const auto index = static_cast<std::uint32_t>(color.Value) & 0xFFu;
    // An index past the palette's end gives 0.
    return index < SystemPalette.size() ? SystemPalette[index] : 0;
}

bool ColorToIdent(TColor color, AnsiString& ident) {
    return IntToIdent(TypeInfo<TColor>(), color, ident);
}

bool IdentToColor(std::string_view ident, TColor& color) {
    std::int64_t value = 0;
    if (!IdentToInt(TypeInfo<TColor>(), ident, value))
        return false;
    color = static_cast<std::int32_t>(value);
    return true;
}

AnsiString ColorToString(TColor color) {
    AnsiString ident;
    if (ColorToIdent(color, ident))
        return ident;
    static constexpr char Digits[] = "0123456789ABCDEF";
    // For a colour without an identifier, the text starts as "$" and eight zeros. The loop writes
    // the lowest nibble into the last digit and moves left, stopping before the "$". For example,
    // 0x00FF8000 gives "$00FF8000", and every value shows all eight digits.
    AnsiString text = "$00000000";
    auto bits = static_cast<std::uint32_t>(color.Value);
    for (std::size_t i = text.size() - 1; i > 0; --i, bits >>= 4)
        text[i] = Digits[bits & 0xF];
    return text;
}

TColor StringToColor(std::string_view text) {
    TColor color;
    if (IdentToColor(text, color))
        return color;
    // Text that is not a colour identifier goes to StrToInt, which raises its conversion error
    // when the text is not a number either.
    return StrToInt(AnsiString(text));
}

// ---- Raster operations ----------------------------------------------------------

std::uint32_t ApplyRasterOp(std::uint32_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    // Bits 16..23 of the operation hold the truth table, whose bit index is P<<2 | S<<1 | D.
    const std::uint32_t table = (rop >> 16) & 0xFF;
    std::uint32_t result = 0;
    for (std::uint32_t index = 0; index < 8; ++index) {
        if ((table & (1u << index)) == 0)
            continue;
        // For each set table entry, the masks pick the bit positions where p, s and d have exactly
        // that combination, complementing each input whose index bit is 0, and OR-ing them builds
        // the result. For example, a table of 0xF0 sets indices 4..7, the ones with P = 1, whose
        // masks together cover every position of p, so the result is p.
        const std::uint32_t mp = (index & 4) ? p : ~p;
        const std::uint32_t ms = (index & 2) ? s : ~s;
        const std::uint32_t md = (index & 1) ? d : ~d;
        result |= mp & ms & md;
    }
    // The upper byte is cleared because the complements set it.
    return result & 0xFFFFFF;
}

// ---- Fonts, brushes, pens -------------------------------------------------------

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so a * b cannot overflow.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    // Adding half the divisor before dividing rounds the magnitude to the nearest value, halves
    // up. For example, 8 * 96 = 768 over 72 gives (1536 + 72) / 144 = 11. The sign is put back
    // afterwards, negative when exactly one of the product and c is negative.
    const std::int64_t magnitude = (std::llabs(product) * 2 + std::llabs(c)) / (2 * std::llabs(c));
    return static_cast<int>(((product < 0) != (c < 0)) ? -magnitude : magnitude);
}

template <class T> bool Update(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

int FontSizeToHeight(int size) {
    // Pixel heights for a point size are negative. For example, FontSizeToHeight(8) gives -11, and
    // FontHeightToSize(-11) gives 8 back.
    return -MulDiv(size, TFont::PixelsPerInch(), 72);
}

int FontHeightToSize(int height) {
    return -MulDiv(height, 72, TFont::PixelsPerInch());
}

int TFontData::Size() const {
    return FontHeightToSize(Height);
}

void TGraphicsObject::Changed() {
    CallEvent(OnChange, this);
}

void TFont::Assign(TPersistent* Source) {
    // A font source is copied whole; any other source goes to the base class.
    if (auto* font = ClassCast<TFont>(Source)) {
        SetData(font->data_);
        return;
    }
    TGraphicsObject::Assign(Source);
}

void TFont::SetData(const TFontData& value) {
    if (Update(data_, value))
        Changed();
}

void TFont::SetCharset(TFontCharset value) {
    if (Update(data_.Charset, value))
        Changed();
}

void TFont::SetColor(TColor value) {
    if (Update(data_.Color, value))
        Changed();
}

void TFont::SetHeight(int value) {
    if (Update(data_.Height, value))
        Changed();
}

void TFont::SetName(const AnsiString& value) {
    // An empty name is dropped before the comparison, so it never changes the font or raises
    // OnChange.
    if (!value.empty() && Update(data_.Name, value))
        Changed();
}

void TFont::SetPitch(TFontPitch value) {
    if (Update(data_.Pitch, value))
        Changed();
}

void TFont::SetSize(int value) {
    // The size goes through SetHeight, so a size that maps to the current height raises no
    // OnChange.
    SetHeight(FontSizeToHeight(value));
}

void TFont::SetStyle(TFontStyles value) {
    if (Update(data_.Style, value))
        Changed();
}

void TBrush::Assign(TPersistent* Source) {
    if (auto* brush = ClassCast<TBrush>(Source)) {
        SetData(brush->data_);
        return;
    }
    TGraphicsObject::Assign(Source);
}

void TBrush::SetData(const TBrushData& value) {
    if (Update(data_, value))
        Changed();
}

void TBrush::SetColor(TColor value) {
    if (Update(data_.Color, value))
        Changed();
}

void TBrush::SetStyle(TBrushStyle value) {
    if (Update(data_.Style, value))
        Changed();
}

void TPen::Assign(TPersistent* Source) {
    if (auto* pen = ClassCast<TPen>(Source)) {
        SetData(pen->data_);
        return;
    }
    TGraphicsObject::Assign(Source);
}

void TPen::SetData(const TPenData& value) {
    TPenData checked = value;
    // The width is clamped to at least 1 before comparing, so data with width 0 matches a pen of
    // width 1 and raises no OnChange.
    checked.Width = std::max(1, checked.Width);
    if (Update(data_, checked))
        Changed();
}

void TPen::SetColor(TColor value) {
    if (Update(data_.Color, value))
        Changed();
}

void TPen::SetMode(TPenMode value) {
    if (Update(data_.Mode, value))
        Changed();
}

void TPen::SetStyle(TPenStyle value) {
    if (Update(data_.Style, value))
        Changed();
}

void TPen::SetWidth(int value) {
    // This uses the same clamp as SetData, so SetWidth(0) on a pen of width 1 changes nothing.
    if (Update(data_.Width, std::max(1, value)))
        Changed();
}

} // namespace kv
