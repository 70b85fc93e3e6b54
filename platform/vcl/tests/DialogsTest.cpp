/*
 * Exercises message dialogs, MessageBox, ShowMessage, file dialogs and the beep counter with no
 * real window system. A kvtest::DialogScript queues answers and records every dialog it sees in a
 * transcript. While no script is active, the headless driver answers with each box's default
 * button and writes one log line per box. The script also reports dialogs it did not expect, steps
 * of the wrong kind and steps never used, each as a non-fatal test failure. Every test runs in the
 * ControlsTest fixture under the DialogsTest name.
 */
#include "platform/vcl/Graphics.h"
#include "platform/vcl/tests/ControlFixtures.h"
#include "testing/DialogScript.h"

#include <gtest/gtest-spi.h>

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;

using DialogsTest = ControlsTest;

// The single queued answer is what MessageDlg returns. The transcript record then shows how the
// box was built: the caption comes from the dialog type, and Yes and No get accelerator ampersands
// while Cancel does not.
TEST_F(DialogsTest, MessageDlgShowsOneBoxAndReturnsTheAnswer) {
    kvtest::DialogScript script;
    script.Answer(mrNo, "Save changes");
    EXPECT_EQ(MessageDlg("Save changes?", mtConfirmation, {mbYes, mbNo, mbCancel}, 12), mrNo);
    ASSERT_EQ(script.Transcript().size(), 1u);
    const kvtest::DialogRecord& r = script.Transcript()[0];
    EXPECT_EQ(r.Kind, "MessageDlg");
    EXPECT_EQ(r.Type, mtConfirmation);
    EXPECT_EQ(r.Caption, "Confirm");
    EXPECT_EQ(r.Text, "Save changes?");
    EXPECT_THAT(r.Buttons, ElementsAre("&Yes", "&No", "Cancel"));
    EXPECT_EQ(r.DefaultButton, "&Yes");
    // MessageDlg builds and frees its own form, so no custom form is left on the screen once it
    // returns.
    EXPECT_EQ(Screen->CustomFormCount(), 0) << "the dialog is gone";
}

// Each case pairs a button set with the result the headless driver gives and the name of the
// button that carries Cancel. The default is OK, Yes or Retry when present, and otherwise the
// first button. Cancel goes to Cancel, else No, else a lone OK; Abort/Retry/Ignore has no Cancel
// button.
TEST_F(DialogsTest, StandardDialogsChooseTheirDefaultAndCancelButtons) {
    struct Case {
        TMsgDlgButtons buttons;
        TModalResult defaultResult; // what the headless driver answers
        const char* cancel;         // the button Esc presses
    };
    const Case cases[] = {
        {{mbOK}, mrOk, "OK"},
        {{mbOK, mbCancel}, mrOk, "Cancel"},
        {{mbYes, mbNo}, mrYes, "No"},
        {{mbYes, mbNo, mbCancel, mbYesToAll}, mrYes, "Cancel"},
        {{mbAbort, mbRetry, mbIgnore}, mrRetry, ""},
        {{mbNo, mbHelp}, mrNo, "No"}, // no default: the first button answers
    };
    for (const Case& c : cases) {
        // Owned frees each dialog at the end of its loop pass.
        Owned<TForm> dlg = CreateMessageDialog("x", mtWarning, c.buttons);
        std::string cancel;
        // Keeps the name of the last component whose published Cancel property is nonzero; it
        // stays "" when no button has it.
        for (int i = 0; i < dlg->ComponentCount(); ++i)
            if (TComponent* b = dlg->Components(i);
                IsPublishedProp(b, "Cancel") && GetOrdProp(b, "Cancel") != 0)
                cancel = b->Name();
        EXPECT_EQ(cancel, c.cancel);
        // No script is active, so ShowModal returns the default button's result.
        EXPECT_EQ(dlg->ShowModal(), c.defaultResult);
    }
    // Each ShowModal adds one log line of the form "Type: text -> result"; the second case, OK and
    // Cancel, logs mrOk.
    EXPECT_EQ(HeadlessModalDriver().Log().size(), std::size(cases)) << "each box logged";
    EXPECT_EQ(HeadlessModalDriver().Log()[1], "Warning: x -> mrOk");
}

