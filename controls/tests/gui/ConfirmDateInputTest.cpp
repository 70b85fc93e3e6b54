// The confirm-date dialog through the widgetset: keys typed into the date edit's
// widget fill the blank date template digit by digit, skip the separators, and the
// widget shows each step; Backspace blanks one digit, Delete does nothing and F2
// writes the date picked in the host's date window.
#include "controls/KVConfirmDate.h"
#include "framework/RadicalCF.h"
#include "platform/automation/ComObj.h"
#include "platform/vcl/StdCtrls.h"
#include "services/HostAutomation.h"
#include "testing/DialogScript.h"
#include "testing/ScriptedHost.h"
#include "testing/product/MachineFixture.h"
#include "testing/qt/QtFixtures.h"

#include <QLineEdit>
#include <QtTest/QTest>

namespace {

using namespace kv;
using namespace vorx;

// Each test starts with the date dialog shown over a TfrmRadical whose DateType is 1 and DateSign
// is "/", with the date edit focused and its QLineEdit fetched; the tests then drive that line
// edit with Qt key events.
class ConfirmDateInputTest : public vorxtest::MachineFixture {
protected:
    void SetUp() override {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        "[StandAlone]\r\nUserID=SA\r\nCompanyID=SACO\r\nDBName=SADB\r\n");
        host.SetSysInfo("SACO", {{"SYS001", "1"}, {"SYS002", "/"}});
        owner = New<TfrmRadical>(nullptr);
        owner->DateType = 1;
        owner->DateSign = "/";
        dialog = New<TKVConfirmDateForm>(owner.get());
        dialog->InitDate("2", "", "Date");
        dialog->Show();
        dialog->edDate01->SetFocus();
        kvqt::Settle();
        // SetUp stops here if the edit is not backed by a QLineEdit, because every test reads that
        // widget's text and cursor.
        edit = kvqt::WidgetAs<QLineEdit>(dialog->edDate01);
        ASSERT_NE(edit, nullptr);
    }
    void TearDown() override {
        // The dialog was created on owner, so it is released first. Settle then runs the deletions
        // the widgetset queued, and clearing the main form and the terminated flag keeps this
        // test's state out of later tests.
        dialog.reset();
        owner.reset();
        kvqt::Settle();
        Application->SetMainForm(nullptr);
        Application->ResetTerminated();
    }
    void Type(const char* Keys) {
        // Settling after the keys lets the dialog's key handling reach the widget before the
        // caller reads it.
        QTest::keyClicks(edit, Keys);
        kvqt::Settle();
    }
    void Press(Qt::Key Key) {
        QTest::keyClick(edit, Key);
        kvqt::Settle();
    }

    kvtest::ScriptedHost host;
    // host is declared above, so it is built before this factory, whose lambda hands out host's
    // Manager under HostManagerProgID.
    kv::ComFactoryRegistration factory{HostManagerProgID,
                                       [this] { return kv::VarToDispatch(host.Manager()); }};
    kvtest::DialogScript dialogs;
    Owned<TfrmRadical> owner;
    Owned<TKVConfirmDateForm> dialog;
    QLineEdit* edit = nullptr;
};

TEST_F(ConfirmDateInputTest, TheWidgetShowsDigitsFillingTheTemplateAndBackspaceBlankingThem) {
    Type("2025");
    EXPECT_EQ(edit->text(), QStringLiteral("2025/  /  "));
    EXPECT_EQ(edit->cursorPosition(), 4);
    // From cursor 4 the next digit skips the "/" at index 4, so "05" lands at indexes 5 and 6 and
    // "06" at 8 and 9; the trailing "x" is not a digit and changes nothing.
    Type("0506x");
    EXPECT_EQ(edit->text(), QStringLiteral("2025/05/06"));
    EXPECT_EQ(dialog->edDate01->Text(), "2025/05/06");

    Press(Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("2025/05/0 "));
    Press(Qt::Key_Backspace);
    // The second Backspace blanks index 8, and the third steps back over the separator at index 7
    // without blanking it.
    Press(Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("2025/05/  "));
    EXPECT_EQ(edit->cursorPosition(), 7);

    edit->setCursorPosition(5);
    kvqt::Settle();
    Press(Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("2025/05/  "));
    // Typed from cursor 5, "12" overwrites the month, and "31" overwrites the day once the
    // separator has been skipped.
    Type("1231");
    EXPECT_EQ(edit->text(), QStringLiteral("2025/12/31"));
}

TEST_F(ConfirmDateInputTest, F2WritesTheDatePickedInTheHostsWindow) {
    Type("20240229");
    // The typed 20240229 is replaced wholly by the host's day, which is shown with the template's
    // separators.
    host.SetInputDay("20250506");
    Press(Qt::Key_F2);
    EXPECT_EQ(edit->text(), QStringLiteral("2025/05/06"));
}

} // namespace
