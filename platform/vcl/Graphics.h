#pragma once
// Headless graphics: colours, geometry, fonts, brushes, pens, 24-bit bitmaps and
// a canvas that draws into a bitmap's pixels (or nowhere) and can record every
// drawing call as a value, so that tests see what was drawn.
//
// Everything is deterministic: system colours come from a fixed palette and text
// is measured and drawn by the fixed metrics below.
//
// Font metrics (96 pixels per inch):
// - h = |Font.Height| (a Height of 0 counts as 11, the default font's).
// - A single-byte character is (h + 1) / 2 pixels wide; a character of more than
//   one byte (a double-byte character of the system code page, see CodePage.h) is
//   twice as wide. Bold adds 1 pixel per character.
// - TextHeight is h for any text.
// Text is drawn as one solid block per visible character in the font colour (the
// rows h/4 .. h-2 of the character cell, the cell's last column left blank), on
// the brush colour over the text extent unless the brush is bsClear; fsUnderline
// draws the cell's last row, fsStrikeOut its middle row.
//
// Pen styles other than psClear draw solid lines; brush styles other than bsClear
// fill solid.
#include "platform/classes/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Geometry.h"
#include "platform/vcl/IdentTypes.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace kv {

KV_EXCEPTION_CLASS(EInvalidGraphic, Exception);
KV_EXCEPTION_CLASS(EInvalidGraphicOperation, Exception);
KV_EXCEPTION_CLASS(EResNotFound, Exception);

// ---- Geometry (TPoint, TRect, Point, Rect, Bounds: Geometry.h) -----------------

struct TSize {
    int cx = 0;
    int cy = 0;
    friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

// The common part of a and b; an all-zero rectangle (and false) when they do not meet.
bool IntersectRect(TRect& dest, const TRect& a, const TRect& b);
constexpr TRect OffsetRect(const TRect& r, int dx, int dy) {
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}
constexpr TRect InflateRect(const TRect& r, int dx, int dy) {
    return {r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
}

// ---- Colours --------------------------------------------------------------------
// TColor, the colour constants and RGB() are in IdentTypes.h.

// A system colour as its RGB value from the fixed headless palette (clBtnFace
// 0xC8D0D4, clWindow white, clHighlight 0x6A240A, clBtnShadow and clGrayText gray...);
// any other colour unchanged.
TColor ColorToRGB(TColor color);
constexpr int GetRValue(TColor color) {
    return color & 0xFF;
}
constexpr int GetGValue(TColor color) {
    return (color >> 8) & 0xFF;
}
constexpr int GetBValue(TColor color) {
    return (color >> 16) & 0xFF;
}
// The identifier of a colour ("clBtnFace"), else "$00BBGGRR" (8 upper-case hex digits).
AnsiString ColorToString(TColor color);
// An identifier (without regard to case) or a number ("$00FF8000", decimal);
// EConvertError "'x' is not a valid integer value" otherwise.
TColor StringToColor(std::string_view text);
bool ColorToIdent(TColor color, AnsiString& ident);
bool IdentToColor(std::string_view ident, TColor& color);

// ---- Fonts, brushes and pens ----------------------------------------------------

KV_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut);
KV_SET(TFontStyles, TFontStyle);
KV_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed);
KV_ENUM(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
        bsDiagCross);
KV_ENUM(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame);
KV_ENUM(TPenMode, pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
        pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor);

// The values of a font (also what a recording keeps of it).
struct TFontData {
    AnsiString Name = "MS Sans Serif";
    int Height = -11;
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    TFontPitch Pitch = fpDefault;
    TFontStyles Style;

    // The point size at 96 pixels per inch: -MulDiv(Height, 72, 96).
    int Size() const;
    friend bool operator==(const TFontData&, const TFontData&) = default;
};

struct TBrushData {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    friend bool operator==(const TBrushData&, const TBrushData&) = default;
};

struct TPenData {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
    friend bool operator==(const TPenData&, const TPenData&) = default;
};

// Font height in pixels of a point size at 96 pixels per inch: -MulDiv(size, 96, 72)
// (MulDiv rounds halves away from zero).
int FontSizeToHeight(int size);
int FontHeightToSize(int height);

