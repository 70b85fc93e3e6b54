/*
 * Implements the persistence base, the component ownership tree and collections. A component keeps
 * its owned list, an optional hash index of their names, and two kinds of free-notification link.
 * freeNotifies_ holds partners under another owner; siblingNotifies_ holds partners under the same
 * owner and is used only when the owner destroys all it owns. Destruction runs through Release: it
 * marks the tree as destroying, tells free-notification partners, destroys owned components last
 * first, then leaves the owner. Collections own their items, give each an ID that is never reused,
 * and route changes to Update unless an update count is held.
 */
#include "platform/classes/Classes.h"

#include "platform/classes/Updating.h"
#include "platform/rtl/NumConv.h"

#include <algorithm>

namespace kv {

KV_IMPLEMENT_CLASS(TPersistent);

// Publishes Name and Tag as reflected properties through their getter and setter.
KV_IMPLEMENT_CLASS(TComponent, [](auto& c) {
    c.Property("Name", &TComponent::Name, &TComponent::SetName);
    c.Property("Tag", &TComponent::Tag, &TComponent::SetTag);
});

KV_IMPLEMENT_CLASS(TCollectionItem);
KV_IMPLEMENT_CLASS(TCollection);
KV_IMPLEMENT_CLASS(TOwnedCollection);

namespace {

// Shared by Components and Items: index 5 on a list of 3 gives "List index out of bounds (5)".
[[noreturn]] void ListIndexError(int index) {
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

// Sets a variable for the lifetime of the object and gives it back its value after.
template <class T> class TRestoreOnExit {
public:
    // saved_ copies the old value before the assignment, and the destructor puts it back even when
    // the scope is left by an exception.
    TRestoreOnExit(T& variable, T value) : variable_(variable), saved_(variable) {
        variable_ = value;
    }
    ~TRestoreOnExit() { variable_ = saved_; }
    TRestoreOnExit(const TRestoreOnExit&) = delete;
    TRestoreOnExit& operator=(const TRestoreOnExit&) = delete;

private:
    T& variable_;
    T saved_;
};

} // namespace

// ---- TPersistent ----------------------------------------------------------------

void TPersistent::Assign(TPersistent* Source) {
    // AssignError is [[noreturn]], so a null source never reaches the dereference below.
    if (!Source)
        AssignError(nullptr);
    // The source decides how to copy itself; the base AssignTo raises with the source as "from"
    // and this as "to".
    Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) {
    Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
    const AnsiString sourceName = Source ? Source->ClassName() : AnsiString("nil");
    throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

AnsiString TPersistent::GetNamePath() const {
    AnsiString path = ClassName();
    // An owner with an empty path (an unnamed component, say) leaves just the class name with no
    // leading dot.
    if (const TPersistent* owner = GetOwner()) {
        const AnsiString ownerPath = owner->GetNamePath();
        if (!ownerPath.empty())
            path = ownerPath + "." + path;
    }
    return path;
}

TPersistent* TPersistent::GetOwner() const {
    return nullptr;
}

// ---- TComponent -----------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Set before Release, so components removed while this owner is destroyed skip SetReference on
    // this object's fields.
    inDestructor_ = true;
    // After BeforeDestruction this second Release finds csDestroying set, the lists empty and
    // owner_ null, so it repeats nothing.
    Release();
}

void TComponent::BeforeDestruction() {
    TPersistent::BeforeDestruction();
    Release();
}

void TComponent::Release() {
    Destroying();
    NotifyFreeNotifies();
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::NotifyFreeNotifies() {
    // Popping before telling shrinks the list on every pass; the partner's Notification(opRemove)
    // also unlinks both ways through RemoveFreeNotification.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        other->UnlinkFreeNotify(this);
        other->Notification(this, opRemove);
    }
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        ListIndexError(index);
    return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!owner_)
        return -1;
    const auto& list = owner_->components_;
    // While owner_ is set this component is in the owner's list, so find yields a real index.
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TComponent::SetComponentIndex(int index) {
    if (!owner_)
        return;
    auto& list = owner_->components_;
    const int current = ComponentIndex();
    // Out-of-range targets clamp: with 4 components, 9 becomes 3 and -2 becomes 0.
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (index == current)
        return;
    list.erase(list.begin() + current);
    list.insert(list.begin() + index, this);
}

void TComponent::SetName(const AnsiString& NewName) {
    if (name_ == NewName)
        return;
    // An empty name is allowed; FindComponent never matches it.
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError("'" + NewName + "' is not a valid component name");
    if (owner_)
        owner_->ValidateRename(this, name_, NewName);
    else
        ValidateRename(nullptr, name_, NewName);
    // Checks the owner's field type before changing anything. The old field is cleared while name_
    // still holds the old name, and the index is re-keyed around the assignment, because its keys
    // view name_.
    CheckReference(owner_, NewName);
    SetReference(false);
    if (owner_)
        owner_->UnindexName(this);
    name_ = NewName;
    if (owner_)
        owner_->IndexName(this);
    SetReference(true);
}

void TComponent::ValidateRename(TComponent* AComponent, const AnsiString& CurName,
                                const AnsiString& NewName) {
    // SameName lets a component change only the case of its own name without clashing with itself.
    if (AComponent && !SameName(CurName, NewName) && FindComponent(NewName))
        throw EComponentError("A component named " + NewName + " already exists");
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty())
        return nullptr;
    // Below 16 owned components a case-insensitive scan is used; from 16 on, the first lookup
    // builds the index.
    constexpr std::size_t kIndexedFrom = 16; // fewer are searched in the list
    if (!names_ && components_.size() >= kIndexedFrom)
        BuildNameIndex();
    if (names_) {
        const auto it = names_->find(name);
        return it == names_->end() ? nullptr : it->second;
    }
    for (TComponent* c : components_)
        if (SameName(c->name_, name))
            return c;
    return nullptr;
}

void TComponent::BuildNameIndex() const {
    // Keys are views of each component's name_, so a name must be unindexed before it changes and
    // indexed again after.
    auto names = std::make_unique<TNameIndex>();
    names->reserve(components_.size());
    for (TComponent* c : components_)
        if (!c->name_.empty() && !names->emplace(c->name_, c).second)
            return; // two of one name: the list decides which is found
    names_ = std::move(names);
}

void TComponent::IndexName(TComponent* AComponent) {
    // A second component with an indexed name drops the whole index, falling back to the list
    // order.
    if (names_ && !AComponent->name_.empty() &&
        !names_->emplace(AComponent->name_, AComponent).second)
        names_.reset();
}

void TComponent::UnindexName(const TComponent* AComponent) {
    if (!names_ || AComponent->name_.empty())
        return;
    const auto it = names_->find(AComponent->name_);
    // Erases only an entry that maps to this very component.
    if (it != names_->end() && it->second == AComponent)
        names_->erase(it);
}

void TComponent::InsertComponent(TComponent* AComponent) {
    // Inserting into the current owner changes nothing and tells no one.
    if (AComponent->owner_ == this)
        return;
    // An empty CurName means any existing match counts as a clash; both checks run before leaving
    // the old owner, so a failure leaves it where it was.
    ValidateRename(AComponent, AnsiString(), AComponent->name_);
    AComponent->CheckReference(this, AComponent->name_);
    if (AComponent->owner_)
        AComponent->owner_->RemoveComponent(AComponent);
    Insert(AComponent);
    AComponent->SetReference(true);
    // SetDesigning recurses, so the whole subtree becomes designing.
    if (state_.Contains(csDesigning))
        AComponent->SetDesigning(true);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    if (AComponent->owner_ != this)
        return;
    // With an empty new name the base check finds nothing; the call is a hook for ValidateRename
    // overrides.
    ValidateRename(AComponent, AComponent->name_, AnsiString());
    // The component is still in the list, so the walk in PassOn reaches it and its siblings before
    // it leaves.
    Notification(AComponent, opRemove);
    AComponent->SetReference(false);
    Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
    components_.push_back(AComponent);
    AComponent->owner_ = this;
    // insertListeners_ lets PassOn skip an insert entirely when no owned component asked to hear
    // one.
    if (AComponent->hearsInserts_)
        ++insertListeners_;
    IndexName(AComponent);
}

void TComponent::Remove(TComponent* AComponent) {
    UnindexName(AComponent);
    // Most removals take the last one (destroying all, last first).
    auto it = std::find(components_.rbegin(), components_.rend(), AComponent);
    if (it != components_.rend())
        components_.erase(std::next(it).base());
    // Sibling links hold only while both share this owner.
    AComponent->UnlinkSiblings();
    AComponent->owner_ = nullptr;
    if (AComponent->hearsInserts_)
        --insertListeners_;
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* instance = components_.back();
        // Only components with csFreeNotification have links to tell; RemoveGoingTogether tells
        // the owner and those links, while the others leave without any notification.
        if (instance->state_.Contains(csFreeNotification))
            RemoveGoingTogether(instance);
        else {
            instance->SetReference(false);
            Remove(instance);
        }
        // Destroyed after removal, so its own Release finds owner_ null and does not come back
        // here.
        DestroyObject(instance);
    }
}

