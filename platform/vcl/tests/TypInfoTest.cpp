/*
 * Tests the run-time type information for published members. It covers finding properties by name
 * or dotted path, their kinds and declared type names, and text and variant conversion for each
 * kind. It also covers the identifier tables for colors, charsets and cursors, enumeration and set
 * names, typed getters and setters, and the errors raised for bad names, kinds or values. A
 * fixture builds a form owning one test control, so each test starts from fresh property values.
 * Three local classes registered with KV_IMPLEMENT_CLASS form a chain used to check that lookup
 * ignores case and takes the nearest declaration.
 */
#include "testing/ObjectModelFixtures.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace vcltest;

namespace {

// form is declared before ctl, so it is already built when ctl's initializer passes it as owner.
class TypInfoTest : public ::testing::Test {
protected:
    Owned<TTestForm> form = New<TTestForm>();
    TTestControl* ctl = NewComponent<TTestControl>(*form);
};

// Pairs a property name with the kind and declared type name a lookup should report.
struct KindCase {
    const char* prop;
    TTypeKind kind;
    const char* typeName;
};

// Runs the action and returns the EPropertyError message, or 'no error' if nothing was thrown, so
// tests can compare exact messages. Exceptions of other types pass through to the test.
std::string PropertyError(const std::function<void()>& action) {
    try {
        action();
    } catch (const EPropertyError& e) {
        return e.Message();
    }
    return "no error";
}

// A chain whose middle class declares again, under other cases, a property, a field
// and a method of its base: the nearest declaration wins, as a walk up the chain finds.
class TLookupBase : public TComponent {
    KV_CLASS(TLookupBase, TComponent)
public:
    using TComponent::TComponent;
    // Published as a writable property. The middle class hides it with a read-only Width()
    // registered as 'WIDTH'.
    int Width = 0;
    // The middle class declares EDA with a narrower class, so a field's FieldClass shows which
    // declaration a lookup found.
    TComponent* edA = nullptr;
    TComponent* edOnlyBase = nullptr;
    void Click(TObject*) {}
    void BaseOnly(TObject*) {}
};

class TLookupMiddle : public TLookupBase {
    KV_CLASS(TLookupMiddle, TLookupBase)
public:
    using TLookupBase::TLookupBase;
    int Width() const { return 7; }
    // Differs from edA only in case and is declared with class TTestControl.
    TTestControl* EDA = nullptr;
    void click(TObject*) {}
};

class TLookupLeaf : public TLookupMiddle {
    KV_CLASS(TLookupLeaf, TLookupMiddle)
public:
    using TLookupMiddle::TLookupMiddle;
};

// Registration order fixes the indexes into OwnFields and OwnMethods. edOnlyBase is field 1 and
// BaseOnly is method 1, which the lookup test relies on.
KV_IMPLEMENT_CLASS(TLookupBase, [](auto& c) {
    c.Property("Width", &TLookupBase::Width);
    c.Field("edA", &TLookupBase::edA);
    c.Field("edOnlyBase", &TLookupBase::edOnlyBase);
    c.Method("Click", &TLookupBase::Click);
    c.Method("BaseOnly", &TLookupBase::BaseOnly);
});
// Each entry registers again, in another case, a name the base already has.
KV_IMPLEMENT_CLASS(TLookupMiddle, [](auto& c) {
    c.ReadOnly("WIDTH", &TLookupMiddle::Width);
    c.Field("EDA", &TLookupMiddle::EDA);
    c.Method("click", &TLookupMiddle::click);
});
// The leaf registers nothing of its own, so every lookup on it passes to its ancestors.
KV_IMPLEMENT_CLASS(TLookupLeaf);

} // namespace

