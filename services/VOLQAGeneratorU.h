#pragma once
// The generator log, its error report, and the scrambled password texts of the
// server configuration file.
//
// Password texts are stored as two lower-case hexadecimal digits per byte, each
// byte rotated within its eight bits by an amount that depends on its position
// (repeating every eight positions). The eight amounts are a machine setting:
// value "SaRotation" of the configuration key under the local machine, eight
// digits 0-7; when it is absent or malformed the built-in schedule applies. The
// tools that write configuration files use the same schedule. An empty password
// is stored as a fixed marker text.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

namespace vorx {

// The machine's configuration key under HKEY_LOCAL_MACHINE.
inline constexpr const char* CalveroRegistryKey = "Software\\KRV\\Calvero";

// Appends "[date time] text" to Alert_VOLQAGenerator_<yyyymmdd>.log in the "Log"
// folder under the registry's ClientPath (else ServerPath, else the user's state
// folder, StateFolder() + "krv"). Creates the folder when missing and the file
// readable by its owner only; a symbolic link in the file's place is not followed.
// False when the line could not be written; never raises.
bool WriteGeneratorLog(const kv::AnsiString& text);

// Writes a report to the generator log: a separator line naming the source, the
// exception's class, code and message when one is given, and the note when it is
// not blank. Never raises.
void WriteErrorReport(const kv::Exception* e, const kv::AnsiString& source,
                      const kv::AnsiString& note);

// Decodes a stored password text. An empty text and the empty-password marker give
// ''; a trailing odd character is ignored. A pair that is not hexadecimal gives
// false with an empty password, and an error report (without the text) is logged.
[[nodiscard]] bool DecodeSQLSa(const kv::AnsiString& s, kv::AnsiString& password);

// The stored form of a password: the inverse of DecodeSQLSa; an empty password is
// stored as the empty-password marker.
void EncodeSQLSa(const kv::AnsiString& s, kv::AnsiString& stored);

} // namespace vorx
