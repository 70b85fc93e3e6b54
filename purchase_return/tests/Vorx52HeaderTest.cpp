// The header rules of the purchase-return document.
#include "purchase_return/tests/Vorx52Fixture.h"

#include "platform/vcl/Graphics.h"

#include <gtest/gtest.h>

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using kv::AnsiString;
using kv::Variant;

namespace {

// A document-type row (CMSMQ check 49): columns 1 to 20.
Variant DocTypeRow(const char* nature, const char* numbering, const char* orderRequired,
                   const char* confirmAfterAdd) {
    // Starts from 20 empty columns and fills only positions 0, 1, 2, 10, 11, 14 and 19, so every
    // other column the type rule reads is empty; position 0 is column 1 of the comment above.
    std::vector<Variant> cols(20, Variant(""));
    cols[0] = "Return";
    cols[1] = nature;
    cols[2] = numbering;
    cols[10] = confirmAfterAdd;
    cols[11] = "N";
    cols[14] = orderRequired;
    cols[19] = "1";
    return ArrayOf(cols);
}

// Each test starts on a new header added after the host answers below are scripted, so the
// header's rules already see them.
class Vorx52Header : public Vorx52Fixture {
protected:
    void SetUp() override {
        Vorx52Fixture::SetUp();
        // Check 49 is scripted with no parameters and an empty answer, so a document type without
        // a row of its own finds nothing; later registrations of the same check, as in the type
        // cases, take its place.
        standAloneHost.OnCheckValue("CMSMQ", "49", Variant(), Variant());
        // The cases that draw a number expect exactly this value in TI002 afterwards.
        standAloneHost.OnQueryMaxSeq("PURTI", "20250415003");
        AddDocument();
    }
    // The refusing rule shows its message first, so the dialog answer must be scripted before the
    // write; the trace names field and text.
    void TypeRefused(const char* field, const AnsiString& text, const char* message) {
        dialogs.Answer(kv::mrOk, message);
        EXPECT_FALSE(Type(field, text)) << field << " " << text;
    }
};

TEST_F(Vorx52Header, DocumentTypeByNatureAndNumbering) {
    const struct {
        const char *type, *nature, *numbering, *orderRequired, *signOff, *lineType;
        const char* number; // TI002 afterwards
        bool flowOpen;
        const char* focused;
    } cases[] = {
        {"3501", "", "1", "N", "Y", "Y", "20250415003", false, "TI014"},
        {"3509", "29", "1", "N", "", "N", "20250415003", true, "TI035"},
        {"3502", "", "4", "Y", "", "", "", false, ""},
    };
    // Reading the cases: 3509 (nature 29) is the only one that opens TI035; 3502, with numbering
    // 4, draws no number; only 3502 requires an order, putting TJ016 among the required fields.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        standAloneHost.OnCheckValue("CMSMQ", "49", Variant(),
                                    DocTypeRow(c.nature, c.numbering, c.orderRequired, "Y"));
        // The sign-off check is scripted only for 3501; the others find nothing, so TI032 becomes
        // "N" rather than "0".
        if (*c.signOff)
            standAloneHost.OnCheckValue("ADMMQ", "02", kv::VarArrayOf({"VORX52", c.type}),
                                        kv::VarArrayOf({"VORX52"}));
        // A line-type row exists for 3501 (Y) and 3509 (N) only; 3502 has none, and its TJC01
        // state is not checked.
        if (*c.lineType)
            standAloneHost.OnCheckValue("C", "17", kv::VarArrayOf({c.type}),
                                        kv::VarArrayOf({c.lineType}));
        // Clearing the number first means a value seen afterwards was written by this type's rule
        // and not left from the previous case.
        H("TI002")->SetAsString("");
        ASSERT_TRUE(Type("TI001", c.type));
        EXPECT_EQ(H("TI002")->AsString(), c.number);
        EXPECT_EQ(H("TI001C2")->AsString(), c.nature);
        // A closed flow makes TI035 read-only, gives its editor the button face and removes it
        // from the tab order.
        EXPECT_EQ(H("TI035")->ReadOnly(), !c.flowOpen);
        EXPECT_EQ(Editor("edTI035")->Color(), c.flowOpen ? RGB(255, 255, 175) : kv::clBtnFace);
        EXPECT_EQ(Editor("edTI035")->TabStop(), c.flowOpen);
        EXPECT_EQ(H("TI032")->AsString(), *c.signOff ? "0" : "N");
        // Every row passes "Y" for confirm-after-add, so the flag is 1 in all three cases.
        EXPECT_EQ(form->ConfirmAfterAdd, 1);
        if (*c.lineType) {
            EXPECT_EQ(dm->cdsBody1TJC01->ReadOnly(), std::string(c.lineType) != "Y");
        }
        EXPECT_EQ(form->RequiredFields.find("TJ016") != AnsiString::npos,
                  std::string(c.orderRequired) == "Y");
    }
}

