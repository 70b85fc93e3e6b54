/*
 * Checks the shape of the schema and the content of the demo data through SQL alone. One test
 * builds a bare schema and checks that every table has the audit columns first, a primary key and
 * one trigger. The others open the demo file read-only and compare single values, program settings
 * and the column lists of the header and line selects stored in the settings. Three local helpers
 * read a column of values, the result column names, or one program setting. The two select tests
 * run the stored text under InstallReadOnlyAuthorizer, appending their own WHERE clause and
 * binding a return's type and number.
 */
#include "testing/peers/DbTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace kvpeer;
using kvpeer::test::DemoFile;
using kvpeer::test::Scalar;

namespace {

// Prepares sql, binds arg as text to parameter 1 and collects the first column of every row as
// text; no rows gives an empty vector.
std::vector<std::string> Column(const Database& db, std::string_view sql, const std::string& arg) {
    std::vector<std::string> values;
    Statement st = db.Prepare(sql);
    st.Bind(1, arg);
    while (st.Step())
        values.push_back(st.Text(0));
    return values;
}

// Reads the names from the prepared statement itself, so it works before any Step and keeps the
// result's column order.
std::vector<std::string> ColumnNames(const Statement& st) {
    std::vector<std::string> names;
    for (int i = 0; i < st.ColumnCount(); ++i)
        names.push_back(st.ColumnName(i));
    return names;
}

// Returns NS003 of the ADMNS row for program 'VORX52' whose NS002 is name.
std::string Setting(const Database& db, const char* name) {
    return Scalar(db, "SELECT NS003 FROM ADMNS WHERE NS001 = 'VORX52' AND NS002 = ?", name);
}

} // namespace

