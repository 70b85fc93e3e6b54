// The members of the application server besides its providers: connecting,
// settings, server values, user settings, base-data limits and saved plans.
#include "peers/appserver/tests/AppServerFixture.h"
#include "platform/rtl/DateUtils.h"

#include <gmock/gmock.h>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::OleCall;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Splits text into the pieces ended by CRLF, in order. Text after the last CRLF is not returned,
// so "A=1\r\nB=2" yields only "A=1", and text with no CRLF yields an empty list.
std::vector<std::string> Lines(const AnsiString& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each search resumes two characters past the previous separator, so both the CR and the LF
    // are skipped.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Converts the UTF-8 text to a wide string, so the server receives an OLE string rather than a
// narrow one.
Variant Wide(std::string_view utf8) {
    return Variant(kv::MultiByteToWideChar(65001, utf8));
}

// A plan-call array of wide texts.
Variant Plan(std::initializer_list<std::string_view> texts) {
    // The texts are gathered first because the variant array needs its bounds when it is created.
    std::vector<Variant> items;
    for (std::string_view t : texts)
        items.push_back(Wide(t));
    // Bounds run from zero to n-1, so three texts give an array with bounds 0..2.
    Variant a = kv::VarArrayCreate({0, static_cast<int>(items.size()) - 1});
    for (std::size_t i = 0; i < items.size(); ++i)
        a.Item(static_cast<int>(i)) = items[i];
    return a;
}

// An empty subclass gives these tests their own suite name, which the instantiation at the end
// runs for both transports.
class AppServerMembers : public AppServerTest {};

} // namespace

TEST_P(AppServerMembers, ConnectAnswersByUserCompanyAndDatabase) {
    // This user has a row, with MA006 set to 'N', yet is expected to be refused as unknown, just
    // like a name with no row.
    Db().ExecuteScript("INSERT INTO KRVMA (MA001, MA006) VALUES ('GONE', 'N')");
    struct Case {
        const char* user;
        const char* company;
        const char* database;
        int code;
    };
    // The lowercase database name is accepted, so database names are matched regardless of case.
    const Case cases[] = {
        {"CLERK", "DEMO", "DEMO", crAccepted},       {"CLERK", "DEMO", "demo", crAccepted},
        {"NOBODY", "DEMO", "DEMO", crUnknownUser},   {"GONE", "DEMO", "DEMO", crUnknownUser},
        {"CLERK", "ACME", "DEMO", crUnknownCompany}, {"CLERK", "DEMO", "OTHER", crUnknownDatabase},
    };
    for (const Case& c : cases) {
        // A fresh server for each case keeps one attempt from affecting the next.
        Variant server = NewServer();
        EXPECT_EQ(
            kv::VarToInt(OleCall(server, "Connect", {ConnectArgs(c.user, c.company, c.database)})),
            c.code)
            << c.user << "/" << c.company << "/" << c.database;
    }
    // A single plain string, instead of the arguments ConnectArgs builds, is answered with
    // crBadArguments rather than a throw.
    EXPECT_EQ(kv::VarToInt(OleCall(NewServer(), "Connect", {Variant("CLERK")})), crBadArguments);
}

TEST_P(AppServerMembers, RefusedConnectionServesNothing) {
    Variant server = NewServer();
    // ASSERT ends the test if the connection is accepted, because the checks below only mean
    // something after a refusal.
    ASSERT_NE(kv::VarToInt(OleCall(server, "Connect", {ConnectArgs("NOBODY")})), crAccepted);
    // After a refusal SvrData answers with an empty string, while the provider fetch and GetFormat
    // throw.
    EXPECT_EQ(kv::VarToStr(OleCall(server, "SvrData")), "");
    EXPECT_THROW(Fetch(server, HeaderProviderName), kv::Exception);
    EXPECT_THROW(OleCall(server, "GetFormat", {"DEMO", "VORX52"}), kv::Exception);
}

