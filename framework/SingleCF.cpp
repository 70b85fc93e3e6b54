/*
 * Implements TfrmSingle, the form of a one-header document, and DocNoDateText. Creation draws the
 * extra images and adds the colour and calculator tool buttons; ConnectData, AfterInit, FormShow
 * and AfterShow then bind gdHead to the module, prepare the query dialog, colour components, saved
 * conditions and link fields, and finally dispatch on OpenMode. Queries and saved conditions go
 * through RunCondition, which reopens the previous condition when one fails, and Save drives the
 * module's SaveDataSet and the next edit state. The form answers the module's ISingleFormOwner
 * questions and handles page moves by keys and the browse grid's selection, sort images and link
 * styling.
 */
#include "framework/SingleCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/KrvEdit.h"
#include "framework/AppServer.h"
#include "framework/ColorComponents.h"
#include "framework/KnlBase.h"
#include "framework/QBEForm.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MsgCodes.h"
#include "services/UDFFields.h"

#include <algorithm>

using namespace kv;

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

namespace {

// Must equal the module's column name; the grid handlers tell the selection column by it.
constexpr const char* MultiSelectedName = "MultiSelected";
// Status panel 1 takes the form's width but this many pixels.
constexpr int StatusFreePanelMargin = 290;
// The character with this code joins the names in LinkFields and wraps them when a cell's field is
// matched.
constexpr int LinkSeparator = 3;
// The images of the second image list: the calculator, then the colour filter.
constexpr int CalcImage = 0;
// Both are offsets into ImageList2 and, after CreateToolButtons appends it, into ImageList1 past
// its former count.
constexpr int ColorImage = 1;

// A null dataset counts as not editing.
bool IsEditing(const TDataSet* DataSet) {
    return DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

// Splits on Sep, trims each part and drops empty ones: ",A, ,B" gives A and B; an empty List gives
// none.
std::vector<AnsiString> Names(const AnsiString& List, char Sep) {
    std::vector<AnsiString> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = List.find(Sep, start);
        const AnsiString name =
            Trim(List.substr(start, at == AnsiString::npos ? AnsiString::npos : at - start));
        if (!name.empty())
            out.push_back(name);
        if (at == AnsiString::npos)
            return out;
        start = at + 1;
    }
}

// The fields of the cdsMain entry of a DataSetFieldList, joined with ",".
AnsiString MainEntryFields(const AnsiString& List) {
    AnsiString fields;
    for (const AnsiString& entry : Names(List, ';')) {
        const auto colon = entry.find(':');
        if (colon == AnsiString::npos || !SameText(Trim(entry.substr(0, colon)), "cdsMain"))
            continue;
        fields += (fields.empty() ? "" : ",") + entry.substr(colon + 1);
    }
    return fields;
}

// A small picture of one colour on a transparent ground.
Owned<TBitmap> Picture(int Width, int Height, const std::function<void(TCanvas&)>& Paint) {
    // The ground is clFuchsia, the mask colour every AddMasked call here passes, so only what
    // Paint draws stays visible.
    Owned<TBitmap> bmp = New<TBitmap>();
    bmp->SetWidth(Width);
    bmp->SetHeight(Height);
    TCanvas& c = *bmp->Canvas();
    c.Brush()->SetColor(clFuchsia);
    c.FillRect(TRect{0, 0, Width, Height});
    Paint(c);
    return bmp;
}

// Four grey lines shrinking by one pixel at each end: up, the 8-pixel line is at y 6 and the
// 2-pixel one at y 3, giving a point at the top; down mirrors it from y 3 to 6.
void Triangle(TCanvas& c, bool Up) {
    c.Pen()->SetColor(clGray);
    for (int r = 0; r < 4; ++r) {
        const int y = Up ? 6 - r : 3 + r;
        c.MoveTo(1 + r, y);
        c.LineTo(9 - r, y);
    }
}

} // namespace

