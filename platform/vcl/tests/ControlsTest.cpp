/*
 * Google Test cases drive the control library through the fixture controls. They cover alignment
 * and anchoring, client areas, parent and owner lifetime, inherited colour and hints, tab order,
 * focus sequencing, window handles and message dispatch, mouse input and popup menus, painting,
 * and widgetset peers. Each test builds its own form with NewForm, attaches controls with Add, and
 * checks geometry, state or the lines TLogForm records. Forms live in local Owned variables, so
 * they are gone by the time TearDown counts the remaining forms.
 */
#include "platform/vcl/tests/ControlFixtures.h"
#include "testing/DialogScript.h"

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;

// ---- Geometry and alignment ---------------------------------------------------------

TEST_F(ControlsTest, AlignedChildrenShareTheClientAreaInKindOrder) {
    auto form = NewForm(false);
    // With no border the client area equals the 200 x 100 bounds, which keeps the arithmetic below
    // exact.
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 200, 100);
    auto* client = Add<TTestPanel>(*form, "client");
    auto* top = Add<TTestPanel>(*form, "top");
    auto* bottom = Add<TTestPanel>(*form, "bottom");
    auto* left = Add<TTestPanel>(*form, "left");
    auto* right = Add<TTestPanel>(*form, "right");
    auto* top2 = Add<TTestPanel>(*form, "top2");
    top->SetHeight(10);
    top2->SetBounds(0, 50, 10, 5); // below `top`, so stacked after it
    bottom->SetHeight(20);
    left->SetWidth(30);
    right->SetWidth(40);
    {
        // Alignment waits while the guard is alive and runs once when it leaves scope. Until then
        // client still has the zero rectangle it was created with.
        const TAlignDisabled off(*form);
        client->SetAlign(alClient);
        top->SetAlign(alTop);
        top2->SetAlign(alTop);
        bottom->SetAlign(alBottom);
        left->SetAlign(alLeft);
        right->SetAlign(alRight);
        EXPECT_EQ(client->BoundsRect(), Rect(0, 0, 0, 0)) << "aligned while disabled";
    }
    // Tops stack first: top takes 0–10 and top2 10–15. Bottom then takes 80–100, leaving a band
    // from 15 to 80, 65 high. Left takes x 0–30, right takes 160–200, and client fills 30–160, 130
    // wide.
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 200, 10));
    EXPECT_EQ(top2->BoundsRect(), Bounds(0, 10, 200, 5));
    EXPECT_EQ(bottom->BoundsRect(), Bounds(0, 80, 200, 20));
    EXPECT_EQ(left->BoundsRect(), Bounds(0, 15, 30, 65));
    EXPECT_EQ(right->BoundsRect(), Bounds(160, 15, 40, 65));
    EXPECT_EQ(client->BoundsRect(), Bounds(30, 15, 130, 65));

    form->SetBounds(0, 0, 300, 200); // the layout follows the parent
    // After growing to 300 x 200, client width is 300 − 30 − 40 = 230 and height is 200 − 15 − 20
    // = 165.
    EXPECT_EQ(client->BoundsRect(), Bounds(30, 15, 230, 165));
    top2->Hide(); // invisible controls take no room
    // With top2 hidden the tops end at 10, so the client band runs from 10 to 180, 170 high.
    EXPECT_EQ(client->BoundsRect(), Bounds(30, 10, 230, 170));
    top->SetHeight(30); // an aligned control keeps its own height
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 300, 30));
    EXPECT_EQ(client->Top(), 30);
}

