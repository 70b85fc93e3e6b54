/*
 * Defines the component classes used by the reader tests. KV_IMPLEMENT_CLASS registers their
 * properties, read-only sub-objects, fields and methods by name, so a reader can set them from
 * form descriptions. The Loaded overrides, SetCaption and the form-creation callback record in a
 * shared Journal the loading and reading state a component was in at the time. TRdControl keeps
 * its FocusControl and Link pointers valid by clearing them when Notification reports the
 * referenced component's removal.
 */
#include "platform/vcl/tests/ReaderFixtures.h"

using namespace kv;

namespace rdtest {

// The one journal shared by every fixture is created on the first call.
std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

namespace {

// Returns "loading", "reading", "loading reading", or "-" when neither flag is set.
std::string StateText(TComponentState state) {
    std::string out;
    if (state.Contains(csLoading))
        out += "loading";
    if (state.Contains(csReading))
        out += out.empty() ? "reading" : " reading";
    return out.empty() ? "-" : out;
}

} // namespace

KV_IMPLEMENT_CLASS(TRdFont, [](auto& c) {
    c.Property("Name", &TRdFont::Name);
    c.Property("Height", &TRdFont::Height);
    c.Property("Charset", &TRdFont::Charset);
});

KV_IMPLEMENT_CLASS(TRdColumn, [](auto& c) {
    // Title has only a getter, so it cannot be assigned. The constructor creates title_, so the
    // font object always exists.
    c.ReadOnly("Title", &TRdColumn::Title);
    c.Property("FieldName", &TRdColumn::FieldName);
    c.Property("Width", &TRdColumn::Width);
    c.Property("Link", &TRdColumn::Link);
});

TRdColumn::TRdColumn(TCollection* Collection)
    : TCollectionItem(Collection), title_(New<TRdFont>()) {}
TRdColumn::~TRdColumn() = default;

KV_IMPLEMENT_CLASS(TRdColumns);

KV_IMPLEMENT_CLASS(TRdControl, [](auto& c) {
    // Caption is set through SetCaption, which also records the component's state at that moment.
    c.Property("Caption", &TRdControl::Caption, &TRdControl::SetCaption);
    c.Property("Left", &TRdControl::Left);
    c.Property("Color", &TRdControl::Color);
    c.Property("Cursor", &TRdControl::Cursor);
    c.Property("Charset", &TRdControl::Charset);
    c.Property("Enabled", &TRdControl::Enabled);
    c.Property("Ratio", &TRdControl::Ratio);
    c.Property("Big", &TRdControl::Big);
    c.Property("Accel", &TRdControl::Accel);
    c.Property("Align", &TRdControl::Align);
    c.Property("Anchors", &TRdControl::Anchors);
    c.Property("Hint", &TRdControl::Hint);
    c.Property("Data", &TRdControl::Data);
    c.Property("Value", &TRdControl::Value);
    c.Property("Link", &TRdControl::Link);
    c.ReadOnly("Font", &TRdControl::Font);
    c.ReadOnly("Lines", &TRdControl::Lines);
    c.ReadOnly("Columns", &TRdControl::Columns);
    // FocusControl goes through SetFocusControl so the target's destruction is reported back.
    c.Property("FocusControl", &TRdControl::FocusControl, &TRdControl::SetFocusControl);
    c.Property("OnClick", &TRdControl::OnClick);
    c.Property("OnKey", &TRdControl::OnKey);
});

TRdControl::TRdControl(TComponent* AOwner)
    : TComponent(AOwner), font_(New<TRdFont>()), lines_(New<TStringList>()),
      columns_(New<TRdColumns>(this)) {}

TRdControl::~TRdControl() = default;

// captionState holds the state text at the time the caption was set, for example "loading reading"
// while the reader sets it.
void TRdControl::SetCaption(const AnsiString& value) {
    caption_ = value;
    captionState = StateText(ComponentState());
}

// Registering a free notification makes value's destruction call Notification here, which clears
// focus_. A null value clears the pointer without registering anything.
void TRdControl::SetFocusControl(TRdControl* value) {
    focus_ = value;
    if (value)
        value->FreeNotification(this);
}

// The base handling runs first. Then either pointer that refers to the removed component is
// cleared, so neither is left pointing at freed memory.
void TRdControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == focus_)
        focus_ = nullptr;
    if (Operation == opRemove && AComponent == Link)
        Link = nullptr;
}

void TRdControl::Loaded() {
    // The entry is written before TComponent::Loaded runs, so it shows the state and focus target
    // as they were on entry.
    Journal().push_back("Loaded " + Name() + " " + StateText(ComponentState()) +
                        " focus=" + (focus_ ? focus_->Name() : std::string("-")));
    TComponent::Loaded();
}

KV_IMPLEMENT_CLASS(TRdSource);

KV_IMPLEMENT_CLASS(TRdRoot, [](auto& c) {
    c.Method("DoClick", &TRdRoot::DoClick);
    c.Method("DoKey", &TRdRoot::DoKey);
});

void TRdRoot::Loaded() {
    Journal().push_back("Loaded " + Name() + " " + StateText(ComponentState()));
    TComponent::Loaded();
}

void TRdRoot::DoClick(TObject*) {
    ++clicks;
}
void TRdRoot::DoKey(TObject*, int& Key) {
    // Setting Key to 0 lets a test see that the handler ran.
    Key = 0;
}

KV_IMPLEMENT_CLASS(TRdBaseForm, [](auto& c) {
    c.Field("btnOk", &TRdBaseForm::btnOk);
    c.Field("edName", &TRdBaseForm::edName);
    c.Field("pnlMain", &TRdBaseForm::pnlMain);
    c.Method("btnOkClick", &TRdBaseForm::btnOkClick);
});

void TRdBaseForm::AfterConstruction() {
    TRdRoot::AfterConstruction();
    // Once the base construction has finished, the form descriptions for this instance are read.
    // The callback journals each created root with its state.
    ReadFormDescriptions(this, [](TComponent* root) {
        Journal().push_back("created " + root->Name() + " " + StateText(root->ComponentState()));
    });
}

void TRdBaseForm::btnOkClick(TObject* Sender) {
    // The cast assumes Sender is a component, such as the button whose click was wired to this
    // method.
    Journal().push_back("click " + static_cast<TComponent*>(Sender)->Name());
}

KV_IMPLEMENT_CLASS(TRdDerivedForm, [](auto& c) {
    c.Field("btnCancel", &TRdDerivedForm::btnCancel);
    c.Method("btnCancelClick", &TRdDerivedForm::btnCancelClick);
});

void TRdDerivedForm::btnCancelClick(TObject*) {
    Journal().push_back("cancel");
}

KV_IMPLEMENT_CLASS(TRdDataModule);

} // namespace rdtest