// A date or time field is formatted straight to YYYYMMDD. Any other field must hold exactly eight
// digits, read as four of year, two of month and two of day, or EConvertError is raised; with no
// field Today is used, and both are formatted by DateType.
AnsiString DocNoDateText(TField* DateField, int DateType, TDateTime Today) {
    if (DateField) {
        const TFieldType type = DateField->DataType();
        if (type == ftDate || type == ftTime || type == ftDateTime)
            return FormatDateTime("YYYYMMDD", DateField->AsDateTime());
    }
    TDateTime date = Today;
    if (DateField) {
        const AnsiString text = Trim(DateField->AsString());
        if (text.size() != 8 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw EConvertError("'" + text + "' is not a date");
        date = EncodeDate(StrToInt(text.substr(0, 4)), StrToInt(text.substr(4, 2)),
                          StrToInt(text.substr(6, 2)));
    }
    return DateToStrByType(DateType, "", date);
}

TfrmSingle::TfrmSingle(TComponent* AOwner) : TfrmBase(AOwner) {}
TfrmSingle::~TfrmSingle() = default;

// Null when the data module is not a TdmSingle; most methods then return early.
TdmSingle* TfrmSingle::SingleModule() const {
    return dynamic_cast<TdmSingle*>(DataModule);
}

// ---- Creation and start -------------------------------------------------------------

void TfrmSingle::FormCreate(TObject* Sender) {
    // AttachmentKeys is sorted, so its lookups use the list's binary search.
    PageLastControls = New<TStringList>();
    AttachmentKeys = New<TStringList>();
    AttachmentKeys->SetSorted(true);
    DrawImages();
    // The new buttons go right of the separator where the bar lays it out.
    PackToolButtons(ToolBar1);
    CreateToolButtons();
    PackToolButtons(ToolBar1);
    TfrmBase::FormCreate(Sender);
}

// Both lists are cleared first so redrawing never duplicates. SortMapList gets the up triangle at
// 0 and the down one at 1, the indices gdHeadCalcTitleImage uses.
void TfrmSingle::DrawImages() {
    ImageList2->Clear();
    ImageList2->AddMasked(Picture(20, 20,
                                  [](TCanvas& c) {
                                      c.Brush()->SetColor(clSilver);
                                      c.Rectangle(TRect{4, 2, 16, 18});
                                      c.Brush()->SetColor(clWhite);
                                      c.Rectangle(TRect{6, 4, 14, 8});
                                  })
                              .get(),
                          clFuchsia);
    ImageList2->AddMasked(Picture(20, 20,
                                  [](TCanvas& c) {
                                      const TColor colours[] = {clRed, clLime, clBlue};
                                      for (int i = 0; i < 3; ++i) {
                                          c.Brush()->SetColor(colours[i]);
                                          c.Rectangle(TRect{2 + i * 5, 4, 8 + i * 5, 16});
                                      }
                                  })
                              .get(),
                          clFuchsia);
    SortMapList->Clear();
    SortMapList->AddMasked(Picture(10, 10, [](TCanvas& c) { Triangle(c, true); }).get(), clFuchsia);
    SortMapList->AddMasked(Picture(10, 10, [](TCanvas& c) { Triangle(c, false); }).get(),
                           clFuchsia);
}

void TfrmSingle::CreateToolButtons() {
    // Counted before ImageList2 is appended, so n plus CalcImage or ColorImage indexes the copied
    // images.
    const int n = ImageList1->Count();
    ImageList1->AddImages(ImageList2);
    auto place = [this](const char* name, int left, int image) {
        auto* b = NewComponent<TToolButton>(*this);
        b->SetName(name);
        // Placed before it joins the bar, which puts it where its Left falls.
        b->SetLeft(left);
        b->SetParent(ToolBar1);
        b->SetImageIndex(image);
        b->SetEnabled(true);
        b->SetVisible(true);
        return b;
    };
    // The colour button sits right of ToolButton6 and the calculator right of it; the colour
    // button's arrow opens pmColorCondition.
    ColorButton = place("ColorButton", ToolButton6->Left() + ToolButton6->Width(), n + ColorImage);
    ColorButton->SetStyle(tbsDropDown);
    ColorButton->SetDropdownMenu(pmColorCondition);
    ColorButton->OnClick = TNotifyEvent(this, &TfrmSingle::ColorButtonClick);
    CalcButton = place("CalcButton", ColorButton->Left() + ColorButton->Width(), n + CalcImage);
    CalcButton->OnClick = TNotifyEvent(this, &TfrmSingle::btnCalcClick);
}

void TfrmSingle::LoadConfig() {
    TfrmBase::LoadConfig();
    // Set after the base load, so these two values override anything it set.
    AttachmentsEnabled = false;
    TitleSortAllowed = true;
}

// Binds gdHead to dsMain, shows the first page and rebuilds the per-page last-control list
// EnterOnControl reads; user fields are set up only with a TdmSingle module.
void TfrmSingle::ConnectData() {
    TfrmBase::ConnectData();
    if (TdmSingle* dm = SingleModule())
        gdHead->SetDataSource(dm->dsMain);
    ShowFirstPage();
    PageLastControls->Clear();
    LastControl = nullptr;
    GetPagesLastControls(pgHead, PageLastControls.get(), LastControl);
    if (!SingleModule())
        return;
    // The computed user-defined fields come with their definitions on the server.
    UDFFieldsHead = New<TUDFFields>();
    SetupUserFields();
}

void TfrmSingle::AfterInit() {
    TfrmBase::AfterInit();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    RequireComboFields();
    // Created once and reused on later calls.
    if (!QueryDialog)
        QueryDialog = NewComponent<TQBEForm>(*this);
    PrepareQueryDialog();
    tbsUDF->SetTabVisible(false);
    dm->ApplyLocalCurrencyFormats();
    // False and true are the defaults passed for colour management and fast input.
    ColorManageOn = GetUserDefineFlag("InputSettings003", "IsColorManage", false);
    FastInput = GetUserDefineFlag("InputSettings004", "FastInputEnabled", true);
}

void TfrmSingle::PrepareQueryDialog() {
    TdmSingle* dm = SingleModule();
    QueryDialog->Init(dm->cdsMain, dm->MainTable, dm->KeyFields, AnsiString(), DBKind != 0);
}

void TfrmSingle::FormShow(TObject* Sender) {
    // Cleared here and tested after the base show, so colours are applied only when something
    // during the show set it.
    RowColorsPending = false;
    if (ColorManageOn) {
        CreateColorComponents(AnsiString());
        // The filter form is made only when the colour components hold conditions for gdHead; the
        // colour button shows only with colour management on, a visible query button and a filter
        // form.
        if (ColorComponents && ColorComponents->ConditionsOf("gdHead"))
            ColorFilterForm = New<TColorQBEForm>(this);
    }
    ColorButton->SetVisible(ColorManageOn && btnQuery->Visible() && ColorFilterForm);
    PackToolButtons(ToolBar1);
    TfrmRadical::FormShow(Sender);
    LoadSavedConditions();
    // Saved after the base show; RestoreColors later returns the controls to these colours.
    if (ColorComponents)
        ColorComponents->SaveColors();
    if (RowColorsPending)
        if (TdmSingle* dm = SingleModule())
            dm->ApplyRowColors();
    ColorButton->SetHint(ConvertedText(KV_T("颜色筛选")));
    CalcButton->SetHint(ConvertedText(KV_T("计算器")));
    // Link fields are still loaded after a close on show.
    if (CloseOnShow)
        Close();
    LoadLinkFields();
    LinkArmed = false;
}

AnsiString TfrmSingle::ConvertedText(const AnsiString& Text) {
    Variant shown;
    ConvertByUIKind(Text, shown);
    return VarToStr(shown);
}

// Asks the broker's SimpleSql counter for MR004 and MR005 of this program and joins each non-empty
// trimmed value with the separator character, dropping the last one. A value whose text already
// occurs in LinkFields is not added; a non-array answer leaves LinkFields empty.
void TfrmSingle::LoadLinkFields() {
    LinkFields.clear();
    const AnsiString columns = "MR004,MR005";
    const AnsiString sql = "SELECT " + columns + " FROM $$ADMMR WHERE MR001 = ?";
    Variant answer;
    Brokers->GetCounter(
        "SimpleSql",
        VarArrayOf({sql, columns, Brokers->DBName, "N", VarArrayOf({Brokers->ProgramID})}), answer);
    if (!VarIsArray(answer))
        return;
    const AnsiString sep(1, static_cast<char>(LinkSeparator));
    for (std::int64_t i = VarArrayLowBound(answer, 1); i <= VarArrayHighBound(answer, 1); ++i) {
        const Variant row = answer[static_cast<int>(i)];
        if (!VarIsArray(row))
            continue;
        for (std::int64_t k = VarArrayLowBound(row, 1); k <= VarArrayHighBound(row, 1); ++k) {
            const AnsiString value = Trim(VarToStr(row[static_cast<int>(k)]));
            if (!value.empty() && LinkFields.find(value) == AnsiString::npos)
                LinkFields += value + sep;
        }
    }
    if (!LinkFields.empty())
        LinkFields.pop_back();
}

void TfrmSingle::AfterShow() {
    TfrmBase::AfterShow();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    // Opens by the locate text unless OpenMode is 11, marking the row colours pending; an open
    // failure is logged under LocateLogName and raised again.
    if (!LocateText.empty() && OpenMode != 11) {
        RowColorsPending = true;
        try {
            OpenWithCondition(dm->cdsMain, LocateText, AnsiString());
            RequireOpen(dm->cdsMain);
        } catch (const Exception& e) {
            WriteAlertLog(LocateLogName, e.Message(), "D");
            throw;
        }
    }
    if (QueryDialog)
        PrepareQueryDialog();
    SetupQueryDialog();
    // LocateText is emptied before the dispatch, so GetLocateText is empty from here and
    // cdsMainAfterScroll applies colours again; mode 11 hands the kept text to DataImport.
    const AnsiString kept = std::exchange(LocateText, AnsiString());
    // Modes 1, 3 and 5 add, modify and print directly; 7 and 8 add or modify with OpenParam; other
    // modes do nothing here.
    switch (OpenMode) {
    case 1:
        Add(true);
        break;
    case 3:
        Modify();
        break;
    case 5:
        PrintPreview = false;
        PrintDocument();
        break;
    case 7:
        AddWithParam(OpenParam);
        break;
    case 8:
        ModifyWithParam(OpenParam);
        break;
    default:
        break;
    }
    if (OpenMode == 11)
        DataImport(kept);
}

// A dataset left closed by an open raises the sNotOpened text, so callers treat it like an open
// error.
void TfrmSingle::RequireOpen(TClientDataSet* DataSet) {
    if (!DataSet->Active())
        throw Exception(GetLangText(SingleFormLangClass, "sNotOpened", KV_T("单据资料无法打开")));
}

// ---- Overrides ----------------------------------------------------------------------

void TfrmSingle::DoF2Key(Word& Key, TObject* Control) {
    TfrmBase::DoF2Key(Key, Control);
}

void TfrmSingle::SpareHook() {
    TfrmBase::SpareHook();
}

void TfrmSingle::ApplyLayout() {
    TfrmBase::ApplyLayout();
    ApplyGridLayout(gdHead);
}

void TfrmSingle::SetupUserFields() {
    TfrmBase::SetupUserFields();
}

// Printing needs btnPrint still enabled after the base update, a print key, browsing, rows, print
// rights and fmPrint in FunctionMask; the three print items follow it. Exports need an open,
// non-empty main dataset not being edited, with the same rights.
void TfrmSingle::UpdateButtons() {
    TfrmBase::UpdateButtons();
    TdmSingle* dm = SingleModule();
    const bool editing = EditState == esModify || EditState == esAdd;
    TClientDataSet* main = dm ? dm->cdsMain : nullptr;
    const bool printable = OperationRights.Print && (FunctionMask & fmPrint) != 0;
    const bool hasRecords = main && main->Active() && main->RecordCount() > 0;
    const bool print = btnPrint->Enabled() && !PrintKey.empty() && EditState == esBrowse &&
                       hasRecords && printable;
    btnPrint->SetEnabled(print);
    for (TMenuItem* item : {miPrint, miPreview, miVoucherFormats})
        item->SetEnabled(print);
    btnOK->SetEnabled(editing);
    miOK->SetEnabled(editing);
    btnCancel->SetEnabled(editing);
    miCancel->SetEnabled(editing);
    const bool exportable =
        main && main->Active() && !main->IsEmpty() && !IsEditing(main) && printable;
    miTable2Excel->SetEnabled(exportable);
    miTable2Excel2->SetEnabled(exportable);
    UpdateBatchMenu();
    tbsBrowse->SetTabVisible(EditState == esBrowse);
    if (ColorButton)
        ColorButton->SetEnabled(btnQuery->Enabled() && btnQuery->Visible());
}

// A fresh add blanks the carried values, so only a continuing add after a save, Add(false), keeps
// them.
bool TfrmSingle::Add(bool Fresh) {
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    if (Fresh)
        dm->ClearCarryOverValues();
    ShowFirstPage();
    const bool result = TfrmBase::Add(Fresh);
    FocusIfPossible(AddFocusControl);
    return result;
}

bool TfrmSingle::Modify() {
    if (!SingleModule())
        return false;
    // Moves to the first page before editing when on the browse page or when IsFocusPageOne is
    // set; restoring saved colours may fail without stopping the edit.
    if (IsFocusPageOne || pgHead->ActivePage() == tbsBrowse)
        ShowFirstPage();
    if (ColorManageOn && ColorComponents) {
        try {
            ColorComponents->RestoreColors();
        } catch (const Exception&) {
            // The colours stay as they are.
        }
    }
    const bool result = TfrmBase::Modify();
    FocusIfPossible(ModifyFocusControl);
    return result;
}

bool TfrmSingle::Delete(bool Ask) {
    return TfrmBase::Delete(Ask);
}

// The row limit is SYS151 when it parses as a number, else DefaultTopRowLimit. The browse page is
// shown whether or not the dialog ran; the result only says a module exists.
bool TfrmSingle::Query() {
    TdmSingle* dm = SingleModule();
    if (dm && QueryDialog) {
        AnsiString sys151;
        Brokers->GetSysParam("SYS151", sys151);
        QueryDialog->SetTopRowLimit(StrToIntDef(Trim(sys151), DefaultTopRowLimit));
        AnsiString where, order;
        if (QueryDialog->Execute(where, order)) {
            AnsiString transformed;
            TransformCondition(where, transformed);
            RunCondition(transformed, order, QueryDialog->GetTopRowLimit());
        }
    }
    ShowBrowsePage();
    return dm != nullptr;
}

// The current condition is kept before opening; EAbort passes through, any other failure reopens
// the kept condition and warns. On DBKind 0 the app server gets the row limit first.
void TfrmSingle::RunCondition(const AnsiString& Where, const AnsiString& Order, int TopRows) {
    TdmSingle* dm = SingleModule();
    const AnsiString lastWhere = CurrentWhere;
    const AnsiString lastOrder = CurrentOrder;
    try {
        const TScreenCursor hourglass;
        if (DBKind == 0)
            AppServerSetTopRow(dm->AppServer, TopRows);
        OpenWithCondition(dm->cdsMain, Where, Order);
        RequireOpen(dm->cdsMain);
        SetEditState(esBrowse);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        ShowConditionFailure(lastWhere, lastOrder);
    }
}

void TfrmSingle::ShowConditionFailure(const AnsiString& LastWhere, const AnsiString& LastOrder) {
    // The server's text (its statement, in its own language) is in the alert log
    // of the reopen; the clerk gets the program's message over the list as it was.
    if (TdmSingle* dm = SingleModule()) {
        try {
            OpenWithCondition(dm->cdsMain, LastWhere, LastOrder);
        } catch (const EAbort&) {
            throw;
        } catch (const Exception&) {
            // Logged by the reopen as well; the message below still says the query failed.
        }
    }
    Brokers->ShowMsg("W", MsgQueryFailed, std::vector<TVarRec>());
}

bool TfrmSingle::Save() {
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    bool result = false;
    // Outcome's destructor sets SaveFailed from result on every exit, including an exception, so
    // SaveFailed is true unless the save completed.
    struct Outcome {
        bool& failed;
        const bool& result;
        ~Outcome() { failed = !result; }
    } outcome{SaveFailed, result};
    TClientDataSet* main = dm->cdsMain;
    // A pending edit is posted so the save sends it; a new header propagates its keys before
    // saving.
    if (IsEditing(main))
        main->Post();
    if (EditState == esAdd)
        dm->PropagateHeadKeys();
    bool saved = false;
    try {
        saved = dm->SaveDataSet(main);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        saved = false; // logged by the apply; reported below
    }
    if (!saved) {
        Brokers->ShowMsg("E", MsgSaveFailed, std::vector<TVarRec>());
        // After a failed save the main dataset goes back into edit so the clerk can correct it.
        if (!IsEditing(main))
            main->Edit();
        return result;
    }
    result = true;
    // On success: close when CloseAfterSave is set, as by AddWithParam and ModifyWithParam; start
    // another record keeping carried values when IsKeepOnAdd and adding; else browse.
    if (CloseAfterSave) {
        MarkSavedToClose();
        SetEditState(esBrowse);
        Close();
    } else if (IsKeepOnAdd && EditState == esAdd) {
        Add(false);
    } else {
        SetEditState(esBrowse);
    }
    return result;
}

// A successful cancel resets the current condition to "1=1"; row colours are refreshed either way.
bool TfrmSingle::Cancel(bool Ask) {
    const bool result = TfrmBase::Cancel(Ask);
    if (result)
        CurrentWhere = "1=1";
    if (TdmSingle* dm = SingleModule())
        dm->ApplyRowColors();
    return result;
}

bool TfrmSingle::KeepChangesAfterFailedSave() {
    return false;
}

bool TfrmSingle::ValidateRequired(TDataSet* DataSet) {
    TdmSingle* dm = SingleModule();
    if (dm && DataSet == dm->cdsMain && IsEditing(DataSet)) {
        // The key fields are checked alone first, as the required list.
        struct KeysOnly {
            AnsiString& list;
            const AnsiString kept;
            ~KeysOnly() { list = kept; }
        } keysOnly{RequiredFields, std::exchange(RequiredFields, "cdsMain:" + dm->KeyFields)};
        // RequiredFields now holds "cdsMain:" plus KeyFields, e.g. "cdsMain:DOCTYPE,DOCNO";
        // KeysOnly's destructor restores it when the block ends, even on a throw, and the full
        // list is checked afterwards.
        if (!TfrmBase::ValidateRequired(DataSet))
            return false;
    }
    return TfrmBase::ValidateRequired(DataSet);
}

// Kind 1 counts as not editing. Buttons on every page but the last and on pnlHead follow it; key
// fields are enabled unless Kind is 2; page i needs Rights bit i and editing, pnlHead bit 0; the
// last page is enabled only when not editing.
void TfrmSingle::ShowState(int Kind) {
    const bool editing = Kind != 1;
    const int pages = pgHead->PageCount();
    auto enableButtons = [editing](TWinControl* Parent) {
        for (int i = 0; i < Parent->ControlCount(); ++i) {
            TControl* c = Parent->Controls(i);
            if (dynamic_cast<TBitBtn*>(c) || dynamic_cast<TSpeedButton*>(c))
                c->SetEnabled(editing);
        }
    };
    for (int i = 0; i + 1 < pages; ++i)
        enableButtons(pgHead->Pages(i));
    enableButtons(pnlHead);
    if (TdmSingle* dm = SingleModule())
        SetEnabledByDataFields(this, dm->KeyFields, ",", Kind != 2);
    for (int i = 0; i + 1 < pages && i < MaxRightsPages; ++i)
        pgHead->Pages(i)->SetEnabled(Rights.test(static_cast<std::size_t>(i)) && editing);
    if (pages > 0)
        pgHead->Pages(pages - 1)->SetEnabled(!editing);
    pnlHead->SetEnabled(Rights.test(0) && editing);
    TfrmBase::ShowState(Kind);
}

void TfrmSingle::HighlightFields() {
    TfrmBase::HighlightFields();
    // Required fields are coloured before key fields, so a field in both shows the key colour.
    SetColorByDataFields(this, MainEntryFields(RequiredFields), ",", RequiredFieldColor);
    if (TdmSingle* dm = SingleModule())
        SetColorByDataFields(this, dm->KeyFields, ",", KeyFieldColor);
    FitGridColumns(gdHead);
}

// ---- New virtual operations ---------------------------------------------------------

void TfrmSingle::pgHeadChanging(TObject*, bool&) {
    // Remembers the page being left so pgHeadChange can return to it.
    PreviousPage = pgHead->ActivePage();
}

void TfrmSingle::pgHeadChange(TObject*) {
    if (!SingleModule())
        return;
    TTabSheet* page = pgHead->ActivePage();
    const bool editing = EditState == esModify || EditState == esAdd;
    // While editing with IsFocusPageOne the browse tab cannot be entered. A page whose bit
    // PageForbiddenBit plus its index is set is refused the same way; page 0 and pages from
    // MaxRightsPages on are never refused here.
    if (editing && page == tbsBrowse && IsFocusPageOne && PreviousPage) {
        pgHead->SetActivePage(PreviousPage);
        return;
    }
    const int index = pgHead->ActivePageIndex();
    if (index >= 1 && index < MaxRightsPages &&
        Rights.test(static_cast<std::size_t>(PageForbiddenBit + index)) && PreviousPage)
        pgHead->SetActivePage(PreviousPage);
}

// Only the table named by M11_TABLE in the server data is recognised, case-insensitively; other
// tables give null.
TField* TfrmSingle::FindTableField(const AnsiString& Table, const AnsiString& FieldName) {
    TdmSingle* dm = SingleModule();
    if (!dm || !SameText(Table, Brokers->ServerData->Values("M11_TABLE")))
        return nullptr;
    return dm->cdsMain->FindField(FieldName);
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

// CloseAfterSave makes the next successful save close the form; OpenParams is what the module's
// ApplyOpenParams writes into a new header.
void TfrmSingle::AddWithParam(const Variant& Param) {
    CloseAfterSave = true;
    SingleModule()->OpenParams = Param;
    Add(true);
}

void TfrmSingle::ModifyWithParam(const Variant& Param) {
    CloseAfterSave = true;
    SingleModule()->OpenParams = Param;
    Modify();
}

void TfrmSingle::FollowLink(TwwDBGrid*, TDataSet*) {}

// The caption, hotkey stripped and converted from the UI, names the plan; it is looked up by name,
// user and program, loaded into the query dialog and run. A missing plan runs nothing, but the
// browse page is shown either way.
void TfrmSingle::RunSavedCondition(TObject* Sender) {
    TdmSingle* dm = SingleModule();
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!dm || !item || !QueryDialog)
        return;
    Variant name;
    FromUI(StripHotkey(item->Caption()), name);
    TClientDataSet* plans = dm->cdsSaveCondition;
    if (plans->Active() &&
        plans->Locate("NCONDITION;CREATOR;PROGRAMME",
                      VarArrayOf({name, Brokers->UserID, Brokers->ProgramID}), {})) {
        QueryDialog->LoadPlan(plans->FieldByName("ActivePage")->AsString(),
                              plans->FieldByName("VCONDITION")->AsString());
        AnsiString where, order;
        QueryDialog->GetCondition(where, order);
        RunCondition(where, order, QueryDialog->GetTopRowLimit());
    }
    ShowBrowsePage();
}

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
    TdmSingle* dm = SingleModule();
    // A non-empty order after opening cdsMain becomes the default SortMainByField returns to on an
    // empty name.
    if (dm && DataSet == dm->cdsMain && !DataSet->IndexFieldNames().empty())
        dm->DefaultIndexFieldNames = DataSet->IndexFieldNames();
}

