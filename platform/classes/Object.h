#pragma once
// The root of the object model: TObject, class references (TClass), the
// virtual constructor, the class registry and the ownership helpers.
//
// Declaring a class of the object model takes two lines:
//
//     // Header: inside the class body (any access section; it leaves `private:` behind).
//     class TForm : public TCustomForm {
//         KV_CLASS(TForm, TCustomForm)
//     public:
//         explicit TForm(TComponent* AOwner);
//     };
//
//     // Source file, in the class's namespace: defines the class reference,
//     // its published members (see TypInfo.h) and registers the class by name.
//     KV_IMPLEMENT_CLASS(TForm);
//     KV_IMPLEMENT_CLASS(TfrmX, [](auto& c) { c.Field("btnOk", &TfrmX::btnOk); });
//
// KV_CLASS gives the class `inherited` (the parent), a static `StaticClass()`
// (its class reference) and overrides `ClassType()`. A class without it reports
// its nearest KV_CLASS ancestor as its class. Only single, non-virtual
// inheritance from TObject is supported along a chain of KV_CLASS classes.
// KV_IMPLEMENT_CLASS needs TypInfo.h (Classes.h includes it).
//
// Ownership (the rule everywhere in the object model):
// - An object without an owner belongs to whoever created it. Hold it in
//   `Owned<T>` (a std::unique_ptr whose deleter runs BeforeDestruction first),
//   as returned by `New<T>(...)` and by `TMetaClass::Create()`.
// - A component created with an owner belongs to the owner: the owner destroys it
//   when the owner is destroyed. The pointer the creator gets only observes it.
//   `NewComponent<T>(owner)` and `TMetaClass::Create(owner)` return such pointers.
// - Destroying an owned component earlier (delete, Free, FreeAndNil) is allowed:
//   it removes itself from its owner.
// - Create forms and data modules through New<T>, NewComponent<T> or a class
//   reference, so that AfterConstruction runs once the object is complete.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv {

class TObject;
class TComponent;
class TCollection;
class TMetaClass;
class TMethodCode;
struct TPropInfo;
struct TMethodEntry;
struct TFieldInfo;
struct TTypeInfo;

// A class reference: the metaclass object of a class (one per class).
using TClass = const TMetaClass*;

// Deleter of Owned<T>: BeforeDestruction, then delete.
struct TObjectDeleter {
    void operator()(TObject* object) const noexcept;
};

// An object owned by the holder (see the ownership rule above).
template <class T> using Owned = std::unique_ptr<T, TObjectDeleter>;

// The root class. Objects of the model are not copyable.
class TObject {
public:
    using inherited = void;

    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject();

    // The class reference of TObject itself.
    static TClass StaticClass();
    static constexpr const char* StaticClassName() { return "TObject"; }
    // The type info of a reference to TObject (TypInfo.h).
    static const TTypeInfo* StaticTypeInfo();
    // The class reference of the object's actual class.
    virtual TClass ClassType() const;
    const AnsiString& ClassName() const;
    TClass ClassParent() const;
    // True when the object's class is `cls` or descends from it.
    bool InheritsFrom(TClass cls) const;
    // The same by class name, compared without regard to case.
    bool InheritsFrom(std::string_view className) const;

    // Published methods of the object's class chain (see TypInfo.h): the code of
    // the method named `name` (without regard to case), or an empty code.
    TMethodCode MethodAddress(std::string_view name) const;
    // The name of the published method with this code, or '' when none.
    AnsiString MethodName(const TMethodCode& code) const;

    // Called once the object is completely constructed, by New<T>, NewComponent<T>
    // and the class references' Create. Descendants call the inherited one first.
    virtual void AfterConstruction();
    // Called before the destructor chain by Free, FreeAndNil, Owned<T> and owners.
    virtual void BeforeDestruction();
    // BeforeDestruction, then destroys the object. `this` must not be used afterwards.
    void Free();
};

// Destroys `object` the way owners and Owned<T> do (BeforeDestruction + delete);
// nothing for null.
void DestroyObject(TObject* object) noexcept;

