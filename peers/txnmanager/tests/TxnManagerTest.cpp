// The transaction manager on a fresh demo database, reached late-bound as the
// product reaches it.
#include "peers/txnmanager/TxnManager.h"
#include "peers/appserver/PeerSession.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"
#include "testing/ScopedEnv.h"
#include "testing/peers/DbTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace kvpeer;
using kv::OleCall;
using kv::Variant;

namespace {

// Fixtures of the demo database; Voided's head state is "V".
const std::string Open = "20250415001";      // open, two lines
const std::string Confirmed = "20250422001"; // confirmed, one line
const std::string Voided = "20250428001";

// The defaults form a valid DO of the open return, so each test changes only the field it is
// about.
struct TEnvelope {
    std::string type = "3501";
    std::string number = Open;
    std::string action = "DO";
    std::string flag = "1";
    std::string date = "20250506";
    std::string program = "VORX52";
    std::string user = "CLERK";
    std::string company = "DEMO";
    std::string codePage = "936";
    std::string txnClass = TxnManagerClassName;
    std::string txnProgram = "VORX52";

    // A nine-element detail (high bound 8) carries two keys, type and number. Element 0 is built
    // from txnProgram, not program, matching the manager's rule.
    Variant Params() const {
        Variant detail = kv::VarArrayOf({Variant(""), Variant("N"), Variant(action), Variant(type),
                                         Variant(number), Variant(flag), Variant(""), Variant(date),
                                         Variant(program)});
        return kv::VarArrayOf({Variant("TXN" + txnProgram), Variant(company), Variant("S"),
                               Variant(user), Variant(""), detail, Variant(codePage),
                               Variant("936"), Variant(false), Variant()});
    }
    Variant Identity() const { return kv::VarArrayOf({Variant(txnClass), Variant(txnProgram)}); }
};

class TxnManager : public ::testing::Test {
protected:
    test::DemoFile demo;
    Database db{demo.path()};
    // A separate object on the same demo file; db reads the outcome through its own connection.
    Variant manager{CreateTxnManager(demo.path())};

    bool Call(const TEnvelope& e, const char* member = "DoIt2") {
        Variant params = e.Params();
        // Params go by reference, as the manager's callers pass them; identity goes by value.
        return kv::VarToBool(OleCall(manager, member, {kv::VarByRef(params), e.Identity()}));
    }
    int ErrorCode() { return kv::VarToInt(OleCall(manager, "ErrorCode")); }
    std::string Descript() {
        return kv::AnsiToUtf8(kv::VarToStr(OleCall(manager, "ErrorDescript")), 936);
    }

    // -1 when the query returns no row, which Flag turns into -1 for a missing return.
    double Number(const std::string& sql) {
        Statement st = db.Prepare(sql);
        return st.Step() ? st.Double(0) : -1;
    }
    std::string Text(const std::string& sql) {
        Statement st = db.Prepare(sql);
        return st.Step() ? st.Text(0) : "<none>";
    }
    void Run(const std::string& sql) { db.ExecuteScript(sql); }
    int Flag(const std::string& number) {
        return static_cast<int>(
            Number("SELECT FLAG FROM PURTI WHERE TI001 = '3501' AND TI002 = '" + number + "'"));
    }
    std::string Head(const std::string& column, const std::string& number = Open) {
        return Text("SELECT " + column + " FROM PURTI WHERE TI001 = '3501' AND TI002 = '" + number +
                    "'");
    }
    // The returned quantities of receipts and orders and the stock, as one text.
    std::string Quantities() {
        // Joined into one text so that before and after can be compared in a single assertion.
        return Text("SELECT (SELECT GROUP_CONCAT(TH017) FROM PURTH) || '|' || "
                    "(SELECT GROUP_CONCAT(TD017) FROM PURTD) || '|' || "
                    "(SELECT GROUP_CONCAT(ML005 || '/' || ML006) FROM INVML)");
    }
    // What a confirmation moves, as one text: returned quantities, stock, states.
    std::string Footprint() {
        // Includes head state, confirmer, FLAG and line states, so any write by a refused call
        // shows up as a difference.
        return Text("SELECT (SELECT GROUP_CONCAT(TH017) FROM PURTH) || '|' || "
                    "(SELECT GROUP_CONCAT(TD017) FROM PURTD) || '|' || "
                    "(SELECT GROUP_CONCAT(ML005 || '/' || ML007) FROM INVML) || '|' || "
                    "(SELECT GROUP_CONCAT(TI013 || TI026 || FLAG) FROM PURTI) || '|' || "
                    "(SELECT GROUP_CONCAT(TJ020) FROM PURTJ)");
    }
    int JournalRows() { return static_cast<int>(Number("SELECT COUNT(*) FROM KRVTL")); }
};

} // namespace

