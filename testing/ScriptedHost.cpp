/*
 * Builds four automation objects that share one State. Each call on any of them is logged, checked
 * against the scripted failures, and then answered by a member lambda registered in the
 * constructor. Those lambdas read tables that the test fills through the On and Set methods. The
 * manager hands out the other three objects through its Com_ properties. The objects hold the
 * state and the manager holds the sub-objects, so the destructor clears values that could refer
 * back to them. The log accessors match member names without regard to case.
 */
#include "testing/ScriptedHost.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace kvtest {

using namespace kv;

namespace {

// The key upper-cases both parts and joins them with the unit separator, e.g. ("admmb", "06")
// gives "ADMMB", '\x1F', "06", so that "AB"+"C" and "A"+"BC" give different keys.
AnsiString LookupKey(const AnsiString& table, const AnsiString& code) {
    return UpperCase(table) + '\x1F' + UpperCase(code);
}

// Scripted answers of one lookup kind: per table and check number, a list of
// (parameters, answer); unassigned parameters match any.
struct LookupScript {
    std::map<AnsiString, std::vector<std::pair<Variant, Variant>>> entries;

    // An entry is replaced only when its parameters have the same VarType and compare equal;
    // otherwise the script is appended as a new entry.
    void Add(const AnsiString& table, const AnsiString& code, const Variant& params,
             const Variant& answer) {
        auto& list = entries[LookupKey(table, code)];
        for (auto& entry : list)
            if (entry.first.VarType() == params.VarType() && entry.first == params) {
                entry.second = answer;
                return;
            }
        list.emplace_back(params, answer);
    }

    // An entry equal to the parameters is returned at once. Unassigned entries are only a
    // fallback, and the last of them wins; with neither, or with no entry for the key, the result
    // is null.
    const Variant* Find(const AnsiString& table, const AnsiString& code,
                        const Variant& params) const {
        auto it = entries.find(LookupKey(table, code));
        if (it == entries.end())
            return nullptr;
        const Variant* any = nullptr;
        for (const auto& [scripted, answer] : it->second) {
            if (VarIsEmpty(scripted))
                any = &answer;
            else if (scripted == params)
                return &answer;
        }
        return any;
    }
};

} // namespace

// All four objects and the host reach this one instance, so a script added after the host is built
// applies to calls made through variants handed out earlier.
struct ScriptedHost::State {
    std::vector<HostCall> calls;
    std::map<AnsiString, AnsiString> failures; // key: upper-case "object.member"

    LookupScript checkValue, queryData;
    std::map<AnsiString, AnsiString> maxSeq; // key: upper-case table
    Variant validatorProductID, validatorBaseLimited;

    std::map<AnsiString, CounterHandler> counters; // key: upper-case name
    std::map<AnsiString, Variant> sysInfo;         // key: company

    // Unlike the lookup and counter keys, message and sysInfo keys are not upper-cased, so kind,
    // code and company must match exactly.
    std::map<AnsiString, AnsiString> messages; // key: kind + '\x1F' + code
    ExecWorkHandler execWork;
    int productID = 3;
    int dependencyVersion = 8000;

    // The queued F2GetData answers are served from the front, each one only once.
    std::deque<Variant> f2Data;
    AnsiString inputDay;
    int phraseAnswer = -1;
    AnsiString phraseText;
    Variant characters;
    AnsiString calcValue;
};

// One automation object of the host: logs each call, raises a scripted failure,
// then answers through its member table.
class ScriptedHost::Object : public TAutoObject {
public:
    Object(AnsiString name, std::shared_ptr<State> state)
        : name_(std::move(name)), state_(std::move(state)) {}

    using TAutoObject::Method;
    using TAutoObject::Property;

