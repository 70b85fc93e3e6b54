// The pick keys of the purchase-return form: F2, F3 and F4 on the lines and the
// header open the host's pick windows with their tables, windows and parameters, and
// the picked row fills the line. The real form with its data module runs on a
// memory provider and a scripted host that queues the pick answers.
#include "controls/FDBGrid.h"
#include "controls/KrvEdit.h"
#include "framework/AppServer.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "purchase_return/Vorx52CF.h"
#include "purchase_return/tests/Vorx52Fixture.h"
#include "testing/FakeServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kv::AnsiString;
using kv::VarArrayOf;
using kv::Variant;
using kv::Word;

// A pick answer of one row.
Variant PickRow(std::initializer_list<const char*> columns) {
    std::vector<Variant> values(columns.begin(), columns.end());
    return VarArrayOf({vorxtest::ArrayOf(values)});
}

// The item master's answer (check "03") of a formal item: name, model and size, the
// name-fixed flag MB066C (column 6), stock unit, default warehouse (column 8),
// purchase and pricing units; every other column empty.
Variant ItemMaster(const char* nameFixed, const char* warehouse) {
    std::vector<Variant> cols(76, Variant(""));
    cols[0] = "Hex nut";
    cols[1] = "M8";
    cols[2] = "N";
    cols[5] = nameFixed;
    cols[6] = "PCS";
    cols[7] = warehouse;
    cols[34] = "N";
    cols[58] = "N";
    cols[68] = "BOX";
    cols[69] = "KG";
    return vorxtest::ArrayOf(cols);
}

// Records every write of the unit TJ007 with whether the line rules were on.
class TUnitSpy : public kv::TComponent {
public:
    TUnitSpy(kv::TComponent* owner, const vorx::TVorx52FormFlags& flags)
        : TComponent(owner), flags_(flags) {}
    void Validate(kv::TField* Sender) { writes.push_back({Sender->AsString(), flags_.HandlersOn}); }
    // The writes made while the rules were on: the rewrites that recompute.
    int Rewrites() const {
        return static_cast<int>(
            std::count_if(writes.begin(), writes.end(), [](const auto& w) { return w.second; }));
    }
    std::vector<std::pair<AnsiString, bool>> writes;

private:
    const vorx::TVorx52FormFlags& flags_;
};

// The value of each "FIELD=value" check, '' when all hold, else the first that fails.
std::string Mismatch(kv::TDataSet* dataSet, std::initializer_list<const char*> checks) {
    for (const std::string check : checks) {
        const auto eq = check.find('=');
        const std::string name = check.substr(0, eq);
        const std::string value = dataSet->FieldByName(name)->AsString();
        if (value != check.substr(eq + 1))
            return name + " is '" + value + "'";
    }
    return {};
}

