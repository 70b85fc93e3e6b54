/*
 * Tests the data-aware controls (edit, label, memo, check box, combo box, radio group and
 * navigator) and field data links against a client dataset of three records built in memory. The
 * fixture makes a shown form, the dataset with its six fields, a data source and a plain edit that
 * takes the focus away. Bound adds a control and wires it to the source and a field. Hook methods
 * log field and control events so tests can check their order and values. Input drives simulated
 * keys and clicks, and a dialog script answers error and confirmation boxes.
 */
#include "platform/vcl/DBCtrls.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/tests/ControlFixtures.h"
#include "testing/DialogScript.h"

#include <string>
#include <vector>

using namespace kv;

namespace ctltest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// Field and control handlers the tests hang on: they log what they see.
class TDBTestHooks : public TComponent {
    KV_CLASS(TDBTestHooks, TComponent)
public:
    using TComponent::TComponent;
    // Each hook appends one entry, and tests compare the whole sequence, so a test clears it
    // between phases.
    std::vector<std::string> log;
    // While empty, Validate accepts every value.
    AnsiString refused; // OnValidate raises for this value

    // The value is logged before the check, so a refused value still shows up in the log;
    // DatabaseError is what makes the field's write fail in the validation tests.
    void Validate(TField* Sender) {
        log.push_back("validate " + Sender->AsString());
        if (!refused.empty() && Sender->AsString() == refused)
            DatabaseError("Value refused");
    }
    // Stores the upper-cased text instead of the typed text, e.g. "zed" is stored as "ZED", which
    // the bound control then shows.
    void UpperText(TField* Sender, const AnsiString& Text) { Sender->SetAsString(UpperCase(Text)); }
    // Ignores the incoming text and the bool flag and builds the shown text from the stored value,
    // so "Ann" displays as "[Ann]".
    void Bracketed(TField* Sender, AnsiString& Text, bool) {
        Text = "[" + Sender->AsString() + "]";
    }
    void Clicked(TObject* Sender) {
        // A sender that is not a check box, or one without a field, logs "click " with empty text.
        // The field is read at click time, so the log shows whether the value was already written.
        const auto* box = dynamic_cast<TDBCheckBox*>(Sender);
        log.push_back("click " + (box && box->Field() ? box->Field()->AsString() : AnsiString()));
    }
    // GetEnumName turns the button into its enumerator name, giving entries such as "before
    // nbLast".
    void NavBefore(TObject*, TNavigateBtn Button) {
        log.push_back("before " + GetEnumName(TypeInfo<TNavigateBtn>(), Button));
    }
    void NavClick(TObject*, TNavigateBtn Button) {
        log.push_back("click " + GetEnumName(TypeInfo<TNavigateBtn>(), Button));
    }
    void LinkDataChange(TObject*) { log.push_back("data change"); }
    void LinkActiveChange(TObject*) { log.push_back("active change"); }
};
KV_IMPLEMENT_CLASS(TDBTestHooks);

// One row of the fixture's data; a null flag leaves FLAG unset, so the third record has a null
// FLAG.
struct TPerson {
    int id;
    const char* name;
    double amount;
    const char* flag; // null: a null value
    bool ok;
};

