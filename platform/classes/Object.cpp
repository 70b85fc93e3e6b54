/*
 * Supplies the name rules used across the class system and the metaclass machinery built on them.
 * Names compare and hash without regard to ASCII case, eight bytes at a time. Each TMetaClass
 * keeps its own published properties, methods and fields and builds, on the first lookup, a
 * hash-sorted table that merges them with its ancestors' tables. A mutex-guarded registry maps
 * upper-cased class names to classes, and static TClassRegistration objects fill and empty it.
 */
#include "platform/classes/Object.h"

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace kv {

// ---- Names ----------------------------------------------------------------------

namespace {

constexpr unsigned char UpperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Eight bytes of a name at once with their ASCII letters upper-cased (bytes 'a'..'z' lose
// their 0x20 bit), as UpperAscii does byte by byte.
constexpr std::uint64_t UpperAscii8(std::uint64_t x) {
    // Example: byte 'q' (0x71) gives 0x90 in fromA (high bit set) and 0x76 in pastZ (clear), so
    // lower holds 0x80; shifted right by 2 this is 0x20, and the XOR turns 0x71 into 'Q'.
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t high = ones * 0x80;
    const std::uint64_t low7 = x & ~high;                       // each byte 0..127: no carries
    const std::uint64_t fromA = low7 + ones * (0x80 - 'a');     // high bit: at least 'a'
    const std::uint64_t pastZ = low7 + ones * (0x80 - 'z' - 1); // high bit: beyond 'z'
    // A byte with its own high bit set is excluded by ~x, so bytes 0x80..0xFF stay unchanged, as
    // in UpperAscii; the shift keeps each flag inside its own byte.
    const std::uint64_t lower = fromA & ~pastZ & ~x & high;
    return x ^ (lower >> 2);
}

// Up to eight bytes from `p` (n of them, or 8 when n is more), the missing ones zero;
// loaded in pieces of fixed size, which compile to plain loads.
std::uint64_t Load8(const char* p, std::size_t n) {
    std::uint64_t word = 0;
    if (n >= 8) {
        std::memcpy(&word, p, 8);
        return word;
    }
    // For n below 8 the 4-, 2- and 1-byte pieces follow the bits of n, so e.g. n = 7 loads 4 + 2 +
    // 1 bytes and the top byte stays zero.
    unsigned shift = 0;
    if (n & 4) {
        std::uint32_t piece = 0;
        std::memcpy(&piece, p, 4);
        word = piece;
        p += 4;
        shift = 32;
    }
    if (n & 2) {
        std::uint16_t piece = 0;
        std::memcpy(&piece, p, 2);
        word |= std::uint64_t{piece} << shift;
        p += 2;
        shift += 16;
    }
    if (n & 1)
        word |= std::uint64_t{static_cast<unsigned char>(*p)} << shift;
    return word;
}

AnsiString UpperKey(std::string_view s) {
    AnsiString key(s);
    for (char& c : key)
        c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

// Unequal lengths fail at once; after that both sides get the same zero padding in the last word,
// so only real bytes decide.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Example: two 10-byte names compare one word of 8 bytes, then one of the remaining 2.
    for (std::size_t i = 0; i < a.size(); i += 8) {
        const std::size_t n = a.size() - i;
        if (UpperAscii8(Load8(a.data() + i, n)) != UpperAscii8(Load8(b.data() + i, n)))
            return false;
    }
    return true;
}

std::size_t TNameHash::operator()(std::string_view name) const noexcept {
    // The upper-cased bytes eight at a time, each word mixed in by a multiply.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    for (std::size_t i = 0; i < name.size(); i += 8) {
        h = (h ^ UpperAscii8(Load8(name.data() + i, name.size() - i))) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return static_cast<std::size_t>(h);
}

// Orders by upper-cased byte, then shorter first: "abc" against "ABD" returns 'C' - 'D' = -1, and
// "ab" against "ABC" returns -1.
int CompareName(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = UpperAscii(static_cast<unsigned char>(a[i]));
        const int cb = UpperAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// ASCII letter or underscore first, then letters, digits or underscores; empty names and names
// like "1a" are rejected.
bool IsValidIdent(std::string_view name) {
    auto alpha = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (name.empty() || !alpha(name.front()))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// ---- TObject --------------------------------------------------------------------

KV_IMPLEMENT_CLASS(TObject);

TObject::~TObject() = default;

TClass TObject::ClassType() const {
    return TObject::StaticClass();
}

const AnsiString& TObject::ClassName() const {
    return ClassType()->ClassName();
}

TClass TObject::ClassParent() const {
    return ClassType()->ClassParent();
}

bool TObject::InheritsFrom(TClass cls) const {
    return ClassType()->InheritsFrom(cls);
}

bool TObject::InheritsFrom(std::string_view className) const {
    return ClassType()->InheritsFrom(className);
}

// A name not found yields an empty TMethodCode rather than throwing.
TMethodCode TObject::MethodAddress(std::string_view name) const {
    const TMethodEntry* entry = ClassType()->FindMethod(name);
    return entry ? entry->Code : TMethodCode();
}

AnsiString TObject::MethodName(const TMethodCode& code) const {
    const TMethodEntry* entry = ClassType()->FindMethod(code);
    return entry ? entry->Name : AnsiString();
}

void TObject::AfterConstruction() {}

void TObject::BeforeDestruction() {}

// After this call the object is deleted, so nothing may touch it afterwards.
void TObject::Free() {
    DestroyObject(this);
}

// Null is ignored; BeforeDestruction runs before delete, while the object is still whole, so
// overrides of it still dispatch to the derived class.
void DestroyObject(TObject* object) noexcept {
    if (!object)
        return;
    object->BeforeDestruction();
    delete object;
}

// Routes deletion through DestroyObject, so ownership through this deleter also runs
// BeforeDestruction.
void TObjectDeleter::operator()(TObject* object) const noexcept {
    DestroyObject(object);
}

// ---- TMetaClass -----------------------------------------------------------------

TMetaClass::TMetaClass(AnsiString name, TClass parent, CtorKind kind, Factory factory)
    : name_(std::move(name)), parent_(parent), kind_(kind), factory_(factory) {}

// The walk includes the class itself, so a class inherits from itself.
bool TMetaClass::InheritsFrom(TClass cls) const {
    for (TClass c = this; c; c = c->parent_)
        if (c == cls)
            return true;
    return false;
}

bool TMetaClass::InheritsFrom(std::string_view className) const {
    for (TClass c = this; c; c = c->parent_)
        if (SameName(c->name_, className))
            return true;
    return false;
}

// The factory gets a null owner; AfterConstruction runs only once the factory has returned.
Owned<TObject> TMetaClass::Create() const {
    if (!factory_)
        throw EInvalidOperation("Cannot create an instance of " + name_);
    Owned<TObject> object(factory_(nullptr));
    object->AfterConstruction();
    return object;
}

// Both the class kind and a non-null owner are checked before the factory runs, so a wrong call
// throws without creating anything.
TComponent* TMetaClass::Create(TComponent* owner) const {
    if (kind_ != CtorKind::Component)
        throw EInvalidOperation(name_ + " is not a component class");
    if (!owner)
        throw EInvalidOperation("Creating a " + name_ +
                                " needs an owner; use Create() for one without owner");
    // The owner owns the component from its constructor on.
    auto* component = static_cast<TComponent*>(factory_(owner));
    component->AfterConstruction();
    return component;
}

TObject* TMetaClass::CreateItem(TCollection* collection) const {
    if (kind_ != CtorKind::CollectionItem)
        throw EInvalidOperation(name_ + " is not a collection item class");
    if (!collection)
        throw EInvalidOperation("Creating a " + name_ + " needs a collection");
    // The collection owns the item from its constructor on.
    TObject* item = factory_(collection);
    item->AfterConstruction();
    return item;
}

// ---- Published members by name ------------------------------------------------

namespace {

// Pairs of name hash and member, kept sorted by hash only.
template <class T> using NameList = std::vector<std::pair<std::size_t, const T*>>;

constexpr auto kHashBefore = [](const auto& a, const auto& b) { return a.first < b.first; };

template <class T>
const T* FindIn(const NameList<T>& list, std::size_t hash, std::string_view name) {
    // lower_bound finds the first entry of that hash; colliding names are then told apart by
    // SameName.
    auto it = std::lower_bound(list.begin(), list.end(), std::pair<std::size_t, const T*>{hash, {}},
                               kHashBefore);
    for (; it != list.end() && it->first == hash; ++it)
        if (SameName(it->second->Name, name))
            return it->second;
    return nullptr;
}

// The class's own members (the first declaration of a name wins), then the ancestors'
// that it does not hide: what a walk up the chain finds first.
template <class T>
NameList<T> MergeNames(const std::vector<std::unique_ptr<T>>& own, const NameList<T>* inherited) {
    NameList<T> mine;
    mine.reserve(own.size());
    for (const auto& member : own)
        if (const std::size_t hash = TNameHash{}(member->Name); !FindIn(mine, hash, member->Name))
            mine.insert(std::upper_bound(mine.begin(), mine.end(),
                                         std::pair<std::size_t, const T*>{hash, {}}, kHashBefore),
                        {hash, member.get()});
    if (!inherited)
        return mine;
    NameList<T> all;
    all.reserve(mine.size() + inherited->size());
    all.insert(all.end(), mine.begin(), mine.end());
    // Inherited entries whose names the class declares itself are dropped, so own members hide
    // ancestors'.
    for (const auto& entry : *inherited)
        if (!FindIn(mine, entry.first, entry.second->Name))
            all.push_back(entry);
    // inplace_merge is stable, so within one hash the own members come before inherited ones.
    std::inplace_merge(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(mine.size()),
                       all.end(), kHashBefore);
    return all;
}

} // namespace

TMetaClass::~TMetaClass() = default;

template <class T>
const std::vector<std::pair<std::size_t, const T*>>&
TMetaClass::Names(NameTable<T> NameTables::*table,
                  std::vector<std::unique_ptr<T>> TMetaClass::*own) const {
    NameTable<T>& names = names_.*table;
    // Built once per class and table under call_once; the parent's table is built first by the
    // recursive call. Members added after the first lookup are not found by name.
    std::call_once(names.once, [&] {
        names.entries = MergeNames(this->*own, parent_ ? &parent_->Names(table, own) : nullptr);
    });
    return names.entries;
}

const TPropInfo* TMetaClass::FindProperty(std::string_view name) const {
    return FindIn(Names(&NameTables::properties, &TMetaClass::props_), TNameHash{}(name), name);
}

const TMethodEntry* TMetaClass::FindMethod(std::string_view name) const {
    return FindIn(Names(&NameTables::methods, &TMetaClass::methods_), TNameHash{}(name), name);
}

// Searches each class's own list up the chain by linear scan; an empty code finds nothing.
const TMethodEntry* TMetaClass::FindMethod(const TMethodCode& code) const {
    if (!code)
        return nullptr;
    for (TClass c = this; c; c = c->parent_)
        for (const auto& m : c->methods_)
            if (m->Code == code)
                return m.get();
    return nullptr;
}

const TFieldInfo* TMetaClass::FindField(std::string_view name) const {
    return FindIn(Names(&NameTables::fields, &TMetaClass::fields_), TNameHash{}(name), name);
}

const std::vector<const TPropInfo*>& TMetaClass::Properties() const {
    return allProps_;
}

// Starts from the parent's list, so the parent must be finished first; an own property with an
// inherited name replaces it in place, keeping the ancestor's position, and new names are
// appended.
void TMetaClass::FinishBuilding() {
    allProps_ = parent_ ? parent_->Properties() : std::vector<const TPropInfo*>{};
    for (const auto& p : props_) {
        auto same = std::find_if(allProps_.begin(), allProps_.end(),
                                 [&](const TPropInfo* q) { return SameName(q->Name, p->Name); });
        if (same != allProps_.end())
            *same = p.get();
        else
            allProps_.push_back(p.get());
    }
}

void TMetaClass::AddProperty(std::unique_ptr<TPropInfo> prop) {
    props_.push_back(std::move(prop));
}

void TMetaClass::AddMethod(std::unique_ptr<TMethodEntry> method) {
    methods_.push_back(std::move(method));
}

void TMetaClass::AddField(std::unique_ptr<TFieldInfo> field) {
    fields_.push_back(std::move(field));
}

// ---- The class registry ---------------------------------------------------------

namespace {

struct Registry {
    std::mutex mutex;
    // Keys are upper-cased so lookups ignore case.
    std::unordered_map<AnsiString, TClass> byName; // upper-cased name
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

void RegisterClass(TClass cls) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto [it, inserted] = r.byName.emplace(UpperKey(cls->ClassName()), cls);
    // Registering the same class again is a no-op; a different class whose name matches regardless
    // of case throws.
    if (!inserted && it->second != cls)
        throw EInvalidOperation("A class named " + cls->ClassName() + " already exists");
}

void RegisterClasses(std::initializer_list<TClass> classes) {
    for (TClass cls : classes)
        RegisterClass(cls);
}

void UnRegisterClass(TClass cls) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(UpperKey(cls->ClassName()));
    // Only removes the entry when it still maps to this class, so unregistering a class whose name
    // was taken by another leaves that one registered.
    if (it != r.byName.end() && it->second == cls)
        r.byName.erase(it);
}

// Returns null when the name is unknown; FindClass below throws EClassNotFound instead.
TClass GetClass(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(UpperKey(name));
    return it == r.byName.end() ? nullptr : it->second;
}

TClass FindClass(std::string_view name) {
    TClass cls = GetClass(name);
    if (!cls)
        throw EClassNotFound("Class " + AnsiString(name) + " not found");
    return cls;
}

namespace detail {

TClassRegistration::TClassRegistration(TClass cls) : cls_(cls) {
    // A name clash is printed to stderr and aborts the process instead of letting the exception
    // leave the constructor.
    try {
        RegisterClass(cls);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        std::abort();
    }
}

TClassRegistration::~TClassRegistration() {
    UnRegisterClass(cls_);
}

void RaiseNotADescendant(TClass cls, TClass base) {
    throw EInvalidOperation(cls->ClassName() + " is not a " + base->ClassName());
}

} // namespace detail

} // namespace kv
