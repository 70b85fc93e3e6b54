// Tree views: nodes, the node list and the tree view itself (ComCtrls.h).
#include "platform/classes/Updating.h"
#include "platform/rtl/NumConv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

#include <algorithm>
#include <functional>

namespace kv {

// Only TTreeView publishes properties here, each with a getter and setter; the On* events are
// listed with the member alone.
KV_IMPLEMENT_CLASS(TTreeNode);
KV_IMPLEMENT_CLASS(TTreeNodes);
KV_IMPLEMENT_CLASS(TCustomTreeView);
KV_IMPLEMENT_CLASS(TTreeView, [](auto& c) {
    c.Property("AutoExpand", &TTreeView::AutoExpand, &TTreeView::SetAutoExpand);
    c.Property("HideSelection", &TTreeView::HideSelection, &TTreeView::SetHideSelection);
    c.Property("Images", &TTreeView::Images, &TTreeView::SetImages);
    c.Property("Indent", &TTreeView::Indent, &TTreeView::SetIndent);
    c.Property("Items", &TTreeView::Items, &TTreeView::SetItems);
    c.Property("ReadOnly", &TTreeView::ReadOnly, &TTreeView::SetReadOnly);
    c.Property("RowSelect", &TTreeView::RowSelect, &TTreeView::SetRowSelect);
    c.Property("ShowButtons", &TTreeView::ShowButtons, &TTreeView::SetShowButtons);
    c.Property("ShowLines", &TTreeView::ShowLines, &TTreeView::SetShowLines);
    c.Property("ShowRoot", &TTreeView::ShowRoot, &TTreeView::SetShowRoot);
    c.Property("SortType", &TTreeView::SortType, &TTreeView::SetSortType);
    c.Property("StateImages", &TTreeView::StateImages, &TTreeView::SetStateImages);
    c.Property("OnChange", &TTreeView::OnChange);
    c.Property("OnChanging", &TTreeView::OnChanging);
    c.Property("OnCollapsed", &TTreeView::OnCollapsed);
    c.Property("OnCollapsing", &TTreeView::OnCollapsing);
    c.Property("OnDeletion", &TTreeView::OnDeletion);
    c.Property("OnEdited", &TTreeView::OnEdited);
    c.Property("OnEditing", &TTreeView::OnEditing);
    c.Property("OnExpanded", &TTreeView::OnExpanded);
    c.Property("OnExpanding", &TTreeView::OnExpanding);
});

namespace {

// Marked noreturn, so callers such as TTreeNodes::Item can end without a return statement after
// calling it.
[[noreturn]] void ListIndexError(int index) {
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

// Calls visit(node) for the node and its descendants, children first.
void ForSubtree(TTreeNode* node, const std::function<void(TTreeNode*)>& visit) {
    // Post-order: a node's children are visited before the node itself, so deletion callbacks
    // reach leaves before their parents. Recursion depth equals the subtree's depth.
    for (int i = 0; i < node->Count(); ++i)
        ForSubtree(node->Item(i), visit);
    visit(node);
}

// Only stText and stBoth keep siblings ordered by caption; other sort types leave insertion order
// alone.
bool IsTextSort(TSortType type) {
    return type == stText || type == stBoth;
}

} // namespace

// ==== TTreeNode ========================================================================

TTreeNode::TTreeNode(TTreeNodes* Owner) : owner_(Owner) {}

// A node that still has an owner goes through Detach first, which fires the deletion events, fixes
// the selection and removes it from its sibling list. Each child gets owner_ and parent_ cleared
// before it is destroyed, so its own destructor skips Detach and never erases itself from the
// children_ vector this loop is walking.
TTreeNode::~TTreeNode() {
    if (owner_)
        owner_->Detach(this); // freed directly rather than through Delete
    for (TTreeNode* child : children_) {
        child->owner_ = nullptr;
        child->parent_ = nullptr;
        DestroyObject(child);
    }
}

// Null once the node has been detached or its node list has no tree view.
TCustomTreeView* TTreeNode::TreeView() const {
    return owner_ ? owner_->Owner() : nullptr;
}

// Top-level nodes live in the owner's roots_, so a node with no parent needs a non-null owner_.
// Index and both sibling getters check owner_ before they call this.
std::vector<TTreeNode*>& TTreeNode::Siblings() const {
    return parent_ ? parent_->children_ : owner_->roots_;
}

// Setting the same text returns at once, with no re-sort and no repaint. Under a text sort, only
// this node's own sibling list is re-sorted, not the whole tree, so the node's Index may change.
void TTreeNode::SetText(const AnsiString& Value) {
    if (text_ == Value)
        return;
    text_ = Value;
    TCustomTreeView* tv = TreeView();
    if (!tv)
        return;
    if (IsTextSort(tv->SortType()))
        tv->SortSiblings(Siblings(), false);
    tv->TreeChanged();
}

// There is no equality check, so every call repaints, even when the value is unchanged.
void TTreeNode::SetImageIndex(int Value) {
    imageIndex_ = Value;
    if (TCustomTreeView* tv = TreeView())
        tv->TreeChanged();
}

void TTreeNode::SetSelectedIndex(int Value) {
    selectedIndex_ = Value;
    if (TCustomTreeView* tv = TreeView())
        tv->TreeChanged();
}

void TTreeNode::SetStateIndex(int Value) {
    stateIndex_ = Value;
    if (TCustomTreeView* tv = TreeView())
        tv->TreeChanged();
}

TTreeNode* TTreeNode::Item(int Index) const {
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    return children_[static_cast<std::size_t>(Index)];
}

// Searches direct children only; a grandchild or a foreign node gives -1.
int TTreeNode::IndexOf(const TTreeNode* Child) const {
    const auto it = std::find(children_.begin(), children_.end(), Child);
    return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

void TTreeNode::SetHasChildren(bool Value) {
    hasChildren_ = Value;
    if (TCustomTreeView* tv = TreeView())
        tv->TreeChanged();
}

TTreeNode* TTreeNode::GetFirstChild() const {
    return children_.empty() ? nullptr : children_.front();
}

TTreeNode* TTreeNode::GetLastChild() const {
    return children_.empty() ? nullptr : children_.back();
}

// Walks strictly upward from the parent, so a node is never its own parent here, and
// HasAsParent(this) is false.
bool TTreeNode::HasAsParent(const TTreeNode* Value) const {
    for (const TTreeNode* p = parent_; p; p = p->parent_)
        if (p == Value)
            return true;
    return false;
}

int TTreeNode::Index() const {
    if (!owner_)
        return -1;
    const auto& siblings = Siblings();
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// Index is a linear search, so stepping through siblings with this is quadratic in the number of
// siblings.
TTreeNode* TTreeNode::GetNextSibling() const {
    if (!owner_)
        return nullptr;
    const auto& siblings = Siblings();
    const int i = Index() + 1;
    return i < static_cast<int>(siblings.size()) ? siblings[static_cast<std::size_t>(i)] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    if (!owner_)
        return nullptr;
    const int i = Index() - 1;
    return i >= 0 ? Siblings()[static_cast<std::size_t>(i)] : nullptr;
}

// Pre-order step: first the first child, otherwise the next sibling of the nearest node (itself or
// an ancestor) that has one. Example: root A has child B and sibling C; B has no children or
// siblings, so B->GetNext climbs to A and returns C.
TTreeNode* TTreeNode::GetNext() const {
    if (!children_.empty())
        return children_.front();
    for (const TTreeNode* n = this; n; n = n->parent_)
        if (TTreeNode* next = n->GetNextSibling())
            return next;
    return nullptr;
}

// Inverse of GetNext: the previous sibling's deepest last descendant, or the parent when there is
// no previous sibling. Example: with roots A and C, where A has child B, C->GetPrev returns B and
// B->GetPrev returns A.
TTreeNode* TTreeNode::GetPrev() const {
    TTreeNode* prev = GetPrevSibling();
    if (!prev)
        return parent_;
    while (!prev->children_.empty())
        prev = prev->children_.back();
    return prev;
}

// Same walk as GetNext, but it steps into children only when this node is expanded. The climb
// through ancestors assumes the starting node is itself visible.
TTreeNode* TTreeNode::GetNextVisible() const {
    if (expanded_ && !children_.empty())
        return children_.front();
    for (const TTreeNode* n = this; n; n = n->parent_)
        if (TTreeNode* next = n->GetNextSibling())
            return next;
    return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const {
    TTreeNode* prev = GetPrevSibling();
    if (!prev)
        return parent_;
    while (prev->expanded_ && !prev->children_.empty())
        prev = prev->children_.back();
    return prev;
}

// Root nodes are level 0; each ancestor adds one.
int TTreeNode::Level() const {
    int level = 0;
    for (const TTreeNode* p = parent_; p; p = p->parent_)
        ++level;
    return level;
}

// Position in the pre-order walk over every node, collapsed ones included; this costs O(n) per
// call.
int TTreeNode::AbsoluteIndex() const {
    if (!owner_)
        return -1;
    int index = 0;
    for (const TTreeNode* n = owner_->GetFirstNode(); n; n = n->GetNext(), ++index)
        if (n == this)
            return index;
    return -1;
}

// A node is visible when every ancestor is expanded; roots are always visible.
bool TTreeNode::IsVisible() const {
    for (const TTreeNode* p = parent_; p; p = p->parent_)
        if (!p->expanded_)
            return false;
    return true;
}

// Expanding needs HasChildren, and OnExpanding can veto it; OnCollapsing can veto a collapse.
// Without a tree view only the flag changes and no events fire. When a collapse hides the selected
// node, selection moves to this node through SetSelected, which OnChanging can still veto.
void TTreeNode::SetExpanded(bool Value) {
    if (expanded_ == Value)
        return;
    TCustomTreeView* tv = TreeView();
    if (Value) {
        if (!HasChildren())
            return;
        if (tv && !tv->CanExpand(this))
            return;
        expanded_ = true;
        if (tv) {
            tv->Expand(this);
            tv->TreeChanged();
        }
        return;
    }
    if (tv && !tv->CanCollapse(this))
        return;
    expanded_ = false;
    if (tv) {
        if (tv->selected_ && tv->selected_->HasAsParent(this))
            tv->SetSelected(this);
        tv->Collapse(this);
        tv->TreeChanged();
    }
}

// Iterates over a copy of children_, so handlers that add or remove children during the expand
// events do not invalidate the loop.
void TTreeNode::Expand(bool Recurse) {
    SetExpanded(true);
    if (Recurse)
        for (TTreeNode* child : std::vector<TTreeNode*>(children_))
            child->Expand(true);
}

// Collapses descendants before this node, so a selected deep node first moves up step by step, and
// its last move is to this node.
void TTreeNode::Collapse(bool Recurse) {
    if (Recurse)
        for (TTreeNode* child : std::vector<TTreeNode*>(children_))
            child->Collapse(true);
    SetExpanded(false);
}

bool TTreeNode::Selected() const {
    const TCustomTreeView* tv = TreeView();
    return tv && tv->selected_ == this;
}

// Passing false clears the selection only when this node is the selected one; otherwise it does
// nothing.
void TTreeNode::SetSelected(bool Value) {
    TCustomTreeView* tv = TreeView();
    if (!tv)
        return;
    if (Value)
        tv->SetSelected(this);
    else if (tv->selected_ == this)
        tv->SetSelected(nullptr);
}

// Owned nodes go through the list so that events and selection repair run; a detached node is
// simply destroyed.
void TTreeNode::Delete() {
    if (owner_)
        owner_->Delete(this);
    else
        DestroyObject(this);
}

// Always deletes the last child, so each removal erases at the vector's end instead of shifting
// the remaining elements.
void TTreeNode::DeleteChildren() {
    if (!owner_)
        return;
    const TUpdating updating(*owner_);
    while (!children_.empty())
        owner_->Delete(children_.back());
}

// Rejects an unowned node, moving onto itself, moving into its own subtree (which would form a
// cycle) and moving into another node list. A null Destination moves the node to the root level. A
// moved node is not re-sorted, even under a text sort.
void TTreeNode::MoveTo(TTreeNode* Destination, TNodeAttachMode Mode) {
    if (!owner_ || Destination == this || (Destination && Destination->HasAsParent(this)) ||
        (Destination && Destination->owner_ != owner_))
        throw EInvalidOperation("Invalid node to move to");
    owner_->Unlink(this);
    owner_->Link(this, Destination, Mode);
    if (TCustomTreeView* tv = TreeView())
        tv->TreeChanged();
}

// The row is the node's index in the visible list minus the top item's index. Example: visible
// [A,B,C,D] with top B puts D at row 2, y = 2*RowHeight; nodes above the top get a negative y.
// With TextOnly, x skips the indent and any image plus 2 pixels, and the width is the text extent
// plus 4.
TRect TTreeNode::DisplayRect(bool TextOnly) const {
    const TCustomTreeView* tv = TreeView();
    if (!tv)
        return {};
    const auto visible = tv->VisibleNodes();
    const auto at = std::find(visible.begin(), visible.end(), this);
    if (at == visible.end())
        return {};
    const TTreeNode* top = tv->TopItem();
    const auto topAt = std::find(visible.begin(), visible.end(), top);
    const int row = static_cast<int>(at - visible.begin()) -
                    (topAt == visible.end() ? 0 : static_cast<int>(topAt - visible.begin()));
    const int y = row * tv->RowHeight();
    if (!TextOnly)
        return Rect(0, y, tv->ClientWidth(), y + tv->RowHeight());
    int x = tv->NodeIndent(this);
    if (tv->Images())
        x += tv->Images()->Width() + 2;
    return Rect(x, y, x + detail::ControlTextExtent(*tv, text_).cx + 4, y + tv->RowHeight());
}

bool TTreeNode::EditText() {
    TCustomTreeView* tv = TreeView();
    return tv && tv->EditNode(this);
}

// Text goes through SetText, so it may re-sort and repaint; the other fields are copied without
// TreeChanged. Children, expanded state and selection are not copied.
void TTreeNode::Assign(TPersistent* Source) {
    auto* node = dynamic_cast<TTreeNode*>(Source);
    if (!node) {
        TPersistent::Assign(Source);
        return;
    }
    SetText(node->text_);
    data_ = node->data_;
    imageIndex_ = node->imageIndex_;
    selectedIndex_ = node->selectedIndex_;
    stateIndex_ = node->stateIndex_;
    hasChildren_ = node->hasChildren_;
}

// ==== TTreeNodes =======================================================================

TTreeNodes::TTreeNodes(TCustomTreeView* Owner) : owner_(Owner) {}

// Clearing each root's owner_ makes its destructor skip Detach, so tearing down the list fires no
// deletion events and touches no selection.
TTreeNodes::~TTreeNodes() {
    for (TTreeNode* root : roots_) {
        root->owner_ = nullptr;
        DestroyObject(root);
    }
}

TPersistent* TTreeNodes::GetOwner() const {
    return owner_;
}

// Counts every node by a full pre-order walk, so each call is O(n).
int TTreeNodes::Count() const {
    int count = 0;
    for (const TTreeNode* n = GetFirstNode(); n; n = n->GetNext())
        ++count;
    return count;
}

// Index counts in pre-order across the whole tree, with a cost of O(Index). A negative Index or
// one at or past the end throws.
TTreeNode* TTreeNodes::Item(int Index) const {
    if (Index >= 0) {
        int i = 0;
        for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext(), ++i)
            if (i == Index)
                return n;
    }
    ListIndexError(Index);
}

TTreeNode* TTreeNodes::GetFirstNode() const {
    return roots_.empty() ? nullptr : roots_.front();
}

// Siblings picks its list from parent_, so it must be read before parent_ is reset.
void TTreeNodes::Unlink(TTreeNode* Node) {
    auto& siblings = Node->Siblings();
    siblings.erase(std::find(siblings.begin(), siblings.end(), Node));
    Node->parent_ = nullptr;
}

// naAdd and naAddFirst make Node a sibling of Relative; naAddChild and naAddChildFirst make it
// Relative's child; naInsert places it just before Relative. In every mode a null Relative means
// the root level, and naInsert then appends to the roots.
void TTreeNodes::Link(TTreeNode* Node, TTreeNode* Relative, TNodeAttachMode Mode) {
    switch (Mode) {
    case naAdd:
    case naAddFirst: {
        Node->parent_ = Relative ? Relative->parent_ : nullptr;
        auto& siblings = Node->Siblings();
        siblings.insert(Mode == naAdd ? siblings.end() : siblings.begin(), Node);
        break;
    }
    case naAddChild:
    case naAddChildFirst: {
        Node->parent_ = Relative;
        auto& siblings = Node->Siblings();
        siblings.insert(Mode == naAddChild ? siblings.end() : siblings.begin(), Node);
        break;
    }
    case naInsert: {
        Node->parent_ = Relative ? Relative->parent_ : nullptr;
        auto& siblings = Node->Siblings();
        const auto at =
            Relative ? std::find(siblings.begin(), siblings.end(), Relative) : siblings.end();
        siblings.insert(at, Node);
        break;
    }
    }
}

// The new node's fields are set directly, skipping SetText's sort and repaint while the node is in
// no list. Owned frees the node if Link throws. After linking, a text sort can move the node, so
// the returned pointer stays valid but its position may not be where the mode placed it.
TTreeNode* TTreeNodes::InternalAdd(TTreeNode* Node, const AnsiString& S, void* Ptr,
                                   TNodeAttachMode Mode) {
    Owned<TTreeNode> created = New<TTreeNode>(this);
    TTreeNode* node = created.get();
    node->text_ = S;
    node->data_ = Ptr;
    Link(node, Node, Mode);
    created.release(); // the tree holds it now
    if (owner_) {
        if (IsTextSort(owner_->SortType()))
            owner_->SortSiblings(node->Siblings(), false);
        owner_->TreeChanged();
    }
    return node;
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const AnsiString& S) {
    return InternalAdd(Sibling, S, nullptr, naAdd);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr) {
    return InternalAdd(Sibling, S, Ptr, naAdd);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const AnsiString& S) {
    return InternalAdd(Sibling, S, nullptr, naAddFirst);
}

TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* Sibling, const AnsiString& S, void* Ptr) {
    return InternalAdd(Sibling, S, Ptr, naAddFirst);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const AnsiString& S) {
    return InternalAdd(Parent, S, nullptr, naAddChild);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const AnsiString& S, void* Ptr) {
    return InternalAdd(Parent, S, Ptr, naAddChild);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const AnsiString& S) {
    return InternalAdd(Parent, S, nullptr, naAddChildFirst);
}

TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* Parent, const AnsiString& S, void* Ptr) {
    return InternalAdd(Parent, S, Ptr, naAddChildFirst);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const AnsiString& S) {
    return InternalAdd(Sibling, S, nullptr, naInsert);
}

TTreeNode* TTreeNodes::InsertObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr) {
    return InternalAdd(Sibling, S, Ptr, naInsert);
}

// Null pointers, nodes of another list and nodes already detached are ignored.
void TTreeNodes::Delete(TTreeNode* Node) {
    if (!Node || Node->owner_ != this)
        return;
    Detach(Node);
    DestroyObject(Node);
}

// The replacement selection is chosen before unlinking because it needs the sibling links: next
// sibling, otherwise previous sibling, otherwise parent. Example: deleting selected B from [A,B,C]
// selects C, and deleting C from [A,C] then selects A.
void TTreeNodes::Detach(TTreeNode* Node) {
    TCustomTreeView* tv = owner_;
    TTreeNode* replacement = nullptr;
    const bool selectionGoes =
        tv && tv->selected_ && (tv->selected_ == Node || tv->selected_->HasAsParent(Node));
    if (selectionGoes) {
        replacement = Node->GetNextSibling();
        if (!replacement)
            replacement = Node->GetPrevSibling();
        if (!replacement)
            replacement = Node->parent_;
    }
    // OnDeletion fires for every node of the subtree, leaves first, but not while the view is
    // being destroyed.
    if (tv && !tv->destroying_)
        ForSubtree(Node, [tv](TTreeNode* n) { tv->Delete(n); });
    // NodeRemoved runs for every removed node, even during destruction, so selected_, top_ and the
    // edit state never keep a pointer to a freed node.
    if (tv)
        ForSubtree(Node, [tv](TTreeNode* n) { tv->NodeRemoved(n); });
    Unlink(Node);
    // With owner_ cleared, the destroy that follows in Delete does not enter Detach a second time.
    Node->owner_ = nullptr;
    if (tv && !tv->destroying_) {
        if (selectionGoes) {
            // The replacement is assigned directly, bypassing SetSelected, so OnChanging cannot
            // veto it and no ancestors are expanded.
            tv->selected_ = replacement;
            if (replacement)
                tv->Change(replacement);
            tv->SelectionChanged();
        }
        tv->TreeChanged();
    }
}

// Deletes from the back so each root erase happens at the vector's end.
void TTreeNodes::Clear() {
    if (roots_.empty())
        return;
    const TUpdating updating(*this);
    while (!roots_.empty())
        Delete(roots_.back());
}

void TTreeNodes::BeginUpdate() {
    ++updateCount_;
}

// Only the call that brings the count back to zero repaints, and extra calls at zero are ignored.
// Example: two BeginUpdate calls followed by two EndUpdate calls produce one TreeChanged.
void TTreeNodes::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0 && owner_)
        owner_->TreeChanged();
}