void TfrmSingle::CreateColorComponents(const AnsiString&) {
    // Replaces any previous set and takes the module's key fields and the form's required list.
    ColorComponents = New<TColorComponents>(this, "head");
    if (TdmSingle* dm = SingleModule())
        ColorComponents->KeyFields = dm->KeyFields;
    ColorComponents->RequiredFields = RequiredFields;
}

// The date part comes from NumberDateField when named, else today; QueryMaxSeq reads other field
// values through the lambda. Any failure sets No to "unknown" and shows an error.
void TfrmSingle::GetNewDocNo(AnsiString& No) {
    try {
        TdmSingle* dm = SingleModule();
        TField* dateField =
            dm->NumberDateField.empty() ? nullptr : dm->cdsMain->FindField(dm->NumberDateField);
        const AnsiString dateText = DocNoDateText(dateField, DateType, Date());
        TClientDataSet* main = dm->cdsMain;
        Brokers->QueryMaxSeq(
            [main](const AnsiString& Name) { return main->FieldByName(Name)->AsString(); },
            dm->MainTable, dm->KeyFields, dateText, No);
    } catch (const Exception&) {
        No = "unknown";
        Brokers->ShowMsg("E", MsgNoDocumentNumber, std::vector<TVarRec>());
    }
}

// The menu is emptied before the module check. Plans are reloaded for this user and program; with
// none btnQuery is a plain button, otherwise a drop-down with items mnu0, mnu1 and on, each
// running RunSavedCondition. The dataset is left on its first row.
void TfrmSingle::LoadSavedConditions() {
    TdmSingle* dm = SingleModule();
    mnCondition->Items()->Clear();
    if (!dm)
        return;
    AppServerLoadTable(dm->AppServer, Brokers->UserID, Brokers->ProgramID);
    TClientDataSet* plans = dm->cdsSaveCondition;
    plans->Close();
    plans->Open();
    plans->First();
    if (plans->IsEmpty()) {
        btnQuery->SetStyle(tbsButton);
        return;
    }
    btnQuery->SetStyle(tbsDropDown);
    for (int i = 0; !plans->Eof(); ++i, plans->Next()) {
        auto* item = NewComponent<TMenuItem>(*this);
        item->SetName("mnu" + IntToStr(i));
        Variant caption;
        ConvertByDBKind(plans->FieldByName("NCONDITION")->AsString(), caption);
        item->SetCaption(VarToStr(caption));
        item->OnClick = TNotifyEvent(this, &TfrmSingle::RunSavedCondition);
        mnCondition->Items()->Add(item);
    }
    plans->First();
}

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
void TfrmSingle::RestoreColors() {
    if (ColorComponents)
        ColorComponents->RestoreColors();
}
void TfrmSingle::ApplyRecordColors(TDataSet*) {}
// Reads the grid's bookmark selection of the current row; MultiSelectedGetText shows it as Y or N.
bool TfrmSingle::IsHeadRowSelected() const {
    return gdHead->SelectedRows()->CurrentRowSelected();
}
void TfrmSingle::UnselectAllHeadRows() {
    gdHead->SelectedRows()->Clear();
}
TMT_Doc* TfrmSingle::GetUserSettings() {
    return GetUserSettingsDoc();
}

