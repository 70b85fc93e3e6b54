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

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"

#include <gmock/gmock.h>

using namespace vorx;
using namespace vorxtest;
using kv::AnsiString;
using kv::VarArrayOf;
using kv::Variant;

namespace vorxtest {

// The purchase-return form whose void goes through when the test says so: the
// framework's void command writes "V" into the confirm field and saves; until the
// state commands exist, this form does the same for the void action.
class TfrmVorx52Voiding : public vorx::TfrmVorx52 {
    KV_CLASS(TfrmVorx52Voiding, vorx::TfrmVorx52)
public:
    explicit TfrmVorx52Voiding(kv::TComponent* AOwner) : TfrmVorx52(AOwner) {}
    bool VoidGoesThrough = false;
    std::vector<int> Actions;

    bool ChangeDocState(std::uint8_t Action, bool AskDate) override {
        Actions.push_back(Action);
        const bool result = TfrmVorx52::ChangeDocState(Action, AskDate);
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
constexpr const char* CheckCodes[] = {"000003", "000032", "100061", "100099", "100161",
                                      "100402", "100765", "200091", "200240", "200420",
                                      "200467", "200954", "201075", "000005", "000001"};

class FormCheckTest : public MachineFixture {
protected:
    void SetUp() override {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        "[StandAlone]\r\nUserID=DS\r\nCompanyID=DEMO\r\nDBName=DEMO\r\n");
        host.OnCheckValue("ADMMB", "06", Variant(),
                          VarArrayOf({"Returns", "", "", "", "", "", "", "N", "W"}));
        for (const char* code : CheckCodes)
            for (const char* kind : {"E", "W", "C"})
                host.SetMessage(kind, code, AnsiString(kind) + code + " %s");
        host.SetSysInfo("DEMO", {{"SYS003", "RMB"}, {"SYS026", "2"}});
        server->Answer("Connect", 1);
        host.OnCounter("SimpleSql", [this](const Variant& params, const Variant&) {
            sqls.push_back(params);
            return SqlAnswer(kv::VarToStr(params[0]));
        });
        form = kv::New<TfrmVorx52Voiding>();
        dm = form->ReturnModule();
        dm->AppServer = AsVariant(server);
        server->Answer("GetBaseLimitedRecs", VarArrayOf({Variant(), Variant()}));
        form->Brokers->ProgramID = "VORX52";
        form->Brokers->UserID = "DS";
        form->Brokers->DBName = "DEMO";
        form->DBName = "DEMO";
        form->Brokers->ServerData->SetText("M11_TABLE=PURTI\r\nM11_KEY=TI001,TI002\r\n"
                                           "D11_TABLE=PURTJ\r\nD11_KEY=TJ001,TJ002,TJ003\r\n");
        dm->MainTable = "PURTI";
        dm->SetKeyFields("TI001,TI002");
        dm->SetBodyKeyFields("TJ001,TJ002,TJ003");
        form->SetConfirmField("TI013");
    }

    // The return 3501/20250415001 with these header values and lines (each line's
    // serial numbers under "serials", a count), opened in browse.
    void Open(const Values& head, const std::vector<Values>& lines) {
        const kv::TFieldDescs fields =
            DescsOf(dm->cdsMain, {{"qryBody", dm->cdsBody1}, {"qryFoot", dm->cdsFoot}});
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
        const auto foot = static_cast<std::size_t>(kv::FindFieldDesc(lineFields, "qryFoot"));
        int no = 0;
        for (const Values& given : lines) {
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
            for (const auto& [k, v] : given)
                if (k != "serials")
                    l[k] = v;
            kv::TPacketRow line = RowOf(lineFields, l);
            auto serials = given.find("serials");
            const int count = serials == given.end() ? 0 : kv::VarToInt(serials->second);
            for (int i = 0; i < count; ++i)
                line.Detail(foot).push_back(
                    RowOf(lineFields[foot].Fields,
                          {{"MB001", "RM-1001"}, {"MB004", kv::Format("SN%d", {i})}, {"FLAG", 1}}));
            doc.Detail(body).push_back(line);
        }
        provider =
            std::make_unique<kvtest::TMemoryProvider>("pvdMain", fields, kv::TPacketRows{doc});
        dm->cdsMain->SetProvider(provider.get());
        dm->cdsSaveCondition->SetProvider(&plans);
        ASSERT_TRUE(dm->OpenData());
        form->SetRights("Y,N,YYYYYYYYYYYY,YYYYYYYYYYYY,YYYYYYYYYYYY", "", "");
        form->IsKeepOnAdd = false;
        form->SetEditState(esBrowse);
        form->AfterScroll(dm->cdsMain);
        dm->cdsFoot->Open();
        form->Show();
    }

    // What SimpleSql answers for a statement: rows when a text of `sqlRows` is in it.
    Variant SqlAnswer(const AnsiString& sql) const {
        if (failUpdate && sql.find("UPDATE") != AnsiString::npos)
            throw kv::EOleError("MOCTK is locked");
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
    // The record check of the current line as its post runs it: true when it passes,
    // false when it refuses silently or answers false.
    bool CheckLine() {
        try {
            return form->ValidateRequired(dm->cdsBody1);
        } catch (const kv::EAbort&) {
            return false;
        }
    }
    // Edits line `no` (from 1) of a document in modify.
    void EditLine(int no) {
        dm->cdsBody1->SetRecNo(no);
        dm->cdsBody1->Edit();
    }

    kvtest::DialogScript dialogs;
    kvtest::ScriptedHost host;
    kv::ComFactoryRegistration standAloneFactory{
        vorx::HostManagerProgID, [this] { return kv::VarToDispatch(host.Manager()); }};
    // The application server refuses the stand-alone start's connection: the form
    // is configured, and its data comes from the memory provider.
    std::shared_ptr<FakeServer> server = FakeServer::Create();
    kv::ComFactoryRegistration serverFactory{vorx::AppServerProgID, [this] { return server; }};
    kvtest::TMemoryProvider plans{
        "pvdConSave",
        {Desc("NCONDITION", kv::ftString, 20, true), Desc("CREATOR", kv::ftString, 10, true),
         Desc("PROGRAMME", kv::ftString, 10, true), Desc("VCONDITION", kv::ftMemo),
         Desc("ActivePage", kv::ftInteger)}};
    std::unique_ptr<kvtest::TMemoryProvider> provider;
    std::vector<Variant> sqls;
    std::vector<std::string> sqlRows;
    bool failUpdate = false;
    kv::Owned<TfrmVorx52Voiding> form;
    TdmVorx52* dm = nullptr;
};

TEST_F(FormCheckTest, Probe) {
    Open({}, {{{"serials", 2}}, {}});
    EXPECT_EQ(dm->cdsBody1->RecordCount(), 2);
    EXPECT_TRUE(dm->cdsFoot->Active());
    EXPECT_EQ(dm->cdsFoot->RecordCount(), 2);
    EXPECT_EQ(form->gdBody1->DataSource(), dm->dsBody1);
    ASSERT_TRUE(form->Modify());
    EXPECT_TRUE(form->LineCheckOn);
}

} // namespace
