/*
 * Builds message dialogs as ordinary forms and hands each to the modal driver as one message box,
 * and runs the open and save dialogs through the same driver. BuildMessageDialog creates a
 * TMessageForm with a text part and one button per requested kind from the ButtonKinds table,
 * using registered TLabel and TButton classes when present, else TMessageText and TMessageButton.
 * When the form gets its modal turn, Request reads the buttons back from the live form, so changes
 * callers make before ShowModal reach the driver. Beep only counts calls in a process-wide
 * counter.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/classes/TypInfo.h"
#include "platform/rtl/NumConv.h"

#include <algorithm>

namespace kv {

KV_IMPLEMENT_CLASS(TCommonDialog, [](auto& c) {
    c.Property("HelpContext", &TCommonDialog::HelpContext, &TCommonDialog::SetHelpContext);
});

KV_IMPLEMENT_CLASS(TOpenDialog, [](auto& c) {
    c.Property("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
    c.Property("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
    c.Property("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex);
    c.Property("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
    c.Property("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
    c.Property("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
    c.Property("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions);
});

KV_IMPLEMENT_CLASS(TSaveDialog);

namespace {

// One row per button kind: the component name it gets, its caption with the & accelerator marker,
// and the modal result a click gives.
struct ButtonKind {
    TMsgDlgBtn kind;
    const char* name;
    const char* caption;
    TModalResult result;
};

// ModalResultOf and ButtonNameOf use the TMsgDlgBtn value as the index, so each row must sit at
// the index of its kind. BuildMessageDialog walks the table top to bottom, which fixes the
// left-to-right and tab order of the buttons.
constexpr ButtonKind ButtonKinds[] = {
    {mbYes, "Yes", "&Yes", mrYes},
    {mbNo, "No", "&No", mrNo},
    {mbOK, "OK", "OK", mrOk},
    {mbCancel, "Cancel", "Cancel", mrCancel},
    {mbAbort, "Abort", "&Abort", mrAbort},
    {mbRetry, "Retry", "&Retry", mrRetry},
    {mbIgnore, "Ignore", "&Ignore", mrIgnore},
    {mbAll, "All", "&All", mrAll},
    {mbNoToAll, "NoToAll", "N&o to All", mrNoToAll},
    {mbYesToAll, "YesToAll", "Yes to &All", mrYesToAll},
    {mbHelp, "Help", "&Help", mrNone},
};

// mtCustom and any other type give null, which BuildMessageDialog replaces with the application's
// title.
const char* DialogCaption(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    default:
        return nullptr;
    }
}

// Function-local static, shared by Beep and BeepCount, so the counter exists on first use.
int& Beeps() {
    static int count = 0;
    return count;
}

} // namespace

// A button of a message dialog when no TButton class is registered.
class TMessageButton : public TWinControl {
    KV_CLASS(TMessageButton, TWinControl)
public:
    explicit TMessageButton(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }
    TModalResult ModalResult = mrNone;
    bool Default = false;
    bool Cancel = false;
    // The parent form's modal result is set before the base Click runs.
    void Click() override {
        if (TCustomForm* form = GetParentForm(this))
            form->SetModalResult(ModalResult);
        TWinControl::Click();
    }
};

// These published names are what BuildMessageDialog writes and Request reads through the property
// system, so a registered TButton is driven through the same names.
KV_IMPLEMENT_CLASS(TMessageButton, [](auto& c) {
    c.Property("Caption", &TMessageButton::Caption, &TMessageButton::SetCaption);
    c.Property("ModalResult", &TMessageButton::ModalResult);
    c.Property("Default", &TMessageButton::Default);
    c.Property("Cancel", &TMessageButton::Cancel);
});

// The text of a message dialog when no TLabel class is registered.
class TMessageText : public TGraphicControl {
    KV_CLASS(TMessageText, TGraphicControl)
public:
    using TGraphicControl::TGraphicControl;
};

KV_IMPLEMENT_CLASS(TMessageText, [](auto& c) {
    c.Property("Caption", &TMessageText::Caption, &TMessageText::SetCaption);
});

// The message dialog: shown modally, it is one message box for the driver.
class TMessageForm : public TForm {
    KV_CLASS(TMessageForm, TForm)
public:
    explicit TMessageForm(TComponent* AOwner) : TForm(AOwner) {}
    TMsgDlgType DlgType = mtCustom;
    TMessageBoxSource Source = TMessageBoxSource::MessageDlg;

protected:
    bool ModalTurn(TModalDriver& Driver) override;

private:
    TMessageBoxRequest Request();
};

KV_IMPLEMENT_CLASS(TMessageForm);

// Rebuilds the request from the form's state at show time. Buttons come in tab order, and those
// without a published ModalResult or not visible are left out. Only the first button flagged
// Default and the first flagged Cancel count: if a caller flags both "Yes" and "No", with Yes
// first in tab order, DefaultResult is mrYes.
TMessageBoxRequest TMessageForm::Request() {
    TMessageBoxRequest box;
    box.Source = Source;
    box.DlgType = DlgType;
    box.Caption = Caption();
    box.HelpContext = HelpContext();
    box.Font = Font();
    box.Form = this;
    if (auto* text = dynamic_cast<TControl*>(FindComponent("Message")))
        box.Text = text->Caption();
    std::vector<TWinControl*> buttons;
    GetTabOrderList(buttons);
    for (TWinControl* b : buttons) {
        if (!IsPublishedProp(b, "ModalResult") || !b->Visible())
            continue;
        const auto result = static_cast<TModalResult>(GetOrdProp(b, "ModalResult"));
        box.Buttons.push_back({result, b->Caption(), b->Name()});
        if (IsPublishedProp(b, "Default") && GetOrdProp(b, "Default") != 0 &&
            box.DefaultResult == mrNone)
            box.DefaultResult = result;
        if (IsPublishedProp(b, "Cancel") && GetOrdProp(b, "Cancel") != 0 &&
            box.CancelResult == mrNone)
            box.CancelResult = result;
    }
    return box;
}

// The whole dialog is one driver call, and an answer of mrNone becomes mrCancel.
bool TMessageForm::ModalTurn(TModalDriver& Driver) {
    const TModalResult result = Driver.MessageBox(Request());
    SetModalResult(result != mrNone ? result : mrCancel);
    return true;
}

// ---- Message dialogs --------------------------------------------------------------

TModalResult ModalResultOf(TMsgDlgBtn Button) {
    // Button is used directly as the table index, so it must be one of the kinds in the table.
    return ButtonKinds[Button].result;
}

const char* ButtonNameOf(TMsgDlgBtn Button) {
    return ButtonKinds[Button].name;
}

namespace {

// The part is owned by the form. A class registered under preferredClass is used only if it
// derives from TControl; otherwise, or when none is registered, the fallback is created.
TControl* CreateDialogPart(TForm& form, const char* preferredClass, TClass fallback) {
    TClass cls = GetClass(preferredClass);
    if (!cls || !cls->InheritsFrom(TControl::StaticClass()))
        cls = fallback;
    return static_cast<TControl*>(cls->Create(&form));
}

Owned<TForm> BuildMessageDialog(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                const TMsgDlgBtn* DefaultButton) {
    auto form = New<TMessageForm>();
    form->DlgType = DlgType;
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    const char* caption = DialogCaption(DlgType);
    form->SetCaption(caption ? AnsiString(caption) : Application->Title());

    // Named "Message" so Request can find it. Its Caption is set through the property system,
    // which works for a registered TLabel and for TMessageText alike.
    TControl* text = CreateDialogPart(*form, "TLabel", TMessageText::StaticClass());
    text->SetName("Message");
    text->SetParent(form.get());
    SetStrProp(text, "Caption", Msg);
    text->SetBounds(48, 16, 300, 26);

    // Example: Buttons {Abort, Retry, Ignore} with no explicit default. Neither OK nor Yes is
    // there, so Retry is the default. None of Cancel, No or OK is there, so no button gets Cancel.
    // An explicit default outside Buttons leaves every button without Default.
    TMsgDlgBtn defaultButton = mbRetry;
    if (DefaultButton)
        defaultButton = *DefaultButton;
    else if (Buttons.Contains(mbOK))
        defaultButton = mbOK;
    else if (Buttons.Contains(mbYes))
        defaultButton = mbYes;
    TMsgDlgBtn cancelButton = mbOK;
    if (Buttons.Contains(mbCancel))
        cancelButton = mbCancel;
    else if (Buttons.Contains(mbNo))
        cancelButton = mbNo;

    int left = 16;
    for (const ButtonKind& k : ButtonKinds) {
        if (!Buttons.Contains(k.kind))
            continue;
        TControl* b = CreateDialogPart(*form, "TButton", TMessageButton::StaticClass());
        b->SetName(k.name);
        b->SetParent(form.get());
        SetStrProp(b, "Caption", k.caption);
        SetOrdProp(b, "ModalResult", k.result);
        SetOrdProp(b, "Default", k.kind == defaultButton ? 1 : 0);
        SetOrdProp(b, "Cancel", k.kind == cancelButton ? 1 : 0);
        b->SetBounds(left, 56, 75, 25);
        left += 83;
        if (k.kind == defaultButton)
            form->SetActiveControl(static_cast<TWinControl*>(b));
    }
    // Buttons are 75 wide, placed at 83-pixel steps from x 16. Example: three buttons leave left
    // at 265, giving max(273, 364) = 364. Five buttons give 431 + 8 = 439.
    form->SetClientWidth(std::max(left + 8, 364));
    form->SetClientHeight(92);
    // Ownership passes from the TMessageForm pointer to the returned Owned<TForm> without
    // destroying the form.
    return Owned<TForm>(form.release());
}

} // namespace

Owned<TForm> CreateMessageDialog(const AnsiString& Msg, TMsgDlgType DlgType,
                                 TMsgDlgButtons Buttons) {
    return BuildMessageDialog(Msg, DlgType, Buttons, nullptr);
}

Owned<TForm> CreateMessageDialog(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                 TMsgDlgBtn DefaultButton) {
    return BuildMessageDialog(Msg, DlgType, Buttons, &DefaultButton);
}

TModalResult MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        THelpContext HelpCtx) {
    Owned<TForm> dialog = CreateMessageDialog(Msg, DlgType, Buttons);
    dialog->SetHelpContext(HelpCtx);
    return dialog->ShowModal();
}

TModalResult MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        THelpContext HelpCtx, TMsgDlgBtn DefaultButton) {
    Owned<TForm> dialog = CreateMessageDialog(Msg, DlgType, Buttons, DefaultButton);
    dialog->SetHelpContext(HelpCtx);
    return dialog->ShowModal();
}

void ShowMessage(const AnsiString& Msg) {
    Owned<TForm> dialog = CreateMessageDialog(Msg, mtCustom, {mbOK});
    // The cast holds because CreateMessageDialog always builds a TMessageForm. Source is changed
    // before ShowModal, so the request carries it.
    static_cast<TMessageForm*>(dialog.get())->Source = TMessageBoxSource::ShowMessage;
    dialog->ShowModal();
}

void Beep() {
    ++Beeps();
}

int BeepCount() {
    return Beeps();
}

// ---- File dialogs -----------------------------------------------------------------

TCommonDialog::TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), files_(New<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

TStrings* TOpenDialog::Files() const {
    return files_.get();
}

// Files is cleared before asking the driver, so a cancelled dialog leaves it empty while FileName
// keeps its previous value. On confirmation DefaultExt is added to FileName and to each Files
// entry. When the driver filled no Files, FileName becomes its single entry.
bool TOpenDialog::Execute() {
    files_->Clear();
    if (!ModalDriver().ExecuteFileDialog(*this))
        return false;
    // A dot counts as an extension only after the last slash or backslash. Example with DefaultExt
    // ".txt": "dir.v1/readme" becomes "dir.v1/readme.txt", "notes.md" is unchanged, and the
    // leading dot of DefaultExt is dropped so no double dot appears.
    auto withExtension = [this](const AnsiString& name) {
        if (defaultExt_.empty() || name.empty())
            return name;
        const auto slash = name.find_last_of("/\\");
        const auto dot = name.find_last_of('.');
        if (dot != AnsiString::npos && (slash == AnsiString::npos || dot > slash))
            return name;
        return name + "." + (defaultExt_.front() == '.' ? defaultExt_.substr(1) : defaultExt_);
    };
    fileName_ = withExtension(fileName_);
    if (files_->Count() == 0)
        files_->Add(fileName_);
    else
        for (int i = 0; i < files_->Count(); ++i)
            files_->SetStrings(i, withExtension(files_->Strings(i)));
    return true;
}

TSaveDialog::TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

} // namespace kv
