#pragma once
// The purchase-return data module owned by a header-and-lines form that shares the
// module's flags and carries the editors the header rules reach, on a memory
// provider whose fields are the module's own field objects. The form logs on
// stand-alone through a scripted host holding demo-like answers: today is
// 20250415, the local currency RMB at rate 1 and USD at 7.1, suppliers S001
// (RMB, tax added 13 %) and S005 (suspended), factory F01 on every date.
#include "framework/DoubleCF.h"
#include "platform/automation/ComObj.h"
#include "purchase_return/Vorx52CD.h"
#include "services/HostAutomation.h"
#include "services/LibVCLs.h"
#include "testing/DialogScript.h"
#include "testing/FakeServer.h"
#include "testing/MemoryProvider.h"
#include "testing/ScriptedHost.h"
#include "testing/product/DocFixture.h"

#include "platform/vcl/StdCtrls.h"

#include <map>
#include <memory>
#include <string>

namespace vorxtest {

class TfrmVorx52Probe : public vorx::TfrmDouble, public vorx::TVorx52FormFlags {
    KV_CLASS(TfrmVorx52Probe, vorx::TfrmDouble)
public:
    explicit TfrmVorx52Probe(kv::TComponent* AOwner);
};

// The packet structure of a dataset's field objects; nested datasets through Nested.
kv::TFieldDescs DescsOf(kv::TDataSet* DataSet, const std::map<std::string, kv::TDataSet*>& Nested);

// A packet row of Fields with the named values, every other value null.
kv::TPacketRow RowOf(const kv::TFieldDescs& Fields,
                     const std::map<std::string, kv::Variant>& Values);

// A variant array of the values, from 0.
inline kv::Variant ArrayOf(const std::vector<kv::Variant>& values) {
    kv::Variant a = kv::VarArrayCreate({0, static_cast<int>(values.size()) - 1});
    for (std::size_t i = 0; i < values.size(); ++i)
        kv::VarArrayPut(a, values[i], static_cast<int>(i));
    return a;
}

// A supplier row of the host (PURMA check 01): columns 1 to 31.
kv::Variant SupplierRow(const char* name, const char* currency, const char* status,
                        const char* invoiceKind, const char* taxType, const char* rate);

class Vorx52Fixture : public MachineFixture {
protected:
    void SetUp() override;

    kv::TField* H(const char* name) const { return dm->cdsMain->FieldByName(name); }
    kv::TField* L(const char* name) const { return dm->cdsBody1->FieldByName(name); }
    // "kind/code" of every message asked of the host so far.
    std::vector<std::string> Messages() const;
    // A new header through the form.
    void AddDocument();
    // Writes a header field as the user types it; false when the rule refused it.
    bool Type(const char* field, const kv::AnsiString& text);
    kv::TWinControl* Editor(const char* name) const;

    kvtest::DialogScript dialogs;
    kvtest::ScriptedHost standAloneHost;
    kv::ComFactoryRegistration standAloneFactory{
        vorx::HostManagerProgID, [this] { return kv::VarToDispatch(standAloneHost.Manager()); }};
    std::shared_ptr<FakeServer> server = FakeServer::Create();
    kvtest::TMemoryProvider plans{
        "pvdConSave",
        {Desc("NCONDITION", kv::ftString, 20, true), Desc("CREATOR", kv::ftString, 10, true),
         Desc("PROGRAMME", kv::ftString, 10, true), Desc("VCONDITION", kv::ftMemo),
         Desc("ActivePage", kv::ftInteger)}};
    std::unique_ptr<kvtest::TMemoryProvider> provider;
    kv::Owned<TfrmVorx52Probe> form;
    vorx::TdmVorx52* dm = nullptr;
};

} // namespace vorxtest