// ---- Pages and keys -----------------------------------------------------------------

void TfrmSingle::ShowFirstPage() {
    if (pgHead->PageCount() > 0)
        pgHead->SetActivePage(pgHead->Pages(0));
}

void TfrmSingle::ShowBrowsePage() {
    pgHead->SetActivePage(tbsBrowse);
    FocusIfPossible(gdHead);
}

void TfrmSingle::FocusIfPossible(TWinControl* Control) {
    if (Control && Visible() && Control->CanFocus())
        Control->SetFocus();
}

// Pages after tbsBrowse are not considered; null when none before it is visible.
TTabSheet* TfrmSingle::LastEditPage() const {
    TTabSheet* last = nullptr;
    for (int i = 0; i < pgHead->PageCount(); ++i) {
        TTabSheet* page = pgHead->Pages(i);
        if (page == tbsBrowse)
            break;
        if (page->TabVisible())
            last = page;
    }
    return last;
}

TTabSheet* TfrmSingle::NextVisiblePage(TTabSheet* From, bool Forward) const {
    return pgHead->FindNextPage(From, Forward, true);
}

// Ctrl+Shift+Tab or Ctrl+PgUp goes back, Ctrl+Tab or Ctrl+PgDn forward, skipping hidden pages.
// While editing, back from the first page jumps to the last edit page and forward into tbsBrowse
// wraps to the first page. Enter in a grid on the browse page opens the first page. Handled keys
// become 0 before the base handler runs.
void TfrmSingle::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
    TdmSingle* dm = SingleModule();
    const bool ctrl = Shift.Contains(ssCtrl);
    const bool back = ctrl && ((Key == VK_TAB && Shift.Contains(ssShift)) || Key == VK_PRIOR);
    const bool forward = ctrl && ((Key == VK_TAB && !Shift.Contains(ssShift)) || Key == VK_NEXT);
    const bool editing = dm && IsEditing(dm->cdsMain);
    TTabSheet* active = pgHead->ActivePage();
    if (back) {
        if (editing && active == pgHead->Pages(0))
            pgHead->SetActivePage(LastEditPage());
        else
            pgHead->SelectNextPage(false, true);
        Key = 0;
    } else if (forward) {
        if (editing && NextVisiblePage(active, true) == tbsBrowse)
            ShowFirstPage();
        else
            pgHead->SelectNextPage(true, true);
        Key = 0;
    } else if (Key == VK_RETURN && active == tbsBrowse &&
               dynamic_cast<TCustomDBGrid*>(ActiveControl())) {
        ShowFirstPage();
        pgHeadChange(this);
        Key = 0;
    }
    TfrmBase::FormKeyDown(Sender, Key, Shift);
}

