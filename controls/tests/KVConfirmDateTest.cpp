/*
 * Tests the confirm-date dialog of a business form started stand-alone on a scripted host. SetUp
 * writes the machine configuration, the host's system info and the E3 and E5 messages, then
 * creates a TfrmRadical owner. The dialog reads the owner's DateType and DateSign when it is
 * built, so NewDialog sets them first. Open shows the dialog with a given text and puts the caret
 * at the start of the date edit. The tests cover the designed controls, InitDate, masked typing,
 * Backspace and Delete, checks on leaving the edit and on OK, and the host's date picker.
 */
#include "controls/KVConfirmDate.h"
#include "controls/F2Button.h"
#include "framework/RadicalCF.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "services/HostAutomation.h"
#include "services/LibStrs.h"
#include "testing/DialogScript.h"
#include "testing/ScriptedHost.h"
#include "testing/product/MachineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

// The dialog of a business form started stand-alone on a scripted host.
class KVConfirmDateTest : public MachineFixture {
protected:
    void SetUp() override {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        "[StandAlone]\r\nUserID=SA\r\nCompanyID=SACO\r\nDBName=SADB\r\n");
        host.SetSysInfo("SACO", {{"SYS001", "1"}, {"SYS002", "/"}});
        // E3 (with a placeholder for the label) and E5 are the texts the date checks show, so the
        // scripted answers below match them.
        host.SetMessage("E", "000003", "E3 %s").SetMessage("E", "000005", "E5");
        owner = New<TfrmRadical>(nullptr);
        dialog = NewDialog(1, "/");
    }
    void TearDown() override {
        // The dialog goes before the owner it was created with, and pending messages are processed
        // before the next test.
        dialog.reset();
        owner.reset();
        Application->ProcessMessages();
    }
    Owned<TKVConfirmDateForm> NewDialog(int DateType, const char* DateSign) {
        // The owner fields must be set before construction, so each test that needs another date
        // format builds a new dialog.
        owner->DateType = DateType;
        owner->DateSign = DateSign;
        return New<TKVConfirmDateForm>(owner.get());
    }
    // Shown non-modally with the focus in the date edit, which shows Text.
    void Open(const char* Text) {
        dialog->Show();
        dialog->edDate01->SetText(Text);
        dialog->edDate01->SetFocus();
        dialog->edDate01->SetSelStart(0);
        dialog->edDate01->SetSelLength(0);
    }
    static AnsiString Today(int DateType, const char* DateSign) {
        return DateToStrByType(DateType, DateSign, Date());
    }

    kvtest::ScriptedHost host;
    // Registers a COM factory under the host manager's ProgID that hands out the scripted host's
    // manager. This lets the dialog's host calls, such as ShowInputDay, reach the script.
    kv::ComFactoryRegistration factory{HostManagerProgID,
                                       [this] { return kv::VarToDispatch(host.Manager()); }};
    kvtest::DialogScript dialogs;
    Owned<TfrmRadical> owner;
    Owned<TKVConfirmDateForm> dialog;
};

TEST_F(KVConfirmDateTest, DescriptionGivesTheDialogItsControls) {
    auto& d = *dialog;
    EXPECT_EQ(d.ClientWidth(), 281);
    EXPECT_EQ(d.ClientHeight(), 183);
    EXPECT_TRUE(d.ShowHint());
    ASSERT_NE(d.Panel1, nullptr);
    ASSERT_NE(d.Panel2, nullptr);
    EXPECT_EQ(d.lbl01->Parent(), d.Panel1);
    EXPECT_EQ(d.edDate01->Parent(), d.Panel1);
    EXPECT_EQ(d.btn01->Parent(), d.Panel1);
    EXPECT_EQ(d.btnOK->Parent(), d.Panel2);
    EXPECT_EQ(d.btnCancel->Parent(), d.Panel2);
    EXPECT_EQ(d.lbl01->FocusControl(), d.edDate01);
    EXPECT_EQ(d.btn01->F2Control(), d.edDate01);
    EXPECT_EQ(d.edDate01->Color(), TColor(11534335));
    EXPECT_EQ(d.edDate01->Hint(), KV_T("[F2]日期快手"));
    EXPECT_EQ(d.btn01->Hint(), KV_T("日期快手"));
    EXPECT_EQ(d.btnOK->ModalResult(), mrOk);
    EXPECT_EQ(d.btnCancel->ModalResult(), mrCancel);
    EXPECT_TRUE(d.btnCancel->Cancel());
}

