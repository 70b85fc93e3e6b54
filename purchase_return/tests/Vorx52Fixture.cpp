/*
 * Builds a test fixture for the VORX52 program: a probe form with four named edit controls, a data
 * module wired to a fake stand-alone host and a fake application server, and an in-memory provider
 * holding two header rows, the first with one detail line. SetUp must run before the other
 * helpers. It registers host lookups, message texts and an exchange-rate counter, then derives
 * field descriptions from the data module's client datasets so that packet rows line up with them
 * column for column. Messages reads back the message lookups the host recorded, and Type reports
 * whether setting a field's text was aborted.
 */
#include "purchase_return/tests/Vorx52Fixture.h"

#include "platform/rtl/Exceptions.h"

namespace vorxtest {

using kv::AnsiString;
using kv::Variant;

KV_IMPLEMENT_CLASS(TfrmVorx52Probe);

// Creates four TEdit controls owned and parented by the form so that FindComponent, and therefore
// Editor, can find them by name; cboTI009 is a TEdit here as well, despite its prefix.
TfrmVorx52Probe::TfrmVorx52Probe(kv::TComponent* AOwner) : TfrmDouble(AOwner) {
    for (const char* name : {"edTI004", "edTI035", "edTI027", "cboTI009"}) {
        auto* editor = kv::NewComponent<kv::TEdit>(*this);
        editor->SetName(name);
        editor->SetParent(this);
    }
}

// Recursively describes the data fields of DataSet in field order, skipping fields whose kind is
// not fkData. A field is flagged as a key only if its name is in keys. An ftDataSet field gets its
// nested descriptions from the Nested entry of the same name, and Nested.at throws
// std::out_of_range if that name is absent.
kv::TFieldDescs DescsOf(kv::TDataSet* DataSet, const std::map<std::string, kv::TDataSet*>& Nested) {
    static const std::vector<std::string> keys = {"TI001", "TI002", "TJ001", "TJ002", "TJ003",
                                                  "MB001", "MB002", "MB003", "MB004"};
    kv::TFieldDescs out;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        kv::TField* f = DataSet->Fields()[i];
        if (f->FieldKind() != kv::fkData)
            continue;
        const std::string name = f->FieldName();
        const bool key = std::find(keys.begin(), keys.end(), name) != keys.end();
        kv::TFieldDesc d = Desc(name.c_str(), f->DataType(), f->Size(), key);
        if (f->DataType() == kv::ftDataSet)
            d.Fields = DescsOf(Nested.at(name), Nested);
        out.push_back(d);
    }
    return out;
}

// Builds one packet row with a value for each description, in description order. Names missing
// from Values get an empty Variant, and names in Values with no description are ignored. For
// example, fields TI001, TI002 and FLAG with Values {TI001:"3501"} give "3501", empty, empty.
kv::TPacketRow RowOf(const kv::TFieldDescs& Fields, const std::map<std::string, Variant>& Values) {
    kv::TPacketRow row;
    for (const kv::TFieldDesc& d : Fields) {
        auto it = Values.find(d.Name);
        row.Values.push_back(it == Values.end() ? Variant() : it->second);
    }
    return row;
}

Variant SupplierRow(const char* name, const char* currency, const char* status,
                    const char* invoiceKind, const char* taxType, const char* rate) {
    // All 31 columns start as empty strings; only the indices set below carry supplier data, so
    // cols[3] and cols[6] through cols[11] stay "".
    std::vector<Variant> cols(31, Variant(""));
    cols[0] = name;
    cols[1] = currency;
    cols[2] = "01";
    cols[4] = AnsiString(name) + " Ltd";
    cols[5] = "04595257";
    cols[12] = status;
    cols[16] = invoiceKind;
    cols[17] = taxType;
    cols[26] = "N";
    cols[30] = rate;
    return ArrayOf(cols);
}

