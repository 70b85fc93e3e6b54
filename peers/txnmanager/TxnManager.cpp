/*
 * Serves late-bound calls that confirm ("DO") or unconfirm ("UNDO") a return document whose head
 * lives in PURTI and whose lines live in PURTJ. Run first has CheckShapes and CheckParties
 * validate the envelope, the identity, the company and the user. Check then sends the call to
 * Confirm or Unconfirm, which read the head and lines inside a transaction, move returned
 * quantities on the source receipt and order lines, move stock, and commit only on a write. A
 * refusal is a thrown TRefused that Run catches into the call's result; a write call is then
 * journaled, and Answer sets the values the getters return. The database is opened on first use
 * and kept for the object's life.
 */
#include "peers/txnmanager/TxnManager.h"

#include "peers/appserver/SqlRows.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <string>
#include <vector>

namespace kvpeer {

namespace {

// Quantities are compared with this much room for the client's rounding.
constexpr double QuantityRoom = 1e-9;
// The fallback for both pages: element 6 or 7 that is not a recognised page number means 936.
constexpr int DefaultCodePage = 936;

// One refusal's reason in simplified Chinese, traditional Chinese and English.
struct TReasonText {
    TTxnRefusal refusal;
    const char* chs;
    const char* cht;
    const char* eng;
};

constexpr TReasonText ReasonTexts[] = {
    {TTxnRefusal::BadEnvelope, "交易参数格式错误", "交易參數格式錯誤",
     "The transaction parameters are malformed"},
    {TTxnRefusal::BadIdentity, "交易类别与程序不符", "交易類別與程式不符",
     "The transaction class does not match the program"},
    {TTxnRefusal::UnknownCompany, "公司不存在", "公司不存在", "Unknown company"},
    {TTxnRefusal::UnknownUser, "用户不存在", "用戶不存在", "Unknown user"},
    {TTxnRefusal::UnknownProgram, "此程序没有交易", "此程式沒有交易",
     "The program has no transaction"},
    {TTxnRefusal::UnknownAction, "未知的交易动作", "未知的交易動作", "Unknown transaction action"},
    {TTxnRefusal::Changed, "单据已被其他用户更改, 请重新查询", "單據已被其他用戶更改, 請重新查詢",
     "The document was changed by another user; read it again"},
    {TTxnRefusal::NotOpen, "单据不是未审核状态, 不可审核", "單據不是未審核狀態, 不可審核",
     "The document is not open and cannot be confirmed"},
    {TTxnRefusal::NotConfirmed, "单据不是已审核状态, 不可取消审核",
     "單據不是已審核狀態, 不可取消審核", "The document is not confirmed and cannot be unconfirmed"},
    {TTxnRefusal::NoLines, "单据没有单身", "單據沒有單身", "The document has no lines"},
    {TTxnRefusal::MissingSource, "来源单据不存在", "來源單據不存在",
     "A line's receipt or order line does not exist"},
    {TTxnRefusal::BadDate, "日期错误!", "日期錯誤!", "Invalid date!"},
    {TTxnRefusal::Exceeds, "退货数量超过可退数量!", "退貨數量超過可退數量!",
     "The return quantity exceeds the quantity left to return!"},
    {TTxnRefusal::Transferred, "单据已经抛转, 不可取消审核!", "單據已經拋轉, 不可取消審核!",
     "The document was transferred and cannot be unconfirmed!"},
};

// Picks the column by code page: 950 gives traditional, 437 gives English, any other page gives
// simplified. A refusal missing from the table, such as None, gives an empty text. Journal always
// asks for 437, so the journal holds English reasons.
std::string ReasonText(TTxnRefusal refusal, int codePage) {
    for (const TReasonText& r : ReasonTexts)
        if (r.refusal == refusal)
            return codePage == 950 ? r.cht : codePage == 437 ? r.eng : r.chs;
    return {};
}

// A refusal ends the call; the write transaction, when one is open, rolls back.
struct TRefused {
    TTxnRefusal refusal;
    std::string msgCode; // a catalogue code of kind "E", or empty for a plain reason
    // Go into the third element of ResultDesc. The refusals raised in this file pass none, so that
    // element is an array with bounds 0 to -1.
    std::vector<std::string> args;
};

// Run catches the throw, so a refusal skips every later check and leaves any open Transaction
// uncommitted.
[[noreturn]] void Refuse(TTxnRefusal refusal) {
    throw TRefused{refusal, {}, {}};
}
[[noreturn]] void RefuseByCode(TTxnRefusal refusal, std::string code,
                               std::vector<std::string> args = {}) {
    throw TRefused{refusal, std::move(code), std::move(args)};
}

// A one-dimensional array with exactly this low bound and at least this high bound. CheckShapes
// checks an exact high bound separately where one is required.
bool IsArrayOf(const kv::Variant& v, int low, int highAtLeast) {
    return kv::VarIsArray(v) && kv::VarArrayDimCount(v) == 1 && kv::VarArrayLowBound(v, 1) == low &&
           kv::VarArrayHighBound(v, 1) >= highAtLeast;
}

// Eight digits make a plain string comparison with "17530101" order dates correctly. TryEncodeDate
// then rejects days that do not exist: "20250231" fails there, while "" fails the size test.
bool IsValidDate(const std::string& s) {
    if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    kv::TDateTime d = 0;
    return s >= "17530101" &&
           kv::TryEncodeDate(std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)),
                             std::stoi(s.substr(6, 2)), d);
}

