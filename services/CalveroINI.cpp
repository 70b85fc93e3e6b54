#include "services/CalveroINI.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "services/VOLQAGeneratorU.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <mutex>
#include <optional>
#include <string_view>

using namespace kv;

namespace vorx {

namespace {

constexpr int DefaultServerPort = 211;
// Key of the main database's stored password in [DBE Setting], as the configuration
// tools write it.
constexpr const char* MainPasswordKey = "XXXXXX";
// The account name is read into a buffer of 32 characters with its terminator.
constexpr std::size_t UserNameLimit = 31;

// The values of one configuration file; a file that is missing or cannot be read
// is empty, so every key takes its default.
class ConfigFile {
public:
    ConfigFile() = default;

    static ConfigFile Load(const AnsiString& configuredName) {
        ConfigFile file;
        try {
            file.doc_ = LoadIniDocument(ResolvePath(configuredName));
        } catch (const Exception&) {
            file.doc_ = IniDocument();
        }
        return file;
    }

    // The values of bytes read from a file; none (a missing or unreadable file) is empty.
    static ConfigFile FromBytes(const std::optional<AnsiString>& bytes) {
        ConfigFile file;
        if (bytes)
            file.doc_ = IniDocument(*bytes);
        return file;
    }

    AnsiString String(std::string_view section, std::string_view key, const AnsiString& def) const {
        return doc_.Value(section, key).value_or(def);
    }

    // A value that is no integer, or lies outside [low, high], gives the default.
    int Integer(std::string_view section, std::string_view key, int def, int low = INT_MIN,
                int high = INT_MAX) const {
        int v = 0;
        if (!TryStrToInt(String(section, key, ""), v) || v < low || v > high)
            return def;
        return v;
    }

    // A code page as decimal digits; anything else gives the default.
    AnsiString CodePage(std::string_view key, const AnsiString& def) const {
        AnsiString v = String("CodePage", key, def);
        const bool digits = !v.empty() && std::all_of(v.begin(), v.end(), [](unsigned char c) {
            return std::isdigit(c) != 0;
        });
        return digits ? v : def;
    }

    // "name=value" lines of the section, in file order.
    std::vector<AnsiString> SectionValues(std::string_view section) const {
        std::vector<AnsiString> lines;
        for (const AnsiString& key : doc_.Keys(section))
            lines.push_back(key + "=" + doc_.Value(section, key).value_or(""));
        return lines;
    }

private:
    IniDocument doc_;
};

bool IsTrueText(std::string_view s) {
    return SameText(s, "1") || SameText(s, "Y") || SameText(s, "YES") || SameText(s, "TRUE");
}

// True when the last character is a single-byte '\' (not the second byte of a
// double-byte character).
bool EndsWithBackslash(std::string_view s) {
    std::size_t i = 0;
    std::size_t width = 0;
    while (i < s.size()) {
        width = std::max<std::size_t>(1, CharLengthAt(s, i));
        i += width;
    }
    return width == 1 && !s.empty() && s.back() == '\\';
}

AnsiString WithBackslash(const AnsiString& s) {
    return EndsWithBackslash(s) ? s : s + "\\";
}

AnsiString RegistryText(const TRegistry& reg, const char* name) {
    try {
        return reg.ReadString(name);
    } catch (const ERegistryException&) {
        return AnsiString(); // a value of another type reads as absent
    }
}

// Reads the folder value and ProfileType of the machine's configuration key.
// False when the key cannot be opened.
bool ReadMachineKey(const char* folderValue, AnsiString& folder, AnsiString& profileType) {
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(CalveroRegistryKey))
            return false;
        folder = RegistryText(reg, folderValue);
        profileType = RegistryText(reg, "ProfileType");
        return true;
    } catch (const Exception&) {
        return false;
    }
}

AnsiString SystemCodePageText() {
    const AnsiString cp = IntToStr(kv::SystemCodePage());
    return cp == "936" || cp == "950" ? cp : AnsiString("437");
}

// The state both readers start from.
template <class T> void ResetCommon(T& ini) {
    ini.ErrorCode.clear();
    ini.ProfilePath.clear();
    ini.ProfileType = "0";
    ini.UserName = "Default";
    ini.DBCodePage = "936";
    ini.SystemCodePage = SystemCodePageText();
    ini.UICodePage = ini.SystemCodePage;
    ini.SupportCallBack = false;
    ini.IniFileName.clear();
}

