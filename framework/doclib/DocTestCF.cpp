/*
 * Builds the purchase-return document form on TfrmDouble. FormCreate makes the TdmDocTest data
 * module before the base creation runs, then points the five header edits at the module's dsMain.
 * LoadConfig adds the confirm field, the required fields and the key display fields on top of the
 * base configuration. The read-only properties registered below let a script read the shown stamp,
 * the focused control, the current grid field, the header page, the open mode, the result code,
 * the keep-on-add setting and whether lines may be inserted. The name getters return an empty
 * string when their control is absent.
 */
#include "framework/doclib/DocTestCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/KrvEdit.h"
#include "framework/doclib/DocTestCD.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

using namespace kv;

namespace doclib {

KV_IMPLEMENT_CLASS(TfrmDocTest, [](auto& c) {
    c.Field("edTI001", &TfrmDocTest::edTI001);
    c.Field("edTI002", &TfrmDocTest::edTI002);
    c.Field("edTI003", &TfrmDocTest::edTI003);
    c.Field("edTI004", &TfrmDocTest::edTI004);
    c.Field("edTI012", &TfrmDocTest::edTI012);
    c.Method("FormCreate", &TfrmDocTest::FormCreate);
    c.ReadOnly("Stamp", [](TfrmDocTest& f) { return f.StampName(); });
    c.ReadOnly("Focused", [](TfrmDocTest& f) { return f.FocusedName(); });
    c.ReadOnly("BodyField", [](TfrmDocTest& f) { return f.BodyFieldName(); });
    c.ReadOnly("ActivePage", [](TfrmDocTest& f) { return f.ActivePageName(); });
    c.ReadOnly("OpenMode", [](TfrmDocTest& f) { return static_cast<int>(f.OpenMode); });
    c.ReadOnly("ResultCode", [](TfrmDocTest& f) { return f.ResultCode; });
    c.ReadOnly("KeepOnAdd", [](TfrmDocTest& f) { return f.IsKeepOnAdd; });
    // Gives false while gdBody1 is still null; otherwise it gives whether the grid's key options
    // allow inserting lines.
    c.ReadOnly("BodyLinesEditable", [](TfrmDocTest& f) {
        return f.gdBody1 && f.gdBody1->KeyOptions().Contains(dgAllowInsert);
    });
});

TfrmDocTest::TfrmDocTest(TComponent* AOwner) : TfrmDouble(AOwner) {}

void TfrmDocTest::FormCreate(TObject* Sender) {
    DataModule = NewComponent<TdmDocTest>(*this);
    TfrmDouble::FormCreate(Sender);
    // Comes last because it reads dsMain from the module made two lines above.
    BindHeaderEdits();
}

void TfrmDocTest::BindHeaderEdits() {
    // DataModule holds the TdmDocTest made in FormCreate, so this downcast matches what was stored
    // there.
    auto* dm = static_cast<TdmDocTest*>(DataModule);
    const std::initializer_list<TDBEdit*> edits = {edTI001, edTI002, edTI003, edTI004, edTI012};
    for (TDBEdit* edit : edits)
        edit->SetDataSource(dm->dsMain);
}

void TfrmDocTest::GetProgramID(AnsiString& ID) {
    ID = DocTestProgramID;
}

void TfrmDocTest::LoadConfig() {
    TfrmDouble::LoadConfig();
    SetConfirmField("TI013");
    // Each dataset name is followed by a colon and its comma-separated fields, with semicolons
    // between datasets: TI003 and TI004 are required in the header and TJ004 in each line.
    SetRequiredFields("cdsMain:TI003,TI004;cdsBody1:TJ004");
    BodyKeyDisplayFields = "TJ003,TJ004";
}

AnsiString TfrmDocTest::StampName() const {
    // TStamp::None breaks out of the switch and falls to the empty string returned below it.
    switch (ShownStamp()) {
    case TStamp::Confirmed:
        return "CONFIRM";
    case TStamp::Void:
        return "INVALID";
    case TStamp::Processed:
        return "NOGOOD";
    case TStamp::None:
        break;
    }
    return {};
}

AnsiString TfrmDocTest::FocusedName() const {
    // A null active control yields an empty name.
    const TWinControl* control = Screen->ActiveControl();
    return control ? control->Name() : AnsiString();
}

AnsiString TfrmDocTest::BodyFieldName() const {
    TField* field = gdBody1 ? gdBody1->SelectedField() : nullptr;
    return field ? field->FieldName() : AnsiString();
}

AnsiString TfrmDocTest::ActivePageName() const {
    TTabSheet* page = pgHead ? pgHead->ActivePage() : nullptr;
    return page ? page->Name() : AnsiString();
}

} // namespace doclib