// Deep copy: each source node is re-added under its copied parent, then Assign copies its data and
// image indexes. Self-assignment returns early because Clear would otherwise delete the source
// before it is copied.
void TTreeNodes::Assign(TPersistent* Source) {
    auto* nodes = dynamic_cast<TTreeNodes*>(Source);
    if (!nodes) {
        TPersistent::Assign(Source);
        return;
    }
    if (nodes == this)
        return;
    std::function<void(const TTreeNode*, TTreeNode*)> copy = [&](const TTreeNode* from,
                                                                 TTreeNode* parent) {
        TTreeNode* node = AddChildObject(parent, from->text_, from->data_);
        node->Assign(const_cast<TTreeNode*>(from));
        for (const TTreeNode* child : from->children_)
            copy(child, node);
    };
    const TUpdating updating(*this);
    Clear();
    for (const TTreeNode* root : nodes->roots_)
        copy(root, nullptr);
}

// ==== TCustomTreeView ==================================================================

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TCustomControl(AOwner), items_(New<TTreeNodes>(this)) {
    // New views take focus by tab, paint on the window color and start at 121 by 97 pixels.
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 97);
}

// destroying_ makes TreeChanged return early and makes any Detach that still runs skip its events
// and selection handling.
TCustomTreeView::~TCustomTreeView() {
    destroying_ = true;
    edit_.Forget();
    selected_ = nullptr;
}