    // The arguments are dereferenced before logging, so a by-reference argument is recorded with
    // the value it had on entry, not with what the member later writes. The call is logged before
    // the failure check, so failing calls show up in the log too.
    Variant Invoke(const AnsiString& member, DispatchKind kind, AutoArgs args) override {
        HostCall call{name_, member, kind, {}};
        call.args.reserve(args.size());
        for (const Variant& a : args)
            call.args.push_back(VarDeref(a));
        state_->calls.push_back(std::move(call));
        // The key is built as Fail builds it, upper-casing "object.member", so a failure matches
        // whatever case the caller used.
        auto failure = state_->failures.find(UpperCase(name_ + "." + member));
        if (failure != state_->failures.end())
            throw EOleError(failure->second);
        return TAutoObject::Invoke(member, kind, args);
    }

    // Exposes Arg as a plain function, so the constructor's lambdas can read arguments through the
    // captured pointer `in`.
    static const Variant& In(AutoArgs args, std::size_t i) { return Arg(args, i); }

private:
    AnsiString name_;
    std::shared_ptr<State> state_;
};

// state_ is declared before the object pointers, so it already exists when each object is built
// with it.
ScriptedHost::ScriptedHost()
    : state_(std::make_shared<State>()), manager_(std::make_shared<Object>(ManagerName, state_)),
      validator_(std::make_shared<Object>(ValidatorName, state_)),
      f2Window_(std::make_shared<Object>(F2WindowName, state_)),
      counter_(std::make_shared<Object>(CounterName, state_)) {
    State* s = state_.get(); // the objects keep the state alive
    auto in = &Object::In;

    // Manager.
    auto validator = validator_;
    auto f2Window = f2Window_;
    auto counter = counter_;
    manager_->Property("Com_Validator", [validator] { return Variant(validator); });
    manager_->Property("Com_F2Window", [f2Window] { return Variant(f2Window); });
    manager_->Property("Com_Counter", [counter] { return Variant(counter); });
    manager_->Property("ProductID", [s] { return Variant(s->productID); });
    manager_->Property("DependencyVersion", [s] { return Variant(s->dependencyVersion); });
    manager_->Method(
        "Connect", [](AutoArgs) { return Variant(); }, 0, 0);
    manager_->Method(
        "CallHelp", [](AutoArgs) { return Variant(); }, 1, 1);
    manager_->Method(
        "GetMessage",
        [s, in](AutoArgs a) {
            // The key has the same form as the one SetMessage stores; an unknown kind and code
            // answers an empty string.
            auto it = s->messages.find(VarToStr(in(a, 0)) + '\x1F' + VarToStr(in(a, 1)));
            return Variant(it == s->messages.end() ? AnsiString() : it->second);
        },
        2, 2);
    // With no handler set, ExecWork answers 0 and leaves its arguments untouched.
    manager_->Method(
        "ExecWork", [s](AutoArgs a) { return Variant(s->execWork ? s->execWork(a) : 0); }, 5, 5);

    // Validator.
    validator_->Property(
        "ProductID", [s] { return s->validatorProductID; },
        [s](const Variant& v) { s->validatorProductID = v; });
    validator_->Property(
        "BaseLimited", [s] { return s->validatorBaseLimited; },
        [s](const Variant& v) { s->validatorBaseLimited = v; });
    // The inner lambda holds a reference to a script inside State, which lives as long as the
    // objects holding these lambdas. It reads the table (argument 0), the code (argument 1) and
    // the parameters (argument 3), and on a match writes the answer into argument 4 and answers
    // true. Argument 2 is not read.
    auto lookup = [in](const LookupScript& script) {
        return [&script, in](AutoArgs a) {
            const Variant* answer = script.Find(VarToStr(in(a, 0)), VarToStr(in(a, 1)), in(a, 3));
            if (!answer)
                return Variant(false);
            a[4] = *answer;
            return Variant(true);
        };
    };
    validator_->Method("CheckValue", lookup(s->checkValue), 5, 5);
    validator_->Method("QueryData", lookup(s->queryData), 5, 5);
    // Only the table (argument 0) is looked up, upper-cased; a scripted number goes into argument
    // 6.
    validator_->Method(
        "QueryMaxSeq",
        [s, in](AutoArgs a) {
            auto it = s->maxSeq.find(UpperCase(VarToStr(in(a, 0))));
            if (it == s->maxSeq.end())
                return Variant(false);
            a[6] = it->second;
            return Variant(true);
        },
        7, 7);

    // Counter.
    counter_->Method(
        "GETCOUNTER",
        [s, in](AutoArgs a) {
            // The counter name is upper-cased to match OnCounter's key; the handler gets arguments
            // 1 and 2, and an unknown name answers unassigned.
            auto it = s->counters.find(UpperCase(VarToStr(in(a, 0))));
            return it == s->counters.end() ? Variant() : it->second(in(a, 1), in(a, 2));
        },
        3, 3);
    counter_->Method(
        "GetSysInfo",
        [s, in](AutoArgs a) {
            auto it = s->sysInfo.find(VarToStr(in(a, 0)));
            return it == s->sysInfo.end() ? Variant() : it->second;
        },
        1, 1);

    // Pick window.
    f2Window_->Method(
        "F2GetData",
        [s](AutoArgs) {
            // Each call consumes one queued answer; once the queue is empty the answer is
            // unassigned.
            if (s->f2Data.empty())
                return Variant();
            Variant rows = std::move(s->f2Data.front());
            s->f2Data.pop_front();
            return rows;
        },
        1, 1);
    f2Window_->Method(
        "ShowInputDay", [s](AutoArgs) { return Variant(s->inputDay); }, 1, 1);
    f2Window_->Method(
        "GetPhrase2",
        [s](AutoArgs a) {
            // Writes the text into argument 3 and answers phraseAnswer, which is -1 until
            // SetPhrase is called.
            a[3] = s->phraseText;
            return Variant(s->phraseAnswer);
        },
        4, 4);
    f2Window_->Method(
        "ShowCharaters", [s](AutoArgs) { return s->characters; }, 5, 5);
    f2Window_->Method(
        "GetCalcValue", [s](AutoArgs) { return Variant(s->calcValue); }, 2, 2);
}