// One to nine digits only, so the std::stoll in ReadHead cannot overflow, and a FLAG like "1; x"
// is refused as BadEnvelope.
bool IsNumber(const std::string& s) {
    return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

// A document program the manager serves: its head and line tables and key count.
struct TProgramTables {
    const char* program;
    int keyCount;
};
// The only served program; its envelope detail must carry exactly two keys (type and number).
constexpr TProgramTables ServedPrograms[] = {{"VORX52", 2}};

// The match ignores case; null for any other program leads to UnknownProgram.
const TProgramTables* ServedProgram(const std::string& program) {
    for (const TProgramTables& p : ServedPrograms)
        if (kv::SameText(p.program, program))
            return &p;
    return nullptr;
}

// A line of a return with what its confirmation moves.
struct TReturnLine {
    std::string line;
    double quantity = 0;          // TJ009
    double stockQty = 0;          // TJ022
    double packQty = 0;           // TJ024
    std::string receipt[3];       // TJ013..TJ015
    std::string order[3];         // TJ016..TJ018
    std::string item;             // TJ004
    std::string warehouse;        // TJ011
    std::string location;         // TJ046
    std::string lot;              // TJ012
    bool engineeringItem = false; // TJC01 '1': no stock row
};

// Any non-empty part counts as a source, so a line with all three parts empty moves nothing on
// that side.
bool HasSource(const std::string (&key)[3]) {
    return !key[0].empty() || !key[1].empty() || !key[2].empty();
}

} // namespace

// One call's parsed envelope and its outcome; fields stay as far as parsing got when a refusal
// cuts it short, and Journal records them as they are.
struct TTxnManager::TCall {
    int codePage = DefaultCodePage;     // of the answer (element 6)
    int textCodePage = DefaultCodePage; // of the envelope's texts (element 7)
    std::string company;
    std::string user;
    std::string action;
    std::string program;
    std::vector<std::string> keys;
    std::string flag;
    std::string date;
    // None unless Run stores a caught refusal here.
    TRefused result{TTxnRefusal::None, {}, {}};
};

// DoIt2 and DoCheck share Run and differ only by the write flag. The getters return what the last
// Answer stored, and CloseCOM empties them.
TTxnManager::TTxnManager(std::filesystem::path database) : path_(std::move(database)) {
    Method(
        "DoIt2", [this](kv::AutoArgs a) { return Run(Arg(a, 0), Arg(a, 1), true); }, 2, 2);
    Method(
        "DoCheck", [this](kv::AutoArgs a) { return Run(Arg(a, 0), Arg(a, 1), false); }, 2, 2);
    Method(
        "ReturnSeq", [this](kv::AutoArgs) { return returnSeq_; }, 0, 0);
    Method(
        "ErrorCode", [this](kv::AutoArgs) { return errorCode_; }, 0, 0);
    Method(
        "ResultDesc", [this](kv::AutoArgs) { return resultDesc_; }, 0, 0);
    Method(
        "ErrorDescript", [this](kv::AutoArgs) { return errorDescript_; }, 0, 0);
    Method(
        "CloseCOM",
        [this](kv::AutoArgs) {
            Clear();
            return kv::Variant();
        },
        0, 0);
}

