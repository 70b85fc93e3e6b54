#include "testing/DestroyProbe.h"
#include "testing/ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kv;
using namespace vcltest;
using kvtest::TDestroyProbe;

namespace {

std::string ComponentError(const std::function<void()>& action) {
    try {
        action();
    } catch (const EComponentError& e) {
        return e.Message();
    }
    return "no error";
}

TTestControl* Named(TComponent& owner, const char* name) {
    auto* c = NewComponent<TTestControl>(owner);
    c->SetName(name);
    return c;
}

// FindComponent as a walk over the owned list would answer it.
TComponent* FoundInList(const TComponent& owner, const std::string& name) {
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (!name.empty() && SameName(owner.Components(i)->Name(), name))
            return owner.Components(i);
    return nullptr;
}

} // namespace

TEST(Component, FindComponentAmongManyFollowsRenamesRemovalsAndDestruction) {
    Owned<TTestForm> form = New<TTestForm>();
    TTestForm other(nullptr);
    std::vector<TTestControl*> made;
    for (int i = 0; i < 40; ++i)
        made.push_back(Named(*form, ("ed" + std::to_string(i)).c_str()));
    NewComponent<TTestControl>(*form); // unnamed
    const std::vector<std::string> asked{"ed0",   "ED7", "ed39", "ed40", "edSeven", "ed7x",
                                         "moved", "ED3", "ed12", "",     "gone"};
    auto expectAsTheList = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const std::string& name : asked)
            EXPECT_EQ(form->FindComponent(name), FoundInList(*form, name)) << name;
    };
    expectAsTheList("made");
    EXPECT_EQ(form->FindComponent("Ed7"), made[7]);

    made[7]->SetName("edSeven");
    made[3]->SetName("ED3"); // its own name in another case
    made[39]->SetName("");
    EXPECT_EQ(ComponentError([&] { made[1]->SetName("ED0"); }),
              "A component named ED0 already exists");
    expectAsTheList("renamed");
    EXPECT_EQ(form->FindComponent("ed7"), nullptr);
    EXPECT_EQ(form->FindComponent("edseven"), made[7]);

    made[12]->SetName("moved");
    other.InsertComponent(made[12]);
    made[20]->Free();
    Named(*form, "ed12"); // the name a removed one left is free again
    expectAsTheList("removed");
    EXPECT_EQ(other.FindComponent("moved"), made[12]);
    EXPECT_EQ(form->FindComponent("ed20"), nullptr);

    form->DestroyOwned({made[0], made[5]});
    made[10]->SetComponentIndex(0);
    expectAsTheList("destroyed together");
    EXPECT_EQ(form->FindComponent("ed0"), nullptr);
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
    TTestForm form(nullptr);
    TTestControl* a = Named(form, "edCode");
    for (const char* bad : {"1st", "a b", "a-b", "x.y", "\xD6\xD0"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ComponentError([&] { a->SetName(bad); }),
                  "'" + std::string(bad) + "' is not a valid component name");
    }
    EXPECT_EQ(a->Name(), "edCode");
    TTestControl* b = Named(form, "_x1");
    EXPECT_EQ(ComponentError([&] { b->SetName("EDCODE"); }),
              "A component named EDCODE already exists");
    EXPECT_EQ(b->Name(), "_x1");
    a->SetName("EDCode"); // its own name in another case
    EXPECT_EQ(a->Name(), "EDCode");
    b->SetName("");
    NewComponent<TTestControl>(form); // several unnamed ones are fine
    EXPECT_EQ(form.FindComponent("edcode"), a);
    EXPECT_EQ(form.FindComponent(""), nullptr);
    EXPECT_EQ(form.FindComponent("_x1"), nullptr);

    // A component whose name is taken in the new owner stays where it was.
    TTestForm other(nullptr);
    TTestControl* dup = Named(other, "edcode");
    EXPECT_THROW(form.InsertComponent(dup), EComponentError);
    EXPECT_EQ(dup->Owner(), &other);
    EXPECT_EQ(other.ComponentCount(), 1);

    // Without an owner nothing is unique.
    TTestControl loose1(nullptr), loose2(nullptr);
    loose1.SetName("same");
    loose2.SetName("same");
    EXPECT_EQ(loose2.Name(), "same");
}

