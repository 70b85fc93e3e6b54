/*
 * Builds Qt menus and menu bars from the model's menu item tree and routes choices back to it.
 * Each action keeps a raw pointer to its item. Every use of that pointer (running Click, refilling
 * a submenu, ItemOf) first checks with Below that the item is still under the current root, since
 * the tree may change while a menu exists. Submenus are filled at build time and cleared and
 * refilled each time they are about to show.
 */
#include "platform/qt/QtMenus.h"
#include "platform/vcl/DisplayCodePage.h"

#include "platform/qt/QtPeer.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kv::qt {

namespace {

// Searches the whole subtree depth first; a root does not count as below itself, and a null
// pointer on either side gives false.
bool Below(const TMenuItem* root, const TMenuItem* item) {
    if (!root || !item)
        return false;
    for (int i = 0; i < root->Count(); ++i)
        if (root->Items(i) == item || Below(root->Items(i), item))
            return true;
    return false;
}

// Runs the item's command if it is still in the menu when chosen.
void RunItem(const TMenuRoot& root, TMenuItem* item) {
    if (Below(root(), item))
        peer::AsMessage([item] { item->Click(); });
}

void SetUpAction(QAction& action, TMenuItem& item, const TMenuRoot& root, bool run) {
    action.setEnabled(item.Enabled());
    // Only checked, radio or auto-check items become checkable, so a plain unchecked item shows no
    // check mark.
    if (item.Checked() || item.RadioItem() || item.AutoCheck()) {
        action.setCheckable(true);
        action.setChecked(item.Checked());
    }
    action.setData(QVariant::fromValue(static_cast<void*>(&item)));
    if (run)
        QObject::connect(&action, &QAction::triggered, [root, p = &item] { RunItem(root, p); });
}

// A submenu filled afresh each time it opens, after its item's Click (whose
// handler may set up the items below it).
void AddSubmenu(QMenu& sub, TMenuItem& item, const TMenuRoot& root, bool run) {
    sub.setEnabled(item.Enabled());
    sub.menuAction()->setEnabled(item.Enabled());
    QObject::connect(&sub, &QMenu::aboutToShow, [&sub, root, p = &item, run] {
        if (run && Below(root(), p))
            peer::AsMessage([p] { p->Click(); });
        // Cleared even when the item has left the tree, so such a submenu opens empty rather than
        // with stale actions.
        sub.clear();
        if (Below(root(), p))
            FillMenu(sub, *p, root, run);
    });
}

} // namespace

QString MenuText(const TMenuItem& Item) {
    QString text = ToQt(Item.Caption(), MenuCodePage());
    // Qt menus show the text after a tab in the shortcut column.
    if (Item.ShortCut() != 0)
        text += QLatin1Char('\t') + ToQt(ShortCutToText(Item.ShortCut()));
    return text;
}

void FillMenu(QMenu& Menu, TMenuItem& Item, const TMenuRoot& Root, bool Run) {
    for (int i = 0; i < Item.Count(); ++i) {
        TMenuItem& child = *Item.Items(i);
        if (!child.Visible())
            continue;
        if (child.IsLine()) {
            Menu.addSeparator();
        } else if (child.Count() > 0) {
            QMenu* sub = Menu.addMenu(ToQt(child.Caption(), MenuCodePage()));
            AddSubmenu(*sub, child, Root, Run);
            // Filled now as well, so that it can be looked at before it opens.
            FillMenu(*sub, child, Root, Run);
        } else {
            QAction* action = Menu.addAction(MenuText(child));
            SetUpAction(*action, child, Root, Run);
        }
    }
}

void FillMenuBar(QMenuBar& Bar, const TMenuRoot& Root) {
    Bar.clear();
    TMenuItem* root = Root();
    if (!root)
        return;
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem& item = *root->Items(i);
        // A menu bar has no separators, so top-level lines are dropped.
        if (!item.Visible() || item.IsLine())
            continue;
        if (item.Count() > 0) {
            QMenu* sub = Bar.addMenu(ToQt(item.Caption(), MenuCodePage()));
            AddSubmenu(*sub, item, Root, true);
            FillMenu(*sub, item, Root, true);
        } else {
            QAction* action = Bar.addAction(MenuText(item));
            SetUpAction(*action, item, Root, true);
        }
    }
}

QString MenuBarSignature(const TMenuItem* Root) {
    // Empty for no menu; any real menu's signature starts with "menu", so the two never match.
    if (!Root)
        return {};
    QString signature = QStringLiteral("menu");
    for (int i = 0; i < Root->Count(); ++i) {
        const TMenuItem& item = *Root->Items(i);
        // Each top-level item adds its caption, v or -, e or -, and its child count:
        // "menu|&Fileve3|&Help-e1". Checked states and changes deeper in the tree leave it
        // unchanged.
        signature += QLatin1Char('|') + ToQt(item.Caption(), MenuCodePage()) +
                     QLatin1Char(item.Visible() ? 'v' : '-') +
                     QLatin1Char(item.Enabled() ? 'e' : '-') + QString::number(item.Count());
    }
    return signature;
}

TMenuItem* ItemOf(const QAction* Action, const TMenuItem* Root) {
    if (!Action)
        return nullptr;
    // The stored pointer is only compared inside Below, never dereferenced, until it is found
    // under Root.
    auto* item = static_cast<TMenuItem*>(Action->data().value<void*>());
    return Below(Root, item) ? item : nullptr;
}

} // namespace kv::qt
