/*
 * Turns parsed form descriptions into live components under one root: it creates or finds the
 * component for each node, sets published properties through type information, and defers
 * component references until every node of the pass exists. One Reader serves one pass, either
 * ReadRoot per description in ancestor-first order followed by ResolveReferences and Loaded, or
 * ApplyRoot followed by ResolveReferences and Finish. A reference that finds no target during the
 * pass goes to a process-wide registry, which drops it when its root or component is destroyed and
 * binds it later through RebindReferences or ResolvePendingReferences. Failures become EReadError
 * naming file, line, component path and property; ApplyDescription with a problem list collects
 * them and goes on.
 */
#include "platform/classes/FormReader.h"

#include "platform/classes/TypInfo.h"
#include "platform/classes/Updating.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variants.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kv {

namespace {

// Properties that may be absent from the target class; when FindPropTarget finds no such property,
// the setting is ignored instead of failing the read.
constexpr TSkippedProperty kSkipped[] = {
    {"PixelsPerInch", "the screen density a form was designed at; forms here are not rescaled"},
    {"TextHeight", "the font height the designer measured; fonts give it when it is needed"},
    {"OldCreateOrder", "the creation-event order of old designs; the creation event always runs "
                       "after every component is loaded"},
    {"DesignSize", "the size at design time, kept by the designer for anchoring"},
};

// Matches on the last dotted part only, so "PixelsPerInch" and "Constraints.DesignSize" are both
// found ("DesignSize" after the last dot), compared with SameName.
bool IsSkipped(std::string_view path) {
    const auto dot = path.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? path : path.substr(dot + 1);
    return std::any_of(std::begin(kSkipped), std::end(kSkipped),
                       [&](const TSkippedProperty& s) { return SameName(s.Name, last); });
}

// ---- pending references ----

// Keeps the pending references and the roots known by name, and forgets them when
// their components are destroyed (it asks for their free notification).
class TReferenceRegistry final : public TComponent {
public:
    // A component so that it can receive free notifications from the components its entries point
    // at.
    explicit TReferenceRegistry(TComponent* owner) : TComponent(owner) {}

    // A pending reference together with the property it must set once its target exists.
    struct Entry {
        TPendingReference ref;
        const TPropInfo* prop;
        // A reference of a collection item: the item is found again by its ID, since code
        // may delete it while the reference waits.
        TCollection* collection = nullptr;
        int itemId = -1;
    };

    // At most one entry is kept per instance and property: an earlier one is dropped first. Free
    // notification is requested for both the component and the root, so Notification forgets the
    // entry when either one goes.
    void Add(TPendingReference ref, const TPropInfo* prop) {
        Drop(ref.Instance, prop);
        FreeNotification(ref.Component);
        if (ref.Root != ref.Component)
            FreeNotification(ref.Root);
        // The item's collection and ID are read from entry.ref after the move, since `ref` itself
        // is empty by then.
        Entry entry{std::move(ref), prop};
        if (auto* item = dynamic_cast<TCollectionItem*>(entry.ref.Instance);
            item && item->Collection()) {
            entry.collection = item->Collection();
            entry.itemId = item->ID();
        }
        entries_.push_back(std::move(entry));
    }

    // The entries whose objects still exist (items deleted since are forgotten).
    std::vector<Entry>& Entries() {
        // Only entries with a collection are checked; an item whose ID the collection no longer
        // finds has been deleted, and its entry is erased before anyone sees it.
        std::erase_if(entries_, [](const Entry& e) {
            return e.collection && !e.collection->FindItemID(e.itemId);
        });
        return entries_;
    }

    void Drop(const TObject* instance, const TPropInfo* prop) {
        std::erase_if(entries_,
                      [&](const Entry& e) { return e.ref.Instance == instance && e.prop == prop; });
    }

    // Drops the references of a component's properties under `pathPrefix` (the items of a
    // collection that is being replaced).
    void DropUnder(const TComponent* component, std::string_view pathPrefix) {
        // The property must be strictly longer than the prefix, so prefix "Columns[" drops
        // "Columns[0].Field" but not a reference held by "Columns" itself; the prefix is compared
        // with SameName.
        std::erase_if(entries_, [&](const Entry& e) {
            return e.ref.Component == component && e.ref.Property.size() > pathPrefix.size() &&
                   SameName(std::string_view(e.ref.Property).substr(0, pathPrefix.size()),
                            pathPrefix);
        });
    }

