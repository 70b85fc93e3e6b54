/*
 * Runs the document form that sits on a TdmBase module, built around the header dataset cdsMain.
 * ConnectData binds the module's data sources and shows the first row's state; AfterInit applies
 * field rights and the SYS024 unit settings; AfterShow lays out the form from the user's settings,
 * applies the rights again and loads the server's NUMFD definitions for the four tables. Add,
 * Modify, Delete and Cancel move EditState and cdsMain together, and every state or row change
 * goes through UpdateButtons, which derives the enabled commands and then applies the ExPower
 * overrides. Field lists written as "dataset:field,field;dataset:field" choose the required,
 * read-only and disabled fields.
 */
#include "framework/BaseCF.h"

#include "controls/KrvEdit.h"
#include "framework/AppServer.h"
#include "framework/KnlBase.h"
#include "framework/ToolImages.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/Shell.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/XmlDom.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "services/LibRTTI.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MsgCodes.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

using namespace kv;

namespace vorx {

// Registers the form's components and event handlers under their names so they can be looked up by
// name; EditState is published read-only as an int.
KV_IMPLEMENT_CLASS(TfrmBase, [](auto& c) {
    c.Field("Status", &TfrmBase::Status);
    c.Field("ToolBar1", &TfrmBase::ToolBar1);
    c.Field("btnAdd", &TfrmBase::btnAdd);
    c.Field("btnQuery", &TfrmBase::btnQuery);
    c.Field("btnEdit", &TfrmBase::btnEdit);
    c.Field("btnDelete", &TfrmBase::btnDelete);
    c.Field("btnPrint", &TfrmBase::btnPrint);
    c.Field("btnFirst", &TfrmBase::btnFirst);
    c.Field("btnPrior", &TfrmBase::btnPrior);
    c.Field("btnNext", &TfrmBase::btnNext);
    c.Field("btnLast", &TfrmBase::btnLast);
    c.Field("btnReFresh", &TfrmBase::btnReFresh);
    c.Field("MainMenu", &TfrmBase::MainMenu);
    c.Field("miAdd", &TfrmBase::miAdd);
    c.Field("miQuery", &TfrmBase::miQuery);
    c.Field("miEdit", &TfrmBase::miEdit);
    c.Field("miDelete", &TfrmBase::miDelete);
    c.Field("miViewItem", &TfrmBase::miViewItem);
    c.Field("miFirst", &TfrmBase::miFirst);
    c.Field("miPrior", &TfrmBase::miPrior);
    c.Field("miNext", &TfrmBase::miNext);
    c.Field("miLast", &TfrmBase::miLast);
    c.Field("NG", &TfrmBase::NG);
    c.Field("miToolBar", &TfrmBase::miToolBar);
    c.Field("miManager", &TfrmBase::miManager);
    c.Field("mnSearch", &TfrmBase::mnSearch);
    c.Field("miExit", &TfrmBase::miExit);
    c.Field("ImageList1", &TfrmBase::ImageList1);
    c.Method("FormCreate", &TfrmBase::FormCreate);
    c.Method("FormActivate", &TfrmBase::FormActivate);
    c.Method("FormCloseQuery", &TfrmBase::FormCloseQuery);
    c.Method("FormKeyDown", &TfrmBase::FormKeyDown);
    c.Method("miAddClick", &TfrmBase::miAddClick);
    c.Method("miQueryClick", &TfrmBase::miQueryClick);
    c.Method("miEditClick", &TfrmBase::miEditClick);
    c.Method("miDeleteClick", &TfrmBase::miDeleteClick);
    c.Method("miFirstClick", &TfrmBase::miFirstClick);
    c.Method("miPriorClick", &TfrmBase::miPriorClick);
    c.Method("miNextClick", &TfrmBase::miNextClick);
    c.Method("miLastClick", &TfrmBase::miLastClick);
    c.Method("miViewItemClick", &TfrmBase::miViewItemClick);
    c.Method("NGClick", &TfrmBase::NGClick);
    c.Method("miToolBarClick", &TfrmBase::miToolBarClick);
    c.Method("miManagerClick", &TfrmBase::miManagerClick);
    c.Method("miExitClick", &TfrmBase::miExitClick);
    c.Method("MenuItem11Click", &TfrmBase::MenuItem11Click);
    c.Method("DateFieldDBComboDlgExit", &TfrmBase::DateFieldDBComboDlgExit);
    c.ReadOnly("EditState", [](TfrmBase& f) { return static_cast<int>(f.EditState); });
});

namespace {

// The window show command of a document opened for the clerk.
constexpr int ShowNormal = 1;

// One dataset of a field list and its field names, in order, each kept once.
struct TListEntry {
    AnsiString DataSet;
    std::vector<AnsiString> Fields;
};

// Always returns at least one part, and empty parts are kept: "a;;b" gives "a", "", "b", and an
// empty text gives one empty part.
std::vector<AnsiString> SplitAt(const AnsiString& text, char sep) {
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(sep, start);
        parts.push_back(text.substr(start, at == AnsiString::npos ? AnsiString::npos : at - start));
        if (at == AnsiString::npos)
            return parts;
        start = at + 1;
    }
}

// A blank name is dropped. Duplicates are matched case-sensitively here, while datasets are merged
// by SameText in ParseFieldList.
void AddField(TListEntry& entry, const AnsiString& raw) {
    const AnsiString name = Trim(raw);
    if (name.empty())
        return;
    for (const AnsiString& f : entry.Fields)
        if (f == name)
            return;
    entry.Fields.push_back(name);
}

// The entries of a list, merged by dataset, in order of first appearance.
std::vector<TListEntry> ParseFieldList(const AnsiString& list) {
    std::vector<TListEntry> entries;
    // Example: "cdsMain: A, B ; cdsDetail:C; CDSMAIN:B,D" gives cdsMain with A,B,D and cdsDetail
    // with C. The first spelling of a dataset name is the one kept.
    for (const AnsiString& rawEntry : SplitAt(list, ';')) {
        const AnsiString item = Trim(rawEntry);
        const auto colon = item.find(':');
        // An item without a colon, such as the empty item left by a leading ";", is skipped.
        if (colon == AnsiString::npos)
            continue;
        const AnsiString dataSet = Trim(item.substr(0, colon));
        TListEntry parsed{dataSet, {}};
        for (const AnsiString& f : SplitAt(item.substr(colon + 1), ','))
            AddField(parsed, f);
        // An entry with no dataset name or no field names adds nothing.
        if (dataSet.empty() || parsed.Fields.empty())
            continue;
        TListEntry* target = nullptr;
        for (TListEntry& e : entries)
            if (SameText(e.DataSet, dataSet))
                target = &e;
        if (!target) {
            entries.push_back(parsed);
            continue;
        }
        for (const AnsiString& f : parsed.Fields)
            AddField(*target, f);
    }
    return entries;
}

AnsiString JoinEntries(const std::vector<TListEntry>& entries) {
    AnsiString out;
    for (const TListEntry& e : entries) {
        // An entry left with no fields, for example one emptied by RemoveFromFieldList, is dropped
        // from the text.
        if (e.Fields.empty())
            continue;
        if (!out.empty())
            out += ";";
        out += e.DataSet + ":";
        for (std::size_t i = 0; i < e.Fields.size(); ++i)
            out += (i ? "," : "") + e.Fields[i];
    }
    return out;
}

bool IsIntegerType(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftLargeint;
}

bool IsFloatType(TFieldType type) {
    return type == ftFloat || type == ftCurrency;
}

void SetEnabledOf(TControl* control, bool enabled) {
    if (control)
        control->SetEnabled(enabled);
}

void SetEnabledOf(TMenuItem* item, bool enabled) {
    if (item)
        item->SetEnabled(enabled);
}

// A component of the form that shows a data field, and the field's name.
struct TBoundComponent {
    TComponent* Component;
    AnsiString DataField;
};

// The owner's components that have a DataField, in their order.
std::vector<TBoundComponent> BoundComponents(const TComponent& Owner) {
    std::vector<TBoundComponent> bound;
    for (int i = 0; i < Owner.ComponentCount(); ++i) {
        TComponent* c = Owner.Components(i);
        if (GetPropInfo(c, "DataField"))
            bound.push_back({c, GetStrPropByName(c, "DataField")});
    }
    return bound;
}

} // namespace

