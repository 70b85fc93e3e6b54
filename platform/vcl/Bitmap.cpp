/*
 * Implements TBitmap as an in-memory 24-bit image whose rows are stored top first as packed B, G,
 * R bytes. Pixels are read from and written to uncompressed 24-bit BMP streams and reached through
 * Pixel, SetPixel and ScanLine. Changes report through PixelsChanged, while whole-buffer
 * replacements also call PixelsReplaced, which lets Snapshot cache a shared copy again. Sizes are
 * checked per side and in total before allocation. A process-wide table guarded by a mutex maps
 * case-insensitive names to drawing factories; it starts with three check-box images.
 */
#include "platform/vcl/Graphics.h"

#include "platform/classes/Object.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <map>
#include <mutex>
#include <ostream>

namespace kv {

// Exposes Data as a property, read through Data and written through SetData.
KV_IMPLEMENT_CLASS(TBitmap, [](auto& c) { c.Property("Data", &TBitmap::Data, &TBitmap::SetData); });

namespace {

// 32767 per side and 2^28 pixels in total; at 3 bytes a pixel the largest buffer is 768 MiB.
constexpr int MaxDimension = 32767;
constexpr std::int64_t MaxPixels = std::int64_t{1} << 28;

// The BMP file header is 14 bytes and the classic info header 40. Longer info headers of up to
// 1024 bytes are accepted, and their extra bytes are ignored.
constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t MaxInfoHeaderSize = 1024;

[[noreturn]] void InvalidBitmap(const char* reason) {
    throw EInvalidGraphic(AnsiString("Bitmap image is not valid: ") + reason);
}

// Little-endian, as all BMP header fields are.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::size_t RowStride(int width) {
    // Rounds each row up to a multiple of 4 bytes, as BMP requires: width 5 needs 15 bytes, padded
    // to 16.
    return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

// Reads exactly `count` bytes; false when the stream ends first.
bool ReadExactly(std::istream& stream, std::uint8_t* into, std::size_t count) {
    stream.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(stream.gcount()) == count;
}

void CheckDimensions(std::int64_t width, std::int64_t height) {
    // The product is taken in 64 bits, so 32767 x 32767 cannot overflow before it is compared.
    if (width > MaxDimension || height > MaxDimension || width * height > MaxPixels)
        throw EInvalidGraphicOperation("Out of system resources");
}

// What the pixel loop needs from the headers: a positive height, the row order, and where pixel
// bytes start.
struct TBmpLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    std::uint32_t dataOffset = 0;
};

// Validates the two headers; `consumed` is the number of bytes read so far.
TBmpLayout ReadHeaders(std::istream& stream, std::size_t& consumed) {
    std::uint8_t file[FileHeaderSize];
    if (!ReadExactly(stream, file, FileHeaderSize))
        InvalidBitmap("truncated file header");
    if (file[0] != 'B' || file[1] != 'M')
        InvalidBitmap("no BM signature");
    // The info header's first four bytes give its own size, so they are read first to know how
    // much more to read.
    std::uint8_t sizeField[4];
    if (!ReadExactly(stream, sizeField, 4))
        InvalidBitmap("truncated info header");
    const std::uint32_t infoSize = ReadU32(sizeField);
    if (infoSize < InfoHeaderSize || infoSize > MaxInfoHeaderSize)
        InvalidBitmap("unsupported info header");
    std::vector<std::uint8_t> info(infoSize);
    // The size field is copied back in so offsets into info match the BMP layout.
    std::memcpy(info.data(), sizeField, 4);
    if (!ReadExactly(stream, info.data() + 4, infoSize - 4))
        InvalidBitmap("truncated info header");
    consumed = FileHeaderSize + infoSize;

    // Both fields are signed; a negative height marks rows stored top first.
    const auto width = static_cast<std::int32_t>(ReadU32(&info[4]));
    const auto height = static_cast<std::int32_t>(ReadU32(&info[8]));
    const std::uint16_t planes = ReadU16(&info[12]);
    const std::uint16_t bitCount = ReadU16(&info[14]);
    const std::uint32_t compression = ReadU32(&info[16]);
    if (planes != 1)
        InvalidBitmap("plane count is not 1");
    if (bitCount != 24)
        InvalidBitmap("not 24 bits per pixel");
    if (compression != 0)
        InvalidBitmap("compressed");
    // INT32_MIN is refused because negating it would overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        InvalidBitmap("bad dimensions");
    TBmpLayout layout;
    layout.width = width;
    layout.topDown = height < 0;
    layout.height = height < 0 ? -height : height;
    // Same limits as CheckDimensions, reported as an invalid file instead.
    if (layout.width > MaxDimension || layout.height > MaxDimension ||
        static_cast<std::int64_t>(layout.width) * layout.height > MaxPixels)
        InvalidBitmap("too large");
    // The pixel-data offset sits at byte 10. It may not point back into bytes already read, since
    // SkipTo only reads forward and offset - consumed would wrap around.
    layout.dataOffset = ReadU32(&file[10]);
    if (layout.dataOffset < consumed)
        InvalidBitmap("pixel data overlaps the headers");
    return layout;
}

// Skips by reading and discarding up to 256 bytes at a time, so it works on streams that cannot
// seek. A stream that ends early throws.
void SkipTo(std::istream& stream, std::size_t consumed, std::uint32_t offset) {
    std::uint8_t scratch[256];
    std::size_t left = offset - consumed;
    while (left > 0) {
        const std::size_t chunk = std::min(left, sizeof scratch);
        if (!ReadExactly(stream, scratch, chunk))
            InvalidBitmap("truncated before the pixel data");
        left -= chunk;
    }
}

// ---- Resources ------------------------------------------------------------------

AnsiString ResourceKey(std::string_view name) {
    AnsiString key(name);
    // Only ASCII a to z are uppercased, so lookups ignore ASCII case and compare all other bytes
    // exactly.
    for (char& ch : key)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return key;
}

// Check-box images: a 13 x 13 sunken frame with a white (grayed: silver) inside
// and, checked or grayed, a mark of 7 columns 3 pixels tall.
void DrawCheckBox(TBitmap& bitmap, bool checked, bool grayed) {
    constexpr int N = 13;
    bitmap.SetSize(N, N);
    const TColor inside = grayed ? clSilver : clWhite;
    // The outer ring is gray on the top and left edges and white on the bottom and right; the next
    // ring uses two fixed shades. The edge tests run in that order, so corner (0, 12) is gray.
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            TColor c = inside;
            if (x == 0 || y == 0)
                c = clGray;
            else if (x == N - 1 || y == N - 1)
                c = clWhite;
            else if (x == 1 || y == 1)
                c = 0x404040;
            else if (x == N - 2 || y == N - 2)
                c = 0xC8D0D4;
            bitmap.SetPixel(x, y, c);
        }
    if (!checked && !grayed)
        return;
    const TColor mark = grayed ? clGray : clBlack;
    // The mark's top row goes down from 5 to 7 over x 3 to 5, then up from 6 to 3 over x 6 to 9.
    // Each column is 3 pixels, so x = 5 covers y 7 to 9 and x = 9 covers y 3 to 5.
    for (int x = 3; x <= 9; ++x) {
        const int top = x <= 5 ? x + 2 : 12 - x;
        for (int y = top; y < top + 3; ++y)
            bitmap.SetPixel(x, y, mark);
    }
}

