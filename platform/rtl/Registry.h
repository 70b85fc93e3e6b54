#pragma once
// The registry, kept in one profile-format file: section "<ROOT>\<key path>", one line
// per value, "@" naming a key's default value. Integers are stored as "dword:<8 hex
// digits>", strings as themselves. The file is named by KRV_REGISTRY, else it is
// kvregistry.ini in the configuration folder ($XDG_CONFIG_HOME, else $HOME/.config).
// Every call sees the file as it stands (one unchanged since it was last parsed, by its
// stamp, is not read again: see FileStamp.h); every write saves it atomically, holding the lock
// file "<file>.lock" beside it from the read to the save, so writers in several
// processes never lose each other's changes.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

KV_EXCEPTION_CLASS(ERegistryException, Exception);

// Path of the registry file as the environment names it now.
AnsiString RegistryFileName();

class TRegistry {
public:
    TRegistry() = default;

    HKEY RootKey() const { return rootKey_; }
    // Changing the root closes the open key.
    void SetRootKey(HKEY root);

    // Key paths use '\'; case does not matter, a leading '\' makes the path absolute
    // (otherwise it is relative to the open key) and doubled '\' count as one.
    // False when the key is missing and may not be created (or cannot be).
    bool OpenKey(const AnsiString& key, bool canCreate);
    // Opens an existing key; writes through it raise ERegistryException.
    bool OpenKeyReadOnly(const AnsiString& key);
    void CloseKey();
    // The open key's path below the root, without the leading '\' ("" for the root).
    const AnsiString& CurrentPath() const { return currentPath_; }

    bool KeyExists(const AnsiString& key) const;
    // Deletes the key with all its subkeys; false when it did not exist.
    bool DeleteKey(const AnsiString& key);
    // Names of the open key's direct subkeys.
    void GetKeyNames(std::vector<AnsiString>& names) const;

    // Values of the open key (the root when none is open). "" names the default value.
    bool ValueExists(const AnsiString& name) const;
    // A missing value reads as ""; an integer value raises ERegistryException.
    AnsiString ReadString(const AnsiString& name) const;
    // "dword:<hex>" or a decimal text; anything else raises ERegistryException.
    int ReadInteger(const AnsiString& name) const;
    void WriteString(const AnsiString& name, const AnsiString& value);
    void WriteInteger(const AnsiString& name, int value);
    bool DeleteValue(const AnsiString& name);
    void GetValueNames(std::vector<AnsiString>& names) const;

private:
    AnsiString SectionOf(const AnsiString& relativeOrAbsolute) const;
    AnsiString CurrentSection() const;
    std::optional<AnsiString> RawValue(const AnsiString& name) const;
    void CheckWritable(const AnsiString& name) const;

    HKEY rootKey_ = HKEY_CURRENT_USER;
    AnsiString currentPath_;
    bool keyOpen_ = false;
    bool readOnly_ = false;
};

} // namespace kv
