// The purchase-return form's own checks: the record check of a line, the walk over
// the lines before a save, deleting and voiding an outsourced return, the state
// checks, the guards of the line grid and the serial-number button. The real form
// runs with its data module on a memory provider and a scripted host.
#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/KrvEdit.h"
#include "framework/AppServer.h"
#include "purchase_return/Vorx52CF.h"
#include "purchase_return/tests/Vorx52Fixture.h"

#include "platform/automation/AutoObject.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"

#include <gmock/gmock.h>

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using kv::AnsiString;
using kv::VarArrayOf;
using kv::Variant;

namespace vorxtest {

// A transaction manager that does every action it is asked for.
class TxnManagerDoingAll : public kv::TAutoObject {
public:
    // Registers DoIt2 to answer true, so every action the form hands the transaction manager
    // reports success; the remaining methods below answer an empty variant, which is all the form
    // reads from them here.
    TxnManagerDoingAll() {
        Method(
            "DoIt2", [](kv::AutoArgs) { return Variant(true); }, 2, 2);
        // Each of these names gets the same empty answer; the form may call any of them after
        // DoIt2.
        for (const char* name :
             {"ReturnSeq", "ErrorCode", "ResultDesc", "ErrorDescript", "CloseCOM"})
            Method(name, [](kv::AutoArgs) { return Variant(); });
    }
};

// The purchase-return form whose void goes through when the test says so: the
// framework's void command writes "V" into the confirm field and saves; until the
// state commands exist, this form does the same for the void action.
class TfrmVorx52Voiding : public vorx::TfrmVorx52 {
    KV_CLASS(TfrmVorx52Voiding, vorx::TfrmVorx52)
public:
    explicit TfrmVorx52Voiding(kv::TComponent* AOwner) : TfrmVorx52(AOwner) {}
    // Read only on a void: when true, the void mark is written into the confirm field after the
    // inherited command, so the form sees the document voided; when false, the document keeps
    // whatever the inherited command left.
    bool VoidGoesThrough = false;
    // Every action handed to ChangeDocState, in call order, recorded before the inherited step
    // runs; so an action appears here even when the form then refuses it, and an empty vector
    // means no state command started at all.
    std::vector<int> Actions;

    // Records the action first, then runs the inherited command, then, for a void only, edits,
    // writes and posts the header itself; the inherited result is returned unchanged, and the
    // write does not depend on it.
    bool ChangeDocState(std::uint8_t Action, bool AskDate) override {
        Actions.push_back(Action);
        const bool result = TfrmVorx52::ChangeDocState(Action, AskDate);
        // Only saVoid with VoidGoesThrough set writes; confirm, unconfirm and a void that is not
        // to go through leave the header as the inherited step left it.
        if (Action == saVoid && VoidGoesThrough) {
            TdmVorx52* dm = ReturnModule();
            dm->cdsMain->Edit();
            dm->cdsMainTI013->SetAsString(ConfirmVoid);
            dm->cdsMain->Post();
        }
        return result;
    }
};

KV_IMPLEMENT_CLASS(TfrmVorx52Voiding);

} // namespace vorxtest

namespace {

using Values = std::map<std::string, Variant>;

// Every message code the checks show, scripted as "KIND CODE %s".
constexpr const char* CheckCodes[] = {"000003", "000032", "100061", "100099", "100161", "100402",
                                      "100765", "200091", "200240", "200420", "200467", "200954",
                                      "201075", "000005", "000001", "000007"};

class FormCheckTest : public MachineFixture {
protected:
    // Builds a stand-alone start: the machine's client path and configuration file, the host's
    // scripted lookups and messages, a server whose SimpleSql is recorded, and the form with its
    // module keyed to PURTI and PURTJ.
    void SetUp() override {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        // The [StandAlone] section gives the user, company and database the form starts under;
        // DEMO here matches the DBName set on the brokers below.
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        "[StandAlone]\r\nUserID=DS\r\nCompanyID=DEMO\r\nDBName=DEMO\r\n");
        // Scripts the ADMMB lookup of kind 06 with no key, answering one nine-item row.
        host.OnCheckValue("ADMMB", "06", Variant(),
                          VarArrayOf({"Returns", "", "", "", "", "", "", "N", "W"}));
        // Each code is scripted in all three kinds, with text such as "E100099 %s"; the box text
        // therefore begins with kind and code, which is what dialogs.Answer and AnswerOk match on.
        for (const char* code : CheckCodes)
            for (const char* kind : {"E", "W", "C"})
                host.SetMessage(kind, code, AnsiString(kind) + code + " %s");
        host.SetSysInfo("DEMO", {{"SYS003", "RMB"}, {"SYS026", "2"}});
        server->Answer("Connect", 1);
        // Every SimpleSql call is kept in sqls before it is answered, so a statement is recorded
        // even when SqlAnswer throws for it.
        host.OnCounter("SimpleSql", [this](const Variant& params, const Variant&) {
            sqls.push_back(params);
            return SqlAnswer(kv::VarToStr(params[0]));
        });
        form = kv::New<TfrmVorx52Voiding>();
        dm = form->ReturnModule();
        // The module talks to the fake server directly; the data itself comes from the memory
        // provider that Open installs.
        dm->AppServer = AsVariant(server);
        server->Answer("GetBaseLimitedRecs", VarArrayOf({Variant(), Variant()}));
        form->Brokers->ProgramID = "VORX52";
        form->Brokers->UserID = "DS";
        form->Brokers->DBName = "DEMO";
        form->DBName = "DEMO";
        // The server-side description of the document: header table PURTI keyed by TI001,TI002 and
        // lines PURTJ keyed by TJ001,TJ002,TJ003; the module's own keys below must agree with it.
        form->Brokers->ServerData->SetText("M11_TABLE=PURTI\r\nM11_KEY=TI001,TI002\r\n"
                                           "D11_TABLE=PURTJ\r\nD11_KEY=TJ001,TJ002,TJ003\r\n");
        dm->MainTable = "PURTI";
        dm->SetKeyFields("TI001,TI002");
        dm->SetBodyKeyFields("TJ001,TJ002,TJ003");
        // TI013 is the field the void override writes and the confirm cases vary.
        form->SetConfirmField("TI013");
    }

