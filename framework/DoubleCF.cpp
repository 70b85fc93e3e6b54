/*
 * The form layer of head/body documents, built on TfrmSingle and working through a TdmDouble that
 * DoubleModule returns. It lays out the head page above the body page, moves the keyboard from the
 * last head control into the body grid, and keeps the status-bar counters and the key text
 * current. Saving posts the lines and then the head, copies head fields into every line, applies
 * everything through the data module, and then finds the saved document again, by the server's
 * number when it differs. The head's confirm field decides which confirm, unconfirm and void
 * commands are enabled and which stamp is shown. State changes go through a COM transaction
 * manager whose parameters are built from the head keys.
 */
#include "framework/DoubleCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/KVConfirmDate.h"
#include "framework/AppServer.h"
#include "framework/ColorComponents.h"
#include "framework/KnlBase.h"
#include "framework/QBEForm.h"
#include "framework/StampImages.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/widgets/WwClientDataSet.h"
#include "platform/widgets/WwDBComb.h"
#include "platform/widgets/WwDBComboDlg.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MTDoc.h"
#include "services/MsgCodes.h"
#include "services/UDFFields.h"

using namespace kv;

namespace vorx {

// Registers each component field and event handler under the name given in its string. The form
// description is bound by these names, so a renamed member needs its string changed here as well.
KV_IMPLEMENT_CLASS(TfrmDouble, [](auto& c) {
    c.Field("sprBody", &TfrmDouble::sprBody);
    c.Field("pnlFoot", &TfrmDouble::pnlFoot);
    c.Field("pgBody", &TfrmDouble::pgBody);
    c.Field("tbsBody1", &TfrmDouble::tbsBody1);
    c.Field("gdBody1", &TfrmDouble::gdBody1);
    c.Field("ImgConfirm", &TfrmDouble::ImgConfirm);
    c.Field("btnConfirm", &TfrmDouble::btnConfirm);
    c.Field("btnUnConfirm", &TfrmDouble::btnUnConfirm);
    c.Field("btnInvalid", &TfrmDouble::btnInvalid);
    c.Field("btnFlow", &TfrmDouble::btnFlow);
    c.Field("btnAttach", &TfrmDouble::btnAttach);
    c.Field("btnSepQuenmar", &TfrmDouble::btnSepQuenmar);
    c.Field("btnQuenmar", &TfrmDouble::btnQuenmar);
    c.Field("miConfirm", &TfrmDouble::miConfirm);
    c.Field("miUnConfirm", &TfrmDouble::miUnConfirm);
    c.Field("miInvalid", &TfrmDouble::miInvalid);
    c.Field("miBodyToExcel", &TfrmDouble::miBodyToExcel);
    c.Field("miBodyToExcel2", &TfrmDouble::miBodyToExcel2);
    c.Field("miBBConfirm", &TfrmDouble::miBBConfirm);
    c.Field("miBBCancelConfirm", &TfrmDouble::miBBCancelConfirm);
    c.Field("DropDownPopupMenu", &TfrmDouble::DropDownPopupMenu);
    c.Field("KVPager", &TfrmDouble::KVPager);
    c.Field("Attach", &TfrmDouble::Attach);
    c.Field("mnuCopy", &TfrmDouble::mnuCopy);
    c.Field("popQuenmar", &TfrmDouble::popQuenmar);
    c.Field("miGoConfirm", &TfrmDouble::miGoConfirm);
    c.Field("miGoUnConfirm", &TfrmDouble::miGoUnConfirm);
    c.Field("miGoInvalid", &TfrmDouble::miGoInvalid);
    c.Field("miViewQuenmar", &TfrmDouble::miViewQuenmar);
    c.Field("mConfirmErp", &TfrmDouble::mConfirmErp);
    c.Field("mUpdateConfirm", &TfrmDouble::mUpdateConfirm);
    c.Method("FormCreate", &TfrmDouble::FormCreate);
    c.Method("FormDestroy", &TfrmDouble::FormDestroy);
    c.Method("FormShow", &TfrmDouble::FormShow);
    c.Method("FormKeyPress", &TfrmDouble::FormKeyPress);
    c.Method("FormKeyDown", &TfrmDouble::FormKeyDown);
    c.Method("pgHeadChange", &TfrmDouble::pgHeadChange);
    c.Method("pnlHeadResize", &TfrmDouble::pnlHeadResize);
    c.Method("pgHeadResize", &TfrmDouble::pgHeadResize);
    c.Method("pgBodyEnter", &TfrmDouble::pgBodyEnter);
    c.Method("gdHeadDblClick", &TfrmDouble::gdHeadDblClick);
    c.Method("btnReFreshClick", &TfrmDouble::btnReFreshClick);
    c.Method("BodyCustomDlg", &TfrmDouble::BodyCustomDlg);
    c.Method("miOpenF2WindowClick", &TfrmDouble::miOpenF2WindowClick);
    c.Method("miOpenF3WindowClick", &TfrmDouble::miOpenF3WindowClick);
    c.Method("miOpenF4WindowClick", &TfrmDouble::miOpenF4WindowClick);
    c.Method("gdBody1Enter", &TfrmDouble::gdBody1Enter);
    c.Method("gdBody1Exit", &TfrmDouble::gdBody1Exit);
    c.Method("gdBody1KeyDown", &TfrmDouble::gdBody1KeyDown);
    c.Method("gdBody1ColEnter", &TfrmDouble::gdBody1ColEnter);
    c.Method("gdBody1DblClick", &TfrmDouble::gdBody1DblClick);
    c.Method("miConfirmClick", &TfrmDouble::miConfirmClick);
    c.Method("miUnConfirmClick", &TfrmDouble::miUnConfirmClick);
    c.Method("miInvalidClick", &TfrmDouble::miInvalidClick);
    c.Method("miBBConfirmClick", &TfrmDouble::miBBConfirmClick);
    c.Method("miBBCancelConfirmClick", &TfrmDouble::miBBCancelConfirmClick);
    c.Method("miBBSelectAllClick", &TfrmDouble::miBBSelectAllClick);
    c.Method("btnAttachClick", &TfrmDouble::btnAttachClick);
    c.Method("AttachClick", &TfrmDouble::AttachClick);
    c.Method("mnuCopyClick", &TfrmDouble::mnuCopyClick);
    c.Method("miBodyToExcelClick", &TfrmDouble::miBodyToExcelClick);
    c.Method("miBodyToExcel2Click", &TfrmDouble::miBodyToExcel2Click);
    c.Method("KVPagerClick", &TfrmDouble::KVPagerClick);
    c.Method("QuenmarClick", &TfrmDouble::QuenmarClick);
    c.Method("btnQuenmarClick", &TfrmDouble::btnQuenmarClick);
    c.Method("miGoConfirmClick", &TfrmDouble::miGoConfirmClick);
    c.Method("miGoUnConfirmClick", &TfrmDouble::miGoUnConfirmClick);
    c.Method("miGoInvalidClick", &TfrmDouble::miGoInvalidClick);
    c.Method("miViewQuenmarClick", &TfrmDouble::miViewQuenmarClick);
    c.Method("mConfirmErpClick", &TfrmDouble::mConfirmErpClick);
    c.Method("mUpdateConfirmClick", &TfrmDouble::mUpdateConfirmClick);
});

namespace {

// The rights bit of sending documents for sign-off.
constexpr int rbSendForSignOff = 43;
// The images of the attachment button.
constexpr int NoAttachmentImage = 16;
constexpr int AttachmentImage = 17;
// The distance of the stamp from the top and right edges of pnlHead.
constexpr int StampMargin = 5;
// A body page this low counts as folded away.
constexpr int FlatBodyHeight = 5;
constexpr Word VkF2 = 113;
constexpr Word VkF4 = 115;
constexpr Word VkDown = 40;
constexpr Word VkDelete = 46;

// A null dataset counts as not editing. Only the edit and insert states count as editing, so
// setkey and calculation states do not.
bool IsEditing(const TDataSet* ds) {
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

// Lets callers post unconditionally: a dataset in browse state, or a null one, is left untouched.
void PostIfEditing(TDataSet* ds) {
    if (IsEditing(ds))
        ds->Post();
}

// Only integer, float and currency types count as numeric. Text, dates and every other type count
// as non-numeric, and FromCurrentCondition then compares those fields as padded text.
bool IsNumericField(const TField* f) {
    switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
        return true;
    default:
        return false;
    }
}

bool IsGrid(const TWinControl* control) {
    return dynamic_cast<const TCustomDBGrid*>(control) != nullptr;
}

// Null-tolerant, so optional controls that the form description may leave out can be switched
// without checks at each call.
void SetEnabledOf(TControl* control, bool enabled) {
    if (control)
        control->SetEnabled(enabled);
}

void SetEnabledOf(TMenuItem* item, bool enabled) {
    if (item)
        item->SetEnabled(enabled);
}

// A missing control reads as disabled.
bool EnabledOf(const TControl* control) {
    return control && control->Enabled();
}

// Prefixes the table name only when one is given, e.g. ("H","K") gives "H.K" and ("","K") gives
// "K".
AnsiString Qualified(const AnsiString& Table, const AnsiString& Name) {
    return Table.empty() ? Name : Table + "." + Name;
}

// Drops the last n characters, and gives empty text when the text is no longer than n. With n = 4,
// "A=1 and B=2 and " becomes "A=1 and B=2 ", a trailing blank included, and an empty condition
// stays empty.
AnsiString CutLast(const AnsiString& text, std::size_t n) {
    return text.size() > n ? text.substr(0, text.size() - n) : AnsiString();
}

// Whether the entry of DataSetName in a required-field list names Field.
bool ListNamesField(const AnsiString& List, const AnsiString& DataSetName,
                    const AnsiString& Field) {
    // Walks ";"-separated entries of the form "DATASET:F1,F2". An entry with no colon, or one for
    // another dataset, is skipped, and names compare case-insensitively. For example
    // "cdsMain:A;cdsBody1:B,C" with ("cdsBody1", "c") gives true.
    AnsiString rest = List;
    while (!rest.empty()) {
        AnsiString entry;
        FetchToken(rest, ";", entry);
        const auto colon = entry.find(':');
        if (colon == AnsiString::npos || !SameText(Trim(entry.substr(0, colon)), DataSetName))
            continue;
        for (const AnsiString& name : CommaNames(entry.substr(colon + 1)))
            if (SameText(name, Field))
                return true;
    }
    return false;
}

// The rows of a SimpleSql answer as arrays of columns.
std::vector<Variant> RowsOf(const Variant& answer) {
    // A non-array answer, such as the empty one left after a failed call, gives no rows. The first
    // dimension is read from its own bounds, so any low bound works. The same helper also splits
    // each row into its columns.
    std::vector<Variant> rows;
    if (!VarIsArray(answer))
        return rows;
    const std::int64_t low = VarArrayLowBound(answer, 1);
    const std::int64_t high = VarArrayHighBound(answer, 1);
    for (std::int64_t i = low; i <= high; ++i)
        rows.push_back(VarArrayGet(answer, static_cast<int>(i)));
    return rows;
}

} // namespace

// ---- Free routines ------------------------------------------------------------------

TStateCommands StateCommandsOf(const AnsiString& ConfirmValue) {
    // Maps a confirm value to its stamp, whether confirming and unconfirming are offered, which
    // void command kind applies, and a known flag. Empty and open values offer confirm only,
    // processed offers both, done offers unconfirm only, and void offers neither and closes the
    // void commands. Any other value returns the default-built commands.
    if (ConfirmValue.empty() || ConfirmValue == ConfirmOpen)
        return {TStamp::None, true, false, scVoidOpen, true};
    if (ConfirmValue == ConfirmProcessed)
        return {TStamp::Processed, true, true, scVoidOff, true};
    if (ConfirmValue == ConfirmDone)
        return {TStamp::Confirmed, false, true, scVoidOff, true};
    if (ConfirmValue == ConfirmVoid)
        return {TStamp::Void, false, false, scVoidClosed, true};
    return {};
}

// Joins "KEY=value" pairs with "and", each value written by SqlValueOf, and then cuts the trailing
// "and". An empty key list gives empty text.
AnsiString KeyCondition(const std::vector<TField*>& Keys, const AnsiString& Table) {
    AnsiString where;
    for (TField* key : Keys)
        where += Qualified(Table, key->FieldName()) + "=" + SqlValueOf(*key) + " and ";
    return CutLast(where, 4);
}

// Reads documents from the current one onward. Every key except the last must be equal and the
// last must be greater than or equal. When no key is numeric, the padded key text is also compared
// as one string against the keys joined as columns. For example, keys A (size 4, value "X") and B
// (size 6, value "12") add a condition comparing the columns against 'X   12    '. DBKind 1 joins
// the columns with RPAD and "||", and any other kind joins them with "+". Extra is appended after
// the last "and" instead of cutting it.
AnsiString FromCurrentCondition(const std::vector<TField*>& Keys, const AnsiString& Table,
                                std::uint8_t DBKind, const AnsiString& Extra) {
    AnsiString where;
    AnsiString keyText;
    AnsiString columns;
    bool anyNumeric = false;
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        TField* key = Keys[i];
        const AnsiString column = Qualified(Table, key->FieldName());
        where += column + (i + 1 < Keys.size() ? "=" : ">=") + SqlValueOf(*key) + " and ";
        if (IsNumericField(key)) {
            anyNumeric = true;
            continue;
        }
        const int width = key->Size();
        keyText += Format("%-*s", {width, key->AsString()});
        if (!columns.empty())
            columns += DBKind == 1 ? "||" : "+";
        columns += DBKind == 1 ? "RPAD(" + column + "," + IntToStr(width) + ",' ')" : column;
    }
    if (!anyNumeric && !Keys.empty())
        where += columns + ">=" + QuotedStr(keyText) + " and ";
    return Extra.empty() ? CutLast(where, 4) : where + Extra;
}