void TComponent::RemoveGoingTogether(TComponent* AComponent) {
    ValidateRename(AComponent, AComponent->name_, AnsiString());
    {
        // notPassedOn_ makes this owner's Notification skip PassOn for AComponent, so the other
        // components going together are not told; it is restored when the block ends, even on an
        // exception.
        const TRestoreOnExit<const TComponent*> restore(notPassedOn_, AComponent);
        Notification(AComponent, opRemove);
    }
    AComponent->NotifySiblings();
    AComponent->SetReference(false);
    Remove(AComponent);
}

void TComponent::DestroyOwned(const std::vector<TComponent*>& list) {
    // In the order of the list, each once; `sorted` answers membership.
    std::vector<TComponent*> sorted;
    sorted.reserve(list.size());
    for (TComponent* c : list)
        if (c && c->owner_ == this)
            sorted.push_back(c);
    // Sorting and unique give a deduplicated set for binary search: for the list {c, a, c, x} with
    // x owned elsewhere, sorted holds a and c, and `going` gets c, then a.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty())
        return;
    std::vector<TComponent*> going;
    going.reserve(sorted.size());
    // `taken` makes a component listed twice be handled once.
    std::vector<bool> taken(sorted.size());
    for (TComponent* c : list) {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), c);
        if (at == sorted.end() || *at != c || taken[static_cast<std::size_t>(at - sorted.begin())])
            continue;
        taken[static_cast<std::size_t>(at - sorted.begin())] = true;
        // All are marked destroying before any leaves the list.
        c->Destroying();
        going.push_back(c);
    }
    for (TComponent* c : going)
        UnindexName(c);
    // All going components leave components_ in one pass before any notification, so PassOn below
    // reaches only those that stay.
    std::erase_if(components_, [&](TComponent* c) {
        return std::binary_search(sorted.begin(), sorted.end(), c);
    });
    for (TComponent* c : going) {
        // The going component is no longer listed, so the walk does not tell it about itself.
        Notification(c, opRemove);
        c->SetReference(false);
        c->UnlinkSiblings();
        c->owner_ = nullptr;
        if (c->hearsInserts_)
            --insertListeners_;
    }
    // Destroyed last, once every link is cut, so their destructors find owner_ null.
    for (TComponent* c : going)
        DestroyObject(c);
}