// Mode 1 proposes today's date, mode 2 the given yyyymmdd date and mode 0 nothing. A
// seven-character date shows empty. The caption is appended to a fixed prefix, except for the last
// two captions, which both give the same fixed label.
TEST_F(KVConfirmDateTest, InitDateProposesTheDateAndLabelsTheEdit) {
    const struct {
        const char* mode;
        const char* date;
        AnsiString caption;
        AnsiString shown;
        AnsiString label;
    } cases[] = {
        {"1", "20240229", "Date", Today(1, "/"), KV_T("审核") + AnsiString("Date")},
        {"2", "20240229", "Date", "2024/02/29", KV_T("审核") + AnsiString("Date")},
        {"0", "", "", "", KV_T("审核")},
        {"2", "2024022", "Date", "", KV_T("审核") + AnsiString("Date")},
        {"2", "20240229", KV_T("审核日"), "2024/02/29", KV_T("审核日期")},
        {"2", "20240229", KV_T("已审核码"), "2024/02/29", KV_T("审核日期")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.date + " " + std::string(c.caption));
        dialog->InitDate(c.mode, c.date, c.caption);
        EXPECT_EQ(dialog->edDate01->Text(), c.shown);
        EXPECT_EQ(dialog->lbl01->Caption(), c.label);
        // The edit follows the label, the button the edit, whatever the label's width.
        EXPECT_EQ(dialog->edDate01->Left(), dialog->lbl01->Left() + dialog->lbl01->Width() + 5);
        EXPECT_EQ(dialog->edDate01->Top(), dialog->lbl01->Top() - 3);
        EXPECT_EQ(dialog->btn01->Left(), dialog->edDate01->Left() + dialog->edDate01->Width() + 2);
        EXPECT_EQ(dialog->btn01->Top(), dialog->edDate01->Top());
        EXPECT_EQ(dialog->btnOK->Caption(), KV_T("确定"));
        EXPECT_EQ(dialog->btnCancel->Caption(), KV_T("取消"));
    }
    // Another date kind and separator write the proposed date their way.
    Owned<TKVConfirmDateForm> roc = NewDialog(5, "-");
    // Type 5 with "-" shows 2025-05-06 as 114-05-06.
    roc->InitDate("2", "20250506", "");
    EXPECT_EQ(roc->edDate01->Text(), "114-05-06");
}

// Each case types into an empty edit of a new dialog, and digits fill the template left to right,
// skipping separators. The stored value is yyyymmdd: type 2 is typed month-day-year, type 3
// day-month-year, type 4 has a two-digit year read as 1925, type 5 a three-digit year. A partly
// typed date stores 0.
TEST_F(KVConfirmDateTest, DigitsTypedOverTheBlankTemplateSkipTheSeparators) {
    const struct {
        int type;
        const char* sign;
        const char* typed;
        const char* shown;
        const char* stored;
    } cases[] = {
        {1, "/", "20250506", "2025/05/06", "20250506"},
        {2, "-", "05062025", "05-06-2025", "20250506"},
        {3, ".", "06052025", "06.05.2025", "20250506"},
        {4, "/", "140506", "14/05/06", "19250506"},
        {5, "/", "1140506", "114/05/06", "20250506"},
        // Digits past the end do nothing; other keys are swallowed.
        {1, "/", "2025050699", "2025/05/06", "20250506"},
        {1, "/", "2025a-05 06", "2025/05/06", "20250506"},
        // Part of a date stays where it was typed.
        {1, "/", "2025", "2025/  /  ", "0"},
        // Without a separator the edit takes the digits as typed.
        {1, "", "20250506", "20250506", "20250506"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sign) + " " + std::to_string(c.type) + " " + c.typed);
        dialog = NewDialog(c.type, c.sign);
        Open("");
        Input::TypeText(c.typed);
        EXPECT_EQ(dialog->edDate01->Text(), c.shown);
        dialog->btnOKClick(dialog.get());
        EXPECT_EQ(dialog->ConfirmDate, c.stored);
    }
}

