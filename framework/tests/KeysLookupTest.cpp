/*
 * Tests how a stand-alone business form routes function keys, Enter, Ctrl+Alt+V and help, and how
 * its lookups fill fields from a pick answer. SetUp shows a TfrmKeysTest form whose typed client
 * dataset is already appending a record, with data-aware edits, a grid and two lookup controls on
 * it. Its DoF*Key overrides record the key, the control and LookupPhase, run the base F2 handler,
 * and then run an optional action that stands in for a program's own F2 code. The scripted
 * standAloneHost queues pick answers and records the CallHelp, F2GetData and ShowInputDay calls
 * that the tests read back. Combo lookups run in two phases, through GetBaseClassParam and then
 * SetReturn, and each phase runs the F2 action.
 */
#include "framework/tests/FrameFixture.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Shell.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "services/LibStrs.h"

#include <filesystem>
#include <functional>
#include <vector>

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

// A client dataset that names the custom edits of its fields, one
// "field;kind;component" a line.
class TcdsTyped : public TClientDataSet {
    KV_CLASS(TcdsTyped, TClientDataSet)
public:
    // The list is created in the initializer, so ControlType never hands out a null list.
    explicit TcdsTyped(TComponent* AOwner)
        : TClientDataSet(AOwner), controlType_(New<TStringList>()) {}
    TStrings* ControlType() const { return controlType_.get(); }
    // Assign copies the lines, so Value stays owned by the caller and later changes to it are not
    // seen here.
    void SetControlType(TStrings* Value) { controlType_->Assign(Value); }

private:
    Owned<TStringList> controlType_;
};

// Publishes ControlType by name with its getter and setter, so code that reads the dataset's
// properties can find the custom-edit lines.
KV_IMPLEMENT_CLASS(TcdsTyped, [](auto& c) {
    c.Property("ControlType", &TcdsTyped::ControlType, &TcdsTyped::SetControlType);
});

// Rows of a pick answer.
Variant Rows(std::initializer_list<std::initializer_list<const char*>> rows) {
    // Each outer item is itself an array of strings. For example, Rows({{"r1","x"},{"r2","y"}})
    // gives two items, each a two-element array.
    Variant all = VarArrayCreate({0, static_cast<int>(rows.size()) - 1});
    int i = 0;
    for (const auto& row : rows) {
        Variant r = VarArrayCreate({0, static_cast<int>(row.size()) - 1});
        int j = 0;
        for (const char* v : row)
            r.Item(j++) = AnsiString(v);
        all.Item(i++) = r;
    }
    return all;
}

// A business form with an edit, a memo, a data-aware edit and a grid on cdsMain, a
// lookup-dialog edit and a lookup combo; it records its function-key actions.
class TfrmKeysTest : public TfrmRadical {
    KV_CLASS(TfrmKeysTest, TfrmRadical)
public:
    // The dataset is defined, created and appended before any control binds to it, so the
    // data-aware edits and the grid open on a record in insert state that accepts writes without
    // an Edit call.
    explicit TfrmKeysTest(TComponent* AOwner) : TfrmRadical(AOwner) {
        cdsMain->SetName("cdsMain");
        for (const char* name : {"TI003", "TI004", "TI005", "AB"})
            cdsMain->FieldDefs()->Add(name, ftString, 10);
        cdsMain->FieldDefs()->Add("TI010", ftFloat);
        cdsMain->FieldDefs()->Add("TI011", ftDate);
        cdsMain->CreateDataSet();
        cdsMain->Append();
        dsMain->SetDataSet(cdsMain);
        edPlain = Place<TEdit>("edPlain");
        edMemo = Place<TMemo>("edMemo");
        edTI004 = Place<TDBEdit>("edTI004");
        edTI004->SetDataSource(dsMain);
        edTI004->SetDataField("TI004");
        edAB = Place<TDBEdit>("edAB");
        edAB->SetDataSource(dsMain);
        edAB->SetDataField("AB");
        grid = Place<TDBGrid>("grid");
        grid->SetDataSource(dsMain);
        edDialog = Place<TwwDBComboDlg>("edDialog");
        combo = Place<TKvBtnDBCombo>("combo");
        // The combo's two events are bound to TfrmRadical's handlers, which run the two lookup
        // phases tested below.
        combo->OnGetBaseClassParam = {this, &TfrmRadical::GetBaseClassParam};
        combo->OnSetReturn = {this, &TfrmRadical::SetReturn};
    }