// Rewrites a list in its canonical form ("cdsMain:A,B;cdsDetail:C"), merging repeated datasets and
// dropping blanks and duplicates.
AnsiString NormalizeFieldList(const AnsiString& List) {
    return JoinEntries(ParseFieldList(List));
}

// Datasets and fields are matched case-insensitively. Example: Required "cdsMain:A,B" minus
// "CDSMAIN:b" gives "cdsMain:A"; removing A as well drops the whole entry.
AnsiString RemoveFromFieldList(const AnsiString& Required, const AnsiString& List) {
    std::vector<TListEntry> entries = ParseFieldList(Required);
    for (const TListEntry& removal : ParseFieldList(List))
        for (TListEntry& e : entries) {
            if (!SameText(e.DataSet, removal.DataSet))
                continue;
            std::erase_if(e.Fields, [&](const AnsiString& f) {
                for (const AnsiString& r : removal.Fields)
                    if (SameText(f, r))
                        return true;
                return false;
            });
        }
    return JoinEntries(entries);
}

// A null or non-numeric value is quoted as text. Integers go through AsLargeInt and IntToStr,
// floats and currency through FloatToStr, so a numeric value is written without quotes.
AnsiString SqlValueOf(const TField& Field) {
    if (Field.IsNull() || !(IsIntegerType(Field.DataType()) || IsFloatType(Field.DataType())))
        return QuotedStr(Field.AsString());
    if (IsIntegerType(Field.DataType()))
        return IntToStr(Field.AsLargeInt());
    return FloatToStr(Field.AsFloat());
}

// A command needs its operation right, its bit in Mask and no edit in progress. Modify, Delete,
// Print and navigation also need a current row. Add and Query work on an empty dataset, and
// ViewItem depends only on rows and document fields, not on editing.
TCommandStates CommandStatesOf(const TOperationRights& Flags, std::uint16_t Mask, bool Editing,
                               bool NotEmpty, bool HasDocumentFields) {
    TCommandStates s;
    s.Add = !Editing && Flags.Add && (Mask & fmAdd);
    s.Query = !Editing && Flags.Query && (Mask & fmQuery);
    s.Modify = NotEmpty && !Editing && Flags.Modify && (Mask & fmModify);
    s.Delete = NotEmpty && !Editing && Flags.Delete && (Mask & fmDelete);
    s.Print = NotEmpty && !Editing && Flags.Print && (Mask & fmPrint);
    s.Navigate = NotEmpty && !Editing;
    s.Exit = !Editing;
    s.ViewItem = NotEmpty && HasDocumentFields;
    return s;
}

// The commands an ExPower entry may switch off but never switch on.
bool IsGovernedCommand(const AnsiString& ComponentName) {
    static const char* const governed[] = {"btnAdd", "miAdd",     "btnQuery", "miQuery", "btnEdit",
                                           "miEdit", "btnDelete", "miDelete", "btnPrint"};
    for (const char* name : governed)
        if (SameText(ComponentName, name))
            return true;
    return false;
}

TfrmBase::TfrmBase(TComponent* AOwner) : TfrmRadical(AOwner) {}

TdmBase* TfrmBase::BaseModule() const {
    return dynamic_cast<TdmBase*>(DataModule);
}

// ---- Creation and start -------------------------------------------------------------

void TfrmBase::Loaded() {
    // Tool images are added only when the image list arrives empty, so images supplied by a
    // derived form are kept.
    TfrmRadical::Loaded();
    if (ImageList1 && ImageList1->Count() == 0)
        AddToolImages(ImageList1);
}

