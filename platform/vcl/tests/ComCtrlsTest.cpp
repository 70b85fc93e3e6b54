/*
 * Tests the common controls, namely page controls, tool bars, status bars, list views, tree views,
 * progress bars and up-down buttons. Each test drives them from code or with simulated keys and
 * clicks, then checks their state, recorded canvas output, headless peer calls and an event log.
 * TEventLog routes the handlers into one list of strings, and its refuse flag makes the asking
 * handlers deny, so tests see both the order of events and that a refusal keeps the old state.
 * ComCtrlsTest gives each test a new 400x300 form; ToolBarTest, ListViewTest and TreeViewTest
 * derive from it and add a prepared control.
 */
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/tests/ControlFixtures.h"

#include <string>
#include <vector>

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Handlers that write what the controls tell into one log.
class TEventLog : public TObject {
    KV_CLASS(TEventLog, TObject)
public:
    std::vector<std::string> log;
    // When set, every handler with an Allow parameter answers false, so the control must keep its
    // old state. UdChanging is the only one of these that logs nothing.
    bool refuse = false;

    // Senders that are not components show as "?".
    static std::string NameOf(TObject* o) {
        auto* c = dynamic_cast<TComponent*>(o);
        return c ? c->Name() : std::string("?");
    }
    void Changing(TObject* Sender, bool& Allow) {
        log.push_back("changing " + NameOf(Sender));
        Allow = !refuse;
    }
    void Changed(TObject* Sender) { log.push_back("change " + NameOf(Sender)); }
    void Clicked(TObject* Sender) { log.push_back("click " + NameOf(Sender)); }
    void Popped(TObject* Sender) { log.push_back("popup " + NameOf(Sender)); }
    void DrawTab(TCustomTabControl*, int TabIndex, const TRect& R, bool Active) {
        log.push_back("tab " + std::to_string(TabIndex) + " " + std::to_string(R.Left) + "," +
                      std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
                      std::to_string(R.Bottom) + (Active ? " active" : ""));
    }
    void DrawPanel(TStatusBar*, TStatusPanel* Panel, const TRect& R) {
        log.push_back("panel " + std::to_string(Panel->Index()) + " " + std::to_string(R.Left) +
                      "-" + std::to_string(R.Right));
    }
    // List views.
    static std::string Caption(TListItem* Item) { return Item ? Item->Caption() : "-"; }
    // Change is logged as its numeric value, so the expected logs carry numbers such as "changing
    // b 2".
    void LvChanging(TObject*, TListItem* Item, TItemChange Change, bool& Allow) {
        log.push_back("changing " + Caption(Item) + " " + std::to_string(Change));
        Allow = !refuse;
    }
    void LvChange(TObject*, TListItem* Item, TItemChange Change) {
        log.push_back("change " + Caption(Item) + " " + std::to_string(Change));
    }
    void LvSelect(TObject*, TListItem* Item, bool Selected) {
        log.push_back("select " + Caption(Item) + (Selected ? " on" : " off"));
    }
    void LvColumn(TObject*, TListColumn* Column) { log.push_back("column " + Column->Caption()); }
    void LvDeletion(TObject*, TListItem* Item) { log.push_back("delete " + Caption(Item)); }
    void LvEditing(TObject*, TListItem* Item, bool& Allow) {
        log.push_back("editing " + Caption(Item));
        Allow = !refuse;
    }
    // Logs the proposed text, then turns the text "bad" back into the current caption, so
    // accepting it leaves the caption unchanged.
    void LvEdited(TObject*, TListItem* Item, AnsiString& S) {
        log.push_back("edited " + Caption(Item) + " " + S);
        if (S == "bad")
            S = Item->Caption();
    }
    // Orders items by their first sub-item with std::string::compare, which is case-sensitive;
    // each item compared needs at least one sub-item.
    void LvCompareBySub(TObject*, TListItem* A, TListItem* B, int, int& Compare) {
        Compare = A->SubItems()->Strings(0).compare(B->SubItems()->Strings(0));
    }
    // Items captioned "skip" answer DefaultDraw false, which in the paint test leaves their cells
    // out of the recording.
    void LvCustomDraw(TCustomListView*, TListItem* Item, TCustomDrawState, bool& DefaultDraw) {
        DefaultDraw = Item->Caption() != "skip";
    }
    // Tree views.
    static std::string Text(TTreeNode* Node) { return Node ? Node->Text() : "-"; }
    void TvChanging(TObject*, TTreeNode* Node, bool& Allow) {
        log.push_back("changing " + Text(Node));
        Allow = !refuse;
    }
    void TvChange(TObject*, TTreeNode* Node) { log.push_back("change " + Text(Node)); }
    void TvExpanding(TObject*, TTreeNode* Node, bool& Allow) {
        log.push_back("expanding " + Text(Node));
        Allow = !refuse;
    }
    void TvExpanded(TObject*, TTreeNode* Node) { log.push_back("expanded " + Text(Node)); }
    void TvCollapsing(TObject*, TTreeNode* Node, bool& Allow) {
        log.push_back("collapsing " + Text(Node));
        Allow = !refuse;
    }
    void TvCollapsed(TObject*, TTreeNode* Node) { log.push_back("collapsed " + Text(Node)); }
    void TvDeletion(TObject*, TTreeNode* Node) { log.push_back("delete " + Text(Node)); }
    void UdChanging(TObject*, bool& Allow) { Allow = !refuse; }
    // Only the button is logged; any value other than btNext shows as "prev".
    void UdClick(TObject*, TUDBtnType Button) { log.push_back(Button == btNext ? "next" : "prev"); }
};
KV_IMPLEMENT_CLASS(TEventLog);

// The form of CcCommonForm.kfm.
class TCcForm : public TForm {
    KV_CLASS(TCcForm, TForm)
public:
    using TForm::TForm;
    TPageControl* pgMain = nullptr;
    TTabSheet *tsOne = nullptr, *tsTwo = nullptr, *tsHidden = nullptr;
    TTestEdit *edOne = nullptr, *edTwo = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton *btnA = nullptr, *btnB = nullptr, *sep = nullptr, *btnDrop = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TListView* lvPlans = nullptr;
    TImageList* ImageList1 = nullptr;
    TPopupMenu* pmDrop = nullptr;
};
// Binds each member to the component of the same name; the description test expects these pointers
// to be set once New<TCcForm> returns.
KV_IMPLEMENT_CLASS(TCcForm, [](auto& c) {
    c.Field("pgMain", &TCcForm::pgMain);
    c.Field("tsOne", &TCcForm::tsOne);
    c.Field("tsTwo", &TCcForm::tsTwo);
    c.Field("tsHidden", &TCcForm::tsHidden);
    c.Field("edOne", &TCcForm::edOne);
    c.Field("edTwo", &TCcForm::edTwo);
    c.Field("ToolBar1", &TCcForm::ToolBar1);
    c.Field("btnA", &TCcForm::btnA);
    c.Field("btnB", &TCcForm::btnB);
    c.Field("sep", &TCcForm::sep);
    c.Field("btnDrop", &TCcForm::btnDrop);
    c.Field("StatusBar1", &TCcForm::StatusBar1);
    c.Field("lvPlans", &TCcForm::lvPlans);
    c.Field("ImageList1", &TCcForm::ImageList1);
    c.Field("pmDrop", &TCcForm::pmDrop);
});

class ComCtrlsTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = NewForm();
        form->SetBounds(0, 0, 400, 300);
    }
    void TearDown() override {
        form.reset();
        ControlsTest::TearDown();
    }
    // A page control with `count` pages "P0".. (sheets ts0.., an edit ed0.. on each).
    TPageControl* MakePages(int count) {
        // Kept in pc, which Sheet, Edit, Active and DropPages all read; the case-table test frees
        // each control with DropPages before it builds the next.
        pc = Add<TPageControl>(*form, "pc");
        pc->SetBounds(0, 0, 300, 200);
        pc->SetTabWidth(60);
        pc->SetTabHeight(20);
        for (int i = 0; i < count; ++i) {
            auto* sheet = Add<TTabSheet>(*pc, ("ts" + std::to_string(i)).c_str());
            sheet->SetCaption("P" + std::to_string(i));
            Add<TTestEdit>(*sheet, ("ed" + std::to_string(i)).c_str());
        }
        // Changes made in code do not fire these handlers; only user input and SelectNextPage do,
        // as the tests below show.
        pc->OnChanging = {&events, &TEventLog::Changing};
        pc->OnChange = {&events, &TEventLog::Changed};
        return pc;
    }
    // Frees the page control of MakePages with its pages and edits.
    void DropPages() {
        // Walks from the end so that freeing a component, which leaves the form's list, cannot
        // skip the next one. Any component whose name starts with ts or ed is freed, not only
        // those made by MakePages.
        for (int i = form->ComponentCount() - 1; i >= 0; --i) {
            TComponent* c = form->Components(i);
            if (c == pc || c->Name().starts_with("ts") || c->Name().starts_with("ed"))
                c->Free();
        }
        pc = nullptr;
    }
    TTabSheet* Sheet(int i) const { return pc->Pages(i); }
    TWinControl* Edit(int i) const {
        // Looked up on the form by name, so it still finds the right edit after pages are
        // reordered.
        return static_cast<TWinControl*>(form->FindComponent("ed" + std::to_string(i)));
    }
    // "-" stands for no active page.
    std::string Active() const { return pc->ActivePage() ? pc->ActivePage()->Name() : "-"; }

    Owned<TLogForm> form;
    TPageControl* pc = nullptr;
    TEventLog events;
};

// ==== Page controls ===================================================================

TEST_F(ComCtrlsTest, OnlyTheActivePageAndItsControlsShow) {
    MakePages(3);
    EXPECT_EQ(pc->PageCount(), 3);
    EXPECT_EQ(Active(), "ts0") << "the first page with a tab becomes active";
    EXPECT_TRUE(Edit(0)->IsVisibleUpward());
    EXPECT_FALSE(Edit(1)->IsVisibleUpward());
    EXPECT_FALSE(Sheet(1)->Visible());

    pc->SetActivePageIndex(2);
    EXPECT_EQ(Active(), "ts2");
    EXPECT_EQ(pc->TabIndex(), 2);
    EXPECT_FALSE(Sheet(0)->Visible());
    EXPECT_TRUE(Edit(2)->IsVisibleUpward());
    // With 20-pixel tabs in a 300x200 control, the display area starts at y 24 and keeps 4 pixels
    // on the other sides.
    EXPECT_EQ(pc->DisplayRect(), Rect(4, 24, 296, 196));
    EXPECT_EQ(Sheet(2)->BoundsRect(), pc->DisplayRect()) << "the page fills the display area";

    // An index outside 0..2 clears the active page instead of throwing, while Pages(3) does throw.
    pc->SetActivePageIndex(7);
    EXPECT_EQ(Active(), "-");
    EXPECT_EQ(pc->TabIndex(), -1);
    EXPECT_THAT(events.log, IsEmpty()) << "changes in code tell nobody";
    EXPECT_THROW(pc->Pages(3), EListError);
}

TEST_F(ComCtrlsTest, HidingTheActiveTabActivatesTheTabThatTakesItsPlace) {
    struct Case {
        int pages;
        int active;
        std::vector<int> hide;
        const char* expected;
    };
    // Each case gives the page count, the page made active, the sheets whose tabs are hidden (in
    // that order), and the name Active must report at the end.
    const Case cases[] = {
        {4, 1, {1}, "ts2"},    // the tab after it
        {4, 3, {3}, "ts2"},    // the last one
        {4, 1, {0}, "ts1"},    // another tab: the page stays
        {4, 1, {0, 1}, "ts2"}, // visible tab 0 is now ts2
        {2, 0, {1, 0}, "-"},   // no visible tab left
    };
    for (const Case& c : cases) {
        MakePages(c.pages);
        pc->SetActivePageIndex(c.active);
        for (int i : c.hide)
            Sheet(i)->SetTabVisible(false);
        EXPECT_EQ(Active(), c.expected) << c.pages << " pages, active " << c.active;
        EXPECT_THAT(events.log, IsEmpty());
        // Frees this case's control before the next case builds another pc.
        DropPages();
    }
}

TEST_F(ComCtrlsTest, TabIndexCountsVisibleTabsAndHiddenPagesMayStillBeActive) {
    MakePages(4);
    // Hiding the tab of the active ts0 makes ts1 active. TabIndex counts only visible tabs, so ts1
    // is tab 0 and ts3 is tab 2.
    Sheet(0)->SetTabVisible(false);
    EXPECT_EQ(Active(), "ts1");
    EXPECT_EQ(pc->TabIndex(), 0);
    EXPECT_EQ(pc->VisibleTabCount(), 3);
    EXPECT_EQ(pc->PageOfTab(2), Sheet(3));
    EXPECT_EQ(Sheet(0)->TabIndex(), -1);
    pc->SetTabIndex(2);
    EXPECT_EQ(Active(), "ts3");

    // A page can be active without a tab: it shows, but TabIndex is -1.
    pc->SetActivePage(Sheet(0)); // a page without tab shown from code
    EXPECT_EQ(Active(), "ts0");
    EXPECT_TRUE(Sheet(0)->Visible());
    EXPECT_EQ(pc->TabIndex(), -1);

    for (int i = 1; i < 4; ++i)
        Sheet(i)->SetTabVisible(false);
    pc->SetActivePage(nullptr);
    Sheet(2)->SetTabVisible(true); // a tab showing again with no active page takes over
    EXPECT_EQ(Active(), "ts2");
}