// Changes made between CreateMessageDialog and ShowModal show up in the transcript, because the
// record is taken when the box is shown.
TEST_F(DialogsTest, CreatedDialogCanBeAdjustedBeforeShowing) {
    Owned<TForm> dlg = CreateMessageDialog("Delete the row?", mtWarning, {mbYes, mbNo}, mbNo);
    dlg->SetCaption("Returns");
    dlg->Font()->SetName("SimSun");
    dlg->Font()->SetCharset(GB2312_CHARSET);
    // The buttons are found by the names "Yes" and "No". The No button is cast to TWinControl
    // because its tab order is changed below.
    auto* yes = static_cast<TControl*>(dlg->FindComponent("Yes"));
    auto* no = static_cast<TWinControl*>(dlg->FindComponent("No"));
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(GetOrdProp(no, "Default"), 1) << "the default asked for";
    EXPECT_EQ(GetOrdProp(yes, "Default"), 0);
    SetStrProp(yes, "Caption", "Yes (&Y)");
    // Moving No to tab order 0 puts it ahead of Yes in the recorded button list.
    no->SetTabOrder(0);

    // The script is created after the dialog; it records the box because it is active when
    // ShowModal runs.
    kvtest::DialogScript script;
    script.Answer(mrYes);
    EXPECT_EQ(dlg->ShowModal(), mrYes);
    const kvtest::DialogRecord& r = script.Transcript()[0];
    EXPECT_EQ(r.Caption, "Returns");
    EXPECT_THAT(r.Buttons, ElementsAre("&No", "Yes (&Y)")) << "in tab order";
    EXPECT_EQ(r.DefaultButton, "&No");
    EXPECT_EQ(r.FontName, "SimSun");
    EXPECT_EQ(r.FontCharset, GB2312_CHARSET);
}

// The button flags choose the captions and the icon flag chooses the type, with mtCustom when
// there is no icon. MB_DEFBUTTONn picks the answer given without a script, e.g. MB_YESNO with
// MB_DEFBUTTON2 answers IDNO.
TEST_F(DialogsTest, MessageBoxFlagsChooseButtonsIconAndDefault) {
    struct Case {
        UINT flags;
        std::vector<std::string> buttons;
        TMsgDlgType type;
        int headlessAnswer;
    };
    const Case cases[] = {
        {MB_OK, {"OK"}, mtCustom, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, {"OK", "Cancel"}, mtConfirmation, IDOK},
        {MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, {"&Yes", "&No"}, mtWarning, IDNO},
        {MB_YESNOCANCEL | MB_ICONERROR | MB_DEFBUTTON3,
         {"&Yes", "&No", "Cancel"},
         mtError,
         IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONINFORMATION,
         {"&Abort", "&Retry", "&Ignore"},
         mtInformation,
         IDABORT},
        {MB_RETRYCANCEL, {"&Retry", "Cancel"}, mtCustom, IDRETRY},
    };
    for (const Case& c : cases) {
        // No script exists yet here, so this call returns the default button's ID.
        EXPECT_EQ(Application->MessageBox("text", "caption", c.flags), c.headlessAnswer);
        // A fresh script for each pass. It returns IDNO exactly as queued, even for MB_OK, whose
        // buttons do not include No.
        kvtest::DialogScript script;
        script.Answer(IDNO);
        EXPECT_EQ(Application->MessageBox("text", "caption", c.flags), IDNO);
        EXPECT_EQ(script.Transcript()[0].Buttons, c.buttons);
        EXPECT_EQ(script.Transcript()[0].Type, c.type);
        EXPECT_EQ(script.Transcript()[0].Kind, "MessageBox");
    }
}

