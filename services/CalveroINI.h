#pragma once
// Snapshots of the machine's configuration: TCalveroIniC for a client (registry
// value ClientPath, file CalveroC.ini) and TCalveroIniS for a server (registry
// value ServerPath, file CalveroS.ini with the database settings). Each reads
// everything when created; create one, read the fields needed and drop it. A client
// snapshot whose sources (the registry file's and the configuration file's bytes,
// the system code page, the account name) are those of the last one read is a
// copy of it. Missing keys and unreadable values take their defaults; creation
// never raises.
#include "platform/rtl/Types.h"
#include "platform/rtl/Variants.h"

#include <cstdint>
#include <vector>

namespace vorx {

// A path with a drive (letter and colon) or a network share ("\\server") stays;
// one beginning with '\' becomes base + the path without that '\'; any other
// becomes base + path.
kv::AnsiString MakeAbsolutePath(const kv::AnsiString& path, const kv::AnsiString& base);

// Message codes ("kind;code") left in ErrorCode.
inline constexpr const char* ErrNoRegistryKey = "E;000015";
inline constexpr const char* ErrNoServerAddress = "E;000016";

struct TTaskMessageCenter {
    kv::AnsiString AutoCheckNewMsg = "1";
    kv::AnsiString CheckInterval = "1";
    kv::AnsiString PopupMsg = "1";
    kv::AnsiString LoginCheck = "0";
};

class TCalveroIniC {
public:
    TCalveroIniC();

    kv::AnsiString ClientPath;
    kv::AnsiString ProfilePath;
    kv::AnsiString ProfileType = "0";
    kv::AnsiString UserName = "Default";
    kv::AnsiString UICodePage = "936";
    kv::AnsiString DBCodePage = "936";
    kv::AnsiString SystemCodePage;
    std::uint8_t UIKind = 0;
    std::uint8_t ConvertMode = 0;
    bool SupportCallBack = false;
    kv::AnsiString IniFileName;
    // [0, i] the address of server i, [1, i] its port; Empty when no server is known.
    kv::Variant ServerList;
    // [Server Information] SharedSecret: what a socket server that requires a
    // shared secret wants at connect; empty for none. Never shown or logged.
    kv::AnsiString ServerSecret;
    kv::AnsiString ErrorCode;
    kv::AnsiString LangType = "ENG";
    // Folders of the work libraries, each ending with '\'.
    std::vector<kv::AnsiString> WorkDLLPath;
    kv::AnsiString ProductVersion;
    kv::AnsiString CreateGifBeforeSendQZ = "Y";
    TTaskMessageCenter TaskMessageCenter;
    // Folder of the grid-view files ([Client Components] GridViewDataPath), as
    // configured; default the client path + "c_Data\".
    kv::AnsiString GridViewDataPath;

private:
    bool Read();
};

class TCalveroIniS {
public:
    TCalveroIniS();

    kv::AnsiString ServerPath;
    kv::AnsiString ProfilePath;
    kv::AnsiString ProfileType = "0";
    kv::AnsiString UserName = "Default";
    kv::AnsiString UICodePage = "936";
    kv::AnsiString DBCodePage = "936";
    kv::AnsiString SystemCodePage;
    std::uint8_t UIKind = 0;
    std::uint8_t ConvertMode = 0;
    bool SupportCallBack = false;
    kv::AnsiString IniFileName;
    // [0..3, 0..7]: row 0 the main database, 1 the temporary one, 2 the password
    // server and collation, 3 the EDI database. The password cells [0,2], [1,2] and
    // [3,2] hold the texts as the file stores them; DBPassword gives the passwords.
    kv::Variant DBSettings;
    kv::AnsiString ErrorCode;
    std::vector<kv::AnsiString> WorkDLLPath;
    kv::AnsiString ProductVersion;
    // 1 Oracle, 2 DB2, 0 any other main database type.
    std::uint8_t DBKind = 0;
    kv::AnsiString SystemControlAddress;
    kv::AnsiString OtherSystemControlAddress;

    // The password of DBSettings row 0 (main), 1 (temporary) or 3 (EDI, kept
    // unscrambled in the file), decoded only now. False, with an empty password,
    // for another row or a stored text that cannot be decoded.
    [[nodiscard]] bool DBPassword(int row, kv::AnsiString& password) const;

private:
    bool Read();
};

} // namespace vorx