template <class T> void DeriveKinds(T& ini) {
    const AnsiString& ui = ini.UICodePage;
    const AnsiString& db = ini.DBCodePage;
    ini.UIKind = ui == "950" ? 2 : (ui == "936" && ini.SystemCodePage == "950") ? 4 : 0;
    ini.ConvertMode = (ui == "950" && db == "936") ? 2 : (ui == "936" && db == "950") ? 1 : 0;
}

// Sets ProfilePath, UserName and IniFileName: the user's profile folder when
// profiles are on and it holds the file, else the base folder. Without a base
// folder nothing is looked up (a bare name would depend on the working folder).
template <class T> void LocateIniFile(T& ini, const AnsiString& base, const char* fileName) {
    if (!ini.ProfileType.empty() && ini.ProfileType != "0") {
        const AnsiString user = CutBytes(kv::UserName(), UserNameLimit);
        ini.ProfilePath = base + "Profile\\" + user + "\\";
        ini.UserName = user;
    } else {
        ini.ProfilePath = base;
    }
    ini.IniFileName = ini.ProfilePath + fileName;
    // The base folder's file needs no look: it is the one taken either way.
    if (base.empty() || (ini.ProfilePath != base && !FileExists(ini.IniFileName))) {
        ini.ProfilePath = base;
        ini.IniFileName = base + fileName;
    }
}

// The folders of the [WorkDLLPath] lines, or the default folder when there are none.
std::vector<AnsiString> WorkFolders(const std::vector<AnsiString>& lines, const AnsiString& base,
                                    const char* defaultFolder) {
    std::vector<AnsiString> folders;
    if (lines.empty()) {
        folders.push_back(base + defaultFolder);
        return folders;
    }
    folders.reserve(lines.size());
    for (const AnsiString& line : lines) {
        const std::size_t eq = line.find('=');
        const AnsiString value = eq == AnsiString::npos ? line : line.substr(eq + 1);
        folders.push_back(MakeAbsolutePath(WithBackslash(value), base));
    }
    return folders;
}