TEST(Component, OrderedComponentsAndIndexes) {
    TTestForm form(nullptr);
    TTestControl* a = Named(form, "a");
    TTestControl* b = Named(form, "b");
    TTestControl* c = Named(form, "c");
    EXPECT_EQ(form.ComponentCount(), 3);
    EXPECT_EQ(form.Components(2), c);
    EXPECT_EQ(b->ComponentIndex(), 1);
    c->SetComponentIndex(0);
    EXPECT_EQ(form.Components(0), c);
    EXPECT_EQ(form.Components(1), a);
    try {
        form.Components(3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (3)");
    }
    EXPECT_THROW(form.Components(-1), EListError);
}

TEST(Component, PublishedFieldsFollowTheirComponents) {
    Owned<TTestDerivedForm> form = New<TTestDerivedForm>();
    TTestControl* ok = Named(*form, "BTNOK"); // field names match without case
    EXPECT_EQ(form->btnOk, ok);
    TTestControl* cancel = Named(*form, "btnCancel");
    EXPECT_EQ(form->btnCancel, cancel);

    ok->SetName("btnOther");
    EXPECT_EQ(form->btnOk, nullptr);
    ok->SetName("btnOk");
    EXPECT_EQ(form->btnOk, ok);

    // A component of another class than the field's is refused, its name kept.
    TTestForm* wrong = NewComponent<TTestForm>(*form);
    EXPECT_EQ(ComponentError([&] { wrong->SetName("fntTitle"); }),
              "Field fntTitle of TTestDerivedForm is a TTestFont, not a TTestForm");
    EXPECT_EQ(wrong->Name(), "");
    EXPECT_EQ(form->fntTitle, nullptr);

    delete cancel;
    EXPECT_EQ(form->btnCancel, nullptr);
    EXPECT_EQ(form->ComponentCount(), 2);

    // Moving to another owner unbinds here and binds there.
    Owned<TTestForm> other = New<TTestForm>();
    other->InsertComponent(ok);
    EXPECT_EQ(form->btnOk, nullptr);
    EXPECT_EQ(other->btnOk, ok);
    EXPECT_EQ(ok->Owner(), other.get());
    other->RemoveComponent(ok);
    EXPECT_EQ(other->btnOk, nullptr);
    Owned<TComponent> released(ok); // without owner: ours to free
}

TEST(Component, OwnerDestroysComponentsLastFirstTellingThoseThatAsked) {
    std::vector<std::string> journal;
    TTestWatcher outside(nullptr);
    outside.SetName("outside");
    outside.journal = &journal;
    {
        Owned<TTestWatcher> owner = New<TTestWatcher>();
        owner->SetName("frm");
        owner->journal = &journal;
        std::vector<TTestWatcher*> made;
        for (const char* name : {"a", "b", "c", "d"}) {
            auto* w = NewComponent<TTestWatcher>(*owner);
            w->SetName(name);
            w->journal = &journal;
            w->FreeNotification(&outside);
            made.push_back(w);
        }
        made[0]->FreeNotification(made[2]); // a and c asked about each other
        journal.clear();
        owner.reset();
    }
    // From the last: the owner hears of each, then those of its components that asked,
    // then the outside watcher; the others going with it are not told. c, gone before a,
    // is not told of a.
    EXPECT_EQ(journal, (std::vector<std::string>{"frm -d TTestWatcher", "outside -d TTestWatcher",
                                                 "frm -c TTestWatcher", "a -c TTestWatcher",
                                                 "outside -c TTestWatcher", "frm -b TTestWatcher",
                                                 "outside -b TTestWatcher", "frm -a TTestWatcher",
                                                 "outside -a TTestWatcher"}));
}

TEST(Component, OwnedComponentsThatAskedHearOfEachOtherWhenAllGo) {
    // The buddy goes first; the control destroyed after it must not point to it any more.
    Owned<TTestForm> form = New<TTestForm>();
    TTestControl* ctl = Named(*form, "edName");
    bool checked = false;
    NewComponent<TDestroyProbe>(*form, [&] {
        EXPECT_EQ(ctl->Buddy(), nullptr);
        checked = true;
    });
    ctl->SetBuddy(Named(*form, "edBuddy"));
    form.reset();
    EXPECT_TRUE(checked);
}

TEST(Component, ALinkBetweenComponentsOfOneOwnerLastsWhileBothShareIt) {
    // The watcher asks about the target, made after it, so the owner destroys the target
    // first. Whatever ended the link, nobody may be told through it afterwards.
    enum class Ending { None, TargetFreed, WatcherFreed, WatcherMoved, LinkRemoved };
    const struct {
        Ending ending;
        std::vector<std::string> told; // the lines naming both, from the ending on
    } cases[] = {
        {Ending::None, {"watcher -target TTestWatcher"}},
        {Ending::TargetFreed, {"watcher -target TTestWatcher"}},
        {Ending::WatcherFreed, {"target -watcher TTestWatcher"}},
        {Ending::WatcherMoved, {"target -watcher TTestWatcher"}},
        {Ending::LinkRemoved, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ending));
        std::vector<std::string> journal;
        TTestForm other(nullptr);
        Owned<TTestForm> form = New<TTestForm>();
        auto* watcher = NewComponent<TTestWatcher>(*form);
        watcher->SetName("watcher");
        watcher->journal = &journal;
        auto* target = NewComponent<TTestWatcher>(*form);
        target->SetName("target");
        target->journal = &journal;
        target->FreeNotification(watcher);
        switch (c.ending) {
        case Ending::None:
            break;
        case Ending::TargetFreed:
            target->Free();
            break;
        case Ending::WatcherFreed:
            watcher->Free();
            break;
        case Ending::WatcherMoved:
            other.InsertComponent(watcher);
            break;
        case Ending::LinkRemoved:
            target->RemoveFreeNotification(watcher);
            break;
        }
        form.reset();
        std::erase_if(journal, [](const std::string& line) {
            return line.find("watcher") == std::string::npos ||
                   line.find("target") == std::string::npos;
        });
        EXPECT_EQ(journal, c.told);
    }
}

