#pragma once
// Paths as configuration writes them (backslashes, drive letters, shares) mapped
// onto this file system, the file-name routines, and file operations that find
// files without regard to case, as the configuration's original file system did.
//
// Mapping, with <root> the drive root (DriveRoot()):
//   "C:\dir\file.ini"    -> "<root>/c/dir/file.ini"
//   "\dir\file"          -> "<root>/c/dir/file"        (the root of the default drive)
//   "\\srv\share\x"      -> "<root>/unc/srv/share/x"
//   "dir\file"           -> "<base>/dir/file"          (relative to the given base folder)
//   "/opt/app/file"      -> "/opt/app/file"            (already a path of this system)
// Backslashes and slashes both separate; doubled separators collapse; "." is
// dropped; ".." removes the previous component but may never climb above the drive,
// the share, the base folder or "/": such a path is refused. A trailing separator is
// kept. Double-byte characters of the system code page (whose second byte may be a
// backslash) stay whole.
#include "platform/rtl/Types.h"

namespace kv {

// The folder under which drives and shares are mapped: $KRV_DRIVE_ROOT, else
// <config folder>/drives; always ends with '/'.
AnsiString DriveRoot();

// The file-system path of a configured path. EInOutError when the path is refused.
AnsiString MapPath(const AnsiString& configured, const AnsiString& base = "");
// As MapPath; false (and out untouched) when the path is refused.
bool TryMapPath(const AnsiString& configured, AnsiString& out, const AnsiString& base = "");

// The existing entry whose components match the path's ignoring ASCII case (an
// exact match preferred at every step), or '' when there is none. Takes a path
// of this file system.
AnsiString FindFileNoCase(const AnsiString& path);
// MapPath, then the existing entry matched by FindFileNoCase; when the entry does
// not exist, its longest existing leading folder matched that way followed by the
// rest as written. EInOutError when the path is refused.
AnsiString ResolvePath(const AnsiString& path);

// File-name parts; '\', '/' and ':' delimit.
AnsiString ExtractFilePath(const AnsiString& fileName); // up to and with the last delimiter
AnsiString ExtractFileName(const AnsiString& fileName); // after the last delimiter
AnsiString ExtractFileExt(const AnsiString& fileName);  // from the last '.' of the name, or ''
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension);
// Adds a delimiter when the path does not end with one: '\' to a path written
// with backslashes only (unless it would pair with a lone lead byte before it),
// else '/'.
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
// Removes one trailing delimiter ('/' or '\'), never splitting a double-byte character.
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path);

// File operations take a path in either form (ResolvePath) and return false for a
// refused path instead of raising.
bool FileExists(const AnsiString& fileName);
// The whole file, as bytes; false (bytes untouched) when it cannot be read.
bool ReadFileBytes(const AnsiString& fileName, AnsiString& bytes);
bool DirectoryExists(const AnsiString& folder);
// Creates the folder and every missing parent; true when the folder exists afterwards.
bool ForceDirectories(const AnsiString& folder);
bool DeleteFile(const AnsiString& fileName);
// Fails when the new name already exists.
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);

} // namespace kv
