/*
 * Tests how form descriptions are read into components and applied onto them. Constructing a
 * fixture root class reads the descriptions registered for it, base first and then derived.
 * Components are created and their properties set, including references resolved by name. Each
 * component's Loaded is called, then the creation event, and all of this is recorded in Journal().
 * Errors raise EReadError with the message "file(line): path: text". References that cannot be
 * resolved stay pending until a root with that name is registered, the reference is rebound or set
 * again, or its owner goes away. ApplyDescription sets properties on components that already
 * exist, and can collect problems instead of throwing.
 */
#include "platform/classes/FormReader.h"

#include "platform/rtl/CodePage.h"
#include "platform/vcl/tests/ReaderFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kv;
using namespace rdtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Copies the list into a vector so that gmock matchers can check it.
std::vector<std::string> LineList(const TStrings* s) {
    std::vector<std::string> out;
    for (int i = 0; i < s->Count(); ++i)
        out.push_back(s->Strings(i));
    return out;
}

// Names of the components the root owns directly, in ownership order.
std::vector<std::string> Names(const TComponent* root) {
    std::vector<std::string> out;
    for (int i = 0; i < root->ComponentCount(); ++i)
        out.push_back(root->Components(i)->Name());
    return out;
}

// Looks at the root and the components it owns directly, but not at components owned by those.
bool AnyLoading(const TComponent* root) {
    const auto loading = [](const TComponent* c) {
        return c->ComponentState().Contains(csLoading) || c->ComponentState().Contains(csReading);
    };
    if (loading(root))
        return true;
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (loading(root->Components(i)))
            return true;
    return false;
}

// Reads one description text into a fresh root; returns the error message or "".
std::string ReadError(const std::string& text, Owned<TRdRoot>* keep = nullptr) {
    auto root = New<TRdRoot>();
    const FormDescription d = ParseFormDescription(text, "Err.kfm");
    const FormDescription* list[] = {&d};
    std::string message;
    try {
        ReadDescriptions(root.get(), list);
    } catch (const EReadError& e) {
        message = e.Message();
    }
    if (keep)
        *keep = std::move(root);
    return message;
}

TRdControl* Control(const TComponent* root, std::string_view name) {
    // Gives nullptr when the name is missing or the component is not a TRdControl.
    return dynamic_cast<TRdControl*>(root->FindComponent(name));
}

class FormReader : public ::testing::Test {
protected:
    // Journal() is shared by all tests, so clearing it here keeps each test's expectations to its
    // own events.
    void SetUp() override { Journal().clear(); }
};

} // namespace

