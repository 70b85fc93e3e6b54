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
    : TBitCheckBox(AOwner), dataLink_(New<TFieldDataLink>()) {
    AttachLink(*dataLink_, this,
               {.OnDataChange = {this, &TFDbCheckBox::DataChange},
                .OnUpdateData = {this, &TFDbCheckBox::UpdateData},
                .OnFocusControl = {this, &TFDbCheckBox::FocusRequest}});
}

TFDbCheckBox::~TFDbCheckBox() {
    DetachLink(*dataLink_);
}

void TFDbCheckBox::SetDataSource(TDataSource* Value) {
    if (DataSource())
        DataSource()->RemoveFreeNotification(this);
    dataLink_->SetDataSource(Value);
    if (Value)
        Value->FreeNotification(this);
    TakeCaption();
}

void TFDbCheckBox::SetDataField(const AnsiString& Value) {
    dataLink_->SetFieldName(Value);
    TakeCaption();
}

void TFDbCheckBox::Notification(TComponent* AComponent, TOperation Operation) {
    TBitCheckBox::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == DataSource())
        dataLink_->SetDataSource(nullptr);
}

void TFDbCheckBox::SetValueChecked(const AnsiString& Value) {
    valueChecked_ = Value;
    DataChange(nullptr);
}

void TFDbCheckBox::SetValueUnchecked(const AnsiString& Value) {
    valueUnchecked_ = Value;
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

TCheckBoxState TFDbCheckBox::FieldState() const {
    const TField* field = Field();
    if (!field || field->IsNull())
        return cbUnchecked;
    if (field->DataType() == ftBoolean)
        return field->AsBoolean() ? cbChecked : cbUnchecked;
    const AnsiString text = field->Text();
    if (detail::ValueInList(valueChecked_, text))
        return cbChecked;
    if (detail::ValueInList(valueUnchecked_, text))
        return cbUnchecked;
    return cbGrayed;
}

void TFDbCheckBox::DataChange(TObject*) {
    SetState(FieldState());
}

void TFDbCheckBox::UpdateData(TObject*) {
    TField* field = Field();
    if (!field)
        return;
    if (State() == cbGrayed)
        field->Clear();
    else if (field->DataType() == ftBoolean)
        field->SetAsBoolean(Checked());
    else
        field->SetText(detail::FirstValueOf(Checked() ? valueChecked_ : valueUnchecked_));
}

void TFDbCheckBox::FocusRequest(TObject*, TField*, bool& Done) {
    if (CanFocus()) {
        SetFocus();
        Done = true;
    }
}

void TFDbCheckBox::Toggle() {
    if (!dataLink_->Edit() || !dataLink_->CanModify())
        return;
    TBitCheckBox::Toggle();
    dataLink_->Modified();
}

void TFDbCheckBox::KeyPress(char& Key) {
    TBitCheckBox::KeyPress(Key);
    if (Key == 8 || Key == ' ')
        dataLink_->Edit();
    else if (Key == 27)
        dataLink_->Reset();
}

void TFDbCheckBox::DoExit() {
    try {
        dataLink_->UpdateRecord();
    } catch (...) {
        if (CanFocus())
            SetFocus();
        throw;
    }
    TBitCheckBox::DoExit();
}

} // namespace vorx