    // phase holds LookupPhase as it was when the key action ran: 0 outside a combo lookup, and 1
    // or 2 inside one.
    struct Action {
        Word key;
        TObject* control;
        int phase;
    };
    std::vector<Action> actions;
    // This runs only for F2, after the base handler. FillFromCombo sets it to a lookup fill, and a
    // test can set it to abort.
    std::function<void(TObject*)> f2;

    void DoF2Key(Word& Key, TObject* Control) override { Record(Key, Control, f2); }
    // F3, F4 and F11 pass no extra action but still go through Record and the base handler.
    void DoF3Key(Word& Key, TObject* Control) override { Record(Key, Control, {}); }
    void DoF4Key(Word& Key, TObject* Control) override { Record(Key, Control, {}); }
    void DoF11Key(Word& Key, TObject* Control) override { Record(Key, Control, {}); }

    // Default member initializers run before the constructor body, so cdsMain and dsMain already
    // exist when the constructor sets them up.
    TcdsTyped* cdsMain = NewComponent<TcdsTyped>(*this);
    TDataSource* dsMain = NewComponent<TDataSource>(*this);
    TEdit* edPlain;
    TMemo* edMemo;
    TDBEdit* edTI004;
    TDBEdit* edAB;
    TDBGrid* grid;
    TwwDBComboDlg* edDialog;
    TKvBtnDBCombo* combo;

private:
    // The control is owned by the form and parented to it, so it is shown and can take focus. Its
    // name is what failure messages print and what ControlType lines refer to.
    template <class T> T* Place(const char* name) {
        T* c = NewComponent<T>(*this);
        c->SetName(name);
        c->SetParent(this);
        return c;
    }
    // The phase is read on entry, before the base handler or the action can change it.
    void Record(Word& Key, TObject* Control, const std::function<void(TObject*)>& action) {
        actions.push_back({Key, Control, LookupPhase});
        TfrmRadical::DoF2Key(Key, Control);
        if (action)
            action(Control);
    }
};

KV_IMPLEMENT_CLASS(TfrmKeysTest);

class KeysTest : public FrameFixture {
protected:
    // The module file name is set before Show, because the Ctrl+Alt+V and help tests read it.
    // Showing the form lets its controls take focus and keystrokes.
    void SetUp() override {
        FrameFixture::SetUp();
        form = New<TfrmKeysTest>(nullptr);
        form->SetModuleFileName("/opt/krv/VORI52C.so");
        form->Show();
    }
    TField* Field(const char* name) { return form->cdsMain->FieldByName(name); }

    kvtest::DialogScript dialogs;
    Owned<TfrmKeysTest> form;
};

// Each key is pressed while edPlain has focus, and each WM_F*WINDOW message carries edTI004 in
// lParam. Both paths must reach the action with their own control.
TEST_F(KeysTest, FunctionKeysAndMessagesReachTheirActionsWithTheControl) {
    const struct {
        Word key;
        UINT message;
        bool resetsPhase;
    } cases[] = {{VK_F2, WM_F2WINDOW, true},
                 {VK_F3, WM_F3WINDOW, false},
                 {VK_F4, WM_F4WINDOW, false},
                 {VK_F11, WM_F11WINDOW, false}};
    for (const auto& c : cases) {
        form->edPlain->SetFocus();
        form->actions.clear();
        // LookupPhase is set to 7 before both the key and the message. The recorded phase then
        // shows that only F2 clears it to 0.
        form->LookupPhase = 7;
        Input::PressKey(c.key);
        form->LookupPhase = 7;
        // lParam carries the control pointer that the action receives.
        SendMessage(form->Handle(), c.message, 0, reinterpret_cast<LPARAM>(form->edTI004));
        ASSERT_EQ(form->actions.size(), 2u) << c.key;
        EXPECT_EQ(form->actions[0].key, c.key);
        EXPECT_EQ(form->actions[0].control, form->edPlain);
        EXPECT_EQ(form->actions[1].key, c.key);
        EXPECT_EQ(form->actions[1].control, form->edTI004);
        for (const auto& a : form->actions)
            EXPECT_EQ(a.phase, c.resetsPhase ? 0 : 7) << c.key;
    }
    // The default action focuses the control asked for.
    EXPECT_EQ(form->ActiveControl(), form->edTI004);
}

