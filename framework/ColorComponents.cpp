/*
 * Registers the two colour classes; their bodies keep the form and section but hold no conditions,
 * so lookups give null, saving and restoring do nothing, and Execute declines.
 */
#include "framework/ColorComponents.h"

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TColorComponents);
KV_IMPLEMENT_CLASS(TColorQBEForm);

TColorComponents::TColorComponents(TComponent* Form, const AnsiString& ASection)
    : Section(ASection), form_(Form) {}

std::vector<TColorCondition>* TColorComponents::ConditionsOf(const AnsiString&) {
    return nullptr;
}

void TColorComponents::SaveColors() {}
void TColorComponents::RestoreColors() {}

TColorQBEForm::TColorQBEForm(TComponent* Form) : form_(Form) {}

bool TColorQBEForm::Execute(bool&, std::vector<TColorCondition>&) {
    return false;
}

} // namespace vorx