TTxnManager::~TTxnManager() = default;

// Opened on the first call that needs it and kept, so every later call of this object uses the
// same database.
const Database& TTxnManager::Db() {
    if (!db_)
        db_.emplace(Database::OpenOrCreateDemo(path_));
    return *db_;
}

void TTxnManager::Clear() {
    returnSeq_ = kv::Variant();
    errorCode_ = kv::Variant();
    resultDesc_ = kv::Variant();
    errorDescript_ = kv::Variant();
}

// Order: the checks first, so any refusal from them or from the action lands in call.result.
// Journal runs after the action's transaction has committed or been dropped, then Answer sets the
// getters. The return value is true exactly when nothing was refused.
kv::Variant TTxnManager::Run(const kv::Variant& params0, const kv::Variant& identity0, bool write) {
    const kv::Variant params = params0; // the referred values
    const kv::Variant identity = identity0;
    TCall call;
    try {
        CheckShapes(call, params, identity);
        Check(call, write);
    } catch (const TRefused& refused) {
        call.result = refused;
    }
    // DoCheck leaves no journal row.
    if (write)
        Journal(call);
    Answer(call);
    return kv::Variant(call.result.refusal == TTxnRefusal::None);
}

void TTxnManager::CheckShapes(TCall& call, const kv::Variant& params, const kv::Variant& identity) {
    // Params must have exactly ten elements, 0 to 9; a nine-element array is refused.
    if (!IsArrayOf(params, 0, 9) || kv::VarArrayHighBound(params, 1) != 9)
        Refuse(TTxnRefusal::BadEnvelope);
    const std::string uiPage = ArgText(params[6], DefaultCodePage);
    // Element 6 selects the answer's language and page ("950", "437", else 936). Element 7 selects
    // only between 950 and 936 for reading the texts.
    call.codePage = uiPage == "950" ? 950 : uiPage == "437" ? 437 : DefaultCodePage;
    call.textCodePage = ArgText(params[7], DefaultCodePage) == "950" ? 950 : DefaultCodePage;
    const int cp = call.textCodePage;

    const kv::Variant& detail = params[5];
    if (!IsArrayOf(detail, 0, 7) || !IsArrayOf(identity, 0, 1) ||
        kv::VarArrayHighBound(identity, 1) != 1)
        Refuse(TTxnRefusal::BadEnvelope);
    // Detail holds seven fixed elements around the keys. Example: high bound 8 gives 8 - 6 = 2
    // keys, at 3 and 4, with FLAG at 5, the date at 7 and the program at 8. The minimum high bound
    // of 7 gives one key.
    const int keyCount = kv::VarArrayHighBound(detail, 1) - 6;
    for (int i = 3; i < keyCount + 3; ++i)
        call.keys.push_back(ArgText(detail[i], cp));
    call.action = ArgText(detail[2], cp);
    call.flag = ArgText(detail[keyCount + 3], cp);
    call.date = ArgText(detail[keyCount + 5], cp);
    call.program = ArgText(detail[keyCount + 6], cp);
    call.company = ArgText(params[1], cp);
    call.user = ArgText(params[3], cp);
    // Element 0 must be "TXN" plus the identity's program, which is not necessarily the detail's
    // program id; element 2 must be "S".
    if (ArgText(params[0], cp) != "TXN" + ArgText(identity[1], cp) ||
        ArgText(params[2], cp) != "S" || !IsNumber(call.flag))
        Refuse(TTxnRefusal::BadEnvelope);
    const TProgramTables* served = ServedProgram(call.program);
    if (!served)
        Refuse(TTxnRefusal::UnknownProgram);
    // A served program with the wrong number of keys is a malformed envelope: a high bound of 9
    // gives 3 keys against 2.
    if (served->keyCount != keyCount)
        Refuse(TTxnRefusal::BadEnvelope);

    // The program's identity: its KRVPG row may name another class or program.
    std::string className = TxnManagerClassName;
    std::string txnProgram = call.program;
    // KRVPG is optional. TRIM makes a blank override, such as '  ', leave the default class or
    // program in place.
    if (Db().HasTable("KRVPG")) {
        Statement st = Db().Prepare("SELECT TRIM(PG003), TRIM(PG004) FROM KRVPG WHERE PG001 = ?1");
        st.Bind(1, call.program);
        if (st.Step()) {
            if (!st.Text(0).empty())
                className = st.Text(0);
            if (!st.Text(1).empty())
                txnProgram = st.Text(1);
        }
    }
    // Both identity parts are compared ignoring case.
    if (!kv::SameText(ArgText(identity[0], cp), className) ||
        !kv::SameText(ArgText(identity[1], cp), txnProgram))
        Refuse(TTxnRefusal::BadIdentity);
    // The company and user are looked up only after the identity has passed.
    CheckParties(call);
}