TEST_F(ControlsTest, ChildrenKeepTheirDistancesToTheSidesTheyAreAnchoredTo) {
    auto form = NewForm(false);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 200, 100);
    struct Case {
        TAnchors anchors;
        TRect after; // the parent grows by 100 x 50 from 200 x 100
    };
    // Each panel starts at 20,10, 40 x 20. akTop+akRight keeps the right gap 200 − 60 = 140, so
    // left = 300 − 140 − 40 = 120. All four anchors add the growth: 140 x 70. akLeft+akBottom
    // keeps the bottom gap 100 − 30 = 70, so top = 150 − 70 − 20 = 60. No anchors shifts by half
    // the growth: 20 + 50 = 70 and 10 + 25 = 35.
    const Case cases[] = {
        {{akLeft, akTop}, Bounds(20, 10, 40, 20)},
        {{akTop, akRight}, Bounds(120, 10, 40, 20)},
        {{akLeft, akTop, akRight, akBottom}, Bounds(20, 10, 140, 70)},
        {{akLeft, akBottom}, Bounds(20, 60, 40, 20)},
        {{}, Bounds(70, 35, 40, 20)}, // keeps its place relative to the middle
    };
    std::vector<TTestPanel*> panels;
    for (const Case& c : cases) {
        panels.push_back(Add<TTestPanel>(*form, ("p" + std::to_string(panels.size())).c_str()));
        panels.back()->SetBounds(20, 10, 40, 20);
        panels.back()->SetAnchors(c.anchors);
    }
    form->SetBounds(0, 0, 300, 150);
    for (std::size_t i = 0; i < panels.size(); ++i)
        EXPECT_EQ(panels[i]->BoundsRect(), cases[i].after) << i;
    // Shrinking back must restore the starting bounds exactly, so anchored distances are kept
    // without drift.
    form->SetBounds(0, 0, 200, 100);
    for (TTestPanel* p : panels)
        EXPECT_EQ(p->BoundsRect(), Bounds(20, 10, 40, 20)) << p->Name() << " back in place";
}

TEST_F(ControlsTest, FormClientAreaExcludesBorderCaptionAndMenu) {
    auto form = NewForm(false);
    form->SetBorderStyle(bsDialog);
    form->SetClientWidth(394);
    form->SetClientHeight(322);
    EXPECT_EQ(form->ClientWidth(), 394);
    EXPECT_EQ(form->ClientHeight(), 322);
    EXPECT_GT(form->Width(), 394);
    // Border and caption both add to the outer size, but only the caption adds to the height, so
    // the vertical excess is larger.
    EXPECT_GT(form->Height() - 322, form->Width() - 394) << "the caption adds height";
    const int withoutMenu = form->ClientHeight();
    auto* menu = NewComponent<TMainMenu>(*form);
    form->SetMenu(menu);
    EXPECT_LT(form->ClientHeight(), withoutMenu);
    menu->Free();
    EXPECT_EQ(form->Menu(), nullptr) << "the form forgets a destroyed menu";
    EXPECT_EQ(form->ClientHeight(), withoutMenu);

    auto* panel = Add<TTestPanel>(*form, "panel");
    panel->SetBounds(10, 20, 50, 50);
    const TPoint origin = form->ClientOrigin();
    // The panel sits at 10,20 in the form's client area, so its client point 1,2 is 11,22 past the
    // form's client origin.
    EXPECT_EQ(panel->ClientToScreen({1, 2}), Point(origin.X + 11, origin.Y + 22));
    EXPECT_EQ(panel->ScreenToClient(panel->ClientToScreen({5, 6})), Point(5, 6));
}

// ---- Parents, owners and inherited properties ------------------------------------------

TEST_F(ControlsTest, DestroyingAParentReleasesItsChildrenToTheirOwner) {
    auto form = NewForm(false);
    auto* panel = Add<TTestPanel>(*form, "panel");
    auto* edit = Add<TTestEdit>(*panel, "edit");
    auto* label = Add<TTestLabel>(*panel, "label");
    // Making a control its own parent, or a parent of its own descendant, would form a cycle, so
    // both attempts throw.
    EXPECT_THROW(panel->SetParent(panel), EInvalidOperation);
    auto* inner = Add<TTestPanel>(*panel, "inner");
    EXPECT_THROW(panel->SetParent(inner), EInvalidOperation);

    // Freeing the panel unparents edit and label without destroying them, because the form owns
    // them. The form's controls drop to zero since only the panel was its direct child.
    panel->Free();
    EXPECT_EQ(edit->Parent(), nullptr);
    EXPECT_EQ(label->Parent(), nullptr);
    EXPECT_EQ(form->FindComponent("edit"), edit) << "the owner still owns it";
    EXPECT_EQ(form->ControlCount(), 0);

    edit->SetParent(form.get());
    ASSERT_EQ(form->ControlCount(), 1);
    edit->Free();
    EXPECT_EQ(form->ControlCount(), 0) << "a destroyed child leaves its parent";
}

