#pragma once
// The document form of a header with lines: the body page with the line grid
// below the header pages, the moves between header and lines, saving a header
// with its lines, the document state (confirm field, stamp picture and state
// commands), re-reading the document after a save and the slots through which a
// document program configures and extends it (state actions, sign-off, copying).
// Its data module is a TdmDouble or a descendant.
#include "framework/DoubleCD.h"
#include "framework/SingleCF.h"

#include <array>

namespace kv {
class TBitmap;
class TImage;
class TSplitter;
} // namespace kv

namespace vorx {

// The alert log of the save sequence and its tag.
inline constexpr const char* SaveLogName = "Radical";
inline constexpr const char* SaveLogTag = "DoubleCF-876 :";
// The language package texts of this layer.
inline constexpr const char* DoubleFormLangClass = "TfrmDouble";
// The transaction manager of the state actions.
inline constexpr const char* TransactionManagerProgID = "Didave.TxnManager";
// The automation class that runs the state transactions.
inline constexpr const char* TransactionManagerClass = "DidaveC.Class1";
// The setting that dates a confirm today ("1") or by the document's confirm date.
inline constexpr const char* ConfirmDateModeSetting = "SYS025";
// Shown when the confirm-date dialog cannot be prepared.
inline constexpr const char* NoConfirmDateMessage = "There is no ConfirmDate !";
// The arguments a message of the transaction manager carries at most.
inline constexpr int MessageArgumentCount = 10;
// The exception of a body clone that cannot be made.
inline constexpr const char* BodyCloneError = "Copy Body Clone Error!!";
// Values of the confirm field.
inline constexpr const char* ConfirmOpen = "N";
inline constexpr const char* ConfirmDone = "Y";
inline constexpr const char* ConfirmProcessed = "U";
inline constexpr const char* ConfirmVoid = "V";
// Kinds of SetStateCommand.
inline constexpr int scConfirm = 0;
inline constexpr int scUnconfirm = 1;
inline constexpr int scVoidOff = 2;
inline constexpr int scVoidOpen = 3;
inline constexpr int scVoidClosed = 4;
// State actions.
inline constexpr std::uint8_t saUnvoid = 0;
inline constexpr std::uint8_t saVoid = 1;
inline constexpr std::uint8_t saUnconfirm = 2;
inline constexpr std::uint8_t saConfirm = 3;
// The stamps by confirm value.
enum class TStamp { None, Confirmed, Void, Processed };
// The number of body key display slots.
inline constexpr int BodyKeySlots = 5;

// The state commands a confirm value gives (kinds 0 and 1 enabled or not, the void
// kind), the stamp, and whether the value is one of the listed ones.
struct TStateCommands {
    TStamp Stamp = TStamp::None;
    bool Confirm = false;
    bool Unconfirm = false;
    int VoidKind = scVoidOff;
    bool Known = false;
};
TStateCommands StateCommandsOf(const kv::AnsiString& ConfirmValue);

// The condition of a document's key fields, each "table.name=value" followed by
// " and " (the last four characters cut): numeric fields bare, everything else an
// SQL string literal.
kv::AnsiString KeyCondition(const std::vector<kv::TField*>& Keys, const kv::AnsiString& Table);

// The condition that reads the list from a document on: "=" for every key but the
// last, ">=" for the last, and, when no key is numeric, the combined key texts
// (each padded to its field size minus one) compared ">=" with the combined
// columns ("+" joined for DBKind 0, RPAD(...) and "||" for DBKind 1). Extra (the
// query's condition) is appended; without one the trailing " and " goes.
kv::AnsiString FromCurrentCondition(const std::vector<kv::TField*>& Keys,
                                    const kv::AnsiString& Table, std::uint8_t DBKind,
                                    const kv::AnsiString& Extra);

class TfrmDouble : public TfrmSingle, public IDoubleFormOwner {
    KV_CLASS(TfrmDouble, TfrmSingle)
public:
    explicit TfrmDouble(TComponent* AOwner);
    ~TfrmDouble() override;