void TComponent::Destroying() {
    // Stops the marking from running again, for this component and for the ones it owns.
    if (state_.Contains(csDestroying))
        return;
    state_.Include(csDestroying);
    for (TComponent* c : components_)
        c->Destroying();
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this)
        return;
    // Tracing A.FreeNotification(B) under different owners: A stores B and calls
    // B.FreeNotification(A), which stores A and calls back. That third call finds B already stored
    // and stops, leaving both linked and both flagged.
    if (!owner_ || AComponent->owner_ != owner_) {
        if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) ==
            freeNotifies_.end()) {
            freeNotifies_.push_back(AComponent);
            AComponent->FreeNotification(this);
        }
    } else {
        // Under a shared owner the link goes to the sibling lists; only this side gets
        // csFreeNotification here.
        LinkSibling(AComponent);
    }
    state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent)
        return;
    // Cuts the link in both directions and in both kinds of list.
    UnlinkFreeNotify(AComponent);
    AComponent->UnlinkFreeNotify(this);
    UnlinkSibling(AComponent);
}

void TComponent::SetInsertNotification(bool value) {
    // Returning on no change keeps the owner's insertListeners_ an exact count.
    if (value == hearsInserts_)
        return;
    hearsInserts_ = value;
    if (owner_)
        owner_->insertListeners_ += value ? 1 : -1;
}