TEST_F(KVConfirmDateTest, TypingOverADateOverwritesItFromTheCaret) {
    Open("2024/02/29");
    // Each key overwrites one digit and steps over separators. From caret 5, 1231 replaces 02/29
    // and leaves the caret at 10. A 0 typed at caret 4 lands at 5, past the slash, and leaves the
    // caret at 6.
    dialog->edDate01->SetSelStart(5);
    Input::TypeText("1231");
    EXPECT_EQ(dialog->edDate01->Text(), "2024/12/31");
    EXPECT_EQ(dialog->edDate01->SelStart(), 10);
    // A caret before the separator writes behind it.
    dialog->edDate01->SetSelStart(4);
    Input::TypeText("0");
    EXPECT_EQ(dialog->edDate01->Text(), "2024/02/31");
    EXPECT_EQ(dialog->edDate01->SelStart(), 6);
}

TEST_F(KVConfirmDateTest, DollarGivesTodayBackspaceBlanksOneDigitDeleteDoesNothing) {
    // $ replaces any text with today's date in the dialog's own format. Backspace steps left over
    // a separator without changing it; otherwise it blanks the digit before the caret with a space
    // and moves back one.
    for (const auto& [type, sign] : {std::pair{1, "/"}, std::pair{5, "-"}}) {
        dialog = NewDialog(type, sign);
        Open("");
        Input::TypeText("$");
        EXPECT_EQ(dialog->edDate01->Text(), Today(type, sign)) << type;
        Open("2024/02/29");
        Input::TypeText("$");
        EXPECT_EQ(dialog->edDate01->Text(), Today(type, sign)) << type;
    }
    dialog = NewDialog(1, "/");
    Open("2024/02/29");
    TCustomEdit& edit = *dialog->edDate01;

    // At the start Backspace does nothing.
    Input::PressKey(VK_BACK);
    EXPECT_EQ(edit.Text(), "2024/02/29");
    EXPECT_EQ(edit.SelStart(), 0);

    // After a separator the caret steps over it; then a digit is blanked.
    edit.SetSelStart(8);
    Input::PressKey(VK_BACK);
    EXPECT_EQ(edit.Text(), "2024/02/29");
    EXPECT_EQ(edit.SelStart(), 7);
    Input::PressKey(VK_BACK);
    EXPECT_EQ(edit.Text(), "2024/0 /29");
    EXPECT_EQ(edit.SelStart(), 6);
    // Typing there fills the blank again.
    Input::TypeText("3");
    EXPECT_EQ(edit.Text(), "2024/03/29");

    // Backspace in an empty edit at its end blanks over the template.
    Open("");
    edit.SetSelStart(0);
    Input::PressKey(VK_BACK);
    EXPECT_EQ(Trim(edit.Text()), "");

    // Delete changes nothing, wherever the caret is.
    Open("2024/02/29");
    for (int at : {0, 4, 9}) {
        edit.SetSelStart(at);
        Input::PressKey(VK_DELETE);
        EXPECT_EQ(edit.Text(), "2024/02/29") << at;
    }
    EXPECT_TRUE(dialogs.Transcript().empty());
}