// Base of fonts, brushes and pens: OnChange runs once after every change of a
// value (setting the value it already has changes nothing).
class TGraphicsObject : public TPersistent {
    KV_CLASS(TGraphicsObject, TPersistent)
public:
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

// Published: Charset, Color, Height, Name, Pitch, Size, Style.
class TFont : public TGraphicsObject {
    KV_CLASS(TFont, TGraphicsObject)
public:
    TFont() = default;
    // From another font: all values, one OnChange when any differs.
    void Assign(TPersistent* Source) override;

    TFontCharset Charset() const { return data_.Charset; }
    void SetCharset(TFontCharset value);
    TColor Color() const { return data_.Color; }
    void SetColor(TColor value);
    int Height() const { return data_.Height; }
    void SetHeight(int value);
    const AnsiString& Name() const { return data_.Name; }
    // An empty name is ignored.
    void SetName(const AnsiString& value);
    TFontPitch Pitch() const { return data_.Pitch; }
    void SetPitch(TFontPitch value);
    int Size() const { return data_.Size(); }
    // Sets Height to FontSizeToHeight(value).
    void SetSize(int value);
    TFontStyles Style() const { return data_.Style; }
    void SetStyle(TFontStyles value);
    static constexpr int PixelsPerInch() { return 96; }

    const TFontData& Data() const { return data_; }
    void SetData(const TFontData& value);

private:
    TFontData data_;
};

// Published: Color (default clWhite), Style (default bsSolid).
class TBrush : public TGraphicsObject {
    KV_CLASS(TBrush, TGraphicsObject)
public:
    TBrush() = default;
    void Assign(TPersistent* Source) override;

    TColor Color() const { return data_.Color; }
    void SetColor(TColor value);
    TBrushStyle Style() const { return data_.Style; }
    void SetStyle(TBrushStyle value);
    const TBrushData& Data() const { return data_; }
    void SetData(const TBrushData& value);

private:
    TBrushData data_;
};

// Published: Color (default clBlack), Mode (pmCopy), Style (psSolid), Width (1).
class TPen : public TGraphicsObject {
    KV_CLASS(TPen, TGraphicsObject)
public:
    TPen() = default;
    void Assign(TPersistent* Source) override;

    TColor Color() const { return data_.Color; }
    void SetColor(TColor value);
    TPenMode Mode() const { return data_.Mode; }
    void SetMode(TPenMode value);
    TPenStyle Style() const { return data_.Style; }
    void SetStyle(TPenStyle value);
    int Width() const { return data_.Width; }
    // Values below 1 count as 1.
    void SetWidth(int value);
    const TPenData& Data() const { return data_; }
    void SetData(const TPenData& value);

private:
    TPenData data_;
};

// ---- Raster operations ----------------------------------------------------------

// Ternary raster operations (bits 16..23 index the truth table over pattern P,
// source S and destination D: bit (P<<2 | S<<1 | D) is the result).
constexpr std::uint32_t cmBlackness = 0x00000042;
constexpr std::uint32_t cmDstInvert = 0x00550009;
constexpr std::uint32_t cmMergeCopy = 0x00C000CA;
constexpr std::uint32_t cmMergePaint = 0x00BB0226;
constexpr std::uint32_t cmNotSrcCopy = 0x00330008;
constexpr std::uint32_t cmNotSrcErase = 0x001100A6;
constexpr std::uint32_t cmPatCopy = 0x00F00021;
constexpr std::uint32_t cmPatInvert = 0x005A0049;
constexpr std::uint32_t cmPatPaint = 0x00FB0A09;
constexpr std::uint32_t cmSrcAnd = 0x008800C6;
constexpr std::uint32_t cmSrcCopy = 0x00CC0020;
constexpr std::uint32_t cmSrcErase = 0x00440328;
constexpr std::uint32_t cmSrcInvert = 0x00660046;
constexpr std::uint32_t cmSrcPaint = 0x00EE0086;
constexpr std::uint32_t cmWhiteness = 0x00FF0062;
// D ^ (S & (P ^ D)): the pattern where the source is 1, the destination where it is 0.
constexpr std::uint32_t ROP_DSPDxax = 0x00E20746;
using TCopyMode = std::uint32_t;

// Applies raster operation `rop` to 24-bit RGB values, bit by bit.
std::uint32_t ApplyRasterOp(std::uint32_t rop, std::uint32_t pattern, std::uint32_t source,
                            std::uint32_t dest);

// ---- Bitmaps --------------------------------------------------------------------

class TCanvas;

// A bitmap's pixels at one moment, never changed afterwards: what a recording
// keeps of the image a drawing call copied.
struct TBitmapPixels {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Bgr; // blue, green, red per pixel, top row first, no row padding

