#pragma once
// The classes every component builds on: TPersistent, TComponent (owner,
// ordered components, names, free notification, loading state), collections and
// string lists; and the common event type TNotifyEvent.
//
// Conventions of the object model's C++ form:
// - A property X is read with `X()` and written with `SetX(value)`; an indexed
//   property with `X(i)` and `SetX(i, value)`. Event properties are public data
//   members of an event type (`OnChange`), assigned directly.
// - Methods and properties keep the toolkit's names and meanings.
// - Ownership follows Object.h: an owner destroys the components it owns.
#include "platform/classes/Events.h"
#include "platform/classes/Object.h"
#include "platform/classes/TypInfo.h"

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv {

KV_EVENT(TNotifyEvent, void(TObject* Sender));

// ---- TPersistent ----------------------------------------------------------------

class TPersistent : public TObject {
    KV_CLASS(TPersistent, TObject)
public:
    // Copies `Source` into this object. The default asks Source->AssignTo(this); when
    // nobody knows how, EConvertError "Cannot assign a TSource to a TDest"
    // ("a nil" for a null source).
    virtual void Assign(TPersistent* Source);
    // The name of the object as a path from its owner: "Form1.Font", "Columns[2]".
    virtual AnsiString GetNamePath() const;
    // The object that owns this one for naming (a component, a collection).
    virtual TPersistent* GetOwner() const;

protected:
    // Copies this object into `Dest`; the default raises the assign error.
    virtual void AssignTo(TPersistent* Dest);
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};

// ---- TComponent -----------------------------------------------------------------

KV_ENUM(TOperation, opInsert, opRemove);
KV_ENUM(TComponentStateItem, csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor,
        csUpdating, csFixups, csFreeNotification, csInline, csDesignInstance);
KV_SET(TComponentState, TComponentStateItem);

// A named object that may own other components and be owned.
//
// Lifetime: the owner destroys what it owns, last component first, when it is
// destroyed itself. Destroying an owned component removes it from the owner.
// While a component is destroyed, every component that asked for its free
// notification (FreeNotification), and the owner with all its other components,
// receive Notification(component, opRemove), so that they drop references to it.
// When the owner destroys all it owns together (DestroyComponents, and so when it is
// destroyed), the components going with it are not told of each other one by one:
// each removal reaches the owner itself and those that asked for free notification of
// the component (or it of them), whether they share its owner or not.
// A component inserted into an owner is told to the owner (Notification(component,
// opInsert)) and, through it, to those of its components that asked to hear of
// inserts (SetInsertNotification), each passing it on to its own that asked; the
// others hear only of removals.
// A published field of the owner named like the component (see TClassBuilder::
// Field) points to it while it has that name, and becomes null when it is renamed
// or removed.
class TComponent : public TPersistent {
    KV_CLASS(TComponent, TPersistent)
public:
    // With an owner, the owner owns the new component (see Object.h).
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    void BeforeDestruction() override;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // EListError "List index out of bounds (N)" outside 0..ComponentCount-1.
    TComponent* Components(int index) const;
    // Position among the owner's components (-1 without owner).
    int ComponentIndex() const;
    void SetComponentIndex(int index);

    const AnsiString& Name() const { return name_; }
    // A valid identifier or empty; unique among the owner's components without
    // regard to case. EComponentError "'X' is not a valid component name" /
    // "A component named X already exists".
    virtual void SetName(const AnsiString& NewName);
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }

    // The owned component named `name` (without regard to case); null when none or
    // when `name` is empty.
    TComponent* FindComponent(std::string_view name) const;
    // Takes over (or gives up) ownership of `AComponent`; its name must be unique.
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    // Destroys every owned component, last first (told as the class comment says).
    void DestroyComponents();
    // Destroys the listed components this one owns (others in the list are left
    // alone), at once: they leave the owned list together, so the removal of each is
    // told to the components that stay (and to its free-notification links), not
    // to the others going with it. Costs in proportion to the components involved,
    // where removing them one by one would tell every one about every other.
    void DestroyOwned(const std::vector<TComponent*>& list);
    // Marks this component and those it owns as being destroyed.
    void Destroying();

    // Asks for Notification(AComponent, opRemove) when AComponent is destroyed (and
    // the other way round). RemoveFreeNotification undoes it.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);
    // Asks (or stops asking) to be told of the components inserted into the owner
    // (see the class comment). A new component does not ask.
    void SetInsertNotification(bool value);
    bool InsertNotification() const { return hearsInserts_; }
    // Told about components inserted into or removed from the owner, and about the
    // destruction of components this one asked notification of. The default drops
    // the free-notification link of a removed component and passes a removal on to
    // every owned component, an insert to the owned components that asked for it
    // (SetInsertNotification). Descendants call the inherited one.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

    TComponentState ComponentState() const { return state_; }
    // For the description reader and the designer: sets flags such as csLoading and
    // csReading (Loaded clears csLoading).
    void IncludeComponentState(TComponentState flags) { state_ = state_ + flags; }
    void ExcludeComponentState(TComponentState flags) { state_ = state_ - flags; }
    // csDesigning on this component and those it owns.
    void SetDesigning(bool value);
    // Called once all properties were read from a description. The default clears
    // csLoading. Descendants call the inherited one first.
    virtual void Loaded();

    AnsiString GetNamePath() const override;
    TPersistent* GetOwner() const override;

protected:
    // Raises when `NewName` (for AComponent, currently CurName) is taken among
    // this component's components.
    virtual void ValidateRename(TComponent* AComponent, const AnsiString& CurName,
                                const AnsiString& NewName);

private:
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    // The name index of the owned components: made by FindComponent once there are
    // many, kept true on insert, remove and rename, dropped when two share a name.
    void IndexName(TComponent* AComponent);
    void UnindexName(const TComponent* AComponent);
    void BuildNameIndex() const;
    void SetReference(bool enable);
    void CheckReference(const TComponent* owner, const AnsiString& newName) const;
    void UnlinkFreeNotify(TComponent* AComponent);
    void NotifyFreeNotifies();
    // Free-notification links between components of one owner: recorded both ways, kept
    // while both share the owner, and used only when the owner destroys all it owns.
    void LinkSibling(TComponent* AComponent);
    void UnlinkSibling(TComponent* AComponent);
    void UnlinkSiblings();
    void NotifySiblings();
    // The removal of one component while all are destroyed together.
    void RemoveGoingTogether(TComponent* AComponent);
    // Passes a notification on to the owned components (to those that hear of inserts
    // for an insert).
    void PassOn(TComponent* AComponent, TOperation Operation);
    // Notifications, owned components and the owner link, once (BeforeDestruction
    // or, for a plain delete, the destructor).
    void Release();

    TComponent* owner_ = nullptr;
    bool inDestructor_ = false;
    bool hearsInserts_ = false; // see SetInsertNotification
    int insertListeners_ = 0;   // owned components that hear of inserts
    AnsiString name_;
    int tag_ = 0;
    TComponentState state_;
    std::vector<TComponent*> components_; // owned
    std::vector<TComponent*> freeNotifies_;
    std::vector<TComponent*> siblingNotifies_; // see LinkSibling
    // While the owner's own Notification runs for it, this owned component's removal is
    // not passed on to the other owned components (RemoveGoingTogether).
    const TComponent* notPassedOn_ = nullptr;
    using TNameIndex = std::unordered_map<std::string_view, TComponent*, TNameHash, TNameEqual>;
    mutable std::unique_ptr<TNameIndex> names_; // keys view the components' names
};

