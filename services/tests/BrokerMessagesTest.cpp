/*
 * Drives TBrokers::ShowMsg and the host-service calls against a scripted host, with a dialog
 * script standing in for the screen. Each test queues dialog answers, calls the broker, then reads
 * the recorded transcript: dialog type, button captions and order, default button, caption, font,
 * charset and text. Expected texts end in one blank on a GB screen, and in longer runs of blanks
 * where the screen or operating-system code page is 950. The fake form counts AfterMessage calls
 * and wraps owner-converted texts in angle brackets.
 */
#include "services/tests/BrokerFixture.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Dialogs.h"
#include "services/LibStrs.h"

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using kv::VarArrayOf;
using kv::Variant;
using Captions = std::vector<std::string>;

namespace {

// --- Kinds, buttons, default button -------------------------------------------------------

TEST_F(BrokerTest, EachKindHasItsDialogTypeAndButtons) {
    form->UICodePage = "437"; // the platform's English captions
    struct Case {
        AnsiString kind;
        kv::TMsgDlgType type;
        Captions buttons;
        std::string defaultButton; // with the default button OK
    };
    // Letters outside the known set, lower-case e included, fall back to the custom type with a
    // single OK; T and D have no default button.
    const Case cases[] = {
        {"T", kv::mtError, {"&Yes", "&No", "Cancel", "Yes to &All"}, ""},
        {"C", kv::mtWarning, {"OK", "Cancel"}, "OK"},
        {"D", kv::mtWarning, {"&Yes", "&No", "Cancel"}, ""},
        {"E", kv::mtError, {"OK"}, "OK"},
        {"I", kv::mtInformation, {"OK"}, "OK"},
        {"Q", kv::mtConfirmation, {"OK", "Cancel"}, "OK"},
        {"W", kv::mtWarning, {"OK", "Cancel"}, "OK"},
        {"X", kv::mtCustom, {"OK"}, "OK"},
        {"e", kv::mtCustom, {"OK"}, "OK"}, // kinds are compared exactly
    };
    for (const Case& c : cases) {
        dialogs.Answer(kv::mrOk);
        EXPECT_EQ(broker->ShowMsg(c.kind, "000001", {}), kv::mrOk);
    }
    ASSERT_EQ(dialogs.Transcript().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind);
        const auto& shown = dialogs.Transcript()[i];
        EXPECT_EQ(shown.Type, cases[i].type);
        EXPECT_EQ(shown.Buttons, cases[i].buttons);
        EXPECT_EQ(shown.DefaultButton, cases[i].defaultButton);
        EXPECT_EQ(shown.Caption, "frmVorx52");
    }
    // AfterMessage runs once per completed message: nine calls for nine cases.
    EXPECT_EQ(form->AfterMessages, static_cast<int>(std::size(cases)));
}

TEST_F(BrokerTest, AContinueQuestionShowsTheErrorTextAndAsks) {
    // Scripted under kind E because the T kind fetches its text as an error, as the recorded
    // GetMessage arguments below confirm.
    host.SetMessage("E", "200300", "Line %s is short.");
    dialogs.Answer(kv::mrYes);
    EXPECT_EQ(broker->ShowMsg("T", "200300", {"3"}), kv::mrYes);
    EXPECT_EQ(host.LastCall("GetMessage").args,
              (std::vector<Variant>{Variant("E"), Variant("200300")}));
    // Formatted with "3", then one blank, a line break and the GB continue question with no
    // trailing blank.
    EXPECT_EQ(dialogs.Transcript().at(0).Text, "Line 3 is short. \r\n" + KV_T("是否继续?"));
}

