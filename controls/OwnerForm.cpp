/*
 * Walks a component's owner chain, starting with its owner rather than the component itself, to
 * find the first form. Error dialogs and F2 requests go through that form. For a TKVForm the error
 * text is first converted by its KvConverter; otherwise a plain MessageDlg is shown.
 * FocusAndSendF2 sends only when the focus actually lands on the control.
 */
#include "controls/OwnerForm.h"
#include "controls/KVForm.h"

using namespace kv;

namespace vorx {

TCustomForm* OwnerFormOf(const TComponent* Component) {
    for (TComponent* o = Component ? Component->Owner() : nullptr; o; o = o->Owner())
        if (auto* form = dynamic_cast<TCustomForm*>(o))
            return form;
    return nullptr;
}

void ShowControlError(const TComponent* Component, const AnsiString& Text) {
    if (auto* form = dynamic_cast<TKVForm*>(OwnerFormOf(Component)))
        form->MessageDlg(VarToStr(form->KvConverter->ToUI(Text)), mtError, {mbOK});
    else
        MessageDlg(Text, mtError, {mbOK}, 0);
}

void SendF2Window(TControl* Control) {
    if (TCustomForm* form = OwnerFormOf(Control))
        form->Perform(WM_F2WINDOW, 0, reinterpret_cast<LPARAM>(Control));
}

bool FocusAndSendF2(TWinControl* Control) {
    if (!Control->CanFocus())
        return false;
    Control->SetFocus();
    // SetFocus can leave the focus elsewhere; in that case nothing is sent and false is returned.
    if (!Control->Focused())
        return false;
    SendF2Window(Control);
    return true;
}

} // namespace vorx