// Moving focus to OK checks the edit. A date that does not exist shows E5 and keeps focus in the
// edit, while an empty edit or the blank template passes.
TEST_F(KVConfirmDateTest, LeavingTheEditRefusesADateThatDoesNotExist) {
    const struct {
        const char* text;
        bool refused;
    } cases[] = {
        {"2025/05/06", false}, {"", false},          {"    /  /  ", false}, {"2025/02/30", true},
        {"2025/13/01", true},  {"2025/  /06", true}, {"0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Open(c.text);
        const std::size_t before = dialogs.Transcript().size();
        if (c.refused)
            dialogs.Answer(mrOk, "E5");
        dialog->btnOK->SetFocus();
        EXPECT_EQ(dialogs.Transcript().size(), before + (c.refused ? 1 : 0));
        EXPECT_EQ(dialog->ActiveControl(),
                  c.refused ? static_cast<TWinControl*>(dialog->edDate01) : dialog->btnOK);
    }
    // Towards Cancel nothing is checked.
    Open("2025/02/30");
    dialog->btnCancel->SetFocus();
    EXPECT_EQ(dialog->ActiveControl(), dialog->btnCancel);
}

TEST_F(KVConfirmDateTest, EnteringAnEmptyDateEditChecksThePlainEditBeforeIt) {
    // Entering an empty date edit checks the plain edit before it in tab order. That edit's bad
    // date brings E5, and focus goes back to it.
    TEdit* before = NewComponent<TEdit>(*dialog);
    before->SetName("edDate00");
    before->SetParent(dialog->Panel1);
    before->SetTabOrder(0);
    ASSERT_EQ(dialog->edDate01->TabOrder(), 1);
    Open("");
    dialog->btnOK->SetFocus();
    before->SetText("2025/02/30");
    dialogs.Answer(mrOk, "E5");
    dialog->edDate01->SetFocus();
    EXPECT_EQ(dialog->ActiveControl(), before);
    // A date edit that holds a date checks nothing.
    dialog->btnOK->SetFocus();
    dialog->edDate01->SetText("2025/05/06");
    dialog->edDate01->SetFocus();
    EXPECT_EQ(dialog->ActiveControl(), dialog->edDate01);
    EXPECT_EQ(dialogs.Transcript().size(), 1u);
}

TEST_F(KVConfirmDateTest, OKKeepsTheDialogOpenUntilTheDateExists) {
    dialog->InitDate("2", "", "Date");
    // Each scripted OnForm step fills the edit and clicks OK while the modal dialog runs. An empty
    // edit and the blank template show E3 with the label, a bad date shows E5, and only the valid
    // date closes with mrOk and stores 20240229.
    const auto typeAndOK = [](const char* text) {
        return [text](TCustomForm& f) {
            auto& d = dynamic_cast<TKVConfirmDateForm&>(f);
            d.edDate01->SetText(text);
            d.btnOK->Click();
        };
    };
    const std::string label = std::string(KV_T("审核")) + "Date";
    dialogs.OnForm("TKVConfirmDateForm", typeAndOK(""))
        .Answer(mrOk, "E3 " + label)
        .OnForm("TKVConfirmDateForm", typeAndOK("    /  /  "))
        .Answer(mrOk, "E3 " + label)
        .OnForm("TKVConfirmDateForm", typeAndOK("2025/02/30"))
        .Answer(mrOk, "E5")
        .OnForm("TKVConfirmDateForm", typeAndOK("2024/02/29"));
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(dialog->ConfirmDate, "20240229");
    EXPECT_TRUE(dialogs.Done());

    // Cancel closes without a check.
    dialogs.OnForm("TKVConfirmDateForm", [](TCustomForm& f) {
        auto& d = dynamic_cast<TKVConfirmDateForm&>(f);
        d.edDate01->SetText("2025/02/30");
        d.btnCancel->Click();
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    // Three message boxes in total, none of them from the Cancel round.
    const auto boxes = std::count_if(dialogs.Transcript().begin(), dialogs.Transcript().end(),
                                     [](const auto& r) { return r.Kind != "Form"; });
    EXPECT_EQ(boxes, 3);
}

TEST_F(KVConfirmDateTest, F2AndTheButtonOpenTheHostsDatePickerOnTheEdit) {
    // F2 in the edit passes its date to the host's ShowInputDay as yyyymmdd and writes the picked
    // day back in the edit's format. The button does the same and then returns focus to the edit.
    Open("2024/02/29");
    host.SetInputDay("20250506");
    Input::PressKey(VK_F2);
    EXPECT_EQ(VarToStr(host.LastCall("ShowInputDay").args.at(0)[1]), "20240229");
    EXPECT_EQ(dialog->edDate01->Text(), "2025/05/06");

    dialog->btnOK->SetFocus();
    host.SetInputDay("20250507");
    dialog->btn01->Click();
    EXPECT_EQ(dialog->edDate01->Text(), "2025/05/07");
    EXPECT_EQ(dialog->ActiveControl(), dialog->edDate01);

    // F2 elsewhere opens no picker.
    dialog->btnOK->SetFocus();
    host.ClearCalls();
    Input::PressKey(VK_F2);
    EXPECT_EQ(host.CallCount("ShowInputDay"), 0);
}

} // namespace
