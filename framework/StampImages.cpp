/*
 * Draws the form state stamps as bitmaps and registers each under its resource name, in a
 * Chinese-caption form and an English-caption form. Drawing waits until the resource is asked for,
 * because the registered closures call DrawStamp then.
 */
#include "framework/StampImages.h"

#include "platform/rtl/CodePage.h"
#include "platform/vcl/Graphics.h"

#include <string>

namespace vorx {

using namespace kv;

namespace {

// Every stamp is 96 by 40 pixels, in both languages.
constexpr int StampWidth = 96;
constexpr int StampHeight = 40;

struct TStampLook {
    std::string_view Name;
    const char* Chinese;
    const char* English;
    TColor Color;
};

// Red for the final states, blue for the processed one.
const TStampLook Looks[] = {
    {"CONFIRM", "已审核", "CONFIRMED", clRed},
    {"INVALID", "作废", "VOID", clRed},
    {"NOGOOD", "已处理", "PROCESSED", clBlue},
};

// A double frame around the caption on white, which shows through.
void DrawStamp(TBitmap& Bitmap, const AnsiString& Caption, TColor Color) {
    Bitmap.SetSize(StampWidth, StampHeight);
    TCanvas* canvas = Bitmap.Canvas();
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect({0, 0, StampWidth, StampHeight});
    canvas->Brush()->SetColor(Color);
    canvas->FrameRect({0, 0, StampWidth, StampHeight});
    canvas->FrameRect({3, 3, StampWidth - 3, StampHeight - 3});
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(Color);
    // Centres the caption: a caption 60 pixels wide starts at x = (96 - 60) / 2 = 18.
    const int x = (StampWidth - canvas->TextWidth(Caption)) / 2;
    const int y = (StampHeight - canvas->TextHeight(Caption)) / 2;
    canvas->TextOut(x, y, Caption);
    Bitmap.SetTransparentColor(clWhite);
    Bitmap.SetTransparent(true);
}

// Runs during static initialisation, so the six resources exist before any form asks for one.
const bool stampsRegistered = [] {
    RegisterStampImages();
    return true;
}();

} // namespace

void RegisterStampImages() {
    for (const TStampLook& look : Looks) {
        // Copies the colour, the caption pointer and the English text out of the entry so that
        // each closure captures its own values.
        const TColor color = look.Color;
        const char* chinese = look.Chinese;
        const AnsiString english = look.English;
        // The Chinese caption goes from UTF-8 to the ANSI code page each time the stamp is drawn,
        // not once here.
        RegisterBitmapResource(look.Name,
                               [=](TBitmap& b) { DrawStamp(b, Utf8ToAnsi(chinese), color); });
        // The same look under "<name>_ENG", for example "CONFIRM_ENG".
        RegisterBitmapResource(std::string(look.Name) + std::string(EnglishStampSuffix),
                               [=](TBitmap& b) { DrawStamp(b, english, color); });
    }
}

} // namespace vorx
