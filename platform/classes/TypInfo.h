#pragma once
// Run-time type information: type infos, published properties, methods and
// fields, and the routines that reach properties by name.
//
// Publishing members of a class (in its source file; see Object.h for KV_CLASS):
//
//     KV_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed,
//             csOwnerDrawVariable);                       // header, namespace scope
//     KV_SET(TFontStyles, TFontStyle);                    // a set type over an enum
//     KV_EVENT(TKeyEvent, void(TObject* Sender, Word& Key, TShiftState Shift));
//
//     KV_IMPLEMENT_CLASS(TComboBox, [](auto& c) {
//         c.Property("Style", &TComboBox::Style, &TComboBox::SetStyle); // getter + setter
//         c.Property("Items", &TComboBox::Items, &TComboBox::SetItems); // TStrings*
//         c.Property("Tag2", &TComboBox::FTag2);                       // a data member
//         c.ReadOnly("Font", &TComboBox::Font);                         // object, no setter
//         c.Property("OnChange", &TComboBox::OnChange);                 // event member
//         c.Property("Left", [](TComboBox& o) { return o.Left(); },     // any callables
//                    [](TComboBox& o, int v) { o.SetLeft(v); });
//     });
//     KV_IMPLEMENT_CLASS(TfrmX, [](auto& c) {
//         c.Field("btnOk", &TfrmX::btnOk);        // bound when a component named btnOk is owned
//         c.Method("btnOkClick", &TfrmX::btnOkClick);  // handler found by name
//     });
//
// The property's type comes from the C++ type of its value: int "Integer", bool
// "Boolean", double "Double", AnsiString "String", WideString "WideString",
// Variant "Variant", std::int64_t "Int64", enums declared with KV_ENUM, sets with
// KV_SET, integer types with identifiers declared with KV_INT_TYPE (TColor,
// TCursor, TFontCharset in IdentTypes.h), pointers to TObject descendants (the
// declared class: "TFont", "TStrings"), events declared with KV_EVENT.
// Getters must not be overloaded (wrap them in a lambda when they are). A class
// with a Variant property includes platform/rtl/Variants.h where it is implemented.
//
// Names (properties, methods, fields, enumeration identifiers) are found without
// regard to case. Routines taking a property name also accept a dotted path
// through object-typed properties: "Font.Charset", "TitleFont.Name".
#include "platform/classes/Events.h"
#include "platform/classes/Object.h"

#include <bit>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kv {

class Variant;

// ---- Type infos -----------------------------------------------------------------

// Type kinds, numbered as the toolkit numbers them (0 means "no such property").
// AnsiString properties are tkString; tkLString is the same kind under its other name.
enum TTypeKind {
    tkUnknown = 0,
    tkInteger = 1,
    tkChar = 2,
    tkEnumeration = 3,
    tkFloat = 4,
    tkString = 5,
    tkSet = 6,
    tkClass = 7,
    tkMethod = 8,
    tkWChar = 9,
    tkLString = tkString,
    tkWString = 11,
    tkVariant = 12,
    tkArray = 13,
    tkRecord = 14,
    tkInterface = 15,
    tkInt64 = 16,
    tkDynArray = 17,
};

// One identifier of an integer type (clBtnFace, GB2312_CHARSET, crHourGlass).
struct TIdentMapEntry {
    std::int64_t Value;
    const char* Name;
};

// What is known of a type. One object per type, alive for the whole run.
struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    AnsiString Name;                                 // declared type name: "TColor", "TStrings"
    std::int64_t MinValue = 0;                       // ordinal kinds
    std::int64_t MaxValue = 0;                       //
    std::vector<AnsiString> EnumNames;               // tkEnumeration: names of MinValue..MaxValue
    const TTypeInfo* CompType = nullptr;             // tkSet: the element type
    TClass (*ClassRef)() = nullptr;                  // tkClass: gives the declared class
    std::span<const TIdentMapEntry> Idents;          // tkInteger: identifiers of values
    const std::type_info* MethodSignature = nullptr; // tkMethod: the handler's function type

    // tkClass: the declared class (null for other kinds).
    TClass ClassType() const { return ClassRef ? ClassRef() : nullptr; }
};

