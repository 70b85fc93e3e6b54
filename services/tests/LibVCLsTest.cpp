/*
 * Tests the VCL helper library against real datasets, forms and controls. It covers writing text
 * into fields with double-byte-aware cutting, saving and restoring event handlers, reading and
 * writing properties by name, and finding each data sheet's last tab-order control. It also covers
 * widening grid columns and colouring or disabling controls by their bound field. Each fixture
 * makes an owner component and creates its children through NewComponent, so the owner frees them
 * when the test ends. TCounter's handlers only count calls, so a test can tell whether a handler
 * stayed attached, was detached or was put back.
 */
#include "services/LibVCLs.h"

#include "controls/ChkList.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Metrics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/WwDBComb.h"
#include "services/LibRTTI.h"

#include <gtest/gtest.h>

using namespace kv;

using namespace vorx;

namespace {

// A component whose handlers count their calls.
class TCounter : public TComponent {
    KV_CLASS(TCounter, TComponent)
public:
    using TComponent::TComponent;
    // One counter is shared by all four handlers, so a test sees only the total number of calls,
    // not which handler fired.
    int calls = 0;
    void DataSetEvent(TDataSet*) { ++calls; }
    void Notify(TObject*) { ++calls; }
    void Change(TObject*, TField*) { ++calls; }
    void Validate(TField*) { ++calls; }
};
KV_IMPLEMENT_CLASS(TCounter);

// A data source whose dataset has one string field S of 10 bytes, a memo M, an
// integer I and a float F, with one row being edited.
class FieldWriterTest : public ::testing::Test {
protected:
    // Order matters: the field defs must exist before CreateDataSet builds the fields, and Append
    // leaves one row in insert state for the tests to write into. The size 10 of S is the byte
    // limit the cutting test measures against.
    void SetUp() override {
        ds->FieldDefs()->Add("S", ftString, 10);
        ds->FieldDefs()->Add("M", ftMemo);
        ds->FieldDefs()->Add("I", ftInteger);
        ds->FieldDefs()->Add("F", ftFloat);
        ds->CreateDataSet();
        ds->Append();
    }
    // Declared before ds, so by the language's member order the owner exists when ds is created;
    // ds belongs to the owner and is freed with it.
    Owned<TComponent> owner = New<TComponent>(nullptr);
    TClientDataSet* ds = NewComponent<TClientDataSet>(*owner);
};

// Bytes of GB text: 中 is D6 D0; B5 7C is a character whose trail byte is '|',
// and 81 81 one whose trail byte looks like a lead byte.
TEST_F(FieldWriterTest, StringsAreCutWhereNoDoubleByteCharacterIsSplit) {
    struct Case {
        AnsiString text;
        AnsiString stored;
    };
    // Each case pairs the input text with what the 10-byte field S must hold afterwards. The third
    // case shows the cut is not decided only by whether the 10th byte looks like a lead byte.
    const Case cases[] = {
        // the 10th byte starts a character: 9 bytes
        {"123456789\xD6\xD0", "123456789"},
        // the 10th byte is a single-byte character: 10 bytes
        {"1234567890X", "1234567890"},
        // the 10th byte ends a character whose bytes both look like lead bytes
        {"12345678\x81\x81X", "12345678\x81\x81"},
        // five characters fill the field exactly
        {"\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0",
         "\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0"},
        {"short", "short"},
    };
    for (const Case& c : cases) {
        // Passing false writes the text as given rather than through the field's edit-text
        // parsing; every one of these writes returns true.
        EXPECT_TRUE(SetFieldValue(ds->FieldByName("S"), c.text, false));
        // Streaming c.text names the failing input in the message.
        EXPECT_EQ(ds->FieldByName("S")->AsString(), c.stored) << c.text;
    }
}

// Memo fields have no 10-byte limit: 300 bytes followed by a double-byte character come back
// whole.
TEST_F(FieldWriterTest, MemosAreWrittenUncut) {
    const AnsiString text(300, 'x');
    SetFieldValue(ds->FieldByName("M"), text + "\xD6\xD0", false);
    EXPECT_EQ(ds->FieldByName("M")->AsString(), text + "\xD6\xD0");
}

// SetFieldValue writes a read-only field anyway and leaves ReadOnly set, both after success and
// after a failed conversion throws EConvertError. The failed write keeps the earlier 42.
TEST_F(FieldWriterTest, ReadOnlyFieldsAreWrittenAndStayReadOnlyAlsoAfterARefusal) {
    TField* i = ds->FieldByName("I");
    i->SetReadOnly(true);
    EXPECT_TRUE(SetFieldValue(i, "42", false));
    EXPECT_EQ(i->AsInteger(), 42);
    EXPECT_TRUE(i->ReadOnly());
    EXPECT_THROW(SetFieldValue(i, "forty", false), EConvertError);
    EXPECT_TRUE(i->ReadOnly());
    EXPECT_EQ(i->AsInteger(), 42);
}

// With true the text goes through the field's edit-text parsing, which accepts the comma in
// "1,234.5". With false the same form throws EConvertError and the old value stays. A null field
// gives false rather than an exception.
TEST_F(FieldWriterTest, TypedTextIsReadByTheFieldOnlyWithUseEditText) {
    TField* f = ds->FieldByName("F");
    EXPECT_TRUE(SetFieldValue(f, "1,234.5", true));
    EXPECT_DOUBLE_EQ(f->AsFloat(), 1234.5);
    EXPECT_THROW(SetFieldValue(f, "9,876.5", false), EConvertError);
    EXPECT_DOUBLE_EQ(f->AsFloat(), 1234.5);
    EXPECT_FALSE(SetFieldValue(nullptr, "1", false));
}

// SetFieldValueNoValidate must have put OnValidate back by the time it returns: the later plain
// SetFieldValue fires the handler exactly once.
TEST_F(FieldWriterTest, NoValidateDetachesOnValidateAndPutsItBack) {
    TCounter counter(nullptr);
    TField* s = ds->FieldByName("S");
    s->OnValidate = {&counter, &TCounter::Validate};
    SetFieldValueNoValidate(s, "a", false);
    EXPECT_EQ(counter.calls, 0);
    SetFieldValue(s, "b", false);
    EXPECT_EQ(counter.calls, 1);
}

// SetUp left the dataset inserting, so it is not browsing yet. After Post it browses one row,
// after Delete it has no rows, and once closed or null the answer is false.
TEST_F(FieldWriterTest, BrowseNotEmptyNeedsAnOpenBrowsingDatasetWithRows) {
    EXPECT_FALSE(IsBrowseNotEmpty(ds)); // inserting
    ds->Post();
    EXPECT_TRUE(IsBrowseNotEmpty(ds));
    ds->Delete();
    EXPECT_FALSE(IsBrowseNotEmpty(ds));
    ds->Close();
    EXPECT_FALSE(IsBrowseNotEmpty(ds));
    EXPECT_FALSE(IsBrowseNotEmpty(nullptr));
}

// Covers three ways of detaching handlers: the fixed set of dataset and data-source events, the
// scope guard TDataSetEventsOff, and a list of event names.
TEST(EventSets, DataEventsAreSavedClearedAndRestoredByName) {
    Owned<TComponent> owner = New<TComponent>(nullptr);
    TCounter counter(nullptr);
    auto* ds = NewComponent<TClientDataSet>(*owner);
    auto* src = NewComponent<TDataSource>(*owner);
    ds->AfterPost = {&counter, &TCounter::DataSetEvent};
    ds->AfterScroll = {&counter, &TCounter::DataSetEvent};
    src->OnStateChange = {&counter, &TCounter::Notify};

    // A data source without a dataset keeps and restores its own two events.
    TDataSourceEvents saved;
    // With no dataset attached, only the data source's own events are cleared and restored.
    SaveAndClearDataEvents(src, saved);
    EXPECT_FALSE(Assigned(src->OnStateChange));
    RestoreDataEvents(src, saved);
    EXPECT_TRUE(Assigned(src->OnStateChange));

    src->SetDataSet(ds);
    SaveAndClearDataEvents(src, saved);
    EXPECT_FALSE(Assigned(ds->AfterPost));
    EXPECT_FALSE(Assigned(ds->AfterScroll));
    EXPECT_FALSE(Assigned(src->OnStateChange));
    // Methods holds one fixed slot per event; the trailing comments name the event each checked
    // slot holds.
    EXPECT_TRUE(Assigned(saved.Methods[3]));  // AfterPost
    EXPECT_TRUE(Assigned(saved.Methods[9]));  // AfterScroll
    EXPECT_TRUE(Assigned(saved.Methods[11])); // OnStateChange
    RestoreDataEvents(src, saved);
    // Restoring puts back the same object and method, not just any handler.
    EXPECT_TRUE(ds->AfterPost == TDataSetNotifyEvent(&counter, &TCounter::DataSetEvent));
    EXPECT_TRUE(Assigned(src->OnStateChange));

    {
        // The guard clears the dataset's events for its lifetime and restores them in its
        // destructor at the closing brace.
        const TDataSetEventsOff off(ds);
        EXPECT_FALSE(Assigned(ds->AfterScroll));
    }
    EXPECT_TRUE(Assigned(ds->AfterScroll));

    // Names the component does not publish as events leave their entries empty.
    const AnsiString names[] = {"AfterPost", "", "NoSuchEvent", "Name"};
    TMethodList list;
    // Every name gets an entry in the same order, even when it is empty, unknown, or a property
    // that is not an event, such as Name.
    SaveAndClearEvents(ds, names, list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Name, "AfterPost");
    EXPECT_TRUE(list[1].Name.empty() && list[2].Name.empty() && list[3].Name.empty());
    EXPECT_FALSE(Assigned(ds->AfterPost));
    RestoreEvents(ds, list);
    EXPECT_TRUE(Assigned(ds->AfterPost));
    // Name is a string property, not an event, so restoring leaves it as it was.
    EXPECT_EQ(ds->Name(), "");
}

// Lookups give 0, empty text, false, tkUnknown or an unassigned method when the object is null,
// the name is empty or the property is unknown; SetStrPropByName then does nothing.
TEST(PropertiesByName, MissingPropertiesGiveNeutralResults) {
    Owned<TForm> form = New<TForm>(nullptr);
    auto* edit = NewComponent<TEdit>(*form);
    edit->SetName("edA");
    SetStrPropByName(edit, "Text", "typed");
    EXPECT_EQ(GetStrPropByName(edit, "Text"), "typed");
    SetOrdPropByName(edit, "Left", 37);
    EXPECT_EQ(GetOrdPropByName(edit, "Left"), 37);
    // An object-typed property read as an ordinal gives the object's address.
    EXPECT_EQ(GetOrdPropByName(edit, "Font"), reinterpret_cast<std::intptr_t>(edit->Font()));
    EXPECT_EQ(GetPropKindByName(edit, "Left"), tkInteger);
    // A dotted name steps into a sub-object: Font.Name is the Name property of the edit's Font.
    EXPECT_EQ(GetPropKindByName(edit, "Font.Name"), tkString);

    EXPECT_EQ(GetOrdPropByName(edit, "NoSuchProperty"), 0);
    EXPECT_EQ(GetStrPropByName(nullptr, "Text"), "");
    EXPECT_EQ(GetStrPropByName(edit, ""), "");
    EXPECT_FALSE(HasPropByName(edit, "NoSuchProperty"));
    EXPECT_EQ(GetPropKindByName(edit, "NoSuchProperty"), tkUnknown);
    SetStrPropByName(edit, "NoSuchProperty", "x"); // nothing, no error
    TMethod m;
    GetMethodPropByName(edit, "NoSuchEvent", m);
    EXPECT_FALSE(Assigned(m));
    AnsiString name;
    GetComponentName(edit, name);
    EXPECT_EQ(name, "edA");
}

// A form with a page control of four sheets: two data sheets, "TbsUDF" and
// "TbsBrowse", each holding edits in some tab order.
class PagesTest : public ::testing::Test {
protected:
    // Each edit is owned by the form but parented by the sheet; its tab order decides which
    // control is last on that sheet.
    TEdit* EditOn(TTabSheet* sheet, const char* name, int tabOrder) {
        auto* e = NewComponent<TEdit>(*form);
        e->SetName(name);
        e->SetParent(sheet);
        e->SetTabOrder(tabOrder);
        return e;
    }
    TTabSheet* Sheet(const char* name) {
        auto* s = NewComponent<TTabSheet>(*form);
        s->SetName(name);
        s->SetPageControl(pages);
        return s;
    }
    Owned<TForm> form = New<TForm>(nullptr);
    TPageControl* pages = [this] {
        auto* p = NewComponent<TPageControl>(*form);
        p->SetParent(form.get());
        return p;
    }();
};

TEST_F(PagesTest, EachDataSheetGivesItsLastControlInTabOrder) {
    TTabSheet* one = Sheet("ts1");
    TTabSheet* two = Sheet("ts2");
    TTabSheet* udf = Sheet("TbsUDF");
    // The differing case shows that the browse sheet is found by its name without regard to case.
    TTabSheet* browse = Sheet("tbsBROWSE");
    EditOn(one, "edA", 0);
    EditOn(one, "edB", 2);
    EditOn(one, "edC", 1);
    EditOn(two, "edD", 0);
    // edE is last in tab order on ts2 but disabled, so edD is taken instead.
    EditOn(two, "edE", 1)->SetEnabled(false);
    EditOn(udf, "edUDF", 0);
    EditOn(browse, "gdBrowse", 0);

    TStringList list;
    TComponent* control = nullptr;
    // On ts1, edB has the highest tab order (2) and is listed. The UDF and browse sheets add
    // nothing, and control ends on the last pick, edD.
    GetPagesLastControls(pages, &list, control);
    EXPECT_EQ(list.Text(), "edB\r\nedD\r\n");
    EXPECT_EQ(control, form->FindComponent("edD"));

    // Without a browse sheet the last sheet is the one the user-field test reads.
    browse->SetPageControl(nullptr);
    TStringList again;
    GetPagesLastControls(pages, &again, control);
    // The list is unchanged, so the UDF sheet is still left out once it becomes the last sheet.
    EXPECT_EQ(again.Text(), "edB\r\nedD\r\n");
}

// FitGridColumns shares the grid's spare width equally between the field columns and leaves column
// 0 alone. When the columns already need more than the grid has, the parent panel is widened
// instead.
TEST(FitGrid, FieldColumnsTakeTheRoomLeftOrTheParentWidens) {
    Owned<TForm> form = New<TForm>(nullptr);
    auto* panel = NewComponent<TPanel>(*form);
    panel->SetParent(form.get());
    panel->SetBounds(0, 0, 500, 200);
    auto* ds = NewComponent<TClientDataSet>(*form);
    ds->FieldDefs()->Add("A", ftString, 4);
    ds->FieldDefs()->Add("B", ftString, 4);
    ds->CreateDataSet();
    auto* src = NewComponent<TDataSource>(*form);
    src->SetDataSet(ds);
    auto* grid = NewComponent<TwwDBGrid>(*form);
    grid->SetParent(panel);
    grid->SetBounds(0, 0, 300, 100);
    grid->SetDataSource(src);
    ASSERT_EQ(grid->FieldCount(), 2);
    grid->SetColWidths(0, 11);
    grid->SetColWidths(1, 40);
    grid->SetColWidths(2, 60);

    // Each column counts one pixel more than its width: 11, 40 and 60 count as 12 + 41 + 61 = 114.
    // The SM_CYHSCROLL width and 2 are added, and the extra is half of what the client width
    // leaves over, by integer division.
    const int total = 12 + 41 + 61 + GetSystemMetrics(SM_CYHSCROLL) + 2;
    const int extra = (grid->ClientWidth() - total) / 2;
    FitGridColumns(grid);
    EXPECT_EQ(grid->ColWidths(0), 11);
    EXPECT_EQ(grid->ColWidths(1), 40 + extra);
    EXPECT_EQ(grid->ColWidths(2), 60 + extra);
    EXPECT_TRUE(grid->Enabled());

    // 400 overruns the 300-pixel grid, so this time the panel grows to fit every column, with
    // column 1 keeping the extra from the first fit.
    grid->SetColWidths(2, 400);
    FitGridColumns(grid);
    EXPECT_EQ(panel->ClientWidth(), 12 + 41 + extra + 401 + GetSystemMetrics(SM_CYHSCROLL) + 2);
}

TEST(DataFieldControls, ColourAndEnablingFollowTheBoundField) {
    Owned<TForm> form = New<TForm>(nullptr);
    auto* edit = NewComponent<TDBEdit>(*form);
    edit->SetDataField("TI004");
    auto* combo = NewComponent<TwwDBComboBox>(*form);
    combo->SetDataField("ti005");
    auto* other = NewComponent<TDBEdit>(*form);
    other->SetDataField("TI006");

    // The edit on TI004 turns yellow. The combo's ti005 differs only in case and still matches
    // later, but a combo takes only the highlight colour. The empty entry stops the list before
    // TI006.
    SetColorByDataFields(form.get(), "TI004; TI005;;TI006", ";", clYellow);
    EXPECT_EQ(edit->Color(), clYellow);
    EXPECT_NE(combo->Color(), clYellow); // only the highlight colour
    EXPECT_NE(other->Color(), clYellow); // after the empty name
    SetColorByDataFields(form.get(), "TI005", ";", DataFieldHighlightColor);
    EXPECT_EQ(combo->Color(), DataFieldHighlightColor);

    // Here the empty entry does not stop the list, and the entry "TI004 label" still reaches the
    // TI004 edit.
    SetEnabledByDataFields(form.get(), "TI004 label,,TI006", ",", false);
    EXPECT_FALSE(edit->Enabled());
    EXPECT_TRUE(combo->Enabled());
    EXPECT_FALSE(other->Enabled());
}

TEST(CheckLists, SelectedItemsAreCopiedOnce) {
    Owned<TForm> form = New<TForm>(nullptr);
    auto* from = NewComponent<TFCheckListBox>(*form);
    auto* to = NewComponent<TCheckListBox>(*form);
    from->SetMultiSelect(true);
    for (const char* s : {"a", "B", "c"})
        from->Items()->Add(s);
    to->Items()->Add("b");
    from->SetSelected(1, true);
    from->SetSelected(2, true);
    // Copying twice adds each selected item once. The existing "b" does not block "B", and new
    // items follow the existing ones in source order.
    CopySelectedItems(from, to);
    CopySelectedItems(from, to);
    EXPECT_EQ(to->Items()->Text(), "b\r\nB\r\nc\r\n");
}

} // namespace
