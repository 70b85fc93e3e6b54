/*
 * Implements runtime type information for published properties. Factory functions and per-type
 * static accessors build the type descriptors, and helpers convert between enumeration or set
 * values and their names. Properties are looked up by dotted path through class-typed sub-objects,
 * and typed getters and setters check a property's kind and writability before handing the call to
 * its TPropAccess object. On top of these sit conversions to and from variants and text.
 * TEventsOff clears named event handlers for its own lifetime and puts them back when it is
 * destroyed.
 */
#include "platform/classes/TypInfo.h"

#include "platform/classes/Classes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/Variants.h"

#include <cmath>

namespace kv {

// ---- Type infos -----------------------------------------------------------------

namespace {

// Strips leading and trailing bytes whose value is at most a space, so control characters go too.
// The unsigned char cast keeps bytes above 127. The result views the same characters as the input.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

// Splits the list at each comma and trims every piece. For example "False, True" gives the names
// False and True, MinValue 0 and MaxValue 1. A single trailing comma adds no name, because the
// loop stops once nothing is left after it.
TTypeInfo MakeEnumTypeInfo(std::string_view name, std::string_view commaSeparatedIdents) {
    TTypeInfo info;
    info.Kind = tkEnumeration;
    info.Name = AnsiString(name);
    while (!commaSeparatedIdents.empty()) {
        const std::size_t comma = commaSeparatedIdents.find(',');
        info.EnumNames.emplace_back(TrimBlanks(commaSeparatedIdents.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        commaSeparatedIdents.remove_prefix(comma + 1);
    }
    info.MinValue = 0;
    // With no names this gives -1, so the range 0..-1 contains no value.
    info.MaxValue = static_cast<std::int64_t>(info.EnumNames.size()) - 1;
    return info;
}

// Every element ordinal must fit in one bit of a 64-bit value, so the element type must be an
// enumeration whose MaxValue is below 64. The set keeps only a pointer to the element descriptor,
// so that descriptor must outlive it.
TTypeInfo MakeSetTypeInfo(std::string_view name, const TTypeInfo* elementType) {
    if (elementType->Kind != tkEnumeration || elementType->MaxValue >= 64)
        throw EInvalidOperation("Set " + AnsiString(name) +
                                " needs an enumeration of at most 64 values");
    TTypeInfo info;
    info.Kind = tkSet;
    info.Name = AnsiString(name);
    info.CompType = elementType;
    info.MinValue = 0;
    info.MaxValue = elementType->MaxValue;
    return info;
}

// A std::span does not own its entries, so the ident table must outlive the descriptor that refers
// to it.
TTypeInfo MakeIntTypeInfo(std::string_view name, TTypeKind kind, std::int64_t minValue,
                          std::int64_t maxValue, std::span<const TIdentMapEntry> idents) {
    TTypeInfo info;
    info.Kind = kind;
    info.Name = AnsiString(name);
    info.MinValue = minValue;
    info.MaxValue = maxValue;
    info.Idents = idents;
    return info;
}

// Stores the class function pointer without calling it.
TTypeInfo MakeClassTypeInfo(std::string_view className, TClass (*classRef)()) {
    TTypeInfo info;
    info.Kind = tkClass;
    info.Name = AnsiString(className);
    info.ClassRef = classRef;
    return info;
}

// Keeps the address of the signature's type_info, which SetMethodProp compares against each
// handler it assigns.
TTypeInfo MakeMethodTypeInfo(std::string_view name, const std::type_info& signature) {
    TTypeInfo info;
    info.Kind = tkMethod;
    info.Name = AnsiString(name);
    info.MethodSignature = &signature;
    return info;
}

// Each expansion defines one TypeInfoFor overload with a function-local static, so every call
// returns the same descriptor address. The range comes from numeric_limits; for short it is
// -32768..32767.
#define KV_BUILTIN_INT(Type, Name, Kind)                                                           \
    const TTypeInfo* TypeInfoFor(Type*) {                                                          \
        static const TTypeInfo info = MakeIntTypeInfo(                                             \
            Name, Kind, std::numeric_limits<Type>::min(), std::numeric_limits<Type>::max());       \
        return &info;                                                                              \
    }

KV_BUILTIN_INT(signed char, "ShortInt", tkInteger)
KV_BUILTIN_INT(unsigned char, "Byte", tkInteger)
KV_BUILTIN_INT(short, "SmallInt", tkInteger)
KV_BUILTIN_INT(unsigned short, "Word", tkInteger)
KV_BUILTIN_INT(int, "Integer", tkInteger)
KV_BUILTIN_INT(unsigned int, "Cardinal", tkInteger)
KV_BUILTIN_INT(long, "Int64", tkInt64)
KV_BUILTIN_INT(long long, "Int64", tkInt64)
#undef KV_BUILTIN_INT

const TTypeInfo* TypeInfoFor(char*) {
    // Char ordinals cover 0..255, which matches the unsigned char conversion in SetStrProp and
    // OrdFromVariant.
    static const TTypeInfo info = MakeIntTypeInfo("Char", tkChar, 0, 255);
    return &info;
}

const TTypeInfo* TypeInfoFor(bool*) {
    // Boolean is an enumeration, so False is ordinal 0 and True is ordinal 1.
    static const TTypeInfo info = MakeEnumTypeInfo("Boolean", "False, True");
    return &info;
}

namespace {

// Fills in only the kind and name; these descriptors have no range or ident table of their own.
TTypeInfo SimpleTypeInfo(TTypeKind kind, std::string_view name) {
    TTypeInfo info;
    info.Kind = kind;
    info.Name = AnsiString(name);
    return info;
}

} // namespace

// Same pattern as the integer macro, for non-ordinal types. Currency is given tkFloat, so its
// values travel through the GetFloat and SetFloat channels.
#define KV_BUILTIN(Type, Name, Kind)                                                               \
    const TTypeInfo* TypeInfoFor(Type*) {                                                          \
        static const TTypeInfo info = SimpleTypeInfo(Kind, Name);                                  \
        return &info;                                                                              \
    }

KV_BUILTIN(float, "Single", tkFloat)
KV_BUILTIN(double, "Double", tkFloat)
KV_BUILTIN(Currency, "Currency", tkFloat)
KV_BUILTIN(AnsiString, "String", tkString)
KV_BUILTIN(WideString, "WideString", tkWString)
KV_BUILTIN(Variant, "Variant", tkVariant)
#undef KV_BUILTIN

AnsiString GetEnumName(const TTypeInfo* enumType, std::int64_t value) {
    // Returns an empty string when the value is outside MinValue..MaxValue or has no name.
    // Otherwise the index is value minus MinValue; for Boolean, 1 gives True and 2 gives an empty
    // string.
    if (value < enumType->MinValue || value > enumType->MaxValue ||
        value - enumType->MinValue >= static_cast<std::int64_t>(enumType->EnumNames.size()))
        return {};
    return enumType->EnumNames[static_cast<std::size_t>(value - enumType->MinValue)];
}

// Searches the names in order with SameName and returns MinValue plus the index of the first
// match. -1 signals that no name matched, and callers treat any negative result as failure.
int GetEnumValue(const TTypeInfo* enumType, std::string_view name) {
    for (std::size_t i = 0; i < enumType->EnumNames.size(); ++i)
        if (SameName(enumType->EnumNames[i], name))
            return static_cast<int>(enumType->MinValue + static_cast<std::int64_t>(i));
    return -1;
}

// Names every set bit from 0 up to MaxValue, capped at 63, separated by commas without spaces.
// Bits above MaxValue are ignored. For elements A, B, C and value 5 (bits 0 and 2) the result is
// A,C, or [A,C] with brackets; an empty set gives an empty string or [].
AnsiString SetToString(const TTypeInfo* setType, std::int64_t value, bool brackets) {
    AnsiString text;
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::int64_t i = 0; i <= setType->MaxValue && i < 64; ++i) {
        if ((bits >> i) & 1u) {
            if (!text.empty())
                text += ',';
            text += GetEnumName(setType->CompType, i);
        }
    }
    return brackets ? "[" + text + "]" : text;
}

// The inverse of SetToString. One pair of brackets is optional, and each element is trimmed. "[A,
// C]" gives 5, while "" and "[]" give 0. A repeated name just sets the same bit again, and an
// unknown name throws.
std::int64_t StringToSet(const TTypeInfo* setType, std::string_view text) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '[')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == ']')
        text.remove_suffix(1);
    std::uint64_t bits = 0;
    // The loop checks the trimmed remainder, so blanks after a final comma end it instead of
    // producing an empty element.
    while (!TrimBlanks(text).empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view element = TrimBlanks(text.substr(0, comma));
        const int value = GetEnumValue(setType->CompType, element);
        if (value < 0)
            throw EPropertyError("Invalid property element: " + AnsiString(element));
        bits |= std::uint64_t{1} << value;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return static_cast<std::int64_t>(bits);
}

// The first entry whose name matches wins. When nothing matches, value is left untouched and false
// is returned.
bool IdentToInt(const TTypeInfo* intType, std::string_view ident, std::int64_t& value) {
    for (const TIdentMapEntry& e : intType->Idents)
        if (SameName(e.Name, ident)) {
            value = e.Value;
            return true;
        }
    return false;
}

// Reverse lookup: the first entry with an equal value supplies the name, and ident is left
// untouched when none matches.
bool IntToIdent(const TTypeInfo* intType, std::int64_t value, AnsiString& ident) {
    for (const TIdentMapEntry& e : intType->Idents)
        if (e.Value == value) {
            ident = e.Name;
            return true;
        }
    return false;
}

// ---- Property access: defaults and builders -------------------------------------

namespace {

[[noreturn]] void RaiseWrongChannel() {
    throw EPropertyError("Invalid property type");
}

} // namespace

TPropAccess::~TPropAccess() = default;
// Every channel of the base accessor throws. A concrete accessor overrides only the channels that
// fit its property kind, so a call on any other channel fails with "Invalid property type".
std::int64_t TPropAccess::GetOrd(TObject*) const {
    RaiseWrongChannel();
}
void TPropAccess::SetOrd(TObject*, std::int64_t) const {
    RaiseWrongChannel();
}
double TPropAccess::GetFloat(TObject*) const {
    RaiseWrongChannel();
}
void TPropAccess::SetFloat(TObject*, double) const {
    RaiseWrongChannel();
}
AnsiString TPropAccess::GetStr(TObject*) const {
    RaiseWrongChannel();
}
void TPropAccess::SetStr(TObject*, const AnsiString&) const {
    RaiseWrongChannel();
}
WideString TPropAccess::GetWStr(TObject*) const {
    RaiseWrongChannel();
}
void TPropAccess::SetWStr(TObject*, const WideString&) const {
    RaiseWrongChannel();
}
TObject* TPropAccess::GetObject(TObject*) const {
    RaiseWrongChannel();
}
void TPropAccess::SetObject(TObject*, TObject*) const {
    RaiseWrongChannel();
}
TMethod TPropAccess::GetMethod(TObject*) const {
    RaiseWrongChannel();
}
void TPropAccess::SetMethod(TObject*, const TMethod&) const {
    RaiseWrongChannel();
}
void TPropAccess::GetVariant(TObject*, Variant&) const {
    RaiseWrongChannel();
}
void TPropAccess::SetVariant(TObject*, const Variant&) const {
    RaiseWrongChannel();
}

TFieldAccess::~TFieldAccess() = default;

namespace detail {

// Divides the scaled integer by Currency::Scale to get the ordinary value.
double CurrencyToDouble(Currency c) {
    return static_cast<double>(c.scaled) / static_cast<double>(Currency::Scale);
}

// std::llround rounds halfway cases away from zero, so the result is the nearest scaled unit.
Currency DoubleToCurrency(double d) {
    return Currency{
        static_cast<std::int64_t>(std::llround(d * static_cast<double>(Currency::Scale)))};
}

void RaisePropertyReadOnly() {
    throw EPropertyError("Property is read-only");
}

// The new descriptor takes ownership of the accessor, and the returned unique_ptr owns both.
std::unique_ptr<TPropInfo> NewPropInfo(std::string_view name, const TTypeInfo* type, TClass owner,
                                       std::unique_ptr<const TPropAccess> access) {
    auto prop = std::make_unique<TPropInfo>();
    prop->Name = AnsiString(name);
    prop->PropType = type;
    prop->DeclaringClass = owner;
    prop->Access = std::move(access);
    return prop;
}

std::unique_ptr<TMethodEntry> NewMethodEntry(std::string_view name, TMethodCode code) {
    auto entry = std::make_unique<TMethodEntry>();
    entry->Name = AnsiString(name);
    entry->Code = code;
    return entry;
}

// Like NewPropInfo, this moves ownership of the field accessor into the new descriptor.
std::unique_ptr<TFieldInfo> NewFieldInfo(std::string_view name, TClass fieldClass,
                                         std::unique_ptr<const TFieldAccess> access) {
    auto field = std::make_unique<TFieldInfo>();
    field->Name = AnsiString(name);
    field->FieldClass = fieldClass;
    field->Access = std::move(access);
    return field;
}

} // namespace detail

// ---- Lookups --------------------------------------------------------------------

namespace {

[[noreturn]] void RaiseUnknown(std::string_view path) {
    throw EPropertyError("Unknown property: '" + AnsiString(path) + "'");
}

[[noreturn]] void RaiseWrongType(const TPropInfo* prop) {
    throw EPropertyError("Invalid property type: " + prop->Name);
}

[[noreturn]] void RaiseBadValue(const TPropInfo* prop, std::string_view detail) {
    throw EPropertyError("Invalid property value for " + prop->Name + ": " + AnsiString(detail));
}

// Uses the property's own IsWritable test and names the property in the error.
void CheckWritable(const TPropInfo* prop) {
    if (!prop->IsWritable())
        throw EPropertyError("Property " + prop->Name + " is read-only");
}

// These are the kinds served through GetOrd and SetOrd. Float, string, class, method and variant
// properties use other channels.
bool IsOrdinalKind(TTypeKind kind) {
    return kind == tkInteger || kind == tkChar || kind == tkEnumeration || kind == tkSet ||
           kind == tkInt64 || kind == tkWChar;
}

// Returns quietly if the property's kind matches any listed kind, and otherwise throws with the
// property's name.
void CheckKind(const TPropInfo* prop, std::initializer_list<TTypeKind> kinds) {
    for (TTypeKind k : kinds)
        if (prop->Kind() == k)
            return;
    RaiseWrongType(prop);
}

} // namespace

// A null class yields nullptr instead of an error.
const TPropInfo* GetPropInfo(TClass cls, std::string_view name) {
    return cls ? cls->FindProperty(name) : nullptr;
}

// Walks a dotted path through class-typed properties. For "Font.Size" it finds Font on the
// instance, reads that object with GetObject, then looks up Size on the object's class and returns
// that object with the Size property. An unknown segment, or a segment before the last that is not
// class-typed, returns an empty target.
TPropTarget FindPropTarget(TObject* instance, std::string_view path) {
    TPropTarget target;
    while (instance) {
        const std::size_t dot = path.find('.');
        const TPropInfo* prop = instance->ClassType()->FindProperty(path.substr(0, dot));
        if (!prop)
            return {};
        if (dot == std::string_view::npos)
            return {instance, prop};
        if (prop->Kind() != tkClass)
            return {};
        instance = prop->Access->GetObject(instance);
        path.remove_prefix(dot + 1);
    }
    // Reached only when the starting instance is null or an intermediate object read was null; the
    // target is then empty.
    return target;
}

// The throwing form. FindPropTarget received its own copy of path, so the error message shows the
// full dotted path.
TPropTarget GetPropTarget(TObject* instance, std::string_view path) {
    TPropTarget target = FindPropTarget(instance, path);
    if (!target)
        RaiseUnknown(path);
    return target;
}

// Unlike the class overload, which hands the name straight to FindProperty, this overload resolves
// dotted paths through sub-objects.
const TPropInfo* GetPropInfo(TObject* instance, std::string_view name) {
    return FindPropTarget(instance, name).Prop;
}

bool IsPublishedProp(TClass cls, std::string_view name) {
    return GetPropInfo(cls, name) != nullptr;
}

bool IsPublishedProp(TObject* instance, std::string_view name) {
    return GetPropInfo(instance, name) != nullptr;
}

// Unlike the class overload of GetPropInfo, this one throws for an unknown name.
TTypeKind PropType(TClass cls, std::string_view name) {
    const TPropInfo* prop = GetPropInfo(cls, name);
    if (!prop)
        RaiseUnknown(name);
    return prop->Kind();
}

TTypeKind PropType(TObject* instance, std::string_view name) {
    return GetPropTarget(instance, name).Prop->Kind();
}

// Returns the class's own list by reference, so cls must not be null.
const std::vector<const TPropInfo*>& GetPropList(TClass cls) {
    return cls->Properties();
}

const std::vector<const TPropInfo*>& GetPropList(TObject* instance) {
    return instance->ClassType()->Properties();
}

// ---- Typed access ---------------------------------------------------------------

std::int64_t GetOrdProp(TObject* instance, const TPropInfo* prop) {
    // A class-typed property read as an ordinal returns the object's address as an integer and
    // skips the ordinal kind check.
    if (prop->Kind() == tkClass)
        return static_cast<std::int64_t>(
            reinterpret_cast<std::intptr_t>(prop->Access->GetObject(instance)));
    if (!IsOrdinalKind(prop->Kind()))
        RaiseWrongType(prop);
    return prop->Access->GetOrd(instance);
}

// Each overload that takes a name first resolves the path, so the operation acts on the sub-object
// that owns the final property.
std::int64_t GetOrdProp(TObject* instance, std::string_view name) {
    auto [object, prop] = GetPropTarget(instance, name);
    return GetOrdProp(object, prop);
}

// Unlike GetOrdProp, this rejects class-typed properties. It checks writability before the range.
void SetOrdProp(TObject* instance, const TPropInfo* prop, std::int64_t value) {
    if (!IsOrdinalKind(prop->Kind()))
        RaiseWrongType(prop);
    CheckWritable(prop);
    const TTypeInfo* type = prop->PropType;
    // A set value is valid only when it is non-negative and has no bit above MaxValue. With
    // MaxValue 2 the limit is 3, so 8 fails (8 >> 3 is 1) and 5 passes. When the limit is 64 the
    // shift is skipped, because shifting a 64-bit value by 64 bits is undefined.
    if (type->Kind == tkSet) {
        const std::int64_t limit = type->MaxValue + 1;
        if (value < 0 || (limit < 64 && (static_cast<std::uint64_t>(value) >> limit) != 0))
            RaiseBadValue(prop, IntToStr(value));
    } else if (value < type->MinValue || value > type->MaxValue) {
        // Other ordinals must lie in MinValue..MaxValue; a Byte property rejects 256.
        RaiseBadValue(prop, IntToStr(value));
    }
    prop->Access->SetOrd(instance, value);
}

void SetOrdProp(TObject* instance, std::string_view name, std::int64_t value) {
    auto [object, prop] = GetPropTarget(instance, name);
    SetOrdProp(object, prop, value);
}

std::int64_t GetInt64Prop(TObject* instance, std::string_view name) {
    auto [object, prop] = GetPropTarget(instance, name);
    CheckKind(prop, {tkInteger, tkInt64});
    // Reads straight from the accessor, but the setter below goes through SetOrdProp so it gets
    // the writability and range checks.
    return prop->Access->GetOrd(object);
}

void SetInt64Prop(TObject* instance, std::string_view name, std::int64_t value) {
    auto [object, prop] = GetPropTarget(instance, name);
    CheckKind(prop, {tkInteger, tkInt64});
    SetOrdProp(object, prop, value);
}

AnsiString GetEnumProp(TObject* instance, std::string_view name) {
    auto [object, prop] = GetPropTarget(instance, name);
    CheckKind(prop, {tkEnumeration});
    // A stored ordinal that has no name comes back as an empty string.
    return GetEnumName(prop->PropType, prop->Access->GetOrd(object));
}

void SetEnumProp(TObject* instance, std::string_view name, std::string_view value) {
    auto [object, prop] = GetPropTarget(instance, name);
    CheckKind(prop, {tkEnumeration});
    // The name is trimmed before the lookup, but an error reports the text exactly as given.
    const int ordinal = GetEnumValue(prop->PropType, TrimBlanks(value));
    if (ordinal < 0)
        RaiseBadValue(prop, value);
    SetOrdProp(object, prop, ordinal);
}

AnsiString GetSetProp(TObject* instance, std::string_view name, bool brackets) {
    auto [object, prop] = GetPropTarget(instance, name);
    CheckKind(prop, {tkSet});
    return SetToString(prop->PropType, prop->Access->GetOrd(object), brackets);
}

void SetSetProp(TObject* instance, std::string_view name, std::string_view value) {
    auto [object, prop] = GetPropTarget(instance, name);
    CheckKind(prop, {tkSet});
    // An unknown element makes StringToSet throw before SetOrdProp is reached.
    SetOrdProp(object, prop, StringToSet(prop->PropType, value));
}

// Currency properties also have kind tkFloat, so they are read here as doubles.
double GetFloatProp(TObject* instance, const TPropInfo* prop) {
    CheckKind(prop, {tkFloat});
    return prop->Access->GetFloat(instance);
}

double GetFloatProp(TObject* instance, std::string_view name) {
    auto [object, prop] = GetPropTarget(instance, name);
    return GetFloatProp(object, prop);
}

void SetFloatProp(TObject* instance, const TPropInfo* prop, double value) {
    CheckKind(prop, {tkFloat});
    CheckWritable(prop);
    prop->Access->SetFloat(instance, value);
}

void SetFloatProp(TObject* instance, std::string_view name, double value) {
    auto [object, prop] = GetPropTarget(instance, name);
    SetFloatProp(object, prop, value);
}

AnsiString GetStrProp(TObject* instance, const TPropInfo* prop) {
    // A Char property becomes a one-character string and a wide string property is converted to
    // multibyte. Every other kind must be tkString.
    if (prop->Kind() == tkChar)
        return AnsiString(1, static_cast<char>(prop->Access->GetOrd(instance)));
    if (prop->Kind() == tkWString)
        return WideCharToMultiByte(0, prop->Access->GetWStr(instance));
    CheckKind(prop, {tkString});
    return prop->Access->GetStr(instance);
}

AnsiString GetStrProp(TObject* instance, std::string_view name) {
    auto [object, prop] = GetPropTarget(instance, name);
    return GetStrProp(object, prop);
}

void SetStrProp(TObject* instance, const TPropInfo* prop, const AnsiString& value) {
    // Writability is checked before the kind, so a read-only property of the wrong kind reports
    // that it is read-only.
    CheckWritable(prop);
    if (prop->Kind() == tkChar) {
        // One character; the empty text is character 0 ("none", as for a password character).
        if (value.size() > 1)
            RaiseBadValue(prop, value);
        // The unsigned char cast maps bytes above 127 to 128..255, which stays inside Char's
        // range.
        prop->Access->SetOrd(instance, value.empty() ? 0 : static_cast<unsigned char>(value[0]));
        return;
    }
    if (prop->Kind() == tkWString) {
        prop->Access->SetWStr(instance, MultiByteToWideChar(0, value));
        return;
    }
    CheckKind(prop, {tkString});
    prop->Access->SetStr(instance, value);
}

void SetStrProp(TObject* instance, std::string_view name, const AnsiString& value) {
    auto [object, prop] = GetPropTarget(instance, name);
    SetStrProp(object, prop, value);
}

// Accepts a String property by widening it; unlike GetStrProp, it does not accept Char properties.
WideString GetWideStrProp(TObject* instance, std::string_view name) {
    auto [object, prop] = GetPropTarget(instance, name);
    if (prop->Kind() == tkString)
        return MultiByteToWideChar(0, prop->Access->GetStr(object));
    CheckKind(prop, {tkWString});
    return prop->Access->GetWStr(object);
}

void SetWideStrProp(TObject* instance, std::string_view name, const WideString& value) {
    auto [object, prop] = GetPropTarget(instance, name);
    CheckWritable(prop);
    if (prop->Kind() == tkString) {
        prop->Access->SetStr(object, WideCharToMultiByte(0, value));
        return;
    }
    CheckKind(prop, {tkWString});
    prop->Access->SetWStr(object, value);
}

// An object that does not inherit from minClass yields nullptr rather than an error. A null
// minClass turns this check off.
TObject* GetObjectProp(TObject* instance, const TPropInfo* prop, TClass minClass) {
    CheckKind(prop, {tkClass});
    TObject* value = prop->Access->GetObject(instance);
    if (value && minClass && !value->InheritsFrom(minClass))
        return nullptr;
    return value;
}

TObject* GetObjectProp(TObject* instance, std::string_view name, TClass minClass) {
    auto [object, prop] = GetPropTarget(instance, name);
    return GetObjectProp(object, prop, minClass);
}

void SetObjectProp(TObject* instance, const TPropInfo* prop, TObject* value) {
    CheckKind(prop, {tkClass});
    CheckWritable(prop);
    // Nil is always accepted. Any other object must inherit from the class given by the property's
    // type, and otherwise the error names both classes.
    if (value && !value->InheritsFrom(prop->PropType->ClassType()))
        RaiseBadValue(prop, "a " + value->ClassName() + " is not a " + prop->PropType->Name);
    prop->Access->SetObject(instance, value);
}

void SetObjectProp(TObject* instance, std::string_view name, TObject* value) {
    auto [object, prop] = GetPropTarget(instance, name);
    SetObjectProp(object, prop, value);
}

TMethod GetMethodProp(TObject* instance, const TPropInfo* prop) {
    CheckKind(prop, {tkMethod});
    return prop->Access->GetMethod(instance);
}

TMethod GetMethodProp(TObject* instance, std::string_view name) {
    auto [object, prop] = GetPropTarget(instance, name);
    return GetMethodProp(object, prop);
}

void SetMethodProp(TObject* instance, const TPropInfo* prop, const TMethod& value) {
    CheckKind(prop, {tkMethod});
    CheckWritable(prop);
    // An assigned handler must have exactly the property's signature type, and its Code must
    // accept its Data object. Any value that Assigned reports as unassigned is stored as an empty
    // TMethod.
    if (Assigned(value)) {
        if (value.Code.Signature() != *prop->PropType->MethodSignature)
            RaiseBadValue(prop, "the handler does not fit " + prop->PropType->Name);
        if (!value.Code.AcceptsObject(value.Data))
            RaiseBadValue(prop, "the handler's object is not of the method's class");
    }
    prop->Access->SetMethod(instance, Assigned(value) ? value : TMethod{});
}

void SetMethodProp(TObject* instance, std::string_view name, const TMethod& value) {
    auto [object, prop] = GetPropTarget(instance, name);
    SetMethodProp(object, prop, value);
}

Variant GetVariantProp(TObject* instance, std::string_view name) {
    auto [object, prop] = GetPropTarget(instance, name);
    CheckKind(prop, {tkVariant});
    Variant value;
    prop->Access->GetVariant(object, value);
    return value;
}

void SetVariantProp(TObject* instance, std::string_view name, const Variant& value) {
    auto [object, prop] = GetPropTarget(instance, name);
    CheckKind(prop, {tkVariant});
    CheckWritable(prop);
    prop->Access->SetVariant(object, value);
}

// ---- Values as variants ---------------------------------------------------------

Variant GetPropValue(TObject* instance, std::string_view name, bool preferStrings) {
    // Integer and WChar values that fit an int become int variants; a Cardinal of 3000000000 is
    // above 2147483647, so it stays Int64. The Boolean enumeration becomes a bool. Other
    // enumerations and sets become names or numbers depending on preferStrings. Class and method
    // properties throw.
    auto [object, prop] = GetPropTarget(instance, name);
    const TTypeInfo* type = prop->PropType;
    switch (prop->Kind()) {
    case tkInteger:
    case tkWChar: {
        const std::int64_t value = prop->Access->GetOrd(object);
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return static_cast<int>(value);
        return value; // Cardinal values above the Integer range
    }
    case tkInt64:
        return prop->Access->GetOrd(object);
    case tkChar:
        return GetStrProp(object, prop);
    case tkEnumeration:
        // Compares the descriptor pointer with TypeInfo<bool>().
        if (type == TypeInfo<bool>())
            return prop->Access->GetOrd(object) != 0;
        if (preferStrings)
            return GetEnumName(type, prop->Access->GetOrd(object));
        return static_cast<int>(prop->Access->GetOrd(object));
    case tkSet:
        if (preferStrings)
            return SetToString(type, prop->Access->GetOrd(object), true);
        return prop->Access->GetOrd(object);
    case tkFloat:
        if (type == TypeInfo<Currency>())
            return detail::DoubleToCurrency(prop->Access->GetFloat(object));
        return prop->Access->GetFloat(object);
    case tkString:
        return prop->Access->GetStr(object);
    case tkWString:
        return prop->Access->GetWStr(object);
    case tkVariant: {
        Variant value;
        prop->Access->GetVariant(object, value);
        return value;
    }
    default:
        // RaiseWrongType never returns, so nothing has to be returned after the switch.
        RaiseWrongType(prop);
    }
}

namespace {

// An ordinal from a variant: texts are identifiers (or numbers), numbers as they are.
std::int64_t OrdFromVariant(const TPropInfo* prop, const Variant& value) {
    // A string variant is tried as an enumeration name, as set text, as a single Char, or through
    // the ident table, depending on the kind. For a set, bad text throws inside StringToSet. The
    // other kinds fall back to parsing the text as a number: an enumeration given "1" resolves to
    // 1, and a Char given "65" resolves to 65 because the text is two characters long. Non-string
    // variants are converted with VarToInt64.
    const TTypeInfo* type = prop->PropType;
    if (VarIsStr(value)) {
        const AnsiString text = VarToStr(value);
        std::int64_t ordinal = 0;
        switch (type->Kind) {
        case tkEnumeration:
            ordinal = GetEnumValue(type, TrimBlanks(text));
            if (ordinal >= 0)
                return ordinal;
            break;
        case tkSet:
            return StringToSet(type, text);
        case tkChar:
            if (text.size() == 1)
                return static_cast<unsigned char>(text[0]);
            break;
        default:
            if (IdentToInt(type, TrimBlanks(text), ordinal))
                return ordinal;
            break;
        }
        if (TryStrToInt64(text, ordinal))
            return ordinal;
        RaiseBadValue(prop, text);
    }
    return VarToInt64(value);
}

} // namespace

// Writability is checked once for every kind. Ordinals then go through SetOrdProp for range
// checks, while float, string, wide string and variant values go straight to the accessor.
void SetPropValue(TObject* instance, std::string_view name, const Variant& value) {
    auto [object, prop] = GetPropTarget(instance, name);
    CheckWritable(prop);
    try {
        switch (prop->Kind()) {
        case tkInteger:
        case tkInt64:
        case tkChar:
        case tkWChar:
        case tkEnumeration:
        case tkSet:
            // A non-string variant is converted to a Boolean, so any value VarToBool treats as
            // true stores 1. A string goes through OrdFromVariant, so "True" and "1" are both
            // accepted.
            if (prop->PropType == TypeInfo<bool>() && !VarIsStr(value))
                SetOrdProp(object, prop, VarToBool(value) ? 1 : 0);
            else
                SetOrdProp(object, prop, OrdFromVariant(prop, value));
            return;
        case tkFloat:
            // Currency properties also land here, receiving the value as a double through
            // SetFloat.
            prop->Access->SetFloat(object, VarToDouble(value));
            return;
        case tkString:
            prop->Access->SetStr(object, VarToStr(value));
            return;
        case tkWString:
            prop->Access->SetWStr(object, VarToWideStr(value));
            return;
        case tkVariant:
            prop->Access->SetVariant(object, value);
            return;
        default:
            RaiseWrongType(prop);
        }
    } catch (const EPropertyError&) {
        throw;
    } catch (const EVariantError& e) {
        RaiseBadValue(prop, e.Message());
    } catch (const EConvertError& e) {
        RaiseBadValue(prop, e.Message());
    }
}

// ---- Values as text -------------------------------------------------------------

AnsiString GetPropText(TObject* instance, std::string_view name) {
    // Integer values print as their ident name when the table has one, and otherwise as decimal. A
    // class property shows a TStrings object's Text, or else a TComponent's Name, or else an empty
    // string.
    auto [object, prop] = GetPropTarget(instance, name);
    const TTypeInfo* type = prop->PropType;
    switch (prop->Kind()) {
    case tkInteger:
    case tkInt64:
    case tkWChar: {
        const std::int64_t value = prop->Access->GetOrd(object);
        AnsiString ident;
        if (IntToIdent(type, value, ident))
            return ident;
        return IntToStr(value);
    }
    case tkChar:
    case tkString:
    case tkWString:
        return GetStrProp(object, prop);
    case tkEnumeration:
        return GetEnumName(type, prop->Access->GetOrd(object));
    case tkSet:
        return SetToString(type, prop->Access->GetOrd(object), true);
    case tkFloat:
        return FloatToStr(prop->Access->GetFloat(object));
    case tkVariant: {
        Variant value;
        prop->Access->GetVariant(object, value);
        return VarToStr(value);
    }
    case tkClass: {
        TObject* value = prop->Access->GetObject(object);
        if (!value)
            return {};
        if (auto* strings = dynamic_cast<TStrings*>(value))
            return strings->Text();
        if (auto* component = dynamic_cast<TComponent*>(value))
            return component->Name();
        return {};
    }
    case tkMethod: {
        const TMethod method = prop->Access->GetMethod(object);
        // A handler without a Data object gives an empty string.
        return method.Data ? method.Data->MethodName(method.Code) : AnsiString();
    }
    default:
        RaiseWrongType(prop);
    }
}

// Floats are parsed directly. A class property accepts text only when its object is a TStrings,
// whose content is replaced; the property itself is not checked for writability, since only the
// list it holds changes. Method properties are refused.
void SetPropText(TObject* instance, std::string_view name, std::string_view text) {
    auto [object, prop] = GetPropTarget(instance, name);
    switch (prop->Kind()) {
    case tkFloat: {
        double value = 0;
        if (!TryStrToFloat(AnsiString(text), value))
            RaiseBadValue(prop, text);
        SetFloatProp(object, prop, value);
        return;
    }
    case tkClass: {
        auto* strings = dynamic_cast<TStrings*>(prop->Access->GetObject(object));
        if (!strings)
            RaiseWrongType(prop);
        strings->SetText(text);
        return;
    }
    case tkMethod:
        RaiseWrongType(prop);
    default:
        // The name is looked up again on the sub-object that owns the property, and SetPropValue
        // then parses the text as a string variant.
        SetPropValue(object, prop->Name, Variant(AnsiString(text)));
    }
}

// ---- Saving and clearing events -------------------------------------------------

TEventsOff::TEventsOff(TObject* instance, std::initializer_list<std::string_view> names)
    : instance_(instance) {
    // Each name adds exactly one saved entry, in order, even when nothing can be cleared for that
    // name.
    saved_.reserve(names.size());
    for (std::string_view name : names)
        SaveAndClear(name);
}

TEventsOff::TEventsOff(TObject* instance, std::span<const AnsiString> names) : instance_(instance) {
    saved_.reserve(names.size());
    for (const AnsiString& name : names)
        SaveAndClear(name);
}

// Searches only the instance's own class, so dotted paths are not resolved here. Only writable
// method properties are saved and cleared. Any other name records an entry with an empty Name, and
// so does a null instance.
void TEventsOff::SaveAndClear(std::string_view name) {
    TSavedEvent entry;
    const TPropInfo* prop =
        instance_ && !name.empty() ? GetPropInfo(instance_->ClassType(), name) : nullptr;
    if (prop && prop->Kind() == tkMethod && prop->IsWritable()) {
        entry.Name = AnsiString(name);
        entry.Method = prop->Access->GetMethod(instance_);
        prop->Access->SetMethod(instance_, TMethod{});
    }
    saved_.push_back(std::move(entry));
}

// Entries with an empty Name are skipped, so a null instance is never dereferenced here. Each
// saved handler is written back directly through its accessor, skipping the signature checks, and
// the instance must still exist at this point.
TEventsOff::~TEventsOff() {
    for (const TSavedEvent& entry : saved_) {
        if (entry.Name.empty())
            continue;
        if (const TPropInfo* prop = GetPropInfo(instance_->ClassType(), entry.Name))
            prop->Access->SetMethod(instance_, entry.Method);
    }
}

} // namespace kv
