/*
 * Tests the class references of the object model: walking a class's parent chain, inheritance
 * checks by class or by name without case, ClassCast measured against dynamic_cast, case-blind
 * name comparison and hashing, the class registry, virtual constructors with and without an owner,
 * typed class references, and the different ways of destroying an object. The fixture classes come
 * from ObjectModelFixtures. RegisterAndUnregister takes TTestListener out of the registry and puts
 * it back before it ends, so later lookups by that name still find it.
 */
#include "testing/ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

using namespace kv;
using namespace vcltest;

// The loop follows ClassParent until it yields a null class, so the chain runs from the most
// derived class to TObject: five names here.
TEST(ClassRef, ChainNamesAndInheritance) {
    TClass cls = TTestDerivedForm::StaticClass();
    std::vector<std::string> chain;
    for (TClass c = cls; c; c = c->ClassParent())
        chain.push_back(c->ClassName());
    EXPECT_EQ(chain, (std::vector<std::string>{"TTestDerivedForm", "TTestForm", "TComponent",
                                               "TPersistent", "TObject"}));

    TTestDerivedForm form(nullptr);
    // Asked through a const TObject reference, the answers must come from the object's own class
    // and not from the static type.
    const TObject& object = form;
    EXPECT_EQ(object.ClassType(), cls);
    EXPECT_EQ(object.ClassName(), "TTestDerivedForm");
    EXPECT_EQ(object.ClassParent(), TTestForm::StaticClass());
    EXPECT_TRUE(object.InheritsFrom(TComponent::StaticClass()));
    EXPECT_TRUE(object.InheritsFrom(cls));
    EXPECT_FALSE(object.InheritsFrom(TStrings::StaticClass()));
    EXPECT_TRUE(object.InheritsFrom("tcomponent"));
    EXPECT_TRUE(object.InheritsFrom("TTESTFORM"));
    EXPECT_FALSE(object.InheritsFrom("TStringList"));
    // Inheritance runs one way only: a parent class does not inherit from its descendant.
    EXPECT_FALSE(TTestForm::StaticClass()->InheritsFrom(cls));
}

namespace {

// A descendant without KV_CLASS: it reports its parent's class.
class TUndeclaredForm : public TTestDerivedForm {
public:
    using TTestDerivedForm::TTestDerivedForm;
};

} // namespace

// Each of the six pointers, null included, is cast to three classes, and ClassCast must give the
// same pointer as dynamic_cast, or null where the object is not of that class. The undeclared
// descendant makes the cast hold also for an object whose reported class is not its C++ type.
TEST(ClassRef, ClassCastAnswersAsDynamicCast) {
    TComponent plain(nullptr);
    TTestControl control(nullptr);
    TTestForm form(nullptr);
    TTestDerivedForm derived(nullptr);
    TUndeclaredForm undeclared(nullptr);
    for (TComponent* c :
         std::vector<TComponent*>{&plain, &control, &form, &derived, &undeclared, nullptr}) {
        // Null needs its own label, since typeid of a dereferenced null pointer throws
        // std::bad_typeid.
        SCOPED_TRACE(c ? typeid(*c).name() : "null");
        EXPECT_EQ(ClassCast<TTestForm>(c), dynamic_cast<TTestForm*>(c));
        EXPECT_EQ(ClassCast<TTestDerivedForm>(c), dynamic_cast<TTestDerivedForm*>(c));
        EXPECT_EQ(ClassCast<TTestControl>(c), dynamic_cast<TTestControl*>(c));
        // The const overload must keep const and agree with a dynamic_cast to const.
        const TComponent* constant = c;
        EXPECT_EQ(ClassCast<TTestForm>(constant), dynamic_cast<const TTestForm*>(constant));
    }
}

TEST(ClassRef, NamesCompareWithoutCaseOfAsciiLettersOnly) {
    // Each pair differs in one place, across the word boundaries of 8 bytes.
    const struct {
        // Strings built with an explicit length keep their zero bytes, so "a\0" of size 2 and "a"
        // differ.
        std::string a, b;
        bool same;
    } cases[] = {
        {"", "", true},
        {"btnOk", "BTNOK", true},
        {"azAZ09_", "AZaz09_", true},
        {"dsMainLine", "DSMAINLINE", true},
        {"edSupplierName17", "EDSUPPLIERNAME17", true},
        {"edSupplierName1", "edSupplierName2", false},
        {"abcdefgh", "abcdefgi", false},
        {"abcdefghi", "ABCDEFGHJ", false},
        {"ab", "abc", false},
        {"@[`{", "`{@[", false}, // around the letters: no case
        {"x@", "x`", false},
        {"a[", "a{", false},
        {"\xE1"
         "b",
         "\xC1"
         "B",
         false}, // beyond ASCII: bytes as they are
        {"\xE1"
         "b",
         "\xE1"
         "B",
         true},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {std::string("a\0", 2), "a", false},
    };
    // Both argument orders are checked. Names that SameName finds equal must also hash equal under
    // TNameHash, so the hash has to fold case the same way.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(SameName(c.a, c.b), c.same);
        EXPECT_EQ(SameName(c.b, c.a), c.same);
        if (c.same) {
            EXPECT_EQ(TNameHash{}(c.a), TNameHash{}(c.b));
        } else if (c.a.size() == c.b.size()) {
            EXPECT_NE(TNameHash{}(c.a), TNameHash{}(c.b)); // these few do not collide
        }
    }
}