// ---- Collections ----------------------------------------------------------------

class TCollection;

// An item of a collection. Item classes have a constructor taking the collection
// (TCollectionItem(TCollection*)), so TCollection::Add can create them through
// the collection's item class. Destroying an item removes it from its collection.
class TCollectionItem : public TPersistent {
    KV_CLASS(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* Collection);
    ~TCollectionItem() override;

    TCollection* Collection() const { return collection_; }
    // Moves the item into another collection (or out of any, with null).
    void SetCollection(TCollection* value);
    // A number unique within the collection, never reused.
    int ID() const { return id_; }
    // Position in the collection (-1 without collection).
    int Index() const;
    void SetIndex(int value);
    // The name shown for the item; the default is the class name.
    virtual AnsiString DisplayName() const;

    AnsiString GetNamePath() const override;
    TPersistent* GetOwner() const override;

protected:
    // Tells the collection that this item (allItems: every item) changed.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

// An ordered list of items of one item class, which it owns.
class TCollection : public TPersistent {
    KV_CLASS(TCollection, TPersistent)
public:
    // `itemClass` must descend from TCollectionItem (EInvalidOperation otherwise).
    explicit TCollection(TClass itemClass);
    ~TCollection() override;

    TClass ItemClass() const { return itemClass_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // EListError "List index out of bounds (N)".
    TCollectionItem* Items(int index) const;
    // A new item of the item class at the end (Insert: at `index`).
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TCollectionItem* FindItemID(int id) const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // Replaces the items by copies of Source's items (Assign item by item).
    void Assign(TPersistent* Source) override;
    // "Owner.PropName" when an owner publishes this collection, else the class name.
    AnsiString GetNamePath() const override;

protected:
    // Called after changes while not updating (item: the changed item, or null
    // when the whole collection changed).
    virtual void Update(TCollectionItem* Item);
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    TClass itemClass_;
    std::vector<TCollectionItem*> items_; // owned
    int nextId_ = 0;
    int updateCount_ = 0;
};

// A collection that names its owner (for name paths and descriptions).
class TOwnedCollection : public TCollection {
    KV_CLASS(TOwnedCollection, TCollection)
public:
    TOwnedCollection(TPersistent* AOwner, TClass itemClass);
    TPersistent* GetOwner() const override { return owner_; }

private:
    TPersistent* owner_;
};

// ---- String lists ---------------------------------------------------------------

// A list of byte strings, each with an object reference. Indexes out of range
// raise EStringListError "List index out of bounds (N)".
//
// Lines of the form name=value: the name is the text before the first '='; names
// are looked up without regard to case (as IndexOf compares).
class TStrings : public TPersistent {
    KV_CLASS(TStrings, TPersistent)
public:
    int Count() const { return GetCount(); }
    AnsiString Strings(int index) const { return Get(index); }
    AnsiString operator[](int index) const { return Get(index); }
    void SetStrings(int index, const AnsiString& value) { Put(index, value); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* value) { PutObject(index, value); }

