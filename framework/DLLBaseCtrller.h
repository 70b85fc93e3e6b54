#pragma once
// The controller through which the host workbench drives the program's document
// form: it opens the form, passes the login and the open mode, shows, queries and
// closes it, and reports the form's life through one callback.
//
// The host reaches the four fields directly and calls the virtual operations in
// the order they are declared here; both orders are part of the contract.
#include "platform/classes/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Forms.h"

namespace vorx {

// Codes of the form's notifications to the host (OnNotify's Code).
inline constexpr int ncFormCreated = 0x100;
inline constexpr int ncFormShown = 0x110;
inline constexpr int ncFormHidden = 0x120;
inline constexpr int ncFormDestroyed = 0x130;
inline constexpr int ncFormClosed = 0x140;

// The host's callback: a notification code and the controller as Sender.
KV_EVENT(TNotifyCodeEvent, void(int Code, kv::TObject* Sender));

class TDLLBaseController : public kv::TObject {
    KV_CLASS(TDLLBaseController, TObject)
public:
    TDLLBaseController() = default;

    // The host's automation object, written by the host before Open.
    kv::Variant HostObject;
    // Copied from the form when it is destroyed; read by the host.
    int ResultCode = 0;
    kv::Variant ResultValue;
    // Written by the host; called with a notification code and this controller.
    TNotifyCodeEvent OnNotify;

    virtual void GetVersion(kv::WideString& Version) = 0;
    virtual bool GetVisible() = 0;
    virtual void SetVisible(bool Value) = 0;
    virtual kv::HWND GetHandle() = 0;
    // 0 when the form was created and initialised, -1 when its initialisation failed.
    virtual int Open(const kv::Variant& Params) = 0;
    virtual int SetParam(const kv::Variant& Params) = 0;
    virtual int SetMode(int Mode, int Rights, const kv::Variant& Extra) = 0;
    virtual void ShowModal(kv::Variant& Result) = 0;
    virtual void CloseForm(int NoNotify) = 0;
    virtual int GetInfo(kv::Variant& Info) = 0;
    virtual bool IsEmpty() = 0;
    // The form's events, reported as ncFormCreated ... ncFormClosed.
    virtual void DoCreate(TObject* Sender);
    virtual void DoShow(TObject* Sender);
    virtual void DoHide(TObject* Sender);
    virtual void DoDestroy(TObject* Sender);
    virtual void DoClose(TObject* Sender, kv::TCloseAction& Action);
    // Calls OnNotify with Code and this controller when it is assigned.
    virtual void Notify(int Code);
    // Kept for the host's slot order; nothing calls it.
    virtual void Reserved();
};

// The controller class GetController creates; the working controller's unit sets it.
extern kv::TClassRef<TDLLBaseController> DLLControllerClass;

} // namespace vorx
