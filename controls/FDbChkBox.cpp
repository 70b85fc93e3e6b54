/*
 * Binds the bitmap check box to a dataset field through the data link wired up in the constructor.
 * The link's data-change event reads the field state into the box, its update event writes the box
 * state back, and its focus event goes to the shared focus helper. Toggling first puts the dataset
 * into edit state and marks the link modified, so the later update writes the new state. Setting
 * the source, the field or the auto-caption flag each refreshes the caption from the field's
 * display label.
 */
#include "controls/FDbChkBox.h"

#include "platform/vcl/DBCtrls.h"

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TFDbCheckBox, [](auto& c) {
    using B = TFDbCheckBox;
    c.Property("DataField", &B::DataField, &B::SetDataField);
    c.Property("DataSource", &B::DataSource, &B::SetDataSource);
    c.Property("ReadOnly", &B::ReadOnly, &B::SetReadOnly);
    c.Property("ValueChecked", &B::ValueChecked, &B::SetValueChecked);
    c.Property("ValueUnchecked", &B::ValueUnchecked, &B::SetValueUnchecked);
    c.Property("AutoCaption", &B::AutoCaption, &B::SetAutoCaption);
});

TFDbCheckBox::TFDbCheckBox(TComponent* AOwner)
    : TBitCheckBox(AOwner), TFieldCheckBinding("Y", "N", cbUnchecked) {
    AttachLink(*DataLink(), this,
               {.OnDataChange = {this, &TFDbCheckBox::DataChange},
                .OnUpdateData = {this, &TFDbCheckBox::UpdateData},
                .OnFocusControl = {this, &TFDbCheckBox::FocusRequest}});
}

TFDbCheckBox::~TFDbCheckBox() {
    // Detaching here stops the link from raising further events into a control that is being
    // destroyed.
    DetachLink(*DataLink());
}

void TFDbCheckBox::SetDataSource(TDataSource* Value) {
    // Free notification moves from the old source to the new one, so Notification can clear the
    // link if the source is freed first.
    if (DataSource())
        DataSource()->RemoveFreeNotification(this);
    DataLink()->SetDataSource(Value);
    if (Value)
        Value->FreeNotification(this);
    TakeCaption();
}

void TFDbCheckBox::SetDataField(const AnsiString& Value) {
    DataLink()->SetFieldName(Value);
    TakeCaption();
}

void TFDbCheckBox::Notification(TComponent* AComponent, TOperation Operation) {
    TBitCheckBox::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == DataSource())
        DataLink()->SetDataSource(nullptr);
}

void TFDbCheckBox::ValuesChanged() {
    // Re-reads the field, so a changed ValueChecked or ValueUnchecked list shows at once.
    DataChange(nullptr);
}

void TFDbCheckBox::SetAutoCaption(bool Value) {
    autoCaption_ = Value;
    TakeCaption();
}

void TFDbCheckBox::TakeCaption() {
    if (autoCaption_ && Field())
        SetCaption(Field()->DisplayLabel());
}

void TFDbCheckBox::DataChange(TObject*) {
    SetState(FieldState());
}

void TFDbCheckBox::UpdateData(TObject*) {
    WriteState(State());
}

void TFDbCheckBox::FocusRequest(TObject*, TField*, bool& Done) {
    detail::FocusOnRequest(*this, Done);
}

void TFDbCheckBox::Toggle() {
    // If the dataset cannot enter edit state or the field cannot be modified, the click is refused
    // and the box keeps its state.
    if (!DataLink()->Edit() || !DataLink()->CanModify())
        return;
    TBitCheckBox::Toggle();
    // Marking the record modified makes the link later fire UpdateData, which writes the new state
    // into the field.
    DataLink()->Modified();
}

void TFDbCheckBox::KeyPress(char& Key) {
    TBitCheckBox::KeyPress(Key);
    FieldKeyPress(Key);
}

void TFDbCheckBox::DoExit() {
    detail::UpdateOrKeepFocus(*DataLink(), *this);
    TBitCheckBox::DoExit();
}

} // namespace vorx
