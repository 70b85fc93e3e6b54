#pragma once
// The system the program runs on: the user, the machine, the running program and
// its modules, folders, environment variables and the millisecond tick.
#include "platform/rtl/Types.h"

#include <cstdint>

namespace kv {

// Name of the account the process runs as, read from the account database for
// the effective user (never from the environment); '' when it has no entry.
AnsiString UserName();
// Host name of the machine.
AnsiString ComputerName();
// Full path of the running executable.
AnsiString ExecutablePath();
// Full path of the file of the module (executable or shared object) that holds
// the given address, e.g. the address of a function of that module; '' when no
// loaded module holds it.
AnsiString ModulePath(const void* addressInModule);
// The folder for temporary files: $TMPDIR, else /tmp; always ends with '/'.
AnsiString TempFolder();
// The value of an environment variable; '' when it is not set.
AnsiString GetEnvironmentVariable(const AnsiString& name);
// The user's home folder: $HOME when it is an absolute path, else the home
// directory of the account.
AnsiString HomeFolder();
// The user's configuration folder, by the XDG rules: $XDG_CONFIG_HOME when it is
// an absolute path, else <home folder>/.config; always ends with '/'.
AnsiString ConfigFolder();
int ProcessId();
// Milliseconds from a fixed point in the past, never going backwards.
std::uint64_t GetTickCount();
// Suspends the calling thread for a number of milliseconds.
void Sleep(std::uint32_t milliseconds);
// The user's folder for state that outlives a run (logs): $XDG_STATE_HOME when it
// is an absolute path, else <home folder ($HOME, else the account's)>/.local/state; always
// ends with '/'.
AnsiString StateFolder();

} // namespace kv