    // The return 3501/20250415001 with these header values and lines (each line's
    // serial numbers under "serials", a count), opened in browse.
    void Open(const Values& head, const std::vector<Values>& lines) {
        // The header's field descriptions with the lines nested under qryBody and each line's
        // serial numbers nested under qryFoot, as the provider must deliver them.
        const kv::TFieldDescs fields =
            DescsOf(dm->cdsMain, {{"qryBody", dm->cdsBody1}, {"qryFoot", dm->cdsFoot}});
        // Defaults of a plain, unconfirmed, untransferred return; the caller's head values replace
        // these key by key.
        Values h = {{"TI001", "3501"}, {"TI002", "20250415001"}, {"TI004", "S001"},
                    {"TI005", "F01"},  {"TI006", "RMB"},         {"TI008", "S"},
                    {"TI009", "2"},    {"TI013", "N"},           {"TI014", "20250415"},
                    {"TI019", "1"},    {"TI025", "202504"},      {"TI036", "N"},
                    {"FLAG", 1}};
        for (const auto& [k, v] : head)
            h[k] = v;
        kv::TPacketRow doc = RowOf(fields, h);
        const auto body = static_cast<std::size_t>(kv::FindFieldDesc(fields, "qryBody"));
        const kv::TFieldDescs& lineFields = fields[body].Fields;
        // The serial rows sit inside each line's description, so their index is looked up in the
        // line fields, not the header fields.
        const auto foot = static_cast<std::size_t>(kv::FindFieldDesc(lineFields, "qryFoot"));
        int no = 0;
        for (const Values& given : lines) {
            // Line numbers come from the position: the first line is "0001", the second "0002",
            // and so on; a formal-item line (TJC01 "2") with item RM-1001, quantity 1, warehouse
            // W01, no lot and location A-01 unless given.
            Values l = {{"TJ001", "3501"},
                        {"TJ002", "20250415001"},
                        {"TJ003", kv::Format("%.4d", {++no})},
                        {"TJC01", "2"},
                        {"TJ004", "RM-1001"},
                        {"TJ007", "PCS"},
                        {"TJ009", 1.0},
                        {"TJ011", "W01"},
                        {"TJ012", NoLot},
                        {"TJ046", "A-01"},
                        {"FLAG", 1}};
            // "serials" is a count, not a field, so it is kept out of the line row.
            for (const auto& [k, v] : given)
                if (k != "serials")
                    l[k] = v;
            kv::TPacketRow line = RowOf(lineFields, l);
            auto serials = given.find("serials");
            // A missing "serials" means no serial rows; for example 2 gives rows MB004 "SN0" and
            // "SN1".
            const int count = serials == given.end() ? 0 : kv::VarToInt(serials->second);
            for (int i = 0; i < count; ++i)
                line.Detail(foot).push_back(
                    RowOf(lineFields[foot].Fields,
                          {{"MB001", "RM-1001"}, {"MB004", kv::Format("SN%d", {i})}, {"FLAG", 1}}));
            doc.Detail(body).push_back(line);
        }
        // Open is called again inside the case loops; any pending line or header edit is cancelled
        // and the header closed first, so the new provider below is the one the module opens.
        if (dm->cdsMain->Active()) {
            form->SetEditState(esBrowse);
            dm->cdsBody1->Cancel();
            dm->cdsMain->Cancel();
            dm->cdsMain->Close();
        }
        provider =
            std::make_unique<kvtest::TMemoryProvider>("pvdMain", fields, kv::TPacketRows{doc});
        dm->cdsMain->SetProvider(provider.get());
        dm->cdsSaveCondition->SetProvider(&plans);
        // On failure ASSERT_TRUE returns from Open early, leaving the form unshown.
        ASSERT_TRUE(dm->OpenData());
        // Full rights, so no command in these tests is refused for want of a right.
        form->SetRights("Y,N,YYYYYYYYYYYY,YYYYYYYYYYYY,YYYYYYYYYYYY", "", "");
        form->IsKeepOnAdd = false;
        form->SetEditState(esBrowse);
        // Runs the form's per-document refresh for the record just opened, as a scroll would.
        form->AfterScroll(dm->cdsMain);
        dm->cdsFoot->Open();
        form->Show();
    }

    // What SimpleSql answers for a statement: rows when a text of `sqlRows` is in it.
    Variant SqlAnswer(const AnsiString& sql) const {
        // Set by the failing-reset case: any UPDATE throws the same text the test later finds in
        // the alert log.
        if (failUpdate && sql.find("UPDATE") != AnsiString::npos)
            throw kv::EOleError("MOCTK is locked");
        // A statement containing any configured fragment answers one row of "Y"; otherwise it
        // answers no rows. For example, with ConfirmedReceipt listed, a statement containing
        // "TC009 = 'Y'" finds a row.
        for (const std::string& part : sqlRows)
            if (sql.find(part) != AnsiString::npos)
                return VarArrayOf({VarArrayOf({"Y"})});
        return Variant();
    }

