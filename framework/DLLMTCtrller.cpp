#include "framework/DLLMTCtrller.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/ScopedValue.h"
#include "services/Brokers.h"
#include "services/HostAutomation.h"

#include <array>
#include <utility>

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TDLLMTCtrller);

TClassRef<TfrmRadical> frmRadicalClass;

namespace {

// The unit's initialization: GetController creates this controller.
const bool controllerClassSet = [] {
    DLLControllerClass = TDLLMTCtrller::StaticClass();
    return true;
}();

const char* const NoFormClassText =
    "KRV DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible";
const char* const ProgramTooOldText = "This program's version is too old, please update.";
const char* const HostTooOldText = "NimbarWorkCenter version too old,please update.";
const char* const HostUnreadableText = "NimbarWorkCenter version too old,please update!";

// Any object of this library: its address finds the library's own module file.
const char libraryAnchor = 0;

// HostRights bit i takes away FunctionMask bit HostRightsMask[i] when clear.
constexpr std::array<std::uint16_t, 8> HostRightsMask = {0x01, 0x08, 0x04, 0x02,
                                                         0x10, 0x20, 0x40, 0x80};

std::uint16_t MaskByHostRights(std::uint16_t mask, int hostRights) {
    for (std::size_t bit = 0; bit < HostRightsMask.size(); ++bit)
        if ((hostRights & (1 << bit)) == 0)
            mask = static_cast<std::uint16_t>(mask & ~HostRightsMask[bit]);
    return mask;
}

// The form's OpenMode for a host open mode, and whether Extra becomes OpenParam.
std::pair<std::uint8_t, bool> OpenModeOf(int hostMode) {
    switch (hostMode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return {static_cast<std::uint8_t>(hostMode), false};
    case 7:
        return {7, true};
    case 8:
        return {8, true};
    case 10:
        return {9, true};
    case 12:
        return {10, false};
    case 13:
        return {11, false};
    default:
        return {0, false};
    }
}

// Shows `text` in a plain message box and raises it, followed by `detail`.
[[noreturn]] void FailVersion(const AnsiString& text, const AnsiString& detail = "") {
    Application->MessageBox(text, Application->Title(), MB_OK);
    throw Exception(text + detail);
}

} // namespace

TDLLMTCtrller::~TDLLMTCtrller() {
    // Freed without BeforeDestruction (a plain delete): the form still goes first.
    if (Form)
        CloseForm(0);
}

void TDLLMTCtrller::BeforeDestruction() {
    if (Form)
        CloseForm(0);
    inherited::BeforeDestruction();
}

void TDLLMTCtrller::GetVersion(WideString& Version) {
    if (Form)
        Version = MultiByteToWideChar(0, Form->VersionStamp);
}

bool TDLLMTCtrller::GetVisible() {
    return Form && Form->Visible();
}

void TDLLMTCtrller::SetVisible(bool Value) {
    if (!Form)
        return;
    Form->SetVisible(Value);
    if (!Value)
        return;
    if (Form->WindowState() == wsMinimized)
        Form->SetWindowState(wsNormal);
    Form->Show(); // a visible form comes to the front and is activated
}

HWND TDLLMTCtrller::GetHandle() {
    return Form ? Form->Handle() : 0;
}

int TDLLMTCtrller::Open(const Variant& Params) {
    if (!Form)
        CreateForm();
    if (!hooked_)
        HookFormEvents();
    return Form->Init(Params) ? 0 : -1;
}

void TDLLMTCtrller::CreateForm() {
    if (!frmRadicalClass)
        throw Exception(NoFormClassText);
    Form = frmRadicalClass.Create().release(); // held until CloseForm or the form's own end
    Form->SetModuleFileName(ModulePath(&libraryAnchor));
    CheckHostVersion();
    GiveHostObject(*Form->Brokers);
    DoCreate(this);
}

void TDLLMTCtrller::GiveHostObject(TBrokers& Broker) {
    // Sub-objects bound from another host object (a stand-alone start in a program
    // that is not the workbench) are bound again from this one.
    if (!(Broker.Manager == HostObject)) {
        Broker.Validator = Variant();
        Broker.F2Window = Variant();
        Broker.Counter = Variant();
    }
    Broker.Manager = HostObject;
}