// ---- Creation -----------------------------------------------------------------------

TfrmDouble::TfrmDouble(TComponent* AOwner) : TfrmSingle(AOwner) {}
TfrmDouble::~TfrmDouble() = default;

// Null when the data module is not a TdmDouble, which is why most methods check the result before
// using it.
TdmDouble* TfrmDouble::DoubleModule() const {
    return dynamic_cast<TdmDouble*>(DataModule);
}

// Language text of this form class under ID, or Default when there is none.
AnsiString TfrmDouble::DoubleText(const AnsiString& ID, const AnsiString& Default) {
    return GetLangText(DoubleFormLangClass, ID, Default);
}

// ConfirmAfterAdd 2 is neither of the values AfterApply and FinishSave act on (1), so by default
// nothing is confirmed after an add.
void TfrmDouble::FormCreate(TObject* Sender) {
    ConfirmAfterAdd = 2;
    HeadHeight = 0; // page changes during the inherited creation do nothing
    // These lists must exist before AfterInit, whose LoadSignOffFlow clears them.
    FlowRules = New<TStringList>();
    FlowDocTypes = New<TStringList>();
    TfrmSingle::FormCreate(Sender);
    // The designed head height, which pgHeadChange restores when it leaves the browse page. Zero
    // without a head page keeps pgHeadChange inert.
    HeadHeight = pgHead ? pgHead->Height() : 0;
    LoadStamps();
    UDFDirty = false;
    CopyUDFGroup = "F01";
}

// With UI code page 437 each resource name gets EnglishStampSuffix. The bitmaps are loaded in the
// order confirm, void, processed, so StampResourceNames must list its names in that same order.
void TfrmDouble::LoadStamps() {
    const AnsiString suffix =
        GetUICodePage() == "437" ? AnsiString(EnglishStampSuffix) : AnsiString();
    Owned<TBitmap>* stamps[] = {&ConfirmStamp, &VoidStamp, &ProcessedStamp};
    for (std::size_t i = 0; i < StampResourceNames.size(); ++i) {
        *stamps[i] = New<TBitmap>();
        (*stamps[i])->LoadFromResourceName(std::string(StampResourceNames[i]) + suffix);
    }
}

void TfrmDouble::FormDestroy(TObject* Sender) {
    // The inherited teardown runs first, and the bitmaps and lists this layer owns are released
    // after it.
    TfrmSingle::FormDestroy(Sender);
    ConfirmStamp.reset();
    VoidStamp.reset();
    ProcessedStamp.reset();
    FlowRules.reset();
    FlowDocTypes.reset();
    BodyColorComponents.reset();
}

// Defaults of this layer, set after the inherited configuration so they replace its values:
// attachments on, sign-off flag "N", body title sorting allowed and no batch running.
void TfrmDouble::LoadConfig() {
    TfrmSingle::LoadConfig();
    AttachmentsEnabled = true;
    SignOffFlag = "N";
    BodyTitleSortAllowed = true;
    BatchRunning = false;
    if (TdmDouble* dm = DoubleModule())
        dm->SetMultiSelectVisible(true);
}

// The body grid is bound to dsBody1 only when the design left it without a data source, so a
// source that a descendant set itself stays in place.
void TfrmDouble::ConnectData() {
    TfrmSingle::ConnectData();
    TdmDouble* dm = DoubleModule();
    if (gdBody1 && dm && !gdBody1->DataSource())
        gdBody1->SetDataSource(dm->dsBody1);
    // Body user-defined fields (group "Z01D") come with their server settings.
    BodyUDFFields = New<TUDFFields>();
}

// RequeryFromCurrent starts true, so the first refresh reads from the current document onward.
void TfrmDouble::AfterInit() {
    TfrmSingle::AfterInit();
    RequeryFromCurrent = true;
    LoadBodyKeyDisplay();
    PlaceConfirmStamp();
    SetupQueryDialog();
    LoadAttachmentKeys();
    // The attachment button's image shows whether the current document already has attachments.
    if (btnAttach)
        btnAttach->SetImageIndex(HasAttachment() ? AttachmentImage : NoAttachmentImage);
    ShowSignOffButton();
    LoadSignOffFlow();
    // Without Brokers the empty-body check is 0, which CheckEmptyBody treats as no check.
    EmptyBodyCheck = Brokers ? Brokers->EmptyBodyCheck : 0;
    // The counter was written when the data opened, before the form's texts were
    // converted for the screen, and the conversion took its caption for program text.
    ShowCounts();
}

// On the browse page the head counter is shown, beside a visible body page the line counter is
// shown, and otherwise the panels are left as they are.
void TfrmDouble::ShowCounts() {
    if (IsBrowsePageShown())
        ShowHeadCounts();
    else if (IsBodyPageVisible())
        ShowBodyCounts();
}

// The button shows only when both system settings SYS060 and SYS174 are "Y" and a sign-off status
// field is named. Otherwise it is hidden, and so is its separator.
void TfrmDouble::ShowSignOffButton() {
    if (!btnQuenmar || !Brokers)
        return;
    AnsiString signOff;
    AnsiString external;
    Brokers->GetSysParam("SYS060", signOff);
    Brokers->GetSysParam("SYS174", external);
    // The form map of the external workflow product comes with sending for sign-off;
    // until then only the external workflow shows the button.
    const bool visible = signOff == "Y" && external == "Y" && !SignOffStatusField.empty();
    btnQuenmar->SetVisible(visible);
    if (btnSepQuenmar)
        btnSepQuenmar->SetVisible(visible);
}

// Hands the query dialog the lines, the line table named by the server's D11_TABLE setting, and
// the body keys, next to the head that the inherited setup passed.
void TfrmDouble::SetupQueryDialog() {
    TfrmSingle::SetupQueryDialog();
    TdmDouble* dm = DoubleModule();
    if (!QueryDialog || !dm)
        return;
    QueryDialog->InitBody(dm->cdsBody1, Brokers->ServerData->Values("D11_TABLE"), dm->BodyKeyFields,
                          dm->DetailSelectColumns, dm->DetailJoin);
}

// Fills at most BodyKeySlots slots from BodyKeyDisplayFields, and names beyond that count are
// ignored. A field that has a custom edit control on the dataset is shown through that control,
// found by name on the form, and any other field through the field itself. Slots without a name
// stay null.
void TfrmDouble::LoadBodyKeyDisplay() {
    BodyKeyControls.fill(nullptr);
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    const auto* typed = dynamic_cast<TwwClientDataSet*>(dm->cdsBody1);
    const std::vector<AnsiString> names = CommaNames(BodyKeyDisplayFields);
    for (std::size_t i = 0; i < names.size() && i < BodyKeySlots; ++i) {
        AnsiString editName;
        if (typed && typed->CustomEditName(names[i], editName))
            BodyKeyControls[i] = FindComponent(editName);
        else
            BodyKeyControls[i] = dm->cdsBody1->FindField(names[i]);
    }
}

