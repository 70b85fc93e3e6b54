// The library's entry code: once every unit is initialised, the business form
// class the controller opens is the purchase-return form.
#include "framework/DLLMTCtrller.h"
#include "purchase_return/Vorx52CF.h"

namespace vorx {

namespace {

const bool formClassSet = [] {
    frmRadicalClass = TfrmVorx52::StaticClass();
    return true;
}();

} // namespace

} // namespace vorx
