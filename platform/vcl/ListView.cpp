// List views: columns, items and the list view itself (ComCtrls.h).
#include "platform/classes/Updating.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/ScopedValue.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

#include <algorithm>

namespace kv {

// Registers the column's published properties by name, each with its getter and setter, so they
// can be read and written by name.
KV_IMPLEMENT_CLASS(TListColumn, [](auto& c) {
    c.Property("Alignment", &TListColumn::Alignment, &TListColumn::SetAlignment);
    c.Property("AutoSize", &TListColumn::AutoSize, &TListColumn::SetAutoSize);
    c.Property("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
    c.Property("ImageIndex", &TListColumn::ImageIndex, &TListColumn::SetImageIndex);
    c.Property("MaxWidth", &TListColumn::MaxWidth, &TListColumn::SetMaxWidth);
    c.Property("MinWidth", &TListColumn::MinWidth, &TListColumn::SetMinWidth);
    c.Property("Tag", &TListColumn::Tag, &TListColumn::SetTag);
    c.Property("Width", &TListColumn::Width, &TListColumn::SetWidth);
});
// Registered with no named properties.
KV_IMPLEMENT_CLASS(TListColumns);
KV_IMPLEMENT_CLASS(TListItem);
KV_IMPLEMENT_CLASS(TListItems);
KV_IMPLEMENT_CLASS(TCustomListView);
// Properties with a getter and a setter are registered as pairs; the events are registered by
// their member alone.
KV_IMPLEMENT_CLASS(TListView, [](auto& c) {
    c.Property("Checkboxes", &TListView::Checkboxes, &TListView::SetCheckboxes);
    c.Property("ColumnClick", &TListView::ColumnClick, &TListView::SetColumnClick);
    c.Property("Columns", &TListView::Columns, &TListView::SetColumns);
    c.Property("GridLines", &TListView::GridLines, &TListView::SetGridLines);
    c.Property("HideSelection", &TListView::HideSelection, &TListView::SetHideSelection);
    c.Property("Items", &TListView::Items, &TListView::SetItems);
    c.Property("LargeImages", &TListView::LargeImages, &TListView::SetLargeImages);
    c.Property("MultiSelect", &TListView::MultiSelect, &TListView::SetMultiSelect);
    c.Property("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly);
    c.Property("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect);
    c.Property("ShowColumnHeaders", &TListView::ShowColumnHeaders,
               &TListView::SetShowColumnHeaders);
    c.Property("SmallImages", &TListView::SmallImages, &TListView::SetSmallImages);
    c.Property("SortType", &TListView::SortType, &TListView::SetSortType);
    c.Property("StateImages", &TListView::StateImages, &TListView::SetStateImages);
    c.Property("ViewStyle", &TListView::ViewStyle, &TListView::SetViewStyle);
    c.Property("OnChange", &TListView::OnChange);
    c.Property("OnChanging", &TListView::OnChanging);
    c.Property("OnColumnClick", &TListView::OnColumnClick);
    c.Property("OnCompare", &TListView::OnCompare);
    c.Property("OnCustomDrawItem", &TListView::OnCustomDrawItem);
    c.Property("OnDeletion", &TListView::OnDeletion);
    c.Property("OnEdited", &TListView::OnEdited);
    c.Property("OnEditing", &TListView::OnEditing);
    c.Property("OnInsert", &TListView::OnInsert);
    c.Property("OnSelectItem", &TListView::OnSelectItem);
});

namespace {

// Never returns; the message carries the offending index, so a failed Item, Insert or SetItemIndex
// call reports which index was out of range.
[[noreturn]] void ListIndexError(int index) {
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

// Room for the check box in front of an item (Checkboxes).
constexpr int CheckBoxWidth = 16;
// Padding around a column's texts when it sizes itself to them.
constexpr int ColumnPadding = 12;

} // namespace

// ==== TListColumn ======================================================================

TListColumn::TListColumn(TCollection* Collection) : TCollectionItem(Collection) {
    // The list's Update skips the whole collection while any item is not yet a complete
    // TListColumn, so this call is what finally lets the view hear of the new column.
    Changed(); // complete now: the list may read it
}

// Null when the column sits in a collection other than TListColumns or in none; Width and SetWidth
// then fall back to the stored width alone.
TCustomListView* TListColumn::ListView() const {
    const auto* columns = dynamic_cast<const TListColumns*>(Collection());
    return columns ? columns->Owner() : nullptr;
}

// The constructor and every setter below report through this call, which reaches
// TListColumns::Update and from there the view's ColumnsChanged.
void TListColumn::Changed() {
    TCollectionItem::Changed(false);
}

// Inside a list view the result comes from the view, which applies AutoSize, MinWidth and
// MaxWidth; a column outside one reports its stored width, with negatives shown as 0.
int TListColumn::Width() const {
    if (const TCustomListView* lv = ListView())
        return lv->ColumnWidth(this);
    return std::max(0, width_);
}

void TListColumn::SetWidth(int Value) {
    TCustomListView* lv = ListView();
    // The two special values are only resolved when a view is present; without one they are stored
    // unchanged.
    if ((Value == ColumnTextWidth || Value == ColumnHeaderWidth) && lv) {
        const int index = Index();
        // ColumnHeaderWidth starts from the caption plus padding, ColumnTextWidth from 0. Example:
        // caption 40 pixels wide, item texts 30 and 60 wide gives max(52, 42, 72) = 72.
        int w = Value == ColumnHeaderWidth ? lv->TextWidthOf(caption_) + ColumnPadding : 0;
        for (int i = 0; i < lv->Items()->Count(); ++i) {
            const TListItem* item = lv->Items()->Item(i);
            // Column 0 shows the caption and column n shows sub-item n-1; an item with too few
            // sub-items counts as an empty text, which still adds the 12 pixels of padding.
            const AnsiString text = index == 0 ? item->Caption()
                                    : index - 1 < item->SubItems()->Count()
                                        ? item->SubItems()->Strings(index - 1)
                                        : AnsiString();
            w = std::max(w, lv->TextWidthOf(text) + ColumnPadding);
        }
        Value = w;
    }
    // Compared after the special value is resolved, so asking for text width twice with unchanged
    // texts raises no second change.
    if (width_ == Value)
        return;
    width_ = Value;
    Changed();
}

void TListColumn::SetCaption(const AnsiString& Value) {
    // Every setter of this kind returns before Changed when the value is unchanged, so the view is
    // not refreshed for nothing.
    if (caption_ == Value)
        return;
    caption_ = Value;
    Changed();
}

void TListColumn::SetAlignment(TAlignment Value) {
    if (alignment_ == Value)
        return;
    alignment_ = Value;
    Changed();
}

void TListColumn::SetAutoSize(bool Value) {
    if (autoSize_ == Value)
        return;
    autoSize_ = Value;
    Changed();
}

void TListColumn::SetMinWidth(int Value) {
    // Negative values are stored as 0; there is no equality check, so Changed fires on every call.
    minWidth_ = std::max(0, Value);
    Changed();
}

void TListColumn::SetMaxWidth(int Value) {
    // A stored 0 means no upper limit in ColumnWidth.
    maxWidth_ = std::max(0, Value);
    Changed();
}

void TListColumn::SetImageIndex(int Value) {
    if (imageIndex_ == Value)
        return;
    imageIndex_ = Value;
    Changed();
}

// Copies the fields directly, without the setters' clamping or equality checks, and reports one
// change at the end; a source that is not a column goes to the base class.
void TListColumn::Assign(TPersistent* Source) {
    auto* column = dynamic_cast<TListColumn*>(Source);
    if (!column) {
        TCollectionItem::Assign(Source);
        return;
    }
    caption_ = column->caption_;
    width_ = column->width_;
    alignment_ = column->alignment_;
    autoSize_ = column->autoSize_;
    minWidth_ = column->minWidth_;
    maxWidth_ = column->maxWidth_;
    imageIndex_ = column->imageIndex_;
    tag_ = column->tag_;
    Changed();
}

AnsiString TListColumn::DisplayName() const {
    // An empty caption falls back to the base class's name.
    return caption_.empty() ? TCollectionItem::DisplayName() : caption_;
}

TListColumns::TListColumns(TCustomListView* Owner)
    : TCollection(TListColumn::StaticClass()), owner_(Owner) {}

TPersistent* TListColumns::GetOwner() const {
    return owner_;
}

// Whichever column changed, the whole view is told: ColumnsChanged passes the news to the peer and
// repaints.
void TListColumns::Update(TCollectionItem*) {
    for (int i = 0; i < Count(); ++i)
        if (!dynamic_cast<TListColumn*>(TCollection::Items(i)))
            return; // a column still being built; it tells once it is complete
    if (owner_)
        owner_->ColumnsChanged();
}

// ==== TListItem ========================================================================

TListItem::TListItem(TListItems* Owner) : owner_(Owner), subItems_(New<TStringList>()) {
    // Any change to the sub-item strings reaches the view through SubItemsChanged, so editing them
    // refreshes the list.
    subItems_->OnChange = {this, &TListItem::SubItemsChanged};
}

// Removing itself here keeps the list consistent however the item dies: through
// TListItems::Delete, TListItem::Delete or direct destruction.
TListItem::~TListItem() {
    if (owner_)
        owner_->Remove(this);
}

TCustomListView* TListItem::ListView() const {
    return owner_ ? owner_->Owner() : nullptr;
}

// A linear search of the owner's list; -1 for an item with no list.
int TListItem::Index() const {
    return owner_ ? owner_->IndexOf(this) : -1;
}

// An unchanged caption raises no events. Otherwise OnChanging may veto the change; after it is
// stored, OnChange and a refresh follow, then a re-sort if the view sorts by text.
void TListItem::SetCaption(const AnsiString& Value) {
    if (caption_ == Value)
        return;
    TCustomListView* lv = ListView();
    if (lv && !lv->CanChange(this, ctText))
        return;
    caption_ = Value;
    if (lv) {
        lv->Change(this, ctText);
        lv->SortIfNeeded(true, false);
    }
}

void TListItem::SetSubItems(TStrings* Value) {
    subItems_->Assign(Value);
}

// Sub-item changes only refresh the view; they go through neither OnChanging nor OnChange.
void TListItem::SubItemsChanged(TObject*) {
    if (TCustomListView* lv = ListView())
        lv->ItemsChanged();
}

void TListItem::SetImageIndex(int Value) {
    if (imageIndex_ == Value)
        return;
    TCustomListView* lv = ListView();
    if (lv && !lv->CanChange(this, ctImage))
        return;
    imageIndex_ = Value;
    if (lv)
        lv->Change(this, ctImage);
}

void TListItem::SetStateIndex(int Value) {
    if (stateIndex_ == Value)
        return;
    TCustomListView* lv = ListView();
    if (lv && !lv->CanChange(this, ctState))
        return;
    stateIndex_ = Value;
    if (lv)
        lv->Change(this, ctState);
}

// Inside a view the change goes through ApplyChecked, so OnChanging can veto it; outside one the
// flag is simply stored.
void TListItem::SetChecked(bool Value) {
    if (TCustomListView* lv = ListView())
        lv->ApplyChecked(this, Value);
    else
        checked_ = Value;
}

// Without a view only the flag changes. In a view with MultiSelect off, selecting an item first
// deselects every other one through ApplyState, keeping each one's focus, so OnChanging and
// OnSelectItem fire for each.
void TListItem::SetSelected(bool Value) {
    TCustomListView* lv = ListView();
    if (!lv) {
        selected_ = Value;
        return;
    }
    if (Value && !lv->MultiSelect())
        for (TListItem* other : owner_->items_)
            if (other != this && other->selected_)
                lv->ApplyState(other, false, other->focused_);
    lv->ApplyState(this, Value, focused_);
    // The first item selected becomes the anchor for later Shift range selection, unless an anchor
    // already exists.
    if (Value && !lv->anchor_)
        lv->anchor_ = this;
}

// At most one item keeps the focus flag in a view: focusing this one first clears it on every
// other item, each through ApplyState.
void TListItem::SetFocused(bool Value) {
    TCustomListView* lv = ListView();
    if (!lv) {
        focused_ = Value;
        return;
    }
    if (Value)
        for (TListItem* other : owner_->items_)
            if (other != this && other->focused_)
                lv->ApplyState(other, other->selected_, false);
    lv->ApplyState(this, selected_, Value);
}

// Data changes skip OnChanging and OnChange; they only re-sort, and only when the sort type covers
// data.
void TListItem::SetData(void* Value) {
    if (data_ == Value)
        return;
    data_ = Value;
    if (TCustomListView* lv = ListView())
        lv->SortIfNeeded(false, true);
}

// With a list the deletion goes through the list, so OnDeletion fires before the item is
// destroyed.
void TListItem::Delete() {
    if (owner_)
        owner_->Delete(Index());
    else
        DestroyObject(this);
}

// The parameter is unnamed and has no effect; the view scrolls just enough to show the item.
void TListItem::MakeVisible(bool) {
    if (TCustomListView* lv = ListView())
        lv->EnsureVisible(Index());
}

// Positions follow the row layout used by Paint. Example: Checkboxes on and small images 16 wide
// give an icon at x 16..34 and a label from 34, to 34 + caption width + 4; in report style with
// columns the label ends where the first column ends.
TRect TListItem::DisplayRect(TDisplayCode Code) const {
    const TCustomListView* lv = ListView();
    if (!lv)
        return {};
    // Items scrolled above topIndex_ get a negative row, so their rectangles lie above the header.
    const int row = Index() - lv->topIndex_;
    const int top = lv->HeaderHeight() + row * lv->RowHeight();
    const TRect bounds = Rect(0, top, lv->ClientWidth(), top + lv->RowHeight());
    int x = lv->Checkboxes() ? CheckBoxWidth : 0;
    const TCustomImageList* images =
        lv->ViewStyle() == vsIcon ? lv->LargeImages() : lv->SmallImages();
    const int iconWidth = images ? images->Width() + 2 : 0;
    const TRect icon = Rect(x, top, x + iconWidth, bounds.Bottom);
    x += iconWidth;
    int labelRight = x + lv->TextWidthOf(caption_) + 4;
    if (lv->ViewStyle() == vsReport && lv->Columns()->Count() > 0)
        labelRight = lv->Columns()->Items(0)->Width();
    // The max keeps the label from having negative width when the first column is narrower than
    // the icon area.
    const TRect label = Rect(x, top, std::max(x, labelRight), bounds.Bottom);
    switch (Code) {
    case drIcon:
        return icon;
    case drLabel:
        return label;
    case drSelectBounds:
        // Without RowSelect the selectable part runs from the icon's left edge to the label's
        // right edge, which leaves the check box out.
        return lv->RowSelect() ? bounds : Rect(icon.Left, top, label.Right, bounds.Bottom);
    case drBounds:
    default:
        return bounds;
    }
}

// False when the item has no view, is read-only there or OnEditing refuses.
bool TListItem::EditCaption() {
    TCustomListView* lv = ListView();
    return lv && lv->EditCaption(this);
}

// Only ends the edit if this item is the one being edited; the typed text is dropped.
void TListItem::CancelEdit() {
    TCustomListView* lv = ListView();
    if (lv && lv->edit_.Item() == this)
        lv->EndEdit(false);
}

// Goes through the setters, so OnChanging can veto parts of the copy and the events and re-sort
// fire as for single changes; sub-items are copied in one Assign.
void TListItem::Assign(TPersistent* Source) {
    auto* item = dynamic_cast<TListItem*>(Source);
    if (!item) {
        TPersistent::Assign(Source);
        return;
    }
    SetCaption(item->caption_);
    subItems_->Assign(item->subItems_.get());
    SetImageIndex(item->imageIndex_);
    SetStateIndex(item->stateIndex_);
    SetChecked(item->checked_);
    SetData(item->data_);
}

// ==== TListItems =======================================================================

TListItems::TListItems(TCustomListView* Owner) : owner_(Owner) {}

// Clearing owner_ first keeps the item's destructor from calling Remove on the vector being walked
// here.
TListItems::~TListItems() {
    for (TListItem* item : items_) {
        item->owner_ = nullptr;
        DestroyObject(item);
    }
}

TPersistent* TListItems::GetOwner() const {
    return owner_;
}

// Throws EListError for any index outside 0 .. Count-1.
TListItem* TListItems::Item(int Index) const {
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    return items_[static_cast<std::size_t>(Index)];
}

int TListItems::IndexOf(const TListItem* Item) const {
    const auto it = std::find(items_.begin(), items_.end(), Item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TListItem* TListItems::Add() {
    return Insert(Count());
}

// Count itself is a valid index, which appends; Add relies on this.
TListItem* TListItems::Insert(int Index) {
    if (Index < 0 || Index > Count())
        ListIndexError(Index);
    Owned<TListItem> item = New<TListItem>(this);
    TListItem* raw = item.get();
    // From here the list holds the item through a raw pointer and frees it in Delete or its own
    // destructor.
    items_.insert(items_.begin() + Index, item.release());
    if (owner_) {
        // OnInsert fires after the item is in place, so a handler sees it at its index.
        owner_->InsertItem(raw);
        owner_->ItemsChanged();
    }
    return raw;
}

void TListItems::Delete(int Index) {
    // Item throws before anything happens for a bad index.
    TListItem* item = Item(Index);
    if (owner_)
        owner_->Delete(item);
    // OnDeletion has already fired while the item was still in the list and findable by index.
    DestroyObject(item); // leaves the list in its destructor
}

// An item not in the list is ignored, so a second removal does nothing.
void TListItems::Remove(TListItem* Item) {
    const auto it = std::find(items_.begin(), items_.end(), Item);
    if (it == items_.end())
        return;
    items_.erase(it);
    // After this the item reports no view and index -1, so its later setters touch only its own
    // fields.
    Item->owner_ = nullptr;
    if (owner_)
        owner_->ItemRemoved(Item);
}

void TListItems::Clear() {
    if (items_.empty())
        return;
    // The loop runs under one update, so ItemsChanged stays quiet until the last deletion, when
    // EndUpdate refreshes once.
    const TUpdating updating(*this);
    while (!items_.empty())
        Delete(0);
}

void TListItems::BeginUpdate() {
    ++updateCount_;
}

// Extra EndUpdate calls are ignored; only the outermost one refreshes the view.
void TListItems::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0 && owner_)
        owner_->ItemsChanged();
}

void TListItems::Assign(TPersistent* Source) {
    auto* items = dynamic_cast<TListItems*>(Source);
    if (!items) {
        TPersistent::Assign(Source);
        return;
    }
    // Without this check, Clear would destroy the very items about to be copied.
    if (items == this)
        return;
    const TUpdating updating(*this);
    Clear();
    for (TListItem* item : items->items_)
        Add()->Assign(item);
}

// ==== TCustomListView ==================================================================

TCustomListView::TCustomListView(TComponent* AOwner)
    : TCustomControl(AOwner), items_(New<TListItems>(this)), columns_(New<TListColumns>(this)) {
    // A new view takes part in tab order, paints with the window colour and starts at 250 by 150
    // pixels.
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 250, 150);
}

TCustomListView::~TCustomListView() {
    // The edit is dropped, not ended, so no OnEdited fires and no item is touched while the view
    // is being destroyed.
    edit_.Forget();
}

void TCustomListView::BeforeDestruction() {
    // From here ItemRemoved skips refreshes, since the items are about to be freed along with the
    // view.
    destroying_ = true;
    edit_.Forget();
    TCustomControl::BeforeDestruction();
}

void TCustomListView::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    // Each image list reference is cleared when that list goes away, so painting never uses a
    // freed list.
    detail::DropImages(largeImages_, AComponent, Operation);
    detail::DropImages(smallImages_, AComponent, Operation);
    detail::DropImages(stateImages_, AComponent, Operation);
}

int TCustomListView::TextWidthOf(std::string_view Text) const {
    return detail::ControlTextExtent(*this, Text).cx;
}

// Suppressed while any update is open on the items; EndUpdate calls this again when the last one
// closes.
void TCustomListView::ItemsChanged() {
    if (items_->UpdateCount() > 0)
        return;
    if (auto* p = dynamic_cast<TListViewPeer*>(Peer()))
        p->ItemsChanged();
    Invalidate();
}

void TCustomListView::ColumnsChanged() {
    if (auto* p = dynamic_cast<TListViewPeer*>(Peer()))
        p->ColumnsChanged();
    Invalidate();
}

// Clears every reference the view keeps to the item, so neither the edit nor Shift selection can
// reach it after it is gone.
void TCustomListView::ItemRemoved(TListItem* Item) {
    edit_.Forget(Item);
    if (anchor_ == Item)
        anchor_ = nullptr;
    // Keeps the top row inside the shorter list. Example: 10 items with top index 9, one removed,
    // gives 9 items and top index 8; an empty list gives 0.
    topIndex_ = std::clamp(topIndex_, 0, std::max(0, items_->Count() - 1));
    if (!destroying_)
        ItemsChanged();
}

// -- Options --

void TCustomListView::SetViewStyle(TViewStyle Value) {
    if (viewStyle_ == Value)
        return;
    viewStyle_ = Value;
    if (auto* p = dynamic_cast<TListViewPeer*>(Peer()))
        p->StyleChanged();
    Invalidate();
}

// Turning MultiSelect off keeps only the first selected item in list order and deselects the rest,
// each through ApplyState.
void TCustomListView::SetMultiSelect(bool Value) {
    if (multiSelect_ == Value)
        return;
    multiSelect_ = Value;
    if (!Value) {
        bool first = true;
        for (TListItem* item : items_->items_)
            if (item->selected_) {
                if (!first)
                    ApplyState(item, false, item->focused_);
                first = false;
            }
    }
    if (auto* p = dynamic_cast<TListViewPeer*>(Peer()))
        p->StyleChanged();
}

// Defines the boolean option setters: an unchanged value does nothing; otherwise the peer is told
// of the style change and the view repaints.
#define KV_LISTVIEW_STYLE_SETTER(Name, member)                                                     \
    void TCustomListView::Set##Name(bool Value) {                                                  \
        if (member == Value)                                                                       \
            return;                                                                                \
        member = Value;                                                                            \
        if (auto* p = dynamic_cast<TListViewPeer*>(Peer()))                                        \
            p->StyleChanged();                                                                     \
        Invalidate();                                                                              \
    }
KV_LISTVIEW_STYLE_SETTER(Checkboxes, checkboxes_)
KV_LISTVIEW_STYLE_SETTER(RowSelect, rowSelect_)
KV_LISTVIEW_STYLE_SETTER(HideSelection, hideSelection_)
KV_LISTVIEW_STYLE_SETTER(ShowColumnHeaders, showColumnHeaders_)
KV_LISTVIEW_STYLE_SETTER(GridLines, gridLines_)
#undef KV_LISTVIEW_STYLE_SETTER

void TCustomListView::SetSortType(TSortType Value) {
    if (sortType_ == Value)
        return;
    sortType_ = Value;
    if (Value != stNone)
        AlphaSort();
}

void TCustomListView::SetLargeImages(TCustomImageList* Value) {
    // The image setters only repaint; row height and layout are recomputed from the lists on the
    // next paint.
    detail::ReferImages(*this, largeImages_, Value);
    Invalidate();
}

void TCustomListView::SetSmallImages(TCustomImageList* Value) {
    detail::ReferImages(*this, smallImages_, Value);
    Invalidate();
}

void TCustomListView::SetStateImages(TCustomImageList* Value) {
    detail::ReferImages(*this, stateImages_, Value);
    Invalidate();
}

// -- Columns --

int TCustomListView::ColumnWidth(const TListColumn* Column) const {
    if (!Column->autoSize_)
        return std::max(0, Column->width_);
    int fixed = 0, shares = 0;
    for (int i = 0; i < columns_->Count(); ++i) {
        const TListColumn* c = columns_->Items(i);
        if (c->autoSize_)
            ++shares;
        else
            fixed += std::max(0, c->width_);
    }
    // Example: client width 300, fixed columns of 100 and 50 and two auto-sized ones give (300 -
    // 150) / 2 = 75; a MinWidth of 80 makes 80, and a MaxWidth of 70 then makes 70.
    int w = std::max(0, ClientWidth() - fixed) / std::max(1, shares);
    w = std::max(w, Column->minWidth_);
    if (Column->maxWidth_ > 0)
        w = std::min(w, Column->maxWidth_);
    return w;
}

// Columns lie edge to edge from x = 0. Example: widths 100 and 80 put X = 150 in column 1 and X =
// 180 in none, -1; outside report style the result is always -1.
int TCustomListView::ColumnAt(int X) const {
    if (viewStyle_ != vsReport)
        return -1;
    int left = 0;
    for (int i = 0; i < columns_->Count(); ++i) {
        const int right = left + columns_->Items(i)->Width();
        if (X >= left && X < right)
            return i;
        left = right;
    }
    return -1;
}

// -- Rows --

int TCustomListView::RowHeight() const {
    // A row fits either the text, sampled with a tall and a descending letter plus 6 pixels, or
    // the image plus 2, whichever is taller. Example: text 13 high and 32-pixel large images give
    // 34.
    const TCustomImageList* images = viewStyle_ == vsIcon ? largeImages_ : smallImages_;
    const int text = detail::ControlTextExtent(*this, "Wg").cy + 6;
    return std::max(text, images ? images->Height() + 2 : 0);
}

// A header is only shown in report style with ShowColumnHeaders on; otherwise rows start at y = 0.
int TCustomListView::HeaderHeight() const {
    return viewStyle_ == vsReport && showColumnHeaders_
               ? detail::ControlTextExtent(*this, "Wg").cy + 6
               : 0;
}

// Counts whole rows only. Example: client height 150, header 19 and rows 19 high give 131 / 19 =
// 6.
int TCustomListView::VisibleRowCount() const {
    return std::max(0, (ClientHeight() - HeaderHeight()) / RowHeight());
}

// Null when the list is empty or the top index is past its end.
TListItem* TCustomListView::TopItem() const {
    return topIndex_ < items_->Count() ? items_->Item(topIndex_) : nullptr;
}

// Scrolls as little as possible: an item above the view becomes the top row, one below it becomes
// the bottom row.
void TCustomListView::EnsureVisible(int Index) {
    if (Index < 0 || Index >= items_->Count())
        return;
    // Example: 6 visible rows, top index 0 and Index 10 give a top index of 5. At least one row is
    // assumed, so even a view too small for a row still scrolls to the item.
    const int rows = std::max(1, VisibleRowCount());
    if (Index < topIndex_)
        topIndex_ = Index;
    else if (Index >= topIndex_ + rows)
        topIndex_ = Index - rows + 1;
    Invalidate();
}

TListItem* TCustomListView::GetItemAt(int X, int Y) const {
    const int header = HeaderHeight();
    if (Y < header || X < 0 || X >= ClientWidth())
        return nullptr;
    // Rows below the last item give null, as do clicks on the header and outside the client width.
    const int index = topIndex_ + (Y - header) / RowHeight();
    return index < items_->Count() ? items_->Item(index) : nullptr;
}

// -- Selection --

TListItem* TCustomListView::Selected() const {
    // The first selected item in list order, which need not be the focused one.
    for (TListItem* item : items_->items_)
        if (item->selected_)
            return item;
    return nullptr;
}

void TCustomListView::SetSelected(TListItem* Value) {
    if (Value)
        Value->SetSelected(true);
    else
        ClearSelection();
}

int TCustomListView::ItemIndex() const {
    const TListItem* item = Selected();
    return item ? item->Index() : -1;
}

// -1 clears the selection; any valid index selects that item alone and focuses it, as a plain
// click would. Anything else throws.
void TCustomListView::SetItemIndex(int Value) {
    if (Value < -1 || Value >= items_->Count())
        ListIndexError(Value);
    if (Value < 0)
        ClearSelection();
    else
        MoveFocusTo(Value, {});
}

TListItem* TCustomListView::ItemFocused() const {
    for (TListItem* item : items_->items_)
        if (item->focused_)
            return item;
    return nullptr;
}

void TCustomListView::SetItemFocused(TListItem* Value) {
    if (Value)
        Value->SetFocused(true);
    else if (TListItem* item = ItemFocused())
        item->SetFocused(false);
}

int TCustomListView::SelCount() const {
    return static_cast<int>(std::count_if(items_->items_.begin(), items_->items_.end(),
                                          [](const TListItem* i) { return i->selected_; }));
}

// Change is allowed unless an OnChanging handler sets the flag false.
bool TCustomListView::CanChange(TListItem* Item, TItemChange Change) {
    bool allow = true;
    CallEvent(OnChanging, this, Item, Change, allow);
    return allow;
}

// OnChange fires first, then the peer and repaint via ItemsChanged, which stays quiet during an
// update.
void TCustomListView::Change(TListItem* Item, TItemChange Change) {
    CallEvent(OnChange, this, Item, Change);
    ItemsChanged();
}

// Returns true when nothing needs to change and false only on a veto. OnSelectItem and the peer's
// SelectionChanged follow only a change of the selected flag; focus-only changes raise just
// OnChange.
bool TCustomListView::ApplyState(TListItem* Item, bool Selected, bool Focused) {
    if (Item->selected_ == Selected && Item->focused_ == Focused)
        return true;
    if (!CanChange(Item, ctState))
        return false;
    const bool selectionChanged = Item->selected_ != Selected;
    Item->selected_ = Selected;
    Item->focused_ = Focused;
    Change(Item, ctState);
    if (selectionChanged) {
        CallEvent(OnSelectItem, this, Item, Selected);
        if (auto* p = dynamic_cast<TListViewPeer*>(Peer()))
            p->SelectionChanged();
    }
    return true;
}

// Check changes use the ctState code, the same as selection and focus, for both OnChanging and
// OnChange.
bool TCustomListView::ApplyChecked(TListItem* Item, bool Checked) {
    if (Item->checked_ == Checked)
        return true;
    if (!CanChange(Item, ctState))
        return false;
    Item->checked_ = Checked;
    Change(Item, ctState);
    return true;
}

void TCustomListView::ClearSelection() {
    // Walking a copy keeps the loop valid if an OnChange or OnSelectItem handler adds or removes
    // items.
    for (TListItem* item : std::vector<TListItem*>(items_->items_))
        if (item->selected_)
            ApplyState(item, false, item->focused_);
}

void TCustomListView::SelectAll() {
    // Does nothing while MultiSelect is off.
    if (!multiSelect_)
        return;
    for (TListItem* item : std::vector<TListItem*>(items_->items_))
        ApplyState(item, true, item->focused_);
}

// Both ends are included and may come in either order: From 5 and To 2 select items 2 to 5. Every
// item outside the range is deselected; items already in the right state raise no events.
void TCustomListView::SelectRange(int From, int To) {
    if (From > To)
        std::swap(From, To);
    const auto items = items_->items_;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        TListItem* item = items[static_cast<std::size_t>(i)];
        const bool inside = i >= From && i <= To;
        if (item->selected_ != inside)
            ApplyState(item, inside, item->focused_);
    }
}

// An invalid index does nothing. Otherwise the focus leaves every other item first, then the shift
// state chooses how the selection follows.
void TCustomListView::MoveFocusTo(int Index, TShiftState Shift) {
    if (Index < 0 || Index >= items_->Count())
        return;
    TListItem* target = items_->Item(Index);
    for (TListItem* item : std::vector<TListItem*>(items_->items_))
        if (item != target && item->focused_)
            ApplyState(item, item->selected_, false);
    // Ctrl moves only the focus; the selection and the anchor stay as they are.
    if (multiSelect_ && Shift.Contains(ssCtrl)) {
        ApplyState(target, target->selected_, true);
    } else if (multiSelect_ && Shift.Contains(ssShift)) {
        // Shift selects from the anchor to the target and keeps the anchor. Example: anchor at 2
        // and Shift to 5 select items 2 to 5; with no anchor, only the target.
        const int from = anchor_ ? anchor_->Index() : Index;
        SelectRange(from, Index);
        ApplyState(target, true, true);
    } else {
        // A plain move selects the target alone and makes it the new anchor.
        for (TListItem* item : std::vector<TListItem*>(items_->items_))
            if (item != target && item->selected_)
                ApplyState(item, false, false);
        ApplyState(target, true, true);
        anchor_ = target;
    }
    EnsureVisible(Index);
}

// -- Sorting and finding --

void TCustomListView::SortIfNeeded(bool textChanged, bool dataChanged) {
    // While a sort is running, caption changes made by compare handlers do not start a sort of
    // their own.
    if (sorting_)
        return;
    // Text changes re-sort only for stText or stBoth, data changes only for stData or stBoth.
    if ((textChanged && (sortType_ == stText || sortType_ == stBoth)) ||
        (dataChanged && (sortType_ == stData || sortType_ == stBoth)))
        AlphaSort();
}

bool TCustomListView::AlphaSort() {
    return CustomSort(nullptr, 0);
}

bool TCustomListView::CustomSort(const TLVCompare& SortProc, int Data) {
    // The order comes from SortProc if given, else from OnCompare, else from the captions; each
    // returns a value below, at or above zero.
    auto compare = [&](TListItem* a, TListItem* b) {
        if (SortProc)
            return SortProc(a, b, Data);
        if (OnCompare) {
            int result = 0;
            OnCompare(this, a, b, Data, result);
            return result;
        }
        return detail::CompareCaptions(a->caption_, b->caption_);
    };
    {
        // sorting_ is true only for the sort itself; TScopedValue puts the old value back when the
        // block ends.
        const TScopedValue sortingNow(sorting_, true);
        // A stable sort keeps items that compare equal in their earlier order. The items' indexes
        // change, but no item is destroyed or recreated.
        std::stable_sort(items_->items_.begin(), items_->items_.end(),
                         [&](TListItem* a, TListItem* b) { return compare(a, b) < 0; });
    }
    // One refresh follows each sort, and the result is always true.
    ItemsChanged();
    return true;
}

TListItem* TCustomListView::FindCaption(int StartIndex, const AnsiString& Value, bool Partial,
                                        bool Inclusive, bool Wrap) const {
    // Partial matches compare only the first Value.size() characters of the caption with SameText,
    // so a caption shorter than Value never matches.
    auto matches = [&](const TListItem* item) {
        if (!Partial)
            return SameText(item->caption_, Value);
        return item->caption_.size() >= Value.size() &&
               SameText(std::string_view(item->caption_).substr(0, Value.size()), Value);
    };
    const int count = items_->Count();
    // Inclusive starts at StartIndex, otherwise one item later; a negative start is treated as 0.
    const int first = std::max(0, Inclusive ? StartIndex : StartIndex + 1);
    for (int i = first; i < count; ++i)
        if (matches(items_->Item(i)))
            return items_->Item(i);
    // Wrap goes on from the first item up to just before where the search began. Example: 5 items,
    // StartIndex 3, not inclusive: items 4, then 0 to 3.
    if (Wrap)
        for (int i = 0; i < std::min(first, count); ++i)
            if (matches(items_->Item(i)))
                return items_->Item(i);
    return nullptr;
}

// Same search as FindCaption, comparing the data pointers for equality.
TListItem* TCustomListView::FindData(int StartIndex, void* Value, bool Inclusive, bool Wrap) const {
    const int count = items_->Count();
    const int first = std::max(0, Inclusive ? StartIndex : StartIndex + 1);
    for (int i = first; i < count; ++i)
        if (items_->Item(i)->data_ == Value)
            return items_->Item(i);
    if (Wrap)
        for (int i = 0; i < std::min(first, count); ++i)
            if (items_->Item(i)->data_ == Value)
                return items_->Item(i);
    return nullptr;
}

// Searches forward from the item after StartItem, or from the first item when StartItem is null,
// and returns the first with every state asked for; empty States take the very next item.
TListItem* TCustomListView::GetNextItem(TListItem* StartItem, TSearchDirection,
                                        TItemStates States) const {
    const int first = StartItem ? StartItem->Index() + 1 : 0;
    for (int i = first; i < items_->Count(); ++i) {
        TListItem* item = items_->Item(i);
        if (States.Contains(isSelected) && !item->selected_)
            continue;
        if (States.Contains(isFocused) && !item->focused_)
            continue;
        return item;
    }
    return nullptr;
}

void TCustomListView::DeleteSelected() {
    // The selected items are gathered first, because each deletion changes the list being walked.
    std::vector<TListItem*> selected;
    for (TListItem* item : items_->items_)
        if (item->selected_)
            selected.push_back(item);
    if (selected.empty())
        return;
    const TUpdating updating(*items_);
    // Indexes are looked up again for each item, as each deletion shifts the rest.
    for (TListItem* item : selected)
        items_->Delete(item->Index());
}

// Fires OnDeletion for an item about to be freed; it is still in the list at this point.
void TCustomListView::Delete(TListItem* Item) {
    CallEvent(OnDeletion, this, Item);
}

void TCustomListView::InsertItem(TListItem* Item) {
    CallEvent(OnInsert, this, Item);
}

void TCustomListView::ColClick(TListColumn* Column) {
    CallEvent(OnColumnClick, this, Column);
}

// -- Editing captions --

bool TCustomListView::EditCaption(TListItem* Item) {
    // Read-only views, null items and items of another view are refused without asking OnEditing.
    if (readOnly_ || !Item || Item->ListView() != this)
        return false;
    if (!edit_.Begin(Item, Item->caption_, OnEditing))
        return false;
    // The edited item is scrolled into view only once OnEditing has allowed the edit.
    EnsureVisible(Item->Index());
    return true;
}

void TCustomListView::EndEdit(bool Accept) {
    // The item is checked again, as it may have left this view since the edit began; SetCaption
    // then runs OnChanging, OnChange and any re-sort as usual.
    edit_.End(Accept, OnEdited, [this](TListItem* Item, const AnsiString& Text) {
        if (Item->ListView() == this)
            Item->SetCaption(Text);
    });
}

// -- Keys and mouse --

LRESULT TCustomListView::DialogCode() const {
    // While an edit runs the view asks for every key, so Enter and Esc reach the edit instead of
    // the dialog.
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (edit_.Active() ? DLGC_WANTALLKEYS : 0);
}

void TCustomListView::DefaultKeyDown(Word Key, TShiftState Shift) {
    // While editing, every key ends here; only Enter and Esc act.
    if (edit_.KeyDown(Key))
        return;
    const int count = items_->Count();
    if (count == 0)
        return;
    // Without a focused item, moves start from the first selected one; with neither, current is
    // -1.
    TListItem* focused = ItemFocused();
    if (!focused)
        focused = Selected();
    const int current = focused ? focused->Index() : -1;
    const int page = std::max(1, VisibleRowCount());
    const bool report = viewStyle_ == vsReport;
    int target = -1;
    switch (Key) {
    // Left and Right move like Up and Down except in report style, where they do nothing.
    case VK_LEFT:
        if (report)
            return;
        [[fallthrough]];
    case VK_UP:
        // With no current item, Up and Down both go to the first item.
        target = current < 0 ? 0 : std::max(0, current - 1);
        break;
    case VK_RIGHT:
        if (report)
            return;
        [[fallthrough]];
    case VK_DOWN:
        target = current < 0 ? 0 : std::min(count - 1, current + 1);
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = count - 1;
        break;
    case VK_PRIOR:
        // Example: current 3 and a page of 6 give 0; with no current item, -1 - 6 is clamped to 0
        // as well.
        target = std::max(0, current - page);
        break;
    case VK_NEXT:
        // Example: 8 items, current 3, page 6: min(7, 9) = 7.
        target = std::min(count - 1, std::max(0, current) + page);
        break;
    case VK_SPACE:
        // With check boxes, Space toggles every selected item, or the focused one when none is
        // selected; each toggle may be vetoed.
        if (checkboxes_) {
            std::vector<TListItem*> marked;
            for (TListItem* item : items_->items_)
                if (item->selected_)
                    marked.push_back(item);
            if (marked.empty() && focused)
                marked.push_back(focused);
            for (TListItem* item : marked)
                ApplyChecked(item, !item->checked_);
        } else if (multiSelect_ && Shift.Contains(ssCtrl) && focused) {
            // Ctrl+Space in multi-select toggles the focused item's selection and makes it the
            // anchor.
            ApplyState(focused, !focused->selected_, true);
            anchor_ = focused;
        }
        return;
    case VK_F2:
        if (focused)
            EditCaption(focused);
        return;
    default:
        return;
    }
    // Every move goes through MoveFocusTo, so Ctrl and Shift select as they do with the mouse.
    MoveFocusTo(target, Shift);
}

void TCustomListView::DefaultKeyPress(char Key) {
    // Typed characters only change anything while an edit runs.
    edit_.KeyPress(Key);
}

void TCustomListView::DoExit() {
    // Leaving the view keeps the typed text, as Enter does.
    EndEdit(true);
    TCustomControl::DoExit();
}

void TCustomListView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Any button ends a running edit, keeping its text, before the click is handled.
    edit_.Clicked();
    // Only a single left click changes the selection; double clicks and other buttons go straight
    // to the base class.
    if (Button == mbLeft && !Shift.Contains(ssDouble)) {
        if (Y < HeaderHeight()) {
            const int column = ColumnAt(X);
            // Header clicks only reach OnColumnClick when ColumnClick is on.
            if (column >= 0 && columnClick_)
                ColClick(columns_->Items(column));
        } else if (TListItem* item = GetItemAt(X, Y)) {
            const int index = item->Index();
            // A click in the first 16 pixels of a row only toggles the check mark; selection and
            // focus stay as they are.
            if (checkboxes_ && X < CheckBoxWidth) {
                ApplyChecked(item, !item->checked_);
            } else if (multiSelect_ && Shift.Contains(ssCtrl)) {
                // Ctrl toggles the clicked item's selection and moves the focus to it without
                // touching other selections.
                for (TListItem* other : std::vector<TListItem*>(items_->items_))
                    if (other != item && other->focused_)
                        ApplyState(other, other->selected_, false);
                ApplyState(item, !item->selected_, true);
                anchor_ = item;
            } else {
                // Ctrl has been handled above, so only Shift is passed on, and only in
                // multi-select; without it the click selects the item alone.
                MoveFocusTo(index, multiSelect_ && Shift.Contains(ssShift) ? TShiftState{ssShift}
                                                                           : TShiftState{});
            }
        } else if (!Shift.Contains(ssCtrl) && !Shift.Contains(ssShift)) {
            // A plain click below the last row clears the selection; with Ctrl or Shift the
            // selection stays.
            ClearSelection();
        }
    }
    // The base class sees every button press, after the view has handled it.
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

// -- Painting --

bool TCustomListView::CustomDrawItem(TListItem* Item, TCustomDrawState State) {
    // The handler sees the canvas already set up with the view's font and colour and may change
    // them; setting the flag false skips the default drawing of the item.
    bool defaultDraw = true;
    CallEvent(OnCustomDrawItem, this, Item, State, defaultDraw);
    return defaultDraw;
}

void TCustomListView::DrawItem(TCanvas& Canvas, TListItem* Item, const TRect& Row) {
    // With HideSelection on, a view without focus draws no highlight, though the state passed to
    // OnCustomDrawItem still has cdsSelected.
    const bool showSelection = Item->selected_ && (!hideSelection_ || Focused());
    TCustomDrawState state;
    if (Item->selected_)
        state.Include(cdsSelected);
    if (Item->focused_ && Focused())
        state.Include(cdsFocused);
    if (Item->checked_)
        state.Include(cdsChecked);
    if (!Enabled())
        state.Include(cdsDisabled);
    Canvas.Font()->Assign(Font());
    Canvas.Brush()->SetColor(Color());
    if (!CustomDrawItem(Item, state))
        return;
    int x = Row.Left;
    if (checkboxes_) {
        // The 13-pixel box is centred in the row: a row 19 high puts its top 3 pixels down.
        const TRect box = Bounds(x + 2, Row.Top + (Row.Height() - 13) / 2, 13, 13);
        Canvas.Brush()->SetColor(clWindow);
        Canvas.FillRect(box);
        Canvas.Brush()->SetColor(clBtnShadow);
        Canvas.FrameRect(box);
        if (Item->checked_) {
            Canvas.Pen()->SetColor(clWindowText);
            Canvas.MoveTo(box.Left + 3, box.Top + 6);
            Canvas.LineTo(box.Left + 5, box.Top + 9);
            Canvas.LineTo(box.Left + 10, box.Top + 3);
        }
        x += CheckBoxWidth;
    }
    TCustomImageList* images = viewStyle_ == vsIcon ? largeImages_ : smallImages_;
    if (images) {
        // Space is kept for an image even when the item has none, so texts line up across rows.
        if (Item->imageIndex_ >= 0)
            images->Draw(&Canvas, x, Row.Top + 1, Item->imageIndex_, Enabled());
        x += images->Width() + 2;
    }
    // Places the text inside its cell. Example: cell 0..100 and text 40 wide: left aligned at 2,
    // right aligned at 58, centred at 30.
    auto cellText = [&](const TRect& cell, const AnsiString& text, TAlignment alignment) {
        const int width = Canvas.TextWidth(text);
        int tx = cell.Left + 2;
        if (alignment == taRightJustify)
            tx = cell.Right - 2 - width;
        else if (alignment == taCenter)
            tx = cell.Left + (cell.Width() - width) / 2;
        Canvas.TextRect(cell, tx, cell.Top + 3, text);
    };
    // Outside report style, or without columns, only the caption is drawn, and the highlight
    // covers just its label.
    if (viewStyle_ != vsReport || columns_->Count() == 0) {
        const TRect label =
            Rect(x, Row.Top, std::max(x, x + Canvas.TextWidth(Item->caption_) + 4), Row.Bottom);
        if (showSelection) {
            Canvas.Brush()->SetColor(clHighlight);
            Canvas.Font()->SetColor(clHighlightText);
        }
        cellText(label, Item->caption_, taLeftJustify);
        return;
    }
    int left = 0;
    for (int c = 0; c < columns_->Count(); ++c) {
        const TListColumn* column = columns_->Items(c);
        const int right = left + column->Width();
        // The first cell starts after the check box and image, later cells at their column's left
        // edge.
        TRect cell = Rect(c == 0 ? x : left, Row.Top, right, Row.Bottom);
        // Only the first column is highlighted unless RowSelect is on.
        const bool highlight = showSelection && (c == 0 || rowSelect_);
        Canvas.Brush()->SetColor(highlight ? TColor(clHighlight) : Color());
        Canvas.Font()->SetColor(highlight ? TColor(clHighlightText) : Font()->Color());
        // Sub-item c-1 fills column c; missing ones draw as empty text.
        const AnsiString text = c == 0                             ? Item->caption_
                                : c - 1 < Item->subItems_->Count() ? Item->subItems_->Strings(c - 1)
                                                                   : AnsiString();
        // Columns of zero width are skipped.
        if (cell.Right > cell.Left)
            cellText(cell, text, column->Alignment());
        left = right;
    }
}

void TCustomListView::Paint() {
    TCanvas& canvas = *Canvas();
    const int header = HeaderHeight();
    if (header > 0) {
        int left = 0;
        for (int c = 0; c < columns_->Count(); ++c) {
            const TListColumn* column = columns_->Items(c);
            // Header cells use the same column widths as the rows below, so each caption stands
            // above its column.
            const TRect cell = Rect(left, 0, left + column->Width(), header);
            canvas.Brush()->SetColor(clBtnFace);
            canvas.Font()->Assign(Font());
            canvas.TextRect(cell, cell.Left + 4, 3, column->Caption());
            left = cell.Right;
        }
    }
    const int rowHeight = RowHeight();
    // Rows are drawn from the top index until the items run out or the next row would start below
    // the client area, so a partly visible last row is still drawn.
    for (int i = topIndex_, y = header; i < items_->Count() && y < ClientHeight();
         ++i, y += rowHeight)
        DrawItem(canvas, items_->Item(i), Rect(0, y, ClientWidth(), y + rowHeight));
}

} // namespace kv