// Each slot adds its trimmed text and a blank, a field of a closed dataset adds only the blank,
// and null slots add nothing. For example, an edit showing "A01" and a field "0001" give "A01
// 0001" in panel 1 once the last blank is cut.
void TfrmDouble::ShowKeyText() {
    // The lines make their default fields anew when they open: the slots follow.
    LoadBodyKeyDisplay();
    AnsiString text;
    for (TComponent* slot : BodyKeyControls) {
        if (auto* edit = dynamic_cast<TCustomEdit*>(slot))
            text += Trim(edit->Text()) + " ";
        else if (auto* field = dynamic_cast<TField*>(slot))
            text += Trim(field->DataSet() && field->DataSet()->Active() ? field->Text()
                                                                        : AnsiString()) +
                    " ";
    }
    SetStatusText(1, CutLast(text, 1));
}

// Keeps the stamp at the top-right corner, StampMargin from both edges. For example, a head 800
// wide and a stamp 120 wide give Left 675. A hidden head leaves the stamp where it is.
void TfrmDouble::PlaceConfirmStamp() {
    if (!pnlHead || !ImgConfirm || !pnlHead->Visible())
        return;
    ImgConfirm->SetParent(pnlHead);
    ImgConfirm->SetTop(StampMargin);
    ImgConfirm->SetLeft(pnlHead->Width() - ImgConfirm->Width() - StampMargin);
}

void TfrmDouble::pnlHeadResize(TObject*) {
    PlaceConfirmStamp();
}

// Body grid columns marked Required='-1' in the user settings are added as a "cdsBody1:" entry to
// the required list. HeadHeight is read again because the layout may have resized the head page.
void TfrmDouble::ApplyLayout() {
    TfrmSingle::ApplyLayout();
    ApplyGridLayout(gdBody1);
    AnsiString required;
    GetUserSettingsDoc()->SelectFieldNames("gdBody1/*[Required='-1']", required);
    SetRequiredFields(RequiredFields + ";cdsBody1:" + required);
    if (pgHead)
        HeadHeight = pgHead->Height();
}

void TfrmDouble::RequireComboFields() {
    TfrmSingle::RequireComboFields();
    TdmDouble* dm = DoubleModule();
    // No combo field is made required when both the UI and the database code page are 936.
    if (!dm || !gdBody1 || (GetUICodePage() == "936" && GetDBCodePage() == "936"))
        return;
    AnsiString list;
    // Takes each combo editor of the body grid that is enabled, visible and bound to cdsBody1
    // itself, and whose field is writable, visible and not already in the required list. For
    // example, writable fields X and Y found this way add "cdsBody1:X,Y".
    for (TField* field : dm->cdsBody1->Fields()) {
        auto* combo = dynamic_cast<TwwDBComboBox*>(gdBody1->ColumnEditor(field));
        if (!combo || !combo->Enabled() || !combo->Visible() || !combo->DataSource() ||
            !combo->DataSource()->DataSet() ||
            !SameText(combo->DataSource()->DataSet()->Name(), dm->cdsBody1->Name()))
            continue;
        if (field->ReadOnly() || !field->Visible() ||
            ListNamesField(RequiredFields, "cdsBody1", field->FieldName()))
            continue;
        list += (list.empty() ? "" : ",") + field->FieldName();
    }
    if (!list.empty())
        AddRequiredFields("cdsBody1:" + list);
}

void TfrmDouble::FormShow(TObject* Sender) {
    TfrmSingle::FormShow(Sender);
    HookDateComboExits();
    UpdateStateCommands();
    EnableWorkflowMenu();
    // The body's user-defined editors come with the body user-defined fields.
    LoadLinkColumns();
}

// Date fields are recognised by an edit mask equal to the module's date mask. Their combo-dialog
// editors in the body grid get the shared date exit handler.
void TfrmDouble::HookDateComboExits() {
    TdmDouble* dm = DoubleModule();
    if (!dm || !gdBody1)
        return;
    AnsiString mask;
    dm->DateFieldEditMask(mask);
    for (TField* field : dm->cdsBody1->Fields()) {
        auto* combo = dynamic_cast<TwwDBComboDlg*>(gdBody1->ColumnEditor(field));
        if (combo && field->EditMask() == mask)
            combo->OnExit = TNotifyEvent(this, &TfrmBase::DateFieldDBComboDlgExit);
    }
}

// Reads the link columns MR004 and MR005 of this program through the server's SimpleSql counter.
void TfrmDouble::LoadLinkColumns() {
    if (!Brokers)
        return;
    const AnsiString sql =
        "SELECT MR004,MR005 FROM ADMMR WHERE MR001=" + QuotedStr(Brokers->ProgramID);
    Variant answer;
    try {
        Brokers->GetCounter("SimpleSql", VarArrayOf({sql, "MR004,MR005", DBName, "N"}), answer);
    } catch (const Exception& e) {
        // Links are an aid: a program whose links cannot be read shows none.
        WriteAlertLog(Brokers->ProgramID, "DoubleCF links :" + e.Message(), "D");
        answer = Variant();
    }
    // The names from every row and column are kept once each, in first-seen order, and empty or
    // null cells are dropped. For example, rows ("A","B") and ("B","") give "A\x03B" in
    // LinkFields.
    std::vector<AnsiString> links;
    for (const Variant& row : RowsOf(answer))
        for (const Variant& column : RowsOf(row)) {
            const AnsiString name = VarIsEmptyOrNull(column) ? AnsiString() : VarToStr(column);
            if (!name.empty() && std::find(links.begin(), links.end(), name) == links.end())
                links.push_back(name);
        }
    LinkFields.clear();
    for (const AnsiString& name : links)
        LinkFields += (LinkFields.empty() ? "" : "\x03") + name;
    LinkArmed = false;
}

// ---- Pages and keys -----------------------------------------------------------------

void TfrmDouble::SetStatusText(int Panel, const AnsiString& Text) {
    // A panel index outside the status bar is ignored, and the panels are fitted again after each
    // text.
    if (Status && Panel >= 0 && Panel < Status->Panels()->Count()) {
        Status->Panels()->Items(Panel)->SetText(Text);
        FitStatusPanels();
    }
}

bool TfrmDouble::IsBrowsePageShown() const {
    return pgHead && tbsBrowse && pgHead->ActivePage() == tbsBrowse;
}

bool TfrmDouble::IsBodyPageVisible() const {
    return pgBody && pgBody->Visible();
}

bool TfrmDouble::AllowBodyTitleSort() const {
    return BodyTitleSortAllowed;
}

AnsiString TfrmDouble::GetBodyCarryOverFields() const {
    return BodyCarryOverFields;
}

// Clears the dirty flag and the list of changed names.
void TfrmDouble::RecomputeBodyUDFs() {
    // No body user-defined field waits for recomputation without body user fields.
    UDFDirty = false;
    UDFChangedNames.clear();
}

TCustomDBGrid* TfrmDouble::GetBodyGrid() {
    return gdBody1;
}

// HeadHeight 0 means creation is still running, so nothing is laid out. On the browse page the
// head fills the form and the body is hidden. On any other page the head goes back to its
// remembered height and the splitter is placed directly under it before the body is shown again.
void TfrmDouble::pgHeadChange(TObject* Sender) {
    TfrmSingle::pgHeadChange(Sender);
    if (HeadHeight == 0 || !pgHead || !pgBody || !sprBody)
        return;
    if (IsBrowsePageShown()) {
        sprBody->SetVisible(false);
        pgBody->SetVisible(false);
        pgHead->SetAlign(alClient);
        ShowHeadCounts();
    } else {
        pgHead->SetAlign(alTop);
        pgHead->SetHeight(HeadHeight);
        sprBody->SetTop(pgHead->Top() + pgHead->Height());
        sprBody->SetVisible(true);
        pgBody->SetVisible(true);
        ShowBodyCounts();
    }
}

void TfrmDouble::AfterScroll(TDataSet* DataSet) {
    TfrmSingle::AfterScroll(DataSet);
    // The counter shows the header's position; beside the lines it shows the line's.
    if (!IsBrowsePageShown() && IsBodyPageVisible())
        ShowBodyCounts();
}

// Shows "position/total" of the headers, e.g. "3/25". With a closed head set or position 0 only
// the total RecCount is shown.
void TfrmDouble::ShowHeadCounts() {
    SetStatusText(CountCaptionPanel, DoubleText("sHeadRecCount", KV_T("单头笔数")));
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    const int at = dm->cdsMain->Active() ? dm->cdsMain->RecNo() : 0;
    SetStatusText(CountPanel,
                  at > 0 ? IntToStr(at) + "/" + IntToStr(dm->RecCount) : IntToStr(dm->RecCount));
}

// Shows "0/0" when the lines are closed, empty or have no position. Otherwise "3/12" is shown,
// converted for the screen by the UI kind.
void TfrmDouble::ShowBodyCounts() {
    SetStatusText(CountCaptionPanel, DoubleText("sBodyRecCount", KV_T("单身笔数")));
    TdmDouble* dm = DoubleModule();
    TClientDataSet* body = dm ? dm->cdsBody1 : nullptr;
    const int at = body && body->Active() ? body->RecNo() : 0;
    const int count = body && body->Active() ? body->RecordCount() : 0;
    AnsiString text = "0/0";
    if (at > 0 && count > 0) {
        Variant shown;
        ConvertByUIKind(Variant(IntToStr(at) + "/" + IntToStr(count)), shown);
        text = VarToStr(shown);
    }
    SetStatusText(CountPanel, text);
}

// Remembers a head height the user dragged, but only with OpenMode 10 and off the browse page, so
// the full-height browse layout is never stored.
void TfrmDouble::pgHeadResize(TObject*) {
    if (OpenMode == 10 && pgHead && !IsBrowsePageShown())
        HeadHeight = pgHead->Height();
}

// The inherited double click may switch the head page, so the layout follows it.
void TfrmDouble::gdHeadDblClick(TObject* Sender) {
    TfrmSingle::gdHeadDblClick(Sender);
    pgHeadChange(pgHead);
}

void TfrmDouble::pgBodyEnter(TObject*) {}

// A memo is never the last head control, so Enter inside a memo still starts a new line of text.
bool TfrmDouble::IsLastHeadControl(TWinControl* Control) const {
    return Control && LastControl == Control && !dynamic_cast<TCustomMemo*>(Control);
}

// The body tab is made active before pgHeadChange, so the body page is shown and can be focused.
// Focus is set only on a visible form. SelectFirst selects cdsBody1's first field in field order,
// which is not necessarily the first grid column.
void TfrmDouble::EnterBody(bool SelectFirst) {
    if (pgBody && tbsBody1)
        pgBody->SetActivePage(tbsBody1);
    pgHeadChange(pgHead);
    if (Visible() && gdBody1 && gdBody1->CanFocus())
        gdBody1->SetFocus();
    TdmDouble* dm = DoubleModule();
    if (SelectFirst && gdBody1 && dm && dm->cdsBody1->Fields().Count() > 0)
        gdBody1->SetSelectedField(dm->cdsBody1->Fields()[0]);
}