// Sets the same flags as the destructor, but before base-class teardown runs, so work done there
// fires no tree events.
void TCustomTreeView::BeforeDestruction() {
    destroying_ = true;
    edit_.Forget();
    TCustomControl::BeforeDestruction();
}

// Each notification is passed on to both image-list references.
void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    detail::DropImages(images_, AComponent, Operation);
    detail::DropImages(stateImages_, AComponent, Operation);
}

// Suppressed while the node list has updates pending or the view is being destroyed; EndUpdate
// makes one call when the count returns to zero. The peer is told only when it is a tree-view
// peer, but the control repaints either way.
void TCustomTreeView::TreeChanged() {
    if (items_->updateCount_ > 0 || destroying_)
        return;
    if (auto* p = dynamic_cast<TTreeViewPeer*>(Peer()))
        p->NodesChanged();
    Invalidate();
}

void TCustomTreeView::SelectionChanged() {
    if (auto* p = dynamic_cast<TTreeViewPeer*>(Peer()))
        p->SelectionChanged();
    Invalidate();
}

// Runs for each node of a removed subtree, so a dangling pointer cannot survive in selected_, top_
// or the edit state.
void TCustomTreeView::NodeRemoved(TTreeNode* Node) {
    if (selected_ == Node)
        selected_ = nullptr;
    if (top_ == Node)
        top_ = nullptr;
    edit_.Forget(Node);
}