// The type info of C++ type T (found through the TypeInfoFor(T*) overloads).
template <class T> const TTypeInfo* TypeInfo();

// Builders used by the declaration macros.
TTypeInfo MakeEnumTypeInfo(std::string_view name, std::string_view commaSeparatedIdents);
TTypeInfo MakeSetTypeInfo(std::string_view name, const TTypeInfo* elementType);
TTypeInfo MakeIntTypeInfo(std::string_view name, TTypeKind kind, std::int64_t minValue,
                          std::int64_t maxValue, std::span<const TIdentMapEntry> idents = {});
// `classRef` is T::StaticClass; it is called on first use only, so a class may
// have properties of its own class or of its descendants.
TTypeInfo MakeClassTypeInfo(std::string_view className, TClass (*classRef)());
TTypeInfo MakeMethodTypeInfo(std::string_view name, const std::type_info& signature);

// Built-in types.
const TTypeInfo* TypeInfoFor(bool*);
const TTypeInfo* TypeInfoFor(char*);
const TTypeInfo* TypeInfoFor(signed char*);
const TTypeInfo* TypeInfoFor(unsigned char*);
const TTypeInfo* TypeInfoFor(short*);
const TTypeInfo* TypeInfoFor(unsigned short*);
const TTypeInfo* TypeInfoFor(int*);
const TTypeInfo* TypeInfoFor(unsigned int*);
const TTypeInfo* TypeInfoFor(long*);
const TTypeInfo* TypeInfoFor(long long*);
const TTypeInfo* TypeInfoFor(float*);
const TTypeInfo* TypeInfoFor(double*);
const TTypeInfo* TypeInfoFor(Currency*);
const TTypeInfo* TypeInfoFor(AnsiString*);
const TTypeInfo* TypeInfoFor(WideString*);
const TTypeInfo* TypeInfoFor(Variant*);
// Object references: the declared class (made where the class is implemented).
template <class T>
requires std::is_base_of_v<TObject, T>
const TTypeInfo* TypeInfoFor(T**) {
    return T::StaticTypeInfo();
}
// An unnamed event type.
template <class Sig> const TTypeInfo* TypeInfoFor(TEvent<Sig>*) {
    static const TTypeInfo info = MakeMethodTypeInfo("TMethod", typeid(Sig));
    return &info;
}

template <class T> const TTypeInfo* TypeInfo() {
    return TypeInfoFor(static_cast<std::remove_cv_t<T>*>(nullptr));
}

// The identifier of an enumeration value; '' when out of range.
AnsiString GetEnumName(const TTypeInfo* enumType, std::int64_t value);
// The value of an enumeration identifier (without regard to case); -1 when none.
int GetEnumValue(const TTypeInfo* enumType, std::string_view name);
// A set value (bit i = element of ordinal i) as "a,b", or "[a,b]" with brackets.
AnsiString SetToString(const TTypeInfo* setType, std::int64_t value, bool brackets = false);
// The inverse; brackets and blanks allowed; EPropertyError
// "Invalid property element: x" for an unknown element.
std::int64_t StringToSet(const TTypeInfo* setType, std::string_view text);
// Identifiers of integer types (the type's Idents): false when none matches.
bool IdentToInt(const TTypeInfo* intType, std::string_view ident, std::int64_t& value);
bool IntToIdent(const TTypeInfo* intType, std::int64_t value, AnsiString& ident);

// ---- Sets -----------------------------------------------------------------------

// A set of up to 64 elements of enumeration E (a Delphi "set of E").
template <class E> class TSet {
    static_assert(std::is_enum_v<E>, "sets are sets of enumerations");

public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> elements) {
        for (E e : elements)
            bits_ |= Bit(e);
    }
    static constexpr TSet FromBits(std::uint64_t bits) {
        TSet s;
        s.bits_ = bits;
        return s;
    }
    constexpr std::uint64_t Bits() const { return bits_; }

    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet& Include(E e) {
        bits_ |= Bit(e);
        return *this;
    }
    constexpr TSet& Exclude(E e) {
        bits_ &= ~Bit(e);
        return *this;
    }
    friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
    friend constexpr bool operator==(TSet a, TSet b) = default;