    // Each root is listed once; the free notification lets Notification remove it when it is
    // destroyed.
    void AddRoot(TComponent* root) {
        if (std::find(roots_.begin(), roots_.end(), root) != roots_.end())
            return;
        FreeNotification(root);
        roots_.push_back(root);
    }
    void RemoveRoot(TComponent* root) { std::erase(roots_, root); }
    // Linear search; the first registered root with a matching name wins.
    TComponent* FindRoot(std::string_view name) const {
        for (TComponent* r : roots_)
            if (SameName(r->Name(), name))
                return r;
        return nullptr;
    }

    // The base class is notified first; on opRemove every entry whose root or component is the
    // removed one is erased, and the removed component leaves the root list.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation != opRemove)
            return;
        std::erase_if(entries_, [&](const Entry& e) {
            return e.ref.Root == AComponent || e.ref.Component == AComponent;
        });
        std::erase(roots_, AComponent);
    }

private:
    std::vector<Entry> entries_;
    std::vector<TComponent*> roots_;
};

// Created on first use and shared by every Reader and by the public reference functions below.
TReferenceRegistry& References() {
    static const Owned<TReferenceRegistry> registry = New<TReferenceRegistry>();
    return *registry;
}

// Lowers only ASCII 'A'..'Z' and leaves other bytes as they are, so "DSMain" and "dsmain" give the
// same key "dsmain".
std::string NameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The components of a root by name, for the many look-ups of one pass (FindComponent
// searches the list).
class ComponentIndex {
public:
    // Built lazily on the first Find after construction or Invalidate; the Reader invalidates it
    // before creating a component and whenever a Name property is set, because stale pointers or
    // names would misdirect look-ups.
    explicit ComponentIndex(const TComponent* root) : root_(root) {}

    TComponent* Find(std::string_view name) {
        if (!built_)
            Build();
        const auto it = byName_.find(NameKey(name));
        return it == byName_.end() ? nullptr : it->second;
    }
    // Components were added or renamed.
    void Invalidate() { built_ = false; }

private:
    void Build() {
        byName_.clear();
        byName_.reserve(static_cast<std::size_t>(root_->ComponentCount()));
        for (int i = 0; i < root_->ComponentCount(); ++i) {
            TComponent* c = root_->Components(i);
            // Unnamed components cannot be referenced and are left out; emplace keeps the first
            // component when two names share a key.
            if (!c->Name().empty())
                byName_.emplace(NameKey(c->Name()), c);
        }
        built_ = true;
    }

    const TComponent* root_;
    bool built_ = false;
    std::unordered_map<std::string, TComponent*> byName_;
};

// The component a reference names: "X" among the root's components (or the root itself),
// "R.X" among the components of the root R (this root or a registered one).
template <class FindOwned>
TComponent* FindReference(TComponent* root, std::string_view name, FindOwned&& findOwned) {
    // Splits at the first dot only: "dmMain.dsMain" gives root name "dmMain" and rest "dsMain". A
    // name without a dot is the root itself when the names match, otherwise one of its own
    // components. A different root part is looked up among the registered roots.
    const auto dot = name.find('.');
    if (dot == std::string_view::npos)
        return SameName(root->Name(), name) ? root : findOwned(name);
    const std::string_view rootName = name.substr(0, dot);
    const std::string_view rest = name.substr(dot + 1);
    if (SameName(root->Name(), rootName))
        return findOwned(rest);
    TComponent* base = References().FindRoot(rootName);
    return base ? base->FindComponent(rest) : nullptr;
}

// Variant for use outside a pass, where no ComponentIndex exists; it searches with FindComponent.
TComponent* FindReference(TComponent* root, std::string_view name) {
    return FindReference(root, name, [root](std::string_view n) { return root->FindComponent(n); });
}

// The class of the property's declared type; a reference target must inherit from it.
TClass ReferenceClass(const TPropInfo* prop) {
    return prop->PropType->ClassType();
}

// ---- messages ----

// Where a setting is, for messages "<file>(<line>): <component path>: ...", formatted only
// when one is raised.
struct Where {
    // A string_view into the description's file name, so the description must outlive any Where
    // built from it.
    std::string_view file;
    int line = 0; // 0: the file part is the whole location
    const TComponent* root = nullptr;
    const TComponent* component = nullptr; // null: `name` names it
    std::string_view name;

    std::string Location() const {
        std::string out(file);
        if (line)
            out += "(" + std::to_string(line) + ")";
        return out;
    }
    // The root is shown by name, or by class name when unnamed; a null component means it does not
    // exist yet, so the node's name stands in. Example: root "fmMain", component "btnOk" gives
    // "fmMain.btnOk".
    std::string Path() const {
        std::string out = root->Name().empty() ? root->ClassName() : root->Name();
        if (component == root)
            return out;
        out += '.';
        out += component ? std::string_view(component->Name()) : name;
        return out;
    }
    [[noreturn]] void Fail(const std::string& reason) const {
        throw EReadError(Location() + ": " + Path() + ": " + reason);
    }
    [[noreturn]] void FailProperty(std::string_view path, const std::string& reason) const {
        Fail("property '" + std::string(path) + "': " + reason);
    }
};

// Names the found value in mismatch messages: numbers with their value, identifiers quoted, other
// kinds only by kind.
std::string Describe(const FormValue& v) {
    switch (v.kind) {
    case FormValueKind::Integer:
    case FormValueKind::Float:
        return "the number " + FormatFormValue(v);
    case FormValueKind::String:
        return "a string";
    case FormValueKind::Identifier:
        return "'" + v.identifier + "'";
    case FormValueKind::Set:
        return "a set";
    case FormValueKind::List:
        return "a string list";
    case FormValueKind::Collection:
        return "a collection";
    case FormValueKind::Binary:
        return "binary data";
    }
    return "a value";
}

// ---- the reader ----

enum class Mode { Read, Apply };

// One pass over one or more descriptions into one root.
class Reader {
public:
    // Without a problem list the first error leaves the pass; with one, Guarded records EReadError
    // messages and continues.
    Reader(TComponent* root, Mode mode, std::vector<AnsiString>* problems)
        : root_(root), mode_(mode), problems_(problems), index_(root) {}

    // Runs cleanup only when neither Loaded nor Finish was reached, i.e. an exception left the
    // pass. In Apply mode nothing was marked, so the loop is empty.
    ~Reader() {
        if (finished_)
            return;
        // Reading failed: leave no component in the loading state.
        const TComponentState flags{csLoading, csReading};
        for (TComponent* c : loaded_)
            c->ExcludeComponentState(flags);
    }

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The first description read must start with "object" and each later one with "inherited". The
    // root need only inherit from the named class, so an ancestor's description can be read into a
    // derived root. The root is marked loading before its name and properties are set.
    void ReadRoot(const FormDescription& d, bool ancestorRead) {
        desc_ = &d;
        const FormNode& node = d.root;
        const Where where{d.fileName, node.line, root_, root_, {}};
        if (node.inherited && !ancestorRead)
            where.Fail("the description starts with 'inherited' but no ancestor's description "
                       "was read");
        if (!node.inherited && ancestorRead)
            where.Fail("a derived description must start with 'inherited'");
        if (!root_->InheritsFrom(node.className))
            where.Fail("the description is of class '" + node.className + "', the root is a " +
                       root_->ClassName());
        MarkLoading(root_);
        SetRootName(node, where);
        SetProperties(root_, root_, node.properties, {});
        for (const FormNode& child : node.children)
            ReadNode(child, root_);
    }

    // Works only on existing components: no inherited or class checks, no renaming of the root, no
    // loading state.
    void ApplyRoot(const FormDescription& d) {
        desc_ = &d;
        SetProperties(root_, root_, d.root.properties, {});
        for (const FormNode& child : d.root.children)
            ApplyNode(child);
    }

    // Runs after every node of the pass, so a property may name a component declared later in the
    // text. Each fixup is guarded separately.
    void ResolveReferences() {
        for (const Fixup& f : fixups_)
            Guarded([&] { Resolve(f); });
        fixups_.clear();
    }

    // csReading off everywhere, then Loaded on the root and every component read. When one
    // fails, ~Reader takes the loading state off those that follow.
    void Loaded() {
        // csReading is removed from every component before any Loaded runs, so each Loaded sees
        // the others no longer reading.
        for (TComponent* c : loaded_)
            c->ExcludeComponentState(TComponentState{csReading});
        const std::string_view file =
            desc_ ? std::string_view(desc_->fileName) : std::string_view();
        for (TComponent* c : loaded_)
            Wrapped(Where{file, 0, root_, c, {}}, [c] { c->Loaded(); });
        finished_ = true;
    }

    // Apply mode marks nothing loading; this only tells the destructor that the pass ended
    // normally.
    void Finish() { finished_ = true; }

private:
    // Keeps `where` by value for a message at resolve time; its views still point into the
    // description.
    struct Fixup {
        TComponent* component;
        TObject* instance;
        const TPropInfo* prop;
        std::string path;
        std::string name;
        Where where;
    };

    // ---- components ----

    void MarkLoading(TComponent* c) {
        // Only in Read mode, and once per component: an inherited node revisiting a component an
        // ancestor's description created is not added again, which keeps loaded_ free of
        // duplicates in creation order.
        if (mode_ != Mode::Read || !loadedSet_.insert(c).second)
            return;
        c->IncludeComponentState(TComponentState{csLoading, csReading});
        loaded_.push_back(c);
    }

    // The root takes the name of its description; a name taken among the owner's other
    // components gets "_1", "_2"... (a second instance of the same form).
    void SetRootName(const FormNode& node, const Where& where) {
        // Compared with exact case. Example: node "fmMain" while the owner already has another
        // "fmMain" tries "fmMain_1", then "fmMain_2", each built from the node name so suffixes
        // never pile up; finding root_ itself also ends the search.
        if (root_->Name() == node.name)
            return;
        AnsiString name = node.name;
        if (TComponent* owner = root_->Owner()) {
            for (int n = 1;; ++n) {
                const TComponent* other = owner->FindComponent(name);
                if (!other || other == root_)
                    break;
                name = node.name + "_" + std::to_string(n);
            }
        }
        Wrapped(where, [&] { root_->SetName(name); });
    }

    void ReadNode(const FormNode& node, TComponent* parent) {
        // An inherited node is looked up among all the root's components whatever its nesting; a
        // new node is created with root_ as owner and the enclosing node's component as parent.
        const Where where{desc_->fileName, node.line, root_, nullptr, node.name};
        TComponent* c = nullptr;
        if (node.inherited) {
            c = root_->FindComponent(node.name);
            if (!c)
                where.Fail("no component '" + node.name + "' to change ('inherited')");
            if (!c->InheritsFrom(node.className))
                where.Fail("the component is a " + c->ClassName() + ", not a " + node.className);
            MarkLoading(c);
        } else {
            c = CreateComponent(node, parent, where);
        }
        SetProperties(c, c, node.properties, {});
        for (const FormNode& child : node.children)
            ReadNode(child, c);
    }

    // The owner is always root_, so names must be unique within the root. The component is marked
    // loading before SetName and its properties, and it gets a parent only when it implements
    // IDescriptionChild.
    TComponent* CreateComponent(const FormNode& node, TComponent* parent, const Where& where) {
        const TClass cls = GetClass(node.className);
        if (!cls)
            where.Fail("class '" + node.className + "' not found");
        if (!cls->InheritsFrom(TComponent::StaticClass()))
            where.Fail("class '" + node.className + "' is not a component class");
        TComponent* c = nullptr;
        index_.Invalidate();
        // If creation throws, Wrapped raises EReadError before `c` is used, so a null `c` never
        // reaches MarkLoading.
        Wrapped(where, [&] { c = cls->Create(root_); });
        MarkLoading(c);
        Wrapped(where, [&] { c->SetName(node.name); });
        if (auto* child = dynamic_cast<IDescriptionChild*>(c))
            Wrapped(where, [&] { child->SetParentComponent(parent); });
        return c;
    }

    void ApplyNode(const FormNode& node) {
        // Matched by name only, ignoring class and "inherited". A missing component is reported
        // (collected when there is a problem list) but its children are still applied, as every
        // component is found flat under the root.
        TComponent* c = SameName(root_->Name(), node.name) ? root_ : index_.Find(node.name);
        if (c)
            SetProperties(c, c, node.properties, {});
        else
            Guarded([&] {
                Where{desc_->fileName, node.line, root_, root_, {}}.Fail("no component named '" +
                                                                         node.name + "'");
            });
        for (const FormNode& child : node.children)
            ApplyNode(child);
    }

    // ---- properties ----

    // Runs `step`; with a problem list, records its error and goes on.
    template <class F> void Guarded(F&& step) {
        // Only EReadError is collected; EAbort and other exceptions still leave the pass, which is
        // why Wrapped and SetProperty turn most errors into EReadError first.
        if (!problems_) {
            step();
            return;
        }
        try {
            step();
        } catch (const EReadError& e) {
            problems_->push_back(e.Message());
        }
    }

    // Runs `step`, turning any error but EAbort into EReadError at `where`.
    template <class F> static void Wrapped(const Where& where, F&& step) {
        // EReadError passes unchanged so the innermost location survives; EAbort passes unchanged
        // so an abort stays silent; any other Exception gets this location. Exceptions not derived
        // from Exception are not caught.
        try {
            step();
        } catch (const EReadError&) {
            throw;
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            where.Fail(e.Message());
        }
    }

    // `prefix` is the path of `instance` under `component` ("Columns[2]." for an item).
    void SetProperties(TComponent* component, TObject* instance,
                       const std::vector<FormProperty>& props, const std::string& prefix) {
        // Each property is guarded on its own, so in Apply mode with a problem list one bad value
        // does not stop the properties after it.
        for (const FormProperty& p : props)
            Guarded([&] { SetProperty(component, instance, p, prefix); });
    }

    void SetProperty(TComponent* component, TObject* instance, const FormProperty& p,
                     const std::string& prefix) {
        const Where where{desc_->fileName, p.line, root_, component, {}};
        const std::string path = prefix + p.name;
        // Setting Name renames a component, so the index must be rebuilt before the next look-up.
        if (SameName(p.name, "Name"))
            index_.Invalidate();
        // The name may be dotted ("Font.Name"); the target gives the object that actually holds
        // the property.
        const TPropTarget target = FindPropTarget(instance, p.name);
        if (!target) {
            if (IsSkipped(p.name))
                return;
            where.Fail("unknown property '" + path + "'");
        }
        try {
            SetValue(component, target.Instance, target.Prop, p.value, path, where);
        } catch (const EReadError&) {
            throw;
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            where.FailProperty(path, e.Message());
        }
    }

    // Dispatch on the property's type kind. Wide strings take ToWide, narrow ones ToAnsi, both
    // with the system code page; any other kind fails.
    void SetValue(TComponent* component, TObject* instance, const TPropInfo* prop,
                  const FormValue& v, const std::string& path, const Where& where) {
        switch (prop->Kind()) {
        case tkInteger:
        case tkInt64:
        case tkChar:
        case tkWChar:
            return SetInteger(instance, prop, v, path, where);
        case tkEnumeration:
            return SetEnumeration(instance, prop, v, path, where);
        case tkSet:
            return SetSet(instance, prop, v, path, where);
        case tkFloat:
            return SetFloat(instance, prop, v, path, where);
        case tkString:
            return SetString(instance, prop, v, path, where);
        case tkWString:
            if (v.kind != FormValueKind::String)
                Mismatch(v, "a string", path, where);
            return SetWideStrProp(instance, prop->Name, v.text.ToWide());
        case tkVariant:
            return SetVariantProp(instance, prop->Name, ToVariant(v, path, where));
        case tkClass:
            return SetObject(component, instance, prop, v, path, where);
        case tkMethod:
            return SetEvent(instance, prop, v, path, where);
        default:
            where.FailProperty(path, "properties of type " + prop->PropType->Name +
                                         " cannot be set from a description");
        }
    }

    [[noreturn]] static void Mismatch(const FormValue& v, std::string_view expected,
                                      std::string_view path, const Where& where) {
        where.FailProperty(path, "expected " + std::string(expected) + ", found " + Describe(v));
    }

    // A text given to a simple property (language packages give every value as text).
    static void SetFromText(TObject* instance, const TPropInfo* prop, const FormValue& v) {
        // Converts with the system code page and leaves parsing of the text to SetPropText.
        SetPropText(instance, prop->Name, v.text.ToAnsi());
    }

    // Char properties are set as integers too. An identifier goes through IdentToInt (a named
    // constant of the type); a string is handed to SetFromText and skips the range check.
    static void SetInteger(TObject* instance, const TPropInfo* prop, const FormValue& v,
                           std::string_view path, const Where& where) {
        const TTypeInfo* type = prop->PropType;
        std::int64_t value = 0;
        if (v.kind == FormValueKind::Integer) {
            value = v.integer;
        } else if (v.kind == FormValueKind::Identifier) {
            if (!IdentToInt(type, v.identifier, value))
                where.FailProperty(path, "'" + v.identifier + "' is not a value of " + type->Name);
        } else if (v.kind == FormValueKind::String) {
            return SetFromText(instance, prop, v);
        } else {
            Mismatch(v, "an integer", path, where);
        }
        SetOrdProp(instance, prop, InRange(type, value, path, where));
    }

    // A value within the type's bounds; a 32-bit integer type also takes the unsigned
    // form of its values ($FF000000 for a colour).
    static std::int64_t InRange(const TTypeInfo* type, std::int64_t value, std::string_view path,
                                const Where& where) {
        // A type with MinValue not below MaxValue declares no usable range and takes any value.
        // Example for an Int32 type: $FF000000 = 4278190080 lies above i32max and within u32max,
        // so it is stored as -16777216; 4294967296 fails.
        if (type->MinValue >= type->MaxValue ||
            (value >= type->MinValue && value <= type->MaxValue))
            return value;
        constexpr auto i32min = std::numeric_limits<std::int32_t>::min();
        constexpr auto i32max = std::numeric_limits<std::int32_t>::max();
        constexpr auto u32max = std::numeric_limits<std::uint32_t>::max();
        if (type->MinValue == i32min && type->MaxValue == i32max && value > i32max &&
            value <= static_cast<std::int64_t>(u32max))
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        where.FailProperty(path, std::to_string(value) + " is out of the range of " + type->Name +
                                     " (" + std::to_string(type->MinValue) + ".." +
                                     std::to_string(type->MaxValue) + ")");
    }

    // A string goes to SetFromText; otherwise GetEnumValue gives a negative number for a name that
    // is not in the type.
    static void SetEnumeration(TObject* instance, const TPropInfo* prop, const FormValue& v,
                               std::string_view path, const Where& where) {
        if (v.kind == FormValueKind::String)
            return SetFromText(instance, prop, v);
        if (v.kind != FormValueKind::Identifier)
            Mismatch(v, "an identifier of " + prop->PropType->Name, path, where);
        const int value = GetEnumValue(prop->PropType, v.identifier);
        if (value < 0)
            where.FailProperty(path,
                               "'" + v.identifier + "' is not a value of " + prop->PropType->Name);
        SetOrdProp(instance, prop, value);
    }

    // An element starting with a digit is read as a decimal ordinal; names resolve only for
    // enumeration element types. Every ordinal must lie in 0..63 and in the element type's range,
    // and without element type information each element fails. Example: ordinals 0 and 2 give bits
    // 0b101 = 5; "[]" gives 0; a repeated element sets its bit once.
    static void SetSet(TObject* instance, const TPropInfo* prop, const FormValue& v,
                       std::string_view path, const Where& where) {
        if (v.kind == FormValueKind::String)
            return SetFromText(instance, prop, v);
        if (v.kind != FormValueKind::Set)
            Mismatch(v, "a set", path, where);
        const TTypeInfo* element = prop->PropType->CompType;
        std::uint64_t bits = 0;
        for (const std::string& name : v.set) {
            std::int64_t ordinal = -1;
            if (!name.empty() && name[0] >= '0' && name[0] <= '9')
                ordinal = std::stoll(name);
            else if (element && element->Kind == tkEnumeration)
                ordinal = GetEnumValue(element, name);
            const bool inType =
                element && ordinal >= element->MinValue && ordinal <= element->MaxValue;
            if (ordinal < 0 || ordinal > 63 || !inType)
                where.FailProperty(path,
                                   "'" + name + "' is not an element of " + prop->PropType->Name);
            bits |= std::uint64_t{1} << ordinal;
        }
        SetOrdProp(instance, prop, static_cast<std::int64_t>(bits));
    }

    // Integers are accepted and converted to double; a string goes to SetFromText.
    static void SetFloat(TObject* instance, const TPropInfo* prop, const FormValue& v,
                         std::string_view path, const Where& where) {
        if (v.kind == FormValueKind::Float)
            return SetFloatProp(instance, prop, v.number);
        if (v.kind == FormValueKind::Integer)
            return SetFloatProp(instance, prop, static_cast<double>(v.integer));
        if (v.kind == FormValueKind::String)
            return SetFromText(instance, prop, v);
        Mismatch(v, "a number", path, where);
    }

    static void SetString(TObject* instance, const TPropInfo* prop, const FormValue& v,
                          std::string_view path, const Where& where) {
        if (v.kind == FormValueKind::String)
            return SetStrProp(instance, prop, v.text.ToAnsi());
        // The bytes are stored unchanged for the property to decode.
        if (v.kind == FormValueKind::Binary) // a property that decodes its own data
            return SetStrProp(instance, prop, v.binary);
        Mismatch(v, "a string", path, where);
    }

    // Integers become 64-bit variants and strings AnsiString; of identifiers only True and False
    // (any case) are accepted.
    static Variant ToVariant(const FormValue& v, std::string_view path, const Where& where) {
        switch (v.kind) {
        case FormValueKind::Integer:
            return Variant(v.integer);
        case FormValueKind::Float:
            return Variant(v.number);
        case FormValueKind::String:
            return Variant(v.text.ToAnsi());
        case FormValueKind::Identifier:
            if (SameName(v.identifier, "True"))
                return Variant(true);
            if (SameName(v.identifier, "False"))
                return Variant(false);
            break;
        default:
            break;
        }
        Mismatch(v, "a number, string, True or False", path, where);
    }

    void SetObject(TComponent* component, TObject* instance, const TPropInfo* prop,
                   const FormValue& v, const std::string& path, const Where& where) {
        // An identifier is a component reference. It is only queued here, and a pending one for
        // the same property is dropped so the newest setting wins.
        if (v.kind == FormValueKind::Identifier) {
            const TClass cls = ReferenceClass(prop);
            if (!cls || !cls->InheritsFrom(TComponent::StaticClass()))
                Mismatch(v, "a value of " + prop->PropType->Name, path, where);
            References().Drop(instance, prop);
            fixups_.push_back(Fixup{component, instance, prop, path, v.identifier, where});
            return;
        }
        // Otherwise the value fills the object the property already holds: a TStrings takes a list
        // or a string, a TCollection only a collection value.
        TObject* object = GetObjectProp(instance, prop);
        if (auto* strings = dynamic_cast<TStrings*>(object)) {
            if (v.kind == FormValueKind::List)
                return SetLines(strings, v);
            if (v.kind == FormValueKind::String)
                return strings->SetText(v.text.ToAnsi());
            Mismatch(v, "a string list", path, where);
        }
        if (auto* collection = dynamic_cast<TCollection*>(object)) {
            if (v.kind != FormValueKind::Collection)
                Mismatch(v, "a collection", path, where);
            return SetItems(component, collection, v, path);
        }
        if (!object)
            where.FailProperty(path, "the " + prop->PropType->Name + " object is not assigned");
        Mismatch(v, "a value of " + prop->PropType->Name, path, where);
    }

    // The update state is held for the whole replacement; every earlier line is cleared before the
    // new lines are added.
    static void SetLines(TStrings* strings, const FormValue& v) {
        const TUpdating updating(*strings);
        strings->Clear();
        for (const FormText& line : v.lines)
            strings->Add(line.ToAnsi());
    }

    // Pending references of the old items are dropped before Clear destroys them. Each item's
    // properties get the prefix "path[i].", e.g. "Columns[0].FieldName", so messages and later
    // references name the item; `i` matches the new item's index because the collection starts
    // empty.
    void SetItems(TComponent* component, TCollection* collection, const FormValue& v,
                  const std::string& path) {
        const TUpdating updating(*collection);
        References().DropUnder(component, path + "[");
        collection->Clear();
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            TCollectionItem* item = collection->Add();
            SetProperties(component, item, v.items[i].properties,
                          path + "[" + std::to_string(i) + "].");
        }
    }

    // The handler is a published method of root_, found by name, and root_ becomes the method's
    // data. An EPropertyError from SetMethodProp becomes the message that the handler does not fit
    // the event.
    void SetEvent(TObject* instance, const TPropInfo* prop, const FormValue& v,
                  std::string_view path, const Where& where) {
        if (v.kind != FormValueKind::Identifier)
            Mismatch(v, "a method name", path, where);
        const TMethodCode code = root_->MethodAddress(v.identifier);
        if (!code)
            where.FailProperty(path, "unknown handler '" + v.identifier +
                                         "' (no published method "
                                         "of " +
                                         root_->ClassName() + ")");
        try {
            SetMethodProp(instance, prop, TMethod{code, root_});
        } catch (const EPropertyError& e) {
            where.FailProperty(path, "handler '" + v.identifier +
                                         "' does not fit the event: " + e.Message());
        }
    }

    // ---- references ----

    void Resolve(const Fixup& f) {
        // Looks up through this pass's index, so components created during the pass are found.
        TComponent* target =
            FindReference(root_, f.name, [this](std::string_view n) { return index_.Find(n); });
        if (!target) {
            // Not found yet: the reference waits in the registry with its location copied as a
            // string, since the Where views do not outlive the description.
            References().Add(TPendingReference{root_, f.component, f.instance, f.path, f.name,
                                               f.where.Location()},
                             f.prop);
            return;
        }
        const TClass cls = ReferenceClass(f.prop);
        // A target of an unfitting class fails the property instead of waiting.
        if (!target->InheritsFrom(cls))
            f.where.FailProperty(f.path, "'" + f.name + "' is a " + target->ClassName() +
                                             ", not a " + cls->ClassName());
        Wrapped(f.where, [&] { SetObjectProp(f.instance, f.prop, target); });
    }

    TComponent* root_;
    Mode mode_;
    std::vector<AnsiString>* problems_;
    const FormDescription* desc_ = nullptr;
    std::vector<TComponent*> loaded_; // the root and every component read, in order
    // Membership test behind MarkLoading.
    std::unordered_set<const TComponent*> loadedSet_;
    // Component references queued by SetObject, emptied by ResolveReferences.
    std::vector<Fixup> fixups_;
    ComponentIndex index_;
    bool finished_ = false;
};