TEST_F(TxnManager, ConfirmMovesReturnedQuantitiesAndStockAndUnconfirmPutsThemBack) {
    const std::string quantities = Quantities();
    TEnvelope e;
    ASSERT_TRUE(Call(e)) << Descript();
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(kv::VarToStr(OleCall(manager, "ReturnSeq")), "");
    EXPECT_TRUE(kv::VarIsEmpty(OleCall(manager, "ResultDesc")));

    EXPECT_EQ(Head("TI013"), "Y");
    EXPECT_EQ(Head("TI026"), "CLERK");
    // FLAG has moved from 1 to 2, so the next call must send 2.
    EXPECT_EQ(Flag(Open), 2);
    EXPECT_EQ(Text("SELECT GROUP_CONCAT(TJ020) FROM PURTJ WHERE TJ002 = '" + Open + "'"), "Y,Y");
    EXPECT_EQ(Number("SELECT TH017 FROM PURTH WHERE TH002 = '20250310001' AND TH003 = '0001'"),
              100);
    EXPECT_EQ(Number("SELECT TH017 FROM PURTH WHERE TH002 = '20250310001' AND TH003 = '0002'"), 20);
    EXPECT_EQ(Number("SELECT TD017 FROM PURTD WHERE TD002 = '20250301001' AND TD003 = '0001'"),
              100);
    EXPECT_EQ(Number("SELECT TD017 FROM PURTD WHERE TD002 = '20250301001' AND TD003 = '0002'"), 20);
    EXPECT_EQ(Number("SELECT ML005 FROM INVML WHERE ML001 = 'RM-1001' AND ML003 = 'A-01-01'"),
              8400);
    EXPECT_EQ(Text("SELECT ML005 || ' ' || ML007 FROM INVML WHERE ML004 = 'L20250301'"),
              "240.0 20250506");
    // The other returns are untouched.
    EXPECT_EQ(Head("TI013", Voided), "V");
    // The stock row of another lot keeps its 200.
    EXPECT_EQ(Number("SELECT ML005 FROM INVML WHERE ML004 = 'L20250415'"), 200);

    e.action = "UNDO";
    e.flag = "2";
    // An empty date makes the unconfirm keep the stock row's last movement date.
    e.date = "";
    ASSERT_TRUE(Call(e)) << Descript();
    EXPECT_EQ(Head("TI013"), "N");
    EXPECT_EQ(Head("TI026"), "");
    // Returned quantities and stock are as they were.
    EXPECT_EQ(Quantities(), quantities);
    EXPECT_EQ(Text("SELECT GROUP_CONCAT(TJ020) FROM PURTJ WHERE TJ002 = '" + Open + "'"), "N,N");
    // One journal row per DoIt2: action, done flag and the keys joined with "-".
    EXPECT_EQ(Text("SELECT GROUP_CONCAT(TL003 || TL007 || TL004, ' ') FROM KRVTL"),
              "DOY3501-20250415001 UNDOY3501-20250415001");
}

// With the stock row deleted, each confirm recreates it at 0 and takes stock out, and each
// unconfirm puts it back, so it nets to 0. The date set by the first confirm stays, because
// unconfirm passes none.
TEST_F(TxnManager, ConfirmTakesEmptyAndFailedStatesAndCreatesAMissingStockRow) {
    Run("DELETE FROM INVML WHERE ML004 = 'L20250301'");
    for (const char* state : {"", "U"}) {
        SCOPED_TRACE(state);
        Run(std::string("UPDATE PURTI SET TI013 = '") + state + "' WHERE TI002 = '" + Open + "'");
        TEnvelope e;
        // FLAG is re-read before each call because every successful call moves it.
        e.flag = std::to_string(Flag(Open));
        ASSERT_TRUE(Call(e)) << Descript();
        EXPECT_EQ(Head("TI013"), "Y");
        e.action = "UNDO";
        e.flag = std::to_string(Flag(Open));
        ASSERT_TRUE(Call(e)) << Descript();
    }
    EXPECT_EQ(Text("SELECT ML005 || ' ' || ML007 FROM INVML WHERE ML004 = 'L20250301'"),
              "0.0 20250506");
}

