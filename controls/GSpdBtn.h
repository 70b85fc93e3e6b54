#pragma once
// The speed button whose glyph comes by number from the glyph library, and the
// glyph library itself: the module ZaDevU5.so beside the program library, with
// GetMaxBmpID (the highest glyph number) and LoadBmp (bitmap, number).
//
//     auto* b = NewComponent<TGSpeedButton>(*form);
//     b->SetGlyphIndex(8);     // the lookup glyph; "8" shows as caption until it loads
#include "platform/vcl/Buttons.h"

#include <memory>

namespace vorx {

// Where glyphs come from.
class TGlyphSource {
public:
    virtual ~TGlyphSource() = default;
    // The highest glyph number.
    virtual int GetMaxBmpID() = 0;
    // Loads glyph Number into Bitmap; false when it has none of that number.
    virtual bool LoadBmp(kv::TBitmap& Bitmap, int Number) = 0;
};

// The glyph library in use: the module beside the program library, loaded on
// first use (EOSError when it cannot be loaded or lacks an entry point).
TGlyphSource& GlyphLibrary();

// Puts another glyph source in place of the library for its lifetime.
class [[nodiscard]] TGlyphSourceScope {
public:
    explicit TGlyphSourceScope(TGlyphSource& Source);
    ~TGlyphSourceScope();
    TGlyphSourceScope(const TGlyphSourceScope&) = delete;
    TGlyphSourceScope& operator=(const TGlyphSourceScope&) = delete;

private:
    TGlyphSource* previous_;
};

// A speed button showing glyph GlyphIndex of the glyph library. Until a glyph
// loads, the number shows as its caption. A number below 1 or above the
// library's highest clears the glyph. A failing library is reported by an error
// dialog and leaves the button as it was after taking the number.
class TGSpeedButton : public kv::TSpeedButton {
    KV_CLASS(TGSpeedButton, kv::TSpeedButton)
public:
    explicit TGSpeedButton(kv::TComponent* AOwner);

    int GlyphIndex() const { return glyphIndex_; }
    void SetGlyphIndex(int Value);
    // Only kept.
    int HintIndex() const { return hintIndex_; }
    void SetHintIndex(int Value) { hintIndex_ = Value; }

private:
    void LoadGlyph(int Number);
    int glyphIndex_ = 0;
    int hintIndex_ = 0;
};

} // namespace vorx