TEST(Component, AnInsertIsToldToTheOwnerAndToTheComponentsThatAsked) {
    std::vector<std::string> journal;
    auto watcher = [&](TComponent* owner, const char* name, bool asks) {
        auto* w = owner ? NewComponent<TTestWatcher>(*owner) : New<TTestWatcher>().release();
        w->SetName(name);
        w->journal = &journal;
        w->SetInsertNotification(asks);
        return w;
    };
    Owned<TTestWatcher> form(watcher(nullptr, "frm", false));
    Owned<TTestWatcher> other(watcher(nullptr, "other", false));
    TTestWatcher* a = watcher(form.get(), "a", true);
    watcher(form.get(), "b", false);
    TTestWatcher* c = watcher(form.get(), "c", true);
    watcher(c, "c1", true);
    watcher(c, "c2", false);
    TTestWatcher* d = watcher(form.get(), "d", true);
    auto insert = [&](TComponent* owner, const char* name) {
        journal.clear();
        TTestWatcher* n = watcher(nullptr, name, false);
        n->journal = nullptr;
        owner->InsertComponent(n);
        return journal;
    };
    using Lines = std::vector<std::string>;
    // Listeners under a listener hear too; the owner last, after what it passed on.
    EXPECT_EQ(insert(form.get(), "n1"),
              (Lines{"d +n1 TTestWatcher", "c1 +n1 TTestWatcher", "c +n1 TTestWatcher",
                     "a +n1 TTestWatcher", "frm +n1 TTestWatcher"}));
    // One stops asking, one is destroyed with others, one moves to another owner.
    a->SetInsertNotification(false);
    form->DestroyOwned({d});
    other->InsertComponent(c);
    EXPECT_EQ(insert(form.get(), "n2"), (Lines{"frm +n2 TTestWatcher"}));
    EXPECT_EQ(insert(other.get(), "n3"),
              (Lines{"c1 +n3 TTestWatcher", "c +n3 TTestWatcher", "other +n3 TTestWatcher"}));
    c->SetInsertNotification(false); // c1 still asks, but hears through c only
    EXPECT_EQ(insert(other.get(), "n4"), (Lines{"other +n4 TTestWatcher"}));
    // Removals still reach every owned component.
    journal.clear();
    form->FindComponent("n1")->Free();
    EXPECT_EQ(journal, (Lines{"b -n1 TTestWatcher", "a -n1 TTestWatcher", "frm -n1 TTestWatcher"}));
}

