#pragma once
// The edge between the model's values and Qt's: texts through the code-page
// service, colours, fonts and bitmaps.
#include "platform/vcl/Graphics.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <string_view>

namespace kv::qt {

// Code-page bytes to Qt's Unicode and back. A text is in the code page of the
// font it is drawn with (DisplayCodePage.h): pass ControlCodePage, MenuCodePage,
// TitleCodePage, ... The forms without a code page are for texts drawn in no
// font of the model (file names, file dialog filters): the user-interface code page.
QString ToQt(std::string_view Bytes, int CodePage);
AnsiString FromQt(const QString& Text, int CodePage);
QString ToQt(std::string_view Bytes);
AnsiString FromQt(const QString& Text);

// A colour (system colours resolved through the palette of ColorToRGB).
QColor ToQColor(TColor Color);

// The family that shows Chinese text when the font named lacks it.
const QString& CjkFallbackFamily();
// The font's face (with the Chinese fallback), pixel height and style.
QFont ToQFont(const TFontData& Font);
// A text drawn in Font: the symbol font "WingDings" shows the box with a check
// (0xFE), the empty box (0xA8) and the arrows up (0xE9) and down (0xEA) as the
// same symbols of a font that has them; any other font's text is bytes of the
// font's code page (FontCodePage).
QString ToQtText(const TFontData& Font, std::string_view Bytes);

// A copy of the bitmap's pixels (an empty image for an empty bitmap). With
// `Transparent`, the pixels of the bitmap's transparent colour become clear.
QImage ToQImage(const TBitmap& Bitmap, bool Transparent = false);
// The part `Part` (0-based) of `Parts` equal parts side by side (the halves of
// a glyph with an enabled and a disabled image).
QImage GlyphPart(const TBitmap& Bitmap, int Parts, int Part);

} // namespace kv::qt