class PickKeys : public vorxtest::MachineFixture {
protected:
    void SetUp() override {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        "[StandAlone]\r\nUserID=DS\r\nCompanyID=DEMO\r\nDBName=DEMO\r\n");
        host.OnCheckValue("ADMMB", "06", Variant(),
                          VarArrayOf({"Returns", "", "", "", "", "", "", "N", "W"}));
        // The stand-alone start is refused by the server; the test serves the data.
        server->Answer("Connect", 1);
        form = kv::New<vorx::TfrmVorx52>();
        dm = form->ReturnModule();
        ASSERT_NE(dm, nullptr);
        dm->Broker = form->Brokers;
        dm->AppServer = vorxtest::AsVariant(server);
        server->Answer("GetBaseLimitedRecs", VarArrayOf({Variant(), Variant()}));
        form->Brokers->ProgramID = "VORX52";
        form->Brokers->UserID = "DS";
        form->Brokers->DBName = "DEMO";
        form->Brokers->ServerData->SetText("M11_TABLE=PURTI\r\nM11_KEY=TI001,TI002\r\n"
                                           "D11_TABLE=PURTJ\r\nD11_KEY=TJ001,TJ002,TJ003\r\n");
        dm->MainTable = "PURTI";
        dm->SetKeyFields("TI001,TI002");
        const kv::TFieldDescs fields =
            vorxtest::DescsOf(dm->cdsMain, {{"qryBody", dm->cdsBody1}, {"qryFoot", dm->cdsFoot}});
        kv::TPacketRow doc = vorxtest::RowOf(fields, {{"TI001", "3501"},
                                                      {"TI002", "20250415001"},
                                                      {"TI003", "20250420"},
                                                      {"TI004", "S001"},
                                                      {"TI005", "F01"},
                                                      {"TI006", "RMB"},
                                                      {"TI007", 1.0},
                                                      {"TI008", "S"},
                                                      {"TI009", "2"},
                                                      {"TI013", "N"},
                                                      {"TI014", "20250415"},
                                                      {"TI018", "A"},
                                                      {"TI027", 0.13},
                                                      {"TI046", "P-01"},
                                                      {"FLAG", 1}});
        const auto lines = static_cast<std::size_t>(kv::FindFieldDesc(fields, "qryBody"));
        doc.Detail(lines) = {vorxtest::RowOf(fields[lines].Fields, {{"TJ001", "3501"},
                                                                    {"TJ002", "20250415001"},
                                                                    {"TJ003", "0001"},
                                                                    {"TJC01", "2"},
                                                                    {"TJ004", "RM-1001"},
                                                                    {"TJ004C1", "RM-1001"},
                                                                    {"TJ007", "PCS"},
                                                                    {"TJ011", "W01"},
                                                                    {"TJ046", "L1"},
                                                                    {"TJ009", 10.0},
                                                                    {"FLAG", 1}})};
        provider =
            std::make_unique<kvtest::TMemoryProvider>("pvdMain", fields, kv::TPacketRows{doc});
        dm->cdsMain->SetProvider(provider.get());
        dm->cdsSaveCondition->SetProvider(&plans);
        ASSERT_TRUE(dm->OpenData());
        form->SetRights("Y,N,YYYYYYYYYYYY,YYYYYYYYYYYY,YYYYYYYYYYYY", "", "");
        form->SetEditState(vorx::esBrowse);
        form->AfterScroll(dm->cdsMain);
    }

    kv::TField* H(const char* name) const { return dm->cdsMain->FieldByName(name); }
    kv::TField* L(const char* name) const { return dm->cdsBody1->FieldByName(name); }
    AnsiString V(const char* name) const { return L(name)->AsString(); }
    void Settings(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        for (const auto& [name, value] : pairs)
            form->Brokers->SetSysParam(name, value);
    }

    // The document in modify state with its line in edit and the line rules armed.
    void StartEditing() {
        form->Show();
        ASSERT_TRUE(form->Modify());
        dm->cdsBody1->Edit();
        ASSERT_TRUE(form->HandlersOn);
    }
    // Values written without the fields' rules.
    void Put(kv::TField* field, const char* value) {
        vorx::SetFieldValueNoValidate(field, value, false);
    }
    // Without the data module's field rules, so that only what the key writes shows.
    static void DetachRules(kv::TDataSet* dataSet) {
        for (kv::TField* f : dataSet->Fields())
            f->OnValidate = nullptr;
    }

    // A function key on the grid cell of a line field; the key as the form left it.
    Word LineKey(Word key, const char* name) {
        kv::TField* field = L(name);
        field->SetVisible(true);
        form->gdBody1->SetSelectedField(field);
        EXPECT_EQ(form->gdBody1->SelectedField(), field) << name;
        return Press(key, form->gdBody1);
    }
    Word Press(Word key, kv::TObject* control) {
        Word k = key;
        if (key == kv::VK_F2)
            form->DoF2Key(k, control);
        else if (key == kv::VK_F3)
            form->DoF3Key(k, control);
        else
            form->DoF4Key(k, control);
        return k;
    }

    // The last pick window asked for: "TABLE WINDOW PARAMS", the parameters of an
    // array in brackets joined by "|".
    std::string LastPick() const {
        const Variant& args = host.LastCall("F2GetData").args.at(0);
        return std::string(kv::VarToStr(args[0]) + " " + kv::VarToStr(args[1]) + " ") +
               Shown(args[2]);
    }
    static std::string Shown(const Variant& v) {
        if (!kv::VarIsArray(v))
            return kv::VarToStr(v);
        std::string out = "[";
        for (int i = kv::VarArrayLowBound(v, 1); i <= kv::VarArrayHighBound(v, 1); ++i)
            out += (i > kv::VarArrayLowBound(v, 1) ? "|" : "") + std::string(kv::VarToStr(v[i]));
        return out + "]";
    }

    // An edit of another form (a dialog's) bound to a field of `source`.
    kv::TDBEdit* OutsideEdit(const char* name, kv::TDataSource* source, const char* field) {
        auto* edit = kv::NewComponent<kv::TDBEdit>(*outside);
        edit->SetName(name);
        edit->SetDataSource(source);
        edit->SetDataField(field);
        return edit;
    }

    // The unit's writes, watched from now on in place of its rule.
    TUnitSpy* WatchUnit() {
        auto* spy = new TUnitSpy(outside.get(), *form);
        L("TJ007")->OnValidate = {spy, &TUnitSpy::Validate};
        return spy;
    }
    // A formal-item line in edit whose item F2 picks ITEM2 (warehouse W02, price 12.5).
    void ScriptItemPick(const char* nameFixed = "N", bool warehouseKnown = true) {
        Settings({{"SYS093", "N"}});
        host.SetMessage("E", "000001", "E000001 %s").SetMessage("E", "201075", "E201075 %s");
        host.OnCheckValue("INVMB", "03", VarArrayOf({"ITEM2"}), ItemMaster(nameFixed, "W02"));
        if (warehouseKnown)
            host.OnCheckValue("CMSMC", "01", VarArrayOf({"W02"}), VarArrayOf({"Second store"}));
        host.OnCounter("PurUnitPrice", Variant(12.5));
        host.QueueF2Data(PickRow({"ITEM2"}));
        StartEditing();
    }
    std::string LastPriceCall() const { return Shown(host.LastCall("GETCOUNTER").args.at(1)); }

    kvtest::DialogScript dialogs;
    kvtest::ScriptedHost host;
    kv::Owned<kv::TComponent> outside = kv::New<kv::TComponent>(nullptr);
    kv::ComFactoryRegistration hostFactory{vorx::HostManagerProgID,
                                           [this] { return kv::VarToDispatch(host.Manager()); }};
    std::shared_ptr<vorxtest::FakeServer> server = vorxtest::FakeServer::Create();
    kv::ComFactoryRegistration serverFactory{vorx::AppServerProgID, [this] { return server; }};
    kvtest::TMemoryProvider plans{"pvdConSave",
                                  {vorxtest::Desc("NCONDITION", kv::ftString, 20, true),
                                   vorxtest::Desc("CREATOR", kv::ftString, 10, true),
                                   vorxtest::Desc("PROGRAMME", kv::ftString, 10, true),
                                   vorxtest::Desc("VCONDITION", kv::ftMemo),
                                   vorxtest::Desc("ActivePage", kv::ftInteger)}};
    std::unique_ptr<kvtest::TMemoryProvider> provider;
    kv::Owned<vorx::TfrmVorx52> form;
    vorx::TdmVorx52* dm = nullptr;
};