// The user must have a row in both ADMMF and KRVMA, because the join drops a user found in only
// one of them.
void TTxnManager::CheckParties(TCall& call) {
    Statement company = Db().Prepare("SELECT 1 FROM KRVMB WHERE MB001 = ?1");
    company.Bind(1, call.company);
    if (!company.Step())
        Refuse(TTxnRefusal::UnknownCompany);
    Statement user = Db().Prepare(
        "SELECT 1 FROM ADMMF JOIN KRVMA ON KRVMA.MA001 = ADMMF.MF001 WHERE ADMMF.MF001 = ?1");
    user.Bind(1, call.user);
    if (!user.Step())
        Refuse(TTxnRefusal::UnknownUser);
}

// The action is compared exactly, so "do" is an UnknownAction.
void TTxnManager::Check(TCall& call, bool write) {
    if (call.action == "DO")
        Confirm(call, write);
    else if (call.action == "UNDO")
        Unconfirm(call, write);
    else
        Refuse(TTxnRefusal::UnknownAction);
}

namespace {

struct THead {
    std::string confirm;  // TI013
    std::string transfer; // TI036
};

// The return's head when it exists with the envelope's FLAG.
THead ReadHead(const Database& db, const std::vector<std::string>& keys, const std::string& flag) {
    // Both a missing head and a FLAG different from the envelope's are refused as Changed. FLAG is
    // compared as an integer, so "01" matches 1.
    Statement st =
        db.Prepare("SELECT FLAG, TI013, TI036 FROM PURTI WHERE TI001 = ?1 AND TI002 = ?2");
    st.BindAll(keys[0], keys[1]);
    if (!st.Step() || st.Int64(0) != std::stoll(flag))
        Refuse(TTxnRefusal::Changed);
    return THead{st.Text(1), st.Text(2)};
}

// Lines are read in TJ003 order inside the caller's transaction; a document with none is refused.
std::vector<TReturnLine> ReadLines(const Database& db, const std::vector<std::string>& keys) {
    Statement st = db.Prepare(
        "SELECT TJ003, TJ009, TJ022, TJ024, TJ013, TJ014, TJ015, TJ016, TJ017, TJ018, TJ004, "
        "TJ011, TJ046, TJ012, TJC01 FROM PURTJ WHERE TJ001 = ?1 AND TJ002 = ?2 ORDER BY TJ003");
    st.BindAll(keys[0], keys[1]);
    std::vector<TReturnLine> lines;
    while (st.Step()) {
        TReturnLine l;
        l.line = st.Text(0);
        l.quantity = st.Double(1);
        l.stockQty = st.Double(2);
        l.packQty = st.Double(3);
        for (int i = 0; i < 3; ++i) {
            l.receipt[i] = st.Text(4 + i);
            l.order[i] = st.Text(7 + i);
        }
        l.item = st.Text(10);
        l.warehouse = st.Text(11);
        l.location = st.Text(12);
        l.lot = st.Text(13);
        l.engineeringItem = st.Text(14) == "1";
        lines.push_back(std::move(l));
    }
    if (lines.empty())
        Refuse(TTxnRefusal::NoLines);
    return lines;
}

// Adds `quantity` to the returned quantity of a source line (receipt TH017 against
// TH008, order TD017 against TD015); a confirmation beyond the limit is refused.
void MoveReturned(const Database& db, const char* table, const char* prefix,
                  const std::string (&key)[3], double quantity, bool write) {
    const std::string p = prefix;
    const std::string where =
        " WHERE " + p + "001 = ?1 AND " + p + "002 = ?2 AND " + p + "003 = ?3";
    // Prefix "TH" selects the receipt columns; any other prefix selects the order columns.
    const char* limit = p == "TH" ? "TH008" : "TD015";
    const char* returned = p == "TH" ? "TH017" : "TD017";
    Statement st =
        db.Prepare(std::string("SELECT ") + limit + ", " + returned + " FROM " + table + where);
    st.BindAll(key[0], key[1], key[2]);
    if (!st.Step())
        Refuse(TTxnRefusal::MissingSource);
    // Only a positive quantity is tested against the limit, so an unconfirm never fails it.
    // Example: returned 281 plus 20 = 301 exceeds a limit of 300 and is refused, while 280 plus 20
    // passes.
    if (quantity > 0 && st.Double(1) + quantity > st.Double(0) + QuantityRoom)
        RefuseByCode(TTxnRefusal::Exceeds, "100016");
    // A check still looks the source up and tests the limit, but updates nothing.
    if (!write)
        return;
    Statement up = db.Prepare(std::string("UPDATE ") + table + " SET " + returned + " = " +
                              returned + " + ?4" + where);
    up.BindAll(key[0], key[1], key[2], quantity);
    up.Run();
}

// Takes the line's stock out of (sign -1) or back into (sign +1) its INVML row,
// creating a missing row; `date` (when not empty) becomes the last movement date.
void MoveStock(const Database& db, const TReturnLine& l, int sign, const std::string& date,
               const std::string& company) {
    if (l.engineeringItem)
        return;
    // Creates a zero row only when the item exists in INVMB; the insert is ignored where it
    // conflicts with an existing row.
    Statement insert = db.Prepare(
        "INSERT OR IGNORE INTO INVML (COMPANY, ML001, ML002, ML003, ML004, ML005, ML006) "
        "SELECT ?5, ?1, ?2, ?3, ?4, 0, 0 WHERE EXISTS (SELECT 1 FROM INVMB WHERE MB001 = ?1)");
    insert.BindAll(l.item, l.warehouse, l.location, l.lot, company);
    insert.Run();
    // An empty date keeps ML007, so an unconfirm, which passes none, leaves the last movement date
    // of the confirmation.
    Statement up = db.Prepare("UPDATE INVML SET ML005 = ML005 + ?5, ML006 = ML006 + ?6, "
                              "ML007 = CASE WHEN ?7 = '' THEN ML007 ELSE ?7 END "
                              "WHERE ML001 = ?1 AND ML002 = ?2 AND ML003 = ?3 AND ML004 = ?4");
    up.BindAll(l.item, l.warehouse, l.location, l.lot, sign * l.stockQty, sign * l.packQty, date);
    up.Run();
}

// The head's TI013 and every line's TJ020 get the same state; TI026 gets the confirming user, or
// "" on unconfirm.
void WriteState(const Database& db, const std::vector<std::string>& keys, const std::string& state,
                const std::string& confirmedBy) {
    Statement head = db.Prepare("UPDATE PURTI SET TI013 = ?3, TI026 = ?4 "
                                "WHERE TI001 = ?1 AND TI002 = ?2");
    head.BindAll(keys[0], keys[1], state, confirmedBy);
    head.Run();
    Statement lines = db.Prepare("UPDATE PURTJ SET TJ020 = ?3 WHERE TJ001 = ?1 AND TJ002 = ?2");
    lines.BindAll(keys[0], keys[1], state);
    lines.Run();
}

} // namespace

