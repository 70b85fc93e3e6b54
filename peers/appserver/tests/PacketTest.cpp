// What the providers serve: header packets with their joined columns, nested
// lines and serial numbers, packets on demand under the client's condition and
// order, colour data, and texts in the database code page.
#include "peers/appserver/ColorProvider.h"
#include "peers/appserver/tests/AppServerFixture.h"

#include <gmock/gmock.h>

#include <set>
#include <string>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::OleCall;
using kv::TFieldType;
using kv::TProviderFlag;

namespace {

// Each test runs twice, once in process and once over a socket, through the instantiation at the
// end of the file.
class Packets : public AppServerTest {
protected:
    // 45 more headers of type 3502, numbered 20250501001.., each with one line.
    void AddHeaders() {
        // The recursive CTE counts i from 1 to 45, and printf pads it to three digits: i = 7 gives
        // TI002 '20250501007'. The second statement selects its headers from PURTI, so it must run
        // after the first, and it gives each 3502 header the line '0001'. TI013 is 'Y', so a
        // condition on TI013 = 'N' still finds only the demo header.
        Db().ExecuteScript(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45) "
            "INSERT INTO PURTI (COMPANY, TI001, TI002, TI004, TI013) "
            "SELECT 'DEMO', '3502', printf('20250501%03d', i), 'S002', 'Y' FROM n;"
            "INSERT INTO PURTJ (TJ001, TJ002, TJ003, TJ004, TJ009, TJC01) "
            "SELECT TI001, TI002, '0001', 'RM-1002', 10, '2' FROM PURTI WHERE TI001 = '3502';");
    }
};

// Returns a reference into fields, so the result must not outlive that descriptor list.
const kv::TFieldDesc& Field(const kv::TFieldDescs& fields, std::string_view name) {
    return fields.at(FieldIndex(fields, name));
}

} // namespace

TEST_P(Packets, HeaderRowsCarryJoinedColumnsLinesAndSerials) {
    Db().ExecuteScript("INSERT INTO PSMMB (MB001, MB002, MB003, MB004, MB005) VALUES "
                       "('3501', '20250415001', '0002', 'SN-B', 'B'),"
                       "('3501', '20250415001', '0002', 'SN-A', 'B')");
    const TDataPacket packet = Fetch(Connected(), HeaderProviderName, "PURTI.TI013 = 'N'");
    const kv::TFieldDescs& head = packet.Fields;
    // The packet has three levels, and each level's field list is reached through the nested
    // dataset field of the level above.
    const kv::TFieldDescs& lines = Nested(head, LinesField);
    const kv::TFieldDescs& serials = Nested(lines, SerialsField);

    // Metadata: types and sizes from the schema, expressions typed, keys flagged.
    EXPECT_EQ(Field(head, "TI002").DataType, TFieldType::ftString);
    // TI002 values such as '20250415001' are 11 characters long, which matches the schema size.
    EXPECT_EQ(Field(head, "TI002").Size, 11);
    EXPECT_EQ(Field(head, "TI011C").DataType, TFieldType::ftFloat);
    EXPECT_EQ(Field(head, "FLAG").DataType, TFieldType::ftInteger);
    EXPECT_EQ(Field(head, LinesField).DataType, TFieldType::ftDataSet);
    // The lines dataset field comes after all of the header's own columns.
    EXPECT_EQ(head.back().Name, LinesField);
    EXPECT_TRUE(Field(head, "TI001").ProviderFlags.Contains(TProviderFlag::pfInKey));
    EXPECT_TRUE(Field(head, "TI012").ProviderFlags.Contains(TProviderFlag::pfInUpdate));
    // TI004C is a joined column, so it carries no update flag, while the table column TI012 does.
    EXPECT_FALSE(Field(head, "TI004C").ProviderFlags.Contains(TProviderFlag::pfInUpdate));
    EXPECT_EQ(Field(lines, "TJ003").Size, 4);
    EXPECT_EQ(Field(lines, "TJ004CC").Size, 20);
    EXPECT_EQ(Field(serials, "MB004").Size, 255);

    ASSERT_EQ(packet.Rows.size(), 1u);
    const TPacketRow& doc = packet.Rows[0];
    EXPECT_EQ(Text(head, doc, "TI002"), "20250415001");
    // Cp converts the expected text into the database code page, so the comparison is byte for
    // byte.
    EXPECT_EQ(Text(head, doc, "TI001C"), Cp("采购退货"));
    EXPECT_EQ(Text(head, doc, "TI004C"), Cp("华南电子"));
    EXPECT_EQ(Text(head, doc, "TI030C"), Cp("月结30天"));
    // TI011C is an expression, typed as float, so it is compared within a tolerance.
    EXPECT_NEAR(kv::VarToDouble(Value(head, doc, "TI011C")), 284.76, 1e-9);
    // A Null from the join stays Null and does not become an empty text or zero.
    EXPECT_TRUE(kv::VarIsNull(Value(head, doc, "TI026C")));
    EXPECT_EQ(Text(head, doc, "MQC02C"), "Y");

    const kv::TPacketRows& docLines = Rows(head, doc, LinesField);
    ASSERT_EQ(docLines.size(), 2u);
    EXPECT_EQ(Text(lines, docLines[0], "TJ003"), "0001");
    EXPECT_EQ(Text(lines, docLines[0], "TJ011C1"), Cp("原料仓"));
    EXPECT_EQ(Text(lines, docLines[0], "TJ004C1"), "RM-1001");
    EXPECT_EQ(Text(lines, docLines[1], "MB022C"), "Y");
    EXPECT_EQ(Text(lines, docLines[1], "OLDTJ012"), "L20250301");
    // A line without serials carries an empty nested list.
    EXPECT_TRUE(Rows(lines, docLines[0], SerialsField).empty());
    const kv::TPacketRows& docSerials = Rows(lines, docLines[1], SerialsField);
    ASSERT_EQ(docSerials.size(), 2u);
    EXPECT_EQ(Text(serials, docSerials[0], "MB004"), "SN-A");
    EXPECT_EQ(Text(serials, docSerials[1], "MB004"), "SN-B");
}

