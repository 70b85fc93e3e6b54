#include "framework/SingleCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/KrvEdit.h"
#include "framework/ColorComponents.h"
#include "framework/QBEForm.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "services/UDFFields.h"

namespace vorx {

KV_IMPLEMENT_CLASS(TfrmSingle, [](auto& c) {
    c.Field("pnlHead", &TfrmSingle::pnlHead);
    c.Field("pgHead", &TfrmSingle::pgHead);
    c.Field("tbsHead1", &TfrmSingle::tbsHead1);
    c.Field("tbsUDF", &TfrmSingle::tbsUDF);
    c.Field("tbsBrowse", &TfrmSingle::tbsBrowse);
    c.Field("gdHead", &TfrmSingle::gdHead);
    c.Field("ToolButton6", &TfrmSingle::ToolButton6);
    c.Field("btnOK", &TfrmSingle::btnOK);
    c.Field("btnCancel", &TfrmSingle::btnCancel);
    c.Field("miPreview", &TfrmSingle::miPreview);
    c.Field("miPrint", &TfrmSingle::miPrint);
    c.Field("miVoucherFormats", &TfrmSingle::miVoucherFormats);
    c.Field("miOK", &TfrmSingle::miOK);
    c.Field("miCancel", &TfrmSingle::miCancel);
    c.Field("miExport", &TfrmSingle::miExport);
    c.Field("miTable2Excel", &TfrmSingle::miTable2Excel);
    c.Field("miTable2Excel2", &TfrmSingle::miTable2Excel2);
    c.Field("P1", &TfrmSingle::P1);
    c.Field("miBBPrint", &TfrmSingle::miBBPrint);
    c.Field("miBBSelectAll", &TfrmSingle::miBBSelectAll);
    c.Field("miBBUnSelectAll", &TfrmSingle::miBBUnSelectAll);
    c.Field("miTools", &TfrmSingle::miTools);
    c.Field("miCacl", &TfrmSingle::miCacl);
    c.Field("miOptions", &TfrmSingle::miOptions);
    c.Field("mnCondition", &TfrmSingle::mnCondition);
    c.Field("popOpenF2Window", &TfrmSingle::popOpenF2Window);
    c.Field("popPrint", &TfrmSingle::popPrint);
    c.Field("miDirectPrint", &TfrmSingle::miDirectPrint);
    c.Field("miPriewPrint", &TfrmSingle::miPriewPrint);
    c.Field("miVoucherFormatsPrint", &TfrmSingle::miVoucherFormatsPrint);
    c.Field("pmMultiSelect", &TfrmSingle::pmMultiSelect);
    c.Field("pmColorCondition", &TfrmSingle::pmColorCondition);
    c.Field("ImageList2", &TfrmSingle::ImageList2);
    c.Field("SortMapList", &TfrmSingle::SortMapList);
    c.Method("FormCreate", &TfrmSingle::FormCreate);
    c.Method("FormClose", &TfrmSingle::FormClose);
    c.Method("FormDestroy", &TfrmSingle::FormDestroy);
    c.Method("FormKeyDown", &TfrmSingle::FormKeyDown);
    c.Method("FormKeyPress", &TfrmSingle::FormKeyPress);
    c.Method("FormResize", &TfrmSingle::FormResize);
    c.Method("FormShow", &TfrmSingle::FormShow);
    c.Method("pgHeadChange", &TfrmSingle::pgHeadChange);
    c.Method("pgHeadChanging", &TfrmSingle::pgHeadChanging);
    c.Method("miOKClick", &TfrmSingle::miOKClick);
    c.Method("miCancelClick", &TfrmSingle::miCancelClick);
    c.Method("miPrintClick", &TfrmSingle::miPrintClick);
    c.Method("miPreviewClick", &TfrmSingle::miPreviewClick);
    c.Method("miOptionsClick", &TfrmSingle::miOptionsClick);
    c.Method("gdHeadCalcCellColors", &TfrmSingle::gdHeadCalcCellColors);
    c.Method("gdHeadCalcTitleAttributes", &TfrmSingle::gdHeadCalcTitleAttributes);
    c.Method("gdHeadTitleButtonClick", &TfrmSingle::gdHeadTitleButtonClick);
    c.Method("gdHeadColEnter", &TfrmSingle::gdHeadColEnter);
    c.Method("gdHeadDblClick", &TfrmSingle::gdHeadDblClick);
    c.Method("gdHeadKeyDown", &TfrmSingle::gdHeadKeyDown);
    c.Method("gdHeadKeyUp", &TfrmSingle::gdHeadKeyUp);
    c.Method("gdHeadMouseDown", &TfrmSingle::gdHeadMouseDown);
    c.Method("gdHeadMouseMove", &TfrmSingle::gdHeadMouseMove);
    c.Method("gdHeadCalcTitleImage", &TfrmSingle::gdHeadCalcTitleImage);
    c.Method("miTable2ExcelClick", &TfrmSingle::miTable2ExcelClick);
    c.Method("miTable2Excel2Click", &TfrmSingle::miTable2Excel2Click);
    c.Method("popPrintPopup", &TfrmSingle::popPrintPopup);
    c.Method("MenuItem1Click", &TfrmSingle::MenuItem1Click);
    c.Method("miBBPrintClick", &TfrmSingle::miBBPrintClick);
    c.Method("miBBSelectAllClick", &TfrmSingle::miBBSelectAllClick);
    c.Method("miBBUnSelectAllClick", &TfrmSingle::miBBUnSelectAllClick);
    c.Method("P1Click", &TfrmSingle::P1Click);
    c.Method("btnCalcClick", &TfrmSingle::btnCalcClick);
    c.Method("miCaclClick", &TfrmSingle::miCaclClick);
});

AnsiString DocNoDateText(TField*, int, TDateTime) {
    return {};
}

TfrmSingle::TfrmSingle(TComponent* AOwner) : TfrmBase(AOwner) {}
TfrmSingle::~TfrmSingle() = default;

TdmSingle* TfrmSingle::SingleModule() const {
    return dynamic_cast<TdmSingle*>(DataModule);
}

// ---- Overrides ----------------------------------------------------------------------

void TfrmSingle::DoF2Key(Word& Key, TObject* Control) {
    TfrmBase::DoF2Key(Key, Control);
}
void TfrmSingle::AfterShow() {
    TfrmBase::AfterShow();
}
void TfrmSingle::SpareHook() {
    TfrmBase::SpareHook();
}
void TfrmSingle::AfterInit() {
    TfrmBase::AfterInit();
}
void TfrmSingle::ConnectData() {
    TfrmBase::ConnectData();
}
void TfrmSingle::LoadConfig() {
    TfrmBase::LoadConfig();
}
void TfrmSingle::ApplyLayout() {
    TfrmBase::ApplyLayout();
}
void TfrmSingle::SetupUserFields() {
    TfrmBase::SetupUserFields();
}
void TfrmSingle::UpdateButtons() {
    TfrmBase::UpdateButtons();
}
bool TfrmSingle::Add(bool Fresh) {
    return TfrmBase::Add(Fresh);
}
bool TfrmSingle::Modify() {
    return TfrmBase::Modify();
}
bool TfrmSingle::Delete(bool Ask) {
    return TfrmBase::Delete(Ask);
}
bool TfrmSingle::Query() {
    return TfrmBase::Query();
}
bool TfrmSingle::Save() {
    return false;
}
bool TfrmSingle::Cancel(bool Ask) {
    return TfrmBase::Cancel(Ask);
}
bool TfrmSingle::KeepChangesAfterFailedSave() {
    return false;
}
bool TfrmSingle::ValidateRequired(TDataSet* DataSet) {
    return TfrmBase::ValidateRequired(DataSet);
}
void TfrmSingle::ShowState(int Kind) {
    TfrmBase::ShowState(Kind);
}
void TfrmSingle::HighlightFields() {
    TfrmBase::HighlightFields();
}

// ---- New virtual operations ---------------------------------------------------------

void TfrmSingle::pgHeadChange(TObject*) {}
TField* TfrmSingle::FindTableField(const AnsiString&, const AnsiString&) {
    return nullptr;
}
void TfrmSingle::ShowAttachments() {}
bool TfrmSingle::HasAttachment() {
    return false;
}
void TfrmSingle::LoadAttachmentKeys() {}
void TfrmSingle::RequireComboFields() {}
void TfrmSingle::UpdateBatchMenu() {}
void TfrmSingle::QueryUDFValue(TUDFField*, TStrings*, Variant& Result) {
    Result = Variant();
}
void TfrmSingle::UDFFieldChange(TField*) {}
TField* TfrmSingle::FindQualifiedField(const AnsiString&) {
    return nullptr;
}
void TfrmSingle::ApplyColorFilter() {}
void TfrmSingle::ColorConditionClick(TObject*) {}
void TfrmSingle::SetupQueryDialog() {}
void TfrmSingle::AddWithParam(const Variant&) {}
void TfrmSingle::ModifyWithParam(const Variant&) {}
void TfrmSingle::FollowLink(TwwDBGrid*, TDataSet*) {}
void TfrmSingle::RunSavedCondition(TObject*) {}
void TfrmSingle::GetSignOffFlag(const AnsiString&, const AnsiString&, Variant&) {}
void TfrmSingle::GetSignOffSettings(const AnsiString&, const AnsiString&, Variant&) {}
void TfrmSingle::GetRelatedInfo(const AnsiString&, const AnsiString&, const AnsiString&,
                                const AnsiString&, const AnsiString&, AnsiString&) {}
void TfrmSingle::GetVoucherKey(AnsiString&) {}
void TfrmSingle::FillVoucherFormats(TMenuItem*, bool) {}
void TfrmSingle::DataImport(const AnsiString&) {}

// ---- Dynamic operations -------------------------------------------------------------

void TfrmSingle::OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Where,
                                   const AnsiString& Order) {
    TfrmBase::OpenWithCondition(DataSet, Where, Order);
}
void TfrmSingle::CreateColorComponents(const AnsiString&) {}
void TfrmSingle::GetNewDocNo(AnsiString&) {}
void TfrmSingle::LoadSavedConditions() {}
void TfrmSingle::RunCondition(const AnsiString&, const AnsiString&, int) {}