TEST(Component, OwnedComponentsDestroyedTogetherAreNotToldOfEachOther) {
    std::vector<std::string> journal;
    TTestWatcher outside(nullptr);
    outside.SetName("outside");
    outside.journal = &journal;
    Owned<TTestForm> form = New<TTestForm>();
    std::vector<TComponent*> going;
    for (const char* name : {"a", "b", "stays", "c"}) {
        auto* w = NewComponent<TTestWatcher>(*form);
        w->SetName(name);
        w->journal = &journal;
        w->FreeNotification(&outside);
        if (std::string(name) != "stays")
            going.push_back(w);
    }
    going.push_back(&outside); // not owned by the form: left alone
    journal.clear();
    form->DestroyOwned(going);
    // Each one's removal reaches the component that stays and its outside link; the
    // three going together hear nothing of one another.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"stays -a TTestWatcher", "stays -b TTestWatcher",
                                        "stays -c TTestWatcher", "outside -a TTestWatcher",
                                        "outside -b TTestWatcher", "outside -c TTestWatcher"}));
    ASSERT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(form->Components(0)->Name(), "stays");
    EXPECT_EQ(form->FindComponent("a"), nullptr);
}

TEST(Component, ReferencesAreDroppedWhenTheTargetGoes) {
    Owned<TTestForm> form1 = New<TTestForm>();
    Owned<TTestForm> form2 = New<TTestForm>();
    TTestControl* ctl = Named(*form1, "edName");
    TTestControl* sibling = Named(*form1, "btnOk");
    TTestControl* far = Named(*form2, "edFar");

    ctl->SetBuddy(far); // another owner: a free-notification link
    EXPECT_TRUE(far->ComponentState().Contains(csFreeNotification));
    delete far;
    EXPECT_EQ(ctl->Buddy(), nullptr);

    ctl->SetBuddy(sibling); // same owner: the owner passes the removal on
    sibling->Free();
    EXPECT_EQ(ctl->Buddy(), nullptr);
    EXPECT_EQ(form1->btnOk, nullptr);
    EXPECT_EQ(form1->log.back(), "removed btnOk");

    // The watcher going first unlinks itself: destroying the target later touches nothing.
    TTestControl* target = Named(*form2, "edTarget");
    {
        TTestControl watcher(nullptr);
        watcher.SetBuddy(target);
    }
    form2.reset();
}

TEST(Component, StateFlagsLoadingAndDesigning) {
    TTestForm form(nullptr);
    TTestControl* a = Named(form, "a");
    a->IncludeComponentState({csLoading, csReading});
    EXPECT_TRUE(a->ComponentState().Contains(csLoading));
    a->ExcludeComponentState({csReading});
    a->Loaded();
    EXPECT_TRUE(a->ComponentState().Empty());

    form.SetDesigning(true);
    EXPECT_TRUE(a->ComponentState().Contains(csDesigning));
    TTestControl* b = Named(form, "b"); // inserted later: designing as well
    EXPECT_TRUE(b->ComponentState().Contains(csDesigning));
    form.SetDesigning(false);
    EXPECT_FALSE(b->ComponentState().Contains(csDesigning));

    // Destroying marks the owner and what it owns.
    bool ownerDestroying = false;
    {
        Owned<TTestForm> owner = New<TTestForm>();
        TTestControl* child = Named(*owner, "child");
        owner->Destroying();
        ownerDestroying = owner->ComponentState().Contains(csDestroying) &&
                          child->ComponentState().Contains(csDestroying);
    }
    EXPECT_TRUE(ownerDestroying);
}

TEST(Component, AssignAndNamePaths) {
    TTestFont font;
    TTestForm form(nullptr);
    try {
        font.Assign(&form);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TTestForm to a TTestFont");
    }
    try {
        form.Assign(nullptr);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a nil to a TTestForm");
    }
    TTestControl* grid = Named(form, "gdBody1");
    grid->Columns()->Add();
    TTestColumn* second = grid->Columns()->Add();
    EXPECT_EQ(grid->GetNamePath(), "gdBody1");
    EXPECT_EQ(grid->Columns()->GetNamePath(), "gdBody1.Columns");
    EXPECT_EQ(second->GetNamePath(), "gdBody1.Columns[1]");
    EXPECT_EQ(font.GetNamePath(), "TTestFont");
}
