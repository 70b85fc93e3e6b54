#include "platform/rtl/Paths.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/FileStamp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kv {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

// Calls visit(index, width) for every character of the system code page: the
// second byte of a double-byte character may look like a backslash or a letter.
template <class Visit> void ForEachChar(std::string_view s, Visit&& visit) {
    // No code page makes a character of several bytes from ASCII bytes alone.
    if (IsAscii(s)) {
        for (std::size_t i = 0; i < s.size(); ++i)
            visit(i, std::size_t{1});
        return;
    }
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t width = CharLengthAt(s, i);
        visit(i, width);
        i += width;
    }
}

// Components between separators, double-byte characters kept whole.
std::vector<std::string_view> SplitComponents(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    ForEachChar(s, [&](std::size_t i, std::size_t width) {
        if (width == 1 && IsSeparator(s[i])) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    });
    parts.push_back(s.substr(start));
    return parts;
}

bool EndsWithSeparator(std::string_view s) {
    bool last = false;
    ForEachChar(s,
                [&](std::size_t i, std::size_t width) { last = width == 1 && IsSeparator(s[i]); });
    return last;
}

[[noreturn]] void Refuse(const AnsiString& path) {
    throw EInOutError("Path leaves its root: " + path);
}

// Appends the components to the fixed prefix, resolving "." and ".." without
// ever removing anything of the prefix.
AnsiString Join(AnsiString prefix, const std::vector<std::string_view>& parts, bool trailing,
                const AnsiString& original) {
    std::vector<std::string_view> kept;
    for (std::string_view part : parts) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (kept.empty())
                Refuse(original);
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            prefix.push_back('/');
        prefix.append(kept[i]);
    }
    if (trailing && !kept.empty())
        prefix.push_back('/');
    return prefix;
}

AnsiString MapUnc(std::string_view rest, const AnsiString& original) {
    auto parts = SplitComponents(rest);
    std::vector<std::string_view> names;
    for (std::string_view part : parts)
        if (!part.empty())
            names.push_back(part);
    // Server and share are fixed parts of the root.
    std::size_t fixed = std::min<std::size_t>(names.size(), 2);
    if (fixed == 0)
        Refuse(original);
    AnsiString prefix = DriveRoot() + "unc/";
    for (std::size_t i = 0; i < fixed; ++i) {
        if (names[i] == "." || names[i] == ".." || names[i] == "?")
            Refuse(original);
        prefix.append(names[i]);
        prefix.push_back('/');
    }
    std::vector<std::string_view> tail(names.begin() + static_cast<std::ptrdiff_t>(fixed),
                                       names.end());
    return Join(std::move(prefix), tail, EndsWithSeparator(rest), original);
}

AnsiString MapConfigured(const AnsiString& configured, const AnsiString& base) {
    std::string_view s = configured;
    const bool trailing = EndsWithSeparator(s);
    if (s.size() >= 2 && IsAsciiLetter(s[0]) && s[1] == ':') {
        AnsiString prefix = DriveRoot() + LowerAscii(s[0]) + "/";
        return Join(std::move(prefix), SplitComponents(s.substr(2)), trailing, configured);
    }
    if (s.size() >= 2 && IsSeparator(s[0]) && IsSeparator(s[1]))
        return MapUnc(s.substr(2), configured);
    if (!s.empty() && s[0] == '\\')
        return Join(DriveRoot() + "c/", SplitComponents(s.substr(1)), trailing, configured);
    if (!s.empty() && s[0] == '/')
        return Join("/", SplitComponents(s.substr(1)), trailing, configured);
    if (base.empty())
        return Join(AnsiString(), SplitComponents(s), trailing, configured);
    AnsiString root = MapConfigured(base, AnsiString());
    if (!root.empty() && root.back() != '/')
        root.push_back('/');
    return Join(std::move(root), SplitComponents(s), trailing, configured);
}

// Equal but for the case of ASCII letters outside multi-byte characters.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    bool equal = true;
    ForEachChar(a, [&](std::size_t i, std::size_t width) {
        if (width > 1)
            equal = equal && a.substr(i, width) == b.substr(i, width);
        else
            equal = equal && LowerAscii(a[i]) == LowerAscii(b[i]);
    });
    return equal;
}