// Binds a pending reference to `target`; EReadError when the class does not fit.
void Bind(const TReferenceRegistry::Entry& e, TComponent* target) {
    const TClass cls = ReferenceClass(e.prop);
    const Where where{e.ref.Location, 0, e.ref.Root, e.ref.Component, {}};
    if (!target->InheritsFrom(cls))
        where.FailProperty(e.ref.Property, "'" + e.ref.Name + "' is a " + target->ClassName() +
                                               ", not a " + cls->ClassName());
    try {
        SetObjectProp(e.ref.Instance, e.prop, target);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& ex) {
        where.FailProperty(e.ref.Property, ex.Message());
    }
}

// Binds and removes the pending references `pick` chooses a target for.
template <class Pick> int BindPending(Pick&& pick) {
    // Entries() first forgets references of deleted collection items.
    auto& entries = References().Entries();
    int bound = 0;
    for (std::size_t i = 0; i < entries.size();) {
        TComponent* target = pick(entries[i]);
        if (!target) {
            ++i;
            continue;
        }
        // A copy, because the erase below removes the element it came from.
        const TReferenceRegistry::Entry entry = entries[i];
        Bind(entry, target); // a reference that does not fit stays pending
        // Add keeps one entry per instance and property, so this removes the bound entry; `i`
        // stays put as the next entry moves into its place. A Bind that throws leaves BindPending
        // before this erase.
        std::erase_if(entries, [&](const TReferenceRegistry::Entry& e) {
            return e.ref.Instance == entry.ref.Instance && e.prop == entry.prop;
        });
        ++bound;
    }
    return bound;
}

} // namespace