// Row 0 the addresses, row 1 the one port for each.
Variant BuildServerList(std::string_view addresses, int port) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = addresses.find(';', start);
        pieces.push_back(addresses.substr(start, end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    const int n = static_cast<int>(pieces.size());
    Variant list = VarArrayCreate({0, 1, 0, n - 1});
    for (int i = 0; i < n; ++i) {
        list.Item(0, i) = AnsiString(pieces[static_cast<std::size_t>(i)]);
        list.Item(1, i) = port;
    }
    return list;
}

// The bytes of a file given by its path in either form (found without regard to
// case); none when it has no name or cannot be read.
std::optional<AnsiString> FileBytes(const AnsiString& path) {
    AnsiString bytes;
    if (path.empty() || !ReadFileBytes(path, bytes))
        return std::nullopt;
    return bytes;
}

// Reads the client configuration into c; iniBytes: the configuration file's bytes
// as they were parsed (none when the file was not read or could not be).
bool ReadClient(TCalveroIniC& c, std::optional<AnsiString>& iniBytes) {
    ResetCommon(c);
    c.ClientPath.clear();
    DeriveKinds(c);
    if (!ReadMachineKey("ClientPath", c.ClientPath, c.ProfileType)) {
        c.ErrorCode = ErrNoRegistryKey;
        return false;
    }
    if (c.ClientPath.empty())
        return false;
    c.ClientPath = WithBackslash(c.ClientPath);
    LocateIniFile(c, c.ClientPath, "CalveroC.ini");

    iniBytes = FileBytes(c.IniFileName);
    const ConfigFile ini = ConfigFile::FromBytes(iniBytes);
    c.LangType = ini.String("Client Components", "LangType", "ENG");
    c.GridViewDataPath =
        ini.String("Client Components", "GridViewDataPath", c.ClientPath + "c_Data\\");
    c.ProductVersion = ini.String("ProductVersion", "Version", "");
    c.CreateGifBeforeSendQZ = ini.String("UserDefine", "CreateGifBeforeSendQZ", "Y");
    c.UICodePage = ini.CodePage("UICodePage", c.SystemCodePage);
    c.DBCodePage = ini.CodePage("DBCodePage", "936");
    c.SupportCallBack = IsTrueText(ini.String("Server Information", "SupportCallBack", "0"));
    c.ServerSecret = ini.String("Server Information", "SharedSecret", "");
    AnsiString address = Trim(ini.String("Server Information", "ComputerName", "127.0.0.1"));
    const int port = ini.Integer("Server Information", "ServerPort", DefaultServerPort, 1, 65535);
    c.WorkDLLPath = ini.SectionValues("WorkDLLPath");
    const char* const task = "TaskMessageCenter Setting";
    c.TaskMessageCenter.AutoCheckNewMsg = ini.String(task, "AutoCheckNewMsg", "1");
    c.TaskMessageCenter.CheckInterval = ini.String(task, "CheckInterval", "1");
    c.TaskMessageCenter.PopupMsg = ini.String(task, "PopupMsg", "1");
    c.TaskMessageCenter.LoginCheck = ini.String(task, "LoginCheck", "0");
    DeriveKinds(c);

    if (address.ends_with(';'))
        address.pop_back();
    if (address.empty()) {
        c.ErrorCode = ErrNoServerAddress;
        return false;
    }
    c.ServerList = BuildServerList(address, port);
    c.WorkDLLPath = WorkFolders(c.WorkDLLPath, c.ClientPath, "C_PKG\\");
    return true;
}

// Where a client configuration was read from: the registry file, the system code
// page, the account name, and the configuration file's name and bytes. The same
// sources give the same configuration.
struct ClientSources {
    AnsiString RegistryFile;
    std::optional<AnsiString> RegistryBytes;
    AnsiString SystemCodePage;
    AnsiString UserName;
    AnsiString IniFileName;
    std::optional<AnsiString> IniBytes;

    bool operator==(const ClientSources&) const = default;
};

ClientSources MachineSources() {
    ClientSources s;
    s.RegistryFile = RegistryFileName();
    s.RegistryBytes = FileBytes(s.RegistryFile);
    s.SystemCodePage = SystemCodePageText();
    s.UserName = CutBytes(kv::UserName(), UserNameLimit);
    return s;
}

// The configuration file the machine's sources lead to, as they stand now.
void AddFileSources(ClientSources& s, const TCalveroIniC& read) {
    s.IniFileName.clear();
    if (!read.ClientPath.empty()) {
        struct {
            AnsiString ProfileType, ProfilePath, UserName, IniFileName;
        } where{read.ProfileType, {}, {}, {}};
        LocateIniFile(where, read.ClientPath, "CalveroC.ini");
        s.IniFileName = where.IniFileName;
    }
    s.IniBytes = FileBytes(s.IniFileName);
}

// The client configuration last read, with its sources: a configuration is read
// again only when a source has changed.
struct ClientMemo {
    std::mutex Lock;
    std::optional<ClientSources> Sources;
    std::optional<TCalveroIniC> Read;
};

ClientMemo& LastClientRead() {
    static ClientMemo memo;
    return memo;
}

} // namespace

AnsiString MakeAbsolutePath(const AnsiString& path, const AnsiString& base) {
    const bool drive =
        path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    const bool share = path.starts_with("\\\\");
    if (drive || share)
        return path;
    if (path.starts_with('\\'))
        return base + path.substr(1);
    return base + path;
}

// --- Client ---------------------------------------------------------------------------------

TCalveroIniC::TCalveroIniC() {
    std::optional<ClientSources> sources;
    try {
        sources = MachineSources();
    } catch (const Exception&) {
        // No registry file to compare: read without the memo.
    }
    ClientMemo& memo = LastClientRead();
    if (sources) {
        std::lock_guard lock(memo.Lock);
        if (memo.Read && memo.Sources) {
            AddFileSources(*sources, *memo.Read);
            if (*sources == *memo.Sources) {
                *this = *memo.Read;
                return;
            }
        }
    }
    std::optional<AnsiString> iniBytes;
    try {
        ReadClient(*this, iniBytes);
    } catch (const Exception&) {
        // Whatever was read stands; the defaults hold for the rest.
        return;
    }
    if (!sources)
        return;
    try {
        // Kept only when the sources stood still while they were read.
        ClientSources after = MachineSources();
        AddFileSources(after, *this);
        sources->IniFileName = IniFileName;
        sources->IniBytes = std::move(iniBytes);
        if (after == *sources) {
            std::lock_guard lock(memo.Lock);
            memo.Sources = std::move(after);
            memo.Read = *this;
        }
    } catch (const Exception&) {
    }
}

bool TCalveroIniC::Read() {
    std::optional<AnsiString> iniBytes;
    return ReadClient(*this, iniBytes);
}

// --- Server ---------------------------------------------------------------------------------

TCalveroIniS::TCalveroIniS() {
    try {
        Read();
    } catch (const Exception&) {
        // Whatever was read stands; the defaults hold for the rest.
    }
}

