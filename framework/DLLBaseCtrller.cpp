/*
 * Maps each form event to one notification code and passes it to the host through Notify, which
 * calls OnNotify.
 */
#include "framework/DLLBaseCtrller.h"

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TDLLBaseController);

// Empty until a unit assigns it; GetController raises while it is empty.
TClassRef<TDLLBaseController> DLLControllerClass;

void TDLLBaseController::DoCreate(TObject*) {
    Notify(ncFormCreated);
}

void TDLLBaseController::DoShow(TObject*) {
    Notify(ncFormShown);
}

void TDLLBaseController::DoHide(TObject*) {
    Notify(ncFormHidden);
}

void TDLLBaseController::DoDestroy(TObject*) {
    Notify(ncFormDestroyed);
}

void TDLLBaseController::DoClose(TObject*, TCloseAction&) {
    Notify(ncFormClosed);
}

void TDLLBaseController::Notify(int Code) {
    CallEvent(OnNotify, Code, this);
}

void TDLLBaseController::Reserved() {}

} // namespace vorx
