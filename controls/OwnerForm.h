#pragma once
// The owner form of a control: the first form up its owner chain. The controls
// of the system show their own messages through it, so they are converted like
// the form's other texts.
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace vorx {

// The first form among Component's owners (not Component itself); null when none.
kv::TCustomForm* OwnerFormOf(const kv::TComponent* Component);

// Shows Text (a program text) as an error dialog with an OK button on behalf of
// Component: through its form's converter for the screen when it has one.
void ShowControlError(const kv::TComponent* Component, const kv::AnsiString& Text);

// Sends WM_F2WINDOW (wParam 0, lParam = Control) to Control's owner form and
// returns once the form has handled it; nothing without an owner form.
void SendF2Window(kv::TControl* Control);

// Focuses Control when it can take the focus, then asks its owner form for the
// F2 action when it has the focus. True when the message was sent.
bool FocusAndSendF2(kv::TWinControl* Control);

} // namespace vorx
