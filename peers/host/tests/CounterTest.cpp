/*
 * Tests the counter object's server functions as a program reaches them, through GETCOUNTER with
 * the demo session. SimpleSql runs one SELECT with its values bound and refuses every other
 * statement. Unknown function names raise an error that names them, and functions registered on
 * the context are found without regard to case. GetSysInfo gives a company's settings with
 * defaults filled in. GetUserDefine and SetUserDefine keep XML sections per user and program. Each
 * test gets a fresh demo database from the HostTest fixture.
 */
#include "peers/host/tests/HostTestSupport.h"

#include "peers/host/SystemSettings.h"

#include <gmock/gmock.h>

#include <map>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::Variant;
using ::testing::HasSubstr;

namespace {

using CounterTest = HostTest;

// SimpleSql takes five elements: the SQL as code page text, three fixed texts as the tests pass
// them, and the values bound to ?1, ?2 and so on. Values default to Empty for statements without
// parameters.
Variant SimpleSqlArgs(const char* sql, const Variant& values = Variant()) {
    return kv::VarArrayOf(
        {Variant(Cp(sql)), Variant("COLUMNS"), Variant("DEMO"), Variant("N"), values});
}

// Counts rows with one stepped statement, so a test can check that refused SQL left a table as it
// was.
int RowCount(const Database& db, const char* table) {
    Statement count = db.Prepare(std::string("SELECT COUNT(*) FROM ") + table);
    count.Step();
    return static_cast<int>(count.Int64(0));
}

TEST_F(CounterTest, SimpleSqlAnswersRowsWithItsValuesBound) {
    const Variant rows =
        Run("SimpleSql", SimpleSqlArgs("SELECT MA001, MA002 FROM $$PURMA WHERE MA005 = ?1 "
                                       "ORDER BY MA001",
                                       Texts({"RMB"})));
    // A high bound of 2 means three RMB suppliers. ORDER BY MA001 puts S001 first and S005 third,
    // and each row's columns follow the SELECT.
    ASSERT_EQ(kv::VarArrayHighBound(rows, 1), 2);
    EXPECT_EQ(kv::VarToStr(rows[0][0]), "S001");
    EXPECT_EQ(kv::VarToStr(rows[0][1]), Cp("华南电子"));
    EXPECT_EQ(kv::VarToStr(rows[2][0]), "S005");

    // The function name is matched without regard to case; no row gives an empty array.
    const Variant none = Run("SIMPLESQL", SimpleSqlArgs("SELECT MA001 FROM PURMA WHERE MA001 = ?1",
                                                        Texts({"S001' OR '1'='1"})));
    // The quoted text is bound as one value, so it matches no MA001. No rows still gives an array,
    // with high bound -1, not Empty.
    EXPECT_TRUE(kv::VarIsArray(none));
    EXPECT_EQ(kv::VarArrayHighBound(none, 1), -1);
}

TEST_F(CounterTest, SimpleSqlRunsOneSelectAndNothingElse) {
    const char* refused[] = {
        "INSERT INTO CMSMU (MU001) VALUES ('XX')",
        "DELETE FROM CMSMU",
        "SELECT 1; DELETE FROM CMSMU",
        "SELECT MU001 FROM CMSMU; SELECT 2",
        "WITH d AS (SELECT 1) DELETE FROM CMSMU",
        "ATTACH DATABASE ':memory:' AS other",
        "PRAGMA table_info(CMSMU)",
        "SELECT * FROM pragma_table_info('CMSMU')",
        "SELECT load_extension('/tmp/x.so')",
        "SELECTX 1",
        "",
    };
    const int units = RowCount(Db(), "CMSMU");
    for (const char* sql : refused)
        EXPECT_THROW(Run("SimpleSql", SimpleSqlArgs(sql)), kv::Exception) << sql;
    // The unchanged count shows that no refused statement wrote anything, not even a first
    // statement before a later one failed.
    EXPECT_EQ(RowCount(Db(), "CMSMU"), units);
}

TEST_F(CounterTest, UnknownFunctionsAreNamedAndNewOnesCanBeRegistered) {
    try {
        Run("ExchangeRateX", Variant());
        FAIL() << "no exception";
    } catch (const kv::EOleError& e) {
        // The error message must contain the unknown name, so a user can see which function was
        // missing.
        EXPECT_THAT(e.Message(), HasSubstr("ExchangeRateX"));
    }
    kv::AnsiString seen;
    // company and database come from the session texts ("DEMO", "DEMO"). Param(1) on {"a", "b"} is
    // "b", so Param counts from 0. The handler answers with the parameter count, 2.
    Context().Functions().Register("Echo", [&](const ServerCall& call) {
        seen = call.company + "/" + call.database + "/" + kv::VarToStr(call.Param(1));
        return Variant(static_cast<int>(call.params.size()));
    });
    EXPECT_EQ(kv::VarToInt(Run("echo", Texts({"a", "b"}))), 2);
    EXPECT_EQ(seen, "DEMO/DEMO/b");
}

// The settings as a map, checking the array's shape on the way.
std::map<kv::AnsiString, kv::AnsiString> Settings(const Variant& info) {
    // Row 0 holds the names and row 1 the values, with one column per setting. Both dimensions
    // start at 0.
    EXPECT_EQ(kv::VarArrayDimCount(info), 2);
    EXPECT_EQ(kv::VarArrayLowBound(info, 1), 0);
    EXPECT_EQ(kv::VarArrayHighBound(info, 1), 1);
    EXPECT_EQ(kv::VarArrayLowBound(info, 2), 0);
    std::map<kv::AnsiString, kv::AnsiString> settings;
    for (int i = 0; i <= kv::VarArrayHighBound(info, 2); ++i) {
        // emplace's second is false when a name comes twice, so the first value is kept and the
        // duplicate is reported.
        const bool added =
            settings.emplace(kv::VarToStr(info.Get(0, i)), kv::VarToStr(info.Get(1, i))).second;
        EXPECT_TRUE(added) << "twice: " << kv::VarToStr(info.Get(0, i));
    }
    return settings;
}

TEST_F(CounterTest, SystemSettingsOfACompanyWithDefaultsForTheRest) {
    auto demo = Settings(kv::OleCall(Counter(), "GetSysInfo", {Variant("DEMO")}));
    EXPECT_EQ(demo["SYS093"], "Y");
    EXPECT_EQ(demo["SYS003"], "RMB");
    EXPECT_EQ(demo["KRV002"], Cp("演示公司"));
    EXPECT_EQ(demo["SYS096"], "N"); // not stored for DEMO: the default
    // Every default name must be present exactly once, whether or not the company stored it.
    for (const SystemSetting& s : DefaultSystemSettings())
        EXPECT_EQ(demo.count(s.name), 1u) << s.name;

    auto other = Settings(kv::OleCall(Counter(), "GetSysInfo", {Variant("NEWCO")}));
    // NEWCO stores nothing, so it gets exactly one entry beyond the defaults, and KRV002 gives
    // back the company code.
    EXPECT_EQ(other.size(), DefaultSystemSettings().size() + 1);
    EXPECT_EQ(other["SYS001"], "1");
    EXPECT_EQ(other["SYS093"], "N");
    EXPECT_EQ(other["KRV002"], "NEWCO");
}

// Get reads a section for a user and program in DEMO. Set writes one "Section/Key" and expects an
// empty answer.
class UserDefineTest : public CounterTest {
protected:
    kv::AnsiString Get(const char* user, const char* program, const char* section) {
        return kv::VarToStr(Run("GetUserDefine", Texts({"DEMO", user, program, section})));
    }
    void Set(const char* user, const char* program, const char* key, const char* value) {
        EXPECT_EQ(kv::VarToStr(Run("SetUserDefine", Texts({"DEMO", user, program, key, value}))),
                  "");
    }
};

TEST_F(UserDefineTest, OneKeyIsSetInItsSection) {
    EXPECT_EQ(Get("CLERK", "VORX52", "InputSettings003"),
              "<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>");
    // Setting a key replaces its element's text, and a new key is appended after the existing
    // ones. The "<" in a value comes back as &lt;.
    Set("CLERK", "VORX52", "InputSettings003/IsColorManage", "False");
    Set("CLERK", "VORX52", "InputSettings003/IsFastInput", "a<b");
    EXPECT_EQ(Get("CLERK", "VORX52", "InputSettings003"),
              "<InputSettings003><IsColorManage>False</IsColorManage>"
              "<IsFastInput>a&lt;b</IsFastInput></InputSettings003>");
    Set("DS", "VORX52", "InputSettings001/IsFocusPageOne", "True");
    EXPECT_EQ(Get("DS", "VORX52", "InputSettings001"),
              "<InputSettings001><IsFocusPageOne>True</IsFocusPageOne></InputSettings001>");
    // Sections are per user: DS set only InputSettings001, so its InputSettings003 is empty text.
    EXPECT_EQ(Get("DS", "VORX52", "InputSettings003"), "");
}

TEST_F(UserDefineTest, AWholeSectionForEveryProgramYieldsToTheProgramsOwn) {
    const char* xml = "<NumberFieldsSetting Enabled=\"True\">  <QuantityFieldAutoZero>False"
                      "</QuantityFieldAutoZero></NumberFieldsSetting>";
    // The all-asterisk program with key "." stores a whole section for every program of the user,
    // and it is given back as written, attribute and spaces included.
    Set("DS", "********************", ".", xml);
    EXPECT_EQ(Get("DS", "VORX52", "NumberFieldsSetting"), xml);
    Set("DS", "VORX52", "NumberFieldsSetting/MoneyFieldThousand", "True");
    // Once VORX52 sets a key, its own section is used and holds only that key. VORX53 still gets
    // the shared one.
    EXPECT_EQ(Get("DS", "VORX52", "NumberFieldsSetting"),
              "<NumberFieldsSetting><MoneyFieldThousand>True</MoneyFieldThousand>"
              "</NumberFieldsSetting>");
    EXPECT_EQ(Get("DS", "VORX53", "NumberFieldsSetting"), xml);
    // The demo's clerk shows numbers without trailing zeros and thousands separators.
    const std::string clerk = Get("CLERK", "VORX52", "NumberFieldsSetting");
    for (const char* key : {"QuantityFieldAutoZero", "QuantityFieldThousand", "MoneyFieldAutoZero",
                            "MoneyFieldThousand"})
        EXPECT_NE(clerk.find(std::string("<") + key + ">False<"), std::string::npos) << key;
}

TEST_F(UserDefineTest, ANameThatIsNoSectionAndKeyIsRefused) {
    // A key must be one section, a slash and one name, both non-empty. A space in the name is
    // refused, and "." needs XML.
    for (const char* key : {"IsColorManage", "InputSettings003/", "/IsColorManage", "a b/c"})
        EXPECT_THROW(Run("SetUserDefine", Texts({"DEMO", "CLERK", "VORX52", key, "True"})),
                     kv::EOleError)
            << key;
    EXPECT_THROW(Run("SetUserDefine", Texts({"DEMO", "CLERK", "VORX52", ".", "no xml"})),
                 kv::EOleError);
}

} // namespace