void TfrmSingle::FormKeyPress(TObject* Sender, char& Key) {
    TdmSingle* dm = SingleModule();
    TWinControl* control = ActiveControl();
    // Enter outside a memo while cdsMain is not browsing goes to EnterOnControl; a handled Enter
    // is consumed and the base handler skipped.
    if (Key == '\r' && dm && dm->cdsMain->State() != dsBrowse &&
        !dynamic_cast<TCustomMemo*>(control) && EnterOnControl(control)) {
        Key = 0;
        return;
    }
    TfrmRadical::FormKeyPress(Sender, Key);
}

// The last control saves; a page's last control, or a radio group listed as one, moves to the next
// page; inside another radio group Enter moves to the next control. Other controls are left to the
// base handling.
bool TfrmSingle::EnterOnControl(TWinControl* Control) {
    if (!Control)
        return false;
    if (Control == LastControl) {
        Save();
        return true;
    }
    if (PageLastControls->IndexOf(Control->Name()) >= 0) {
        pgHead->SelectNextPage(true, true);
        return true;
    }
    if (auto* group = dynamic_cast<TCustomRadioGroup*>(Control->Parent())) {
        if (PageLastControls->IndexOf(group->Name()) >= 0)
            pgHead->SelectNextPage(true, true);
        else
            SelectNext(Control, true, true);
        return true;
    }
    return false;
}