// ShellRecorder captures shell calls. Ctrl+Alt+V opens the properties of the module file, while
// Ctrl+Alt+Shift+V and Ctrl+V do nothing.
TEST_F(KeysTest, CtrlAltVShowsTheModulesPropertiesButNotWithShift) {
    ShellRecorder shell;
    Input::PressKey('V', {ssCtrl, ssAlt, ssShift});
    Input::PressKey('V', {ssCtrl});
    EXPECT_TRUE(shell.Calls().empty());
    Input::PressKey('V', {ssCtrl, ssAlt});
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].operation, "properties");
    EXPECT_EQ(shell.Calls()[0].file, "/opt/krv/VORI52C.so");
}

// Enter moves focus on like Tab, also out of the memo without putting a line break in it. In the
// grid, Enter is left to the grid.
TEST_F(KeysTest, EnterMovesOnFromAnEditButKeepsItsMeaningInAGrid) {
    form->edPlain->SetFocus();
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(form->ActiveControl(), form->edMemo);
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(form->ActiveControl(), form->edTI004);
    EXPECT_EQ(form->edMemo->Text(), "");
    form->grid->SetFocus();
    Input::PressKey(VK_RETURN);
    // The grid or its cell editor keeps the focus.
    TWinControl* active = form->ActiveControl();
    EXPECT_TRUE(active == form->grid || active->Parent() == form->grid);
}

// The key is the second element of CallHelp's first argument. The edit on TI004 and the grid on
// TI011 get keys of their own. The edit on AB and the plain edit fall back to the program's base
// key, and a nonzero HelpContext is sent as it is.
TEST_F(KeysTest, HelpAsksTheHostWithTheProgramsHelpKey) {
    const struct {
        TWinControl* control;
        int helpContext;
        const char* key;
    } cases[] = {
        {form->edTI004, 0, "11521004"}, {form->edAB, 0, "11520000"}, {form->edPlain, 0, "11520000"},
        {form->edPlain, 321, "321"},    {form->grid, 0, "11522011"},
    };
    // The grid's key follows its selected field, so TI011 is selected before the loop.
    form->grid->SetSelectedField(Field("TI011"));
    for (const auto& c : cases) {
        c.control->SetHelpContext(c.helpContext);
        c.control->SetFocus();
        Input::PressKey(VK_F1);
        const Variant& sent = standAloneHost.LastCall("CallHelp").args.at(0);
        EXPECT_EQ(VarToStr(sent[0]), "VOR");
        EXPECT_EQ(VarToStr(sent[1]), c.key) << c.control->Name();
    }
}