// A field is updatable exactly when it is a column of the level's table, whatever
// the header select looks like: the table's own columns all there or some of
// them, led by the table's star or not, along with joined columns and expressions.
TEST_P(Packets, OnlyTheTablesColumnsAreUpdatable) {
    std::set<std::string> table;
    // The table's real column names come from SELECT *, so the check below does not depend on a
    // hand-written list.
    Statement all = Db().Prepare("SELECT * FROM PURTI");
    for (int i = 0; i < all.ColumnCount(); ++i)
        table.insert(all.ColumnName(i));
    const std::string join = " FROM PURTI LEFT JOIN PURMA ON PURMA.MA001 = PURTI.TI004";
    // The variants cover a lower-case table name, the table's star placed after a joined column,
    // another table's star, the star repeated with spaces around the dot, and an explicit column
    // list.
    for (const std::string& select : {
             "SELECT PURTI.*, PURMA.MA002 AS TI004C, PURTI.TI011 + PURTI.TI015 AS TI011C" + join,
             "SELECT purti.*, PURTI.TI012 AS TI012B" + join,
             "SELECT PURMA.MA002 AS TI004C, PURTI.*" + join,
             "SELECT PURTI.*, PURMA.*" + join,
             "SELECT PURTI.*, PURTI . *" + join,
             "SELECT TI001, TI002, TI012, PURMA.MA002 AS TI004C" + join,
         }) {
        // None of the selects contains a single quote, so each can be spliced into this SQL
        // literal as it is.
        Db().ExecuteScript("UPDATE ADMNS SET NS003 = '" + select +
                           "' WHERE NS001 = 'VORX52' AND NS002 = 'M11_SELECT'");
        // The condition "1 = 0" selects no rows; only the field metadata is checked.
        const TDataPacket packet = Fetch(Connected(), HeaderProviderName, "1 = 0");
        for (const kv::TFieldDesc& f : packet.Fields) {
            // Nested dataset fields are not columns of the table, so they are left out of the
            // check.
            if (f.DataType == TFieldType::ftDataSet)
                continue;
            EXPECT_EQ(f.ProviderFlags.Contains(TProviderFlag::pfInUpdate), table.count(f.Name) > 0)
                << f.Name << " of " << select;
        }
    }
}

