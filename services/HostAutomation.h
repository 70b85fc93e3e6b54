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

bool IsDispatchObject(const kv::Variant& object);

// ---- The host object ------------------------------------------------------------

int HostDependencyVersion(const kv::Variant& manager);
int HostProductID(const kv::Variant& manager);
// Logs on with the host's own configured values (stand-alone start).
void HostConnect(const kv::Variant& manager);
// The message text of a kind letter and a six-digit code, in the program code page.
kv::AnsiString HostGetMessage(const kv::Variant& manager, const kv::AnsiString& kind,
                              const kv::AnsiString& code);
// Runs another program: `programParams` [user, company, program, window handle],
// `param` its parameter, `options` [start kind, flags, extra]; `result` receives the
// host's out value. 0 or more: started; -1 to -7: failures.
int HostExecWork(const kv::Variant& manager, const kv::Variant& programParams,
                 const kv::Variant& param, const kv::Variant& options, int waitMode,
                 kv::Variant& result);
// Opens the help at `helpKey` for the program family (the program id's first three letters).
void HostCallHelp(const kv::Variant& manager, const kv::AnsiString& programID,
                  const kv::AnsiString& helpKey);
// The sub-objects Com_Validator, Com_F2Window and Com_Counter.
kv::Variant HostValidator(const kv::Variant& manager);
kv::Variant HostF2Window(const kv::Variant& manager);
kv::Variant HostCounter(const kv::Variant& manager);

// ---- Validator --------------------------------------------------------------------

// Sets ProductID and BaseLimited, which the validator reads on each call.
void ValidatorSetContext(const kv::Variant& validator, int productID,
                         const kv::AnsiString& baseLimited);
// One row (0-based columns) of the validation `table`/`checkNo` for `params`.
bool ValidatorCheckValue(const kv::Variant& validator, const kv::AnsiString& table,
                         const kv::AnsiString& checkNo, const kv::AnsiString& dbName,
                         const kv::Variant& params, kv::Variant& result);
// All rows, as CheckValue takes its arguments.
bool ValidatorQueryData(const kv::Variant& validator, const kv::AnsiString& table,
                        const kv::AnsiString& checkNo, const kv::AnsiString& dbName,
                        const kv::Variant& params, kv::Variant& rows);
// The next document number; `keyFields` lists each key field followed by a comma.
// `number` receives what the host leaves in its out argument ('' when it leaves none).
bool ValidatorQueryMaxSeq(const kv::Variant& validator, const kv::AnsiString& table,
                          const kv::AnsiString& keyFields, const kv::Variant& keyValues,
                          const kv::AnsiString& dateText, const kv::AnsiString& programID,
                          const kv::AnsiString& dbName, kv::AnsiString& number);

// ---- Pick window ------------------------------------------------------------------

// The 19-element argument array of the pick window; chosen rows or unassigned.
kv::Variant PickF2GetData(const kv::Variant& f2Window, const kv::Variant& args);
// The date chosen ('' when cancelled).
kv::AnsiString PickShowInputDay(const kv::Variant& f2Window, bool roc,
                                const kv::AnsiString& dateText, const kv::AnsiString& dbName);
// A phrase: `text` in and out; a negative answer means cancelled.
int PickGetPhrase2(const kv::Variant& f2Window, const kv::AnsiString& user,
                   const kv::AnsiString& company, std::uintptr_t handle, kv::AnsiString& text);
kv::Variant PickShowCharaters(const kv::Variant& f2Window, const kv::AnsiString& user,
                              const kv::AnsiString& company, int kind, bool flag,
                              const kv::AnsiString& handleText);
// The calculator: `text` in and out; the value text.
kv::AnsiString PickGetCalcValue(const kv::Variant& f2Window, kv::AnsiString& text,
                                std::uintptr_t handle);

// ---- Counter ----------------------------------------------------------------------

// A named server function with its parameter array and the session [company, database].
kv::Variant CounterGetCounter(const kv::Variant& counter, const kv::AnsiString& name,
                              const kv::Variant& params, const kv::Variant& session);
// The company's system settings: [0, i] name, [1, i] value.
kv::Variant CounterGetSysInfo(const kv::Variant& counter, const kv::AnsiString& company);

} // namespace vorx