// Each base is sent with "0000" appended. An empty base marks a module for which ShowHelp must not
// call CallHelp at all, as with a fourth letter X or a name with no fourth letter.
TEST_F(KeysTest, HelpKeysFollowTheFourthLetterOfTheProgram) {
    const struct {
        const char* module;
        const char* base; // '' when no help is asked
    } cases[] = {{"/x/PURQ03C.so", "1403"},
                 {"/x/abca07.so", "6407"},
                 {"/x/PURM10C.so", "8410"},
                 {"/x/VORX52C.so", ""},
                 {"/x/AB1.so", ""}};
    form->edPlain->SetFocus();
    for (const auto& c : cases) {
        form->SetModuleFileName(c.module);
        // The calls are cleared so that a count of zero refers to this module alone.
        standAloneHost.ClearCalls();
        form->ShowHelp();
        if (*c.base == '\0') {
            EXPECT_EQ(standAloneHost.CallCount("CallHelp"), 0) << c.module;
            continue;
        }
        const Variant& sent = standAloneHost.LastCall("CallHelp").args.at(0);
        EXPECT_EQ(VarToStr(sent[1]), AnsiString(c.base) + "0000") << c.module;
    }
}

// The column list ",TI004,NOPE" leaves column 0 unwritten, puts c1 into TI004 and drops c2 because
// no field is named NOPE. The focused edit's text "seed" goes out as element 4 of the F2GetData
// arguments.
TEST_F(KeysTest, LookupFillWritesTheColumnsOfEachPickedRow) {
    form->edPlain->SetFocus();
    form->edPlain->SetText("seed");
    standAloneHost.QueueF2Data(Rows({{"c0", "c1", "c2"}}));
    form->LookupFill(Field("TI003"), ",TI004,NOPE", "PURMA", "01", Variant(), true, false);
    const auto& call = standAloneHost.LastCall("F2GetData");
    EXPECT_EQ(VarToStr(call.args.at(0)[4]), "seed");
    EXPECT_TRUE(Field("TI003")->AsString().empty());
    EXPECT_EQ(Field("TI004")->AsString(), "c1");
    // The active edit takes the first value written.
    EXPECT_EQ(form->edPlain->Text(), "c1");

    // Several rows: each into a record of its own, then a new empty record.
    form->edTI004->SetFocus();
    // With three rows, the record already in insert state takes r1 and each further row is
    // appended as a new record. A new empty record is then appended, which is why the state is
    // dsInsert.
    standAloneHost.QueueF2Data(Rows({{"r1", "x"}, {"r2", "y"}, {"r3", "z"}}));
    form->LookupFill(Field("TI005"), "TI005,TI003", "INVMB", "01", Variant(), false, false);
    EXPECT_EQ(form->cdsMain->State(), dsInsert);
    EXPECT_TRUE(Field("TI005")->AsString().empty());
    // Cancel drops that trailing empty record, so only the filled records are listed.
    form->cdsMain->Cancel();
    std::vector<AnsiString> records;
    for (form->cdsMain->First(); !form->cdsMain->Eof(); form->cdsMain->Next())
        records.push_back(Field("TI004")->AsString() + "|" + Field("TI005")->AsString() + "|" +
                          Field("TI003")->AsString());
    // The record of the first fill took the first row.
    EXPECT_EQ(records, (std::vector<AnsiString>{"c1|r1|x", "|r2|y", "|r3|z"}));
}

// A plain TClientDataSet has no ControlType property, yet the single answer column still reaches
// the field passed in.
TEST_F(KeysTest, LookupFillFillsAPlainClientDataSetThatNamesNoCustomEdits) {
    Owned<TClientDataSet> plain = New<TClientDataSet>(nullptr);
    plain->FieldDefs()->Add("TI004", ftString, 10);
    plain->CreateDataSet();
    plain->Append();
    standAloneHost.QueueF2Data(Rows({{"S002"}}));
    form->LookupField(plain->FieldByName("TI004"), "PURMA", "02", Variant());
    EXPECT_EQ(plain->FieldByName("TI004")->AsString(), "S002");
}