TEST_P(Packets, PacketsFollowConditionAndOrderOnDemand) {
    AddHeaders();
    Variant server = Connected();
    const TDataPacket first =
        Fetch(server, HeaderProviderName, "PURTI.TI001 = '3502'", "PURTI.TI002 DESC", 20);
    ASSERT_EQ(first.Rows.size(), 20u);
    // PacketPropMore tells the client that more rows remain after this packet.
    EXPECT_TRUE(kv::VarToBool(first.Property(kv::PacketPropMore)));
    EXPECT_EQ(Text(first.Fields, first.Rows[0], "TI002"), "20250501045");
    EXPECT_EQ(Rows(first.Fields, first.Rows[0], LinesField).size(), 1u);
    // The record count covers the whole selection (45), not the 20 rows of this packet.
    EXPECT_EQ(kv::VarToInt(OleCall(server, "GetRecCount")), 45);

    // Continuation packets are read with the field descriptions of the first packet.
    EXPECT_EQ(Next(server, HeaderProviderName, 20, first.Fields).Rows.size(), 20u);
    const TDataPacket last = Next(server, HeaderProviderName, 20, first.Fields);
    // The last packet holds 45 - 40 = 5 rows, and its final row is the lowest number, 20250501001.
    ASSERT_EQ(last.Rows.size(), 5u);
    EXPECT_FALSE(kv::VarToBool(last.Property(kv::PacketPropMore)));
    EXPECT_EQ(Text(first.Fields, last.Rows[4], "TI002"), "20250501001");
    EXPECT_EQ(Rows(first.Fields, last.Rows[4], LinesField).size(), 1u);

    // Without an order the keys order the rows; "$$" stands for the database.
    const TDataPacket keyed =
        Fetch(server, HeaderProviderName, "$$PURTI.TI013 = 'Y' AND PURTI.TI001 = '3502'");
    ASSERT_EQ(keyed.Rows.size(), 45u);
    EXPECT_EQ(Text(keyed.Fields, keyed.Rows[0], "TI002"), "20250501001");
}

TEST_P(Packets, RecCountCountsWhatTheConditionSelectsWhateverItReads) {
    AddHeaders();
    Variant server = Connected();
    // No selection has been made yet, so the count is 0.
    EXPECT_EQ(kv::VarToInt(OleCall(server, "GetRecCount")), 0); // no selection yet
    const struct {
        const char* where;
        int count;
    } cases[] = {
        {"", 48},
        {"PURTI.TI001 = '3502'", 45},
        {"TI001 = '3501'", 3},
        {"PURMA.MA001 = 'S002'", 45},                    // a joined table
        {"TI004C IS NULL OR PURTI.TI002 LIKE '%01'", 4}, // an alias of a joined column
        {"PURTI.TI004 IN (SELECT MA001 FROM PURMA WHERE MA001 = 'S001')", 2},
    };
    for (const auto& c : cases) {
        // The packet size is 1, yet the count must still cover every row the condition selects.
        Fetch(server, HeaderProviderName, c.where, {}, 1);
        EXPECT_EQ(kv::VarToInt(OleCall(server, "GetRecCount")), c.count) << c.where;
    }
}

// The prepared selection is kept between selections: one started again with the
// same condition and order, or with a bound top row, reads from its first row.
TEST_P(Packets, ASelectionStartedAgainReadsFromItsFirstRow) {
    AddHeaders();
    Variant server = Connected();
    for (int round = 0; round < 3; ++round) {
        // Only round 2 binds a top row of 2, so that round returns 2 rows and the others return 3.
        if (round == 2)
            OleCall(server, "SetTopRow", {2});
        const TDataPacket first =
            Fetch(server, HeaderProviderName, "PURTI.TI001 = '3502'", "PURTI.TI002 DESC", 3);
        ASSERT_EQ(first.Rows.size(), round == 2 ? 2u : 3u);
        // Every round starts again at 045 and 044 rather than going on from where the previous
        // round stopped.
        EXPECT_EQ(Text(first.Fields, first.Rows[0], "TI002"), "20250501045");
        EXPECT_EQ(Text(first.Fields, first.Rows[1], "TI002"), "20250501044");
    }
    // A packet size of -1 reads the whole selection, and all 45 rows come back, so the top row
    // from round 2 no longer limits it.
    EXPECT_EQ(Fetch(server, HeaderProviderName, "PURTI.TI001 = '3502'", "PURTI.TI002 DESC", -1)
                  .Rows.size(),
              45u);
}