bool TCalveroIniS::Read() {
    ResetCommon(*this);
    ServerPath.clear();
    DBKind = 0;
    DeriveKinds(*this);
    if (!ReadMachineKey("ServerPath", ServerPath, ProfileType)) {
        ErrorCode = ErrNoRegistryKey;
        return false;
    }
    if (!ServerPath.empty())
        ServerPath = WithBackslash(ServerPath);
    LocateIniFile(*this, ServerPath, "CalveroS.ini");

    const ConfigFile ini = ServerPath.empty() ? ConfigFile() : ConfigFile::Load(IniFileName);
    ProductVersion = ini.String("ProductVersion", "Version", "");
    UICodePage = ini.CodePage("UICodePage", SystemCodePage);
    DBCodePage = ini.CodePage("DBCodePage", "936");

    const char* const dbe = "DBE Setting";
    const char* const ctrl = "DBPasswordCtrl";
    auto text = [&](const char* section, const char* key, const char* def) {
        return Variant(ini.String(section, key, def));
    };
    auto timeOut = [&](const char* key, int def) { return Variant(ini.Integer(dbe, key, def, 0)); };
    Variant s = VarArrayCreate({0, 3, 0, 7});
    s.Item(0, 0) = text(dbe, "MainAlias", "Nimbar");
    s.Item(0, 1) = text(dbe, "MainUserName", "sa");
    s.Item(0, 2) = text(dbe, MainPasswordKey, "");
    s.Item(0, 3) = text(dbe, "MainDBType", "MSSQL");
    s.Item(0, 4) = text(dbe, "MainDBName", "");
    const AnsiString mainServer = ini.String(dbe, "MainServerName", "");
    s.Item(0, 5) = mainServer;
    auto controlAddress = [&](const char* key) {
        const AnsiString v = Trim(ini.String(dbe, key, ""));
        return v.empty() ? mainServer : v;
    };
    SystemControlAddress = controlAddress("SystemControlAddress");
    OtherSystemControlAddress = controlAddress("OtherSystemControlAddress");
    s.Item(0, 6) = timeOut("MainConnectionTimeOut", 300);
    s.Item(0, 7) = timeOut("MainCommandTimeOut", 3000);
    s.Item(1, 0) = text(dbe, "TempAlias", "NimbarTemp");
    s.Item(1, 1) = text(dbe, "TempUserName", "sa");
    s.Item(1, 2) = text(dbe, "TempPassword", "");
    s.Item(1, 3) = text(dbe, "TempDBType", "PARADOX");
    s.Item(1, 4) = text(dbe, "TempDBName", "");
    s.Item(1, 5) = text(dbe, "TempDriverName", "PostgreSQL");
    s.Item(1, 6) = timeOut("TempConnectionTimeOut", 300);
    s.Item(1, 7) = timeOut("TempCommandTimeOut", 3000);
    s.Item(2, 0) = Trim(ini.String(ctrl, "ComputerName", ""));
    s.Item(2, 1) = ini.Integer(ctrl, "ServerPort", DefaultServerPort, 1, 65535);
    s.Item(2, 2) = ini.Integer(ctrl, "ClientSocketPort", 1024, 1, 65535);
    SupportCallBack = IsTrueText(ini.String(ctrl, "SupportCallBack", "0"));
    s.Item(2, 3) = text(dbe, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN");
    s.Item(3, 0) = text(dbe, "EctAlias", "EDIDATA");
    s.Item(3, 1) = text(dbe, "EctUserName", "sa");
    s.Item(3, 2) = text(dbe, "EctPassword", "");
    DBSettings = std::move(s);

    WorkDLLPath = WorkFolders(ini.SectionValues("WorkDLLPath"), ServerPath, "S_PKG\\");
    const AnsiString dbType = VarToStr(DBSettings.Get(0, 3));
    DBKind = SameText(dbType, "ORACLE") ? 1 : SameText(dbType, "DB2") ? 2 : 0;
    DeriveKinds(*this);
    return true;
}

bool TCalveroIniS::DBPassword(int row, AnsiString& password) const {
    password.clear();
    if (!VarIsArray(DBSettings))
        return false;
    if (row == 3) {
        password = VarToStr(DBSettings.Get(3, 2));
        return true;
    }
    if (row != 0 && row != 1)
        return false;
    return DecodeSQLSa(VarToStr(DBSettings.Get(row, 2)), password);
}

} // namespace vorx