bool Exists(const AnsiString& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Closes a folder opened for listing.
struct FolderCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

using FolderNames = std::vector<AnsiString>;

// Listings of folders, kept while a folder's stamp stays what it was when listed.
StampedCache<FolderNames>& Listings() {
    static StampedCache<FolderNames> listings;
    return listings;
}

// Lists the folder afresh; null when it cannot be opened. The listing is kept when
// the whole folder was read.
std::shared_ptr<const FolderNames> ListFolder(const AnsiString& folder, const char* name) {
    const std::int64_t listedNs = RealTimeNs();
    const std::unique_ptr<DIR, FolderCloser> dir(::opendir(name));
    if (!dir) {
        Listings().Forget(folder);
        return nullptr;
    }
    struct stat st {};
    const bool stamped = ::fstat(::dirfd(dir.get()), &st) == 0;
    auto names = std::make_shared<FolderNames>();
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view n = entry->d_name;
        if (n != "." && n != "..")
            names->emplace_back(n);
    }
    if (stamped && errno == 0)
        Listings().Store(folder, StampOf(st), names, listedNs);
    return names;
}

// The names of the entries of a folder ('' the working folder), "." and ".." left
// out; null when it cannot be listed. `seen`: what lstat said of the folder just
// now, when it was asked.
std::shared_ptr<const FolderNames> FolderEntries(const AnsiString& folder,
                                                 const struct stat* seen) {
    const char* name = folder.empty() ? "." : folder.c_str();
    if (Listings().Holds(folder)) {
        // lstat of a folder that is no link said what stat would.
        struct stat st {};
        const bool known = seen && !S_ISLNK(seen->st_mode);
        if (known || ::stat(name, &st) == 0)
            if (auto kept = Listings().Find(folder, StampOf(known ? *seen : st)))
                return kept;
    }
    return ListFolder(folder, name);
}

// The entry of a folder whose name matches ignoring case; the first by byte order
// when several do.
std::optional<AnsiString> FindEntryNoCase(const AnsiString& folder, std::string_view name,
                                          const struct stat* seen = nullptr) {
    const auto names = FolderEntries(folder, seen);
    if (!names)
        return std::nullopt;
    const AnsiString* best = nullptr;
    for (const AnsiString& entry : *names)
        if (EqualsNoCase(entry, name) && (!best || entry < *best))
            best = &entry;
    return best ? std::optional<AnsiString>(*best) : std::nullopt;
}

// The components of a path of this file system, empty ones left out.
std::vector<std::string_view> PathComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The root followed by the first `count` components.
AnsiString LeadingPath(const AnsiString& root, const std::vector<std::string_view>& parts,
                       std::size_t count) {
    AnsiString out = root;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out.push_back('/');
        out.append(parts[i]);
    }
    return out;
}

// How many leading components exist as written, with what lstat said of the last
// of them. Whenever a leading path exists, every shorter one does too, so the
// search goes from the longest down.
std::size_t ExistingLeadingCount(const AnsiString& path, const AnsiString& root,
                                 const std::vector<std::string_view>& parts, struct stat& last) {
    for (std::size_t count = parts.size(); count > 0; --count) {
        const AnsiString leading = LeadingPath(root, parts, count);
        // The whole path as written is known to be missing.
        if (leading != path && ::lstat(leading.c_str(), &last) == 0)
            return count;
    }
    return 0;
}