void TfrmBase::FormCreate(TObject* Sender) {
    // The rights are applied once the base form exists, so the buttons start out matching the
    // user's operation rights.
    TfrmRadical::FormCreate(Sender);
    ApplyRights();
}

void TfrmBase::FormActivate(TObject*) {}

void TfrmBase::LoadConfig() {
    TfrmRadical::LoadConfig();
    SaveFailed = false;
    PrintPreview = false;
}

// Audit fields are hidden before the data sources are rebound. AfterFormInit runs only once the
// controls are bound, then the status shows browse mode and AfterScroll works out the rights for
// the first row. Status panel 4 shows the server as "address - port".
void TfrmBase::ConnectData() {
    TfrmRadical::ConnectData();
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    dm->ShowAuditFields(false);
    std::vector<TComponent*> sources;
    for (int i = 0; i < dm->ComponentCount(); ++i)
        if (auto* source = dynamic_cast<TDataSource*>(dm->Components(i)))
            sources.push_back(source);
    RebindDataSources(sources);
    dm->AfterFormInit();
    ShowState(1);
    AfterScroll(dm->cdsMain);
    if (Status && Status->Panels()->Count() > 4 && dm->MIDAS)
        Status->Panels()->Items(4)->SetText(dm->MIDAS->Address() + " - " +
                                            IntToStr(dm->MIDAS->Port()));
}

// The field rights, the SYS024 unit settings, the hint padding and the number settings apply only
// when the data module is a TdmBase. The two input flags are read from the user's settings in
// either case.
void TfrmBase::AfterInit() {
    if (TdmBase* dm = BaseModule()) {
        TfrmRadical::AfterInit();
        ApplyFieldRights();
        AnsiString sys024;
        Brokers->GetSysParam("SYS024", sys024);
        // "1" disables both the small-unit and the package fields; "3" disables only the
        // small-unit fields, "2" only the package fields.
        if (sys024 == "1" || sys024 == "3")
            SetFieldsState(SmallUnitFields, "Disabled");
        if (sys024 == "1" || sys024 == "2")
            SetFieldsState(PackageFields, "Disabled");
        PadBlankHints();
        dm->LoadNumberSettings();
    }
    IsFocusPageOne = GetUserDefineFlag("InputSettings001", "IsFocusPageOne", true);
    IsKeepOnAdd = GetUserDefineFlag("InputSettings002", "IsKeepOnAdd", true);
}

// Read-only wins over shown: a read-only right keeps the fields visible but not editable, and
// without either right the fields are disabled.
void TfrmBase::ApplyFieldRights() {
    if (Rights.test(rbGuardedReadOnly))
        SetFieldsState(GuardedFields, "ReadOnly");
    else if (!Rights.test(rbGuardedShown))
        SetFieldsState(GuardedFields, "Disabled");
    if (Rights.test(rbPriceReadOnly))
        SetFieldsState(PriceFields, "ReadOnly");
    else if (!Rights.test(rbPriceShown))
        SetFieldsState(PriceFields, "Disabled");
}

// Only the form's direct controls are visited. A hint whose short part before "|" is blank but not
// empty gets a leading space, e.g. "|long text" becomes " |long text".
void TfrmBase::PadBlankHints() {
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* control = Controls(i);
        const AnsiString hint = control->Hint();
        if (!hint.empty() && Trim(hint.substr(0, hint.find('|'))).empty())
            control->SetHint(" " + hint);
    }
}

void TfrmBase::AfterShow() {
    TfrmRadical::AfterShow();
    // OpenMode 10 skips the layout and the second pass of field rights.
    if (OpenMode != 10) {
        ApplyLayout();
        // The user's settings are a file the user may write: whatever they set on
        // the controls and fields, the rights have the last word.
        if (BaseModule())
            ApplyFieldRights();
    }
    LoadGridViews();
    HighlightFields();
    // Loads the NUMFD number-field definitions of each table named in the server data; these bound
    // the numbers typed into the module's fields.
    if (TdmBase* dm = BaseModule())
        for (const char* table : {"M11_TABLE", "D11_TABLE", "H11_TABLE", "F11_TABLE"})
            dm->LoadNumberFieldDefs(Brokers->ServerData->Values(table));
}

// ---- State --------------------------------------------------------------------------

void TfrmBase::SetEditState(std::uint8_t State) {
    // An edit state at or below esAdd also refreshes the status text as Kind State + 1, and
    // through ShowState the buttons. Larger states change only the stored value.
    EditState = State;
    if (State <= esAdd)
        ShowState(State + 1);
}

std::uint8_t TfrmBase::GetEditState() const {
    return EditState;
}

// Kind 1 to 3 selects the browse, edit or insert text: English unless the UI code page is 950 or
// 936, where the Chinese text is used and converted when the form's texts are converted. Any Kind
// refreshes the buttons.
void TfrmBase::ShowState(int Kind) {
    if (Status && Status->Panels()->Count() > 0 && Kind >= 1 && Kind <= 3) {
        const AnsiString page = GetUICodePage();
        AnsiString text;
        if (page != "950" && page != "936") {
            static const char* const english[] = {"Browse", "Edit", "Insert"};
            text = english[Kind - 1];
        } else {
            const AnsiString chinese[] = {KV_T("浏览"), KV_T("更改"), KV_T("新增")};
            text = chinese[Kind - 1];
            if (TextsConverted) {
                Variant converted;
                ConvertValue(static_cast<std::uint8_t>(GetUIConvertKind()), text, converted);
                text = VarToStr(converted);
            }
        }
        Status->Panels()->Items(0)->SetText(text);
        FitStatusPanels();
    }
    UpdateButtons();
}

