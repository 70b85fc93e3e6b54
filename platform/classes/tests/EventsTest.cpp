/*
 * Tests the event-handler machinery on a form fixture: assigning a form method to a control's
 * event, comparing and calling it, binding handlers by their published name through the property
 * system, clearing named events for a scope with a guard, and letting an abort exception pass from
 * a handler to the caller. Each test gets a fresh fixture holding a derived form and two named
 * controls. SetUp empties the form's log, so a test sees only the handler calls it triggers
 * itself.
 */
#include "testing/ObjectModelFixtures.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace vcltest;

namespace {

class EventsTest : public ::testing::Test {
protected:
    Owned<TTestDerivedForm> form = New<TTestDerivedForm>();
    TTestControl* btn = NewComponent<TTestControl>(*form);
    TTestControl* ed = NewComponent<TTestControl>(*form);
    void SetUp() override {
        btn->SetName("btnOk");
        ed->SetName("edName");
        // Naming the controls can leave entries in the log, so it is cleared last; every expected
        // log below then counts only the test's own calls.
        form->log.clear();
    }
};

} // namespace

TEST_F(EventsTest, AssignCompareCallAndClear) {
    // An unassigned event: CallEvent reports false and runs nothing, while calling the event
    // directly throws EInvalidOperation.
    EXPECT_FALSE(Assigned(btn->OnClick));
    EXPECT_FALSE(CallEvent(btn->OnClick, btn));
    EXPECT_THROW(btn->OnClick(btn), EInvalidOperation);

    btn->OnClick = {form.get(), &TTestForm::btnOkClick};
    EXPECT_TRUE(Assigned(btn->OnClick));
    EXPECT_TRUE(CallEvent(btn->OnClick, btn));
    EXPECT_EQ(form->log, std::vector<std::string>{"click btnOk"});

    // Same object and same method; another method or another object differ.
    EXPECT_TRUE(btn->OnClick == TNotifyEvent(form.get(), &TTestForm::btnOkClick));
    // A method of the derived class bound to the same object still differs, so equality checks the
    // method as well as the object.
    EXPECT_FALSE(btn->OnClick == TNotifyEvent(form.get(), &TTestDerivedForm::btnCancelClick));
    TTestForm other(nullptr);
    EXPECT_FALSE(btn->OnClick == TNotifyEvent(&other, &TTestForm::btnOkClick));
    // Two empty events compare equal, whether default-built or built from nullptr.
    EXPECT_TRUE(TNotifyEvent() == TNotifyEvent(nullptr));

    // A copied event keeps both object and method, so assigning the copy back gives an equal event
    // whose Data is the form again.
    TNotifyEvent saved = btn->OnClick;
    btn->OnClick = nullptr;
    EXPECT_FALSE(Assigned(btn->OnClick));
    btn->OnClick = saved;
    EXPECT_TRUE(btn->OnClick == saved);
    EXPECT_EQ(btn->OnClick.Data(), form.get());

    // Reference arguments reach the handler and come back.
    ed->OnKey = {form.get(), &TTestForm::edNameKey};
    // The handler logs the key it received and zeroes it through the reference, so 13 goes in and
    // 0 comes back.
    int key = 13;
    ed->OnKey(ed, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(form->log.back(), "key 13");
}

TEST_F(EventsTest, HandlersByPublishedName) {
    // Lookup by published name ignores case: BTNOKCLICK finds the handler, and MethodName gives
    // back the declared spelling btnOkClick.
    const TMethodCode code = form->MethodAddress("BTNOKCLICK");
    ASSERT_TRUE(code);
    EXPECT_FALSE(form->MethodAddress("NoSuchHandler"));
    EXPECT_TRUE(form->MethodAddress("btnCancelClick")); // the derived class's own
    EXPECT_EQ(form->MethodName(code), "btnOkClick");
    // A method that the form's classes do not publish has no name, so MethodName gives an empty
    // string.
    EXPECT_EQ(form->MethodName(TMethodCode(&TTestListener::Handle)), "");

    // The handler is bound by its code plus an object, going through the property system instead
    // of direct assignment.
    SetMethodProp(btn, "OnClick", TMethod{code, form.get()});
    CallEvent(btn->OnClick, btn);
    EXPECT_EQ(form->log, std::vector<std::string>{"click btnOk"});
    // The same handler bound directly compares equal to the one bound by name.
    EXPECT_TRUE(btn->OnClick == TNotifyEvent(form.get(), &TTestForm::btnOkClick));
    EXPECT_TRUE(GetMethodProp(btn, "OnClick") == (TMethod{code, form.get()}));
    // The text form of an event property is the published name of its handler.
    EXPECT_EQ(GetPropText(btn, "OnClick"), "btnOkClick");

    // A handler of another signature, or bound to an object of another class, is refused.
    EXPECT_THROW(SetMethodProp(ed, "OnKey", TMethod{code, form.get()}), EPropertyError);
    TTestListener listener;
    // The code belongs to the form's class, so pairing it with a listener is refused both by the
    // setter and by the TNotifyEvent constructor.
    EXPECT_THROW(SetMethodProp(ed, "OnClick", TMethod{code, &listener}), EPropertyError);
    EXPECT_THROW(TNotifyEvent(TMethod{code, &listener}), EInvalidOperation);
    // The refused assignment left ed's OnClick as it was, unassigned.
    EXPECT_FALSE(Assigned(ed->OnClick));

    // An empty TMethod clears the event.
    SetMethodProp(btn, "OnClick", TMethod{});
    EXPECT_FALSE(Assigned(btn->OnClick));
    EXPECT_FALSE(Assigned(GetMethodProp(btn, "OnClick")));
}

TEST_F(EventsTest, GuardClearsNamedEventsAndRestoresThem) {
    TTestListener listener;
    btn->OnClick = {&listener, &TTestListener::Handle};
    btn->OnKey = {form.get(), &TTestForm::edNameKey};
    {
        // The names mix a real event, an empty name, a non-event property, an unknown name and a
        // wrong-case name; one saved entry is kept for each name given.
        TEventsOff off(btn, {"OnClick", "", "Caption", "NoSuch", "onKey"});
        ASSERT_EQ(off.Saved().size(), 5u);
        EXPECT_EQ(off.Saved()[0].Name, "OnClick");
        EXPECT_EQ(off.Saved()[0].Method.Data, &listener);
        // Entries 1 to 3 have empty names, so the empty, non-event and unknown names are
        // placeholders that save nothing.
        for (int i : {1, 2, 3})
            EXPECT_EQ(off.Saved()[static_cast<std::size_t>(i)].Name, "") << i;
        EXPECT_FALSE(Assigned(btn->OnClick));
        // OnKey is cleared as well, so the lowercase onKey matched it.
        EXPECT_FALSE(Assigned(btn->OnKey));
        // Calling the cleared event while the guard lives must not reach the listener; calls is
        // still 0 after the scope.
        CallEvent(btn->OnClick, btn);
    }
    EXPECT_EQ(listener.calls, 0);
    // Leaving the scope puts each saved handler back with its original object and method.
    EXPECT_TRUE(btn->OnClick == TNotifyEvent(&listener, &TTestListener::Handle));
    EXPECT_TRUE(btn->OnKey == TTestKeyEvent(form.get(), &TTestForm::edNameKey));

    // Restored also when the guarded work fails.
    try {
        // The guard's destructor runs during unwinding, so the handler is restored even though the
        // block throws.
        TEventsOff off(btn, {"OnClick"});
        throw EConvertError("bulk edit failed");
    } catch (const EConvertError&) {
    }
    EXPECT_TRUE(Assigned(btn->OnClick));
}

TEST_F(EventsTest, SilentAbortEndsTheHandlerAndReachesTheCaller) {
    TTestListener listener;
    btn->OnClick = {&listener, &TTestListener::AbortingHandle};
    // EAbort raised by the handler is not swallowed by CallEvent and reaches this caller.
    EXPECT_THROW(CallEvent(btn->OnClick, btn), EAbort);
    btn->OnClick = {&listener, &TTestListener::Handle};
    CallEvent(btn->OnClick, btn);
    // A later handler still runs normally and records one call and its sender.
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.lastSender, btn);
}