TEST_F(FormReader, BaseFormIsBuiltFromItsDescription) {
    auto form = New<TRdBaseForm>();
    EXPECT_EQ(form->Name(), "frmBase");
    EXPECT_EQ(form->Tag(), 5);
    EXPECT_THAT(Names(form.get()), ElementsAre("pnlMain", "btnOk", "edName"));
    ASSERT_NE(form->btnOk, nullptr) << "published fields follow the components";
    ASSERT_NE(form->edName, nullptr);
    EXPECT_EQ(form->pnlMain->Parent(), form.get());
    EXPECT_EQ(form->btnOk->Parent(), form->pnlMain) << "nesting gives the parent";
    EXPECT_EQ(form->btnOk->Owner(), form.get()) << "the root owns every component";

    const TRdControl& b = *form->btnOk;
    EXPECT_EQ(b.Caption(), Utf8ToAnsi("确定"));
    EXPECT_EQ(b.Left, -8);
    EXPECT_EQ(b.Color, clBtnFace);
    EXPECT_EQ(b.Cursor, crHandPoint);
    EXPECT_EQ(b.Charset, GB2312_CHARSET);
    EXPECT_FALSE(b.Enabled);
    EXPECT_EQ(b.Ratio, 1.5);
    EXPECT_EQ(b.Big, 0x7FFFFFFFFFFF);
    EXPECT_EQ(b.Accel, 'K');
    EXPECT_EQ(b.Anchors, (TRdAnchors{akLeft, akBottom}));
    EXPECT_EQ(b.Hint, u"提示\r!");
    EXPECT_EQ(b.Data, std::string("\x00\xFF\x41", 3));
    EXPECT_EQ(b.Value, Variant(AnsiString("v\xC8")));
    EXPECT_EQ(b.Font()->Name, "Arial");
    EXPECT_EQ(b.Font()->Height, -13);
    EXPECT_THAT(LineList(b.Lines()), ElementsAre(Utf8ToAnsi("第一"), "two parts", "\tthree"));
    ASSERT_EQ(b.Columns()->Count(), 2);
    EXPECT_EQ(b.Columns()->Items(0)->FieldName, "TI001");
    EXPECT_EQ(b.Columns()->Items(0)->Title()->Name, Utf8ToAnsi("单号"));
    EXPECT_EQ(b.Columns()->Items(0)->Width, 80);
    EXPECT_EQ(b.Columns()->Items(0)->Link, form->edName);
    EXPECT_EQ(b.Columns()->Items(1)->Width, 64);
    EXPECT_EQ(b.FocusControl(), form->edName) << "a reference to a component declared later";
    EXPECT_EQ(form->edName->Color, static_cast<std::int32_t>(0x80000005));
    EXPECT_EQ(form->edName->Link, form.get()) << "a reference to the root by its name";

    b.OnClick(form->btnOk);
    int key = 13;
    b.OnKey(form->btnOk, key);
    EXPECT_EQ(key, 0) << "OnKey bound to the root's DoKey";

    // The Caption setter saved the component state it saw, so both loading and reading were set
    // while properties were being assigned.
    EXPECT_EQ(b.captionState, "loading reading");
    EXPECT_THAT(Journal(),
                ElementsAre("Loaded frmBase loading", "Loaded pnlMain loading focus=-",
                            "Loaded btnOk loading focus=edName", "Loaded edName loading focus=-",
                            "created frmBase -", "click btnOk"));
    // No loading or reading flag is left once the constructor returns.
    EXPECT_FALSE(AnyLoading(form.get()));
}

// Loaded runs once per component, btnCancel included, and only after both descriptions are read;
// the creation event follows. btnCancel's FocusControl reaches btnOk, which comes from the base
// description.
TEST_F(FormReader, DerivedFormReadsTheBaseDescriptionFirst) {
    auto form = New<TRdDerivedForm>();
    EXPECT_EQ(form->Name(), "frmDerived");
    EXPECT_EQ(form->Tag(), 6);
    EXPECT_THAT(Names(form.get()), ElementsAre("pnlMain", "btnOk", "edName", "btnCancel"));
    EXPECT_EQ(form->btnOk->Caption(), "OK");
    EXPECT_THAT(LineList(form->btnOk->Lines()), ElementsAre("derived"));
    EXPECT_EQ(form->btnOk->Left, -8) << "what the derived text does not change stays";
    EXPECT_EQ(form->btnOk->Parent(), form->pnlMain);
    ASSERT_NE(form->btnCancel, nullptr);
    EXPECT_EQ(form->btnCancel->FocusControl(), form->btnOk);
    form->btnCancel->OnClick(form->btnCancel);
    form->btnOk->OnClick(form->btnOk);
    EXPECT_THAT(Journal(),
                ElementsAre("Loaded frmDerived loading", "Loaded pnlMain loading focus=-",
                            "Loaded btnOk loading focus=edName", "Loaded edName loading focus=-",
                            "Loaded btnCancel loading focus=btnOk", "created frmDerived -",
                            "cancel", "click btnOk"));
}

// The second form under the same owner gets the "_1" suffix and its own set of components.
TEST_F(FormReader, SecondInstanceUnderTheSameOwnerGetsAFreeName) {
    auto owner = New<TRdRoot>();
    TRdBaseForm* first = NewComponent<TRdBaseForm>(*owner);
    TRdBaseForm* second = NewComponent<TRdBaseForm>(*owner);
    EXPECT_EQ(first->Name(), "frmBase");
    EXPECT_EQ(second->Name(), "frmBase_1");
    EXPECT_NE(second->btnOk, first->btnOk);
}