// The host's texts, the program's own and the program names, in BIG5 on a Traditional
// screen.
TEST_F(BrokerTest, ATraditionalScreenShowsEveryTextInBIG5) {
    const auto big5 = [](const char* utf8) { return kv::Utf8ToAnsi(utf8, 950); };
    Bind();
    // A BIG5 screen over a GB operating system, with conversion kind 2.
    form->UICodePage = "950";
    form->OSCodePage = "936";
    form->UIKind = 2;
    // 000032 is the template for the program-start failure, SimpleSql supplies the program name in
    // its first column, and ExecWork reports -5.
    host.SetMessage("E", "200300", KV_T("第%s行数量不足。"))
        .SetMessage("E", "000032", "%s")
        .OnCounter("SimpleSql", VarArrayOf({VarArrayOf({KV_T("采购退货"), "", "", ""})}))
        .SetExecWorkResult(-5);
    // No answers the continue question; OK closes the failure message.
    dialogs.Answer(kv::mrNo).Answer(kv::mrOk);
    broker->ShowMsg("T", "200300", {"3"});
    Variant result;
    broker->ExecWork("PURI09", Variant(), Variant(), result, true);

    const auto& asked = dialogs.Transcript().at(0);
    // BIG5 text with five blanks before the line break and six after the question, against one
    // blank on a GB screen.
    EXPECT_EQ(asked.Text,
              big5("第3行數量不足。") + "     \r\n" + big5("是否繼續?") + std::string(6, ' '));
    // The second button carries the Chinese No caption, converted to BIG5 as well.
    EXPECT_EQ(asked.Buttons.at(1), big5("否(&N)"));
    // The failure text is built in GB from the program name, then shown in BIG5 with eleven
    // trailing blanks.
    EXPECT_EQ(dialogs.Transcript().at(1).Text,
              big5("[採購退貨]作業程序無運行作業權限!") + std::string(11, ' '));
}

TEST_F(BrokerTest, TheDefaultButtonLeadsTheTabOrder) {
    form->UICodePage = "437";
    dialogs.Answer(kv::mrCancel).Answer(kv::mrNo);
    // The last argument picks the default button.
    EXPECT_EQ(broker->ShowMsg("C", "000001", {}, 936, true, kv::mbCancel), kv::mrCancel);
    EXPECT_EQ(broker->ShowMsg("D", "000001", {}, 936, true, kv::mbNo), kv::mrNo);
    // The chosen default button moves to the front and the others keep their relative order: Yes,
    // No, Cancel becomes No, Yes, Cancel.
    EXPECT_EQ(dialogs.Transcript()[0].Buttons, (Captions{"Cancel", "OK"}));
    EXPECT_EQ(dialogs.Transcript()[0].DefaultButton, "Cancel");
    EXPECT_EQ(dialogs.Transcript()[1].Buttons, (Captions{"&No", "&Yes", "Cancel"}));
    EXPECT_EQ(dialogs.Transcript()[1].DefaultButton, "&No");
}

// --- Screens: captions, font, blanks ------------------------------------------------------

TEST_F(BrokerTest, TheScreenChoosesCaptionsFontAndPadding) {
    host.SetMessage("D", "000002", "Save?");
    struct Case {
        AnsiString ui, os;
        int kind;
        bool chinese;
        int charset;
        std::string text;
    };
    // Case four is padded though its screen is GB, so its 950 operating-system code page or kind 4
    // brings the blanks; charset 136 appears only with the 950 screen, and the 437 screen keeps
    // 134 with English captions.
    const Case cases[] = {
        {"936", "936", 0, true, 134, "Save? "},
        {"437", "936", 0, false, 134, "Save? "},
        {"950", "950", 2, true, 136, "Save?     " + std::string(6, ' ')},
        {"936", "950", 4, true, 134, "Save?     " + std::string(6, ' ')},
    };
    for (const Case& c : cases) {
        form->UICodePage = c.ui;
        form->OSCodePage = c.os;
        form->UIKind = c.kind;
        dialogs.Answer(kv::mrYes);
        broker->ShowMsg("D", "000002", {});
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.ui + "/" + c.os);
        const auto& shown = dialogs.Transcript()[i];
        // A Traditional screen shows the Chinese captions in BIG5.
        const auto chinese = [&](const char* name) -> std::string {
            const AnsiString gb = ChineseButtonCaption(name);
            // Only kind 2 converts the GB captions to BIG5, through UTF-8; case four keeps GB
            // captions on a BIG5 operating system.
            return c.kind == 2 ? kv::Utf8ToAnsi(kv::AnsiToUtf8(gb, 936), 950) : gb;
        };
        const Captions expected = c.chinese
                                      ? Captions{chinese("Yes"), chinese("No"), chinese("Cancel")}
                                      : Captions{"&Yes", "&No", "Cancel"};
        EXPECT_EQ(shown.Buttons, expected);
        EXPECT_EQ(shown.FontName, "SimSun");
        EXPECT_EQ(shown.FontCharset, c.charset);
        EXPECT_EQ(shown.Text, c.text);
    }
    EXPECT_EQ(ChineseButtonCaption("Yes"), KV_T("是(&Y)"));
    EXPECT_EQ(ChineseButtonCaption("NoToAll"), KV_T("全否(&o)"));
    // A name without a Chinese caption comes back unchanged.
    EXPECT_EQ(ChineseButtonCaption("Other"), "Other");
}