    // ---- Components ----
    kv::TSplitter* sprBody = nullptr;
    kv::TPanel* pnlFoot = nullptr;
    kv::TPageControl* pgBody = nullptr;
    kv::TTabSheet* tbsBody1 = nullptr;
    TFDBGrid* gdBody1 = nullptr;
    kv::TImage* ImgConfirm = nullptr;
    kv::TToolButton* btnConfirm = nullptr;
    kv::TToolButton* btnUnConfirm = nullptr;
    kv::TToolButton* btnInvalid = nullptr;
    kv::TToolButton* btnFlow = nullptr;
    kv::TToolButton* btnAttach = nullptr;
    kv::TToolButton* btnSepQuenmar = nullptr;
    kv::TToolButton* btnQuenmar = nullptr;
    kv::TMenuItem* miConfirm = nullptr;
    kv::TMenuItem* miUnConfirm = nullptr;
    kv::TMenuItem* miInvalid = nullptr;
    kv::TMenuItem* miBodyToExcel = nullptr;
    kv::TMenuItem* miBodyToExcel2 = nullptr;
    kv::TMenuItem* miBBConfirm = nullptr;
    kv::TMenuItem* miBBCancelConfirm = nullptr;
    kv::TPopupMenu* DropDownPopupMenu = nullptr;
    kv::TMenuItem* KVPager = nullptr;
    kv::TMenuItem* Attach = nullptr;
    kv::TMenuItem* mnuCopy = nullptr;
    kv::TPopupMenu* popQuenmar = nullptr;
    kv::TMenuItem* miGoConfirm = nullptr;
    kv::TMenuItem* miGoUnConfirm = nullptr;
    kv::TMenuItem* miGoInvalid = nullptr;
    kv::TMenuItem* miViewQuenmar = nullptr;
    kv::TMenuItem* mConfirmErp = nullptr;
    kv::TMenuItem* mUpdateConfirm = nullptr;

    // ---- Fields, in declared order ----
    std::uint8_t ConfirmAfterAdd = 0;
    kv::Owned<kv::TBitmap> ConfirmStamp;
    kv::Owned<kv::TBitmap> VoidStamp;
    kv::Owned<kv::TBitmap> ProcessedStamp;
    kv::AnsiString ConfirmField;
    kv::TField* ConfirmFieldRef = nullptr;
    kv::AnsiString ConfirmDateField;
    kv::AnsiString BodyCarryOverFields;
    std::uint8_t PrintAfterAdd = 0;
    kv::AnsiString BodyConfirmField;
    kv::AnsiString BodyKeyDisplayFields;
    kv::AnsiString SignOffStatusField;
    kv::TField* SignOffStatusFieldRef = nullptr;
    std::uint8_t CurrentAction = 0;
    kv::Owned<kv::TStringList> FlowRules;
    kv::Owned<kv::TStringList> FlowDocTypes;
    std::uint8_t EmptyBodyCheck = 0;
    bool BatchRunning = false;
    kv::Owned<TColorComponents> BodyColorComponents;
    std::array<TComponent*, BodyKeySlots> BodyKeyControls{};
    int HeadHeight = 0;
    TCustomForm* ConfirmDateDialog = nullptr;
    kv::AnsiString SignOffFlag;
    bool RequeryFromCurrent = false;
    kv::Variant CopySourceHeadKeys;
    kv::Variant CopySourceLineKeys;
    // Title clicks sort the lines (AllowBodyTitleSort of the owner interface).
    bool BodyTitleSortAllowed = false;
    kv::Owned<TUDFFields> BodyUDFFields;
    bool UDFDirty = false;
    kv::AnsiString UDFChangedNames;
    kv::AnsiString CopyUDFGroup;

    // ---- Setters for the document program ----
    void SetConfirmField(const kv::AnsiString& Name);
    void SetSignOffStatusField(const kv::AnsiString& Name);
    void SetConfirmDateField(const kv::AnsiString& Name);
    void SetBodyConfirmField(const kv::AnsiString& Name);

    // ---- Overrides, in slot order ----
    void DoF2Key(kv::Word& Key, TObject* Control) override;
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
    bool PrintDocument() override;
    bool Save() override;
    bool Cancel(bool Ask) override;
    void ApplyRights() override;
    void Requery() override;
    bool ValidateRequired(kv::TDataSet* DataSet) override;
    void ShowState(int Kind) override;
    void AfterColorDataOpen() override;
    void pgHeadChange(TObject* Sender) override;
    // The base form's record counter, then the count panels of the page shown.
    void AfterScroll(kv::TDataSet* DataSet) override;
    kv::TField* FindTableField(const kv::AnsiString& Table,
                               const kv::AnsiString& FieldName) override;
    void RequireComboFields() override;
    void UpdateBatchMenu() override;
    void UDFFieldChange(kv::TField* Field) override;
    kv::TField* FindQualifiedField(const kv::AnsiString& Name) override;
    void ApplyColorFilter() override;
    void SetupQueryDialog() override;
    void RunSavedCondition(TObject* Sender) override;

