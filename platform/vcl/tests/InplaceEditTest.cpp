/*
 * Checks in-place text editing. First TInplaceText is tested alone, then editing runs through a
 * tree view whose OnEditing and OnEdited events are logged by TEditLog. An edit starts with F2 or
 * a node's EditText, and typed keys go into it. Return, starting another node's edit, or a click
 * accepts the edit; Escape cancels it. The log records the order of events, including edits that
 * are refused or cut short.
 */
#include "platform/vcl/InplaceEdit.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/tests/ControlFixtures.h"

#include <string>
#include <vector>

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;

TEST(InplaceTextTest, TheFirstKeyReplacesTheTextAndLaterKeysEditIt) {
    struct Case {
        const char* keys;
        const char* text;
    };
    // Each case starts from "abc". A printable first key replaces the whole text, while a
    // backspace first empties it. Tab and Escape are neither typed nor counted as the first key,
    // so the later 'x' still replaces. A byte above 127 types like any letter.
    const Case cases[] = {
        {"x", "x"},       {"\b", ""},       {"xy\b", "x"},
        {"x\b\b\b", ""},  {"\t\033x", "x"}, // control characters neither type nor end the replacing
        {"\xE9", "\xE9"},
    };
    for (const Case& c : cases) {
        detail::TInplaceText text;
        text.Start("abc");
        for (const char* key = c.keys; *key; ++key)
            text.Type(*key);
        EXPECT_EQ(text.Text(), c.text) << "keys '" << c.keys << "'";
    }
}

// Editing logs the node and allows the edit unless refuse is set. Edited logs the node's current
// text and the proposed one, and turns "bad" back into the node's text so that change is
// discarded.
class TEditLog : public TObject {
    KV_CLASS(TEditLog, TObject)
public:
    std::vector<std::string> log;
    bool refuse = false;
    void Editing(TObject*, TTreeNode* Node, bool& Allow) {
        log.push_back("editing " + Node->Text());
        Allow = !refuse;
    }
    void Edited(TObject*, TTreeNode* Node, AnsiString& S) {
        log.push_back("edited " + Node->Text() + " " + S);
        if (S == "bad")
            S = Node->Text();
    }
};
KV_IMPLEMENT_CLASS(TEditLog);

class TreeViewEditTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = NewForm();
        form->SetBounds(0, 0, 300, 300);
        tv = Add<TTreeView>(*form, "tv");
        tv->SetBounds(0, 0, 200, 200);
        root = tv->Items()->Add(nullptr, "root");
        leaf = tv->Items()->AddChild(root, "leaf");
        tv->OnEditing = {&events, &TEditLog::Editing};
        tv->OnEdited = {&events, &TEditLog::Edited};
        // Focusing the tree and selecting root makes F2 start an edit of root.
        tv->SetFocus();
        tv->SetSelected(root);
    }
    void TearDown() override {
        form.reset();
        ControlsTest::TearDown();
    }
    Owned<TLogForm> form;
    TTreeView* tv = nullptr;
    TTreeNode *root = nullptr, *leaf = nullptr;
    TEditLog events;
};

TEST_F(TreeViewEditTest, NodeTextsAreEditedInPlace) {
    Input::PressKey(VK_F2);
    ASSERT_TRUE(tv->IsEditing());
    EXPECT_EQ(tv->EditingNode(), root);
    Input::TypeText("new");
    Input::PressKey(VK_BACK);
    EXPECT_EQ(tv->EditText(), "ne");
    Input::PressKey(VK_RETURN);
    EXPECT_FALSE(tv->IsEditing());
    EXPECT_EQ(root->Text(), "ne");

    root->EditText();
    // The log shows "edited ne bad" and the text stays "ne". The Escape edit that follows logs
    // only "editing ne", because a cancelled edit raises no OnEdited.
    Input::TypeText("bad"); // the handler keeps the old text
    Input::PressKey(VK_RETURN);
    root->EditText();
    Input::TypeText("gone");
    Input::PressKey(VK_ESCAPE);
    EXPECT_EQ(root->Text(), "ne");

    root->EditText();
    Input::TypeText("two");
    leaf->EditText(); // the running edit ends accepted
    EXPECT_EQ(root->Text(), "two");
    EXPECT_EQ(tv->EditingNode(), leaf);
    Input::TypeText("clicked");
    // The click ends the running edit of leaf and accepts it, raising OnEdited.
    Input::Click(*tv, 150, 190);
    EXPECT_FALSE(tv->IsEditing());
    EXPECT_EQ(leaf->Text(), "clicked");
    EXPECT_THAT(events.log, ElementsAre("editing root", "edited root ne", "editing ne",
                                        "edited ne bad", "editing ne", "editing ne",
                                        "edited ne two", "editing leaf", "edited leaf clicked"));
}

TEST_F(TreeViewEditTest, RefusedReadOnlyOrGoneEditsLeaveTheTextAlone) {
    events.refuse = true;
    // The refusing handler still logs "editing root", but no edit starts.
    Input::PressKey(VK_F2);
    EXPECT_FALSE(tv->IsEditing());
    events.refuse = false;
    tv->SetReadOnly(true);
    // A read-only tree refuses EditText before asking the handler; nothing is logged.
    EXPECT_FALSE(leaf->EditText());
    tv->SetReadOnly(false);

    ASSERT_TRUE(leaf->EditText());
    Input::TypeText("x");
    // Deleting the node being edited ends the edit without OnEdited, so the later Return has
    // nothing to accept.
    tv->Items()->Delete(leaf);
    EXPECT_FALSE(tv->IsEditing()) << "the edit goes with its node";
    Input::PressKey(VK_RETURN);
    EXPECT_THAT(events.log, ElementsAre("editing root", "editing leaf"));
}

} // namespace
} // namespace ctltest