// The grid has focus, so no focused edit takes a value. The ControlType lines name edPlain for
// TI003 and edDialog for TI005. Only edDialog shows its value, and edPlain, named for the field
// the fill started from, stays empty.
TEST_F(KeysTest, LookupFillFillsTheCustomEditTheDataSetNames) {
    form->grid->SetFocus();
    form->cdsMain->ControlType()->Add("TI003;CustomEdit;edPlain");
    form->cdsMain->ControlType()->Add("TI005;CustomEdit;edDialog");
    standAloneHost.QueueF2Data(Rows({{"a", "b"}}));
    form->LookupFill(Field("TI003"), "TI003,TI005", "INVMB", "01", Variant(), false, false);
    EXPECT_EQ(form->edDialog->Text(), "b");
    EXPECT_EQ(form->edPlain->Text(), "");
    EXPECT_EQ(Field("TI005")->AsString(), "b");
}

// "not a number" cannot go into the float field TI010, so the fill throws. TI003, written before
// the failure, keeps "kept", and the alert log under RadicalCF-461 quotes the bad value.
TEST_F(KeysTest, AFailingFillIsLoggedAndRaisedKeepingWhatWasWritten) {
    standAloneHost.QueueF2Data(Rows({{"kept", "not a number"}}));
    EXPECT_THROW(
        form->LookupFill(Field("TI003"), "TI003,TI010", "INVMB", "01", Variant(), false, false),
        Exception);
    EXPECT_EQ(Field("TI003")->AsString(), "kept");
    EXPECT_NE(AlertLog("RadicalCF-461").find("not a number"), std::string::npos);
}

// The clock is fixed at 2025-04-15. An empty field and the invalid date 20240230 both seed today's
// date, while the valid leap day 20240229 seeds itself. DateType 4 and 5 send the roc flag as
// true, and 1 and 3 send it as false.
TEST_F(KeysTest, PickDateSeedsTheFieldsDateAndWritesTheAnswer) {
    TDateTime today{};
    ASSERT_TRUE(TryEncodeDate(2025, 4, 15, today));
    ClockOverride clock(today);
    const struct {
        const char* field;
        Variant value;
        int dateType;
        const char* seed;
        bool roc;
    } cases[] = {
        {"TI003", Variant(), 1, "20250415", false},
        {"TI003", Variant("20240229"), 4, "20240229", true},
        {"TI003", Variant("20240230"), 5, "20250415", true},
        {"TI011", Variant(), 3, "20250415", false},
    };
    standAloneHost.SetInputDay("20250501");
    for (const auto& c : cases) {
        Field(c.field)->SetValue(c.value);
        form->DateType = c.dateType;
        form->PickDate(Field(c.field));
        const Variant& sent = standAloneHost.LastCall("ShowInputDay").args.at(0);
        EXPECT_EQ(VarToBool(sent[0]), c.roc) << c.seed;
        EXPECT_EQ(VarToStr(sent[1]), c.seed);
    }
    // The answer goes into the string field as text and into the date field TI011 as a date.
    EXPECT_EQ(Field("TI003")->AsString(), "20250501");
    EXPECT_EQ(FormatDateTime("yyyymmdd", Field("TI011")->AsDateTime()), "20250501");
}

TEST_F(KeysTest, PickPhraseWritesTheChosenPhrase) {
    Field("TI003")->SetAsString("old");
    standAloneHost.SetPhrase(0, "new phrase");
    form->PickPhrase(Field("TI003"));
    EXPECT_EQ(Field("TI003")->AsString(), "new phrase");
}

// The F2 action of the combo as a program form writes it: a lookup fill.
void FillFromCombo(TfrmKeysTest& f) {
    // The lambda captures the form by reference, so the form must outlive f2. An empty column list
    // fills TI004 itself with the first column.
    f.f2 = [&f](TObject*) {
        f.LookupFill(f.cdsMain->FieldByName("TI004"), "", "PURMA", "02", Variant(), false, false);
    };
}