    // ---- New virtual operations, in slot order ----
    virtual void LoadSignOffFlow();
    virtual void LoadWorkflowFormMap();
    virtual void ShowApproveOpinion();
    virtual void CopyFromSource();
    virtual bool ChangeDocState(std::uint8_t Action, bool AskDate);
    virtual void BeforeCopySourceLines();
    virtual void AfterCopyHead();
    virtual void AfterCopyLine();
    virtual void StateChangeSucceeded(std::uint8_t Action, const kv::Variant& Params,
                                      const kv::Variant& Result);
    virtual void StateChangeFailed(std::uint8_t Action, const kv::Variant& Params,
                                   const kv::Variant& Result);
    virtual bool RunStateTransaction(kv::Variant& Params, kv::Variant& Result, bool AskDate);
    virtual bool DoStateTransaction(kv::Variant& Params, kv::Variant& Result, bool AskDate);
    virtual void GetTransactionIdentity(kv::Variant& Identity);
    virtual bool ValidateConfirmDate(const kv::AnsiString& DateText);
    virtual bool BuildTransactionParams(std::uint8_t Action, bool AskDate, kv::Variant& Params,
                                        kv::Variant& Identity);
    virtual bool NeedSendDialog();
    virtual bool BuildPrintParams(kv::Variant& Identity, kv::Variant& Options);
    virtual bool CanChangeState(std::uint8_t Action);
    virtual void SpareStateHook();
    virtual void HeadCopyValue(kv::TField* Field, kv::Variant& Value);
    virtual void BodyCopyValue(kv::TField* Field, kv::Variant& Value);
    virtual void TransactionClassName(kv::AnsiString& Name);
    virtual void TransactionProgram(kv::AnsiString& ID);
    virtual void EnableWorkflowMenu();
    // Called by Save right after a successful apply.
    virtual void AfterSave();

    // ---- Dynamic operations ----
    // For cdsMain also the lines opened and their order.
    void OpenWithCondition(kv::TClientDataSet* DataSet, const kv::AnsiString& Where,
                           const kv::AnsiString& Order) override;
    void CreateColorComponents(const kv::AnsiString& Xml) override;
    virtual void OpenCopyWizard();
    // The texts of the body key display slots in status panel 1.
    void ShowKeyText() override;
    // The stamp onto pnlHead, 5 pixels from its top and right edges, when it shows.
    virtual void PlaceConfirmStamp();
    virtual void CopyThirdLevel(kv::Variant& Data);
    virtual void GetCopyLineExtra(kv::Variant& Value);

    // ---- Operations of this layer ----
    // The slots of BodyKeyDisplayFields: a field of the lines, or the form's
    // control the lines' control-type list names for it.
    void LoadBodyKeyDisplay();
    // The stamp and the state commands by the confirm value and sign-off status.
    void UpdateStateCommands();
    void SetStateCommand(int Kind, bool Enable);
    // The confirm field holds "Y", "U" or "V".
    bool IsDocumentFinal();
    // The stamp shown now.
    TStamp ShownStamp() const { return shownStamp_; }
    TdmDouble* DoubleModule() const;
    // The transaction manager's answer: Success shows the returned sequence; a
    // failure shows the message by kind and code (kind "E" then aborts silently) or
    // the plain description.
    void ShowStateResult(const kv::Variant& Result, bool Success);

    // ---- IDoubleFormOwner ----
    bool AllowBodyTitleSort() const override;
    kv::AnsiString GetBodyCarryOverFields() const override;
    void SetStatusText(int Panel, const kv::AnsiString& Text) override;
    bool IsBrowsePageShown() const override;
    bool IsBodyPageVisible() const override;
    void RecomputeBodyUDFs() override;
    kv::TCustomDBGrid* GetBodyGrid() override;