TEST_F(PickKeys, F2OnALineCellOpensTheFieldsWindowAndFillsWhatItPicked) {
    struct Case {
        const char* lineType;
        const char* field;
        const char* pick; // "TABLE WINDOW PARAMS"
        std::initializer_list<const char*> row;
        std::initializer_list<const char*> fills;
    };
    const Case cases[] = {
        {"1", "TJ004", "BOMMI 01 ", {"E-100"}, {"TJ004=E-100"}},
        {"2", "TJ007", "INVMD 01 RM-1001", {"BOX"}, {"TJ007=BOX"}},
        {"2", "TJ047", "INVMD 01 RM-1001", {"KG"}, {"TJ047=KG"}},
        {"2", "TJ011", "CMSMC 01 F01", {"W09", "Spare store"}, {"TJ011=W09"}},
        {"2", "TJ046", "CMSNI 01 W01", {"L9"}, {"TJ046=L9"}},
        {"2", "TJ012", "INVML 03 [RM-1001|W01|L1|F01]", {"LOT9"}, {"TJ012=LOT9"}},
        {"1",
         "TJ016",
         "PURTD 11 [S001|RMB|2|RM-1001|0.13|1|P-01]",
         {"3301", "20250401001", "0002"},
         {"TJ016=3301", "TJ017=20250401001", "TJ018=0002"}},
        {"2", "TJ016", "PURTD 11 [S001|RMB|2|RM-1001|0.13|2|P-01]", {"3301"}, {"TJ016=3301"}},
        {"2",
         "TJ013",
         "PURTH 15 [S001|RMB|S|2|A|20250415|2|P-01]",
         {"3401", "20250402001", "0003"},
         {"TJ013=3401", "TJ014=20250402001", "TJ015=0003"}},
        {"1", "TJ013", "PURTH 15 [S001|RMB|S|2|A|20250415|1|P-01]", {"3401"}, {"TJ013=3401"}},
        {"2", "TJ029", "INVLD 01 [RM-1001]", {"P-02"}, {"TJ029=P-02"}},
        // The window's second column is the piece count; the first is only shown.
        {"2", "TJ039", "INVMD 01 [RM-1001]", {"BOX", "12"}, {"TJ039=3", "TJ040=12"}},
    };
    Settings({{"SYS180", "Y"}});
    StartEditing();
    DetachRules(dm->cdsBody1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lineType) + " " + c.field);
        Put(L("TJC01"), c.lineType);
        for (const auto& [name, value] :
             {std::pair{"TJ004", "RM-1001"}, {"TJ011", "W01"}, {"TJ046", "L1"}, {"TJ039", "3"}})
            Put(L(name), value);
        host.QueueF2Data(PickRow(c.row));
        EXPECT_EQ(LineKey(kv::VK_F2, c.field), kv::VK_F2);
        EXPECT_EQ(LastPick(), c.pick);
        EXPECT_EQ(Mismatch(dm->cdsBody1, c.fills), "");
    }

    // Phrases and dates come from their own windows.
    host.SetPhrase(0, "Damaged in transit");
    host.SetInputDay("20250501");
    const int picks = host.CallCount("F2GetData");
    for (const char* field : {"TJ019", "TJ044", "TJ038", "TJ042", "TJ043"}) {
        L(field)->SetReadOnly(false);
        EXPECT_EQ(LineKey(kv::VK_F2, field), kv::VK_F2) << field;
    }
    EXPECT_EQ(Mismatch(dm->cdsBody1, {"TJ019=Damaged in transit", "TJ044=Damaged in transit",
                                      "TJ038=20250501", "TJ042=20250501", "TJ043=20250501"}),
              "");
    EXPECT_EQ(host.CallCount("F2GetData"), picks);
}