// Frees `*p` (when not null) and sets the pointer to null.
template <class T> void FreeAndNil(T*& p) {
    T* object = p;
    p = nullptr;
    DestroyObject(object);
}

// Creates an object the caller owns; for a component class, without an owner.
// `args` go to the constructor; a component class with no args gets a null owner.
template <class T, class... A> Owned<T> New(A&&... args);

// Creates a component that `owner` owns; the result observes it.
template <class T, class... A> T* NewComponent(TComponent& owner, A&&... args);

// The metaclass: name, parent, virtual constructor and published members.
class TMetaClass {
public:
    // How instances are constructed.
    enum class CtorKind {
        None,          // abstract, or no usable constructor
        Plain,         // T()
        Component,     // T(TComponent* owner)
        CollectionItem // T(TCollection* collection)
    };
    using Factory = TObject* (*)(void* argument);

    TMetaClass(AnsiString name, TClass parent, CtorKind kind, Factory factory);
    ~TMetaClass();
    TMetaClass(const TMetaClass&) = delete;
    TMetaClass& operator=(const TMetaClass&) = delete;

    const AnsiString& ClassName() const { return name_; }
    TClass ClassParent() const { return parent_; }
    bool InheritsFrom(TClass cls) const;
    bool InheritsFrom(std::string_view className) const;
    CtorKind ConstructorKind() const { return kind_; }

    // Virtual constructor: a new instance of this class, owned by the caller.
    // Components are created without an owner, collection items without a
    // collection. EInvalidOperation for a class that cannot be constructed.
    Owned<TObject> Create() const;
    // Virtual constructor of a component class with an owner: `owner` must not be
    // null (use Create() for an owner-less component) and owns the new component;
    // the result observes it. EInvalidOperation for a class that is not a
    // component class.
    TComponent* Create(TComponent* owner) const;
    // Virtual constructor of a collection item class: the item belongs to
    // `collection` (not null). EInvalidOperation for other classes.
    TObject* CreateItem(TCollection* collection) const;

    // Published members declared by this class only (declaration order).
    const std::vector<std::unique_ptr<TPropInfo>>& OwnProperties() const { return props_; }
    const std::vector<std::unique_ptr<TMethodEntry>>& OwnMethods() const { return methods_; }
    const std::vector<std::unique_ptr<TFieldInfo>>& OwnFields() const { return fields_; }

    // Lookups by name (without regard to case) up the class chain; null when none.
    const TPropInfo* FindProperty(std::string_view name) const;
    const TMethodEntry* FindMethod(std::string_view name) const;
    const TMethodEntry* FindMethod(const TMethodCode& code) const;
    const TFieldInfo* FindField(std::string_view name) const;
    // Every published property of the chain: ancestors' first, each in declaration
    // order; a property a descendant declares again keeps the ancestor's place.
    const std::vector<const TPropInfo*>& Properties() const;

    // Used by the class builder (TypInfo.h) while the metaclass is built.
    void AddProperty(std::unique_ptr<TPropInfo> prop);
    void AddMethod(std::unique_ptr<TMethodEntry> method);
    void AddField(std::unique_ptr<TFieldInfo> field);
    // Called once the published members are all added.
    void FinishBuilding();

private:
    // One kind of published member of the whole chain, the nearest declaration of each
    // name, sorted by the hash of the name; made on the first lookup.
    template <class T> struct NameTable {
        std::once_flag once;
        std::vector<std::pair<std::size_t, const T*>> entries;
    };
    struct NameTables {
        NameTable<TPropInfo> properties;
        NameTable<TMethodEntry> methods;
        NameTable<TFieldInfo> fields;
    };
    template <class T>
    const std::vector<std::pair<std::size_t, const T*>>&
    Names(NameTable<T> NameTables::*table, std::vector<std::unique_ptr<T>> TMetaClass::*own) const;

    AnsiString name_;
    TClass parent_;
    CtorKind kind_;
    Factory factory_;
    std::vector<std::unique_ptr<TPropInfo>> props_;
    std::vector<std::unique_ptr<TMethodEntry>> methods_;
    std::vector<std::unique_ptr<TFieldInfo>> fields_;
    std::vector<const TPropInfo*> allProps_;
    mutable NameTables names_;
};