// Panel 1 is the free panel: it is never widened and gives up the width the others gain. Example:
// a 60-pixel text needs 68; a 50-wide panel becomes 68, the free panel goes from 200 to 182, and
// statusGrowth_ grows by 18.
void TfrmBase::FitStatusPanels() {
    if (!Status)
        return;
    // A panel's text starts two pixels into its bevelled frame.
    constexpr int Inset = 8;
    constexpr int FreePanel = 1;
    TCanvas& canvas = *Status->Canvas();
    canvas.Font()->Assign(Status->Font());
    TStatusPanels& panels = *Status->Panels();
    for (int i = 0; i < panels.Count(); ++i) {
        TStatusPanel* panel = panels.Items(i);
        const int needed = canvas.TextWidth(panel->Text()) + Inset;
        if (i == FreePanel || needed <= panel->Width())
            continue;
        const int more = needed - panel->Width();
        panel->SetWidth(needed);
        statusGrowth_ += more;
        if (panels.Count() > FreePanel) {
            TStatusPanel* free = panels.Items(FreePanel);
            // The free panel never becomes narrower than zero, even when the growth is larger than
            // its width.
            free->SetWidth(std::max(0, free->Width() - more));
        }
    }
}

// editing reads the dataset's own state, not EditState, so the buttons follow an Append or Edit
// that has already happened. ExPower runs last so its overrides take effect over the computed
// states.
void TfrmBase::UpdateButtons() {
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    TClientDataSet* main = dm->cdsMain;
    const bool editing = main->State() == dsEdit || main->State() == dsInsert;
    const bool notEmpty = main->Active() && !(main->Bof() && main->Eof());
    SetCommandStates(
        CommandStatesOf(OperationRights, FunctionMask, editing, notEmpty, !DocumentFields.empty()));
    SaveFailed = false;
    ApplyExPower();
}

void TfrmBase::SetCommandStates(const TCommandStates& s) {
    SetEnabledOf(btnAdd, s.Add);
    SetEnabledOf(miAdd, s.Add);
    SetEnabledOf(btnQuery, s.Query);
    SetEnabledOf(miQuery, s.Query);
    SetEnabledOf(btnEdit, s.Modify);
    SetEnabledOf(miEdit, s.Modify);
    SetEnabledOf(btnDelete, s.Delete);
    SetEnabledOf(miDelete, s.Delete);
    SetEnabledOf(btnPrint, s.Print);
    for (TControl* b : {btnFirst, btnPrior, btnNext, btnLast})
        SetEnabledOf(b, s.Navigate);
    for (TMenuItem* m : {miFirst, miPrior, miNext, miLast})
        SetEnabledOf(m, s.Navigate);
    SetEnabledOf(miExit, s.Exit);
    if (miViewItem) {
        miViewItem->SetVisible(s.ViewItem);
        miViewItem->SetEnabled(s.ViewItem);
    }
}

// Entries look like "name=Y;name=N". Only "Y" enables; any other value, or no "=", disables.
// Example: "btnEdit=N;miTool=Y" disables btnEdit and enables miTool. Names with no component or no
// Enabled property are skipped.
void TfrmBase::ApplyExPower() {
    for (const AnsiString& item : SplitAt(ExPower, ';')) {
        const auto eq = item.find('=');
        const AnsiString name = item.substr(0, eq);
        const AnsiString value = eq == AnsiString::npos ? AnsiString() : item.substr(eq + 1);
        if (name.empty())
            continue;
        TComponent* c = FindComponent(name);
        if (!c || !GetPropInfo(c, "Enabled"))
            continue;
        const bool enable = value == "Y";
        // The override may take a command away but never grants one.
        if (enable && IsGovernedCommand(name))
            continue;
        SetOrdProp(c, "Enabled", enable ? 1 : 0);
    }
}

void TfrmBase::ApplyRights() {
    ApplyRightsFlags(Rights, OperationRights);
    UpdateButtons();
}

// Rights are recomputed from the current row only when the dataset is open and has rows; the
// buttons and the record counter are refreshed in either case.
void TfrmBase::AfterScroll(TDataSet* DataSet) {
    if (DataSet && DataSet->Active() && !DataSet->IsEmpty())
        ScrollRights(Rights, *DataSet, Brokers ? Brokers->UserID : AnsiString(), GroupList,
                     OperationRights);
    ApplyRights();
    ShowRecordCounter();
}

void TfrmBase::DataSetScrolled(TDataSet* DataSet) {
    AfterScroll(DataSet);
}

// Shows "position/count" in panel 3, e.g. "3/20"; a closed or empty dataset shows "0/0".
void TfrmBase::ShowRecordCounter() {
    TdmBase* dm = BaseModule();
    if (!dm || !Status || Status->Panels()->Count() < 4)
        return;
    TClientDataSet* main = dm->cdsMain;
    const int count = main->Active() ? main->RecordCount() : 0;
    const int at = main->Active() && count > 0 ? main->RecNo() : 0;
    Status->Panels()->Items(3)->SetText(IntToStr(at) + "/" + IntToStr(count));
}

// ---- Commands -----------------------------------------------------------------------

bool TfrmBase::Allowed(bool Flag, std::uint16_t MaskBit) const {
    return Flag && (FunctionMask & MaskBit) != 0;
}

// Opening with the condition "1=2" leaves cdsMain active but with no rows before the new row is
// appended. EditState is set before Append so the new-record and scroll handlers see esAdd, and
// again after it so the buttons are refreshed while cdsMain is in insert state.
bool TfrmBase::Add(bool) {
    TdmBase* dm = BaseModule();
    if (!dm || !Allowed(OperationRights.Add, fmAdd))
        return false;
    dm->RefreshToday();
    OpenWithCondition(dm->cdsMain, "1=2", dm->KeyFields);
    SetEditState(esAdd);
    dm->cdsMain->Append();
    SetEditState(esAdd);
    return true;
}

// Only a non-empty dataset in browse mode can be edited, and the module may refuse the change of
// the document. As in Add, the state is set on both sides of Edit.
bool TfrmBase::Modify() {
    TdmBase* dm = BaseModule();
    if (!dm || !Allowed(OperationRights.Modify, fmModify) || !dm->CanChangeDocument())
        return false;
    if (!IsBrowseNotEmpty(dm->cdsMain))
        return false;
    dm->RefreshToday();
    SetEditState(esModify);
    dm->cdsMain->Edit();
    SetEditState(esModify);
    return true;
}

