/*
 * Wraps late-bound automation calls to a host object and the three objects it hands out through
 * properties: a validator, an F2 window and a counter. Each function takes the target object as a
 * Variant, names one member, and converts the reply with VarToInt, VarToStr or VarToBool. Calls
 * with out arguments go through Call, and the function then copies the written slots back into its
 * reference parameters. ValidatorSetContext only sets two validator properties.
 */
#include "services/HostAutomation.h"

#include "platform/automation/ComObj.h"

#include <array>

using namespace kv;

namespace vorx {

namespace {

// Calls `member` with `args`, whose out elements the host writes back.
template <std::size_t N>
Variant Call(const Variant& object, const char* member, std::array<Variant, N>& args) {
    return OleCallArgs(object, member, args);
}

} // namespace

bool IsDispatchObject(const Variant& object) {
    return VarIsDispatch(object);
}

int HostDependencyVersion(const Variant& manager) {
    return VarToInt(OleGet(manager, "DependencyVersion"));
}

int HostProductID(const Variant& manager) {
    return VarToInt(OleGet(manager, "ProductID"));
}

void HostConnect(const Variant& manager) {
    OleCall(manager, "Connect");
}

AnsiString HostGetMessage(const Variant& manager, const AnsiString& kind, const AnsiString& code) {
    return VarToStr(OleCall(manager, "GetMessage", {kind, code}));
}

int HostExecWork(const Variant& manager, const Variant& programParams, const Variant& param,
                 const Variant& options, int waitMode, Variant& result) {
    // The caller's result is passed in as the fifth slot, so its current value reaches the host,
    // and whatever the host leaves there is copied back below.
    std::array<Variant, 5> args{programParams, param, options, Variant(waitMode), result};
    const int rc = VarToInt(Call(manager, "ExecWork", args));
    result = args[4];
    return rc;
}

void HostCallHelp(const Variant& manager, const AnsiString& programID, const AnsiString& helpKey) {
    // Only the first three characters of the program ID are sent, so "PRG001" goes as "PRG". They
    // are packed with the help key into one array argument.
    OleCall(manager, "CallHelp", {VarArrayOf({AnsiString(programID.substr(0, 3)), helpKey})});
}

// Each of these three getters reads its property again on every call, so callers that need the
// object more than once should keep the returned Variant.
Variant HostValidator(const Variant& manager) {
    return OleGet(manager, "Com_Validator");
}

Variant HostF2Window(const Variant& manager) {
    return OleGet(manager, "Com_F2Window");
}

Variant HostCounter(const Variant& manager) {
    return OleGet(manager, "Com_Counter");
}

void ValidatorSetContext(const Variant& validator, int productID, const AnsiString& baseLimited) {
    OleSet(validator, "ProductID", productID);
    OleSet(validator, "BaseLimited", baseLimited);
}

namespace {

// CheckValue and QueryData take the same five arguments in the same order, so both use this. The
// result goes in and comes out through slot 4.
bool Lookup(const char* member, const Variant& validator, const AnsiString& table,
            const AnsiString& checkNo, const AnsiString& dbName, const Variant& params,
            Variant& result) {
    std::array<Variant, 5> args{table, checkNo, dbName, params, result};
    const bool found = VarToBool(Call(validator, member, args));
    result = args[4];
    return found;
}

} // namespace

bool ValidatorCheckValue(const Variant& validator, const AnsiString& table,
                         const AnsiString& checkNo, const AnsiString& dbName, const Variant& params,
                         Variant& result) {
    return Lookup("CheckValue", validator, table, checkNo, dbName, params, result);
}

bool ValidatorQueryData(const Variant& validator, const AnsiString& table,
                        const AnsiString& checkNo, const AnsiString& dbName, const Variant& params,
                        Variant& rows) {
    return Lookup("QueryData", validator, table, checkNo, dbName, params, rows);
}

bool ValidatorQueryMaxSeq(const Variant& validator, const AnsiString& table,
                          const AnsiString& keyFields, const Variant& keyValues,
                          const AnsiString& dateText, const AnsiString& programID,
                          const AnsiString& dbName, AnsiString& number) {
    // The number is an out argument only: the host is handed an unassigned slot.
    std::array<Variant, 7> args{table,     keyFields, keyValues, dateText,
                                programID, dbName,    Variant()};
    const bool found = VarToBool(Call(validator, "QueryMaxSeq", args));
    // The number is read only from the slot the host wrote. The returned flag, not the text, says
    // whether a sequence was found.
    number = VarToStr(args[6]);
    return found;
}

Variant PickF2GetData(const Variant& f2Window, const Variant& args) {
    return OleCall(f2Window, "F2GetData", {args});
}

AnsiString PickShowInputDay(const Variant& f2Window, bool roc, const AnsiString& dateText,
                            const AnsiString& dbName) {
    // The three values go as one array argument, not as separate arguments as with ShowCharaters
    // below.
    return VarToStr(OleCall(f2Window, "ShowInputDay", {VarArrayOf({roc, dateText, dbName})}));
}

int PickGetPhrase2(const Variant& f2Window, const AnsiString& user, const AnsiString& company,
                   std::uintptr_t handle, AnsiString& text) {
    // The handle is widened to a signed 64-bit integer so a pointer-sized value fits on either
    // word width. The text travels in and out through slot 3.
    std::array<Variant, 4> args{user, company, Variant(static_cast<std::int64_t>(handle)),
                                Variant(text)};
    const int answer = VarToInt(Call(f2Window, "GetPhrase2", args));
    text = VarToStr(args[3]);
    return answer;
}

Variant PickShowCharaters(const Variant& f2Window, const AnsiString& user,
                          const AnsiString& company, int kind, bool flag,
                          const AnsiString& handleText) {
    return OleCall(f2Window, "ShowCharaters", {user, company, kind, flag, handleText});
}

AnsiString PickGetCalcValue(const Variant& f2Window, AnsiString& text, std::uintptr_t handle) {
    // The text is both input and output through slot 0. The calculated value returned is a
    // separate result from the rewritten text.
    std::array<Variant, 2> args{Variant(text), Variant(static_cast<std::int64_t>(handle))};
    const AnsiString value = VarToStr(Call(f2Window, "GetCalcValue", args));
    text = VarToStr(args[0]);
    return value;
}

Variant CounterGetCounter(const Variant& counter, const AnsiString& name, const Variant& params,
                          const Variant& session) {
    return OleCall(counter, "GETCOUNTER", {name, params, session});
}

Variant CounterGetSysInfo(const Variant& counter, const AnsiString& company) {
    return OleCall(counter, "GetSysInfo", {company});
}

} // namespace vorx