TEST_F(ControlsTest, ParentColorAndShowHintFollowTheParentUntilSetOwn) {
    auto form = NewForm(false);
    auto* panel = Add<TTestPanel>(*form, "panel");
    auto* label = Add<TTestLabel>(*panel, "label");
    // Fresh panels and labels inherit the form's default face colour.
    EXPECT_EQ(panel->Color(), clBtnFace);
    EXPECT_EQ(label->Color(), clBtnFace);

    form->SetColor(clRed);
    EXPECT_EQ(label->Color(), clRed) << "through two levels";
    // Giving the label its own colour switches ParentColor off, so later form colours stop
    // reaching it until ParentColor is set again.
    label->SetColor(clBlue);
    EXPECT_FALSE(label->ParentColor());
    form->SetColor(clGreen);
    EXPECT_EQ(label->Color(), clBlue);
    label->SetParentColor(true);
    EXPECT_EQ(label->Color(), clGreen);

    form->SetShowHint(true);
    EXPECT_TRUE(label->ShowHint());
    label->SetShowHint(false);
    EXPECT_FALSE(label->ParentShowHint());
    form->SetShowHint(false);
    // Toggling the form back to true does not re-enable the label's hint, because its
    // ParentShowHint was cleared at the line before.
    form->SetShowHint(true);
    EXPECT_FALSE(label->ShowHint());
}

TEST_F(ControlsTest, DestroyedPopupMenuIsForgottenByItsControl) {
    auto form = NewForm(false);
    auto* edit = Add<TTestEdit>(*form, "edit");
    // The menu lives in its own Owned pointer, so the reset destroys it while the edit still
    // refers to it.
    auto menu = New<TPopupMenu>(); // owned elsewhere than the control's owner
    edit->SetPopupMenu(menu.get());
    menu.reset();
    EXPECT_EQ(edit->PopupMenu(), nullptr);
}

// ---- Tab order ------------------------------------------------------------------------

TEST_F(ControlsTest, SettingTabOrderMovesTheSiblings) {
    struct Case {
        int control;
        int newOrder;
        const char* expected;
    };
    // Four edits a–d start with orders 0–3. Moving c (index 2) to 99 puts it last ("abdc") and
    // moving d to −5 puts it first ("dabc"), so out-of-range orders are clamped.
    const Case cases[] = {
        {3, 0, "dabc"}, {0, 3, "bcda"}, {1, 2, "acbd"}, {2, 99, "abdc"}, {3, -5, "dabc"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh form, destroyed at the end of the iteration, so the orders start
        // from 0–3 every time.
        auto form = NewForm(false);
        std::vector<TTestEdit*> edits;
        for (const char* name : {"a", "b", "c", "d"})
            edits.push_back(Add<TTestEdit>(*form, name));
        edits[static_cast<std::size_t>(c.control)]->SetTabOrder(c.newOrder);
        std::string order;
        std::vector<TWinControl*> list;
        form->GetTabOrderList(list);
        for (TWinControl* w : list)
            order += w->Name();
        EXPECT_EQ(order, c.expected) << "control " << c.control << " to " << c.newOrder;
        // Whatever the move, the siblings are renumbered so the list's orders are exactly 0, 1, 2,
        // 3.
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i]->TabOrder(), static_cast<int>(i));
    }
}

