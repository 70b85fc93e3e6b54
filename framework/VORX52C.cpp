// The library's entry code: once every unit is initialised, the business form
// class the controller opens. The purchase-return form takes this place when it
// exists; until then the header-and-lines document form opens without a program
// data module, so its pages and grids stay empty and its commands do nothing.
#include "framework/DLLMTCtrller.h"
#include "framework/DoubleCF.h"

namespace vorx {

namespace {

const bool formClassSet = [] {
    frmRadicalClass = TfrmDouble::StaticClass();
    return true;
}();

} // namespace

} // namespace vorx