    kv::TField* H(const char* name) const { return dm->cdsMain->FieldByName(name); }
    kv::TField* L(const char* name) const { return dm->cdsBody1->FieldByName(name); }
    void Sys(const char* name, const char* value) { form->Brokers->SetSysParam(name, value); }
    // "kind/code" of every message asked of the host so far.
    std::vector<std::string> Messages() const {
        // Each GetMessage call gives "kind/code", for example "E/100099"; the count of entries is
        // what the record-check cases compare.
        std::vector<std::string> out;
        for (const kvtest::HostCall& c : host.CallsTo("GetMessage"))
            out.push_back(kv::VarToStr(c.args.at(0)) + "/" + kv::VarToStr(c.args.at(1)));
        return out;
    }
    // The statements SimpleSql ran so far.
    std::vector<std::string> Statements() const {
        std::vector<std::string> out;
        for (const Variant& p : sqls)
            out.push_back(kv::VarToStr(p[0]));
        return out;
    }
    // The SimpleSql calls on the outsourced tables MOCTC and MOCTK, in order.
    std::vector<Variant> OutsourcedCalls() const {
        // The outsourced tables are recognised by the "$$MOCT" prefix in the statement, which
        // covers both MOCTC and MOCTK.
        std::vector<Variant> out;
        for (const Variant& p : sqls)
            if (kv::VarToStr(p[0]).find("$$MOCT") != std::string::npos)
                out.push_back(p);
        return out;
    }
    // Whether the outsourced line's reset ran.
    bool ResetRan() const {
        // An UPDATE among the outsourced statements counts as the reset; since statements are
        // recorded before they are answered, a reset that throws still counts.
        for (const Variant& p : OutsourcedCalls())
            if (kv::VarToStr(p[0]).starts_with("UPDATE"))
                return true;
        return false;
    }
    // The record check of the current line as its post runs it: true when it passes,
    // false when it refuses silently or answers false.
    bool CheckLine() {
        // Silent refusals end in EAbort and are folded into false, so a case cannot tell a silent
        // refusal from a plain false answer.
        try {
            return form->ValidateRequired(dm->cdsBody1);
        } catch (const kv::EAbort&) {
            return false;
        }
    }
    // Edits line `no` (from 1) of a document in modify.
    void EditLine(int no) {
        // RecNo counts from 1.
        dm->cdsBody1->SetRecNo(no);
        dm->cdsBody1->Edit();
    }

    // Queues an OK for each message box, in order; each box's text holds its code.
    void AnswerOk(std::initializer_list<const char*> texts) {
        for (const char* t : texts)
            dialogs.Answer(kv::mrOk, t);
    }
    // Writes fields as the program does, without their rules.
    static void Write(kv::TDataSet* DataSet, const Values& values) {
        // Goes around the fields' rules, so a test can put a line into a state the rules would
        // refuse, such as an empty unit.
        for (const auto& [name, value] : values)
            vorx::SetFieldValueNoValidate(DataSet->FieldByName(name), kv::VarToStr(value), false);
    }
    // The provider's log grows only when changes are applied, so an unchanged size means nothing
    // was saved.
    bool SavedSince(std::size_t logSize) const { return provider->Log().size() > logSize; }

    kvtest::DialogScript dialogs;
    kvtest::ScriptedHost host;
    // Creating the host manager's ProgID yields the scripted host's manager, so every host lookup
    // and message goes through host.
    kv::ComFactoryRegistration standAloneFactory{
        vorx::HostManagerProgID, [this] { return kv::VarToDispatch(host.Manager()); }};
    // The application server refuses the stand-alone start's connection: the form
    // is configured, and its data comes from the memory provider.
    std::shared_ptr<FakeServer> server = FakeServer::Create();
    kv::ComFactoryRegistration serverFactory{vorx::AppServerProgID, [this] { return server; }};
    // Creating the transaction manager by this ProgID yields a fresh TxnManagerDoingAll.
    kv::ComFactoryRegistration txnFactory{"DidaveC.Class1",
                                          [] { return std::make_shared<TxnManagerDoingAll>(); }};
    // The saved-condition table the module's cdsSaveCondition opens; it starts empty.
    kvtest::TMemoryProvider plans{
        "pvdConSave",
        {Desc("NCONDITION", kv::ftString, 20, true), Desc("CREATOR", kv::ftString, 10, true),
         Desc("PROGRAMME", kv::ftString, 10, true), Desc("VCONDITION", kv::ftMemo),
         Desc("ActivePage", kv::ftInteger)}};
    std::unique_ptr<kvtest::TMemoryProvider> provider;
    std::vector<Variant> sqls;
    // The statement fragments that find rows in SqlAnswer; each delete and void case replaces it.
    std::vector<std::string> sqlRows;
    bool failUpdate = false;
    kv::Owned<TfrmVorx52Voiding> form;
    TdmVorx52* dm = nullptr;
};

// ---- The record check of a line ----

struct RecordCase {
    const char* name;
    Values head;
    Values line;
    bool passes;
    std::vector<const char*> messages;
};

