#pragma once
// Message dialogs, the beep, and the file dialogs. Every one of them is answered
// by the modal driver (ModalDriver.h): a script in tests, the widgetset on
// screen, the headless driver otherwise.
//
//     if (MessageDlg(text, mtConfirmation, {mbYes, mbNo}, 0) == mrYes) ...
//
//     // A dialog adjusted before it is shown:
//     Owned<TForm> dlg = CreateMessageDialog(text, mtWarning, {mbOK, mbCancel});
//     dlg->SetCaption(owner->Caption());
//     for (int i = 0; i < dlg->ComponentCount(); ++i)      // buttons named "OK", "Cancel"...
//         if (dlg->Components(i)->Name() == "Cancel") ...  // caption, Default, TabOrder
//     TModalResult r = dlg->ShowModal();
#include "platform/vcl/Forms.h"

#include <string_view>
#include <vector>

namespace kv {

// ---- Message dialogs ------------------------------------------------------------

// A message dialog form: a text, an icon for the type, and one button per
// element of Buttons named "Yes", "No", "OK", "Cancel", "Abort", "Retry",
// "Ignore", "All", "NoToAll", "YesToAll", "Help", in that order and tab order,
// with the modal results of their kind and the captions "&Yes", "&No", "OK",
// "Cancel", "&Abort", "&Retry", "&Ignore", "&All", "N&o to All", "Yes to &All",
// "&Help". The default button is OK, else Yes, else Retry (when there); the
// cancel button, answering Esc, is Cancel, else No, else OK. The caption is the type's ("Warning",
// "Error", "Information", "Confirm") or, for mtCustom, the application's title. The buttons are of
// the registered class TButton when there is one (properties Caption, ModalResult, Default,
// Cancel), so callers may change their caption, default flag and tab order before ShowModal; the
// text is the component named "Message". ShowModal gives the whole dialog to the modal driver as
// one message box.
Owned<TForm> CreateMessageDialog(const AnsiString& Msg, TMsgDlgType DlgType,
                                 TMsgDlgButtons Buttons);
// The same with DefaultButton as the default button (when it is in Buttons).
Owned<TForm> CreateMessageDialog(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                 TMsgDlgBtn DefaultButton);

// Shows a message dialog modally and returns the modal result of the button chosen.
TModalResult MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        THelpContext HelpCtx);
TModalResult MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        THelpContext HelpCtx, TMsgDlgBtn DefaultButton);
// A message with an OK button and the application's title as caption.
void ShowMessage(const AnsiString& Msg);

// The modal result a button kind gives (mbOK -> mrOk, mbHelp -> mrNone...).
TModalResult ModalResultOf(TMsgDlgBtn Button);
// The name of a button kind's component ("OK", "NoToAll").
const char* ButtonNameOf(TMsgDlgBtn Button);

// The system sound. Each call is counted (BeepCount), so tests can see it.
void Beep();
int BeepCount();

// ---- File dialogs ---------------------------------------------------------------

KV_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp,
        ofNoValidate, ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist,
        ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton,
        ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify,
        ofEnableSizing, ofDontAddToRecent, ofForceShowHidden);
KV_SET(TOpenOptions, TOpenOption);

class TCommonDialog : public TComponent {
    KV_CLASS(TCommonDialog, TComponent)
public:
    explicit TCommonDialog(TComponent* AOwner);
    // Shows the dialog; true when the user confirmed it.
    virtual bool Execute() = 0;
    THelpContext HelpContext() const { return helpContext_; }
    void SetHelpContext(THelpContext Value) { helpContext_ = Value; }

private:
    THelpContext helpContext_ = 0;
};

// Chooses a file to open. Filter: "Text files (*.txt)|*.txt|All (*.*)|*.*".
class TOpenDialog : public TCommonDialog {
    KV_CLASS(TOpenDialog, TCommonDialog)
public:
    explicit TOpenDialog(TComponent* AOwner);
    ~TOpenDialog() override;

    // Asks the modal driver; on OK, FileName (and Files) hold the choice, with
    // DefaultExt added to a name without extension.
    bool Execute() override;
    // "Open" or "Save".
    virtual const char* Kind() const { return "Open"; }

    const AnsiString& FileName() const { return fileName_; }
    void SetFileName(const AnsiString& Value) { fileName_ = Value; }
    // The chosen files (one unless ofAllowMultiSelect).
    TStrings* Files() const;
    const AnsiString& Filter() const { return filter_; }
    void SetFilter(const AnsiString& Value) { filter_ = Value; }
    // 1-based.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int Value) { filterIndex_ = Value; }
    const AnsiString& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const AnsiString& Value) { defaultExt_ = Value; }
    const AnsiString& InitialDir() const { return initialDir_; }
    void SetInitialDir(const AnsiString& Value) { initialDir_ = Value; }
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& Value) { title_ = Value; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions Value) { options_ = Value; }

private:
    AnsiString fileName_;
    Owned<TStrings> files_;
    AnsiString filter_;
    int filterIndex_ = 1;
    AnsiString defaultExt_;
    AnsiString initialDir_;
    AnsiString title_;
    TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
    KV_CLASS(TSaveDialog, TOpenDialog)
public:
    explicit TSaveDialog(TComponent* AOwner);
    const char* Kind() const override { return "Save"; }
};

} // namespace kv
