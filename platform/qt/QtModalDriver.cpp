/*
 * Implements the modal driver with Qt dialogs. Message boxes, file dialogs and popup menus each
 * run their own exec loop, parented to the active form's window. ModalTurn runs one waiting step
 * of a modal form's loop. Request fields become Qt settings before exec, and the outcome is mapped
 * back: the clicked button to its modal result, the selected files and filter to the dialog, and
 * the chosen action to its menu item.
 */
#include "platform/qt/QtModalDriver.h"
#include "platform/vcl/DisplayCodePage.h"

#include "platform/qt/QtBridge.h"
#include "platform/qt/QtMenus.h"
#include "platform/vcl/Dialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace kv::qt {

namespace {

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// Roles decide where Qt places each button in the box; results not listed here get ActionRole.
QMessageBox::ButtonRole RoleOf(TModalResult result) {
    switch (result) {
    case mrOk:
    case mrYes:
    case mrYesToAll:
    case mrAll:
        return QMessageBox::AcceptRole;
    case mrCancel:
    case mrAbort:
        return QMessageBox::RejectRole;
    case mrNo:
    case mrNoToAll:
        return QMessageBox::NoRole;
    default:
        return QMessageBox::ActionRole;
    }
}

} // namespace

QWidget* DialogParent() {
    if (IQtPeer* p = QtPeerOf(Screen->ActiveCustomForm()))
        if (QWidget* w = p->Widget(); w && w->isVisible())
            return w->window();
    return nullptr;
}

AnsiString MessageBoxTitle(const TMessageBoxRequest& Box) {
    if (!Box.Caption.empty())
        return Box.Caption;
    if (!Application->Title().empty())
        return Application->Title();
    // The main form is tried before the active form; a form with an empty caption passes to the
    // next one.
    for (const TCustomForm* form :
         {static_cast<TCustomForm*>(Application->MainForm()), Screen->ActiveCustomForm()})
        if (form && !form->Caption().empty())
            return form->Caption();
    return {};
}

Qt::WindowFlags MessageBoxFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

QStringList NameFilters(const AnsiString& Filter) {
    QStringList filters;
    const QStringList parts = ToQt(Filter).split(QLatin1Char('|'));
    // Parts come in description and pattern pairs, and a trailing odd part is ignored. ';' becomes
    // a space because Qt separates patterns with spaces: "Text|*.txt;*.log|All (*.*)|*.*" gives
    // "Text (*.txt *.log)" and "All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The description usually names the patterns already: "Text (*.txt)".
        filters << (parts[i].contains(QLatin1Char('('))
                        ? parts[i]
                        : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

TModalResult TQtModalDriver::MessageBox(const TMessageBoxRequest& Box) {
    QMessageBox box(DialogParent());
    box.setWindowFlags(MessageBoxFlags());
    box.setWindowTitle(ToQt(MessageBoxTitle(Box), TitleCodePage()));
    // Plain text, so markup-like characters in the message show literally.
    box.setTextFormat(Qt::PlainText);
    // The box's text and buttons are drawn in its font, its title is a window's.
    const int codePage = FontCodePage(Box.Font);
    box.setText(ToQt(Box.Text, codePage));
    box.setIcon(IconOf(Box.DlgType));
    if (Box.Font)
        box.setFont(ToQFont(Box.Font->Data()));
    std::vector<std::pair<QAbstractButton*, TModalResult>> buttons;
    for (const TMessageBoxButton& b : Box.Buttons) {
        QPushButton* button = box.addButton(ToQt(b.Caption, codePage), RoleOf(b.ModalResult));
        button->setObjectName(ToQt(b.Name));
        buttons.emplace_back(button, b.ModalResult);
        // If several buttons share the default or cancel result, the last of them wins, since each
        // match overrides the previous one.
        if (b.ModalResult == Box.DefaultResult)
            box.setDefaultButton(button);
        if (b.ModalResult == Box.CancelResult)
            box.setEscapeButton(button);
    }
    box.exec();
    for (const auto& [button, result] : buttons)
        if (box.clickedButton() == button)
            return result;
    // When the clicked button is none of the listed ones, the box counts as cancelled:
    // CancelResult, or mrCancel when that is mrNone.
    return Box.CancelResult != mrNone ? Box.CancelResult : mrCancel;
}

bool TQtModalDriver::ModalTurn(TCustomForm& Form) {
    IQtPeer* peer = QtPeerOf(&Form);
    QWidget* window = peer ? peer->Widget() : nullptr;
    if (!window || !window->isVisible() || QCoreApplication::closingDown())
        return false; // nobody could act on the form
    // The widgetset's pump wakes the loop regularly, so the model's timers and
    // queue go on while nothing happens on screen.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Without this, objects scheduled for deferred deletion during a long modal loop would stay
    // alive until the loop ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

bool TQtModalDriver::ExecuteFileDialog(TOpenDialog& Dialog) {
    // Kind is compared as text; anything other than "Save" gives an open dialog.
    const bool save = AnsiString(Dialog.Kind()) == "Save";
    QFileDialog dialog(DialogParent());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    const TOpenOptions options = Dialog.Options();
    // Save allows any name. Multi-select implies existing files even without ofFileMustExist.
    // Otherwise ofFileMustExist chooses between one existing file and any name.
    if (save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (options.Contains(ofAllowMultiSelect))
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode(options.Contains(ofFileMustExist) ? QFileDialog::ExistingFile
                                                             : QFileDialog::AnyFile);
    if (save && !options.Contains(ofOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!Dialog.Title().empty())
        dialog.setWindowTitle(ToQt(Dialog.Title(), TitleCodePage()));
    const QStringList filters = NameFilters(Dialog.Filter());
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1; an index outside the list leaves Qt's default choice.
        const int index = Dialog.FilterIndex() - 1;
        if (index >= 0 && index < filters.size())
            dialog.selectNameFilter(filters[index]);
    }
    if (!Dialog.InitialDir().empty())
        dialog.setDirectory(ToQt(Dialog.InitialDir()));
    if (!Dialog.FileName().empty())
        dialog.selectFile(ToQt(Dialog.FileName()));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    Dialog.SetFileName(FromQt(files.front()));
    // FileName always gets the first file. Files gets entries only when more than one file is
    // chosen, and then it gets all of them, the first included.
    if (files.size() > 1)
        for (const QString& f : files)
            Dialog.Files()->Add(FromQt(f));
    // indexOf gives -1 when no filters were set, and FilterIndex is then left as it was.
    const int filter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (filter >= 0)
        Dialog.SetFilterIndex(filter + 1);
    return true;
}

TMenuItem* TQtModalDriver::TrackPopupMenu(TPopupMenu& Menu, int X, int Y) {
    QMenu menu(DialogParent());
    TPopupMenu* popup = &Menu;
    // Built without run, so choosing an item does not call Click here; the root getter re-reads
    // the popup's items whenever a submenu refills.
    FillMenu(
        menu, *Menu.Items(), [popup] { return popup->Items(); }, false);
    // An empty menu is not shown, and the result is null, the same as for a dismissed menu.
    if (menu.isEmpty())
        return nullptr;
    QAction* chosen = menu.exec(QPoint(X, Y));
    return ItemOf(chosen, Menu.Items());
}

} // namespace kv::qt
