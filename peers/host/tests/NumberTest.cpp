/*
 * Tests the document numbers answered by the validator's QueryMaxSeq and the date reading of
 * ReadDocumentDate. Next sends the call the way the broker does, and the number comes back at out
 * position 6. Numbers already handed out count like stored ones, so repeated calls in one test
 * keep rising. The concurrent test gives two HostManager instances their own threads on one
 * database file and requires every number to be distinct. ReadDocumentDate is tested directly on
 * each date format type and on invalid text.
 */
#include "peers/host/tests/HostTestSupport.h"

#include "peers/host/DocumentNumbers.h"

#include <set>
#include <thread>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::Variant;

namespace {

class NumberTest : public HostTest {
protected:
    // QueryMaxSeq as the broker calls it: the key values of the fields before the
    // number field, then one empty element.
    static Answer Next(const Variant& validator, const char* type, const char* date,
                       const char* keyFields = "TI001,TI002") {
        // The arguments are: table PURTI, the key field list, the key values, the document date,
        // the program, the company, and an empty slot at position 6 for the number.
        return Call(validator, "QueryMaxSeq",
                    {Variant("PURTI"), Variant(keyFields), Texts({type, ""}), Variant(date),
                     Variant("VORX52"), Variant("DEMO"), Variant()});
    }
    kv::AnsiString NextText(const char* type, const char* date) {
        const Answer a = Next(Validator(), type, date);
        EXPECT_TRUE(kv::VarToBool(a.value));
        // A failed answer is reported by EXPECT_TRUE, and the empty text is still returned so the
        // comparison also fails.
        return kv::VarToStr(a.Out(6));
    }
};

TEST_F(NumberTest, NumbersFollowTheStoredOnesAndTheOnesHandedOut) {
    // 3501-20250415001 is stored in the demo data.
    EXPECT_EQ(NextText("3501", "20250415"), "20250415002");
    EXPECT_EQ(NextText("3501", "20250415"), "20250415003");
    // A new date restarts the sequence at 001, while the earlier date keeps its own count.
    EXPECT_EQ(NextText("3501", "20250416"), "20250416001");
    // A trailing comma after the last key field changes nothing.
    const Answer a = Next(Validator(), "3501", "20250415", "TI001,TI002,");
    // The trailing comma does not break the call. The count continues from the two numbers handed
    // out before, giving 004.
    EXPECT_EQ(kv::VarToStr(a.Out(6)), "20250415004");
}

TEST_F(NumberTest, TheDocumentTypeChoosesTheNumbering) {
    // The new type 3503 carries its own settings, and the number it gets has a different shape
    // from the date-based numbers of 3501.
    Db().Prepare("INSERT INTO CMSMQ (MQ001, MQ002, MQ003, MQ004) VALUES ('3503', 'M', '35', '2')")
        .Run();
    EXPECT_EQ(NextText("3503", "20250415"), "25040000001");
    // 3502 is numbered by hand.
    const Answer manual = Next(Validator(), "3502", "20250415");
    // For 3502 the answer is false and the number is empty text, so the caller numbers the
    // document by hand.
    EXPECT_FALSE(kv::VarToBool(manual.value));
    EXPECT_EQ(kv::VarToStr(manual.Out(6)), "");
}

TEST_F(NumberTest, TheDateIsReadInTheCompanysDateFormat) {
    // NY003 = 5 switches the company's date format. The seven-digit text below is then read as the
    // same day the 3501 tests use, matching type 5 in the DocumentDate test.
    Db().Prepare("UPDATE ADMNY SET NY003 = '5' WHERE NY001 = 'DEMO' AND NY002 = 'SYS001'").Run();
    EXPECT_EQ(NextText("3501", "1140415"), "20250415002");
}

TEST_F(NumberTest, UnknownNamesAndBadDatesGiveNoNumber) {
    const auto returns = [this] {
        // Counts PURTI rows before and after, to show that none of the refused requests wrote
        // anything.
        Statement stored = Db().Prepare("SELECT COUNT(*) FROM PURTI");
        stored.Step();
        return stored.Int64(0);
    };
    const std::int64_t before = returns();
    // An unknown field, a list carrying a statement, and an empty list are all refused.
    const char* fields[] = {"TI001,NOPE", "TI001,TI002) ; DROP TABLE PURTI; --", ""};
    for (const char* list : fields)
        EXPECT_FALSE(kv::VarToBool(Next(Validator(), "3501", "20250415", list).value)) << list;
    // A day that does not exist in its month gives no number.
    EXPECT_FALSE(kv::VarToBool(Next(Validator(), "3501", "20250230").value));
    // A table name with an extra word is refused like an unknown field.
    EXPECT_FALSE(
        kv::VarToBool(Call(Validator(), "QueryMaxSeq",
                           {Variant("PURTI x"), Variant("TI001,TI002"), Texts({"3501", ""}),
                            Variant("20250415"), Variant("VORX52"), Variant("DEMO"), Variant()})
                          .value));
    EXPECT_EQ(returns(), before);
}

TEST_F(NumberTest, TwoWorkstationsAskingAtOnceGetDifferentNumbers) {
    Db(); // the file exists before the workstations open it
    constexpr int PerStation = 25;
    std::vector<kv::AnsiString> numbers[2];
    auto station = [&](int index) {
        // Each thread builds its own HostManager from the same options, so the two share only the
        // database file.
        auto host = std::make_shared<HostManager>(Options());
        const Variant validator = kv::OleGet(Variant(host), "Com_Validator");
        for (int i = 0; i < PerStation; ++i) {
            const Answer a = Next(validator, "3501", "20250501");
            // Only successful answers are kept. The count check below then also requires that no
            // call failed.
            if (kv::VarToBool(a.value))
                numbers[index].push_back(kv::VarToStr(a.Out(6)));
        }
    };
    std::thread first(station, 0), second(station, 1);
    first.join();
    second.join();
    std::set<kv::AnsiString> distinct(numbers[0].begin(), numbers[0].end());
    distinct.insert(numbers[1].begin(), numbers[1].end());
    EXPECT_EQ(numbers[0].size() + numbers[1].size(), 2u * PerStation);
    // Fifty distinct numbers running from 001 to 050 means none is repeated and none is skipped.
    EXPECT_EQ(distinct.size(), 2u * PerStation);
    EXPECT_EQ(*distinct.begin(), "20250501001");
    EXPECT_EQ(*distinct.rbegin(), "20250501050");
}

TEST(DocumentDate, ReadsEveryDateFormat) {
    struct Case {
        int type;
        const char* text;
        int year, month, day;
    };
    const Case valid[] = {
        {1, "20250415", 2025, 4, 15}, {0, "2025/04/15", 2025, 4, 15}, {2, "04152025", 2025, 4, 15},
        {3, "15042025", 2025, 4, 15}, {4, "990415", 2010, 4, 15},     {5, "1140415", 2025, 4, 15},
    };
    for (const Case& c : valid) {
        int y = 0, m = 0, d = 0;
        ASSERT_TRUE(ReadDocumentDate(c.text, c.type, y, m, d)) << c.text;
        // Packing the year, month and day into one integer compares all three at once. The day
        // stays below 100 and the month term below 10000, so the parts cannot overlap.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day) << c.text;
    }
    int y = 0, m = 0, d = 0;
    // The invalid inputs are an impossible day, a seven-digit text, an empty text and letters, all
    // read as type 1.
    for (const char* bad : {"20250230", "2025041", "", "abcdefgh"})
        EXPECT_FALSE(ReadDocumentDate(bad, 1, y, m, d)) << bad;
}

} // namespace