TEST_F(ControlsTest, FindNextControlSkipsWhatCannotTakeTheFocus) {
    auto form = NewForm();
    auto* a = Add<TTestEdit>(*form, "a");
    auto* panel = Add<TTestPanel>(*form, "panel");
    auto* b = Add<TTestEdit>(*panel, "b");
    auto* c = Add<TTestEdit>(*panel, "c");
    auto* d = Add<TTestEdit>(*form, "d");
    auto* e = Add<TTestEdit>(*form, "e");
    c->SetEnabled(false);
    d->Hide();
    auto name = [](TWinControl* w) { return w ? w->Name() : std::string("none"); };

    // The panel has no tab stop, so the walk passes through it to b. c is disabled and d is
    // hidden, so from b the next is e, and from e it wraps to a.
    EXPECT_EQ(name(form->FindNextControl(a, true, true, false)), "b") << "into the panel";
    EXPECT_EQ(name(form->FindNextControl(b, true, true, false)), "e") << "c disabled, d hidden";
    EXPECT_EQ(name(form->FindNextControl(e, true, true, false)), "a") << "wraps";
    EXPECT_EQ(name(form->FindNextControl(a, false, true, false)), "e");
    EXPECT_EQ(name(form->FindNextControl(nullptr, true, true, false)), "a");
    // With the other flag combination the search stops at the form's direct children and returns
    // the panel itself rather than descending into it.
    EXPECT_EQ(name(form->FindNextControl(a, true, false, true)), "panel") << "children only";
    panel->SetEnabled(false);
    EXPECT_EQ(name(form->FindNextControl(a, true, true, false)), "e") << "b's parent disabled";
    a->SetEnabled(false);
    e->SetEnabled(false);
    // With a and e disabled and the panel disabled, no focusable control is left, so the search
    // returns null.
    EXPECT_EQ(name(form->FindNextControl(nullptr, true, true, false)), "none");
}

// ---- Focus ----------------------------------------------------------------------------

TEST_F(ControlsTest, FocusWaitsForTheFormToShowAndFollowsTabOrder) {
    auto form = NewForm(false);
    auto* a = Add<TTestEdit>(*form, "a");
    auto* b = Add<TTestEdit>(*form, "b");
    form->LogAll();
    // A hidden form cannot take focus, so SetFocus throws. SetActiveControl only records the
    // choice, and Show applies it.
    EXPECT_THROW(a->SetFocus(), EInvalidOperation) << "hidden form";
    form->SetActiveControl(b); // allowed while hidden
    EXPECT_FALSE(b->Focused());

    form->Show();
    EXPECT_TRUE(b->Focused());
    EXPECT_EQ(Screen->ActiveControl(), b);
    EXPECT_EQ(Screen->ActiveCustomForm(), form.get());
    // Show and Activate come first, then the chosen control enters.
    EXPECT_THAT(form->log, ElementsAre("form.Show", "form.Activate", "b.Enter"));

    form->log.clear();
    a->SetFocus();
    EXPECT_THAT(form->log, ElementsAre("b.Exit", "a.Enter"));
    // The screen's active control is already "a" when b's OnExit runs.
    EXPECT_EQ(form->exitSawNewFocus, "a") << "OnExit knows where the focus goes";
    EXPECT_EQ(form->ActiveControl(), a);

    b->SetEnabled(false);
    EXPECT_THROW(b->SetFocus(), EInvalidOperation);
}

TEST_F(ControlsTest, FirstTabStopGetsTheFocusWhenNoneWasChosen) {
    auto form = NewForm(false);
    Add<TTestPanel>(*form, "panel"); // no tab stop
    auto* hidden = Add<TTestEdit>(*form, "hidden");
    auto* first = Add<TTestEdit>(*form, "first");
    hidden->Hide();
    form->Show();
    // The panel has no tab stop and the first edit is hidden, so the first visible tab-stop edit
    // is focused.
    EXPECT_TRUE(first->Focused());
}

TEST_F(ControlsTest, FocusMovesInAndOutOfContainersInOrder) {
    auto form = NewForm();
    auto* p1 = Add<TTestPanel>(*form, "p1");
    auto* a = Add<TTestEdit>(*p1, "a");
    auto* p2 = Add<TTestPanel>(*form, "p2");
    auto* inner = Add<TTestPanel>(*p2, "inner");
    auto* b = Add<TTestEdit>(*inner, "b");
    form->LogAll();
    a->SetFocus();
    form->log.clear();
    b->SetFocus();
    // Exits run from the focused control outward to the common ancestor, here the form, and enters
    // run from the outermost container inward. The form itself gets neither.
    EXPECT_THAT(form->log, ElementsAre("a.Exit", "p1.Exit", "p2.Enter", "inner.Enter", "b.Enter"));
}

