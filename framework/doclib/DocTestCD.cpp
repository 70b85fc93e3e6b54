/*
 * Data module of a test document with a header table and a line table. When each table opens, it
 * gives the known fields their display captions. It fills the blank header fields of a new record
 * with defaults. When the header's type equals NumberedDocType, it asks the owning single form for
 * a document number. That number is asked for once after a new record is filled, and again
 * whenever the type is changed while inserting.
 */
#include "framework/doclib/DocTestCD.h"

#include "framework/SingleCF.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopedValue.h"
#include "platform/rtl/SysUtils.h"
#include "services/LibVCLs.h"

using namespace kv;

namespace doclib {

// Registers the handlers by name so that the data module's events can be bound to them.
KV_IMPLEMENT_CLASS(TdmDocTest, [](auto& c) {
    c.Method("DataModuleCreate", &TdmDocTest::DataModuleCreate);
    c.Method("cdsMainOpened", &TdmDocTest::cdsMainOpened);
    c.Method("cdsBody1Opened", &TdmDocTest::cdsBody1Opened);
});

namespace {

constexpr const char* TypeField = "TI001";
constexpr const char* DateField = "TI003";
constexpr const char* ConfirmField = "TI013";

struct TLabel {
    const char* Field;
    const char* Caption; // UTF-8
};
// Captions go to the fields as display labels. A field the table does not have is skipped.
constexpr TLabel HeadLabels[] = {{"TI001", "单别"},
                                 {"TI002", "单号"},
                                 {"TI003", "退货日期"},
                                 {"TI004", "供应商"},
                                 {"TI012", "备注"}};
constexpr TLabel LineLabels[] = {
    {"TJ003", "序号"}, {"TJ004", "品号"}, {"TJ008", "单价"}, {"TJ009", "数量"}, {"TJ010", "金额"}};

template <std::size_t N> void SetLabels(TDataSet* DataSet, const TLabel (&Labels)[N]) {
    for (const TLabel& label : Labels)
        if (TField* field = DataSet->FindField(label.Field))
            field->SetDisplayLabel(Utf8ToAnsi(label.Caption));
}

// Writes the field only while it holds nothing.
void DefaultTo(TDataSet* DataSet, const char* Name, const AnsiString& Value) {
    TField* field = DataSet->FindField(Name);
    if (field && Trim(field->AsString()).empty())
        SetFieldValue(field, Value, false);
}

} // namespace

TdmDocTest::TdmDocTest(TComponent* AOwner) : TdmDouble(AOwner) {}

void TdmDocTest::DataModuleCreate(TObject* Sender) {
    TdmDouble::DataModuleCreate(Sender);
    // The header date field that the new document number is counted under.
    NumberDateField = DateField;
    // Type, date and supplier are carried into the next new header.
    SetCarryOverFields("TI001,TI003,TI004");
}

void TdmDocTest::cdsMainOpened(TDataSet* DataSet) {
    TdmBase::cdsMainAfterOpen(DataSet);
    SetLabels(DataSet, HeadLabels);
    // Hooks the type field on every open of cdsMain, so that a change of type renumbers the
    // header.
    if (TField* type = DataSet->FindField(TypeField))
        type->OnChange = TFieldNotifyEvent(this, &TdmDocTest::TypeChange);
}

void TdmDocTest::cdsBody1Opened(TDataSet* DataSet) {
    TdmDouble::cdsBody1AfterOpen(DataSet);
    SetLabels(DataSet, LineLabels);
}

// The defaults are written while initializing_ is set. A change of type during these writes
// therefore does not number the header, and NumberNewHeader runs once at the end, after the type
// has its final value.
void TdmDocTest::InitNewRecord() {
    {
        // The carried or default type numbers the header once, below.
        const TScopedValue filling(initializing_, true);
        TdmDouble::InitNewRecord();
        // The date default is today's date as an eight-digit "yyyymmdd" string.
        DefaultTo(cdsMain, DateField, FormatDateTime("yyyymmdd", Date()));
        DefaultTo(cdsMain, TypeField, NumberedDocType);
        DefaultTo(cdsMain, ConfirmField, "N");
    }
    NumberNewHeader();
}

void TdmDocTest::TypeChange(TField*) {
    // Numbers the header only for a record being inserted, and never while InitNewRecord is
    // filling it.
    if (!initializing_ && cdsMain->State() == dsInsert)
        NumberNewHeader();
}

void TdmDocTest::NumberNewHeader() {
    // Auto-numbering is switched off whenever the trimmed type differs from NumberedDocType.
    const bool numbered = Trim(cdsMain->FieldByName(TypeField)->AsString()) == NumberedDocType;
    SetAutoNumber(numbered);
    auto* form = dynamic_cast<TfrmSingle*>(Owner());
    // Without a TfrmSingle owner, the number field is left as it is.
    if (!numbered || !form)
        return;
    AnsiString no;
    // The form's GetNewDocNo can give "unknown" when no number can be had, and that text is then
    // written as is.
    form->GetNewDocNo(no);
    SetFieldValue(cdsMain->FieldByName(AutoNumberField), no, false);
}

} // namespace doclib