TEST_F(PickKeys, ReadOnlyFieldsAndFailedConditionsOpenNothing) {
    struct Case {
        const char* lineType;
        const char* field;
        bool readOnly;
    };
    const Case cases[] = {
        {"2", "TJ011", true},  {"2", "TJ007", true},  {"1", "TJ012", false},
        {"1", "TJ029", false}, {"2", "TJ009", false}, {"2", "TJ010", false},
    };
    StartEditing();
    DetachRules(dm->cdsBody1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lineType) + " " + c.field);
        Put(L("TJC01"), c.lineType);
        L(c.field)->SetReadOnly(c.readOnly);
        EXPECT_EQ(LineKey(kv::VK_F2, c.field), c.readOnly ? 0 : kv::VK_F2);
        L(c.field)->SetReadOnly(false);
    }
    EXPECT_EQ(host.CallCount("F2GetData"), 0);
    // F3 and F4 act on the item alone.
    EXPECT_EQ(LineKey(kv::VK_F3, "TJ011"), kv::VK_F3);
    EXPECT_EQ(LineKey(kv::VK_F4, "TJ009"), kv::VK_F4);
    EXPECT_EQ(host.CallCount("F2GetData"), 0);
}

TEST_F(PickKeys, TheReceiptWindowFollowsTheFlowAndTheProjectSetting) {
    StartEditing();
    DetachRules(dm->cdsBody1);
    Put(L("TJC01"), "2");
    // Without projects the project parameter is empty, whatever the header holds.
    Settings({{"SYS180", "N"}});
    LineKey(kv::VK_F2, "TJ013");
    EXPECT_EQ(LastPick(), "PURTH 15 [S001|RMB|S|2|A|20250415|2|]");
    LineKey(kv::VK_F2, "TJ016");
    EXPECT_EQ(LastPick(), "PURTD 11 [S001|RMB|2|RM-1001|0.13|2|]");
    // Under a flow number the flow's window, with the item in place of the line kind.
    Settings({{"SYS180", "Y"}});
    form->edTI035->SetText(" FL-01 ");
    LineKey(kv::VK_F2, "TJ013");
    EXPECT_EQ(LastPick(), "PURTH 16 [S001|RMB|S|2|A|20250415|RM-1001|P-01]");
    form->edTI035->SetText("  ");
    LineKey(kv::VK_F2, "TJ013");
    EXPECT_EQ(LastPick(), "PURTH 15 [S001|RMB|S|2|A|20250415|2|P-01]");
}