void TComponent::LinkSibling(TComponent* AComponent) {
    // From the end: a component usually asks again about the one it asked about last.
    if (std::find(siblingNotifies_.rbegin(), siblingNotifies_.rend(), AComponent) !=
        siblingNotifies_.rend())
        return;
    siblingNotifies_.push_back(AComponent);
    AComponent->siblingNotifies_.push_back(this);
}

void TComponent::UnlinkSibling(TComponent* AComponent) {
    // An empty list cannot name AComponent, so the other's list is left untouched.
    if (siblingNotifies_.empty())
        return;
    std::erase(siblingNotifies_, AComponent);
    std::erase(AComponent->siblingNotifies_, this);
}

void TComponent::UnlinkSiblings() {
    // Removes this from each partner's list before clearing its own, so no partner keeps a pointer
    // to it.
    for (TComponent* other : siblingNotifies_)
        std::erase(other->siblingNotifies_, this);
    siblingNotifies_.clear();
}

void TComponent::NotifySiblings() {
    // Unlinking before telling makes every pass shrink the list.
    while (!siblingNotifies_.empty()) {
        TComponent* other = siblingNotifies_.back();
        UnlinkSibling(other);
        other->Notification(this, opRemove);
    }
}

void TComponent::UnlinkFreeNotify(TComponent* AComponent) {
    auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent);
    if (it != freeNotifies_.end())
        freeNotifies_.erase(it);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    // A removal first drops every link to the removed component, so none outlives it.
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    if (AComponent && AComponent == notPassedOn_)
        return;
    PassOn(AComponent, Operation);
}

void TComponent::PassOn(TComponent* AComponent, TOperation Operation) {
    const bool insert = Operation == opInsert;
    // An insert stops here when no owned component hears inserts.
    if (insert && insertListeners_ == 0)
        return;
    // Components may leave the list while told; walk from the end within bounds.
    for (std::size_t i = components_.size(); i-- > 0;) {
        // The index is rechecked because a handler may remove components from this list.
        if (i < components_.size() && (!insert || components_[i]->hearsInserts_))
            components_[i]->Notification(AComponent, Operation);
    }
}

void TComponent::SetDesigning(bool value) {
    if (value)
        state_.Include(csDesigning);
    else
        state_.Exclude(csDesigning);
    for (TComponent* c : components_)
        c->SetDesigning(value);
}

void TComponent::Loaded() {
    state_.Exclude(csLoading);
}

AnsiString TComponent::GetNamePath() const {
    return name_;
}

TPersistent* TComponent::GetOwner() const {
    return owner_;
}

void TComponent::CheckReference(const TComponent* owner, const AnsiString& newName) const {
    if (!owner || newName.empty())
        return;
    // A field of the owner's class named like the component must accept its class: a field of one
    // class named Edit1 rejects a component of an unrelated class.
    const TFieldInfo* field = owner->ClassType()->FindField(newName);
    if (field && !InheritsFrom(field->FieldClass))
        throw EComponentError("Field " + field->Name + " of " + owner->ClassName() + " is a " +
                              field->FieldClass->ClassName() + ", not a " + ClassName());
}

void TComponent::SetReference(bool enable) {
    // A published field lives in the owner's most derived part; once the owner's
    // destructor runs, that part is gone and is not written any more.
    if (!owner_ || name_.empty() || owner_->inDestructor_)
        return;
    const TFieldInfo* field = owner_->ClassType()->FindField(name_);
    if (!field)
        return;
    // Disabling clears the field only if it still points at this, so another component's field is
    // left alone.
    if (enable)
        field->Access->Set(owner_, this);
    else if (field->Access->Get(owner_) == this)
        field->Access->Set(owner_, nullptr);
}

// ---- TCollectionItem ------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* Collection) {
    // Through InsertItem the collection appends the item and gives it the next ID.
    SetCollection(Collection);
}

TCollectionItem::~TCollectionItem() {
    if (collection_)
        collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* value) {
    if (value == collection_)
        return;
    if (collection_)
        collection_->RemoveItem(this);
    // InsertItem sets collection_; RemoveItem above clears it.
    if (value)
        value->InsertItem(this);
}