TEST_F(Vorx52Header, UnknownDocumentTypeIsRefused) {
    // 9999 meets the empty answer scripted in SetUp, so the type is refused and TI001 keeps the
    // empty value of the new header.
    TypeRefused("TI001", "9999", "E100007");
    EXPECT_EQ(H("TI001")->AsString(), "");
}

// A number the host cannot give is never written: the document keeps its number.
TEST_F(Vorx52Header, FailedNumberDrawKeepsTheNumber) {
    standAloneHost.OnCheckValue("CMSMQ", "49", Variant(), DocTypeRow("", "1", "N", "N"));
    // The type write itself still succeeds although the validator's QueryMaxSeq call fails.
    standAloneHost.Fail(kvtest::ScriptedHost::ValidatorName, "QueryMaxSeq");
    // Preset number that the failed draw must leave in place.
    H("TI002")->SetAsString("20250415077");
    ASSERT_TRUE(Type("TI001", "3501"));
    EXPECT_EQ(H("TI002")->AsString(), "20250415077");
}

TEST_F(Vorx52Header, DateBeforeTheClosingDateIsRefused) {
    // The closing date SYS011 is set to 20250401, so 20250331, one day earlier, is refused and the
    // date stays at today, 20250415.
    form->Brokers->SetSysParam("SYS011", "20250401");
    TypeRefused("TI014", "20250331", "E100013");
    EXPECT_EQ(H("TI014")->AsString(), "20250415");
    // USD is set first so that the accepted date also rereads the rate, which becomes 7.1, USD's
    // rate in the fixture.
    H("TI006")->SetAsString("USD");
    // A date equal to the closing date is accepted and copied into TI003.
    ASSERT_TRUE(Type("TI014", "20250401"));
    EXPECT_EQ(H("TI003")->AsString(), "20250401");
    EXPECT_DOUBLE_EQ(H("TI007")->AsFloat(), 7.1);
}

TEST_F(Vorx52Header, SupplierBringsItsFields) {
    // Every value checked below comes from S001's scripted supplier row: name, currency, tax id,
    // invoice kind, tax type, rate 0.13 and payment terms with their name.
    H("TI004")->SetAsString("S001");
    EXPECT_EQ(H("TI004C")->AsString(), "Acme");
    EXPECT_EQ(H("TI006")->AsString(), "RMB");
    EXPECT_EQ(H("TI017")->AsString(), "04595257");
    EXPECT_EQ(H("TI008")->AsString(), "S");
    EXPECT_EQ(H("TI009")->AsString(), "2");
    EXPECT_DOUBLE_EQ(H("TI027")->AsFloat(), 0.13);
    EXPECT_EQ(H("TI030")->AsString(), "01");
    EXPECT_EQ(H("TI030C")->AsString(), "Net 60");
}

// The suspended supplier is refused; what its rule wrote before stays written.
TEST_F(Vorx52Header, SuspendedSupplierIsRefusedAndItsFieldsStay) {
    H("TI004")->SetAsString("S001");
    dialogs.Answer(kv::mrOk, "E200135");
    // The supplier rule raises EAbort after the dialog rather than returning false, so the plain
    // setter throws.
    EXPECT_THROW(H("TI004")->SetAsString("S005"), kv::EAbort);
    EXPECT_EQ(H("TI004")->AsString(), "S001");
    // USD, kind A and rate 7.1 are written from S005's row before the suspension refuses the
    // supplier itself, which stays S001.
    EXPECT_EQ(H("TI006")->AsString(), "USD");
    EXPECT_EQ(H("TI008")->AsString(), "A");
    EXPECT_DOUBLE_EQ(H("TI007")->AsFloat(), 7.1);
}

