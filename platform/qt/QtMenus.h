#pragma once
// Menus of the model as Qt menus: a form's main menu as its menu bar, popup
// menus at the pointer. They are built from the items each time they open, so
// captions, enabled and checked states are always the model's.
#include "platform/vcl/Menus.h"

#include <QString>

#include <functional>

class QMenu;
class QMenuBar;
class QAction;

namespace kv::qt {

// The root item a menu's choice is checked against when it is made (null
// when the menu is gone).
using TMenuRoot = std::function<TMenuItem*()>;

// The caption of an item with its shortcut's text ("&Save\tCtrl+S").
QString MenuText(const TMenuItem& Item);
// Fills `Menu` with the visible items below `Item`. With `Run`, choosing an
// item runs its Click; otherwise the chosen action names its item (ItemOf).
void FillMenu(QMenu& Menu, TMenuItem& Item, const TMenuRoot& Root, bool Run);
// The top level of a main menu as the bar's entries.
void FillMenuBar(QMenuBar& Bar, const TMenuRoot& Root);
// What the bar shows of the top level (captions and states), to see changes.
QString MenuBarSignature(const TMenuItem* Root);
// The item of an action made by FillMenu, when it is still below `Root`.
TMenuItem* ItemOf(const QAction* Action, const TMenuItem* Root);

} // namespace kv::qt
