/*
 * Tests the data module's field handlers for showing, storing and checking field text. Each test
 * binds a TdmRadical handler to a field's OnGetText, OnSetText or OnValidate, puts the fixture's
 * rows into edit, and checks both what the field stores and what it shows. A refusal shows a
 * message through the fixture's dialogs, which must be primed with the expected text first, and
 * then throws EAbort with the old value left in place. CodePickTest changes a system setting
 * through the broker and reads the pick-window calls recorded by the host. Every table-driven case
 * cancels its edit so the next case starts from the row's original values.
 */
#include "testing/product/ModuleFixture.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Mask.h"

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

class FieldHandlersTest : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // Registers the texts for the message codes the handlers raise, so that dialogs.Answer can
        // match a refusal by its text; FieldTextsTest shows YMFailure naming 200820 and 100002.
        host.SetMessage("E", "000005", "bad date")
            .SetMessage("E", "100002", "bad month")
            .SetMessage("E", "100187", "bad time")
            .SetMessage("E", "200820", "bad year-month");
    }
};

TEST_F(FieldHandlersTest, GetAndSetTextHandlersShowAndStoreTheFields) {
    // Type 4 shows ROC years, which are the Gregorian year minus 1911: 20240305 gives 2024 − 1911
    // = 113, shown as 113/03/05.
    dm->DateType = 4;
    F("D8")->OnGetText = {dm, &TdmRadical::DateFieldGetText};
    F("D8")->OnSetText = {dm, &TdmRadical::DateFieldSetText};
    F("YM")->OnGetText = {dm, &TdmRadical::YMFieldGetText};
    F("YM")->OnSetText = {dm, &TdmRadical::YMFieldSetText};
    F("YR")->OnGetText = {dm, &TdmRadical::YearFieldGetText};
    F("TM")->OnGetText = {dm, &TdmRadical::TimeFieldGetText};
    F("SEC")->OnGetText = {dm, &TdmRadical::SecondFldGetText};
    F("PCT")->OnGetText = {dm, &TdmRadical::PercentFieldGetText};
    F("PCT")->OnSetText = {dm, &TdmRadical::PercentFieldSetText};
    F("DT")->OnGetText = {dm, &TdmRadical::DateFieldGetText};
    F("DT")->OnSetText = {dm, &TdmRadical::DateFieldSetText};
    F("CODE")->OnGetText = {dm, &TdmRadical::DOGetText};
    F("CODE")->OnSetText = {dm, &TdmRadical::DOSetText};

    EXPECT_EQ(F("D8")->DisplayText(), "113/03/05");
    // Under type 4 the year is not padded, so 1990 shows as 79; type 5 would show 079.
    EXPECT_EQ(F("YM")->DisplayText(), "79/05");
    EXPECT_EQ(F("YR")->DisplayText(), "79");
    EXPECT_EQ(F("TM")->DisplayText(), "09:30");
    EXPECT_EQ(F("SEC")->DisplayText(), "0001:02:03");
    EXPECT_EQ(F("PCT")->DisplayText(), "12.50%");
    EXPECT_EQ(F("DT")->DisplayText(), "");
    EXPECT_EQ(F("CODE")->DisplayText(), "[C1]");

    rows->Edit();
    // The leading space is what a three-place ROC mask leaves in front of a two-digit year; 79 +
    // 1911 = 1990 gives 19900503.
    F("D8")->SetText(" 79/05/03");
    // A blank in the month place is read as a one-digit month and zero-padded, so 113/ 3 is stored
    // as 202403.
    F("YM")->SetText("113/ 3");
    // A number with no percent sign is still read as a percent, so 17 is stored as the rate 0.17.
    F("PCT")->SetText("17");
    // DateFieldSetText also fills a date-time field; 113 + 1911 = 2024, and the leap day
    // 2024-02-29 is accepted and shown back in ROC form.
    F("DT")->SetText("113/02/29");
    F("CODE")->SetText("c2");
    EXPECT_EQ(F("D8")->AsString(), "19900503");
    EXPECT_EQ(F("YM")->AsString(), "202403");
    EXPECT_DOUBLE_EQ(F("PCT")->AsFloat(), 0.17);
    EXPECT_EQ(F("DT")->AsDateTime(), kv::EncodeDate(2024, 2, 29));
    EXPECT_EQ(F("DT")->DisplayText(), "113/02/29");
    EXPECT_EQ(F("CODE")->AsString(), "C2");
    // A mask left entirely blank clears the field to null instead of being refused.
    F("DT")->SetText("   /  /  ");
    EXPECT_TRUE(F("DT")->IsNull());

    // A two-digit ROC year is edited in the three places of its mask and read back.
    AnsiString mask;
    // With type 4 the mask has three year places, as FieldTextsTest expects from DateEditMask.
    dm->DateFieldEditMask(mask);
    EXPECT_EQ(F("D8")->Text(), " 79/05/03");
    // Passing the padded text through the mask changes nothing, so when a clerk re-enters the
    // shown text it is stored as the same date.
    EXPECT_EQ(kv::FormatMaskText(mask, F("D8")->Text()), " 79/05/03");
    F("D8")->SetText(kv::FormatMaskText(mask, F("D8")->Text()));
    EXPECT_EQ(F("D8")->AsString(), "19900503");
    EXPECT_EQ(F("YM")->Text(), "113/03");
    EXPECT_EQ(F("YR")->Text(), " 79");
}

