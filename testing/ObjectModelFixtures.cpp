/*
 * Registers the test classes' published properties, fields and methods under the names tests look
 * up, and gives the classes the behaviour those tests need. Fonts and columns copy their values in
 * Assign; the control's Font and Items setters copy into the objects it owns. A control tracks its
 * buddy through free notifications. Forms record construction, destruction, handler calls and
 * removals in their log, and a watcher writes the notifications it sees into a journal the test
 * supplies.
 */
#include "testing/ObjectModelFixtures.h"

using namespace kv;

namespace vcltest {

KV_IMPLEMENT_CLASS(TTestFont, [](auto& c) {
    c.Property("Name", &TTestFont::Name);
    c.Property("Charset", &TTestFont::Charset);
    c.Property("Size", &TTestFont::Size);
});

// dynamic_cast also accepts classes derived from TTestFont; any other source, null included, goes
// to TPersistent::Assign.
void TTestFont::Assign(TPersistent* Source) {
    if (auto* font = dynamic_cast<TTestFont*>(Source)) {
        Name = font->Name;
        Charset = font->Charset;
        Size = font->Size;
        return;
    }
    TPersistent::Assign(Source);
}

KV_IMPLEMENT_CLASS(TTestColumn, [](auto& c) {
    c.Property("Title", &TTestColumn::Title);
    c.Property("Width", &TTestColumn::Width);
});

// Copies Title and Width only; any other source, null included, goes to TCollectionItem::Assign.
void TTestColumn::Assign(TPersistent* Source) {
    if (auto* column = dynamic_cast<TTestColumn*>(Source)) {
        Title = column->Title;
        Width = column->Width;
        return;
    }
    TCollectionItem::Assign(Source);
}

KV_IMPLEMENT_CLASS(TTestColumns);

KV_IMPLEMENT_CLASS(TTestControl, [](auto& c) {
    // Left is registered with SetLeft as its writer, so writes made through it are counted in
    // leftWrites.
    c.Property("Left", &TTestControl::Left, &TTestControl::SetLeft);
    c.Property("Color", &TTestControl::Color);
    c.Property("Visible", &TTestControl::Visible);
    c.Property("Ratio", &TTestControl::Ratio);
    c.Property("Amount", &TTestControl::Amount);
    c.Property("Accel", &TTestControl::Accel);
    c.Property("Big", &TTestControl::Big);
    c.Property("Cursor", &TTestControl::Cursor);
    c.Property("Style", &TTestControl::Style);
    c.Property("Options", &TTestControl::Options);
    c.Property("Caption", &TTestControl::Caption);
    c.Property("WideCaption", &TTestControl::WideCaption);
    c.Property("Value", &TTestControl::Value);
    // The Font and Items setters Assign into the control's own objects rather than storing the
    // pointer, so the control keeps owning its font and list.
    c.Property("Font", &TTestControl::Font, &TTestControl::SetFont);
    c.Property("Items", &TTestControl::Items, &TTestControl::SetItems);
    // Columns has no writer: the collection is built in the constructor and never replaced.
    c.ReadOnly("Columns", &TTestControl::Columns);
    c.Property("Buddy", &TTestControl::Buddy, &TTestControl::SetBuddy);
    // Width has no field behind it: it is worked out on each read, e.g. Left 30 reads as Width 60.
    c.ReadOnly("Width", [](TTestControl& o) { return o.Left() * 2; });
    c.Property("OnClick", &TTestControl::OnClick);
    c.Property("OnKey", &TTestControl::OnKey);
});

// The control owns its font, string list and columns, and the collection gets the control as its
// owner.
TTestControl::TTestControl(TComponent* AOwner)
    : TComponent(AOwner), font_(New<TTestFont>()), items_(New<TStringList>()),
      columns_(New<TTestColumns>(this)) {}

TTestControl::~TTestControl() = default;

// Unregisters from the old buddy before registering with the new one, so at most one buddy can
// notify this control; passing null only unregisters.
void TTestControl::SetBuddy(TTestControl* value) {
    if (buddy_)
        buddy_->RemoveFreeNotification(this);
    buddy_ = value;
    if (buddy_)
        buddy_->FreeNotification(this);
}

// Clears buddy_ when the buddy is removed, so Buddy() never returns a freed control.
void TTestControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == buddy_)
        buddy_ = nullptr;
}

KV_IMPLEMENT_CLASS(TTestForm, [](auto& c) {
    c.Field("btnOk", &TTestForm::btnOk);
    c.Field("edName", &TTestForm::edName);
    c.Field("fntTitle", &TTestForm::fntTitle);
    c.Method("btnOkClick", &TTestForm::btnOkClick);
    c.Method("edNameKey", &TTestForm::edNameKey);
});

void TTestForm::btnOkClick(TObject* Sender) {
    log.push_back("click " + static_cast<TComponent*>(Sender)->Name());
}

// Setting Key to 0 through the reference lets a test check that the handler's change reaches the
// caller.
void TTestForm::edNameKey(TObject*, int& Key) {
    log.push_back("key " + std::to_string(Key));
    Key = 0;
}

void TTestForm::AfterConstruction() {
    TComponent::AfterConstruction();
    log.push_back("created " + ClassName());
}

// The entry is logged before the base class runs, so it comes ahead of anything the base does
// during destruction.
void TTestForm::BeforeDestruction() {
    log.push_back("destroying");
    TComponent::BeforeDestruction();
}

// Logs the removal of any component this form is notified about.
void TTestForm::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove)
        log.push_back("removed " + AComponent->Name());
}

KV_IMPLEMENT_CLASS(TTestDerivedForm, [](auto& c) {
    c.ReadOnly("Tag", &TComponent::Tag); // declared again: read-only here
    c.Field("btnCancel", &TTestDerivedForm::btnCancel);
    c.Method("btnCancelClick", &TTestDerivedForm::btnCancelClick);
});

void TTestDerivedForm::btnCancelClick(TObject*) {
    log.push_back("cancel");
}

KV_IMPLEMENT_CLASS(TTestWatcher);

// Without a journal only the base handling runs. A watcher named "w" told that "btnOk" of class
// TTestControl is removed writes "w -btnOk TTestControl"; an insertion gives "w +btnOk
// TTestControl".
void TTestWatcher::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (journal)
        journal->push_back(Name() + (Operation == opRemove ? " -" : " +") + AComponent->Name() +
                           " " + AComponent->ClassName());
}

// Only Handle is published; AbortingHandle is not registered here.
KV_IMPLEMENT_CLASS(TTestListener, [](auto& c) { c.Method("Handle", &TTestListener::Handle); });

} // namespace vcltest