// Every access takes lock. Registering under a built-in name replaces that built-in image.
struct TResourceTable {
    std::mutex lock;
    std::map<AnsiString, TBitmapFactory> factories;

    TResourceTable() {
        factories["CHECKED"] = [](TBitmap& b) { DrawCheckBox(b, true, false); };
        factories["UNCHECKED"] = [](TBitmap& b) { DrawCheckBox(b, false, false); };
        factories["GRAYED"] = [](TBitmap& b) { DrawCheckBox(b, false, true); };
    }
};

TResourceTable& Resources() {
    // A function-local static is built once, on first use.
    static TResourceTable table;
    return table;
}

TBitmapFactory FindResourceFactory(std::string_view name) {
    TResourceTable& table = Resources();
    std::lock_guard guard(table.lock);
    auto it = table.factories.find(ResourceKey(name));
    if (it == table.factories.end())
        throw EResNotFound("Resource " + AnsiString(name) + " not found");
    // The factory is returned by value and called only after the lock is released, so a factory
    // that uses the table itself does not deadlock.
    return it->second;
}

} // namespace

// ---- TBitmapPixels --------------------------------------------------------------

TColor TBitmapPixels::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height)
        return -1;
    const std::uint8_t* p =
        &Bgr[(static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + x) * 3];
    // Bytes are stored B, G, R, while RGB takes red first.
    return RGB(p[2], p[1], p[0]);
}

// ---- TBitmap --------------------------------------------------------------------

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() = default;

// Both calls PixelsChanged and raises OnChange.
void TBitmap::Changed() {
    PixelsChanged();
    CallEvent(OnChange, this);
}

void TBitmap::PixelsReplaced() {
    // A new buffer has no scan-line pointers handed out into it, so Snapshot may cache again.
    scanLinesOut_ = false;
    PixelsChanged();
}

TBitmapSnapshot TBitmap::Snapshot() const {
    if (Empty())
        return nullptr;
    if (snapshot_)
        return snapshot_;
    auto pixels = std::make_shared<const TBitmapPixels>(TBitmapPixels{width_, height_, pixels_});
    // While a writable scan line is out, pixels can change without this object knowing, so the
    // copy is returned but not kept.
    if (!scanLinesOut_)
        snapshot_ = pixels;
    return pixels;
}