// -- Events --

bool TCustomTreeView::CanChange(TTreeNode* Node) {
    // allow starts true, so the change goes ahead unless the OnChanging call sets it to false.
    // CanExpand and CanCollapse follow the same pattern.
    bool allow = true;
    CallEvent(OnChanging, this, Node, allow);
    return allow;
}

void TCustomTreeView::Change(TTreeNode* Node) {
    CallEvent(OnChange, this, Node);
}

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
    bool allow = true;
    CallEvent(OnExpanding, this, Node, allow);
    return allow;
}

void TCustomTreeView::Expand(TTreeNode* Node) {
    CallEvent(OnExpanded, this, Node);
}

bool TCustomTreeView::CanCollapse(TTreeNode* Node) {
    bool allow = true;
    CallEvent(OnCollapsing, this, Node, allow);
    return allow;
}

void TCustomTreeView::Collapse(TTreeNode* Node) {
    CallEvent(OnCollapsed, this, Node);
}

void TCustomTreeView::Delete(TTreeNode* Node) {
    CallEvent(OnDeletion, this, Node);
}

// -- Selection and rows --

void TCustomTreeView::SetSelected(TTreeNode* Value) {
    // A no-op for the current node or a node of another tree. selected_ is set before the
    // ancestors expand, root first, so SetExpanded sees the new selection. If a handler vetoes an
    // expansion, the node stays hidden and EnsureVisible leaves the scroll position unchanged.
    if (Value == selected_ || (Value && Value->TreeView() != this))
        return;
    if (!CanChange(Value))
        return;
    selected_ = Value;
    if (Value) {
        std::vector<TTreeNode*> parents;
        for (TTreeNode* p = Value->parent_; p; p = p->parent_)
            parents.push_back(p);
        for (auto p = parents.rbegin(); p != parents.rend(); ++p)
            (*p)->SetExpanded(true);
        EnsureVisible(Value);
    }
    Change(Value);
    SelectionChanged();
}