void TfrmDouble::FormKeyPress(TObject* Sender, char& Key) {
    TWinControl* active = ActiveControl();
    if (!active)
        return;
    // Enter inside the grid or its in-place editor is swallowed. Enter on the last head control
    // while the head is being edited moves into the body instead of going to the inherited
    // handling.
    if (Key == '\r') {
        if (IsGrid(active) || IsGrid(active->Parent())) {
            Key = 0;
            return;
        }
        TdmDouble* dm = DoubleModule();
        if (dm && dm->cdsMain->State() != dsBrowse && IsLastHeadControl(active)) {
            Key = 0;
            EnterBody(true);
        }
    }
    TfrmSingle::FormKeyPress(Sender, Key);
}

void TfrmDouble::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
    // F2 to F4 in a read-only body grid are swallowed, so no lookup window opens there.
    if (Key >= VkF2 && Key <= VkF4 && gdBody1 && ActiveControl() == gdBody1 &&
        gdBody1->ReadOnly()) {
        Key = 0;
        return;
    }
    // Ctrl+Down jumps into the body without selecting a field.
    if (Key == VkDown && Shift.Contains(ssCtrl)) {
        Key = 0;
        EnterBody(false);
        return;
    }
    TfrmSingle::FormKeyDown(Sender, Key, Shift);
}

// Sends F2 only while the head is being edited. Otherwise DoF2Key gets key 0.
void TfrmDouble::BodyCustomDlg(TObject* Sender) {
    LookupPhase = 0;
    TdmDouble* dm = DoubleModule();
    Word key = dm && IsEditing(dm->cdsMain) ? VkF2 : 0;
    DoF2Key(key, Sender);
}

// The lParam carries the component the popup menu was opened on, or null when there is no popup
// menu.
void TfrmDouble::SendFunctionWindow(unsigned Message) {
    TComponent* control = popOpenF2Window ? popOpenF2Window->PopupComponent() : nullptr;
    Perform(Message, 0, reinterpret_cast<LPARAM>(control));
}

void TfrmDouble::miOpenF2WindowClick(TObject*) {
    SendFunctionWindow(WM_F2WINDOW);
}
void TfrmDouble::miOpenF3WindowClick(TObject*) {
    SendFunctionWindow(WM_F3WINDOW);
}
void TfrmDouble::miOpenF4WindowClick(TObject*) {
    SendFunctionWindow(WM_F4WINDOW);
}

// Does nothing while browsing, on a read-only grid, or when a line is already being edited.
void TfrmDouble::gdBody1Enter(TObject*) {
    TdmDouble* dm = DoubleModule();
    if (!dm || EditState == esBrowse || !gdBody1 || gdBody1->ReadOnly() || IsEditing(dm->cdsBody1))
        return;
    TClientDataSet* body = dm->cdsBody1;
    const int line = body->Active() ? body->RecNo() : 0;
    PostIfEditing(dm->cdsMain);
    dm->cdsMain->Edit();
    if (line > 0 && body->RecNo() != line)
        body->SetRecNo(line);
    // An open but empty body gets its first line inserted as soon as the grid is entered.
    if (body->Active() && body->Bof() && body->Eof())
        body->Insert();
}

// Leaving the grid posts a pending line, so the head never waits on an unposted line.
void TfrmDouble::gdBody1Exit(TObject*) {
    if (TdmDouble* dm = DoubleModule())
        PostIfEditing(dm->cdsBody1);
}

void TfrmDouble::gdBody1KeyDown(TObject*, Word& Key, TShiftState Shift) {
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    // With Ctrl held while browsing, the head grid shows a hand cursor only when it has a hint.
    if (EditState == esBrowse && Shift.Contains(ssCtrl) && gdHead)
        gdHead->SetCursor(gdHead->Hint().empty() ? crDefault : crHandPoint);
    if (Key != VkDelete || !Shift.Contains(ssCtrl))
        return;
    // The grid never deletes a line by itself: the form asks first.
    Key = 0;
    // Refused while browsing, when the lines or the grid are read-only, or when there are no
    // lines.
    TClientDataSet* body = dm->cdsBody1;
    if (EditState == esBrowse || body->ReadOnly() || gdBody1->ReadOnly() || body->IsEmpty())
        return;
    // The current line with the rows nested in it (not every line of the set).
    if (Brokers->ShowMsg("C", MsgDeleteLine, {}, 936, false, mbCancel) == mrOk)
        DeleteRecordCascade(body, false, false);
}

void TfrmDouble::gdBody1ColEnter(TObject*) {}
void TfrmDouble::gdBody1DblClick(TObject*) {}

void TfrmDouble::DoF2Key(Word& Key, TObject* Control) {
    TfrmSingle::DoF2Key(Key, Control);
    TdmDouble* dm = DoubleModule();
    auto* control = dynamic_cast<TControl*>(Control);
    // Acts only when the sender is the body grid or a control inside it.
    if (!dm || !gdBody1 || !control || (control != gdBody1 && control->Parent() != gdBody1))
        return;
    // After the inherited lookup the current line is put into edit while the form is editing.
    if (!IsEditing(dm->cdsBody1) && dm->cdsBody1->Active() && EditState != esBrowse)
        dm->cdsBody1->Edit();
    // Body user-defined fields have no lookup until they exist (group "Z01D").
}

void TfrmDouble::SpareHook() {
    TfrmSingle::SpareHook();
}

// ---- Editing ------------------------------------------------------------------------

void TfrmDouble::SetBodyLinesEditable(bool Editable) {
    // Switches only the insert and delete key options and keeps the other options as they are.
    if (!gdBody1)
        return;
    const TwwDBGridKeyOptions lines{dgAllowInsert, dgAllowDelete};
    const TwwDBGridKeyOptions options = gdBody1->KeyOptions();
    gdBody1->SetKeyOptions(Editable ? options + lines : options - lines);
}

// Callers check the module first, so dm is not tested here. Line insert and delete are allowed,
// the module hook runs, and the rights are applied again.
void TfrmDouble::AfterBodyEditStarts() {
    TdmDouble* dm = DoubleModule();
    SetBodyLinesEditable(true);
    dm->BeforeBodyEdit();
    ApplyRights();
}

bool TfrmDouble::Add(bool Fresh) {
    TdmDouble* dm = DoubleModule();
    // A fresh add clears the values carried over from previous lines.
    if (Fresh && dm)
        dm->ClearCarryOverValues();
    const bool result = TfrmSingle::Add(Fresh);
    pgHeadChange(pgHead);
    if (!dm)
        return result;
    // Lines are opened for the new head even when the add failed, as long as the head set is open.
    if (dm->cdsMain->Active())
        dm->OpenLines();
    if (result) {
        ShowStamp(TStamp::None);
        AfterBodyEditStarts();
        if (pgHead && HeadHeight > 0)
            pgHead->SetHeight(HeadHeight);
        // Only IndexName is checked here, while Modify checks IndexFieldNames as well.
        if (dm->cdsBody1->IndexName().empty())
            dm->RestoreBodyIndex();
    }
    // The clone cursor must exist after every add, whether it succeeded or not, and a clone that
    // cannot be made raises BodyCloneError.
    if (!dm->CloneBody())
        throw Exception(BodyCloneError);
    return result;
}

bool TfrmDouble::Modify() {
    // A confirmed, processed or void document is refused before the inherited modify runs.
    if (IsDocumentFinal())
        return false;
    const bool result = TfrmSingle::Modify();
    pgHeadChange(pgHead);
    TdmDouble* dm = DoubleModule();
    if (!result || !dm)
        return result;
    AfterBodyEditStarts();
    // The stored body order is restored only when the lines have neither an index name nor index
    // fields.
    if (dm->cdsBody1->IndexName().empty() && dm->cdsBody1->IndexFieldNames().empty())
        dm->RestoreBodyIndex();
    if (!dm->CloneBody())
        throw Exception(BodyCloneError);
    return result;
}

// EAbort passes through as a silent stop. Any other failure is shown as a delete failure and
// returns false.
bool TfrmDouble::Delete(bool Ask) {
    bool result = false;
    try {
        result = TfrmSingle::Delete(Ask);
        if (result)
            SetEditState(esBrowse);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        Brokers->ShowMsg("E", MsgDeleteFailed, {});
        result = false;
    }
    // Rights are applied again after any outcome, and only a successful delete resets the
    // attachment image.
    ApplyRights();
    if (result && btnAttach)
        btnAttach->SetImageIndex(NoAttachmentImage);
    return result;
}

bool TfrmDouble::Query() {
    const bool result = TfrmSingle::Query();
    pgHeadChange(pgHead);
    if (result)
        ReloadBody();
    return result;
}

// Closes and reopens the lines for the current header. The First, Next and Prior moves end on the
// first header, and when there is more than one header they trigger the dataset's scroll events on
// the way.
void TfrmDouble::ReloadBody() {
    TdmDouble* dm = DoubleModule();
    if (!dm || !dm->cdsMain->Active())
        return;
    dm->cdsBody1->Close();
    dm->OpenLines();
    dm->cdsMain->First();
    dm->cdsMain->Next();
    dm->cdsMain->Prior();
    LoadAttachmentKeys();
    if (btnAttach)
        btnAttach->SetImageIndex(HasAttachment() ? AttachmentImage : NoAttachmentImage);
}

bool TfrmDouble::Cancel(bool Ask) {
    // Read before the inherited cancel, which changes EditState.
    const bool adding = EditState == esAdd;
    const bool result = TfrmSingle::Cancel(Ask);
    // A form opened to return one document gives back an empty result and closes.
    if (result && CloseAfterSave) {
        ResultValue = Variant();
        Close();
    }
    if (result)
        SetBodyLinesEditable(false);
    ApplyRights();
    TdmDouble* dm = DoubleModule();
    // A new document given up leaves no document shown: the status bar says
    // what happened and how the documents come back.
    if (result && adding && !CloseAfterSave && dm && dm->cdsMain->IsEmpty())
        SetStatusText(1, DoubleText("sAddCancelled", KV_T("已放弃新增的单据，按[重取]显示单据")));
    return result;
}

void TfrmDouble::ApplyRights() {
    TfrmSingle::ApplyRights();
}