void TBitmap::Assign(TPersistent* Source) {
    // A null source empties the image but keeps the transparency settings.
    if (!Source) {
        width_ = height_ = 0;
        pixels_.clear();
        Changed();
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
        // Assigning to itself returns before copying, and OnChange does not fire.
        if (bitmap == this)
            return;
        width_ = bitmap->width_;
        height_ = bitmap->height_;
        pixels_ = bitmap->pixels_;
        transparent_ = bitmap->transparent_;
        transparentMode_ = bitmap->transparentMode_;
        transparentColor_ = bitmap->transparentColor_;
        Changed();
        return;
    }
    // Any other source type is left to TPersistent::Assign.
    TPersistent::Assign(Source);
}

void TBitmap::SetSize(int width, int height) {
    // Negative sizes clamp to 0. An unchanged size returns before any work or OnChange.
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == width_ && height == height_)
        return;
    CheckDimensions(width, height);
    // New area is filled with 0xFF bytes, which is white. The overlap is copied row by row because
    // the row length changes with width: 10 x 10 resized to 4 x 20 keeps a 4 x 10 block.
    std::vector<std::uint8_t> resized(static_cast<std::size_t>(width) * height * 3, 0xFF);
    const int keepW = std::min(width, width_);
    const int keepH = std::min(height, height_);
    for (int y = 0; y < keepH; ++y)
        std::memcpy(&resized[static_cast<std::size_t>(y) * width * 3], &pixels_[Offset(0, y)],
                    static_cast<std::size_t>(keepW) * 3);
    pixels_.swap(resized);
    PixelsReplaced();
    width_ = width;
    height_ = height;
    Changed();
}

TColor TBitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return -1;
    const std::uint8_t* p = &pixels_[Offset(x, y)];
    return RGB(p[2], p[1], p[0]);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    // Notifies PixelsChanged but does not raise OnChange.
    PixelsChanged();
    const TColor rgb = ColorToRGB(color);
    std::uint8_t* p = &pixels_[Offset(x, y)];
    p[0] = static_cast<std::uint8_t>(GetBValue(rgb));
    p[1] = static_cast<std::uint8_t>(GetGValue(rgb));
    p[2] = static_cast<std::uint8_t>(GetRValue(rgb));
}

std::uint8_t* TBitmap::ScanLine(int y) {
    // Reuses the const overload's bounds check, then sets scanLinesOut_, because writes through
    // the returned pointer are not seen by this object.
    std::uint8_t* line = const_cast<std::uint8_t*>(std::as_const(*this).ScanLine(y));
    scanLinesOut_ = true;
    PixelsChanged();
    return line;
}

const std::uint8_t* TBitmap::ScanLine(int y) const {
    // Unlike Pixel, an out-of-range row throws.
    if (y < 0 || y >= height_)
        throw EInvalidGraphicOperation("Scan line index out of range");
    return &pixels_[Offset(0, y)];
}

void TBitmap::SetTransparent(bool value) {
    if (value == transparent_)
        return;
    transparent_ = value;
    Changed();
}

TColor TBitmap::TransparentColor() const {
    if (transparentMode_ == tmFixed && transparentColor_ != clDefault)
        return transparentColor_;
    // Automatic mode, or a fixed colour still equal to clDefault, uses the bottom-left pixel; an
    // empty image gives clNone.
    return Empty() ? clNone : Pixel(0, height_ - 1);
}

void TBitmap::SetTransparentColor(TColor value) {
    if (value == transparentColor_)
        return;
    transparentColor_ = value;
    // clDefault selects automatic mode; any other colour fixes it.
    transparentMode_ = value == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode value) {
    if (value == transparentMode_)
        return;
    if (value == tmAuto)
        SetTransparentColor(clDefault);
    else
        SetTransparentColor(TransparentColor());
}

TCanvas* TBitmap::Canvas() {
    // The canvas is created on first request and then kept.
    if (!canvas_)
        canvas_ = New<TCanvas>(this);
    return canvas_.get();
}

void TBitmap::LoadFromStream(std::istream& stream) {
    // An empty stream clears the image instead of failing.
    if (stream.peek() == std::char_traits<char>::eof()) {
        Assign(nullptr);
        return;
    }
    std::size_t consumed = 0;
    const TBmpLayout layout = ReadHeaders(stream, consumed);
    SkipTo(stream, consumed, layout.dataOffset);

    const std::size_t stride = RowStride(layout.width);
    const std::size_t packed = static_cast<std::size_t>(layout.width) * 3;
    std::vector<std::uint8_t> row(stride);
    std::vector<std::uint8_t> pixels; // grows with what was read, never ahead of the input
    // The padding bytes at the end of each row are dropped.
    for (int i = 0; i < layout.height; ++i) {
        if (!ReadExactly(stream, row.data(), stride))
            InvalidBitmap("truncated pixel data");
        pixels.insert(pixels.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(packed));
    }
    // Bottom-up files are flipped in place by swapping rows from the outside in: with 5 rows, 0
    // swaps with 4 and 1 with 3, and row 2 stays.
    if (!layout.topDown)
        for (int top = 0, bottom = layout.height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * packed),
                             pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * packed),
                             pixels.begin() + static_cast<std::ptrdiff_t>(bottom * packed));
    // Members change only after the whole image is read, so a throw leaves the bitmap as it was.
    pixels_.swap(pixels);
    PixelsReplaced();
    width_ = layout.width;
    height_ = layout.height;
    Changed();
}