TEST_F(ComCtrlsTest, NextPageSkipsHiddenTabsAndAsksOnChanging) {
    MakePages(4);
    Sheet(2)->SetTabVisible(false);
    pc->SetActivePageIndex(1);
    // Sheet 2 has no tab, so moving forward from ts1 goes to ts3, then wraps to ts0, and moving
    // back from ts0 wraps to ts3. Each move logs changing and then change.
    pc->SelectNextPage(true);
    EXPECT_EQ(Active(), "ts3");
    pc->SelectNextPage(true);
    EXPECT_EQ(Active(), "ts0") << "wraps around";
    pc->SelectNextPage(false);
    EXPECT_EQ(Active(), "ts3");
    EXPECT_THAT(events.log, ElementsAre("changing pc", "change pc", "changing pc", "change pc",
                                        "changing pc", "change pc"));
    // With false as the third argument, pages without a tab count, so ts2 follows ts1. A null
    // start begins at the first page going forward and at the last going back.
    EXPECT_EQ(pc->FindNextPage(Sheet(1), true, false), Sheet(2)) << "hidden tabs when asked";
    EXPECT_EQ(pc->FindNextPage(nullptr, true, true), Sheet(0));
    EXPECT_EQ(pc->FindNextPage(nullptr, false, true), Sheet(3));

    events.log.clear();
    events.refuse = true;
    // The refusing OnChanging stops the move, and no change entry follows it.
    pc->SelectNextPage(true);
    EXPECT_EQ(Active(), "ts3");
    EXPECT_THAT(events.log, ElementsAre("changing pc"));
}

TEST_F(ComCtrlsTest, CtrlTabTurnsPagesFromInsideAndMovesTheFocus) {
    MakePages(3);
    auto* outside = Add<TTestEdit>(*form, "outside");
    outside->SetTop(250);
    Edit(0)->SetFocus();
    // Ctrl+Tab in an edit on the active page moves forward. Ctrl+Shift+Tab twice then goes from
    // ts1 to ts0 and wraps to ts2, which gives six log entries for three changes.
    Input::PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(Active(), "ts1");
    EXPECT_TRUE(Edit(1)->Focused()) << "the focus follows to the new page";
    Input::PressKey(VK_TAB, {ssCtrl, ssShift});
    Input::PressKey(VK_TAB, {ssCtrl, ssShift});
    EXPECT_EQ(Active(), "ts2");
    EXPECT_TRUE(Edit(2)->Focused());
    EXPECT_EQ(events.log.size(), 6u);

    events.refuse = true;
    Input::PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(Active(), "ts2");
    EXPECT_TRUE(Edit(2)->Focused());

    events.refuse = false;
    outside->SetFocus();
    // From an edit outside the page control, neither Ctrl+Tab nor plain Tab turns the page.
    Input::PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(Active(), "ts2") << "Ctrl+Tab belongs to the page control only from inside";
    Input::PressKey(VK_TAB);
    EXPECT_EQ(Active(), "ts2");
}

TEST_F(ComCtrlsTest, ClickingATabTurnsToItsPage) {
    MakePages(3);
    const TRect tab = pc->TabRect(2);
    // Tabs are 60 wide after a 2-pixel start, so tab 2 begins at 2 + 2 * 60 = 122 and the tabs end
    // at 182, which means x 250 hits none.
    EXPECT_EQ(tab, Bounds(122, 2, 60, 20));
    Input::Click(*pc, tab.Left + 5, tab.Top + 5);
    EXPECT_EQ(Active(), "ts2");
    EXPECT_THAT(events.log, ElementsAre("changing pc", "change pc"));
    events.log.clear();
    Input::Click(*pc, tab.Left + 5, tab.Top + 5); // the active tab again
    Input::Click(*pc, 250, 10);                   // no tab there
    EXPECT_THAT(events.log, IsEmpty());
    // x 70 falls in tab 1, which spans 62 to 122.
    EXPECT_EQ(pc->IndexOfTabAt(70, 10), 1);
}

TEST_F(ComCtrlsTest, PageIndexReordersPagesAndTabs) {
    MakePages(3);
    // Moving ts2 to index 0 gives ts2, ts0, ts1; the active ts0 keeps its page, but its tab index
    // becomes 1.
    Sheet(2)->SetPageIndex(0);
    EXPECT_EQ(Sheet(0)->Name(), "ts2");
    EXPECT_EQ(Sheet(1)->Name(), "ts0");
    EXPECT_EQ(pc->TabIndex(), 1) << "ts0 is active, now second";
    Sheet(0)->SetPageIndex(9); // out of range: nothing
    EXPECT_EQ(Sheet(0)->Name(), "ts2");
    auto* moved = Sheet(0);
    // Detaching the sheet removes it from the page list and gives it PageIndex -1, which leaves
    // ts0 and ts1 with ts0 still active.
    moved->SetPageControl(nullptr);
    EXPECT_EQ(pc->PageCount(), 2);
    EXPECT_EQ(moved->PageIndex(), -1);
    moved->Free();
    Sheet(0)->Free(); // the active page goes: the next one takes over
    EXPECT_EQ(Active(), "ts1");
}

TEST_F(ComCtrlsTest, OwnerDrawnTabsDrawThroughOnDrawTab) {
    MakePages(3);
    Sheet(1)->SetTabVisible(false);
    pc->SetOwnerDraw(true);
    pc->OnDrawTab = {&events, &TEventLog::DrawTab};
    pc->Repaint();
    // Only visible tabs are drawn. Sheet 1 is hidden, so tab 1 is ts2 at 62..122. The active tab
    // is drawn 2 pixels larger on each side: 0,0,64,24 instead of 2,2,62,22.
    EXPECT_THAT(events.log, ElementsAre("tab 0 0,0,64,24 active", "tab 1 62,2,122,22"));

    pc->OnDrawTab = nullptr;
    pc->SetOwnerDraw(false);
    auto rec = pc->Canvas()->StartRecording();
    pc->Repaint();
    // Without owner draw the control draws the captions itself, again leaving out the hidden P1.
    EXPECT_THAT(rec.Recording().Texts(), ElementsAre("P0", "P2"));
}

TEST_F(ComCtrlsTest, DescriptionsBuildPagesToolBarsStatusBarsAndListViews) {
    // New<TCcForm> loads the description, so the form's fields are expected to point at its
    // components.
    auto f = New<TCcForm>();
    ASSERT_NE(f->pgMain, nullptr);
    EXPECT_EQ(f->pgMain->PageCount(), 3);
    EXPECT_EQ(f->pgMain->ActivePage(), f->tsTwo);
    EXPECT_FALSE(f->edOne->IsVisibleUpward());
    EXPECT_TRUE(f->edTwo->Visible());
    EXPECT_FALSE(f->tsHidden->TabVisible());
    EXPECT_EQ(f->pgMain->VisibleTabCount(), 2);
    // The described tabs are 80 wide, so visible tab 1 starts at 2 + 80 = 82.
    EXPECT_EQ(f->pgMain->TabRect(1), Bounds(82, 2, 80, 20));
    EXPECT_EQ(f->tsTwo->BoundsRect(), f->pgMain->DisplayRect());

    ASSERT_EQ(f->ToolBar1->ButtonCount(), 4);
    EXPECT_EQ(f->ToolBar1->Buttons(0), f->btnA) << "buttons are ordered by position";
    EXPECT_EQ(f->ToolBar1->Buttons(1), f->btnB);
    EXPECT_EQ(f->btnDrop->BoundsRect(), Bounds(58, 0, 39, 25));
    EXPECT_EQ(f->ToolBar1->Images(), f->ImageList1);
    EXPECT_EQ(f->btnDrop->DropdownMenu(), f->pmDrop);

    ASSERT_EQ(f->StatusBar1->Panels()->Count(), 3);
    EXPECT_EQ(f->StatusBar1->Panels()->Items(2)->Alignment(), taRightJustify);
    EXPECT_EQ(f->StatusBar1->Panels()->Items(1)->Style(), psOwnerDraw);
    EXPECT_EQ(GetPropInfo(f->StatusBar1, "Panels")->PropType->Name, "TStatusPanels");

    ASSERT_EQ(f->lvPlans->Columns()->Count(), 2);
    EXPECT_EQ(f->lvPlans->Column(1)->Caption(), "Date");
    EXPECT_EQ(f->lvPlans->ViewStyle(), vsReport);
}

