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

using namespace kv;

// A path with a drive (letter and colon) or a network share ("\\server") stays;
// one beginning with '\' becomes base + the path without that '\'; any other
// becomes base + path.
AnsiString MakeAbsolutePath(const AnsiString& path, const AnsiString& base);

// Message codes ("kind;code") left in ErrorCode.
inline constexpr const char* ErrNoRegistryKey = "E;000015";
inline constexpr const char* ErrNoServerAddress = "E;000016";

struct TTaskMessageCenter {
    AnsiString AutoCheckNewMsg = "1";
    AnsiString CheckInterval = "1";
    AnsiString PopupMsg = "1";
    AnsiString LoginCheck = "0";
};

class TCalveroIniC {
public:
    TCalveroIniC();

    AnsiString ClientPath;
    AnsiString ProfilePath;
    AnsiString ProfileType = "0";
    AnsiString UserName = "Default";
    AnsiString UICodePage = "936";
    AnsiString DBCodePage = "936";
    AnsiString SystemCodePage;
    std::uint8_t UIKind = 0;
    std::uint8_t ConvertMode = 0;
    bool SupportCallBack = false;
    AnsiString IniFileName;
    // [0, i] the address of server i, [1, i] its port; Empty when no server is known.
    Variant ServerList;
    // [Server Information] SharedSecret: what a socket server that requires a
    // shared secret wants at connect; empty for none. Never shown or logged.
    AnsiString ServerSecret;
    AnsiString ErrorCode;
    AnsiString LangType = "ENG";
    // Folders of the work libraries, each ending with '\'.
    std::vector<AnsiString> WorkDLLPath;
    AnsiString ProductVersion;
    AnsiString CreateGifBeforeSendQZ = "Y";
    TTaskMessageCenter TaskMessageCenter;
    // Folder of the grid-view files ([Client Components] GridViewDataPath), as
    // configured; default the client path + "c_Data\".
    AnsiString GridViewDataPath;

private:
    bool Read();
};

class TCalveroIniS {
public:
    TCalveroIniS();

    AnsiString ServerPath;
    AnsiString ProfilePath;
    AnsiString ProfileType = "0";
    AnsiString UserName = "Default";
    AnsiString UICodePage = "936";
    AnsiString DBCodePage = "936";
    AnsiString SystemCodePage;
    std::uint8_t UIKind = 0;
    std::uint8_t ConvertMode = 0;
    bool SupportCallBack = false;
    AnsiString IniFileName;
    // [0..3, 0..7]: row 0 the main database, 1 the temporary one, 2 the password
    // server and collation, 3 the EDI database. The password cells [0,2], [1,2] and
    // [3,2] hold the texts as the file stores them; DBPassword gives the passwords.
    Variant DBSettings;
    AnsiString ErrorCode;
    std::vector<AnsiString> WorkDLLPath;
    AnsiString ProductVersion;
    // 1 Oracle, 2 DB2, 0 any other main database type.
    std::uint8_t DBKind = 0;
    AnsiString SystemControlAddress;
    AnsiString OtherSystemControlAddress;

    // The password of DBSettings row 0 (main), 1 (temporary) or 3 (EDI, kept
    // unscrambled in the file), decoded only now. False, with an empty password,
    // for another row or a stored text that cannot be decoded.
    [[nodiscard]] bool DBPassword(int row, AnsiString& password) const;

private:
    bool Read();
};

} // namespace vorx
