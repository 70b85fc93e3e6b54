/*
 * Checks shortcuts and menus. The tests cover conversion between shortcut values and text, the
 * order in which main and popup menus take shortcut keys before the focused control, click and
 * radio-group checking, item lists and who destroys items, scripted popups, and owner-drawn items.
 * Each test builds its menus on a TLogForm, whose Clicked handler and LogAll record what runs.
 */
#include "platform/vcl/tests/ControlFixtures.h"
#include "testing/DialogScript.h"

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;

TEST(ShortCutText, RoundTripsAndRejectsUnknownNames) {
    struct Case {
        TShortCut shortCut;
        const char* text;
    };
    // Each case is checked both ways. The text names modifiers in the order Shift, Ctrl, Alt and
    // uses the key names Enter, Del, Ins and Esc.
    const Case cases[] = {
        {ShortCut('S', {ssCtrl}), "Ctrl+S"},
        {ShortCut(VK_F2, {}), "F2"},
        {ShortCut(VK_F12, {ssShift}), "Shift+F12"},
        {ShortCut(VK_RETURN, {ssAlt}), "Alt+Enter"},
        {ShortCut(VK_DELETE, {ssShift, ssCtrl}), "Shift+Ctrl+Del"},
        {ShortCut('0', {ssCtrl, ssAlt}), "Ctrl+Alt+0"},
        {ShortCut(VK_INSERT, {}), "Ins"},
        {ShortCut(VK_ESCAPE, {}), "Esc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToText(c.shortCut), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.shortCut) << c.text;
    }
    // Parsing ignores case and spaces around '+'. A missing key, an unknown modifier or an unknown
    // key name all give 0.
    EXPECT_EQ(TextToShortCut("ctrl + s"), ShortCut('S', {ssCtrl}));
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut("Hyper+S"), 0);
    EXPECT_EQ(TextToShortCut("F13"), 0);
    EXPECT_EQ(ShortCutToText(0), "");
    EXPECT_EQ(ShortCut(0x1FF, {}), 0) << "keys above 255 have no shortcut";

    // ShortCutToKey splits a shortcut back into its key code and shift set.
    Word key = 0;
    TShiftState shift;
    ShortCutToKey(TextToShortCut("Shift+Ctrl+Del"), key, shift);
    EXPECT_EQ(key, VK_DELETE);
    EXPECT_EQ(shift, (TShiftState{ssShift, ssCtrl}));
}

class MenusTest : public ControlsTest {
protected:
    // Name and caption are the same. An empty shortcut text parses to 0, which means no shortcut.
    TMenuItem* Item(TComponent& owner, const char* name, const char* shortCut = "") {
        auto* item = NewComponent<TMenuItem>(owner);
        item->SetName(name);
        item->SetCaption(name);
        item->SetShortCut(TextToShortCut(shortCut));
        return item;
    }
};

TEST_F(MenusTest, FormMenuTakesShortcutsBeforeTheFocusedControl) {
    auto form = NewForm(false);
    Add<TTestEdit>(*form, "edit");
    auto* menu = NewComponent<TMainMenu>(*form);
    auto* file = Item(*form, "miFile");
    auto* save = Item(*form, "miSave", "Ctrl+S");
    auto* lookup = Item(*form, "miLookup", "F2");
    menu->Items()->Add(file);
    file->Add(save);
    file->Add(lookup);
    form->SetMenu(menu);
    // KeyPreview lets the form see keys before the edit, as the final log shows.
    form->SetKeyPreview(true);
    form->Show();
    form->LogAll();
    save->OnClick = {form.get(), &TLogForm::Clicked};
    lookup->OnClick = {form.get(), &TLogForm::Clicked};

    // KeyDown returns true when a shortcut took the key; neither the form nor the edit then gets
    // key events.
    EXPECT_TRUE(Input::KeyDown('S', {ssCtrl}));
    EXPECT_THAT(form->log, ElementsAre("miSave.Click")) << "no key events for a shortcut";

    form->log.clear();
    lookup->SetEnabled(false);
    EXPECT_TRUE(Input::KeyDown(VK_F2)) << "a disabled item's shortcut is still taken";
    EXPECT_TRUE(form->log.empty()) << "but runs nothing";

    file->SetEnabled(false);
    Input::KeyDown('S', {ssCtrl});
    EXPECT_TRUE(form->log.empty()) << "nor under a disabled parent";

    // Without Ctrl the key reaches the form and then the edit: 83 is the key code of 'S' and 115
    // the character 's'.
    EXPECT_FALSE(Input::KeyDown('S')) << "no shortcut without Ctrl";
    EXPECT_THAT(form->log, ElementsAre("form.KeyDown 83", "edit.KeyDown 83", "form.KeyPress 115",
                                       "edit.KeyPress 115"));
}