TEST_F(ComCtrlsTest, PeersMirrorPagesAndButtons) {
    auto contains = [](const std::vector<AnsiString>& calls, const char* call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    };
    // Created hidden so that the controls exist before any peer; the calls checked after Show come
    // from the replay.
    auto hidden = NewForm(false);
    auto* pages = Add<TPageControl>(*hidden, "pages");
    Add<TTabSheet>(*pages, "first")->SetCaption("A");
    Add<TTabSheet>(*pages, "second")->SetCaption("B");
    auto* bar = Add<TToolBar>(*hidden, "bar");
    auto* button = Add<TToolButton>(*bar, "button");
    hidden->Show(); // the peers appear and replay the state
    EXPECT_TRUE(contains(HeadlessWidgetset().CallsFor(pages), "Tabs:A|B"));
    EXPECT_TRUE(contains(HeadlessWidgetset().CallsFor(pages), "TabIndex:first"));
    EXPECT_TRUE(contains(HeadlessWidgetset().CallsFor(bar), "Buttons:1"));
    // Clears the recorded calls so the checks that follow see only what the later property changes
    // sent.
    HeadlessWidgetset().ClearCalls();
    pages->SetActivePageIndex(1);
    button->SetStyle(tbsCheck);
    button->SetDown(true);
    EXPECT_TRUE(contains(HeadlessWidgetset().CallsFor(pages), "TabIndex:second"));
    // The check style and Down reach the button peer together in one State call.
    EXPECT_TRUE(contains(HeadlessWidgetset().CallsFor(button), "State:1,1,-1"));
}

// ==== Tool bars =========================================================================

class ToolBarTest : public ComCtrlsTest {
protected:
    void SetUp() override {
        ComCtrlsTest::SetUp();
        bar = Add<TToolBar>(*form, "bar");
        // Each button gets Left 1000 before SetParent, so by the rule above it lands after the
        // ones already added: b0, b1, b2.
        for (int i = 0; i < 3; ++i) {
            // A new button goes where its Left falls: past the others, it comes last.
            auto* b = NewComponent<TToolButton>(*form);
            b->SetName("b" + std::to_string(i));
            b->SetLeft(1000);
            b->SetParent(bar);
            b->OnClick = {&events, &TEventLog::Clicked};
        }
    }
    TToolButton* B(int i) const { return bar->Buttons(i); }
    // The visible buttons in order with their positions.
    std::string Order() const {
        // Hidden buttons are left out of the string, though ButtonCount still counts them.
        std::string s;
        for (int i = 0; i < bar->ButtonCount(); ++i)
            if (B(i)->Visible())
                s += (s.empty() ? "" : " ") + B(i)->Name() + "@" + std::to_string(B(i)->Left());
        return s;
    }
    TToolBar* bar = nullptr;
};

TEST_F(ToolBarTest, ButtonsLineUpInOrderAndMoveWhereTheirPositionFalls) {
    TToolButton *b0 = B(0), *b1 = B(1), *b2 = B(2);
    // Default buttons are 23 wide and packed from 0, so they sit at 0, 23 and 46.
    EXPECT_EQ(Order(), "b0@0 b1@23 b2@46");
    EXPECT_EQ(bar->Align(), alTop);
    auto* late = NewComponent<TToolButton>(*form);
    late->SetName("late");
    // Left 23 equals b1's position, and the new button goes in before b1.
    late->SetLeft(b0->Left() + b0->Width()); // right of b0
    late->SetParent(bar);
    EXPECT_EQ(Order(), "b0@0 late@23 b1@46 b2@69");
    b1->Hide(); // hidden buttons leave no gap
    EXPECT_EQ(Order(), "b0@0 late@23 b2@46");
    late->SetLeft(100); // past the end
    EXPECT_EQ(Order(), "b0@0 b2@23 late@46");
    b0->SetLeft(40); // between b2 and late
    EXPECT_EQ(Order(), "b2@0 b0@23 late@46");
    b2->SetStyle(tbsSeparator);
    EXPECT_EQ(b0->Left(), 8) << "a separator is 8 wide";
    late->SetStyle(tbsDropDown);
    EXPECT_EQ(late->Width(), 23 + TToolButton::DropDownWidth);
    auto* added = NewComponent<TToolButton>(*form);
    added->SetParent(bar);
    EXPECT_EQ(added->Left(), 0) << "a new button at Left 0 goes first";
    // added is 23 wide and b2 is now a separator, so b2 sits at 23 and b0 at 31.
    EXPECT_EQ(b2->Left(), 23);
    late->Free();
    // Freeing late leaves four buttons: added, b0, b2 and the hidden b1.
    EXPECT_EQ(bar->ButtonCount(), 4);
    EXPECT_THROW(bar->Buttons(4), EListError);
}

TEST_F(ToolBarTest, DisabledButtonsNeverRunTheirCommand) {
    Input::Click(*B(0), 5, 5);
    B(1)->SetEnabled(false);
    // Both the mouse click and Click are ignored on the disabled b1, and disabling the bar stops
    // b0 as well, so only the first click is logged.
    Input::Click(*B(1), 5, 5);
    B(1)->Click();
    bar->SetEnabled(false);
    B(0)->Click();
    EXPECT_THAT(events.log, ElementsAre("click b0"));

    // Without OnClick the menu item runs; a disabled button runs neither.
    bar->SetEnabled(true);
    auto* item = NewComponent<TMenuItem>(*form);
    item->SetName("item");
    item->SetCaption("Item");
    item->OnClick = {&events, &TEventLog::Clicked};
    B(2)->OnClick = nullptr;
    // The button takes the menu item's caption. Having no OnClick of its own, its Click runs the
    // item's OnClick.
    B(2)->SetMenuItem(item);
    EXPECT_EQ(B(2)->Caption(), "Item");
    B(2)->Click();
    EXPECT_THAT(events.log, ElementsAre("click b0", "click item"));
    item->Free();
    EXPECT_EQ(B(2)->MenuItem(), nullptr);
}