TEST_P(Packets, ConditionsUseTheDialectFunctions) {
    AddHeaders();
    Variant server = Connected();
    const TDataPacket packet =
        Fetch(server, HeaderProviderName,
              "SUBSTR(PURTI.TI002, 9, 3) || RPAD(PURTI.TI001, 6, '*') = '007' || '3502**'");
    ASSERT_EQ(packet.Rows.size(), 1u);
    EXPECT_EQ(Text(packet.Fields, packet.Rows[0], "TI002"), "20250501007");
    // The key condition the client builds to re-read from the current document on.
    const TDataPacket from = Fetch(server, HeaderProviderName,
                                   "RPAD(PURTI.TI001,4,' ')||RPAD(PURTI.TI002,11,' ') >= "
                                   "'3502' || '20250501040' AND PURTI.TI001 = '3502'");
    EXPECT_EQ(from.Rows.size(), 6u);
}

TEST_P(Packets, TopRowLimitsOnlyTheNextSelection) {
    AddHeaders();
    Variant server = Connected();
    // The top row applies to the next selection only, and both the rows and the count show the
    // limit.
    OleCall(server, "SetTopRow", {10});
    EXPECT_EQ(Fetch(server, HeaderProviderName, "PURTI.TI001 = '3502'").Rows.size(), 10u);
    EXPECT_EQ(kv::VarToInt(OleCall(server, "GetRecCount")), 10);
    // The same condition again returns all 45 rows and counts 45.
    EXPECT_EQ(Fetch(server, HeaderProviderName, "PURTI.TI001 = '3502'").Rows.size(), 45u);
    EXPECT_EQ(kv::VarToInt(OleCall(server, "GetRecCount")), 45);
}

TEST_P(Packets, TextsTravelInTheDatabaseCodePage) {
    // Traditional characters, which code page 950 holds too (under other bytes).
    Db().ExecuteScript("UPDATE KRVMB SET MB005 = '950' WHERE MB001 = 'DEMO';"
                       "UPDATE PURTI SET TI012 = '來料不良' WHERE TI013 = 'N';"
                       "UPDATE PURMA SET MA002 = '華南電子' WHERE MA001 = 'S001';");
    Variant server = Connected();
    const AnsiString remark = Cp("來料不良", 950);
    // The 950 bytes must differ from the 936 bytes and contain no '?', so the match below can only
    // succeed if the condition is read in code page 950.
    ASSERT_NE(remark, Cp("來料不良", 936));
    ASSERT_EQ(remark.find('?'), std::string::npos);
    const TDataPacket packet = Fetch(server, HeaderProviderName, "PURTI.TI012 = '" + remark + "'");
    ASSERT_EQ(packet.Rows.size(), 1u);
    EXPECT_EQ(Text(packet.Fields, packet.Rows[0], "TI004C"), Cp("華南電子", 950));
    EXPECT_EQ(Text(packet.Fields, packet.Rows[0], "TI012"), remark);
    // A wide condition text arrives as Unicode and needs no code page.
    const Variant wide = Variant(kv::MultiByteToWideChar(65001, "PURTI.TI012 = '來料不良'"));
    // The request sends the condition with an empty order, and Next with -1 then reads every row
    // of that selection.
    kv::AS_DataRequest(server, HeaderProviderName, kv::VarArrayOf({wide, Variant("")}));
    EXPECT_EQ(Next(server, HeaderProviderName, -1, packet.Fields).Rows.size(), 1u);
}

// A text is converted once for rows that repeat it in the same column: what each
// row carries is still its own text, whether the row before held the same, another
// one, Null or plain ASCII.
TEST_P(Packets, TextsRepeatedFromRowToRowKeepTheirOwnValues) {
    const std::vector<std::pair<const char*, const char*>> lines{
        {"0101", "贴片电阻"}, {"0102", "贴片电阻"}, {"0103", "电解电容"}, {"0104", "贴片电阻"},
        {"0105", nullptr},    {"0106", "贴片电阻"}, {"0107", "RM"},       {"0108", "电解电容"}};
    std::string sql;
    for (const auto& [seq, name] : lines)
        sql += "INSERT INTO PURTJ (TJ001, TJ002, TJ003, TJ005) VALUES ('3501', '20250415001', '" +
               std::string(seq) + "', " + (name ? "'" + std::string(name) + "'" : "NULL") + ");";
    Db().ExecuteScript(sql);
    const TDataPacket packet =
        Fetch(Connected(), HeaderProviderName, "PURTI.TI002 = '20250415001'");
    ASSERT_EQ(packet.Rows.size(), 1u);
    const kv::TFieldDescs& fields = Nested(packet.Fields, LinesField);
    const kv::TPacketRows& rows = Rows(packet.Fields, packet.Rows[0], LinesField);
    for (const auto& [seq, name] : lines) {
        const TPacketRow* row = FindRow(fields, rows, "TJ003", seq);
        ASSERT_NE(row, nullptr) << seq;
        if (name)
            EXPECT_EQ(Text(fields, *row, "TJ005"), Cp(name)) << seq;
        else
            EXPECT_TRUE(kv::VarIsNull(Value(fields, *row, "TJ005"))) << seq;
    }
}