void Vorx52Fixture::SetUp() {
    SetMachine({{"ClientPath", "C:\\Calvero"}});
    WriteConfigured("C:\\Calvero\\CalveroC.ini",
                    "[StandAlone]\r\nUserID=DS\r\nCompanyID=DEMO\r\nDBName=DEMO\r\n");
    standAloneHost.OnCheckValue("ADMMB", "06", Variant(),
                                kv::VarArrayOf({"Returns", "", "", "", "", "", "", "N", "W"}));
    // Each code gets an E and a W text made of the letter, the code and " %s", so a test can tell
    // exactly which message was requested.
    for (const char* code :
         {"000001", "000002", "000004", "000005", "000033", "100006", "100007", "100012", "100013",
          "100021", "100044", "100068", "100088", "100174", "100312", "100401", "200135"}) {
        standAloneHost.SetMessage("E", code, AnsiString("E") + code + " %s");
        standAloneHost.SetMessage("W", code, AnsiString("W") + code + " %s");
    }
    standAloneHost.OnCheckValue("CMSMF", "01", Variant(), kv::VarArrayOf({"RMB"}));
    standAloneHost.OnCheckValue("CMSMB", "02", Variant(), kv::VarArrayOf({"F01", "Plant 1"}));
    standAloneHost.OnCheckValue("CMSNA", "01", Variant(), kv::VarArrayOf({"Net 60"}));
    standAloneHost.OnCheckValue("CMSMB", "01", Variant(), kv::VarArrayOf({"Plant 1"}));
    standAloneHost.OnCheckValue("CMSNO", "01", Variant(), kv::VarArrayOf({"Line upgrade"}));
    standAloneHost.OnCheckValue("PURMA", "01", kv::VarArrayOf({"S001"}),
                                SupplierRow("Acme", "RMB", "1", "S", "2", "0.13"));
    standAloneHost.OnCheckValue("PURMA", "01", kv::VarArrayOf({"S005"}),
                                SupplierRow("Closed", "USD", "2", "A", "2", "0.05"));
    // An empty or RMB currency gives a rate of 1.0, USD gives 7.1, and any other currency gives
    // 0.0.
    standAloneHost.OnCounter("ExchangeRate", [](const Variant& params, const Variant&) {
        const AnsiString currency = kv::VarToStr(params[0]);
        if (currency.empty() || currency == "RMB")
            return Variant(1.0);
        return Variant(currency == "USD" ? 7.1 : 0.0);
    });

    // The data module is created with the form as its owner. The broker, the app server and the
    // server answers must all be set before OpenData runs below.
    form = kv::New<TfrmVorx52Probe>();
    dm = kv::NewComponent<vorx::TdmVorx52>(*form);
    form->DataModule = dm;
    dm->Broker = form->Brokers;
    dm->AppServer = AsVariant(server);
    server->Answer("GetBaseLimitedRecs", kv::VarArrayOf({Variant(), Variant()}));
    // WhatIs returns "20250415" only when the first argument is TODAY, and an empty Variant
    // otherwise.
    server->On("WhatIs", [](std::span<Variant> args) {
        return kv::VarToStr(args[0]) == "TODAY" ? Variant("20250415") : Variant();
    });
    form->Brokers->ProgramID = "VORX52";
    form->Brokers->UserID = "DS";
    form->Brokers->DBName = "DEMO";
    form->Brokers->ServerData->SetText("M11_TABLE=PURTI\r\nM11_KEY=TI001,TI002\r\n"
                                       "D11_TABLE=PURTJ\r\nD11_KEY=TJ001,TJ002,TJ003\r\n");
    form->Brokers->SetSysParam("SYS003", "RMB");
    form->Brokers->SetSysParam("SYS004", "0.17");
    form->Brokers->SetSysParam("SYS026", "2");
    dm->MainTable = "PURTI";
    dm->SetKeyFields("TI001,TI002");

    // The nested qryBody and qryFoot fields of cdsMain take their column layouts from cdsBody1 and
    // cdsFoot.
    const kv::TFieldDescs fields =
        DescsOf(dm->cdsMain, {{"qryBody", dm->cdsBody1}, {"qryFoot", dm->cdsFoot}});
    kv::TPacketRow doc = RowOf(fields, {{"TI001", "3501"},
                                        {"TI002", "20250415001"},
                                        {"TI004", "S001"},
                                        {"TI006", "RMB"},
                                        {"TI007", 1.0},
                                        {"TI008", "S"},
                                        {"TI009", "2"},
                                        {"TI013", "N"},
                                        {"TI014", "20250415"},
                                        {"TI027", 0.13},
                                        {"FLAG", 1}});
    // The position of qryBody in fields locates both the nested detail descriptions and the detail
    // slot of doc.
    const std::size_t lines = static_cast<std::size_t>(kv::FindFieldDesc(fields, "qryBody"));
    const kv::TFieldDescs& lineFields = fields[lines].Fields;
    doc.Detail(lines) = {RowOf(lineFields, {{"TJ001", "3501"},
                                            {"TJ002", "20250415001"},
                                            {"TJ003", "0001"},
                                            {"TJC01", "2"},
                                            {"TJ004", "RM-1001"},
                                            {"TJ009", 10.0},
                                            {"TJ010", 100.0},
                                            {"TJ030", 100.0},
                                            {"TJ031", 13.0},
                                            {"TJ032", 100.0},
                                            {"TJ033", 13.0},
                                            {"FLAG", 1}})};
    // The second header row has no detail lines and holds only the keys, TI013 and FLAG.
    kv::TPacketRow empty =
        RowOf(fields, {{"TI001", "3501"}, {"TI002", "20250415002"}, {"TI013", "N"}, {"FLAG", 1}});
    // The fixture keeps ownership of the provider while cdsMain receives only a raw pointer, so
    // the provider must outlive any use of cdsMain.
    provider =
        std::make_unique<kvtest::TMemoryProvider>("pvdMain", fields, kv::TPacketRows{doc, empty});
    dm->cdsMain->SetProvider(provider.get());
    dm->cdsSaveCondition->SetProvider(&plans);
    // ASSERT_TRUE inside SetUp returns from SetUp on failure, so the steps for rights and edit
    // state are skipped if OpenData fails.
    ASSERT_TRUE(dm->OpenData());
    form->SetRights("Y,N,YYYYYYYYYYYY,YYYYYYYYYYYY,YYYYYYYYYYYY", "", "");
    form->IsKeepOnAdd = false;
    form->SetEditState(vorx::esBrowse);
    form->AfterScroll(dm->cdsMain);
}

// Turns each recorded GetMessage call into "first argument/second argument", for example
// "E/100006", in the order the calls were recorded.
std::vector<std::string> Vorx52Fixture::Messages() const {
    std::vector<std::string> out;
    for (const kvtest::HostCall& c : standAloneHost.CallsTo("GetMessage"))
        out.push_back(kv::VarToStr(c.args.at(0)) + "/" + kv::VarToStr(c.args.at(1)));
    return out;
}

void Vorx52Fixture::AddDocument() {
    // ASSERT_TRUE in a void helper returns only from this helper on failure, so the calling test
    // keeps running unless it checks for a fatal failure.
    ASSERT_TRUE(form->Add(true));
}

// Returns false only when setting the text raises kv::EAbort; any other exception propagates to
// the caller.
bool Vorx52Fixture::Type(const char* field, const AnsiString& text) {
    try {
        H(field)->SetText(text);
        return true;
    } catch (const kv::EAbort&) {
        return false;
    }
}

// Returns null when no component has that name or when the component found is not a TWinControl.
kv::TWinControl* Vorx52Fixture::Editor(const char* name) const {
    return dynamic_cast<kv::TWinControl*>(form->FindComponent(name));
}

} // namespace vorxtest