TEST_F(ToolBarTest, CheckButtonsToggleAndGroupedOnesActAsRadioButtons) {
    for (int i = 0; i < 3; ++i) {
        B(i)->SetStyle(tbsCheck);
        // b0 and b1 form a group; b2 stands alone.
        B(i)->SetGrouped(i < 2);
    }
    B(2)->Click();
    EXPECT_TRUE(B(2)->Down());
    B(2)->Click();
    EXPECT_FALSE(B(2)->Down()) << "an ungrouped check button toggles";
    B(0)->Click();
    // Clicking b1 raises b0, since a group keeps at most one button down.
    B(1)->Click();
    EXPECT_FALSE(B(0)->Down());
    EXPECT_TRUE(B(1)->Down());
    B(1)->Click();
    EXPECT_TRUE(B(1)->Down()) << "a group keeps one button down";
    // AllowAllUp on b1 lets the last down button of the group come up.
    B(1)->SetAllowAllUp(true);
    B(1)->Click();
    EXPECT_FALSE(B(1)->Down());
    // There are six Click calls, and each is logged whether or not Down changed.
    EXPECT_EQ(events.log.size(), 6u) << "every click ran the command";
}

TEST_F(ToolBarTest, TheDropDownArrowPopsTheMenuInsteadOfRunningTheCommand) {
    auto* menu = NewComponent<TPopupMenu>(*form);
    menu->SetName("menu");
    menu->OnPopup = {&events, &TEventLog::Popped};
    B(1)->SetStyle(tbsDropDown);
    B(1)->SetDropdownMenu(menu);
    // Width - 3 lies in the arrow part of the drop-down button, which pops the menu and runs no
    // OnClick. The menu is placed at the button's bottom-left corner in screen coordinates.
    Input::Click(*B(1), B(1)->Width() - 3, 5);
    EXPECT_THAT(events.log, ElementsAre("popup menu"));
    EXPECT_EQ(menu->PopupComponent(), B(1));
    EXPECT_EQ(menu->PopupPoint(), B(1)->ClientToScreen({0, B(1)->Height()}));
    Input::Click(*B(1), 5, 5);
    EXPECT_THAT(events.log, ElementsAre("popup menu", "click b1"));
    menu->Free();
    EXPECT_EQ(B(1)->DropdownMenu(), nullptr);
    Input::Click(*B(1), B(1)->Width() - 3, 5); // no menu: nothing at all
    EXPECT_EQ(events.log.size(), 2u);
}

TEST_F(ToolBarTest, ButtonsDrawTheirImageFromTheToolBarsLists) {
    auto* images = NewComponent<TImageList>(*form);
    // One 32x16 bitmap is added with no mask; the button then draws a single 16x16 image, 3 pixels
    // in from its corner.
    TBitmap strip;
    strip.SetSize(32, 16);
    images->Add(&strip, nullptr);
    bar->SetImages(images);
    B(0)->SetImageIndex(1);
    {
        auto rec = B(0)->Canvas()->StartRecording();
        B(0)->Repaint();
        ASSERT_EQ(rec.Recording().OfKind(TCanvasOpKind::Draw).size(), 1u);
        EXPECT_EQ(rec.Recording().OfKind(TCanvasOpKind::Draw)[0]->Rect, Bounds(3, 3, 16, 16));
    }
    // Freeing the image list clears the bar's Images.
    images->Free();
    EXPECT_EQ(bar->Images(), nullptr);
}

// ==== Status bars =======================================================================

TEST_F(ComCtrlsTest, StatusPanelsLieSideBySideAndOwnerDrawnOnesDrawThemselves) {
    auto* bar = Add<TStatusBar>(*form, "status");
    EXPECT_EQ(bar->Align(), alBottom);
    bar->Panels()->Add()->SetText("first");
    bar->Panels()->Items(0)->SetWidth(100);
    bar->Panels()->Add()->SetStyle(psOwnerDraw);
    bar->Panels()->Items(1)->SetWidth(60);
    bar->Panels()->Add()->SetText("last");
    // Panel 0 is 100 wide, so panel 1 spans 100 to 160, while the last panel stretches to the
    // client width.
    EXPECT_EQ(bar->PanelRect(1), Rect(100, 0, 160, bar->ClientHeight()));
    EXPECT_EQ(bar->PanelRect(2).Right, bar->ClientWidth()) << "the last panel reaches the end";
    bar->OnDrawPanel = {&events, &TEventLog::DrawPanel};
    {
        auto rec = bar->Canvas()->StartRecording();
        bar->Repaint();
        // Only text panels draw their text. The owner-drawn panel goes to OnDrawPanel, which gets
        // its rect 1 pixel in on each side, 101 to 159.
        EXPECT_THAT(rec.Recording().Texts(), ElementsAre("first", "last"));
    }
    EXPECT_THAT(events.log, ElementsAre("panel 1 101-159"));

    // In simple mode only SimpleText is drawn, and the panels are not.
    bar->SetSimplePanel(true);
    bar->SetSimpleText("simple");
    auto rec = bar->Canvas()->StartRecording();
    bar->Repaint();
    EXPECT_THAT(rec.Recording().Texts(), ElementsAre("simple"));
}

// ==== List views ========================================================================

class ListViewTest : public ComCtrlsTest {
protected:
    void SetUp() override {
        ComCtrlsTest::SetUp();
        lv = Add<TListView>(*form, "lv");
        lv->SetBounds(0, 0, 300, 200);
        // Report view with two columns and four items a to d, each with one sub-item such as
        // "a-sub".
        lv->SetViewStyle(vsReport);
        lv->Columns()->Add()->SetCaption("Name");
        lv->Columns()->Add()->SetCaption("Date");
        for (const char* caption : {"a", "b", "c", "d"}) {
            TListItem* item = lv->Items()->Add();
            item->SetCaption(caption);
            item->SubItems()->Add(std::string(caption) + "-sub");
        }
    }
    // Kept apart from SetUp so that building the items there logs nothing.
    void Log() {
        lv->OnChanging = {&events, &TEventLog::LvChanging};
        lv->OnChange = {&events, &TEventLog::LvChange};
        lv->OnSelectItem = {&events, &TEventLog::LvSelect};
    }
    TListItem* I(int i) const { return lv->Items()->Item(i); }
    // A point in row i (17 pixels each, after the 17-pixel header).
    int RowY(int i) const { return 17 + i * 17 + 5; }
    std::string Selection() const {
        std::string s;
        for (int i = 0; i < lv->Items()->Count(); ++i)
            if (I(i)->Selected())
                s += I(i)->Caption();
        return s;
    }
    TListView* lv = nullptr;
};

TEST_F(ListViewTest, OneItemIsSelectedWithoutMultiSelectAndEveryChangeIsTold) {
    Log();
    // Without MultiSelect, selecting c deselects b. Each change logs changing, change and select,
    // and the number is the TItemChange value.
    lv->SetSelected(I(1));
    I(2)->SetSelected(true);
    EXPECT_EQ(Selection(), "c");
    EXPECT_EQ(lv->ItemIndex(), 2);
    EXPECT_THAT(events.log, ElementsAre("changing b 2", "change b 2", "select b on", "changing b 2",
                                        "change b 2", "select b off", "changing c 2", "change c 2",
                                        "select c on"));
    // -1 clears the selection; 4 is past the last index and throws.
    lv->SetItemIndex(-1);
    EXPECT_EQ(lv->Selected(), nullptr);
    EXPECT_THROW(lv->SetItemIndex(4), EListError);

    lv->SetMultiSelect(true);
    lv->SetSelected(I(0));
    lv->SetSelected(I(3)); // Selected adds to the selection
    EXPECT_EQ(Selection(), "ad");
    EXPECT_EQ(lv->SelCount(), 2);
    // Selected returns the first selected item, a, even though d was selected last.
    EXPECT_EQ(lv->Selected(), I(0));
    lv->SetItemIndex(1); // ItemIndex selects only that item
    EXPECT_EQ(Selection(), "b");
    lv->SelectAll();
    lv->SetMultiSelect(false);
    EXPECT_EQ(Selection(), "a") << "the first selected item stays";
}