// ---- The class registry (FindClass by name) -------------------------------------
// Every class defined with KV_IMPLEMENT_CLASS is registered while its module
// loads and unregistered when it unloads.

// Registers `cls` under its name. Registering it again does nothing; another
// class of the same name raises EInvalidOperation "A class named X already exists".
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// The registered class named `name` (without regard to case);
// EClassNotFound "Class X not found" when none.
TClass FindClass(std::string_view name);
// The same, null when none.
TClass GetClass(std::string_view name);

// A class reference restricted to T and its descendants (a Delphi "class of T").
// Assigning a class that does not descend from T raises EInvalidOperation.
template <class T> class TClassRef {
public:
    TClassRef() = default;
    TClassRef(std::nullptr_t) {}
    TClassRef(TClass cls);

    TClass Get() const { return cls_; }
    operator TClass() const { return cls_; }
    TClass operator->() const { return cls_; }
    explicit operator bool() const { return cls_ != nullptr; }

    // A new instance the caller owns (see TMetaClass::Create()).
    Owned<T> Create() const;
    // A new component owned by `owner` (see TMetaClass::Create(owner)).
    T* Create(TComponent* owner) const requires std::is_base_of_v<TComponent, T>;

private:
    TClass cls_ = nullptr;
};

// The class reference of T (same as T::StaticClass()).
template <class T> TClass ClassOf() {
    return T::StaticClass();
}

// `object` as a T when it is one, else null, as dynamic_cast answers, but by walking the
// class references up from the object's class, which costs a few comparisons where a
// failing dynamic_cast walks the whole type graph. T must declare KV_CLASS itself.
template <class T, class U> auto ClassCast(U* object) {
    static_assert(std::is_base_of_v<U, T>, "a cast down the class tree");
    static_assert(std::is_same_v<typename T::KvClassSelf, T>, "T declares KV_CLASS itself");
    using Result = std::conditional_t<std::is_const_v<U>, const T, T>;
    return object && object->InheritsFrom(T::StaticClass()) ? static_cast<Result*>(object)
                                                            : nullptr;
}

// Names compared without regard to case (ASCII letters only), as the toolkit
// compares identifiers: class, component, property and method names.
bool SameName(std::string_view a, std::string_view b);
// Hash and equality of names as SameName compares them, for unordered containers.
struct TNameHash {
    std::size_t operator()(std::string_view name) const noexcept;
};
struct TNameEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return SameName(a, b);
    }
};
// <0, 0, >0 in the order of the upper-cased bytes.
int CompareName(std::string_view a, std::string_view b);
// A valid identifier: a letter or '_' first, then letters, digits and '_'.
bool IsValidIdent(std::string_view name);

namespace detail {

// Factory of a constructible class, chosen at compile time.
template <class T> TObject* Construct(void* argument);
template <class T> constexpr TMetaClass::CtorKind CtorKindOf();
template <class T> constexpr TMetaClass::Factory FactoryOf() {
    if constexpr (CtorKindOf<T>() == TMetaClass::CtorKind::None)
        return nullptr;
    else
        return &Construct<T>;
}

// Registers a class while its module loads; aborts with a message when the name
// is taken by another class (a programming error).
class TClassRegistration {
public:
    explicit TClassRegistration(TClass cls);
    ~TClassRegistration();
    TClassRegistration(const TClassRegistration&) = delete;
    TClassRegistration& operator=(const TClassRegistration&) = delete;

private:
    TClass cls_;
};

[[noreturn]] void RaiseNotADescendant(TClass cls, TClass base);

} // namespace detail

// In the class body: the class reference and the type identity of `Name`.
#define KV_CLASS(Name, Parent)                                                                     \
public:                                                                                            \
    using inherited = Parent;                                                                      \
    using KvClassSelf = Name;                                                                      \
    static ::kv::TClass StaticClass();                                                             \
    static const ::kv::TTypeInfo* StaticTypeInfo();                                                \
    static constexpr const char* StaticClassName() {                                               \
        return #Name;                                                                              \
    }                                                                                              \
    ::kv::TClass ClassType() const override {                                                      \
        return Name::StaticClass();                                                                \
    }                                                                                              \
                                                                                                   \