// ShowMessage takes its caption from the application title.
TEST_F(DialogsTest, ShowMessageUsesTheApplicationTitle) {
    Application->SetTitle("Purchase returns");
    kvtest::DialogScript script;
    script.Answer(mrOk, "Saved");
    ShowMessage("Saved.");
    // The title is cleared right after the call so later tests see no title; the record already
    // holds the caption.
    Application->SetTitle("");
    EXPECT_EQ(script.Transcript()[0].Kind, "ShowMessage");
    EXPECT_EQ(script.Transcript()[0].Caption, "Purchase returns");
    EXPECT_THAT(script.Transcript()[0].Buttons, ElementsAre("OK"));
}

// EXPECT_NONFATAL_FAILURE checks that each block reports a non-fatal failure whose message
// contains the given text. In the first block, an empty script still lets MessageDlg return its
// default mrOk while reporting the surprise.
TEST_F(DialogsTest, ScriptFailsTheTestOnDialogsItDoesNotExpect) {
    EXPECT_NONFATAL_FAILURE(
        {
            kvtest::DialogScript script;
            EXPECT_EQ(MessageDlg("Surprise", mtError, {mbOK, mbCancel}, 0), mrOk)
                << "the default answer";
        },
        "unexpected message box: Surprise");
    // The CloseForm step is left for the modal form, so the MessageDlg shown before it does not
    // match the step and is reported.
    EXPECT_NONFATAL_FAILURE(
        {
            kvtest::DialogScript script;
            script.CloseForm("", mrOk);
            MessageDlg("Wrong kind", mtError, {mbOK}, 0); // the form step stays for the form
            auto form = NewForm(false);
            EXPECT_EQ(form->ShowModal(), mrOk);
        },
        "expected a modal form");
    // Ending the block destroys the script, which reports the Answer step that no dialog used.
    EXPECT_NONFATAL_FAILURE(
        {
            kvtest::DialogScript script;
            script.Answer(mrOk);
        },
        "was never used");
}

// Each Execute takes the next queued file step. DefaultExt is added only when the chosen name has
// no extension: "returns" becomes "returns.xls", while "c.csv" stays as it is even though its
// directory contains a dot. CancelFile makes Execute return false.
TEST_F(DialogsTest, FileDialogsTakeTheChosenNameWithTheDefaultExtension) {
    // The owner owns both dialogs, and they are freed with it.
    auto owner = New<TComponent>();
    auto* save = NewComponent<TSaveDialog>(*owner);
    save->SetDefaultExt("xls");
    save->SetTitle("Export");
    save->SetFilter("Excel (*.xls)|*.xls");
    {
        kvtest::DialogScript script;
        script.ChooseFile("/tmp/out/returns").ChooseFile("/tmp/a.b/c.csv").CancelFile();
        ASSERT_TRUE(save->Execute());
        EXPECT_EQ(save->FileName(), "/tmp/out/returns.xls");
        EXPECT_EQ(save->Files()->Strings(0), "/tmp/out/returns.xls");
        ASSERT_TRUE(save->Execute());
        EXPECT_EQ(save->FileName(), "/tmp/a.b/c.csv");
        EXPECT_FALSE(save->Execute());
        EXPECT_EQ(script.Transcript()[0].Kind, "Save");
        EXPECT_EQ(script.Transcript()[0].Caption, "Export");
    }

    auto* open = NewComponent<TOpenDialog>(*owner);
    // Outside the script's scope, the headless dialog cancels.
    EXPECT_FALSE(open->Execute()) << "headless without a script: Cancel";
}

// The count is compared with its value before the two beeps, so beeps from earlier tests do not
// matter.
TEST_F(DialogsTest, BeepIsCounted) {
    const int before = BeepCount();
    Beep();
    Beep();
    EXPECT_EQ(BeepCount(), before + 2);
}

} // namespace
} // namespace ctltest