TEST_F(BrokerTest, AProgramCodePageOtherThanGBPadsTheText) {
    // The program code page is process-wide, so it is restored right after the call, before any
    // expectation runs.
    const int saved = kv::SystemCodePage();
    kv::SetSystemCodePage(950);
    dialogs.Answer(kv::mrOk);
    broker->ShowMsg("E", "000001", {});
    kv::SetSystemCodePage(saved);
    // No text is scripted for 000001, so the whole text is padding: seven blanks under code page
    // 950.
    EXPECT_EQ(dialogs.Transcript().at(0).Text, std::string(7, ' '));
}

// --- Texts and arguments ------------------------------------------------------------------

TEST_F(BrokerTest, MessageTextsAreFormattedAndAMismatchShowsTextAndArguments) {
    host.SetMessage("E", "100001", "Document %s line %d")
        .SetMessage("E", "100002", "%s and %s")
        .SetMessage("E", "100003", "%d%%");
    struct Case {
        AnsiString code;
        std::vector<kv::TVarRec> args;
        std::string text;
    };
    // On a mismatch the raw template is shown, then each argument as text, separated by blanks:
    // 2.5 stays 2.5 and true reads True. Every text ends in one blank.
    const Case cases[] = {
        {"100001", {"A10", 3}, "Document A10 line 3 "},
        {"100002", {"x"}, "%s and %s x "},      // too few arguments
        {"100003", {"abc"}, "%d%% abc "},       // wrong kind of argument
        {"100001", {}, "Document %s line %d "}, // none at all
        {"100003", {2.5, true}, "%d%% 2.5 True "},
    };
    for (const Case& c : cases) {
        dialogs.Answer(kv::mrOk);
        broker->ShowMsg("E", c.code, c.args);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(dialogs.Transcript()[i].Text, cases[i].text);
}

TEST_F(BrokerTest, WithoutAHostTheMessageStillShowsItsKind) {
    // An empty Manager leaves the broker no host to fetch the text from.
    broker->Manager = Variant();
    dialogs.Answer(kv::mrOk);
    EXPECT_EQ(broker->ShowMsg("Q", "000001", {}), kv::mrOk);
    EXPECT_EQ(dialogs.Transcript()[0].Type, kv::mtConfirmation);
    // Only the trailing blank remains, yet the Q kind still sets the confirmation type.
    EXPECT_EQ(dialogs.Transcript()[0].Text, " ");
}

// --- Warnings abort -----------------------------------------------------------------------

TEST_F(BrokerTest, AWarningNotConfirmedAbortsSilently) {
    dialogs.Answer(kv::mrCancel).Answer(kv::mrCancel).Answer(kv::mrOk).Answer(kv::mrCancel);
    // A W message answered Cancel raises EAbort, and AfterMessage is skipped for it.
    EXPECT_THROW(broker->ShowMsg("W", "000001", {}), kv::EAbort);
    EXPECT_EQ(form->AfterMessages, 0);
    // With the abort switch off, Cancel is simply returned.
    EXPECT_EQ(broker->ShowMsg("W", "000001", {}, 936, false), kv::mrCancel);
    EXPECT_EQ(broker->ShowMsg("W", "000001", {}), kv::mrOk);
    EXPECT_EQ(broker->ShowMsg("Q", "000001", {}), kv::mrCancel); // only warnings abort
    EXPECT_EQ(form->AfterMessages, 3);
}

// An owner form without the business-form side (the query-result window).
class TPlainForm : public kv::TComponent, public IBrokerOwner {
public:
    using kv::TComponent::TComponent;
    AnsiString GetBrokerCaption() const override { return "frmSearch"; }
    std::uintptr_t GetBrokerHandle() const override { return 9; }
    AnsiString GetOSCodePage() const override { return "936"; }
    AnsiString GetUICodePage() const override { return "437"; }
    int GetUIConvertKind() const override { return 0; }
};

TEST_F(BrokerTest, APlainOwnerFormGivesCaptionAndScreen) {
    // This owner implements IBrokerOwner only: caption, handle and code pages, with none of the
    // business-form calls.
    const auto plain = kv::New<TPlainForm>();
    auto* own = kv::NewComponent<TBrokers>(*plain);
    own->Manager = host.Manager();
    host.SetProductID(11);
    dialogs.Answer(kv::mrOk);
    own->ShowMsg("E", "000001", {});
    EXPECT_EQ(dialogs.Transcript()[0].Caption, "frmSearch");
    EXPECT_EQ(dialogs.Transcript()[0].Buttons, Captions{"OK"});

    // Without a business form the validator gets the host's product id.
    ASSERT_TRUE(own->InitServices());
    // The product id 11 scripted on the host above reaches the validator.
    EXPECT_EQ(host.ValidatorProductID(), Variant(11));
}

// --- Failures shown by the host services --------------------------------------------------

TEST_F(BrokerTest, AFailedProgramStartNamesTheProgram) {
    Bind();
    host.SetMessage("E", "000032", "%s")
        .OnCounter("SimpleSql", VarArrayOf({VarArrayOf({KV_T("采购退货"), "", "", ""})}))
        .SetExecWorkResult(-5);
    // The program name from the first column of the SimpleSql row is formatted into the GB
    // template and followed by one blank.
    const AnsiString shown = Format(KV_T("[%s]作业程序无运行作业权限!"), {KV_T("采购退货")}) + " ";
    dialogs.Answer(kv::mrOk).Answer(kv::mrOk);
    Variant result;
    // ExecWork returns the host's -5 unchanged; ExecWorkEx, with its last argument true, shows the
    // same text as an error dialog.
    EXPECT_EQ(broker->ExecWork("PURI09", Variant(), Variant(), result, true), -5);
    EXPECT_EQ(broker->ExecWorkEx("PURI09", Variant(), Variant(), result, false, true), -5);
    EXPECT_EQ(dialogs.Transcript()[0].Text, shown);
    EXPECT_EQ(dialogs.Transcript()[1].Text, shown);
    EXPECT_EQ(dialogs.Transcript()[1].Type, kv::mtError);

    // A false show flag suppresses the dialog while the code is still returned.
    EXPECT_EQ(broker->ExecWork("PURI09", Variant(), Variant(), result, false), -5); // no message
}

TEST_F(BrokerTest, AFailureBeyondTheKnownOnesShowsAnEmptyText) {
    Bind();
    // -9 is none of the known failures, so the 000032 template gets an empty argument: "[%s]"
    // becomes "[] ".
    host.SetMessage("E", "000032", "[%s]").SetExecWorkResult(-9);
    dialogs.Answer(kv::mrOk);
    Variant result;
    EXPECT_EQ(broker->ExecWork("PURI09", Variant(), Variant(), result, true), -9);
    EXPECT_EQ(dialogs.Transcript()[0].Text, "[] ");
}

TEST_F(BrokerTest, TheCalculatorGivesItsValueOrAsksForAnUpdate) {
    Bind();
    host.SetCalcValue("2").SetMessage("E", "000032", "%s");
    AnsiString value;
    broker->GetCalcValue("1+1", value);
    EXPECT_EQ(value, "2");
    // The call carries the expression and the form's handle, 4660 in the fake form.
    EXPECT_EQ(host.LastCall("GetCalcValue").args,
              (std::vector<Variant>{Variant("1+1"), Variant(4660)}));

    // The scripted host failure makes the broker clear the value and show the update hint.
    host.Fail(kvtest::ScriptedHost::F2WindowName, "GetCalcValue");
    dialogs.Answer(kv::mrOk);
    broker->GetCalcValue("1+1", value);
    EXPECT_EQ(value, "");
    // The owner converts the hint for the screen (the fake form marks it).
    EXPECT_EQ(dialogs.Transcript().at(0).Text, "<" + KV_T("请更新HelvixorC.dll") + "> ");
}

} // namespace