TEST_P(AppServerMembers, SvrDataHoldsProgramSettingsAndTheUsersRights) {
    const std::vector<std::string> clerk =
        Lines(kv::VarToStr(OleCall(Connected("CLERK"), "SvrData")));
    // IsSupersetOf accepts these lines in any order and ignores any further lines.
    EXPECT_THAT(clerk, ::testing::IsSupersetOf(std::vector<std::string>{
                           "M11_TABLE=PURTI", "M11_KEY=TI001,TI002", "D11_KEY=TJ001,TJ002,TJ003",
                           "F11_TABLE=PSMMB", "BaseLimited=N", "MAX_RECORD=100", "USER_GROUP=PUR",
                           "GROUP_LIST='PUR','WH'", "POWER_DATA=Y,N,Y,NYYYNYYYYNNN,NYNNNYN,NNNNNYN",
                           "EX_POWER="}));
    // The user's own row wins over the group's.
    const std::vector<std::string> ds = Lines(kv::VarToStr(OleCall(Connected("DS"), "SvrData")));
    EXPECT_THAT(ds, ::testing::IsSupersetOf(
                        std::vector<std::string>{"USER_GROUP=ADMIN", "GROUP_LIST='ADMIN'",
                                                 "POWER_DATA=Y,N,N,NYYYYYYYYYYY,NYYYYYY,NYYYYYY"}));
    // Every returned line must be a KEY=value pair. Text after the final CRLF is never checked,
    // because Lines drops it.
    for (const std::string& line : clerk)
        EXPECT_NE(line.find('='), std::string::npos) << line;
}

TEST_P(AppServerMembers, WhatIsAnswersDialectTodayAndNumber) {
    Variant server = Connected();
    // The override fixes the date the server sees while the object lives, so TODAY has a known
    // value.
    const kv::ClockOverride clock(kv::EncodeDate(2025, 4, 16));
    // SQLTYPE must come back as an integer variant, not as text holding a number.
    const Variant dialect = OleCall(server, "WhatIs", {"SQLTYPE"});
    EXPECT_EQ(kv::VarType(dialect), kv::varInteger);
    EXPECT_EQ(kv::VarToInt(dialect), 1);
    EXPECT_EQ(kv::VarToStr(OleCall(server, "WhatIs", {"TODAY"})), "20250416");
    // A connection that has not yet saved a numbered document reports an empty SEQNO.
    EXPECT_EQ(kv::VarToStr(OleCall(server, "WhatIs", {"SEQNO"})), "");
    // An unknown key yields an Empty variant, which differs from the empty string SEQNO gives.
    EXPECT_TRUE(kv::VarIsEmpty(OleCall(server, "WhatIs", {"NOSUCHKEY"})));
}

TEST_P(AppServerMembers, GetFormatPrefersTheUsersOwnSettings) {
    Variant server = Connected();
    // With no ADMNU row for this user, the company's format comes back, as an OLE string.
    const Variant company = OleCall(server, "GetFormat", {Wide("DEMO"), Wide("VORX52")});
    EXPECT_EQ(kv::VarType(company), kv::varOleStr);
    EXPECT_THAT(kv::VarToStr(company), HasSubstr("<MT_User CompanyID=\"DEMO\""));
    EXPECT_THAT(kv::VarToStr(company), HasSubstr(Cp("退货原因")));

    // Once a row exists for this user, company and program, GetFormat returns that row's NU004
    // text exactly. Narrow string arguments work as well as wide ones.
    Db().ExecuteScript("INSERT INTO ADMNU (NU001, NU002, NU003, NU004) "
                       "VALUES ('DEMO', 'CLERK', 'VORX52', '<MT_User Own=\"1\"/>')");
    EXPECT_EQ(kv::VarToStr(OleCall(server, "GetFormat", {"DEMO", "VORX52"})),
              "<MT_User Own=\"1\"/>");
    // An unknown company gives an empty string rather than an error.
    EXPECT_EQ(kv::VarToStr(OleCall(server, "GetFormat", {"ACME", "VORX52"})), "");
}