// ReadFormDescriptions returns false for a class with no registered description and creates
// nothing.
TEST_F(FormReader, ClassesWithoutDescriptionsAreLeftAlone) {
    auto root = New<TRdRoot>();
    EXPECT_FALSE(ReadFormDescriptions(root.get()));
    EXPECT_EQ(root->ComponentCount(), 0);
}

// Each text is read alone into a fresh TRdRoot. The line number is that of the offending property
// or object line. The path is root.component, with the property path for values nested in a font
// or a collection (e.g. Columns[0].Wdth). Errors about the whole root name its class instead. The
// duplicate case shows that "B" clashes with "b".
TEST_F(FormReader, ErrorsNameFileLineComponentAndProperty) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"object frm: TRdRoot\n  object b: TRdControl\n    Captoin = 'x'\n  end\nend\n",
         "Err.kfm(3): frm.b: unknown property 'Captoin'"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Font.Nme = 'x'\n  end\nend\n",
         "Err.kfm(3): frm.b: unknown property 'Font.Nme'"},
        {"object frm: TRdRoot\n  Tagg = 1\nend\n", "Err.kfm(2): frm: unknown property 'Tagg'"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Columns = <\n      item\n"
         "        Wdth = 1\n      end>\n  end\nend\n",
         "Err.kfm(5): frm.b: unknown property 'Columns[0].Wdth'"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    OnClick = NoSuch\n  end\nend\n",
         "Err.kfm(3): frm.b: property 'OnClick': unknown handler 'NoSuch' (no published method "
         "of TRdRoot)"},
        {"object frm: TRdRoot\n  object b: TNoSuch\n  end\nend\n",
         "Err.kfm(2): frm.b: class 'TNoSuch' not found"},
        {"object frm: TRdRoot\n  object b: TRdFont\n  end\nend\n",
         "Err.kfm(2): frm.b: class 'TRdFont' is not a component class"},
        {"object frm: TRdRoot\n  inherited b: TRdControl\n  end\nend\n",
         "Err.kfm(2): frm.b: no component 'b' to change ('inherited')"},
        {"object frm: TRdRoot\n  object b: TRdControl\n  end\n  object B: TRdControl\n  end\nend\n",
         "Err.kfm(4): frm.B: A component named B already exists"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Align = alMiddle\n  end\nend\n",
         "Err.kfm(3): frm.b: property 'Align': 'alMiddle' is not a value of TRdAlign"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Enabled = Yes\n  end\nend\n",
         "Err.kfm(3): frm.b: property 'Enabled': 'Yes' is not a value of Boolean"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Anchors = [akLeft, akNowhere]\n"
         "  end\nend\n",
         "Err.kfm(3): frm.b: property 'Anchors': 'akNowhere' is not an element of TRdAnchors"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Color = clNoColour\n  end\nend\n",
         "Err.kfm(3): frm.b: property 'Color': 'clNoColour' is not a value of TColor"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Charset = 300\n  end\nend\n",
         "Err.kfm(3): frm.b: property 'Charset': 300 is out of the range of TFontCharset (0..255)"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Left = 1.5\n  end\nend\n",
         "Err.kfm(3): frm.b: property 'Left': expected an integer, found the number 1.5"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Caption = abc\n  end\nend\n",
         "Err.kfm(3): frm.b: property 'Caption': expected a string, found 'abc'"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Lines = [a]\n  end\nend\n",
         "Err.kfm(3): frm.b: property 'Lines': expected a string list, found a set"},
        {"object frm: TRdRoot\n  object b: TRdControl\n    Font = f\n  end\nend\n",
         "Err.kfm(3): frm.b: property 'Font': expected a value of TRdFont, found 'f'"},
        {"object frm: TRdRoot\n  object s: TRdSource\n  end\n  object b: TRdControl\n"
         "    FocusControl = s\n  end\nend\n",
         "Err.kfm(5): frm.b: property 'FocusControl': 's' is a TRdSource, not a TRdControl"},
        {"object frm: TRdBaseForm\nend\n",
         "Err.kfm(1): TRdRoot: the description is of class 'TRdBaseForm', the root is a TRdRoot"},
        {"inherited frm: TRdRoot\nend\n",
         "Err.kfm(1): TRdRoot: the description starts with 'inherited' but no ancestor's "
         "description was read"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadError(c.text), c.message) << c.text;

    // DoKey exists but its signature does not fit OnClick; HasSubstr leaves room for further text
    // after the message.
    const std::string signature =
        ReadError("object frm: TRdRoot\n  object b: TRdControl\n    OnClick = DoKey\n  end\nend\n");
    EXPECT_THAT(signature, HasSubstr("Err.kfm(3): frm.b: property 'OnClick': handler 'DoKey' "
                                     "does not fit the event"));
}