TEST_F(FormCheckTest, TheRecordCheckRunsItsStepsInOrder) {
    // Warehouse W01 is known for the keys W01 and F01; any other key, such as W09, gets no answer
    // and the warehouse check refuses it with E100099.
    host.OnCheckValue("CMSMC", "03", VarArrayOf({"W01", "F01"}), VarArrayOf({"W01"}));
    const Values stock = {{"TJ004C1", "Y"}};
    // Each case is one line; "passes" is the check's answer and "messages" lists the boxes it
    // shows, in order. The shelf-life case shows two boxes: the missing expiry date refuses, and
    // the check then goes on to the order reference and reports that too.
    const std::vector<RecordCase> cases = {
        {"a complete formal line", {}, stock, true, {}},
        {"warehouse of another factory",
         {},
         {{"TJ004C1", "Y"}, {"TJ011", "W09"}},
         false,
         {"E100099"}},
        {"an engineering line skips the warehouse",
         {},
         {{"TJC01", "1"}, {"TJ004C1", "Y"}, {"TJ011", "W09"}},
         true,
         {}},
        {"shelf life without its expiry date: refused, the check goes on",
         {{"TI001E", "Y"}},
         {{"TJ004C5", "Y"}, {"TJ038", "20250101"}, {"TJ043", "20250301"}},
         false,
         {"E200091", "E000003"}},
        {"no shelf life, no dates", {}, {{"TJ004C5", "N"}}, true, {}},
        {"multi-party return without its receipt",
         {{"TI001C2", "29"}, {"TI035", "FL01"}},
         {{"TJ013", "3401"}, {"TJ014", "20250401001"}},
         false,
         {"E100765"}},
        {"multi-party return with its receipt",
         {{"TI001C2", "29"}, {"TI035", "FL01"}},
         {{"TJ013", "3401"}, {"TJ014", "20250401001"}, {"TJ015", "0001"}},
         true,
         {}},
        {"order reference required, its line missing",
         {{"TI001E", "Y"}},
         {{"TJ016", "3301"}, {"TJ017", "20250301001"}},
         false,
         {"E000003"}},
        {"a stock item without unit", {}, {{"TJ004C1", "Y"}, {"TJ007", ""}}, false, {"E000003"}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own document, so no state carries from one case to the next.
        Open(c.head, {c.line});
        ASSERT_TRUE(form->Modify());
        EditLine(1);
        // Clears the host's calls so Messages counts only the boxes of this check.
        host.ClearCalls();
        for (const char* m : c.messages)
            dialogs.Answer(kv::mrOk, m);
        EXPECT_EQ(CheckLine(), c.passes);
        EXPECT_EQ(Messages().size(), c.messages.size());
        // Whatever the answer, the line stays in edit: the check itself never posts or cancels it.
        EXPECT_EQ(dm->cdsBody1->State(), kv::dsEdit);
    }
}

TEST_F(FormCheckTest, TheRecordCheckNamesAndSelectsTheFieldItStopsAt) {
    struct Stop {
        Values head;
        Values line;
        const char* message;
        const char* field;
        bool selected;
    };
    // A selected stop puts the grid's cursor on the field; an unselected one (TJ018, the order
    // line) is named in the message text through its display label instead.
    const std::vector<Stop> stops = {
        {{{"TI001E", "Y"}},
         {{"TJ016", "3301"}, {"TJ017", "20250301001"}},
         "E000003",
         "TJ018",
         false},
        {{}, {{"TJ004C5", "Y"}, {"TJ038", "20250101"}}, "E200091", "TJ042", true},
        {{}, {{"TJ004C1", "Y"}, {"TJ007", ""}}, "E000003", "TJ007", true},
    };
    // With no key the answer W01 holds for every lookup, so the warehouse step passes and each
    // case reaches its own stop.
    host.OnCheckValue("CMSMC", "03", Variant(), VarArrayOf({"W01"}));
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.field);
        Open(stop.head, {stop.line});
        ASSERT_TRUE(form->Modify());
        EditLine(1);
        AnswerOk({stop.message});
        EXPECT_FALSE(CheckLine());
        if (stop.selected) {
            EXPECT_EQ(form->gdBody1->SelectedField(), L(stop.field));
        } else {
            EXPECT_THAT(dialogs.Transcript().back().Text,
                        ::testing::HasSubstr(L(stop.field)->DisplayLabel()));
        }
    }
}

TEST_F(FormCheckTest, APostTheRecordCheckRefusesKeepsTheLineInEdit) {
    // Warehouse W09 is unknown, so every post of this line meets E100099.
    Open({}, {{{"TJ004C1", "Y"}, {"TJ011", "W09"}}});
    ASSERT_TRUE(form->Modify());
    EditLine(1);
    Write(dm->cdsBody1, {{"TJ005", "changed"}});
    AnswerOk({"E100099"});
    // The refusal aborts the post silently; the line keeps its edit state and the typed value
    // instead of being cancelled.
    EXPECT_THROW(dm->cdsBody1->Post(), kv::EAbort);
    EXPECT_EQ(dm->cdsBody1->State(), kv::dsEdit);
    EXPECT_EQ(L("TJ005")->AsString(), "changed");

    // The invoice dialog posts its lines with the line check off.
    form->LineCheckOn = false;
    dm->cdsBody1->Post();
    EXPECT_EQ(dm->cdsBody1->State(), kv::dsBrowse);
}

// ---- The walk over the lines before a save ----