// Queued F2GetData answers, counter handlers and the ExecWork handler can also hold variants or
// captures that refer back to the objects, so they are cleared with the log.
ScriptedHost::~ScriptedHost() {
    // The log may hold the manager itself (it is passed as an argument), which holds
    // the state: break that cycle.
    state_->calls.clear();
    state_->f2Data.clear();
    state_->counters.clear();
    state_->execWork = nullptr;
}

// Each accessor wraps the same shared object, so repeated calls refer to one object.
Variant ScriptedHost::Manager() const {
    return Variant(manager_);
}
Variant ScriptedHost::Validator() const {
    return Variant(validator_);
}
Variant ScriptedHost::F2Window() const {
    return Variant(f2Window_);
}
Variant ScriptedHost::Counter() const {
    return Variant(counter_);
}

ScriptedHost& ScriptedHost::OnCheckValue(const AnsiString& table, const AnsiString& code,
                                         const Variant& params, const Variant& result) {
    state_->checkValue.Add(table, code, params, result);
    return *this;
}

ScriptedHost& ScriptedHost::OnQueryData(const AnsiString& table, const AnsiString& code,
                                        const Variant& params, const Variant& rows) {
    state_->queryData.Add(table, code, params, rows);
    return *this;
}

// A later number for the same table, in any case, replaces the earlier one.
ScriptedHost& ScriptedHost::OnQueryMaxSeq(const AnsiString& table, const AnsiString& number) {
    state_->maxSeq[UpperCase(table)] = number;
    return *this;
}

Variant ScriptedHost::ValidatorProductID() const {
    return state_->validatorProductID;
}

Variant ScriptedHost::ValidatorBaseLimited() const {
    return state_->validatorBaseLimited;
}

// The fixed result is wrapped in a handler that ignores both arguments.
ScriptedHost& ScriptedHost::OnCounter(const AnsiString& name, const Variant& result) {
    return OnCounter(name, [result](const Variant&, const Variant&) { return result; });
}

ScriptedHost& ScriptedHost::OnCounter(const AnsiString& name, CounterHandler handler) {
    state_->counters[UpperCase(name)] = std::move(handler);
    return *this;
}

