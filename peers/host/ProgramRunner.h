#pragma once
// ExecWork: starting another program of the suite. A program can start when its
// library <PROGRAM>C.so is in the program folder and the user may run it; the
// starter then starts it (the host executable plugs in one that loads the
// library; the default only answers 0). Start kinds 6 (print) and 11 (print to
// pictures) go to the host's own print program. Every call is recorded.
#include "peers/db/Database.h"
#include "peers/host/CallLog.h"
#include "platform/rtl/Variants.h"

#include <deque>
#include <filesystem>
#include <functional>

namespace kvpeer {

// The answers of ExecWork below 0.
enum ExecWorkFailure : int {
    ProgramMissing = -1,    // no library for the program
    ProgramLoadFailed = -2, // the library does not load
    ComponentsMissing = -3, // shared components cannot be registered
    RightsUnreadable = -4,  // the user's rights cannot be read (unknown user)
    NoRunRight = -5,        // the user may not run the program
    ProgramInitFailed = -6, // the program fails to initialise
    ProgramFailed = -7,     // anything else
};

inline constexpr int PrintStartKind = 6;
inline constexpr int PictureStartKind = 11;

struct ExecWorkCall {
    kv::AnsiString user;
    kv::AnsiString company;
    kv::AnsiString program;
    kv::Variant window; // Empty when the caller passed none
    kv::Variant parameter;
    int startKind = 0;
    int flags = 0;
    kv::Variant extra;
    int waitMode = 0;
    int answer = 0; // what ExecWork returned
};

// Starts the program of `call`; 0 or more when it started, else a failure code.
// `result` is the caller's out argument.
using ProgramStarter = std::function<int(const ExecWorkCall& call, kv::Variant& result)>;

class ProgramRunner {
public:
    explicit ProgramRunner(std::filesystem::path folder);

    void SetStarter(ProgramStarter starter);
    // Checks, starts and records the call; returns ExecWork's answer. The call's
    // texts are the client's, in `codePage`.
    int Run(const Database& db, ExecWorkCall call, int codePage, kv::Variant& result);
    // The latest calls (CallLog.h), oldest first.
    const std::deque<ExecWorkCall>& Calls() const { return calls_; }

    // The library of a program; empty for an id that is not letters, digits and '_'.
    std::filesystem::path LibraryOf(const kv::AnsiString& program) const;
    const std::filesystem::path& Folder() const { return folder_; }

private:
    int Start(const Database& db, const ExecWorkCall& call, int codePage, kv::Variant& result);

    std::filesystem::path folder_;
    ProgramStarter starter_;
    std::deque<ExecWorkCall> calls_;
};

// Whether the user may run the program: a super user may run everything; else
// the first of the user's own rights row and his group's row decides (MG003).
// RightsUnreadable when the user is not a user of the company, NoRunRight when
// he may not run it, 0 when he may.
int CheckRunRight(const Database& db, const std::string& userUtf8, const std::string& programUtf8);

} // namespace kvpeer
