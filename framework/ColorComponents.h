#pragma once
// The colour rules of a document form's controls and browse grid, and the colour
// filter dialog over their conditions. The rules are read from the program's
// colour XML once the colour manager exists; until then a form holds an empty set
// and the dialog offers nothing.
#include "platform/classes/Classes.h"

#include <vector>

namespace vorx {

using namespace kv;

// One condition of a coloured control.
struct TColorCondition {
    AnsiString Value;
    AnsiString ColorX;
    AnsiString BkColor;
    AnsiString Msg;
    bool Checked = false;
};

// The colour rules of one section ("head" or "body") of a form.
class TColorComponents : public TObject {
    KV_CLASS(TColorComponents, TObject)
public:
    TColorComponents(TComponent* Form, const AnsiString& Section);

    AnsiString Section;
    AnsiString KeyFields;
    AnsiString RequiredFields;

    // The conditions of the named control (null when it has none).
    std::vector<TColorCondition>* ConditionsOf(const AnsiString& ComponentName);
    // The controls' colours kept and put back.
    void SaveColors();
    void RestoreColors();

private:
    [[maybe_unused]] TComponent* form_;
};

// The colour filter dialog over the conditions of the browse grid.
class TColorQBEForm : public TObject {
    KV_CLASS(TColorQBEForm, TObject)
public:
    explicit TColorQBEForm(TComponent* Form);
    // False: nothing chosen.
    bool Execute(bool& ColorManageOn, std::vector<TColorCondition>& Conditions);

private:
    [[maybe_unused]] TComponent* form_;
};

} // namespace vorx