// In a chain, every description after the first must start with 'inherited'. Component b from the
// base stays owned by the root, yet no loading flags remain and no Loaded ran.
TEST_F(FormReader, DerivedTextMustStartWithInheritedAndFailuresLeaveNoLoadingState) {
    auto root = New<TRdRoot>();
    const auto base = ParseFormDescription("object frm: TRdRoot\n  object b: TRdControl\n"
                                           "  end\nend\n",
                                           "Base.kfm");
    const auto derived = ParseFormDescription("object frm: TRdRoot\nend\n", "Derived.kfm");
    const FormDescription* chain[] = {&base, &derived};
    try {
        ReadDescriptions(root.get(), chain);
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(),
                  "Derived.kfm(1): frm: a derived description must start with 'inherited'");
    }
    ASSERT_EQ(root->ComponentCount(), 1);
    EXPECT_FALSE(AnyLoading(root.get()));
    EXPECT_THAT(Journal(), ::testing::IsEmpty()) << "no Loaded after a failed read";
}

// Properties such as PixelsPerInch and TextHeight are read without error, at the root and inside
// Font. Each skipped property listed has a reason longer than 10 characters.
TEST_F(FormReader, SkippedPropertiesAreAcceptedWithAReason) {
    EXPECT_EQ(ReadError("object frm: TRdRoot\n  PixelsPerInch = 96\n  TextHeight = 13\n"
                        "  object b: TRdControl\n    Font.PixelsPerInch = 96\n  end\nend\n"),
              "");
    for (const TSkippedProperty& s : SkippedProperties())
        EXPECT_GT(std::string(s.Reason).size(), 10u) << s.Name;
}

// ---- references that cannot be resolved while reading ----

class PendingReferencesTest : public FormReader {
protected:
    // Three references that cannot resolve while reading: one to a component of another root
    // (dmData.srcMain), one to a name that does not exist (edLater), and one inside a collection
    // item.
    static constexpr const char* kUses = "object frmUses: TRdRoot\n"
                                         "  object b: TRdControl\n"
                                         "    Link = dmData.srcMain\n"
                                         "    FocusControl = edLater\n"
                                         "    Columns = <\n"
                                         "      item\n"
                                         "        Link = dmData.srcMain\n"
                                         "      end>\n"
                                         "  end\n"
                                         "end\n";

    void ReadUses(TRdRoot* root) {
        const auto d = ParseFormDescription(kUses, "Uses.kfm");
        const FormDescription* list[] = {&d};
        ReadDescriptions(root, list);
    }
};

// Each pending entry keeps the owning component, the object that holds the property (the column
// item for Columns[0].Link), the property path, the name and its location. Registering a root
// named dmData resolves both dmData.srcMain entries at once and leaves edLater.
TEST_F(PendingReferencesTest, KeepTheirNamesUntilTheRootAppears) {
    auto form = New<TRdRoot>();
    ReadUses(form.get());
    TRdControl* b = Control(form.get(), "b");
    EXPECT_EQ(b->Link, nullptr);
    const auto pending = PendingReferences(form.get());
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].Component, b);
    EXPECT_EQ(pending[0].Instance, b);
    EXPECT_EQ(pending[0].Property, "Link");
    EXPECT_EQ(pending[0].Name, "dmData.srcMain");
    EXPECT_EQ(pending[0].Location, "Uses.kfm(3)");
    EXPECT_EQ(pending[1].Name, "edLater");
    EXPECT_EQ(pending[2].Property, "Columns[0].Link");
    EXPECT_EQ(pending[2].Instance, b->Columns()->Items(0));

    auto dm = New<TRdDataModule>();
    dm->SetName("dmData");
    auto* src = NewComponent<TRdSource>(*dm);
    src->SetName("srcMain");
    RegisterReferenceRoot(dm.get());
    EXPECT_EQ(b->Link, src);
    EXPECT_EQ(b->Columns()->Items(0)->Link, src);
    ASSERT_EQ(PendingReferences(form.get()).size(), 1u);

    // A root known by name resolves the references of descriptions read later at once.
    auto other = New<TRdRoot>();
    ReadUses(other.get());
    EXPECT_EQ(Control(other.get(), "b")->Link, src);
    EXPECT_EQ(PendingReferences(other.get()).size(), 1u);
    // Unregisters before dm is destroyed at the end of the scope.
    UnregisterReferenceRoot(dm.get());
}