    // The pixel as 0x00BBGGRR; -1 outside.
    TColor Pixel(int x, int y) const;
};
using TBitmapSnapshot = std::shared_ptr<const TBitmapPixels>;

KV_ENUM(TTransparentMode, tmAuto, tmFixed);

// A bitmap of 24-bit pixels (0x00BBGGRR values, top row first).
//
// Transparency: when Transparent, Draw and StretchDraw leave out the pixels of
// TransparentColor. In tmAuto that is the bottom-left pixel (clNone for an empty
// bitmap); setting TransparentColor switches to tmFixed, and clDefault back to tmAuto.
//
// Storage: the 24-bit BMP format (BITMAPINFOHEADER, uncompressed; headers of a
// later version are read as well). Malformed or other input raises EInvalidGraphic
// "Bitmap image is not valid" with the reason; an empty bitmap saves as nothing and
// an empty input loads as an empty bitmap.
//
// OnChange runs after SetSize, Assign, loading, transparency changes and every
// drawing call of its canvas; Pixel writes through SetPixel and ScanLine do not
// notify.
//
// Snapshot() hands out the pixels as an immutable shared copy, made once and
// shared until the pixels change. Handing out a writable scan line stops the
// sharing (writes through it cannot be seen) until the size changes or an image
// is loaded: every snapshot is then a copy of its own.
class TBitmap : public TPersistent {
    KV_CLASS(TBitmap, TPersistent)
public:
    TBitmap();
    ~TBitmap() override;

    // From another bitmap: a copy of pixels and transparency settings; null empties.
    void Assign(TPersistent* Source) override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int value) { SetSize(value, height_); }
    void SetHeight(int value) { SetSize(width_, value); }
    // Keeps the pixels that remain inside; new pixels are white. Negative sizes
    // count as 0; EInvalidGraphicOperation "Out of system resources" past 32767 or
    // 2^28 pixels.
    void SetSize(int width, int height);
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // The pixel as 0x00BBGGRR; -1 outside the bitmap.
    TColor Pixel(int x, int y) const;
    // Sets ColorToRGB(color); nothing outside the bitmap.
    void SetPixel(int x, int y, TColor color);
    // Row `y` (0 = top): Width triples of blue, green, red bytes.
    // EInvalidGraphicOperation "Scan line index out of range" outside 0..Height-1.
    std::uint8_t* ScanLine(int y);
    const std::uint8_t* ScanLine(int y) const;
    // The pixels as they are now; null for an empty bitmap.
    TBitmapSnapshot Snapshot() const;

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    TColor TransparentColor() const;
    void SetTransparentColor(TColor value);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode value);

    // The canvas drawing into this bitmap (made on first use, owned by the bitmap).
    TCanvas* Canvas();

    // Loading replaces the image and keeps the transparency settings; on an error
    // the bitmap is left as it was.
    void LoadFromStream(std::istream& stream);
    void SaveToStream(std::ostream& stream) const;
    // EInOutError "Cannot open file X" / "Cannot create file X" (with errno) when the file fails.
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;
    // Replaces the image by the named bitmap resource (see RegisterBitmapResource).
    void LoadFromResourceName(std::string_view name);

    // The image as descriptions keep it (published "Data", so "Glyph.Data = {...}"
    // loads a glyph): the byte size of the BMP file (4 bytes, little-endian), then
    // the file. Setting also takes a BMP file without the size; empty data empties
    // the bitmap.
    AnsiString Data() const;
    void SetData(const AnsiString& Value);

    // A black and white bitmap of the same size: white (every bit set) where the
    // pixel equals ColorToRGB(color), black elsewhere. Copied onto a colour
    // canvas it acts as a one-bit mask whose set pixels are those of `color`.
    Owned<TBitmap> CreateMask(TColor color) const;

    TNotifyEvent OnChange;

