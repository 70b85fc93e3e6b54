#pragma once
// The modal driver of the Qt widgetset: message boxes, file dialogs and popup
// menus as Qt dialogs with their own modal loops; a modal form's loop waits
// for the window system's events, which the widgetset feeds into the model.
#include "platform/vcl/ModalDriver.h"

#include <QStringList>

class QWidget;
class QMessageBox;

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
// A filter of a file dialog ("Text (*.txt)|*.txt|All|*.*") as Qt's name filters.
QStringList NameFilters(const AnsiString& Filter);

} // namespace kv::qt