// Exposes the table of properties that are ignored when absent.
std::span<const TSkippedProperty> SkippedProperties() {
    return kSkipped;
}

// The descriptions come ancestor first: the first must start with "object", the others with
// "inherited". With an empty span nothing is read or loaded, but `created` still runs.
void ReadDescriptions(TComponent* root, std::span<const FormDescription* const> descriptions,
                      const TDescriptionsRead& created) {
    Reader reader(root, Mode::Read, nullptr);
    bool ancestorRead = false;
    for (const FormDescription* d : descriptions) {
        reader.ReadRoot(*d, ancestorRead);
        ancestorRead = true;
    }
    reader.ResolveReferences();
    reader.Loaded();
    if (created)
        created(root);
}

// Walks from the root's class up through its parents, skipping classes without a registered
// description, then reverses. Example: TfmChild derived from TfmBase, both registered: [child,
// base] becomes [base, child], so the base creates components that the child then changes. Returns
// false without touching the root when none is registered.
bool ReadFormDescriptions(TComponent* root, const TDescriptionsRead& created) {
    std::vector<const FormDescription*> chain;
    for (TClass cls = root->ClassType(); cls; cls = cls->ClassParent())
        if (const FormDescription* d = FindFormDescription(cls->ClassName()))
            chain.push_back(d);
    if (chain.empty())
        return false;
    std::reverse(chain.begin(), chain.end());
    ReadDescriptions(root, chain, created);
    return true;
}