TEST_P(Packets, ColourDataGiveStylesPerRowAndLine) {
    Variant server = Connected();
    const TDataPacket colours = Fetch(Connected(), ColorProviderName, "PURTI.TI013 = 'N'");
    const kv::TFieldDescs& head = colours.Fields;
    ASSERT_EQ(colours.Rows.size(), 1u);
    const TPacketRow& row = colours.Rows[0];
    EXPECT_EQ(Text(head, row, "TI001"), "3501");
    EXPECT_EQ(Text(head, row, "TI002"), "20250415001");
    // The style text holds bkcolor, colorx and msg in that order, each ended by ';'.
    EXPECT_EQ(Text(head, row, "gdHead"), Cp("bkcolor=11534335;colorx=0;msg=未审核;"));

    const kv::TFieldDescs& body = Nested(head, ColorBodyField);
    const kv::TPacketRows& lines = Rows(head, row, ColorBodyField);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Text(body, lines[0], "TJ003"), "0001");
    EXPECT_EQ(Text(body, lines[0], "TJ009"), Cp("bkcolor=16777215;colorx=255;msg=大量退货;"));
    // A component whose rules match nothing in a row gives an empty text.
    EXPECT_EQ(Text(body, lines[0], "gdBody1"), "");
    EXPECT_EQ(Text(body, lines[1], "TJ009"), "");

    // The client's condition selects the colour rows as it selects the headers.
    EXPECT_TRUE(Fetch(server, ColorProviderName, "PURTI.TI013 = 'U'").Rows.empty());
}

TEST(ColorRules, ReadsEnabledComponentsAndRequiredAttributes) {
    // gdHead is enabled with one condition, and edTI004 is disabled and dropped. The body
    // component TJ009 is enabled without conditions, so it is kept with no rules.
    const TColorRules rules = ParseColorRules(
        "<?xml version=\"1.0\"?><colormanager><head>"
        "<component name=\"gdHead\" enable=\"Y\">"
        "<condition value=\"$$PURTI.TI011 &gt; 5 AND PURTI.TI012 = 'a&amp;b'\" colorx=\"1\" "
        "bkcolor=\"2\"/></component>"
        "<component name=\"edTI004\" enable=\"N\"><condition value=\"1=1\" colorx=\"3\" "
        "bkcolor=\"4\" msg=\"x\"/></component>"
        "</head><body><component name=\"TJ009\" enable=\"Y\"/></body></colormanager>");
    ASSERT_EQ(rules.Head.size(), 1u);
    ASSERT_EQ(rules.Head[0].Rules.size(), 1u);
    // The "$$" prefix is removed and the XML entities &gt; and &amp; are decoded.
    EXPECT_EQ(rules.Head[0].Rules[0].Condition, "PURTI.TI011 > 5 AND PURTI.TI012 = 'a&b'");
    // bkcolor comes before colorx whatever the attribute order, and no msg attribute means no msg
    // part.
    EXPECT_EQ(rules.Head[0].Rules[0].Style, "bkcolor=2;colorx=1;");
    ASSERT_EQ(rules.Body.size(), 1u);
    EXPECT_TRUE(rules.Body[0].Rules.empty());

    for (const char* bad : {
             "<colormanager><head><component enable=\"Y\"/></head></colormanager>",
             "<colormanager><head><component name=\"a\" enable=\"Y\"><condition value=\"1\" "
             "colorx=\"1\"/></component></head></colormanager>",
             "<colormanager><head><component name=\"a\" enable=\"Y\"><condition value=\"1 &lt "
             "2\" colorx=\"1\" bkcolor=\"2\"/></component></head></colormanager>",
             "<colormanager><head><component name=\"a\" enable=\"Y\"",
         })
        EXPECT_THROW(ParseColorRules(bad), kv::EDatabaseError) << bad;
}

// TransportName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Transports, Packets,
                         ::testing::Values(Transport::InProcess, Transport::Socket), TransportName);