TEST_F(ControlsTest, OnExitThatKeepsTheFocusStopsTheMove) {
    auto form = NewForm();
    auto* a = Add<TTestEdit>(*form, "a");
    auto* b = Add<TTestEdit>(*form, "b");
    auto* c = Add<TTestEdit>(*form, "c");
    form->LogAll();
    a->SetFocus();
    form->log.clear();
    // Refocusing a from its CM_EXIT handler abandons the move, so b never enters and a stays the
    // form's active control.
    a->SetMessageHandler(CM_EXIT, [&](TMessage&) { a->SetFocus(); }); // a validating edit
    b->SetFocus();
    EXPECT_TRUE(a->Focused());
    EXPECT_EQ(form->ActiveControl(), a);
    EXPECT_THAT(form->log, ElementsAre("a.Enter")) << "b never entered";

    // A CM_EXIT handler that focuses another control redirects the move, so c ends up focused
    // instead of b.
    a->SetMessageHandler(CM_EXIT, [&](TMessage&) { c->SetFocus(); }); // redirects
    b->SetFocus();
    EXPECT_TRUE(c->Focused());
}

TEST_F(ControlsTest, HidingOrDestroyingTheFocusedControlGivesTheFocusToTheForm) {
    auto form = NewForm();
    auto* a = Add<TTestEdit>(*form, "a");
    auto* b = Add<TTestEdit>(*form, "b");
    form->LogAll();
    a->SetFocus();
    form->log.clear();
    // Hiding the focused control logs its exit and passes the focus to the form itself, leaving
    // ActiveControl null.
    a->Hide();
    EXPECT_THAT(form->log, ElementsAre("a.Exit"));
    EXPECT_EQ(form->ActiveControl(), nullptr);
    EXPECT_TRUE(form->Focused());

    b->SetFocus();
    form->log.clear();
    // A control being destroyed fires no Exit. The screen's active control becomes the form, and
    // the native focus moves to the form's handle.
    b->Free();
    EXPECT_TRUE(form->log.empty()) << "no events for a control being destroyed";
    EXPECT_EQ(form->ActiveControl(), nullptr);
    EXPECT_EQ(Screen->ActiveControl(), form.get());
    EXPECT_EQ(GetFocus(), form->Handle());
}

// ---- Handles and messages ---------------------------------------------------------

TEST_F(ControlsTest, HandlesComeOnDemandAndNameTheirControl) {
    auto form = NewForm(false);
    auto* panel = Add<TTestPanel>(*form, "panel");
    auto* edit = Add<TTestEdit>(*panel, "edit");
    EXPECT_FALSE(form->HandleAllocated());
    // Asking for the edit's handle creates the panel's and the form's handles first, as the
    // following checks show.
    const HWND h = edit->Handle();
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(form->HandleAllocated()) << "a child's window needs its parents'";
    EXPECT_TRUE(panel->HandleAllocated());
    EXPECT_EQ(FindControl(h), edit);
    EXPECT_NE(form->Handle(), h);

    // Leaving the parent destroys the window. The old handle then stops being a window, and
    // sending to it yields 0.
    edit->SetParent(nullptr); // leaving the parent destroys the window
    EXPECT_FALSE(edit->HandleAllocated());
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
}

