// The document test program: a program library for the host whose controller
// opens the header-and-lines document form on purchase returns.
#include "framework/DLLFunc.h"
#include "framework/DLLMTCtrller.h"
#include "framework/doclib/DocTestCF.h"

extern "C" __attribute__((visibility("default"))) vorx::TDLLBaseController* GetController() {
    vorx::frmRadicalClass = doclib::TfrmDocTest::StaticClass();
    return vorx::DLLControllerClass.Create().release();
}
