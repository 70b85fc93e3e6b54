/*
 * Tests of the standard controls, driven through simulated keys and clicks on forms from the
 * ControlsTest fixture. Most tests attach a TSink to the events and compare its log of
 * "<component>.<event>" entries, so the order and count of events are part of what is checked.
 * Owner-drawn controls are checked through the draw records the sink keeps, or through a
 * TCanvasRecorder on the control's canvas. The last tests read a form description into a TForm,
 * then swap in a widgetset whose peers log what the controls tell them.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/classes/FormDescription.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/tests/ControlFixtures.h"
#include "platform/vcl/tests/StdCtrlsFixtures.h"
#include "testing/DialogScript.h"

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- Edits ----------------------------------------------------------------------------

TEST_F(ControlsTest, TypingEditsAtTheCaretAndMarksTheEditModified) {
    auto form = NewForm(false);
    auto* ed = Add<TEdit>(*form, "ed");
    TSink sink;
    ed->OnChange = {&sink, &TSink::Changed};
    ed->SetText("hello");
    form->Show(); // entering selects all
    EXPECT_EQ(ed->SelLength(), 5);
    EXPECT_FALSE(ed->Modified());

    // Typing over the whole selection replaces it, so "hello" becomes "x". Modified turns true
    // only on input from the keyboard.
    Input::TypeText("x");
    EXPECT_EQ(ed->Text(), "x");
    EXPECT_TRUE(ed->Modified());
    // Left puts the caret before x, so "ab" is inserted at 0 and the caret ends at 2.
    Input::PressKey(VK_LEFT);
    Input::TypeText("ab");
    EXPECT_EQ(ed->Text(), "abx");
    EXPECT_EQ(ed->SelStart(), 2);
    // Backspace removes b and Delete removes x, leaving "a" with the caret after it.
    Input::PressKey(VK_BACK);
    Input::PressKey(VK_DELETE);
    EXPECT_EQ(ed->Text(), "a");
    // Shift+Home selects from the caret at 1 back to 0. Shift+End then moves only the free end
    // back to 1.
    Input::PressKey(VK_HOME, {ssShift});
    EXPECT_EQ(ed->SelText(), "a");
    Input::PressKey(VK_END, {ssShift});
    EXPECT_EQ(ed->SelText(), "") << "the anchor stayed at the end";

    // Setting Text in code counts as no user edit: Modified is cleared and the caret goes to 0.
    ed->SetText("new");
    EXPECT_FALSE(ed->Modified());
    EXPECT_EQ(ed->SelStart(), 0);
    EXPECT_EQ(sink.log.size(), 7u) << "set, four typed or deleted characters, a replaced "
                                      "selection, set again";
}

TEST_F(ControlsTest, MaxLengthCountsBytesAndNeverSplitsADoubleByteCharacter) {
    auto form = NewForm(false);
    auto* ed = Add<TEdit>(*form, "ed");
    ed->SetMaxLength(5);
    form->Show();
    const AnsiString zhong = KV_T("中");
    const AnsiString wen = KV_T("文");
    // The checks below rely on each of these characters taking 2 bytes in the AnsiString; the
    // ASSERT stops the test otherwise.
    ASSERT_EQ(zhong.size(), 2u);

    // "ab" takes 2 bytes and 中 takes 2 more. That leaves 1 of the 5 bytes, so 文 is dropped whole
    // rather than split.
    Input::TypeText("ab" + zhong + wen);
    EXPECT_EQ(ed->Text(), "ab" + zhong) << "the second character would need 2 bytes, 1 is left";
    // SetSelText also obeys MaxLength. 文 is refused, while the single byte "c" fits and fills the
    // edit to 5 bytes.
    ed->SetSelText(wen);
    EXPECT_EQ(ed->Text(), "ab" + zhong);
    ed->SetSelText("c");
    EXPECT_EQ(ed->Text(), "ab" + zhong + "c");

    // Offsets count bytes. 中 holds bytes 2 and 3, so 3 is moved back to its lead byte.
    ed->SetSelStart(3); // inside the double-byte character
    EXPECT_EQ(ed->SelStart(), 2);
    ed->SetSelLength(1);
    EXPECT_EQ(ed->SelText(), zhong) << "a selection covers whole characters";
    // With the caret at 4, just after 中, Backspace deletes both of its bytes, giving "abc".
    ed->SetSelStart(4);
    Input::PressKey(VK_BACK);
    EXPECT_EQ(ed->Text(), "abc");

    ed->SetText("1234567");
    EXPECT_EQ(ed->Text(), "1234567") << "setting Text is not limited";
}

TEST_F(ControlsTest, ReadOnlyRefusesTypingAndCharCaseConvertsOnlySingleByteLetters) {
    auto form = NewForm(false);
    auto* ed = Add<TEdit>(*form, "ed");
    form->Show();
    // ReadOnly is set after Show; from then on neither typed characters nor Backspace reach the
    // text.
    ed->SetReadOnly(true);
    Input::TypeText("abc");
    Input::PressKey(VK_BACK);
    EXPECT_EQ(ed->Text(), "");
    ed->SetSelText("pasted");
    EXPECT_EQ(ed->Text(), "pasted") << "code may still replace the selection";

    ed->SetReadOnly(false);
    // Switching CharCase converts the text already there at once.
    ed->SetCharCase(ecUpperCase);
    EXPECT_EQ(ed->Text(), "PASTED");
    const std::string dbcs = "\x81\x61"; // a double-byte character whose trail byte is 'a'
    // Only the single-byte letters x and y are upper-cased. The trail byte 'a' inside the
    // double-byte character is left as it is.
    ed->SetText("x" + dbcs + "y");
    EXPECT_EQ(ed->Text(), "X" + dbcs + "Y");
    ed->SelectAll();
    // Typed letters are converted too, so the q that replaces the selection arrives as Q.
    Input::TypeText("q");
    EXPECT_EQ(ed->Text(), "Q");
}

TEST_F(ControlsTest, EnteringAnEditByTabSelectsItsTextWhenAutoSelect) {
    // Runs once with AutoSelect on and once with it off. Each pass builds its own form, so Tab
    // always moves from first to second.
    for (const bool autoSelect : {true, false}) {
        auto form = NewForm(false);
        Add<TEdit>(*form, "first");
        auto* second = Add<TEdit>(*form, "second");
        second->SetText("old");
        second->SetAutoSelect(autoSelect);
        form->Show();
        Input::PressKey(VK_TAB);
        ASSERT_TRUE(second->Focused());
        // With AutoSelect the selection made on entry lets n replace "old". Without it the caret
        // sits at 0 and n is inserted before "old".
        Input::TypeText("n");
        EXPECT_EQ(second->Text(), autoSelect ? "n" : "nold");
    }
}

// ---- Memo -----------------------------------------------------------------------------

TEST_F(ControlsTest, MemoLinesAreTheLinesOfItsText) {
    struct Case {
        const char* text;
        int count;
        const char* last;
    };
    // Line breaks may be CR LF, LF or CR. A trailing break adds no empty line, so "a\r\n" has one
    // line. "\r\n" alone is one empty line, and two breaks in a row make an empty line between
    // them.
    const Case cases[] = {
        {"", 0, nullptr}, {"a", 1, "a"},       {"a\r\n", 1, "a"},      {"a\r\nb", 2, "b"},
        {"\r\n", 1, ""},  {"a\nb\rc", 3, "c"}, {"a\r\n\r\nb", 3, "b"},
    };
    auto form = NewForm(false);
    auto* memo = Add<TMemo>(*form, "memo");
    for (const Case& c : cases) {
        memo->SetText(c.text);
        EXPECT_EQ(memo->Lines()->Count(), c.count) << c.text;
        // last is null only for the empty text, which has no line to read.
        if (c.last) {
            EXPECT_EQ(memo->Lines()->Strings(c.count - 1), c.last) << c.text;
        }
    }

    // The memo keeps whether its text ends in a break. Lines added after Clear each end in CR LF,
    // but adding to "a\r\nb", which has none, gives "a\r\nb\r\nc" without one.
    memo->Clear();
    memo->Lines()->Add("a");
    memo->Lines()->Add("b");
    EXPECT_EQ(memo->Text(), "a\r\nb\r\n");
    memo->SetText("a\r\nb");
    memo->Lines()->Add("c");
    EXPECT_EQ(memo->Text(), "a\r\nb\r\nc");
    // Insert at 1 gives a, x, b, c. Delete(0) leaves x, b, c, and then b is replaced by B.
    memo->Lines()->Insert(1, "x");
    memo->Lines()->Delete(0);
    memo->Lines()->SetStrings(1, "B");
    EXPECT_EQ(memo->Text(), "x\r\nB\r\nc");
    // Three lines remain, so index 3 is out of range and throws.
    EXPECT_THROW(memo->Lines()->Strings(3), EStringListError);
}

TEST_F(ControlsTest, EnterInAMemoBreaksTheLineOnlyWhenItWantsReturns) {
    auto form = NewForm(false);
    auto* memo = Add<TMemo>(*form, "memo");
    auto* ok = Add<TButton>(*form, "ok");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    form->Show();
    Input::TypeText("ab");
    // Here Enter splits the line, and the default button does not run while the memo takes
    // returns.
    Input::PressKey(VK_RETURN);
    Input::TypeText("c");
    EXPECT_EQ(memo->Text(), "ab\r\nc");
    EXPECT_EQ(form->ModalResult(), mrNone);
    EXPECT_EQ(memo->CaretPos(), Point(1, 1));
    Input::PressKey(VK_UP);
    EXPECT_EQ(memo->CaretPos(), Point(1, 0));

    memo->SetWantReturns(false);
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(memo->Text(), "ab\r\nc");
    EXPECT_EQ(form->ModalResult(), mrOk) << "Enter went to the default button";
}

// ---- Buttons --------------------------------------------------------------------------

TEST_F(ControlsTest, EnterAndEscPressTheDefaultAndCancelButtons) {
    auto form = NewForm(false);
    auto* ed = Add<TEdit>(*form, "ed");
    auto* ok = Add<TButton>(*form, "ok");
    auto* other = Add<TButton>(*form, "other");
    auto* cancel = Add<TButton>(*form, "cancel");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    other->SetModalResult(mrRetry);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    TSink sink;
    for (TButton* b : {ok, other, cancel})
        b->OnClick = {&sink, &TSink::Clicked};
    form->Show();
    // The edit has the focus after Show, so no button is focused, and Enter and Esc go to the
    // Default and Cancel buttons.
    ASSERT_TRUE(ed->Focused());

    Input::PressKey(VK_RETURN);
    EXPECT_EQ(form->ModalResult(), mrOk);
    Input::PressKey(VK_ESCAPE);
    EXPECT_EQ(form->ModalResult(), mrCancel);
    // Once other has the focus, ok reports Active false and Enter presses the focused button
    // instead.
    other->SetFocus();
    EXPECT_FALSE(ok->Active());
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(form->ModalResult(), mrRetry) << "the focused button takes Enter";
    // Space also presses the focused button; it gives the fourth log entry, a second other.Click.
    Input::PressKey(VK_SPACE);
    ed->SetFocus();
    ok->SetEnabled(false);
    // ModalResult is reset so the check below can tell whether the disabled default button set it.
    form->SetModalResult(mrNone);
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(form->ModalResult(), mrNone) << "a disabled default button is not pressed";
    EXPECT_THAT(sink.log, ElementsAre("ok.Click", "cancel.Click", "other.Click", "other.Click"));
}

TEST_F(ControlsTest, ModalFormClosesWithTheResultOfTheButtonEnterPresses) {
    auto form = NewForm(false);
    Add<TEdit>(*form, "ed");
    auto* ok = Add<TButton>(*form, "ok");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    kvtest::DialogScript script;
    // The script's handler presses Enter once the modal form shows. The default button turns that
    // into mrOk, which ends ShowModal.
    script.OnForm("", [](TCustomForm&) { Input::PressKey(VK_RETURN); });
    EXPECT_EQ(form->ShowModal(), mrOk);
}

TEST_F(ControlsTest, CheckBoxClicksCycleThroughTheStates) {
    struct Case {
        bool allowGrayed;
        std::vector<TCheckBoxState> states;
    };
    // Without AllowGrayed, clicks toggle between checked and unchecked. With it, the cycle runs
    // unchecked, grayed, checked, unchecked. Space steps like a click.
    const Case cases[] = {{false, {cbChecked, cbUnchecked, cbChecked}},
                          {true, {cbGrayed, cbChecked, cbUnchecked}}};
    for (const Case& c : cases) {
        auto form = NewForm(false);
        auto* box = Add<TCheckBox>(*form, "box");
        box->SetAllowGrayed(c.allowGrayed);
        form->Show();
        std::vector<TCheckBoxState> seen;
        Input::Click(*box, 2, 2);
        seen.push_back(box->State());
        Input::PressKey(VK_SPACE);
        seen.push_back(box->State());
        Input::Click(*box, 2, 2);
        seen.push_back(box->State());
        EXPECT_EQ(seen, c.states) << "AllowGrayed " << c.allowGrayed;
    }
}

TEST_F(ControlsTest, CheckBoxRunsOnClickForEveryChangeUnlessClicksAreDisabled) {
    auto form = NewForm(false);
    auto* box = Add<TCheckBox>(*form, "box");
    TSink sink;
    box->OnClick = {&sink, &TSink::Clicked};
    form->Show();
    box->SetChecked(true);
    // The second SetChecked(true) changes nothing and runs no OnClick, so only the first call is
    // logged.
    box->SetChecked(true);
    {
        // TClicksDisabled holds back OnClick for its lifetime. After the block, ClicksDisabled is
        // false again, as checked below.
        const TClicksDisabled quiet(*box);
        box->SetChecked(false);
    }
    EXPECT_EQ(sink.log.size(), 1u);
    EXPECT_FALSE(box->ClicksDisabled());
    box->SetEnabled(false);
    Input::Click(*box, 2, 2);
    EXPECT_FALSE(box->Checked()) << "a disabled check box takes no clicks";
    EXPECT_EQ(sink.log.size(), 1u);
}

TEST_F(ControlsTest, CheckingARadioButtonUnchecksOnlyItsSiblings) {
    auto form = NewForm(false);
    auto* left = Add<TGroupBox>(*form, "left");
    auto* right = Add<TGroupBox>(*form, "right");
    auto* a = Add<TRadioButton>(*left, "a");
    auto* b = Add<TRadioButton>(*left, "b");
    auto* c = Add<TRadioButton>(*right, "c");
    TSink sink;
    for (TRadioButton* r : {a, b, c})
        r->OnClick = {&sink, &TSink::Clicked};
    c->SetChecked(true);
    // a and c have different parents, so checking a leaves c checked. b shares a's parent, so
    // checking b unchecks a.
    a->SetChecked(true);
    EXPECT_TRUE(c->Checked());
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(c->Checked());
    // Only the checked button of its group keeps TabStop.
    EXPECT_TRUE(b->TabStop());
    EXPECT_FALSE(a->TabStop());

    form->Show();
    b->SetFocus();
    Input::PressKey(VK_UP); // the arrow moves to a and checks it
    EXPECT_TRUE(a->Focused());
    EXPECT_TRUE(a->Checked());
    EXPECT_FALSE(b->Checked());
    EXPECT_THAT(sink.log, ElementsAre("c.Click", "a.Click", "b.Click", "a.Click"));
}

// ---- Combo box ------------------------------------------------------------------------

TEST_F(ControlsTest, ComboBoxItemIndexAndTextFollowEachOther) {
    auto form = NewForm(false);
    auto* cb = Add<TComboBox>(*form, "cb");
    TSink sink;
    cb->OnChange = {&sink, &TSink::Changed};
    cb->OnClick = {&sink, &TSink::Clicked};
    cb->Items()->SetText("alpha\nbeta\ngamma");

    cb->SetItemIndex(1);
    EXPECT_EQ(cb->Text(), "beta");
    // An index past the three items gives -1 and clears the text instead of throwing.
    cb->SetItemIndex(7);
    EXPECT_EQ(cb->ItemIndex(), -1);
    EXPECT_EQ(cb->Text(), "");
    cb->SetText("GAMMA");
    EXPECT_EQ(cb->ItemIndex(), 2) << "the item of that text, without regard to case";
    cb->SetText("delta");
    EXPECT_EQ(cb->ItemIndex(), -1);
    EXPECT_EQ(cb->Text(), "delta") << "a drop-down keeps any text";
    cb->Items()->SetText("alpha\nbeta\ngamma");
    EXPECT_EQ(cb->Text(), "delta") << "also when its items are replaced";
    // A drop-down list can show only item texts. Switching to it clears "delta", and SetText then
    // either selects a matching item, taking that item's spelling, or clears the text.
    cb->SetStyle(csDropDownList);
    EXPECT_EQ(cb->Text(), "");
    cb->SetText("Beta");
    EXPECT_EQ(cb->ItemIndex(), 1);
    EXPECT_EQ(cb->Text(), "beta");
    cb->SetText("delta");
    EXPECT_EQ(cb->ItemIndex(), -1);
    EXPECT_EQ(cb->Text(), "");

    // ItemIndex follows its item through inserts and deletes: beta moves from 1 to 2 and back to
    // 1, and deleting beta itself gives -1.
    cb->SetItemIndex(1);
    cb->Items()->Insert(0, "first");
    EXPECT_EQ(cb->ItemIndex(), 2);
    cb->Items()->Delete(0);
    EXPECT_EQ(cb->ItemIndex(), 1);
    cb->Items()->Delete(1);
    EXPECT_EQ(cb->ItemIndex(), -1);
    EXPECT_EQ(cb->Text(), "");
    // The items are alpha and gamma here, so index 1 is gamma. After sorting with aardvark, gamma
    // is at 2, and adding beta before it in sorted order moves it to 3.
    cb->SetItemIndex(1); // gamma
    cb->Items()->Add("aardvark");
    cb->SetSorted(true);
    EXPECT_EQ(cb->Items()->CommaText(), "aardvark,alpha,gamma");
    EXPECT_EQ(cb->ItemIndex(), 2) << "the selection follows its item";
    cb->Items()->Add("beta");
    EXPECT_EQ(cb->Items()->IndexOf("beta"), 2);
    EXPECT_EQ(cb->ItemIndex(), 3);
    EXPECT_THAT(sink.log, IsEmpty()) << "changes made in code run no event";
}

TEST_F(ControlsTest, ComboBoxKeysChooseItemsAndRunTheEvents) {
    auto form = NewForm(false);
    auto* cb = Add<TComboBox>(*form, "cb");
    cb->SetStyle(csDropDownList);
    cb->Items()->SetText("red\ngreen\nblue\nbrown");
    TSink sink;
    cb->OnChange = {&sink, &TSink::Changed};
    cb->OnClick = {&sink, &TSink::Clicked};
    form->Show();

    // No item is selected at first, so Down selects the first. Each change by key runs OnClick and
    // then OnChange; Down at the last item runs neither.
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(cb->Text(), "red");
    Input::PressKey(VK_END);
    Input::PressKey(VK_DOWN); // already at the last item: nothing changes
    Input::TypeText("b");     // the next item starting with 'b' after brown wraps to blue
    EXPECT_EQ(cb->Text(), "blue");
    Input::PressKey(VK_HOME);
    EXPECT_EQ(cb->ItemIndex(), 0);
    // Four changes: Down, End, b and Home.
    EXPECT_THAT(sink.log, ElementsAre("cb.Click", "cb.Change", "cb.Click", "cb.Change", "cb.Click",
                                      "cb.Change", "cb.Click", "cb.Change"));

    sink.log.clear();
    cb->OnSelect = {&sink, &TSink::Selected};
    // Right moves to the next item like Down. With OnSelect set, OnSelect runs after OnClick in
    // place of OnChange.
    Input::PressKey(VK_RIGHT);
    EXPECT_THAT(sink.log, ElementsAre("cb.Click", "cb.Select")) << "OnSelect replaces OnChange";
}

TEST_F(ControlsTest, TypingInADropDownComboEditsItsText) {
    auto form = NewForm(false);
    auto* cb = Add<TComboBox>(*form, "cb");
    cb->Items()->SetText("ab\nabc");
    cb->SetMaxLength(3);
    TSink sink;
    cb->OnChange = {&sink, &TSink::Changed};
    form->Show();
    // Typing "ab" selects the item whose text equals it.
    Input::TypeText("ab");
    EXPECT_EQ(cb->ItemIndex(), 0);
    // MaxLength 3 drops the d, so the text is "abc" and matches item 1.
    Input::TypeText("cd");
    EXPECT_EQ(cb->Text(), "abc");
    EXPECT_EQ(cb->ItemIndex(), 1);
    Input::PressKey(VK_BACK);
    EXPECT_EQ(cb->Text(), "ab");
    // The caret moves between a and b, so x is inserted there and the text matches no item.
    Input::PressKey(VK_LEFT);
    Input::TypeText("x");
    EXPECT_EQ(cb->Text(), "axb");
    EXPECT_EQ(cb->ItemIndex(), -1);
    // OnChange ran for a, b, c, Backspace and x; the refused d ran none.
    EXPECT_EQ(sink.log.size(), 5u);
}

TEST_F(ControlsTest, OpenComboListTakesEnterAndEscAndClicks) {
    auto form = NewForm(false);
    auto* cb = Add<TComboBox>(*form, "cb");
    cb->SetStyle(csDropDownList);
    cb->Items()->SetText("one\ntwo\nthree");
    auto* ok = Add<TButton>(*form, "ok");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = Add<TButton>(*form, "cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    TSink sink;
    cb->OnDropDown = {&sink, &TSink::DroppedDown};
    cb->OnCloseUp = {&sink, &TSink::ClosedUp};
    form->Show();

    // F4 opens the list. Down moves to the first item, and Enter closes the list with that item
    // chosen.
    Input::PressKey(VK_F4);
    EXPECT_TRUE(cb->DroppedDown());
    Input::PressKey(VK_DOWN);
    Input::PressKey(VK_RETURN);
    EXPECT_FALSE(cb->DroppedDown());
    EXPECT_EQ(cb->ItemIndex(), 0);
    // Alt+Down opens the list again and Esc closes it; neither key reaches the form's buttons.
    Input::PressKey(VK_DOWN, {ssAlt});
    Input::PressKey(VK_ESCAPE);
    EXPECT_EQ(form->ModalResult(), mrNone) << "Enter and Esc closed the list only";

    Input::Click(*cb, 5, 5); // opens the list
    ASSERT_TRUE(cb->DroppedDown());
    // The open list is drawn below the edit part. y = Height + 2 * ItemHeight + 1 lies inside the
    // third item, "three".
    Input::Click(*cb, 5, cb->Height() + 2 * cb->ItemHeight() + 1);
    EXPECT_EQ(cb->Text(), "three");
    EXPECT_FALSE(cb->DroppedDown());
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(form->ModalResult(), mrOk) << "with the list closed, Enter is the form's again";
    // Three opens and three closes: by F4, by Alt+Down and by the click.
    EXPECT_THAT(sink.log, ElementsAre("cb.DropDown", "cb.CloseUp", "cb.DropDown", "cb.CloseUp",
                                      "cb.DropDown", "cb.CloseUp"));
}

TEST_F(ControlsTest, OwnerDrawnComboDrawsItsItemsThroughOnDrawItem) {
    auto form = NewForm(false);
    auto* cb = Add<TComboBox>(*form, "cb");
    cb->SetStyle(csOwnerDrawFixed);
    cb->SetItemHeight(18);
    cb->Items()->SetText("a\nb");
    cb->SetItemIndex(1);
    TSink sink;
    cb->OnDrawItem = {&sink, &TSink::DrawItem};
    form->Show();
    // With the list closed, only the edit part is drawn: one call for the selected item 1, with
    // odComboBoxEdit, and odFocused since the combo has the focus.
    cb->Repaint();
    ASSERT_EQ(sink.draws.size(), 1u);
    EXPECT_EQ(sink.draws[0].index, 1);
    EXPECT_TRUE(sink.draws[0].state.Contains(odComboBoxEdit));
    EXPECT_TRUE(sink.draws[0].state.Contains(odFocused));

    sink.draws.clear();
    // Opened, the edit part and both items are drawn. The items start at Height and each takes
    // ItemHeight, 18 pixels, so b starts at Height + 18 and carries odSelected as the current
    // item.
    cb->SetDroppedDown(true);
    cb->Repaint();
    ASSERT_EQ(sink.draws.size(), 3u);
    EXPECT_EQ(sink.draws[1].rect, Rect(0, cb->Height(), cb->Width(), cb->Height() + 18));
    EXPECT_EQ(sink.draws[2].rect.Top, cb->Height() + 18);
    EXPECT_TRUE(sink.draws[2].state.Contains(odSelected));
    EXPECT_FALSE(sink.draws[1].state.Contains(odSelected));

    // Without a handler the items' texts are drawn.
    cb->OnDrawItem = nullptr;
    // The recorder collects what is drawn on the canvas. The default drawing writes each item's
    // text: b for the edit part, then a and b for the list.
    const TCanvasRecorder rec(*cb->Canvas());
    cb->Repaint();
    EXPECT_THAT(rec.Recording().Texts(), ElementsAre("b", "a", "b"));
}

// ---- List box -------------------------------------------------------------------------

TEST_F(ControlsTest, ListBoxSelectionRulesWithoutMultiSelect) {
    auto form = NewForm(false);
    auto* lb = Add<TListBox>(*form, "lb");
    lb->Items()->SetText("a\nb\nc");
    lb->SetItemIndex(1);
    EXPECT_TRUE(lb->Selected(1));
    // Without MultiSelect, SelCount is -1 rather than a count.
    EXPECT_EQ(lb->SelCount(), -1);
    // Selecting another item moves ItemIndex to it, since only one item can be selected.
    lb->SetSelected(2, true);
    EXPECT_EQ(lb->ItemIndex(), 2);
    lb->SetSelected(1, false);
    EXPECT_EQ(lb->ItemIndex(), 2) << "unselecting another item changes nothing";
    // Index 3 is past the end. SetItemIndex turns it into -1, but reading Selected(3) throws
    // EListError with the index in its message.
    lb->SetItemIndex(3);
    EXPECT_EQ(lb->ItemIndex(), -1);
    try {
        (void)lb->Selected(3);
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (3)");
    }
    lb->SetItemIndex(0);
    // Inserting before the selected item moves the selection from 0 to 1, so DeleteSelected
    // removes a.
    lb->Items()->Insert(0, "z");
    EXPECT_EQ(lb->ItemIndex(), 1);
    lb->DeleteSelected();
    EXPECT_EQ(lb->Items()->CommaText(), "z,b,c");
    EXPECT_EQ(lb->ItemIndex(), -1);
}

TEST_F(ControlsTest, ListBoxKeysMoveTheSelectionAndScrollIt) {
    auto form = NewForm(false);
    auto* lb = Add<TListBox>(*form, "lb");
    lb->SetStyle(lbOwnerDrawFixed);
    lb->SetItemHeight(20);
    lb->SetHeight(60); // three items visible
    lb->Items()->SetText("apple\nbanana\ncherry\ndate\nelder\nfig");
    TSink sink;
    lb->OnClick = {&sink, &TSink::Clicked};
    form->Show();
    // Down with nothing selected picks item 0; PageDown then moves to the last item in view, 2.
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(lb->ItemIndex(), 0);
    Input::PressKey(VK_NEXT);
    EXPECT_EQ(lb->ItemIndex(), 2);
    // Moving to 3 scrolls just far enough for it to be the bottom visible row, so TopIndex becomes
    // 1.
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(lb->ItemIndex(), 3);
    EXPECT_EQ(lb->TopIndex(), 1) << "the selected item is kept in view";
    // End selects fig, item 5, and scrolls to TopIndex 3, which shows date to fig.
    Input::PressKey(VK_END);
    Input::PressKey(VK_DOWN); // no change: no click
    EXPECT_EQ(lb->TopIndex(), 3);
    // Typing b selects banana, which lies above the view, so the list scrolls to put it at the
    // top.
    Input::TypeText("b");
    EXPECT_EQ(lb->ItemIndex(), 1);
    EXPECT_EQ(lb->TopIndex(), 1);
    // Five clicks: Down, PageDown, Down, End and b; the Down at the end runs none.
    EXPECT_EQ(sink.log.size(), 5u);
    // With TopIndex 1, rows 0–19 show item 1, so y 25 hits item 2 and y 59 item 3. Item 0 lies
    // above the view, so its rectangle has a negative top.
    EXPECT_EQ(lb->ItemAtPos({5, 25}, true), 2);
    EXPECT_EQ(lb->ItemAtPos({5, 59}, true), 3);
    EXPECT_EQ(lb->ItemRect(0), Rect(0, -20, lb->ClientWidth(), 0));
}

TEST_F(ControlsTest, MultiSelectListBoxTakesCtrlAndShiftClicks) {
    auto form = NewForm(false);
    auto* lb = Add<TListBox>(*form, "lb");
    lb->SetStyle(lbOwnerDrawFixed);
    lb->SetItemHeight(10);
    lb->SetMultiSelect(true);
    lb->Items()->SetText("a\nb\nc\nd\ne");
    form->Show();
    // Sends the button messages straight to the list at y = index * 10 + 3, inside the item's
    // 10-pixel row. keys adds MK_SHIFT or MK_CONTROL to the message.
    auto clickItem = [&](int index, WPARAM keys) {
        lb->Perform(WM_LBUTTONDOWN, keys | MK_LBUTTON, MakeLParam(3, index * 10 + 3));
        lb->Perform(WM_LBUTTONUP, keys, MakeLParam(3, index * 10 + 3));
    };
    auto selected = [&] {
        std::string s;
        for (int i = 0; i < lb->Count(); ++i)
            s += lb->Selected(i) ? '1' : '0';
        return s;
    };
    clickItem(1, 0);
    EXPECT_EQ(selected(), "01000");
    // Shift+click selects from the anchor, item 1, through item 3. Ctrl+click then toggles item 2
    // alone and moves ItemIndex to it.
    clickItem(3, MK_SHIFT);
    EXPECT_EQ(selected(), "01110");
    clickItem(2, MK_CONTROL);
    EXPECT_EQ(selected(), "01010");
    EXPECT_EQ(lb->SelCount(), 2);
    EXPECT_EQ(lb->ItemIndex(), 2);
    Input::PressKey(VK_DOWN, {ssShift}); // extends from the anchor (2) to 3
    // The new range replaces the earlier selection, so b loses its mark.
    EXPECT_EQ(selected(), "00110");
    // Move(3, 0) puts d first. Flags 0,0,1,1,0 for a,b,c,d,e become 1,0,0,1,0 for d,a,b,c,e.
    lb->Items()->Move(3, 0);
    EXPECT_EQ(selected(), "10010") << "the flags move with their items";
    lb->SetMultiSelect(false);
    // Turning MultiSelect off returns SelCount to -1.
    EXPECT_EQ(lb->SelCount(), -1);
}

TEST_F(ControlsTest, OwnerDrawnListBoxDrawsVisibleItemsWithTheirStates) {
    auto form = NewForm(false);
    auto* lb = Add<TListBox>(*form, "lb");
    lb->SetStyle(lbOwnerDrawVariable);
    lb->SetHeight(40);
    lb->Items()->SetText("a\nb\nc\nd");
    TSink sink;
    lb->OnMeasureItem = {&sink, &TSink::Measure}; // heights 10, 15, 20, 25
    lb->OnDrawItem = {&sink, &TSink::DrawItem};
    lb->SetItemIndex(1);
    form->Show();
    lb->Repaint();
    // The 40-pixel client area holds a (rows 0–10) and b (10–25) fully and c (25–45) in part, so
    // three items are drawn and d is not.
    ASSERT_EQ(sink.draws.size(), 3u) << "items from TopIndex until the client area is full";
    EXPECT_EQ(sink.draws[0].rect, Rect(0, 0, lb->ClientWidth(), 10));
    EXPECT_EQ(sink.draws[1].rect, Rect(0, 10, lb->ClientWidth(), 25));
    EXPECT_EQ(sink.draws[1].state, (TOwnerDrawState{odSelected, odFocused}));
    // The canvas already has the highlight brush when the handler runs for the selected item.
    EXPECT_EQ(sink.draws[1].brush, clHighlight);
    EXPECT_EQ(sink.draws[0].state, TOwnerDrawState{});
    // y 30 falls in c's rows 25 to 45. Far below the items, with false as the second argument,
    // ItemAtPos gives Count, 4.
    EXPECT_EQ(lb->ItemAtPos({1, 30}, true), 2);
    EXPECT_EQ(lb->ItemAtPos({1, 200}, false), 4);

    // The standard style ignores OnDrawItem and draws the texts.
    lb->SetStyle(lbStandard);
    sink.draws.clear();
    const TCanvasRecorder rec(*lb->Canvas());
    lb->Repaint();
    EXPECT_THAT(sink.draws, IsEmpty());
    EXPECT_THAT(rec.Recording().Texts(), ElementsAre("a", "b", "c"));
    EXPECT_EQ(rec.Recording().OfKind(TCanvasOpKind::FocusRect).size(), 1u);
}

// ---- Label ----------------------------------------------------------------------------

TEST_F(ControlsTest, LabelSizesItselfToItsCaption) {
    auto form = NewForm(false);
    auto* label = Add<TLabel>(*form, "label");
    // Setting the caption recomputes Width and Height from the text, overriding these bounds. In
    // this fixture a character is 6 pixels wide and 11 high, so "&Name" gives 4 * 6.
    label->SetBounds(100, 10, 65, 17);
    label->SetCaption("&Name"); // the accelerator mark takes no room
    EXPECT_EQ(label->Width(), 4 * 6);
    EXPECT_EQ(label->Height(), 11);
    // Right-justified, the label grows to the left. "&Names" is 5 * 6 = 30 wide, so its right edge
    // stays at 100 + 24 and Left moves to 94.
    label->SetAlignment(taRightJustify);
    label->SetCaption("&Names");
    EXPECT_EQ(label->Left() + label->Width(), 100 + 24) << "the right edge stays";
    label->SetCaption("");
    EXPECT_EQ(label->Width(), 6) << "an empty caption keeps the width of a blank";

    // Freeing the edit notifies the label, which drops its FocusControl reference.
    auto* edit = Add<TEdit>(*form, "edit");
    label->SetFocusControl(edit);
    edit->Free();
    EXPECT_EQ(label->FocusControl(), nullptr);
}

TEST_F(ControlsTest, LabelDrawsItsCaptionGreyedWhenDisabled) {
    auto form = NewForm(false);
    auto* label = Add<TLabel>(*form, "label");
    label->SetCaption("Total");
    const TCanvasRecorder rec(*label->Canvas());
    label->Repaint();
    EXPECT_THAT(rec.Recording().Texts(), ElementsAre("Total"));
    label->SetEnabled(false);
    label->Repaint();
    // The first DrawText is from the enabled paint. Disabled, the caption is drawn twice: in
    // clBtnHighlight, one pixel right of a second pass in clBtnShadow.
    const auto texts = rec.Recording().OfKind(TCanvasOpKind::DrawText);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1]->Font.Color, clBtnHighlight);
    EXPECT_EQ(texts[2]->Font.Color, clBtnShadow);
    EXPECT_EQ(texts[1]->Rect.Left, texts[2]->Rect.Left + 1);
}

// ---- Scroll bar -----------------------------------------------------------------------

TEST_F(ControlsTest, ScrollBarKeysMoveThePositionWithinTheRange) {
    auto form = NewForm(false);
    auto* sb = Add<TScrollBar>(*form, "sb");
    sb->SetParams(0, 0, 20);
    sb->SetLargeChange(8);
    sb->SetPageSize(5);
    TSink sink;
    sb->OnChange = {&sink, &TSink::Changed};
    sb->OnScroll = {&sink, &TSink::Scrolled}; // doubles line moves
    form->Show();
    // Right is a line move of 1, which the OnScroll handler doubles to 2. PageDown adds
    // LargeChange 8, giving 10, and is not doubled.
    Input::PressKey(VK_RIGHT);
    EXPECT_EQ(sb->Position(), 2);
    Input::PressKey(VK_NEXT);
    EXPECT_EQ(sb->Position(), 10);
    // End stops at Max - PageSize + 1 = 20 - 5 + 1 = 16. PageDown there changes nothing but still
    // runs OnScroll.
    Input::PressKey(VK_END);
    EXPECT_EQ(sb->Position(), 16) << "Max - PageSize + 1";
    Input::PressKey(VK_NEXT);
    EXPECT_EQ(sink.log.size(), 3u + 4u) << "four scrolls, three changes";
    EXPECT_THROW(sb->SetParams(0, 10, 5), EInvalidOperation);
}

// ---- Descriptions and peers -----------------------------------------------------------

TEST_F(ControlsTest, DescriptionsCreateTheControlsAndSetTheirProperties) {
    auto form = New<TForm>();
    // For cbKind, ItemIndex comes before Items, yet it takes effect once the items exist. lbl's
    // FocusControl names edCode before edCode is created, and the reference still resolves.
    const FormDescription d = ParseFormDescription(R"(object frm: TForm
  object lbl: TLabel
    Caption = '&Code'
    FocusControl = edCode
  end
  object edCode: TEdit
    MaxLength = 8
    CharCase = ecUpperCase
    ImeName = 'Chinese'
    PasswordChar = '*'
    Text = 'abc'
  end
  object cbKind: TComboBox
    Style = csDropDownList
    ItemIndex = 1
    Items = (
      'one'
      'two')
  end
  object lst: TListBox
    Items = ('x' 'y')
    ItemIndex = 1
    Style = lbOwnerDrawFixed
  end
  object memo: TMemo
    Lines = ('first' 'second')
    WordWrap = False
    ScrollBars = ssVertical
  end
  object chk: TCheckBox
    Checked = True
    AllowGrayed = True
  end
  object grp: TGroupBox
    Caption = 'Group'
    object rb: TRadioButton
      Checked = True
    end
  end
  object btnOk: TButton
    Caption = 'OK'
    Default = True
    ModalResult = 1
    Ctl3D = False
  end
end
)",
                                                   "Controls.kfm");
    const FormDescription* list[] = {&d};
    // Reads the parsed description into the existing form, creating its child components.
    ReadDescriptions(form.get(), list);

    auto* ed = dynamic_cast<TEdit*>(form->FindComponent("edCode"));
    ASSERT_NE(ed, nullptr);
    // CharCase ecUpperCase is applied to the Text read, so abc becomes ABC.
    EXPECT_EQ(ed->Text(), "ABC");
    EXPECT_EQ(ed->MaxLength(), 8);
    EXPECT_EQ(ed->PasswordChar(), '*');
    EXPECT_EQ(ed->ImeName(), "Chinese");
    EXPECT_EQ(dynamic_cast<TLabel*>(form->FindComponent("lbl"))->FocusControl(), ed);
    auto* cb = dynamic_cast<TComboBox*>(form->FindComponent("cbKind"));
    EXPECT_EQ(cb->ItemIndex(), 1) << "applied once the items were read";
    EXPECT_EQ(cb->Text(), "two");
    EXPECT_EQ(dynamic_cast<TListBox*>(form->FindComponent("lst"))->ItemIndex(), 1);
    // Lines read from a description each end in CR LF, so the text has a trailing break.
    EXPECT_EQ(dynamic_cast<TMemo*>(form->FindComponent("memo"))->Text(), "first\r\nsecond\r\n");
    EXPECT_EQ(dynamic_cast<TCheckBox*>(form->FindComponent("chk"))->State(), cbChecked);
    auto* rb = dynamic_cast<TRadioButton*>(form->FindComponent("rb"));
    EXPECT_EQ(rb->Parent(), form->FindComponent("grp"));
    EXPECT_TRUE(rb->Checked());
    auto* ok = dynamic_cast<TButton*>(form->FindComponent("btnOk"));
    EXPECT_TRUE(ok->Default());
    EXPECT_EQ(ok->ModalResult(), mrOk);
    EXPECT_FALSE(ok->Ctl3D());

    // Lists and styles are found by declared type name.
    EXPECT_EQ(GetPropInfo(cb, "Items")->PropType->Name, "TStrings");
    EXPECT_EQ(GetPropInfo(cb, "Style")->PropType->Name, "TComboBoxStyle");
    EXPECT_EQ(GetPropInfo(form->FindComponent("lst"), "Style")->PropType->Name, "TListBoxStyle");
    EXPECT_EQ(GetPropInfo(form->FindComponent("memo"), "Lines")->PropType->Name, "TStrings");
}

// A widgetset whose edit and list peers log what they are told.
class TLoggingPeers : public TWidgetset {
public:
    // Shared by every peer this widgetset creates; each peer keeps a reference to it.
    std::vector<std::string> log;
    const char* Name() const override { return "logging"; }
    TLoggingPeers() {
        // Each registration pairs a control class with a factory that builds the logging peer for
        // a control of that class.
        RegisterPeer(TCustomEdit::StaticClass(),
                     [this](TControl& c) { return std::make_unique<EditPeer>(c, log); });
        RegisterPeer(TCustomListBox::StaticClass(),
                     [this](TControl& c) { return std::make_unique<ListPeer>(c, log); });
    }

private:
    struct EditPeer : TCustomEditPeer {
        EditPeer(TControl& c, std::vector<std::string>& l) : TCustomEditPeer(c), log(l) {}
        // Logs the edit's selection as start,length.
        void SelectionChanged() override {
            const auto& e = static_cast<const TCustomEdit&>(Control());
            log.push_back("sel " + std::to_string(e.SelStart()) + "," +
                          std::to_string(e.SelLength()));
        }
        void OptionsChanged() override { log.push_back("options"); }
        std::vector<std::string>& log;
    };
    struct ListPeer : TListControlPeer {
        ListPeer(TControl& c, std::vector<std::string>& l) : TListControlPeer(c), log(l) {}
        void ItemsChanged() override {
            log.push_back(
                "items " +
                std::to_string(static_cast<const TCustomListBox&>(Control()).Items()->Count()));
        }
        void SelectionChanged() override {
            log.push_back(
                "index " +
                std::to_string(static_cast<const TCustomListBox&>(Control()).ItemIndex()));
        }
        // Feeds a click on an item as if it came from the native list.
        void Click(int index) { FeedItemClick(index); }
        std::vector<std::string>& log;
    };

public:
    // The cast relies on the list's peer being a ListPeer, which holds only while this widgetset
    // is current.
    static void ClickItem(TControl& list, int index) {
        static_cast<ListPeer*>(list.Peer())->Click(index);
    }
};

TEST_F(ControlsTest, PeersReplayTheStateAndHearEveryChange) {
    TLoggingPeers ws;
    // Installs the logging widgetset and keeps the previous one to restore at the end. The inner
    // block destroys the form before that happens.
    TWidgetset* previous = SetWidgetset(&ws);
    {
        auto form = NewForm(false);
        auto* ed = Add<TEdit>(*form, "ed");
        auto* lb = Add<TListBox>(*form, "lb");
        lb->Items()->SetText("a\nb");
        ed->SetText("abc");
        ASSERT_THAT(ws.log, IsEmpty()) << "no peer before the window exists";
        // Creating the window creates the peers. They are told the state set earlier: the edit's
        // options and selection, then the list's item count and index.
        form->HandleNeeded();
        EXPECT_THAT(ws.log, ElementsAre("options", "sel 0,0", "items 2", "index -1"));
        ws.log.clear();
        ed->SetSelStart(1);
        ed->SetMaxLength(2);
        TSink sink;
        lb->OnClick = {&sink, &TSink::Clicked};
        TLoggingPeers::ClickItem(*lb, 1);
        // Each change reaches its peer as it happens: SetSelStart, then MaxLength as an options
        // change, then the new index from the fed click.
        EXPECT_THAT(ws.log, ElementsAre("sel 1,0", "options", "index 1"));
        EXPECT_THAT(sink.log, ElementsAre("lb.Click")) << "a click fed by the peer is the user's";
    }
    SetWidgetset(previous);
}

TEST_F(ControlsTest, HeadlessPeersRecordTheStateOfTheStandardControls) {
    auto form = NewForm(false);
    auto* ed = Add<TEdit>(*form, "ed");
    auto* cb = Add<TComboBox>(*form, "cb");
    auto* box = Add<TCheckBox>(*form, "box");
    ed->SetText("abc");
    cb->Items()->SetText("one\ntwo");
    cb->SetItemIndex(1);
    // The headless widgetset records, for each control, the calls made to its peer as "Name:value"
    // strings.
    form->HandleNeeded();
    const auto& ws = HeadlessWidgetset();
    // IsSupersetOf ignores order and any other calls made while the window was created.
    EXPECT_THAT(ws.CallsFor(cb), ::testing::IsSupersetOf({"Create", "Text:two", "Items:2",
                                                          "Selection:1", "DroppedDown:0"}));
    EXPECT_EQ(ws.CallsFor(ed).front(), "Create");
    HeadlessWidgetset().ClearCalls();
    ed->SelectAll();
    ed->SetReadOnly(true);
    box->SetAllowGrayed(true);
    box->SetState(cbGrayed);
    cb->SetDroppedDown(true);
    // After ClearCalls only the changes below are recorded. SelectAll shows as selection 0,3 and
    // ReadOnly as options; the check box's grayed state appears as State:2, followed by a repaint
    // request.
    EXPECT_THAT(ws.CallsFor(ed), ElementsAre("Selection:0,3", "Options"));
    EXPECT_THAT(ws.CallsFor(box), ElementsAre("Options", "State:2", "Invalidate"));
    EXPECT_THAT(ws.CallsFor(cb), ElementsAre("DroppedDown:1", "Invalidate"));
}

} // namespace
} // namespace ctltest