// A shown form with a client dataset made in code (ID, NAME string 10, AMOUNT
// float, FLAG string 3, OK Boolean, NOTE memo), its data source, and a plain edit
// to move the focus to.
class DBCtrlsTest : public ControlsTest {
protected:
    // Field definitions must all be added before CreateDataSet. Each record is appended and posted
    // in turn. First then puts the cursor back on Ann, so every test starts there in browse state.
    void SetUp() override {
        ControlsTest::SetUp();
        form = NewForm();
        hooks = NewComponent<TDBTestHooks>(*form);
        ds = NewComponent<TClientDataSet>(*form);
        ds->FieldDefs()->Add("ID", ftInteger);
        ds->FieldDefs()->Add("NAME", ftString, 10);
        ds->FieldDefs()->Add("AMOUNT", ftFloat);
        ds->FieldDefs()->Add("FLAG", ftString, 3);
        ds->FieldDefs()->Add("OK", ftBoolean);
        ds->FieldDefs()->Add("NOTE", ftMemo);
        ds->CreateDataSet();
        // Ann's amount 1234.5 feeds the display and edit format tests; Cy's 0.25 is the last
        // record.
        for (const TPerson& p : std::initializer_list<TPerson>{{1, "Ann", 1234.5, "Y", true},
                                                               {2, "Bob", 7, "N", false},
                                                               {3, "Cy", 0.25, nullptr, true}}) {
            ds->Append();
            ds->FieldByName("ID")->SetAsInteger(p.id);
            ds->FieldByName("NAME")->SetAsString(p.name);
            ds->FieldByName("AMOUNT")->SetAsFloat(p.amount);
            // Skipping the setter, rather than setting an empty string, is what leaves the field
            // null.
            if (p.flag)
                ds->FieldByName("FLAG")->SetAsString(p.flag);
            ds->FieldByName("OK")->SetAsBoolean(p.ok);
            // Gives each memo a distinct text, e.g. "note of Ann".
            ds->FieldByName("NOTE")->SetAsString(std::string("note of ") + p.name);
            ds->Post();
        }
        ds->First();
        source = NewComponent<TDataSource>(*form);
        source->SetDataSet(ds);
        // Focusing this edit is how tests leave a bound control, which is when a control writes
        // its pending text.
        other = Add<TTestEdit>(*form, "other");
    }
    void TearDown() override {
        // The form is released before the base class tears down, so the form and what was made on
        // it are gone first.
        form.reset();
        ControlsTest::TearDown();
    }

public:
    // Sets the data source before the field name, and returns the control so a test can inspect
    // it.
    template <class T> T* Bound(const char* name, const char* field) {
        T* c = Add<T>(*form, name);
        c->SetDataSource(source);
        c->SetDataField(field);
        return c;
    }
    // Returns whatever FieldByName gives for the name.
    TField* F(const char* name) const { return ds->FieldByName(name); }

    Owned<TLogForm> form;
    TDBTestHooks* hooks = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TTestEdit* other = nullptr;
};

// ---- TDBEdit ------------------------------------------------------------------------

TEST_F(DBCtrlsTest, AnEditShowsTheDisplayTextAndWhileFocusedTheEditText) {
    // The cast holds because AMOUNT was defined as ftFloat.
    auto* amount = static_cast<TFloatField*>(F("AMOUNT"));
    amount->SetDisplayFormat("#,##0.00");
    amount->SetEditFormat("0.##");
    auto* ed = Bound<TDBEdit>("edAmount", "AMOUNT");
    EXPECT_EQ(ed->Text(), "1,234.50");
    ed->SetFocus();
    EXPECT_EQ(ed->Text(), "1234.5");
    // "1234.5" is six characters, so entering selects all of it.
    EXPECT_EQ(ed->SelLength(), 6) << "entering selects the text";
    other->SetFocus();
    EXPECT_EQ(ed->Text(), "1,234.50");
    EXPECT_EQ(GetStrProp(ed, "Text"), "1,234.50") << "published for reading";
    ds->Next();
    // The next record is Bob, whose 7 is shown as "7.00" by the display format.
    EXPECT_EQ(ed->Text(), "7.00");
}

TEST_F(DBCtrlsTest, TypingEditsTheRecordAndLeavingWritesThroughTheFieldText) {
    // OnSetText runs when the control writes, so the typed text reaches the field upper-cased.
    F("NAME")->OnSetText = {hooks, &TDBTestHooks::UpperText};
    F("NAME")->OnValidate = {hooks, &TDBTestHooks::Validate};
    auto* ed = Bound<TDBEdit>("edName", "NAME");
    ed->SetFocus();
    EXPECT_EQ(ds->State(), dsBrowse);
    Input::TypeText("zed");
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ed->Text(), "zed");
    // Typing puts the dataset in edit state but leaves the field alone until the control is left.
    EXPECT_EQ(F("NAME")->AsString(), "Ann") << "written when the control is left";
    Input::PressKey(VK_TAB);
    EXPECT_TRUE(other->Focused());
    EXPECT_EQ(F("NAME")->AsString(), "ZED");
    EXPECT_EQ(ed->Text(), "ZED");
    // Only one validation, and with the upper-cased value, so OnSetText runs before OnValidate.
    EXPECT_THAT(hooks->log, ElementsAre("validate ZED"));
    ds->Post();
    EXPECT_EQ(F("NAME")->AsString(), "ZED");
}

