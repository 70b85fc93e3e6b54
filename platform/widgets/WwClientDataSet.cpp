/*
 * Reads the control-type list line by line, splitting each line at ';'. From it, it answers which
 * fields show as check boxes and which are edited by a named control. FieldCheckBoxState adds a
 * Boolean field's own value to that for the grid's drawing.
 */
#include "platform/widgets/WwClientDataSet.h"

#include "platform/rtl/SysUtils.h"

namespace kv {

KV_IMPLEMENT_CLASS(TwwClientDataSet, [](auto& c) {
    c.Property("ControlType", &TwwClientDataSet::ControlType, &TwwClientDataSet::SetControlType);
});

namespace {

// The ';'-separated parts of a line.
std::vector<AnsiString> PartsOf(const AnsiString& line) {
    // Every ';' ends a part: "Active;CheckBox;Y;N" gives four parts, "A;;" gives "A", "" and "",
    // and an empty line gives one empty part.
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = line.find(';', start);
        parts.push_back(line.substr(start, at == AnsiString::npos ? AnsiString::npos : at - start));
        if (at == AnsiString::npos)
            return parts;
        start = at + 1;
    }
}

} // namespace

TwwClientDataSet::TwwClientDataSet(TComponent* AOwner)
    : TClientDataSet(AOwner), controlType_(New<TStringList>()) {}

TwwClientDataSet::~TwwClientDataSet() = default;

void TwwClientDataSet::SetControlType(TStrings* Value) {
    controlType_->Assign(Value);
}

bool TwwClientDataSet::CheckBoxValues(std::string_view FieldName, AnsiString& Checked,
                                      AnsiString& Unchecked) const {
    // The first line that names the field as a check box wins. A bare "Active;CheckBox" line
    // yields "True" and "False".
    for (int i = 0; i < controlType_->Count(); ++i) {
        const std::vector<AnsiString> parts = PartsOf(controlType_->Strings(i));
        if (parts.size() < 2 || !SameText(parts[0], FieldName) || !SameText(parts[1], "CheckBox"))
            continue;
        Checked = parts.size() > 2 ? parts[2] : AnsiString("True");
        Unchecked = parts.size() > 3 ? parts[3] : AnsiString("False");
        return true;
    }
    return false;
}

bool TwwClientDataSet::CustomEditName(std::string_view FieldName, AnsiString& Name) const {
    for (int i = 0; i < controlType_->Count(); ++i) {
        const std::vector<AnsiString> parts = PartsOf(controlType_->Strings(i));
        // A CustomEdit line with an empty name is skipped, so a later line for the same field can
        // still supply a name.
        if (parts.size() < 3 || !SameText(parts[0], FieldName) ||
            !SameText(parts[1], "CustomEdit") || parts[2].empty())
            continue;
        Name = parts[2];
        return true;
    }
    return false;
}

bool FieldCheckBoxState(const TField& Field, bool& Checked) {
    if (Field.DataType() == ftBoolean) {
        // A null Boolean field reads as unchecked.
        Checked = !Field.IsNull() && Field.AsBoolean();
        return true;
    }
    const auto* ds = dynamic_cast<const TwwClientDataSet*>(Field.DataSet());
    AnsiString on, off;
    if (!ds || !ds->CheckBoxValues(Field.FieldName(), on, off))
        return false;
    // Any text other than the checked value shows unchecked, the unchecked value included.
    Checked = SameText(Field.AsString(), on);
    return true;
}

} // namespace kv