TEST_F(Vorx52Header, ZeroExchangeRateIsRefusedFromEveryWriter) {
    // A typed 0 is refused and the RMB rate 1.0 stays.
    TypeRefused("TI007", "0", "E100006");
    EXPECT_DOUBLE_EQ(H("TI007")->AsFloat(), 1.0);
    dialogs.Answer(kv::mrOk, "E100006");
    // NTD has no scripted rate, so the currency rule reaches the same zero-rate refusal and throws
    // EAbort; currency and rate keep RMB and 1.0.
    EXPECT_THROW(H("TI006")->SetAsString("NTD"), kv::EAbort);
    EXPECT_EQ(H("TI006")->AsString(), "RMB");
    EXPECT_DOUBLE_EQ(H("TI007")->AsFloat(), 1.0);
}

// S, N, A and G give tax type 2; T and W give 1; B gives 1 with a zero, locked rate; Z and 3 give
// 9 and rate 0; every other rate is S001's 0.13.
TEST_F(Vorx52Header, InvoiceKindSetsTheTaxType) {
    const struct {
        const char *kind, *taxType;
        double rate;
        bool rateEditable;
    } cases[] = {{"S", "2", 0.13, true}, {"N", "2", 0.13, true}, {"A", "2", 0.13, true},
                 {"G", "2", 0.13, true}, {"T", "1", 0.13, true}, {"W", "1", 0.13, true},
                 {"B", "1", 0, false},   {"Z", "9", 0, true},    {"3", "9", 0, true}};
    // The supplier supplies the 0.13 that the kinds with a rate take.
    H("TI004")->SetAsString("S001");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        H("TI008")->SetAsString(c.kind);
        EXPECT_EQ(H("TI009")->AsString(), c.taxType);
        EXPECT_DOUBLE_EQ(H("TI027")->AsFloat(), c.rate);
        EXPECT_EQ(Editor("edTI027")->Enabled(), c.rateEditable);
    }
    // The header scroll keeps the rate of kind B locked.
    H("TI008")->SetAsString("B");
    // The editor is enabled by hand so the scroll handler has something to undo.
    Editor("edTI027")->SetEnabled(true);
    dm->cdsMainAfterScroll(dm->cdsMain);
    EXPECT_FALSE(Editor("edTI027")->Enabled());
    // The flag skips the kind rule for one write only: TI009 keeps B's "1" instead of S's "2", and
    // the rule clears the flag.
    form->SkipInvoiceKindCheck = true;
    H("TI008")->SetAsString("S");
    EXPECT_EQ(H("TI009")->AsString(), "1");
    EXPECT_FALSE(form->SkipInvoiceKindCheck);
}

// The rate comes from the supplier's row, else from SYS004 (empty counts as 0).
TEST_F(Vorx52Header, TaxTypeSetsTheRate) {
    const struct {
        const char *supplier, *taxType, *defaultRate;
        double rate;
    } cases[] = {{"S001", "2", "0.17", 0.13}, {"", "2", "0.17", 0.17},  {"", "1", "", 0},
                 {"S001", "3", "0.17", 0},    {"S001", "4", "0.17", 0}, {"", "9", "0.17", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.supplier) + "/" + c.taxType + "/" + c.defaultRate);
        form->Brokers->SetSysParam("SYS004", c.defaultRate);
        // Writes without validation set supplier and tax type without running their rules, which
        // would otherwise write TI009 and TI027 themselves.
        SetFieldValueNoValidate(H("TI004"), c.supplier, false);
        // 0.5 matches no expected rate, so every checked value was written by the tax-type rule.
        H("TI027")->SetAsFloat(0.5);
        SetFieldValueNoValidate(H("TI009"), "", false);
        ASSERT_TRUE(Type("TI009", c.taxType));
        EXPECT_DOUBLE_EQ(H("TI027")->AsFloat(), c.rate);
    }
}

