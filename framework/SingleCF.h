#pragma once
// The document form of a header table: the head page control with its edit pages
// and the browse page holding the browse grid over cdsMain, the query through the
// query dialog and the saved query plans, saving a header, keyboard moves between
// pages, the host's open modes once the form shows, the user's keep-on-add and
// focus-page-one settings, and the slots of the commands that hang off its menus,
// grid and pages (user-defined fields, attachments, links, voucher formats, batch
// print, data import, colour conditions).
#include "framework/BaseCF.h"
#include "framework/SingleCD.h"

namespace kv {
class TPanel;
class TPageControl;
class TTabSheet;
class TPopupMenu;
class TwwDBGrid;
class TKvBtnDBCombo;
struct TwwTitleImageAttributes;
} // namespace kv

namespace vorx {

using namespace kv;

class TExtPageControl;
class TFDBGrid;
class TQBEForm;
class TColorComponents;
class TColorQBEForm;
class TUDFFields;
class TUDFField;

// The alert log of a locate condition the form could not open at show.
inline constexpr const char* LocateLogName = "Class BaseCF-476";
// The language package texts of this layer.
inline constexpr const char* SingleFormLangClass = "TfrmSingle";
// Edit pages whose rights bits the page enabling reads (bits 0 to 14), and the
// offset of the bits that forbid opening a page (15 + page index).
inline constexpr int MaxRightsPages = 15;
inline constexpr int PageForbiddenBit = 15;
// Colours of required fields and head key fields and of their grid titles.
inline constexpr TColor RequiredFieldColor = RGB(255, 255, 175);
inline constexpr TColor KeyFieldColor = RGB(0, 200, 200);

// The date text a new document number is counted under: a string field holds
// "yyyymmdd", a date or time field gives its date; no field gives Today. String and
// no-field dates are written by DateType without separator; a date field's date
// as "YYYYMMDD".
AnsiString DocNoDateText(TField* DateField, int DateType, TDateTime Today);

class TfrmSingle : public TfrmBase, public virtual ISingleFormOwner {
    KV_CLASS(TfrmSingle, TfrmBase)
public:
    explicit TfrmSingle(TComponent* AOwner);
    ~TfrmSingle() override;

    // ---- Components ----
    TPanel* pnlHead = nullptr;
    TExtPageControl* pgHead = nullptr;
    TTabSheet* tbsHead1 = nullptr;
    TTabSheet* tbsUDF = nullptr;
    TTabSheet* tbsBrowse = nullptr;
    TFDBGrid* gdHead = nullptr;
    TToolButton* ToolButton6 = nullptr;
    TToolButton* btnOK = nullptr;
    TToolButton* btnCancel = nullptr;
    TMenuItem* miPreview = nullptr;
    TMenuItem* miPrint = nullptr;
    TMenuItem* miVoucherFormats = nullptr;
    TMenuItem* miOK = nullptr;
    TMenuItem* miCancel = nullptr;
    TMenuItem* miExport = nullptr;
    TMenuItem* miTable2Excel = nullptr;
    TMenuItem* miTable2Excel2 = nullptr;
    TMenuItem* P1 = nullptr;
    TMenuItem* miBBPrint = nullptr;
    TMenuItem* miBBSelectAll = nullptr;
    TMenuItem* miBBUnSelectAll = nullptr;
    TMenuItem* miTools = nullptr;
    TMenuItem* miCacl = nullptr;
    TMenuItem* miOptions = nullptr;
    TPopupMenu* mnCondition = nullptr;
    TPopupMenu* popOpenF2Window = nullptr;
    TPopupMenu* popPrint = nullptr;
    TMenuItem* miDirectPrint = nullptr;
    TMenuItem* miPriewPrint = nullptr;
    TMenuItem* miVoucherFormatsPrint = nullptr;
    TPopupMenu* pmMultiSelect = nullptr;
    TPopupMenu* pmColorCondition = nullptr;
    TImageList* ImageList2 = nullptr;
    TImageList* SortMapList = nullptr;