// Kind and declared type name are checked both through GetPropInfo and through PropType. Types can
// share a kind yet keep their own name: Color, Cursor and Font.Charset are all tkInteger but
// report TColor, TCursor and TFontCharset. A dotted path resolves through the Font object to a
// property of that object's type.
TEST_F(TypInfoTest, KindsAndDeclaredTypeNames) {
    const KindCase cases[] = {
        {"Name", tkString, "String"},
        {"Tag", tkInteger, "Integer"},
        {"Left", tkInteger, "Integer"},
        {"Color", tkInteger, "TColor"},
        {"Visible", tkEnumeration, "Boolean"},
        {"Ratio", tkFloat, "Double"},
        {"Amount", tkFloat, "Currency"},
        {"Accel", tkChar, "Char"},
        {"Big", tkInt64, "Int64"},
        {"Cursor", tkInteger, "TCursor"},
        {"Style", tkEnumeration, "TTestStyle"},
        {"Options", tkSet, "TTestStyles"},
        {"WideCaption", tkWString, "WideString"},
        {"Value", tkVariant, "Variant"},
        {"Font", tkClass, "TTestFont"},
        {"Items", tkClass, "TStrings"},
        {"Columns", tkClass, "TTestColumns"},
        {"Buddy", tkClass, "TTestControl"},
        {"OnClick", tkMethod, "TNotifyEvent"},
        {"OnKey", tkMethod, "TTestKeyEvent"},
        {"Font.Charset", tkInteger, "TFontCharset"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.prop);
        const TPropInfo* prop = GetPropInfo(ctl, c.prop);
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(prop->Kind(), c.kind);
        EXPECT_EQ(PropType(ctl, c.prop), c.kind);
        EXPECT_EQ(prop->PropType->Name, c.typeName);
    }
    EXPECT_EQ(GetPropInfo(ctl, "Items")->PropType->ClassType(), TStrings::StaticClass());
    // Lookup ignores case and returns the same TPropInfo whether it is asked through an instance
    // or through its class.
    EXPECT_EQ(GetPropInfo(ctl, "left"), GetPropInfo(TTestControl::StaticClass(), "LEFT"));
    EXPECT_TRUE(IsPublishedProp(ctl, "font.NAME"));
    // Top is not published, so lookups by name treat it as unknown.
    EXPECT_FALSE(IsPublishedProp(ctl, "Top"));
    EXPECT_FALSE(IsPublishedProp(TTestControl::StaticClass(), "Font.Name")); // no paths by class
    EXPECT_EQ(PropertyError([&] { PropType(ctl, "Top"); }), "Unknown property: 'Top'");
}

// GetPropList lists ancestor properties before the class's own, each group in registration order;
// OnKey is registered last.
TEST_F(TypInfoTest, PropListInDeclarationOrderAncestorsFirst) {
    std::vector<std::string> names;
    for (const TPropInfo* p : GetPropList(ctl))
        names.push_back(p->Name);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Name", "Tag", "Left", "Color"}));
    EXPECT_EQ(names.back(), "OnKey");

    // A property declared again keeps the ancestor's place and takes the new definition.
    const auto& derived = GetPropList(TTestDerivedForm::StaticClass());
    // TTestDerivedForm declares Tag again as read-only. Its list still has two entries, Tag stays
    // at index 1, and the entry now names the derived class.
    ASSERT_EQ(derived.size(), 2u);
    EXPECT_EQ(derived[1]->Name, "Tag");
    EXPECT_EQ(derived[1]->DeclaringClass, TTestDerivedForm::StaticClass());
    EXPECT_FALSE(derived[1]->IsWritable());
    TTestDerivedForm df(nullptr);
    // Writing follows the nearest declaration, so the derived instance refuses while TTestForm's
    // own Tag stays writable.
    EXPECT_EQ(PropertyError([&] { SetOrdProp(&df, "Tag", 1); }), "Property Tag is read-only");
    EXPECT_TRUE(GetPropInfo(TTestForm::StaticClass(), "Tag")->IsWritable());
}