TEST(Schema, EveryTableHasAuditFieldsAKeyAndARowVersionTrigger) {
    kvtest::ScratchDir dir("peersdb");
    // A fresh file with only CreateSchema, so the checks see the schema and no demo rows.
    Database db(dir / "schema.db");
    db.CreateSchema();
    // The seven audit columns expected at the head of every table, in this order.
    const std::vector<std::string> audit = {"COMPANY",  "CREATOR",   "USR_GROUP", "CREATE_DATE",
                                            "MODIFIER", "MODI_DATE", "FLAG"};
    // The application server's record of applies (KRVAP) is no table of the suite.
    const auto tables = Column(db,
                               "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT "
                               "IN ('sqlite_sequence', ?)",
                               "KRVAP");
    // Requiring more than 40 tables keeps the loop from passing over an empty or short list;
    // sqlite_sequence and KRVAP are left out by the query.
    ASSERT_GT(tables.size(), 40u);
    for (const std::string& table : tables) {
        // Labels each failure below with the table it came from.
        SCOPED_TRACE(table);
        auto columns = Column(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid", table);
        // Only the leading columns are compared. A table with 20 columns is cut to 7, while one
        // with fewer than 7 keeps them all and fails the comparison.
        columns.resize(std::min(columns.size(), audit.size()));
        EXPECT_EQ(columns, audit);
        // pk above 0 marks the columns of the primary key, so at least one is required.
        EXPECT_NE(Scalar(db, "SELECT count(*) FROM pragma_table_info(?) WHERE pk > 0", table), "0");
        // Exactly one trigger per table is expected.
        EXPECT_EQ(
            Scalar(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = ?",
                   table),
            "1");
    }
}

// What a clerk needs to enter a return, as facts about the demo data.
TEST(DemoData, HoldsWhatAClerkNeeds) {
    DemoFile demo;
    // The facts only read, so a read-only connection is enough.
    Database db(demo.path(), OpenMode::ReadOnly);
    struct Fact {
        const char* what;
        const char* sql;
        const char* expected;
    };
    // Each fact is one query yielding one value compared as text. Most count the rows that break a
    // rule, so "0" means the rule holds for the whole demo.
    const Fact facts[] = {
        {"a receipt line with its item, unit, warehouse and location",
         "SELECT TH004 || '|' || MB002 || '|' || MU002 || '|' || MC002 || '|' || NI003 FROM PURTH "
         "JOIN INVMB ON MB001 = TH004 JOIN CMSMU ON MU001 = TH009 JOIN CMSMC ON MC001 = TH007 "
         "JOIN CMSNI ON NI001 = TH007 AND NI002 = TH020 "
         "WHERE TH001 = '3401' AND TH002 = '20250310001' AND TH003 = '0002'",
         "RM-2001|锂电池|个|原料仓|A区01排02层"},
        {"every receipt and order line finds its item, unit, warehouse, header and supplier",
         "SELECT (SELECT count(*) FROM PURTH LEFT JOIN INVMB ON MB001 = TH004 "
         "LEFT JOIN CMSMU ON MU001 = TH009 LEFT JOIN CMSMC ON MC001 = TH007 "
         "LEFT JOIN PURTG ON TG001 = TH001 AND TG002 = TH002 LEFT JOIN PURMA ON MA001 = TG005 "
         "WHERE MB001 IS NULL OR MU001 IS NULL OR MC001 IS NULL OR MA001 IS NULL) + "
         "(SELECT count(*) FROM PURTD LEFT JOIN INVMB ON MB001 = TD004 "
         "LEFT JOIN PURTC ON TC001 = TD001 AND TC002 = TD002 LEFT JOIN PURMA ON MA001 = TC004 "
         "WHERE MB001 IS NULL OR MA001 IS NULL)",
         "0"},
        {"confirmed receipt lines with quantity left to return",
         "SELECT count(*) FROM PURTH JOIN PURTG ON TG001 = TH001 AND TG002 = TH002 "
         "WHERE TG013 = 'Y' AND TH008 > TH017",
         "7"},
        {"open order lines", "SELECT count(*) FROM PURTD WHERE TD016 = 'N' AND TD018 = 'Y'", "3"},
        {"receipt lines name order lines that exist",
         "SELECT count(*) FROM PURTH LEFT JOIN PURTD ON TD001 = TH011 AND TD002 = TH012 "
         "AND TD003 = TH013 WHERE TH011 <> '' AND TD001 IS NULL",
         "0"},
        {"a lot-managed item with two lots in stock",
         "SELECT count(*) FROM INVMB JOIN INVML ON ML001 = MB001 JOIN INVME ON ME001 = ML001 AND "
         "ME002 = ML004 WHERE MB022 = 'Y' AND ML005 > 0",
         "2"},
        {"a serial-managed item with its rule and five serials in stock",
         "SELECT INVMB.MB453 || '|' || (SELECT count(*) FROM PSMMA WHERE MA002 = INVMB.MB001 AND "
         "MA006 = '1') FROM INVMB JOIN BMSMB ON BMSMB.MB001 = INVMB.MB453 WHERE INVMB.MB454 = 'Y'",
         "SN01|5"},
        {"a two-unit item: one box holds 50 pieces",
         "SELECT MD002 || '=' || printf('%g', MD004 / MD003) || MB004 FROM INVMD "
         "JOIN INVMB ON MB001 = MD001",
         "BOX=50PCS"},
        {"receipt lines in another unit convert to the stock unit",
         "SELECT count(*) FROM PURTH JOIN INVMB ON MB001 = TH004 LEFT JOIN INVMD ON MD001 = TH004 "
         "AND MD002 = TH009 WHERE TH029 <> TH008 * coalesce(MD004 / MD003, 1)",
         "0"},
        {"warehouse stock is the sum of its locations and lots",
         "SELECT count(*) FROM INVMC WHERE MC005 <> (SELECT coalesce(sum(ML005), 0) FROM INVML "
         "WHERE ML001 = MC001 AND ML002 = MC002)",
         "0"},
        {"item stock is the sum of its warehouses",
         "SELECT count(*) FROM INVMB WHERE MB064 <> (SELECT coalesce(sum(MC005), 0) FROM INVMC "
         "WHERE MC001 = MB001)",
         "0"},
        {"the return's totals add up its lines",
         "SELECT count(*) FROM PURTI WHERE "
         "abs(TI011 - (SELECT sum(TJ030) FROM PURTJ WHERE TJ001 = TI001 AND TJ002 = TI002)) > "
         "0.005 "
         "OR abs(TI015 - (SELECT sum(TJ031) FROM PURTJ WHERE TJ001 = TI001 AND TJ002 = TI002)) > "
         "0.005 "
         "OR TI022 <> (SELECT sum(TJ009) FROM PURTJ WHERE TJ001 = TI001 AND TJ002 = TI002)",
         "0"},
        {"the returns by confirm status: unconfirmed, confirmed, void",
         "SELECT group_concat(TI002 || ':' || TI013, ' ') FROM (SELECT TI002, TI013 FROM PURTI "
         "ORDER BY TI001, TI002)",
         "20250415001:N 20250422001:Y 20250428001:V"},
        {"what receipt lines took back is what confirmed returns hold of them",
         "SELECT count(*) FROM PURTH WHERE TH017 <> (SELECT coalesce(sum(TJ009), 0) FROM PURTJ "
         "JOIN PURTI ON TI001 = TJ001 AND TI002 = TJ002 WHERE TI013 = 'Y' AND TJ013 = TH001 "
         "AND TJ014 = TH002 AND TJ015 = TH003)",
         "0"},
        {"every return line names a receipt line of its supplier, item and lot, dated before it",
         "SELECT count(*) FROM PURTJ JOIN PURTI ON TI001 = TJ001 AND TI002 = TJ002 "
         "LEFT JOIN PURTH ON TH001 = TJ013 AND TH002 = TJ014 AND TH003 = TJ015 AND TH004 = TJ004 "
         "AND TH010 = TJ012 LEFT JOIN PURTG ON TG001 = TH001 AND TG002 = TH002 AND TG005 = TI004 "
         "AND TG003 <= TI003 WHERE TG001 IS NULL",
         "0"},
        {"the lines of confirmed and void returns carry their header's status",
         "SELECT count(*) FROM PURTJ JOIN PURTI ON TI001 = TJ001 AND TI002 = TJ002 "
         "WHERE TI013 IN ('Y', 'V') AND TJ020 <> TI013",
         "0"},
        {"no program links for the purchase return",
         "SELECT count(*) FROM ADMMR WHERE MR001 = 'VORX52'", "0"},
        {"a user who does not keep a saved document's values for the next",
         "SELECT NV002 FROM ADMNV WHERE NV003 = 'VORX52' AND NV004 = 'InputSettings002' AND "
         "NV005 LIKE '%<IsKeepOnAdd>False</IsKeepOnAdd>%'",
         "CLERK"},
        {"USD selling rate on 12 March 2025",
         "SELECT MG004 FROM CMSMG WHERE MG001 = 'USD' AND MG002 <= '20250312' "
         "ORDER BY MG002 DESC LIMIT 1",
         "7.12"},
        {"every supplier's currency has a rate",
         "SELECT count(*) FROM PURMA WHERE NOT EXISTS (SELECT 1 FROM CMSMG WHERE MG001 = MA005)",
         "0"},
        {"every supplier's payment terms exist",
         "SELECT count(*) FROM PURMA LEFT JOIN CMSNA ON NA001 = '1' AND NA002 = MA006 "
         "WHERE NA002 IS NULL",
         "0"},
        {"document types for returns", "SELECT group_concat(MQ001) FROM CMSMQ WHERE MQ003 = '35'",
         "3501,3502"},
        {"the clerk's rights for the program come from his group",
         "SELECT MG003 || ',' || MG004 || ',' || MG005 || ',' || MG006 || ',' || MG007 || ',' || "
         "MG008 FROM ADMMF JOIN ADMMG ON MG001 = '**********' AND MG009 = MF004 "
         "AND MG002 = 'VORX52' WHERE MF001 = 'CLERK'",
         "Y,N,Y,NYYYNYYYYNNN,NYNNNYN,NNNNNYN"},
        {"the clerk's groups",
         "SELECT group_concat(quote(MH002), ',') FROM (SELECT MH002 FROM ADMMH "
         "WHERE MH001 = 'CLERK' ORDER BY MH002)",
         "'PUR','WH'"},
        {"local currency of DEMO",
         "SELECT NY003 FROM ADMNY WHERE NY001 = 'DEMO' AND NY002 = 'SYS003'", "RMB"},
        {"no program setting breaks its name=value line",
         "SELECT count(*) FROM ADMNS WHERE instr(NS003, char(10)) OR instr(NS003, char(13))", "0"},
        {"foreign keys hold", "SELECT count(*) FROM pragma_foreign_key_check", "0"},
    };
    // Each failure names its fact.
    for (const Fact& fact : facts)
        EXPECT_EQ(Scalar(db, fact.sql), fact.expected) << fact.what;
}

TEST(DemoData, ProgramSettingsName) {
    DemoFile demo;
    Database db(demo.path(), OpenMode::ReadOnly);
    // Each _TABLE setting pairs with a _KEY setting that lists that table's key columns,
    // comma-separated.
    EXPECT_EQ(Setting(db, "M11_TABLE"), "PURTI");
    EXPECT_EQ(Setting(db, "M11_KEY"), "TI001,TI002");
    EXPECT_EQ(Setting(db, "D11_TABLE"), "PURTJ");
    EXPECT_EQ(Setting(db, "D11_KEY"), "TJ001,TJ002,TJ003");
    EXPECT_EQ(Setting(db, "F11_TABLE"), "PSMMB");
    EXPECT_EQ(Setting(db, "F11_KEY"), "MB001,MB002,MB003,MB004");
}

// The header select gives every joined column of the header dataset.
TEST(DemoData, HeaderSelectJoinsTheNames) {
    DemoFile demo;
    Database db(demo.path(), OpenMode::ReadOnly);
    InstallReadOnlyAuthorizer(db.Handle()); // the server runs it under the guard
    // The stored select text is used as is, with only the WHERE clause added here.
    Statement st =
        db.Prepare(Setting(db, "M11_SELECT") + " WHERE PURTI.TI001 = ? AND PURTI.TI002 = ?");
    st.BindAll("3501", "20250415001");
    // The names are read before stepping, straight from the prepared statement.
    const auto names = ColumnNames(st);
    // A set makes the presence check ignore order.
    const std::set<std::string> have(names.begin(), names.end());
    for (const char* joined :
         {"TI001C",  "TI004C",  "TI005C", "TI039C", "TI006C", "TI030C", "TI026C",
          "TI046C",  "TI011C",  "TI029C", "TI035C", "MQ024C", "TI001E", "TI001D",
          "TI001C1", "TI001C2", "MA053C", "MQC02C", "UDF12",  "UDF62"})
        EXPECT_TRUE(have.count(joined)) << joined;
    // Exactly one header matches the bound return.
    ASSERT_TRUE(st.Step());
    auto text = [&](const char* name) { return st.Text(st.ColumnIndex(name)); };
    EXPECT_EQ(text("TI001C"), "采购退货");
    EXPECT_EQ(text("TI001C2"), "35");
    EXPECT_EQ(text("TI004C"), "华南电子");
    EXPECT_EQ(text("TI005C"), "深圳工厂");
    EXPECT_EQ(text("TI039C"), "采购部");
    EXPECT_EQ(text("TI030C"), "月结30天");
    // The column is read as a double and compared within floating-point tolerance.
    EXPECT_DOUBLE_EQ(st.Double(st.ColumnIndex("TI011C")), 252 + 32.76);
    EXPECT_TRUE(st.IsNull(st.ColumnIndex("TI035C"))) << "no flow";
    EXPECT_FALSE(st.Step());
}

// The line select yields the line packet's structure in its order.
TEST(DemoData, LineSelectHasThePacketStructure) {
    DemoFile demo;
    Database db(demo.path(), OpenMode::ReadOnly);
    InstallReadOnlyAuthorizer(db.Handle());
    // ORDER BY TJ003 fixes the row order the two steps below depend on.
    Statement st = db.Prepare(Setting(db, "D11_SELECT") +
                              " WHERE PURTJ.TJ001 = ? AND PURTJ.TJ002 = ? ORDER BY PURTJ.TJ003");
    st.BindAll("3501", "20250415001");

    // The expected packet order is the audit columns, TJ001 to TJ056, TJC01 and TJC02, twelve UDF
    // columns, then the joined columns.
    std::vector<std::string> packet = {"COMPANY",  "CREATOR",   "USR_GROUP", "CREATE_DATE",
                                       "MODIFIER", "MODI_DATE", "FLAG"};
    // Eight bytes holds "TJ056" or "UDF56" with its terminator.
    char name[8];
    for (int i = 1; i <= 56; ++i) {
        // %03d pads the number, so 7 becomes "TJ007".
        std::snprintf(name, sizeof name, "TJ%03d", i);
        packet.push_back(name);
    }
    packet.insert(packet.end(), {"TJC01", "TJC02"});
    // The UDF columns skip 07 to 50: six low and six high numbers.
    for (int i : {1, 2, 3, 4, 5, 6, 51, 52, 53, 54, 55, 56}) {
        std::snprintf(name, sizeof name, "UDF%02d", i);
        packet.push_back(name);
    }
    packet.insert(packet.end(), {"MB022C", "MB066C", "TJ011C1", "TJ004C1", "MB090C", "MB091C",
                                 "TJ004C2", "TJ004C3", "MB454C", "TJ004C4", "TJ004C5", "TJ042C",
                                 "TJ043C", "OLDTJ012", "TJ004CC"});
    // Comparing whole vectors checks names, order and count together.
    EXPECT_EQ(ColumnNames(st), packet);

    auto text = [&](const char* column) { return st.Text(st.ColumnIndex(column)); };
    ASSERT_TRUE(st.Step());
    // The first line's item is not lot-managed, so MB022C is N.
    EXPECT_EQ(text("TJ004C1"), "RM-1001");
    EXPECT_EQ(text("TJ011C1"), "原料仓");
    EXPECT_EQ(text("MB022C"), "N");
    // The second line is the lot-managed item, carrying its lot in OLDTJ012.
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(text("TJ004"), "RM-2001");
    EXPECT_EQ(text("MB022C"), "Y");
    EXPECT_EQ(text("TJ004C5"), "Y");
    EXPECT_EQ(text("TJ042C"), "365");
    EXPECT_EQ(text("OLDTJ012"), "L20250301");
    // The return has exactly two lines.
    EXPECT_FALSE(st.Step());
}