// Phase 1 runs the F2 action with LookupPhase 1. There the fill records its arguments instead of
// opening a pick window. Phase 2 runs the action with LookupPhase 2, and the fill writes the
// combo's answer.
TEST_F(KeysTest, TheLookupCombosGetTheirParametersAndHandBackTheirAnswer) {
    FillFromCombo(*form);
    form->DateType = 4;
    form->DateSign = "/";
    form->SetCaption("Returns");
    form->Rights = RightsFromPowerData("X,N,N,NNNNNNRN");
    Variant seen;
    // The hook runs between the phases, when LookupPhase is already 0 and LookupParam is empty
    // again.
    form->combo->LookupHook = [&](TObject*, const TKvBaseClassParam& p, Variant& answer) -> bool {
        seen = p.FF2OpenParam();
        EXPECT_EQ(form->LookupPhase, 0);
        EXPECT_TRUE(VarIsEmpty(form->LookupParam));
        // Returning early on a wrong count keeps the checks below from indexing past the items.
        if (p.Items().size() != 9u) {
            ADD_FAILURE() << p.Items().size() << " values handed over";
            return false;
        }
        // Items 0, 1 and 7 carry DateType, DateSign and the caption. Items 2 and 3 are the flags
        // expected for these rights, and items 5 and 6 carry converters.
        EXPECT_EQ(VarToInt(p.Items()[0].Value), 4);
        EXPECT_EQ(VarToStr(p.Items()[1].Value), "/");
        EXPECT_TRUE(VarToBool(p.Items()[2].Value));
        EXPECT_FALSE(VarToBool(p.Items()[3].Value));
        EXPECT_TRUE(p.Items()[5].Converter && p.Items()[6].Converter);
        EXPECT_EQ(VarToStr(p.Items()[7].Value), "Returns");
        EXPECT_EQ(VarToStr(p.Items()[8].Value), "936");
        answer = Rows({{"S002"}});
        return true;
    };
    EXPECT_TRUE(form->combo->Lookup());
    // Phase 1 opened no pick window but kept the arguments of the fill.
    EXPECT_EQ(standAloneHost.CallCount("F2GetData"), 0);
    ASSERT_TRUE(VarIsArray(seen));
    EXPECT_EQ(VarToStr(seen[0]), "PURMA");
    // Phase 2 filled the field with the combo's answer.
    EXPECT_EQ(Field("TI004")->AsString(), "S002");
    ASSERT_EQ(form->actions.size(), 2u);
    EXPECT_EQ(form->actions[0].phase, 1);
    EXPECT_EQ(form->actions[1].phase, 2);
    EXPECT_EQ(form->LookupPhase, 0);
    EXPECT_TRUE(VarIsEmpty(form->LookupResult));
}

// Both handlers let EAbort through but still reset LookupPhase to 0 and empty LookupResult.
// Because of that, a later plain F2 opens the pick window normally.
TEST_F(KeysTest, ALookupPhaseEndsWithItsHandlerAlsoWhenTheActionAborts) {
    form->f2 = [](TObject*) { Abort(); };
    TKvBaseClassParam param;
    EXPECT_THROW(form->GetBaseClassParam(form->combo, param), EAbort);
    EXPECT_EQ(form->LookupPhase, 0);
    TKvReturnValue answer;
    answer.ReturnValue = Rows({{"S9"}});
    EXPECT_THROW(form->SetReturn(form->combo, answer), EAbort);
    EXPECT_EQ(form->LookupPhase, 0);
    EXPECT_TRUE(VarIsEmpty(form->LookupResult));
    // A later F2 opens the pick window again.
    FillFromCombo(*form);
    standAloneHost.QueueF2Data(Rows({{"S7"}}));
    form->edTI004->SetFocus();
    Input::PressKey(VK_F2);
    EXPECT_EQ(standAloneHost.CallCount("F2GetData"), 1);
    EXPECT_EQ(Field("TI004")->AsString(), "S7");
}

// With no LookupHook the combo's Lookup reports a cancel, so phase 2 never runs and only the phase
// 1 action is recorded.
TEST_F(KeysTest, ACancelledComboLookupHandsNothingBack) {
    FillFromCombo(*form);
    EXPECT_FALSE(form->combo->Lookup());
    ASSERT_EQ(form->actions.size(), 1u);
    EXPECT_EQ(form->actions[0].phase, 1);
}

} // namespace