// Pre-order list of every node whose ancestors are all expanded; it is rebuilt in O(visible nodes)
// on each call.
std::vector<TTreeNode*> TCustomTreeView::VisibleNodes() const {
    std::vector<TTreeNode*> nodes;
    for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNextVisible())
        nodes.push_back(n);
    return nodes;
}

// The text height of "Wg" plus 5, or the image height plus 1 when that is larger. Example: text
// height 13 and 16-pixel images give max(18, 17) = 18.
int TCustomTreeView::RowHeight() const {
    const int text = detail::ControlTextExtent(*this, "Wg").cy + 5;
    return std::max(text, images_ ? images_->Height() + 1 : 0);
}

// Counts whole rows only. Example: ClientHeight 97 with 18-pixel rows gives 5.
int TCustomTreeView::VisibleRowCount() const {
    return std::max(0, ClientHeight() / RowHeight());
}

// Falls back to the first root when no top has been stored or when a collapse has hidden the
// stored top.
TTreeNode* TCustomTreeView::TopItem() const {
    if (top_ && top_->IsVisible())
        return top_;
    return items_->GetFirstNode();
}

// Ignores nodes of another tree and hidden nodes.
void TCustomTreeView::SetTopItem(TTreeNode* Value) {
    if (Value && Value->TreeView() == this && Value->IsVisible()) {
        top_ = Value;
        Invalidate();
    }
}

