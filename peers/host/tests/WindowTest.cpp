/*
 * Tests the host's window object while driven by a script instead of a screen. Each call (pick
 * rows, input a day, a phrase, characters, a calculation) is recorded as a request in
 * Context().Windows().Requests(), holding the table, number, text and candidates offered. With
 * nothing queued and no handler, each call returns its cancel value. A queued answer is used
 * before the handler, once per call, and a pick answer names candidate indexes that come back as
 * rows in the order given.
 */
#include "peers/host/tests/HostTestSupport.h"

using namespace kvpeer;
using namespace kvpeer::test;
using kv::Variant;

namespace {

using WindowTest = HostTest;

// The pick window's 19 arguments as the broker builds them.
Variant PickArgs(const char* table, const char* window, const Variant& values,
                 const char* text = "") {
    // All 19 slots are created. Only 0 to 8 and 18 are set here, so the rest stay unassigned.
    Variant args = kv::VarArrayCreate({0, 18});
    args.Item(0) = Variant(Cp(table));
    args.Item(1) = Variant(Cp(window));
    args.Item(2) = values;
    args.Item(3) = Variant(false);
    args.Item(4) = Variant(Cp(text));
    args.Item(5) = Variant("DEMO");
    args.Item(6) = Variant("DEMO");
    args.Item(7) = Variant(4711);
    args.Item(8) = Variant(1);
    args.Item(18) = Variant("CLERK");
    return args;
}

TEST_F(WindowTest, WithoutAScriptEveryWindowIsCancelled) {
    const Variant w = PickWindow();
    // Cancel values: F2GetData is empty, ShowInputDay is "", GetPhrase2 is -1 and leaves out
    // argument 3 at its input "old", ShowCharaters is empty, and GetCalcValue is "".
    EXPECT_TRUE(kv::VarIsEmpty(kv::OleCall(w, "F2GetData", {PickArgs("PURMA", "01", Variant())})));
    EXPECT_EQ(
        kv::VarToStr(kv::OleCall(w, "ShowInputDay", {kv::VarArrayOf({false, "20250415", "DEMO"})})),
        "");
    const Answer phrase =
        Call(w, "GetPhrase2", {Variant("CLERK"), Variant("DEMO"), Variant(4711), Variant("old")});
    EXPECT_EQ(kv::VarToInt(phrase.value), -1);
    EXPECT_EQ(kv::VarToStr(phrase.Out(3)), "old");
    EXPECT_TRUE(kv::VarIsEmpty(kv::OleCall(
        w, "ShowCharaters",
        {Variant("CLERK"), Variant("DEMO"), Variant(2), Variant(false), Variant("0")})));
    EXPECT_EQ(kv::VarToStr(kv::OleCall(w, "GetCalcValue", {Variant("12"), Variant(4711)})), "");
    // Five calls give five requests, so a cancelled call is recorded too.
    EXPECT_EQ(Context().Windows().Requests().size(), 5u);
}

TEST_F(WindowTest, ThePickWindowOffersTheDefinitionsRowsAndAnswersTheChosenOnes) {
    // Indexes 1 then 0 of the candidates S001..S005, so the rows come back as S002 then S001.
    Context().Windows().Queue(HostWindow::Pick, WindowAnswer::Rows({1, 0}));
    const Variant rows =
        kv::OleCall(PickWindow(), "F2GetData", {PickArgs("PURMA", "01", Variant(""), "S0")});
    ASSERT_EQ(kv::VarArrayHighBound(rows, 1), 1);
    EXPECT_EQ(kv::VarToStr(rows[0][0]), "S002");
    EXPECT_EQ(kv::VarToStr(rows[1][0]), "S001");
    EXPECT_EQ(kv::VarToStr(rows[1][1]), Cp("华南电子"));

    const WindowRequest& seen = Context().Windows().Requests().back();
    EXPECT_EQ(seen.table, "PURMA");
    EXPECT_EQ(seen.number, "01");
    EXPECT_EQ(seen.text, "S0");
    // High bound 4: all five suppliers were offered, even though the answer chose two.
    EXPECT_EQ(kv::VarArrayHighBound(seen.candidates, 1), 4);
}

TEST_F(WindowTest, PickWindowFiltersAreBound) {
    Context().Windows().Queue(HostWindow::Pick, WindowAnswer::Rows({0}));
    // The four values in slot 2 are bound to the CMSMQ 70 query, which narrows the candidates to
    // 3501 and 3502.
    kv::OleCall(PickWindow(), "F2GetData",
                {PickArgs("CMSMQ", "70", Texts({"35", "29", "2", "CLERK"}))});
    const Variant& candidates = Context().Windows().Requests().back().candidates;
    ASSERT_EQ(kv::VarArrayHighBound(candidates, 1), 1);
    EXPECT_EQ(kv::VarToStr(candidates[0][0]), "3501");
    EXPECT_EQ(kv::VarToStr(candidates[1][0]), "3502");

    // Index 7 is past the two candidates, so F2GetData raises EOleError.
    Context().Windows().Queue(HostWindow::Pick, WindowAnswer::Rows({7}));
    EXPECT_THROW(kv::OleCall(PickWindow(), "F2GetData",
                             {PickArgs("CMSMQ", "70", Texts({"35", "29", "2", "CLERK"}))}),
                 kv::EOleError);
}

TEST_F(WindowTest, QueuedAnswersComeBeforeTheHandler) {
    WindowScript& script = Context().Windows();
    // The handler answers any window that has no queued answer: InputDay gets 20250420, and every
    // other window gets the reason text.
    script.SetHandler([](const WindowRequest& request) {
        return request.window == HostWindow::InputDay
                   ? WindowAnswer::Value(Variant("20250420"))
                   : WindowAnswer::Value(Variant(Cp("退货原因")));
    });
    script.Queue(HostWindow::InputDay, WindowAnswer::Value(Variant("20250101")));
    const Variant day = kv::VarArrayOf({false, "20250415", "DEMO"});
    // The queued 20250101 is used by the first call only. The second call falls through to the
    // handler.
    EXPECT_EQ(kv::VarToStr(kv::OleCall(PickWindow(), "ShowInputDay", {day})), "20250101");
    EXPECT_EQ(kv::VarToStr(kv::OleCall(PickWindow(), "ShowInputDay", {day})), "20250420");

    const Answer phrase = Call(PickWindow(), "GetPhrase2",
                               {Variant("CLERK"), Variant("DEMO"), Variant(4711), Variant("")});
    // A phrase that was answered gives 0, with the text in out argument 3.
    EXPECT_EQ(kv::VarToInt(phrase.value), 0);
    EXPECT_EQ(kv::VarToStr(phrase.Out(3)), Cp("退货原因"));

    script.Queue(HostWindow::Characters, WindowAnswer::Value(Variant("3501-20250415001")));
    const Variant chars =
        kv::OleCall(PickWindow(), "ShowCharaters",
                    {Variant(""), Variant(""), Variant(2), Variant(false), Variant("0")});
    // ShowCharaters answers an array whose element 0 is the queued value.
    EXPECT_EQ(kv::VarToStr(chars[0]), "3501-20250415001");
}

} // namespace