void TfrmSingle::FormResize(TObject* Sender) {
    TfrmRadical::FormResize(Sender);
    // Panel 1 gets the width less the margin and StatusPanelsGrowth: at 1000 pixels with a growth
    // of 100 it is 610, never below 0.
    if (Status && Status->Panels()->Count() > 1)
        Status->Panels()->Items(1)->SetWidth(
            std::max(0, Width() - StatusFreePanelMargin - StatusPanelsGrowth()));
}

void TfrmSingle::FormClose(TObject* Sender, TCloseAction& Action) {
    TfrmRadical::FormClose(Sender, Action);
    Action = caFree;
    // ResultCode is 1 only when mode 7 or 8 saved; every other close gives 2. The form frees
    // itself on close.
    ResultCode = (OpenMode == 7 || OpenMode == 8) && savedInParamMode_ ? 1 : 2;
}

void TfrmSingle::FormDestroy(TObject* Sender) {
    TfrmRadical::FormDestroy(Sender);
    ColorFilterForm.reset();
    ColorComponents.reset();
    PageLastControls.reset();
    AttachmentKeys.reset();
}

// ---- Menu commands ------------------------------------------------------------------

void TfrmSingle::miOKClick(TObject*) {
    Save();
}

void TfrmSingle::miCancelClick(TObject*) {
    Cancel(true);
}