// Scrolls as little as needed: a node above the top becomes the top, and a node below the last row
// becomes the bottom row. Example: rows 5, top 0 and index 7 set top_ to visible[3]. rows is at
// least 1 so a zero-height client still works. It does not repaint by itself.
void TCustomTreeView::EnsureVisible(TTreeNode* Node) {
    const auto visible = VisibleNodes();
    const auto at = std::find(visible.begin(), visible.end(), Node);
    if (at == visible.end())
        return;
    const auto topAt = std::find(visible.begin(), visible.end(), TopItem());
    const int index = static_cast<int>(at - visible.begin());
    const int top = topAt == visible.end() ? 0 : static_cast<int>(topAt - visible.begin());
    const int rows = std::max(1, VisibleRowCount());
    if (index < top)
        top_ = Node;
    else if (index >= top + rows)
        top_ = visible[static_cast<std::size_t>(index - rows + 1)];
}

// Example: level 2 with ShowRoot on and indent_ 19 gives (2+1)*19 = 57.
int TCustomTreeView::NodeIndent(const TTreeNode* Node) const {
    return (Node->Level() + (showRoot_ ? 1 : 0)) * indent_;
}

// Maps Y to a row counted from the top item. Example: top index 2, Y 40 and 18-pixel rows give
// index 2+2 = 4, or null when fewer nodes are visible.
TTreeNode* TCustomTreeView::GetNodeAt(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= ClientWidth())
        return nullptr;
    const auto visible = VisibleNodes();
    const auto topAt = std::find(visible.begin(), visible.end(), TopItem());
    const int top = topAt == visible.end() ? 0 : static_cast<int>(topAt - visible.begin());
    const int index = top + Y / RowHeight();
    return index < static_cast<int>(visible.size()) ? visible[static_cast<std::size_t>(index)]
                                                    : nullptr;
}

