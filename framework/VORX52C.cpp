// The library's entry code: once every unit is initialised, the business form
// class the controller opens. The purchase-return form takes this place when it
// exists; until then the most derived business form is the root one.
#include "framework/DLLMTCtrller.h"
#include "framework/RadicalCF.h"

namespace vorx {

namespace {

const bool formClassSet = [] {
    frmRadicalClass = TfrmRadical::StaticClass();
    return true;
}();

} // namespace

} // namespace vorx