TEST_F(ControlsTest, SendMessageReachesAHandlerRegisteredByNumber) {
    auto form = NewForm(false);
    auto* edit = Add<TTestEdit>(*form, "edit");
    TControl* asked = nullptr;
    form->SetMessageHandler(WM_F2WINDOW, [&](TMessage& m) {
        asked = reinterpret_cast<TControl*>(m.LParam);
        m.Result = 42;
    });
    // The handler's m.Result becomes SendMessage's return value, and the control pointer arrives
    // intact through LParam.
    EXPECT_EQ(SendMessage(form->Handle(), WM_F2WINDOW, 0, reinterpret_cast<LPARAM>(edit)), 42);
    EXPECT_EQ(asked, edit);

    // A handler for a message the class handles itself comes first.
    bool closeSeen = false;
    form->SetMessageHandler(WM_CLOSE, [&](TMessage&) { closeSeen = true; });
    form->Show();
    // The registered WM_CLOSE handler runs instead of the form's own closing, so the form stays
    // visible until the handler is cleared with nullptr.
    form->Perform(WM_CLOSE);
    EXPECT_TRUE(closeSeen);
    EXPECT_TRUE(form->Visible()) << "the handler replaced the closing";
    form->SetMessageHandler(WM_CLOSE, nullptr);
    form->Perform(WM_CLOSE);
    EXPECT_FALSE(form->Visible());
}

TEST_F(ControlsTest, PostedMessagesWaitForTheQueueAndKeepTheirOrder) {
    auto form = NewForm(false);
    auto* edit = Add<TTestEdit>(*form, "edit");
    std::vector<std::string> seen;
    form->SetMessageHandler(WM_USER + 1, [&](TMessage& m) {
        seen.push_back("form " + std::to_string(m.WParam));
        if (m.WParam == 1) // posted while handling: after what is already queued
            PostMessage(form->Handle(), WM_USER + 1, 9, 0);
    });
    edit->SetMessageHandler(
        WM_USER + 1, [&](TMessage& m) { seen.push_back("edit " + std::to_string(m.WParam)); });
    // Posting only queues the messages; nothing runs until ProcessMessages, and the three then
    // arrive in posting order.
    EXPECT_TRUE(PostMessage(form->Handle(), WM_USER + 1, 1, 0));
    EXPECT_TRUE(PostMessage(edit->Handle(), WM_USER + 1, 2, 0));
    EXPECT_TRUE(PostMessage(form->Handle(), WM_USER + 1, 3, 0));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Application->QueuedMessageCount(), 3);
    Application->ProcessMessages();
    // Message 9 was posted while message 1 was handled, so it joins the end of the queue, after 3.
    EXPECT_THAT(seen, ElementsAre("form 1", "edit 2", "form 3", "form 9"));

    seen.clear();
    PostMessage(edit->Handle(), WM_USER + 1, 5, 0);
    // Destroying the target drops its queued message, so ProcessMessages delivers nothing.
    edit->Free(); // its message is dropped
    Application->ProcessMessages();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(PostMessage(0x7FFFFFFF, WM_USER, 0, 0));
}

TEST_F(ControlsTest, FindWindowLooksForFormsByClassNameAndCaption) {
    auto main = NewForm(false);
    main->SetWindowClassName("KV_MessageCentre");
    main->SetCaption("Messages");
    auto other = NewForm(false);
    other->SetCaption("Messages");
    // The lowercase class name still finds main, so class names are compared without regard to
    // case.
    EXPECT_EQ(FindWindow("kv_messagecentre", ""), main->Handle());
    EXPECT_EQ(FindWindow("", "Messages"), FindWindow("", "Messages"));
    // other keeps its default class name, which matches "TLogForm", so class name plus caption
    // separates it from main.
    EXPECT_EQ(FindWindow("TLogForm", "Messages"), other->Handle());
    EXPECT_EQ(FindWindow("KV_MessageCentre", "Other"), 0u);

    std::string received;
    main->SetMessageHandler(WM_COPYDATA, [&](TMessage& m) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(m.LParam);
        // cbData counts the terminating NUL, so the receiver copies one byte less.
        received.assign(static_cast<const char*>(data->lpData), data->cbData - 1);
        m.Result = 1;
    });
    const std::string link = "<a href='doc'>R-001</a>";
    COPYDATASTRUCT cds{0, static_cast<DWORD>(link.size() + 1), link.c_str()};
    EXPECT_EQ(SendMessage(FindWindow("KV_MessageCentre", ""), WM_COPYDATA, other->Handle(),
                          reinterpret_cast<LPARAM>(&cds)),
              1);
    EXPECT_EQ(received, link);
}