private:
    friend class TCanvas;
    void Changed();
    // Every change of the pixels (or of how they are shown) ends the shared snapshot.
    void PixelsChanged() { snapshot_.reset(); }
    // A new pixel buffer: scan lines handed out before do not reach it.
    void PixelsReplaced();
    std::size_t Offset(int x, int y) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(x)) *
               3;
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_; // BGR triples, top row first, no row padding
    bool transparent_ = false;
    TTransparentMode transparentMode_ = tmAuto;
    TColor transparentColor_ = clDefault;
    Owned<TCanvas> canvas_;
    mutable TBitmapSnapshot snapshot_;
    bool scanLinesOut_ = false; // a writable scan line was handed out
};

// ---- Pictures -------------------------------------------------------------------

// The image of an image control: a bitmap, made on first use of Bitmap().
// Published "Data" keeps it in descriptions as the graphic's class name (one
// length byte, then the name, "TBitmap") followed by the bitmap's Data; setting
// also takes a bare BMP file. OnChange runs after every change of the image.
class TPicture : public TPersistent {
    KV_CLASS(TPicture, TPersistent)
public:
    TPicture();
    ~TPicture() override;

    // The bitmap (created empty when there is none).
    TBitmap* Bitmap();
    void SetBitmap(TBitmap* Value);
    // The bitmap when there is one, else null.
    TBitmap* Graphic() const { return bitmap_.get(); }
    // 0 without an image.
    int Width() const;
    int Height() const;
    // From another picture or a bitmap; null empties.
    void Assign(TPersistent* Source) override;
    void LoadFromFile(const AnsiString& FileName);
    void SaveToFile(const AnsiString& FileName) const;

    AnsiString Data() const;
    // EInvalidGraphic "Unknown picture format: X" for a class name other than TBitmap.
    void SetData(const AnsiString& Value);

    TNotifyEvent OnChange;

private:
    void BitmapChanged(TObject* Sender);
    void Changed();
    Owned<TBitmap> bitmap_;
};

// ---- Named bitmap resources -----------------------------------------------------
// The program's bitmaps by name (compared without regard to case). "CHECKED",
// "UNCHECKED" and "GRAYED" are built in: 13 x 13 check-box images (a sunken
// frame, white inside; GRAYED silver inside with a gray mark).

// Fills the bitmap it is given with the image.
using TBitmapFactory = std::function<void(TBitmap& bitmap)>;

// Registers (or replaces) a resource.
void RegisterBitmapResource(std::string_view name, TBitmapFactory factory);
void UnregisterBitmapResource(std::string_view name);
bool BitmapResourceExists(std::string_view name);
// A new bitmap with the resource's image; EResNotFound "Resource X not found".
Owned<TBitmap> LoadBitmapResource(std::string_view name);

// ---- Recording ------------------------------------------------------------------

enum class TCanvasOpKind {
    FillRect,
    FrameRect,
    Rectangle,
    Line,     // LineTo: Points = {from, to}
    Polyline, // Points = the vertices
    Ellipse,
    TextOut,  // Points = {origin}
    TextRect, // Rect = the clip rectangle, Points = {origin}
    DrawText, // Rect = the rectangle given, Flags, Points = the origin of each line
    FocusRect,
    // Copies of pixels: Image = the source's pixels at the time, SourceRect the
    // part of them copied, Rect where it went.
    Draw, // SourceRect = the bitmap's bounds; Flags = CopyMode unless transparent (0)
    StretchDraw,
    CopyRect,  // Flags = CopyMode
    BrushCopy, // Color = the colour replaced by the brush
    BitBlt,    // Flags = the raster operation
    SetPixel,  // Points = {pixel}, Color
};

