/*
 * Checks edit masks, first through FormatMaskText and then through TMaskEdit. A mask has three
 * ';'-separated sections: the pattern, whether Text keeps the literals (1) or not (0), and the
 * character shown in empty positions. The control tests compare Text with EditText, check what
 * typing accepts, and check the error shown when an incomplete edit loses focus.
 */
#include "platform/vcl/Mask.h"

#include "platform/vcl/tests/ControlFixtures.h"
#include "testing/DialogScript.h"

using namespace kv;

namespace ctltest {
namespace {

TEST(MaskFormat, FormatMaskTextPlacesTheValueInTheMask) {
    struct Case {
        const char* mask;
        const char* value;
        const char* text;
    };
    // In "00_00", the '_' in the pattern produces a space, giving "12 34". With "000", the refused
    // 'x' leaves its position blank.
    const Case cases[] = {
        {"!(999)000-0000;0;_", "8005551212", "(800)555-1212"},
        {"!99/99/00;1;_", "12/31/99", "12/31/99"},
        {"!999;0;_", "12", " 12"}, // '!' fills from the right
        {"999;0;_", "12", "12 "},
        {">LL<ll;0;_", "abCD", "ABcd"},
        {"\\A00;1;_", "A12", "A12"}, // an escaped mask character is a literal
        {"00_00;0;*", "1234", "12 34"},
        {"000;0;_", "1x3", "1 3"},       // a character the position refuses leaves it empty
        {"x-y", "anything", "anything"}, // no mask character: no mask
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMaskText(c.mask, c.value), c.text) << c.mask << " / " << c.value;
}

TEST_F(ControlsTest, MaskEditTextAndEditTextFollowTheLiteralsSection) {
    auto form = NewForm(false);
    auto* ed = Add<TMaskEdit>(*form, "ed");
    ed->SetEditMask("000-0000;0;_");
    // MaxLength is the length of the pattern, 8 for "000-0000".
    EXPECT_EQ(ed->MaxLength(), 8);
    ed->SetText("5551234");
    EXPECT_EQ(ed->EditText(), "555-1234");
    EXPECT_EQ(ed->Text(), "5551234");

    // The new mask keeps the seven entered characters and shows its own literal. Because section
    // two is 1, Text now includes that space.
    ed->SetEditMask("000 0000;1;*"); // the characters stay, the literals change
    EXPECT_EQ(ed->EditText(), "555 1234");
    EXPECT_EQ(ed->Text(), "555 1234");
    ed->Clear();
    // Empty positions show '*' in EditText but come out as spaces in Text.
    EXPECT_EQ(ed->EditText(), "*** ****");
    EXPECT_EQ(ed->Text(), "        ");

    ed->SetEditMask("");
    ed->SetText("free text");
    EXPECT_EQ(ed->Text(), "free text");
    // An empty mask removes the mask and its length limit.
    EXPECT_EQ(ed->MaxLength(), 0);
}

TEST_F(ControlsTest, TypingIntoAMaskEditTakesOnlyWhatTheMaskAccepts) {
    auto form = NewForm(false);
    auto* ed = Add<TMaskEdit>(*form, "ed");
    ed->SetEditMask("!99/99/00;1;_");
    form->Show(); // all selected

    // Typing fills positions 0 and 1, skips the '/' at 2, refuses 'x', and fills positions 3 and
    // 4. The caret ends at 6, past the second literal.
    Input::TypeText("12x31"); // the x is refused, the '/' skipped
    EXPECT_EQ(ed->EditText(), "12/31/__");
    EXPECT_EQ(ed->SelStart(), 6);
    EXPECT_EQ(ed->Text(), "12/31/  ");
    Input::PressKey(VK_BACK); // empties the position before the literal
    EXPECT_EQ(ed->EditText(), "12/3_/__");
    Input::PressKey(VK_HOME);
    Input::PressKey(VK_DELETE);
    EXPECT_EQ(ed->EditText(), "_2/3_/__") << "Delete empties, the rest does not move";
    Input::TypeText("0");
    EXPECT_EQ(ed->EditText(), "02/3_/__");

    // '>' upper-cases the following positions and '<' lower-cases them, so "aB" becomes "Ab".
    ed->SetEditMask(">L<l;0;_");
    ed->SelectAll();
    Input::TypeText("aB");
    EXPECT_EQ(ed->Text(), "Ab");
}

TEST_F(ControlsTest, LeavingAnIncompleteMaskEditShowsTheErrorAndKeepsTheFocus) {
    auto form = NewForm(false);
    auto* ed = Add<TMaskEdit>(*form, "ed");
    auto* next = Add<TEdit>(*form, "next");
    ed->SetEditMask("00/00;1;_");
    ed->SetText("12/"); // set in code: not checked
    EXPECT_NO_THROW(ed->ValidateEdit());
    form->Show();
    {
        // The script answers the error dialog with OK. Typing "123" leaves "12/3_", so Tab raises
        // the error, keeps the focus and puts the caret on position 4.
        kvtest::DialogScript script;
        script.Answer(mrOk, "Invalid input value");
        Input::TypeText("123");
        Input::PressKey(VK_TAB);
    }
    EXPECT_TRUE(ed->Focused());
    EXPECT_EQ(ed->SelStart(), 4) << "at the first empty required position";
    Input::TypeText("4");
    Input::PressKey(VK_TAB);
    EXPECT_TRUE(next->Focused());
    EXPECT_EQ(ed->Text(), "12/34");
}

} // namespace
} // namespace ctltest
