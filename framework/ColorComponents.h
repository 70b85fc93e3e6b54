#pragma once
// The colour rules of a document form's controls and browse grid, and the colour
// filter dialog over their conditions. The rules are read from the program's
// colour XML once the colour manager exists; until then a form holds an empty set
// and the dialog offers nothing.
#include "platform/classes/Classes.h"

#include <vector>

namespace vorx {

// One condition of a coloured control.
struct TColorCondition {
    kv::AnsiString Value;
    kv::AnsiString ColorX;
    kv::AnsiString BkColor;
    kv::AnsiString Msg;
    bool Checked = false;
};

// The colour rules of one section ("head" or "body") of a form.
class TColorComponents : public kv::TObject {
    KV_CLASS(TColorComponents, TObject)
public:
    TColorComponents(kv::TComponent* Form, const kv::AnsiString& Section);

    kv::AnsiString Section;
    kv::AnsiString KeyFields;
    kv::AnsiString RequiredFields;

    // The conditions of the named control (null when it has none).
    std::vector<TColorCondition>* ConditionsOf(const kv::AnsiString& ComponentName);
    // The controls' colours kept and put back.
    void SaveColors();
    void RestoreColors();

private:
    [[maybe_unused]] kv::TComponent* form_;
};

// The colour filter dialog over the conditions of the browse grid.
class TColorQBEForm : public kv::TObject {
    KV_CLASS(TColorQBEForm, kv::TObject)
public:
    explicit TColorQBEForm(kv::TComponent* Form);
    // False: nothing chosen.
    bool Execute(bool& ColorManageOn, std::vector<TColorCondition>& Conditions);

private:
    [[maybe_unused]] kv::TComponent* form_;
};

} // namespace vorx
