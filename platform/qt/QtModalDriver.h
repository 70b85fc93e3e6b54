#pragma once
// The modal driver of the Qt widgetset: message boxes, file dialogs and popup
// menus as Qt dialogs with their own modal loops; a modal form's loop waits
// for the window system's events, which the widgetset feeds into the model.
#include "platform/vcl/ModalDriver.h"

#include <QStringList>
#include <QWidget>

namespace kv::qt {

class TQtModalDriver : public TModalDriver {
public:
    TModalResult MessageBox(const TMessageBoxRequest& Box) override;
    bool ModalTurn(TCustomForm& Form) override;
    bool ExecuteFileDialog(TOpenDialog& Dialog) override;
    TMenuItem* TrackPopupMenu(TPopupMenu& Menu, int X, int Y) override;
};

// The window dialogs of the moment belong to (the active form's), or null.
QWidget* DialogParent();
// The title of a message box: its caption, else the application's title, else
// the caption of the application's main form or of the active form. Never the
// executable's name, which Qt would show for a box without one.
AnsiString MessageBoxTitle(const TMessageBoxRequest& Box);
// A message box's frame: title and close button, no minimise or maximise buttons.
Qt::WindowFlags MessageBoxFlags();
// A filter of a file dialog ("Text (*.txt)|*.txt|All|*.*") as Qt's name filters.
QStringList NameFilters(const AnsiString& Filter);

} // namespace kv::qt