private:
    static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<int>(e); }
    std::uint64_t bits_ = 0;
};

template <class T> struct IsSet : std::false_type {};
template <class E> struct IsSet<TSet<E>> : std::true_type {};

// ---- Integer types with identifiers ---------------------------------------------

// An integer type of its own (TColor, TCursor): converts to and from Rep freely,
// and has its own type info with identifiers.
template <class Tag, class Rep> struct TIntAlias {
    Rep Value = 0;
    constexpr TIntAlias() = default;
    constexpr TIntAlias(Rep value) : Value(value) {}
    constexpr operator Rep() const { return Value; }
};

template <class T> struct IsIntAlias : std::false_type {};
template <class Tag, class Rep> struct IsIntAlias<TIntAlias<Tag, Rep>> : std::true_type {};

// ---- Published properties, methods, fields -------------------------------------

// Access to one property's value; each property answers the channel of its kind.
class TPropAccess {
public:
    virtual ~TPropAccess();
    virtual bool CanWrite() const = 0;
    virtual std::int64_t GetOrd(TObject* instance) const;
    virtual void SetOrd(TObject* instance, std::int64_t value) const;
    virtual double GetFloat(TObject* instance) const;
    virtual void SetFloat(TObject* instance, double value) const;
    virtual AnsiString GetStr(TObject* instance) const;
    virtual void SetStr(TObject* instance, const AnsiString& value) const;
    virtual WideString GetWStr(TObject* instance) const;
    virtual void SetWStr(TObject* instance, const WideString& value) const;
    virtual TObject* GetObject(TObject* instance) const;
    // `value` is already known to be null or of the property's class.
    virtual void SetObject(TObject* instance, TObject* value) const;
    virtual TMethod GetMethod(TObject* instance) const;
    // `value` is already checked against the property's signature.
    virtual void SetMethod(TObject* instance, const TMethod& value) const;
    virtual void GetVariant(TObject* instance, Variant& value) const;
    virtual void SetVariant(TObject* instance, const Variant& value) const;
};

// A published property.
struct TPropInfo {
    AnsiString Name;
    const TTypeInfo* PropType = nullptr;
    TClass DeclaringClass = nullptr;
    std::unique_ptr<const TPropAccess> Access;

    TTypeKind Kind() const { return PropType->Kind; }
    bool IsWritable() const { return Access->CanWrite(); }
};

// A published method (an event handler found by name).
struct TMethodEntry {
    AnsiString Name;
    TMethodCode Code;
};

// Access to one published field (a component reference of the owner class).
class TFieldAccess {
public:
    virtual ~TFieldAccess();
    virtual TObject* Get(TObject* instance) const = 0;
    // `value` is already known to be null or of the field's class.
    virtual void Set(TObject* instance, TObject* value) const = 0;
};

// A published field: `Owner->btnOk` follows the owned component named btnOk.
struct TFieldInfo {
    AnsiString Name;
    TClass FieldClass = nullptr; // the declared class of the pointer
    std::unique_ptr<const TFieldAccess> Access;
};

// Describes the published members of class C while its metaclass is built.
template <class C> class TClassBuilder {
public:
    explicit TClassBuilder(TMetaClass& meta) : meta_(meta) {}

    // A property read through `getter` and written through `setter`: member
    // functions or callables taking (C&) and (C&, value).
    template <class G, class S> TClassBuilder& Property(std::string_view name, G getter, S setter);
    // A property that is a data member of C.
    template <class F>
    requires std::is_member_object_pointer_v<F> TClassBuilder& Property(std::string_view name,
                                                                        F member);
    // A property that cannot be written (object-typed ones are still reached by path).
    template <class G> TClassBuilder& ReadOnly(std::string_view name, G getter);
    // A published method.
    template <class M> TClassBuilder& Method(std::string_view name, M method);
    // A published field: a data member pointing to a TObject descendant.
    template <class F> TClassBuilder& Field(std::string_view name, F member);

private:
    template <class V, class G, class S>
    void AddProperty(std::string_view name, G getter, S setter);
    TMetaClass& meta_;
};