// Only a line being saved while the form is editing takes this path, and everything else goes
// straight to the inherited check.
bool TfrmDouble::ValidateRequired(TDataSet* DataSet) {
    TdmDouble* dm = DoubleModule();
    if (!dm || DataSet != dm->cdsBody1 || EditState == esBrowse)
        return TfrmSingle::ValidateRequired(DataSet);
    if (Visible() && gdBody1 && gdBody1->CanFocus())
        gdBody1->SetFocus();
    // Only the line's own keys are checked, which are the body keys after as many names as the
    // head has keys. For example, KeyFields "A,B" and BodyKeyFields "A,B,SEQ" check only SEQ.
    const std::vector<AnsiString> bodyKeys = KeyNames(dm->BodyKeyFields);
    const std::size_t headKeys = KeyNames(dm->KeyFields).size();
    AnsiString own;
    for (std::size_t i = headKeys; i < bodyKeys.size(); ++i)
        own += (own.empty() ? "" : ",") + bodyKeys[i];
    TField* empty = nullptr;
    // The first empty key is reported and selected in the grid, and the post is refused.
    if (!own.empty() && FindEmptyRequiredField(DataSet, "cdsBody1:" + own, empty) && empty) {
        Brokers->ShowMsg("E", MsgFieldRequired, {empty->DisplayLabel()});
        if (gdBody1)
            gdBody1->SetSelectedField(empty);
        return false;
    }
    return TfrmSingle::ValidateRequired(DataSet);
}

void TfrmDouble::ShowState(int Kind) {
    TfrmSingle::ShowState(Kind);
    // Kind 1 is the read-only state. Any other kind makes the body grid writable and enables the
    // foot panel with its bit and speed buttons.
    const bool editing = Kind != 1;
    if (gdBody1)
        gdBody1->SetReadOnly(!editing);
    if (!pnlFoot)
        return;
    pnlFoot->SetEnabled(editing);
    for (int i = 0; i < pnlFoot->ControlCount(); ++i) {
        TControl* c = pnlFoot->Controls(i);
        if (dynamic_cast<TBitBtn*>(c) || dynamic_cast<TSpeedButton*>(c))
            c->SetEnabled(editing);
    }
}

void TfrmDouble::AfterColorDataOpen() {
    TfrmSingle::AfterColorDataOpen();
    // The body colour set follows the colour rules of the body (none yet).
}

// Falls back to the lines when the head does not have the field and the table is the server's
// D11_TABLE.
TField* TfrmDouble::FindTableField(const AnsiString& Table, const AnsiString& FieldName) {
    TField* field = TfrmSingle::FindTableField(Table, FieldName);
    TdmDouble* dm = DoubleModule();
    if (!field && dm && Table == Brokers->ServerData->Values("D11_TABLE"))
        field = dm->cdsBody1->FindField(FieldName);
    return field;
}

TField* TfrmDouble::FindQualifiedField(const AnsiString& Name) {
    if (TField* inherited = TfrmSingle::FindQualifiedField(Name))
        return inherited;
    TdmDouble* dm = DoubleModule();
    const auto dot = Name.find('.');
    if (!dm || dot == AnsiString::npos)
        return nullptr;
    // The text after the dot loses its last character before the lookup, e.g. "H.F12" looks up
    // "F1". The table part selects the head (M11_TABLE) or the lines (D11_TABLE).
    const AnsiString table = Name.substr(0, dot);
    const AnsiString field = CutLast(Name.substr(dot + 1), 1);
    if (table == Brokers->ServerData->Values("M11_TABLE"))
        return dm->cdsMain->FindField(field);
    if (table == Brokers->ServerData->Values("D11_TABLE"))
        return dm->cdsBody1->FindField(field);
    return nullptr;
}

void TfrmDouble::ApplyColorFilter() {
    TfrmSingle::ApplyColorFilter();
    pgHeadChange(pgHead);
    TdmDouble* dm = DoubleModule();
    if (!dm || !dm->cdsMain->Active())
        return;
    // The First, Next and Prior moves end on the first header after the colour filter changed the
    // head set.
    dm->cdsMain->First();
    dm->cdsMain->Next();
    dm->cdsMain->Prior();
}

void TfrmDouble::RunSavedCondition(TObject* Sender) {
    TfrmSingle::RunSavedCondition(Sender);
    pgHeadChange(pgHead);
    ReloadBody();
}

void TfrmDouble::SetupUserFields() {
    TfrmSingle::SetupUserFields();
    // Captions of the body user-defined fields come with those fields.
}

void TfrmDouble::UDFFieldChange(TField* Field) {
    TfrmSingle::UDFFieldChange(Field);
}

void TfrmDouble::UpdateBatchMenu() {
    TfrmSingle::UpdateBatchMenu();
}

// ---- The save sequence --------------------------------------------------------------

AnsiString TfrmDouble::AutoNumberFieldName() const {
    // The first name of the module's auto-number field list, trimmed. It is empty when the module
    // has no auto numbering.
    TdmDouble* dm = DoubleModule();
    if (!dm || !dm->AutoNumber)
        return {};
    AnsiString names;
    dm->GetAutoNumberField(names);
    return Trim(GetToken(names, ",", 1));
}

void TfrmDouble::SetOkCommands(bool Enabled) {
    SetEnabledOf(btnOK, Enabled);
    SetEnabledOf(miOK, Enabled);
}

bool TfrmDouble::CheckEmptyBody() {
    TdmDouble* dm = DoubleModule();
    // The body is checked only when its page and grid are visible, the page is taller than
    // FlatBodyHeight and there are no lines. EmptyBodyCheck 2 refuses, 1 warns and continues only
    // on OK, and any other value accepts.
    if (!pgBody || !gdBody1 || !pgBody->Visible() || !gdBody1->Visible() ||
        pgBody->Height() <= FlatBodyHeight || !dm->cdsBody1->IsEmpty())
        return true;
    const AnsiString text = DoubleText("sNoBodyRec", KV_T("单身没有资料"));
    if (EmptyBodyCheck == 2) {
        Brokers->ShowMsg("E", MsgErrorText, {text});
        return false;
    }
    if (EmptyBodyCheck == 1)
        return Brokers->ShowMsg("W", MsgWarningText, {text}, 936, false, mbOK) == mrOk;
    return true;
}

void TfrmDouble::CopyHeadToAllLines() {
    TdmDouble* dm = DoubleModule();
    TClientDataSet* body = dm->cdsBody1;
    if (!body->Active() || body->IsEmpty())
        return;
    // Data-source events and bound controls are switched off so the grid does not follow each
    // line. The bookmark restores the current line if it still exists.
    const TSourceEventsOff events(dm->dsBody1);
    const TControlsDisabled controls(body);
    const TBookmark mark = body->GetBookmark();
    for (body->First(); !body->Eof(); body->Next()) {
        dm->CopyHeadFieldsToBody();
        PostIfEditing(body);
    }
    if (body->BookmarkValid(mark))
        body->GotoBookmark(mark);
}

bool TfrmDouble::Save() {
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    TClientDataSet* main = dm->cdsMain;
    const bool adding = EditState == esAdd;
    // Lines are posted before the head, so no pending line is lost when the head is posted.
    PostIfEditing(dm->cdsBody1);
    PostIfEditing(main);
    const AnsiString numbered = AutoNumberFieldName();
    // The number proposed on the form is kept, so AfterApply and FinishSave can tell whether the
    // server gave another one.
    if (TField* field = numbered.empty() ? nullptr : main->FindField(numbered))
        ProposedDocNo = field->AsString();
    // An empty body that is refused puts the head back into edit with the OK commands on, so the
    // user can add lines and save again.
    if (!CheckEmptyBody()) {
        SetOkCommands(true);
        main->Edit();
        SaveFailed = true;
        return false;
    }
    dm->StoreKeyValues();
    bool result = false;
    try {
        {
            const TSourceEventsOff events(dm->dsMain);
            main->Edit();
            CopyHeadToAllLines();
            if (adding)
                dm->PropagateHeadKeys();
            main->Post();
        }
        // Tells the app server whether to number the document before the apply.
        AppServerSetIsSeq(dm->AppServer, dm->AutoNumber);
        // The OK commands stay off for the whole apply, and a failed apply turns them back on.
        SetOkCommands(false);
        result = dm->SaveDataSet(main);
        if (result) {
            // After a successful apply any change log left on the head set is discarded before the
            // after-save steps run.
            main->CancelUpdates();
            SetBodyLinesEditable(false);
            AfterSave();
            AfterApply(adding);
            FinishSave(adding);
        } else {
            // The apply is all or nothing: everything typed is still there to save again.
            if (!KeepChangesAfterFailedSave())
                Brokers->ShowMsg("E", MsgSaveFailed, {});
            SetOkCommands(true);
            if (!IsEditing(main))
                main->Edit();
        }
    } catch (const Exception& e) {
        // The failure is logged and SaveFailed set, and the exception still reaches the caller.
        WriteAlertLog(SaveLogName, SaveLogTag + e.Message(), "D");
        SaveFailed = true;
        throw;
    }
    SaveFailed = !result;
    return result;
}

void TfrmDouble::AfterApply(bool Adding) {
    // Only a new document is handled here. The server's number is read after the apply.
    if (!Adding)
        return;
    TdmDouble* dm = DoubleModule();
    try {
        ServerDocNo = AppServerSeqNo(dm->AppServer);
        const AnsiString numbered = AutoNumberFieldName();
        // No number from the server (one that kept none for an answer it gave again)
        // is no change of number.
        if (!numbered.empty() && !ServerDocNo.empty() && ServerDocNo != ProposedDocNo) {
            TField* field = dm->cdsMain->FindField(numbered);
            Brokers->ShowMsg("I", MsgValueChanged,
                             {field ? field->DisplayLabel() : numbered, ServerDocNo});
        }
        // Sending for sign-off right after the add comes with the sign-off rules.
        if (ConfirmAfterAdd == 1 && StateAllowed(OperationRights.Confirm, fmConfirm))
            ChangeDocState(saConfirm, false);
        // PrintAfterAdd 1 prints straight away without a preview.
        if (PrintAfterAdd == 1) {
            PrintPreview = false;
            PrintDocument();
        }
    } catch (const EAbort&) {
        // A step the clerk stopped: the document is saved all the same.
    } catch (const Exception& e) {
        // Any other failure is logged and shown without being raised again, so the save still
        // counts as done.
        ReportFailure(e);
    }
}

void TfrmDouble::ReportFailure(const Exception& E) {
    WriteAlertLog(SaveLogName, SaveLogTag + E.Message(), "D");
    Variant shown;
    ConvertByUIKind(Variant(E.Message()), shown);
    MessageDlg(VarToStr(shown), mtError, {mbOK});
}