// ---- The module's owner -------------------------------------------------------------

AnsiString TfrmSingle::GetServerDocNo() const {
    return ServerDocNo;
}
bool TfrmSingle::AllowTitleSort() const {
    return TitleSortAllowed;
}
AnsiString TfrmSingle::GetLocateText() const {
    return LocateText;
}
bool TfrmSingle::IsColorManage() const {
    return ColorManageOn;
}
bool TfrmSingle::OpenColorDataForCurrent() {
    return TfrmBase::OpenColorDataForCurrent();
}
void TfrmSingle::OpenColorData() {
    OpenColorData(CurrentWhere, CurrentOrder);
}
void TfrmSingle::RestoreColors() {}
void TfrmSingle::ApplyRecordColors(TDataSet*) {}
bool TfrmSingle::IsHeadRowSelected() const {
    return false;
}
void TfrmSingle::UnselectAllHeadRows() {}
TMT_Doc* TfrmSingle::GetUserSettings() {
    return GetUserSettingsDoc();
}

// ---- Handlers -----------------------------------------------------------------------

void TfrmSingle::FormCreate(TObject* Sender) {
    TfrmBase::FormCreate(Sender);
}
void TfrmSingle::FormClose(TObject* Sender, TCloseAction& Action) {
    TfrmRadical::FormClose(Sender, Action);
}
void TfrmSingle::FormDestroy(TObject* Sender) {
    TfrmRadical::FormDestroy(Sender);
}
void TfrmSingle::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
    TfrmBase::FormKeyDown(Sender, Key, Shift);
}
void TfrmSingle::FormKeyPress(TObject* Sender, char& Key) {
    TfrmRadical::FormKeyPress(Sender, Key);
}
void TfrmSingle::FormResize(TObject* Sender) {
    TfrmRadical::FormResize(Sender);
}
void TfrmSingle::FormShow(TObject* Sender) {
    TfrmRadical::FormShow(Sender);
}
void TfrmSingle::pgHeadChanging(TObject*, bool&) {}
void TfrmSingle::miOKClick(TObject*) {
    Save();
}
void TfrmSingle::miCancelClick(TObject*) {
    Cancel(true);
}
void TfrmSingle::miPrintClick(TObject*) {}
void TfrmSingle::miPreviewClick(TObject*) {}
void TfrmSingle::miOptionsClick(TObject*) {}
void TfrmSingle::gdHeadCalcCellColors(TObject*, TField*, TGridDrawState, bool, TFont*, TBrush*) {}
void TfrmSingle::gdHeadCalcTitleAttributes(TObject*, AnsiString, TFont*, TBrush*, TAlignment&) {}
void TfrmSingle::gdHeadTitleButtonClick(TObject*, AnsiString) {}
void TfrmSingle::gdHeadColEnter(TObject*) {}
void TfrmSingle::gdHeadDblClick(TObject*) {}
void TfrmSingle::gdHeadKeyDown(TObject*, Word&, TShiftState) {}
void TfrmSingle::gdHeadKeyUp(TObject*, Word&, TShiftState) {}
void TfrmSingle::gdHeadMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmSingle::gdHeadMouseMove(TObject*, TShiftState, int, int) {}
void TfrmSingle::gdHeadCalcTitleImage(TObject*, TField*, TwwTitleImageAttributes&) {}
void TfrmSingle::miTable2ExcelClick(TObject*) {}
void TfrmSingle::miTable2Excel2Click(TObject*) {}
void TfrmSingle::popPrintPopup(TObject*) {}
void TfrmSingle::MenuItem1Click(TObject*) {}
void TfrmSingle::miBBPrintClick(TObject*) {}
void TfrmSingle::miBBSelectAllClick(TObject*) {}
void TfrmSingle::miBBUnSelectAllClick(TObject*) {}
void TfrmSingle::P1Click(TObject*) {}
void TfrmSingle::btnCalcClick(TObject*) {}
void TfrmSingle::miCaclClick(TObject*) {}
void TfrmSingle::ColorButtonClick(TObject*) {}

// ---- Private ------------------------------------------------------------------------

void TfrmSingle::DrawImages() {}
void TfrmSingle::CreateToolButtons() {}
TTabSheet* TfrmSingle::NextVisiblePage(TTabSheet*, bool) const {
    return nullptr;
}
TTabSheet* TfrmSingle::LastEditPage() const {
    return nullptr;
}
void TfrmSingle::ShowFirstPage() {}
void TfrmSingle::ShowBrowsePage() {}
void TfrmSingle::FocusIfPossible(TWinControl*) {}
bool TfrmSingle::IsHeadKeyField(const AnsiString&) const {
    return false;
}
bool TfrmSingle::EnterOnControl(TWinControl*) {
    return false;
}
bool TfrmSingle::OnMultiSelectedColumn() const {
    return false;
}
void TfrmSingle::ToggleHeadRowSelection() {}
void TfrmSingle::PrepareQueryDialog() {}
void TfrmSingle::ShowConditionFailure(const AnsiString&) {}

} // namespace vorx
