/*
 * Tests the AppServer call wrappers against a FakeServer that records each call's arguments and
 * answers, or fails, by method name. Connect packs its six arguments into one zero-based variant
 * array of wide strings and hands back the server's code unchanged. The other wrappers pass their
 * arguments in order, one array argument for LoadTable. Server failures reach the caller as
 * EOleError.
 */
#include "framework/AppServer.h"

#include "testing/FakeServer.h"

#include <gmock/gmock.h>

using namespace kv;

using namespace vorx;
using vorxtest::AsVariant;
using vorxtest::FakeServer;

namespace {

TEST(AppServerCalls, ConnectSendsSixWideStringsAndAnswersTheCode) {
    auto server = FakeServer::Create();
    // The answer holds for every later Connect until replaced.
    server->Answer("Connect", 0);
    TConnectArgs a{"VORX52", "U1", "C1", "DEMO", true, false};
    EXPECT_EQ(AppServerConnect(AsVariant(server), a), 0);

    const Variant& sent = server->Last("Connect").args.at(0);
    ASSERT_TRUE(VarIsArray(sent));
    EXPECT_EQ(VarArrayLowBound(sent, 1), 0);
    // Bounds 0..5 mean exactly six elements.
    ASSERT_EQ(VarArrayHighBound(sent, 1), 5);
    const char* expected[] = {"VORX52", "U1", "C1", "DEMO", "True", "False"};
    for (int i = 0; i <= 5; ++i) {
        // Every element is varOleStr, the two booleans included, which go as the texts "True" and
        // "False".
        EXPECT_EQ(VarType(sent[i]), varOleStr) << i;
        EXPECT_EQ(VarToStr(sent[i]), expected[i]) << i;
    }

    // A non-zero answer is passed back as is, so the return value is the server's code and not a
    // fixed success.
    server->Answer("Connect", 3);
    EXPECT_EQ(AppServerConnect(AsVariant(server), a), 3);
}

TEST(AppServerCalls, MembersReceiveTheirArgumentsInOrder) {
    auto server = FakeServer::Create();
    server->Answer("WhatIs", "1").Answer("GetRecCount", 17).Answer("GetFormat", "<x/>");
    Variant s = AsVariant(server);

    // SqlType goes through WhatIs with the key "SQLTYPE" and turns the string answer "1" into the
    // integer 1.
    EXPECT_EQ(AppServerSqlType(s), 1);
    EXPECT_EQ(VarToStr(server->Last("WhatIs").args.at(0)), "SQLTYPE");
    EXPECT_EQ(AppServerGetRecCount(s), 17);
    EXPECT_EQ(AppServerGetFormat(s, "C1", "VORX52"), "<x/>");
    EXPECT_THAT(server->Last("GetFormat").args,
                ::testing::ElementsAre(Variant("C1"), Variant("VORX52")));

    // LoadTable packs its two strings into one array argument, unlike GetFormat, which sends two
    // separate arguments.
    AppServerLoadTable(s, "U1", "VORX52");
    const Variant& plan = server->Last("LoadTable").args.at(0);
    ASSERT_TRUE(VarIsArray(plan));
    EXPECT_EQ(VarToStr(plan[0]), "U1");
    EXPECT_EQ(VarToStr(plan[1]), "VORX52");

    // GetBaseLimitedRecs sends its three arguments separately, the count as an integer.
    AppServerGetBaseLimitedRecs(s, "D11_", "K='1'", 5);
    EXPECT_THAT(server->Last("GetBaseLimitedRecs").args,
                ::testing::ElementsAre(Variant("D11_"), Variant("K='1'"), Variant(5)));
}

TEST(AppServerCalls, ServerErrorsReachTheCaller) {
    auto server = FakeServer::Create();
    server->Fail("SvrData", "link down");
    EXPECT_THROW(AppServerSvrData(AsVariant(server)), EOleError);
    // A variant holding 5 is no server object, and WhatIs on it raises EOleError too.
    EXPECT_THROW(AppServerWhatIs(Variant(5), "TODAY"), EOleError);
}

} // namespace
