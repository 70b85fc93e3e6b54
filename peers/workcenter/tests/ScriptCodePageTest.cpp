// The script mode types and reads texts in the code page of the font they are
// shown in, on a Traditional screen (user-interface code page 950) of a
// Simplified system: a field of a dataset stays in the program code page.
#include "peers/workcenter/HostScript.h"
#include "peers/workcenter/ScriptRunner.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DisplayCodePage.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <gmock/gmock.h>

#include <sstream>

using namespace kv;
using namespace kvpeer;
using testing::HasSubstr;

namespace {

// Encodes UTF-8 text in code page 936, the Simplified page; Big5 does the same for page 950.
AnsiString Gb(const char* utf8) {
    return Utf8ToAnsi(utf8, 936);
}
AnsiString Big5(const char* utf8) {
    return Utf8ToAnsi(utf8, 950);
}

// A host that records nothing and answers zero, enough for scripts that only focus, type, check
// and answer dialogs.
class NoHost : public ScriptHost {
public:
    const std::vector<int>& Notifications() const override { return none_; }
    std::string LastMessage() const override { return {}; }
    void QueuePick(const std::vector<int>&) override {}
    int PickWindowsOpened() const override { return 0; }
    void QueueCharacters(const std::optional<AnsiString>&) override {}
    int CharacterWindowsOpened() const override { return 0; }
    void QueueDate(const std::optional<AnsiString>&) override {}
    int DateWindowsOpened() const override { return 0; }
    void ExecuteSql(const std::string&) override {}

private:
    std::vector<int> none_;
};

class ScriptCodePageTest : public testing::Test {
protected:
    // The caption and the dataset field are stored in page 936, while the two edits get a Big5 and
    // a GB2312 font, so one script exercises each conversion.
    void SetUp() override {
        form = New<TForm>();
        form->SetName("frmCp");
        form->SetCaption(Gb("采购退货单"));
        edBig5 = Edit("edBig5", CHINESEBIG5_CHARSET);
        edGb = Edit("edGb", GB2312_CHARSET);
        cdsName = NewComponent<TClientDataSet>(*form);
        cdsName->SetName("cdsName");
        cdsName->FieldDefs()->Add("NAME", ftString, 20);
        cdsName->CreateDataSet();
        cdsName->Append();
        cdsName->FieldByName("NAME")->SetAsString(Gb("华南电子"));
        cdsName->Post();
        form->Show();
    }
    void TearDown() override {
        form.reset();
        // Clears Application's terminated flag so the next test starts without it.
        Application->ResetTerminated();
    }
    TEdit* Edit(const char* name, TFontCharset charset) {
        auto* e = NewComponent<TEdit>(*form);
        e->SetName(name);
        e->SetParent(form.get());
        e->Font()->SetCharset(charset);
        return e;
    }
    // Runs the script's commands on the form; the runner's failure, "" when none.
    std::string Run(const char* script) {
        // The runner stays the modal driver while the scope lives. ModalTurn is repeated until it
        // returns false, and only then is Failure read.
        ScriptRunner runner(ParseScript(script), host, log);
        const TModalDriverScope scope(runner);
        runner.Prepare();
        while (runner.ModalTurn(*form)) {
        }
        return runner.Failure();
    }

    // Declared first, so page 950 holds while the form is built and is still in force when it is
    // destroyed.
    TUiCodePageScope traditional{950};
    NoHost host;
    std::ostringstream log;
    Owned<TForm> form;
    TEdit* edBig5 = nullptr;
    TEdit* edGb = nullptr;
    TClientDataSet* cdsName = nullptr;
};

TEST_F(ScriptCodePageTest, TypedAndCheckedTextsFollowTheFontOfTheControl) {
    EXPECT_EQ(Run(R"(focus edBig5
type 退貨單
check edBig5.Text = 退貨單
focus edGb
type 退货单
check edGb.Text = 退货单
check frmCp.Caption = 采购退货单
check cdsName.NAME = 华南电子
)"),
              "");
    // The script is UTF-8, but each edit must hold its text in the page of its own font, while the
    // caption and the field were checked in page 936.
    EXPECT_EQ(edBig5->Text(), Big5("退貨單"));
    EXPECT_EQ(edGb->Text(), Gb("退货单"));
}

TEST_F(ScriptCodePageTest, AFailedCheckPrintsTheTextAsShown) {
    edBig5->SetText(Big5("退貨"));
    // The control's Big5 text is converted back for the message, so the failure shows the text as
    // it appears on screen.
    EXPECT_EQ(Run("check edBig5.Text = 退货"), "edBig5.Text is \"退貨\", expected \"退货\"");
}

TEST_F(ScriptCodePageTest, AnAnswerFindsItsTextInTheCodePageOfTheBoxsFont) {
    auto font = New<TFont>();
    font->SetCharset(CHINESEBIG5_CHARSET);
    TMessageBoxRequest box;
    box.Text = Big5("是否繼續?");
    box.Caption = Gb("采购退货单");
    // The box's Big5 font decides which page the answer's text is sought in. The GB2312 caption
    // must still appear correctly in the log.
    box.Font = font.get();
    box.Buttons = {{mrYes, "&Yes", "Yes"}, {mrNo, "&No", "No"}};
    ScriptRunner runner(ParseScript("answer yes \"繼續\""), host, log);
    runner.Prepare();
    // mrYes comes back only because "繼續", converted to the box's page, is found in its text.
    EXPECT_EQ(runner.MessageBox(box), mrYes);
    EXPECT_FALSE(runner.Failed()) << runner.Failure();
    EXPECT_THAT(log.str(), HasSubstr("dialog [采购退货单] 是否繼續? -> mrYes"));
}

} // namespace