void TfrmDouble::FinishSave(bool Adding) {
    // A form opened to return one document is marked saved, put into browse and closed.
    if (CloseAfterSave) {
        MarkSavedToClose();
        SetEditState(esBrowse);
        Close();
        return;
    }
    // Keep-on-add starts another add without clearing the carried values. When the document was
    // modified instead, the form goes back to browse.
    if (IsKeepOnAdd) {
        RequeryFromCurrent = true;
        if (Adding)
            Add(false);
        else
            SetEditState(esBrowse);
        return;
    }
    // After a confirm-after-add the saved document is read by its keys. Otherwise
    // RequeryFromCurrent false makes the next Requery locate the saved document once.
    if (Adding && ConfirmAfterAdd == 1 && StateAllowed(OperationRights.Confirm, fmConfirm)) {
        const TScreenCursor hourglass;
        LocateSavedDocument();
        RequeryFromCurrent = true;
    } else {
        RequeryFromCurrent = false;
    }
    SetEditState(esBrowse);
    // A renumbered new document is read again under the server's number.
    if (Adding && !AutoNumberFieldName().empty() && !ServerDocNo.empty() &&
        ServerDocNo != ProposedDocNo)
        LocateServerNumber();
    ApplyRights();
}

// Follows the order of KeyFields, and names that are not head fields are skipped.
std::vector<TField*> TfrmDouble::HeadKeyFields() const {
    std::vector<TField*> keys;
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return keys;
    for (const AnsiString& name : KeyNames(dm->KeyFields))
        if (TField* field = name.empty() ? nullptr : dm->cdsMain->FindField(name))
            keys.push_back(field);
    return keys;
}

AnsiString TfrmDouble::MainTableSetting() const {
    return Trim(Brokers->ServerData->Values("M11_TABLE"));
}

void TfrmDouble::LocateSavedDocument() {
    TdmDouble* dm = DoubleModule();
    OpenWithCondition(dm->cdsMain, KeyCondition(HeadKeyFields(), MainTableSetting()), AnsiString());
}

// Same as the key condition, except that the auto-numbered key gets ServerDocNo in quotes. For
// example, TYPE A with number X1 proposed and X2 given looks for TYPE A and number 'X2'.
void TfrmDouble::LocateServerNumber() {
    TdmDouble* dm = DoubleModule();
    const AnsiString numbered = AutoNumberFieldName();
    const AnsiString table = MainTableSetting();
    AnsiString where;
    for (TField* key : HeadKeyFields()) {
        const AnsiString value =
            SameText(key->FieldName(), numbered) ? QuotedStr(ServerDocNo) : SqlValueOf(*key);
        where += Qualified(table, key->FieldName()) + "=" + value + " and ";
    }
    OpenWithCondition(dm->cdsMain, CutLast(where, 4), AnsiString());
}

void TfrmDouble::AfterSave() {}

// ---- Re-reading ---------------------------------------------------------------------

void TfrmDouble::Requery() {
    TdmDouble* dm = DoubleModule();
    // A closed, empty or editing head falls back to the inherited requery.
    if (!dm || !IsBrowseNotEmpty(dm->cdsMain)) {
        TfrmSingle::Requery();
        return;
    }
    // A one-off read of the saved document by its keys, after which reading from the current
    // document is the default again.
    if (!RequeryFromCurrent) {
        LocateSavedDocument();
        RequeryFromCurrent = true;
        return;
    }
    // Reads from the current document onward with the query dialog's head condition and order. The
    // condition is converted for the database kind before use.
    const AnsiString extra = QueryDialog ? QueryDialog->HeadWhere : AnsiString();
    Variant where = FromCurrentCondition(HeadKeyFields(), MainTableSetting(), DBKind, extra);
    ConvertInPlaceByDBKind(where);
    OpenWithCondition(dm->cdsMain, VarToStr(where),
                      QueryDialog ? QueryDialog->OrderBy : AnsiString());
}

void TfrmDouble::btnReFreshClick(TObject*) {
    Requery();
}

void TfrmDouble::OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Where,
                                   const AnsiString& Order) {
    TfrmSingle::OpenWithCondition(DataSet, Where, Order);
    TdmDouble* dm = DoubleModule();
    // Only opening the head brings the lines and their order along.
    if (!dm || DataSet != dm->cdsMain || !DataSet->Active())
        return;
    dm->OpenLines();
    ApplyBodyIndex();
}

void TfrmDouble::ApplyBodyIndex() {
    TdmDouble* dm = DoubleModule();
    TClientDataSet* body = dm->cdsBody1;
    // Index fields already set are stored in SavedBodyIndex as "IndexFieldNames=..." and kept, and
    // a named index is kept as it is.
    if (!body->IndexFieldNames().empty()) {
        dm->SavedBodyIndex = "IndexFieldNames=" + body->IndexFieldNames();
        return;
    }
    if (!body->IndexName().empty())
        return;
    // Otherwise the lines are sorted by the first line-own key, in the lines and in an open clone.
    // For example, KeyFields "A,B" and BodyKeyFields "A,B,SEQ" sort by SEQ.
    const std::vector<AnsiString> bodyKeys = KeyNames(dm->BodyKeyFields);
    const std::size_t at = KeyNames(dm->KeyFields).size();
    if (at >= bodyKeys.size() || !body->FindField(bodyKeys[at]))
        return;
    body->SetIndexFieldNames(bodyKeys[at]);
    if (dm->BodyClone && dm->BodyClone->Active())
        dm->BodyClone->SetIndexFieldNames(bodyKeys[at]);
}

// ---- Printing -----------------------------------------------------------------------

bool TfrmDouble::PrintDocument() {
    if (!TfrmSingle::PrintDocument())
        return false;
    Variant identity;
    Variant options;
    BuildPrintParams(identity, options);
    // The preview flag goes into the first option element.
    if (PrintPreview && VarIsArray(options))
        VarArrayPut(options, true, static_cast<int>(VarArrayLowBound(options, 1)));
    Variant result;
    Brokers->ExecPrint(identity, options, result);
    try {
        // Printing counts as done only when the print call returns a non-zero number. An empty or
        // non-numeric result counts as failure.
        return !VarIsEmptyOrNull(result) && VarToInt64(result) != 0;
    } catch (const Exception&) {
        return false;
    }
}

bool TfrmDouble::BuildPrintParams(Variant& Identity, Variant& Options) {
    // The identity is the user, the company, PrintKey and the form's window handle.
    Identity = VarArrayOf(
        {Brokers->UserID, Brokers->CompanyID, PrintKey, static_cast<std::int64_t>(Handle())});
    const std::vector<TField*> keys = HeadKeyFields();
    // During an add with server numbering, the last head key is taken as the numbered one and gets
    // ServerDocNo.
    const bool serverNumber = EditState == esAdd && !AutoNumberFieldName().empty();
    std::vector<Variant> values;
    for (std::size_t i = 0; i < keys.size(); ++i)
        values.emplace_back(serverNumber && i + 1 == keys.size() ? ServerDocNo
                                                                 : keys[i]->AsString());
    Variant list = VarArrayCreate({0, static_cast<int>(values.size()) - 1});
    for (std::size_t i = 0; i < values.size(); ++i)
        VarArrayPut(list, values[i], static_cast<int>(i));
    // The options are the preview flag (off here) and the key values.
    Options = VarArrayOf({false, list});
    return true;
}

// ---- Document state and commands ------------------------------------------------------

void TfrmDouble::SetConfirmField(const AnsiString& Name) {
    // Setting the same name again keeps the cached field. A new name is looked up again in the
    // head.
    if (Name == ConfirmField)
        return;
    ConfirmField = Name;
    TdmDouble* dm = DoubleModule();
    ConfirmFieldRef = dm && !Name.empty() ? dm->cdsMain->FindField(Name) : nullptr;
}

void TfrmDouble::SetSignOffStatusField(const AnsiString& Name) {
    if (Name == SignOffStatusField)
        return;
    SignOffStatusField = Name;
    TdmDouble* dm = DoubleModule();
    SignOffStatusFieldRef = dm && !Name.empty() ? dm->cdsMain->FindField(Name) : nullptr;
}

void TfrmDouble::SetConfirmDateField(const AnsiString& Name) {
    ConfirmDateField = Name;
}

void TfrmDouble::SetBodyConfirmField(const AnsiString& Name) {
    BodyConfirmField = Name;
}

TField* TfrmDouble::CurrentConfirmField() {
    TdmDouble* dm = DoubleModule();
    // The head set makes its fields anew when it opens without declared ones.
    ConfirmFieldRef = dm && !ConfirmField.empty() ? dm->cdsMain->FindField(ConfirmField) : nullptr;
    return ConfirmFieldRef;
}

TField* TfrmDouble::CurrentSignOffStatusField() {
    TdmDouble* dm = DoubleModule();
    SignOffStatusFieldRef =
        dm && !SignOffStatusField.empty() ? dm->cdsMain->FindField(SignOffStatusField) : nullptr;
    return SignOffStatusFieldRef;
}

// Done, processed and void documents are final. Without a confirm field, or with a closed or empty
// head set, no document is final.
bool TfrmDouble::IsDocumentFinal() {
    TField* field = CurrentConfirmField();
    if (!field || !field->DataSet()->Active() || field->DataSet()->IsEmpty())
        return false;
    const AnsiString value = field->AsString();
    return value == ConfirmDone || value == ConfirmProcessed || value == ConfirmVoid;
}

// The right must be granted and its bit must be set in FunctionMask.
bool TfrmDouble::StateAllowed(bool Flag, std::uint16_t MaskBit) const {
    return Flag && (FunctionMask & MaskBit) != 0;
}

void TfrmDouble::UpdateButtons() {
    TfrmSingle::UpdateButtons();
    if (!DoubleModule())
        return;
    // A final document cannot be edited or deleted.
    if (IsDocumentFinal()) {
        SetEnabledOf(btnEdit, false);
        SetEnabledOf(miEdit, false);
        SetEnabledOf(btnDelete, false);
        SetEnabledOf(miDelete, false);
    }
    if (mnuCopy) {
        // The copy command is hidden. Its enabled state still follows the first-record button.
        mnuCopy->SetVisible(false);
        mnuCopy->SetEnabled(EnabledOf(btnFirst));
    }
    UpdateStateCommands();
    if (btnAttach) {
        // Attachments need AttachmentsEnabled and either an enabled last-record menu item or a
        // modify in progress.
        btnAttach->SetEnabled(AttachmentsEnabled &&
                              ((miLast && miLast->Enabled()) || EditState == esModify));
        btnAttach->SetImageIndex(HasAttachment() ? AttachmentImage : NoAttachmentImage);
    }
    // Both body exports follow the table export command.
    const bool tableExport = miTable2Excel && miTable2Excel->Enabled();
    SetEnabledOf(miBodyToExcel, tableExport);
    SetEnabledOf(miBodyToExcel2, tableExport);
    EnableWorkflowMenu();
}

