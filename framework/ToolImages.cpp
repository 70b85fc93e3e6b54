/*
 * Builds the tool-bar pictures from text patterns of 16 by 16 letters, one letter a pixel.
 * AddToolImages paints each pattern, in table order, centred on a fuchsia bitmap the size of the
 * image list, then adds it to the list masked on fuchsia. Fuchsia therefore stands for
 * transparent, both for the '.' pixels, which are never painted, and for any letter ColourOf does
 * not know. The table order is the ImageIndex order the buttons use, and its size is fixed by
 * ToolImageCount.
 */
#include "framework/ToolImages.h"

#include "platform/vcl/Graphics.h"

#include <array>
#include <string_view>

namespace vorx {

using namespace kv;

namespace {

// Width and height of every pattern: each of the 16 rows must hold exactly 16 letters.
constexpr int Side = 16;
using Pattern = std::array<std::string_view, Side>;

// One letter a pixel; '.' is the transparent background.
TColor ColourOf(char c) {
    // Maps a pattern letter to its pixel colour. Case matters: 'b' is navy and 'B' a lighter blue,
    // 'g' gray and 'G' green.
    switch (c) {
    case 'k':
        return clBlack;
    case 'g':
        return clGray;
    case 's':
        return clSilver;
    case 'w':
        return clWhite;
    case 'b':
        return clNavy;
    case 'B':
        return RGB(64, 128, 224);
    case 'r':
        return RGB(200, 0, 0);
    case 'G':
        return RGB(0, 150, 0);
    case 'y':
        return RGB(240, 200, 40);
    default:
        // The default is the mask colour, so an unknown letter shows as transparent, just like
        // '.'.
        return clFuchsia;
    }
}

// clang-format off
constexpr std::array<Pattern, ToolImageCount> Patterns{{
    {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...",
     "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kwwwwwwwGGG...", "..kwwwwwwwGGG...",
     "..kwwwwwGGGGGGG.", "..kwwwwwGGGGGGG.", "..kwwwwwwwGGG...", "..kwwwwwwwGGG...",
     "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................", "................"},  // add
    {"....kkkk........", "..kk.ss.kk......", ".k.ssswwwsk.....", ".k.ssssswsk.....",
     "k.ssssssssk.....", "k.ssssssssk.....", "k.ssssssssk.....", ".k.ssssssk......",
     ".k..ssss.k......", "..kk....kkk.....", "....kkkk..kk....", "...........kk...",
     "............kk..", ".............kk.", "..............k.", "................"},  // query
    {"...........kk...", "..........kyyk..", ".........kyyyyk.", "........kyyyyk..",
     ".......kyyyyk...", "......kyyyyk....", ".....kyyyyk.....", "....kyyyyk......",
     "...kyyyyk.......", "..kssyyk........", "..kssssk........", ".kkssk..........",
     ".kkkk...........", "................", "................", "................"},  // modify
    {"................", ".rr.........rr..", ".rrr.......rrr..", "..rrr.....rrr...",
     "...rrr...rrr....", "....rrr.rrr.....", ".....rrrrr......", "......rrr.......",
     ".....rrrrr......", "....rrr.rrr.....", "...rrr...rrr....", "..rrr.....rrr...",
     ".rrr.......rrr..", ".rr.........rr..", "................", "................"},  // delete
    {"....kkkkkkkk....", "....kwwwwwwk....", "....kwwwwwwk....", "....kwwwwwwk....",
     ".kkkkkkkkkkkkkk.", "kssssssssssssssk", "kssssssssssGGssk", "kssssssssssssssk",
     "kggggggggggggggk", "kgggkkkkkkkkgggk", ".kkkkwwwwwwkkkk.", "....kwwwwwwk....",
     "....kwwwwwwk....", "....kkkkkkkk....", "................", "................"},  // print
    {"................", "..bb........b...", "..bb.......bb...", "..bb......bbb...",
     "..bb.....bbbb...", "..bb....bbbbb...", "..bb...bbbbbb...", "..bb..bbbbbbb...",
     "..bb..bbbbbbb...", "..bb...bbbbbb...", "..bb....bbbbb...", "..bb.....bbbb...",
     "..bb......bbb...", "..bb.......bb...", "..bb........b...", "................"},  // first
    {"................", "..........b.....", ".........bb.....", "........bbb.....",
     ".......bbbb.....", "......bbbbb.....", ".....bbbbbb.....", "....bbbbbbb.....",
     "....bbbbbbb.....", ".....bbbbbb.....", "......bbbbb.....", ".......bbbb.....",
     "........bbb.....", ".........bb.....", "..........b.....", "................"},  // prior
    {"................", ".....b..........", ".....bb.........", ".....bbb........",
     ".....bbbb.......", ".....bbbbb......", ".....bbbbbb.....", ".....bbbbbbb....",
     ".....bbbbbbb....", ".....bbbbbb.....", ".....bbbbb......", ".....bbbb.......",
     ".....bbb........", ".....bb.........", ".....b..........", "................"},  // next
    {"................", "...b........bb..", "...bb.......bb..", "...bbb......bb..",
     "...bbbb.....bb..", "...bbbbb....bb..", "...bbbbbb...bb..", "...bbbbbbb..bb..",
     "...bbbbbbb..bb..", "...bbbbbb...bb..", "...bbbbb....bb..", "...bbbb.....bb..",
     "...bbb......bb..", "...bb.......bb..", "...b........bb..", "................"},  // last
    {"................", ".....GGGGGG.....", "...GGG....GGG...", "..GG........GG..",
     ".GG..........G..", ".G...........G..", "GG.........GGGGG", "G...........GGG.",
     "G............G..", "G...............", "GG..........GG..", ".G..........G...",
     ".GG........GG...", "..GGG....GGG....", "....GGGGGG......", "................"},  // refresh
    {"................", "..............G.", ".............GG.", "............GGG.",
     "...........GGG..", "..........GGG...", ".G.......GGG....", ".GG.....GGG.....",
     ".GGG...GGG......", "..GGG.GGG.......", "...GGGGG........", "....GGG.........",
     ".....G..........", "................", "................", "................"},  // OK
    {"................", ".....rrrrrr.....", "...rrr....rrr...", "..rr........rr..",
     ".rr........rrr..", ".r........rrr.r.", "rr.......rrr..rr", "r.......rrr....r",
     "r......rrr.....r", "rr....rrr.....rr", ".r...rrr......r.", ".rr.rrr......rr.",
     "..rrrr......rr..", "...rrr....rrr...", ".....rrrrrr.....", "................"},  // cancel
    {"kkkkkkkkkk......", "kwwwwwwwwk......", "kwwwwwwwwk......", "kwwwwwwwwk......",
     "kwwwwwwwwk....B.", "kwwwwwwwwk...BB.", "kwwwwwwwwk..BBB.", "kwwwwwwwBk.BBB..",
     "kwwwwwwwBBBBB...", "kwwwwwwwkBBB....", "kwwwwwwwwkB.....", "kwwwwwwwwk......",
     "kkkkkkkkkk......", "................", "................", "................"},  // confirm
    {"kkkkkkkkkk......", "kwwwwwwwwk......", "kwwwwwwwwk......", "kwwwwwwwwk......",
     "kwwwwwwwwkr...r.", "kwwwwwwwwk.r.r..", "kwwwwwwwwk..r...", "kwwwwwwwwk.r.r..",
     "kwwwwwwwwkr...r.", "kwwwwwwwwk......", "kwwwwwwwwk......", "kwwwwwwwwk......",
     "kkkkkkkkkk......", "................", "................", "................"},  // unconfirm
    {"................", ".....rrrrrr.....", "...rrr....rrr...", "..rr........rr..",
     ".rr..........rr.", ".r............r.", "rr............rr", "r.rrrrrrrrrrrr.r",
     "r.rrrrrrrrrrrr.r", "rr............rr", ".r............r.", ".rr..........rr.",
     "..rr........rr..", "...rrr....rrr...", ".....rrrrrr.....", "................"},  // void
    {"................", ".kkkk...........", ".kBBk...........", ".kkkk...........",
     "...k............", "...kkkkkk.......", "...k.....k......", "...k....kkkk....",
     "...k....kBBk....", "...k....kkkk....", "...k......k.....", "...kkkkkkkk.....",
     "..........k.....", ".........kkkk...", ".........kGGk...", ".........kkkk..."},  // flow
    {"................", ".......gggg.....", "......g....g....", "......g.gg.g....",
     "......g.g..g....", "......g.g..g....", "......g.g..g....", "......g.g..g....",
     "......g.g..g....", "......g.g..g....", "......g....g....", ".......g..g.....",
     "........gg......", "................", "................", "................"},  // no attachment
    {"................", ".......kkkk.....", "......k....k....", "......k.kk.k....",
     "......k.k..k....", "......k.k..k....", "......k.k..k....", "......k.k..k....",
     "......k.k..k....", "......k.k..k..rr", "......k....k.rrr", ".......k..k..rrr",
     "........kk....rr", "................", "................", "................"},  // attachment
    {"kkkkkkkkkk......", "kwwwwwwwwk......", "kwbbbbbbwk......", "kwwwwwwwwk......",
     "kwbbbbbbwk......", "kwwwwwwwwk...kk.", "kwbbbbbwwk..kyyk", "kwwwwwwwwk.kyyk.",
     "kwbbbbwwwkkyyk..", "kwwwwwwwwkyyk...", "kwrrrwwwkyyk....", "kwrrrwwwksk.....",
     "kwwwwwwwkk......", "kkkkkkkkk.......", "................", "................"},  // invoice data
    {"................", ".....kkkkkk.....", "...kkyyyyyykk...", "..kyyyyyyyyyyk..",
     "..kyykyyyykyyk..", ".kyyyykyykyyyyk.", ".kyyyyykkyyyyyk.", ".kyyykkkkkkyyyk.",
     ".kyyyyykkyyyyyk.", ".kyyykkkkkkyyyk.", ".kyyyyykkyyyyyk.", "..kyyyykkyyyyk..",
     "..kyyyyyyyyyyk..", "...kkyyyyyykk...", ".....kkkkkk.....", "................"},  // amount adjustment
    {"kkkkkkkkk.......", "kwwwwwwwk.......", "kwbbbbbwk.......", "kwwwwwwwk.......",
     "kwbbbkkkk.......", "kwwwkssssk......", "kwbkswwsssk.....", "kwwkswssssk.....",
     "kkkksssssskk....", "....ksssssk.k...", ".....kkkkk..kk..", "............kkk.",
     ".............kkk", "..............kk", "................", "................"},  // related queries
    {"................", "................", "kkkkk......kkkkk", "kwwwk......kwwwk",
     "kwbwk......kwbwk", "kwwwk...G..kwwwk", "kwbwk...GG.kwbwk", "kwwwGGGGGGGkwwwk",
     "kwbwGGGGGGGGwbwk", "kwwwGGGGGGGkwwwk", "kwbwk...GG.kwbwk", "kwwwk...G..kwwwk",
     "kkkkk......kkkkk", "................", "................", "................"},  // transfer
    {"kkkkkkkkk.......", "kwwwwwwwk.......", "kwbbbbbwk.......", "kwwwwwwwk.......",
     "kwbbbbbwk.......", "kwwwwwwwk.......", "kwbbbbbwk..GG...", "kwwwwwwwk..GG...",
     "kwbbbbbwkGGGGGG.", "kwwwwwwwkGGGGGG.", "kkkkkkkkk..GG...", "...........GG...",
     "................", "................", "................", "................"},  // voucher making
    {"................", "................", "kkkkk......kkkkk", "kwwwk......kwwwk",
     "kwbwk......kwbwk", "kwwwk..r...kwwwk", "kwbwk.rr...kwbwk", "kwwwkrrrrrrrwwwk",
     "kwbwrrrrrrrrwbwk", "kwwwkrrrrrrrwwwk", "kwbwk.rr...kwbwk", "kwwwk..r...kwwwk",
     "kkkkk......kkkkk", "................", "................", "................"},  // undo transfer
}};
// clang-format on

} // namespace

// Each picture is appended after whatever the list already holds. The ImageIndex numbers of the
// header match only when the list was empty before the call.
void AddToolImages(TImageList* List) {
    const int width = List->Width();
    const int height = List->Height();
    // Offsets that centre the 16 by 16 pattern. For a 24 by 24 list, left and top are (24 - 16) /
    // 2 = 4. For a 16 by 16 list they are 0. An odd margin rounds down, so the extra pixel falls
    // on the right or bottom.
    const int left = (width - Side) / 2;
    const int top = (height - Side) / 2;
    for (const Pattern& pattern : Patterns) {
        // A fresh bitmap for each pattern, owned by this iteration.
        const Owned<TBitmap> picture = New<TBitmap>();
        picture->SetWidth(width);
        picture->SetHeight(height);
        TCanvas& canvas = *picture->Canvas();
        // The background must be the same colour as the mask passed to AddMasked, or the area
        // around the pattern would not be transparent.
        canvas.Brush()->SetColor(clFuchsia);
        canvas.FillRect(TRect{0, 0, width, height});
        // Rows index the pattern first, so pattern[y][x] is the letter in row y, column x.
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                if (pattern[y][x] != '.')
                    picture->SetPixel(left + x, top + y, ColourOf(pattern[y][x]));
        // Uses fuchsia as the transparent colour of the added image.
        List->AddMasked(picture.get(), clFuchsia);
    }
}

} // namespace vorx
