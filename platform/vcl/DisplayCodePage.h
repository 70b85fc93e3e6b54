#pragma once
// Which code page a text on screen is in. A text is in the code page of the
// character set of the font it is drawn with (GB2312_CHARSET: 936,
// CHINESEBIG5_CHARSET: 950); in a font of any other character set it is in the
// user-interface code page. Menus are drawn with the screen's menu font and hints
// with its hint font; a window's title is in the system code page.
//
// The widgetset decodes what it shows and encodes what the user types by these
// rules; the host's script mode reads and types texts by them.
#include "platform/vcl/IdentTypes.h"

#include <string_view>

namespace kv {

class TObject;
class TControl;
class TFont;
struct TFontData;

// The code page of texts drawn in a font without a Chinese character set
// (0: the system code page, the default).
int UiCodePage();
// 936, 950, 437, 65001 or 0; any other raises EConvertError.
void SetUiCodePage(int CodePage);

// Sets the user-interface code page for its life and restores the one before.
class TUiCodePageScope {
public:
    explicit TUiCodePageScope(int CodePage);
    ~TUiCodePageScope();
    TUiCodePageScope(const TUiCodePageScope&) = delete;
    TUiCodePageScope& operator=(const TUiCodePageScope&) = delete;

private:
    int before_;
};

// 936 for GB2312_CHARSET, 950 for CHINESEBIG5_CHARSET, 0 for any other.
int CharsetCodePage(TFontCharset Charset);
// The code page of a text drawn in the font: its character set's, else the
// user-interface code page (also for no font).
int FontCodePage(const TFontData& Font);
int FontCodePage(const TFont* Font);
// The code page of a control's texts: that of its font.
int ControlCodePage(const TControl& Control);
// Menu captions: the screen's menu font.
int MenuCodePage();
// Hints: the screen's hint font.
int HintCodePage();
// Window titles: the system code page.
int TitleCodePage();

// The code page of the text a published property of `Object` shows, by path
// ("Caption", "EditLabel.Caption", "Title.Caption"): a hint (Hint, ButtonHint)
// by the hint font, a form's caption as a title, a menu's texts by the menu
// font, any other by the font of the last object on the path that is drawn
// with one (its own font, a published Font, else that of the control or menu it
// belongs to); the user-interface code page when none is.
int PropertyCodePage(TObject& Object, std::string_view Property);

} // namespace kv