void TfrmSingle::miPrintClick(TObject*) {
    PrintPreview = false;
    PrintDocument();
}

// Reset afterwards so later prints go direct.
void TfrmSingle::miPreviewClick(TObject*) {
    PrintPreview = true;
    PrintDocument();
    PrintPreview = false;
}

// The options dialog comes with the user-option settings.
void TfrmSingle::miOptionsClick(TObject*) {}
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

// ---- The browse grid ----------------------------------------------------------------

bool TfrmSingle::OnMultiSelectedColumn() const {
    TField* field = gdHead->SelectedField();
    return field && SameText(field->FieldName(), MultiSelectedName);
}

void TfrmSingle::ToggleHeadRowSelection() {
    TBookmarkList* rows = gdHead->SelectedRows();
    rows->SetCurrentRowSelected(!rows->CurrentRowSelected());
}

// Both sides are upper-cased and wrapped in commas, so only whole names match: with KeyFields
// "DOC,NO", "no" matches but "N" does not.
bool TfrmSingle::IsHeadKeyField(const AnsiString& FieldName) const {
    TdmSingle* dm = SingleModule();
    return dm && ("," + UpperCase(dm->KeyFields) + ",").find("," + UpperCase(FieldName) + ",") !=
                     AnsiString::npos;
}