// Walks the path component by component, taking the exact entry when it exists,
// else one matching without regard to case. When a component has no match the
// walk stops: the rest is appended as written (keepRest) or nothing is found.
// knownMissing: lstat has just failed on the whole path.
std::optional<AnsiString> MatchNoCase(const AnsiString& path, bool keepRest,
                                      bool knownMissing = false) {
    if (path.empty())
        return std::nullopt;
    if (!knownMissing && Exists(path))
        return path;
    const AnsiString root = path.front() == '/' ? "/" : "";
    const std::vector<std::string_view> parts = PathComponents(path);
    // The components that exist as written are exact matches.
    struct stat lastFolder {};
    const std::size_t known = ExistingLeadingCount(path, root, parts, lastFolder);
    AnsiString current = LeadingPath(root, parts, known);
    if (known > 0 && known < parts.size())
        current.push_back('/');
    bool matching = true;
    for (std::size_t i = known; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        AnsiString exact = current;
        exact.append(part);
        // The first component after the existing ones is known to be missing.
        if (matching && (i == known || !Exists(exact))) {
            auto entry =
                FindEntryNoCase(current, part, i == known && known > 0 ? &lastFolder : nullptr);
            if (!entry && !keepRest)
                return std::nullopt;
            matching = entry.has_value();
            if (entry)
                exact = current + *entry;
        }
        current = std::move(exact);
        if (i + 1 < parts.size())
            current.push_back('/');
    }
    if (path.back() == '/' && !current.empty() && current.back() != '/')
        current.push_back('/');
    return current;
}

std::optional<AnsiString> TryResolve(const AnsiString& path) {
    AnsiString mapped;
    if (!TryMapPath(path, mapped))
        return std::nullopt;
    return MatchNoCase(mapped, true);
}

// A path in either form resolved for a file operation, with what stat (links
// followed) says of the entry when it exists.
struct Located {
    AnsiString path;
    bool found = false;
    struct stat st {};
};

// TryResolve, asking lstat first: a path that exists as written needs no walk.
std::optional<Located> Locate(const AnsiString& fileName) {
    Located at;
    if (!TryMapPath(fileName, at.path))
        return std::nullopt;
    if (!at.path.empty() && ::lstat(at.path.c_str(), &at.st) == 0) {
        // A link stays as written (a dangling one too); stat says where it leads.
        at.found = !S_ISLNK(at.st.st_mode) || ::stat(at.path.c_str(), &at.st) == 0;
        return at;
    }
    std::optional<AnsiString> matched = MatchNoCase(at.path, true, true);
    if (!matched)
        return std::nullopt;
    // The path as written was just found missing.
    at.found = *matched != at.path && ::stat(matched->c_str(), &at.st) == 0;
    at.path = std::move(*matched);
    return at;
}

// The bytes of files up to this size are kept while their stamps stand.
constexpr std::int64_t kKeptFileBytes = 1 << 20;

StampedCache<AnsiString>& KeptFiles() {
    static StampedCache<AnsiString> files;
    return files;
}

// Reads the file afresh; false when it cannot be opened or a read fails.
bool ReadAfresh(const AnsiString& path, AnsiString& bytes) {
    const std::int64_t openedNs = RealTimeNs();
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return false;
    struct stat st {};
    const bool stamped = ::fstat(file.get(), &st) == 0;
    bool complete = false;
    AnsiString read =
        ReadToEnd(file.get(), stamped ? static_cast<std::size_t>(st.st_size) : 0, complete);
    if (!complete)
        return false;
    bytes = std::move(read);
    if (stamped && S_ISREG(st.st_mode) && st.st_size <= kKeptFileBytes)
        KeptFiles().Store(path, StampOf(st), std::make_shared<const AnsiString>(bytes), openedNs);
    return true;
}

// Index of the last delimiter among the given characters, or npos.
std::size_t LastDelimiter(std::string_view delimiters, std::string_view s) {
    std::size_t found = std::string_view::npos;
    ForEachChar(s, [&](std::size_t i, std::size_t width) {
        if (width == 1 && delimiters.find(s[i]) != std::string_view::npos)
            found = i;
    });
    return found;
}

constexpr std::string_view PathDelimiters = "\\/:";
constexpr std::string_view ExtDelimiters = ".\\/:";

} // namespace

AnsiString DriveRoot() {
    AnsiString root = GetEnvironmentVariable("KRV_DRIVE_ROOT");
    if (root.empty())
        root = ConfigFolder() + "drives";
    if (root.back() != '/')
        root.push_back('/');
    return root;
}

AnsiString MapPath(const AnsiString& configured, const AnsiString& base) {
    return MapConfigured(configured, base);
}

bool TryMapPath(const AnsiString& configured, AnsiString& out, const AnsiString& base) {
    try {
        out = MapConfigured(configured, base);
        return true;
    } catch (const EInOutError&) {
        return false;
    }
}

