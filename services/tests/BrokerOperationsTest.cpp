/*
 * Exercises the broker's calls to a scripted automation host: validator lookups, next document
 * numbers, server counter functions, the pick window and its small dialogs, running programs, job
 * submission and the query-result window. Each test uses the BrokerTest fixture, which supplies a
 * broker, its form, a scripted host and queued dialog answers. Calls made before Bind() are the
 * unbound cases. The host records every call it receives, so tests script answers with the On...
 * and Set... members, force errors with Fail, and then check LastCall arguments, call counts and
 * call order. Host failures are checked both where the broker turns them into neutral answers and
 * where it lets them propagate.
 */
#include "services/tests/BrokerFixture.h"

#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <map>

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using kv::VarArrayOf;
using kv::Variant;

namespace {

// Names of the scripted host's objects, used with Fail to make one member of one object raise.
const auto Manager = kvtest::ScriptedHost::ManagerName;
const auto ValidatorObj = kvtest::ScriptedHost::ValidatorName;
const auto F2WindowObj = kvtest::ScriptedHost::F2WindowName;
const auto CounterObj = kvtest::ScriptedHost::CounterName;

// --- Validator lookups --------------------------------------------------------------------

TEST_F(BrokerTest, CheckValueSetsTheValidatorUpAndReadsOneRow) {
    Bind();
    // ServerData holds name=value lines, and the broker copies the BaseLimited value onto the
    // validator before the lookup.
    broker->ServerData->Add("BaseLimited=LIMIT1");
    // Scripts the row for this table, code and key. Any other key gets no row, which the S002
    // lookup at the end relies on.
    host.OnCheckValue("PURMA", "01", VarArrayOf({"S001"}), VarArrayOf({"Supplier", "NT"}));
    // Drops the calls made while scripting, so that front() below is the first call the lookup
    // itself makes.
    host.ClearCalls();

    Variant row;
    ASSERT_TRUE(broker->CheckValue("PURMA", "01", VarArrayOf({"S001"}), row));
    EXPECT_EQ(row, VarArrayOf({"Supplier", "NT"}));
    EXPECT_EQ(host.ValidatorProductID(), Variant(7)); // the id the form keeps
    EXPECT_EQ(host.ValidatorBaseLimited(), Variant("LIMIT1"));
    // CheckValue gets five arguments: table, code, the fixture's DEMO value, the key array and a
    // fifth that is not checked here.
    const auto& call = host.LastCall("CheckValue");
    ASSERT_EQ(call.args.size(), 5u);
    EXPECT_EQ(call.args[0], Variant("PURMA"));
    EXPECT_EQ(call.args[1], Variant("01"));
    EXPECT_EQ(call.args[2], Variant("DEMO"));
    EXPECT_EQ(call.args[3], VarArrayOf({"S001"}));
    // The properties are written before the lookup.
    EXPECT_EQ(host.Calls().back().member, "CheckValue");
    EXPECT_EQ(host.Calls().front().member, "ProductID");

    // An unscripted key makes CheckValue return false instead of raising.
    EXPECT_FALSE(broker->CheckValue("PURMA", "01", VarArrayOf({"S002"}), row));
}

TEST_F(BrokerTest, QueryDataReadsAllRows) {
    Bind();
    const Variant rows = VarArrayOf({VarArrayOf({"A", 1}), VarArrayOf({"B", 2})});
    // The answer is scripted with an empty key, yet the lookup with key ["x"] below still receives
    // these rows.
    host.OnQueryData("INVMB", "02", Variant(), rows);
    Variant result;
    ASSERT_TRUE(broker->QueryData("INVMB", "02", VarArrayOf({"x"}), result));
    EXPECT_EQ(result, rows);
}

TEST_F(BrokerTest, LookupsAreFalseWithoutValidatorOrWhenTheHostFails) {
    Variant row;
    // Before Bind there is no validator, so the lookup returns false and never reaches the host.
    EXPECT_FALSE(broker->CheckValue("PURMA", "01", Variant(), row)); // not bound
    EXPECT_TRUE(host.Calls().empty());

    Bind();
    host.OnCheckValue("PURMA", "01", Variant(), VarArrayOf({"row"}));
    host.Fail(ValidatorObj, "ProductID"); // setting up may fail: the lookup still runs
    EXPECT_TRUE(broker->CheckValue("PURMA", "01", Variant(), row));
    // Once the lookup member itself fails, the result is false rather than an exception. QueryData
    // behaves the same way.
    host.Fail(ValidatorObj, "CheckValue");
    EXPECT_FALSE(broker->CheckValue("PURMA", "01", Variant(), row));
    host.Fail(ValidatorObj, "QueryData");
    EXPECT_FALSE(broker->QueryData("PURMA", "01", Variant(), row));
}

// --- Next document number -----------------------------------------------------------------

TEST_F(BrokerTest, QueryMaxSeqSendsOneValuePerCommaAndAnEmptyLastElement) {
    Bind();
    host.OnQueryMaxSeq("PURTI", "20240301001");
    // Field values the broker reads through the callback. An unknown name raises EDatabaseError,
    // as a missing dataset field would.
    const std::map<AnsiString, AnsiString> record{{"TI001", "A10"}, {"TI002", "240301"}};
    const auto fields = [&record](const AnsiString& name) {
        auto it = record.find(name);
        if (it == record.end())
            throw kv::EDatabaseError("Field '" + name + "' not found");
        return it->second;
    };
    struct Case {
        AnsiString keyFields;
        std::vector<Variant> values;
    };
    // keyFields is split at commas. Each name before a comma adds its field value, and an empty
    // element ends the array in every case here. For example, "TI001,TI002," gives A10, 240301 and
    // empty, while "TI001,TI002" gives A10 and empty because TI002 follows the last comma.
    const Case cases[] = {
        {"TI001,TI002,", {Variant("A10"), Variant("240301"), Variant()}},
        {"TI001,TI002", {Variant("A10"), Variant()}}, // the name after the last comma is unused
        {"TI001", {Variant()}},
        {"", {Variant()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyFields);
        AnsiString next;
        broker->QueryMaxSeq(fields, "PURTI", c.keyFields, "20240301", next);
        EXPECT_EQ(next, "20240301001");
        const auto& call = host.LastCall("QueryMaxSeq");
        // Seven arguments: args[0] and args[6] are not checked, and the rest are the key field
        // list, the values, the prefix, the program id VORX52 and DEMO.
        ASSERT_EQ(call.args.size(), 7u);
        EXPECT_EQ(call.args[1], Variant(c.keyFields));
        EXPECT_EQ(Elements(call.args[2]), c.values);
        EXPECT_EQ(call.args[3], Variant("20240301"));
        EXPECT_EQ(call.args[4], Variant("VORX52"));
        EXPECT_EQ(call.args[5], Variant("DEMO"));
    }
    AnsiString next;
    // QueryMaxSeq does not catch the callback's exception, so a field missing from the record
    // propagates out.
    EXPECT_THROW(broker->QueryMaxSeq(fields, "PURTI", "TI009,", "", next), kv::EDatabaseError);
}

TEST_F(BrokerTest, QueryMaxSeqGivesUnknownWhenTheHostHasNoNumber) {
    const auto none = [](const AnsiString&) { return AnsiString(); };
    AnsiString next;
    // Unbound, refused (nothing scripted) and failing hosts all give the same literal unKnow.
    broker->QueryMaxSeq(none, "PURTI", "", "", next); // not bound
    EXPECT_EQ(next, "unKnow");
    Bind();
    broker->QueryMaxSeq(none, "PURTI", "", "", next); // refused
    EXPECT_EQ(next, "unKnow");
    // The answer is scripted but the member is made to fail, so the unKnow here comes from the
    // failure and not from a missing script.
    host.OnQueryMaxSeq("PURTI", "1").Fail(ValidatorObj, "QueryMaxSeq");
    broker->QueryMaxSeq(none, "PURTI", "", "", next);
    EXPECT_EQ(next, "unKnow");
}

// --- Server functions ---------------------------------------------------------------------

TEST_F(BrokerTest, GetCounterAddsTheSessionAndPassesHostErrorsOn) {
    Variant result;
    // Unbound: result is left unassigned and no exception is raised.
    broker->GetCounter("QtyAdd", VarArrayOf({1, 2}), result); // not bound
    EXPECT_TRUE(kv::VarIsEmpty(result));

    Bind();
    // The scripted server function adds its two parameters. Its second argument is the session
    // array the broker appends.
    host.OnCounter("QtyAdd", [](const Variant& params, const Variant&) {
        return Variant(kv::VarToInt(params[0]) + kv::VarToInt(params[1]));
    });
    broker->GetCounter("QtyAdd", VarArrayOf({1, 2}), result);
    EXPECT_EQ(result, Variant(3));
    const auto& call = host.LastCall("GETCOUNTER");
    // The broker appends the session pair C01 and DEMO after the caller's name and parameters.
    EXPECT_EQ(call.args, (std::vector<Variant>{Variant("QtyAdd"), VarArrayOf({1, 2}),
                                               VarArrayOf({"C01", "DEMO"})}));

    // Unlike the lookups, a failing GETCOUNTER is not swallowed and raises EOleError out of
    // GetCounter.
    host.Fail(CounterObj, "GETCOUNTER");
    EXPECT_THROW(broker->GetCounter("QtyAdd", Variant(), result), kv::EOleError);
}

// --- Pick window --------------------------------------------------------------------------

TEST_F(BrokerTest, F2GetDataHandsTheHostNineteenElements) {
    Bind();
    broker->ServerData->Add("BaseLimited=LIMIT1");
    // Only bit 35 is set. It turns element 15 of the sent array on.
    form->Rights = std::uint64_t{1} << 35;
    // The queued array is what the pick window answers and what ends up in result.
    host.SetProductID(12).QueueF2Data(VarArrayOf({VarArrayOf({"S001"})}));

    Variant result;
    // "unused" appears nowhere among the nineteen elements. A window handle of 0 makes the broker
    // send the owner's window, 4660, instead.
    broker->F2GetData("PURMA", 3, VarArrayOf({"v"}), "S0", true, false, "unused", 0, "XA", "XB",
                      "XC", result);
    EXPECT_EQ(result, VarArrayOf({VarArrayOf({"S001"})}));
    const auto& call = host.LastCall("F2GetData");
    ASSERT_EQ(call.args.size(), 1u);
    // The order differs from the call. The first bool moves to index 3, before the search text S0.
    // Then come the session pair, the handle, a 1, the second bool, the product id 12, the three
    // extras, BaseLimited, two rights flags, the manager and the user U01.
    const std::vector<Variant> expected{
        Variant("PURMA"), Variant(3),     VarArrayOf({"v"}), Variant(true),
        Variant("S0"),    Variant("C01"), Variant("DEMO"),   Variant(4660), // owner's window
        Variant(1),       Variant(false), Variant(12),       Variant("XA"),
        Variant("XB"),    Variant("XC"),  Variant("LIMIT1"), Variant(true), // bit 35
        Variant(false),   host.Manager(), Variant("U01")};
    EXPECT_EQ(Elements(call.args[0]), expected);
}

TEST_F(BrokerTest, F2GetDataRightsHandleAndProductIDFallback) {
    Bind();
    struct Case {
        std::uint64_t rights;
        bool price, guarded;
    };
    // Element 15 is true for bit 33 (and for bit 35 in the test above). Element 16 is true for bit
    // 32 or bit 34. Bits 31 and 36 set neither.
    const Case cases[] = {{0, false, false},
                          {std::uint64_t{1} << 33, true, false},
                          {std::uint64_t{1} << 32, false, true},
                          {std::uint64_t{1} << 34, false, true},
                          {(std::uint64_t{1} << 31) | (std::uint64_t{1} << 36), false, false}};
    // With ProductID failing on the manager, element 10 falls back to 3 instead of the call
    // raising.
    host.Fail(Manager, "ProductID");
    for (const Case& c : cases) {
        form->Rights = c.rights;
        Variant result;
        broker->F2GetData("T", 1, Variant(), "", false, false, "", 99, "", "", "", result);
        const Variant args = host.LastCall("F2GetData").args[0];
        EXPECT_EQ(args[15], Variant(c.price)) << c.rights;
        EXPECT_EQ(args[16], Variant(c.guarded)) << c.rights;
        // A nonzero handle such as 99 is passed through as given.
        EXPECT_EQ(args[7], Variant(99));
        EXPECT_EQ(args[10], Variant(3));
    }
}

TEST_F(BrokerTest, F2GetDataWithoutPickWindowIsUnassigned) {
    Variant result = "old";
    // Without Bind there is no pick window, so result is reset to unassigned rather than left as
    // "old".
    broker->F2GetData("T", 1, Variant(), "", false, false, "", 0, "", "", "", result);
    EXPECT_TRUE(kv::VarIsEmpty(result));
}

TEST_F(BrokerTest, TheLookupProtocolRelaysWithoutCallingThePickWindow) {
    Bind();
    broker->ServerData->Add("BaseLimited=LIMIT1");
    host.SetProductID(12);
    host.ClearCalls();
    // In LookupPhase 1 the broker stores its parameters in the form's LookupParam and returns. It
    // neither touches result nor calls the host's pick window.
    form->LookupPhase = 1;
    Variant result = "untouched";
    broker->F2GetData("PURMA", 3, VarArrayOf({"v"}), "S0", true, true, "", 0, "XA", "XB", "XC",
                      result);
    // Fourteen elements: table, code, keys, the first bool as 1, search text, DEMO, product id,
    // the three extras, BaseLimited, two empty strings and "9".
    EXPECT_EQ(Elements(form->LookupParam),
              (std::vector<Variant>{Variant("PURMA"), Variant(3), VarArrayOf({"v"}), Variant(1),
                                    Variant("S0"), Variant("DEMO"), Variant(12), Variant("XA"),
                                    Variant("XB"), Variant("XC"), Variant("LIMIT1"), Variant(""),
                                    Variant(""), Variant("9")}));
    EXPECT_EQ(result, Variant("untouched"));

    broker->F2GetData("PURMA", 3, Variant(), "", false, false, "", 0, "", "XB", "XC", result);
    EXPECT_EQ(form->LookupParam[8], Variant("")); // extras only with ExtraA

    // In phase 2 the form's LookupResult is handed back as result.
    form->LookupPhase = 2;
    form->LookupResult = VarArrayOf({"chosen"});
    broker->F2GetData("PURMA", 3, Variant(), "", false, false, "", 0, "", "", "", result);
    EXPECT_EQ(result, VarArrayOf({"chosen"}));
    // Neither phase called F2GetData on the host.
    EXPECT_EQ(host.CallCount("F2GetData"), 0);

    form->LookupPhase = 1;
    // In the relay, a failing ProductID raises EOleError instead of falling back to 3 as the
    // direct call does.
    host.Fail(Manager, "ProductID");
    EXPECT_THROW(
        broker->F2GetData("PURMA", 3, Variant(), "", false, false, "", 0, "", "", "", result),
        kv::EOleError);
}

TEST_F(BrokerTest, SmallPickWindowsAndTheirNeutralAnswers) {
    AnsiString text = "old";
    Variant chars = "old";
    // Unbound: each small dialog clears its output to empty instead of keeping the old value.
    broker->ShowInputDay(true, "1130301", text);
    EXPECT_EQ(text, "");
    text = "old";
    broker->GetPhrase("x", text);
    EXPECT_EQ(text, "");
    broker->ShowCharaters(1, true, "", "", 0, 0, chars);
    EXPECT_TRUE(kv::VarIsEmpty(chars));
    text = "old";
    broker->GetCalcValue("1+1", text);
    EXPECT_EQ(text, "");

    Bind();
    // Scripts the date, a phrase with return code 0 and the characters. SetPhrase returns the
    // host, so the calls chain.
    host.SetInputDay("20240301").SetPhrase(0, "常用语").SetCharacters("字");
    broker->ShowInputDay(true, "1130301", text);
    EXPECT_EQ(text, "20240301");
    // ShowInputDay sends a single array made of the flag, the date text and DEMO.
    EXPECT_EQ(host.LastCall("ShowInputDay").args[0], VarArrayOf({true, "1130301", "DEMO"}));

    broker->GetPhrase("x", text);
    EXPECT_EQ(text, "常用语");
    EXPECT_EQ(host.LastCall("GetPhrase2").args,
              (std::vector<Variant>{Variant("U01"), Variant("C01"), Variant(4660), Variant("x")}));
    // A return code of -1 makes GetPhrase give an empty string, not the host's text.
    host.SetPhrase(-1, "cancelled");
    broker->GetPhrase("x", text);
    EXPECT_EQ(text, "");

    broker->ShowCharaters(2, true, "", "", 0, 0, chars);
    EXPECT_EQ(chars, Variant("字"));
    // With empty user and company the fixture's U01 and C01 are sent, and the handle 0 becomes the
    // owner's window, sent as the string "4660".
    EXPECT_EQ(host.LastCall("ShowCharaters").args,
              (std::vector<Variant>{Variant("U01"), Variant("C01"), Variant(2), Variant(true),
                                    Variant("4660")}));
    // A given user and company pass through, and the nonzero handle 77 is sent as the string "77".
    broker->ShowCharaters(2, false, "U9", "C9", 0, 77, chars);
    EXPECT_EQ(host.LastCall("ShowCharaters").args,
              (std::vector<Variant>{Variant("U9"), Variant("C9"), Variant(2), Variant(false),
                                    Variant("77")}));
}

// --- Running programs ---------------------------------------------------------------------

TEST_F(BrokerTest, ExecWorkPassesTheProgramAndTheDefaultOptions) {
    // No Bind is needed, because ExecWork goes straight through the broker's manager.
    host.SetExecWorkResult(3, "done");
    Variant result;
    EXPECT_EQ(broker->ExecWork("PURI09", "param", Variant(), result, true), 3);
    EXPECT_EQ(result, Variant("done"));
    const auto& call = host.LastCall("ExecWork");
    ASSERT_EQ(call.args.size(), 5u);
    // The first argument packs user, company, program and the owner's window.
    EXPECT_EQ(call.args[0], VarArrayOf({"U01", "C01", "PURI09", 4660}));
    EXPECT_EQ(call.args[1], Variant("param"));
    // Without options the broker sends {0, 4, empty}. The trailing true becomes 2 in args[3].
    EXPECT_EQ(call.args[2], VarArrayOf({0, 4, Variant()}));
    EXPECT_EQ(call.args[3], Variant(2));

    // ExecWorkEx sends the caller's options unchanged. Its fifth argument false gives 0, where
    // true gave 2.
    EXPECT_EQ(broker->ExecWorkEx("PURI09", "param", VarArrayOf({1, 0, "x"}), result, false, true),
              3);
    EXPECT_EQ(host.LastCall("ExecWork").args[2], VarArrayOf({1, 0, "x"}));
    EXPECT_EQ(host.LastCall("ExecWork").args[3], Variant(0));
}

TEST_F(BrokerTest, ExecWorkIsMinusOneWithoutADispatchHost) {
    // Each value that is not a dispatch object (empty, null, a ProgID string, a number, an array
    // holding the manager) makes both calls return -1 without reaching the host.
    const Variant notHosts[] = {Variant(), kv::Null(), Variant("NimbarWorkCenter.Manager"),
                                Variant(5), VarArrayOf({host.Manager()})};
    for (const Variant& notHost : notHosts) {
        SCOPED_TRACE(kv::VarToDebugString(notHost));
        broker->Manager = notHost;
        Variant result;
        EXPECT_EQ(broker->ExecWork("PURI09", Variant(), Variant(), result, true), -1);
        EXPECT_EQ(broker->ExecWorkEx("PURI09", Variant(), Variant(), result, true, true), -1);
    }
    EXPECT_EQ(host.CallCount("ExecWork"), 0);
}

TEST_F(BrokerTest, ExecPrintStartsThePrintProgram) {
    host.SetExecWorkResult(0, "printed");
    Variant result;
    // ExecPrint forwards the program array as is, sends no parameter, and wraps the keys in
    // options {6, 0, keys}.
    broker->ExecPrint(VarArrayOf({"U01", "C01", "PRN52", 0}), VarArrayOf({"key"}), result);
    EXPECT_EQ(result, Variant("printed"));
    EXPECT_EQ(
        host.LastCall("ExecWork").args,
        (std::vector<Variant>{VarArrayOf({"U01", "C01", "PRN52", 0}), Variant(),
                              VarArrayOf({6, 0, VarArrayOf({"key"})}), Variant(0), Variant()}));
}

// --- Program name -------------------------------------------------------------------------

TEST_F(BrokerTest, GetProgramNameQuotesTheIdentifierAndPicksTheColumn) {
    Bind();
    // The function is scripted as SimpleSql while the broker sends SimpleSQL, so the host matches
    // the name without regard to case.
    host.OnCounter("SimpleSql", VarArrayOf({VarArrayOf({"退货单", "Returns", "", ""})}));
    AnsiString name;
    // The quote in the id is doubled inside the SQL string literal.
    broker->GetProgramName("O'BRIEN", name);
    EXPECT_EQ(name, "退货单");
    EXPECT_EQ(host.LastCall("GETCOUNTER").args[0], Variant("SimpleSQL"));
    EXPECT_EQ(host.LastCall("GETCOUNTER").args[1],
              VarArrayOf({"SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='O''BRIEN'",
                          "MB002,MB011,MB012,MB013", "DEMO", "N"}));

    // With UI code page 437 the second column is taken. With the fixture's page it is the first.
    form->UICodePage = "437";
    broker->GetProgramName("VORX52", name);
    EXPECT_EQ(name, "Returns");

    // An empty array or an unassigned answer leaves the program id itself as the name.
    host.OnCounter("SimpleSql", kv::VarArrayCreate({0, -1}));
    broker->GetProgramName("VORX52", name);
    EXPECT_EQ(name, "VORX52");
    host.OnCounter("SimpleSql", Variant());
    broker->GetProgramName("VORX52", name);
    EXPECT_EQ(name, "VORX52");
}

// --- Jobs ---------------------------------------------------------------------------------

// Sign-off data of `n` elements "d0", "d1", ...
Variant JobData(int n) {
    // For n of 0 the bounds are 0..-1, an empty array.
    Variant data = kv::VarArrayCreate({0, n - 1});
    for (int i = 0; i < n; ++i)
        data.Item(i) = "d" + std::to_string(i);
    return data;
}

TEST_F(BrokerTest, AWorkflowJobOfFourteenElementsSendsTwelveInTheEnvelope) {
    Bind();
    // INSERTQZJOB answers 0, which counts as success, and message 200007 is shown as an
    // information dialog with the text Sent.
    host.OnCounter("INSERTQZJOB", Variant(0)).SetMessage("I", "200007", "Sent%s");
    dialogs.Answer(kv::mrOk, "Sent");
    EXPECT_TRUE(broker->SubmitJob(1, JobData(14)));
    EXPECT_EQ(dialogs.Transcript().at(0).Type, kv::mtInformation);
    // The envelope goes inside a one-element array.
    const Variant sent = host.LastCall("GETCOUNTER").args[1];
    ASSERT_EQ(kv::VarArrayHighBound(sent, 1), 0);
    const Variant envelope = sent[0];
    // The job starts with user, company and program, then d1 and d2, then d0, then d3 onward in
    // order.
    const Variant job = VarArrayOf({"U01", "C01", "VORX52", "d1", "d2", "d0", "d3", "d4", "d5",
                                    "d6", "d7", "d8", "d9", "d10", "d11", "d12", "d13"});
    // Fourteen elements give twelve envelope fields: company, program, d6, user, the job, N,
    // empty, two nulls, empty, 936 and SP7.
    EXPECT_EQ(Elements(envelope),
              (std::vector<Variant>{Variant("C01"), Variant("VORX52"), Variant("d6"),
                                    Variant("U01"), job, Variant("N"), Variant(""), kv::Null(),
                                    kv::Null(), Variant(""), Variant("936"), Variant("SP7")}));
}

TEST_F(BrokerTest, AWorkflowJobOfSixteenElementsCarriesTheTwoExtras) {
    Bind();
    broker->FlowFormList = "A" + KV_T("§") + "B";
    host.OnCounter("INSERTQZJOB", Variant(0));
    dialogs.Answer(kv::mrOk);
    EXPECT_TRUE(broker->SubmitJob(1, JobData(16)));
    // With sixteen elements, d12 and d13 fill envelope slots 11 and 12, SP8 moves to 13, and d14
    // and d15 go to the end of the job array.
    const Variant envelope = host.LastCall("GETCOUNTER").args[1][0];
    ASSERT_EQ(kv::VarArrayHighBound(envelope, 1), 13);
    EXPECT_EQ(envelope[11], Variant("d12"));
    EXPECT_EQ(envelope[12], Variant("d13"));
    EXPECT_EQ(envelope[13], Variant("SP8"));
    EXPECT_EQ(envelope[4][15], Variant("d14"));
    EXPECT_EQ(envelope[4][16], Variant("d15"));
}

TEST_F(BrokerTest, AWorkflowJobRefusedByTheHostIsShown) {
    Bind();
    host.SetMessage("E", "200128", "refused").SetMessage("E", "200129", "duplicate");
    // The dialog answers are consumed in order, so the numeric 1 shows the refused text and the
    // string "2" shows the duplicate text, each as an error.
    dialogs.Answer(kv::mrOk, "refused").Answer(kv::mrOk, "duplicate");
    host.OnCounter("INSERTQZJOB", Variant(1));
    EXPECT_FALSE(broker->SubmitJob(1, JobData(14)));
    host.OnCounter("INSERTQZJOB", Variant("2"));
    EXPECT_FALSE(broker->SubmitJob(1, JobData(14)));
    EXPECT_EQ(dialogs.Transcript().at(1).Type, kv::mtError);
}

TEST_F(BrokerTest, AWorkflowJobFailsOnAnythingButTheHostsZero) {
    // Only a numeric 0 from a working counter, with a long enough array and a supported kind,
    // returns true. Every case below misses one of these.
    EXPECT_FALSE(broker->SubmitJob(1, JobData(14))); // no counter: no answer, no success
    Bind();
    EXPECT_FALSE(broker->SubmitJob(1, JobData(14))); // unassigned answer
    host.OnCounter("INSERTQZJOB", Variant(7));
    EXPECT_FALSE(broker->SubmitJob(1, JobData(14)));
    host.OnCounter("INSERTQZJOB", Variant(0));
    EXPECT_FALSE(broker->SubmitJob(1, JobData(5))); // too short
    EXPECT_FALSE(broker->SubmitJob(1, "not an array"));
    host.Fail(CounterObj, "GETCOUNTER");
    EXPECT_FALSE(broker->SubmitJob(1, JobData(14)));
    // Kind 4 returns false even with a job that succeeds as kind 1.
    EXPECT_FALSE(broker->SubmitJob(4, JobData(14)));
}

// The pager object: records the notices it is given.
class FakePager : public kv::TAutoObject {
public:
    // Each ShowSendNimbar call appends its arguments to the log by reference, so the log must
    // outlive the object.
    explicit FakePager(std::vector<std::vector<Variant>>& log) {
        Method("ShowSendNimbar", [&log](kv::AutoArgs a) {
            log.emplace_back(a.begin(), a.end());
            return Variant();
        });
    }
};

TEST_F(BrokerTest, APagerNoticeGoesToThePagerObject) {
    std::vector<std::vector<Variant>> notices;
    // For the scope, creating this ProgID yields the FakePager. Kind 2 needs no Bind.
    const kv::ComFactoryRegistration pager(
        "KRVPagerC.Class1", [&notices] { return std::make_shared<FakePager>(notices); });
    EXPECT_TRUE(broker->SubmitJob(2, VarArrayOf({"Return 001 waits"})));
    ASSERT_EQ(notices.size(), 1u);
    // Arguments: user, the company and program pair, the notice text and an empty fourth.
    EXPECT_EQ(notices[0], (std::vector<Variant>{Variant("U01"), VarArrayOf({"C01", "VORX52"}),
                                                Variant("Return 001 waits"), Variant()}));
}

TEST_F(BrokerTest, TheMessageCentreLinkEscapesTheKeyAndTheName) {
    Bind();
    host.OnCounter("SimpleSql", VarArrayOf({VarArrayOf({"R&D <returns>", "", "", ""})}));
    // Kind 3 runs YIBX73 through ExecWork with a link whose key is percent-encoded and whose name,
    // read via SimpleSql, is HTML-escaped.
    EXPECT_FALSE(broker->SubmitJob(3, "A1\"><script>x</script> /?#&'%"));
    const auto& call = host.LastCall("ExecWork");
    EXPECT_EQ(call.args[0], VarArrayOf({"U01", "C01", "YIBX73", Variant()}));
    EXPECT_EQ(call.args[2], VarArrayOf({0, 4, Variant()}));
    EXPECT_EQ(call.args[3], Variant(2));
    const Variant param = call.args[1];
    EXPECT_EQ(param[0], Variant("0"));
    EXPECT_EQ(param[1][0], Variant(""));
    EXPECT_EQ(param[1][1], Variant(""));
    EXPECT_EQ(param[1][2], Variant("<A href=\"qmvr://Lantuo/C01/VORX52/query/"
                                   "A1%22%3E%3Cscript%3Ex%3C%2Fscript%3E%20%2F%3F%23%26%27%25\">"
                                   "R&amp;D &lt;returns&gt;</A>"));

    // Without a manager, kind 3 also returns false.
    broker->Manager = Variant();
    EXPECT_FALSE(broker->SubmitJob(3, "A1"));
}

// --- Query-result window ------------------------------------------------------------------

class TFakeQueryWindow : public kv::TComponent, public IQueryWindow {
    // Counts live instances in alive and records each OpenQuery together with the alive count at
    // that moment. This lets the test see that the window existed during the call and was freed
    // after it.
    KV_CLASS(TFakeQueryWindow, kv::TComponent)
public:
    explicit TFakeQueryWindow(kv::TComponent* AOwner) : kv::TComponent(AOwner) { ++alive; }
    ~TFakeQueryWindow() override { --alive; }
    void OpenQuery(TBrokers* Broker, const TOpenArgs& Args) override {
        opened.emplace_back(Broker, Args);
        stillAlive = alive;
    }
    static inline int alive = 0;
    static inline int stillAlive = 0;
    static inline std::vector<std::pair<TBrokers*, TOpenArgs>> opened;
};

KV_IMPLEMENT_CLASS(TFakeQueryWindow);

// The query window class for the lifetime of the scope; the one before it after.
class QueryWindowClassScope {
public:
    // Installs cls as the global query window class for the scope and restores the previous class
    // on destruction. Copying is deleted, so the restore runs exactly once.
    explicit QueryWindowClassScope(kv::TClass cls) : previous_(QueryWindowClass()) {
        SetQueryWindowClass(cls);
    }
    ~QueryWindowClassScope() { SetQueryWindowClass(previous_); }
    QueryWindowClassScope(const QueryWindowClassScope&) = delete;
    QueryWindowClassScope& operator=(const QueryWindowClassScope&) = delete;

private:
    kv::TClass previous_;
};

TEST_F(BrokerTest, TheQueryWindowOpensWithThisBrokerAndIsFreedAfterwards) {
    TFakeQueryWindow::opened.clear();
    {
        // With no class set, ShowQueryWindow raises EInvalidOperation before opening anything.
        const QueryWindowClassScope none(nullptr);
        EXPECT_THROW(
            broker->ShowQueryWindow("PURTI", 1, Variant(), Variant(), Variant(), Variant(), "", ""),
            kv::EInvalidOperation);
    }
    {
        const QueryWindowClassScope fake(TFakeQueryWindow::StaticClass());
        broker->ServerData->Add("BaseLimited=L1");
        // The fixture's host answers ProductID with 7, and ServerData supplies BaseLimited as L1.
        broker->ShowQueryWindow("PURTI", 1, VarArrayOf({"A10"}), 4, 5, 6, "title", "TJ003");
    }

    ASSERT_EQ(TFakeQueryWindow::opened.size(), 1u);
    const auto& [opener, args] = TFakeQueryWindow::opened[0];
    EXPECT_EQ(opener, broker);
    EXPECT_EQ(args.Table, Variant("PURTI"));
    EXPECT_EQ(args.Keys, VarArrayOf({"A10"}));
    EXPECT_EQ(args.Extra3, Variant(6));
    EXPECT_EQ(args.Text2, "TJ003");
    EXPECT_EQ(args.ProductID, 7);
    EXPECT_EQ(args.BaseLimited, u"L1");
    // One window was alive during OpenQuery and none are left, so the broker frees the window
    // after OpenQuery returns.
    EXPECT_EQ(TFakeQueryWindow::stillAlive, 1);
    EXPECT_EQ(TFakeQueryWindow::alive, 0);
}

} // namespace