TEST_F(MenusTest, PopupMenusOfTheControlAndItsParentsTakeShortcutsFirst) {
    auto form = NewForm(false);
    auto* panel = Add<TTestPanel>(*form, "panel");
    Add<TTestEdit>(*panel, "edit");
    auto* popup = NewComponent<TPopupMenu>(*form);
    auto* open = Item(*form, "miOpenF2Window", "F2");
    popup->Items()->Add(open);
    panel->SetPopupMenu(popup);
    auto* main = NewComponent<TMainMenu>(*form);
    auto* other = Item(*form, "miOther", "F2");
    main->Items()->Add(other);
    form->SetMenu(main);
    form->Show();
    form->LogAll();
    open->OnClick = {form.get(), &TLogForm::Clicked};
    other->OnClick = {form.get(), &TLogForm::Clicked};
    // The popup of the focused edit's parent panel takes F2 before the main menu's item with the
    // same shortcut. Only the key-down is consumed, so the edit still gets KeyUp 113.
    Input::PressKey(VK_F2);
    EXPECT_THAT(form->log, ElementsAre("miOpenF2Window.Click", "edit.KeyUp 113"));
}

TEST_F(MenusTest, ClickRunsOnlyEnabledItemsAndChecksRadioGroups) {
    auto form = NewForm(false);
    auto* root = NewComponent<TMenuItem>(*form);
    auto* a = Item(*form, "a");
    auto* b = Item(*form, "b");
    auto* c = Item(*form, "c");
    auto* other = Item(*form, "other");
    for (TMenuItem* i : {a, b, c, other}) {
        root->Add(i);
        i->SetRadioItem(true);
        i->SetAutoCheck(true);
        i->OnClick = {form.get(), &TLogForm::Clicked};
    }
    // Only other is in group 1; a, b and c share group 0.
    other->SetGroupIndex(1);
    other->SetChecked(true);
    a->Click();
    // Clicking b unchecks a in the same group but leaves other checked.
    b->Click();
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(other->Checked()) << "another group";
    c->SetEnabled(false);
    // A disabled item's Click runs nothing and does not check it.
    c->Click();
    EXPECT_FALSE(c->Checked());
    EXPECT_THAT(form->log, ElementsAre("a.Click", "b.Click"));
}

TEST_F(MenusTest, ItemListsAndTheirLifetimes) {
    auto form = NewForm(false);
    auto* root = Item(*form, "root");
    auto* a = Item(*form, "a");
    auto* c = Item(*form, "c");
    root->Add(a);
    root->Add(c);
    auto* b = Item(*form, "b");
    root->Insert(1, b);
    EXPECT_EQ(root->Count(), 3);
    EXPECT_EQ((*root)[1], b);
    EXPECT_EQ(b->MenuIndex(), 1);
    // Find matches "B" against the item named and captioned "b".
    EXPECT_EQ(root->Find("B"), b);
    // Adding an item that already has this parent throws, and Items(3) on three items is out of
    // range.
    EXPECT_THROW(root->Add(a), EInvalidOperation);
    EXPECT_THROW(root->Items(3), EListError);

    auto runtime = New<TMenuItem>(); // added at run time without owner
    // release() hands the ownerless item to root, which from then on destroys it.
    root->Add(runtime.release());
    EXPECT_EQ(root->Count(), 4);

    c->Free(); // leaves its parent
    EXPECT_EQ(root->Count(), 3);
    // Delete destroys the item as well as removing it, so the form no longer finds it.
    root->Delete(0); // destroys a, which leaves the form
    EXPECT_EQ(form->FindComponent("a"), nullptr);
    root->Free(); // destroys what it still holds
    EXPECT_EQ(form->FindComponent("b"), nullptr);
    EXPECT_EQ(form->ComponentCount(), 0);
}

