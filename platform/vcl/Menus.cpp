/*
 * Keeps menus as trees of items. Each item holds its child items in a list and a back pointer to
 * its parent, and each menu owns a root item whose menu_ link lets any item in the tree find its
 * menu. Adding, removing and destroying keep the list and the parent pointer in step, so an item
 * sits in at most one list and leaves it when it is destroyed. Key handling searches the tree for
 * a shortcut and clicks the found item's chain from the top. A popup asks the modal driver for a
 * choice and clicks it. Items draw and measure themselves through their events or a default look.
 */
#include "platform/vcl/Menus.h"

#include "platform/rtl/NumConv.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ModalDriver.h"

#include <algorithm>

namespace kv {

namespace {

// The default look of an owner-drawn item.
constexpr int ItemMargin = 8;   // before the caption and after the shortcut
constexpr int ItemPadding = 2;  // above and below the caption
constexpr int ShortCutGap = 16; // between the caption and the shortcut
// The default height is never smaller than this, even for a font whose text plus padding comes out
// shorter.
constexpr int MinItemHeight = 18;
constexpr int SeparatorHeight = 8;

} // namespace

// Registers the published properties for the description reader; the events have no setter, so
// they are assigned directly.
KV_IMPLEMENT_CLASS(TMenuItem, [](auto& c) {
    c.Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
    c.Property("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut);
    c.Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
    c.Property("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem);
    c.Property("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex);
    c.Property("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck);
    c.Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
    c.Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
    c.Property("Default", &TMenuItem::Default, &TMenuItem::SetDefault);
    c.Property("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
    c.Property("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex);
    c.Property("OnClick", &TMenuItem::OnClick);
    c.Property("OnDrawItem", &TMenuItem::OnDrawItem);
    c.Property("OnMeasureItem", &TMenuItem::OnMeasureItem);
});

KV_IMPLEMENT_CLASS(TMenu, [](auto& c) {
    c.Property("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw);
});

KV_IMPLEMENT_CLASS(TMainMenu);

KV_IMPLEMENT_CLASS(TPopupMenu, [](auto& c) {
    c.Property("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup);
    c.Property("Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment);
    c.Property("OnPopup", &TPopupMenu::OnPopup);
});

// ---- TMenuItem --------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Repeats the BeforeDestruction steps; after them items_ is empty and parent_ is null, so both
// calls do nothing.
TMenuItem::~TMenuItem() {
    Clear();
    DetachFromParent();
}

// Destroys the child items and leaves the parent's list before the base class step runs.
void TMenuItem::BeforeDestruction() {
    Clear();
    DetachFromParent();
    TComponent::BeforeDestruction();
}

void TMenuItem::DetachFromParent() {
    if (parent_)
        parent_->Remove(this);
}

TMenuItem* TMenuItem::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    return items_[static_cast<std::size_t>(Index)];
}

void TMenuItem::Add(TMenuItem* Item) {
    Insert(Count(), Item);
}

// Index may equal Count(), which appends. An item that already has a parent, even this same one,
// is refused, so no item can sit in two lists.
void TMenuItem::Insert(int Index, TMenuItem* Item) {
    if (!Item)
        return;
    if (Item->parent_)
        throw EInvalidOperation("Menu inserted twice");
    if (Index < 0 || Index > Count())
        throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    items_.insert(items_.begin() + Index, Item);
    Item->parent_ = this;
}

// Items() throws on a bad index before anything changes. Remove runs before destruction so the
// child's own DetachFromParent finds parent_ already null.
void TMenuItem::Delete(int Index) {
    TMenuItem* item = Items(Index);
    Remove(item);
    DestroyObject(item);
}

// An item that is not in this list is ignored and keeps its parent_.
void TMenuItem::Remove(TMenuItem* Item) {
    const auto it = std::find(items_.begin(), items_.end(), Item);
    if (it == items_.end())
        return;
    items_.erase(it);
    Item->parent_ = nullptr;
}

// Deleting from the end erases the last element each time, so no elements shift and Count() - 1
// stays a valid index as the list shrinks.
void TMenuItem::Clear() {
    while (!items_.empty())
        Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
    const auto it = std::find(items_.begin(), items_.end(), Item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Gives -1 for the root item and for an item that has been taken out of its list.
int TMenuItem::MenuIndex() const {
    return parent_ ? parent_->IndexOf(this) : -1;
}

// Only the root item has menu_ set, so a subtree that is not attached to a menu's root gives null.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* item = this;
    while (item->parent_)
        item = item->parent_;
    return item->menu_;
}

// Looks only at the direct children. Both sides lose their '&' marks first, so "File" finds
// "&File".
TMenuItem* TMenuItem::Find(std::string_view ACaption) const {
    const AnsiString wanted = StripHotkey(ACaption);
    for (TMenuItem* item : items_)
        if (SameName(StripHotkey(item->caption_), wanted))
            return item;
    return nullptr;
}

// Values that are neither a menu nor an item are ignored; Add throws when this item already has a
// parent.
void TMenuItem::SetParentComponent(TComponent* Value) {
    if (auto* menu = dynamic_cast<TMenu*>(Value))
        menu->Items()->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(Value))
        item->Add(this);
}

// An unchanged value returns early, so siblings are left alone. Only checking a radio item clears
// its group; unchecking can leave the group with nothing checked.
void TMenuItem::SetChecked(bool Value) {
    if (checked_ == Value)
        return;
    checked_ = Value;
    if (Value && radioItem_)
        UncheckSiblings();
}

// Writes checked_ directly rather than calling SetChecked, so no sibling starts its own pass.
// Non-radio siblings and radio items of other groups keep their state.
void TMenuItem::UncheckSiblings() {
    if (!parent_)
        return;
    for (TMenuItem* sibling : parent_->items_)
        if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_)
            sibling->checked_ = false;
}

// Only this item's own Enabled is tested here; callers test the parents. The toggle runs before
// OnClick, so the handler sees the new Checked. An AutoCheck radio item that is already checked
// becomes unchecked.
void TMenuItem::Click() {
    if (!enabled_)
        return;
    if (autoCheck_)
        SetChecked(!checked_);
    CallEvent(OnClick, this);
}

// A handler replaces the default look entirely; without one and without a canvas nothing is drawn.
void TMenuItem::DrawItem(TCanvas* ACanvas, TRect ARect, bool Selected) {
    if (OnDrawItem) {
        OnDrawItem(this, ACanvas, ARect, Selected);
        return;
    }
    if (ACanvas)
        DrawDefault(*ACanvas, ARect, Selected);
}

// A separator sets only Height, and Width keeps the caller's value. ACanvas is not used: the text
// is measured on a fresh canvas in the screen's menu font. For example, a caption 30 wide with a
// shortcut text 40 wide gives 8+30+8+16+40 = 102. A text height of 13 gives max(17, 18) = 18.
void TMenuItem::MeasureItem(TCanvas* ACanvas, int& Width, int& Height) {
    if (OnMeasureItem) {
        OnMeasureItem(this, ACanvas, Width, Height);
        return;
    }
    if (IsLine()) {
        Height = SeparatorHeight;
        return;
    }
    Owned<TCanvas> measuring = New<TCanvas>();
    measuring->SetFont(Screen->MenuFont());
    const AnsiString caption = StripHotkey(caption_);
    Width = ItemMargin + measuring->TextWidth(caption) + ItemMargin;
    if (shortCut_ != 0)
        Width += ShortCutGap + measuring->TextWidth(ShortCutToText(shortCut_));
    Height = std::max(measuring->TextHeight(caption) + 2 * ItemPadding, MinItemHeight);
}

// The background is filled before the text or line is drawn. A disabled item is grey whether or
// not it is selected.
void TMenuItem::DrawDefault(TCanvas& Canvas, const TRect& R, bool Selected) const {
    Canvas.SetFont(Screen->MenuFont());
    Canvas.Brush()->SetStyle(bsSolid);
    Canvas.Brush()->SetColor(Selected ? clHighlight : clMenu);
    Canvas.Font()->SetColor(!enabled_ ? clGrayText : Selected ? clHighlightText : clMenuText);
    Canvas.FillRect(R);
    if (IsLine()) {
        // The middle of the rectangle; for Top 10 and Bottom 18 this is 14. The line is inset by
        // ItemPadding at both ends.
        const int y = (R.Top + R.Bottom) / 2;
        Canvas.Pen()->SetColor(clBtnShadow);
        Canvas.MoveTo(R.Left + ItemPadding, y);
        Canvas.LineTo(R.Right - ItemPadding, y);
        return;
    }
    // The caption and the shortcut share this rectangle inside the margins: the caption is
    // left-aligned and the shortcut right-aligned, and only the shortcut is drawn with
    // DT_NOPREFIX.
    TRect text = Rect(R.Left + ItemMargin, R.Top, R.Right - ItemMargin, R.Bottom);
    Canvas.DrawText(caption_, text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (shortCut_ != 0) {
        TRect keys = text;
        Canvas.DrawText(ShortCutToText(shortCut_), keys,
                        DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    }
}

// Each item is tested before its own children, so a match higher in a branch wins. Hidden and
// disabled items are matched too.
TMenuItem* TMenuItem::FindShortCut(TShortCut ShortCut) const {
    for (TMenuItem* item : items_) {
        if (item->shortCut_ == ShortCut)
            return item;
        if (TMenuItem* found = item->FindShortCut(ShortCut))
            return found;
    }
    return nullptr;
}

// Includes the root item, which is enabled unless someone changes it.
bool TMenuItem::EnabledUpward() const {
    for (const TMenuItem* item = this; item; item = item->parent_)
        if (!item->enabled_)
            return false;
    return true;
}

// ---- TMenu ------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
    // The root item is owned by the menu; setting menu_ lets GetParentMenu climb from any item to
    // this menu.
    items_ = NewComponent<TMenuItem>(*this);
    items_->menu_ = this;
}

TMenu::~TMenu() = default;

// Clearing the pointer makes FindItem return null once the root item is gone.
void TMenu::BeforeDestruction() {
    TComponent::BeforeDestruction(); // destroys the root item and what it holds
    items_ = nullptr;
}

// Shortcut 0 is refused because every item without a shortcut holds 0 and would match the first
// such item.
TMenuItem* TMenu::FindItem(TShortCut ShortCut) const {
    return ShortCut == 0 || !items_ ? nullptr : items_->FindShortCut(ShortCut);
}

bool TMenu::IsShortCut(Word Key, TShiftState Shift) {
    TMenuItem* item = FindItem(kv::ShortCut(Key, Shift));
    if (!item)
        return false;
    // A hidden item leaves the key to others. The items above it are clicked
    // first, from the top, as when their menus open (their handlers may
    // enable what is below them); a disabled one takes the key and runs nothing.
    std::vector<TMenuItem*> chain;
    // Stops below the root item, whose visibility and enabled state are not consulted. Inserting
    // at the front leaves the topmost item first, for example [File, Save].
    for (TMenuItem* i = item; i && i != items_; i = i->Parent()) {
        if (!i->Visible())
            return false;
        chain.insert(chain.begin(), i);
    }
    // Visibility has already been checked for the whole chain, but Enabled is tested just before
    // each click, so a parent's OnClick can still enable the item below it.
    for (TMenuItem* i : chain) {
        if (!i->Enabled())
            return true;
        i->Click();
    }
    return true;
}

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

// ---- TPopupMenu -------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

// The point is stored before OnPopup so the handler can read PopupPoint and adjust the items
// before they are shown. A null choice means nothing is clicked.
void TPopupMenu::Popup(int X, int Y) {
    popupPoint_ = {X, Y};
    CallEvent(OnPopup, this);
    if (TMenuItem* chosen = ModalDriver().TrackPopupMenu(*this, X, Y))
        if (chosen->EnabledUpward())
            chosen->Click();
}

// Unregisters from the old component before registering with the new one. Setting the same value
// again returns early.
void TPopupMenu::SetPopupComponent(TComponent* Value) {
    if (popupComponent_ == Value)
        return;
    if (popupComponent_)
        popupComponent_->RemoveFreeNotification(this);
    popupComponent_ = Value;
    if (Value)
        Value->FreeNotification(this);
}

// Clears the pointer when the popup component is destroyed, so PopupComponent never returns a
// destroyed object.
void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TMenu::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == popupComponent_)
        popupComponent_ = nullptr;
}

// A single '&' is dropped, including a trailing one, and "&&" becomes one '&'. For example,
// "&&Save &As" gives "&Save As".
AnsiString StripHotkey(std::string_view Text) {
    AnsiString result;
    result.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '&') {
            if (i + 1 < Text.size() && Text[i + 1] == '&')
                result += Text[++i];
            continue;
        }
        result += Text[i];
    }
    return result;
}

} // namespace kv