TEST_F(PickKeys, F2OnAHeaderEditOpensTheWindowOfItsField) {
    struct Case {
        const char* dataField;
        const char* pick;
        const char* picked;
    };
    const Case cases[] = {
        {"TI001", "CMSMQ 70 [35|29|2|DS]", "3502"},
        {"TI004", "PURMA 02 ", "S002"},
        {"TI039", "CMSME 01 ", "D01"},
        {"TI005", "CMSMB 01 ", "F02"},
        {" TI007 ", "CMSMG 01 RMB", "7.1"},
        {"TI006", "CMSMF 01 ", "USD"},
        {"TI035", "MTPMA 03 2", "T2"},
        {"TI030", "CMSNA 01 1", "N60"},
        {"TI033", "CUSTA 01 ", "H-01"},
        {"TI046", "CMSNO 01 ", "P-02"},
    };
    StartEditing();
    DetachRules(dm->cdsMain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataField);
        kv::TField* field = H(kv::Trim(c.dataField).c_str());
        field->SetReadOnly(false);
        host.QueueF2Data(PickRow({c.picked}));
        EXPECT_EQ(Press(kv::VK_F2, OutsideEdit("", dm->dsMain, c.dataField)), kv::VK_F2);
        EXPECT_EQ(LastPick(), c.pick);
        EXPECT_EQ(field->AsString(), c.picked);
    }

    host.SetPhrase(0, "Urgent");
    host.SetInputDay("20250502");
    const int picks = host.CallCount("F2GetData");
    for (const char* name : {"TI012", "TI016", "TI014", "TI023"}) {
        H(name)->SetReadOnly(false);
        Press(kv::VK_F2, OutsideEdit("", dm->dsMain, name));
    }
    EXPECT_EQ(
        Mismatch(dm->cdsMain, {"TI012=Urgent", "TI016=Urgent", "TI014=20250502", "TI023=20250502"}),
        "");
    EXPECT_EQ(host.CallCount("F2GetData"), picks);
}

TEST_F(PickKeys, AReadOnlyHeaderFieldOrControlOpensNothing) {
    StartEditing();
    DetachRules(dm->cdsMain);
    H("TI004")->SetReadOnly(true);
    EXPECT_EQ(Press(kv::VK_F2, OutsideEdit("", dm->dsMain, "TI004")), 0);
    H("TI004")->SetReadOnly(false);
    kv::TDBEdit* locked = OutsideEdit("", dm->dsMain, "TI004");
    locked->SetReadOnly(true);
    for (const Word key : {kv::VK_F2, kv::VK_F3, kv::VK_F4}) {
        Word k = key;
        EXPECT_THROW(key == kv::VK_F2   ? form->DoF2Key(k, locked)
                     : key == kv::VK_F3 ? form->DoF3Key(k, locked)
                                        : form->DoF4Key(k, locked),
                     kv::EAbort);
        EXPECT_EQ(k, 0);
    }
    // The grid itself, read-only while browsing, opens nothing either.
    form->gdBody1->SetReadOnly(true);
    form->gdBody1->SetSelectedField(L("TJ004"));
    Word k = kv::VK_F4;
    EXPECT_THROW(form->DoF4Key(k, form->gdBody1), kv::EAbort);
    // Neither do a control bound to no header field nor a missing control.
    EXPECT_EQ(Press(kv::VK_F2, OutsideEdit("", dm->dsMain, "NOPE")), kv::VK_F2);
    EXPECT_EQ(Press(kv::VK_F2, form->btnInvEdit), kv::VK_F2);
    EXPECT_EQ(Press(kv::VK_F2, nullptr), kv::VK_F2);
    EXPECT_EQ(host.CallCount("F2GetData"), 0);
}