void TfrmDouble::SetStateCommand(int Kind, bool Enable) {
    // The sign-off ("Go") variants need the send right and the function bit, but not the operation
    // right that the direct commands need.
    const bool send = Rights.test(rbSendForSignOff);
    // Releases a pressed void button and unchecks both void menu items while it sets their enabled
    // state.
    const auto setVoid = [this](bool enabled, bool goEnabled) {
        SetEnabledOf(btnInvalid, enabled);
        if (btnInvalid)
            btnInvalid->SetDown(false);
        if (miInvalid) {
            miInvalid->SetEnabled(enabled);
            miInvalid->SetChecked(false);
        }
        if (miGoInvalid) {
            miGoInvalid->SetEnabled(goEnabled);
            miGoInvalid->SetChecked(false);
        }
    };
    switch (Kind) {
    case scConfirm: {
        const bool on = Enable && StateAllowed(OperationRights.Confirm, fmConfirm);
        SetEnabledOf(btnConfirm, on);
        SetEnabledOf(miConfirm, on);
        SetEnabledOf(miGoConfirm, Enable && send && (FunctionMask & fmConfirm) != 0);
        break;
    }
    case scUnconfirm: {
        const bool on = Enable && StateAllowed(OperationRights.Unconfirm, fmUnconfirm);
        SetEnabledOf(btnUnConfirm, on);
        SetEnabledOf(miUnConfirm, on);
        SetEnabledOf(miGoUnConfirm, Enable && send && (FunctionMask & fmUnconfirm) != 0);
        break;
    }
    case scVoidOff:
        setVoid(false, false);
        break;
    case scVoidOpen:
        setVoid(StateAllowed(OperationRights.Void, fmVoid), send && (FunctionMask & fmVoid) != 0);
        break;
    // A void document disables all three void commands and leaves their pressed and checked states
    // alone.
    case scVoidClosed:
        SetEnabledOf(btnInvalid, false);
        SetEnabledOf(miInvalid, false);
        SetEnabledOf(miGoInvalid, false);
        break;
    default:
        break;
    }
}

void TfrmDouble::ShowStamp(TStamp Stamp) {
    // The stamp is recorded even without an image control. None clears the picture with a null
    // bitmap.
    shownStamp_ = Stamp;
    if (!ImgConfirm)
        return;
    TBitmap* bitmap = nullptr;
    switch (Stamp) {
    case TStamp::Confirmed:
        bitmap = ConfirmStamp.get();
        break;
    case TStamp::Void:
        bitmap = VoidStamp.get();
        break;
    case TStamp::Processed:
        bitmap = ProcessedStamp.get();
        break;
    case TStamp::None:
        break;
    }
    ImgConfirm->Picture()->SetBitmap(bitmap);
}

void TfrmDouble::UpdateStateCommands() {
    // Everything is switched off first, so a missing confirm field, a head that is not browsing,
    // or an unknown value leaves the commands disabled and no stamp shown.
    SetStateCommand(scConfirm, false);
    SetStateCommand(scUnconfirm, false);
    SetStateCommand(scVoidOff, false);
    ShowStamp(TStamp::None);
    TdmDouble* dm = DoubleModule();
    TField* confirm = CurrentConfirmField();
    if (dm && confirm && IsBrowseNotEmpty(dm->cdsMain)) {
        const AnsiString value = confirm->AsString();
        // This call also refreshes SignOffStatusFieldRef, which the commands further down read.
        if (CurrentSignOffStatusField()) {
            SetEnabledOf(mConfirmErp, false);
            SetEnabledOf(mUpdateConfirm, false);
            // The caption offers to undo the confirm of a done document and to confirm otherwise.
            if (mConfirmErp) {
                Variant caption;
                ConvertByUIKind(Variant(value == ConfirmDone ? KV_T("取消审核'未处理'单据")
                                                             : KV_T("审核'已核准'单据")),
                                caption);
                mConfirmErp->SetCaption(VarToStr(caption));
            }
        }
        const TStateCommands commands = StateCommandsOf(value);
        if (commands.Known) {
            SetStateCommand(scConfirm, commands.Confirm);
            SetStateCommand(scUnconfirm, commands.Unconfirm);
            SetStateCommand(commands.VoidKind, true);
            ShowStamp(commands.Stamp);
            if (SignOffStatusFieldRef)
                SetSignOffCommands(value);
        }
    }
    if (ImgConfirm)
        ImgConfirm->Invalidate();
}

void TfrmDouble::SetSignOffCommands(const AnsiString& ConfirmValue) {
    const AnsiString status = SignOffStatusFieldRef->AsString();
    // An open document can be confirmed through the ERP command only when the sign-off status is
    // "3" and confirming is allowed.
    if (ConfirmValue.empty() || ConfirmValue == ConfirmOpen) {
        const bool sendable = status == "3";
        SetEnabledOf(mConfirmErp, sendable && StateAllowed(OperationRights.Confirm, fmConfirm));
        SetEnabledOf(mUpdateConfirm, sendable);
    } else if (ConfirmValue == ConfirmProcessed) {
        SetEnabledOf(mConfirmErp, status == "0");
        SetEnabledOf(mUpdateConfirm, status != "0");
        SetEnabledOf(mConfirmErp, EnabledOf(btnConfirm));
    } else if (ConfirmValue == ConfirmDone) {
        SetEnabledOf(mConfirmErp, status == "0");
        SetEnabledOf(mUpdateConfirm, false);
    }
}

// ---- Slots of the state actions, sign-off and copying ------------------------------------
// Confirming through the transaction manager, sending for sign-off and copying
// come with their servers and dialogs; these slots give what a document program
// may rely on until then.

void TfrmDouble::LoadSignOffFlow() {
    // No sign-off flow is loaded, so both lists are left empty.
    FlowDocTypes->Clear();
    FlowRules->Clear();
}
void TfrmDouble::LoadWorkflowFormMap() {}
void TfrmDouble::ShowApproveOpinion() {}
void TfrmDouble::CopyFromSource() {}
bool TfrmDouble::ChangeDocState(std::uint8_t Action, bool AskDate) {
    // Kept for BuildTransactionParams, which writes the action's verb.
    CurrentAction = Action;
    // The document program's own checks come first; a refusal ends the action
    // there, after the program's own message.
    TdmDouble* dm = DoubleModule();
    // The module's and the form's own checks come first.
    if (!dm || !dm->CanChangeDocument() || !CanChangeState(Action))
        return false;
    // Voiding is done by the form itself and not offered yet.
    if (Action != saConfirm && Action != saUnconfirm)
        return false;
    Variant params;
    Variant result;
    bool done = false;
    // On failure ShowStateResult may raise EAbort for a kind "E" refusal. That skips the following
    // Requery, and the catch below does it instead.
    try {
        done = RunStateTransaction(params, result, AskDate);
        if (done) {
            StateChangeSucceeded(Action, params, result);
            // A document confirmed within its first save is read again by the save.
            if (Action != saConfirm || EditState != esAdd)
                Requery();
            if (Action == saConfirm)
                ShowStateResult(result, true);
        } else {
            StateChangeFailed(Action, params, result);
            ShowStateResult(result, false);
            Requery();
        }
    } catch (...) {
        // A refusal of kind "E" ends the action silently, and a failing call ends
        // it with its error; either way the form shows the server's state.
        if (!done)
            Requery();
        ApplyRights();
        throw;
    }
    ApplyRights();
    return done;
}
void TfrmDouble::BeforeCopySourceLines() {}
void TfrmDouble::AfterCopyHead() {}
void TfrmDouble::AfterCopyLine() {}
void TfrmDouble::StateChangeSucceeded(std::uint8_t, const Variant&, const Variant&) {}
void TfrmDouble::StateChangeFailed(std::uint8_t, const Variant&, const Variant&) {}
bool TfrmDouble::RunStateTransaction(Variant& Params, Variant& Result, bool AskDate) {
    // Cleared, so a run that returns before the manager call leaves no earlier result behind.
    Result = Variant();
    return DoStateTransaction(Params, Result, AskDate);
}

namespace {

// CloseCOM after every call on the manager, also when the call raised.
class TManagerClosed {
public:
    // Holds the manager by reference. The guard is declared after the manager, so it is destroyed
    // first and closes the manager while it still exists.
    explicit TManagerClosed(const Variant& Manager) : manager_(Manager) {}
    ~TManagerClosed() {
        try {
            OleCall(manager_, "CloseCOM");
        } catch (const Exception&) {
            // Nothing to close: the call's own outcome stands.
        }
    }
    TManagerClosed(const TManagerClosed&) = delete;
    TManagerClosed& operator=(const TManagerClosed&) = delete;

private:
    const Variant& manager_;
};

} // namespace