TEST_F(FormCheckTest, TheSaveWalkStopsOnTheFirstFailingLineUntilEveryLinePasses) {
    // These settings are on so that each step of the save walk has a line that can fail it.
    Sys("SYS095", "Y");
    Sys("SYS093", "Y");
    Sys("SYS096", "Y");
    Open({}, {{},
              {{"TJC01", "1"}, {"TJ004", "ENG-1"}},
              {{"MB022C", "Y"}},
              {{"TJ012", "L1"}, {"TJ046", NoLocation}},
              {{"TJ012", "L1"}, {"TJ016", "3301"}, {"TJ017", "20250301001"}, {"TJ018", "0001"}},
              {{"MB022C", "W"}}});
    host.OnCheckValue("C", "17", VarArrayOf({"3501"}), VarArrayOf({"N"}));
    ASSERT_TRUE(form->Modify());
    const std::size_t before = provider->Log().size();
    // One refused save: it answers false, the cursor rests on the failing line, the form stays in
    // modify and nothing reaches the provider.
    auto refusedAt = [&](const char* code, int line) {
        SCOPED_TRACE(code);
        AnswerOk({code});
        EXPECT_FALSE(form->Save());
        EXPECT_EQ(dm->cdsBody1->RecNo(), line);
        EXPECT_EQ(form->EditState, esModify);
        EXPECT_FALSE(SavedSince(before));
    };
    refusedAt("E200954", 2);
    host.OnCheckValue("C", "17", VarArrayOf({"3501"}), VarArrayOf({"Y"}));
    refusedAt("E100161", 3);
    EditLine(3);
    Write(dm->cdsBody1, {{"TJ012", "L3"}});
    refusedAt("E200420", 4);
    Sys("SYS096", "N");
    refusedAt("E100061", 5);
    host.OnCheckValue("PURTD", "03", Variant(), VarArrayOf({"3301"}));

    // The lot that only warns asks once the walk is complete; Cancel keeps the document.
    dialogs.Answer(kv::mrCancel, "W200240");
    EXPECT_THROW(form->Save(), kv::EAbort);
    EXPECT_FALSE(SavedSince(before));
    dialogs.Answer(kv::mrOk, "W200240");
    EXPECT_TRUE(form->Save());
    EXPECT_TRUE(SavedSince(before));
}

TEST_F(FormCheckTest, OrderReferencesAreCheckedUnderTheHeadersFlow) {
    const Values order = {{"TJ016", "3301"}, {"TJ017", "20250301001"}, {"TJ018", "0001"}};
    // The same order reference is looked up once without a flow and once with " FL01 " in TI035; a
    // non-empty flow switches the PURTD lookup from kind "03" to "09".
    for (const char* flow : {"", " FL01 "}) {
        SCOPED_TRACE(flow);
        Open({{"TI035", flow}}, {order});
        ASSERT_TRUE(form->Modify());
        host.ClearCalls();
        AnswerOk({"E100061"});
        EXPECT_FALSE(form->Save());
        const kvtest::HostCall& lookup = host.LastCall("CheckValue");
        EXPECT_EQ(kv::VarToStr(lookup.args.at(0)), "PURTD");
        EXPECT_EQ(kv::VarToStr(lookup.args.at(1)), *flow ? "09" : "03");
        // Items 3 and 5 of the lookup's key are "S001", the header's TI004, and "2"; both stay the
        // same whatever the flow.
        EXPECT_EQ(kv::VarToStr(lookup.args.at(3)[3]), "S001");
        EXPECT_EQ(kv::VarToStr(lookup.args.at(3)[5]), "2");
    }
}

// ---- Deleting and voiding an outsourced return ----

const Values Outsourced = {{"TI037", "5901"}, {"TI038", "20250401001"}};
// Fragments of the receipt query: a statement containing one of them finds a row, so a case
// listing ConfirmedReceipt has a confirmed receipt, while AnyReceipt makes any receipt, open or
// confirmed, exist.
constexpr const char* ConfirmedReceipt = "TC009 = 'Y'";
constexpr const char* AnyReceipt = "TC009 IN ('Y', 'N')";

struct DeleteCase {
    const char* name;
    Values head;
    // Rows are found only for statements containing one of these fragments; none listed means no
    // receipt at all.
    std::vector<std::string> receipts; // the SimpleSql conditions that find rows
    std::vector<std::pair<kv::TModalResult, const char*>> dialogs;
    bool refusedByServer;
    bool failReset;
    bool deleted;
    bool reset;
};

TEST_F(FormCheckTest, DeletingAnOutsourcedReturnResetsItsLineOnlyAfterTheDelete) {
    // Traced: a confirmed receipt refuses with E200467 before the question; no receipt deletes and
    // resets; an open receipt deletes without reset; Cancel keeps everything; a server refusal
    // shows "refused" then E000007 and resets nothing; a failing reset shows E000032 with the lock
    // text while the document stays deleted.
    const std::vector<DeleteCase> cases = {
        {"not outsourced", {}, {}, {{kv::mrOk, "C000001"}}, false, false, true, false},
        {"its receipt confirmed",
         Outsourced,
         {ConfirmedReceipt},
         {{kv::mrOk, "E200467"}},
         false,
         false,
         false,
         false},
        {"no receipt", Outsourced, {}, {{kv::mrOk, "C000001"}}, false, false, true, true},
        {"an open receipt",
         Outsourced,
         {AnyReceipt},
         {{kv::mrOk, "C000001"}},
         false,
         false,
         true,
         false},
        {"the question cancelled",
         Outsourced,
         {},
         {{kv::mrCancel, "C000001"}},
         false,
         false,
         false,
         false},
        {"the server refuses",
         Outsourced,
         {},
         {{kv::mrOk, "C000001"}, {kv::mrOk, "refused"}, {kv::mrOk, "E000007"}},
         true,
         false,
         false,
         false},
        {"the reset fails",
         Outsourced,
         {},
         {{kv::mrOk, "C000001"}, {kv::mrOk, "E000032 MOCTK is locked"}},
         false,
         true,
         true,
         true},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.head, {{}});
        // Opening also runs statements; clearing after Open keeps only the delete's own.
        sqls.clear();
        sqlRows = c.receipts;
        failUpdate = c.failReset;
        // Every row the delete applies is refused by the provider, with the text "refused".
        if (c.refusedByServer)
            provider->FailRow([](const kv::TResolveRow&) { return true; }, "refused");
        for (const auto& [result, text] : c.dialogs)
            dialogs.Answer(result, text);
        bool deleted = false;
        try {
            // A refusal ends in EAbort, so deleted stays false for it.
            deleted = form->Delete(false);
        } catch (const kv::EAbort&) {
        }
        EXPECT_EQ(deleted, c.deleted);
        // The provider holds the one document; it is gone exactly when the delete went through.
        EXPECT_EQ(provider->Rows().empty(), c.deleted);
        EXPECT_EQ(ResetRan(), c.reset);
        // A return without TI037 and TI038 runs no statement on the outsourced tables.
        EXPECT_EQ(OutsourcedCalls().empty(), c.head.empty()) << "only an outsourced return asks";
    }
    // The reset's failure is written to the program's alert log as well as shown.
    EXPECT_THAT(AlertLog("VORX52"), ::testing::HasSubstr("MOCTK is locked"));
}