TEST_F(ListViewTest, OnChangingFalseKeepsTheItemAsItWas) {
    Log();
    // Every OnChanging refuses, so the selection, caption, check and image stay unchanged; each
    // setter still asks once, with its own TItemChange value.
    events.refuse = true;
    I(0)->SetSelected(true);
    I(0)->SetCaption("x");
    I(0)->SetChecked(true);
    I(0)->SetImageIndex(3);
    EXPECT_FALSE(I(0)->Selected());
    EXPECT_EQ(I(0)->Caption(), "a");
    EXPECT_FALSE(I(0)->Checked());
    EXPECT_EQ(I(0)->ImageIndex(), -1);
    EXPECT_THAT(events.log,
                ElementsAre("changing a 2", "changing a 0", "changing a 2", "changing a 1"));
}

TEST_F(ListViewTest, KeysMoveTheFocusedItemAndShiftSelectsARange) {
    lv->SetFocus();
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(Selection(), "a") << "the first key lands on the first item";
    Input::PressKey(VK_DOWN);
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(Selection(), "c");
    EXPECT_EQ(lv->ItemFocused(), I(2));
    Input::PressKey(VK_END);
    EXPECT_EQ(Selection(), "d");
    Input::PressKey(VK_UP, {ssShift}); // no range without MultiSelect
    EXPECT_EQ(Selection(), "c");

    lv->SetMultiSelect(true);
    Input::PressKey(VK_HOME, {ssShift});
    EXPECT_EQ(Selection(), "abc");
    Input::PressKey(VK_DOWN, {ssCtrl}); // the focus moves alone
    // With the focus on a after Shift+Home, Ctrl+Down moves it alone to b, and Ctrl+Space toggles
    // b out of the selection, which leaves ac.
    Input::PressKey(VK_SPACE, {ssCtrl});
    EXPECT_EQ(Selection(), "ac");

    lv->SetCheckboxes(true);
    Input::PressKey(VK_SPACE); // check marks of the selected items
    EXPECT_TRUE(I(0)->Checked());
    EXPECT_FALSE(I(1)->Checked());
    EXPECT_TRUE(I(2)->Checked());
}

TEST_F(ListViewTest, ClicksSelectCheckAndSortByColumn) {
    Log();
    lv->OnColumnClick = {&events, &TEventLog::LvColumn};
    lv->SetMultiSelect(true);
    lv->SetCheckboxes(true);
    // Row 1 is at y 39, and x 50 hits the caption; x 5 on row 3 hits the check box instead.
    Input::Click(*lv, 50, RowY(1));
    EXPECT_EQ(Selection(), "b");
    EXPECT_TRUE(lv->Focused());
    Input::Click(*lv, 5, RowY(3)); // the check box: checks without selecting
    EXPECT_TRUE(I(3)->Checked());
    EXPECT_EQ(Selection(), "b");
    // The Ctrl click goes through Perform with the key state set by hand, then cleared so that
    // later input sees no Ctrl; it adds c to the selection.
    ClearKeyStates();
    SetKeyState(VK_CONTROL, true);
    lv->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MakeLParam(50, RowY(2)));
    lv->Perform(WM_LBUTTONUP, MK_CONTROL, MakeLParam(50, RowY(2)));
    ClearKeyStates();
    EXPECT_EQ(Selection(), "bc");
    events.log.clear();
    Input::Click(*lv, 60, 5); // the header of column 0 (width 50)... column 1
    Input::Click(*lv, 10, 5);
    // The header lies above y 17. Column 0 is 50 wide, so x 60 hits Date and x 10 hits Name.
    EXPECT_THAT(events.log, ElementsAre("column Date", "column Name"));
    Input::Click(*lv, 50, RowY(10)); // below the items: nothing selected
    EXPECT_EQ(Selection(), "");
    EXPECT_EQ(lv->GetItemAt(50, RowY(0)), I(0));
    // y 5 lies in the header, so no item is found there.
    EXPECT_EQ(lv->GetItemAt(50, 5), nullptr);
}

TEST_F(ListViewTest, SortedListsKeepOrderAndCustomSortsUseTheirCompare) {
    I(0)->SetCaption("Zeta");
    I(1)->SetCaption("alpha");
    // stText sorts case-insensitively, so Zeta, alpha, c, d becomes alpha, c, d, Zeta.
    lv->SetSortType(stText);
    auto captions = [&] {
        std::string s;
        for (int i = 0; i < lv->Items()->Count(); ++i)
            s += (i ? "," : "") + I(i)->Caption();
        return s;
    };
    EXPECT_EQ(captions(), "alpha,c,d,Zeta") << "without regard to case";
    // The new item starts with an empty caption and only its sub-item; setting its caption to b
    // sorts it again into place.
    TListItem* added = lv->Items()->Add();
    added->SubItems()->Add("e-sub");
    added->SetCaption("b");
    EXPECT_EQ(captions(), "alpha,b,c,d,Zeta") << "a caption set later sorts again";

    lv->SetSortType(stNone);
    lv->Items()->Item(0)->SubItems()->SetStrings(0, "9");
    lv->OnCompare = {&events, &TEventLog::LvCompareBySub};
    // With alpha's sub-item set to 9, AlphaSort uses OnCompare on the first sub-items: 9 (alpha),
    // a-sub (Zeta), c-sub, d-sub, e-sub (b).
    lv->AlphaSort();
    EXPECT_EQ(captions(), "alpha,Zeta,c,d,b") << "by the first sub-item";
    // The sign -1 passed to CustomSort flips the caption order, which gives a descending,
    // case-insensitive sort.
    lv->CustomSort(
        [](TListItem* a, TListItem* b, int sign) {
            return sign * detail::CompareCaptions(a->Caption(), b->Caption());
        },
        -1);
    EXPECT_EQ(captions(), "Zeta,d,c,b,alpha");
}

