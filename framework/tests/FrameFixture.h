#pragma once
// A scratch machine with a client configuration, a host that opens the form and
// the host object a stand-alone start creates, and business form classes for the
// controller to open.
//
// Forms created in this test program start stand-alone (the test program is not
// the host workbench): their creation logs on with the configured login through
// `standAloneHost`, before the controller hands them the library's module name.
#include "framework/AppServer.h"
#include "framework/DLLFunc.h"
#include "framework/DLLMTCtrller.h"
#include "framework/RadicalCF.h"
#include "platform/automation/ComObj.h"
#include "services/HostAutomation.h"
#include "testing/DialogScript.h"
#include "testing/FakeServer.h"
#include "testing/ScriptedHost.h"
#include "testing/product/MachineFixture.h"

#include <gmock/gmock.h>

#include <vector>

namespace vorxtest {

// A business form that counts the calls the controller makes.
class TfrmFrameTest : public vorx::TfrmRadical {
    KV_CLASS(TfrmFrameTest, vorx::TfrmRadical)
public:
    explicit TfrmFrameTest(kv::TComponent* AOwner) : TfrmRadical(AOwner) {}
    int InitCount = 0;
    int UpdateButtonsCount = 0;
    bool Init(const kv::Variant& Params) override {
        ++InitCount;
        return TfrmRadical::Init(Params);
    }
    void UpdateButtons() override {
        ++UpdateButtonsCount;
        TfrmRadical::UpdateButtons();
    }
};

// The same with a data module that connects to the application server.
class TfrmFrameDataTest : public TfrmFrameTest {
    KV_CLASS(TfrmFrameDataTest, TfrmFrameTest)
public:
    explicit TfrmFrameDataTest(kv::TComponent* AOwner) : TfrmFrameTest(AOwner) {
        DataModule = kv::NewComponent<vorx::TdmRadical>(*this);
    }
};

// The codes the host receives, and what the controller held at each.
class NotifyLog : public kv::TObject {
public:
    struct Entry {
        int code;
        int resultCode;
        bool hadForm;
    };
    std::vector<Entry> entries;
    std::function<void(int)> also;

    void Notify(int Code, kv::TObject* Sender) {
        auto* c = dynamic_cast<vorx::TDLLMTCtrller*>(Sender);
        entries.push_back({Code, c ? c->ResultCode : -1, c && c->Form});
        if (also)
            also(Code);
    }
    std::vector<int> Codes() const {
        std::vector<int> out;
        for (const Entry& e : entries)
            out.push_back(e.code);
        return out;
    }
};

// Sets the form class the controller opens for its lifetime.
class FormClassScope {
public:
    explicit FormClassScope(kv::TClass cls) : saved_(vorx::frmRadicalClass) {
        vorx::frmRadicalClass = cls;
    }
    ~FormClassScope() { vorx::frmRadicalClass = saved_; }
    FormClassScope(const FormClassScope&) = delete;
    FormClassScope& operator=(const FormClassScope&) = delete;

private:
    kv::TClassRef<vorx::TfrmRadical> saved_;
};

class FrameFixture : public MachineFixture {
protected:
    using Controller = kv::Owned<vorx::TDLLBaseController>;

    void SetUp() override {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        "[StandAlone]\r\nUserID=SA\r\nCompanyID=SACO\r\nDBName=SADB\r\n");
        host.SetSysInfo("C1", {{"SYS001", "3"}, {"SYS002", "/"}, {"KRV002", "Site"}});
        host.OnCheckValue("ADMMB", "06", kv::Variant(),
                          kv::VarArrayOf({"Returns", " PRT01 ", "", "", "", "", "", "N", "W"}));
    }

    // A controller from the library's export, with the host object and the log.
    Controller NewController() {
        Controller c(GetController());
        c->HostObject = host.Manager();
        c->OnNotify = vorx::TNotifyCodeEvent(&log, &NotifyLog::Notify);
        return c;
    }
    static vorx::TDLLMTCtrller& Mt(const Controller& c) {
        return dynamic_cast<vorx::TDLLMTCtrller&>(*c);
    }
    static TfrmFrameTest& FormOf(const Controller& c) {
        return dynamic_cast<TfrmFrameTest&>(*Mt(c).Form);
    }
    static kv::Variant Params(int count = 5) {
        std::vector<kv::Variant> all{"U1", "C1", "DEMO", 0, "X"};
        kv::Variant a = kv::VarArrayCreate({0, count - 1});
        for (int i = 0; i < count; ++i)
            kv::VarArrayPut(a, all[static_cast<std::size_t>(i)], i);
        return a;
    }

    kvtest::ScriptedHost host;
    kvtest::ScriptedHost standAloneHost;
    kv::ComFactoryRegistration standAloneFactory{
        vorx::HostManagerProgID, [this] { return kv::VarToDispatch(standAloneHost.Manager()); }};
    NotifyLog log;
};

} // namespace vorxtest
