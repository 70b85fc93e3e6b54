#pragma once
// A scripted stand-in for the host workbench's automation object: the manager with
// its three sub-objects (validator, pick window, counter), answering from tables
// that a test fills, and keeping a log of every call for assertions.
//
//     kvtest::ScriptedHost host;
//     host.OnCheckValue("ADMMB", "06", kv::VarArrayOf({"VORX52", "DEMO"}),
//                       kv::VarArrayOf({"Title", "PRINT01", "", "", "", "", "", "N", "W"}))
//         .SetMessage("E", "000032", "%s")
//         .OnCounter("SimpleSQL", rows);
//     broker->Manager = host.Manager();
//     ...
//     const auto& call = host.LastCall("CheckValue");
//     EXPECT_EQ(call.args[2], kv::Variant("DEMO"));
//
// Objects and members are matched without regard to case. Every call is logged
// before it is answered, failing ones included; arguments are logged as values
// (a by-reference argument with the value it had when the call came in).
//
// Answers when nothing is scripted: lookups and QueryMaxSeq false with the out
// argument left alone, GetMessage '', GETCOUNTER and F2GetData unassigned,
// GetSysInfo unassigned, ExecWork 0, ProductID 3, DependencyVersion 8000.
#include "platform/automation/AutoObject.h"
#include "platform/rtl/Variants.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kvtest {

using kv::AnsiString;
using kv::Variant;

// One logged call.
struct HostCall {
    AnsiString object; // "Manager", "Com_Validator", "Com_F2Window" or "Com_Counter"
    AnsiString member; // as the caller spelled it
    kv::DispatchKind kind = kv::DispatchKind::Method;
    std::vector<Variant> args; // for a property write, the value written
};

class ScriptedHost {
public:
    // The object names used in the log and by Fail.
    static constexpr const char* ManagerName = "Manager";
    static constexpr const char* ValidatorName = "Com_Validator";
    static constexpr const char* F2WindowName = "Com_F2Window";
    static constexpr const char* CounterName = "Com_Counter";

    using CounterHandler = std::function<Variant(const Variant& params, const Variant& session)>;
    using ExecWorkHandler = std::function<int(kv::AutoArgs args)>;

    ScriptedHost();
    ~ScriptedHost();
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    // The objects as the product holds them: variants referring to dispatch objects.
    // The manager hands out the same sub-objects through Com_Validator, Com_F2Window
    // and Com_Counter.
    Variant Manager() const;
    Variant Validator() const;
    Variant F2Window() const;
    Variant Counter() const;

    // ---- Validator ----
    // CheckValue / QueryData for `table` and check number `code` answer true with
    // `result` in the out argument when the parameter array equals `params`; an
    // unassigned `params` matches any parameters (an exact match wins). A later
    // script for the same parameters replaces the earlier one.
    ScriptedHost& OnCheckValue(const AnsiString& table, const AnsiString& code,
                               const Variant& params, const Variant& result);
    ScriptedHost& OnQueryData(const AnsiString& table, const AnsiString& code,
                              const Variant& params, const Variant& rows);
    // QueryMaxSeq for `table` answers true with `number`.
    ScriptedHost& OnQueryMaxSeq(const AnsiString& table, const AnsiString& number);
    // The last values the product wrote into the validator's properties.
    Variant ValidatorProductID() const;
    Variant ValidatorBaseLimited() const;

    // ---- Counter ----
    // GETCOUNTER of function `name` (any case) answers `result`, or what `handler`
    // gives for the parameter array and the session argument.
    ScriptedHost& OnCounter(const AnsiString& name, const Variant& result);
    ScriptedHost& OnCounter(const AnsiString& name, CounterHandler handler);
    // GetSysInfo(company) answers a two-dimensional array [0..1, 0..n-1] of the pairs
    // (row 0 names, row 1 values) in this order; an empty list answers an empty
    // array [0..1, 0..-1].
    ScriptedHost& SetSysInfo(const AnsiString& company,
                             std::vector<std::pair<AnsiString, AnsiString>> pairs);
    // GetSysInfo(company) answers `info` as it is.
    ScriptedHost& SetSysInfoArray(const AnsiString& company, const Variant& info);

    // ---- Manager ----
    // GetMessage(kind, code) answers `text`.
    ScriptedHost& SetMessage(const AnsiString& kind, const AnsiString& code,
                             const AnsiString& text);
    // ExecWork answers `rc` and writes `result` into its out argument (the fifth).
    ScriptedHost& SetExecWorkResult(int rc, const Variant& result = Variant());
    // ExecWork answers what `handler` gives; it sees the arguments as passed.
    ScriptedHost& OnExecWork(ExecWorkHandler handler);
    ScriptedHost& SetProductID(int id);
    ScriptedHost& SetDependencyVersion(int version);

    // ---- Pick window ----
    // F2GetData answers the queued answers in order, then unassigned.
    ScriptedHost& QueueF2Data(const Variant& rows);
    ScriptedHost& SetInputDay(const AnsiString& date);
    // GetPhrase2 answers `answer` and leaves `text` in its in/out argument.
    ScriptedHost& SetPhrase(int answer, const AnsiString& text);
    ScriptedHost& SetCharacters(const Variant& result);
    ScriptedHost& SetCalcValue(const AnsiString& value);

    // ---- Failures ----
    // From now on `member` of `object` (one of the names above) raises EOleError
    // with `message`; this holds for property reads and writes too.
    ScriptedHost& Fail(const AnsiString& object, const AnsiString& member,
                       const AnsiString& message = "The host cannot answer");

    // ---- Log ----
    const std::vector<HostCall>& Calls() const;
    // The calls of `member` (any object), in order.
    std::vector<HostCall> CallsTo(const AnsiString& member) const;
    int CallCount(const AnsiString& member) const;
    // The last call of `member`; raises kv::Exception when there is none, so a
    // test that expected a call fails with the member's name.
    const HostCall& LastCall(const AnsiString& member) const;
    void ClearCalls();

private:
    struct State;
    class Object;
    std::shared_ptr<State> state_;
    std::shared_ptr<Object> manager_, validator_, f2Window_, counter_;
};

} // namespace kvtest