// A head state of "N", empty or "U" may be confirmed; any other state, such as "Y" or "V", is
// NotOpen. A refusal partway through the lines drops earlier updates with the uncommitted
// transaction.
void TTxnManager::Confirm(TCall& call, bool write) {
    const Database& db = Db();
    Transaction txn(db);
    const THead head = ReadHead(db, call.keys, call.flag);
    if (head.confirm != "N" && !head.confirm.empty() && head.confirm != "U")
        Refuse(TTxnRefusal::NotOpen);
    if (!IsValidDate(call.date))
        RefuseByCode(TTxnRefusal::BadDate, "000005");
    for (const TReturnLine& l : ReadLines(db, call.keys)) {
        if (HasSource(l.receipt))
            MoveReturned(db, "PURTH", "TH", l.receipt, l.quantity, write);
        if (HasSource(l.order))
            MoveReturned(db, "PURTD", "TD", l.order, l.quantity, write);
        if (write)
            MoveStock(db, l, -1, call.date, call.company);
    }
    if (!write)
        return; // the transaction rolls back: a check writes nothing
    WriteState(db, call.keys, "Y", call.user);
    txn.Commit();
}

void TTxnManager::Unconfirm(TCall& call, bool write) {
    const Database& db = Db();
    Transaction txn(db);
    const THead head = ReadHead(db, call.keys, call.flag);
    if (head.confirm != "Y")
        Refuse(TTxnRefusal::NotConfirmed);
    // TI036 must be exactly "N"; an empty transfer flag is refused too.
    if (head.transfer != "N")
        RefuseByCode(TTxnRefusal::Transferred, "100402");
    for (const TReturnLine& l : ReadLines(db, call.keys)) {
        if (HasSource(l.receipt))
            MoveReturned(db, "PURTH", "TH", l.receipt, -l.quantity, write);
        if (HasSource(l.order))
            MoveReturned(db, "PURTD", "TD", l.order, -l.quantity, write);
        if (write)
            MoveStock(db, l, +1, {}, call.company);
    }
    if (!write)
        return;
    WriteState(db, call.keys, "N", {});
    txn.Commit();
}

