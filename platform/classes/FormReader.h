#pragma once
// Reading form descriptions (FormDescription.h) into components.
//
// Constructing a form or data module: ReadFormDescriptions(root) reads the descriptions
// registered for the root's class chain, the most basic first, into the root:
//   1. csLoading and csReading are set on the root and on every component read;
//   2. "object" nodes create components owned by the root through their class
//      reference (FindClass), named as written; components nested in another's block
//      are told their parent (IDescriptionChild); "inherited" nodes change the component
//      of that name created before;
//   3. properties are set by name through the published properties (dotted paths,
//      string lists, collections, sets, identifiers); events are bound to the published
//      methods of the root;
//   4. at the end, component references are resolved by name; one that cannot be
//      resolved is kept as a pending reference (below) and the property stays unset;
//   5. csReading is cleared and Loaded() runs on the root, then on every component read,
//      in the order they were read; then the `created` hook (the root's creation event).
//
// ApplyDescription(root, description) sets the properties of a tree onto the existing
// components of a root by name, creating nothing (language packages use it).
//
// Errors raise EReadError "<file>(<line>): <component path>: <reason>", e.g.
//   "frmMain.kfm(14): frmMain.btnOk: unknown property 'Captoin'"
//   "frmMain.kfm(15): frmMain.btnOk: property 'OnClick': unknown handler 'btnOkClik'"
// A property the class does not publish is an error unless its name stands in the
// skip list (SkippedProperties), which holds properties written by other tools that this
// platform does not model, each with the reason.
#include "platform/classes/Classes.h"
#include "platform/classes/FormDescription.h"

#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace kv {

// Implemented by components that belong to the component whose block encloses theirs
// in a description (controls on a panel set their Parent).
class IDescriptionChild {
public:
    virtual void SetParentComponent(TComponent* parent) = 0;

protected:
    ~IDescriptionChild() = default;
};

// The root's creation event, run once every component is loaded.
using TDescriptionsRead = std::function<void(TComponent* root)>;

// Reads the descriptions of the class chain of `root` (see above). Returns false, and
// does nothing, when no class of the chain has a description. The most basic description
// starts with "object", every later one with "inherited".
bool ReadFormDescriptions(TComponent* root, const TDescriptionsRead& created = {});

// The same with the descriptions given, most basic first (not taken from the registry).
void ReadDescriptions(TComponent* root, std::span<const FormDescription* const> descriptions,
                      const TDescriptionsRead& created = {});

// Applies `description` onto root and its components found by name (nested nodes name
// components of the root as well), without creating components, loading states or
// Loaded. References are resolved at the end as when reading. Without `problems` the
// first error raises EReadError; with it, every setting that fails (unknown component,
// property, handler or value) is recorded there and the others are still applied.
void ApplyDescription(TComponent* root, const FormDescription& description,
                      std::vector<AnsiString>* problems = nullptr);

// ---- Skip list ----

struct TSkippedProperty {
    const char* Name;
    const char* Reason;
};
// Properties accepted and ignored when the class does not publish them.
std::span<const TSkippedProperty> SkippedProperties();

// ---- Pending references ----

// A component reference that could not be resolved when its description was read.
struct TPendingReference {
    TComponent* Root;      // whose description held it
    TComponent* Component; // the component whose property it is
    TObject* Instance;     // the object that has the property (the component, a
                           // sub-object such as a font, or a collection item)
    AnsiString Property;   // the property path as written
    AnsiString Name;       // the name as written: "dsMain" or "dmMain.dsMain"
    AnsiString Location;   // "<file>(<line>)"
};

// The pending references of a root's components (all roots for null), oldest first.
// A pending reference is dropped when it is bound, when its component, root or collection
// item is destroyed, or when a description sets the same property again.
std::vector<TPendingReference> PendingReferences(const TComponent* root = nullptr);

// Binds the pending references of `root` named `name` (without regard to case) to
// `target`; returns how many were bound. EReadError when target is not of a property's
// class.
int RebindReferences(TComponent* root, std::string_view name, TComponent* target);

// Makes `root` (a form or data module) known by name for references "Root.Component"
// from other descriptions, and binds the pending references it answers. The root is
// forgotten when destroyed or unregistered.
void RegisterReferenceRoot(TComponent* root);
void UnregisterReferenceRoot(TComponent* root);
// Tries every pending reference again (roots' own components and registered roots);
// returns how many were bound.
int ResolvePendingReferences();

} // namespace kv
