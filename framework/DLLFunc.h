#pragma once
// The library's one export: the host loads the library, looks GetController up by
// name and receives a new controller, which it owns and frees (Free).
#include "framework/DLLBaseCtrller.h"

// The name the host looks up.
inline constexpr const char* GetControllerName = "GetController";

using TGetControllerProc = vorx::TDLLBaseController*();

// A new instance of DLLControllerClass. Raises when the class is not set.
extern "C" __attribute__((visibility("default"))) vorx::TDLLBaseController* GetController();