// One drawing call with the canvas's state at the time.
struct TCanvasOp {
    TCanvasOpKind Kind = TCanvasOpKind::FillRect;
    TRect Rect;
    std::vector<TPoint> Points;
    AnsiString Text;
    std::uint32_t Flags = 0;
    TRect SourceRect;
    TColor Color = clNone; // SetPixel, BrushCopy; Draw/StretchDraw: the transparent
                           // colour when the bitmap is transparent, else clNone
    // Copies of pixels: the source bitmap's pixels when the call was made (shared
    // by every call that copied the same unchanged bitmap); null when the source
    // has no pixels (an empty bitmap, a canvas without a bitmap).
    TBitmapSnapshot Image;
    TPenData Pen;
    TBrushData Brush;
    TFontData Font;
};

struct TCanvasRecording {
    std::vector<TCanvasOp> Ops;

    // The operations of one kind, in order.
    std::vector<const TCanvasOp*> OfKind(TCanvasOpKind kind) const;
    // The texts of TextOut, TextRect and DrawText, in order.
    std::vector<AnsiString> Texts() const;
};

// Records the drawing calls of a canvas while it lives (see TCanvas::StartRecording).
// An inner recorder takes over until it ends. Must not outlive the canvas.
class [[nodiscard]] TCanvasRecorder {
public:
    explicit TCanvasRecorder(TCanvas& canvas);
    ~TCanvasRecorder();
    TCanvasRecorder(const TCanvasRecorder&) = delete;
    TCanvasRecorder& operator=(const TCanvasRecorder&) = delete;

    const TCanvasRecording& Recording() const { return recording_; }
    const std::vector<TCanvasOp>& Ops() const { return recording_.Ops; }
    void Clear() { recording_.Ops.clear(); }

private:
    TCanvas& canvas_;
    TCanvasRecording* previous_;
    TCanvasRecording recording_;
};

// ---- Canvas ---------------------------------------------------------------------

// DrawText flags.
constexpr unsigned DT_TOP = 0x0;
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;

// A drawing surface: the pixels of a bitmap (TBitmap::Canvas) or none at all (a
// default-constructed canvas, e.g. of a headless control), which still measures
// text, keeps its state and records. Every drawing call is clipped to ClipRect.
//
// Coordinates follow the toolkit: rectangles exclude Right and Bottom; LineTo
// leaves out the end point; Rectangle and Ellipse fill with the brush and outline
// with the pen inside their rectangle.
class TCanvas : public TPersistent {
    KV_CLASS(TCanvas, TPersistent)
public:
    // A canvas without pixels.
    TCanvas();
    // A canvas drawing into `target` (which must outlive it).
    explicit TCanvas(TBitmap* target);
    ~TCanvas() override;

    TFont* Font() const { return font_.get(); }
    TBrush* Brush() const { return brush_.get(); }
    TPen* Pen() const { return pen_.get(); }
    // Assign the values of another object.
    void SetFont(TFont* value) { font_->Assign(value); }
    void SetBrush(TBrush* value) { brush_->Assign(value); }
    void SetPen(TPen* value) { pen_->Assign(value); }

    TPoint PenPos() const { return penPos_; }
    void SetPenPos(TPoint value) { penPos_ = value; }
    TCopyMode CopyMode() const { return copyMode_; }
    void SetCopyMode(TCopyMode value) { copyMode_ = value; }
    // The area drawing reaches: the bitmap's bounds, narrowed by SetClipRect; for a
    // canvas without pixels the rectangle set (empty until set).
    TRect ClipRect() const;
    void SetClipRect(const TRect& rect);
    // Back to the whole bitmap (no clip rectangle of its own).
    void ResetClipRect();
    // A number unique to this canvas, never 0.
    std::uintptr_t Handle() const { return handle_; }
    // The bitmap drawn into, or null.
    TBitmap* Target() const { return target_; }

    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    // Draws a dotted frame by inverting every other pixel (a second call erases it).
    void FocusRect(const TRect& rect);
    void MoveTo(int x, int y) { penPos_ = {x, y}; }
    void LineTo(int x, int y);
    void Polyline(std::span<const TPoint> points);

    TColor Pixels(int x, int y) const;
    void SetPixels(int x, int y, TColor color);