// ---- Mouse and painting ------------------------------------------------------------

TEST_F(ControlsTest, ClickFocusesFiresMouseEventsAndClick) {
    auto form = NewForm();
    auto* a = Add<TTestEdit>(*form, "a");
    auto* b = Add<TTestEdit>(*form, "b");
    form->LogAll();
    std::vector<std::string> mouse;
    // The sink derives from TObject so its member functions can be bound as event handlers.
    struct Sink : TObject {
        std::vector<std::string>* out;
        void Down(TObject*, TMouseButton, TShiftState s, int x, int y) {
            out->push_back("down " + std::to_string(x) + "," + std::to_string(y) +
                           (s.Contains(ssLeft) ? " left" : ""));
        }
        void Up(TObject*, TMouseButton, TShiftState, int, int) { out->push_back("up"); }
    } sink;
    sink.out = &mouse;
    b->OnMouseDown = {&sink, &Sink::Down};
    b->OnMouseUp = {&sink, &Sink::Up};
    a->SetFocus();
    form->log.clear();
    Input::Click(*b, 3, 4);
    // The click moves the focus from a to b before b's Click fires. The mouse handlers see the
    // press at 3,4 with the left button in the shift state.
    EXPECT_THAT(form->log, ElementsAre("a.Exit", "b.Enter", "b.Click"));
    EXPECT_THAT(mouse, ElementsAre("down 3,4 left", "up"));
}

TEST_F(ControlsTest, RightClickOpensTheNearestPopupMenuOnThatControl) {
    auto form = NewForm();
    auto* panel = Add<TTestPanel>(*form, "panel");
    auto* edit = Add<TTestEdit>(*panel, "edit");
    auto* menu = NewComponent<TPopupMenu>(*form);
    menu->SetName("pmPanel");
    auto* item = NewComponent<TMenuItem>(*form);
    item->SetName("miLookup");
    menu->Items()->Add(item);
    panel->SetPopupMenu(menu);
    form->LogAll();
    item->OnClick = {form.get(), &TLogForm::Clicked};

    // The script picks miLookup when the menu pops up, so the item's click lands in the form's
    // log.
    kvtest::DialogScript script;
    script.ChooseMenuItem("miLookup");
    edit->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(2, 2));
    edit->Perform(WM_RBUTTONUP, 0, MakeLParam(2, 2));
    // The edit has no popup menu, so the right-click uses the panel's menu and records the panel,
    // not the edit, as its component.
    EXPECT_EQ(menu->PopupComponent(), panel) << "the control that has the menu";
    EXPECT_EQ(menu->PopupPoint(), edit->ClientToScreen({2, 2})) << "in screen coordinates";
    EXPECT_THAT(form->log, ElementsAre("miLookup.Click"));
    ASSERT_EQ(script.Transcript().size(), 1u);
    // The transcript names the popup by the menu's component name.
    EXPECT_EQ(script.Transcript()[0].FormClass, "pmPanel");
}

TEST_F(ControlsTest, InvalidateRecordsARepaintThatTheQueuePaintsOnce) {
    auto form = NewForm();
    auto* panel = Add<TTestPanel>(*form, "panel");
    auto* label = Add<TTestLabel>(*panel, "label");
    auto* hidden = Add<TTestLabel>(*form, "hidden");
    hidden->Hide();
    label->Invalidate();
    label->Invalidate();
    hidden->Invalidate();
    EXPECT_TRUE(label->PaintPending());
    EXPECT_EQ(label->painted, 0);
    Application->ProcessMessages();
    // The two invalidations are merged into one queued paint. The hidden label is never painted
    // because it is invisible.
    EXPECT_EQ(label->painted, 1);
    EXPECT_FALSE(label->PaintPending());
    EXPECT_EQ(hidden->painted, 0) << "invisible controls are not painted";
    // Repaint paints at once without waiting for the queue, taking the count to 2.
    label->Repaint();
    EXPECT_EQ(label->painted, 2);
    const auto calls = HeadlessWidgetset().CallsFor(label);
    // The widgetset still records three Invalidate calls, so the merging happens in the queue, not
    // in the calls.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Invalidate"), 3);
}

