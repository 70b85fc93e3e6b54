// The peers of the Qt widgetset, one registration per control class; a class
// without one of its own gets its nearest ancestor's.
#include "platform/qt/QtBridge.h"
#include "platform/qt/QtControlPeers.h"
#include "platform/qt/QtFormPeer.h"
#include "platform/qt/QtStdPeers.h"

namespace kv::qt {

namespace {

// Forms that the modal driver shows in its own way (message dialogs): their
// peer keeps them off the screen.
std::unique_ptr<TControlPeer> OffScreenForm(TControl& Control) {
    return std::make_unique<TCustomFormPeer>(Control);
}

} // namespace

void RegisterQtPeers(TQtWidgetset& ws) {
    ws.RegisterPeer(TControl::StaticClass(), Make<TQtGraphicPeer>(ws));
    ws.RegisterPeer(TWinControl::StaticClass(), Make<TQtWinControlPeer>(ws));
    ws.RegisterPeer(TScrollBox::StaticClass(), Make<TQtScrollBoxPeer>(ws));
    ws.RegisterPeer(TCustomForm::StaticClass(), Make<TQtFormPeer>(ws));
    RegisterStdPeers(ws);
    if (TClass messageForm = GetClass("TMessageForm"))
        ws.RegisterPeer(messageForm, OffScreenForm);
}

} // namespace kv::qt
