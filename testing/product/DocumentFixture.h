#pragma once
// A document data module (TdmSingle or TdmDouble) owned by a scripted document
// form, with a broker on a scripted host, on a memory provider of returns:
// header TI001, TI002 (keys, texts), TI003 (text), TI004 (text), TI010 (float),
// CREATOR, FLAG and the lines LINES: TJ001, TJ002, TJ003 (keys, texts), TJ009,
// TJ010 (floats), TJ011 (text), FLAG and their serials SERIALS (TK003). Return
// 3501/20250415001 has the lines 0001 (serials S1 to S3) and 0003;
// 3501/20250415002 has none.
#include "framework/DoubleCD.h"
#include "testing/product/ModuleFixture.h"

#include <gmock/gmock.h>

namespace vorxtest {

// The document form as the data modules read it.
class TDocumentOwner : public TModuleOwner, public vorx::IDoubleFormOwner {
public:
    using TModuleOwner::TModuleOwner;

    kv::AnsiString GetServerDocNo() const override { return ServerDocNo; }
    bool AllowTitleSort() const override { return TitleSort; }
    bool AllowBodyTitleSort() const override { return TitleSort; }
    kv::AnsiString GetBodyCarryOverFields() const override { return BodyCarryOver; }
    void ShowKeyText() override { ++keyTexts; }
    void SetStatusText(int Panel, const kv::AnsiString& Text) override { Panels[Panel] = Text; }
    bool IsBrowsePageShown() const override { return BrowsePage; }
    bool IsBodyPageVisible() const override { return true; }

    kv::AnsiString ServerDocNo;
    bool TitleSort = true;
    kv::AnsiString BodyCarryOver;
    bool BrowsePage = true;
    int keyTexts = 0;
    std::map<int, kv::AnsiString> Panels;
};

inline kv::TFieldDescs ReturnFields() {
    kv::TFieldDesc lines = Desc("LINES", kv::ftDataSet);
    kv::TFieldDesc serials = Desc("SERIALS", kv::ftDataSet);
    serials.Fields = {Desc("TK003", kv::ftString, 4, true)};
    lines.Fields = {Desc("TJ001", kv::ftString, 4, true), Desc("TJ002", kv::ftString, 11, true),
                    Desc("TJ003", kv::ftString, 4, true), Desc("TJ009", kv::ftFloat),
                    Desc("TJ010", kv::ftFloat),           Desc("TJ011", kv::ftString, 10),
                    Desc("FLAG", kv::ftInteger),          serials};
    return {Desc("TI001", kv::ftString, 4, true), Desc("TI002", kv::ftString, 11, true),
            Desc("TI003", kv::ftString, 8),       Desc("TI004", kv::ftString, 10),
            Desc("TI010", kv::ftFloat),           Desc("CREATOR", kv::ftString, 10),
            Desc("FLAG", kv::ftInteger),          lines};
}

inline kv::TPacketRow ReturnLine(const char* no, double qty, double amount) {
    using kv::Variant;
    return Row({Variant("3501"), Variant("20250415001"), Variant(no), Variant(qty), Variant(amount),
                Variant("L" + kv::AnsiString(no)), Variant(1), Variant()});
}

inline kv::TPacketRows ReturnRows() {
    using kv::Variant;
    kv::TPacketRow a = Row({Variant("3501"), Variant("20250415001"), Variant("20250415"),
                            Variant("S001"), Variant(0.0), Variant("DS"), Variant(1), Variant()});
    a.Detail(7) = {ReturnLine("0001", 2, 1.005), ReturnLine("0003", 3, 2.004)};
    a.Detail(7)[0].Detail(7) = {Row({Variant("S1")}), Row({Variant("S2")}), Row({Variant("S3")})};
    kv::TPacketRow b = Row({Variant("3501"), Variant("20250415002"), Variant("20250416"),
                            Variant("S002"), Variant(0.0), Variant("DS"), Variant(1), Variant()});
    return {a, b};
}

template <class TModule> class DocumentFixture : public MachineFixture {
protected:
    void SetUp() override {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        broker->ProgramID = "VORX52";
        broker->UserID = "DS";
        broker->CompanyID = "DEMO";
        broker->DBName = "DEMO";
        broker->Manager = host.Manager();
        ASSERT_TRUE(broker->InitServices());
        dm->Broker = broker;
        dm->MainTable = "PURTI";
        dm->SetKeyFields("TI001,TI002");
        dm->cdsMain->SetProvider(&provider);
        dm->cdsMain->Open();
    }
    kv::TField* H(const char* name) const { return dm->cdsMain->FieldByName(name); }

    // The text of the last message shown so far, '' when none.
    std::string Shown() const {
        return dialogs.Transcript().empty() ? std::string() : dialogs.Transcript().back().Text;
    }

    kvtest::DialogScript dialogs;
    kvtest::ScriptedHost host;
    kvtest::TMemoryProvider provider{"pvdMain", ReturnFields(), ReturnRows()};
    kv::Owned<TDocumentOwner> form = kv::New<TDocumentOwner>(nullptr);
    vorx::TBrokers* broker = kv::NewComponent<vorx::TBrokers>(*form);
    TModule* dm = kv::NewComponent<TModule>(*form);
};

} // namespace vorxtest
