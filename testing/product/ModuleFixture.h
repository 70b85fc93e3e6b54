#pragma once
// A base data module owned by a scripted business form, with a broker on a
// scripted host (messages answered by a dialog script) and a dataset "cdsRows"
// of the module on a memory provider: K (key), the texts D8, YM, MD, YR, TM, DY,
// MN and CODE, the number fields SEC (integer), PCT, QTY, PRICE, AMT (floats),
// CUR (currency code) and the date DT.
#include "framework/BaseCD.h"
#include "testing/DialogScript.h"
#include "testing/FakeServer.h"
#include "testing/ScriptedHost.h"
#include "testing/product/DocFixture.h"

namespace vorxtest {

// The business form as the data module and the broker read it.
class TModuleOwner : public kv::TComponent,
                     public vorx::IDataModuleOwner,
                     public vorx::IBrokerOwner {
public:
    explicit TModuleOwner(kv::TComponent* AOwner) : kv::TComponent(AOwner) {}

    // The form shows texts in brackets and stores them in upper case.
    void ConvertByUIKind(const kv::Variant& Value, kv::Variant& Result) override {
        Result = "[" + kv::VarToStr(Value) + "]";
    }
    void FromUI(const kv::Variant& Value, kv::Variant& Result) override {
        Result = kv::UpperCase(kv::VarToStr(Value));
    }
    kv::AnsiString GetLangText(const kv::AnsiString&, const kv::AnsiString&,
                               const kv::AnsiString& Default) override {
        return Default;
    }
    kv::TWinControl* ControlOfField(kv::TField* Field) override {
        FocusAsked.push_back(Field->FieldName());
        return nullptr;
    }
    std::uint8_t GetEditState() const override { return EditState; }
    bool ValidateRequired(kv::TDataSet*) override { return true; }
    void DataSetScrolled(kv::TDataSet*) override {}

    kv::AnsiString GetBrokerCaption() const override { return "frmVorx52"; }
    std::uintptr_t GetBrokerHandle() const override { return 0; }
    kv::AnsiString GetOSCodePage() const override { return "936"; }
    kv::AnsiString GetUICodePage() const override { return "936"; }
    int GetUIConvertKind() const override { return 0; }

    std::uint8_t EditState = 0;
    std::vector<kv::AnsiString> FocusAsked;
};

inline kv::TFieldDescs ModuleFields() {
    using kv::TFieldType;
    return {Desc("K", kv::ftString, 4, true), Desc("D8", kv::ftString, 8),
            Desc("YM", kv::ftString, 6),      Desc("MD", kv::ftString, 4),
            Desc("YR", kv::ftString, 4),      Desc("TM", kv::ftString, 4),
            Desc("DY", kv::ftString, 2),      Desc("MN", kv::ftString, 2),
            Desc("CODE", kv::ftString, 20),   Desc("SEC", kv::ftInteger),
            Desc("PCT", kv::ftFloat),         Desc("QTY", kv::ftFloat),
            Desc("PRICE", kv::ftFloat),       Desc("AMT", kv::ftFloat),
            Desc("CUR", kv::ftString, 4),     Desc("DT", kv::ftDate)};
}

inline kv::TPacketRow ModuleRow(const char* key, const char* currency = "NTD") {
    using kv::Variant;
    return Row({Variant(key), Variant("20240305"), Variant("199005"), Variant("0229"),
                Variant("1990"), Variant("0930"), Variant("05"), Variant("12"), Variant("C1"),
                Variant(3723), Variant(0.125), Variant(1234.5), Variant(2.5), Variant(1234.5),
                Variant(currency), Variant()});
}

class ModuleFixture : public DocFixture {
protected:
    void SetUp() override {
        DocFixture::SetUp();
        broker->ProgramID = "VORX52";
        broker->UserID = "U01";
        broker->CompanyID = "C01";
        broker->DBName = "DEMO";
        broker->Manager = host.Manager();
        ASSERT_TRUE(broker->InitServices());
        dm->Broker = broker;
        dm->DateType = 1;
        dm->DateSeparator = "/";
        rows->SetName("cdsRows");
        rows->SetProvider(&rowProvider);
        rows->Open();
    }
    kv::TField* F(const char* name) const { return rows->FieldByName(name); }

    // The rows of the dataset: the two of the fixture and these, reopened.
    void AddRows(std::initializer_list<const char*> keys) {
        rows->Close();
        for (const char* k : keys)
            rowProvider.Rows().push_back(ModuleRow(k));
        rows->Open();
    }

    // The text of the last message shown so far, '' when none.
    std::string Shown() const {
        return dialogs.Transcript().empty() ? std::string() : dialogs.Transcript().back().Text;
    }

    kvtest::DialogScript dialogs;
    kvtest::ScriptedHost host;
    kvtest::TMemoryProvider rowProvider{
        "pvdRows", ModuleFields(), {ModuleRow("A"), ModuleRow("B", "USD")}};
    kv::Owned<TModuleOwner> form = kv::New<TModuleOwner>(nullptr);
    vorx::TBrokers* broker = kv::NewComponent<vorx::TBrokers>(*form);
    vorx::TdmBase* dm = kv::NewComponent<vorx::TdmBase>(*form);
    kv::TClientDataSet* rows = kv::NewComponent<kv::TClientDataSet>(*dm);
};

} // namespace vorxtest