// -- Options --

void TCustomTreeView::SetImages(TCustomImageList* Value) {
    // Treated as a tree change because RowHeight and the text positions depend on the image list.
    detail::ReferImages(*this, images_, Value);
    TreeChanged();
}

void TCustomTreeView::SetStateImages(TCustomImageList* Value) {
    detail::ReferImages(*this, stateImages_, Value);
    TreeChanged();
}

// Negative values are clamped to 0.
void TCustomTreeView::SetIndent(int Value) {
    indent_ = std::max(0, Value);
    TreeChanged();
}

// Each setter returns early on an unchanged value; otherwise it tells a tree-view peer that the
// style changed and repaints, without TreeChanged, since the nodes did not change.
#define KV_TREEVIEW_STYLE_SETTER(Name, member)                                                     \
    void TCustomTreeView::Set##Name(bool Value) {                                                  \
        if (member == Value)                                                                       \
            return;                                                                                \
        member = Value;                                                                            \
        if (auto* p = dynamic_cast<TTreeViewPeer*>(Peer()))                                        \
            p->StyleChanged();                                                                     \
        Invalidate();                                                                              \
    }
KV_TREEVIEW_STYLE_SETTER(ShowButtons, showButtons_)
KV_TREEVIEW_STYLE_SETTER(ShowLines, showLines_)
KV_TREEVIEW_STYLE_SETTER(ShowRoot, showRoot_)
KV_TREEVIEW_STYLE_SETTER(HideSelection, hideSelection_)
KV_TREEVIEW_STYLE_SETTER(RowSelect, rowSelect_)
#undef KV_TREEVIEW_STYLE_SETTER

void TCustomTreeView::SetSortType(TSortType Value) {
    if (sortType_ == Value)
        return;
    sortType_ = Value;
    if (IsTextSort(Value))
        AlphaSort(true);
}

// stable_sort keeps nodes with equal captions in their current relative order; with Recurse, each
// child list is sorted in turn.
void TCustomTreeView::SortSiblings(std::vector<TTreeNode*>& Nodes, bool Recurse) {
    std::stable_sort(Nodes.begin(), Nodes.end(), [](const TTreeNode* a, const TTreeNode* b) {
        return detail::CompareCaptions(a->text_, b->text_) < 0;
    });
    if (Recurse)
        for (TTreeNode* n : Nodes)
            SortSiblings(n->children_, true);
}

// Sorts whatever SortType is set and always reports success.
bool TCustomTreeView::AlphaSort(bool Recurse) {
    SortSiblings(items_->roots_, Recurse);
    TreeChanged();
    return true;
}

// Expands each root over a copy of roots_, so event handlers may change the roots.
void TCustomTreeView::FullExpand() {
    for (TTreeNode* root : std::vector<TTreeNode*>(items_->roots_))
        root->Expand(true);
}

void TCustomTreeView::FullCollapse() {
    for (TTreeNode* root : std::vector<TTreeNode*>(items_->roots_))
        root->Collapse(true);
}

// -- Editing --

bool TCustomTreeView::EditNode(TTreeNode* Node) {
    // Read-only views, null nodes and foreign nodes are refused; otherwise edit_.Begin decides,
    // and it receives the OnEditing handler.
    if (readOnly_ || !Node || Node->TreeView() != this)
        return false;
    return edit_.Begin(Node, Node->text_, OnEditing);
}

// The callback writes the text only when the node still belongs to this view; SetText may then
// re-sort the siblings.
void TCustomTreeView::EndEdit(bool Accept) {
    edit_.End(Accept, OnEdited, [this](TTreeNode* Node, const AnsiString& Text) {
        if (Node->TreeView() == this)
            Node->SetText(Text);
    });
}

// -- Keys and mouse --

LRESULT TCustomTreeView::DialogCode() const {
    // While an edit is open, all keys are requested, so keys the dialog would normally handle
    // reach the editor.
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (edit_.Active() ? DLGC_WANTALLKEYS : 0);
}

