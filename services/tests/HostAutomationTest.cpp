/*
 * Tests the free functions that call the host's automation objects, namely the manager, validator,
 * pick window and counter, against a ScriptedHost that records each call and answers with scripted
 * values. The tests check the order of arguments sent to the host, results returned through out
 * arguments, and EOleError when a host member fails or a target is not an object.
 */
#include "services/HostAutomation.h"

#include "platform/rtl/Exceptions.h"

#include "testing/ScriptedHost.h"

#include <gmock/gmock.h>

using namespace kv;

using namespace vorx;
using kvtest::ScriptedHost;
using ::testing::ElementsAre;

namespace {

TEST(HostAutomation, ManagerCallsPassTheirArgumentsInTheHostsOrder) {
    ScriptedHost host;
    host.SetDependencyVersion(8000).SetProductID(7).SetMessage("E", "000038", "too few");
    // The handler fills argument 4 and returns 2; HostExecWork must pass both back, through out
    // and as its result.
    host.OnExecWork([](kv::AutoArgs a) {
        a[4] = Variant("started");
        return 2;
    });
    const Variant m = host.Manager();

    EXPECT_EQ(HostDependencyVersion(m), 8000);
    EXPECT_EQ(HostProductID(m), 7);
    EXPECT_EQ(HostGetMessage(m, "E", "000038"), "too few");
    EXPECT_THAT(host.LastCall("GetMessage").args, ElementsAre(Variant("E"), Variant("000038")));

    HostCallHelp(m, "VORX52", "Help01");
    // CallHelp receives one array built from both arguments, whose first element comes out as VOR
    // from VORX52.
    const Variant& help = host.LastCall("CallHelp").args.at(0);
    ASSERT_TRUE(VarIsArray(help));
    EXPECT_EQ(VarToStr(help[0]), "VOR");
    EXPECT_EQ(VarToStr(help[1]), "Help01");

    Variant out;
    const Variant programArgs = VarArrayOf({"U1", "C1", "PURI09", 0});
    EXPECT_EQ(HostExecWork(m, programArgs, "P", VarArrayOf({0, 4, Variant()}), ExecWorkWait, out),
              2);
    EXPECT_EQ(VarToStr(out), "started");
    const auto& exec = host.LastCall("ExecWork").args;
    ASSERT_EQ(exec.size(), 5u);
    EXPECT_EQ(exec[0], programArgs);
    EXPECT_EQ(exec[1], Variant("P"));
    // ExecWorkWait reaches the host as 2 in argument 3.
    EXPECT_EQ(exec[3], Variant(2));

    EXPECT_TRUE(IsDispatchObject(HostValidator(m)));
    EXPECT_TRUE(IsDispatchObject(HostF2Window(m)));
    EXPECT_TRUE(IsDispatchObject(HostCounter(m)));
}

TEST(HostAutomation, ValidatorAnswersComeBackThroughTheOutArgument) {
    ScriptedHost host;
    const Variant row = VarArrayOf({"Title", "PRINT01"});
    host.OnCheckValue("ADMMB", "06", VarArrayOf({"VORX52", "DEMO"}), row);
    host.OnQueryMaxSeq("PURTI", "0005");
    const Variant v = host.Validator();

    // The product ID and base limit are stored on the validator object itself.
    ValidatorSetContext(v, 3, "L1");
    EXPECT_EQ(host.ValidatorProductID(), Variant(3));
    EXPECT_EQ(host.ValidatorBaseLimited(), Variant("L1"));

    Variant result;
    EXPECT_TRUE(
        ValidatorCheckValue(v, "ADMMB", "06", "DEMO", VarArrayOf({"VORX52", "DEMO"}), result));
    EXPECT_EQ(result, row);
    EXPECT_EQ(VarToStr(host.LastCall("CheckValue").args.at(2)), "DEMO");
    Variant none;
    // No answer is scripted for this query, so the call returns false and leaves the out value
    // empty.
    EXPECT_FALSE(ValidatorQueryData(v, "ADMMB", "06", "DEMO", VarArrayOf({"X"}), none));
    EXPECT_TRUE(VarIsEmpty(none));

    AnsiString number;
    EXPECT_TRUE(ValidatorQueryMaxSeq(v, "PURTI", "TI001,", VarArrayOf({"A", ""}), "20240501",
                                     "VORX52", "DEMO", number));
    EXPECT_EQ(number, "0005");
    const auto& seq = host.LastCall("QueryMaxSeq").args;
    // All seven arguments arrive, in the host's order.
    ASSERT_EQ(seq.size(), 7u);
    EXPECT_EQ(seq[1], Variant("TI001,"));
    EXPECT_EQ(seq[4], Variant("VORX52"));
    EXPECT_EQ(seq[5], Variant("DEMO"));
}

TEST(HostAutomation, PickWindowAndCounterCalls) {
    ScriptedHost host;
    host.SetPhrase(1, "chosen phrase").SetInputDay("20240501");
    host.OnCounter("ExchangeRate", [](const Variant& params, const Variant& session) {
        return Variant(VarToStr(params[0]) + "/" + VarToStr(session[0]));
    });

    AnsiString text = "typed";
    EXPECT_EQ(PickGetPhrase2(host.F2Window(), "U1", "C1", 42, text), 1);
    EXPECT_EQ(text, "chosen phrase");
    // The text passed in goes to the host as argument 3 and is then replaced by the chosen phrase.
    EXPECT_EQ(host.LastCall("GetPhrase2").args.at(3), Variant("typed"));

    EXPECT_EQ(PickShowInputDay(host.F2Window(), true, "113/05/01", "DEMO"), "20240501");
    const Variant& day = host.LastCall("ShowInputDay").args.at(0);
    // The three arguments travel to the host as one array.
    EXPECT_EQ(day, VarArrayOf({true, "113/05/01", "DEMO"}));

    EXPECT_EQ(VarToStr(CounterGetCounter(host.Counter(), "ExchangeRate", VarArrayOf({"USD"}),
                                         VarArrayOf({"C1", "DEMO"}))),
              "USD/C1");
}

TEST(HostAutomation, FailuresAndNonObjectsRaise) {
    ScriptedHost host;
    host.Fail(ScriptedHost::ManagerName, "DependencyVersion", "no such member");
    EXPECT_THROW(HostDependencyVersion(host.Manager()), EOleError);
    EXPECT_FALSE(IsDispatchObject(Variant("NimbarWorkCenter.Manager")));
    // An empty Variant is not an object, so HostConnect raises instead of making a call.
    EXPECT_THROW(HostConnect(Variant()), EOleError);
}

} // namespace