TEST_F(DBCtrlsTest, PostingWritesWhatIsTypedInTheFocusedEdit) {
    auto* ed = Bound<TDBEdit>("edName", "NAME");
    ed->SetFocus();
    Input::TypeText("Dee");
    // Post writes the focused edit's pending text even though the edit is never left.
    ds->Post();
    EXPECT_EQ(F("NAME")->AsString(), "Dee");
    EXPECT_TRUE(ed->Focused());
    EXPECT_EQ(ed->Text(), "Dee");
}

TEST_F(DBCtrlsTest, AFailedValidationKeepsTheFocusTheTextAndTheOldValue) {
    kvtest::DialogScript script;
    // Answers the one error box that the refused write raises.
    script.Answer(mrOk, "Value refused");
    hooks->refused = "X";
    F("NAME")->OnValidate = {hooks, &TDBTestHooks::Validate};
    auto* ed = Bound<TDBEdit>("edName", "NAME");
    ed->SetFocus();
    Input::TypeText("X");
    Input::PressKey(VK_TAB);
    EXPECT_TRUE(ed->Focused());
    EXPECT_EQ(ed->Text(), "X");
    EXPECT_EQ(F("NAME")->AsString(), "Ann");
    // The failed write leaves the dataset in edit state, with the field still holding the old
    // value.
    EXPECT_EQ(ds->State(), dsEdit);
    ASSERT_EQ(script.Transcript().size(), 1u);
    EXPECT_EQ(script.Transcript()[0].Kind, "Exception");

    // Esc throws the change away; then the edit can be left.
    Input::PressKey(VK_ESCAPE);
    EXPECT_EQ(ed->Text(), "Ann");
    Input::PressKey(VK_TAB);
    EXPECT_TRUE(other->Focused());
    EXPECT_EQ(F("NAME")->AsString(), "Ann");
}