    // ---- Fields, in declared order ----
    AnsiString ProposedDocNo;
    bool AttachmentsEnabled = false;
    Owned<TStringList> AttachmentKeys;
    bool CloseOnShow = false;
    AnsiString ServerDocNo;
    TWinControl* ModifyFocusControl = nullptr;
    TKvBtnDBCombo* AddFocusControl = nullptr;
    TComponent* LastControl = nullptr;
    Owned<TStringList> PageLastControls;
    TTabSheet* PreviousPage = nullptr;
    AnsiString LinkFields;
    bool LinkArmed = false;
    Owned<TColorComponents> ColorComponents;
    bool RowColorsPending = false;
    bool ColorManageOn = false;
    Owned<TColorQBEForm> ColorFilterForm;
    // Title clicks sort gdHead (AllowTitleSort of the module's owner interface).
    bool TitleSortAllowed = false;
    Owned<TUDFFields> UDFFieldsHead;
    TToolButton* ColorButton = nullptr;
    TToolButton* CalcButton = nullptr;

    // ---- Overrides, in slot order ----
    void DoF2Key(Word& Key, TObject* Control) override;
    void AfterShow() override;
    void SpareHook() override;
    void AfterInit() override;
    void ConnectData() override;
    void LoadConfig() override;
    void ApplyLayout() override;
    void SetupUserFields() override;
    void UpdateButtons() override;
    bool Add(bool Fresh) override;
    bool Modify() override;
    bool Delete(bool Ask) override;
    bool Query() override;
    bool Save() override;
    bool Cancel(bool Ask) override;
    bool KeepChangesAfterFailedSave() override;
    bool ValidateRequired(TDataSet* DataSet) override;
    void ShowState(int Kind) override;
    void HighlightFields() override;

    // ---- New virtual operations, in slot order ----
    virtual void pgHeadChange(TObject* Sender);
    virtual TField* FindTableField(const AnsiString& Table, const AnsiString& FieldName);
    virtual void ShowAttachments();
    virtual bool HasAttachment();
    virtual void LoadAttachmentKeys();
    virtual void RequireComboFields();
    virtual void UpdateBatchMenu();
    virtual void QueryUDFValue(TUDFField* Item, TStrings* Values, Variant& Result);
    virtual void UDFFieldChange(TField* Field);
    virtual TField* FindQualifiedField(const AnsiString& Name);
    virtual void ApplyColorFilter();
    virtual void ColorConditionClick(TObject* Item);
    // Called by AfterShow once the query dialog is prepared.
    virtual void SetupQueryDialog();
    virtual void AddWithParam(const Variant& Param);
    virtual void ModifyWithParam(const Variant& Param);
    virtual void FollowLink(TwwDBGrid* Grid, TDataSet* DataSet);
    // The click of a saved-plan menu item.
    virtual void RunSavedCondition(TObject* Sender);
    virtual void GetSignOffFlag(const AnsiString& Program, const AnsiString& DocType,
                                Variant& Result);
    virtual void GetSignOffSettings(const AnsiString& Program, const AnsiString& DocType,
                                    Variant& Result);
    virtual void GetRelatedInfo(const AnsiString& Program, const AnsiString& Table,
                                const AnsiString& BodyTable, const AnsiString& DocType,
                                const AnsiString& Where, AnsiString& Info);
    virtual void GetVoucherKey(AnsiString& Key);
    virtual void FillVoucherFormats(TMenuItem* Menu, bool Force);
    virtual void DataImport(const AnsiString& Xml);

    // ---- Dynamic operations ----
    // For cdsMain also the module's default order after opening.
    void OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Where,
                           const AnsiString& Order) override;
    virtual void CreateColorComponents(const AnsiString& Xml);
    // A new document number for the program's data module; "unknown" and E/000033
    // when it cannot be had.
    virtual void GetNewDocNo(AnsiString& No);

    // Empties mnCondition and fills it with the user's saved plans of the program.
    void LoadSavedConditions();
    TdmSingle* SingleModule() const;
    // The query dialog's condition, order and row limit applied to cdsMain. A
    // refusal shows W/000001 (the server's text goes to the alert log) and opens
    // the list again on the condition it showed before.
    void RunCondition(const AnsiString& Where, const AnsiString& Order, int TopRows);