// Every check must pass before the user is asked. A refused confirmation, failed check or failed
// delete still ends in browse state and returns false.
bool TfrmBase::Delete(bool Ask) {
    TdmBase* dm = BaseModule();
    bool result = dm && Allowed(OperationRights.Delete, fmDelete) &&
                  IsBrowseNotEmpty(dm->cdsMain) && dm->CanChangeDocument();
    if (result && Ask)
        result = Brokers->ShowMsg("C", MsgDeleteRecord, {}, 936, true, mbCancel) == mrOk;
    if (result) {
        try {
            DeleteRecordCascade(dm->cdsMain, true, true);
            // ApplyUpdates with no allowed errors returns the number of refused changes; any
            // refusal is turned into an exception so it takes the same rollback path as a thrown
            // error.
            if (dm->cdsMain->ApplyUpdates(0) > 0)
                throw Exception("the server refused the delete");
        } catch (const Exception& e) {
            // Nothing stays pending: the document and its lines come back.
            dm->cdsMain->CancelUpdates();
            WriteAlertLog(DeleteLogName, e.Message(), "D");
            Brokers->ShowMsg("E", MsgDeleteFailed, {});
            result = false;
        }
    }
    SetEditState(esBrowse);
    return result;
}

bool TfrmBase::Query() {
    return true;
}

bool TfrmBase::PrintDocument() {
    return Allowed(OperationRights.Print, fmPrint);
}

// A pending edit counts as well as updates that are already in the change log.
bool TfrmBase::HasPendingChanges() const {
    TClientDataSet* main = BaseModule()->cdsMain;
    return main->ChangeCount() > 0 || main->Modified();
}

// Cancels the open edit and then every cached update, so both an unposted row and posted but
// unapplied rows are thrown away.
void TfrmBase::DiscardEdit() {
    TClientDataSet* main = BaseModule()->cdsMain;
    main->Cancel();
    main->CancelUpdates();
    SetEditState(esBrowse);
}

bool TfrmBase::Cancel(bool Ask) {
    TdmBase* dm = BaseModule();
    if (!dm)
        return true;
    bool confirmed = true;
    // Only a form in add or modify state with pending changes asks; the question differs between a
    // new record and changed data.
    if (HasPendingChanges() && Ask) {
        const char* code = EditState == esAdd ? MsgDiscardNewRecord : MsgDiscardChanges;
        if (EditState == esAdd || EditState == esModify)
            confirmed = Brokers->ShowMsg("C", code, {}) == mrOk;
    }
    if (!confirmed)
        return false;
    DiscardEdit();
    // A form that closes after saving also clears its result and closes cdsMain when cancelled.
    if (CloseAfterSave) {
        ResultValue = Variant();
        dm->cdsMain->Close();
    }
    return true;
}

bool TfrmBase::ExitForm() {
    Close();
    return true;
}

// Only the first dataset and first field of DocumentFields are used. An empty list or a missing
// field returns true without doing anything.
bool TfrmBase::ViewDocument() {
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    const std::vector<TListEntry> entries = ParseFieldList(DocumentFields);
    if (entries.empty())
        return true;
    auto* dataSet = dynamic_cast<TDataSet*>(dm->FindComponent(entries[0].DataSet));
    TField* field = dataSet ? dataSet->FindField(entries[0].Fields[0]) : nullptr;
    if (!field)
        return true;
    const AnsiString file = CheckOutDocument(VarArrayOf({field->AsString()}));
    // Only a document file is handed to the desktop, never a program or folder.
    std::error_code error;
    if (!file.empty() && std::filesystem::is_regular_file(ResolvePath(file).c_str(), error))
        ShellExecute("open", file, AnsiString(), AnsiString(), ShowNormal);
    return true;
}

// The lookup must return an array of at least two elements: the first is the store, the second is
// passed on to CheckOut. Example: bounds 0..1 pass; bounds 0..0 give an empty result.
AnsiString TfrmBase::CheckOutDocument(const Variant& Key) {
    Variant found;
    if (!Brokers->CheckValue("INVMB", "12", Key, found) || !VarIsArray(found))
        return AnsiString();
    const std::int64_t low = VarArrayLowBound(found, 1);
    if (std::int64_t{VarArrayHighBound(found, 1)} - low < 1)
        return AnsiString();
    const AnsiString store = VarToStr(VarArrayGet(found, static_cast<int>(low)));
    if (store.empty())
        return AnsiString();
    try {
        const Variant server = CreateOleObject(DocumentServerProgID);
        Variant args[] = {Brokers->UserID, AnsiString("R"),
                          store,           VarArrayGet(found, static_cast<int>(low + 1)),
                          AnsiString(),    Variant()};
        // The sixth argument receives the checked-out files; a negative CheckOut result or a
        // non-array leaves nothing to open.
        if (VarToInt64(OleCallArgs(server, "CheckOut", args)) < 0 || !VarIsArray(args[5]))
            return AnsiString();
        return VarToStr(VarArrayGet(args[5], static_cast<int>(VarArrayLowBound(args[5], 1))));
    } catch (const Exception&) {
        // The document store is not available: nothing is shown.
        return AnsiString();
    }
}

void TfrmBase::Requery() {
    if (TdmBase* dm = BaseModule())
        OpenWithCondition(dm->cdsMain, CurrentWhere, CurrentOrder);
}

bool TfrmBase::KeepChangesAfterFailedSave() {
    return false;
}

// For cdsMain the condition is remembered for Requery, and the colour dataset is opened with the
// same condition before the header. A colour failure is swallowed by OpenColorData and does not
// stop the header from opening.
void TfrmBase::OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Where,
                                 const AnsiString& Order) {
    TdmBase* dm = BaseModule();
    if (dm && DataSet == dm->cdsMain) {
        CurrentWhere = Where;
        CurrentOrder = Order;
        OpenColorData(Where, Order);
    }
    ReopenWithCondition(DataSet, Where, Order);
}