bool TfrmDouble::DoStateTransaction(Variant& Params, Variant& Result, bool AskDate) {
    Variant identity;
    // A refused date prompt returns false before any COM object is created.
    if (!BuildTransactionParams(CurrentAction, AskDate, Params, identity))
        return false;
    TScreenCursor hourglass;
    const Variant manager = CreateOleObject(TransactionManagerClass);
    TManagerClosed closed(manager);
    std::array<Variant, 2> args{Params,
                                VarArrayOf({VarArrayGet(identity, 0), VarArrayGet(identity, 1)})};
    // Params travel in args[0] and are copied back, so the caller sees what the call left there.
    const Variant answer = OleCallArgs(manager, "DoIt2", args);
    Params = args[0];
    const bool done = !VarIsEmptyOrNull(answer) && VarToBool(answer);
    const Variant returnSeq = OleGet(manager, "ReturnSeq");
    const Variant errorCode = OleGet(manager, "ErrorCode");
    const Variant resultDesc = OleGet(manager, "ResultDesc");
    const Variant errorDescript = OleGet(manager, "ErrorDescript");
    // Slot 2 holds ReturnSeq on success. On failure the slots hold ErrorCode, ResultDesc and
    // ErrorDescript, which is the layout ShowStateResult reads.
    Result = VarArrayCreate({0, 2});
    if (done) {
        VarArrayPut(Result, returnSeq, 2);
    } else {
        VarArrayPut(Result, errorCode, 0);
        VarArrayPut(Result, resultDesc, 1);
        VarArrayPut(Result, errorDescript, 2);
    }
    return done;
}
// The first element is the manager class name and the second the program ID. Only these two are
// passed to the call.
void TfrmDouble::GetTransactionIdentity(Variant& Identity) {
    AnsiString name;
    TransactionClassName(name);
    AnsiString program;
    TransactionProgram(program);
    Identity = VarArrayOf({name, program});
}
bool TfrmDouble::ValidateConfirmDate(const AnsiString&) {
    return true;
}
bool TfrmDouble::BuildTransactionParams(std::uint8_t Action, bool AskDate, Variant& Params,
                                        Variant& Identity) {
    const std::vector<TField*> keys = HeadKeyFields();
    GetTransactionIdentity(Identity);
    const int k = static_cast<int>(keys.size());
    // Detail layout for k keys: empty, "N", the verb, k key values, FLAG, empty, date, program.
    // For example, two keys give nine elements, indexes 0 to 8.
    Variant detail = VarArrayCreate({0, k + 6});
    VarArrayPut(detail, AnsiString(), 0);
    VarArrayPut(detail, AnsiString("N"), 1);
    VarArrayPut(detail, AnsiString(TransactionVerb(Action)), 2);
    // When a document is confirmed within its first save, the last key gets the server's number.
    const bool serverNumber =
        Action == saConfirm && EditState == esAdd && !AutoNumberFieldName().empty();
    for (int i = 0; i < k; ++i)
        VarArrayPut(detail, serverNumber && i + 1 == k ? ServerDocNo : keys[i]->AsString(), i + 3);
    TdmDouble* dm = DoubleModule();
    TField* flag = dm ? dm->cdsMain->FindField("FLAG") : nullptr;
    VarArrayPut(detail, flag ? flag->AsString() : AnsiString(), k + 3);
    VarArrayPut(detail, AnsiString(), k + 4);
    AnsiString date;
    // A cancelled date prompt stops the action. Without a prompt, confirming takes the stored date
    // and unconfirming sends an empty date.
    if (AskDate) {
        if (!AskConfirmDate(date))
            return false;
    } else if (Action == saConfirm) {
        date = StoredConfirmDate();
    }
    VarArrayPut(detail, date, k + 5);
    AnsiString program;
    GetProgramID(program);
    VarArrayPut(detail, program, k + 6);
    // Ten elements, of which the last stays empty. The first is "TXN" followed by the program from
    // the identity.
    Params = VarArrayCreate({0, 9});
    VarArrayPut(Params, "TXN" + VarToStr(VarArrayGet(Identity, 1)), 0);
    VarArrayPut(Params, Brokers->CompanyID, 1);
    VarArrayPut(Params, AnsiString("S"), 2);
    VarArrayPut(Params, Brokers->UserID, 3);
    VarArrayPut(Params, AnsiString(), 4);
    VarArrayPut(Params, detail, 5);
    VarArrayPut(Params, GetUICodePage(), 6);
    VarArrayPut(Params, GetOSCodePage(), 7);
    VarArrayPut(Params, Brokers->ServerFlag, 8);
    return true;
}
// Confirm maps to "DO" and unconfirm to "UNDO". Any other action gets empty text.
const char* TfrmDouble::TransactionVerb(std::uint8_t Action) {
    if (Action == saConfirm)
        return "DO";
    return Action == saUnconfirm ? "UNDO" : "";
}
// Mode "1" takes today's date as yyyymmdd. Otherwise the trimmed confirm-date field is used, and a
// missing, empty or invalid date becomes "0".
AnsiString TfrmDouble::StoredConfirmDate() {
    AnsiString mode;
    Brokers->GetSysParam(ConfirmDateModeSetting, mode);
    AnsiString date;
    if (mode == "1") {
        date = FormatDateTime("yyyymmdd", Date());
    } else if (TField* field = ConfirmDateFieldRef()) {
        date = Trim(field->AsString());
    }
    return !date.empty() && IsValidDate8(date) ? date : AnsiString("0");
}
TField* TfrmDouble::ConfirmDateFieldRef() const {
    TdmDouble* dm = DoubleModule();
    if (!dm || ConfirmDateField.empty())
        return nullptr;
    return dm->cdsMain->FindField(ConfirmDateField);
}
// The dialog is made once and kept in ConfirmDateDialog. A failure while preparing it shows
// NoConfirmDateMessage and refuses.
bool TfrmDouble::AskConfirmDate(AnsiString& Date8) {
    auto* dialog = dynamic_cast<TKVConfirmDateForm*>(ConfirmDateDialog);
    try {
        if (!dialog) {
            dialog = NewComponent<TKVConfirmDateForm>(*this);
            ConfirmDateDialog = dialog;
        }
        AnsiString mode;
        Brokers->GetSysParam(ConfirmDateModeSetting, mode);
        TField* field = ConfirmDateFieldRef();
        dialog->InitDate(mode, field ? field->AsString() : AnsiString(),
                         field ? field->DisplayLabel() : AnsiString());
    } catch (const Exception&) {
        ShowMessage(NoConfirmDateMessage);
        return false;
    }
    // Only OK gives a date, and that date must still pass ValidateConfirmDate.
    if (dialog->ShowModal() != mrOk)
        return false;
    Date8 = dialog->ConfirmDate;
    return ValidateConfirmDate(Date8);
}
void TfrmDouble::ShowStateResult(const Variant& Result, bool Success) {
    if (!VarIsArray(Result))
        return;
    // A successful call shows the returned sequence, if there is one.
    if (Success) {
        const AnsiString seq = VarToStr(VarArrayGet(Result, 2));
        if (!seq.empty())
            ShowMessage(seq);
        return;
    }
    const Variant& desc = VarArrayGet(Result, 1);
    // Without a message kind, the error description text is shown as it is. With a kind, the
    // server's message code and arguments go through ShowMsg, and kind "E" then aborts silently.
    const AnsiString kind = DescKind(desc);
    if (kind.empty()) {
        const AnsiString text = VarToStr(VarArrayGet(Result, 2));
        if (!text.empty())
            ShowMessage(text);
        return;
    }
    std::vector<AnsiString> texts = DescArguments(desc);
    std::vector<TVarRec> args(texts.begin(), texts.end());
    Brokers->ShowMsg(kind, VarToStr(VarArrayGet(desc, VarArrayLowBound(desc, 1) + 1)), args, 936,
                     false);
    if (kind == "E")
        Abort();
}
// Needs at least two elements. The kind is the first character of the first element.
AnsiString TfrmDouble::DescKind(const Variant& Desc) {
    if (!VarIsArray(Desc) || VarArrayHighBound(Desc, 1) - VarArrayLowBound(Desc, 1) < 1)
        return AnsiString();
    return VarToStr(VarArrayGet(Desc, VarArrayLowBound(Desc, 1))).substr(0, 1);
}
// Always MessageArgumentCount texts, empty where there is no argument. Arguments come from the
// third element, and any beyond the count are dropped.
std::vector<AnsiString> TfrmDouble::DescArguments(const Variant& Desc) {
    std::vector<AnsiString> texts(MessageArgumentCount);
    const int low = VarArrayLowBound(Desc, 1);
    if (VarArrayHighBound(Desc, 1) < low + 2)
        return texts;
    const Variant& args = VarArrayGet(Desc, low + 2);
    if (!VarIsArray(args))
        return texts;
    const int first = VarArrayLowBound(args, 1);
    const int last = std::min(VarArrayHighBound(args, 1), first + MessageArgumentCount - 1);
    for (int i = first; i <= last; ++i)
        texts[static_cast<std::size_t>(i - first)] = VarToStr(VarArrayGet(args, i));
    return texts;
}
bool TfrmDouble::NeedSendDialog() {
    return false;
}
bool TfrmDouble::CanChangeState(std::uint8_t) {
    return true;
}
void TfrmDouble::SpareStateHook() {}
// The field's value, or an empty Variant for a null field.
void TfrmDouble::HeadCopyValue(TField* Field, Variant& Value) {
    Value = Field ? Field->Value() : Variant();
}
void TfrmDouble::BodyCopyValue(TField* Field, Variant& Value) {
    Value = Field ? Field->Value() : Variant();
}
void TfrmDouble::TransactionClassName(AnsiString& Name) {
    Name = TransactionManagerProgID;
}
void TfrmDouble::TransactionProgram(AnsiString& ID) {
    GetProgramID(ID);
}
void TfrmDouble::EnableWorkflowMenu() {}
void TfrmDouble::CreateColorComponents(const AnsiString& Xml) {
    TfrmSingle::CreateColorComponents(Xml);
}
void TfrmDouble::OpenCopyWizard() {}
void TfrmDouble::CopyThirdLevel(Variant&) {}
void TfrmDouble::GetCopyLineExtra(Variant&) {}

// ---- Handlers of the commands ---------------------------------------------------------

void TfrmDouble::miConfirmClick(TObject*) {
    ChangeDocState(saConfirm, true);
}
void TfrmDouble::miUnConfirmClick(TObject*) {
    ChangeDocState(saUnconfirm, false);
}
// A void document asks for saUnvoid, and any other document for saVoid.
void TfrmDouble::miInvalidClick(TObject*) {
    TField* confirm = CurrentConfirmField();
    ChangeDocState(confirm && confirm->AsString() == ConfirmVoid ? saUnvoid : saVoid, false);
}
void TfrmDouble::miBBConfirmClick(TObject*) {}
void TfrmDouble::miBBCancelConfirmClick(TObject*) {}
void TfrmDouble::miBBSelectAllClick(TObject* Sender) {
    TfrmSingle::miBBSelectAllClick(Sender);
}
void TfrmDouble::btnAttachClick(TObject*) {
    ShowAttachments();
}
void TfrmDouble::AttachClick(TObject*) {}
void TfrmDouble::mnuCopyClick(TObject*) {
    CopyFromSource();
}
void TfrmDouble::miBodyToExcelClick(TObject*) {}
void TfrmDouble::miBodyToExcel2Click(TObject*) {}
void TfrmDouble::KVPagerClick(TObject*) {}
void TfrmDouble::QuenmarClick(TObject*) {}
void TfrmDouble::btnQuenmarClick(TObject*) {}
void TfrmDouble::miGoConfirmClick(TObject*) {}
void TfrmDouble::miGoUnConfirmClick(TObject*) {}
void TfrmDouble::miGoInvalidClick(TObject*) {}
void TfrmDouble::miViewQuenmarClick(TObject*) {}
// A done document asks to unconfirm and any other document to confirm, in both cases without a
// date prompt.
void TfrmDouble::mConfirmErpClick(TObject*) {
    TField* confirm = CurrentConfirmField();
    ChangeDocState(confirm && confirm->AsString() == ConfirmDone ? saUnconfirm : saConfirm, false);
}
void TfrmDouble::mUpdateConfirmClick(TObject*) {}

} // namespace vorx
