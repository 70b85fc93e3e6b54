// The lookups and server functions the purchase-return rules ask, on the demo database.
#include "peers/host/tests/HostTestSupport.h"

#include "platform/rtl/Exceptions.h"

#include <gmock/gmock.h>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::Variant;

namespace {

using ReturnRulesTest = HostTest;

// Column n of the client (element n - 1 of the answer).
struct ColumnCase {
    // Together with check, this picks the CheckValue lookup to run; params are that lookup's
    // arguments in order, and the trace reads params[0], so every case needs at least one.
    const char* table;
    const char* check;
    std::vector<const char*> params;
    // One-based: the test reads element clientColumn - 1 of the answer's fourth out argument. For
    // example, column 39 reads element 38.
    int clientColumn;
    // An empty string is not the same as nullptr: {"C", "04", {"ENG-002"}, 2, ""} expects a row
    // whose column is empty.
    const char* expected; // nullptr: no row
};

// Several entries differ only in one parameter, to show what selects a row. "C" "17" answers Y for
// 3501 and N for 3502. PURTD 18 finds RM-1001 in RMB, but not in USD and not under project
// P2025002. MTPMA 04 finds a row for "2" but none for "1".
const ColumnCase kColumns[] = {
    {"CMSMB", "01", {"F02"}, 1, "苏州工厂"},
    {"CMSMB", "02", {"20250415"}, 1, "F01"},
    {"CMSMB", "02", {"20250415"}, 2, "深圳工厂"},
    {"C", "17", {"3501"}, 1, "Y"},
    {"C", "17", {"3502"}, 1, "N"},
    {"C", "04", {"ENG-001"}, 2, "W01"},
    {"C", "04", {"ENG-001"}, 3, "W01"},
    {"C", "04", {"ENG-002"}, 2, ""},
    {"C", "14", {"S001", "ENG-001", "PCS", "RMB", "2"}, 2, "35"},
    {"C", "14", {"S001", "ENG-001", "PCS", "USD", "2"}, 2, nullptr},
    {"PURTI", "02", {"3501", "20250415001", ""}, 1, "20250415001"},
    {"PURTI", "02", {"3501", "20250415002", ""}, 1, nullptr},
    {"CMSNA", "01", {"1", "04"}, 1, "月结60天"},
    {"CMSNA", "01", {"2", "04"}, 1, nullptr},
    {"CUSTA", "01", {"C52072500018", "C52072500018"}, 1, "进料加工手册"},
    {"CMSME", "01", {"D02"}, 1, "仓储部"},
    {"CMSNO", "01", {"P2025002"}, 1, "产线自动化改造"},
    {"MTPMA", "04", {"01", "2"}, 1, "台信精密三角采购"},
    {"MTPMA", "04", {"01", "2"}, 3, "S003"},
    {"MTPMA", "04", {"01", "2"}, 4, "台信精密"},
    {"MTPMA", "04", {"01", "2"}, 5, "月结60天"},
    {"MTPMA", "04", {"01", "2"}, 8, "04"},
    {"MTPMA", "04", {"01", "2"}, 10, "DEMO"},
    {"MTPMA", "04", {"02", "2"}, 10, "DEMO2"},
    {"MTPMA", "04", {"01", "1"}, 1, nullptr},
    {"BOMMI", "01", {"ENG-001"}, 3, "PCS"},
    {"INVMC", "01", {"RM-2001", "W01"}, 13, "A-01-02"},
    {"CMSNI", "02", {"W01", "A-01-02"}, 1, "A区01排02层"},
    {"CMSNI", "02", {"W02", "A-01-02"}, 1, nullptr},
    {"INVME", "01", {"RM-2001", "L20250415"}, 7, "2025年4月批次 (BYD2504C)"},
    {"PSMMA", "05", {"FG-3001-2503-0001", "FG-3001"}, 1, nullptr}, // held without a lot
    // order lines: received less returned, ordered, line type, pricing quantity
    {"PURTD", "18", {"3301", "20250301001", "0001", "RMB", "2", ""}, 1, "RM-1001"},
    {"PURTD", "18", {"3301", "20250301001", "0001", "RMB", "2", "P2025001"}, 1, "RM-1001"},
    {"PURTD", "18", {"3301", "20250301001", "0001", "RMB", "2", "P2025002"}, 1, nullptr},
    {"PURTD", "18", {"3301", "20250301001", "0001", "USD", "2", ""}, 1, nullptr},
    {"PURTD", "19", {"3301", "20250301001", "0003", "S001", "RMB", "2", ""}, 5, "5"},
    {"PURTD", "19", {"3301", "20250301001", "0003", "S001", "RMB", "2", ""}, 6, "20"},
    {"PURTD", "19", {"3301", "20250301001", "0003", "S001", "RMB", "2", ""}, 23, "FG-3001"},
    {"PURTD", "19", {"3301", "20250301001", "0003", "S001", "RMB", "2", ""}, 37, "2"},
    {"PURTD", "19", {"3301", "20250301001", "0003", "S001", "RMB", "2", ""}, 39, "20"},
    {"PURTD", "19", {"3301", "20250301001", "0003", "S004", "RMB", "2", ""}, 1, nullptr},
    // a receipt line and whether it belongs to an order line
    {"PURTH",
     "20",
     {"3401", "20250310001", "0002", "3301", "20250301001", "0002", ""},
     1,
     "RM-2001"},
    {"PURTH", "20", {"3401", "20250310001", "0002", "3301", "20250301001", "0001", ""}, 1, nullptr},
};

// Builds a zero-based Variant array with bounds 0..size-1, one element per string, each passed
// through Cp.
Variant TextArray(const std::vector<const char*>& utf8) {
    Variant array = kv::VarArrayCreate({0, static_cast<int>(utf8.size()) - 1});
    for (std::size_t i = 0; i < utf8.size(); ++i)
        array.Item(static_cast<int>(i)) = Variant(Cp(utf8[i]));
    return array;
}

// The trace labels any failure with table, check, first parameter and column, because every case
// runs inside this one test.
TEST_F(ReturnRulesTest, LookupsAnswerTheColumnsTheRulesRead) {
    for (const ColumnCase& c : kColumns) {
        SCOPED_TRACE(testing::Message() << c.table << " " << c.check << " " << c.params[0]
                                        << " column " << c.clientColumn);
        // a.value tells whether a row was found, and a.Out(4) holds that row as an array of
        // columns.
        const Answer a = Lookup("CheckValue", c.table, c.check, TextArray(c.params));
        if (!c.expected) {
            EXPECT_FALSE(kv::VarToBool(a.value));
            continue;
        }
        // ASSERT ends the whole test, not just this case. After an unexpected missing row, the
        // cases after it are not checked.
        ASSERT_TRUE(kv::VarToBool(a.value));
        // The high bound must reach the index read next. For example, PURTD 19 column 39 needs a
        // high bound of at least 38.
        ASSERT_GE(kv::VarArrayHighBound(a.Out(4), 1), c.clientColumn - 1);
        EXPECT_EQ(kv::VarToStr(a.Out(4)[c.clientColumn - 1]), Cp(c.expected));
    }
}

// Receipt lines: both column maps, what is left after confirmed returns, and only
// confirmed receipts of the return's supplier, currency, invoice kind and tax type.
TEST_F(ReturnRulesTest, ReceiptLinesAnswerInTheMapOfTheirCheck) {
    // Every call asks about the same receipt line (3401 20250310001 0002) for supplier S001, RMB,
    // 20250415 and tax type 2. Only the invoice kind can be changed. No row gives an empty
    // Variant, so callers test it with VarIsArray.
    auto receipt = [&](const char* check, const char* invoiceKind = "S") {
        const Answer a = Lookup("CheckValue", "PURTH", check,
                                TextArray({"S001", "RMB", "20250415", invoiceKind, "2", "3401",
                                           "20250310001", "0002", ""}));
        return kv::VarToBool(a.value) ? a.Out(4) : Variant();
    };
    struct Case {
        const char* check;
        int clientColumn;
        const char* expected;
    };
    // Checks 18 and 19 answer the same line in different column maps. Column 14 is 300 in both,
    // but column 34 is A-01-02 under 18 and 300 under 19, and PCS moves from column 35 to 36.
    const Case cases[] = {
        {"18", 1, "RM-2001"},   {"18", 10, "L20250301"}, {"18", 14, "300"},
        {"18", 15, "20250310"}, {"18", 17, "Y"},         {"18", 20, "原料仓"},
        {"18", 21, "RM-2001"},  {"18", 34, "A-01-02"},   {"18", 35, "PCS"},
        {"18", 36, "300"},      {"18", 39, "2"},         {"19", 14, "300"},
        {"19", 34, "300"},      {"19", 35, ""},          {"19", 36, "PCS"},
        {"19", 37, "300"},      {"19", 38, "PCS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.check << " column " << c.clientColumn);
        const Variant row = receipt(c.check);
        // Asserted, because indexing row needs an array.
        ASSERT_TRUE(kv::VarIsArray(row));
        EXPECT_EQ(kv::VarToStr(row[c.clientColumn - 1]), Cp(c.expected));
    }

    // Writes 120 into TH017 of the receipt line that every call asks about. The database change
    // lasts for the rest of this test, so the checks below depend on this order.
    Db().Prepare("UPDATE PURTH SET TH017 = 120 WHERE TH002 = '20250310001' AND TH003 = '0002'")
        .Run();
    // Element 13 is client column 14: 300 before the update and 180 after, that is 300 - 120.
    EXPECT_EQ(kv::VarToStr(receipt("18")[13]), "180");
    // The same line asked with invoice kind N gives no row.
    EXPECT_FALSE(kv::VarIsArray(receipt("18", "N")));
    // Setting TG013 to N on the receipt header 20250310001 makes the line drop out of check 18
    // entirely.
    Db().Prepare("UPDATE PURTG SET TG013 = 'N' WHERE TG002 = '20250310001'").Run();
    EXPECT_FALSE(kv::VarIsArray(receipt("18")));
}

TEST_F(ReturnRulesTest, SignOffSettingsForTheTypeOrEveryType) {
    // ADMMQ 02 is asked with lowercase vorx52, while the rows below are stored as VORX52; the
    // expectations need them to match. It answers element 1 (client column 2), or none when no row
    // is found.
    auto setting = [&](const char* type) {
        const Answer a = Lookup("CheckValue", "ADMMQ", "02", TextArray({"vorx52", type}));
        return kv::VarToBool(a.value) ? kv::VarToStr(a.Out(4)[1]) : kv::AnsiString("none");
    };
    EXPECT_EQ(setting("3501"), "none");
    // A **** row applies to any type: 3501 now answers Y.
    Db().Prepare("INSERT INTO ADMMQ (MQ001, MQ002, MQ003) VALUES ('VORX52', '****', 'Y')").Run();
    EXPECT_EQ(setting("3501"), "Y");
    // A row for the type itself comes before ****: 3501 answers C, while 3502 still falls back to
    // Y.
    Db().Prepare("INSERT INTO ADMMQ (MQ001, MQ002, MQ003) VALUES ('VORX52', '3501', 'C')").Run();
    EXPECT_EQ(setting("3501"), "C");
    EXPECT_EQ(setting("3502"), "Y");
}

// A serial stored with a lot answers that lot in element 0. This is unlike FG-3001-2503-0001 in
// kColumns, which has no lot and gives no row.
TEST_F(ReturnRulesTest, ASerialHeldUnderALotIsFound) {
    Db().Prepare("INSERT INTO PSMMA (MA001, MA002, MA003) VALUES ('RM-2001-0001', 'RM-2001', "
                 "'L20250301')")
        .Run();
    const Answer a = Lookup("CheckValue", "PSMMA", "05", TextArray({"RM-2001-0001", "RM-2001"}));
    ASSERT_TRUE(kv::VarToBool(a.value));
    EXPECT_EQ(kv::VarToStr(a.Out(4)[0]), "L20250301");
    // The same serial asked under a different item (RM-1001) is not found.
    EXPECT_FALSE(kv::VarToBool(
        Lookup("CheckValue", "PSMMA", "05", TextArray({"RM-2001-0001", "RM-1001"})).value));
}

// Typed text matches codes regardless of case (s003 finds S003). Windows 62 and 64 also match text
// other than the code, for example 精密 finds S003 and 纸箱 finds PK-4001.
TEST_F(ReturnRulesTest, PickWindowsOfTypedCodes) {
    struct Case {
        const char* table;
        const char* window;
        const char* typed;
        std::vector<const char*> codes;
    };
    const Case cases[] = {
        {"PURMA", "61", "S00", {"S001", "S002", "S003", "S004", "S005"}},
        {"PURMA", "61", "s003", {"S003"}},
        {"PURMA", "62", "精密", {"S003"}},
        {"PURMA", "62", "Pacific", {"S002"}},
        {"INVMB", "64", "RM-2", {"RM-2001"}},
        {"INVMB", "64", "纸箱", {"PK-4001"}},
        {"INVMH", "01", "FG", {"FG-3001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << " " << c.window << " " << c.typed);
        // Only slots 0 to 2 are filled; the typed text goes in slot 2 as a one-element array.
        Variant args = kv::VarArrayCreate({0, 18});
        args.Item(0) = Variant(Cp(c.table));
        args.Item(1) = Variant(Cp(c.window));
        args.Item(2) = TextArray({c.typed});
        kv::OleCall(PickWindow(), "F2GetData", {args}); // cancelled: no script
        // Even a cancelled window records its request, and that request's candidates are the rows
        // it would have offered.
        const Variant& rows = Context().Windows().Requests().back().candidates;
        std::vector<std::string> codes;
        // The VarIsArray guard turns an empty candidate list into no codes. Only column 0 of each
        // row is compared.
        for (int i = 0; kv::VarIsArray(rows) && i <= kv::VarArrayHighBound(rows, 1); ++i)
            codes.push_back(kv::VarToStr(rows[i][0]));
        // ElementsAreArray checks both count and order.
        EXPECT_THAT(codes, testing::ElementsAreArray(c.codes));
    }
}

// Wraps VarArrayOf so that strings and numbers can be passed together as mixed Variants.
Variant Args(std::initializer_list<Variant> values) {
    return kv::VarArrayOf(values);
}

TEST_F(ReturnRulesTest, ExchangeRatesInForceOnTheDay) {
    struct Case {
        const char* currency;
        const char* kind;
        const char* day;
        double rate;
    };
    const Case cases[] = {
        {"USD", "O", "20250415", 7.12}, {"USD", "I", "20250415", 7.1},
        {"USD", "I", "20250601", 7.15}, {"NTD", "O", "20260102", 0.232},
        {"USD", "O", "20241231", 0},    {"EUR", "O", "20250415", 0},
        {"RMB", "O", "20200101", 1},    {"", "I", "20250415", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.currency << " " << c.kind << " " << c.day);
        const Variant rate = Run("ExchangeRate", Texts({c.currency, c.kind, c.day}));
        // EXPECT_DOUBLE_EQ compares to within four units in the last place, so 0.232 and 7.12
        // match the stored values without exact equality.
        EXPECT_DOUBLE_EQ(kv::VarToDouble(rate), c.rate);
    }
}

TEST_F(ReturnRulesTest, SupplierPricesTurnedToTheTaxType) {
    struct Case {
        const char *supplier, *item, *unit, *taxType, *day;
        double price;
    };
    const Case cases[] = {
        {"S001", "RM-2001", "PCS", "2", "20250415", 12.5},   // stored without tax
        {"S001", "RM-2001", "PCS", "1", "20250415", 14.125}, // tax added to it
        {"S004", "RM-1003", "PCS", "1", "20250415", 0.05},   // stored with tax
        {"S004", "RM-1003", "PCS", "2", "20250415", 0.0485}, // 0.05 / 1.03, 4 decimals
        {"S004", "RM-1003", "PCS", "9", "20250415", 0.05},
        {"S001", "ENG-001", "PCS", "2", "20250415", 35},
        {"S001", "RM-2001", "PCS", "2", "20241231", 0}, // before the price
        {"S001", "RM-2001", "BOX", "2", "20250415", 0},
        {"S002", "RM-2001", "PCS", "2", "20250415", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.supplier << " " << c.item << " " << c.taxType);
        const bool sameRate = std::string(c.supplier) == "S004";
        // Arguments are supplier, item, unit, RMB, tax type, day, 10.0, and a rate: 0.03 for S004,
        // 0.13 otherwise. Worked examples: 12.5 * 1.13 = 14.125, and 0.05 / 1.03 = 0.04854 rounds
        // to 0.0485. Tax type 9 leaves 0.05 unchanged.
        const Variant price =
            Run("PurUnitPrice", Args({Variant(c.supplier), Variant(c.item), Variant(c.unit),
                                      Variant("RMB"), Variant(c.taxType), Variant(c.day),
                                      Variant(10.0), Variant(sameRate ? 0.03 : 0.13)}));
        EXPECT_DOUBLE_EQ(kv::VarToDouble(price), c.price);
    }
    // After MB009 of RM-2001 is set to 20250331, the query that gave 12.5 above now gives 0. This
    // call passes every argument as text through Texts.
    Db().Prepare("UPDATE PURMB SET MB009 = '20250331' WHERE MB001 = 'RM-2001'").Run();
    EXPECT_EQ(kv::VarToDouble(Run("PurUnitPrice", Texts({"S001", "RM-2001", "PCS", "RMB", "2",
                                                         "20250415", "10", "0.13"}))),
              0);
}

TEST_F(ReturnRulesTest, QuantitiesAddAndConvertThroughTheStockUnit) {
    // 3.5 + 4 = 7.5.
    EXPECT_EQ(kv::VarToDouble(Run("QtyAdd", Args({Variant("RM-1001"), 3.5, 4}))), 7.5);
    EXPECT_EQ(kv::VarToDouble(Run("QtyAdd", Args({Variant("RM-1001"), 0, 0, Variant("")}))), 0);
    // The fourth argument is a comma list added in: 1.5 + 2 + 3 = 6.5, with spaces allowed and the
    // empty entry skipped. A word in the list throws.
    EXPECT_EQ(
        kv::VarToDouble(Run("QtyAdd", Args({Variant("RM-1001"), 0, 0, Variant("1.5, 2,,3")}))),
        6.5);
    EXPECT_ANY_THROW(Run("QtyAdd", Args({Variant("RM-1001"), 0, 0, Variant("1,two")})));

    struct Case {
        std::vector<Variant> args;
        std::vector<double> expected; // empty: an empty array
    };
    // PK-4001 has 50 PCS per BOX: 2 BOX gives 100 PCS, 100 PCS gives 2 BOX, and 3 BOX with no
    // target unit gives 150. An unknown unit or item gives an empty array rather than an error.
    const Case cases[] = {
        {{Variant("PK-4001"), 2, Variant("BOX"), Variant("PCS")}, {100}},
        {{Variant("PK-4001"), 100, Variant("PCS"), Variant("BOX")}, {2}},
        {{Variant("PK-4001"), 3, Variant("BOX")}, {150}}, // to the stock unit
        {{Variant("RM-1001"), 7, Variant("PCS"), Variant("PCS")}, {7}},
        {{Variant("PK-4001"), 1, Variant("KG"), Variant("PCS")}, {}},
        {{Variant("NOPE"), 1, Variant("PCS"), Variant("PCS")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kv::VarToStr(c.args[0]) + " " + kv::VarToStr(c.args[2]));
        // Arguments are copied into a Variant array here because the cases pass either three or
        // four.
        Variant args = kv::VarArrayCreate({0, static_cast<int>(c.args.size()) - 1});
        for (std::size_t i = 0; i < c.args.size(); ++i)
            args.Item(static_cast<int>(i)) = c.args[i];
        const Variant r = Run("UnitConvert", args);
        ASSERT_TRUE(kv::VarIsArray(r));
        // An empty answer has high bound -1, so the count is 0. Only element 0 is then compared.
        ASSERT_EQ(kv::VarArrayHighBound(r, 1) + 1, static_cast<int>(c.expected.size()));
        if (!c.expected.empty()) {
            EXPECT_DOUBLE_EQ(kv::VarToDouble(r[0]), c.expected[0]);
        }
    }
}

// Each of these messages serves two refusals; its text names both causes.
TEST_F(ReturnRulesTest, SharedMessagesNameBothOfTheirCauses) {
    struct Case {
        const char* code;
        std::vector<const char*> words;
        int codePage;
    };
    const Case cases[] = {
        {"100061", {"采购单", "进货单", "供应商"}, 936},
        {"100061", {"order", "receipt", "supplier"}, 437},
        {"100287", {"数量", "日期"}, 936},
        {"100287", {"left", "date"}, 437},
    };
    for (const Case& c : cases) {
        // The code page is set before GetMessage, and each expected word goes through Cp with the
        // same page, so both sides are compared in one encoding.
        Context().SetUiCodePage(c.codePage);
        const std::string text =
            kv::VarToStr(kv::OleCall(Host(), "GetMessage", {Variant("E"), Variant(c.code)}));
        for (const char* word : c.words)
            EXPECT_THAT(text, testing::HasSubstr(Cp(word, c.codePage))) << c.code;
    }
}

} // namespace
