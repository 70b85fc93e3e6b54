/*
 * Tests the data module TdmBase through ModuleFixture: a header and line data sets, a host stub
 * whose counters and queries tests script, and scripted dialogs. Typed numbers are parsed, rounded
 * and range-checked against definitions loaded from the host. Each field's decimals come from
 * quantity, fixed-group or currency registrations, with currency digits fetched once per code.
 * Those decimals drive the fields' display and edit formats. Later sections cover select-text
 * parsing, column sorting with header resynchronisation, and the base-data limit check against a
 * FakeServer.
 */
#include "testing/product/ModuleFixture.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <gmock/gmock.h>

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using ::testing::HasSubstr;

namespace {

// The currency table as SimpleSql answers it, counting the calls.
struct CurrencyTable {
    int calls = 0;
    // The code is read from the bound parameters at params[4][0]. NTD and USD answer one row, NONE
    // an empty array, any other code a null Variant. The row's numbers give the digits for price,
    // money, unit cost and costs amount in that order, e.g. NTD price 4, money 0.
    Variant Answer(const Variant& params) {
        ++calls;
        const AnsiString code = VarToStr(params[4][0]);
        if (code == "NTD")
            return VarArrayOf({VarArrayOf({"NTD", 4, 0, 2, 1})});
        if (code == "USD")
            return VarArrayOf({VarArrayOf({"USD", 3, 2, 4, 2})});
        if (code == "NONE")
            return kv::VarArrayCreate({0, -1});
        return Variant();
    }
};

class BaseModuleTest : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // SimpleSql is answered by the table above, so tests can count how often currency digits
        // were fetched.
        host.OnCounter("SimpleSql",
                       [this](const Variant& p, const Variant&) { return currencies.Answer(p); });
        // The over/under range messages; "%s over %s" yields e.g. "AMT over 9999999999.999".
        host.SetMessage("E", "100280", "%s over %s").SetMessage("E", "100288", "%s under %s");
        F("CUR")->SetName("cdsRowsCUR");
    }
    AnsiString EditFormat(const char* name) const {
        // dynamic_cast on a reference throws std::bad_cast if the field is not numeric.
        return dynamic_cast<kv::TNumericField&>(*F(name)).EditFormat();
    }
    CurrencyTable currencies;
};

// ---- Typed numbers -------------------------------------------------------------------------

TEST_F(BaseModuleTest, TypedNumbersAreRoundedAndBoundedByTheirNumberFieldDefinition) {
    // "16.6" leaves 16-6 = 10 integer digits; with 3 fixed decimals the limit is ±9999999999.999.
    // "5.2" leaves 3 integer digits, and with no decimals known the limit is 999.
    dm->NumberFieldDefs->Add("AMT=16.6");
    dm->NumberFieldDefs->Add("QTY=5.2");
    dm->SetFixedDecimalFields(3, "cdsRows:AMT");
    struct Case {
        const char* field;
        const char* text;
        double stored;
        const char* message; // '' when none
    };
    const Case cases[] = {
        {"AMT", "1,234.5678", 1234.568, ""},
        {"AMT", "-9999999999.999", -9999999999.999, ""},
        {"AMT", "1e10", 0, "AMT over 9999999999.999"},
        {"AMT", "-10000000000", 0, "AMT under -9999999999.999"},
        {"AMT", "   ", 0, ""},
        // No decimals known: the limit has none either.
        {"QTY", "999.4", 999, ""},
        {"QTY", "1000", 0, "QTY over 999"},
    };
    // The row must be in edit so the setter can write.
    rows->Edit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A message is queued only when one is expected, with the text the dialog must show.
        if (*c.message)
            dialogs.Answer(kv::mrOk, c.message);
        dm->NumberFieldSetText(F(c.field), c.text);
        EXPECT_DOUBLE_EQ(F(c.field)->AsFloat(), c.stored);
    }
    F("AMT")->SetAsFloat(5);
    // Unparsable text raises EConvertError and leaves the earlier 5.
    EXPECT_THROW(dm->NumberFieldSetText(F("AMT"), "12x"), kv::EConvertError);
    EXPECT_DOUBLE_EQ(F("AMT")->AsFloat(), 5);
}

