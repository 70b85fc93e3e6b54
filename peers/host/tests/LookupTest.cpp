/*
 * Exercises the host's CheckValue and QueryData lookups. Each test calls Lookup with a call name,
 * a table name, a check code and the parameters, then reads the answer's value as the found flag
 * and out position 4 as the result. For CheckValue the result is one row as a one-dimensional
 * array; for QueryData it is an array of rows read as [row][column]. Several tests insert or
 * change rows first, so the lookups that follow within the same test see those rows. The cases
 * cover column positions, quotes inside values, definitions stored in KRVLK, missing definitions
 * and rows, refused definitions and parameter arrays built by AtTheTop.
 */
#include "peers/host/tests/HostTestSupport.h"
#include "testing/VariantArrays.h"

#include <gmock/gmock.h>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::Variant;

namespace {

using LookupTest = HostTest;

TEST_F(LookupTest, ProgramRecordInTheColumnsTheBrokerReads) {
    // The parameters are the program code and the company, packed by Texts into one array, as the
    // broker sends them.
    Answer a = Lookup("CheckValue", "ADMMB", "06", Texts({"VORX52", "DEMO"}));
    ASSERT_TRUE(kv::VarToBool(a.value));
    // CheckValue answers a single row, so the result has one dimension, unlike the QueryData rows
    // further down.
    const Variant& row = a.Out(4);
    ASSERT_EQ(kv::VarArrayDimCount(row), 1);
    // A high bound of 9 means ten columns, indexes 0 to 9. Callers read column n at index n - 1.
    EXPECT_EQ(kv::VarArrayHighBound(row, 1), 9);
    EXPECT_EQ(kv::VarToStr(row[0]), Cp("采购退货单"));
    // Column 9 stays empty until a KRVPG row for the program exists. After the insert below, the
    // same column reads "E".
    EXPECT_EQ(kv::VarToStr(row[8]), "");
    EXPECT_EQ(kv::VarToStr(row[9]), "Purchase Return");

    // How the program starts comes from the host's program settings.
    Db().Prepare("INSERT INTO KRVPG (PG001, PG002, PG008) VALUES ('VORX52', 'VORR52', 'E')").Run();
    // The code is passed in lower case and still picks up the KRVPG row stored in upper case, so
    // the match here does not depend on case.
    a = Lookup("CheckValue", "ADMMB", "06", Texts({"vorx52", "DEMO"}));
    EXPECT_EQ(kv::VarToStr(a.Out(4)[1]), "VORR52");
    EXPECT_EQ(kv::VarToStr(a.Out(4)[8]), "E");
}

// Columns as the callers number them: column n of the client is element n - 1.
struct ColumnCase {
    // Table and check select the lookup definition, the same pair that Lookup takes.
    const char* table;
    const char* check;
    // Passed as an array in this order, each text converted with Cp first, as the loop below does.
    std::vector<const char*> params;
    // Counted from 1. The loop reads element clientColumn - 1, so column 13 is element 12.
    int clientColumn;
    // Also passed through Cp before the comparison, so both sides are in the same encoding.
    const char* expected;
};

TEST_F(LookupTest, AnswersHoldTheColumnsWhereTheCallersReadThem) {
    const ColumnCase cases[] = {
        {"PURMA", "01", {"S001"}, 1, "华南电子"},
        {"PURMA", "01", {"S001"}, 2, "RMB"},
        {"PURMA", "01", {"S005"}, 13, "2"},
        {"PURMA", "01", {"S001"}, 17, "S"},
        {"PURMA", "01", {"S001"}, 18, "2"},
        {"PURMA", "01", {"S004"}, 27, "Y"},
        {"PURMA", "01", {"S001"}, 31, "0.13"},
        {"CMSMQ", "49", {"3502", "35", "29", "2", "CLERK"}, 1, "限采退货"},
        {"CMSMQ", "49", {"3502", "35", "29", "2", "CLERK"}, 3, "4"},
        {"CMSMQ", "49", {"3502", "35", "29", "2", "CLERK"}, 15, "Y"},
        {"CMSMQ", "49", {"3501", "35", "29", "2", "CLERK"}, 20, "1"},
        {"INVMB", "01", {"PK-4001"}, 3, "PCS"},
        {"INVMB", "01", {"PK-4001"}, 51, "BOX"},
        {"INVMB", "03", {"RM-2001"}, 3, "Y"},
        {"INVMB", "03", {"RM-2001"}, 4, "365"},
        {"INVMB", "03", {"RM-2001"}, 14, "原料仓"},
        {"INVMB", "03", {"RM-2001"}, 38, "比亚迪电池"},
        {"INVMB", "03", {"OBS-9001"}, 59, "Y"},
        {"INVMB", "03", {"FG-3001"}, 76, "Y"},
        {"CMSMC", "01", {"W03"}, 1, "不良品仓"},
        {"CMSMF", "01", {"NTD"}, 3, "0"},
        {"NUMFD", "01", {"purtj"}, 1, "TJ008"},
        {"NUMFD", "01", {"PURTJ"}, 2, "16"},
        {"NUMFD", "01", {"PURTJ"}, 3, "6"},
        {"CMSMU", "01", {"KG"}, 1, "千克"},
        {"KRVMA", "01", {"CLERK"}, 1, "采购文员"},
        {"DOCUS", "01", {"未审核退货单", "CLERK", "VORX52"}, 2, "1"},
    };
    for (const ColumnCase& c : cases) {
        std::vector<Variant> params;
        for (const char* p : c.params)
            params.emplace_back(Cp(p));
        // The bounds run from 0 to size - 1; the CMSMQ cases with five parameters get indexes 0 to
        // 4. Every case has at least one parameter, so the upper bound is never below the lower.
        Variant array = kv::VarArrayCreate({0, static_cast<int>(params.size()) - 1});
        for (std::size_t i = 0; i < params.size(); ++i)
            array.Item(static_cast<int>(i)) = params[i];
        const Answer a = Lookup("CheckValue", c.table, c.check, array);
        // Stops this case before the column read, which would be meaningless without a row. The
        // table and check are streamed so the failing case can be identified.
        ASSERT_TRUE(kv::VarToBool(a.value)) << c.table << " " << c.check;
        // Column 31 of PURMA, for example, reads element 30.
        EXPECT_EQ(kv::VarToStr(a.Out(4)[c.clientColumn - 1]), Cp(c.expected))
            << c.table << " " << c.check << " column " << c.clientColumn;
    }
}

TEST_F(LookupTest, ParameterValuesStayData) {
    // The doubled quote in the SQL literal stores the text O'B. The lookup below must find it by a
    // value that contains a single quote.
    Db().Prepare("INSERT INTO PURMA (MA001, MA002) VALUES ('O''B', 'Quote Ltd')").Run();
    Answer a = Lookup("CheckValue", "PURMA", "01", Texts({"O'B"}));
    ASSERT_TRUE(kv::VarToBool(a.value));
    EXPECT_EQ(kv::VarToStr(a.Out(4)[0]), "Quote Ltd");

    // A quoted OR clause, a statement tail and a lone % must each find no row. This shows the
    // value is matched as text, not spliced into the SQL and not used as a pattern.
    for (const char* hostile : {"S001' OR '1'='1", "x'; DELETE FROM PURMA; --", "%"}) {
        a = Lookup("CheckValue", "PURMA", "01", Texts({hostile}));
        EXPECT_FALSE(kv::VarToBool(a.value)) << hostile;
    }
    // S001 is still found afterwards, which shows the text with DELETE did not empty PURMA.
    EXPECT_TRUE(kv::VarToBool(Lookup("CheckValue", "PURMA", "01", Texts({"S001"})).value));
}

TEST_F(LookupTest, QueryDataAnswersEveryRowAndCheckValueTheFirst) {
    // A definition added to the database is used like the built-in ones.
    Db().Prepare("INSERT INTO KRVLK (LK001, LK002, LK003, LK004) VALUES ('CMSMC', '90', 'V', "
                 "'SELECT MC001, MC002 FROM CMSMC WHERE MC003 = ?1 ORDER BY MC001')")
        .Run();
    Answer all = Lookup("QueryData", "CMSMC", "90", Variant(Cp("F01")));
    ASSERT_TRUE(kv::VarToBool(all.value));
    const Variant& rows = all.Out(4);
    // A high bound of 2 means three rows for MC003 = F01. ORDER BY MC001 puts W03 last.
    ASSERT_EQ(kv::VarArrayHighBound(rows, 1), 2);
    EXPECT_EQ(kv::VarToStr(rows[2][0]), "W03");
    EXPECT_EQ(kv::VarToStr(rows[2][1]), Cp("不良品仓"));

    // The same stored definition answers only the first row through CheckValue. The second, empty
    // parameter has no placeholder to fill and does not stop the match.
    Answer first = Lookup("CheckValue", "CMSMC", "90", Texts({"F01", ""}));
    EXPECT_EQ(kv::VarToStr(first.Out(4)[0]), "W01");

    // A parameter left out reads as an empty text: nothing is found.
    EXPECT_FALSE(kv::VarToBool(Lookup("QueryData", "CMSMC", "90", Variant()).value));
}

TEST_F(LookupTest, WithoutADefinitionOrARowTheAnswerIsFalse) {
    Answer a = Lookup("CheckValue", "NOPE", "01", Texts({"S001"}));
    EXPECT_FALSE(kv::VarToBool(a.value));
    // With no definition at all, out 4 stays an empty variant.
    EXPECT_TRUE(kv::VarIsEmpty(a.Out(4)));
    a = Lookup("QueryData", "PURMA", "01", Texts({"S999"}));
    EXPECT_FALSE(kv::VarToBool(a.value));
    // A definition that finds no rows gives an empty array instead, with a high bound of -1.
    // Callers can tell the two cases apart.
    EXPECT_EQ(kv::VarArrayHighBound(a.Out(4), 1), -1);
}

TEST_F(LookupTest, ADefinitionThatWritesIsRefused) {
    Db().Prepare("INSERT INTO KRVLK (LK001, LK002, LK003, LK004) VALUES ('CMSMU', '99', 'V', "
                 "'DELETE FROM CMSMU')")
        .Run();
    // A definition whose SQL is not a read throws kv::Exception instead of answering.
    EXPECT_THROW(Lookup("CheckValue", "CMSMU", "99", Variant()), kv::Exception);
    // CMSMU still holds PCS and the built-in check 01 still answers, so the refused DELETE never
    // ran.
    EXPECT_TRUE(kv::VarToBool(Lookup("CheckValue", "CMSMU", "01", Texts({"PCS"})).value));
}

TEST_F(LookupTest, ParametersMayEndAtTheLargestBound) {
    const Answer a =
        Lookup("CheckValue", "ADMMB", "06", kvtest::AtTheTop(Texts({"VORX52", "DEMO"})));
    ASSERT_TRUE(kv::VarToBool(a.value));
    EXPECT_EQ(kv::VarToStr(a.Out(4)[0]), Cp("采购退货单"));
}

} // namespace