TEST_P(AppServerMembers, BaseLimitedRecsListsKeysPaddedToTheirSize) {
    // Without limits every row the client holds may be used.
    Variant open = Connected();
    // The answer is a two-element array: [0] is a count and [1] an array of keys. With limits off,
    // the count echoes the 5 passed in and the key array is empty, with high bound -1.
    const Variant all = OleCall(open, "GetBaseLimitedRecs", {"D11_", "1=1", 5});
    EXPECT_EQ(kv::VarToInt(all[0]), 5);
    EXPECT_EQ(kv::VarArrayHighBound(all[1], 1), -1);

    const int demoLines = Count("PURTJ");
    // Switches BaseLimited on for VORX52 and adds a header with a short number. A fresh connection
    // is made after the change.
    Db().ExecuteScript(
        "UPDATE ADMNS SET NS003 = 'Y' WHERE NS001 = 'VORX52' AND NS002 = 'BaseLimited';"
        "INSERT INTO PURTI (TI001, TI002) VALUES ('3502', 'X1');");
    Variant limited = Connected();
    const Variant lines =
        OleCall(limited, "GetBaseLimitedRecs", {"D11", "PURTJ.TJ002 = '20250415001'", 2});
    ASSERT_EQ(kv::VarToInt(lines[0]), 2);
    EXPECT_EQ(kv::VarToStr(lines[1][0]), "3501-20250415001-0001");
    EXPECT_EQ(kv::VarToStr(lines[1][1]), "3501-20250415001-0002");

    const Variant head = OleCall(limited, "GetBaseLimitedRecs", {"M11_", "PURTI.TI002 = 'X1'", 1});
    ASSERT_EQ(kv::VarToInt(head[0]), 1);
    // The short TI002 value X1 is padded with trailing spaces to the column's size. The
    // full-length numbers in the line keys carry no padding.
    EXPECT_EQ(kv::VarToStr(head[1][0]), "3502-X1         ");

    // A condition carrying a second statement must throw. The unchanged PURTJ count below shows
    // that the DELETE never ran.
    EXPECT_THROW(OleCall(limited, "GetBaseLimitedRecs", {"D11_", "1=1; DELETE FROM PURTJ", 2}),
                 kv::Exception);
    EXPECT_EQ(Count("PURTJ"), demoLines);
}

TEST_P(AppServerMembers, PlansAreServedAfterLoadTable) {
    Variant server = Connected();
    // Before LoadTable, the plan provider returns no rows but still describes its fields.
    const TDataPacket before = Fetch(server, PlanProviderName);
    EXPECT_TRUE(before.Rows.empty());
    EXPECT_GE(kv::FindFieldDesc(before.Fields, "VCONDITION"), 0);

    // LoadTable takes a two-text array of user and program.
    OleCall(server, "LoadTable", {Plan({"CLERK", "VORX52"})});
    const TDataPacket plans = Fetch(server, PlanProviderName);
    ASSERT_EQ(plans.Rows.size(), 1u);
    EXPECT_EQ(Text(plans.Fields, plans.Rows[0], "NCONDITION"), Cp("未审核退货单"));
    EXPECT_EQ(kv::VarToInt(Value(plans.Fields, plans.Rows[0], "ActivePage")), 1);
    // Plans are not written by applying updates.
    int errors = 0;
    // maxErrors -1 lets the apply finish and report its count. The deleted plan row fails, and
    // DOCUS keeps its row.
    Apply(server, Delta(plans.Fields, {Deleted(plans.Rows[0])}), -1, errors, PlanProviderName);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCUS"), "1");
}