    // Text at (x, y), the pen position moving to its right end.
    void TextOut(int x, int y, std::string_view text);
    // Fills `rect` with the brush (unless bsClear) and draws the text at (x, y)
    // clipped to `rect`.
    void TextRect(const TRect& rect, int x, int y, std::string_view text);
    // Draws formatted text in `rect`; returns the height of the text. Lines break at
    // CR LF, LF or CR unless DT_SINGLELINE; DT_WORDBREAK also breaks at blanks where
    // a line would pass the right edge. "&x" underlines x and "&&" is "&" unless
    // DT_NOPREFIX. DT_VCENTER and DT_BOTTOM apply to DT_SINGLELINE. DT_CALCRECT
    // draws nothing and sets rect's Right and Bottom to fit the text.
    int DrawText(std::string_view text, TRect& rect, unsigned flags);
    int TextWidth(std::string_view text) const;
    int TextHeight(std::string_view text) const;
    TSize TextExtent(std::string_view text) const;

    // The bitmap with its top-left corner at (x, y): by CopyMode, or leaving out the
    // transparent colour when the bitmap is Transparent.
    void Draw(int x, int y, const TBitmap* bitmap);
    // The same, scaled to `rect` (nearest pixel).
    void StretchDraw(const TRect& rect, const TBitmap* bitmap);
    // `source`'s area `sourceRect` onto `dest` (scaled when sizes differ), by CopyMode.
    void CopyRect(const TRect& dest, const TCanvas* source, const TRect& sourceRect);
    // `bitmap`'s area `sourceRect` onto `dest`, its pixels of `color` replaced by
    // the brush colour (left out with a bsClear brush): how a part of a glyph is
    // drawn with its transparent colour.
    void BrushCopy(const TRect& dest, const TBitmap* bitmap, const TRect& sourceRect, TColor color);
    // `source`'s w x h pixels from (sx, sy) onto (x, y) by the ternary raster
    // operation `rop`, the pattern being the brush colour. A mask from
    // TBitmap::CreateMask copied with ROP_DSPDxax paints the brush colour where the
    // mask is set and keeps the destination elsewhere.
    void BitBlt(int x, int y, int w, int h, const TBitmap* source, int sx, int sy,
                std::uint32_t rop);

    // Records the drawing calls until the recorder ends (see TCanvasRecorder).
    TCanvasRecorder StartRecording() { return TCanvasRecorder(*this); }
    bool Recording() const { return recording_ != nullptr; }

private:
    friend class TCanvasRecorder;
    struct TextLine;
    bool HasPixels() const { return target_ != nullptr && !target_->Empty(); }
    // The new entry of the active recording, or null when not recording.
    TCanvasOp* Record(TCanvasOpKind kind, const TRect& rect);
    void Changed();
    // Pixel access of the target; (x, y) must lie inside it.
    std::uint32_t GetRgb(int x, int y) const;
    void PutRgb(int x, int y, std::uint32_t rgb);
    void Plot(int x, int y, std::uint32_t rgb, const TRect& clip);
    void Fill(const TRect& rect, std::uint32_t rgb, const TRect& clip);
    void PenDot(int x, int y, const TRect& clip);
    void PlotPen(int x, int y, const TRect& clip);
    void DrawLine(TPoint from, TPoint to, const TRect& clip);
    int LineHeight() const;
    int CharWidth(bool doubleByte) const;
    template <class F> static void ForEachChar(std::string_view text, bool prefixes, F&& visit);
    int MeasureText(std::string_view text, bool prefixes) const;
    void DrawTextRun(int x, int y, std::string_view text, const TRect& clip, bool prefixes);
    std::vector<TextLine> SplitLines(std::string_view text, unsigned flags, int maxWidth) const;
    void StretchDrawAs(TCanvasOpKind kind, const TRect& rect, const TBitmap& bitmap);
    void CopyPixels(const TRect& dest, const TBitmap& source, const TRect& sourceRect,
                    std::uint32_t rop, const TColor* skip, const TColor* replace);

    TBitmap* target_ = nullptr;
    Owned<TFont> font_;
    Owned<TBrush> brush_;
    Owned<TPen> pen_;
    TPoint penPos_;
    TCopyMode copyMode_ = cmSrcCopy;
    bool hasClip_ = false;
    TRect clip_;
    std::uintptr_t handle_;
    TCanvasRecording* recording_ = nullptr;
};

} // namespace kv