TEST_F(BaseModuleTest, NumberFieldDefinitionsComeFromTheHostOncePerField) {
    // The host's rows include "TJ008 " with a trailing space and a second TJ008.
    host.OnQueryData("NUMFD", "01", VarArrayOf({"PURTJ"}),
                     VarArrayOf({VarArrayOf({"TJ008 ", 16, 6}), VarArrayOf({"TJ009", 16, 3}),
                                 VarArrayOf({"TJ008", 10, 2})}));
    dm->LoadNumberFieldDefs("PURTJ");
    dm->LoadNumberFieldDefs("");
    // Names are trimmed and the first definition of TJ008 is kept; the empty table name asks
    // nothing, so QueryData runs once.
    EXPECT_EQ(dm->NumberFieldDefs->Text(), "TJ008=16.6\r\nTJ009=16.3\r\n");
    EXPECT_EQ(host.CallCount("QueryData"), 1);
}

// ---- Decimals ------------------------------------------------------------------------------

TEST(ListHoldsNameTest, NamesCountOnlyAsWholeWords) {
    // Names are whole words separated by ':', ',', ';', line breaks or spaces; "TI01" is not found
    // inside "TI011" or "XTI01", and an empty list or name holds nothing.
    struct Case {
        const char* list;
        const char* name;
        bool holds;
    };
    const Case cases[] = {
        {"cdsMain:TI011,TI012", "TI01", false},
        {"cdsMain:TI01", "TI01", true},
        {"cdsMain:TI011,TI01;cdsBody1:TJ008", "TI01", true},
        {"a:X\r\nTI01 ", "TI01", true},
        {"cdsMain:XTI01", "TI01", false},
        {"", "TI01", false},
        {"cdsMain:TI01", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListHoldsName(c.list, c.name), c.holds) << c.list << " / " << c.name;
}

// QTY is a quantity field and also in fixed group 4; the quantity decimals win, 3 while sys068 is
// unset. AMT is money in the row's currency (NTD, money 0). SEC has no currency field, so it takes
// the price digits of the SYS003 currency (USD, 3). Unregistered names give -1.
TEST_F(BaseModuleTest, FieldDecimalsComeFromQuantityThenFixedGroupThenCurrency) {
    dm->SetQuantityFields("cdsRows:QTY");
    dm->SetFixedDecimalFields(4, "cdsRows:QTY,PRICE");
    dm->RegisterCurrencyFields(F("CUR"), cdtMoney, "cdsRows:AMT");
    dm->RegisterCurrencyFields(nullptr, cdtPrice, "cdsRows:SEC");
    broker->SetSysParam("SYS003", "USD");

    EXPECT_EQ(dm->GetFieldDecimals("QTY"), 3); // sys068 unset
    EXPECT_EQ(dm->GetFieldDecimals("PRICE"), 4);
    EXPECT_EQ(dm->GetFieldDecimals("AMT"), 0); // NTD money
    EXPECT_EQ(dm->GetFieldDecimals("SEC"), 3); // the local currency's price
    EXPECT_EQ(dm->GetFieldDecimals("PCT"), -1);
    EXPECT_EQ(dm->GetFieldDecimals(" "), -1);

    // The unset sys068 was not kept: setting 2 takes effect, while the later 5 does not.
    broker->SetSysParam("sys068", "2");
    EXPECT_EQ(dm->GetFieldDecimals("QTY"), 2);
    broker->SetSysParam("sys068", "5"); // read once
    EXPECT_EQ(dm->GetFieldDecimals("QTY"), 2);
}

TEST_F(BaseModuleTest, AFixedGroupsObjectReplacesItsDecimals) {
    dm->SetFixedDecimalFields(2, "cdsRows:AMT");
    EXPECT_EQ(dm->GetFieldDecimals("AMT"), 2);
    // The list takes ownership, so the test does not free the object.
    dm->FixedDecimalGroups->SetObjects(0, new TDecimals(4)); // the list owns it
    EXPECT_EQ(dm->GetFieldDecimals("AMT"), 4);
    // Four decimals now show, 1234.5 as "1,234.5000".
    EXPECT_EQ(F("AMT")->DisplayText(), "1,234.5000");
    // A group registered again formats by its object.
    dm->SetFixedDecimalFields(2, "cdsRows:AMT,PRICE");
    EXPECT_EQ(EditFormat("PRICE"), "##0.####");
}

TEST_F(BaseModuleTest, CurrencyDigitsAreReadOnceAndCached) {
    struct Case {
        const char* currency;
        TCurrencyDigitType type;
        int digits;
    };
    // An unknown code (EUR) is cached as zeros. NONE's empty answer and the empty code both give
    // -1, and the empty code never queries, so the four calls are NTD, USD, EUR and NONE.
    const Case cases[] = {{"NTD", cdtPrice, 4},    {"NTD", cdtMoney, 0},
                          {"NTD", cdtUnitCost, 2}, {"NTD", cdtCostsAmount, 1},
                          {"USD", cdtMoney, 2},    {"EUR", cdtMoney, 0}, // unknown: zeros
                          {"NONE", cdtMoney, -1},  {"", cdtMoney, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(dm->GetCurrencyDigits(c.currency, c.type), c.digits) << c.currency;
    EXPECT_EQ(currencies.calls, 4); // NTD, USD, EUR, NONE
    EXPECT_EQ(dm->GetCurrencyDigits("EUR", cdtPrice), 0);
    // The empty answer is not kept, so NONE queries again: the fifth call.
    EXPECT_EQ(dm->GetCurrencyDigits("NONE", cdtPrice), -1); // an empty answer is not kept
    EXPECT_EQ(currencies.calls, 5);
    // The code travels as a bound value, never inside the SQL text.
    const Variant params = host.LastCall("GETCOUNTER").args.at(1);
    EXPECT_THAT(std::string(VarToStr(params[0])), HasSubstr("$$CMSMF"));
    EXPECT_EQ(VarToStr(params[4][0]), "NONE");
}

// ---- Display formats -----------------------------------------------------------------------

TEST_F(BaseModuleTest, NumbersShowByTheirDecimalsAndTheUsersNumberSettings) {
    dm->RegisterCurrencyFields(F("CUR"), cdtMoney, "cdsRows:AMT");
    dm->RegisterCurrencyFields(F("CUR"), cdtPrice, "cdsRows:PRICE");
    dm->SetFixedDecimalFields(2, "cdsRows:QTY");
    // The last row's currency is USD, price 3 decimals; QTY takes fixed group 2.
    rows->Last(); // USD: money 2, price 3
    dm->ApplyCurrencyFormats(rows, nullptr, "");
    EXPECT_EQ(EditFormat("PRICE"), "##0.###");
    EXPECT_EQ(EditFormat("QTY"), "##0.##");
    struct Case {
        bool autoZero;
        bool thousands;
        const char* amount;
        const char* price;
        const char* quantity;
    };
    // AutoZero pads to the full decimal count (1234.5 becomes "1,234.50") and Thousand adds the
    // separators; PRICE follows only AutoZero here.
    const Case cases[] = {
        {true, true, "1,234.50", "2.500", "1,234.50"},
        {false, true, "1,234.5", "2.5", "1,234.5"},
        {true, false, "1234.50", "2.500", "1234.50"},
        {false, false, "1234.5", "2.5", "1234.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        dm->MoneyAutoZero = dm->QuantityAutoZero = c.autoZero;
        dm->MoneyThousand = dm->QuantityThousand = c.thousands;
        EXPECT_EQ(F("AMT")->DisplayText(), c.amount);
        EXPECT_EQ(F("PRICE")->DisplayText(), c.price);
        EXPECT_EQ(F("QTY")->DisplayText(), c.quantity);
    }
    // No decimals: no point; the money is rounded, and so is the shown quantity.
    dm->MoneyAutoZero = dm->MoneyThousand = true;
    // With money 0, 1234.5 shows rounded to "1,235"; a cleared field shows empty text.
    rows->First(); // NTD: money 0
    EXPECT_EQ(F("AMT")->DisplayText(), "1,235");
    rows->Edit();
    F("AMT")->Clear();
    EXPECT_EQ(F("AMT")->DisplayText(), "");
}

// Changing the currency field re-formats PRICE at once: USD 3 decimals, NTD 4.
TEST_F(BaseModuleTest, ChangingTheCurrencyReformatsItsFields) {
    dm->RegisterCurrencyFields(F("CUR"), cdtPrice, "cdsRows:PRICE");
    rows->Edit();
    F("CUR")->SetAsString("USD");
    EXPECT_EQ(EditFormat("PRICE"), "##0.###");
    EXPECT_EQ(F("PRICE")->DisplayText(), "2.500");
    F("CUR")->SetAsString("NTD");
    EXPECT_EQ(EditFormat("PRICE"), "##0.####");
    EXPECT_EQ(F("PRICE")->DisplayText(), "2.5000");
    // A set-text handler came with the formats.
    F("PRICE")->SetText("1,000.123456");
    EXPECT_DOUBLE_EQ(F("PRICE")->AsFloat(), 1000.1235);
}

TEST_F(BaseModuleTest, NumberSettingsComeFromTheUsersDefinition) {
    // Values parse case-insensitively ("false", "TRUE"), "No" reads false, and a missing element
    // reads true.
    host.OnCounter("GetUserDefine",
                   "<NumberFieldsSetting><QuantityFieldAutoZero>false</QuantityFieldAutoZero>"
                   "<MoneyFieldThousand>No</MoneyFieldThousand>"
                   "<MoneyFieldAutoZero>TRUE</MoneyFieldAutoZero></NumberFieldsSetting>");
    dm->LoadNumberSettings();
    EXPECT_FALSE(dm->QuantityAutoZero);
    EXPECT_TRUE(dm->QuantityThousand); // missing
    EXPECT_TRUE(dm->MoneyAutoZero);
    EXPECT_FALSE(dm->MoneyThousand);
    // A broken answer does not reset the settings: QuantityAutoZero stays false.
    host.OnCounter("GetUserDefine", "<broken");
    dm->LoadNumberSettings();
    EXPECT_FALSE(dm->QuantityAutoZero);
}

// ---- Select texts --------------------------------------------------------------------------

TEST_F(BaseModuleTest, SelectTextsGiveTheirColumnsAndJoin) {
    // The first column is dropped, "as" is removed and the rest is upper-cased.
    dm->ParseMainSelect("select PURTI.TI001, TI002 as No, (select max(x) from y) M from PURTI");
    EXPECT_EQ(dm->MainSelectColumns, "TI002 NO, (SELECT MAX(X)");
    // For the detail select, the join text from "left join" up to "where" is kept with its
    // surrounding spaces; without a join DetailJoin is empty.
    dm->ParseDetailSelect("select TJ001, TJ004 as Item, (select 1 from t) Y from PURTJ "
                          "left join invMB on MB001 = TJ004 where TJ001 = 'a'");
    EXPECT_EQ(dm->DetailSelectColumns, " TJ004 ITEM, (SELECT 1 FROM T) Y");
    EXPECT_EQ(dm->DetailJoin, " left join invMB on MB001 = TJ004 ");
    dm->ParseDetailSelect("select A, B from T");
    EXPECT_EQ(dm->DetailSelectColumns, " B");
    EXPECT_EQ(dm->DetailJoin, "");
}

// ---- Sorting -------------------------------------------------------------------------------

TEST_F(BaseModuleTest, ClickingAColumnSortsAscendingThenDescendingThenAscendingAgain) {
    // A row with key C joins A and B, so the first key tells the order.
    AddRows({"C"});
    auto firstKey = [this] {
        rows->First();
        return F("K")->AsString();
    };
    // The first click sorts ascending via IndexFieldNames, the second through a descending index
    // named "IndexK", the third returns to IndexFieldNames.
    dm->SortByField(rows, "K");
    EXPECT_EQ(rows->IndexFieldNames(), "K");
    EXPECT_TRUE(dm->IsIndexAscending(rows));
    EXPECT_EQ(firstKey(), "A");
    dm->SortByField(rows, "K");
    EXPECT_EQ(rows->IndexName(), "IndexK");
    EXPECT_FALSE(dm->IsIndexAscending(rows));
    EXPECT_EQ(dm->GetIndexField(rows), F("K"));
    EXPECT_EQ(firstKey(), "C");
    dm->SortByField(rows, "K");
    EXPECT_EQ(rows->IndexFieldNames(), "K");
    EXPECT_EQ(firstKey(), "A");
    // Unknown fields and closed datasets are left alone.
    dm->SortByField(rows, "NOPE");
    EXPECT_EQ(rows->IndexFieldNames(), "K");
    rows->Close();
    EXPECT_NO_THROW(dm->SortByField(rows, "K"));
}

// Hides the lines numbered "2" once `hiding` is set, so that the next rebuild of
// the lines' order changes their count; counts the header's scrolls.
class TLineFilter : public kv::TComponent {
    KV_CLASS(TLineFilter, kv::TComponent)
public:
    using kv::TComponent::TComponent;
    bool hiding = false;
    int scrolls = 0;
    void Filter(kv::TDataSet* DataSet, bool& Accept) {
        // Every row passes until hiding is set; then lines numbered "2" are refused.
        Accept = !hiding || DataSet->FieldByName("LINE")->AsString() != "2";
    }
    void Scrolled(kv::TDataSet*) { ++scrolls; }
};
KV_IMPLEMENT_CLASS(TLineFilter);

// A sort keeping the line count leaves the header alone. A changed count moves the header with its
// events detached, so no scroll is counted, and FetchOnScroll is restored afterwards. When the
// header cannot leave its row (a cleared required field), the failure goes to the alert log as
// "BaseCD-794:" and FetchOnScroll is still restored.
TEST_F(BaseModuleTest, ASortThatChangesTheLineCountResynchronisesTheHeader) {
    auto* filter = kv::NewComponent<TLineFilter>(*owner);
    body->OnFilterRecord = {filter, &TLineFilter::Filter};
    body->SetFiltered(true);
    head->AfterScroll = {filter, &TLineFilter::Scrolled};
    ASSERT_EQ(body->RecordCount(), 2);

    // The same count: the header is left alone.
    dm->SortByField(body, "QTY", head);
    EXPECT_EQ(filter->scrolls, 0);

    filter->hiding = true;
    dm->SortByField(body, "LINE", head);
    EXPECT_EQ(body->RecordCount(), 1);
    EXPECT_EQ(head->FieldByName("K")->AsString(), "A");
    EXPECT_EQ(filter->scrolls, 0); // moved with its events detached
    EXPECT_TRUE(dm->FetchOnScroll);
    EXPECT_EQ(AlertLog("VORX52"), "");

    // A header that cannot leave its row: the failure is logged, not raised.
    filter->hiding = false;
    head->FieldByName("TI004")->SetRequired(true);
    head->Edit();
    head->FieldByName("TI004")->Clear();
    EXPECT_NO_THROW(dm->SortByField(body, "QTY", head));
    EXPECT_THAT(AlertLog("VORX52"), HasSubstr("BaseCD-794:"));
    EXPECT_TRUE(dm->FetchOnScroll);
}

// ---- Base-data limits ----------------------------------------------------------------------

class BaseLimitTest : public BaseModuleTest {
protected:
    // The server answers as the module's AppServer, rows serve as cdsMain keyed on K, and the
    // server data gives the D11_ key expression and table used in the condition.
    void SetUp() override {
        BaseModuleTest::SetUp();
        dm->AppServer = AsVariant(server);
        dm->cdsMain = rows;
        dm->KeyFields = "K";
        broker->ServerData->SetText("D11_KEY=PURTJ.K,DY\r\nD11_TABLE=PURTJ\r\n");
    }
    std::shared_ptr<FakeServer> server = FakeServer::Create();
};

TEST_F(BaseLimitTest, TheServersAnswerAllowsOrRefusesTheRows) {
    AddRows({"C", "D", "E", "F"}); // six rows
    struct Case {
        const char* name;
        Variant answer;
        bool allowed;
        const char* refused;
        const char* standsOn; // the row left current
    };
    // An answer is [count] or [count, allowed keys]. 0 refuses "ALL"; 6 (every row), -1 or a null
    // count allows. A partial list names the refused rows, at most four and then "...", and leaves
    // the first refused row current.
    const Case cases[] = {
        {"none allowed", VarArrayOf({0}), false, "ALL", "B"},
        {"all allowed", VarArrayOf({6}), true, "", "B"},
        {"no limit", VarArrayOf({-1}), true, "", "B"},
        {"no answer", VarArrayOf({Variant()}), true, "", "B"},
        {"one allowed", VarArrayOf({1, VarArrayOf({"B   -05"})}), false,
         "A   -05;C   -05;D   -05;E   -05;...", "A"},
        {"one refused",
         VarArrayOf({5, VarArrayOf({"A   -05", "B   -05", "C   -05", "D   -05", "F   -05"})}),
         false, "E   -05", "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->Answer("GetBaseLimitedRecs", c.answer);
        rows->Locate("K", "B", {});
        // "stale" shows that refused is always overwritten, emptied when allowed.
        AnsiString refused = "stale";
        EXPECT_EQ(dm->CheckBaseLimited(rows, "D11", refused), c.allowed);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(F("K")->AsString(), c.standsOn);
    }
    const auto& call = server->Last("GetBaseLimitedRecs");
    EXPECT_EQ(call.args.at(0), Variant("D11_"));
    // The "D11" prefix is sent as "D11_", the condition is built from the current row B, and the
    // count is the dataset's 6 rows.
    EXPECT_EQ(call.args.at(1), Variant("PURTJ.K='B'"));
    EXPECT_EQ(call.args.at(2), Variant(6));
}

TEST_F(BaseLimitTest, FailuresAreLoggedAndRefuse) {
    AnsiString refused;
    server->Fail("GetBaseLimitedRecs", "server down");
    // A failed call refuses every row with "ALL" and logs the server's message.
    EXPECT_FALSE(dm->CheckBaseLimited(rows, "D11_", refused));
    EXPECT_EQ(refused, "ALL");
    EXPECT_THAT(AlertLog("VORX52"), HasSubstr("server down"));

    // A non-array answer also refuses with "ALL", and a message is logged.
    server->Answer("GetBaseLimitedRecs", "not an array");
    EXPECT_FALSE(dm->CheckBaseLimited(rows, "D11_", refused));
    EXPECT_EQ(refused, "ALL");
    EXPECT_THAT(AlertLog("VORX52"),
                HasSubstr(std::string(KV_T("解读对单身或子单身加基础数据权限"))));

    // Nothing to check in an empty dataset.
    rows->Close();
    rowProvider.Rows().clear();
    rows->Open();
    // The server is set to fail, so the true result proves an empty dataset is accepted without a
    // call.
    server->Fail("GetBaseLimitedRecs", "not asked");
    EXPECT_TRUE(dm->CheckBaseLimited(rows, "D11", refused));
    EXPECT_EQ(refused, "");
}

} // namespace