// E.g. pairs {("A","1"),("B","2")} give bounds [0..1, 0..1] with Item(0,0)="A", Item(1,0)="1",
// Item(0,1)="B" and Item(1,1)="2". With no pairs n-1 is -1, which leaves the second dimension
// empty. A later call for the same company replaces the array.
ScriptedHost& ScriptedHost::SetSysInfo(const AnsiString& company,
                                       std::vector<std::pair<AnsiString, AnsiString>> pairs) {
    const int n = static_cast<int>(pairs.size());
    Variant info = VarArrayCreate({0, 1, 0, n - 1});
    for (int i = 0; i < n; ++i) {
        info.Item(0, i) = pairs[static_cast<std::size_t>(i)].first;
        info.Item(1, i) = pairs[static_cast<std::size_t>(i)].second;
    }
    state_->sysInfo[company] = std::move(info);
    return *this;
}

ScriptedHost& ScriptedHost::SetSysInfoArray(const AnsiString& company, const Variant& info) {
    state_->sysInfo[company] = info;
    return *this;
}

ScriptedHost& ScriptedHost::SetMessage(const AnsiString& kind, const AnsiString& code,
                                       const AnsiString& text) {
    state_->messages[kind + '\x1F' + code] = text;
    return *this;
}

// The fixed result is wrapped in a handler that writes argument 4 and answers rc.
ScriptedHost& ScriptedHost::SetExecWorkResult(int rc, const Variant& result) {
    return OnExecWork([rc, result](AutoArgs a) {
        a[4] = result;
        return rc;
    });
}

// Replaces any earlier handler, including one set by SetExecWorkResult.
ScriptedHost& ScriptedHost::OnExecWork(ExecWorkHandler handler) {
    state_->execWork = std::move(handler);
    return *this;
}

ScriptedHost& ScriptedHost::SetProductID(int id) {
    state_->productID = id;
    return *this;
}

ScriptedHost& ScriptedHost::SetDependencyVersion(int version) {
    state_->dependencyVersion = version;
    return *this;
}

ScriptedHost& ScriptedHost::QueueF2Data(const Variant& rows) {
    state_->f2Data.push_back(rows);
    return *this;
}

ScriptedHost& ScriptedHost::SetInputDay(const AnsiString& date) {
    state_->inputDay = date;
    return *this;
}

ScriptedHost& ScriptedHost::SetPhrase(int answer, const AnsiString& text) {
    state_->phraseAnswer = answer;
    state_->phraseText = text;
    return *this;
}

ScriptedHost& ScriptedHost::SetCharacters(const Variant& result) {
    state_->characters = result;
    return *this;
}

ScriptedHost& ScriptedHost::SetCalcValue(const AnsiString& value) {
    state_->calcValue = value;
    return *this;
}

ScriptedHost& ScriptedHost::Fail(const AnsiString& object, const AnsiString& member,
                                 const AnsiString& message) {
    state_->failures[UpperCase(object + "." + member)] = message;
    return *this;
}

const std::vector<HostCall>& ScriptedHost::Calls() const {
    return state_->calls;
}

// Matches on the member name alone, ignoring case and object; the matching calls are copied.
std::vector<HostCall> ScriptedHost::CallsTo(const AnsiString& member) const {
    std::vector<HostCall> result;
    for (const HostCall& call : state_->calls)
        if (SameText(call.member, member))
            result.push_back(call);
    return result;
}

int ScriptedHost::CallCount(const AnsiString& member) const {
    int n = 0;
    for (const HostCall& call : state_->calls)
        n += SameText(call.member, member) ? 1 : 0;
    return n;
}

// Searches from the newest call backwards, so the latest matching call is returned.
const HostCall& ScriptedHost::LastCall(const AnsiString& member) const {
    for (auto it = state_->calls.rbegin(); it != state_->calls.rend(); ++it)
        if (SameText(it->member, member))
            return *it;
    throw Exception("The host was not called: " + member);
}

// Only the log is cleared; scripts and failures stay in force.
void ScriptedHost::ClearCalls() {
    state_->calls.clear();
}

} // namespace kvtest
