// Data sources and data links: what controls hear, and DisableControls.
#include "platform/data/tests/DataSetFixtures.h"

#include <gmock/gmock.h>

#include <functional>

using namespace kv;
using namespace kvtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A link that notes every notification.
class TRecordingLink : public TDataLink {
public:
    // Each notification appends one entry, in the order it arrives, so tests can compare the whole
    // sequence with ElementsAre.
    std::vector<std::string> log;
    std::string lastRead;

protected:
    // Active() is read when the call comes, so the entry shows the link's state after the change.
    void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { log.push_back("changed"); }
    void DataSetScrolled(int distance) override {
        log.push_back("scrolled " + std::to_string(distance));
    }
    void EditingChanged() override { log.push_back(Editing() ? "editing" : "not editing"); }
    // A null field means the whole record changed and is logged as "*"; otherwise the entry names
    // the single field.
    void RecordChanged(TField* field) override {
        log.push_back("record " + (field ? field->FieldName() : AnsiString("*")));
    }
    void UpdateData() override { log.push_back("update"); }
    void LayoutChanged() override { log.push_back("layout"); }
};

// Its methods are bound to the data source's OnDataChange, OnStateChange and OnUpdateData in
// SetUp, so what the source reports can be set beside what the link hears.
class TSourceEvents : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<std::string> log;
    void DataChange(TObject*, TField* f) {
        log.push_back("data " + (f ? f->FieldName() : AnsiString("*")));
    }
    void StateChange(TObject*) { log.push_back("state"); }
    void UpdateData(TObject*) { log.push_back("update"); }
};

// Each test gets three people rows (Ann 10, Bob 20, Cy 30), a source over them and a recording
// link, with the components created under owner.
class DataLinkTest : public ::testing::Test {
protected:
    Owned<TComponent> owner = New<TComponent>();
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 10}, {2, "Bob", 20}, {3, "Cy", 30}});
    TDataSource* source = NewComponent<TDataSource>(*owner);
    TSourceEvents* events = NewComponent<TSourceEvents>(*owner);
    TRecordingLink link;

    // Attaching the dataset and the link already fires notifications, so both logs are cleared
    // last and each test sees only its own.
    void SetUp() override {
        source->OnDataChange = {events, &TSourceEvents::DataChange};
        source->OnStateChange = {events, &TSourceEvents::StateChange};
        source->OnUpdateData = {events, &TSourceEvents::UpdateData};
        source->SetDataSet(ds);
        link.SetDataSource(source);
        link.log.clear();
        events->log.clear();
    }
};

TEST_F(DataLinkTest, LinksHearScrollsEditsAndState) {
    EXPECT_TRUE(link.Active());
    EXPECT_EQ(source->State(), dsBrowse);
    ds->Next();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("x");
    ds->Post();
    // Trace: Next gives "scrolled 1"; Edit gives "editing" and "record *"; SetAsString gives
    // "record NAME"; Post first asks for "update", then leaves edit state and ends with "changed".
    EXPECT_THAT(link.log, ElementsAre("scrolled 1", "editing", "record *", "record NAME", "update",
                                      "not editing", "changed"));
    // The source reports the same steps: a data change for the scroll, a state change for Edit,
    // two data changes, the update request, the state change back and a final data change.
    EXPECT_THAT(events->log,
                ElementsAre("data *", "state", "data *", "data NAME", "update", "state", "data *"));
    ds->Close();
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(source->State(), dsInactive);
}

TEST_F(DataLinkTest, DisabledControlsAreQuietAndHearOneChangeAtTheEnd) {
    {
        TControlsDisabled off(ds);
        // The guards nest by count: controls stay off until the outer guard is destroyed too, and
        // only then do the links hear one "changed".
        TControlsDisabled nested(ds); // counted
        EXPECT_TRUE(ds->ControlsDisabled());
        ds->Next();
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString("x");
        ds->Post();
    }
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_THAT(link.log, ElementsAre("changed"));
    EXPECT_THAT(events->log, ElementsAre("data *"));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "x");

    // Dataset events still fire while controls are off.
    TEventLog* dsEvents = NewComponent<TEventLog>(*owner);
    dsEvents->Attach(ds);
    link.log.clear();
    // Here the dataset is closed while controls are off, so on EnableControls the link hears
    // "inactive" and no "changed".
    ds->DisableControls();
    ds->First();
    ds->Close();
    ds->EnableControls();
    EXPECT_THAT(dsEvents->Take(),
                ElementsAre("BeforeScroll", "AfterScroll", "BeforeClose", "AfterClose"));
    EXPECT_THAT(link.log, ElementsAre("inactive"));
}

