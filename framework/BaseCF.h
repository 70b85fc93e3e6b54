#pragma once
// The document layer of the business forms: the edit state (browse, modify, add)
// with its status text, the tool bar and menu of the common commands enabled by
// rights, the host's function mask and the state, navigation, the close protocol
// that asks before losing changes, the per-dataset field lists (required, price,
// guarded, small-unit, package and document fields), grid views, the server-side
// user settings and the colour dataset.
#include "framework/BaseCD.h"
#include "framework/RadicalCF.h"
#include "services/MTDoc.h"

namespace kv {
class TStatusBar;
class TToolBar;
class TToolButton;
class TMainMenu;
class TMenuItem;
class TImageList;
class TCustomDBGrid;
} // namespace kv

namespace vorx {

class TQBEForm;

// The automation server that checks documents out of the document store.
inline constexpr const char* DocumentServerProgID = "QveC.QVEClass1";

// The alert log of a refused delete.
inline constexpr const char* DeleteLogName = "BaseCF-484";

// Edit states.
inline constexpr std::uint8_t esBrowse = 0;
inline constexpr std::uint8_t esModify = 1;
inline constexpr std::uint8_t esAdd = 2;

// A DataSetFieldList ("cds:F1,F2;cds2:F3") in its canonical form: entries trimmed,
// entries without a dataset or fields dropped, entries of one dataset (names
// compared without case) merged into the first, fields trimmed, blanks and
// repeats dropped (the first kept), entries joined with ";".
kv::AnsiString NormalizeFieldList(const kv::AnsiString& List);
// Required without the fields List names for the same datasets; only whole field
// names are removed. The result is normalized.
kv::AnsiString RemoveFromFieldList(const kv::AnsiString& Required, const kv::AnsiString& List);

// A field's value as an SQL operand: a number (integer or floating kinds) bare in
// the C locale; every other kind (dates and bytes too) and a null number a string
// literal with inner quotes doubled.
kv::AnsiString SqlValueOf(const kv::TField& Field);

// The enabled state of the common commands.
struct TCommandStates {
    bool Add = false;
    bool Query = false;
    bool Modify = false;
    bool Delete = false;
    bool Print = false;
    bool Navigate = false;
    bool Exit = false;
    bool ViewItem = false;

    friend bool operator==(const TCommandStates&, const TCommandStates&) = default;
};

// What the rights (Flags), the host's mask, the editing state (Editing) and a
// non-empty header (NotEmpty) allow; ViewItem needs document fields too.
TCommandStates CommandStatesOf(const TOperationRights& Flags, std::uint16_t Mask, bool Editing,
                               bool NotEmpty, bool HasDocumentFields);

// The names of the commands the rights or the mask govern; EX_POWER may not
// enable them beyond what the command enabling allowed.
bool IsGovernedCommand(const kv::AnsiString& ComponentName);

class TfrmBase : public TfrmRadical {
    KV_CLASS(TfrmBase, TfrmRadical)
public:
    explicit TfrmBase(TComponent* AOwner);

    // ---- Components ----
    kv::TStatusBar* Status = nullptr;
    kv::TToolBar* ToolBar1 = nullptr;
    kv::TToolButton* btnAdd = nullptr;
    kv::TToolButton* btnQuery = nullptr;
    kv::TToolButton* btnEdit = nullptr;
    kv::TToolButton* btnDelete = nullptr;
    kv::TToolButton* btnPrint = nullptr;
    kv::TToolButton* btnFirst = nullptr;
    kv::TToolButton* btnPrior = nullptr;
    kv::TToolButton* btnNext = nullptr;
    kv::TToolButton* btnLast = nullptr;
    kv::TToolButton* btnReFresh = nullptr;
    kv::TMainMenu* MainMenu = nullptr;
    kv::TMenuItem* miAdd = nullptr;
    kv::TMenuItem* miQuery = nullptr;
    kv::TMenuItem* miEdit = nullptr;
    kv::TMenuItem* miDelete = nullptr;
    kv::TMenuItem* miViewItem = nullptr;
    kv::TMenuItem* miFirst = nullptr;
    kv::TMenuItem* miPrior = nullptr;
    kv::TMenuItem* miNext = nullptr;
    kv::TMenuItem* miLast = nullptr;
    kv::TMenuItem* NG = nullptr;
    kv::TMenuItem* miToolBar = nullptr;
    kv::TMenuItem* miManager = nullptr;
    kv::TMenuItem* mnSearch = nullptr;
    kv::TMenuItem* miExit = nullptr;
    kv::TImageList* ImageList1 = nullptr;

