#pragma once
// Handing a file or address to the desktop: "open" it with its application, or
// show its "properties". The opener is $KRV_SHELL_OPEN when set, else xdg-open;
// it is started directly with an argument vector, never through a command shell.
#include "platform/rtl/Types.h"

#include <vector>

namespace kv {

// Runs the operation on the file: an address such as "http://..." as it stands, or
// a path in either form (see Paths.h), found without regard to case.
// operation: "open" (also when empty) or "properties" (the opener shows the folder
// that holds the file), in any case;
// parameters: meant for programs; the opener only opens documents and addresses,
// so they are not passed on;
// directory: the working folder of the opener and the base of a relative file;
// show: the window show command.
// Returns a value above 32 on success, else an error code (2 file not found,
// 3 folder not found, 5 access denied or path refused, 31 no application for the
// operation or no opener).
int ShellExecute(const AnsiString& operation, const AnsiString& file, const AnsiString& parameters,
                 const AnsiString& directory, int show);

// One request made while a recorder was in place.
struct ShellCall {
    AnsiString operation;
    AnsiString file;
    AnsiString parameters;
    AnsiString directory;
    int show = 0;
};

// While alive, ShellExecute records its requests here and starts nothing,
// answering with the given result. Recorders nest; the innermost records.
class ShellRecorder {
public:
    explicit ShellRecorder(int result = 42);
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    std::vector<ShellCall> Calls() const;

private:
    friend int ShellExecute(const AnsiString&, const AnsiString&, const AnsiString&,
                            const AnsiString&, int);
    int result_;
    std::vector<ShellCall> calls_;
    ShellRecorder* previous_;
};

} // namespace kv