// ---- Routines -------------------------------------------------------------------

// The property `name` of the class (no paths); null when none.
const TPropInfo* GetPropInfo(TClass cls, std::string_view name);
// The property `name` (or dotted path) of the instance; null when none or when an
// object on the path is null.
const TPropInfo* GetPropInfo(TObject* instance, std::string_view name);
bool IsPublishedProp(TClass cls, std::string_view name);
bool IsPublishedProp(TObject* instance, std::string_view name);
// The type kind of a property; EPropertyError "Unknown property: 'X'" when none.
TTypeKind PropType(TClass cls, std::string_view name);
TTypeKind PropType(TObject* instance, std::string_view name);
// All published properties (see TMetaClass::Properties for the order).
const std::vector<const TPropInfo*>& GetPropList(TClass cls);
const std::vector<const TPropInfo*>& GetPropList(TObject* instance);

// The object and property a name or dotted path leads to.
struct TPropTarget {
    TObject* Instance = nullptr;
    const TPropInfo* Prop = nullptr;
    explicit operator bool() const { return Prop != nullptr; }
};
// Null members when a step is missing or an object on the way is null.
TPropTarget FindPropTarget(TObject* instance, std::string_view path);
// EPropertyError "Unknown property: 'path'" instead.
TPropTarget GetPropTarget(TObject* instance, std::string_view path);

// Typed access. Each comes by property info (the instance must be of a class
// that has the property) and by name or path. Errors are EPropertyError:
// "Unknown property: 'X'", "Invalid property type: X" (a routine of another kind),
// "Property X is read-only", "Invalid property value" (with detail).
//
// Ordinal: integers, characters, enumerations (ordinal), sets (bit i = element i),
// Int64; GetOrdProp also answers an object property with the object's address.
std::int64_t GetOrdProp(TObject* instance, const TPropInfo* prop);
std::int64_t GetOrdProp(TObject* instance, std::string_view name);
void SetOrdProp(TObject* instance, const TPropInfo* prop, std::int64_t value);
void SetOrdProp(TObject* instance, std::string_view name, std::int64_t value);
std::int64_t GetInt64Prop(TObject* instance, std::string_view name);
void SetInt64Prop(TObject* instance, std::string_view name, std::int64_t value);
// Enumerations and sets by identifier.
AnsiString GetEnumProp(TObject* instance, std::string_view name);
void SetEnumProp(TObject* instance, std::string_view name, std::string_view value);
AnsiString GetSetProp(TObject* instance, std::string_view name, bool brackets = false);
void SetSetProp(TObject* instance, std::string_view name, std::string_view value);
// Floating point (Double, Single, Currency).
double GetFloatProp(TObject* instance, const TPropInfo* prop);
double GetFloatProp(TObject* instance, std::string_view name);
void SetFloatProp(TObject* instance, const TPropInfo* prop, double value);
void SetFloatProp(TObject* instance, std::string_view name, double value);
// AnsiString, Char (one character; '' is character 0) and WideString properties
// (converted through the system code page).
AnsiString GetStrProp(TObject* instance, const TPropInfo* prop);
AnsiString GetStrProp(TObject* instance, std::string_view name);
void SetStrProp(TObject* instance, const TPropInfo* prop, const AnsiString& value);
void SetStrProp(TObject* instance, std::string_view name, const AnsiString& value);
WideString GetWideStrProp(TObject* instance, std::string_view name);
void SetWideStrProp(TObject* instance, std::string_view name, const WideString& value);
// Object properties. GetObjectProp gives null when the object is not a `minClass`.
// SetObjectProp raises "Invalid property value" for an object of another class.
TObject* GetObjectProp(TObject* instance, const TPropInfo* prop, TClass minClass = nullptr);
TObject* GetObjectProp(TObject* instance, std::string_view name, TClass minClass = nullptr);
void SetObjectProp(TObject* instance, const TPropInfo* prop, TObject* value);
void SetObjectProp(TObject* instance, std::string_view name, TObject* value);
// Event properties. SetMethodProp raises "Invalid property value" when the
// handler's signature differs from the event's or its object is of another class.
TMethod GetMethodProp(TObject* instance, const TPropInfo* prop);
TMethod GetMethodProp(TObject* instance, std::string_view name);
void SetMethodProp(TObject* instance, const TPropInfo* prop, const TMethod& value);
void SetMethodProp(TObject* instance, std::string_view name, const TMethod& value);
// Variant properties.
Variant GetVariantProp(TObject* instance, std::string_view name);
void SetVariantProp(TObject* instance, std::string_view name, const Variant& value);