// Under regime 1, AB12345678 passes for kind 2 while 12345678 and AB1234567X are refused with
// different codes; kind 6 takes anything; an empty regime checks nothing.
TEST_F(Vorx52Header, InvoiceNumberByRegimeAndKind) {
    const struct {
        const char *regime, *kind, *number;
        const char* message; // '' accepted
        kv::TModalResult answer;
        bool kept;
    } cases[] = {
        {"1", "2", "AB12345678", "", 0, true},
        {"1", "1", "12345678", "W100088", kv::mrOk, true},
        {"1", "1", "12345678", "W100088", kv::mrCancel, false},
        {"1", "2", "12345678", "E100044", kv::mrOk, false},
        {"1", "2", "AB1234567X", "E100068", kv::mrOk, false},
        {"1", "3", "AB+1234567", "E100068", kv::mrOk, false},
        {"1", "6", "anything", "", 0, true},
        {"1", "S", "AB12345678", "E100312", kv::mrOk, false},
        {"2", "T", "12345", "", 0, true},
        {"2", "2", "AB12345678", "E100312", kv::mrOk, false},
        {"", "2", "x", "", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.regime) + "/" + c.kind + "/" + c.number);
        form->Brokers->SetSysParam("SYS026", c.regime);
        SetFieldValueNoValidate(H("TI008"), c.kind, false);
        // Each case starts from an empty number, so a refused number leaves TI018 empty.
        SetFieldValueNoValidate(H("TI018"), "", false);
        if (*c.message)
            dialogs.Answer(c.answer, c.message);
        // For the kind 1 warning, OK keeps the number and Cancel drops it, so the same input ends
        // either way.
        EXPECT_EQ(Type("TI018", c.number), c.kept);
        EXPECT_EQ(H("TI018")->AsString(), c.kept ? c.number : "");
    }
}

// Under the digit regime the number rule also sets the rate: SYS004, or 0 for kind 6.
TEST_F(Vorx52Header, DigitInvoiceKindSetsTheRate) {
    form->Brokers->SetSysParam("SYS026", "1");
    SetFieldValueNoValidate(H("TI008"), "2", false);
    // Kind 2 under regime 1 writes SYS004, 0.17 here, into TI027; kind 6 writes 0 instead.
    ASSERT_TRUE(Type("TI018", "AB12345678"));
    EXPECT_DOUBLE_EQ(H("TI027")->AsFloat(), 0.17);
    SetFieldValueNoValidate(H("TI008"), "6", false);
    ASSERT_TRUE(Type("TI018", "AB12345679"));
    EXPECT_DOUBLE_EQ(H("TI027")->AsFloat(), 0);
}

TEST_F(Vorx52Header, TaxIdChecksumWarnsUnderTheDigitRegime) {
    form->Brokers->SetSysParam("SYS026", "1");
    // 04595257 is S001's tax id and passes the check under regime 1.
    ASSERT_TRUE(Type("TI017", "04595257"));
    dialogs.Answer(kv::mrCancel, "W100021");
    // Changing the last digit fails the check; the warning answered with Cancel drops the number.
    EXPECT_FALSE(Type("TI017", "04595258"));
    form->Brokers->SetSysParam("SYS026", "2");
    // Under regime 2 no warning is scripted, and the same number is accepted.
    EXPECT_TRUE(Type("TI017", "04595258"));
}

TEST_F(Vorx52Header, NegativeCountsAreRefused) {
    // Negative values of TI021 and TI027 are refused with the same code; 3 is accepted.
    TypeRefused("TI021", "-1", "E100012");
    TypeRefused("TI027", "-5", "E100012");
    EXPECT_TRUE(Type("TI021", "3"));
}

TEST_F(Vorx52Header, FlowOfAnotherDatabaseIsRefused) {
    // The two flow rows differ only in column 10 (DEMO2 for 02, DEMO for 01), so that column alone
    // decides the refusal of 02.
    std::vector<Variant> flow(10, Variant(""));
    flow[0] = "Triangle";
    flow[2] = "S001";
    flow[3] = "Acme";
    flow[4] = "Net 60";
    flow[7] = "01";
    flow[9] = "DEMO2";
    standAloneHost.OnCheckValue("MTPMA", "04", kv::VarArrayOf({"02", "2"}), ArrayOf(flow));
    flow[9] = "DEMO";
    standAloneHost.OnCheckValue("MTPMA", "04", kv::VarArrayOf({"01", "2"}), ArrayOf(flow));
    // TI035 is read-only unless the document type opens the flow, so it is opened by hand.
    H("TI035")->SetReadOnly(false);
    TypeRefused("TI035", "02", "E100401");
    ASSERT_TRUE(Type("TI035", "01"));
    // The accepted flow writes the supplier from column 3 and the flow name from column 1.
    EXPECT_EQ(H("TI004")->AsString(), "S001");
    EXPECT_EQ(H("TI035C")->AsString(), "Triangle");
}

} // namespace