TEST_F(TxnManager, MalformedOrForeignEnvelopesAreRefusedWithAPlainReason) {
    struct Case {
        const char* what;
        void (*change)(TEnvelope&);
        TTxnRefusal refusal;
    };
    // Each case is refused before anything is written, yet each DoIt2 still journals, giving the 7
    // rows checked below.
    const Case cases[] = {
        {"another class", [](TEnvelope& e) { e.txnClass = "Other.TxnManager"; },
         TTxnRefusal::BadIdentity},
        {"another identity program", [](TEnvelope& e) { e.txnProgram = "VORX53"; },
         TTxnRefusal::BadIdentity},
        {"unknown company", [](TEnvelope& e) { e.company = "NONE"; }, TTxnRefusal::UnknownCompany},
        {"unknown user", [](TEnvelope& e) { e.user = "NOBODY"; }, TTxnRefusal::UnknownUser},
        {"unserved program",
         [](TEnvelope& e) {
             e.program = "VORX53";
             e.txnProgram = "VORX53";
         },
         TTxnRefusal::UnknownProgram},
        {"unknown action", [](TEnvelope& e) { e.action = "REDO"; }, TTxnRefusal::UnknownAction},
        {"FLAG not a number", [](TEnvelope& e) { e.flag = "1; x"; }, TTxnRefusal::BadEnvelope},
    };
    const std::string footprint = Footprint();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEnvelope e;
        c.change(e);
        EXPECT_FALSE(Call(e));
        EXPECT_EQ(ErrorCode(), static_cast<int>(c.refusal));
        EXPECT_TRUE(kv::VarIsEmpty(OleCall(manager, "ResultDesc")));
        EXPECT_FALSE(Descript().empty());
    }
    EXPECT_EQ(Footprint(), footprint);
    EXPECT_EQ(JournalRows(), 7);
}

TEST_F(TxnManager, EnvelopesOfTheWrongShapeAreRefused) {
    const TEnvelope e;
    Variant params = e.Params();
    Variant shortDetail = params;
    // A detail with high bound 2 fails the minimum of 7.
    shortDetail.Item(5) = kv::VarArrayOf({Variant(""), Variant("N"), Variant("DO")});
    Variant threeKeys = params;
    // High bound 9 gives three keys against the served program's two.
    threeKeys.Item(5) = kv::VarArrayOf({Variant(""), Variant("N"), Variant("DO"), Variant("3501"),
                                        Variant(Open), Variant("0001"), Variant("1"), Variant(""),
                                        Variant("20250506"), Variant("VORX52")});
    Variant nineElements = params;
    kv::VarArrayRedim(nineElements, 8);
    Variant notTxn = params;
    notTxn.Item(0) = Variant("VORX52");
    // In order: not an array, nine elements, short detail, three keys, and an element 0 without
    // "TXN".
    const Variant shapes[] = {Variant("DO"), nineElements, shortDetail, threeKeys, notTxn};
    for (const Variant& shape : shapes) {
        SCOPED_TRACE(kv::VarToDebugString(shape));
        Variant p = shape;
        EXPECT_FALSE(kv::VarToBool(OleCall(manager, "DoIt2", {kv::VarByRef(p), e.Identity()})));
        EXPECT_EQ(ErrorCode(), static_cast<int>(TTxnRefusal::BadEnvelope));
    }
    Variant p = params;
    // An identity of one element fails the exact high bound of 1.
    EXPECT_FALSE(kv::VarToBool(
        OleCall(manager, "DoIt2", {kv::VarByRef(p), kv::VarArrayOf({Variant("x")})})));
    EXPECT_EQ(ErrorCode(), static_cast<int>(TTxnRefusal::BadEnvelope));
    EXPECT_EQ(Head("TI013"), "N");
}

// The first override changes only the class; PG004 of two spaces trims to blank, so the program
// stays VORX52.
TEST_F(TxnManager, TheProgramsOverrideNamesTheIdentityWhereItsPartsAreNotBlank) {
    Run("CREATE TABLE KRVPG (PG001 VARCHAR(10) NOT NULL, PG003 VARCHAR(60) DEFAULT '', "
        "PG004 VARCHAR(10) DEFAULT '', PRIMARY KEY (PG001));"
        "INSERT INTO KRVPG VALUES ('VORX52', 'Other.Txn', '  ')");
    TEnvelope e;
    EXPECT_FALSE(Call(e));
    EXPECT_EQ(ErrorCode(), static_cast<int>(TTxnRefusal::BadIdentity));
    e.txnClass = "Other.Txn";
    EXPECT_TRUE(Call(e)) << Descript();

    // After the confirm above, the return can only be unconfirmed, with FLAG 2. The identity and
    // element 0 must now name VORX99, while the detail's program stays VORX52 so that it is still
    // served.
    Run("UPDATE KRVPG SET PG003 = '', PG004 = 'VORX99'");
    e = TEnvelope{};
    e.action = "UNDO";
    e.flag = "2";
    e.txnProgram = "VORX99"; // element 0 follows the identity's program
    EXPECT_TRUE(Call(e)) << Descript();
    EXPECT_EQ(Head("TI013"), "N");
}