// Sets values on the root's existing components; Loaded is not called.
void ApplyDescription(TComponent* root, const FormDescription& description,
                      std::vector<AnsiString>* problems) {
    Reader reader(root, Mode::Apply, problems);
    reader.ApplyRoot(description);
    reader.ResolveReferences();
    reader.Finish();
}

// A null root lists every pending reference; the entries are returned as copies.
std::vector<TPendingReference> PendingReferences(const TComponent* root) {
    std::vector<TPendingReference> out;
    for (const auto& e : References().Entries())
        if (!root || e.ref.Root == root)
            out.push_back(e.ref);
    return out;
}

// Binds the root's pending references whose name equals `name` (SameName), so a reference written
// "dmMain.dsMain" needs that dotted name. A null target binds nothing and returns 0.
int RebindReferences(TComponent* root, std::string_view name, TComponent* target) {
    if (!target)
        return 0;
    return BindPending([&](const TReferenceRegistry::Entry& e) -> TComponent* {
        return e.ref.Root == root && SameName(e.ref.Name, name) ? target : nullptr;
    });
}

// Registering a root may complete waiting references such as "dmMain.dsMain", so every pending one
// is tried at once.
void RegisterReferenceRoot(TComponent* root) {
    References().AddRoot(root);
    ResolvePendingReferences();
}

// Properties already bound to this root's components are left as they are.
void UnregisterReferenceRoot(TComponent* root) {
    References().RemoveRoot(root);
}

// Returns how many references were bound; the first one whose class does not fit raises EReadError
// and ends the attempt.
int ResolvePendingReferences() {
    return BindPending(
        [](const TReferenceRegistry::Entry& e) { return FindReference(e.ref.Root, e.ref.Name); });
}

} // namespace kv