TEST_F(PendingReferencesTest, RebindByNameChecksTheClass) {
    auto form = New<TRdRoot>();
    ReadUses(form.get());
    auto* wrong = NewComponent<TRdSource>(*form);
    // A component of the wrong class throws EReadError and leaves all three entries pending.
    EXPECT_THROW(RebindReferences(form.get(), "EDLATER", wrong), EReadError);
    EXPECT_EQ(PendingReferences(form.get()).size(), 3u) << "a reference that does not fit stays";

    auto* ed = NewComponent<TRdControl>(*form);
    ed->SetName("edOther");
    // Returns how many references were rebound: 1 here, and 0 on the second call because the
    // reference is no longer pending.
    EXPECT_EQ(RebindReferences(form.get(), "edLater", ed), 1);
    EXPECT_EQ(Control(form.get(), "b")->FocusControl(), ed);
    EXPECT_EQ(RebindReferences(form.get(), "edLater", ed), 0);
    EXPECT_EQ(PendingReferences(form.get()).size(), 2u);
}

// Applying Link again resolves it to srcLocal and drops its pending entry. The empty collection
// replaces the items, and their entries go with them. Freeing b drops its last entry.
// PendingReferences() with no argument covers every root, so it is empty once the other root is
// destroyed.
TEST_F(PendingReferencesTest, AreDroppedWithTheirComponentOrWhenSetAgain) {
    auto form = New<TRdRoot>();
    ReadUses(form.get());
    ASSERT_EQ(PendingReferences(form.get()).size(), 3u);

    auto* local = NewComponent<TRdSource>(*form);
    local->SetName("srcLocal");
    ApplyDescription(form.get(), ParseFormDescription("object frmUses: TRdRoot\n"
                                                      "  object b: TRdControl\n"
                                                      "    Link = srcLocal\n"
                                                      "    Columns = < >\n"
                                                      "  end\nend\n",
                                                      "Again.kfm"));
    EXPECT_EQ(Control(form.get(), "b")->Link, local);
    const auto left = PendingReferences(form.get());
    ASSERT_EQ(left.size(), 1u) << "Link set again; the collection's items replaced";
    EXPECT_EQ(left[0].Name, "edLater");

    Control(form.get(), "b")->Free();
    EXPECT_TRUE(PendingReferences(form.get()).empty());
    {
        auto other = New<TRdRoot>();
        ReadUses(other.get());
        EXPECT_EQ(PendingReferences(other.get()).size(), 3u);
    }
    EXPECT_TRUE(PendingReferences().empty()) << "a destroyed root takes its references along";
}

// Clearing the collection drops the items' entries even when the new item reuses the old address.
// After dmData is registered only b's own Link resolves, and the new item's Link stays null.
TEST_F(PendingReferencesTest, ItemsDeletedByCodeTakeTheirReferencesAlong) {
    auto form = New<TRdRoot>();
    ReadUses(form.get());
    TRdControl* b = Control(form.get(), "b");
    b->Columns()->Clear();
    b->Columns()->Add(); // may take the old item's place in memory
    EXPECT_EQ(PendingReferences(form.get()).size(), 2u);

    auto dm = New<TRdDataModule>();
    dm->SetName("dmData");
    NewComponent<TRdSource>(*dm)->SetName("srcMain");
    RegisterReferenceRoot(dm.get());
    EXPECT_NE(b->Link, nullptr);
    EXPECT_EQ(b->Columns()->Items(0)->Link, nullptr);
}