TEST_F(FormCheckTest, TheOutsourcedStatementsTakeTheReturnsValuesAsBoundValues) {
    // The document number holds a quote and SQL text; it must reach the server only as a bound
    // value.
    Open({{"TI037", "5901"}, {"TI038", "O'1 OR 1=1"}}, {{}});
    AnswerOk({"C000001"});
    ASSERT_TRUE(form->Delete(true));
    const std::vector<Variant> calls = OutsourcedCalls();
    // Three statements run: the receipt queries first, the MOCTK reset last.
    ASSERT_EQ(calls.size(), 3u);
    for (const Variant& call : calls) {
        const std::string sql = kv::VarToStr(call[0]);
        SCOPED_TRACE(sql);
        EXPECT_EQ(sql.find("O'1"), std::string::npos);
        // Every call names the company database DEMO and carries TI037 and TI038 as its two bound
        // values.
        EXPECT_EQ(kv::VarToStr(call[2]), "DEMO");
        EXPECT_EQ(kv::VarToStr(call[4][0]), "5901");
        EXPECT_EQ(kv::VarToStr(call[4][1]), "O'1 OR 1=1");
    }
    // The second item names the column each statement is about: TC009 for the first receipt query,
    // TK034 for the reset.
    EXPECT_EQ(kv::VarToStr(calls[0][1]), "TC009");
    EXPECT_EQ(kv::VarToStr(calls[2][0]),
              "UPDATE $$MOCTK SET TK034 = 'N' WHERE TK001 = ?1 AND TK002 = ?2");
    EXPECT_EQ(kv::VarToStr(calls[2][1]), "TK034");
}

TEST_F(FormCheckTest, VoidingAnOutsourcedReturnResetsItsLineOnlyWhenTheVoidShows) {
    struct VoidCase {
        const char* name;
        const char* confirm;
        std::vector<std::string> receipts;
        bool goesThrough;
        bool commandRuns;
        bool reset;
    };
    // Traced: only a void that shows in the confirm field resets the line; a confirmed receipt
    // refuses with E200467 before any command runs; an open receipt lets the void run without a
    // reset; unvoiding a "V" return runs the command but never resets.
    const std::vector<VoidCase> cases = {
        {"voided", "N", {}, true, true, true},
        {"the void does not go through", "N", {}, false, true, false},
        {"its receipt confirmed", "N", {ConfirmedReceipt}, true, false, false},
        {"an open receipt", "N", {AnyReceipt}, true, true, false},
        {"unvoiding", "V", {}, true, true, false},
    };
    for (const VoidCase& c : cases) {
        SCOPED_TRACE(c.name);
        Values head = Outsourced;
        head["TI013"] = c.confirm;
        Open(head, {{}});
        sqls.clear();
        sqlRows = c.receipts;
        form->Actions.clear();
        form->VoidGoesThrough = c.goesThrough;
        if (!c.commandRuns)
            AnswerOk({"E200467"});
        // The menu item is enabled first so that Click reaches its handler whatever the document's
        // state left it at.
        form->miInvalid->SetEnabled(true);
        try {
            form->miInvalid->Click();
        } catch (const kv::EAbort&) {
        }
        // An empty Actions means the refusal came before the framework's command.
        EXPECT_EQ(form->Actions.empty(), !c.commandRuns);
        EXPECT_EQ(ResetRan(), c.reset);
    }
}

// ---- Confirming and unconfirming ----

TEST_F(FormCheckTest, OnlyAReturnNotTransferredMayBeUnconfirmed) {
    // Only "N" counts as not transferred: "U", "Y", lower-case "u" and an empty value are all
    // refused with E100402.
    for (const char* transfer : {"U", "Y", "u", "", "N"}) {
        SCOPED_TRACE(transfer);
        Open({{"TI013", "Y"}, {"TI036", transfer}}, {{}});
        const bool open = std::string_view(transfer) == "N";
        form->Actions.clear();
        if (!open)
            AnswerOk({"E100402"});
        form->miUnConfirm->SetEnabled(true);
        if (open)
            form->miUnConfirm->Click();
        else
            EXPECT_THROW(form->miUnConfirm->Click(), kv::EAbort);
        // A refused unconfirm never reaches ChangeDocState, so no action is recorded.
        EXPECT_EQ(form->Actions, open ? std::vector<int>{saUnconfirm} : std::vector<int>{});

        if (!open)
            AnswerOk({"E100402"});
        // CanChangeState itself applies the same rule and shows the same message.
        EXPECT_EQ(form->CanChangeState(saUnconfirm), open);
    }
}