// Both lookups ignore case. GetClass answers null for an unknown name, while FindClass throws
// EClassNotFound naming it; FAIL catches a FindClass that returns instead.
TEST(ClassRef, RegistryFindsClassesByNameWithoutCase) {
    EXPECT_EQ(FindClass("TTestControl"), TTestControl::StaticClass());
    EXPECT_EQ(GetClass("tstringlist"), TStringList::StaticClass());
    EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
    try {
        FindClass("TNoSuchClass");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), "Class TNoSuchClass not found");
    }
}

// TTestListener is already registered when the test starts, so the first RegisterClass is a
// repeat. RegisterClasses takes a list and puts the class back.
TEST(ClassRef, RegisterAndUnregister) {
    TClass cls = TTestListener::StaticClass();
    RegisterClass(cls); // again: nothing happens
    UnRegisterClass(cls);
    EXPECT_EQ(GetClass("TTestListener"), nullptr);
    RegisterClasses({cls});
    EXPECT_EQ(GetClass("TTestListener"), cls);

    // Another class under a taken name.
    TMetaClass impostor("TTestListener", TObject::StaticClass(), TMetaClass::CtorKind::None,
                        nullptr);
    // The taken name keeps mapping to the first class after the refusal.
    EXPECT_THROW(RegisterClass(&impostor), EInvalidOperation);
    EXPECT_EQ(GetClass("TTestListener"), cls);
}

// Create() with no argument makes an object without an owner. Create(owner) on a component class
// makes it owned and places it in the owner's Components list, here at index 0.
TEST(ClassRef, VirtualConstructorOfComponentsWithAndWithoutOwner) {
    TClass cls = FindClass("TTestDerivedForm");
    Owned<TObject> unowned = cls->Create();
    auto* form = dynamic_cast<TTestDerivedForm*>(unowned.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Owner(), nullptr);
    EXPECT_EQ(form->log, std::vector<std::string>{"created TTestDerivedForm"});

    TComponent* owned = FindClass("TTestControl")->Create(form);
    EXPECT_EQ(owned->ClassType(), TTestControl::StaticClass());
    EXPECT_EQ(owned->Owner(), form);
    EXPECT_EQ(form->Components(0), owned);

    // An explicit null owner is refused, unlike Create() with no argument. A class that is not a
    // component takes no owner, and an abstract class cannot be created at all.
    EXPECT_THROW(cls->Create(nullptr), EInvalidOperation);
    EXPECT_THROW(TStringList::StaticClass()->Create(form), EInvalidOperation);
    EXPECT_THROW(TStrings::StaticClass()->Create(), EInvalidOperation); // abstract
    Owned<TObject> list = TStringList::StaticClass()->Create();
    EXPECT_EQ(list->ClassName(), "TStringList");
}

// A TClassRef<TTestForm> holds a TTestForm class or any descendant of it. Create() hands back an
// Owned object, while Create(owner) returns a plain pointer that the owner frees.
TEST(ClassRef, TypedClassReferences) {
    TClassRef<TTestForm> formClass = TTestDerivedForm::StaticClass();
    Owned<TTestForm> form = formClass.Create();
    EXPECT_EQ(form->ClassName(), "TTestDerivedForm");
    TTestForm* child =
        formClass->InheritsFrom(TTestForm::StaticClass()) ? formClass.Create(form.get()) : nullptr;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Owner(), form.get());

    TClassRef<TTestForm> none;
    EXPECT_FALSE(none);
    // A default reference is empty and tests false; building one from a class outside TTestForm's
    // line throws.
    EXPECT_THROW(TClassRef<TTestForm>(TTestControl::StaticClass()), EInvalidOperation);
}

TEST(ClassRef, OwnedAndFreeDestroyWhileTheObjectIsWhole) {
    // Through Owned, Free and FreeAndNil, BeforeDestruction runs first: those told of
    // the destruction still see the object's own class. A plain delete only reaches
    // the base part.
    std::vector<std::string> journal;
    TTestWatcher watcher(nullptr);
    watcher.SetName("w");
    watcher.journal = &journal;
    auto watched = [&](const char* name) {
        // Releasing from Owned makes each way of freeing below the one that destroys the form.
        // Through FreeNotification, the watcher records each removal together with the class the
        // form reports at that moment.
        auto* form = New<TTestForm>().release();
        form->SetName(name);
        form->FreeNotification(&watcher);
        return form;
    };
    Owned<TTestForm> owned(watched("a"));
    owned.reset();
    watched("b")->Free();
    TTestForm* nulled = watched("c");
    FreeAndNil(nulled);
    // FreeAndNil also clears the caller's pointer variable.
    EXPECT_EQ(nulled, nullptr);
    delete watched("d");
    EXPECT_EQ(journal, (std::vector<std::string>{"w -a TTestForm", "w -b TTestForm",
                                                 "w -c TTestForm", "w -d TComponent"}));
}