    // ---- ISingleFormOwner ----
    AnsiString GetServerDocNo() const override;
    bool AllowTitleSort() const override;
    AnsiString GetLocateText() const override;
    bool IsColorManage() const override;
    bool OpenColorDataForCurrent() override;
    using TfrmBase::OpenColorData;
    void OpenColorData() override;
    void RestoreColors() override;
    void ApplyRecordColors(TDataSet* ColorRow) override;
    bool IsHeadRowSelected() const override;
    void UnselectAllHeadRows() override;
    TMT_Doc* GetUserSettings() override;

    // ---- Published handlers ----
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormResize(TObject* Sender);
    void FormShow(TObject* Sender);
    void pgHeadChanging(TObject* Sender, bool& AllowChange);
    void miOKClick(TObject* Sender);
    void miCancelClick(TObject* Sender);
    void miPrintClick(TObject* Sender);
    void miPreviewClick(TObject* Sender);
    void miOptionsClick(TObject* Sender);
    void gdHeadCalcCellColors(TObject* Sender, TField* Field, TGridDrawState State, bool Highlight,
                              TFont* AFont, TBrush* ABrush);
    void gdHeadCalcTitleAttributes(TObject* Sender, AnsiString AFieldName, TFont* AFont,
                                   TBrush* ABrush, TAlignment& ATitleAlignment);
    void gdHeadTitleButtonClick(TObject* Sender, AnsiString AFieldName);
    void gdHeadColEnter(TObject* Sender);
    void gdHeadDblClick(TObject* Sender);
    void gdHeadKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void gdHeadKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
    void gdHeadMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void gdHeadMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void gdHeadCalcTitleImage(TObject* Sender, TField* Field,
                              TwwTitleImageAttributes& TitleImageAttributes);
    // The commands whose actions come with their dialogs and servers.
    void miTable2ExcelClick(TObject* Sender);
    void miTable2Excel2Click(TObject* Sender);
    void popPrintPopup(TObject* Sender);
    void MenuItem1Click(TObject* Sender);
    void miBBPrintClick(TObject* Sender);
    void miBBSelectAllClick(TObject* Sender);
    void miBBUnSelectAllClick(TObject* Sender);
    void P1Click(TObject* Sender);
    void btnCalcClick(TObject* Sender);
    void miCaclClick(TObject* Sender);
    void ColorButtonClick(TObject* Sender);

protected:
    // A save in a parameter open mode succeeded: the form closes with ResultCode 1.
    // A descendant whose Save replaces this one's marks it too.
    void MarkSavedToClose() { savedInParamMode_ = true; }

private:
    // The images the second image list and the sort list hold.
    void DrawImages();
    void CreateToolButtons();
    // The page after or before the active one among the visible pages.
    TTabSheet* NextVisiblePage(TTabSheet* From, bool Forward) const;
    TTabSheet* LastEditPage() const;
    void ShowFirstPage();
    void ShowBrowsePage();
    void FocusIfPossible(TWinControl* Control);
    bool IsHeadKeyField(const AnsiString& FieldName) const;
    // The Enter handling of FormKeyPress; true when it consumed the key.
    bool EnterOnControl(TWinControl* Control);
    // The key bound to the multi-select column of gdHead.
    bool OnMultiSelectedColumn() const;
    void ToggleHeadRowSelection();
    void PrepareQueryDialog();
    // The condition of cdsMain refused by the server: the list back on the last
    // condition, then W/000001.
    void ShowConditionFailure(const AnsiString& LastWhere, const AnsiString& LastOrder);
    // Program text as the screen shows it.
    AnsiString ConvertedText(const AnsiString& Text);
    // LinkFields from the program's link definitions.
    void LoadLinkFields();
    // Raises when the dataset did not open (a condition the server refused).
    void RequireOpen(TClientDataSet* DataSet);
    // A save in a parameter open mode succeeded.
    bool savedInParamMode_ = false;
};

} // namespace vorx