// Each validator runs inside SetAsString; an empty message marks a value that must be stored
// unchanged.
TEST_F(FieldHandlersTest, ValidateHandlersRefuseOutOfRangeValuesWithTheirMessage) {
    struct Case {
        const char* field;
        TFieldNotifyEvent handler;
        const char* value;
        const char* message; // '' when accepted
    };
    const Case cases[] = {
        {"TM", {dm, &TdmRadical::TimeFieldValidate}, "2400", "bad time"},
        {"TM", {dm, &TdmRadical::TimeFieldValidate}, "2359", ""},
        {"DY", {dm, &TdmRadical::DayFieldValidate}, "32", "bad date"},
        {"DY", {dm, &TdmRadical::DayFieldValidate}, "", ""},
        {"MN", {dm, &TdmRadical::MonthFieldValidate}, "13", "bad month"},
        {"D8", {dm, &TdmRadical::DateFieldValidate}, "17521231", "bad date"},
        {"D8", {dm, &TdmRadical::DateFieldValidate}, "20240229", ""},
        {"YM", {dm, &TdmRadical::YMFieldValidate}, "175212", "bad year-month"},
        {"YM", {dm, &TdmRadical::YMFieldValidate}, "202400", "bad month"},
        {"MD", {dm, &TdmRadical::MDFieldValidate}, "0230", "bad date"},
        {"MD", {dm, &TdmRadical::MDFieldValidate}, "1231", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        rows->Edit();
        F(c.field)->OnValidate = c.handler;
        const AnsiString before = F(c.field)->AsString();
        // For a refused value, the expected dialog is answered beforehand; the handler then aborts
        // the assignment.
        if (*c.message) {
            dialogs.Answer(kv::mrOk, c.message);
            EXPECT_THROW(F(c.field)->SetAsString(c.value), kv::EAbort);
            EXPECT_EQ(F(c.field)->AsString(), before);
        } else {
            F(c.field)->SetAsString(c.value);
            EXPECT_EQ(F(c.field)->AsString(), c.value);
        }
        // Cancel drops the edit, so a refused or accepted value never carries over into the next
        // case.
        rows->Cancel();
    }
}

// MDFieldValidate judges 29 February by the year of the clock, not by any field.
TEST_F(FieldHandlersTest, MonthDayOfFebruaryTheTwentyNinthFollowsTheCurrentYear) {
    F("MD")->OnValidate = {dm, &TdmRadical::MDFieldValidate};
    rows->Edit();
    {
        const kv::ClockOverride leapYear(kv::EncodeDate(2024, 6, 1));
        F("MD")->SetAsString("0229");
        EXPECT_EQ(F("MD")->AsString(), "0229");
    }
    // An accepted value is set first, so that the refused 0229 afterwards has a stored value to
    // leave in place.
    F("MD")->SetAsString("0101");
    const kv::ClockOverride commonYear(kv::EncodeDate(2025, 6, 1));
    dialogs.Answer(kv::mrOk, "bad date");
    EXPECT_THROW(F("MD")->SetAsString("0229"), kv::EAbort);
    EXPECT_EQ(F("MD")->AsString(), "0101");
}

// SecondFldSetText reads hours:minutes:seconds, so 1:0:0 becomes 1 × 3600 = 3600; 75 minutes is
// refused with the time message.
TEST_F(FieldHandlersTest, ADurationOutOfRangeIsRefusedAndNotStored) {
    F("SEC")->OnSetText = {dm, &TdmRadical::SecondFldSetText};
    rows->Edit();
    F("SEC")->SetText("1:0:0");
    EXPECT_EQ(F("SEC")->AsInteger(), 3600);
    dialogs.Answer(kv::mrOk, "bad time");
    EXPECT_THROW(F("SEC")->SetText("0000:75:00"), kv::EAbort);
    EXPECT_EQ(F("SEC")->AsInteger(), 3600);
    F("SEC")->SetText("0");
    EXPECT_EQ(F("SEC")->AsInteger(), 0);
}

TEST_F(FieldHandlersTest, AMistypedPercentIsRefusedAndTheRateKept) {
    F("PCT")->OnSetText = {dm, &TdmRadical::PercentFieldSetText};
    rows->Edit();
    // The letter O in place of a zero throws EConvertError with no dialog answered, and the rate
    // set earlier stays at 0.125.
    EXPECT_THROW(F("PCT")->SetText(" 1O.00%"), kv::EConvertError);
    EXPECT_DOUBLE_EQ(F("PCT")->AsFloat(), 0.125);
}

// ---- Code pickers ---------------------------------------------------------------------------

struct PickCase {
    // The case's label in the trace.
    const char* name;
    const char* setting; // the system setting's value
    bool picked;         // whether the pick window returns a row
    // The code expected in the field after the operation.
    const char* stored;
    const char* table; // '' when no pick window is asked
    // The second argument expected in the pick-window call.
    const char* window;
};

// Shares the handler fixture's messages, so pick cases can rely on the same host, broker and
// dialogs.
class CodePickTest : public FieldHandlersTest {
protected:
    // Runs `op` for each case with its setting under `settingName` and checks what
    // was stored and which pick window was asked.
    template <typename Op>
    void Run(const char* settingName, const std::vector<PickCase>& cases, Op op) {
        for (const PickCase& c : cases) {
            SCOPED_TRACE(c.name);
            broker->SetSysParam(settingName, c.setting);
            // Clearing the recorded calls keeps the F2GetData count and the last call limited to
            // the current case.
            host.ClearCalls();
            // The queued row's first column, P01, is what a successful pick stores.
            if (c.picked)
                host.QueueF2Data(VarArrayOf({VarArrayOf({"P01", "Picked"})}));
            rows->Edit();
            // Every case types c9, which is stored upper-cased as C9 whenever nothing is picked.
            op(F("CODE"), AnsiString("c9"));
            EXPECT_EQ(F("CODE")->AsString(), c.stored);
            if (*c.table) {
                const Variant args = host.LastCall("F2GetData").args.at(0);
                EXPECT_EQ(VarToStr(args[0]), c.table);
                EXPECT_EQ(VarToStr(args[1]), c.window);
            } else {
                EXPECT_EQ(host.CallCount("F2GetData"), 0);
            }
            rows->Cancel();
        }
    }
};

// SYS053 values: 1 keeps the typed code; 2 and 3 ask INVMB with different windows; 3 with no row
// picked keeps the typed code; an undefined 7 acts like 1.
TEST_F(CodePickTest, ItemCodesTypedOrPicked) {
    Run("SYS053",
        {{"typed", "1", false, "C9", "", ""},
         {"next window", "2", true, "P01", "INVMB", "64"},
         {"pick window", "3", true, "P01", "INVMB", "63"},
         {"nothing picked", "3", false, "C9", "INVMB", "63"},
         {"undefined setting", "7", false, "C9", "", ""}},
        [this](TField* f, const AnsiString& text) {
            dm->BarCodeFieldSetText(f, text, "", "", Variant());
        });
    // Params name the filter values, converted.
    broker->SetSysParam("SYS053", "3");
    rows->Edit();
    // The filter values are passed upper-cased, and after the pick the form is asked to focus the
    // CODE field.
    dm->BarCodeFieldSetText(F("CODE"), "c9", "INVMB", "63", VarArrayOf({"a", "b"}));
    EXPECT_EQ(host.LastCall("F2GetData").args.at(0)[2], VarArrayOf({"A", "B"}));
    EXPECT_EQ(form->FocusAsked.back(), "CODE");
    // Empty text stores an empty code.
    dm->BarCodeFieldSetText(F("CODE"), "", "INVMB", "63", Variant());
    EXPECT_EQ(F("CODE")->AsString(), "");
}

// When the field named by ItemInputModeField holds 2, the upper-cased code is first looked up in
// INVMH window 01, and the first column of the found row is stored.
TEST_F(CodePickTest, ItemAliasesArePickedFirstWhenTheModeFieldHoldsTwo) {
    broker->SetSysParam("SYS053", "1");
    dm->ItemInputModeField = F("DY");
    rows->Edit();
    F("DY")->SetAsString("2");
    host.QueueF2Data(VarArrayOf({VarArrayOf({"ALIAS1"})}));
    dm->BarCodeFieldSetText(F("CODE"), "c9", "", "", Variant());
    EXPECT_EQ(F("CODE")->AsString(), "ALIAS1");
    const Variant args = host.LastCall("F2GetData").args.at(0);
    EXPECT_EQ(VarToStr(args[0]), "INVMH");
    EXPECT_EQ(VarToStr(args[1]), "01");
    EXPECT_EQ(args[2], VarArrayOf({"C9"}));
    // Nothing found: the setting decides.
    dm->BarCodeFieldSetText(F("CODE"), "c8", "", "", Variant());
    EXPECT_EQ(F("CODE")->AsString(), "C8");
}

// Cost, customer and supplier codes follow SYS056, SYS054 and SYS055 in the same way; for SYS056
// any value other than 1 or 2 asks window 66, and an empty SYS055 still asks a window.
TEST_F(CodePickTest, CostCustomerAndSupplierCodes) {
    Run("SYS056",
        {{"typed", "1", false, "C9", "", ""},
         {"next window", "2", true, "P01", "ACTMA", "67"},
         {"any other", "0", false, "C9", "ACTMA", "66"}},
        [this](TField* f, const AnsiString& text) {
            dm->CostFieldSetText(f, text, "", "", Variant());
        });
    Run("SYS054",
        {{"typed", "1", false, "C9", "", ""},
         {"next window", "2", true, "P01", "COPMA", "62"},
         {"pick window", "3", false, "C9", "COPMA", "61"}},
        [this](TField* f, const AnsiString& text) { dm->CustomerFieldSetText(f, text); });
    Run("SYS055",
        {{"typed", "1", false, "C9", "", ""},
         {"next window", "2", true, "P01", "PURMA", "02"},
         {"pick window", "", true, "P01", "PURMA", "01"}},
        [this](TField* f, const AnsiString& text) { dm->ProviderFieldSetText(f, text, "01"); });
}

// A clerk's edit on each masked field of the module: what it shows away from the
// focus, what its mask shows on entry, what typing into the mask stores and
// shows after leaving.
TEST_F(FieldHandlersTest, MaskedEditsShowTheFieldAndStoreWhatTheClerkTyped) {
    using kv::Input::PressKey;
    using kv::Input::TypeText;
    // The same handlers as the first test, now driven through real data-aware edits carrying the
    // module's masks.
    F("D8")->OnGetText = {dm, &TdmRadical::DateFieldGetText};
    F("D8")->OnSetText = {dm, &TdmRadical::DateFieldSetText};
    F("YM")->OnGetText = {dm, &TdmRadical::YMFieldGetText};
    F("YM")->OnSetText = {dm, &TdmRadical::YMFieldSetText};
    F("PCT")->OnGetText = {dm, &TdmRadical::PercentFieldGetText};
    F("PCT")->OnSetText = {dm, &TdmRadical::PercentFieldSetText};
    AnsiString date, yearMonth, percent;
    dm->DateFieldEditMask(date);
    dm->YMFieldEditMask(yearMonth);
    dm->PercentFieldEditMask(percent);
    F("D8")->SetEditMask(date);
    F("YM")->SetEditMask(yearMonth);
    F("PCT")->SetEditMask(percent);

    // The form owns the data source and the edits, so they are freed with it.
    kv::Owned<kv::TForm> screen = kv::New<kv::TForm>(nullptr);
    auto* source = kv::NewComponent<kv::TDataSource>(*screen);
    source->SetDataSet(rows);
    auto edit = [&](const char* field) {
        auto* ed = kv::NewComponent<kv::TDBEdit>(*screen);
        ed->SetName(AnsiString("ed") + field);
        ed->SetParent(screen.get());
        ed->SetDataSource(source);
        ed->SetDataField(field);
        return ed;
    };
    kv::TDBEdit* edits[] = {edit("D8"), edit("YM"), edit("PCT")};
    kv::TDBEdit* other = edit("CODE");
    // Starting with focus on CODE means the first edit begins unfocused and shows its display
    // text.
    screen->Show();
    other->SetFocus();

    struct Case {
        int edit;
        double percent; // written before, for the percent
        const char* shown;
        const char* onEntry;
        const char* typed;
        const char* stored; // the field as text
        const char* shownAfter;
    };
    const Case cases[] = {
        {0, 0, "2024/03/05", "2024/03/05", "20250415", "20250415", "2025/04/15"},
        {0, 0, "2024/03/05", "2024/03/05", "2025/4/15", "20250415", "2025/04/15"},
        {1, 0, "1990/05", "1990/05", "202412", "202412", "2024/12"},
        {2, 0.13, "13.00%", " 13.00%", "13.5", "0.135", "13.50%"},
        {2, 0.125, "12.50%", " 12.50%", "5", "0.05", "5.00%"},
        {2, 0, "0.00%", "  0.00%", "17.25%", "0.1725", "17.25%"},
        {2, 0.05, "5.00%", "  5.00%", "100", "1", "100.00%"},
        {2, 0.05, "5.00%", "  5.00%", ".5", "0.005", "0.50%"},
    };
    for (const Case& c : cases) {
        kv::TDBEdit* ed = edits[c.edit];
        SCOPED_TRACE(ed->Name() + " typed " + c.typed);
        // Moving focus away before each case makes the edit show DisplayText again.
        other->SetFocus();
        rows->Edit();
        // Only the percent edit needs its rate written first; the date fields show the row's
        // stored values, which the fixture's date type shows year first.
        if (c.edit == 2)
            F("PCT")->SetAsFloat(c.percent);
        EXPECT_EQ(ed->EditText(), c.shown);
        EXPECT_EQ(ed->Text(), c.shown);
        ed->SetFocus();
        // On entry the percent mask pads the text to its width, for example 0.00% becomes two
        // spaces and then 0.00%.
        EXPECT_EQ(ed->EditText(), c.onEntry);
        // Selecting all makes the typed text replace the whole mask content.
        ed->SelectAll();
        TypeText(c.typed);
        // Tab leaves the edit, which writes the text through OnSetText; 13.5 becomes 0.135, and .5
        // becomes 0.005.
        PressKey(VK_TAB);
        EXPECT_FALSE(ed->Focused());
        EXPECT_EQ(ed->Field()->AsString(), c.stored);
        EXPECT_EQ(ed->EditText(), c.shownAfter);
        rows->Cancel();
    }
}

// Type 2 puts the month first with the given separator, while the seconds mask always uses colons.
TEST_F(FieldHandlersTest, MaskProvidersAndNumberFormatsFollowTheModule) {
    dm->DateType = 2;
    dm->DateSeparator = "-";
    AnsiString mask;
    dm->DateFieldEditMask(mask);
    EXPECT_EQ(mask, "99-99-9999;1; ");
    dm->YMFieldEditMask(mask);
    EXPECT_EQ(mask, "99-9999;1; ");
    dm->MDFieldEditMask(mask);
    EXPECT_EQ(mask, "99-99;1; ");
    dm->SecondFieldEditMask(mask);
    EXPECT_EQ(mask, "9999:99:99;1; ");
    AnsiString format;
    dm->NumberFieldDisplayFormat(2, format);
    EXPECT_EQ(format, "#,##0.00");
    // The edit format has no thousands separators and up to seven optional decimals.
    dm->NumberFieldEditFormat(format);
    EXPECT_EQ(format, "##0.#######");
}

} // namespace