// The open editor gets the key first. position is -1 with no selection. Page keys clamp to the
// ends. Example: 10 visible rows, position 3 and page 5: PageDown selects row 8, and PageUp clamps
// -2 to row 0. Up on the first root gets a null target and changes nothing.
void TCustomTreeView::DefaultKeyDown(Word Key, TShiftState) {
    if (edit_.KeyDown(Key))
        return;
    const auto visible = VisibleNodes();
    if (visible.empty())
        return;
    TTreeNode* current = selected_;
    TTreeNode* target = nullptr;
    auto at = [&](int index) {
        return visible[static_cast<std::size_t>(
            std::clamp(index, 0, static_cast<int>(visible.size()) - 1))];
    };
    const int position =
        current
            ? static_cast<int>(std::find(visible.begin(), visible.end(), current) - visible.begin())
            : -1;
    const int page = std::max(1, VisibleRowCount());
    switch (Key) {
    case VK_UP:
        target = current ? current->GetPrevVisible() : visible.front();
        break;
    case VK_DOWN:
        target = current ? current->GetNextVisible() : visible.front();
        break;
    case VK_HOME:
        target = visible.front();
        break;
    case VK_END:
        target = visible.back();
        break;
    case VK_PRIOR:
        target = at(position - page);
        break;
    case VK_NEXT:
        target = at(position + page);
        break;
    // Left collapses an expanded node; otherwise it moves to the parent, which is null for a root.
    case VK_LEFT:
        if (!current)
            return;
        if (current->expanded_ && current->HasChildren())
            current->SetExpanded(false);
        else
            target = current->parent_;
        break;
    // Right expands a collapsed node; on an expanded one it moves to the first child.
    case VK_RIGHT:
        if (!current || !current->HasChildren())
            return;
        if (!current->expanded_)
            current->SetExpanded(true);
        else
            target = current->GetFirstChild();
        break;
    case VK_ADD:
        if (current)
            current->SetExpanded(true);
        return;
    case VK_SUBTRACT:
        if (current)
            current->SetExpanded(false);
        return;
    case VK_F2:
        if (current)
            EditNode(current);
        return;
    default:
        return;
    }
    if (target)
        SetSelected(target);
}

void TCustomTreeView::DefaultKeyPress(char Key) {
    edit_.KeyPress(Key);
}

// Leaving the control commits a pending edit.
void TCustomTreeView::DoExit() {
    EndEdit(true);
    TCustomControl::DoExit();
}

// The button zone is the indent column just left of the text. Example: level 1 with ShowRoot on
// and indent_ 19 gives textLeft 38, so X from 19 to 37 toggles. A double-click toggles instead of
// selecting. Clicks below the last row only reach the base class.
void TCustomTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    edit_.Clicked();
    if (Button == mbLeft) {
        if (TTreeNode* node = GetNodeAt(X, Y)) {
            const int textLeft = NodeIndent(node);
            const bool onButton = showButtons_ && node->HasChildren() &&
                                  (showRoot_ || node->parent_) && X < textLeft &&
                                  X >= textLeft - indent_;
            if (onButton || Shift.Contains(ssDouble))
                node->SetExpanded(!node->expanded_);
            else
                SetSelected(node);
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

// -- Painting --

void TCustomTreeView::Paint() {
    // Draws rows from the top item down until the client height is filled.
    TCanvas& canvas = *Canvas();
    const int rowHeight = RowHeight();
    const auto visible = VisibleNodes();
    const auto topAt = std::find(visible.begin(), visible.end(), TopItem());
    int y = 0;
    for (auto it = topAt == visible.end() ? visible.begin() : topAt;
         it != visible.end() && y < ClientHeight(); ++it, y += rowHeight) {
        TTreeNode* node = *it;
        int x = NodeIndent(node);
        canvas.Font()->Assign(Font());
        canvas.Brush()->SetColor(Color());
        if (showButtons_ && node->HasChildren() && (showRoot_ || node->parent_)) {
            // A 9-pixel box centred in the indent column; it shows a minus when expanded, and the
            // vertical stroke turns it into a plus when collapsed.
            const TRect box = Bounds(x - indent_ / 2 - 4, y + rowHeight / 2 - 4, 9, 9);
            canvas.Rectangle(box);
            canvas.MoveTo(box.Left + 2, box.Top + 4);
            canvas.LineTo(box.Right - 2, box.Top + 4);
            if (!node->expanded_) {
                canvas.MoveTo(box.Left + 4, box.Top + 2);
                canvas.LineTo(box.Left + 4, box.Bottom - 2);
            }
        }
        const bool selected = node == selected_;
        if (images_) {
            // Uses selectedIndex_ for the selected node. A negative index skips drawing but still
            // reserves the image width, so text stays aligned.
            const int image = selected ? node->selectedIndex_ : node->imageIndex_;
            if (image >= 0)
                images_->Draw(&canvas, x, y + (rowHeight - images_->Height()) / 2, image,
                              Enabled());
            x += images_->Width() + 2;
        }
        // The highlight shows only when focused, unless HideSelection is off.
        const bool highlight = selected && (!hideSelection_ || Focused());
        if (highlight) {
            canvas.Brush()->SetColor(clHighlight);
            canvas.Font()->SetColor(clHighlightText);
        }
        // While a node is being edited, its row shows the pending edit text.
        const AnsiString& text = node == edit_.Item() ? edit_.Text() : node->text_;
        const TRect label = rowSelect_ ? Rect(x, y, ClientWidth(), y + rowHeight)
                                       : Rect(x, y, x + canvas.TextWidth(text) + 4, y + rowHeight);
        canvas.TextRect(label, x + 2, y + (rowHeight - canvas.TextHeight(text)) / 2, text);
    }
}

} // namespace kv
