#pragma once
// The grid pack's client dataset: a client dataset with a control-type list that
// tells the grid pack's controls how to show some fields. Each line is
//
//     FIELD;CheckBox;CHECKED;UNCHECKED
//     FIELD;CustomEdit;NAME
//
// (a check box that shows checked when the field's text is CHECKED, unchecked
// when it is UNCHECKED, compared without regard to case; the control named NAME
// on the grid's form edits the field in its cell); other kinds are kept and not
// interpreted.
#include "platform/data/DBClient.h"

namespace kv {

class TwwClientDataSet : public TClientDataSet {
    KV_CLASS(TwwClientDataSet, TClientDataSet)
public:
    explicit TwwClientDataSet(TComponent* AOwner);
    ~TwwClientDataSet() override;

    TStrings* ControlType() const { return controlType_.get(); }
    void SetControlType(TStrings* Value);

    // The checked and unchecked texts of a field shown as a check box; false when
    // the list does not show the field so.
    bool CheckBoxValues(std::string_view FieldName, AnsiString& Checked,
                        AnsiString& Unchecked) const;

    // The name of the control that edits a field in a grid; false when the list
    // names none for the field.
    bool CustomEditName(std::string_view FieldName, AnsiString& Name) const;

private:
    Owned<TStringList> controlType_;
};

// Whether Field shows as a check box and, if so, whether it is checked: a Boolean
// field always (checked when true), another field when its dataset's control-type
// list says so (checked when its text is the checked value).
bool FieldCheckBoxState(const TField& Field, bool& Checked);

} // namespace kv