// Each case binds a new edit and applies one restriction. After its checks the edit is freed and
// all four settings are reset, so the next case starts unrestricted.
TEST_F(DBCtrlsTest, AnEditRefusesTypingWhenNothingMayBeChanged) {
    struct Case {
        const char* what;
        void (*setUp)(DBCtrlsTest&, TDBEdit&);
    };
    const Case cases[] = {
        {"AutoEdit off", [](DBCtrlsTest& t, TDBEdit&) { t.source->SetAutoEdit(false); }},
        {"read-only field", [](DBCtrlsTest& t, TDBEdit&) { t.F("NAME")->SetReadOnly(true); }},
        {"read-only dataset", [](DBCtrlsTest& t, TDBEdit&) { t.ds->SetReadOnly(true); }},
        {"read-only control", [](DBCtrlsTest&, TDBEdit& ed) { ed.SetReadOnly(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* ed = Bound<TDBEdit>("edName", "NAME");
        c.setUp(*this, *ed);
        ed->SetFocus();
        Input::TypeText("Q");
        EXPECT_EQ(ed->Text(), "Ann");
        EXPECT_EQ(ds->State(), dsBrowse);
        other->SetFocus();
        // Freed so that the next case can bind a new edit under the same name.
        ed->Free();
        source->SetAutoEdit(true);
        F("NAME")->SetReadOnly(false);
        ds->SetReadOnly(false);
    }
}

// MaxLength comes from the field's size of 10, and the edit mask comes from the field.
TEST_F(DBCtrlsTest, TheFieldsSizeAndMaskApplyToTheEdit) {
    F("FLAG")->SetEditMask("LL;0;_");
    auto* ed = Bound<TDBEdit>("edName", "NAME");
    auto* flag = Bound<TDBEdit>("edFlag", "FLAG");
    EXPECT_EQ(ed->MaxLength(), 10);
    EXPECT_EQ(flag->EditMask(), "LL;0;_");
    ed->SetFocus();
    Input::TypeText("abcdefghijkl");
    // Of the twelve typed characters only the first ten are kept.
    EXPECT_EQ(ed->Text(), "abcdefghij");
    flag->SetFocus(); // the NAME edit writes on the way
    EXPECT_EQ(F("NAME")->AsString(), "abcdefghij");
    Input::TypeText("9");
    // The digit is refused, so the edit text still holds the record's "Y" and the blank character.
    EXPECT_EQ(flag->EditText(), "Y_") << "the mask refuses a digit";
    Input::TypeText("ab");
    EXPECT_EQ(flag->EditText(), "ab");
    other->SetFocus();
    EXPECT_EQ(F("FLAG")->AsString(), "ab");

    // A length set on the control replaces the one taken from the field.
    ed->SetMaxLength(4);
    EXPECT_EQ(ed->MaxLength(), 4);
}

TEST_F(DBCtrlsTest, BoundControlsAreQuietWhileTheControlsAreDisabled) {
    auto* ed = Bound<TDBEdit>("edName", "NAME");
    auto* label = Bound<TDBText>("lblName", "NAME");
    auto* box = Bound<TDBCheckBox>("cbOk", "OK");
    {
        // While this object lives the controls do not follow the cursor. Next, Next and Prior land
        // on Bob, but the controls still show Ann until the scope ends.
        const TControlsDisabled quiet(ds);
        ds->Next();
        ds->Next();
        EXPECT_EQ(ed->Text(), "Ann");
        EXPECT_EQ(label->Caption(), "Ann");
        EXPECT_EQ(box->State(), cbChecked);
        ds->Prior();
    }
    EXPECT_EQ(ed->Text(), "Bob");
    EXPECT_EQ(label->Caption(), "Bob");
    EXPECT_EQ(box->State(), cbUnchecked);
}

// Setting the source's dataset to null leaves the edit without a field; closing the dataset also
// empties it. Freeing the source clears the edit's DataSource.
TEST_F(DBCtrlsTest, AClosedDatasetEmptiesTheControls) {
    auto* ed = Bound<TDBEdit>("edName", "NAME");
    source->SetDataSet(nullptr);
    EXPECT_EQ(ed->Field(), nullptr);
    EXPECT_EQ(ed->Text(), "");
    source->SetDataSet(ds);
    EXPECT_EQ(ed->Text(), "Ann");
    ds->Close();
    EXPECT_EQ(ed->Text(), "");
    source->Free();
    EXPECT_EQ(ed->DataSource(), nullptr);
    EXPECT_EQ(ed->Text(), "");
}

// ---- TDBText and TDBMemo ----------------------------------------------------------

TEST_F(DBCtrlsTest, ALabelShowsTheDisplayText) {
    // The label uses the display text, so 1234.5 shows as "1234.50".
    static_cast<TFloatField*>(F("AMOUNT"))->SetDisplayFormat("0.00");
    auto* label = Bound<TDBText>("lblAmount", "AMOUNT");
    EXPECT_EQ(label->Caption(), "1234.50");
    ds->Last();
    EXPECT_EQ(label->Caption(), "0.25");
    // A field name the dataset does not have empties the caption.
    label->SetDataField("MISSING");
    EXPECT_EQ(label->Caption(), "");
}

TEST_F(DBCtrlsTest, AMemoShowsAndWritesAMemoField) {
    auto* memo = Bound<TDBMemo>("moNote", "NOTE");
    EXPECT_EQ(memo->Text(), "note of Ann");
    memo->SetFocus();
    memo->SelectAll();
    // The carriage return is typed as Enter, and the memo stores it as a CR LF pair.
    Input::TypeText("new\rtext");
    EXPECT_EQ(ds->State(), dsEdit);
    other->SetFocus();
    EXPECT_EQ(F("NOTE")->AsString(), "new\r\ntext");
}

TEST_F(DBCtrlsTest, AMemoShowsAndWritesThroughTheFieldsTextHandlers) {
    // Runs once for the memo field and once for a string field, checking that both go through the
    // text handlers.
    for (const char* name : {"NOTE", "NAME"}) {
        SCOPED_TRACE(name);
        F(name)->OnGetText = {hooks, &TDBTestHooks::Bracketed};
        F(name)->OnSetText = {hooks, &TDBTestHooks::UpperText};
        auto* memo = Bound<TDBMemo>((std::string("mo") + name).c_str(), name);
        const AnsiString stored = F(name)->AsString();
        EXPECT_EQ(memo->Text(), "[" + stored + "]");
        memo->SetFocus();
        memo->SelectAll();
        Input::TypeText("new");
        other->SetFocus();
        EXPECT_EQ(F(name)->AsString(), "NEW");
        // Post, Next and Prior make the memo read the stored value again: it is shown bracketed,
        // and the upper-casing OnSetText applied on write.
        ds->Post();
        ds->Next();
        ds->Prior();
        EXPECT_EQ(memo->Text(), "[NEW]");
    }
}

TEST_F(DBCtrlsTest, AMemoWithoutAutoDisplayShowsTheLabelUntilAsked) {
    auto* memo = Add<TDBMemo>(*form, "moNote");
    // With AutoDisplay off, the memo shows the field name in parentheses instead of the text.
    memo->SetAutoDisplay(false);
    memo->SetDataSource(source);
    memo->SetDataField("NOTE");
    EXPECT_EQ(memo->Text(), "(NOTE)");
    memo->SetFocus();
    Input::TypeText("x");
    EXPECT_EQ(memo->Text(), "(NOTE)") << "typing does not change a memo not shown";
    // Enter loads the field's text; moving to another record shows the name again.
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(memo->Text(), "note of Ann");
    ds->Next();
    EXPECT_EQ(memo->Text(), "(NOTE)");
}

// ---- TDBCheckBox ------------------------------------------------------------------

TEST_F(DBCtrlsTest, ACheckBoxStateFollowsTheValueLists) {
    auto* box = Bound<TDBCheckBox>("cbFlag", "FLAG");
    // Entries are split on ';', and the space before "1" does not stop a match. Case is ignored
    // too, since "y" counts as checked.
    box->SetValueChecked("Y; 1");
    box->SetValueUnchecked("N");
    struct Case {
        const char* value; // null: null
        TCheckBoxState state;
    };
    // A value on neither list, or a null, gives the grayed state.
    for (const Case& c : {Case{"y", cbChecked}, Case{"1", cbChecked}, Case{"N", cbUnchecked},
                          Case{"Z", cbGrayed}, Case{nullptr, cbGrayed}}) {
        SCOPED_TRACE(c.value ? c.value : "null");
        ds->Edit();
        if (c.value)
            F("FLAG")->SetAsString(c.value);
        else
            F("FLAG")->Clear();
        ds->Post();
        EXPECT_EQ(box->State(), c.state);
    }
    auto* ok = Bound<TDBCheckBox>("cbOk", "OK");
    // OK is a Boolean field, and with the default lists true shows checked and false unchecked.
    EXPECT_EQ(ok->State(), cbChecked);
    ds->Next();
    EXPECT_EQ(ok->State(), cbUnchecked);
}

TEST_F(DBCtrlsTest, TogglingACheckBoxWritesTheFieldBeforeOnClick) {
    auto* box = Bound<TDBCheckBox>("cbFlag", "FLAG");
    // Unchecking writes "N", not "0", so the first entry of the list is the one written.
    box->SetValueChecked("Y;1");
    box->SetValueUnchecked("N;0");
    box->OnClick = {hooks, &TDBTestHooks::Clicked};
    box->SetFocus();
    Input::PressKey(VK_SPACE);
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(F("FLAG")->AsString(), "N");
    Input::PressKey(VK_SPACE);
    EXPECT_EQ(F("FLAG")->AsString(), "Y");
    // The logged values are the new ones, so the field is written before OnClick runs.
    EXPECT_THAT(hooks->log, ElementsAre("click N", "click Y"));

    auto* ok = Bound<TDBCheckBox>("cbOk", "OK");
    Input::Click(*ok);
    EXPECT_FALSE(F("OK")->AsBoolean());
}

TEST_F(DBCtrlsTest, ACheckBoxOfADatasetThatCannotBeEditedDoesNotToggle) {
    // On a read-only dataset the click neither toggles the box nor fires OnClick.
    ds->SetReadOnly(true);
    auto* box = Bound<TDBCheckBox>("cbOk", "OK");
    box->OnClick = {hooks, &TDBTestHooks::Clicked};
    Input::Click(*box);
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_TRUE(hooks->log.empty());
}

TEST_F(DBCtrlsTest, ACheckBoxWhoseWriteFailsShowsTheFieldAgain) {
    kvtest::DialogScript script;
    script.Answer(mrOk, "Value refused");
    // Writing "N" on uncheck fails validation, so the box goes back to showing the field's "Y".
    hooks->refused = "N";
    F("FLAG")->OnValidate = {hooks, &TDBTestHooks::Validate};
    auto* box = Bound<TDBCheckBox>("cbFlag", "FLAG");
    box->SetValueChecked("Y");
    box->SetValueUnchecked("N");
    Input::Click(*box);
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_EQ(F("FLAG")->AsString(), "Y");
}

// ---- TDBComboBox ------------------------------------------------------------------

TEST_F(DBCtrlsTest, AComboBoxShowsTheFieldAndWritesTheChosenItem) {
    auto* combo = Bound<TDBComboBox>("cboName", "NAME");
    combo->SetStyle(csDropDownList);
    // In drop-down list style, text that matches no item shows nothing.
    EXPECT_EQ(combo->Text(), "") << "no item of the field's text yet";
    auto items = New<TStringList>();
    items->SetText("Ann\r\nBob\r\nCy\r\nDee");
    combo->SetItems(items.get());
    EXPECT_EQ(combo->ItemIndex(), 0);
    ds->Next();
    // The item index follows the record: Bob is item 1.
    EXPECT_EQ(combo->ItemIndex(), 1);
    combo->SetFocus();
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(combo->Text(), "Cy");
    EXPECT_EQ(ds->State(), dsEdit);
    // The down arrow selects "Cy" and puts the dataset in edit state, but the field is written
    // only when the combo is left.
    EXPECT_EQ(F("NAME")->AsString(), "Bob");
    other->SetFocus();
    EXPECT_EQ(F("NAME")->AsString(), "Cy");
    ds->Post();
    ds->Last();
    // The posted "Cy" is on the first record, and Last moves to the third one, whose "Cy" is item
    // 2.
    EXPECT_EQ(combo->ItemIndex(), 2);
}

TEST_F(DBCtrlsTest, AComboBoxTypedIntoWritesItsText) {
    auto* combo = Bound<TDBComboBox>("cboName", "NAME");
    combo->Items()->Add("Ann");
    combo->SetFocus();
    // Typed text that is not an item is still written, here by Post.
    Input::TypeText("Eve");
    ds->Post();
    EXPECT_EQ(F("NAME")->AsString(), "Eve");
}

TEST_F(DBCtrlsTest, AComboBoxChangesNothingWhileTheDatasetCannotBeEdited) {
    // With AutoEdit off the arrow key changes neither the selection nor the dataset state.
    source->SetAutoEdit(false);
    auto* combo = Bound<TDBComboBox>("cboName", "NAME");
    combo->SetStyle(csDropDownList);
    for (const char* item : {"Ann", "Bob"})
        combo->Items()->Add(item);
    ds->First();
    combo->SetFocus();
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(combo->Text(), "Ann");
    EXPECT_EQ(ds->State(), dsBrowse);
}

// ---- TDBRadioGroup ----------------------------------------------------------------

TEST_F(DBCtrlsTest, ARadioGroupChecksTheButtonOfTheFieldsValue) {
    auto* group = Bound<TDBRadioGroup>("rgFlag", "FLAG");
    group->Items()->SetText("Yes\r\nNo\r\nZ");
    // Without values, items are compared with the field text, and "Y" is not "Yes".
    EXPECT_EQ(group->ItemIndex(), -1) << "'Y' is no item";
    group->Values()->SetText("Y\r\nN");
    EXPECT_EQ(group->ItemIndex(), 0);
    struct Case {
        const char* value;
        int index;
    };
    // "Z" is not in the two values but matches the third item's text, giving 2. "Q" matches
    // nothing, so the index is -1 while Value still reports "Q".
    for (const Case& c : {Case{"N", 1}, Case{"Z", 2}, Case{"Y", 0}, Case{"Q", -1}}) {
        SCOPED_TRACE(c.value);
        ds->Edit();
        F("FLAG")->SetAsString(c.value);
        ds->Post();
        EXPECT_EQ(group->ItemIndex(), c.index);
        EXPECT_EQ(group->Value(), c.value);
    }
}

TEST_F(DBCtrlsTest, CheckingARadioButtonWritesItsValueAtOnce) {
    auto* group = Bound<TDBRadioGroup>("rgFlag", "FLAG");
    group->Items()->SetText("Yes\r\nNo");
    group->Values()->SetText("Y\r\nN");
    // A click puts the dataset in edit state and writes the value at once, without leaving the
    // group.
    Input::Click(*group->Buttons(1));
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(F("FLAG")->AsString(), "N");
    EXPECT_EQ(group->Value(), "N");

    ds->Cancel();
    // Cancel first leaves edit state, so the read-only setting applies to the next click, which is
    // then refused.
    ds->SetReadOnly(true);
    Input::Click(*group->Buttons(1));
    EXPECT_EQ(group->ItemIndex(), 0) << "the button goes back";
    EXPECT_EQ(F("FLAG")->AsString(), "Y");
}

// ---- TDBNavigator -----------------------------------------------------------------

// The enabled buttons as "1" and "0" in button order.
std::string EnabledButtons(const TDBNavigator& nav) {
    // One character per button from nbFirst to nbRefresh, matching the ten-letter strings below.
    std::string s;
    for (int i = nbFirst; i <= nbRefresh; ++i)
        s += nav.Buttons(static_cast<TNavigateBtn>(i))->Enabled() ? '1' : '0';
    return s;
}

TEST_F(DBCtrlsTest, TheNavigatorEnablesButtonsByPositionAndState) {
    auto* nav = Add<TDBNavigator>(*form, "nav");
    EXPECT_EQ(EnabledButtons(*nav), "0000000000");
    nav->SetDataSource(source);
    //                             F P N L I D E P C R
    EXPECT_EQ(EnabledButtons(*nav), "0011111001");
    ds->Next();
    EXPECT_EQ(EnabledButtons(*nav), "1111111001");
    ds->Last();
    EXPECT_EQ(EnabledButtons(*nav), "1100111001");
    ds->Edit();
    // In edit state Insert, Delete, Post, Cancel and Refresh are on, and Edit is off.
    EXPECT_EQ(EnabledButtons(*nav), "1100110111");
    ds->Cancel();
    nav->SetEnabled(false);
    EXPECT_EQ(EnabledButtons(*nav), "0000000000");
    nav->SetEnabled(true);
    ds->SetReadOnly(true);
    ds->First();
    // On a read-only dataset only Next, Last and Refresh stay on at the first record.
    EXPECT_EQ(EnabledButtons(*nav), "0011000001");
    ds->Close();
    EXPECT_EQ(EnabledButtons(*nav), "0000000000");
}

TEST_F(DBCtrlsTest, NavigatorButtonsActWithTheirEvents) {
    auto* nav = Add<TDBNavigator>(*form, "nav");
    nav->SetDataSource(source);
    nav->BeforeAction = {hooks, &TDBTestHooks::NavBefore};
    nav->OnClick = {hooks, &TDBTestHooks::NavClick};
    // A real click and BtnClick both run BeforeAction and then OnClick, as the log below shows.
    Input::Click(*nav->Buttons(nbLast));
    EXPECT_EQ(ds->RecNo(), 3);
    nav->BtnClick(nbPrior);
    EXPECT_EQ(ds->RecNo(), 2);
    nav->BtnClick(nbEdit);
    EXPECT_EQ(ds->State(), dsEdit);
    nav->BtnClick(nbCancel);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_THAT(hooks->log,
                ElementsAre("before nbLast", "click nbLast", "before nbPrior", "click nbPrior",
                            "before nbEdit", "click nbEdit", "before nbCancel", "click nbCancel"));
    hooks->log.clear();
    ds->Close();
    nav->BtnClick(nbNext);
    // On a closed dataset BeforeAction is skipped but OnClick still fires.
    EXPECT_THAT(hooks->log, ElementsAre("click nbNext")) << "nothing happens on a closed dataset";
}

TEST_F(DBCtrlsTest, TheNavigatorAsksBeforeDeleting) {
    kvtest::DialogScript script;
    // The first delete is cancelled and the second confirmed; the third is never asked, so the
    // script needs only two answers.
    script.Answer(mrCancel, "Delete record?").Answer(mrOk, "Delete record?");
    auto* nav = Add<TDBNavigator>(*form, "nav");
    nav->SetDataSource(source);
    nav->BtnClick(nbDelete);
    EXPECT_EQ(ds->RecordCount(), 3);
    nav->BtnClick(nbDelete);
    EXPECT_EQ(ds->RecordCount(), 2);
    // Deleting Ann leaves the cursor on Bob.
    EXPECT_EQ(F("NAME")->AsString(), "Bob");
    nav->SetConfirmDelete(false);
    nav->BtnClick(nbDelete);
    EXPECT_EQ(ds->RecordCount(), 1);
}

TEST_F(DBCtrlsTest, TheNavigatorShowsOnlyItsVisibleButtonsSideBySide) {
    auto* nav = Add<TDBNavigator>(*form, "nav");
    nav->SetBounds(0, 0, 100, 25);
    // The width of 100 is split over three buttons as 34, 33 and 33, with the spare pixel going to
    // the first.
    nav->SetVisibleButtons({nbFirst, nbPrior, nbNext});
    EXPECT_FALSE(nav->Buttons(nbLast)->Visible());
    EXPECT_EQ(nav->Buttons(nbFirst)->BoundsRect(), Bounds(0, 0, 34, 25));
    EXPECT_EQ(nav->Buttons(nbPrior)->BoundsRect(), Bounds(34, 0, 33, 25));
    EXPECT_EQ(nav->Buttons(nbNext)->BoundsRect(), Bounds(67, 0, 33, 25));
    // The empty first line keeps the default hint for First, and "Back" replaces the hint for
    // Prior.
    nav->Hints()->SetText("\r\nBack");
    EXPECT_EQ(nav->Buttons(nbFirst)->Hint(), "First record");
    EXPECT_EQ(nav->Buttons(nbPrior)->Hint(), "Back");
}

// ---- Field links --------------------------------------------------------------------

TEST_F(DBCtrlsTest, AnAttachedLinkCallsItsEventsAndADetachedOneNothing) {
    auto link = New<TFieldDataLink>();
    // The designated initializers set the two link events that the hooks log.
    AttachLink(*link, other,
               {.OnDataChange = {hooks, &TDBTestHooks::LinkDataChange},
                .OnActiveChange = {hooks, &TDBTestHooks::LinkActiveChange}});
    EXPECT_EQ(link->Control(), other);
    link->SetFieldName("NAME");
    link->SetDataSource(source);
    // Attaching the source fires the active change event; after that, one record move gives
    // exactly one data change.
    EXPECT_THAT(hooks->log, Contains("active change"));
    hooks->log.clear();
    ds->Next();
    EXPECT_THAT(hooks->log, ElementsAre("data change"));
    hooks->log.clear();

    // Detaching clears the data source without firing either event.
    DetachLink(*link);
    EXPECT_EQ(link->DataSource(), nullptr);
    EXPECT_THAT(hooks->log, ElementsAre());
}

// ---- Descriptions -------------------------------------------------------------------

TEST_F(DBCtrlsTest, TheDataSourceIsPublishedWithItsDeclaredType) {
    for (TClass cls : {TDBEdit::StaticClass(), TDBText::StaticClass(), TDBMemo::StaticClass(),
                       TDBCheckBox::StaticClass(), TDBComboBox::StaticClass(),
                       TDBRadioGroup::StaticClass(), TDBNavigator::StaticClass()}) {
        SCOPED_TRACE(cls->ClassName());
        // Each class must publish DataSource with the declared type TDataSource.
        const TPropInfo* prop = GetPropInfo(cls, "DataSource");
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(prop->PropType->Name, "TDataSource");
    }
    auto* ed = Add<TDBEdit>(*form, "edName");
    // Setting both properties through RTTI binds the edit the same way as the setters do.
    SetObjectProp(ed, "DataSource", source);
    SetStrProp(ed, "DataField", "NAME");
    EXPECT_EQ(ed->Text(), "Ann");
}

} // namespace
} // namespace ctltest