TEST_F(ListViewTest, CaptionsAreEditedInPlace) {
    lv->OnEditing = {&events, &TEventLog::LvEditing};
    lv->OnEdited = {&events, &TEventLog::LvEdited};
    lv->SetFocus();
    lv->SetItemIndex(1);
    // F2 starts editing the selected item b; every edit asks OnEditing first.
    Input::PressKey(VK_F2);
    EXPECT_TRUE(lv->IsEditing());
    Input::TypeText("xyz");
    Input::PressKey(VK_BACK);
    EXPECT_EQ(lv->EditText(), "xy");
    Input::PressKey(VK_RETURN);
    EXPECT_FALSE(lv->IsEditing());
    EXPECT_EQ(I(1)->Caption(), "xy");

    I(1)->EditCaption();
    Input::TypeText("bad"); // the handler keeps the old caption
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(I(1)->Caption(), "xy");
    I(1)->EditCaption();
    Input::TypeText("gone");
    // Escape drops the edit without OnEdited, so the log ends with the third editing.
    Input::PressKey(VK_ESCAPE);
    EXPECT_EQ(I(1)->Caption(), "xy");
    EXPECT_THAT(events.log, ElementsAre("editing b", "edited b xy", "editing xy", "edited xy bad",
                                        "editing xy"));
    // A read-only view refuses EditCaption, which then returns false.
    lv->SetReadOnly(true);
    EXPECT_FALSE(I(1)->EditCaption());
}

TEST_F(ListViewTest, ColumnsSizeThemselvesAndItemsGoWithEvents) {
    // Passing ColumnHeaderWidth or ColumnTextWidth makes the column size itself. The test expects
    // 6 pixels per character plus 12: Name gives 36, and a-sub, five characters, gives 42.
    lv->Column(0)->SetWidth(ColumnHeaderWidth);
    EXPECT_EQ(lv->Column(0)->Width(), 4 * 6 + 12) << "the caption 'Name' is the widest text";
    lv->Column(1)->SetWidth(ColumnTextWidth);
    EXPECT_EQ(lv->Column(1)->Width(), 5 * 6 + 12) << "'a-sub' without the caption";
    lv->Column(1)->SetAutoSize(true);
    // AutoSize takes what column 0 leaves of the 300-pixel view: 300 - 36 = 264.
    EXPECT_EQ(lv->Column(1)->Width(), 300 - 36) << "the rest of the width";

    lv->OnDeletion = {&events, &TEventLog::LvDeletion};
    lv->SetMultiSelect(true);
    I(1)->SetSelected(true);
    I(3)->SetSelected(true);
    // Deletes b and d, each reported through OnDeletion, which leaves a and c.
    lv->DeleteSelected();
    EXPECT_EQ(lv->Items()->Count(), 2);
    // Searching for C finds c, so case is ignored here. From index 1, a is found only when the
    // last argument is true.
    EXPECT_EQ(lv->FindCaption(0, "C", false, true, false), I(1));
    EXPECT_EQ(lv->FindCaption(1, "a", true, false, true), I(0)) << "wraps to the top";
    EXPECT_EQ(lv->FindCaption(1, "a", true, false, false), nullptr);
    lv->Items()->Clear();
    // Clear then reports a and c.
    EXPECT_THAT(events.log, ElementsAre("delete b", "delete d", "delete a", "delete c"));
}

TEST_F(ListViewTest, PaintDrawsHeaderAndCellsOfTheRowsInView) {
    lv->OnCustomDrawItem = {&events, &TEventLog::LvCustomDraw};
    I(2)->SetCaption("skip");
    auto rec = lv->Canvas()->StartRecording();
    lv->Repaint();
    EXPECT_THAT(rec.Recording().Texts(),
                ElementsAre("Name", "Date", "a", "a-sub", "b", "b-sub", "d", "d-sub"));
}

// ==== Tree views ========================================================================

class TreeViewTest : public ComCtrlsTest {
protected:
    void SetUp() override {
        ComCtrlsTest::SetUp();
        tv = Add<TTreeView>(*form, "tv");
        tv->SetBounds(0, 0, 200, 200);
        TTreeNodes* n = tv->Items();
        // Builds root with child1 (which holds grand, with &marker as data) and child2. Add(root,
        // ...) then adds other as a sibling of root at the top level.
        root = n->Add(nullptr, "root");
        child1 = n->AddChild(root, "child1");
        grand = n->AddChildObject(child1, "grand", &marker);
        child2 = n->AddChild(root, "child2");
        other = n->Add(root, "other");
    }
    void Log() {
        tv->OnChanging = {&events, &TEventLog::TvChanging};
        tv->OnChange = {&events, &TEventLog::TvChange};
        tv->OnExpanding = {&events, &TEventLog::TvExpanding};
        tv->OnExpanded = {&events, &TEventLog::TvExpanded};
        tv->OnCollapsing = {&events, &TEventLog::TvCollapsing};
        tv->OnCollapsed = {&events, &TEventLog::TvCollapsed};
        tv->OnDeletion = {&events, &TEventLog::TvDeletion};
    }
    // Items are walked in absolute order, which is depth-first: a node, then its subtree, then its
    // next sibling.
    std::string Walk() const {
        std::string s;
        for (int i = 0; i < tv->Items()->Count(); ++i)
            s += (i ? "," : "") + tv->Items()->Item(i)->Text();
        return s;
    }
    TTreeView* tv = nullptr;
    TTreeNode *root = nullptr, *child1 = nullptr, *grand = nullptr, *child2 = nullptr,
              *other = nullptr;
    int marker = 0;
};

TEST_F(TreeViewTest, NodesFormATreeWalkedInOrder) {
    EXPECT_EQ(Walk(), "root,child1,grand,child2,other");
    EXPECT_EQ(tv->Items()->Count(), 5);
    EXPECT_EQ(tv->Items()->GetFirstNode(), root);
    EXPECT_EQ(root->Count(), 2);
    EXPECT_EQ(root->Item(1), child2);
    EXPECT_EQ(grand->Parent(), child1);
    EXPECT_EQ(grand->Level(), 2);
    EXPECT_EQ(child2->Index(), 1);
    // AbsoluteIndex counts the nodes before it in the walk: root, child1 and grand, so 3.
    EXPECT_EQ(child2->AbsoluteIndex(), 3);
    EXPECT_EQ(grand->GetNext(), child2);
    EXPECT_EQ(child2->GetPrev(), grand);
    EXPECT_EQ(grand->Data(), &marker);
    EXPECT_THROW(tv->Items()->Item(5), EListError);
    EXPECT_THROW(root->Item(2), EListError);

    // AddFirst puts first before root, Insert places a node right before other, and AddChildFirst
    // makes child0 root's first child.
    tv->Items()->AddFirst(root, "first");
    tv->Items()->Insert(other, "before other");
    tv->Items()->AddChildFirst(root, "child0");
    EXPECT_EQ(Walk(), "first,root,child0,child1,grand,child2,before other,other");
    // naAddChildFirst moves other under child1, ahead of grand, and its place in the walk moves
    // with it.
    other->MoveTo(child1, naAddChildFirst);
    EXPECT_EQ(Walk(), "first,root,child0,child1,other,grand,child2,before other");
    // Moving root under its own descendant grand throws.
    EXPECT_THROW(root->MoveTo(grand, naAdd), EInvalidOperation);
}