TEST_F(DataLinkTest, ADisabledSourceIsInactiveForItsLinks) {
    // A disabled source makes its links inactive: the link logs "inactive" once and hears nothing
    // of the following Next.
    source->SetEnabled(false);
    EXPECT_FALSE(link.Active());
    ds->Next();
    EXPECT_THAT(link.log, ElementsAre("inactive"));
    source->SetEnabled(true);
    EXPECT_TRUE(link.Active());
}

TEST_F(DataLinkTest, ALinkReadsSeveralRecordsThroughItsWindow) {
    // A buffer count of 2 also widens the dataset's buffers, so the link sees two records at a
    // time.
    link.SetBufferCount(2);
    EXPECT_EQ(ds->BufferCount(), 2);
    EXPECT_EQ(link.RecordCount(), 2);
    ds->Last();
    // After Last, Bob and Cy are buffered and Cy, the current record, sits at window index 1.
    EXPECT_EQ(link.ActiveRecord(), 1);
    // Choosing a window index makes that buffered record the one the fields read: index 0 gives
    // Bob and index 1 gives Cy.
    link.SetActiveRecord(0);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Bob");
    link.SetActiveRecord(1);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Cy");
}

// Stands in for a control: controlText is what it shows. DataChange fills it from the field and
// UpdateData writes it back.
class TFieldEvents : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<std::string> log;
    TFieldDataLink* link = nullptr;
    std::string controlText;
    void DataChange(TObject*) {
        // With no field resolved, for example after an unknown field name, the control shows empty
        // text.
        controlText = link->Field() ? std::string(link->Field()->Text()) : "";
        log.push_back("data " + controlText);
    }
    void UpdateData(TObject*) {
        link->Field()->SetText(controlText);
        log.push_back("write " + controlText);
    }
    // Setting done reports that the focus request was handled; the test checks the last log entry.
    void Focus(TObject*, TField* f, bool& done) {
        log.push_back("focus " + f->FieldName());
        done = true;
    }
};

TEST_F(DataLinkTest, AFieldLinkEditsAndWritesItsField) {
    TFieldDataLink fieldLink;
    auto* fe = NewComponent<TFieldEvents>(*owner);
    fe->link = &fieldLink;
    fieldLink.OnDataChange = {fe, &TFieldEvents::DataChange};
    fieldLink.OnUpdateData = {fe, &TFieldEvents::UpdateData};
    fieldLink.OnFocusControl = {fe, &TFieldEvents::Focus};
    fieldLink.SetDataSource(source);
    fieldLink.SetFieldName("NAME");
    EXPECT_EQ(fieldLink.Field(), ds->FieldByName("NAME"));
    EXPECT_EQ(fe->controlText, "Ann");

    EXPECT_TRUE(fieldLink.Edit()); // AutoEdit puts the dataset into edit state
    EXPECT_EQ(ds->State(), dsEdit);
    fe->controlText = "Typed";
    // Modified marks the control as holding text that is not yet written. Post then raises
    // UpdateData, which stores "Typed" and clears the mark.
    fieldLink.Modified();
    ds->Post(); // the link writes the control's text first
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Typed");
    EXPECT_FALSE(fieldLink.IsModified());

    ds->FieldByName("NAME")->FocusControl();
    EXPECT_EQ(fe->log.back(), "focus NAME");

    source->SetAutoEdit(false);
    // With AutoEdit off, Edit on a browsing dataset returns false instead of starting an edit.
    EXPECT_FALSE(fieldLink.Edit());
    ds->FieldByName("NAME")->SetReadOnly(true);
    EXPECT_FALSE(fieldLink.CanModify());
    // An unknown field name leaves the link with a null field and does not raise.
    fieldLink.SetFieldName("NOPE");
    EXPECT_EQ(fieldLink.Field(), nullptr);
}