// Any simple property as a Variant: integers and Int64 as integers, Boolean as
// Boolean, enumerations as their identifier (as their ordinal when
// !preferStrings), sets as "[a,b]" (bits when !preferStrings), floats, strings,
// wide strings, variants. Object and event properties raise "Invalid property type".
Variant GetPropValue(TObject* instance, std::string_view name, bool preferStrings = true);
// The inverse: texts are read as identifiers for enumerations, sets and integer
// types with identifiers; numbers convert to the property's type.
void SetPropValue(TObject* instance, std::string_view name, const Variant& value);

// Any property as text, as form descriptions write it: integers in decimal or by
// identifier (clBtnFace), enumerations and Boolean by identifier, sets "[a,b]",
// floats as FloatToStr, strings as they are, a TStrings object as its Text, a
// component by its name, an event by its published method name ('' when none).
AnsiString GetPropText(TObject* instance, std::string_view name);
// The inverse for simple kinds and TStrings objects (the text replaces the lines).
// Object references and events are not set from text ("Invalid property type").
void SetPropText(TObject* instance, std::string_view name, std::string_view text);

// ---- Saving and clearing events -------------------------------------------------

// One saved event property.
struct TSavedEvent {
    AnsiString Name; // '' when the instance has no such event property
    TMethod Method;
};

// Records the named event properties of `instance` and clears them; the
// destructor puts them back. Names that are not event properties are passed
// over. The guard must not outlive the instance.
class [[nodiscard]] TEventsOff {
public:
    TEventsOff(TObject* instance, std::initializer_list<std::string_view> names);
    TEventsOff(TObject* instance, std::span<const AnsiString> names);
    ~TEventsOff();
    TEventsOff(const TEventsOff&) = delete;
    TEventsOff& operator=(const TEventsOff&) = delete;

    // One entry per name, in the order given.
    const std::vector<TSavedEvent>& Saved() const { return saved_; }

private:
    void SaveAndClear(std::string_view name);
    TObject* instance_;
    std::vector<TSavedEvent> saved_;
};

// ---- Declaration macros ---------------------------------------------------------