TEST_F(FormCheckTest, AConfirmNeedsTheLotsOfFormalLinesWhateverTheLotSetting) {
    Sys("SYS095", "N");
    Open({}, {{{"MB022C", "W"}},
              {{"TJC01", "1"}, {"MB022C", "Y"}},
              {{"TJ012", "L1"}, {"MB022C", "Y"}},
              {{"MB022C", "N"}}});
    // Cancel on the warning aborts; OK then lets the confirm go on.
    dialogs.Answer(kv::mrCancel, "W200240");
    EXPECT_THROW(form->CanChangeState(saConfirm), kv::EAbort);
    dialogs.Answer(kv::mrOk, "W200240");
    EXPECT_TRUE(form->CanChangeState(saConfirm));

    Open({}, {{{"MB022C", "W"}}, {{"MB022C", "T"}}, {{"MB022C", "Y"}}});
    AnswerOk({"E100161"});
    EXPECT_FALSE(form->CanChangeState(saConfirm));
    EXPECT_EQ(dm->cdsBody1->RecNo(), 2);

    // The framework's confirm command asks the form first.
    form->Actions.clear();
    AnswerOk({"E100161"});
    form->miConfirm->SetEnabled(true);
    form->miConfirm->Click();
    // The action is recorded even though the form's check then refuses it, since the override
    // records before the inherited command asks the form.
    EXPECT_EQ(form->Actions, std::vector<int>{saConfirm});
}

// ---- The line grid ----

TEST_F(FormCheckTest, CtrlDeleteRefusesALineWithSerialNumbers) {
    Open({}, {{{"serials", 2}}, {}});
    auto ctrlDelete = [&] {
        Word key = kv::VK_DELETE;
        form->gdBody1->OnKeyDown(form->gdBody1, key, {kv::ssCtrl});
        // The key is always consumed, whether the line is refused, deleted or nothing is asked.
        EXPECT_EQ(key, 0);
    };
    // In browse Ctrl+Delete does nothing and shows no box.
    ctrlDelete(); // browsing: nothing asked, nothing deleted
    EXPECT_EQ(dm->cdsBody1->RecordCount(), 2);

    ASSERT_TRUE(form->Modify());
    dm->cdsBody1->SetRecNo(1);
    ASSERT_FALSE(dm->cdsFoot->IsEmpty());
    AnswerOk({"E201075"});
    EXPECT_THROW(ctrlDelete(), kv::EAbort);
    EXPECT_EQ(dm->cdsBody1->RecordCount(), 2);

    dm->cdsBody1->SetRecNo(2);
    // A line without serials asks C000005 and, on OK, is deleted.
    AnswerOk({"C000005"});
    ctrlDelete();
    EXPECT_EQ(dm->cdsBody1->RecordCount(), 1);
}

TEST_F(FormCheckTest, TypingIntoTheStockColumnsIsSwallowedAndTypingAnAmountIsMarked) {
    Open({}, {{}});
    ASSERT_TRUE(form->Modify());
    struct Column {
        const char* field;
        bool swallowed;
        bool amountTyped;
    };
    // TJ009 takes typing as usual, TJ022 and TJ049 swallow every key, and only TJ010 marks
    // AmountTyped.
    for (const Column& c : {Column{"TJ009", false, false}, Column{"TJ022", true, false},
                            Column{"TJ049", true, false}, Column{"TJ010", false, true}}) {
        SCOPED_TRACE(c.field);
        // A hidden column cannot be selected, so each one is shown first.
        L(c.field)->SetVisible(true);
        form->gdBody1->SetSelectedField(L(c.field));
        ASSERT_EQ(form->gdBody1->SelectedField(), L(c.field));
        // Reset each time, so only this key press can set the flag.
        form->AmountTyped = false;
        char key = '5';
        form->gdBody1->OnKeyPress(form->gdBody1, key);
        EXPECT_EQ(key == 0, c.swallowed);
        EXPECT_EQ(form->AmountTyped, c.amountTyped);
    }
}

TEST_F(FormCheckTest, LeavingTheGridForTheHeaderPostsTheLineAndShowsOnlyRealFailures) {
    Sys("SYS180", "Y");
    host.OnCheckValue("CMSMC", "03", Variant(), VarArrayOf({"W01"}));
    Open({}, {{}});
    ASSERT_TRUE(form->Modify());
    // Modify leaves the focus in the line grid, which is what makes the next SetFocus an exit from
    // it.
    ASSERT_EQ(form->ActiveControl(), form->gdBody1);
    EditLine(1);
    Write(dm->cdsBody1, {{"TJ004C1", "Y"}, {"TJ007", ""}});
    AnswerOk({"E000003"});
    // Leaving the grid posts the line; the record check's refusal already said why, so no further
    // box is shown and the line stays in edit.
    form->edTI014->SetFocus(); // the refusal said why: nothing more
    EXPECT_EQ(dm->cdsBody1->State(), kv::dsEdit);

    Write(dm->cdsBody1, {{"TJ007", "PCS"}});
    // A required UDF01 left empty makes the post fail for a reason the record check does not show,
    // so E000032 reports it.
    L("UDF01")->Clear();
    L("UDF01")->SetRequired(true);
    dialogs.Answer(kv::mrOk, "E000032");
    // Focus must return to the grid first so that leaving it runs the exit again.
    form->gdBody1->SetFocus();
    form->edTI014->SetFocus(); // any other failure of the post is shown
    EXPECT_EQ(dm->cdsBody1->State(), kv::dsEdit);

    L("UDF01")->SetRequired(false);
    // Both edits are opened first; the successful exit must close them again.
    form->edTI004->SetEnabled(true);
    form->edTI046->SetEnabled(true);
    form->gdBody1->SetFocus();
    form->edTI014->SetFocus();
    EXPECT_EQ(dm->cdsBody1->State(), kv::dsBrowse);
    EXPECT_FALSE(form->edTI004->Enabled()) << "the document has lines";
    EXPECT_FALSE(form->edTI046->Enabled());
}

