/*
 * Tests the rights rules. RightsFromPowerData turns a comma-separated POWER_DATA text into a bit
 * set, and OwnerClassOf places a record's creator and group relative to the user and the user's
 * groups. ApplyRightsFlags and ScrollRights turn those bits into operation flags. ScrollRights
 * reads the current record's CREATOR and USR_GROUP only when element 2 is Y. BitsIn, Range and
 * Join build the expected bit lists.
 */
#include "framework/KnlRights.h"
#include "platform/data/DBClient.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace kv;

using namespace vorx;

namespace {

// The bits of a rights set that lie in [from, to].
std::vector<int> BitsIn(const TRights& r, int from = 0, int to = 63) {
    std::vector<int> bits;
    // Inclusive at both ends.
    for (int b = from; b <= to; ++b)
        if (r.test(static_cast<std::size_t>(b)))
            bits.push_back(b);
    return bits;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int b = from; b <= to; ++b)
        v.push_back(b);
    return v;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST(PowerData, GrantsTheBitsOfItsElementsAndPositions) {
    const struct {
        const char* power;
        std::vector<int> bits; // bits 15 and above
    } cases[] = {
        // Element 3 of twelve flags, elements 4 and 5 missing.
        {"X,N,N,NYYYYYYYYYYY", Join({{32, 33}, Range(36, 45)})},
        // A lower-case y as a whole element counts; inside element 3 it does not.
        {"X,N,y,NYNNNN", {31, 37, 38}},
        {"X,y,N,NyyyyyyyyyyY", {30, 37, 45}},
        // R at positions 7 and 8: shown read-only instead of shown.
        {"X,N,N,NNNNNNRR", {34, 35, 37}},
        {"X,N,N,NNNNNNRY", {33, 34, 37}},
        // Elements 4 and 5: positions 1 to 7 from bits 46 and 53.
        {"X,N,Y,N,YYYYYYY,NYNNNNY", Join({{31, 37}, Range(46, 52), {54, 59}})},
        // Short elements and too few elements grant only what is there.
        {"X,N,N,NYY", {37, 38, 39}},
        {"X", {37}},
        {",,,,,,", {37}},
        // Anything but a single Y or y as element 1 or 2 grants nothing.
        {"X,YY,Yes", {37}},
    };
    for (const auto& c : cases) {
        const TRights r = RightsFromPowerData(c.power);
        // Every non-empty text sets bits 0 to 14.
        EXPECT_EQ(BitsIn(r, 0, 14), Range(0, 14)) << c.power;
        EXPECT_EQ(BitsIn(r, 15), c.bits) << c.power;
    }
}

TEST(PowerData, EmptyRefusesEveryPageAndCommand) {
    // An empty text sets only bits 15 to 29 and equals NoRights().
    EXPECT_EQ(BitsIn(RightsFromPowerData("")), Range(15, 29));
    EXPECT_EQ(RightsFromPowerData(""), NoRights());
}

TEST(OwnerClass, ComesFromTheCreatorAndTheQuotedGroups) {
    const struct {
        const char* creator;
        const char* group;
        const char* groupList;
        TOwnerClass owner;
    } cases[] = {
        {"U1", "G2", "'G1','G2'", TOwnerClass::Own},   {"", "G9", "", TOwnerClass::Own},
        {"U2", "G2", "'G1','G2'", TOwnerClass::Group}, {"U2", "G1", "\"G1\"", TOwnerClass::Group},
        {"U2", "G1", "G1,G2", TOwnerClass::Others},    {"U2", "g1", "'G1'", TOwnerClass::Others},
        {"U2", "G", "'G1'", TOwnerClass::Others},      {"u1", "G1", "", TOwnerClass::Others},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OwnerClassOf(c.creator, c.group, "U1", c.groupList), c.owner)
            << c.creator << " " << c.group << " " << c.groupList;
}

TEST(OperationRights, OutsideOwnerModeFollowTheOwnBits) {
    TOperationRights f;
    // Element 2 is N, so the flags come straight from the bits and no record is involved.
    ApplyRightsFlags(RightsFromPowerData("X,N,N,NYNYNYNNYNNY"), f);
    EXPECT_EQ(f, (TOperationRights{.Add = true,
                                   .Query = true,
                                   .Modify = true,
                                   .Delete = false,
                                   .Confirm = true,
                                   .Unconfirm = false,
                                   .Print = true,
                                   .Void = true}));
    ApplyRightsFlags(NoRights(), f);
    // ApplyRightsFlags sets every flag, so a second call with no rights clears what the first one
    // granted.
    EXPECT_EQ(f, TOperationRights{});
}

class OwnerRows : public ::testing::Test {
protected:
    void SetUp() override {
        header->FieldDefs()->Add("CREATOR", ftString, 10);
        header->FieldDefs()->Add("USR_GROUP", ftString, 10);
        // The dataset holds only the two columns that ScrollRights reads.
        header->CreateDataSet();
    }
    void Record(const char* creator, const char* group) {
        header->Append();
        header->FieldByName("CREATOR")->SetAsString(creator);
        header->FieldByName("USR_GROUP")->SetAsString(group);
        header->Post();
    }
    Owned<TClientDataSet> header = New<TClientDataSet>(nullptr);
};

TEST_F(OwnerRows, InOwnerModeTheRecordsOwnerClassSetsTheSixCommands) {
    // Own: modify, delete, print; group: modify and print; others: print only.
    const TRights r = RightsFromPowerData("X,N,Y,NYYNNYNNY,NYNNNYN,NNNNNYN");
    const struct {
        const char* creator;
        const char* group;
        bool modify, del, print;
    } cases[] = {
        {"U1", "G9", true, true, true},
        {"", "G9", true, true, true},
        {"U2", "G2", true, false, true},
        {"U3", "G9", false, false, true},
    };
    for (const auto& c : cases) {
        // Each case appends and posts a record, which becomes the current record that ScrollRights
        // reads.
        Record(c.creator, c.group);
        TOperationRights f;
        // For user U1 with groups G1 and G2: U1 and an empty creator are Own, a G2 record is
        // Group, and anything else is Others.
        ScrollRights(r, *header, "U1", "'G1','G2'", f);
        EXPECT_TRUE(f.Add && f.Query) << c.creator;
        EXPECT_EQ(f.Modify, c.modify) << c.creator;
        EXPECT_EQ(f.Delete, c.del) << c.creator;
        EXPECT_EQ(f.Print, c.print) << c.creator;
        // Confirm, Unconfirm and Void stay false in every owner class for this text.
        EXPECT_FALSE(f.Confirm || f.Unconfirm || f.Void) << c.creator;
    }
}

TEST_F(OwnerRows, OutsideOwnerModeTheRecordIsNotRead) {
    Owned<TClientDataSet> bare = New<TClientDataSet>(nullptr);
    bare->FieldDefs()->Add("K", ftString, 4);
    bare->CreateDataSet();
    TOperationRights f;
    ScrollRights(RightsFromPowerData("X,N,N,NY"), *bare, "U1", "", f);
    EXPECT_TRUE(f.Modify);
    // With owner mode on, the missing CREATOR field makes the call throw, which shows the record
    // is read only in owner mode.
    EXPECT_THROW(ScrollRights(RightsFromPowerData("X,N,Y,NY"), *bare, "U1", "", f), Exception);
}

} // namespace