TEST_F(MenusTest, PopupAsksTheDriverAndRunsTheChosenEnabledItem) {
    auto form = NewForm(false);
    auto* popup = NewComponent<TPopupMenu>(*form);
    popup->SetName("pm");
    auto* go = Item(*form, "miGo");
    auto* off = Item(*form, "miOff");
    off->SetEnabled(false);
    popup->Items()->Add(go);
    popup->Items()->Add(off);
    form->LogAll();
    popup->OnPopup = {form.get(), &TLogForm::Clicked};
    go->OnClick = {form.get(), &TLogForm::Clicked};
    off->OnClick = {form.get(), &TLogForm::Clicked};

    {
        kvtest::DialogScript script;
        // The three popups choose miGo, then the disabled miOff, which runs nothing, then nothing
        // at all. OnPopup, logged as "pm.Click", fires on every popup.
        script.ChooseMenuItem("miGo").ChooseMenuItem("miOff").ChooseMenuItem("");
        popup->Popup(10, 20);
        popup->Popup(10, 20);
        popup->Popup(10, 20);
    }
    EXPECT_THAT(form->log, ElementsAre("pm.Click", "miGo.Click", "pm.Click", "pm.Click"));
    EXPECT_EQ(popup->PopupPoint(), Point(10, 20));

    auto* edit = Add<TTestEdit>(*form, "edit");
    popup->SetPopupComponent(edit);
    // The popup is told when its popup component is destroyed and clears the reference.
    edit->Free();
    EXPECT_EQ(popup->PopupComponent(), nullptr);
    popup->Popup(0, 0); // headless: nothing chosen
}

TEST_F(MenusTest, OwnerDrawnItemsDrawAndMeasureThroughTheirEvents) {
    struct Painter : TObject {
        std::vector<std::string> calls;
        void Draw(TObject* Sender, TCanvas*, TRect R, bool Selected) {
            calls.push_back(static_cast<TMenuItem*>(Sender)->Name() + " draw " +
                            std::to_string(R.Width()) + (Selected ? " selected" : ""));
        }
        void Measure(TObject*, TCanvas*, int& Width, int& Height) {
            Width = 120;
            Height += 4;
        }
    } painter;
    auto form = NewForm(false);
    auto* menu = NewComponent<TPopupMenu>(*form);
    menu->SetOwnerDraw(true);
    auto* item = Item(*form, "miDraw");
    menu->Items()->Add(item);
    item->OnDrawItem = {&painter, &Painter::Draw};
    item->OnMeasureItem = {&painter, &Painter::Measure};
    int w = 0, h = 18;
    // The measure handler sets the width to 120 and adds 4 to the height of 18, giving 22.
    // DrawItem then receives that width and the selected flag.
    item->MeasureItem(nullptr, w, h);
    item->DrawItem(nullptr, Bounds(0, 0, w, h), true);
    EXPECT_EQ(h, 22);
    EXPECT_THAT(painter.calls, ElementsAre("miDraw draw 120 selected"));
    // A single '&' is removed, and "&&" becomes one literal '&'.
    EXPECT_EQ(StripHotkey("&Save && Exit"), "Save & Exit");
}

} // namespace
} // namespace ctltest