// The item steps with the item master's name-fixed flag "N" and "Y".
class ItemSteps : public PickKeys, public testing::WithParamInterface<const char*> {};

TEST_P(ItemSteps, CompleteAPickedFormalItemAndRecomputeTheUnit) {
    ScriptItemPick(GetParam());
    TUnitSpy* unit = WatchUnit();
    Put(L("TJ008"), "7");
    EXPECT_EQ(LineKey(kv::VK_F2, "TJ004"), kv::VK_F2);
    EXPECT_EQ(LastPick(), "INVMB 01 RM-1001");
    // The default warehouse went through the warehouse rule (which fills the
    // location), the supplier's price was asked for the picked item, and the
    // packing quantity is 0 without a packing unit.
    EXPECT_EQ(
        Mismatch(dm->cdsBody1, {"TJ004=ITEM2", "TJ004C1=ITEM2", "TJ011=W02", "TJ011C1=Second store",
                                "TJ046=##########", "TJ008=12.5", "TJ024=0"}),
        "");
    EXPECT_EQ(LastPriceCall(), "[S001|ITEM2|KG|RMB|2|20250415|0|0.13]");
    const bool fixedName = std::string(GetParam()) == "N";
    EXPECT_EQ(L("TJ005")->ReadOnly(), fixedName);
    EXPECT_EQ(L("TJ006")->ReadOnly(), fixedName);
    // The rules are on again and the unit was written once more with them on.
    EXPECT_TRUE(form->HandlersOn);
    EXPECT_FALSE(form->ItemChangeRefused);
    ASSERT_FALSE(unit->writes.empty());
    EXPECT_EQ(unit->Rewrites(), 1);
    EXPECT_TRUE(unit->writes.back().second);
    EXPECT_EQ(unit->writes.back().first, V("TJ007"));
}

INSTANTIATE_TEST_SUITE_P(NameFixed, ItemSteps, testing::Values("N", "Y"));

// Answers of the price function that are no number.
class NoPrice : public PickKeys, public testing::WithParamInterface<Variant> {};

TEST_P(NoPrice, LeavesTheUnitPrice) {
    ScriptItemPick();
    host.OnCounter("PurUnitPrice", GetParam());
    Put(L("TJ008"), "7");
    LineKey(kv::VK_F2, "TJ004");
    EXPECT_EQ(V("TJ004"), "ITEM2");
    EXPECT_EQ(V("TJ008"), "7");
    EXPECT_TRUE(form->HandlersOn);
}

INSTANTIATE_TEST_SUITE_P(Answers, NoPrice,
                         testing::Values(Variant(""), Variant("n/a"), Variant(),
                                         VarArrayOf({Variant(3.5)})));

enum class Failure { Price, Warehouse, ItemChange };

// A failure on the way through the item steps.
class ItemStepFailure : public PickKeys, public testing::WithParamInterface<Failure> {};

TEST_P(ItemStepFailure, LeavesTheRulesOnAndRewritesTheUnitUnlessTheItemWasRefused) {
    const Failure failure = GetParam();
    ScriptItemPick("N", failure != Failure::Warehouse);
    switch (failure) {
    case Failure::Price:
        host.OnCounter("PurUnitPrice", [](const Variant&, const Variant&) -> Variant {
            throw kv::Exception("the price server is down");
        });
        break;
    case Failure::Warehouse:
        dialogs.Answer(kv::mrOk, "E000001");
        break;
    case Failure::ItemChange:
        if (!dm->cdsFoot->Active())
            dm->cdsFoot->Open();
        dm->cdsFoot->Append();
        Put(dm->cdsFoot->FieldByName("MB004"), "SN-1");
        dm->cdsFoot->Post();
        dialogs.Answer(kv::mrOk, "E201075");
        break;
    }
    TUnitSpy* unit = WatchUnit();
    Word key = kv::VK_F2;
    form->gdBody1->SetSelectedField(L("TJ004"));
    if (failure == Failure::Price)
        EXPECT_THROW(form->DoF2Key(key, form->gdBody1), kv::Exception);
    else
        EXPECT_THROW(form->DoF2Key(key, form->gdBody1), kv::EAbort);
    EXPECT_TRUE(form->HandlersOn);
    EXPECT_EQ(unit->Rewrites(), failure == Failure::ItemChange ? 0 : 1);
    EXPECT_EQ(form->ItemChangeRefused, failure == Failure::ItemChange);
    if (failure == Failure::ItemChange) {
        EXPECT_EQ(V("TJ004"), "RM-1001");
    }
}

