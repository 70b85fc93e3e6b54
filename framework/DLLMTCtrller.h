#pragma once
// The working controller: it holds at most one document form, created from the
// class in frmRadicalClass, and hooks the form's show, hide, destroy and close
// events to report them to the host.
#include "framework/DLLBaseCtrller.h"
#include "framework/RadicalCF.h"

namespace vorx {

class TDLLMTCtrller : public TDLLBaseController {
    KV_CLASS(TDLLMTCtrller, TDLLBaseController)
public:
    TDLLMTCtrller() = default;
    // Closes a form still held (as CloseForm(0)).
    ~TDLLMTCtrller() override;
    void BeforeDestruction() override;

    // The form held, none when empty. The controller frees it in CloseForm; the form
    // may also go by itself, which the destroy hook reports and forgets.
    TfrmRadical* Form = nullptr;
    // The form's own handlers, as they were before the controller hooked the events.
    kv::TNotifyEvent FOnShow;
    kv::TNotifyEvent FOnHide;
    kv::TNotifyEvent FOnDestroy;
    kv::TCloseEvent FOnClose;

    void GetVersion(kv::WideString& Version) override;
    bool GetVisible() override;
    void SetVisible(bool Value) override;
    kv::HWND GetHandle() override;
    int Open(const kv::Variant& Params) override;
    int SetParam(const kv::Variant& Params) override;
    int SetMode(int Mode, int Rights, const kv::Variant& Extra) override;
    void ShowModal(kv::Variant& Result) override;
    void CloseForm(int NoNotify) override;
    int GetInfo(kv::Variant& Info) override;
    bool IsEmpty() override;
    void DoShow(TObject* Sender) override;
    void DoHide(TObject* Sender) override;
    void DoDestroy(TObject* Sender) override;
    void DoClose(TObject* Sender, kv::TCloseAction& Action) override;

private:
    void CreateForm();
    void CheckHostVersion();
    void GiveHostObject(TBrokers& Broker);
    void HookFormEvents();
    void FreeForm();

    // The form's events are bound to this controller.
    bool hooked_ = false;
    // CloseForm is freeing the form.
    bool closing_ = false;
};

// The business form class Open creates; the library's entry code sets it.
extern kv::TClassRef<TfrmRadical> frmRadicalClass;

} // namespace vorx
