// What Init sets by the client's code pages: the screen's icon, hint and menu fonts
// by the user interface, the application's hints on again, and the window title
// from the program's title and the site, in BIG5 only on a Traditional system.
#include "framework/tests/FrameFixture.h"

#include "platform/rtl/CodePage.h"
#include "platform/vcl/Forms.h"

#include <string>

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

class RadicalInitFontsTest : public FrameFixture {
protected:
    // The host's system info gives the company name in code page 936, and the ADMMB/06 check
    // answers the program name in 936, then its other columns.
    void SetUp() override {
        FrameFixture::SetUp();
        host.SetSysInfo(
            "C1", {{"SYS001", "3"}, {"SYS002", "/"}, {"KRV002", Utf8ToAnsi("演示公司", 936)}});
        host.OnCheckValue(
            "ADMMB", "06", Variant(),
            VarArrayOf({Utf8ToAnsi("采购退货单", 936), " PRT01 ", "", "", "", "", "", "N", "W"}));
    }
    void UseUICodePage(const char* codePage) {
        // Rewrites the configured ini, so the next form reads this UI code page along with the
        // stand-alone login.
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        std::string("[StandAlone]\r\nUserID=SA\r\nCompanyID=SACO\r\nDBName=SADB\r\n"
                                    "[CodePage]\r\nUICodePage=") +
                            codePage + "\r\n");
    }

    FormClassScope formClass{TfrmFrameTest::StaticClass()};
};

TEST_F(RadicalInitFontsTest, ScreenFontsFollowTheScreenAndTheTitleTheSystem) {
    const AnsiString gbTitle = Utf8ToAnsi("采购退货单[演示公司]", 936);
    const AnsiString big5Title = Utf8ToAnsi("採購退貨單[演示公司]", 950);
    const struct {
        int system;
        const char* ui;
        TFontCharset charset;
        bool big5Title;
    } cases[] = {
        {936, "936", GB2312_CHARSET, false},
        {936, "950", CHINESEBIG5_CHARSET, false},
        {950, "936", GB2312_CHARSET, true},
        {950, "950", CHINESEBIG5_CHARSET, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + " system, screen " + c.ui);
        // The system code page has to be set before the form starts, because the title's encoding
        // follows it.
        const CodePageScope system(c.system);
        UseUICodePage(c.ui);
        // Keeps the screen fonts for the case and restores them after it, so each case starts from
        // the fonts reset just below.
        const ScreenFontsScope screen;
        for (TFont* font : screen.Fonts()) {
            font->SetName("Tahoma");
            font->SetCharset(ANSI_CHARSET);
        }
        // Hints are switched off first, so the check below shows that the start turned them on.
        Application->SetShowHint(false);

        Controller controller = NewController();
        ASSERT_EQ(controller->Open(Params()), 0);

        for (TFont* font : screen.Fonts()) {
            EXPECT_EQ(font->Name(), KV_T("宋体")); // SimSun
            EXPECT_EQ(font->Charset(), c.charset);
        }
        EXPECT_TRUE(Application->ShowHint()) << "hints are switched on again";
        // The title joins the program name and the site in brackets. On a 950 system it is
        // expected in BIG5 characters, otherwise in GB text, whatever the UI code page.
        EXPECT_EQ(FormOf(controller).Caption(), c.big5Title ? big5Title : gbTitle);
    }
}

} // namespace