// An enumeration with published identifiers (values 0, 1, 2... in order).
#define KV_ENUM(Name, ...)                                                                         \
    enum Name { __VA_ARGS__ };                                                                     \
    inline const ::kv::TTypeInfo* TypeInfoFor(Name*) {                                             \
        static const ::kv::TTypeInfo info = ::kv::MakeEnumTypeInfo(#Name, #__VA_ARGS__);           \
        return &info;                                                                              \
    }                                                                                              \
    static_assert(true)

// A set type over an enumeration declared with KV_ENUM.
#define KV_SET(Name, Element)                                                                      \
    using Name = ::kv::TSet<Element>;                                                              \
    inline const ::kv::TTypeInfo* TypeInfoFor(::kv::TSet<Element>*) {                              \
        static const ::kv::TTypeInfo info =                                                        \
            ::kv::MakeSetTypeInfo(#Name, ::kv::TypeInfo<Element>());                               \
        return &info;                                                                              \
    }                                                                                              \
    static_assert(true)

// A named event type with the handler signature `Sig`, e.g. void(TObject* Sender).
#define KV_EVENT(Name, Sig)                                                                        \
    struct Name : ::kv::TEvent<Sig> {                                                              \
        using ::kv::TEvent<Sig>::TEvent;                                                           \
        Name() = default;                                                                          \
        Name(const ::kv::TEvent<Sig>& event) : ::kv::TEvent<Sig>(event) {}                         \
    };                                                                                             \
    inline const ::kv::TTypeInfo* TypeInfoFor(Name*) {                                             \
        static const ::kv::TTypeInfo info = ::kv::MakeMethodTypeInfo(#Name, typeid(Sig));          \
        return &info;                                                                              \
    }                                                                                              \
    static_assert(true)

// An integer type of its own with identifiers. In a header:
//     struct TColorTag; using TColor = kv::TIntAlias<TColorTag, std::int32_t>;
//     KV_INT_TYPE_DECL(TColor);
// In the source file, with a table of TIdentMapEntry:
//     KV_INT_TYPE_IMPL(TColor, ColorIdents);
#define KV_INT_TYPE_DECL(Name) const ::kv::TTypeInfo* TypeInfoFor(Name*)
#define KV_INT_TYPE_IMPL(Name, Idents)                                                             \
    const ::kv::TTypeInfo* TypeInfoFor(Name*) {                                                    \
        using Rep = decltype(Name::Value);                                                         \
        static const ::kv::TTypeInfo info = ::kv::MakeIntTypeInfo(                                 \
            #Name, sizeof(Rep) > 4 ? ::kv::tkInt64 : ::kv::tkInteger,                              \
            std::numeric_limits<Rep>::min(), std::numeric_limits<Rep>::max(), Idents);             \
        return &info;                                                                              \
    }                                                                                              \
    static_assert(true)

} // namespace kv

// ---- Templates ------------------------------------------------------------------

namespace kv::detail {

enum class Channel { Ord, Float, Str, WStr, Object, Method, Variant };

template <class V> constexpr Channel ChannelOf() {
    if constexpr (std::is_same_v<V, bool> || std::is_enum_v<V> || IsIntAlias<V>::value ||
                  IsSet<V>::value || std::is_integral_v<V>)
        return Channel::Ord;
    else if constexpr (std::is_floating_point_v<V> || std::is_same_v<V, Currency>)
        return Channel::Float;
    else if constexpr (std::is_same_v<V, AnsiString>)
        return Channel::Str;
    else if constexpr (std::is_same_v<V, WideString>)
        return Channel::WStr;
    else if constexpr (std::is_pointer_v<V>)
        return Channel::Object;
    else if constexpr (std::is_base_of_v<TEventBase, V>)
        return Channel::Method;
    else {
        static_assert(std::is_same_v<V, Variant>, "type cannot be published");
        return Channel::Variant;
    }
}

template <class V> std::int64_t ToOrd(const V& v) {
    if constexpr (std::is_same_v<V, char>)
        return static_cast<unsigned char>(v);
    else if constexpr (IsSet<V>::value)
        return static_cast<std::int64_t>(v.Bits());
    else if constexpr (IsIntAlias<V>::value)
        return static_cast<std::int64_t>(v.Value);
    else
        return static_cast<std::int64_t>(v);
}

template <class V> V FromOrd(std::int64_t v) {
    if constexpr (IsSet<V>::value)
        return V::FromBits(static_cast<std::uint64_t>(v));
    else if constexpr (IsIntAlias<V>::value)
        return V(static_cast<decltype(V::Value)>(v));
    else
        return static_cast<V>(v);
}

double CurrencyToDouble(Currency c);
Currency DoubleToCurrency(double d);

template <class C, class V, class G, class S> class TPropAccessImpl final : public TPropAccess {
public:
    TPropAccessImpl(G getter, S setter) : getter_(std::move(getter)), setter_(std::move(setter)) {}

    bool CanWrite() const override { return !std::is_same_v<S, std::nullptr_t>; }

    std::int64_t GetOrd(TObject* o) const override {
        if constexpr (ChannelOf<V>() == Channel::Ord)
            return ToOrd<V>(Get(o));
        else
            return TPropAccess::GetOrd(o);
    }
    void SetOrd(TObject* o, std::int64_t v) const override {
        if constexpr (ChannelOf<V>() == Channel::Ord)
            Set(o, FromOrd<V>(v));
        else
            TPropAccess::SetOrd(o, v);
    }
    double GetFloat(TObject* o) const override {
        if constexpr (std::is_same_v<V, Currency>)
            return CurrencyToDouble(Get(o));
        else if constexpr (ChannelOf<V>() == Channel::Float)
            return static_cast<double>(Get(o));
        else
            return TPropAccess::GetFloat(o);
    }
    void SetFloat(TObject* o, double v) const override {
        if constexpr (std::is_same_v<V, Currency>)
            Set(o, DoubleToCurrency(v));
        else if constexpr (ChannelOf<V>() == Channel::Float)
            Set(o, static_cast<V>(v));
        else
            TPropAccess::SetFloat(o, v);
    }
    AnsiString GetStr(TObject* o) const override {
        if constexpr (ChannelOf<V>() == Channel::Str)
            return Get(o);
        else
            return TPropAccess::GetStr(o);
    }
    void SetStr(TObject* o, const AnsiString& v) const override {
        if constexpr (ChannelOf<V>() == Channel::Str)
            Set(o, v);
        else
            TPropAccess::SetStr(o, v);
    }
    WideString GetWStr(TObject* o) const override {
        if constexpr (ChannelOf<V>() == Channel::WStr)
            return Get(o);
        else
            return TPropAccess::GetWStr(o);
    }
    void SetWStr(TObject* o, const WideString& v) const override {
        if constexpr (ChannelOf<V>() == Channel::WStr)
            Set(o, v);
        else
            TPropAccess::SetWStr(o, v);
    }
    TObject* GetObject(TObject* o) const override {
        if constexpr (ChannelOf<V>() == Channel::Object)
            return Get(o);
        else
            return TPropAccess::GetObject(o);
    }
    void SetObject(TObject* o, TObject* v) const override {
        if constexpr (ChannelOf<V>() == Channel::Object)
            Set(o, dynamic_cast<V>(v));
        else
            TPropAccess::SetObject(o, v);
    }
    TMethod GetMethod(TObject* o) const override {
        if constexpr (ChannelOf<V>() == Channel::Method)
            return Get(o).Method();
        else
            return TPropAccess::GetMethod(o);
    }
    void SetMethod(TObject* o, const TMethod& v) const override {
        if constexpr (ChannelOf<V>() == Channel::Method)
            Set(o, V(v));
        else
            TPropAccess::SetMethod(o, v);
    }
    void GetVariant(TObject* o, Variant& v) const override {
        if constexpr (ChannelOf<V>() == Channel::Variant)
            v = Get(o);
        else
            TPropAccess::GetVariant(o, v);
    }
    void SetVariant(TObject* o, const Variant& v) const override {
        if constexpr (ChannelOf<V>() == Channel::Variant)
            Set(o, v);
        else
            TPropAccess::SetVariant(o, v);
    }

private:
    static C& Self(TObject* o) { return static_cast<C&>(*o); }
    decltype(auto) Get(TObject* o) const { return std::invoke(getter_, Self(o)); }
    template <class T> void Set(TObject* o, T&& v) const {
        if constexpr (std::is_same_v<S, std::nullptr_t>)
            RaiseReadOnly();
        else if constexpr (std::is_member_object_pointer_v<S>)
            std::invoke(setter_, Self(o)) = std::forward<T>(v);
        else
            std::invoke(setter_, Self(o), std::forward<T>(v));
    }
    [[noreturn]] static void RaiseReadOnly();

    G getter_;
    S setter_;
};

[[noreturn]] void RaisePropertyReadOnly();

template <class C, class V, class G, class S> void TPropAccessImpl<C, V, G, S>::RaiseReadOnly() {
    RaisePropertyReadOnly();
}

template <class C, class T, class F> class TFieldAccessImpl final : public TFieldAccess {
public:
    explicit TFieldAccessImpl(F member) : member_(member) {}
    TObject* Get(TObject* o) const override { return std::invoke(member_, static_cast<C&>(*o)); }
    void Set(TObject* o, TObject* v) const override {
        std::invoke(member_, static_cast<C&>(*o)) = static_cast<T*>(v);
    }

private:
    F member_;
};

std::unique_ptr<TPropInfo> NewPropInfo(std::string_view name, const TTypeInfo* type, TClass owner,
                                       std::unique_ptr<const TPropAccess> access);
std::unique_ptr<TMethodEntry> NewMethodEntry(std::string_view name, TMethodCode code);
std::unique_ptr<TFieldInfo> NewFieldInfo(std::string_view name, TClass fieldClass,
                                         std::unique_ptr<const TFieldAccess> access);

template <class T> struct NoDescription {
    void operator()(TClassBuilder<T>&) const {}
};

template <class T> TClass ParentClassOf() {
    if constexpr (std::is_void_v<typename T::inherited>)
        return nullptr;
    else
        return T::inherited::StaticClass();
}

template <class T, class D = NoDescription<T>>
std::unique_ptr<const TMetaClass> BuildMetaClass(const char* name, D describe = {}) {
    static_assert(std::is_base_of_v<TObject, T>,
                  "classes of the object model descend from TObject");
    auto meta =
        std::make_unique<TMetaClass>(name, ParentClassOf<T>(), CtorKindOf<T>(), FactoryOf<T>());
    TClassBuilder<T> builder(*meta);
    describe(builder);
    meta->FinishBuilding();
    return meta;
}

} // namespace kv::detail

namespace kv {

template <class C>
template <class V, class G, class S>
void TClassBuilder<C>::AddProperty(std::string_view name, G getter, S setter) {
    static_assert(std::is_base_of_v<TObject, C>);
    auto access =
        std::make_unique<detail::TPropAccessImpl<C, V, G, S>>(std::move(getter), std::move(setter));
    meta_.AddProperty(detail::NewPropInfo(name, TypeInfo<V>(), &meta_, std::move(access)));
}

template <class C>
template <class G, class S>
TClassBuilder<C>& TClassBuilder<C>::Property(std::string_view name, G getter, S setter) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, C&>>;
    AddProperty<V>(name, std::move(getter), std::move(setter));
    return *this;
}

template <class C> template <class F>
requires std::is_member_object_pointer_v<F> TClassBuilder<C>
&TClassBuilder<C>::Property(std::string_view name, F member) {
    using V = std::remove_cvref_t<std::invoke_result_t<F, C&>>;
    AddProperty<V>(name, member, member);
    return *this;
}

template <class C>
template <class G>
TClassBuilder<C>& TClassBuilder<C>::ReadOnly(std::string_view name, G getter) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, C&>>;
    AddProperty<V>(name, std::move(getter), nullptr);
    return *this;
}

template <class C>
template <class M>
TClassBuilder<C>& TClassBuilder<C>::Method(std::string_view name, M method) {
    meta_.AddMethod(detail::NewMethodEntry(name, TMethodCode(method)));
    return *this;
}

template <class C>
template <class F>
TClassBuilder<C>& TClassBuilder<C>::Field(std::string_view name, F member) {
    using P = std::remove_cvref_t<std::invoke_result_t<F, C&>>;
    static_assert(std::is_pointer_v<P>, "published fields are object pointers");
    using T = std::remove_pointer_t<P>;
    static_assert(std::is_base_of_v<TObject, T>, "published fields point to TObject descendants");
    meta_.AddField(detail::NewFieldInfo(
        name, T::StaticClass(), std::make_unique<detail::TFieldAccessImpl<C, T, F>>(member)));
    return *this;
}

} // namespace kv