    // ---- Published handlers ----
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormKeyDown(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void pnlHeadResize(TObject* Sender);
    void pgHeadResize(TObject* Sender);
    void pgBodyEnter(TObject* Sender);
    void gdHeadDblClick(TObject* Sender);
    void btnReFreshClick(TObject* Sender);
    void BodyCustomDlg(TObject* Sender);
    void miOpenF2WindowClick(TObject* Sender);
    void miOpenF3WindowClick(TObject* Sender);
    void miOpenF4WindowClick(TObject* Sender);
    void gdBody1Enter(TObject* Sender);
    void gdBody1Exit(TObject* Sender);
    void gdBody1KeyDown(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void gdBody1ColEnter(TObject* Sender);
    void gdBody1DblClick(TObject* Sender);
    void miConfirmClick(TObject* Sender);
    void miUnConfirmClick(TObject* Sender);
    void miInvalidClick(TObject* Sender);
    void miBBConfirmClick(TObject* Sender);
    void miBBCancelConfirmClick(TObject* Sender);
    void miBBSelectAllClick(TObject* Sender);
    void btnAttachClick(TObject* Sender);
    void AttachClick(TObject* Sender);
    void mnuCopyClick(TObject* Sender);
    void miBodyToExcelClick(TObject* Sender);
    void miBodyToExcel2Click(TObject* Sender);
    void KVPagerClick(TObject* Sender);
    void QuenmarClick(TObject* Sender);
    void btnQuenmarClick(TObject* Sender);
    void miGoConfirmClick(TObject* Sender);
    void miGoUnConfirmClick(TObject* Sender);
    void miGoInvalidClick(TObject* Sender);
    void miViewQuenmarClick(TObject* Sender);
    void mConfirmErpClick(TObject* Sender);
    void mUpdateConfirmClick(TObject* Sender);

private:
    void LoadStamps();
    // btnQuenmar shows when sign-off runs through the external workflow and the
    // document has a sign-off status field.
    void ShowSignOffButton();
    void ShowStamp(TStamp Stamp);
    // Whether the operation's flag and the mask bit allow it.
    bool StateAllowed(bool Flag, std::uint16_t MaskBit) const;
    void SetSignOffCommands(const kv::AnsiString& ConfirmValue);
    void SetOkCommands(bool Enabled);
    // Lets the clerk insert and delete lines in the body grid, or no longer.
    void SetBodyLinesEditable(bool Editable);
    void AfterBodyEditStarts();
    // Moves from the header to the first body page; SelectFirst selects the first
    // field of the lines.
    void EnterBody(bool SelectFirst);
    bool IsLastHeadControl(TWinControl* Control) const;
    void ShowCounts();
    void ShowBodyCounts();
    void ShowHeadCounts();
    // Refuses a save of a document without lines as EmptyBodyCheck says.
    bool CheckEmptyBody();
    // The head-to-body copy list into every line.
    void CopyHeadToAllLines();
    // The steps after a successful apply; a failure there is logged and shown.
    void AfterApply(bool Adding);
    // How the form goes on after a successful save.
    void FinishSave(bool Adding);
    void ReportFailure(const kv::Exception& E);
    // The head key fields of cdsMain, in key order.
    std::vector<kv::TField*> HeadKeyFields() const;
    kv::AnsiString MainTableSetting() const;
    // The head set reopened on the current document's key condition.
    void LocateSavedDocument();
    // The head set reopened on the server's number of a document just added.
    void LocateServerNumber();
    kv::AnsiString AutoNumberFieldName() const;
    void LoadLinkColumns();
    void HookDateComboExits();
    void ApplyBodyIndex();
    // The lines read again after the head set reopened, the attachment keys too.
    void ReloadBody();
    // The confirm and sign-off status fields of the head set as it is now.
    kv::TField* CurrentConfirmField();
    kv::TField* CurrentSignOffStatusField();
    void SendFunctionWindow(unsigned Message);
    kv::AnsiString DoubleText(const kv::AnsiString& ID, const kv::AnsiString& Default);
    // "DO", "UNDO" or '' for the action.
    static const char* TransactionVerb(std::uint8_t Action);
    // The confirm date without the question: today or the confirm-date field as
    // "yyyymmdd", "0" when that names no date.
    kv::AnsiString StoredConfirmDate();
    kv::TField* ConfirmDateFieldRef() const;
    // The confirm-date dialog: false when it cannot be prepared, is not left by OK
    // or ValidateConfirmDate refuses its date.
    bool AskConfirmDate(kv::AnsiString& Date8);
    // The first character of a ResultDesc's kind; '' when it is no array of two or more.
    static kv::AnsiString DescKind(const kv::Variant& Desc);
    static std::vector<kv::AnsiString> DescArguments(const kv::Variant& Desc);

    TStamp shownStamp_ = TStamp::None;
};

} // namespace vorx
