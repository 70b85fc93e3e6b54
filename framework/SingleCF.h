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
inline constexpr kv::TColor RequiredFieldColor = kv::RGB(255, 255, 175);
inline constexpr kv::TColor KeyFieldColor = kv::RGB(0, 200, 200);

// The date text a new document number is counted under: a string field holds
// "yyyymmdd", a date or time field gives its date; no field gives Today. String and
// no-field dates are written by DateType without separator; a date field's date
// as "YYYYMMDD".
kv::AnsiString DocNoDateText(kv::TField* DateField, int DateType, kv::TDateTime Today);

class TfrmSingle : public TfrmBase, public virtual ISingleFormOwner {
    KV_CLASS(TfrmSingle, TfrmBase)
public:
    explicit TfrmSingle(TComponent* AOwner);
    ~TfrmSingle() override;

    // ---- Components ----
    kv::TPanel* pnlHead = nullptr;
    TExtPageControl* pgHead = nullptr;
    kv::TTabSheet* tbsHead1 = nullptr;
    kv::TTabSheet* tbsUDF = nullptr;
    kv::TTabSheet* tbsBrowse = nullptr;
    TFDBGrid* gdHead = nullptr;
    kv::TToolButton* ToolButton6 = nullptr;
    kv::TToolButton* btnOK = nullptr;
    kv::TToolButton* btnCancel = nullptr;
    kv::TMenuItem* miPreview = nullptr;
    kv::TMenuItem* miPrint = nullptr;
    kv::TMenuItem* miVoucherFormats = nullptr;
    kv::TMenuItem* miOK = nullptr;
    kv::TMenuItem* miCancel = nullptr;
    kv::TMenuItem* miExport = nullptr;
    kv::TMenuItem* miTable2Excel = nullptr;
    kv::TMenuItem* miTable2Excel2 = nullptr;
    kv::TMenuItem* P1 = nullptr;
    kv::TMenuItem* miBBPrint = nullptr;
    kv::TMenuItem* miBBSelectAll = nullptr;
    kv::TMenuItem* miBBUnSelectAll = nullptr;
    kv::TMenuItem* miTools = nullptr;
    kv::TMenuItem* miCacl = nullptr;
    kv::TMenuItem* miOptions = nullptr;
    kv::TPopupMenu* mnCondition = nullptr;
    kv::TPopupMenu* popOpenF2Window = nullptr;
    kv::TPopupMenu* popPrint = nullptr;
    kv::TMenuItem* miDirectPrint = nullptr;
    kv::TMenuItem* miPriewPrint = nullptr;
    kv::TMenuItem* miVoucherFormatsPrint = nullptr;
    kv::TPopupMenu* pmMultiSelect = nullptr;
    kv::TPopupMenu* pmColorCondition = nullptr;
    kv::TImageList* ImageList2 = nullptr;
    kv::TImageList* SortMapList = nullptr;

    // ---- Fields, in declared order ----
    kv::AnsiString ProposedDocNo;
    bool AttachmentsEnabled = false;
    kv::Owned<kv::TStringList> AttachmentKeys;
    bool CloseOnShow = false;
    kv::AnsiString ServerDocNo;
    TWinControl* ModifyFocusControl = nullptr;
    kv::TKvBtnDBCombo* AddFocusControl = nullptr;
    TComponent* LastControl = nullptr;
    kv::Owned<kv::TStringList> PageLastControls;
    kv::TTabSheet* PreviousPage = nullptr;
    kv::AnsiString LinkFields;
    bool LinkArmed = false;
    kv::Owned<TColorComponents> ColorComponents;
    bool RowColorsPending = false;
    bool ColorManageOn = false;
    kv::Owned<TColorQBEForm> ColorFilterForm;
    // Title clicks sort gdHead (AllowTitleSort of the module's owner interface).
    bool TitleSortAllowed = false;
    kv::Owned<TUDFFields> UDFFieldsHead;
    kv::TToolButton* ColorButton = nullptr;
    kv::TToolButton* CalcButton = nullptr;

    // ---- Overrides, in slot order ----
    void DoF2Key(kv::Word& Key, TObject* Control) override;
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
    bool ValidateRequired(kv::TDataSet* DataSet) override;
    void ShowState(int Kind) override;
    void HighlightFields() override;

    // ---- New virtual operations, in slot order ----
    virtual void pgHeadChange(TObject* Sender);
    virtual kv::TField* FindTableField(const kv::AnsiString& Table,
                                       const kv::AnsiString& FieldName);
    virtual void ShowAttachments();
    virtual bool HasAttachment();
    virtual void LoadAttachmentKeys();
    virtual void RequireComboFields();
    virtual void UpdateBatchMenu();
    virtual void QueryUDFValue(TUDFField* Item, kv::TStrings* Values, kv::Variant& Result);
    virtual void UDFFieldChange(kv::TField* Field);
    virtual kv::TField* FindQualifiedField(const kv::AnsiString& Name);
    virtual void ApplyColorFilter();
    virtual void ColorConditionClick(TObject* Item);
    // Called by AfterShow once the query dialog is prepared.
    virtual void SetupQueryDialog();
    virtual void AddWithParam(const kv::Variant& Param);
    virtual void ModifyWithParam(const kv::Variant& Param);
    virtual void FollowLink(kv::TwwDBGrid* Grid, kv::TDataSet* DataSet);
    // The click of a saved-plan menu item.
    virtual void RunSavedCondition(TObject* Sender);
    virtual void GetSignOffFlag(const kv::AnsiString& Program, const kv::AnsiString& DocType,
                                kv::Variant& Result);
    virtual void GetSignOffSettings(const kv::AnsiString& Program, const kv::AnsiString& DocType,
                                    kv::Variant& Result);
    virtual void GetRelatedInfo(const kv::AnsiString& Program, const kv::AnsiString& Table,
                                const kv::AnsiString& BodyTable, const kv::AnsiString& DocType,
                                const kv::AnsiString& Where, kv::AnsiString& Info);
    virtual void GetVoucherKey(kv::AnsiString& Key);
    virtual void FillVoucherFormats(kv::TMenuItem* Menu, bool Force);
    virtual void DataImport(const kv::AnsiString& Xml);

