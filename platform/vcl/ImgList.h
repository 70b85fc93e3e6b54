#pragma once
// Image lists: numbered images of one size, each with its mask, drawn by
// tool bars, menus, list views, tree views and page controls.
//
//     auto* images = NewComponent<TImageList>(*form);      // 16 x 16 by default
//     images->AddMasked(strip.get(), clFuchsia);           // one image per 16 pixels of width
//     images->Draw(canvas, 4, 4, 0);                       // masked pixels left out
//
// An image is kept as Width x Height pixels with a mask (true = transparent).
// Adding a bitmap wider than Width adds one image per whole Width of it (at least
// one); the parts of an image the bitmap does not cover are transparent.
#include "platform/classes/Classes.h"
#include "platform/vcl/Graphics.h"

#include <vector>

namespace kv {

KV_ENUM(TDrawingStyle, dsFocus, dsSelected, dsNormal, dsTransparent);
KV_ENUM(TImageType, itImage, itMask);

// Published: AllocBy, BkColor, BlendColor, DrawingStyle, Height, ImageType,
// Masked, ShareImages, Width, OnChange.
class TCustomImageList : public TComponent {
    KV_CLASS(TCustomImageList, TComponent)
public:
    explicit TCustomImageList(TComponent* AOwner);
    ~TCustomImageList() override;

    // -- Size (changing either removes every image) --
    int Width() const { return width_; }
    void SetWidth(int Value) { SetSize(Value, height_); }
    int Height() const { return height_; }
    void SetHeight(int Value) { SetSize(width_, Value); }
    // Values below 1 count as 1.
    void SetSize(int AWidth, int AHeight);
    int Count() const { return static_cast<int>(images_.size()); }

    // -- Adding, replacing, removing --
    // Adds the images of `Image`; `Mask` (optional) is a black-and-white bitmap
    // whose white pixels are transparent. Returns the index of the first image
    // added; -1 for a null or empty bitmap.
    int Add(const TBitmap* Image, const TBitmap* Mask);
    // The same with every pixel of MaskColor transparent (clDefault: the bitmap's
    // bottom-left pixel, as a bitmap's automatic transparent colour).
    int AddMasked(const TBitmap* Image, TColor MaskColor);
    // Appends copies of every image of another list (same size or not: each is
    // cut or padded to this list's size). Nothing for null or this list itself.
    void AddImages(const TCustomImageList* Value);
    // At Index (0..Count): the bitmap's images in front of the image there.
    void Insert(int Index, const TBitmap* Image, const TBitmap* Mask);
    void InsertMasked(int Index, const TBitmap* Image, TColor MaskColor);
    // Replaces the image at Index by the first image of the bitmap.
    void Replace(int Index, const TBitmap* Image, const TBitmap* Mask);
    void ReplaceMasked(int Index, const TBitmap* Image, TColor MaskColor);
    // Removes the image at Index; -1 removes every image.
    void Delete(int Index);
    void Move(int CurIndex, int NewIndex);
    void Clear();

    // -- Reading and drawing --
    // Sizes `Image` to Width x Height and draws the image onto it (the masked
    // pixels keep what the bitmap held). False when Index names no image.
    bool GetBitmap(int Index, TBitmap* Image) const;
    // The image's own pixels, masked pixels included (their colour as added);
    // -1 outside the image or the list.
    TColor ImagePixel(int Index, int X, int Y) const;
    // Whether the pixel is transparent (true outside the image).
    bool ImageMasked(int Index, int X, int Y) const;
    // Draws the image with its top-left corner at (X, Y) as one Draw call of the
    // canvas (a recording shows where). Masked pixels are left out, or painted in
    // BkColor when that is not clNone. dsFocus and dsSelected blend the opaque
    // pixels with BlendColor (25% and 50%; clNone and clDefault: clHighlight).
    // Disabled (Enabled false): the image's shape in clBtnShadow over its
    // clBtnHighlight shadow one pixel down and right. Nothing for a bad index.
    void Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled = true) const;

    // -- Properties --
    TColor BkColor() const { return bkColor_; }
    void SetBkColor(TColor Value);
    TColor BlendColor() const { return blendColor_; }
    void SetBlendColor(TColor Value);
    TDrawingStyle DrawingStyle() const { return drawingStyle_; }
    void SetDrawingStyle(TDrawingStyle Value);
    TImageType ImageType() const { return imageType_; }
    void SetImageType(TImageType Value);
    // When false, Draw ignores the masks (the whole image is drawn).
    bool Masked() const { return masked_; }
    void SetMasked(bool Value);
    int AllocBy() const { return allocBy_; }
    void SetAllocBy(int Value) { allocBy_ = Value; }
    bool ShareImages() const { return shareImages_; }
    void SetShareImages(bool Value) { shareImages_ = Value; }

    // After every change of the images or of how they are drawn.
    TNotifyEvent OnChange;

    void Assign(TPersistent* Source) override;

protected:
    virtual void Change();

private:
    struct TImage {
        std::vector<TColor> pixels; // Width x Height, top row first
        std::vector<bool> mask;     // true: transparent
    };
    enum class MaskKind { None, Bitmap, Color };
    std::vector<TImage> Split(const TBitmap* Image, MaskKind kind, const TBitmap* Mask,
                              TColor MaskColor) const;
    TImage Resized(const TImage& image, int fromWidth, int fromHeight) const;
    int InsertImages(int Index, std::vector<TImage> images);
    void CheckIndex(int Index) const;
    // The image as a bitmap ready for TCanvas::Draw (transparent by a key colour
    // when masked pixels are left out).
    Owned<TBitmap> Compose(const TImage& image, bool Enabled) const;

    int width_ = 16;
    int height_ = 16;
    std::vector<TImage> images_;
    TColor bkColor_ = clNone;
    TColor blendColor_ = clNone;
    TDrawingStyle drawingStyle_ = dsNormal;
    TImageType imageType_ = itImage;
    bool masked_ = true;
    int allocBy_ = 4;
    bool shareImages_ = false;
};

class TImageList : public TCustomImageList {
    KV_CLASS(TImageList, TCustomImageList)
public:
    explicit TImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}
};

} // namespace kv
