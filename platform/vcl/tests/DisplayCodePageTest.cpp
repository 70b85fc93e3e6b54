// Which code page a text on screen is in: the font's character set, else the
// user-interface code page; menus and hints by the screen's fonts, titles by
// the system code page.
#include "platform/vcl/DisplayCodePage.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// One of the screen's fonts in a character set for one test.
class TScreenFontCharset {
public:
    // Remembers the font's charset before changing it, and the destructor puts that charset back.
    // The font is not owned, so it must outlive this object.
    TScreenFontCharset(TFont* Font, TFontCharset Charset) : font_(Font), before_(Font->Charset()) {
        font_->SetCharset(Charset);
    }
    ~TScreenFontCharset() { font_->SetCharset(before_); }
    // Copying is deleted so that the saved charset is restored exactly once.
    TScreenFontCharset(const TScreenFontCharset&) = delete;
    TScreenFontCharset& operator=(const TScreenFontCharset&) = delete;

private:
    TFont* font_;
    TFontCharset before_;
};

// Only GB2312 and Big5 map to a code page; every other charset maps to 0. For 0, FontCodePage
// falls back to the user-interface code page, as it does for a default font and for a null font
// pointer (437 under the scope).
TEST(DisplayCodePageTest, OnlyTheChineseCharsetsNameACodePage) {
    EXPECT_EQ(CharsetCodePage(GB2312_CHARSET), 936);
    EXPECT_EQ(CharsetCodePage(CHINESEBIG5_CHARSET), 950);
    for (TFontCharset other : {ANSI_CHARSET, DEFAULT_CHARSET, SYMBOL_CHARSET, OEM_CHARSET})
        EXPECT_EQ(CharsetCodePage(other), 0) << int(other);

    const TUiCodePageScope english(437);
    TFontData font;
    EXPECT_EQ(FontCodePage(font), 437);
    font.Charset = CHINESEBIG5_CHARSET;
    EXPECT_EQ(FontCodePage(font), 950);
    EXPECT_EQ(FontCodePage(static_cast<const TFont*>(nullptr)), 437);
}

// Scopes nest, and each one restores the value that was in force before it. SetUiCodePage(1252)
// throws EConvertError and leaves the code page unchanged.
TEST(DisplayCodePageTest, TheUserInterfaceCodePageIsTheSystemsUntilSetAndAScopeRestoresIt) {
    EXPECT_EQ(UiCodePage(), SystemCodePage());
    {
        const TUiCodePageScope traditional(950);
        EXPECT_EQ(UiCodePage(), 950);
        {
            const TUiCodePageScope english(437);
            EXPECT_EQ(UiCodePage(), 437);
        }
        EXPECT_EQ(UiCodePage(), 950);
    }
    EXPECT_EQ(UiCodePage(), SystemCodePage());
    EXPECT_THROW(SetUiCodePage(1252), EConvertError);
    EXPECT_EQ(UiCodePage(), SystemCodePage());
}

// Labels follow their own font (Big5 gives 950, GB2312 gives 936, ANSI falls back to 437). Hints
// follow the screen's hint font and menu items follow the menu font. Status panels follow their
// bar's font, and a plain component's Name uses the user-interface code page. The form caption's
// 936 is the system code page of the test run, whatever the form's font is.
TEST(DisplayCodePageTest, APropertysTextIsInTheCodePageOfWhatDrawsIt) {
    const TUiCodePageScope english(437);
    // The form is declared after this guard, so it is destroyed before the menu font's charset is
    // restored.
    const TScreenFontCharset menus(Screen->MenuFont(), CHINESEBIG5_CHARSET);
    auto form = New<TForm>();
    form->Font()->SetCharset(CHINESEBIG5_CHARSET);
    auto label = [&](TFontCharset charset) {
        auto* l = NewComponent<TLabel>(*form);
        l->SetParent(form.get());
        l->Font()->SetCharset(charset);
        return l;
    };
    TLabel* big5 = label(CHINESEBIG5_CHARSET);
    TLabel* gb = label(GB2312_CHARSET);
    TLabel* plain = label(ANSI_CHARSET);
    auto* bar = NewComponent<TStatusBar>(*form);
    bar->SetParent(form.get());
    bar->Font()->SetCharset(GB2312_CHARSET);
    TStatusPanel* panel = bar->Panels()->Add();
    auto* item = NewComponent<TMenuItem>(*form);
    auto* bare = NewComponent<TComponent>(*form);

    struct Case {
        TObject* object;
        const char* property;
        int codePage;
    };
    const Case cases[] = {
        {big5, "Caption", 950},       {gb, "Caption", 936},   {plain, "Caption", 437},
        {big5, "Font.Name", 950},     {big5, "Hint", 437}, // the hint font
        {form.get(), "Caption", 936}, // a title: the system code page, whatever the font
        {form.get(), "Hint", 437},    {item, "Caption", 950}, // the menu font
        {panel, "Text", 936},                                 // the status bar's font
        {bare, "Name", 437},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropertyCodePage(*c.object, c.property), c.codePage)
            << c.object->ClassName() << "." << c.property;

    // Once the hint font is GB2312, a label's hint moves from 437 to 936.
    const TScreenFontCharset hints(Screen->HintFont(), GB2312_CHARSET);
    EXPECT_EQ(PropertyCodePage(*big5, "Hint"), 936);
    EXPECT_EQ(MenuCodePage(), 950);
    EXPECT_EQ(HintCodePage(), 936);
}

} // namespace