// A round trip through SetPropText and GetPropText normalizes the text. '$1F' is read as hex and
// becomes 31, and identifiers match without case but come back in their registered spelling. A
// number that has a registered name comes back as that name, and a set is written in enumeration
// order without blanks. Strings keep their surrounding blanks, and Items text is split into lines
// and rejoined with CR LF after each.
TEST_F(TypInfoTest, TextRoundTripsForEveryKind) {
    struct Case {
        const char* prop;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Left", "-12", "-12"},
        {"Left", "$1F", "31"},
        {"Color", "clWindow", "clWindow"},
        {"Color", "CLBTNFACE", "clBtnFace"},
        {"Color", "1193046", "1193046"},
        {"Color", "255", "clRed"},
        {"Visible", "false", "False"},
        {"Ratio", "2.25", "2.25"},
        {"Amount", "12.3456", "12.3456"},
        {"Accel", "x", "x"},
        {"Big", "12345678901234", "12345678901234"},
        {"Cursor", "crHourGlass", "crHourGlass"},
        {"Cursor", "-21", "crHandPoint"},
        {"Style", "tsRaised", "tsRaised"},
        {"Options", "[tsLowered, tsFlat]", "[tsFlat,tsLowered]"},
        {"Options", "[]", "[]"},
        {"Caption", " a b ", " a b "},
        {"Font.Name", "Arial", "Arial"},
        {"Font.Charset", "GB2312_CHARSET", "GB2312_CHARSET"},
        {"Font.Charset", "136", "CHINESEBIG5_CHARSET"},
        {"Items", "one\ntwo", "one\r\ntwo\r\n"},
        {"Value", "text", "text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prop) + " = " + c.in);
        SetPropText(ctl, c.prop, c.in);
        EXPECT_EQ(GetPropText(ctl, c.prop), c.out);
    }
    // Each property keeps the last value assigned to it in the table.
    EXPECT_EQ(ctl->Color, clRed);
    EXPECT_EQ(ctl->Font()->Charset, CHINESEBIG5_CHARSET);
    EXPECT_EQ(ctl->Items()->Count(), 2);
    EXPECT_EQ(ctl->Cursor, crHandPoint);
}

TEST_F(TypInfoTest, IdentifierValuesOfTheToolkit) {
    struct Case {
        const TTypeInfo* type;
        const char* ident;
        std::int64_t value;
    };
    // The casts keep these values as signed 32-bit numbers, so they become negative once widened
    // to int64.
    const Case cases[] = {
        {TypeInfo<TColor>(), "clBtnFace", static_cast<std::int32_t>(0xFF00000Fu)},
        {TypeInfo<TColor>(), "clWindow", static_cast<std::int32_t>(0xFF000005u)},
        {TypeInfo<TColor>(), "clWhite", 0xFFFFFF},
        {TypeInfo<TColor>(), "clBlack", 0},
        {TypeInfo<TColor>(), "clNone", 0x1FFFFFFF},
        {TypeInfo<TFontCharset>(), "ANSI_CHARSET", 0},
        {TypeInfo<TFontCharset>(), "DEFAULT_CHARSET", 1},
        {TypeInfo<TFontCharset>(), "GB2312_CHARSET", 134},
        {TypeInfo<TFontCharset>(), "CHINESEBIG5_CHARSET", 136},
        {TypeInfo<TCursor>(), "crDefault", 0},
        {TypeInfo<TCursor>(), "crHourGlass", -11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        // Starts away from every expected value, so a successful lookup that failed to write the
        // result would be caught.
        std::int64_t value = 99;
        EXPECT_TRUE(IdentToInt(c.type, c.ident, value));
        EXPECT_EQ(value, c.value);
        AnsiString ident;
        EXPECT_TRUE(IntToIdent(c.type, c.value, ident));
        EXPECT_EQ(ident, c.ident);
    }
    std::int64_t value = 0;
    // Unknown names, and numbers with no name, return false.
    EXPECT_FALSE(IdentToInt(TypeInfo<TColor>(), "clPlaid", value));
    AnsiString ident;
    EXPECT_FALSE(IntToIdent(TypeInfo<TColor>(), 0x123456, ident));
    EXPECT_TRUE(IntToIdent(TypeInfo<TColor>(), clSilver, ident));
    EXPECT_EQ(ident, "clSilver"); // the first of two names for one value
    // RGB puts red in the low byte. For (0, 200, 200), red is 0x00, green 0xC8 and blue 0xC8,
    // which reads as 0xC8C800.
    EXPECT_EQ(RGB(0, 200, 200), 0xC8C800);
}

// Enumeration names are indexed by ordinal, and name lookup ignores case. An ordinal past the end
// gives an empty name, and an unknown name gives -1. bool behaves as an enumeration named False
// and True.
TEST_F(TypInfoTest, EnumerationsAndSets) {
    const TTypeInfo* style = TypeInfo<TTestStyle>();
    EXPECT_EQ(style->EnumNames, (std::vector<AnsiString>{"tsFlat", "tsRaised", "tsLowered"}));
    EXPECT_EQ(GetEnumName(style, tsLowered), "tsLowered");
    EXPECT_EQ(GetEnumName(style, 3), "");
    EXPECT_EQ(GetEnumValue(style, "TSRAISED"), tsRaised);
    EXPECT_EQ(GetEnumValue(style, "tsSunken"), -1);
    EXPECT_EQ(GetEnumName(TypeInfo<bool>(), 1), "True");
    EXPECT_EQ(GetEnumValue(TypeInfo<bool>(), "false"), 0);

    const TTypeInfo* styles = TypeInfo<TTestStyles>();
    EXPECT_EQ(styles->CompType, style);
    // Bit n stands for ordinal n. tsFlat is 0 and tsLowered is 2, so bits is 1 | 4 = 5.
    const std::int64_t bits = TTestStyles{tsFlat, tsLowered}.Bits();
    EXPECT_EQ(SetToString(styles, bits), "tsFlat,tsLowered");
    EXPECT_EQ(SetToString(styles, bits, true), "[tsFlat,tsLowered]");
    // Parsing ignores blanks, case and member order, and the brackets are optional. An unknown
    // member throws rather than being skipped.
    EXPECT_EQ(StringToSet(styles, " [ tslowered , tsFlat ] "), bits);
    EXPECT_EQ(StringToSet(styles, "tsRaised"), TTestStyles{tsRaised}.Bits());
    EXPECT_EQ(StringToSet(styles, "[]"), 0);
    EXPECT_THROW(StringToSet(styles, "[tsFlat,tsOdd]"), EPropertyError);

    SetEnumProp(ctl, "Style", "tsLowered");
    EXPECT_EQ(ctl->Style, tsLowered);
    EXPECT_EQ(GetEnumProp(ctl, "Style"), "tsLowered");
    SetSetProp(ctl, "Options", "tsRaised");
    EXPECT_TRUE(ctl->Options == TTestStyles{tsRaised});
    EXPECT_EQ(GetSetProp(ctl, "Options", true), "[tsRaised]");
    // tsRaised is ordinal 1, so the set's ordinal value is 1 << 1 = 2.
    EXPECT_EQ(GetOrdProp(ctl, "Options"), 2);
}

TEST_F(TypInfoTest, TypedAccessByNameAndByInfo) {
    // Writing through the type information calls the property's setter, which leftWrites counts.
    SetOrdProp(ctl, "Left", 40);
    EXPECT_EQ(ctl->Left(), 40);
    EXPECT_EQ(ctl->leftWrites, 1);
    EXPECT_EQ(GetOrdProp(ctl, GetPropInfo(ctl, "Left")), 40);
    EXPECT_EQ(GetOrdProp(ctl, "Width"), 80); // computed by a callable
    SetOrdProp(ctl, "Visible", 0);
    EXPECT_FALSE(ctl->Visible);
    SetOrdProp(ctl, "Accel", 0xB0);
    EXPECT_EQ(GetOrdProp(ctl, "Accel"), 0xB0);
    // A string written to a Char property may be empty, which stores '\0', or hold one character;
    // a longer string throws.
    SetStrProp(ctl, "Accel", "");
    EXPECT_EQ(ctl->Accel, '\0');
    EXPECT_THROW(SetStrProp(ctl, "Accel", "ab"), EPropertyError);
    SetInt64Prop(ctl, "Big", -(std::int64_t{1} << 40));
    EXPECT_EQ(GetInt64Prop(ctl, "Big"), -(std::int64_t{1} << 40));

    SetStrProp(ctl, "Caption", "OK");
    EXPECT_EQ(GetStrProp(ctl, "caption"), "OK");
    SetStrProp(ctl, "Name", "btnOk");
    EXPECT_EQ(ctl->Name(), "btnOk");
    SetWideStrProp(ctl, "WideCaption", u"wide");
    EXPECT_EQ(GetStrProp(ctl, "WideCaption"), "wide");

    SetFloatProp(ctl, "Ratio", 0.125);
    EXPECT_DOUBLE_EQ(GetFloatProp(ctl, "Ratio"), 0.125);
    SetFloatProp(ctl, "Amount", 1.23456);
    // Currency keeps four decimal places in a scaled integer: 1.23456 becomes 12345.6 and rounds
    // to 12346.
    EXPECT_EQ(ctl->Amount.scaled, 12346);

    EXPECT_EQ(GetObjectProp(ctl, "Font"), ctl->Font());
    // With a class filter, an object that is not of that class reads as null instead of throwing.
    EXPECT_EQ(GetObjectProp(ctl, "Font", TStrings::StaticClass()), nullptr);
    // Read as an ordinal, an object property gives the object's address.
    EXPECT_EQ(GetOrdProp(ctl, "Font"), reinterpret_cast<std::intptr_t>(ctl->Font()));

    // Font's setter assigns; the object stays the control's own.
    TTestFont other;
    other.Name = "Tahoma";
    SetObjectProp(ctl, "Font", &other);
    EXPECT_NE(ctl->Font(), &other);
    EXPECT_EQ(GetStrProp(ctl, "Font.Name"), "Tahoma");

    TStringList lines;
    lines.SetCommaText("x,y");
    // Items also copies: the lines end up in the control's own list.
    SetObjectProp(ctl, "Items", &lines);
    EXPECT_EQ(ctl->Items()->CommaText(), "x,y");
}

// Buddy holds a reference to another component, and its text is that component's name, empty when
// null. A dotted path through Buddy reaches nested properties. FindPropTarget gives a null Prop
// when an object on the way is null, and GetPropTarget returns the last object and property of the
// path.
TEST_F(TypInfoTest, ObjectReferencesAndPaths) {
    TTestControl* buddy = NewComponent<TTestControl>(*form);
    buddy->SetName("edBuddy");
    EXPECT_EQ(GetPropText(ctl, "Buddy"), "");
    EXPECT_EQ(FindPropTarget(ctl, "Buddy.Left").Prop, nullptr); // null object on the way
    SetObjectProp(ctl, "Buddy", buddy);
    EXPECT_EQ(ctl->Buddy(), buddy);
    EXPECT_EQ(GetPropText(ctl, "Buddy"), "edBuddy");
    SetOrdProp(ctl, "Buddy.Font.Size", 14);
    EXPECT_EQ(buddy->Font()->Size, 14);
    auto target = GetPropTarget(ctl, "Buddy.Font.Size");
    EXPECT_EQ(target.Instance, buddy->Font());
    EXPECT_EQ(target.Prop->Name, "Size");

    // Only objects of the declared class are accepted.
    TTestForm stranger(nullptr);
    // A form is not a TTestControl, so the setter throws and the old reference stays. Null is
    // accepted and clears the reference.
    EXPECT_THROW(SetObjectProp(ctl, "Buddy", &stranger), EPropertyError);
    EXPECT_EQ(ctl->Buddy(), buddy);
    SetObjectProp(ctl, "Buddy", nullptr);
    EXPECT_EQ(ctl->Buddy(), nullptr);
}

// An unknown name reports the whole path as given. A typed accessor used on a property of another
// kind names that property, and Columns, being read-only, is reported as such.
TEST_F(TypInfoTest, ErrorsNameTheProblem) {
    EXPECT_EQ(PropertyError([&] { GetOrdProp(ctl, "Nope"); }), "Unknown property: 'Nope'");
    EXPECT_EQ(PropertyError([&] { SetPropText(ctl, "Font.Nope", "1"); }),
              "Unknown property: 'Font.Nope'");
    EXPECT_EQ(PropertyError([&] { GetOrdProp(ctl, "Caption"); }), "Invalid property type: Caption");
    EXPECT_EQ(PropertyError([&] { GetStrProp(ctl, "Left"); }), "Invalid property type: Left");
    EXPECT_EQ(PropertyError([&] { GetFloatProp(ctl, "Left"); }), "Invalid property type: Left");
    EXPECT_EQ(PropertyError([&] { SetOrdProp(ctl, "Columns", 0); }),
              "Invalid property type: Columns");
    EXPECT_EQ(PropertyError([&] { SetPropText(ctl, "Font", "x"); }), "Invalid property type: Font");
    EXPECT_EQ(PropertyError([&] { SetObjectProp(ctl, "Columns", nullptr); }),
              "Property Columns is read-only");

    // Bad values leave the property as it was.
    const std::pair<const char*, const char*> bad[] = {
        {"Left", "abc"},         {"Color", "clPlaid"}, {"Style", "tsSunken"},
        {"Options", "[tsOdd]"},  {"Visible", "maybe"}, {"Ratio", "1,5"},
        {"Font.Charset", "300"}, {"Accel", "two"},     {"Left", "99999999999"},
    };
    // Each bad text must throw and leave the value unchanged. This includes numbers out of range,
    // such as '99999999999' for Left and '300' for Font.Charset, and a comma used as the decimal
    // separator.
    for (auto [prop, text] : bad) {
        SCOPED_TRACE(std::string(prop) + " = " + text);
        const AnsiString before = GetPropText(ctl, prop);
        EXPECT_THROW(SetPropText(ctl, prop, text), EPropertyError);
        EXPECT_EQ(GetPropText(ctl, prop), before);
    }
    // The ordinal 7 lies past the three names of the enumeration, and the set value 8 is bit 3,
    // which has no member.
    EXPECT_THROW(SetOrdProp(ctl, "Style", 7), EPropertyError);
    EXPECT_THROW(SetOrdProp(ctl, "Options", 8), EPropertyError);
}

// SetPropValue converts the Variant to the property's kind: 7.0 to an integer, strings to
// identifiers or sets, 2 to tsLowered, and 42 to text for Caption. GetPropValue returns
// enumerations and sets as names by default, and as ordinals when the third argument is false.
// Object and event properties have no variant form, so reading them throws.
TEST_F(TypInfoTest, ValuesAsVariants) {
    SetPropValue(ctl, "Left", Variant(7.0));
    SetPropValue(ctl, "Color", Variant("clWindow"));
    SetPropValue(ctl, "Visible", Variant(false));
    SetPropValue(ctl, "Style", Variant(2));
    SetPropValue(ctl, "Options", Variant("[tsFlat]"));
    SetPropValue(ctl, "Caption", Variant(42));
    // Value is itself a Variant property, so the whole array is stored.
    SetPropValue(ctl, "Value", VarArrayOf({1, "a"}));
    EXPECT_EQ(ctl->Left(), 7);
    EXPECT_EQ(ctl->Color, clWindow);
    EXPECT_FALSE(ctl->Visible);
    EXPECT_EQ(ctl->Style, tsLowered);
    EXPECT_TRUE(ctl->Options == TTestStyles{tsFlat});
    EXPECT_EQ(ctl->Caption, "42");

    EXPECT_EQ(GetPropValue(ctl, "Left"), Variant(7));
    EXPECT_EQ(GetPropValue(ctl, "Visible"), Variant(false));
    EXPECT_EQ(GetPropValue(ctl, "Style"), Variant("tsLowered"));
    EXPECT_EQ(GetPropValue(ctl, "Style", false), Variant(2));
    EXPECT_EQ(GetPropValue(ctl, "Options"), Variant("[tsFlat]"));
    EXPECT_EQ(GetPropValue(ctl, "Caption"), Variant("42"));
    EXPECT_TRUE(VarIsArray(GetPropValue(ctl, "Value")));
    // Get(1) is the second element, "a".
    EXPECT_EQ(GetVariantProp(ctl, "Value").Get(1), Variant("a"));

    EXPECT_THROW(SetPropValue(ctl, "Left", Variant("seven")), EPropertyError);
    EXPECT_THROW(SetPropValue(ctl, "Ratio", Variant("x")), EPropertyError);
    EXPECT_THROW(GetPropValue(ctl, "Font"), EPropertyError);
    EXPECT_THROW(GetPropValue(ctl, "OnClick"), EPropertyError);
}

// Collection items have published properties too. Reading the collection property with TCollection
// as filter yields the control's own collection.
TEST_F(TypInfoTest, CollectionItemsArePublished) {
    TTestColumn* column = ctl->Columns()->Add();
    SetPropText(column, "Title", "Qty");
    SetOrdProp(column, "Width", 80);
    EXPECT_EQ(column->Title, "Qty");
    EXPECT_EQ(column->Width, 80);
    auto* columns =
        static_cast<TCollection*>(GetObjectProp(ctl, "Columns", TCollection::StaticClass()));
    ASSERT_EQ(columns, ctl->Columns());
    EXPECT_EQ(GetStrProp(columns->Items(0), "Title"), "Qty");
}

// A class reference has one type info in every module: what the library's published
// properties hold is what TypeInfo<T*>() gives a program, for the library's classes
// and for the program's own.
TEST(TypInfoIdentityTest, AClassReferenceHasOneTypeInfoInEveryModule) {
    // The library's property and TypeInfo<TFont*>() in this module must give the very same
    // pointer, not just an equal name.
    const TPropInfo* font = TControl::StaticClass()->FindProperty("Font");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->PropType, TypeInfo<TFont*>());
    EXPECT_EQ(TypeInfo<TFont*>()->Name, "TFont");
    EXPECT_EQ(TypeInfo<TFont*>()->ClassType(), TFont::StaticClass());

    // The same identity holds for a class declared by the test program itself.
    const TPropInfo* buddy = TTestControl::StaticClass()->FindProperty("Buddy");
    ASSERT_NE(buddy, nullptr);
    EXPECT_EQ(buddy->PropType, TypeInfo<TTestControl*>());
    EXPECT_EQ(TypeInfo<TTestControl*>()->ClassType(), TTestControl::StaticClass());
}

// Lookup starts at the asked class and walks up through its ancestors. It stops at the first name
// that matches without regard to case, and it works the same way for properties, fields and
// methods. A prefix or a longer name never matches, and an empty name finds nothing.
TEST(TypInfoLookupTest, NearestDeclarationWinsWithoutRegardToCase) {
    const TClass base = TLookupBase::StaticClass();
    const TClass middle = TLookupMiddle::StaticClass();
    for (const TClass cls : {middle, TLookupLeaf::StaticClass()}) {
        EXPECT_EQ(cls->FindProperty("width")->DeclaringClass, middle);
        EXPECT_FALSE(cls->FindProperty("Width")->IsWritable());
        EXPECT_EQ(cls->FindField("eda")->FieldClass, TTestControl::StaticClass());
        // The middle class declares only one method, so index 0 is its click.
        EXPECT_EQ(cls->FindMethod("CLICK"), middle->OwnMethods()[0].get());
        // What the middle class does not declare again comes from the base.
        EXPECT_EQ(cls->FindField("EdOnlyBase"), base->OwnFields()[1].get());
        EXPECT_EQ(cls->FindMethod("baseonly"), base->OwnMethods()[1].get());
        EXPECT_EQ(cls->FindProperty("Name"), TComponent::StaticClass()->FindProperty("Name"));
        EXPECT_EQ(cls->FindProperty("Widt"), nullptr);
        EXPECT_EQ(cls->FindField(""), nullptr);
        EXPECT_EQ(cls->FindMethod("Clicks"), nullptr);
    }
    // Asked from the base, the same names find the base's own writable Width, its edA of class
    // TComponent, and its Click.
    EXPECT_EQ(base->FindProperty("WIDTH")->DeclaringClass, base);
    EXPECT_EQ(base->FindField("EDA")->FieldClass, TComponent::StaticClass());
    EXPECT_EQ(base->FindMethod("click"), base->OwnMethods()[0].get());
}
