/*
 * Keeps registry keys and values in one profile-format file: each key path becomes a section named
 * "<ROOT>\<path>", and each value becomes an entry in that section. Reads take the shared parsed
 * document from LoadStore. Writes go through UpdateStore, which holds StoreLock, reloads the file,
 * lets a lambda edit a copy and saves only when the lambda reports a change. TRegistry holds the
 * root, the open path and a read-only flag. SectionOf turns a relative or absolute key into a
 * normalized section name, and stored section names are normalized and compared without regard to
 * case before they count as a match. Integers are told apart from strings by ParseDword when read.
 */
#include "platform/rtl/Registry.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace kv {

namespace {

// ParseDword accepts this prefix in any case, followed by one to eight hex digits.
constexpr std::string_view kDwordPrefix = "dword:";
// An empty value name is stored under this key; GetValueNames turns it back into "".
constexpr const char* kDefaultValueName = "@";

// Gives the first part of every section name. Any HKEY other than the three roots throws, and
// SetRootKey relies on that throw to reject a root.
AnsiString RootName(HKEY root) {
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    default:
        throw ERegistryException("Invalid root key " + IntToHex(static_cast<int>(root), 8));
    }
}

// "a\\b\" -> "a\b": empty parts dropped.
AnsiString NormalizePath(std::string_view path) {
    AnsiString out;
    std::size_t start = 0;
    // The loop runs while start <= size so that the part after the last separator is handled.
    // Example: "\a\\b\" splits into "", "a", "", "b", ""; the empty parts are skipped, which gives
    // "a\b".
    while (start <= path.size()) {
        std::size_t sep = path.find('\\', start);
        if (sep == std::string_view::npos)
            sep = path.size();
        if (sep > start) {
            if (!out.empty())
                out.push_back('\\');
            out.append(path.substr(start, sep - start));
        }
        // After the last part, start becomes size + 1, which ends the loop.
        start = sep + 1;
    }
    return out;
}

// A section header ends at ']' or at a line break, so paths with these characters are refused:
// OpenKey and KeyExists answer false for them.
bool StorableKeyPath(std::string_view path) {
    return path.find_first_of("]\r\n") == std::string_view::npos;
}

AnsiString ValueKey(const AnsiString& name) {
    return name.empty() ? AnsiString(kDefaultValueName) : name;
}

// True only for a strict descendant. The section must be longer than the parent plus one
// separator, must have '\' right after the parent's length, and must match the parent there
// without regard to case. "R\a\b" is under "R\a", but "R\ab" is not, and "R\a" is not under
// itself.
bool IsUnder(std::string_view section, std::string_view parent) {
    return section.size() > parent.size() + 1 && section[parent.size()] == '\\' &&
           SameText(section.substr(0, parent.size()), parent);
}

// The spelling a section of this (normalized) name has in the file, if any.
std::optional<AnsiString> StoredSection(const IniDocument& doc, std::string_view section) {
    // Stored names are normalized before they are compared, so "HKEY_CURRENT_USER\\A\" in the file
    // matches "HKEY_CURRENT_USER\a". The first match in Sections() order wins.
    for (const AnsiString& name : doc.Sections())
        if (SameText(NormalizePath(name), section))
            return name;
    return std::nullopt;
}

// A key exists when a section has its exact name or when any section lies below it, so
// intermediate keys need no section of their own.
bool KeyIn(const IniDocument& doc, std::string_view section) {
    // A name without '\' is a root name alone.
    if (section.find('\\') == std::string_view::npos)
        return true; // a root always exists
    for (const AnsiString& name : doc.Sections()) {
        AnsiString n = NormalizePath(name);
        if (SameText(n, section) || IsUnder(n, section))
            return true;
    }
    return false;
}

// Turns a profile-file error into ERegistryException, so callers only see the registry's exception
// type.
std::shared_ptr<const IniDocument> LoadStore() {
    try {
        return LoadSharedIniDocument(RegistryFileName());
    } catch (const EIniFileException& e) {
        throw ERegistryException(e.Message());
    }
}

// Errors from create_directories are dropped here; a missing folder surfaces when the file is
// opened or saved.
void CreateFolderOf(const AnsiString& fileName) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(fileName).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
}

// Creates the folder first, so a first write into a fresh configuration folder can succeed.
void SaveStore(const IniDocument& doc) {
    const AnsiString fileName = RegistryFileName();
    CreateFolderOf(fileName);
    try {
        SaveIniDocument(fileName, doc);
    } catch (const EIniFileException& e) {
        throw ERegistryException(e.Message());
    }
}