    // ---- Fields ----
    kv::AnsiString RequiredFields;
    kv::AnsiString PriceFields;
    kv::AnsiString GuardedFields;
    kv::AnsiString SmallUnitFields;
    kv::AnsiString PackageFields;
    std::uint8_t EditState = esBrowse;
    bool CloseAfterSave = false;
    kv::AnsiString DocumentFields;
    bool SaveFailed = false;
    // Read once, on first use (GetUserSettingsDoc).
    kv::Owned<TMT_Doc> UserSettingsDoc;
    bool IsFocusPageOne = true;
    bool IsKeepOnAdd = true;
    kv::AnsiString CurrentWhere;
    kv::AnsiString CurrentOrder;
    // The query dialog; owned by the form, created by the header-document layer.
    TQBEForm* QueryDialog = nullptr;
    // The per-operation flags the command enabling reads.
    TOperationRights OperationRights;
    bool PrintPreview = false;

    // ---- Virtual operations ----
    virtual bool Add(bool Fresh);
    virtual bool Modify();
    virtual bool Delete(bool Ask);
    virtual bool Query();
    virtual bool PrintDocument();
    virtual bool Save() = 0;
    virtual bool Cancel(bool Ask);
    virtual bool ExitForm();
    virtual bool ViewDocument();
    virtual void ApplyRights();
    virtual void Requery();
    virtual bool KeepChangesAfterFailedSave();
    bool ValidateRequired(kv::TDataSet* DataSet) override;
    virtual void ShowState(int Kind);
    virtual void AfterScroll(kv::TDataSet* DataSet);
    virtual void SaveGridViews();
    virtual void LoadGridViews();
    virtual void HighlightFields();
    virtual void TransformCondition(const kv::AnsiString& Where, kv::AnsiString& Result);
    virtual bool OpenColorData(const kv::AnsiString& Where, const kv::AnsiString& Order);
    virtual bool OpenColorDataForCurrent();
    virtual void AfterColorDataOpen();

    // For cdsMain also the current condition and order and the colour data.
    virtual void OpenWithCondition(kv::TClientDataSet* DataSet, const kv::AnsiString& Where,
                                   const kv::AnsiString& Order);

    // ---- Overrides of the root form ----
    // The lookup keys first do the root form's action; on a control whose published
    // ReadOnly is true they then set Key to 0 and abandon silently, so no
    // descendant's lookup runs there.
    void DoF2Key(kv::Word& Key, TObject* Control) override;
    void DoF3Key(kv::Word& Key, TObject* Control) override;
    void DoF4Key(kv::Word& Key, TObject* Control) override;
    // F11: the root form's action, then the host's character window for a
    // document field (ShowCharactersFor with DocumentFields); Key := 0.
    void DoF11Key(kv::Word& Key, TObject* Control) override;
    // In browse state the form's own help key (Base + "0000") whatever has the
    // focus; otherwise the root form's rule.
    void GetHelpKey(const kv::AnsiString& Base, kv::AnsiString& Key) override;
    void LoadConfig() override;
    void ConnectData() override;
    void AfterInit() override;
    void AfterShow() override;
    void ApplyLayout() override;
    void UpdateButtons() override;
    std::uint8_t GetEditState() const override;
    void DataSetScrolled(kv::TDataSet* DataSet) override;
    // The first visible control bound to the field through a data source of its
    // dataset; null when none.
    TWinControl* ControlOfField(kv::TField* Field) override;

