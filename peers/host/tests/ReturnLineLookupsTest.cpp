// The lookups, pick windows and server functions of the purchase-return lines, their
// save checks and the form's lookups, on the demo database.
#include "peers/host/tests/HostTestSupport.h"

#include "platform/rtl/Exceptions.h"

#include <gmock/gmock.h>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::Variant;

namespace {

using ReturnLineLookupsTest = HostTest;

// Builds a 0-based variant array with each text passed through Cp. The bounds run from 0 to size -
// 1, so an empty list would give bounds 0 to -1.
Variant TextArray(const std::vector<const char*>& utf8) {
    Variant array = kv::VarArrayCreate({0, static_cast<int>(utf8.size()) - 1});
    for (std::size_t i = 0; i < utf8.size(); ++i)
        array.Item(static_cast<int>(i)) = Variant(Cp(utf8[i]));
    return array;
}

// Passed as the lot for stock held without a lot, matching the ML004 value inserted in the stock
// check test.
const char* const kNoLot = "********************";
// Passed in a location slot. Both this and kNoLocations make the stock check sum every location:
// 8500 plus 500 covers 9000.
const char* const kEveryLocation = "**********";
// The other every-location marker. In the INVML pick window it changes which columns come back,
// not which lots.
const char* const kNoLocations = "##########";

// The receipt line 3401/20250310001/0002 (RM-2001, 300 received) as the ceilings ask it.
std::vector<const char*> ReceiptLine(const char* line = "0002") {
    // The order is: supplier, currency and date, two further codes, then the receipt line's type,
    // number and line. Only the line can be varied.
    return {"S001", "RMB", "20250430", "S", "2", "3401", "20250310001", line};
}
// The order line 3301/20250301001/0003 (FG-3001, 5 received) as the ceilings ask it.
std::vector<const char*> OrderLine(const char* supplier = "S001") {
    // The order line's type, number and line come first, then the supplier, currency and a code.
    // Only the supplier can be varied.
    return {"3301", "20250301001", "0003", supplier, "RMB", "2"};
}

// Column n of the client is element n - 1 of the answer.
struct ColumnCase {
    const char* table;
    const char* check;
    std::vector<const char*> params;
    int clientColumn;
    const char* expected; // nullptr: no row
};

TEST_F(ReturnLineLookupsTest, ChecksAnswerTheColumnsTheLineRulesRead) {
    const ColumnCase cases[] = {
        {"INVMD", "01", {"PK-4001", "BOX"}, 1, "BOX"},
        {"INVMD", "01", {"PK-4001", "KG"}, 1, nullptr},
        {"INVMD", "01", {"RM-1001", "BOX"}, 1, nullptr},
        // the supplier's price in force: does it depend on the quantity
        {"PURMB", "03", {"RM-2001", "S001", "RMB", "PCS", "20250430", "20250430"}, 2, "Y"},
        {"PURMB", "03", {"RM-1001", "S001", "RMB", "PCS", "20250430", "20250430"}, 2, "N"},
        {"PURMB", "03", {"RM-2001", "S001", "RMB", "PCS", "20241231", "20241231"}, 2, nullptr},
        {"PURMB", "03", {"RM-2001", "S001", "USD", "PCS", "20250430", "20250430"}, 2, nullptr},
        // return-price limits of the item and of the document type
        {"INVMB", "04", {"RM-2001"}, 8, "Y"},
        {"INVMB", "04", {"RM-2001"}, 9, "0.1"},
        {"INVMB", "04", {"RM-1001"}, 8, "N"},
        {"INVMB", "04", {"ENG-001"}, 8, nullptr},
        {"CMSMQ", "14", {"3502"}, 3, "Y"},
        {"CMSMQ", "14", {"3501"}, 3, "N"},
        {"PURTD", "04", {"3301", "20250301001", "0002"}, 8, "12.5"},
        {"PURTD", "04", {"3301", "20250301001", "0009"}, 8, nullptr},
        // receipt lines: unit and what is left; only of the return's supplier and invoice kind
        {"PURTH", "01", ReceiptLine(), 5, "PCS"},
        {"PURTH", "01", ReceiptLine(), 14, "300"},
        {"PURTH", "01", ReceiptLine(), 26, "0"},
        {"PURTH", "13", ReceiptLine(), 14, "300"},
        {"PURTH",
         "01",
         {"S004", "RMB", "20250430", "N", "1", "3401", "20250318001", "0002"},
         14,
         "4600"},
        {"PURTH",
         "01",
         {"S002", "RMB", "20250430", "S", "2", "3401", "20250310001", "0002"},
         14,
         nullptr},
        {"PURTH",
         "13",
         {"S001", "RMB", "20250430", "N", "2", "3401", "20250310001", "0002"},
         14,
         nullptr},
        // order lines: what is left (received less returned) and the unit
        {"PURTD", "03", OrderLine(), 5, "5"},
        {"PURTD", "03", OrderLine(), 7, "PCS"},
        {"PURTD", "09", OrderLine(), 5, "5"},
        {"PURTD", "03", OrderLine("S004"), 5, nullptr},
        // a warehouse of the factory
        {"CMSMC", "03", {"W01", "F01"}, 1, "原料仓"},
        {"CMSMC", "03", {"W11", "F02"}, 1, "苏州原料仓"},
        {"CMSMC", "03", {"W11", "F01"}, 1, nullptr},
    };
    for (const ColumnCase& c : cases) {
        // SCOPED_TRACE tags every failure in the loop with its table, check, first parameter and
        // column.
        SCOPED_TRACE(testing::Message() << c.table << " " << c.check << " " << c.params[0]
                                        << " column " << c.clientColumn);
        const Answer a = Lookup("CheckValue", c.table, c.check, TextArray(c.params));
        // For a nullptr expectation only the false answer is checked, and the row is never read.
        if (!c.expected) {
            EXPECT_FALSE(kv::VarToBool(a.value));
            continue;
        }
        ASSERT_TRUE(kv::VarToBool(a.value));
        // Checks that the row reaches the wanted column before indexing it, so a short row fails
        // the test instead of being read out of range.
        ASSERT_GE(kv::VarArrayHighBound(a.Out(4), 1), c.clientColumn - 1);
        EXPECT_EQ(kv::VarToStr(a.Out(4)[c.clientColumn - 1]), Cp(c.expected));
    }
}

// What is left follows confirmed returns, and the packing quantities sit in the column
// of their check: 26 for receipts and orders without a flow, 32 for orders of a flow.
TEST_F(ReturnLineLookupsTest, WhatIsLeftFollowsReturnsInTheColumnsOfEachCheck) {
    // 100 of the line's 300 are marked returned, so the quantity left in column 14 drops to 200.
    Db().Prepare("UPDATE PURTH SET TH017 = 100, TH025 = 'BOX', TH026 = 6, TH027 = 2 "
                 "WHERE TH002 = '20250310001' AND TH003 = '0002'")
        .Run();
    // 2 of the order line's 5 are marked returned, so column 5 reads 3.
    Db().Prepare("UPDATE PURTD SET TD017 = 2, TD023 = 'BOX', TD025 = 3 "
                 "WHERE TD002 = '20250301001' AND TD003 = '0003'")
        .Run();
    auto column = [&](const char* table, const char* check, const std::vector<const char*>& key,
                      int clientColumn) {
        const Answer a = Lookup("CheckValue", table, check, TextArray(key));
        // Answers "no row" when nothing is found, so a missing row can be told from an empty
        // column.
        return kv::VarToBool(a.value) ? kv::VarToStr(a.Out(4)[clientColumn - 1])
                                      : kv::AnsiString("no row");
    };
    EXPECT_EQ(column("PURTH", "01", ReceiptLine(), 14), "200");
    EXPECT_EQ(column("PURTH", "01", ReceiptLine(), 26), "4");
    EXPECT_EQ(column("PURTH", "13", ReceiptLine(), 26), "4");
    EXPECT_EQ(column("PURTD", "03", OrderLine(), 5), "3");
    EXPECT_EQ(column("PURTD", "03", OrderLine(), 26), "3");
    // Check 09 leaves column 26 empty and carries the packing quantity in column 32 instead, so
    // callers must read the column of their own check.
    EXPECT_EQ(column("PURTD", "09", OrderLine(), 26), "");
    EXPECT_EQ(column("PURTD", "09", OrderLine(), 32), "3");

    // With TC014 set to N on the order's header, its lines are no longer found by check 03.
    Db().Prepare("UPDATE PURTC SET TC014 = 'N' WHERE TC002 = '20250301001'").Run();
    EXPECT_EQ(column("PURTD", "03", OrderLine(), 5), "no row");
    // With TG013 changed on the receipt's header, its line disappears from check 01 as well.
    Db().Prepare("UPDATE PURTG SET TG013 = 'V' WHERE TG002 = '20250310001'").Run();
    EXPECT_EQ(column("PURTH", "01", ReceiptLine(), 14), "no row");
}

// Drives the pick window's F2GetData and reads the rows it offered back from the request it
// recorded.
class ReturnPickWindowTest : public HostTest {
protected:
    // The rows the pick window offers (the window itself is cancelled: no script).
    Variant Candidates(const char* table, const char* window, const Variant& params) {
        // A 19-slot argument array with indexes 0 to 18. Only the table, window and parameters are
        // filled; the rest stay empty.
        Variant args = kv::VarArrayCreate({0, 18});
        args.Item(0) = Variant(Cp(table));
        args.Item(1) = Variant(Cp(window));
        args.Item(2) = params;
        kv::OleCall(PickWindow(), "F2GetData", {args});
        // This relies on F2GetData recording one request per call, since the candidates are taken
        // from the latest one.
        return Context().Windows().Requests().back().candidates;
    }
    // Each row's first `columns` columns joined by "/".
    std::vector<std::string> Keys(const Variant& rows, int columns) {
        std::vector<std::string> keys;
        // A result that is not an array yields no keys, the same as an empty array.
        for (int i = 0; kv::VarIsArray(rows) && i <= kv::VarArrayHighBound(rows, 1); ++i) {
            std::string key;
            for (int c = 0; c < columns; ++c)
                key += (c ? "/" : "") + std::string(kv::VarToStr(rows[i][c]));
            keys.push_back(key);
        }
        return keys;
    }
};

TEST_F(ReturnPickWindowTest, WindowsOfferTheRowsTheirParametersSelect) {
    struct Case {
        const char* table;
        const char* window;
        Variant params;
        int keyColumns;
        std::vector<std::string> keys;
    };
    const Variant none(Cp(""));
    // Parameters come as a lone text, an empty Variant() or an array. An empty Variant() offers
    // all of CMSMC, while "F02" keeps one warehouse. The first PURTD case mixes the number 0.13
    // among texts and still finds rows.
    const Case cases[] = {
        {"BOMMI", "01", none, 1, {"ENG-001", "ENG-002"}},
        {"INVMD", "01", TextArray({"PK-4001"}), 2, {"PCS/1", "BOX/50"}},
        {"INVMD", "01", TextArray({"RM-1001"}), 2, {"PCS/1"}},
        {"CMSMC", "01", Variant(), 1, {"W01", "W02", "W03", "W11"}},
        {"CMSMC", "01", Variant("F02"), 1, {"W11"}},
        {"CMSNI", "01", TextArray({"W01"}), 1, {"A-01-01", "A-01-02", "B-02-01"}},
        {"CMSNI", "01", TextArray({"W11"}), 1, {}},
        // lots in stock: no-lot rows are not lots; ten "*" or "#" is every location
        {"INVML",
         "03",
         TextArray({"RM-2001", "W01", kEveryLocation, "F01"}),
         2,
         {"L20250301/260", "L20250415/200"}},
        {"INVML",
         "03",
         TextArray({"RM-2001", "W01", kNoLocations, ""}),
         1,
         {"L20250301", "L20250415"}},
        {"INVML", "03", TextArray({"RM-2001", "W01", "A-01-01", "F01"}), 1, {}},
        {"INVML", "03", TextArray({"RM-2001", "W01", "A-01-02", "F02"}), 1, {}},
        {"INVML", "03", TextArray({"RM-1001", "W01", "A-01-01", "F01"}), 1, {}},
        // order lines with something to return, key first
        {"PURTD",
         "11",
         kv::VarArrayOf({Variant("S001"), Variant("RMB"), Variant("2"), Variant(""), Variant(0.13),
                         Variant("2"), Variant("")}),
         3,
         {"3301/20250301001/0001", "3301/20250301001/0002", "3301/20250301001/0003"}},
        {"PURTD",
         "11",
         TextArray({"S001", "RMB", "2", "RM-2001", "0.13", "2", ""}),
         4,
         {"3301/20250301001/0002/RM-2001"}},
        {"PURTD", "11", TextArray({"S001", "RMB", "2", "", "0.13", "2", "P2025002"}), 3, {}},
        {"PURTD",
         "11",
         TextArray({"S002", "USD", "9", "", "0", "2", ""}),
         3,
         {"3301/20250305001/0001"}},
        // receipt lines with something left, key first
        {"PURTH",
         "15",
         TextArray({"S001", "RMB", "S", "2", "", "20250430", "1", ""}),
         3,
         {"3401/20250310001/0001", "3401/20250310001/0002", "3401/20250310001/0003",
          "3401/20250420001/0001"}},
        {"PURTH",
         "15",
         TextArray({"S004", "RMB", "N", "1", "", "20250430", "2", ""}),
         4,
         {"3401/20250318001/0001/PK-4001", "3401/20250318001/0002/RM-1003"}},
        {"PURTH", "15", TextArray({"S001", "RMB", "N", "2", "", "20250430", "2", ""}), 3, {}},
        {"PURTH",
         "15",
         TextArray({"S001", "RMB", "S", "2", "", "20250419", "1", ""}),
         3,
         {"3401/20250310001/0001", "3401/20250310001/0002", "3401/20250310001/0003"}},
        {"PURTH",
         "16",
         TextArray({"S001", "RMB", "S", "2", "", "20250430", "RM-2001", ""}),
         3,
         {"3401/20250310001/0002", "3401/20250420001/0001"}},
        {"INVLD", "01", TextArray({"RM-1001"}), 1, {"P2024009", "P2025001", "P2025002"}},
        {"CMSME", "01", none, 1, {"D01", "D02", "D03"}},
        {"CMSMB", "01", none, 1, {"F01", "F02"}},
        {"MTPMA", "03", Variant("2"), 1, {"01", "02"}},
        {"MTPMA", "03", Variant("1"), 1, {}},
        // exchange rates, rate first, newest first
        {"CMSMG", "01", TextArray({"USD"}), 2, {"7.05/20260101", "7.15/20250601", "7.1/20250101"}},
        {"CMSNA", "01", Variant("1"), 1, {"01", "02", "03", "04"}},
        {"CMSNA", "01", Variant("2"), 1, {"01"}},
        {"CUSTA", "01", none, 1, {"C52072500018"}},
        {"CMSNO", "01", none, 1, {"P2024009", "P2025001", "P2025002"}},
        // the supplier's price list: items that are no stock items are not offered
        {"PURMB",
         "15",
         TextArray({"", "S001", "RMB", "20250430", "20250430"}),
         1,
         {"FG-3001", "RM-1001", "RM-1002", "RM-2001"}},
        {"PURMB",
         "15",
         TextArray({"RM-1002", "S001", "RMB", "20250430", "20250430"}),
         1,
         {"RM-1002"}},
        {"PURMB", "15", TextArray({"", "S001", "RMB", "20241231", "20241231"}), 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << " " << c.window);
        // ElementsAreArray also checks order, so the order in which each window offers its rows is
        // part of what is tested.
        EXPECT_THAT(Keys(Candidates(c.table, c.window, c.params), c.keyColumns),
                    testing::ElementsAreArray(c.keys));
    }
}

// F3 fills ten fields from the price list in this order:
// TJ004C1, TJ005, TJ006, MB066C, TJ008, MB022C, TJ007, TJ004, TJ034, MB091C.
TEST_F(ReturnPickWindowTest, PriceListRowsFillF3sFieldsWithThePriceInForce) {
    const Variant rows =
        Candidates("PURMB", "15", TextArray({"RM-2001", "S001", "RMB", "20250430", "20250430"}));
    // The item, supplier and date select exactly one price list row, at high bound 0.
    ASSERT_EQ(kv::VarArrayHighBound(rows, 1), 0);
    const char* const fill[] = {
        "RM-2001", "锂电池", "3.7V 2000mAh 18650", "N", "12.5", "Y", "PCS", "RM-2001", "", "N"};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(kv::VarToStr(rows[0][c]), Cp(fill[c])) << "column " << c;

    // A newer price replaces the older one from its first day on.
    Db().Prepare("INSERT INTO PURMB (MB001, MB002, MB003, MB004, MB005, MB006) "
                 "VALUES ('RM-2001', 'S001', 'RMB', 'PCS', '20250420', 11.8)")
        .Run();
    // Uses the same day for both date parameters and collects column 4, the price, of every
    // offered row.
    auto prices = [&](const char* day) {
        const Variant on =
            Candidates("PURMB", "15", TextArray({"RM-2001", "S001", "RMB", day, day}));
        std::vector<std::string> found;
        for (int i = 0; i <= kv::VarArrayHighBound(on, 1); ++i)
            found.emplace_back(kv::VarToStr(on[i][4]));
        return found;
    };
    // From the new price's first day on, only 11.8 is offered. On the day before, the older 12.5
    // still applies, with one row each time.
    EXPECT_THAT(prices("20250430"), testing::ElementsAre("11.8"));
    EXPECT_THAT(prices("20250419"), testing::ElementsAre("12.5"));
}

// A receipt line whose quantity is all returned is offered no more.
TEST_F(ReturnPickWindowTest, AReceiptLineReturnedInFullIsNotOffered) {
    // Marking the whole received quantity as returned makes the line's remaining quantity zero.
    Db().Prepare("UPDATE PURTH SET TH017 = TH008 WHERE TH002 = '20250310001' AND TH003 = '0001'")
        .Run();
    const Variant rows =
        Candidates("PURTH", "15", TextArray({"S001", "RMB", "S", "2", "", "20250430", "2", ""}));
    EXPECT_THAT(Keys(rows, 3), testing::Not(testing::Contains("3401/20250310001/0001")));
    // Three lines are still offered after the fully returned one is dropped.
    EXPECT_EQ(Keys(rows, 3).size(), 3u);
}

Variant Args(std::initializer_list<Variant> values) {
    return kv::VarArrayOf(values);
}

TEST_F(ReturnLineLookupsTest, QtyDTosAnswersThePlainQuantity) {
    // The arguments are: item, quantity, a code, and two units. When the units are equal, the
    // quantity comes back unchanged.
    EXPECT_DOUBLE_EQ(kv::VarToDouble(Run("QtyDTos", Args({Variant("RM-1001"), 12.5, 0,
                                                          Variant("PCS"), Variant("PCS")}))),
                     12.5);
    // The call name matches in upper case as well. For PK-4001, whose BOX unit shows a factor of
    // 50 in the INVMD window, 7 still comes back as 7.
    EXPECT_DOUBLE_EQ(kv::VarToDouble(Run("QTYDTOS", Texts({"PK-4001", "7", "0", "BOX", "PCS"}))),
                     7);
}

TEST_F(ReturnLineLookupsTest, StockCheckWarnsWhenTheStockThereDoesNotCover) {
    // RM-1001 without a lot: 8500 at A-01-01, and 500 more at B-02-01
    Db().Prepare("INSERT INTO INVML (ML001, ML002, ML003, ML004, ML005) "
                 "VALUES ('RM-1001', 'W01', 'B-02-01', '********************', 500)")
        .Run();
    struct Case {
        const char *item, *warehouse, *quantity, *lot, *location;
        // Empty text means the stock covers the quantity. "W" means a warning.
        const char* expected;
    };
    // At A-01-01 exactly 8500 is covered and 8500.5 is not. Across every location, 8500 + 500 =
    // 9000 is covered and 9001 is not. A location or warehouse holding none of this stock warns
    // for 1. The first lot holds 260, and stock without a lot does not count toward it.
    const Case cases[] = {
        {"RM-1001", "W01", "8500", kNoLot, "A-01-01", ""},
        {"RM-1001", "W01", "8500.5", kNoLot, "A-01-01", "W"},
        {"RM-1001", "W01", "9000", kNoLot, kEveryLocation, ""},
        {"RM-1001", "W01", "9000", kNoLot, kNoLocations, ""},
        {"RM-1001", "W01", "9001", kNoLot, kEveryLocation, "W"},
        {"RM-1001", "W01", "1", kNoLot, "A-01-02", "W"},
        {"RM-1001", "W02", "1", kNoLot, kEveryLocation, "W"},
        // lots count one by one
        {"RM-2001", "W01", "260", "L20250301", "A-01-02", ""},
        {"RM-2001", "W01", "261", "L20250301", kEveryLocation, "W"},
        {"RM-2001", "W01", "1", kNoLot, "A-01-02", "W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " " << c.warehouse << " " << c.quantity << " "
                                        << c.lot << " " << c.location);
        const Variant answer =
            Run("StockCheck",
                Texts({c.item, c.warehouse, c.quantity, "PCS", "N", c.lot, "0", c.location}));
        EXPECT_EQ(kv::VarToStr(answer), c.expected);
    }
}

// The arguments are: the SQL, the column name, the company, a flag, and the values that fill the
// SQL's placeholders.
Variant SimpleSqlArgs(const char* sql, const char* column, const Variant& values = Variant()) {
    return kv::VarArrayOf(
        {Variant(Cp(sql)), Variant(column), Variant("DEMO"), Variant("N"), values});
}

// The receipt price of a line read by the receipt line's key, its values bound.
TEST_F(ReturnLineLookupsTest, TheReceiptPriceIsReadByTheBoundKey) {
    // Each ? takes the next element of the values array, in order.
    const char* sql = "SELECT TH018 FROM $$PURTH WHERE TH001 = ? AND TH002 = ? AND TH003 = ?";
    const Variant price =
        Run("SimpleSql", SimpleSqlArgs(sql, "TH018", Texts({"3401", "20250310001", "0002"})));
    ASSERT_EQ(kv::VarArrayHighBound(price, 1), 0);
    // A single row comes back, read as [row][column], holding the receipt price 12.5.
    EXPECT_DOUBLE_EQ(kv::VarToDouble(price[0][0]), 12.5);
    const Variant none =
        Run("SimpleSql",
            SimpleSqlArgs(sql, "TH018", Texts({"3401", "20250310001", "0002' OR '1'='1"})));
    // A key value that carries a quoted OR is bound as data, so it matches no row and the answer
    // is empty, with high bound -1.
    EXPECT_EQ(kv::VarArrayHighBound(none, 1), -1);
}

// Seeds one MOCTC header and four MOCTK lines and reads back their TK034 flags, so each test can
// see which lines a SimpleSql write changed.
class FlagResetTest : public HostTest {
protected:
    void SetUp() override {
        // Three lines fall under 5901: two on one document and one on the next. A fourth line
        // falls under 5902. All four start with TK034 = 'Y', so Flags() first reads "YYYY".
        Db().ExecuteScript(
            "INSERT INTO MOCTC (TC001, TC002, TC009, TC018, TC019, TC020) VALUES "
            "('5A01', '20250501001', 'Y', '7', '5901', '20250501001');"
            "INSERT INTO MOCTK (TK001, TK002, TK003, TK034) VALUES "
            "('5901', '20250501001', '0001', 'Y'), ('5901', '20250501001', '0002', 'Y'), "
            "('5901', '20250501002', '0001', 'Y'), ('5902', '20250501001', '0001', 'Y');");
    }
    // TK034 of every line, in key order.
    std::string Flags() {
        // The ordered subquery makes group_concat give one character per line in key order, so
        // each position in the string stands for one line.
        Statement flags = Db().Prepare("SELECT group_concat(TK034, '') FROM "
                                       "(SELECT TK034 FROM MOCTK ORDER BY TK001, TK002, TK003)");
        flags.Step();
        return flags.Text(0);
    }
};

TEST_F(FlagResetTest, TheOutsourcedReturnsLinesAreResetByTheirKey) {
    // the check before it reads MOCTC
    const Variant found = Run(
        "SimpleSql",
        SimpleSqlArgs("SELECT TC009 FROM $$MOCTC WHERE TC009 = 'Y' AND TC018 = '7' AND TC019 = ?1 "
                      "AND TC020 = ?2",
                      "TC009", Texts({"5901", "20250501001"})));
    // The check finds the one MOCTC row tied to 5901 and its document.
    EXPECT_EQ(kv::VarArrayHighBound(found, 1), 0);

    const Variant answer =
        Run("SimpleSql", SimpleSqlArgs("UPDATE $$MOCTK SET TK034 = ?1 WHERE TK001 = ?2 AND "
                                       "TK002 = ?3",
                                       "TK034", Texts({"N", "5901", "20250501001"})));
    EXPECT_TRUE(kv::VarIsArray(answer));
    EXPECT_EQ(kv::VarArrayHighBound(answer, 1), -1);
    EXPECT_EQ(Flags(), "NNYY");

    // quoted values and the key's two conditions the other way round
    Run("SIMPLESQL", SimpleSqlArgs("update MOCTK set tk034 = 'N' where TK002 = '20250501002' "
                                   "and TK001 = '5901'",
                                   "TK034"));
    // Quoted literals, lower-case names and the conditions in swapped order are still accepted,
    // and they reset the third line: "NNNY".
    EXPECT_EQ(Flags(), "NNNY");

    // a bound value is never read as SQL
    Run("SimpleSql", SimpleSqlArgs("UPDATE MOCTK SET TK034 = ?1 WHERE TK001 = ?2 AND TK002 = ?3",
                                   "TK034", Texts({"X", "5902", "x' OR '1'='1"})));
    // The key value carrying a quoted OR matches no line, so the flags stay as they were.
    EXPECT_EQ(Flags(), "NNNY");
}

TEST_F(FlagResetTest, EveryOtherWriteIsRefused) {
    // Each statement departs from the accepted shape in one way: a missing or partial key, an OR,
    // the same column twice, an extra or other column set, a subquery or non-text value, a
    // trailing statement or comment, an unclosed quote, a conflict clause, another table, a WITH
    // prefix, or another kind of write.
    const char* refused[] = {
        "UPDATE MOCTK SET TK034 = 'N'",
        "UPDATE MOCTK SET TK034 = 'N' WHERE TK001 = '5901'",
        "UPDATE MOCTK SET TK034 = 'N' WHERE TK001 = '5901' OR TK002 = '20250501001'",
        "UPDATE MOCTK SET TK034 = 'N' WHERE TK001 = ?1 AND TK002 = ?2 OR 1",
        "UPDATE MOCTK SET TK034 = 'N' WHERE TK001 = TK001 AND TK002 = TK002",
        "UPDATE MOCTK SET TK034 = 'N' WHERE TK001 = ?1 AND TK001 = ?2",
        "UPDATE MOCTK SET TK034 = 'N', TK003 = '9' WHERE TK001 = ?1 AND TK002 = ?2",
        "UPDATE MOCTK SET TK003 = 'N' WHERE TK001 = ?1 AND TK002 = ?2",
        "UPDATE MOCTK SET TK034 = (SELECT 'N') WHERE TK001 = ?1 AND TK002 = ?2",
        "UPDATE MOCTK SET TK034 = 1 WHERE TK001 = ?1 AND TK002 = ?2",
        "UPDATE MOCTK SET TK034 = 'N' WHERE TK001 = ?1 AND TK002 = ?2; DELETE FROM MOCTK",
        "UPDATE MOCTK SET TK034 = 'N' WHERE TK001 = ?1 AND TK002 = ?2 -- the rest",
        "UPDATE MOCTK SET TK034 = 'N' WHERE TK001 = 'a AND TK002 = ?2",
        "UPDATE OR REPLACE MOCTK SET TK034 = 'N' WHERE TK001 = ?1 AND TK002 = ?2",
        "UPDATE MOCTC SET TC009 = 'N' WHERE TC001 = ?1 AND TC002 = ?2",
        "UPDATE PURTI SET TI013 = 'Y' WHERE TI001 = ?1 AND TI002 = ?2",
        "WITH k AS (SELECT 1) UPDATE MOCTK SET TK034 = 'N' WHERE TK001 = ?1 AND TK002 = ?2",
        "DELETE FROM MOCTK WHERE TK001 = ?1 AND TK002 = ?2",
        "INSERT INTO MOCTK (TK001, TK002, TK003) VALUES ('5903', '1', '0001')",
        "REPLACE INTO MOCTK (TK001, TK002, TK003, TK034) VALUES ('5901', '20250501001', '0001', "
        "'N')",
    };
    for (const char* sql : refused)
        EXPECT_THROW(Run("SimpleSql", SimpleSqlArgs(sql, "TK034", Texts({"5901", "20250501001"}))),
                     kv::Exception)
            << sql;
    // All flags still read Y and PURTI still has its single Y row, so no refused statement changed
    // anything before being rejected.
    EXPECT_EQ(Flags(), "YYYY");
    Statement returns = Db().Prepare("SELECT COUNT(*) FROM PURTI WHERE TI013 = 'Y'");
    returns.Step();
    EXPECT_EQ(returns.Int64(0), 1);
}

} // namespace
