/*
 * Tests the base form's start-up. It covers how a program id comes from a module file name and how
 * a stand-alone form connects with the configured login. It also covers how Open treats its
 * parameter array, and how an accepted or refused server connection sets the user's values, rights
 * and datasets. RadicalFormTest keeps the test form class registered, and Opened hands back the
 * controller after Open so the return code and the form can both be read. ServerFormTest registers
 * fake application and lookup servers through COM factories and scripts their answers in SetUp,
 * before any form opens.
 */
#include "framework/tests/FrameFixture.h"

#include "platform/data/DataPacket.h"
#include "platform/rtl/Environment.h"
#include "platform/vcl/ComCtrls.h"

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

TEST(ProgramID, ComesFromTheModuleFileName) {
    // The cases show the rule. Drop the folders, require an extension, keep the part before the
    // first dot up to its last digit and upper-case it. No extension or no digit gives an empty
    // id, so ab12cd.exe gives AB12 and a1b2.c3.so gives A1B2.
    const std::pair<const char*, const char*> cases[] = {
        {"vorx52c.dll", "VORX52"},
        {"/opt/krv/lib/VORX52C.so", "VORX52"},
        {"ab12cd.exe", "AB12"},
        {"x.dll", ""},
        {"C:\\Nimbar\\purq03b.dll", "PURQ03"},
        {"VORX52C", ""},
        {"/v1.2/noext", ""},
        {"a1b2.c3.so", "A1B2"},
    };
    for (const auto& [file, id] : cases)
        EXPECT_EQ(ProgramIDOf(file), id) << file;
}

TEST(HostExecutable, IsRecognisedByNameWithoutRegardToCase) {
    // The lower-case hyphenated name and the mixed-case .exe name both count; other names, this
    // test binary among them, do not.
    EXPECT_TRUE(IsHostExecutable("/opt/krv/bin/nimbar-workcenter"));
    EXPECT_TRUE(IsHostExecutable("NimbarWorkCenter.exe"));
    EXPECT_FALSE(IsHostExecutable("/opt/nimbar/bin/other-tool"));
    EXPECT_FALSE(IsHostExecutable("framework_tests"));
}

class RadicalFormTest : public FrameFixture {
protected:
    // The test form class stays registered for as long as the fixture lives, so the controllers it
    // creates build that class.
    FormClassScope formClass{TfrmFrameTest::StaticClass()};

    Controller Opened(int& rc, const Variant& params = Params()) {
        Controller c = NewController();
        // The return code goes out by reference because the caller needs the controller even when
        // Open fails.
        rc = c->Open(params);
        return c;
    }
};

TEST_F(RadicalFormTest, AFormInAnotherProgramStartsStandAloneWithTheConfiguredLogin) {
    Owned<TfrmFrameTest> f = New<TfrmFrameTest>();
    EXPECT_FALSE(f->IsHosted());
    // A form that is not hosted takes the running executable's own file name as its module name.
    EXPECT_EQ(f->ModuleFileName, ExtractFileName(ExecutablePath()));
    EXPECT_EQ(f->Brokers->Manager, standAloneHost.Manager());
    // Creating the form connects once through the stand-alone host, with user, company and
    // database taken from the configuration.
    EXPECT_EQ(standAloneHost.CallCount("Connect"), 1);
    EXPECT_EQ(f->Brokers->UserID, "SA");
    EXPECT_EQ(f->Brokers->CompanyID, "SACO");
    EXPECT_EQ(f->Brokers->DBName, "SADB");
    EXPECT_EQ(f->Brokers->ProgramID, "");
    // ExtraValue starts as a two-dimensional array whose second dimension has a high bound of 0.
    EXPECT_EQ(VarArrayDimCount(f->ExtraValue), 2);
    EXPECT_EQ(VarArrayHighBound(f->ExtraValue, 2), 0);
    EXPECT_FALSE(f->CloseOnPaint);
    EXPECT_EQ(f->FunctionMask, fmAll);
    EXPECT_EQ(f->Rights, NoRights());

    // Once a module name is handed in, the form counts as hosted unless the
    // name is the running program itself.
    f->SetModuleFileName("/opt/krv/VORX52C.so");
    EXPECT_TRUE(f->IsHosted());
    f->SetModuleFileName(ExecutablePath());
    EXPECT_FALSE(f->IsHosted());
}

TEST_F(RadicalFormTest, AFailingStandAloneStartShowsTheErrorAndClosesAtThePaint) {
    standAloneHost.Fail(kvtest::ScriptedHost::ManagerName, "Connect", "host is down");
    kvtest::DialogScript dialogs;
    dialogs.Answer(kv::mrOk, "host is down");
    Owned<TfrmFrameTest> f = New<TfrmFrameTest>();
    // A failed connect marks the form to close at its first paint; it is not closed during
    // construction.
    EXPECT_TRUE(f->CloseOnPaint);
    ASSERT_EQ(dialogs.Transcript().size(), 1u);
    EXPECT_EQ(dialogs.Transcript()[0].Caption, "Error!!");
    EXPECT_EQ(dialogs.Transcript()[0].Type, kv::mtError);

    // Its first paint closes the form.
    f->Show();
    f->Invalidate();
    // Processing messages delivers the paint that Invalidate queued, and that paint hides the
    // form.
    Application->ProcessMessages();
    EXPECT_FALSE(f->Visible());
}