TEST_P(AppServerMembers, PlansAreSavedReplacedRenamedAndDeleted) {
    Variant server = Connected();
    // Results are read as text: an empty string means success, and any other text is an error
    // message.
    auto call = [&](const char* member, std::initializer_list<Variant> args) {
        return kv::VarToStr(OleCall(server, member, args));
    };
    // The content is stored exactly as sent, control byte included, as the concatenation below
    // checks.
    const std::string content = std::string("100\x07") + "PURTI.TI004 = 'S001'";
    // The seven texts are name, user, date, program, content, active page and a replace flag of
    // "True" or "False".
    auto insert = [&](std::string_view name, std::string_view text, const char* replace) {
        return call("InsertConTable",
                    {Plan({name, "CLERK", "20250416", "VORX52", text, "2", replace})});
    };
    EXPECT_EQ(insert("供应商S001", content, "False"), "");
    // USR_GROUP is never passed in. It is stored as PUR, the group SvrData reports for CLERK.
    EXPECT_EQ(Scalar("SELECT VCONDITION || '|' || ActivePage || '|' || USR_GROUP FROM DOCUS "
                     "WHERE NCONDITION = '供应商S001'"),
              content + "|2|PUR");
    // Saving an existing name fails while the replace flag is False. With True, the content is
    // overwritten.
    EXPECT_THAT(insert("供应商S001", "other", "False"), Not(IsEmpty()));
    EXPECT_EQ(insert("供应商S001", "other", "True"), "");
    EXPECT_EQ(Scalar("SELECT VCONDITION FROM DOCUS WHERE NCONDITION = '供应商S001'"), "other");

    // ChangeConName takes the old and the new plan as two arrays of name, user and program.
    EXPECT_EQ(call("ChangeConName",
                   {Plan({"供应商S001", "CLERK", "VORX52"}), Plan({"华南", "CLERK", "VORX52"})}),
              "");
    // Renaming onto a name that already has a plan fails, as does renaming a plan that does not
    // exist.
    EXPECT_THAT(call("ChangeConName", {Plan({"华南", "CLERK", "VORX52"}),
                                       Plan({"未审核退货单", "CLERK", "VORX52"})}),
                Not(IsEmpty()));
    EXPECT_THAT(call("ChangeConName",
                     {Plan({"无此方案", "CLERK", "VORX52"}), Plan({"新", "CLERK", "VORX52"})}),
                Not(IsEmpty()));
    EXPECT_EQ(call("DeleteConTable", {Plan({"华南", "CLERK", "VORX52"})}), "");
    EXPECT_THAT(call("DeleteConTable", {Plan({"华南", "CLERK", "VORX52"})}), Not(IsEmpty()));
    // Only the demo's plan remains after the rename and the delete.
    EXPECT_EQ(Scalar("SELECT group_concat(NCONDITION) FROM DOCUS"), "未审核退货单");
}

TEST_P(AppServerMembers, PlansRefuseBadNamesAndOtherUsers) {
    Variant server = Connected();
    auto insert = [&](std::string_view name, std::string_view user) {
        return kv::VarToStr(OleCall(server, "InsertConTable",
                                    {Plan({name, user, "20250416", "VORX52", "x", "0", "False"})}));
    };
    // Ten characters are accepted; eleven exceed the limit.
    EXPECT_EQ(insert("一二三四五六七八九十", "CLERK"), ""); // 20 bytes
    EXPECT_THAT(insert("一二三四五六七八九十一", "CLERK"), Not(IsEmpty()));
    EXPECT_THAT(insert("  ", "CLERK"), Not(IsEmpty()));
    // CLERK's connection cannot save, load or delete another user's plan. LoadTable refuses by
    // throwing, while the others return error text.
    EXPECT_THAT(insert("别人的", "DS"), Not(IsEmpty()));
    EXPECT_THROW(OleCall(server, "LoadTable", {Plan({"DS", "VORX52"})}), kv::Exception);
    EXPECT_THAT(
        kv::VarToStr(OleCall(server, "DeleteConTable", {Plan({"未审核退货单", "DS", "VORX52"})})),
        Not(IsEmpty()));
    // Two rows remain: the demo's plan and the ten-character plan, so no refused call wrote
    // anything.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCUS"), "2");
}

TEST_P(AppServerMembers, LookupDataServerConnectsLikeTheApplicationServer) {
    // The lookup server is created from its own ProgID yet answers Connect with the same codes.
    Variant lookup = NewServer(LookupServerProgId);
    EXPECT_EQ(kv::VarToInt(OleCall(lookup, "Connect", {ConnectArgs("CLERK")})), crAccepted);
    EXPECT_EQ(kv::VarToInt(OleCall(NewServer(LookupServerProgId), "Connect",
                                   {ConnectArgs("CLERK", "ACME")})),
              crUnknownCompany);
}

// Each test runs twice, once in process and once over a socket, with TransportName naming each
// instance.
INSTANTIATE_TEST_SUITE_P(Transports, AppServerMembers,
                         ::testing::Values(Transport::InProcess, Transport::Socket), TransportName);
