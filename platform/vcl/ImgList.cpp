/*
 * Keeps each image as Width x Height pixels plus a mask of transparent pixels. Each add, insert or
 * replace goes through Split, which cuts a bitmap into Width-wide strips and works out their masks
 * from a mask bitmap or a key colour. InsertImages then splices the strips into images_ and fires
 * Change. Draw builds a fresh bitmap with Compose, applying the mask, BkColor, the blend for the
 * drawing style and the disabled look, and hands it to the canvas in one call. The setters fire
 * OnChange only when a value really changes, and a change of size removes every image.
 */
#include "platform/vcl/ImgList.h"

#include <algorithm>
#include <unordered_set>

namespace kv {

// Getter and setter pairs for the published properties. OnChange is registered as the event field
// itself.
KV_IMPLEMENT_CLASS(TCustomImageList, [](auto& c) {
    c.Property("AllocBy", &TCustomImageList::AllocBy, &TCustomImageList::SetAllocBy);
    c.Property("BkColor", &TCustomImageList::BkColor, &TCustomImageList::SetBkColor);
    c.Property("BlendColor", &TCustomImageList::BlendColor, &TCustomImageList::SetBlendColor);
    c.Property("DrawingStyle", &TCustomImageList::DrawingStyle, &TCustomImageList::SetDrawingStyle);
    c.Property("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight);
    c.Property("ImageType", &TCustomImageList::ImageType, &TCustomImageList::SetImageType);
    c.Property("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked);
    c.Property("ShareImages", &TCustomImageList::ShareImages, &TCustomImageList::SetShareImages);
    c.Property("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth);
    c.Property("OnChange", &TCustomImageList::OnChange);
});
KV_IMPLEMENT_CLASS(TImageList);

namespace {

std::uint32_t Rgb(TColor color) {
    return static_cast<std::uint32_t>(ColorToRGB(color).Value) & 0xFFFFFF;
}

// a * (1 - part) + b * part per channel, part in quarters.
TColor Blend(TColor a, TColor b, int quarters) {
    // Integer division truncates. Blending pure red 0x0000FF with pure blue 0xFF0000 at 2 quarters
    // gives red (255*2 + 0*2)/4 = 127 and blue 127, so the result is 0x7F007F.
    const std::uint32_t x = Rgb(a), y = Rgb(b);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>((x >> shift) & 0xFF);
        const int cb = static_cast<int>((y >> shift) & 0xFF);
        out |= static_cast<std::uint32_t>((ca * (4 - quarters) + cb * quarters) / 4) << shift;
    }
    return static_cast<std::int32_t>(out);
}

// A colour none of the used ones: the key colour of a composed transparent bitmap.
TColor UnusedColor(const std::unordered_set<std::uint32_t>& used) {
    // Steps by 0x010203 and wraps to 24 bits. If 0xFF00FF is taken, the next try is 0x1000302 &
    // 0xFFFFFF = 0x000302.
    std::uint32_t candidate = 0xFF00FF;
    while (used.count(candidate))
        candidate = (candidate + 0x010203) & 0xFFFFFF;
    return static_cast<std::int32_t>(candidate);
}

} // namespace

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::Change() {
    CallEvent(OnChange, this);
}

// Clamping comes first, so SetSize(0, 20) gives 1 x 20. An unchanged size returns without Change.
// Otherwise the images are dropped, because each pixel vector is sized to the old Width x Height.
void TCustomImageList::SetSize(int AWidth, int AHeight) {
    AWidth = std::max(1, AWidth);
    AHeight = std::max(1, AHeight);
    if (AWidth == width_ && AHeight == height_)
        return;
    width_ = AWidth;
    height_ = AHeight;
    images_.clear();
    Change();
}

// Only indices of existing images pass (0..Count-1). Insert checks its own range, because Count
// itself is also allowed there.
void TCustomImageList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EInvalidOperation("Invalid ImageList Index");
}

std::vector<TCustomImageList::TImage> TCustomImageList::Split(const TBitmap* Image, MaskKind kind,
                                                              const TBitmap* Mask,
                                                              TColor MaskColor) const {
    // An empty result makes InsertImages return -1, and Replace leave the image alone.
    std::vector<TImage> out;
    if (!Image || Image->Empty())
        return out;
    TColor keyColor = MaskColor;
    // With clDefault the key is the bitmap's bottom-left pixel. Any other MaskColor is used as
    // given.
    if (kind == MaskKind::Color && MaskColor == clDefault)
        keyColor = Image->Pixel(0, Image->Height() - 1);
    const std::uint32_t key = Rgb(keyColor);
    // The strip count is rounded down but never below 1. With Width 16, a 40-pixel bitmap gives 2
    // images and its last 8 columns are dropped, while a 10-pixel bitmap gives 1 image whose
    // columns 10..15 keep their defaults.
    const int count = std::max(1, Image->Width() / width_);
    out.reserve(static_cast<std::size_t>(count));
    const auto area = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    for (int n = 0; n < count; ++n) {
        // Each pixel starts white and transparent. A pixel that Pixel reports as negative is
        // skipped and keeps that default.
        TImage image{std::vector<TColor>(area, clWhite), std::vector<bool>(area, true)};
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const int sx = n * width_ + x;
                const TColor pixel = Image->Pixel(sx, y);
                if (pixel < 0)
                    continue;
                const std::size_t at = static_cast<std::size_t>(y) * width_ + x;
                image.pixels[at] = pixel;
                bool transparent = false;
                // In Bitmap mode without a Mask, every copied pixel is opaque. In Color mode, the
                // pixel's raw value is compared with the 24-bit key.
                if (kind == MaskKind::Bitmap && Mask)
                    transparent = Rgb(Mask->Pixel(sx, y)) == 0xFFFFFF;
                else if (kind == MaskKind::Color)
                    transparent = static_cast<std::uint32_t>(pixel.Value) == key;
                image.mask[at] = transparent;
            }
        out.push_back(std::move(image));
    }
    return out;
}

// Copies the overlapping top-left block and leaves the rest white and transparent. For example, a
// 32 x 32 image resized into 16 x 16 keeps its top-left quarter.
TCustomImageList::TImage TCustomImageList::Resized(const TImage& image, int fromWidth,
                                                   int fromHeight) const {
    const auto area = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    TImage out{std::vector<TColor>(area, clWhite), std::vector<bool>(area, true)};
    for (int y = 0; y < std::min(height_, fromHeight); ++y)
        for (int x = 0; x < std::min(width_, fromWidth); ++x) {
            const std::size_t from = static_cast<std::size_t>(y) * fromWidth + x;
            const std::size_t to = static_cast<std::size_t>(y) * width_ + x;
            out.pixels[to] = image.pixels[from];
            out.mask[to] = image.mask[from];
        }
    return out;
}

// Index is not checked here, so callers must pass 0..Count. With nothing to insert, it returns -1
// and fires no Change.
int TCustomImageList::InsertImages(int Index, std::vector<TImage> images) {
    if (images.empty())
        return -1;
    images_.insert(images_.begin() + Index, std::make_move_iterator(images.begin()),
                   std::make_move_iterator(images.end()));
    Change();
    return Index;
}

int TCustomImageList::Add(const TBitmap* Image, const TBitmap* Mask) {
    return InsertImages(Count(), Split(Image, MaskKind::Bitmap, Mask, clNone));
}

int TCustomImageList::AddMasked(const TBitmap* Image, TColor MaskColor) {
    return InsertImages(Count(), Split(Image, MaskKind::Color, nullptr, MaskColor));
}

// Every copy is cut or padded to this list's size before the single insert, so only one Change
// fires.
void TCustomImageList::AddImages(const TCustomImageList* Value) {
    if (!Value || Value == this || Value->images_.empty())
        return;
    std::vector<TImage> copies;
    copies.reserve(Value->images_.size());
    for (const TImage& image : Value->images_)
        copies.push_back(Resized(image, Value->width_, Value->height_));
    InsertImages(Count(), std::move(copies));
}

void TCustomImageList::Insert(int Index, const TBitmap* Image, const TBitmap* Mask) {
    if (Index < 0 || Index > Count())
        throw EInvalidOperation("Invalid ImageList Index");
    InsertImages(Index, Split(Image, MaskKind::Bitmap, Mask, clNone));
}

void TCustomImageList::InsertMasked(int Index, const TBitmap* Image, TColor MaskColor) {
    if (Index < 0 || Index > Count())
        throw EInvalidOperation("Invalid ImageList Index");
    InsertImages(Index, Split(Image, MaskKind::Color, nullptr, MaskColor));
}

// The index is checked before the bitmap, so a bad index throws even for a null bitmap. Only the
// first strip of the bitmap is used.
void TCustomImageList::Replace(int Index, const TBitmap* Image, const TBitmap* Mask) {
    CheckIndex(Index);
    auto images = Split(Image, MaskKind::Bitmap, Mask, clNone);
    if (images.empty())
        return;
    images_[static_cast<std::size_t>(Index)] = std::move(images.front());
    Change();
}

void TCustomImageList::ReplaceMasked(int Index, const TBitmap* Image, TColor MaskColor) {
    CheckIndex(Index);
    auto images = Split(Image, MaskKind::Color, nullptr, MaskColor);
    if (images.empty())
        return;
    images_[static_cast<std::size_t>(Index)] = std::move(images.front());
    Change();
}

// -1 goes to Clear, which fires Change only when there were images.
void TCustomImageList::Delete(int Index) {
    if (Index == -1) {
        Clear();
        return;
    }
    CheckIndex(Index);
    images_.erase(images_.begin() + Index);
    Change();
}

// The image is erased, then inserted at NewIndex, so it ends up there. For example, [A,B,C] with
// Move(0,2) gives [B,C,A].
void TCustomImageList::Move(int CurIndex, int NewIndex) {
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    if (CurIndex == NewIndex)
        return;
    TImage image = std::move(images_[static_cast<std::size_t>(CurIndex)]);
    images_.erase(images_.begin() + CurIndex);
    images_.insert(images_.begin() + NewIndex, std::move(image));
    Change();
}

void TCustomImageList::Clear() {
    if (images_.empty())
        return;
    images_.clear();
    Change();
}

// Pixels are stored row by row, so (X, Y) is at Y * Width + X.
TColor TCustomImageList::ImagePixel(int Index, int X, int Y) const {
    if (Index < 0 || Index >= Count() || X < 0 || Y < 0 || X >= width_ || Y >= height_)
        return -1;
    return images_[static_cast<std::size_t>(Index)]
        .pixels[static_cast<std::size_t>(Y) * width_ + X];
}

bool TCustomImageList::ImageMasked(int Index, int X, int Y) const {
    if (Index < 0 || Index >= Count() || X < 0 || Y < 0 || X >= width_ || Y >= height_)
        return true;
    return images_[static_cast<std::size_t>(Index)].mask[static_cast<std::size_t>(Y) * width_ + X];
}

// Draw leaves masked pixels transparent, so those pixels keep what Image already held.
bool TCustomImageList::GetBitmap(int Index, TBitmap* Image) const {
    if (!Image || Index < 0 || Index >= Count())
        return false;
    Image->SetSize(width_, height_);
    Draw(Image->Canvas(), 0, 0, Index);
    return true;
}

Owned<TBitmap> TCustomImageList::Compose(const TImage& image, bool Enabled) const {
    auto bitmap = New<TBitmap>();
    bitmap->SetSize(width_, height_);
    // Masked pixels are left out only when BkColor is clNone. Otherwise they are painted in
    // BkColor.
    const bool leaveOut = masked_ && bkColor_ == clNone;
    const std::size_t area = image.pixels.size();
    std::vector<TColor> out(area, clNone);
    std::vector<bool> transparent(area, false);
    const TColor blendWith =
        (blendColor_ == clNone || blendColor_ == clDefault) ? clHighlight : blendColor_;
    for (std::size_t i = 0; i < area; ++i) {
        if (masked_ && image.mask[i]) {
            transparent[i] = leaveOut;
            out[i] = leaveOut ? clNone : bkColor_;
            continue;
        }
        TColor c = image.pixels[i];
        // dsFocus blends 25% toward blendWith and dsSelected 50%. dsNormal and dsTransparent keep
        // the pixel as it is.
        if (drawingStyle_ == dsFocus)
            c = Blend(c, blendWith, 1);
        else if (drawingStyle_ == dsSelected)
            c = Blend(c, blendWith, 2);
        out[i] = c;
    }
    // The highlight copy is laid first and the shadow pass then overwrites it, so the shadow wins
    // where the two overlap. The image's own colours are replaced completely.
    if (!Enabled) {
        // The shape in clBtnShadow over its clBtnHighlight copy one pixel down and right.
        std::vector<TColor> grey(area, clNone);
        for (int y = 0; y + 1 < height_; ++y)
            for (int x = 0; x + 1 < width_; ++x)
                if (!(masked_ && image.mask[static_cast<std::size_t>(y) * width_ + x]))
                    grey[static_cast<std::size_t>(y + 1) * width_ + x + 1] = clBtnHighlight;
        for (std::size_t i = 0; i < area; ++i)
            if (!(masked_ && image.mask[i]))
                grey[i] = clBtnShadow;
        for (std::size_t i = 0; i < area; ++i) {
            if (grey[i] != clNone) {
                out[i] = grey[i];
                transparent[i] = false;
            } else {
                out[i] = leaveOut ? clNone : bkColor_;
                transparent[i] = leaveOut;
            }
        }
    }
    // Collects the RGB of each opaque pixel, so the key colour chosen below cannot match a drawn
    // pixel.
    std::unordered_set<std::uint32_t> used;
    bool anyTransparent = false;
    for (std::size_t i = 0; i < area; ++i) {
        if (transparent[i])
            anyTransparent = true;
        else
            used.insert(Rgb(out[i]));
    }
    // A key is chosen only when some pixel is transparent. Otherwise the bitmap stays opaque.
    const TColor key = anyTransparent ? UnusedColor(used) : clNone;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width_ + x;
            bitmap->SetPixel(x, y, transparent[at] ? key : out[at]);
        }
    if (anyTransparent) {
        bitmap->SetTransparentColor(key);
        bitmap->SetTransparent(true);
    }
    return bitmap;
}

