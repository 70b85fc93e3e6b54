/*
 * Tests the lookup helpers against a scripted host: validating a field by kind, reading a lookup
 * row and filling fields from it, checking for duplicates, and building a key condition. SetUp
 * gives the host message texts keyed by kind and code, plus two CheckValue answers for PURMA. It
 * also labels CODE as Supplier so that messages name it, and leaves the rows in edit so fields can
 * be set. Any dialog a case expects must be scripted before the call that shows it.
 */
#include "testing/product/ModuleFixture.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

class RadicalModuleTest : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // The field's display label takes the place of %s, as the expected dialog texts show.
        host.SetMessage("E", "000001", "%s missing")
            .SetMessage("W", "000004", "%s unknown")
            .SetMessage("E", "000002", "%s taken")
            .SetMessage("W", "000005", "%s used")
            .OnCheckValue("PURMA", "01", VarArrayOf({"C1"}), VarArrayOf({"Supplier", "NTD"}))
            .OnCheckValue("PURMA", "02", VarArrayOf({"C1", ""}), VarArrayOf({"C1"}));
        F("CODE")->SetDisplayLabel("Supplier");
        rows->Edit();
    }
};

TEST_F(RadicalModuleTest, LookupsAnswerByKindAndWhatTheValidatorFound) {
    struct Case {
        const char* kind;
        const char* code;
        bool found;
        const char* message; // '' when none
        bool aborts;
    };
    // Kind E shows its message and aborts when nothing is found, W shows a warning and returns
    // false, and N stays silent. An empty code skips the lookup and counts as found.
    const Case cases[] = {
        {"E", "C1", true, "", false},
        {"E", "ZZ", false, "Supplier missing", true},
        {"W", "ZZ", false, "Supplier unknown", false},
        {"N", "ZZ", false, "", false},
        {"E", "", true, "", false}, // nothing to look up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.code);
        F("CODE")->SetAsString(c.code);
        // Only cases with a message script a dialog answer.
        if (*c.message)
            dialogs.Answer(kv::mrOk, c.message);
        Variant answer;
        if (c.aborts) {
            EXPECT_THROW(dm->CheckFieldValue(F("CODE"), "PURMA", "01", Variant(), answer, c.kind),
                         kv::EAbort);
            continue;
        }
        EXPECT_EQ(dm->CheckFieldValue(F("CODE"), "PURMA", "01", Variant(), answer, c.kind),
                  c.found);
    }
}

TEST_F(RadicalModuleTest, LookupRowsNumberTheirColumnsFromOneAndFillFields) {
    F("CODE")->SetAsString("C1");
    TLookupRow row;
    EXPECT_TRUE(dm->LookupRow(F("CODE"), "PURMA", "01", Variant(), row));
    EXPECT_EQ(row.Count(), 2);
    EXPECT_EQ(row.Column(1), "Supplier");
    EXPECT_EQ(row.Column(2), "NTD");
    // The field list names the targets for columns 1 and 2, in order.
    EXPECT_TRUE(dm->LookupField(F("CODE"), "PURMA", "01", "D8,CUR", "E"));
    EXPECT_EQ(F("D8")->AsString(), "Supplier");
    EXPECT_EQ(F("CUR")->AsString(), "NTD");

    F("CODE")->SetAsString("ZZ");
    EXPECT_FALSE(dm->LookupRow(F("CODE"), "PURMA", "01", Variant(), row));
    EXPECT_FALSE(row.HasColumns());
    EXPECT_EQ(row.Column(1), "");
    // Explicit parameters replace the field's text.
    EXPECT_TRUE(dm->LookupRow(F("CODE"), "PURMA", "01", "C1", row));
    EXPECT_EQ(row.Column(2), "NTD");
}

TEST_F(RadicalModuleTest, DuplicatesAreReportedByKind) {
    F("CODE")->SetAsString("C1");
    dialogs.Answer(kv::mrOk, "Supplier taken");
    // On a duplicate, kind E shows "taken" and aborts, while W shows "used" and returns false
    // without aborting.
    EXPECT_THROW(dm->CheckDuplicate(F("CODE"), "PURMA", "02", "", "E"), kv::EAbort);
    dialogs.Answer(kv::mrOk, "Supplier used");
    EXPECT_FALSE(dm->CheckDuplicate(F("CODE"), "PURMA", "02", "", "W"));
    // The field's value is sent with an empty second item as the check parameters.
    EXPECT_EQ(host.LastCall("CheckValue").args.at(3), VarArrayOf({"C1", ""}));
    F("CODE")->SetAsString("NEW");
    // NEW has no answer, so there is no duplicate and the check passes.
    EXPECT_TRUE(dm->CheckDuplicate(F("CODE"), "PURMA", "02", "CODE", "E"));
}

TEST_F(RadicalModuleTest, KeyConditionsQuoteEverythingButNumbers) {
    kvtest::TMemoryProvider typed{
        "pvdTyped",
        {Desc("S", kv::ftString, 20), Desc("G", kv::ftString, 20), Desc("N", kv::ftInteger),
         Desc("F", kv::ftFloat), Desc("E", kv::ftFloat), Desc("D", kv::ftDate),
         Desc("T", kv::ftDateTime), Desc("NS", kv::ftString, 4)},
        {Row({Variant("O'Neil"), Variant(KV_T("退货'单")), Variant(5), Variant(1.5), Variant(),
              Variant(kv::EncodeDate(2025, 4, 15)), Variant(kv::EncodeDate(2025, 4, 15) + 0.5),
              Variant("12")})}};
    kv::TClientDataSet* ds = kv::NewComponent<kv::TClientDataSet>(*dm);
    ds->SetProvider(&typed);
    ds->Open();
    AnsiString where;
    // Names from the second list replace the key names by position, and a name without a dot gets
    // the table prefix. NOPE is not a field and is skipped. Single quotes are doubled, the null
    // float becomes '', numbers go unquoted, a numeric-looking string stays quoted, and date and
    // date-time fields use their quoted text.
    dm->BuildKeyWhere(ds, "S,G,N,F,E,D,T,NS,NOPE", "S,X.G2", "PURTI", where);
    const AnsiString expected = "PURTI.S='O''Neil' and X.G2='" + AnsiString(KV_T("退货''单")) +
                                "' and PURTI.N=5 and PURTI.F=1.5 and PURTI.E='' and PURTI.D=" +
                                kv::QuotedStr(ds->FieldByName("D")->AsString()) +
                                " and PURTI.T=" + kv::QuotedStr(ds->FieldByName("T")->AsString()) +
                                " and PURTI.NS='12'";
    EXPECT_EQ(where, expected);
    // A key already written with its table prefix still finds field N and is not prefixed again,
    // even with an empty table.
    dm->BuildKeyWhere(ds, "PURTI.N", "", "", where);
    EXPECT_EQ(where, "PURTI.N=5");
}

} // namespace