// Holds the lock file beside the registry file ("<file>.lock") locked while it lives,
// so that one writer's read, change and save of the file is not interleaved with
// another's, in this process or another. The lock file is never replaced, so all
// writers lock the same file; a symbolic link in its place is refused.
class StoreLock {
public:
    // O_CREAT makes the first writer create the lock file, O_NOFOLLOW refuses a symbolic link, and
    // O_CLOEXEC keeps the descriptor out of child processes.
    StoreLock() {
        const AnsiString lockName = RegistryFileName() + ".lock";
        CreateFolderOf(lockName);
        fd_ = ::open(lockName.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            throw ERegistryException("Cannot open the registry lock " + lockName);
        int rc = 0;
        // flock blocks until the exclusive lock is free; it is tried again when a signal
        // interrupts it.
        while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // A throwing constructor runs no destructor, so the descriptor is closed here by hand.
        if (rc != 0) {
            ::close(fd_);
            throw ERegistryException("Cannot lock the registry " + lockName);
        }
    }
    // Closing the file releases the lock.
    ~StoreLock() { ::close(fd_); }
    // Copying is refused, so each descriptor is closed exactly once.
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// Reads the file, lets `change` edit it and saves it when `change` says it changed
// it, all under the lock. Returns what `change` returned.
template <class Change> bool UpdateStore(Change&& change) {
    // The lock is taken before the load, so the document reflects every save that finished
    // earlier.
    const StoreLock lock;
    // The shared document is const, so the change edits a copy and the loaded document stays as it
    // was.
    IniDocument doc = *LoadStore();
    // Nothing is saved when the change reports no change.
    if (!change(doc))
        return false;
    SaveStore(doc);
    return true;
}

// Examples: "dword:0000002a" gives 42; "DWORD:ffffffff" gives -1 through the cast; "dword:" alone
// fails the size check.
std::optional<int> ParseDword(std::string_view text) {
    if (text.size() <= kDwordPrefix.size() ||
        !SameText(text.substr(0, kDwordPrefix.size()), kDwordPrefix))
        return std::nullopt;
    std::string_view hex = text.substr(kDwordPrefix.size());
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    // The whole rest must be hex. More than 8 digits are refused even when they are leading zeros,
    // as in "dword:000000001".
    if (ec != std::errc() || end != hex.data() + hex.size() || hex.size() > 8)
        return std::nullopt;
    return static_cast<int>(v);
}

[[noreturn]] void InvalidType(const AnsiString& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

} // namespace

// A non-empty KRV_REGISTRY wins over everything else.
AnsiString RegistryFileName() {
    if (const char* p = std::getenv("KRV_REGISTRY"); p && *p)
        return p;
    const AnsiString xdg = GetEnvironmentVariable("XDG_CONFIG_HOME");
    // ConfigFolder is only consulted when there is an absolute XDG_CONFIG_HOME or a home folder.
    if ((xdg.empty() || xdg.front() != '/') && HomeFolder().empty())
        throw ERegistryException("Cannot find the home folder for the registry file");
    return ConfigFolder() + "kvregistry.ini";
}

// RootName is called only for its throw, and before CloseKey, so an invalid root leaves the open
// key and the root unchanged.
void TRegistry::SetRootKey(HKEY root) {
    RootName(root); // validates
    CloseKey();
    rootKey_ = root;
}

// Example: with "a\b" open, key "c" gives "HKEY_CURRENT_USER\a\b\c", "\c" gives
// "HKEY_CURRENT_USER\c" and "" gives "HKEY_CURRENT_USER\a\b". With no key open, or with the root
// open, every key counts from the root.
AnsiString TRegistry::SectionOf(const AnsiString& key) const {
    // Relative to the open key unless it starts with '\'; "" names the open key itself.
    const bool relative = keyOpen_ && !currentPath_.empty() && (key.empty() || key.front() != '\\');
    AnsiString path = NormalizePath(relative ? currentPath_ + "\\" + key : key);
    return path.empty() ? RootName(rootKey_) : RootName(rootKey_) + "\\" + path;
}

AnsiString TRegistry::CurrentSection() const {
    return currentPath_.empty() ? RootName(rootKey_) : RootName(rootKey_) + "\\" + currentPath_;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    const AnsiString section = SectionOf(key);
    if (!StorableKeyPath(section))
        return false;
    // The first check reads without the lock; the lock is only taken when the key has to be
    // created.
    if (!KeyIn(*LoadStore(), section)) {
        if (!canCreate)
            return false;
        try {
            // The check is repeated under the lock, so a section another writer added in the
            // meantime is not added twice.
            UpdateStore([&section](IniDocument& doc) {
                if (KeyIn(doc, section))
                    return false; // another writer created it meanwhile
                doc.AddSection(section);
                return true;
            });
        } catch (const Exception&) {
            return false;
        }
    }
    const std::size_t rootLength = RootName(rootKey_).size();
    // The root name and its separator are removed: "HKEY_CURRENT_USER\a\b" gives "a\b", and the
    // root alone gives "". The normalized spelling is kept, not the file's spelling.
    currentPath_ = section.size() > rootLength ? section.substr(rootLength + 1) : AnsiString();
    keyOpen_ = true;
    // Cleared so that OpenKey after OpenKeyReadOnly opens the key for writing.
    readOnly_ = false;
    return true;
}

// Never creates a key.
bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
    if (!OpenKey(key, false))
        return false;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey() {
    currentPath_.clear();
    keyOpen_ = false;
    readOnly_ = false;
}

bool TRegistry::KeyExists(const AnsiString& key) const {
    const AnsiString section = SectionOf(key);
    return StorableKeyPath(section) && KeyIn(*LoadStore(), section);
}

bool TRegistry::DeleteKey(const AnsiString& key) {
    const AnsiString section = SectionOf(key);
    // A section without '\' is the root itself and cannot be deleted.
    if (section.find('\\') == AnsiString::npos)
        throw ERegistryException("Cannot delete a root key");
    return UpdateStore([&section](IniDocument& doc) {
        bool deleted = false;
        for (const AnsiString& name : doc.Sections()) {
            AnsiString n = NormalizePath(name);
            if (SameText(n, section) || IsUnder(n, section))
                deleted = doc.EraseSection(name) || deleted;
        }
        return deleted;
    });
}

// Lists the children of CurrentSection, which is the root when no key is open.
void TRegistry::GetKeyNames(std::vector<AnsiString>& names) const {
    names.clear();
    const AnsiString section = CurrentSection();
    for (const AnsiString& name : LoadStore()->Sections()) {
        AnsiString n = NormalizePath(name);
        if (!IsUnder(n, section))
            continue;
        AnsiString child = n.substr(section.size() + 1);
        // Keeps only the first path part below the open key: "R\a\x\y" under "R\a" gives "x".
        child.erase(std::min(child.find('\\'), child.size()));
        // Duplicates are compared without regard to case, and the first spelling met is kept.
        bool seen = false;
        for (const AnsiString& existing : names)
            seen = seen || SameText(existing, child);
        if (!seen)
            names.push_back(child);
    }
}

// Values are looked up in the section's spelling as stored in the file.
std::optional<AnsiString> TRegistry::RawValue(const AnsiString& name) const {
    const auto doc = LoadStore();
    std::optional<AnsiString> stored = StoredSection(*doc, CurrentSection());
    if (!stored)
        return std::nullopt;
    return doc->Value(*stored, ValueKey(name));
}

bool TRegistry::ValueExists(const AnsiString& name) const {
    return RawValue(name).has_value();
}

// Text that parses as a dword raises even when it was written through WriteString; a missing value
// reads as "".
AnsiString TRegistry::ReadString(const AnsiString& name) const {
    std::optional<AnsiString> raw = RawValue(name);
    if (!raw)
        return "";
    if (ParseDword(*raw))
        InvalidType(name);
    return *raw;
}

int TRegistry::ReadInteger(const AnsiString& name) const {
    std::optional<AnsiString> raw = RawValue(name);
    // A missing value raises here, where ReadString would return "".
    if (!raw)
        InvalidType(name);
    if (std::optional<int> v = ParseDword(*raw))
        return *v;
    // Falls back to decimal text such as "42", so values written by hand still read as integers.
    int v = 0;
    if (!TryStrToInt(*raw, v))
        InvalidType(name);
    return v;
}

void TRegistry::CheckWritable(const AnsiString& name) const {
    if (readOnly_)
        throw ERegistryException("Failed to set data for '" + name + "'");
}

// Writes go to the open key's section, or to the root's section when no key is open.
void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
    CheckWritable(name);
    UpdateStore([&](IniDocument& doc) {
        // The stored spelling is reused so that no second section with another case or doubled
        // separators is added; a new section gets the normalized name.
        const AnsiString section = StoredSection(doc, CurrentSection()).value_or(CurrentSection());
        try {
            doc.SetValue(section, ValueKey(name), value);
        } catch (const EIniFileException&) {
            throw ERegistryException("Failed to set data for '" + name + "'");
        }
        return true;
    });
}

// IntToHex works on the 32-bit pattern: -1 becomes "FFFFFFFF", which is lower-cased to
// "dword:ffffffff".
void TRegistry::WriteInteger(const AnsiString& name, int value) {
    WriteString(name, AnsiString(kDwordPrefix) + LowerCase(IntToHex(value, 8)));
}

// Answers false, and saves nothing, when the section or the value is missing.
bool TRegistry::DeleteValue(const AnsiString& name) {
    CheckWritable(name);
    return UpdateStore([&](IniDocument& doc) {
        std::optional<AnsiString> section = StoredSection(doc, CurrentSection());
        return section && doc.DeleteKey(*section, ValueKey(name));
    });
}

void TRegistry::GetValueNames(std::vector<AnsiString>& names) const {
    names.clear();
    const auto doc = LoadStore();
    // Reports no names when the open key has no section of its own.
    if (std::optional<AnsiString> section = StoredSection(*doc, CurrentSection()))
        for (AnsiString& key : doc->Keys(*section))
            names.push_back(key == kDefaultValueName ? AnsiString() : std::move(key));
}

} // namespace kv