    // ---- For descendants ----
    void SetEditState(std::uint8_t State);
    // Mode "ReadOnly" or "Disabled" for the fields of List and their controls.
    void SetFieldsState(const kv::AnsiString& List, const kv::AnsiString& Mode);
    void SetRequiredFields(const kv::AnsiString& List);
    void AddRequiredFields(const kv::AnsiString& List);
    void RemoveRequiredFields(const kv::AnsiString& List);
    // The server's user option Section/Key: "True" gives true; Default when the
    // answer is empty, lacks the key or anything fails.
    bool GetUserDefineFlag(const kv::AnsiString& Section, const kv::AnsiString& Key, bool Default);
    // The program's user settings from the application server; the default
    // document when there are none or they do not parse.
    TMT_Doc* GetUserSettingsDoc();
    void ApplyGridLayout(kv::TCustomDBGrid* Grid);
    // The host's character window for the field the control shows, when List
    // (a DataSetFieldList) names it: while adding or modifying, the first
    // character the window gives is written into the field. Nothing for a
    // read-only button edit or lookup combo, a dataset that cannot be modified or
    // (unless Force) a read-only field.
    void ShowCharactersFor(TObject* Control, const kv::AnsiString& List, bool Force);
    // The header's key condition: each key field of cdsMain as table.name=value,
    // joined with " and ".
    kv::AnsiString CurrentKeyWhere();

    TdmBase* BaseModule() const;

    // ---- Handlers ----
    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormKeyDown(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void miAddClick(TObject* Sender);
    void miQueryClick(TObject* Sender);
    void miEditClick(TObject* Sender);
    void miDeleteClick(TObject* Sender);
    void miFirstClick(TObject* Sender);
    void miPriorClick(TObject* Sender);
    void miNextClick(TObject* Sender);
    void miLastClick(TObject* Sender);
    void miViewItemClick(TObject* Sender);
    void NGClick(TObject* Sender);
    void miToolBarClick(TObject* Sender);
    void miManagerClick(TObject* Sender);
    void miExitClick(TObject* Sender);
    // Quick locate is offered only while a grid (or a control in one) is active.
    void MenuItem11Click(TObject* Sender);
    // Leaving a date edit whose text holds no digits clears its date field.
    void DateFieldDBComboDlgExit(TObject* Sender);

protected:
    // The tool bar's pictures go into ImageList1 once the description is read, before
    // the descendants' creation adds theirs.
    void Loaded() override;
    // The status bar's panels other than the free one (panel 1) widen to show
    // their texts; the free panel gives up the room.
    void FitStatusPanels();
    // How much wider than designed those panels became.
    int StatusPanelsGrowth() const { return statusGrowth_; }

private:
    int statusGrowth_ = 0;
    // The EX_POWER list: each named component's Enabled := (value = "Y"); a
    // governed command is never enabled by it.
    void ApplyExPower();
    void SetCommandStates(const TCommandStates& States);
    void ShowRecordCounter();
    // Controls placed on the form with a blank short hint get a blank before it.
    void PadBlankHints();
    // The guarded and price fields made read-only or hidden by the rights.
    void ApplyFieldRights();
    // Whether the command is allowed by its own flag and the mask bit.
    bool Allowed(bool Flag, std::uint16_t MaskBit) const;
    bool HasPendingChanges() const;
    // Shows the field: the focused grid selects it (detail datasets), else its
    // control is brought into view and focused.
    void FocusField(kv::TDataSet* DataSet, kv::TField* Field);
    void DiscardEdit();
    // The document file the store hands out for a document key; '' when none.
    kv::AnsiString CheckOutDocument(const kv::Variant& Key);
};

} // namespace vorx
