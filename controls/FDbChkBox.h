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
#include "platform/vcl/DBCtrls.h"

namespace vorx {

class TFDbCheckBox : public TBitCheckBox, public kv::TFieldCheckBinding {
    KV_CLASS(TFDbCheckBox, TBitCheckBox)
public:
    explicit TFDbCheckBox(TComponent* AOwner);
    ~TFDbCheckBox() override;

    void SetDataSource(kv::TDataSource* Value);
    void SetDataField(const kv::AnsiString& Value);
    // ValueChecked, ValueUnchecked: default "Y" / "N".
    // The caption follows the field's display label.
    bool AutoCaption() const { return autoCaption_; }
    void SetAutoCaption(bool Value);

    using TFieldCheckBinding::FieldState;
    void Toggle() override;

protected:
    void KeyPress(char& Key) override;
    void DoExit() override;
    void Notification(TComponent* AComponent, kv::TOperation Operation) override;
    void ValuesChanged() override;

private:
    void DataChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void FocusRequest(TObject* Sender, kv::TField* AField, bool& Done);
    void TakeCaption();

    bool autoCaption_ = true;
};

} // namespace vorx