int TCollectionItem::Index() const {
    if (!collection_)
        return -1;
    const auto& items = collection_->items_;
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int value) {
    const int current = Index();
    // No collection or no move means no change and no Update.
    if (current < 0 || value == current)
        return;
    auto& items = collection_->items_;
    // Clamped like SetComponentIndex: an index past the end moves the item to the end.
    value = std::clamp(value, 0, static_cast<int>(items.size()) - 1);
    items.erase(items.begin() + current);
    items.insert(items.begin() + value, this);
    // true reports the whole collection, since other items' positions shifted.
    Changed(true);
}

AnsiString TCollectionItem::DisplayName() const {
    return ClassName();
}

AnsiString TCollectionItem::GetNamePath() const {
    if (!collection_)
        return ClassName();
    // Such as "Form1.Columns[2]" when the owner publishes the collection as Columns.
    return collection_->GetNamePath() + "[" + IntToStr(Index()) + "]";
}

TPersistent* TCollectionItem::GetOwner() const {
    return collection_;
}

void TCollectionItem::Changed(bool allItems) {
    // While an update is held nothing is reported; EndUpdate reports once with null.
    if (collection_ && collection_->updateCount_ == 0)
        collection_->Update(allItems ? nullptr : this);
}

// ---- TCollection ----------------------------------------------------------------

TCollection::TCollection(TClass itemClass) : itemClass_(itemClass) {
    if (!itemClass || !itemClass->InheritsFrom(TCollectionItem::StaticClass()))
        throw EInvalidOperation("A collection holds items of a TCollectionItem class");
}

TCollection::~TCollection() {
    // Holding the count makes each item's removal below skip Update.
    updateCount_ = 1;
    // Each item's destructor removes it from items_ through RemoveItem, so the loop ends.
    while (!items_.empty())
        DestroyObject(items_.back());
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return items_[static_cast<std::size_t>(index)];
}

TCollectionItem* TCollection::Add() {
    // CreateItem builds the item with this collection, and its constructor appends it.
    return static_cast<TCollectionItem*>(itemClass_->CreateItem(this));
}

TCollectionItem* TCollection::Insert(int index) {
    TCollectionItem* item = Add();
    // The add and then the move each call Update when no update is held.
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index) {
    DestroyObject(Items(index));
}

void TCollection::Clear() {
    if (items_.empty())
        return;
    const TUpdating updating(*this);
    while (!items_.empty())
        DestroyObject(items_.back());
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : items_)
        if (item->id_ == id)
            return item;
    return nullptr;
}

void TCollection::BeginUpdate() {
    ++updateCount_;
}

void TCollection::EndUpdate() {
    // Extra EndUpdate calls stop at zero; Update runs only once the count is zero.
    if (updateCount_ > 0)
        --updateCount_;
    Changed();
}

void TCollection::Assign(TPersistent* Source) {
    // A source that is not a collection goes to the base, which raises unless the source's
    // AssignTo handles it.
    auto* source = dynamic_cast<TCollection*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    const TUpdating updating(*this);
    Clear();
    for (TCollectionItem* item : source->items_)
        Add()->Assign(item);
}

AnsiString TCollection::GetNamePath() const {
    TPersistent* owner = GetOwner();
    if (!owner)
        return ClassName();
    const AnsiString ownerPath = owner->GetNamePath();
    if (ownerPath.empty())
        return ClassName();
    // Searches the owner's published class properties for the one holding this collection.
    for (const TPropInfo* prop : GetPropList(owner->ClassType()))
        if (prop->Kind() == tkClass && prop->Access->GetObject(owner) == this)
            return ownerPath + "." + prop->Name;
    return ClassName();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed() {
    if (updateCount_ == 0)
        Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item) {
    items_.push_back(item);
    item->collection_ = this;
    // IDs only increase: with items 0, 1 and 2, deleting 1 leaves the next Add with ID 3.
    item->id_ = nextId_++;
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end())
        items_.erase(it);
    // collection_ is cleared even when the item was not listed.
    item->collection_ = nullptr;
    Changed();
}

TOwnedCollection::TOwnedCollection(TPersistent* AOwner, TClass itemClass)
    : TCollection(itemClass), owner_(AOwner) {}

} // namespace kv