TEST_F(RadicalFormTest, TooFewParametersShowE000038AndFailButInitCompletes) {
    int rc = 0;
    // Params(4) is still too few for Open. It returns -1 after asking the host for message
    // E/000038, but the caption and the database name are already set.
    Controller c = Opened(rc, Params(4));
    EXPECT_EQ(rc, -1);
    EXPECT_THAT(host.LastCall("GetMessage").args, ElementsAre(Variant("E"), Variant("000038")));
    TfrmFrameTest& f = FormOf(c);
    EXPECT_EQ(f.Caption(), "Returns[Site]");
    EXPECT_EQ(f.DBName, "DEMO");

    // The close request waits in the form's queue.
    Application->ProcessMessages();
    // The close arrives only when messages are processed, so the log shows creation and then
    // closing, while the controller still holds the form.
    EXPECT_THAT(log.Codes(), ElementsAre(ncFormCreated, ncFormClosed));
    EXPECT_FALSE(c->IsEmpty());
}

TEST_F(RadicalFormTest, FewerThanFourParametersFailWithTheIndexError) {
    int rc = 0;
    // With three parameters, Open throws instead of returning -1.
    EXPECT_THROW(Opened(rc, Params(3)), Exception);
}

TEST_F(RadicalFormTest, UnboundHostServicesFailTheStart) {
    // Failing only the Com_Validator call on the host's manager is enough to make Open return -1.
    host.Fail(kvtest::ScriptedHost::ManagerName, "Com_Validator");
    int rc = 0;
    Controller c = Opened(rc);
    EXPECT_EQ(rc, -1);
}

TEST_F(RadicalFormTest, TheHostWindowIsTheFourthParameter) {
    int rc = 0;
    Variant p = Params();
    // Item 3 of the parameter array, the fourth one, carries the host window handle.
    VarArrayPut(p, 4711, 3);
    Controller c = Opened(rc, p);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(FormOf(c).HostWindow, 4711u);
}

TEST_F(RadicalFormTest, PackToolButtonsClosesTheGapsBetweenTheVisibleButtons) {
    Owned<TfrmFrameTest> f = New<TfrmFrameTest>();
    auto* bar = NewComponent<TToolBar>(*f);
    bar->SetParent(f.get());
    std::vector<TToolButton*> buttons;
    for (int i = 0; i < 4; ++i) {
        auto* b = NewComponent<TToolButton>(*f);
        // A large Left puts each new button after those already on the bar, so the bar keeps
        // creation order.
        b->SetLeft(1000); // joins the bar at its end
        b->SetParent(bar);
        buttons.push_back(b);
    }
    buttons[1]->SetVisible(false);
    buttons[0]->SetWidth(10); // leaves a gap after the first button
    // The narrowed first button leaves a gap, so the packing below has something to close.
    ASSERT_GT(buttons[2]->Left(), buttons[0]->Left() + buttons[0]->Width());

    // Packing lays the visible buttons edge to edge from 0 and skips the hidden one.
    f->PackToolButtons(bar);
    const TToolButton* shown[] = {buttons[0], buttons[2], buttons[3]};
    EXPECT_EQ(shown[0]->Left(), 0);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(shown[i]->Left(), shown[i - 1]->Left() + shown[i - 1]->Width()) << i;
    EXPECT_EQ(bar->Buttons(0), buttons[0]); // the order stays
    EXPECT_EQ(bar->Buttons(3), buttons[3]);
    // A null bar is accepted.
    f->PackToolButtons(nullptr);
}

class ServerFormTest : public RadicalFormTest {
protected:
    FormClassScope dataFormClass{TfrmFrameDataTest::StaticClass()};
    std::shared_ptr<FakeServer> server = FakeServer::Create();
    // The factory returns the fixture's fake, so every creation by this prog id reaches the same
    // scripted object.
    ComFactoryRegistration serverFactory{AppServerProgID, [this] { return server; }};
    std::shared_ptr<FakeServer> lookupServer = FakeServer::Create();
    ComFactoryRegistration lookupFactory{LookupServerProgID, [this] { return lookupServer; }};

    // The saved-condition provider's packet: no plans.
    static Variant EmptyPlans() {
        kv::TDataPacket packet;
        kv::TFieldDesc name;
        name.Name = "NCONDITION";
        name.DataType = kv::TFieldType::ftString;
        name.Size = 20;
        packet.Fields = {name};
        return kv::DataPacketToVariant(packet);
    }

    void SetUp() override {
        RadicalFormTest::SetUp();
        // Every AS_GetRecords call answers with the empty plan packet, so the saved-condition
        // dataset can open.
        server->Answer("AS_GetRecords", EmptyPlans());
        // Connect answering 0 means accepted. SvrData supplies name=value lines that end up in the
        // broker's server data, and WhatIs answers 1, which the form keeps as DBKind.
        server->Answer("Connect", 0)
            .Answer("SvrData",
                    "M11_TABLE=PURTI\r\nUSER_GROUP=G1\r\nPOWER_DATA=X,N,N,NYYYYYYYYYYY\r\n"
                    "GROUP_LIST='G1'\r\nEX_POWER=btnX=N\r\n")
            .Answer("WhatIs", 1);
    }
};