// On the MultiSelected column a double click toggles the row when there are rows; elsewhere it
// opens the first page.
void TfrmSingle::gdHeadDblClick(TObject*) {
    TdmSingle* dm = SingleModule();
    if (!OnMultiSelectedColumn())
        ShowFirstPage();
    else if (dm && dm->cdsMain->Active() && !dm->cdsMain->IsEmpty())
        ToggleHeadRowSelection();
}

// Space toggles only on the MultiSelected column but always refreshes the buttons; with Ctrl while
// browsing and a hint set, the cursor becomes a hand.
void TfrmSingle::gdHeadKeyDown(TObject*, Word& Key, TShiftState Shift) {
    if (Key == VK_SPACE) {
        if (OnMultiSelectedColumn())
            ToggleHeadRowSelection();
        UpdateButtons();
    }
    if (Shift.Contains(ssCtrl) && EditState == esBrowse && !gdHead->Hint().empty())
        gdHead->SetCursor(crHandPoint);
}

void TfrmSingle::gdHeadKeyUp(TObject*, Word&, TShiftState) {}

void TfrmSingle::gdHeadColEnter(TObject*) {
    // Only the MultiSelected column is editable in the grid.
    gdHead->SetReadOnly(!OnMultiSelectedColumn());
}

void TfrmSingle::gdHeadCalcTitleAttributes(TObject*, AnsiString AFieldName, TFont*, TBrush* ABrush,
                                           TAlignment&) {
    if (IsHeadKeyField(AFieldName))
        ABrush->SetColor(KeyFieldColor);
}

// Clicks on the MultiSelected title never sort.
void TfrmSingle::gdHeadTitleButtonClick(TObject*, AnsiString AFieldName) {
    TdmSingle* dm = SingleModule();
    if (dm && !SameText(AFieldName, MultiSelectedName))
        dm->SortMainByField(AFieldName);
}

void TfrmSingle::gdHeadCalcTitleImage(TObject*, TField* Field,
                                      TwwTitleImageAttributes& TitleImageAttributes) {
    TdmSingle* dm = SingleModule();
    if (!dm || !Field || Field != dm->SortField)
        return;
    // Image 1, the down triangle, when IndexFieldNames is empty as CycleOrder's descending step
    // leaves it, else image 0; only the SortField title gets an image.
    TitleImageAttributes.ImageIndex = dm->cdsMain->IndexFieldNames().empty() ? 1 : 0;
}

void TfrmSingle::gdHeadCalcCellColors(TObject*, TField* Field, TGridDrawState, bool, TFont* AFont,
                                      TBrush*) {
    // Each cell is reset to black regular text first, so styling never carries over; link fields,
    // matched whole and case-insensitively, turn blue and underlined while browsing.
    AFont->SetColor(clBlack);
    AFont->SetStyle({});
    if (EditState != esBrowse || !Field || LinkFields.empty())
        return;
    const AnsiString sep(1, static_cast<char>(LinkSeparator));
    const AnsiString links = sep + UpperCase(LinkFields) + sep;
    if (links.find(sep + UpperCase(Field->FieldName()) + sep) == AnsiString::npos)
        return;
    AFont->SetColor(clBlue);
    TFontStyles underlined;
    underlined.Include(fsUnderline);
    AFont->SetStyle(underlined);
}

void TfrmSingle::gdHeadMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmSingle::gdHeadMouseMove(TObject*, TShiftState, int, int) {}

} // namespace vorx