    // Adds at the end (a sorted list puts it in order); returns the index.
    virtual int Add(const AnsiString& S);
    virtual int AddObject(const AnsiString& S, TObject* AObject);
    void Append(const AnsiString& S) { Add(S); }
    void AddStrings(TStrings* Strings);
    virtual void Insert(int Index, const AnsiString& S) = 0;
    void InsertObject(int Index, const AnsiString& S, TObject* AObject);
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int Index1, int Index2);
    // Moves the line at CurIndex to NewIndex.
    virtual void Move(int CurIndex, int NewIndex);

    // The first line equal to S (CompareStrings); -1 when none.
    virtual int IndexOf(std::string_view S) const;
    // The first line whose name is Name; -1 when none.
    virtual int IndexOfName(std::string_view Name) const;
    int IndexOfObject(const TObject* AObject) const;

    // The name of line i: its text before the first '=', '' when it has none.
    AnsiString Names(int Index) const;
    // The value of the first line named Name: the text after its first '='; '' when
    // there is no such line.
    AnsiString Values(std::string_view Name) const;
    // Replaces the first line named Name by "Name=Value", or adds it; an empty Value
    // deletes the line.
    void SetValues(std::string_view Name, const AnsiString& Value);
    // The text after the first '=' of line i ('' when none).
    AnsiString ValueFromIndex(int Index) const;
    void SetValueFromIndex(int Index, const AnsiString& Value);

