/*
 * Tests how the client and server configuration is read: building a TCalveroIniC or TCalveroIniS
 * reads the machine registry values set through the fixture's SetMachine, then the INI file under
 * the client or server path written with WriteConfigured, and fills public fields with the file's
 * values or with defaults. The tests cover defaults, names in any letter case, fallback of
 * malformed numbers, how server address lists are split, code-page decisions, per-user profile
 * files, decoding passwords on request and reading afresh on every construction. Each test sets
 * registry values and writes files before it constructs a reader, because a reader shows only what
 * was there when it was built.
 */
#include "services/CalveroINI.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/NumConv.h"
#include "testing/product/MachineFixture.h"

#include <gmock/gmock.h>

#include <unistd.h>

using namespace kv;

using namespace vorx;
using ::testing::ElementsAre;

namespace {

// Adds helpers over the server list, a two-dimensional Variant array in which first index 0 holds
// addresses and 1 holds ports, with one entry per step along the second dimension.
class CalveroIniTest : public vorxtest::MachineFixture {
protected:
    static std::vector<std::string> Addresses(const Variant& list) {
        std::vector<std::string> out;
        // The high bound is inclusive, so a list whose second dimension reaches 1 yields two
        // entries.
        for (int i = 0; i <= VarArrayHighBound(list, 2); ++i)
            out.push_back(VarToStr(list.Get(0, i)));
        return out;
    }
    static std::vector<int> Ports(const Variant& list) {
        std::vector<int> out;
        for (int i = 0; i <= VarArrayHighBound(list, 2); ++i)
            out.push_back(VarToInt(list.Get(1, i)));
        return out;
    }
    // ClientPath is given without a trailing backslash, so every user of this helper also checks
    // that the reader appends one; the looping tests call it again to replace the file before each
    // new reader.
    void ClientFile(const std::string& text) {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini", text);
    }
};

// No SetMachine call, so the registry key is absent: both readers report E;000015 and keep their
// initial values.
TEST_F(CalveroIniTest, WithoutTheRegistryKeyOnlyTheErrorCodeIsSet) {
    TCalveroIniC c;
    EXPECT_EQ(c.ErrorCode, "E;000015");
    EXPECT_EQ(c.ClientPath, "");
    EXPECT_EQ(c.ProfileType, "0");
    EXPECT_EQ(c.UserName, "Default");
    // The default is the system code page as decimal text, so this holds on any machine.
    EXPECT_EQ(c.UICodePage, IntToStr(SystemCodePage()));
    EXPECT_EQ(c.DBCodePage, "936");
    EXPECT_TRUE(VarIsEmpty(c.ServerList));

    TCalveroIniS s;
    EXPECT_EQ(s.ErrorCode, "E;000015");
    EXPECT_TRUE(VarIsEmpty(s.DBSettings));
}

// Only ProfileType is set: a missing ClientPath is not an error, but IniFileName stays empty, so
// no file is read and no default server is added.
TEST_F(CalveroIniTest, AnEmptyClientPathReadsNoFileAndNamesNoServer) {
    SetMachine({{"ProfileType", "1"}});
    TCalveroIniC c;
    EXPECT_EQ(c.ErrorCode, "");
    EXPECT_EQ(c.ProfileType, "1");
    EXPECT_EQ(c.IniFileName, "");
    EXPECT_TRUE(VarIsEmpty(c.ServerList));
}

TEST_F(CalveroIniTest, AMissingFileGivesEveryDefault) {
    SetMachine({{"ClientPath", "C:\\Calvero"}, {"ProfileType", "0"}});
    TCalveroIniC c;
    EXPECT_EQ(c.ErrorCode, "");
    // A backslash is appended to the registry path, and with ProfileType 0 the profile path is the
    // client path itself.
    EXPECT_EQ(c.ClientPath, "C:\\Calvero\\");
    EXPECT_EQ(c.ProfilePath, "C:\\Calvero\\");
    EXPECT_EQ(c.IniFileName, "C:\\Calvero\\CalveroC.ini");
    EXPECT_EQ(c.LangType, "ENG");
    EXPECT_EQ(c.ProductVersion, "");
    EXPECT_EQ(c.CreateGifBeforeSendQZ, "Y");
    EXPECT_FALSE(c.SupportCallBack);
    EXPECT_THAT(Addresses(c.ServerList), ElementsAre("127.0.0.1"));
    EXPECT_THAT(Ports(c.ServerList), ElementsAre(211));
    EXPECT_THAT(c.WorkDLLPath, ElementsAre("C:\\Calvero\\C_PKG\\"));
    EXPECT_EQ(c.TaskMessageCenter.AutoCheckNewMsg, "1");
    EXPECT_EQ(c.TaskMessageCenter.CheckInterval, "1");
    EXPECT_EQ(c.TaskMessageCenter.PopupMsg, "1");
    EXPECT_EQ(c.TaskMessageCenter.LoginCheck, "0");
}

// The registry path already ends in a backslash and the file is written in lower case, yet the
// reader finds it and matches its sections and keys.
TEST_F(CalveroIniTest, ReadsEveryKeyOfTheClientFile) {
    SetMachine({{"ClientPath", "C:\\Calvero\\"}});
    // Names of the file, sections and keys in another case than the reader's.
    WriteConfigured("C:\\calvero\\calveroc.ini", "[client components]\r\nLANGTYPE=CHT\r\n"
                                                 "[ProductVersion]\r\nVersion=8.0.1\r\n"
                                                 "[UserDefine]\r\nCreateGifBeforeSendQZ=N\r\n"
                                                 "[Server Information]\r\n"
                                                 "SupportCallBack=Yes\r\n"
                                                 "ComputerName= 10.0.0.1;10.0.0.2; \r\n"
                                                 "ServerPort=300\r\n"
                                                 "[WorkDLLPath]\r\n"
                                                 "Rel=Pkg\r\n"
                                                 "Share=\\\\srv\\pkgs\r\n"
                                                 "Rooted=\\Sub\\\r\n"
                                                 "Drive=D:\\Libs\r\n"
                                                 "[TaskMessageCenter Setting]\r\n"
                                                 "AutoCheckNewMsg=0\r\nCheckInterval=5\r\n"
                                                 "PopupMsg=0\r\nLoginCheck=1\r\n");
    TCalveroIniC c;
    EXPECT_EQ(c.ErrorCode, "");
    EXPECT_EQ(c.LangType, "CHT");
    EXPECT_EQ(c.ProductVersion, "8.0.1");
    EXPECT_EQ(c.CreateGifBeforeSendQZ, "N");
    EXPECT_TRUE(c.SupportCallBack);
    EXPECT_THAT(Addresses(c.ServerList), ElementsAre("10.0.0.1", "10.0.0.2"));
    EXPECT_THAT(Ports(c.ServerList), ElementsAre(300, 300));
    // Each WorkDLLPath value is resolved against the client path and ends in a backslash: the
    // relative and the rooted value join the client path, while the share and the drive path are
    // kept.
    EXPECT_THAT(c.WorkDLLPath, ElementsAre("C:\\Calvero\\Pkg\\", "\\\\srv\\pkgs\\",
                                           "C:\\Calvero\\Sub\\", "D:\\Libs\\"));
    EXPECT_EQ(c.TaskMessageCenter.AutoCheckNewMsg, "0");
    EXPECT_EQ(c.TaskMessageCenter.CheckInterval, "5");
    EXPECT_EQ(c.TaskMessageCenter.PopupMsg, "0");
    EXPECT_EQ(c.TaskMessageCenter.LoginCheck, "1");
}

TEST_F(CalveroIniTest, BadValuesTakeTheirDefaults) {
    const std::string sys = IntToStr(SystemCodePage());
    // Each row gives the keys plus the expected port, UI code page and DB code page: text, 70000
    // and 0 fall back to port 211, and "$50" reads as hexadecimal 0x50 = 80; "x", "9 5 0" and an
    // empty value fall back to their defaults.
    const struct {
        const char* keys;
        int port;
        const char* ui;
        const char* db;
    } cases[] = {
        {"ServerPort=abc\r\nUICodePage=x\r\nDBCodePage=\r\n", 211, sys.c_str(), "936"},
        {"ServerPort=70000\r\nUICodePage=9 5 0\r\n", 211, sys.c_str(), "936"},
        {"ServerPort=0\r\nDBCodePage=950\r\n", 211, sys.c_str(), "950"},
        {"ServerPort=$50\r\nUICodePage=950\r\n", 80, "950", "936"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Every key in the section where some reader looks for it.
        ClientFile(std::string("[Server Information]\r\n") + c.keys + "[CodePage]\r\n" + c.keys);
        TCalveroIniC ini;
        EXPECT_THAT(Ports(ini.ServerList), ElementsAre(c.port));
        EXPECT_EQ(ini.UICodePage, c.ui);
        EXPECT_EQ(ini.DBCodePage, c.db);
    }
}

// Integers are stored where the readers expect strings; they read as absent, so there is no error
// and both paths stay empty.
TEST_F(CalveroIniTest, ARegistryValueOfAnotherTypeReadsAsAbsent) {
    {
        // The inner scope ends the registry object before any reader is built.
        kv::TRegistry reg;
        reg.SetRootKey(kv::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(CalveroRegistryKey, true));
        reg.WriteInteger("ClientPath", 5);
        reg.WriteInteger("ServerPath", 5);
    }
    TCalveroIniC c;
    EXPECT_EQ(c.ErrorCode, "");
    EXPECT_EQ(c.ClientPath, "");
    TCalveroIniS s;
    EXPECT_EQ(s.ServerPath, "");
}

// Pieces are cut at every semicolon after the whole value is trimmed: one trailing empty piece is
// dropped ("a;;" still keeps one empty entry), and inner spaces stay, giving "a " and " b".
TEST_F(CalveroIniTest, ServerAddressesSplitAtEachSemicolon) {
    const struct {
        const char* computerName;
        std::vector<std::string> addresses;
    } cases[] = {
        {"a;;b", {"a", "", "b"}},
        {"a;;", {"a", ""}},
        {"host;", {"host"}},
        {" a ; b ", {"a ", " b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.computerName);
        ClientFile(std::string("[Server Information]\r\nComputerName=") + c.computerName);
        TCalveroIniC ini;
        EXPECT_EQ(ini.ErrorCode, "");
        EXPECT_EQ(Addresses(ini.ServerList), c.addresses);
    }
}

// An empty value, a lone semicolon or a semicolon between spaces gives no address: ErrorCode
// becomes E;000016, ServerList stays unassigned, and WorkDLLPath holds the section's line text as
// read, without resolving it.
TEST_F(CalveroIniTest, NoServerAddressLeavesTheListUnassigned) {
    for (const char* name : {"", ";", " ; "}) {
        SCOPED_TRACE(name);
        ClientFile(std::string("[Server Information]\r\nComputerName=") + name +
                   "\r\n[WorkDLLPath]\r\nA=Pkg\r\n");
        TCalveroIniC ini;
        EXPECT_EQ(ini.ErrorCode, "E;000016");
        EXPECT_TRUE(VarIsEmpty(ini.ServerList));
        EXPECT_THAT(ini.WorkDLLPath, ElementsAre("A=Pkg"));
    }
}

TEST_F(CalveroIniTest, SupportCallBackAcceptsOnlyTheTrueWords) {
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"1", true},  {"y", true},   {"yes", true}, {"TRUE", true},
                 {"0", false}, {"on", false}, {"2", false},  {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ClientFile(std::string("[Server Information]\r\nSupportCallBack=") + c.text);
        EXPECT_EQ(TCalveroIniC().SupportCallBack, c.on);
    }
}

// Each row gives the system code page and [CodePage] keys, then the expected system and UI code
// page texts, UIKind and ConvertMode; for example system 950 with no keys takes 950 for the screen
// and gives UIKind 2 and ConvertMode 2, while on system 437 DBCodePage=950 changes nothing, and
// system 65001 is reported as 437.
TEST_F(CalveroIniTest, CodePagesDecideHowTextsAreShown) {
    const struct {
        int system;
        const char* keys;
        const char* systemText;
        const char* ui;
        int uiKind;
        int convertMode;
    } cases[] = {
        {65001, "", "437", "437", 0, 0},
        {437, "DBCodePage=950\r\n", "437", "437", 0, 0},
        {950, "UICodePage=936\r\nDBCodePage=950\r\n", "950", "936", 4, 1},
        {950, "UICodePage=936\r\n", "950", "936", 4, 0},
        {950, "", "950", "950", 2, 2},
        {936, "UICodePage=950\r\nDBCodePage=950\r\n", "936", "950", 2, 0},
        {936, "DBCodePage=950\r\n", "936", "936", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + " " + c.keys);
        // The reader sees c.system as the system code page while cp lives.
        vorxtest::CodePageScope cp(c.system);
        ClientFile(std::string("[CodePage]\r\n") + c.keys);
        TCalveroIniC ini;
        EXPECT_EQ(ini.SystemCodePage, c.systemText);
        EXPECT_EQ(ini.UICodePage, c.ui);
        EXPECT_EQ(ini.UIKind, c.uiKind);
        EXPECT_EQ(ini.ConvertMode, c.convertMode);
    }
}

// With ProfileType 1 the reader takes the login name as UserName and uses
// Profile\<user>\CalveroC.ini under the client path once that file exists; until then it falls
// back to the shared file.
TEST_F(CalveroIniTest, ProfilesReadTheUsersFileWhenItExists) {
    const std::string user = kv::UserName();
    ASSERT_FALSE(user.empty());
    SetMachine({{"ClientPath", "C:\\Calvero"}, {"ProfileType", "1"}});
    WriteConfigured("C:\\Calvero\\CalveroC.ini", "[Client Components]\r\nLangType=CHS\r\n");

    TCalveroIniC shared;
    EXPECT_EQ(shared.UserName, user);
    EXPECT_EQ(shared.ProfilePath, "C:\\Calvero\\");
    EXPECT_EQ(shared.IniFileName, "C:\\Calvero\\CalveroC.ini");
    EXPECT_EQ(shared.LangType, "CHS");

    const std::string profile = "C:\\Calvero\\Profile\\" + user + "\\";
    WriteConfigured(profile + "CalveroC.ini", "[Client Components]\r\nLangType=CHT\r\n");
    TCalveroIniC own;
    EXPECT_EQ(own.ProfilePath, profile);
    EXPECT_EQ(own.IniFileName, profile + "CalveroC.ini");
    EXPECT_EQ(own.LangType, "CHT");
}

// Each new reader reflects the latest file bytes, registry path and file presence, so no earlier
// read is reused.
TEST_F(CalveroIniTest, EveryReadSeesTheConfigurationAsItStandsNow) {
    ClientFile("[CodePage]\r\nUICodePage=936\r\n");
    EXPECT_EQ(TCalveroIniC().UICodePage, "936");
    // The same size, so only the bytes tell the versions apart.
    WriteConfigured("C:\\Calvero\\CalveroC.ini", "[CodePage]\r\nUICodePage=950\r\n");
    EXPECT_EQ(TCalveroIniC().UICodePage, "950");

    SetMachine({{"ClientPath", "C:\\Other"}});
    WriteConfigured("C:\\Other\\CalveroC.ini", "[CodePage]\r\nUICodePage=437\r\n");
    {
        TCalveroIniC c;
        EXPECT_EQ(c.ClientPath, "C:\\Other\\");
        EXPECT_EQ(c.UICodePage, "437");
        c.ServerList.Item(0, 0) = AnsiString("changed"); // a reader's own copy
    }
    // The next reader still has the default address, so editing one reader's ServerList does not
    // reach later readers.
    EXPECT_THAT(Addresses(TCalveroIniC().ServerList), ElementsAre("127.0.0.1"));

    std::filesystem::remove(kv::MapPath("C:\\Other\\CalveroC.ini"));
    // With the file gone, the UI code page returns to the system default.
    EXPECT_EQ(TCalveroIniC().UICodePage, IntToStr(SystemCodePage()));
}

TEST_F(CalveroIniTest, MakeAbsolutePathKeepsDrivesAndShares) {
    const struct {
        const char* path;
        const char* absolute;
    } cases[] = {
        {"D:\\Libs\\", "D:\\Libs\\"},
        {"\\\\srv\\share\\", "\\\\srv\\share\\"},
        {"\\Sub\\", "C:\\Base\\Sub\\"},
        {"Sub\\", "C:\\Base\\Sub\\"},
        {"", "C:\\Base\\"},
        {"1:\\x", "C:\\Base\\1:\\x"},
    };
    // A drive letter with a colon or a leading double backslash keeps the path; a leading single
    // backslash or a relative path joins the base without doubling the separator, an empty path
    // gives the base, and "1:\x" is not a drive, so it is joined.
    for (const auto& c : cases)
        EXPECT_EQ(MakeAbsolutePath(c.path, "C:\\Base\\"), c.absolute) << c.path;
}

// --- Server ---------------------------------------------------------------------------------

TEST_F(CalveroIniTest, ServerDefaultsFillTheSettingsMatrix) {
    SetMachine({{"ServerPath", "D:\\Srv"}});
    TCalveroIniS s;
    EXPECT_EQ(s.ErrorCode, "");
    EXPECT_EQ(s.ServerPath, "D:\\Srv\\");
    EXPECT_EQ(s.IniFileName, "D:\\Srv\\CalveroS.ini");
    EXPECT_THAT(s.WorkDLLPath, ElementsAre("D:\\Srv\\S_PKG\\"));
    EXPECT_EQ(s.DBKind, 0);
    EXPECT_EQ(s.SystemControlAddress, "");
    EXPECT_FALSE(s.SupportCallBack);
    // DBSettings is a 4 by 8 matrix; the high bounds 3 and 7 are inclusive.
    ASSERT_TRUE(VarIsArray(s.DBSettings));
    EXPECT_EQ(VarArrayHighBound(s.DBSettings, 1), 3);
    EXPECT_EQ(VarArrayHighBound(s.DBSettings, 2), 7);
    // Row 0 holds the main database's alias, user, stored password, type, name, server and two
    // timeouts; row 1 the temporary one; row 2 a host, port 211, port 1024 and code order, its
    // last four cells unassigned; row 3 the Ect entries.
    const Variant expected[4][8] = {
        {"Nimbar", "sa", "", "MSSQL", "", "", 300, 3000},
        {"NimbarTemp", "sa", "", "PARADOX", "", "PostgreSQL", 300, 3000},
        {"", 211, 1024, "Chinese_Taiwan_Stroke_BIN", {}, {}, {}, {}},
        {"EDIDATA", "sa", "", {}, {}, {}, {}, {}},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(s.DBSettings.Get(r, c), expected[r][c]) << r << "," << c;
}

TEST_F(CalveroIniTest, ServerFileFillsTheMatrixAndTheControlAddresses) {
    SetMachine({{"ServerPath", "D:\\Srv\\"}});
    WriteConfigured("D:\\Srv\\CalveroS.ini", "[DBE Setting]\r\n"
                                             "MainAlias=Prod\r\nMainUserName=erp\r\n"
                                             "MainDBType=Db2\r\nMainDBName=ERP\r\n"
                                             "MainServerName=db1\r\n"
                                             "SystemControlAddress=  \r\n"
                                             "OtherSystemControlAddress=ctl2\r\n"
                                             "MainConnectionTimeOut=-5\r\n"
                                             "MainCommandTimeOut=60\r\n"
                                             "TempDriverName=SQLite\r\n"
                                             "DataBaseCodeOrder=Chinese_PRC_BIN\r\n"
                                             "EctAlias=EDI2\r\n"
                                             "ComputerName=wrong section\r\n"
                                             "[DBPasswordCtrl]\r\n"
                                             "ComputerName= pw1 \r\nServerPort=2000\r\n"
                                             "ClientSocketPort=x\r\nSupportCallBack=true\r\n"
                                             "[Server Information]\r\nSupportCallBack=0\r\n"
                                             "[WorkDLLPath]\r\nA=Pkg\r\n");
    TCalveroIniS s;
    EXPECT_EQ(s.DBSettings.Get(0, 0), Variant("Prod"));
    EXPECT_EQ(s.DBSettings.Get(0, 1), Variant("erp"));
    EXPECT_EQ(s.DBSettings.Get(0, 3), Variant("Db2"));
    EXPECT_EQ(s.DBSettings.Get(0, 4), Variant("ERP"));
    EXPECT_EQ(s.DBSettings.Get(0, 5), Variant("db1"));
    // MainConnectionTimeOut=-5 is rejected, so the default 300 stays.
    EXPECT_EQ(s.DBSettings.Get(0, 6), Variant(300));
    EXPECT_EQ(s.DBSettings.Get(0, 7), Variant(60));
    EXPECT_EQ(s.DBSettings.Get(1, 5), Variant("SQLite"));
    // ComputerName is read from [DBPasswordCtrl] and trimmed; the copy under [DBE Setting] is
    // ignored.
    EXPECT_EQ(s.DBSettings.Get(2, 0), Variant("pw1"));
    EXPECT_EQ(s.DBSettings.Get(2, 1), Variant(2000));
    // ClientSocketPort=x is not a number, so the default 1024 stays.
    EXPECT_EQ(s.DBSettings.Get(2, 2), Variant(1024));
    EXPECT_EQ(s.DBSettings.Get(2, 3), Variant("Chinese_PRC_BIN"));
    EXPECT_EQ(s.DBSettings.Get(3, 0), Variant("EDI2"));
    // A blank SystemControlAddress falls back to MainServerName, db1.
    EXPECT_EQ(s.SystemControlAddress, "db1");
    EXPECT_EQ(s.OtherSystemControlAddress, "ctl2");
    // The flag comes from [DBPasswordCtrl]; its 0 under [Server Information] is not used.
    EXPECT_TRUE(s.SupportCallBack);
    EXPECT_EQ(s.DBKind, 2);
    EXPECT_THAT(s.WorkDLLPath, ElementsAre("D:\\Srv\\Pkg\\"));
}

TEST_F(CalveroIniTest, DatabaseKindFollowsTheMainType) {
    SetMachine({{"ServerPath", "D:\\Srv"}});
    const struct {
        const char* type;
        int kind;
    } cases[] = {{"oracle", 1}, {"ORACLE", 1}, {"db2", 2}, {"MSSQL", 0}, {"ORACLE8", 0}};
    for (const auto& c : cases) {
        WriteConfigured("D:\\Srv\\CalveroS.ini",
                        std::string("[DBE Setting]\r\nMainDBType=") + c.type + "\r\n");
        EXPECT_EQ(TCalveroIniS().DBKind, c.kind) << c.type;
    }
}

TEST_F(CalveroIniTest, PasswordsAreDecodedOnlyOnRequest) {
    AnsiString mainStored, tempStored;
    // The main password is stored under the key XXXXXX in EncodeSQLSa form; an encoded empty
    // password still decodes successfully to the empty text.
    EncodeSQLSa("s3cret", mainStored);
    EncodeSQLSa("", tempStored);
    SetMachine({{"ServerPath", "D:\\Srv"}});
    WriteConfigured("D:\\Srv\\CalveroS.ini", "[DBE Setting]\r\nXXXXXX=" + mainStored +
                                                 "\r\nTempPassword=" + tempStored +
                                                 "\r\nEctPassword=edi-pw\r\n");
    TCalveroIniS s;
    // The matrix keeps the stored texts only.
    EXPECT_EQ(s.DBSettings.Get(0, 2), Variant(mainStored));
    EXPECT_EQ(s.DBSettings.Get(1, 2), Variant(tempStored));

    AnsiString password = "stale";
    EXPECT_TRUE(s.DBPassword(0, password));
    EXPECT_EQ(password, "s3cret");
    EXPECT_TRUE(s.DBPassword(1, password));
    EXPECT_EQ(password, "");
    // The Ect password is stored in plain text and returned as written.
    EXPECT_TRUE(s.DBPassword(3, password));
    EXPECT_EQ(password, "edi-pw");
    password = "stale";
    // Row 2 has no password, so the call fails and clears the stale output.
    EXPECT_FALSE(s.DBPassword(2, password));
    EXPECT_EQ(password, "");
}

TEST_F(CalveroIniTest, AnUndecodablePasswordIsAFailureNotAText) {
    SetMachine({{"ServerPath", "D:\\Srv"}});
    WriteConfigured("D:\\Srv\\CalveroS.ini", "[DBE Setting]\r\nXXXXXX=zz41\r\n");
    AnsiString password = "stale";
    // The stored text cannot be decoded: the call returns false and empties the output rather than
    // handing back the raw text.
    EXPECT_FALSE(TCalveroIniS().DBPassword(0, password));
    EXPECT_EQ(password, "");
}

// Changes the working folder for a scope.
class WorkingFolder {
public:
    // The current folder is saved before it changes, so the destructor restores it even when an
    // assertion ends the test early.
    explicit WorkingFolder(const std::filesystem::path& folder)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(saved_); }
    // Copies are deleted so that exactly one object restores the saved folder.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path saved_;
};

// With no ServerPath the file name is relative, yet the stray file in the working folder is not
// read: the defaults Nimbar and S_PKG remain.
TEST_F(CalveroIniTest, WithoutAServerPathNoFileOfTheWorkingFolderIsRead) {
    SetMachine({{"ProfileType", "0"}});
    WriteFile(dir_ / "CalveroS.ini", "[DBE Setting]\r\nMainAlias=Stray\r\n");
    WorkingFolder cwd(dir_.path());
    TCalveroIniS s;
    EXPECT_EQ(s.ErrorCode, "");
    EXPECT_EQ(s.IniFileName, "CalveroS.ini");
    EXPECT_EQ(s.DBSettings.Get(0, 0), Variant("Nimbar"));
    EXPECT_THAT(s.WorkDLLPath, ElementsAre("S_PKG\\"));
}

} // namespace
