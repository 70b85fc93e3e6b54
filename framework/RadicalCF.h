#pragma once
// The root of every business form and the form class the controller opens. It owns
// the form's broker, knows whether it runs inside the host workbench or stand-alone,
// initialises the login from the host's parameters (identity, program id, system
// settings, server connection, rights, caption, translation) and keeps the values
// the host hands in through the controller.
#include "controls/KVDialogCF.h"
#include "controls/KVForm.h"
#include "framework/KnlRights.h"
#include "framework/RadicalCD.h"
#include "services/Brokers.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace kv {
class TToolBar;
class TCustomEdit;
class TwwDBComboDlg;
class TKvBaseClassParam;
class TKvReturnValue;
} // namespace kv

namespace vorx {

// Functions of FunctionMask, the host's restriction.
inline constexpr std::uint16_t fmAdd = 0x01;
inline constexpr std::uint16_t fmModify = 0x02;
inline constexpr std::uint16_t fmQuery = 0x04;
inline constexpr std::uint16_t fmDelete = 0x08;
inline constexpr std::uint16_t fmPrint = 0x10;
inline constexpr std::uint16_t fmConfirm = 0x20;
inline constexpr std::uint16_t fmUnconfirm = 0x40;
inline constexpr std::uint16_t fmVoid = 0x80;
inline constexpr std::uint16_t fmAll = 511;

// The alert log of a failed lookup fill.
inline constexpr const char* LookupFillLogName = "Class RadicalCF-461";

// The program id in a module's file name: the name up to its last digit before
// the first "." (VORX52C.so gives VORX52), upper-cased; '' without a ".".
kv::AnsiString ProgramIDOf(const kv::AnsiString& ModuleFileName);
// Whether an executable is the host workbench: its file name holds "NIMBAR" in any case.
bool IsHostExecutable(const kv::AnsiString& ExecutablePath);

class TfrmRadical : public TKVForm,
                    public IBrokerFormOwner,
                    public IDataModuleOwner,
                    public IDialogOwner {
    KV_CLASS(TfrmRadical, TKVForm)
public:
    explicit TfrmRadical(TComponent* AOwner);

    int DateType = 0;
    kv::AnsiString DateSign;
    // The text the controller's GetVersion gives; the program's form sets it.
    kv::AnsiString VersionStamp;
    TRights Rights;
    std::uint16_t FunctionMask = fmAll;
    // Owned by the form; a descendant's creation handler creates it.
    TdmRadical* DataModule = nullptr;
    // SQL dialect of the server (WhatIs("SQLTYPE")).
    std::uint8_t DBKind = 0;
    kv::Variant ExtraValue;
    // The host's product identifier, passed on to host services (3 when unknown).
    int ProductID = 0;
    kv::AnsiString LocateText;
    std::uint8_t OpenMode = 0;
    kv::AnsiString PrintKey;
    kv::HWND HostWindow = 0;
    kv::AnsiString GroupList;
    // Owned by the form; created in FormCreate.
    TBrokers* Brokers = nullptr;
    kv::Variant OpenParam;
    kv::Variant ResultValue;
    int ResultCode = 0;
    kv::AnsiString DBName;
    kv::AnsiString ProfilePath;
    kv::AnsiString IniFileName;
    kv::AnsiString ModuleFileName;
    kv::AnsiString ExPower;
    kv::AnsiString CreateGifBeforeSendQZ;
    std::uint8_t LookupPhase = 0;
    bool FastInput = false;
    // The form closes itself at its next paint.
    bool CloseOnPaint = false;
    kv::Variant LookupParam;
    kv::Variant LookupResult;

    // ---- Operations every descendant may override (calling the inherited one) ----
    virtual void DoF2Key(kv::Word& Key, TObject* Control);
    virtual void DoF3Key(kv::Word& Key, TObject* Control);
    virtual void DoF4Key(kv::Word& Key, TObject* Control);
    virtual void DoF11Key(kv::Word& Key, TObject* Control);
    // The last step of FormShow but one.
    virtual void AfterShow();
    // Nothing calls it.
    virtual void SpareHook();
    // Called by Init after the form is translated.
    virtual void AfterInit();
    // System settings, server connection and rights.
    virtual void ConnectData();
    // Client settings; the first work step of Init.
    virtual void LoadConfig();
    // Runs another program of the suite through the broker.
    virtual int RunProgram(const kv::AnsiString& ProgramID, const kv::AnsiString& Param);
    virtual void GetProgramName(const kv::AnsiString& ProgramID, kv::AnsiString& Name);
    virtual void ApplyLayout();
    virtual void SetupUserFields();
    // Starts work with the host's parameters [user, company, database, host window,
    // extra]; false when the form cannot work (too few parameters, no host
    // services, the server refused the connection).
    virtual bool Init(const kv::Variant& Params);
    // Enables the commands.
    virtual void UpdateButtons();
    // The data module class of the form.
    virtual kv::TClass GetDataModuleClass();

    virtual void GetProgramID(kv::AnsiString& ID);
    virtual void GetHelpKey(const kv::AnsiString& Base, kv::AnsiString& Key);
    // Called by the broker after every message box.
    void AfterMessage() override;

    // ---- Published handlers ----
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormClose(TObject* Sender, kv::TCloseAction& Action);
    void FormKeyDown(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormResize(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormPaint(TObject* Sender);
    // The two phases of the outside lookup combos: the combo asks for its lookup
    // parameters, then hands back its answer; both run the F2 action for it.
    void GetBaseClassParam(TObject* Sender, kv::TKvBaseClassParam& Param);
    void SetReturn(TObject* Sender, kv::TKvReturnValue& Answer);

    // ---- Keys and lookups ----
    // F1: the host's help on the program and the focused field.
    void ShowHelp();
    // The host's date picker seeded by the field; the date chosen is written into it.
    void PickDate(kv::TField* Field);
    // The host's pick window for the field alone.
    void LookupField(kv::TField* Field, const kv::AnsiString& Table, const kv::AnsiString& WindowNo,
                     const kv::Variant& Params);
    // The host's pick window; its columns fill the fields of FieldList (names
    // separated by ","; an empty name skips its column), every row picked into a
    // record of its own. Failures are logged under LookupFillLogName and raised.
    void LookupFill(kv::TField* Field, const kv::AnsiString& FieldList, const kv::AnsiString& Table,
                    const kv::AnsiString& WindowNo, const kv::Variant& Params, bool FlagA,
                    bool FlagB);
    // The host's phrase window seeded by the field's text.
    void PickPhrase(kv::TField* Field);

    // The file of the module the program runs as; the controller sets it.
    void SetModuleFileName(const kv::AnsiString& Name);
    bool IsHosted();

    // Texts through the form's converter: program text to screen text, database
    // text to screen text, screen text back to program text.
    void ConvertValue(std::uint8_t Kind, const kv::Variant& Value, kv::Variant& Result);
    void ConvertByUIKind(const kv::Variant& Value, kv::Variant& Result) override;
    void ConvertByDBKind(const kv::Variant& Value, kv::Variant& Result);
    void FromUI(const kv::Variant& Value, kv::Variant& Result) override;
    void ConvertInPlaceByUIKind(kv::Variant& Value);
    void ConvertInPlaceByDBKind(kv::Variant& Value);

    // Every component with a published DataSource whose data source is named like
    // one of Sources is bound to that one.
    void RebindDataSources(const std::vector<TComponent*>& Sources);

    // Lays the bar's visible buttons out from the left edge without gaps: each
    // starts at the right edge of the visible one before it, the first at 0.
    void PackToolButtons(kv::TToolBar* ToolBar);

    // Builds Rights from the server's POWER_DATA and keeps the group list and the
    // component overrides.
    void SetRights(const kv::AnsiString& PowerData, const kv::AnsiString& AGroupList,
                   const kv::AnsiString& AExPower);

    // IDataModuleOwner: the package's text, else the default shown converted.
    using TKVForm::GetLangText;
    kv::AnsiString GetLangText(const kv::AnsiString& ClassName, const kv::AnsiString& ID,
                               const kv::AnsiString& Default) override;
    TWinControl* ControlOfField(kv::TField* Field) override;
    std::uint8_t GetEditState() const override;
    bool ValidateRequired(kv::TDataSet* DataSet) override;
    void DataSetScrolled(kv::TDataSet* DataSet) override;

    // IBrokerFormOwner
    std::uint64_t GetRightsBits() const override;
    int GetKeptProductID() const override;
    int GetLookupPhase() const override;
    void SetLookupParam(const kv::Variant& Value) override;
    kv::Variant GetLookupResult() const override;

    // IDialogOwner: what the dialogs this form opens take from it.
    int DialogDateType() const override { return DateType; }
    kv::AnsiString DialogDateSign() const override { return DateSign; }
    TBrokers* DialogBroker() const override { return Brokers; }

protected:
    void WndProc(kv::TMessage& Message) override;

private:
    void StartStandAlone();
    // F2, F3, F4 and F11 by key or message; F2 starts a lookup afresh.
    void RunFunctionKey(kv::Word& Key, TObject* Control);
    // The edit the lookup fill seeds from and writes into first; null when none.
    kv::TCustomEdit* ActiveEdit();
    void FillRow(kv::TDataSet* DataSet, const kv::Variant& Row, const kv::AnsiString& FieldList,
                 kv::TCustomEdit*& Edit);
    // The lookup-dialog edit the dataset's control types name for a field.
    kv::TwwDBComboDlg* CustomEditOf(const kv::TStrings* ControlTypes,
                                    const kv::AnsiString& FieldName);
    void RepaintHostWindow();

    // ConnectData found the server refusing the connection.
    bool serverRefused_ = false;
};

} // namespace vorx