TEST_F(FormCheckTest, ModifyOnAReturnWithoutLinesLeavesTheSupplierAndProjectOpen) {
    Sys("SYS180", "Y");
    Open({}, {});
    ASSERT_TRUE(form->Modify());
    // A return without lines starts its first line in insert; that unposted line does not count as
    // a line, so both edits stay open.
    ASSERT_EQ(dm->cdsBody1->State(), kv::dsInsert); // the grid starts the first line
    EXPECT_TRUE(form->edTI004->Enabled());
    EXPECT_TRUE(form->edTI046->Enabled());
}

TEST_F(FormCheckTest, TheProjectEditIsClosedWhileALineIsInserted) {
    Sys("SYS180", "Y");
    Open({}, {});
    ASSERT_TRUE(form->Modify());
    ASSERT_EQ(dm->cdsBody1->State(), kv::dsInsert); // the grid starts the first line
    // Entering a column while a line is being inserted closes the project edit; cancelling the
    // insert opens it again, and SYS180 off keeps it closed.
    form->gdBody1->OnColEnter(form->gdBody1);
    EXPECT_FALSE(form->edTI046->Enabled());
    dm->cdsBody1->Cancel();
    form->gdBody1->OnColEnter(form->gdBody1);
    EXPECT_TRUE(form->edTI046->Enabled());
    Sys("SYS180", "N");
    form->gdBody1->OnColEnter(form->gdBody1);
    EXPECT_FALSE(form->edTI046->Enabled());
}

// ---- The serial-number button ----

TEST_F(FormCheckTest, TheSerialButtonOpensNothingWithoutASerialFormAndSaysSo) {
    Sys("SYS179", "Y");
    struct Press {
        const char* name;
        Values line;
        std::vector<std::pair<kv::TModalResult, const char*>> dialogs;
    };
    // Every press line but the last two gets serial numbers and quantity 2; the line's own values
    // are kept, since map::insert does not overwrite existing keys.
    const Values serial = {{"MB454C", "Y"}, {"TJ009", 2.0}};
    auto with = [&](Values v) {
        v.insert(serial.begin(), serial.end());
        return v;
    };
    // Traced: with a lot, or after the lot checks pass, E000032 reports that no serial form opens;
    // a required lot ("Y" or "T") refuses with E100161; a warned lot asks W200240 and stops on
    // Cancel; no lot management, quantity 0 or no serials show nothing.
    const std::vector<Press> presses = {
        {"a lot", with({{"TJ012", "L1"}, {"MB022C", "Y"}}), {{kv::mrOk, "E000032"}}},
        {"no lot, lot required", with({{"MB022C", "Y"}}), {{kv::mrOk, "E100161"}}},
        {"no lot, lot required by type", with({{"MB022C", "T"}}), {{kv::mrOk, "E100161"}}},
        {"no lot, warned, OK",
         with({{"MB022C", "W"}}),
         {{kv::mrOk, "W200240"}, {kv::mrOk, "E000032"}}},
        {"no lot, warned, Cancel", with({{"MB022C", "W"}}), {{kv::mrCancel, "W200240"}}},
        {"no lot needed", with({{"MB022C", "N"}}), {{kv::mrOk, "E000032"}}},
        {"no lot management", with({{"MB022C", ""}}), {}},
        {"quantity 0", {{"MB454C", "Y"}, {"TJ009", 0.0}, {"TJ012", "L1"}}, {}},
        {"no serials", {{"MB454C", "N"}, {"TJ009", 2.0}, {"TJ012", "L1"}}, {}},
    };
    // One line per press, so press i is made on line i+1.
    std::vector<Values> lines;
    for (const Press& p : presses)
        lines.push_back(p.line);
    Open({}, lines);
    // No serial form exists, so every press that gets that far must say so instead of opening one.
    ASSERT_EQ(form->SerialForm, nullptr);
    for (std::size_t i = 0; i < presses.size(); ++i) {
        SCOPED_TRACE(presses[i].name);
        dm->cdsBody1->SetRecNo(static_cast<int>(i) + 1);
        const std::size_t shown = dialogs.Transcript().size();
        for (const auto& [result, text] : presses[i].dialogs)
            dialogs.Answer(result, text);
        try {
            form->gdBody1IButton->Click();
        } catch (const kv::EAbort&) {
        }
        // Each press shows exactly the boxes scripted for it, no more and no fewer.
        EXPECT_EQ(dialogs.Transcript().size() - shown, presses[i].dialogs.size());
    }
    Sys("SYS179", "N");
    dm->cdsBody1->SetRecNo(1);
    form->gdBody1IButton->Click();
    EXPECT_TRUE(dialogs.Done());
}

TEST_F(FormCheckTest, TheSerialButtonPostsThePendingLineFirst) {
    Open({}, {{}});
    ASSERT_TRUE(form->Modify());
    EditLine(1);
    Write(dm->cdsBody1, {{"TJ005", "changed"}});
    // The pending edit is posted before anything else happens, keeping the typed value.
    form->gdBody1IButton->Click();
    EXPECT_EQ(dm->cdsBody1->State(), kv::dsBrowse);
    EXPECT_EQ(L("TJ005")->AsString(), "changed");
}

} // namespace