// A field link on NAME whose control shows the field's text.
struct TNameLink {
    TFieldDataLink link;
    TFieldEvents* events;
    // Attaching fires DataChange once ("data Ann"), so the log is cleared afterwards.
    TNameLink(TComponent& owner, TDataSource* source) : events(NewComponent<TFieldEvents>(owner)) {
        events->link = &link;
        link.OnDataChange = {events, &TFieldEvents::DataChange};
        link.SetDataSource(source);
        link.SetFieldName("NAME");
        events->log.clear();
    }
};

TEST_F(DataLinkTest, AFieldLinkHearsPropertyChangesOfItsOwnFieldOnly) {
    struct Change {
        const char* what;
        std::function<void(TField*)> apply;
    };
    const std::vector<Change> changes = {
        {"Visible", [](TField* f) { f->SetVisible(false); }},
        {"ReadOnly", [](TField* f) { f->SetReadOnly(true); }},
        {"DisplayLabel", [](TField* f) { f->SetDisplayLabel("x"); }},
        {"EditMask", [](TField* f) { f->SetEditMask("999"); }},
        {"Alignment", [](TField* f) { f->SetAlignment(taCenter); }},
    };
    TNameLink name(*owner, source);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        name.events->log.clear();
        link.log.clear();
        // A change on AMOUNT must not reach a link bound to NAME, while the plain link hears
        // exactly one notification.
        change.apply(ds->FieldByName("AMOUNT"));
        EXPECT_THAT(name.events->log, IsEmpty()) << "another field's property";
        EXPECT_THAT(link.log, testing::SizeIs(1)) << "links of no one field hear every change";
        change.apply(ds->FieldByName("NAME"));
        // The same change on NAME makes its link reload the text, still "Ann".
        EXPECT_THAT(name.events->log, ElementsAre("data Ann"));
    }

    // A control holding a change not written yet gives it up on any field's change, as before.
    name.link.Modified();
    // A property change on ID, another field, still drops the pending edit.
    ds->FieldByName("ID")->SetVisible(false);
    EXPECT_FALSE(name.link.IsModified());
}

TEST_F(DataLinkTest, HeldFieldChangesReachTheLinksOnceWhenTheLastGuardGoes) {
    TNameLink name(*owner, source);
    {
        TFieldChangesHeld held(ds);
        TFieldChangesHeld nested(ds); // counted
        ds->FieldByName("AMOUNT")->SetVisible(false);
        ds->FieldByName("AMOUNT")->SetDisplayLabel("Sum");
        ds->Next(); // other events pass as they happen
        ds->FieldByName("AMOUNT")->SetEditMask("999");
    }
    // The scroll passes at once. The held display changes arrive after the outer guard as one
    // "changed" and one "layout".
    EXPECT_THAT(link.log, ElementsAre("scrolled 1", "changed", "layout"));
    // All the held changes were on AMOUNT, so the NAME link hears only the scroll to Bob.
    EXPECT_THAT(name.events->log, ElementsAre("data Bob")) << "only its scroll: one field changed";
    EXPECT_THAT(events->log, ElementsAre("data *", "data *", "data *"));

    link.log.clear();
    name.events->log.clear();
    {
        TFieldChangesHeld held(ds);
        ds->FieldByName("AMOUNT")->SetReadOnly(true);
        ds->FieldByName("ID")->SetReadOnly(true);
        EXPECT_THAT(link.log, IsEmpty());
    }
    // Only ReadOnly changed, which is not a display change, so the link hears "layout" alone. Two
    // fields changed, so the NAME link hears it as well.
    EXPECT_THAT(link.log, ElementsAre("layout")) << "no display change held";
    EXPECT_THAT(name.events->log, ElementsAre("data Bob")) << "several fields: every link hears";

    link.log.clear();
    {
        TFieldChangesHeld held(ds);
        ds->FieldByName("ID")->SetVisible(true);
        ds->Close();
    }
    // The dataset closed while changes were held, so the link hears only "inactive".
    EXPECT_THAT(link.log, ElementsAre("inactive")) << "nothing reaches a closed dataset's links";
}

} // namespace