// ---- Widgetset -------------------------------------------------------------------

TEST_F(ControlsTest, PeersAppearWithTheWindowReplayTheStateAndMirrorChanges) {
    auto form = NewForm(false);
    auto* edit = Add<TTestEdit>(*form, "edit");
    auto* label = Add<TTestLabel>(*form, "label");
    edit->SetBounds(8, 8, 120, 21);
    edit->SetText("abc");
    EXPECT_EQ(edit->Peer(), nullptr) << "no window yet";
    EXPECT_TRUE(HeadlessWidgetset().Calls().empty());

    form->Show();
    ASSERT_NE(edit->Peer(), nullptr);
    ASSERT_NE(label->Peer(), nullptr) << "graphic controls get a peer with their parent";
    const auto replay = HeadlessWidgetset().CallsFor(edit);
    ASSERT_GE(replay.size(), 8u);
    // Creating the window replays the edit's state in a fixed order. The colour is clWindow, set
    // by TTestEdit's constructor.
    EXPECT_THAT(std::vector<std::string>(replay.begin(), replay.begin() + 8),
                ElementsAre("Create", "Parent:form", "Bounds:8,8,120,21", "Text:abc", "Font",
                            "Color:" + std::to_string(clWindow.Value), "Enabled:1", "Visible:1"));

    HeadlessWidgetset().ClearCalls();
    edit->SetText("abcd");
    edit->SetEnabled(false);
    edit->SetLeft(9);
    // Showing the form focused the edit as its first tab stop. Disabling it therefore adds a
    // repaint and a focus loss after "Enabled:0".
    EXPECT_THAT(HeadlessWidgetset().CallsFor(edit),
                ElementsAre("Text:abcd", "Enabled:0", "Invalidate", "Focus:0", "Bounds:9,8,120,21"))
        << "disabling the focused edit repainted it and took its focus";

    HeadlessWidgetset().ClearCalls();
    label->SetParent(nullptr);
    // Unparenting the label tears down its peer.
    EXPECT_THAT(HeadlessWidgetset().CallsFor(label), ElementsAre("Destroy"));
    EXPECT_EQ(label->Peer(), nullptr);
}

TEST_F(ControlsTest, PeerRegistryFallsBackToTheNearestRegisteredClass) {
    struct Counting : TWidgetset {
        const char* Name() const override { return "counting"; }
    } ws;
    std::vector<std::string> made;
    struct Peer : TWinControlPeer {
        using TWinControlPeer::TWinControlPeer;
    };
    // The registry looks up the nearest class with a factory. TTestMemo derives from TTestEdit and
    // gets the edit factory; the form and TTestPanel fall back to the TWinControl factory.
    ws.RegisterPeer(TWinControl::StaticClass(), [&](TControl& c) {
        made.push_back("win " + c.Name());
        return std::make_unique<Peer>(c);
    });
    ws.RegisterPeer(TTestEdit::StaticClass(), [&](TControl& c) {
        made.push_back("edit " + c.Name());
        return std::make_unique<Peer>(c);
    });
    TWidgetset* previous = SetWidgetset(&ws);
    {
        auto form = NewForm(false);
        Add<TTestMemo>(*form, "memo");
        Add<TTestPanel>(*form, "panel");
        auto* label = Add<TTestLabel>(*form, "label");
        form->Show();
        EXPECT_THAT(made, ElementsAre("win form", "edit memo", "win panel"));
        // TTestLabel derives from TGraphicControl, which has no factory on its chain, so it gets
        // no peer.
        EXPECT_EQ(label->Peer(), nullptr) << "no factory for graphic controls";
    }
    // The inner scope destroyed the form while this widgetset was still installed; the previous
    // widgetset is then restored and checked.
    SetWidgetset(previous);
    EXPECT_EQ(&Widgetset(), previous);
}

} // namespace
} // namespace ctltest