void TBitmap::SaveToStream(std::ostream& stream) const {
    // Nothing is written, which LoadFromStream reads back as an empty image.
    if (Empty())
        return;
    const std::size_t stride = RowStride(width_);
    const std::size_t imageSize = stride * static_cast<std::size_t>(height_);
    std::uint8_t header[FileHeaderSize + InfoHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    // File size is 54 header bytes plus the padded rows: a 5 x 2 image gives 54 + 16 x 2 = 86.
    PutU32(&header[2], static_cast<std::uint32_t>(sizeof header + imageSize));
    PutU32(&header[10], static_cast<std::uint32_t>(sizeof header));
    std::uint8_t* info = header + FileHeaderSize;
    PutU32(&info[0], InfoHeaderSize);
    PutU32(&info[4], static_cast<std::uint32_t>(width_));
    PutU32(&info[8], static_cast<std::uint32_t>(height_));
    PutU16(&info[12], 1);
    PutU16(&info[14], 24);
    // The compression field at info[16] stays 0.
    PutU32(&info[20], static_cast<std::uint32_t>(imageSize));
    stream.write(reinterpret_cast<const char*>(header), sizeof header);
    std::vector<char> row(stride, 0);
    // Rows go out bottom first with a positive height. Padding stays zero because only the packed
    // part of row is overwritten.
    for (int y = height_ - 1; y >= 0; --y) {
        std::memcpy(row.data(), &pixels_[Offset(0, y)], static_cast<std::size_t>(width_) * 3);
        stream.write(row.data(), static_cast<std::streamsize>(stride));
    }
    // The stream's error state persists across writes, so one check at the end covers every write.
    if (!stream)
        throw EStreamError("Stream write error");
}

void TBitmap::LoadFromFile(const AnsiString& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        throw EInOutError("Cannot open file " + fileName, errno);
    LoadFromStream(file);
}

void TBitmap::SaveToFile(const AnsiString& fileName) const {
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file)
        throw EInOutError("Cannot create file " + fileName, errno);
    SaveToStream(file);
}

void TBitmap::LoadFromResourceName(std::string_view name) {
    // An unknown name throws here, and the factory draws into a temporary, so a failure in either
    // leaves this bitmap unchanged. Only size and pixels are taken, not transparency settings.
    const TBitmapFactory factory = FindResourceFactory(name);
    TBitmap image;
    factory(image);
    width_ = image.width_;
    height_ = image.height_;
    pixels_.swap(image.pixels_);
    PixelsReplaced();
    Changed();
}

Owned<TBitmap> TBitmap::CreateMask(TColor color) const {
    auto mask = New<TBitmap>();
    mask->SetSize(width_, height_);
    // Both sides are compared as plain RGB: the colour through ColorToRGB, and Pixel from the
    // stored bytes.
    const auto rgb = static_cast<std::uint32_t>(ColorToRGB(color).Value);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            mask->SetPixel(
                x, y, static_cast<std::uint32_t>(Pixel(x, y).Value) == rgb ? clWhite : clBlack);
    return mask;
}

// ---- Resources ------------------------------------------------------------------

void RegisterBitmapResource(std::string_view name, TBitmapFactory factory) {
    TResourceTable& table = Resources();
    std::lock_guard guard(table.lock);
    // Names are uppercased as on lookup, so registering "checked" replaces the built-in CHECKED.
    table.factories[ResourceKey(name)] = std::move(factory);
}

void UnregisterBitmapResource(std::string_view name) {
    TResourceTable& table = Resources();
    std::lock_guard guard(table.lock);
    // Erasing a name that is not there does nothing.
    table.factories.erase(ResourceKey(name));
}

bool BitmapResourceExists(std::string_view name) {
    TResourceTable& table = Resources();
    std::lock_guard guard(table.lock);
    return table.factories.count(ResourceKey(name)) != 0;
}

Owned<TBitmap> LoadBitmapResource(std::string_view name) {
    auto bitmap = New<TBitmap>();
    // An unknown name throws from here, before the bitmap is returned.
    bitmap->LoadFromResourceName(name);
    return bitmap;
}

} // namespace kv