// A new bitmap is composed on each call, so property changes show at the next Draw.
void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) const {
    if (!Canvas || Index < 0 || Index >= Count())
        return;
    auto bitmap = Compose(images_[static_cast<std::size_t>(Index)], Enabled);
    Canvas->Draw(X, Y, bitmap.get());
}

// This setter, like those for BlendColor, DrawingStyle, ImageType and Masked, fires Change only
// when the value differs.
void TCustomImageList::SetBkColor(TColor Value) {
    if (bkColor_ == Value)
        return;
    bkColor_ = Value;
    Change();
}

void TCustomImageList::SetBlendColor(TColor Value) {
    if (blendColor_ == Value)
        return;
    blendColor_ = Value;
    Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle Value) {
    if (drawingStyle_ == Value)
        return;
    drawingStyle_ = Value;
    Change();
}

void TCustomImageList::SetImageType(TImageType Value) {
    if (imageType_ == Value)
        return;
    imageType_ = Value;
    Change();
}

void TCustomImageList::SetMasked(bool Value) {
    if (masked_ == Value)
        return;
    masked_ = Value;
    Change();
}

// A source that is not an image list goes to TComponent::Assign, and assigning the list to itself
// does nothing. ShareImages is not copied, and Change fires once after all the other fields are
// set.
void TCustomImageList::Assign(TPersistent* Source) {
    auto* list = dynamic_cast<TCustomImageList*>(Source);
    if (!list) {
        TComponent::Assign(Source);
        return;
    }
    if (list == this)
        return;
    width_ = list->width_;
    height_ = list->height_;
    images_ = list->images_;
    bkColor_ = list->bkColor_;
    blendColor_ = list->blendColor_;
    drawingStyle_ = list->drawingStyle_;
    imageType_ = list->imageType_;
    masked_ = list->masked_;
    allocBy_ = list->allocBy_;
    Change();
}

} // namespace kv