TEST_F(ServerFormTest, AnAcceptedConnectionSetsTheServerValues) {
    int rc = 0;
    Controller c = Opened(rc);
    ASSERT_EQ(rc, 0);
    TfrmFrameTest& f = FormOf(c);
    const Variant& sent = server->Last("Connect").args.at(0);
    // The first Connect argument is an array whose items 0 and 1 are the program id and the user
    // id.
    EXPECT_EQ(VarToStr(sent[0]), "VORX52");
    EXPECT_EQ(VarToStr(sent[1]), "U1");
    EXPECT_EQ(f.Brokers->ServerData->Values("M11_TABLE"), "PURTI");
    EXPECT_EQ(f.Brokers->UserGroup, "G1");
    EXPECT_EQ(f.GroupList, "'G1'");
    EXPECT_EQ(f.ExPower, "btnX=N");
    EXPECT_EQ(f.DBKind, 1);
    // The date type and the separator reach the data module only on an accepted connection; the
    // refused case leaves its DateType at 0.
    EXPECT_EQ(f.DataModule->DateType, 3);
    EXPECT_EQ(f.DataModule->DateSeparator, "/");
    EXPECT_EQ(f.DataModule->Broker, f.Brokers);
}

TEST_F(ServerFormTest, ARefusedConnectionFailsTheStartAndKeepsTheRightsClosed) {
    // Connect answering 1 means refused.
    server->Answer("Connect", 1);
    host.SetSysInfo("C1", {{"SYS001", "x"}});
    int rc = 0;
    Controller c = Opened(rc);
    EXPECT_EQ(rc, -1);
    TfrmFrameTest& f = FormOf(c);
    EXPECT_EQ(f.Rights, NoRights());
    EXPECT_EQ(f.Brokers->UserGroup, "");
    EXPECT_EQ(f.DBKind, 0);
    EXPECT_EQ(f.DateType, 1);
    EXPECT_EQ(f.DataModule->DateType, 0);
    // A refused user gets no data and no lookup-data server.
    for (const auto& call : server->Calls())
        EXPECT_NE(call.member, "AS_GetRecords");
    EXPECT_FALSE(f.DataModule->scLookUpData->Connected());
    EXPECT_FALSE(f.DataModule->cdsSaveCondition->Active());
}

TEST_F(ServerFormTest, AcceptedConnectionsOpenTheProviderDatasetsAndCloseWithTheForm) {
    int rc = 0;
    Controller c = Opened(rc);
    ASSERT_EQ(rc, 0);
    TdmRadical* dm = FormOf(c).DataModule;
    EXPECT_TRUE(dm->cdsSaveCondition->Active());
    EXPECT_EQ(VarToStr(server->Last("AS_GetRecords").args.at(0)), "pvdConSave");
    // The saved plans are indexed by name, owner and program; the module's object
    // broker stays out of the connection.
    const kv::TIndexDef* plans = dm->cdsSaveCondition->IndexDefs()->Find("Index1");
    ASSERT_NE(plans, nullptr);
    EXPECT_EQ(plans->Fields(), "NCONDITION;CREATOR;PROGRAMME");
    ASSERT_NE(dm->SOB, nullptr);
    EXPECT_EQ(dm->MIDAS->ObjectBroker(), nullptr);
    EXPECT_TRUE(dm->MIDAS->Connected());
    EXPECT_TRUE(dm->scLookUpData->Connected());
    // Closing the form disconnects both the main connection and the lookup connection.
    FormOf(c).Close();
    EXPECT_FALSE(dm->MIDAS->Connected());
    EXPECT_FALSE(dm->scLookUpData->Connected());
}

TEST_F(ServerFormTest, TheRightsComeFromThePowerData) {
    int rc = 0;
    Controller c = Opened(rc);
    ASSERT_EQ(rc, 0);
    // The rights equal what RightsFromPowerData makes of the POWER_DATA value scripted in SetUp.
    EXPECT_EQ(FormOf(c).Rights, RightsFromPowerData("X,N,N,NYYYYYYYYYYY"));
}

TEST_F(ServerFormTest, AUserWithoutRightsIsToldAndGetsNone) {
    server->Answer("SvrData", "POWER_DATA=\r\nGROUP_LIST='G1'\r\n");
    // The stand-alone start at creation is told too, then the controller's start.
    standAloneHost.SetMessage("E", "000004", "No rights");
    host.SetMessage("E", "000004", "No rights");
    kvtest::DialogScript script;
    script.Answer(mrOk, "No rights").Answer(mrOk, "No rights");
    int rc = 0;
    Controller c = Opened(rc);
    // Open still returns 0, so missing rights are told to the user but do not fail the start, and
    // the group list is still read.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(FormOf(c).Rights, NoRights());
    EXPECT_EQ(FormOf(c).GroupList, "'G1'");
}

} // namespace