    // ---- Dynamic operations ----
    // For cdsMain also the module's default order after opening.
    void OpenWithCondition(kv::TClientDataSet* DataSet, const kv::AnsiString& Where,
                           const kv::AnsiString& Order) override;
    virtual void CreateColorComponents(const kv::AnsiString& Xml);
    // A new document number for the program's data module; "unknown" and E/000033
    // when it cannot be had.
    virtual void GetNewDocNo(kv::AnsiString& No);

    // Empties mnCondition and fills it with the user's saved plans of the program.
    void LoadSavedConditions();
    TdmSingle* SingleModule() const;
    // The query dialog's condition, order and row limit applied to cdsMain. A
    // refusal shows W/000001 (the server's text goes to the alert log) and opens
    // the list again on the condition it showed before.
    void RunCondition(const kv::AnsiString& Where, const kv::AnsiString& Order, int TopRows);

    // ---- ISingleFormOwner ----
    kv::AnsiString GetServerDocNo() const override;
    bool AllowTitleSort() const override;
    kv::AnsiString GetLocateText() const override;
    bool IsColorManage() const override;
    bool OpenColorDataForCurrent() override;
    using TfrmBase::OpenColorData;
    void OpenColorData() override;
    void RestoreColors() override;
    void ApplyRecordColors(kv::TDataSet* ColorRow) override;
    bool IsHeadRowSelected() const override;
    void UnselectAllHeadRows() override;
    TMT_Doc* GetUserSettings() override;

    // ---- Published handlers ----
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, kv::TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void FormKeyDown(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormResize(TObject* Sender);
    void FormShow(TObject* Sender);
    void pgHeadChanging(TObject* Sender, bool& AllowChange);
    void miOKClick(TObject* Sender);
    void miCancelClick(TObject* Sender);
    void miPrintClick(TObject* Sender);
    void miPreviewClick(TObject* Sender);
    void miOptionsClick(TObject* Sender);
    void gdHeadCalcCellColors(TObject* Sender, kv::TField* Field, kv::TGridDrawState State,
                              bool Highlight, kv::TFont* AFont, kv::TBrush* ABrush);
    void gdHeadCalcTitleAttributes(TObject* Sender, kv::AnsiString AFieldName, kv::TFont* AFont,
                                   kv::TBrush* ABrush, kv::TAlignment& ATitleAlignment);
    void gdHeadTitleButtonClick(TObject* Sender, kv::AnsiString AFieldName);
    void gdHeadColEnter(TObject* Sender);
    void gdHeadDblClick(TObject* Sender);
    void gdHeadKeyDown(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void gdHeadKeyUp(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void gdHeadMouseDown(TObject* Sender, kv::TMouseButton Button, kv::TShiftState Shift, int X,
                         int Y);
    void gdHeadMouseMove(TObject* Sender, kv::TShiftState Shift, int X, int Y);
    void gdHeadCalcTitleImage(TObject* Sender, kv::TField* Field,
                              kv::TwwTitleImageAttributes& TitleImageAttributes);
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
    kv::TTabSheet* NextVisiblePage(kv::TTabSheet* From, bool Forward) const;
    kv::TTabSheet* LastEditPage() const;
    void ShowFirstPage();
    void ShowBrowsePage();
    void FocusIfPossible(TWinControl* Control);
    bool IsHeadKeyField(const kv::AnsiString& FieldName) const;
    // The Enter handling of FormKeyPress; true when it consumed the key.
    bool EnterOnControl(TWinControl* Control);
    // The key bound to the multi-select column of gdHead.
    bool OnMultiSelectedColumn() const;
    void ToggleHeadRowSelection();
    void PrepareQueryDialog();
    // The condition of cdsMain refused by the server: the list back on the last
    // condition, then W/000001.
    void ShowConditionFailure(const kv::AnsiString& LastWhere, const kv::AnsiString& LastOrder);
    // Program text as the screen shows it.
    kv::AnsiString ConvertedText(const kv::AnsiString& Text);
    // LinkFields from the program's link definitions.
    void LoadLinkFields();
    // Raises when the dataset did not open (a condition the server refused).
    void RequireOpen(kv::TClientDataSet* DataSet);
    // A save in a parameter open mode succeeded.
    bool savedInParamMode_ = false;
};

} // namespace vorx