TEST_F(TreeViewTest, ExpandingAndCollapsingAskFirstAndMoveTheSelection) {
    Log();
    child2->SetExpanded(true); // no children: stays collapsed, nobody asked
    EXPECT_FALSE(child2->Expanded());
    tv->SetSelected(grand); // selecting opens the parents
    EXPECT_TRUE(root->Expanded());
    EXPECT_TRUE(child1->Expanded());
    EXPECT_THAT(events.log, ElementsAre("changing grand", "expanding root", "expanded root",
                                        "expanding child1", "expanded child1", "change grand"))
        << "the parents open from the top";
    events.log.clear();
    // Collapsing root hides grand, so the selection moves to root; the move is told between
    // collapsing and collapsed.
    root->Collapse(false);
    EXPECT_EQ(tv->Selected(), root) << "the selection comes up to the collapsed node";
    EXPECT_THAT(events.log,
                ElementsAre("collapsing root", "changing root", "change root", "collapsed root"));
    events.log.clear();
    // While refusing, both the expansion and the selection change are denied, and each logs only
    // its asking event.
    events.refuse = true;
    root->Expand(false);
    tv->SetSelected(other);
    EXPECT_FALSE(root->Expanded());
    EXPECT_EQ(tv->Selected(), root);
    EXPECT_THAT(events.log, ElementsAre("expanding root", "changing other"));
}

TEST_F(TreeViewTest, DeletingTheSelectedNodeSelectsANeighbour) {
    Log();
    tv->FullExpand();
    tv->SetSelected(child1);
    events.log.clear();
    // Deleting child1 deletes grand first, then child1, and the selection moves on to the next
    // sibling, child2.
    child1->Delete();
    EXPECT_EQ(tv->Selected(), child2);
    EXPECT_THAT(events.log, ElementsAre("delete grand", "delete child1", "change child2"));
    child2->Delete();
    EXPECT_EQ(tv->Selected(), root) << "no sibling left: the parent";
    tv->SetSelected(other);
    other->Delete();
    EXPECT_EQ(tv->Selected(), root) << "the previous sibling";
    events.log.clear();
    // Only root is left, with no children, so Clear logs one deletion and leaves no selection.
    tv->Items()->Clear();
    EXPECT_EQ(tv->Selected(), nullptr);
    EXPECT_EQ(tv->Items()->Count(), 0);
    EXPECT_THAT(events.log, ElementsAre("delete root"));
}

TEST_F(TreeViewTest, KeysWalkTheVisibleNodes) {
    tv->SetFocus();
    // The first Down selects root.
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(tv->Selected(), root);
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(tv->Selected(), other) << "the children of a closed node are passed over";
    Input::PressKey(VK_UP);
    // Right on a collapsed node expands it, and on an expanded node it selects the first child.
    // VK_ADD expands child1, Left on grand goes to the parent, and Left on an expanded node
    // collapses it.
    Input::PressKey(VK_RIGHT);
    EXPECT_TRUE(root->Expanded());
    EXPECT_EQ(tv->Selected(), root);
    Input::PressKey(VK_RIGHT);
    EXPECT_EQ(tv->Selected(), child1);
    Input::PressKey(VK_ADD);
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(tv->Selected(), grand);
    Input::PressKey(VK_LEFT);
    EXPECT_EQ(tv->Selected(), child1);
    Input::PressKey(VK_LEFT);
    EXPECT_FALSE(child1->Expanded());
    Input::PressKey(VK_END);
    EXPECT_EQ(tv->Selected(), other);
}

TEST_F(TreeViewTest, ClicksSelectRowsAndToggleButtons) {
    Input::Click(*tv, 5, 5); // the button of root (left of its text at 19)
    EXPECT_TRUE(root->Expanded());
    EXPECT_EQ(tv->Selected(), nullptr);
    // Rows are 16 high, so y 21 is in child1's row. A double click there expands it, which makes
    // grand the third row, 32 to 48, across the full width.
    Input::Click(*tv, 60, 16 + 5); // the row of child1
    EXPECT_EQ(tv->Selected(), child1);
    tv->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(60, 16 + 5));
    EXPECT_TRUE(child1->Expanded());
    EXPECT_EQ(tv->GetNodeAt(60, 2 * 16 + 5), grand);
    EXPECT_EQ(grand->DisplayRect(false), Rect(0, 32, 200, 48));
}

TEST_F(TreeViewTest, TextSortedTreesKeepSiblingsInOrder) {
    tv->Items()->AddChild(root, "Alpha");
    tv->SetSortType(stText);
    // Siblings sort case-insensitively: other before root at the top level, and Alpha, child1,
    // child2 under root.
    EXPECT_EQ(Walk(), "other,root,Alpha,child1,grand,child2");
    // Renaming child2 to aardvark moves it to the front of root's children.
    child2->SetText("aardvark");
    EXPECT_EQ(Walk(), "other,root,aardvark,Alpha,child1,grand");
}

// ==== Progress bars and up-down buttons =================================================

TEST_F(ComCtrlsTest, ProgressStaysInRangeAndStepsStartOver) {
    auto* bar = Add<TProgressBar>(*form, "progress");
    // Position is kept in range, so 150 becomes 100, the upper end expected here.
    bar->SetPosition(150);
    EXPECT_EQ(bar->Position(), 100);
    bar->SetPosition(95);
    // A step past the top starts over from the bottom; from 95 the test expects 5.
    bar->StepIt();
    EXPECT_EQ(bar->Position(), 5);
    // Lowering Max to 3 pulls Position down to it.
    bar->SetMax(3);
    EXPECT_EQ(bar->Position(), 3);
}

TEST_F(ComCtrlsTest, UpDownStepsItsAssociate) {
    auto* edit = Add<TTestEdit>(*form, "edit");
    auto* ud = Add<TUpDown>(*form, "ud");
    ud->SetMax(2000);
    ud->SetIncrement(500);
    ud->SetPosition(999);
    // Setting the associate writes the current position into the edit.
    ud->SetAssociate(edit);
    EXPECT_EQ(edit->Text(), "999");
    ud->OnClick = {&events, &TEventLog::UdClick};
    ud->OnChanging = {&events, &TEventLog::UdChanging};
    // The upper half steps forward by Increment: 999 + 500 = 1499, shown with a thousands
    // separator.
    Input::Click(*ud, 5, 2); // the upper half
    EXPECT_EQ(edit->Text(), "1,499");
    ud->ClickButton(btNext);
    // 1499 + 500 = 1999, and the next step, 2499, is cut to Max, 2000.
    ud->ClickButton(btNext);
    EXPECT_EQ(ud->Position(), 2000) << "kept at Max";
    ud->SetWrap(true);
    // With Wrap on, a step past Max goes to Min, 0 here.
    ud->ClickButton(btNext);
    EXPECT_EQ(ud->Position(), 0);
    events.refuse = true;
    // The lower half would step back, but OnChanging refuses, so Position stays 0 and no OnClick
    // is logged; the four next entries come from the earlier steps.
    Input::Click(*ud, 5, 20);
    EXPECT_EQ(ud->Position(), 0);
    EXPECT_THAT(events.log, ElementsAre("next", "next", "next", "next"));
    // Freeing the edit clears Associate.
    edit->Free();
    EXPECT_EQ(ud->Associate(), nullptr);
}

} // namespace
} // namespace ctltest