std::string FailureName(const testing::TestParamInfo<Failure>& failure) {
    static const char* const names[] = {"PriceRaises", "WarehouseRefused", "ItemChangeRefused"};
    return names[static_cast<int>(failure.param)];
}

INSTANTIATE_TEST_SUITE_P(Failures, ItemStepFailure,
                         testing::Values(Failure::Price, Failure::Warehouse, Failure::ItemChange),
                         FailureName);

TEST_F(PickKeys, ALookupComboAskingForParametersOnlyGetsTheItemWindowsArguments) {
    ScriptItemPick();
    TUnitSpy* unit = WatchUnit();
    host.ClearCalls();
    form->LookupPhase = 1;
    LineKey(kv::VK_F2, "TJ004");
    form->LookupPhase = 0;
    EXPECT_EQ(kv::VarToStr(form->LookupParam[0]), "INVMB");
    EXPECT_EQ(kv::VarToStr(form->LookupParam[1]), "01");
    EXPECT_EQ(host.CallCount("F2GetData"), 0);
    EXPECT_EQ(host.CallCount("GETCOUNTER"), 0);
    EXPECT_EQ(V("TJ004"), "RM-1001");
    EXPECT_TRUE(form->HandlersOn);
    EXPECT_TRUE(unit->writes.empty());
}

// F3 under the unit mode SYS024 and the pricing-unit switch SYS070, and the unit
// TJ007 ends as.
struct PriceListCase {
    const char* unitMode;
    const char* pricingUnits;
    const char* unit;
};

class PriceList : public PickKeys, public testing::WithParamInterface<PriceListCase> {
protected:
    void ScriptPriceList() {
        Settings({{"SYS024", GetParam().unitMode}, {"SYS070", GetParam().pricingUnits}});
        std::vector<Variant> item(60, Variant(""));
        item[2] = "PCS";
        item[50] = "KG";
        host.OnCheckValue("INVMB", "01", VarArrayOf({"ITEM3"}), vorxtest::ArrayOf(item));
        host.QueueF2Data(PickRow({"ITEM3", "Nut", "M8", "Y", "4.2", "N", "BOX", "ITEM3", "", "N"}));
        StartEditing();
    }
};

TEST_P(PriceList, F3FillsTheLineFromTheSuppliersPriceList) {
    ScriptPriceList();
    TUnitSpy* unit = WatchUnit();
    L("TJ005")->SetReadOnly(true);
    // F3 rewrites the unit even after a refused item change.
    form->ItemChangeRefused = true;
    EXPECT_EQ(LineKey(kv::VK_F3, "TJ004"), kv::VK_F3);
    EXPECT_EQ(LastPick(), "PURMB 15 [RM-1001|S001|RMB|20250415|20250415]");
    // The pricing unit is the picked unit; the stock unit comes from the item master.
    EXPECT_EQ(Mismatch(dm->cdsBody1, {"TJ004C1=ITEM3", "TJ005=Nut", "TJ006=M8", "MB066C=Y",
                                      "TJ008=4.2", "MB022C=N", "TJ004=ITEM3", "TJ034=", "MB091C=N",
                                      "TJ047=BOX", "TJ049=PCS", "TJ024=0"}),
              "");
    EXPECT_EQ(V("TJ007"), GetParam().unit);
    EXPECT_TRUE(form->HandlersOn);
    EXPECT_EQ(unit->Rewrites(), 1);
    EXPECT_EQ(unit->writes.back().first, GetParam().unit);
}

INSTANTIATE_TEST_SUITE_P(UnitModes, PriceList,
                         testing::Values(PriceListCase{"1", "Y", "KG"},
                                         PriceListCase{"3", "Y", "KG"},
                                         PriceListCase{"1", "N", "BOX"},
                                         PriceListCase{"2", "Y", "BOX"}));