void TDLLMTCtrller::CheckHostVersion() {
    auto version = [this] {
        try {
            return HostDependencyVersion(HostObject);
        } catch (const Exception& e) {
            FailVersion(HostUnreadableText, e.Message());
        }
    };
    if (version() > RequiredHostVersion)
        FailVersion(ProgramTooOldText);
    if (version() < RequiredHostVersion)
        FailVersion(HostTooOldText);
}

void TDLLMTCtrller::HookFormEvents() {
    FOnShow = std::exchange(Form->OnShow, TNotifyEvent(this, &TDLLMTCtrller::DoShow));
    FOnHide = std::exchange(Form->OnHide, TNotifyEvent(this, &TDLLMTCtrller::DoHide));
    FOnDestroy = std::exchange(Form->OnDestroy, TNotifyEvent(this, &TDLLMTCtrller::DoDestroy));
    FOnClose = std::exchange(Form->OnClose, TCloseEvent(this, &TDLLMTCtrller::DoClose));
    hooked_ = true;
}

int TDLLMTCtrller::SetParam(const Variant& Params) {
    if (!Form || !VarIsArray(Params))
        return -1;
    try {
        const Variant& element = Params[1];
        Form->LocateText = VarIsArray(element) ? VarToStr(element[0]) : VarToStr(element);
        return 0;
    } catch (const Exception&) {
        return -1;
    }
}

int TDLLMTCtrller::SetMode(int Mode, int Rights, const Variant& Extra) {
    if (!Form)
        return -1;
    Form->FunctionMask = MaskByHostRights(Form->FunctionMask, Rights);
    Form->UpdateButtons();
    const auto [openMode, takesParam] = OpenModeOf(Mode);
    Form->OpenMode = openMode;
    if (takesParam)
        Form->OpenParam = Extra;
    return 0;
}

void TDLLMTCtrller::ShowModal(Variant& Result) {
    if (!Form)
        return;
    Form->ShowModal();
    // A form that went during its modal loop left its result with the controller.
    Result = Form ? Form->ResultValue : ResultValue;
    CloseForm(0);
}

void TDLLMTCtrller::CloseForm(int NoNotify) {
    if (!Form || closing_ || Form->ComponentState().Contains(csDestroying))
        return;
    const TScopedValue closing(closing_, true);
    if (NoNotify == 0) {
        TCloseAction action = caNone;
        DoClose(Form, action);
    }
    if (Form)
        FreeForm();
}

void TDLLMTCtrller::FreeForm() {
    TfrmRadical* form = Form;
    // Unhooked (the host version was refused), the form's destruction would not
    // reach DoDestroy: report it here, once.
    if (!hooked_)
        DoDestroy(form);
    form->Free();
    Form = nullptr;
    hooked_ = false;
}

int TDLLMTCtrller::GetInfo(Variant& Info) {
    if (!Form)
        return -1;
    const TBrokers& b = *Form->Brokers;
    Info = VarArrayOf({b.UserID, b.CompanyID, b.ProgramID, b.ProgramTitle});
    return 0;
}

bool TDLLMTCtrller::IsEmpty() {
    return Form == nullptr;
}

void TDLLMTCtrller::DoShow(TObject* Sender) {
    CallEvent(FOnShow, Sender);
    inherited::DoShow(Sender);
}

void TDLLMTCtrller::DoHide(TObject* Sender) {
    CallEvent(FOnHide, Sender);
    inherited::DoHide(Sender);
}

void TDLLMTCtrller::DoDestroy(TObject* Sender) {
    // The host may call CloseForm from its notification: the form is going already.
    const TScopedValue closing(closing_, true);
    if (Form) {
        ResultCode = Form->ResultCode;
        ResultValue = Form->ResultValue;
        CallEvent(FOnDestroy, Sender);
        inherited::DoDestroy(Sender);
    }
    Form = nullptr;
    hooked_ = false;
}

void TDLLMTCtrller::DoClose(TObject* Sender, TCloseAction& Action) {
    // Unhooked, the form's own handler is still its OnClose.
    const TCloseEvent& own = hooked_ || !Form ? FOnClose : Form->OnClose;
    CallEvent(own, Sender, Action);
    inherited::DoClose(Sender, Action);
}

} // namespace vorx