    // Every line followed by CR LF. Setting splits at CR LF, LF or CR.
    virtual AnsiString Text() const;
    virtual void SetText(std::string_view Value);
    // Lines joined by Delimiter; a line that holds a blank, a control character,
    // the quote or the delimiter is quoted with QuoteChar (inner quotes doubled).
    // A list of one empty line gives two quote characters. Setting splits at the
    // delimiter and at blanks outside quotes; a delimiter at the end adds an
    // empty line.
    AnsiString DelimitedText() const;
    void SetDelimitedText(std::string_view Value);
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char value) { delimiter_ = value; }
    char QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char value) { quoteChar_ = value; }
    // DelimitedText with ',' and '"'.
    AnsiString CommaText() const;
    void SetCommaText(std::string_view Value);

    // Changes between BeginUpdate and the last EndUpdate notify once, at the end.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // Same lines (and nothing more) as Strings.
    bool Equals(const TStrings* Strings) const;
    // From another TStrings: the lines and objects replace this list's.
    void Assign(TPersistent* Source) override;

protected:
    virtual AnsiString Get(int Index) const = 0;
    virtual int GetCount() const = 0;
    virtual TObject* GetObject(int Index) const;
    virtual void Put(int Index, const AnsiString& S);
    virtual void PutObject(int Index, TObject* AObject);
    // Updating is true when the first BeginUpdate starts, false after the last EndUpdate.
    virtual void SetUpdateState(bool Updating);
    // How lines compare in IndexOf, IndexOfName and sorting (default: without case).
    virtual int CompareStrings(std::string_view S1, std::string_view S2) const;
    // EStringListError with `message` / "List index out of bounds (N)".
    [[noreturn]] void Error(const AnsiString& message) const;
    [[noreturn]] void IndexError(int index) const;

private:
    AnsiString JoinDelimited(char delimiter, char quoteChar) const;
    void SplitDelimited(std::string_view Value, char delimiter, char quoteChar);

    char delimiter_ = ',';
    char quoteChar_ = '"';
    int updateCount_ = 0;
};

KV_ENUM(TDuplicates, dupIgnore, dupAccept, dupError);

// Horizontal placement of text in a control or a field.
KV_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter);

class TStringList;
// Sort order of CustomSort: <0, 0, >0 comparing lines Index1 and Index2.
using TStringListSortCompare = std::function<int(TStringList* List, int Index1, int Index2)>;

// The list of strings that keeps its lines itself.
// Sorted lists keep their order on Add; Insert, SetStrings and Move raise
// EStringListError "Operation not allowed on sorted string list"; duplicates
// follow Duplicates (dupError: "String list does not allow duplicates").
class TStringList : public TStrings {
    KV_CLASS(TStringList, TStrings)
public:
    TStringList() = default;
    ~TStringList() override;

    int Add(const AnsiString& S) override;
    int AddObject(const AnsiString& S, TObject* AObject) override;
    void Insert(int Index, const AnsiString& S) override;
    void Delete(int Index) override;
    void Clear() override;
    void Exchange(int Index1, int Index2) override;
    void Move(int CurIndex, int NewIndex) override;
    int IndexOf(std::string_view S) const override;
    int IndexOfName(std::string_view Name) const override;

    // Binary search of a sorted list: true when found; Index is the match (with
    // dupAccept the first one) or where S would go.
    bool Find(std::string_view S, int& Index) const;
    void Sort();
    void CustomSort(const TStringListSortCompare& Compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates value) { duplicates_ = value; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);
    // When true the list frees the objects of deleted lines and its own.
    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool value) { ownsObjects_ = value; }

    // Before and after every change (not while updating; once at EndUpdate).
    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    AnsiString Get(int Index) const override;
    int GetCount() const override;
    TObject* GetObject(int Index) const override;
    void Put(int Index, const AnsiString& S) override;
    void PutObject(int Index, TObject* AObject) override;
    void SetUpdateState(bool Updating) override;
    int CompareStrings(std::string_view S1, std::string_view S2) const override;
    virtual void Changing();
    virtual void Changed();

private:
    struct Item {
        AnsiString text;
        TObject* object = nullptr;
    };
    void InsertItem(int index, const AnsiString& s, TObject* object);
    void CheckIndex(int index) const;
    void FreeObject(TObject* object);

    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    bool ownsObjects_ = false;
    TDuplicates duplicates_ = dupIgnore;
};

} // namespace kv