TEST_F(TxnManager, RefusedConfirmsAndUnconfirmsChangeNothing) {
    struct Case {
        const char* what;
        const char* prepare; // SQL run first
        void (*change)(TEnvelope&);
        TTxnRefusal refusal;
        const char* msgCode; // "" for a plain reason
    };
    // The preparations accumulate across cases, so later cases run on earlier changes. "beyond the
    // receipt" gives 281 plus the line's 20 = 301 against 300. "beyond the order" clears every
    // TH017 first, then limits the order line to 19 against 20.
    const Case cases[] = {
        {"stale FLAG", "", [](TEnvelope& e) { e.flag = "0"; }, TTxnRefusal::Changed, ""},
        {"no such return", "", [](TEnvelope& e) { e.number = "20250415999"; }, TTxnRefusal::Changed,
         ""},
        {"confirmed already", "", [](TEnvelope& e) { e.number = Confirmed; }, TTxnRefusal::NotOpen,
         ""},
        {"void", "", [](TEnvelope& e) { e.number = Voided; }, TTxnRefusal::NotOpen, ""},
        {"no date", "", [](TEnvelope& e) { e.date = ""; }, TTxnRefusal::BadDate, "000005"},
        {"no such day", "", [](TEnvelope& e) { e.date = "20250231"; }, TTxnRefusal::BadDate,
         "000005"},
        {"beyond the receipt",
         "UPDATE PURTH SET TH017 = 281 WHERE TH002 = '20250310001' AND TH003 = '0002'",
         [](TEnvelope&) {}, TTxnRefusal::Exceeds, "100016"},
        {"beyond the order",
         "UPDATE PURTH SET TH017 = 0; "
         "UPDATE PURTD SET TD015 = 19 WHERE TD002 = '20250301001' AND TD003 = '0002'",
         [](TEnvelope&) {}, TTxnRefusal::Exceeds, "100016"},
        {"no lines", "DELETE FROM PURTJ WHERE TJ002 = '20250415001'", [](TEnvelope&) {},
         TTxnRefusal::NoLines, ""},
        {"unconfirming an open return", "", [](TEnvelope& e) { e.action = "UNDO"; },
         TTxnRefusal::NotConfirmed, ""},
        {"unconfirming a transferred return",
         "UPDATE PURTI SET TI036 = 'Y', FLAG = 1 WHERE TI002 = '20250422001'",
         [](TEnvelope& e) {
             e.action = "UNDO";
             e.number = Confirmed;
         },
         TTxnRefusal::Transferred, "100402"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(c.prepare);
        const std::string footprint = Footprint();
        TEnvelope e;
        c.change(e);
        // The FLAG is refreshed from the database except for the stale-FLAG case. max keeps "1"
        // where the return does not exist and Flag gives -1.
        if (e.flag != "0")
            e.flag = std::to_string(std::max(1, Flag(e.number)));
        EXPECT_FALSE(Call(e));
        EXPECT_EQ(ErrorCode(), static_cast<int>(c.refusal));
        EXPECT_EQ(Footprint(), footprint);
        const Variant desc = OleCall(manager, "ResultDesc");
        // Only refusals by message code fill ResultDesc as ["E", code, arguments].
        if (*c.msgCode) {
            ASSERT_TRUE(kv::VarIsArray(desc));
            EXPECT_EQ(kv::VarToStr(desc[0]), "E");
            EXPECT_EQ(kv::VarToStr(desc[1]), c.msgCode);
            EXPECT_TRUE(kv::VarIsArray(desc[2]));
        } else {
            EXPECT_TRUE(kv::VarIsEmpty(desc));
        }
        EXPECT_FALSE(Descript().empty());
    }
}

// Alone, 0 + 290 fits the 300, so the check passes. Once the first return has taken 20, 20 + 290 =
// 310 exceeds the limit and the write is refused.
TEST_F(TxnManager, AReturnFitsAloneButNotAfterAnotherTookTheReceiptLine) {
    // A second open return of 290 on receipt line 0002 (300 accepted, the first takes 20).
    Run("INSERT INTO PURTI (TI001, TI002, TI013, TI036) VALUES ('3501', '20250415002', 'N', 'N');"
        "INSERT INTO PURTJ (TJ001, TJ002, TJ003, TJ004, TJ009, TJ022, TJ011, TJ046, TJ012, TJ013, "
        "TJ014, TJ015, TJC01) VALUES ('3501', '20250415002', '0001', 'RM-2001', 290, 290, 'W01', "
        "'A-01-02', 'L20250301', '3401', '20250310001', '0002', '2')");
    TEnvelope second;
    second.number = "20250415002";
    EXPECT_TRUE(Call(second, "DoCheck"));
    EXPECT_TRUE(Call(TEnvelope{}));
    EXPECT_FALSE(Call(second));
    EXPECT_EQ(ErrorCode(), static_cast<int>(TTxnRefusal::Exceeds));
    EXPECT_EQ(Head("TI013", "20250415002"), "N");
}

// DoCheck writes neither the document nor the journal, even when the check passes.
TEST_F(TxnManager, DoCheckRunsTheChecksAndWritesNothing) {
    const std::string footprint = Footprint();
    TEnvelope e;
    EXPECT_TRUE(Call(e, "DoCheck")) << Descript();
    EXPECT_EQ(ErrorCode(), 0);
    e.number = Confirmed;
    EXPECT_FALSE(Call(e, "DoCheck"));
    EXPECT_EQ(ErrorCode(), static_cast<int>(TTxnRefusal::NotOpen));
    EXPECT_EQ(Footprint(), footprint);
    EXPECT_EQ(JournalRows(), 0);
}

TEST_F(TxnManager, GettersAreEmptyAfterCloseCom) {
    TEnvelope e;
    // FLAG 7 is stale, so the call is refused and leaves values for CloseCOM to empty.
    e.flag = "7";
    EXPECT_FALSE(Call(e));
    EXPECT_FALSE(kv::VarIsEmpty(OleCall(manager, "ErrorCode")));
    OleCall(manager, "CloseCOM");
    for (const char* getter : {"ReturnSeq", "ErrorCode", "ResultDesc", "ErrorDescript"}) {
        SCOPED_TRACE(getter);
        EXPECT_TRUE(kv::VarIsEmpty(OleCall(manager, getter)));
    }
}

TEST_F(TxnManager, TheReasonComesInTheLanguageOfTheUserInterfaceCodePage) {
    TEnvelope e;
    e.flag = "7";
    // Each user-interface page gets the same Changed reason in its own language.
    const std::pair<const char*, const char*> pages[] = {
        {"936", "单据已被其他用户更改, 请重新查询"},
        {"950", "單據已被其他用戶更改, 請重新查詢"},
        {"437", "The document was changed by another user; read it again"}};
    for (const auto& [page, text] : pages) {
        SCOPED_TRACE(page);
        e.codePage = page;
        EXPECT_FALSE(Call(e));
        EXPECT_EQ(kv::AnsiToUtf8(kv::VarToStr(OleCall(manager, "ErrorDescript")), std::stoi(page)),
                  text);
    }
}

// The registry lives in a scratch file named by the environment. Before registration the class
// cannot be created; after it, the module's object works on the database named by PeerDatabaseEnv.
TEST(TxnManagerModule, TheClassComesFromItsRegisteredModule) {
    kvtest::ScratchDir scratch{"txn-module"};
    const kvtest::ScopedEnv registry{"KRV_REGISTRY", (scratch / "registry.ini").string()};
    test::DemoFile demo;
    const kvtest::ScopedEnv database(PeerDatabaseEnv, demo.path().string());
    EXPECT_THROW(kv::CreateOleObject(TxnManagerProgId), kv::EOleError);
    RegisterPeerModule(TxnManagerProgId, kvtest::BinDir() / "DidaveC.so");

    Variant manager = kv::CreateOleObject(TxnManagerProgId);
    TEnvelope e;
    Variant params = e.Params();
    EXPECT_TRUE(kv::VarToBool(OleCall(manager, "DoIt2", {kv::VarByRef(params), e.Identity()})));
    OleCall(manager, "CloseCOM");
    // A fresh connection confirms that the object's write was committed.
    Database db(demo.path());
    Statement st = db.Prepare("SELECT TI013 FROM PURTI WHERE TI002 = '20250415001'");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), "Y");
}