TEST_F(PickKeys, WhenTheItemRuleRefusesThePriceListsItemTheRulesAreOnAndTheUnitIsRewritten) {
    host.SetMessage("E", "200875", "E200875 %s");
    std::vector<Variant> master(76, Variant(""));
    master[58] = "Y";
    host.OnCheckValue("INVMB", "03", VarArrayOf({"ITEM3"}), vorxtest::ArrayOf(master));
    host.QueueF2Data(PickRow({"ITEM3", "Nut", "M8", "Y", "4.2", "N", "BOX", "ITEM3", "", "N"}));
    dialogs.Answer(kv::mrOk, "E200875");
    StartEditing();
    TUnitSpy* unit = WatchUnit();
    form->gdBody1->SetSelectedField(L("TJ004"));
    Word key = kv::VK_F3;
    EXPECT_THROW(form->DoF3Key(key, form->gdBody1), kv::EAbort);
    EXPECT_TRUE(form->HandlersOn);
    EXPECT_EQ(unit->Rewrites(), 1);
}

TEST_F(PickKeys, F4PicksTheReceiptLineByLineType) {
    Settings({{"SYS180", "Y"}});
    StartEditing();
    DetachRules(dm->cdsBody1);
    // An engineering-item line passes the return date.
    Put(L("TJC01"), "1");
    host.QueueF2Data(PickRow({"3401", "20250402001", "0003"}));
    EXPECT_EQ(LineKey(kv::VK_F4, "TJ004"), kv::VK_F4);
    EXPECT_EQ(LastPick(), "PURTH 15 [S001|RMB|S|2|A|20250420|1|P-01]");
    EXPECT_EQ(Mismatch(dm->cdsBody1, {"TJ013=3401", "TJ014=20250402001", "TJ015=0003"}), "");
    // A formal-item line passes the document date and opens the name and the model and size.
    Put(L("TJC01"), "2");
    L("TJ005")->SetReadOnly(true);
    L("TJ006")->SetReadOnly(true);
    LineKey(kv::VK_F4, "TJ004");
    EXPECT_EQ(LastPick(), "PURTH 15 [S001|RMB|S|2|A|20250415|2|P-01]");
    EXPECT_FALSE(L("TJ005")->ReadOnly());
    EXPECT_FALSE(L("TJ006")->ReadOnly());
}

TEST_F(PickKeys, F2FromTheInvoiceDialogsPricingUnitEditPicksTheLinesPricingUnit) {
    DetachRules(dm->cdsBody1);
    kv::TDBEdit* pricingUnit = OutsideEdit("edTJ047", dm->dsBody1, "TJ047");
    // The dialog works on a browsed document: the formal-item line goes into edit
    // for the pick.
    ASSERT_FALSE(dm->cdsBody1->Editing());
    ASSERT_EQ(V("TJC01"), "2");
    host.QueueF2Data(PickRow({"KG"}));
    EXPECT_EQ(Press(kv::VK_F2, pricingUnit), kv::VK_F2);
    EXPECT_TRUE(dm->cdsBody1->Editing());
    EXPECT_EQ(LastPick(), "INVMD 01 RM-1001");
    EXPECT_EQ(V("TJ047"), "KG");
    // An engineering-item line has no pricing unit to pick.
    Put(L("TJC01"), "1");
    const int picks = host.CallCount("F2GetData");
    Press(kv::VK_F2, pricingUnit);
    // Nor does the dialog's edit of another line field open anything.
    Put(L("TJC01"), "2");
    Press(kv::VK_F2, OutsideEdit("edTJ008", dm->dsBody1, "TJ008"));
    EXPECT_EQ(host.CallCount("F2GetData"), picks);
}

TEST_F(PickKeys, TheInvoiceKindRuleHonoursTheSkipFlagSetOnTheForm) {
    StartEditing();
    // A new invoice kind recomputes and posts every line: the fixture's line lacks
    // what a post needs, so it is left first.
    dm->cdsBody1->Cancel();
    form->SkipInvoiceKindCheck = true;
    vorx::SetFieldValue(H("TI008"), "B", false);
    EXPECT_FALSE(form->SkipInvoiceKindCheck);
    EXPECT_EQ(H("TI009")->AsString(), "2");
    vorx::SetFieldValue(H("TI008"), "B", false);
    EXPECT_EQ(H("TI009")->AsString(), "1");
}

} // namespace