// ---- applying a tree onto existing components ----

TEST_F(FormReader, ApplySetsPropertiesByNameWithoutCreatingOrLoading) {
    auto form = New<TRdBaseForm>();
    Journal().clear();
    const auto pkg = ParseFormDescription("object frmBase: TRdBaseForm\n"
                                          "  Tag = 9\n"
                                          "  object btnOk: TRdControl\n"
                                          "    Caption = 'Confirm'\n"
                                          "    Font.Name = 'Tahoma'\n"
                                          "    Lines = ( 'x' )\n"
                                          "    Left = '12'\n"
                                          "    Align = 'alTop'\n"
                                          "    FocusControl = pnlMain\n"
                                          "  end\n"
                                          "  object pnlMain: TRdControl\n"
                                          "    object edName: TRdControl\n"
                                          "      Hint = 'wide 宽'\n"
                                          "    end\n"
                                          "  end\n"
                                          "end\n",
                                          "ENG.lng");
    ApplyDescription(form.get(), pkg);
    EXPECT_EQ(form->Tag(), 9);
    EXPECT_EQ(form->btnOk->Caption(), "Confirm");
    EXPECT_EQ(form->btnOk->captionState, "-");
    EXPECT_EQ(form->btnOk->Font()->Name, "Tahoma");
    EXPECT_THAT(LineList(form->btnOk->Lines()), ElementsAre("x"));
    EXPECT_EQ(form->btnOk->Left, 12) << "a text goes through the property's conversion";
    EXPECT_EQ(form->btnOk->Align, alTop);
    EXPECT_EQ(form->btnOk->FocusControl(), form->pnlMain);
    EXPECT_EQ(form->edName->Hint, u"wide 宽");
    EXPECT_EQ(form->ComponentCount(), 3);
    EXPECT_EQ(form->btnOk->Parent(), form->pnlMain) << "nesting in an applied tree moves nothing";
    EXPECT_TRUE(Journal().empty()) << "no Loaded, no creation event";
}

TEST_F(FormReader, ApplyWithAProblemListGoesOnAfterEachFailure) {
    auto form = New<TRdBaseForm>();
    const auto pkg = ParseFormDescription("object frmBase: TRdBaseForm\n"
                                          "  object btnGone: TRdControl\n"
                                          "    Caption = 'lost'\n"
                                          "  end\n"
                                          "  object btnOk: TRdControl\n"
                                          "    Captoin = 'x'\n"
                                          "    Align = alMiddle\n"
                                          "    OnClick = NoSuch\n"
                                          "    FocusControl = btnOk\n"
                                          "    Link = btnGone\n"
                                          "    Caption = 'still set'\n"
                                          "  end\n"
                                          "end\n",
                                          "CHT.lng");
    // Without a problem list, the first failure throws.
    EXPECT_THROW(ApplyDescription(form.get(), pkg), EReadError);

    std::vector<AnsiString> problems;
    // With a list, each failure is appended as a message and reading goes on. The later Caption is
    // still set and FocusControl still resolves, while Link to the missing btnGone stays pending.
    ApplyDescription(form.get(), pkg, &problems);
    EXPECT_THAT(problems,
                ElementsAre("CHT.lng(2): frmBase: no component named 'btnGone'",
                            "CHT.lng(6): frmBase.btnOk: unknown property 'Captoin'",
                            "CHT.lng(7): frmBase.btnOk: property 'Align': 'alMiddle' is not a "
                            "value of TRdAlign",
                            "CHT.lng(8): frmBase.btnOk: property 'OnClick': unknown handler "
                            "'NoSuch' (no published method of TRdBaseForm)"));
    EXPECT_EQ(form->btnOk->Caption(), "still set");
    EXPECT_EQ(form->btnOk->FocusControl(), form->btnOk);
    ASSERT_EQ(PendingReferences(form.get()).size(), 1u);
    EXPECT_EQ(PendingReferences(form.get())[0].Name, "btnGone");
}