namespace {

// The validator's CheckValue calls for `table` so far.
int LookupsOf(const kvtest::ScriptedHost& host, const char* table) {
    int n = 0;
    for (const kvtest::HostCall& c : host.CallsTo("CheckValue"))
        n += !c.args.empty() && kv::VarToStr(c.args[0]) == table;
    return n;
}

// Payment terms, customs handbook, department and project: each asks its table with
// the parameters of its rule and fills the name; an empty value asks nothing and
// clears the name; a value the host does not know is refused.
TEST_F(Vorx52Header, HeaderLookupsAskTheirTableAndFillTheName) {
    const struct {
        const char *field, *value, *table;
        // Empty params also mark an empty value, whose lookup never runs.
        std::vector<Variant> params; // empty: the host knows no such value
        const char *nameField, *name;
    } cases[] = {
        {"TI030", "01", "CMSNA", {"1", "01"}, "TI030C", "月结30天"},
        {"TI030", "", "CMSNA", {}, "TI030C", ""},
        {"TI033", "H01", "CUSTA", {"H01", "H01"}, "", ""},
        {"TI039", "D01", "CMSME", {"D01"}, "TI039C", "采购部"},
        {"TI039", "D99", "CMSME", {}, "TI039C", "采购部"},
        {"TI039", "", "CMSME", {}, "TI039C", ""},
        {"TI046", "P01", "CMSNO", {"P01"}, "TI046C", "一号项目"},
        {"TI046", "", "CMSNO", {}, "TI046C", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        if (!c.params.empty())
            standAloneHost.OnCheckValue(c.table, "01", ArrayOf(c.params), ArrayOf({c.name}));
        // A value is accepted when the host was scripted for it or when it is empty; D99 is the
        // only unknown one.
        const bool known = !c.params.empty() || !*c.value;
        if (!known)
            dialogs.Answer(kv::mrOk, "E000001");
        const int before = LookupsOf(standAloneHost, c.table);
        EXPECT_EQ(Type(c.field, c.value), known);
        // Each non-empty value, refused or not, asks its table once; an empty one asks nothing.
        EXPECT_EQ(LookupsOf(standAloneHost, c.table) - before, *c.value ? 1 : 0);
        // TI033 has no name field; D99 keeps the name that the D01 case before it wrote, so the
        // order of the cases matters.
        if (*c.nameField) {
            EXPECT_EQ(H(c.nameField)->AsString(), c.name);
        }
    }
}

// The tax-type rule looks the supplier up: its empty-value shortcut looks at the
// supplier, not at the tax type whose rule runs.
TEST_F(Vorx52Header, TheTaxTypeRuleAsksForNoEmptySupplier) {
    for (const char* supplier : {"", "S001"}) {
        SCOPED_TRACE(supplier);
        // Writes without validation, so neither the supplier nor the tax-type rule asks PURMA
        // before the count is taken.
        SetFieldValueNoValidate(H("TI004"), supplier, false);
        SetFieldValueNoValidate(H("TI009"), "", false);
        const int before = LookupsOf(standAloneHost, "PURMA");
        ASSERT_TRUE(Type("TI009", "2"));
        // Only S001 adds a PURMA lookup.
        EXPECT_EQ(LookupsOf(standAloneHost, "PURMA") - before, *supplier ? 1 : 0);
    }
}

} // namespace

namespace {

// F11's field list follows the line type: the item's characteristics for formal items only.
TEST_F(Vorx52Header, TheLineTypeDecidesTheF11Fields) {
    // Appending a line gives TJC01 a record to be written.
    dm->cdsBody1->Append();
    for (auto [type, fields] :
         {std::pair{"1", ""}, std::pair{"2", "cdsBody1:TJ004"}, std::pair{"1", ""}}) {
        SetFieldValue(L("TJC01"), type, false);
        EXPECT_EQ(form->DocumentFields, fields) << type;
    }
}

} // namespace