AnsiString FindFileNoCase(const AnsiString& path) {
    return MatchNoCase(path, false).value_or(AnsiString());
}

AnsiString ResolvePath(const AnsiString& path) {
    return MatchNoCase(MapPath(path), true).value_or(AnsiString());
}

AnsiString ExtractFilePath(const AnsiString& fileName) {
    const std::size_t i = LastDelimiter(PathDelimiters, fileName);
    return i == std::string_view::npos ? AnsiString() : fileName.substr(0, i + 1);
}

AnsiString ExtractFileName(const AnsiString& fileName) {
    const std::size_t i = LastDelimiter(PathDelimiters, fileName);
    return i == std::string_view::npos ? fileName : fileName.substr(i + 1);
}

AnsiString ExtractFileExt(const AnsiString& fileName) {
    const std::size_t i = LastDelimiter(ExtDelimiters, fileName);
    return i != std::string_view::npos && fileName[i] == '.' ? fileName.substr(i) : AnsiString();
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension) {
    std::size_t i = LastDelimiter(ExtDelimiters, fileName);
    if (i == std::string_view::npos || fileName[i] != '.')
        i = fileName.size();
    return fileName.substr(0, i) + extension;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
    if (EndsWithSeparator(path))
        return path;
    const bool backslashes = LastDelimiter("\\", path) != std::string_view::npos &&
                             LastDelimiter("/", path) == std::string_view::npos;
    // A backslash after a lone lead byte would become its trail byte: '/' stays a delimiter.
    const AnsiString withBackslash = path + '\\';
    if (backslashes && EndsWithSeparator(withBackslash))
        return withBackslash;
    return path + '/';
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
    return EndsWithSeparator(path) ? path.substr(0, path.size() - 1) : path;
}

bool FileExists(const AnsiString& fileName) {
    const auto at = Locate(fileName);
    return at && at->found && S_ISREG(at->st.st_mode);
}

bool ReadFileBytes(const AnsiString& fileName, AnsiString& bytes) {
    const auto at = Locate(fileName);
    if (!at || at->path.empty())
        return false;
    if (at->found && S_ISREG(at->st.st_mode))
        if (const auto kept = KeptFiles().Find(at->path, StampOf(at->st))) {
            bytes = *kept;
            return true;
        }
    return ReadAfresh(at->path, bytes);
}

bool DirectoryExists(const AnsiString& folder) {
    const auto at = Locate(folder);
    return at && at->found && S_ISDIR(at->st.st_mode);
}

bool ForceDirectories(const AnsiString& folder) {
    const auto path = TryResolve(folder);
    if (!path || path->empty())
        return false;
    std::error_code ec;
    fs::create_directories(*path, ec);
    return fs::is_directory(*path, ec);
}

bool DeleteFile(const AnsiString& fileName) {
    const auto path = TryResolve(fileName);
    if (!path)
        return false;
    std::error_code ec;
    const auto status = fs::symlink_status(*path, ec);
    if (!fs::is_regular_file(status) && !fs::is_symlink(status))
        return false;
    return fs::remove(*path, ec);
}

bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
    const auto from = TryResolve(oldName);
    AnsiString mapped;
    if (!from || !Exists(*from) || !TryMapPath(newName, mapped))
        return false;
    // The new name keeps its own case; its folder is found without regard to case.
    const std::size_t slash = mapped.find_last_of('/');
    const AnsiString folder =
        slash == AnsiString::npos ? AnsiString() : mapped.substr(0, slash + 1);
    const AnsiString name = slash == AnsiString::npos ? mapped : mapped.substr(slash + 1);
    const AnsiString to = (folder.empty() ? AnsiString() : *MatchNoCase(folder, true)) + name;
    // Another entry under the new name (in any case) blocks the rename; the file
    // itself under another case does not.
    const auto existing = MatchNoCase(to, false);
    std::error_code ec;
    if (existing && !fs::equivalent(*existing, *from, ec))
        return false;
    return std::rename(from->c_str(), to.c_str()) == 0;
}

} // namespace kv