// Runs in its own transaction after the action's. Keys are joined with "-", e.g.
// "3501-20250415001". TL001 is one more than the largest so far (1 in an empty journal), and texts
// are cut to 10, 4, 60 and 8 characters.
void TTxnManager::Journal(const TCall& call) {
    const Database& db = Db();
    Transaction txn(db);
    std::string keys;
    for (const std::string& k : call.keys)
        keys += (keys.empty() ? "" : "-") + k;
    const bool done = call.result.refusal == TTxnRefusal::None;
    Statement st = db.Prepare(
        "INSERT INTO KRVTL (COMPANY, CREATOR, TL001, TL002, TL003, TL004, TL005, TL006, TL007, "
        "TL008, TL009) SELECT ?1, ?2, COALESCE(MAX(TL001), 0) + 1, ?3, ?4, ?5, ?2, ?6, ?7, ?8, ?9 "
        "FROM KRVTL");
    // The user (?2) fills both CREATOR and TL005.
    st.BindAll(call.company.substr(0, 10), call.user.substr(0, 10), call.program.substr(0, 10),
               call.action.substr(0, 4), keys.substr(0, 60), call.date.substr(0, 8),
               std::string(done ? "Y" : "N"), static_cast<int>(call.result.refusal),
               ReasonText(call.result.refusal, 437));
    st.Run();
    txn.Commit();
}

// ReturnSeq is always an empty string after a call. ErrorDescript is empty text when done, since
// ReasonText has no entry for None.
void TTxnManager::Answer(const TCall& call) {
    const TRefused& r = call.result;
    returnSeq_ = kv::Variant(kv::AnsiString());
    errorCode_ = kv::Variant(static_cast<int>(r.refusal));
    resultDesc_ = kv::Variant();
    errorDescript_ = CodePageText(ReasonText(r.refusal, call.codePage), call.codePage);
    if (r.msgCode.empty())
        return;
    // Bounds run 0 to n-1, so with no arguments the array is empty.
    kv::Variant args = kv::VarArrayCreate({0, static_cast<int>(r.args.size()) - 1});
    for (std::size_t i = 0; i < r.args.size(); ++i)
        kv::VarArrayPut(args, CodePageText(r.args[i], call.codePage), static_cast<int>(i));
    resultDesc_ = kv::VarArrayOf({kv::Variant("E"), kv::Variant(r.msgCode), args});
}

kv::DispatchPtr CreateTxnManager(const std::filesystem::path& database) {
    return std::make_shared<TTxnManager>(database);
}

} // namespace kvpeer
