#pragma once
// The host workbench's automation object and its three sub-objects, as this
// library calls them: one typed routine per late-bound call, with the arguments in
// the order the host takes them and out arguments read back after the call.
//
// Every routine raises EOleError when the object is not a dispatch object or the
// host cannot answer; callers that must give a neutral answer test the object
// with IsDispatchObject first and catch what they must.
#include "platform/rtl/Types.h"
#include "platform/rtl/Variants.h"

#include <cstdint>

namespace vorx {

using namespace kv;

// ProgID of the host's automation object.
inline constexpr const char* HostManagerProgID = "NimbarWorkCenter.Manager";
// The host version this library works with (DependencyVersion).
inline constexpr int RequiredHostVersion = 8000;

// Wait modes of ExecWork.
inline constexpr int ExecWorkWait = 2;
inline constexpr int ExecWorkNoWait = 0;
// Start kinds of ExecWork's options.
inline constexpr int StartKindPrint = 6;
inline constexpr int StartKindPicture = 11;

bool IsDispatchObject(const Variant& object);

// ---- The host object ------------------------------------------------------------

int HostDependencyVersion(const Variant& manager);
int HostProductID(const Variant& manager);
// Logs on with the host's own configured values (stand-alone start).
void HostConnect(const Variant& manager);
// The message text of a kind letter and a six-digit code, in the program code page.
AnsiString HostGetMessage(const Variant& manager, const AnsiString& kind, const AnsiString& code);
// Runs another program: `programParams` [user, company, program, window handle],
// `param` its parameter, `options` [start kind, flags, extra]; `result` receives the
// host's out value. 0 or more: started; -1 to -7: failures.
int HostExecWork(const Variant& manager, const Variant& programParams, const Variant& param,
                 const Variant& options, int waitMode, Variant& result);
// Opens the help at `helpKey` for the program family (the program id's first three letters).
void HostCallHelp(const Variant& manager, const AnsiString& programID, const AnsiString& helpKey);
// The sub-objects Com_Validator, Com_F2Window and Com_Counter.
Variant HostValidator(const Variant& manager);
Variant HostF2Window(const Variant& manager);
Variant HostCounter(const Variant& manager);

// ---- Validator --------------------------------------------------------------------

// Sets ProductID and BaseLimited, which the validator reads on each call.
void ValidatorSetContext(const Variant& validator, int productID, const AnsiString& baseLimited);
// One row (0-based columns) of the validation `table`/`checkNo` for `params`.
bool ValidatorCheckValue(const Variant& validator, const AnsiString& table,
                         const AnsiString& checkNo, const AnsiString& dbName, const Variant& params,
                         Variant& result);
// All rows, as CheckValue takes its arguments.
bool ValidatorQueryData(const Variant& validator, const AnsiString& table,
                        const AnsiString& checkNo, const AnsiString& dbName, const Variant& params,
                        Variant& rows);
// The next document number; `keyFields` lists each key field followed by a comma.
// `number` receives what the host leaves in its out argument ('' when it leaves none).
bool ValidatorQueryMaxSeq(const Variant& validator, const AnsiString& table,
                          const AnsiString& keyFields, const Variant& keyValues,
                          const AnsiString& dateText, const AnsiString& programID,
                          const AnsiString& dbName, AnsiString& number);

// ---- Pick window ------------------------------------------------------------------

// The 19-element argument array of the pick window; chosen rows or unassigned.
Variant PickF2GetData(const Variant& f2Window, const Variant& args);
// The date chosen ('' when cancelled).
AnsiString PickShowInputDay(const Variant& f2Window, bool roc, const AnsiString& dateText,
                            const AnsiString& dbName);
// A phrase: `text` in and out; a negative answer means cancelled.
int PickGetPhrase2(const Variant& f2Window, const AnsiString& user, const AnsiString& company,
                   std::uintptr_t handle, AnsiString& text);
Variant PickShowCharaters(const Variant& f2Window, const AnsiString& user,
                          const AnsiString& company, int kind, bool flag,
                          const AnsiString& handleText);
// The calculator: `text` in and out; the value text.
AnsiString PickGetCalcValue(const Variant& f2Window, AnsiString& text, std::uintptr_t handle);

// ---- Counter ----------------------------------------------------------------------

// A named server function with its parameter array and the session [company, database].
Variant CounterGetCounter(const Variant& counter, const AnsiString& name, const Variant& params,
                          const Variant& session);
// The company's system settings: [0, i] name, [1, i] value.
Variant CounterGetSysInfo(const Variant& counter, const AnsiString& company);

} // namespace vorx