bool TfrmBase::OpenColorData(const AnsiString& Where, const AnsiString& Order) {
    try {
        ReopenWithCondition(BaseModule()->cdsMainColor, Where, Order);
        AfterColorDataOpen();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Builds an equality condition from the current row's key fields, qualified by M11_TABLE when set.
// Example: keys "TA001,TA002" with values A1 and 5 give "ORD.TA001='A1' and ORD.TA002=5". Names
// missing from cdsMain are skipped.
AnsiString TfrmBase::CurrentKeyWhere() {
    TdmBase* dm = BaseModule();
    const AnsiString table = Trim(Brokers->ServerData->Values("M11_TABLE"));
    AnsiString where;
    for (const AnsiString& raw : SplitAt(dm->KeyFields, ',')) {
        const AnsiString name = Trim(raw);
        TField* field = name.empty() ? nullptr : dm->cdsMain->FindField(name);
        if (!field)
            continue;
        if (!where.empty())
            where += " and ";
        where += (table.empty() ? name : table + "." + name) + "=" + SqlValueOf(*field);
    }
    return where;
}

// Narrows the colour dataset to the current row and replaces CurrentWhere with that key condition;
// any error returns false.
bool TfrmBase::OpenColorDataForCurrent() {
    try {
        CurrentWhere = CurrentKeyWhere();
        ReopenWithCondition(BaseModule()->cdsMainColor, CurrentWhere, AnsiString());
        AfterColorDataOpen();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TfrmBase::AfterColorDataOpen() {}
void TfrmBase::HighlightFields() {}

void TfrmBase::TransformCondition(const AnsiString& Where, AnsiString& Result) {
    Result = Where;
}

// ---- Required fields ----------------------------------------------------------------

bool TfrmBase::ValidateRequired(TDataSet* DataSet) {
    if (EditState == esBrowse)
        return true;
    TField* field = nullptr;
    if (!FindEmptyRequiredField(DataSet, RequiredFields, field) || !field)
        return true;
    Brokers->ShowMsg("E", MsgFieldRequired, {field->DisplayLabel()});
    FocusField(DataSet, field);
    return false;
}

void TfrmBase::FocusField(TDataSet* DataSet, TField* Field) {
    TdmBase* dm = BaseModule();
    auto* grid = dynamic_cast<TCustomDBGrid*>(ActiveControl());
    // For a detail dataset edited in the active grid, the grid's column is selected instead of
    // searching for a control.
    if (dm && DataSet != dm->cdsMain && grid) {
        grid->SetSelectedField(Field);
        return;
    }
    TWinControl* control = ControlOfField(Field);
    if (!control)
        return;
    // Each page on the way up is made active while its page control can show it.
    for (TWinControl* p = control->Parent(); p; p = p->Parent()) {
        auto* sheet = dynamic_cast<TTabSheet*>(p);
        if (!sheet || !sheet->TabVisible())
            continue;
        TPageControl* pages = sheet->PageControl();
        if (!pages || !pages->Visible() || !pages->Enabled())
            break;
        pages->SetActivePage(sheet);
    }
    if (Visible() && control->CanFocus())
        control->SetFocus();
}

// Returns the first visible windowed control whose DataSource is on the field's dataset and whose
// DataField names the field, compared case-insensitively.
TWinControl* TfrmBase::ControlOfField(TField* Field) {
    if (!Field)
        return nullptr;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* control = dynamic_cast<TWinControl*>(Components(i));
        if (!control || !control->Visible() || !GetPropInfo(control, "DataField"))
            continue;
        auto* source = dynamic_cast<TDataSource*>(GetObjectProp(control, "DataSource"));
        if (source && source->DataSet() == Field->DataSet() &&
            SameText(GetStrPropByName(control, "DataField"), Field->FieldName()))
            return control;
    }
    return nullptr;
}

void TfrmBase::SetRequiredFields(const AnsiString& List) {
    // The list is normalized only when it differs from the stored text, so passing the stored text
    // back does nothing.
    if (List != RequiredFields)
        RequiredFields = NormalizeFieldList(List);
}

void TfrmBase::AddRequiredFields(const AnsiString& List) {
    // An empty current list gives a leading ";", which the parser skips.
    SetRequiredFields(RequiredFields + ";" + List);
}

void TfrmBase::RemoveRequiredFields(const AnsiString& List) {
    SetRequiredFields(RemoveFromFieldList(RequiredFields, List));
}

// "ReadOnly" makes the fields and their controls read-only and takes the controls out of the tab
// order. Any other mode hides the fields, unbinds their controls and disables them. In both cases
// a control that has a Color takes the form's colour.
void TfrmBase::SetFieldsState(const AnsiString& List, const AnsiString& Mode) {
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    const bool readOnly = SameText(Mode, "ReadOnly");
    std::optional<std::vector<TBoundComponent>> bound; // read when a field is found
    for (const TListEntry& entry : ParseFieldList(List)) {
        auto* dataSet = dynamic_cast<TDataSet*>(dm->FindComponent(entry.DataSet));
        if (!dataSet)
            continue;
        for (const AnsiString& name : entry.Fields) {
            TField* field = dataSet->FindField(name);
            if (!field)
                continue;
            if (readOnly)
                field->SetReadOnly(true);
            else
                field->SetVisible(false);
            // The form's bound components are collected once, the first time a listed field is
            // found, and reused for the rest of the call.
            if (!bound)
                bound = BoundComponents(*this);
            for (TBoundComponent& b : *bound) {
                if (!SameText(b.DataField, name))
                    continue;
                TComponent* c = b.Component;
                if (readOnly) {
                    SetPropValue(c, "ReadOnly", true);
                    SetPropValue(c, "TabStop", false);
                } else {
                    SetStrProp(c, "DataField", AnsiString());
                    // The cleared name keeps later fields in this call from matching the unbound
                    // component again.
                    b.DataField.clear();
                    SetPropValue(c, "Enabled", false);
                }
                if (GetPropInfo(c, "Color"))
                    SetPropValue(c, "Color", static_cast<std::int64_t>(Color()));
            }
        }
    }
}

// ---- User settings and grid views ---------------------------------------------------

bool TfrmBase::GetUserDefineFlag(const AnsiString& Section, const AnsiString& Key, bool Default) {
    try {
        Variant answer;
        Brokers->GetCounter(
            "GetUserDefine",
            VarArrayOf({Brokers->CompanyID, Brokers->UserID, Brokers->ProgramID, Section}), answer);
        const AnsiString text = VarIsEmpty(answer) || VarIsNull(answer) ? "" : VarToStr(answer);
        if (text.empty())
            return Default;
        TXmlDocument doc;
        if (!doc.LoadXML(text))
            return Default;
        const TXmlNode child = doc.DocumentElement().ChildElement(Key);
        return child ? child.Text() == "True" : Default;
    } catch (const Exception&) {
        return Default;
    }
}

// The settings are fetched once and cached. A failed fetch or unreadable text yields an empty
// settings document instead of an error.
TMT_Doc* TfrmBase::GetUserSettingsDoc() {
    if (UserSettingsDoc)
        return UserSettingsDoc.get();
    AnsiString text;
    try {
        if (DataModule)
            text =
                AppServerGetFormat(DataModule->AppServer, Brokers->CompanyID, Brokers->ProgramID);
    } catch (const Exception&) {
        text.clear();
    }
    try {
        UserSettingsDoc = text.empty() ? New<TMT_Doc>() : New<TMT_Doc>(text);
    } catch (const Exception&) {
        UserSettingsDoc = New<TMT_Doc>();
    }
    // Texts read from the settings are converted by the form's UI conversion kind.
    UserSettingsDoc->Converter = [this](const AnsiString& Text) {
        Variant shown;
        ConvertByUIKind(Text, shown);
        return VarToStr(shown);
    };
    return UserSettingsDoc.get();
}

// Components marked Required '-1' in the user's settings become required cdsMain fields. Example:
// required "A,B" adds ";cdsMain:A,B" before normalization.
void TfrmBase::ApplyLayout() {
    TfrmRadical::ApplyLayout();
    TMT_Doc* settings = GetUserSettingsDoc();
    settings->ApplyToForm(this);
    AnsiString required;
    settings->SelectFieldNames("Components/*[Required='-1']", required);
    SetRequiredFields(RequiredFields + ";cdsMain:" + required);
}

void TfrmBase::ApplyGridLayout(TCustomDBGrid* Grid) {
    if (Grid)
        GetUserSettingsDoc()->ApplyToGrid(Grid, Grid->Name());
}

// One view is saved for each dataset of the module, all under the program ID with "C" appended.
void TfrmBase::SaveGridViews() {
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    AnsiString id;
    GetProgramID(id);
    for (int i = 0; i < dm->ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(dm->Components(i)))
            SaveGridView(Brokers->UserID, id + "C", ds, -1);
}

void TfrmBase::LoadGridViews() {
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    AnsiString id;
    GetProgramID(id);
    std::vector<TDataSet*> dataSets;
    for (int i = 0; i < dm->ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(dm->Components(i)))
            dataSets.push_back(ds);
    LoadGridView(Brokers->UserID, id + "C", dataSets, -1);
}

// ---- Close protocol and keys --------------------------------------------------------

void TfrmBase::FormCloseQuery(TObject*, bool& CanClose) {
    if (!DataModule || EditState == esBrowse)
        return;
    const int answer = Brokers->ShowMsg(
        "D", EditState == esModify ? MsgSaveChanges : MsgSaveNewRecord, {}, 936, false);
    if (answer == mrYes)
        CanClose = Save();
    else if (answer == mrNo)
        CanClose = Cancel(false);
    else
        CanClose = false;
}

namespace {

// A control that says it is read-only ends a lookup key: Key := 0, silent abort.
void AbandonOnReadOnly(Word& Key, TObject* Control) {
    // Abort raises the silent exception, so the rest of the key handling stops after the base
    // handler has run.
    if (!Control || !GetPropInfo(Control, "ReadOnly") ||
        !VarToBool(GetPropValue(Control, "ReadOnly", false)))
        return;
    Key = 0;
    Abort();
}

} // namespace

void TfrmBase::DoF2Key(Word& Key, TObject* Control) {
    TfrmRadical::DoF2Key(Key, Control);
    AbandonOnReadOnly(Key, Control);
}

void TfrmBase::DoF3Key(Word& Key, TObject* Control) {
    TfrmRadical::DoF3Key(Key, Control);
    AbandonOnReadOnly(Key, Control);
}

void TfrmBase::DoF4Key(Word& Key, TObject* Control) {
    TfrmRadical::DoF4Key(Key, Control);
    AbandonOnReadOnly(Key, Control);
}

void TfrmBase::DoF11Key(Word& Key, TObject* Control) {
    // F11 offers the character picker for the document fields and is always consumed.
    TfrmRadical::DoF11Key(Key, Control);
    ShowCharactersFor(Control, DocumentFields, false);
    Key = 0;
}

void TfrmBase::GetHelpKey(const AnsiString& Base, AnsiString& Key) {
    // Browse mode uses the base key followed by "0000"; other states use the base form's help key.
    if (EditState == esBrowse)
        Key = Base + "0000";
    else
        TfrmRadical::GetHelpKey(Base, Key);
}

namespace {

bool IsReadOnlyButtonControl(TObject* Control) {
    return (dynamic_cast<TKvBtnDBEdit*>(Control) || dynamic_cast<TKvBtnDBCombo*>(Control)) &&
           VarToBool(GetPropValue(Control, "ReadOnly", false));
}

// The grid a cell editor sits in stands for it.
TObject* DataControlOf(TObject* Control) {
    // A control without a DataSource whose parent is a data grid is the grid's cell editor, so the
    // grid is used for the dataset and column.
    auto* control = dynamic_cast<TControl*>(Control);
    if (control && !GetPropInfo(control, "DataSource"))
        if (auto* grid = dynamic_cast<TCustomDBGrid*>(control->Parent()))
            return grid;
    return Control;
}

} // namespace

void TfrmBase::ShowCharactersFor(TObject* Control, const AnsiString& List, bool Force) {
    // OpenMode 10, no module, an empty list, no control or a read-only button edit or combo shows
    // nothing.
    if (OpenMode == 10 || !BaseModule() || List.empty() || !Control ||
        IsReadOnlyButtonControl(Control))
        return;
    const Owned<TStringList> lists = New<TStringList>();
    // "cdsMain: A,B; cdsDetail:C" becomes the lines "cdsMain=A,B" and "cdsDetail=C", so Values
    // looks up the fields of a dataset by its name.
    lists->SetText(ReplaceAll(ReplaceAll(ReplaceAll(List, " ", "", false), ";", "\r\n", false), ":",
                              "=", false));
    TObject* control = DataControlOf(Control);
    if (!GetPropInfo(control, "DataSource"))
        return;
    auto* source = dynamic_cast<TDataSource*>(GetObjectProp(control, "DataSource"));
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet || !dataSet->CanModify())
        return;
    const AnsiString fields = Trim(lists->Values(dataSet->Name()));
    if (fields.empty())
        return;
    TField* field = nullptr;
    if (auto* grid = dynamic_cast<TCustomDBGrid*>(control))
        field = grid->SelectedField();
    else if (GetPropInfo(control, "DataField"))
        field = dataSet->FindField(GetStrPropByName(control, "DataField"));
    // Surrounding commas make the name match whole: A is found in ",A,B," but AB is not. A
    // read-only field is skipped unless Force is set.
    if (!field || (!Force && field->ReadOnly()) ||
        Pos("," + field->FieldName() + ",", "," + fields + ",") == 0)
        return;
    Variant answer;
    Brokers->ShowCharaters(2, false, "", "", 0, 0, answer);
    // The answer must be an array starting at index 0 with at least one element, and the form must
    // be adding or modifying.
    if (!VarIsArray(answer) || VarArrayLowBound(answer, 1) > 0 ||
        VarArrayHighBound(answer, 1) < 0 || (EditState != esModify && EditState != esAdd))
        return;
    if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
        dataSet->Edit();
    // The dataset is put into edit state if needed, and the field takes the first element of the
    // answer.
    SetFieldValue(field, VarToStr(answer.Get(0)), false);
}

void TfrmBase::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
    TfrmRadical::FormKeyDown(Sender, Key, Shift);
    // Escape closes the form in browse mode and otherwise cancels the edit after asking.
    if (!DataModule || Key != VK_ESCAPE)
        return;
    if (EditState == esBrowse)
        ExitForm();
    else
        Cancel(true);
}

// ---- Menu and buttons ---------------------------------------------------------------

void TfrmBase::miAddClick(TObject*) {
    Add(true);
}
void TfrmBase::miQueryClick(TObject*) {
    Query();
}
void TfrmBase::miEditClick(TObject*) {
    Modify();
}
void TfrmBase::miDeleteClick(TObject*) {
    Delete(true);
}

void TfrmBase::miFirstClick(TObject*) {
    if (TdmBase* dm = BaseModule())
        dm->cdsMain->First();
}

void TfrmBase::miPriorClick(TObject*) {
    TdmBase* dm = BaseModule();
    if (dm && !dm->cdsMain->Bof())
        dm->cdsMain->Prior();
}

void TfrmBase::miNextClick(TObject*) {
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    // A second Next is issued only when the first one has left the dataset at Eof.
    dm->cdsMain->Next();
    if (dm->cdsMain->Eof())
        dm->cdsMain->Next();
}

void TfrmBase::miLastClick(TObject*) {
    if (TdmBase* dm = BaseModule())
        LastOrNextPacket(dm->cdsMain);
}

void TfrmBase::miViewItemClick(TObject*) {
    ViewDocument();
}
void TfrmBase::NGClick(TObject*) {
    SaveGridViews();
}

void TfrmBase::miToolBarClick(TObject*) {
    miToolBar->SetChecked(!miToolBar->Checked());
    ToolBar1->SetVisible(miToolBar->Checked());
}

void TfrmBase::miManagerClick(TObject*) {
    miManager->SetChecked(!miManager->Checked());
    if (TdmBase* dm = BaseModule())
        dm->ShowAuditFields(miManager->Checked());
}

void TfrmBase::miExitClick(TObject*) {
    ExitForm();
}

// Search is enabled only when the active control is a data grid or sits directly in one, such as
// its cell editor.
void TfrmBase::MenuItem11Click(TObject*) {
    TWinControl* active = ActiveControl();
    const bool inGrid = active && (dynamic_cast<TCustomDBGrid*>(active) ||
                                   dynamic_cast<TCustomDBGrid*>(active->Parent()));
    mnSearch->SetEnabled(inGrid);
}

// A date edit left with only separators, e.g. "  /  /  " with DateSign "/", clears its field, but
// only when the field still holds a value, can be modified and uses the module's date edit mask.
void TfrmBase::DateFieldDBComboDlgExit(TObject* Sender) {
    auto* edit = dynamic_cast<TDBEdit*>(Sender);
    TdmBase* dm = BaseModule();
    TField* field = edit ? edit->Field() : nullptr;
    if (!dm || !field || !field->CanModify() || field->AsString().empty())
        return;
    AnsiString text = edit->Text();
    if (!DateSign.empty())
        text = StringReplace(text, DateSign, "", {rfReplaceAll});
    if (!Trim(text).empty())
        return;
    AnsiString mask;
    dm->DateFieldEditMask(mask);
    if (field->EditMask() == mask)
        field->Clear();
}

} // namespace vorx