private:

} // namespace kv

// ---- Templates ------------------------------------------------------------------

namespace kv {

namespace detail {

template <class T> constexpr TMetaClass::CtorKind CtorKindOf() {
    if constexpr (std::is_abstract_v<T>)
        return TMetaClass::CtorKind::None;
    else if constexpr (std::is_constructible_v<T, TCollection*> &&
                       !std::is_constructible_v<T, TComponent*>)
        return TMetaClass::CtorKind::CollectionItem;
    else if constexpr (std::is_constructible_v<T, TComponent*> && std::is_base_of_v<TComponent, T>)
        return TMetaClass::CtorKind::Component;
    else if constexpr (std::is_default_constructible_v<T>)
        return TMetaClass::CtorKind::Plain;
    else
        return TMetaClass::CtorKind::None;
}

template <class T> TObject* Construct(void* argument) {
    constexpr auto kind = CtorKindOf<T>();
    if constexpr (kind == TMetaClass::CtorKind::CollectionItem)
        return new T(static_cast<TCollection*>(argument));
    else if constexpr (kind == TMetaClass::CtorKind::Component)
        return new T(static_cast<TComponent*>(argument));
    else
        return new T();
}

} // namespace detail

template <class T, class... A> Owned<T> New(A&&... args) {
    Owned<T> object;
    if constexpr (sizeof...(A) == 0 && std::is_base_of_v<TComponent, T> &&
                  std::is_constructible_v<T, TComponent*>)
        object.reset(new T(static_cast<TComponent*>(nullptr)));
    else
        object.reset(new T(std::forward<A>(args)...));
    object->AfterConstruction();
    return object;
}

template <class T, class... A> T* NewComponent(TComponent& owner, A&&... args) {
    static_assert(std::is_base_of_v<TComponent, T>, "NewComponent creates components");
    T* component = new T(&owner, std::forward<A>(args)...); // owned by `owner` from here
    component->AfterConstruction();
    return component;
}

template <class T> TClassRef<T>::TClassRef(TClass cls) : cls_(cls) {
    if (cls && !cls->InheritsFrom(T::StaticClass()))
        detail::RaiseNotADescendant(cls, T::StaticClass());
}

template <class T> Owned<T> TClassRef<T>::Create() const {
    Owned<TObject> object = cls_->Create();
    return Owned<T>(static_cast<T*>(object.release()));
}

template <class T>
T* TClassRef<T>::Create(TComponent* owner) const requires std::is_base_of_v<TComponent, T> {
    return static_cast<T*>(cls_->Create(owner));
}

} // namespace kv

// In a source file, in the namespace of `Name`: defines the class reference of
// `Name` and the type info of a reference to it, and registers the class. The
// optional second argument describes the published members: a callable taking
// `kv::TClassBuilder<Name>&` (TypInfo.h). The type info lives in the one module
// that implements the class, so no module keeps a copy of its own that the loader
// would have to resolve to a single one at every start (unused in a source file whose
// class has no published references to it).
#define KV_IMPLEMENT_CLASS(Name, ...)                                                              \
    ::kv::TClass Name::StaticClass() {                                                             \
        static const std::unique_ptr<const ::kv::TMetaClass> meta =                                \
            ::kv::detail::BuildMetaClass<Name>(#Name __VA_OPT__(, ) __VA_ARGS__);                  \
        return meta.get();                                                                         \
    }                                                                                              \
    [[maybe_unused]] const ::kv::TTypeInfo* Name::StaticTypeInfo() {                               \
        static const ::kv::TTypeInfo info = ::kv::MakeClassTypeInfo(#Name, &Name::StaticClass);    \
        return &info;                                                                              \
    }                                                                                              \
    static const ::kv::detail::TClassRegistration kvClassRegistration_##Name(Name::StaticClass())
