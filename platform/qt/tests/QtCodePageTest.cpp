// Texts are shown and typed in the code page of the font they are drawn with:
// a Traditional and a Simplified font side by side on one screen, menus by the
// screen's menu font, the window title by the system code page.
#include "platform/qt/QtFormPeer.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/DisplayCodePage.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "testing/qt/QtFixtures.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace kv;
using kvqt::WidgetAs;
using kvqt::WidgetOf;

namespace {

AnsiString Gb(const char* utf8) {
    return Utf8ToAnsi(utf8, 936);
}
AnsiString Big5(const char* utf8) {
    return Utf8ToAnsi(utf8, 950);
}

// The screen's menu font in a character set for one test.
class TMenuCharset {
public:
    explicit TMenuCharset(TFontCharset Charset) : before_(Screen->MenuFont()->Charset()) {
        Screen->MenuFont()->SetCharset(Charset);
    }
    ~TMenuCharset() { Screen->MenuFont()->SetCharset(before_); }
    TMenuCharset(const TMenuCharset&) = delete;
    TMenuCharset& operator=(const TMenuCharset&) = delete;

private:
    TFontCharset before_;
};

class QtCodePageTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetBounds(0, 0, 300, 200);
    }
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    template <class C> C* Place(TFontCharset Charset, int Top) {
        auto* c = NewComponent<C>(*form);
        c->SetParent(form.get());
        c->SetBounds(8, Top, 120, 22);
        c->Font()->SetCharset(Charset);
        return c;
    }
    TUiCodePageScope traditional{950};
    Owned<TForm> form;
};

TEST_F(QtCodePageTest, EachLabelIsDecodedByItsFontsCharsetElseByTheUserInterfaceCodePage) {
    auto* big5 = Place<TLabel>(CHINESEBIG5_CHARSET, 8);
    big5->SetCaption(Big5("採購退貨"));
    auto* gb = Place<TLabel>(GB2312_CHARSET, 32);
    gb->SetCaption(Gb("采购退货"));
    auto* plain = Place<TLabel>(DEFAULT_CHARSET, 56);
    plain->SetCaption(Big5("單據"));
    form->SetCaption(Gb("采购退货单"));
    form->Show();
    kvqt::Settle();

    EXPECT_EQ(WidgetAs<QLabel>(big5)->text(), QStringLiteral("採購退貨"));
    EXPECT_EQ(WidgetAs<QLabel>(gb)->text(), QStringLiteral("采购退货"));
    EXPECT_EQ(WidgetAs<QLabel>(plain)->text(), QStringLiteral("單據"));
    // The title is in the system code page (936), not the user interface's.
    EXPECT_EQ(WidgetOf(form.get())->window()->windowTitle(), QStringLiteral("采购退货单"));

    // A font of another character set shows the same bytes anew.
    gb->Font()->SetCharset(CHINESEBIG5_CHARSET);
    gb->SetCaption(Big5("採購"));
    EXPECT_EQ(WidgetAs<QLabel>(gb)->text(), QStringLiteral("採購"));
}

TEST_F(QtCodePageTest, WhatIsTypedIsEncodedByTheFontOfTheControlThatTakesIt) {
    auto* big5 = Place<TEdit>(CHINESEBIG5_CHARSET, 8);
    auto* gb = Place<TEdit>(GB2312_CHARSET, 40);
    form->Show();
    kvqt::Settle();
    struct Case {
        TEdit* edit;
        QString typed;
        AnsiString stored;
    };
    for (const Case& c : {Case{big5, QStringLiteral("退貨"), Big5("退貨")},
                          Case{gb, QStringLiteral("退货"), Gb("退货")}}) {
        c.edit->SetFocus();
        QInputMethodEvent commit;
        commit.setCommitString(c.typed);
        QCoreApplication::sendEvent(WidgetOf(c.edit), &commit);
        EXPECT_EQ(c.edit->Text(), c.stored);
        EXPECT_EQ(WidgetAs<QLineEdit>(c.edit)->text(), c.typed);
    }
}

TEST_F(QtCodePageTest, MenusAreDecodedByTheScreensMenuFont) {
    const TMenuCharset simplified(GB2312_CHARSET);
    auto* menu = NewComponent<TMainMenu>(*form);
    auto* file = NewComponent<TMenuItem>(*form);
    file->SetCaption(Gb("文件"));
    menu->Items()->Add(file);
    form->SetMenu(menu);
    form->Show();
    auto* peer = dynamic_cast<qt::TQtFormPeer*>(form->Peer());
    ASSERT_NE(peer, nullptr);
    ASSERT_NE(peer->MenuBar(), nullptr);
    ASSERT_EQ(peer->MenuBar()->actions().size(), 1);
    EXPECT_EQ(peer->MenuBar()->actions()[0]->text(), QStringLiteral("文件"));
}

} // namespace
