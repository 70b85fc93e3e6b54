#pragma once
// The picture check box bound to a field: field texts listed in ValueChecked
// (";"-separated, case ignored) show checked, those in ValueUnchecked unchecked,
// a null field or no field unchecked, any other text grayed; a Boolean field
// shows its value. Toggling needs the dataset to go into edit state; the state
// is written into the field when the record is updated (leaving the control,
// posting): grayed clears it, checked or unchecked writes the first value of its
// list (a Boolean field its value).
#include "controls/BtChkBox.h"
#include "platform/data/DB.h"

namespace vorx {

class TFDbCheckBox : public TBitCheckBox {
    KV_CLASS(TFDbCheckBox, TBitCheckBox)
public:
    explicit TFDbCheckBox(TComponent* AOwner);
    ~TFDbCheckBox() override;

    kv::TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(kv::TDataSource* Value);
    const kv::AnsiString& DataField() const { return dataLink_->FieldName(); }
    void SetDataField(const kv::AnsiString& Value);
    kv::TField* Field() const { return dataLink_->Field(); }
    bool ReadOnly() const { return dataLink_->ReadOnly(); }
    void SetReadOnly(bool Value) { dataLink_->SetReadOnly(Value); }
    const kv::AnsiString& ValueChecked() const { return valueChecked_; }
    void SetValueChecked(const kv::AnsiString& Value);
    const kv::AnsiString& ValueUnchecked() const { return valueUnchecked_; }
    void SetValueUnchecked(const kv::AnsiString& Value);
    // The caption follows the field's display label.
    bool AutoCaption() const { return autoCaption_; }
    void SetAutoCaption(bool Value);

    // The state the field gives.
    kv::TCheckBoxState FieldState() const;
    void Toggle() override;

protected:
    void KeyPress(char& Key) override;
    void DoExit() override;
    void Notification(TComponent* AComponent, kv::TOperation Operation) override;

private:
    void DataChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void FocusRequest(TObject* Sender, kv::TField* AField, bool& Done);
    void TakeCaption();

    kv::Owned<kv::TFieldDataLink> dataLink_;
    kv::AnsiString valueChecked_ = "Y";
    kv::AnsiString valueUnchecked_ = "N";
    bool autoCaption_ = true;
};

} // namespace vorx
