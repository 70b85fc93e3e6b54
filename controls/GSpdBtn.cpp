/*
 * Gives a speed button a glyph chosen by number from a process-wide glyph source. By default the
 * source is a shared library in the folder of the module holding this code, and its two entry
 * points are bound on first call and then kept. TGlyphSourceScope puts another source in place for
 * its lifetime and restores the previous one in its destructor, so nested scopes must end in
 * reverse order. SetGlyphIndex stores the number, shows it as the caption and then loads the
 * glyph, reporting any exception in an error dialog.
 */
#include "controls/GSpdBtn.h"

#include "controls/OwnerForm.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Library.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/Paths.h"

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TGSpeedButton, [](auto& c) {
    c.Property("GlyphIndex", &TGSpeedButton::GlyphIndex, &TGSpeedButton::SetGlyphIndex);
    c.Property("HintIndex", &TGSpeedButton::HintIndex, &TGSpeedButton::SetHintIndex);
});

namespace {

constexpr const char* kGlyphModule = "ZaDevU5.so";

// The module's entry points.
using GetMaxBmpIDProc = int();
using LoadBmpProc = bool(TBitmap* Bitmap, int Number);

// Only its address is used, to find the module this code lives in; the glyph library is loaded
// from that module's folder.
void ModuleAnchor() {}

class TGlyphModule : public TGlyphSource {
public:
    int GetMaxBmpID() override { return Bind().getMax(); }
    bool LoadBmp(TBitmap& Bitmap, int Number) override { return Bind().load(&Bitmap, Number); }

private:
    struct Entries {
        GetMaxBmpIDProc* getMax = nullptr;
        LoadBmpProc* load = nullptr;
    };
    const Entries& Bind() {
        // Once both entry points are bound, later calls return them without touching the library.
        if (entries_.getMax && entries_.load)
            return entries_;
        // A library that is already loaded is reused, so a failed lookup only retries the entry
        // points on the next call.
        if (!library_.Loaded()) {
            const AnsiString folder =
                ExtractFilePath(ModulePath(reinterpret_cast<const void*>(&ModuleAnchor)));
            library_ = TLibrary(folder + kGlyphModule);
        }
        entries_.getMax = library_.Proc<GetMaxBmpIDProc>("GetMaxBmpID");
        entries_.load = library_.Proc<LoadBmpProc>("LoadBmp");
        if (!entries_.getMax || !entries_.load)
            throw EOSError(AnsiString(kGlyphModule) + " lacks GetMaxBmpID or LoadBmp", 0);
        return entries_;
    }
    TLibrary library_;
    Entries entries_;
};

TGlyphSource*& CurrentSource() {
    // Function-local statics create one module object and one current pointer on first use; the
    // returned reference lets TGlyphSourceScope overwrite the pointer.
    static TGlyphModule module;
    static TGlyphSource* current = &module;
    return current;
}

} // namespace

TGlyphSource& GlyphLibrary() {
    return *CurrentSource();
}

TGlyphSourceScope::TGlyphSourceScope(TGlyphSource& Source) : previous_(CurrentSource()) {
    CurrentSource() = &Source;
}

TGlyphSourceScope::~TGlyphSourceScope() {
    CurrentSource() = previous_;
}

TGSpeedButton::TGSpeedButton(TComponent* AOwner) : TSpeedButton(AOwner) {}

void TGSpeedButton::SetGlyphIndex(int Value) {
    // Setting the same number again neither reloads the glyph nor resets the caption.
    if (Value == glyphIndex_)
        return;
    glyphIndex_ = Value;
    // The number stays as the caption when loading throws, when LoadBmp returns false or when the
    // bitmap is empty.
    SetCaption(IntToStr(Value));
    try {
        LoadGlyph(Value);
    } catch (const std::exception&) {
        ShowControlError(this, KV_T("读取 BMP 发生错误"));
    }
}

void TGSpeedButton::LoadGlyph(int Number) {
    TGlyphSource& source = GlyphLibrary();
    // GetMaxBmpID is asked on every load. For example, with a highest number of 50, Number 0 or 51
    // empties the glyph and sets one glyph frame.
    if (Number < 1 || Number > source.GetMaxBmpID()) {
        Glyph()->SetSize(0, 0);
        SetNumGlyphs(1);
        return;
    }
    auto picture = New<TBitmap>();
    if (!source.LoadBmp(*picture, Number) || picture->Empty())
        return;
    SetGlyph(picture.get());
    SetCaption("");
    // Frames lie side by side, so a 64x16 bitmap gives 4 glyphs.
    SetNumGlyphs(picture->Width() / picture->Height());
}

} // namespace vorx
