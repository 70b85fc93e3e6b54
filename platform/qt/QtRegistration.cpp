// The peers of the Qt widgetset, one registration per control class; a class
// without one of its own gets its nearest ancestor's.
#include "platform/qt/QtBridge.h"
#include "platform/qt/QtControlPeers.h"
#include "platform/qt/QtExtPeers.h"
#include "platform/qt/QtFormPeer.h"
#include "platform/qt/QtStdPeers.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

namespace kv::qt {

namespace {

// Forms that the modal driver shows in its own way (message dialogs): their
// peer keeps them off the screen.
std::unique_ptr<TControlPeer> OffScreenForm(TControl& Control) {
    return std::make_unique<TCustomFormPeer>(Control);
}

} // namespace

void RegisterQtPeers(TQtWidgetset& ws) {
    // Controls that paint themselves (panels, bevels, shapes, gauges, splitters,
    // grids, tab and page controls, tool and status bars, list and tree views):
    // what they draw on their canvas.
    ws.RegisterPeer(TControl::StaticClass(), Make<TQtGraphicPeer>(ws));
    ws.RegisterPeer(TWinControl::StaticClass(), Make<TQtWinControlPeer>(ws));
    ws.RegisterPeer(TScrollBox::StaticClass(), Make<TQtScrollBoxPeer>(ws));
    ws.RegisterPeer(TCustomGrid::StaticClass(), Make<TQtGridPeer>(ws));
    ws.RegisterPeer(TCustomForm::StaticClass(), Make<TQtFormPeer>(ws));
    if (TClass messageForm = GetClass("TMessageForm"))
        ws.RegisterPeer(messageForm, OffScreenForm);

    ws.RegisterPeer(TCustomLabel::StaticClass(), Make<TQtLabelPeer>(ws));
    ws.RegisterPeer(TCustomEdit::StaticClass(), Make<TQtEditPeer>(ws));
    ws.RegisterPeer(TCustomMemo::StaticClass(), Make<TQtMemoPeer>(ws));
    ws.RegisterPeer(TButtonControl::StaticClass(), TQtButtonPeer::Factory<QPushButton>(ws));
    ws.RegisterPeer(TCustomCheckBox::StaticClass(), TQtButtonPeer::Factory<QCheckBox>(ws));
    ws.RegisterPeer(TRadioButton::StaticClass(), TQtButtonPeer::Factory<QRadioButton>(ws));
    ws.RegisterPeer(TCustomGroupBox::StaticClass(), Make<TQtGroupBoxPeer>(ws));
    ws.RegisterPeer(TCustomComboBox::StaticClass(), Make<TQtComboBoxPeer>(ws));
    ws.RegisterPeer(TCustomListBox::StaticClass(), Make<TQtListBoxPeer>(ws));
    ws.RegisterPeer(TScrollBar::StaticClass(), Make<TQtScrollBarPeer>(ws));

    ws.RegisterPeer(TImage::StaticClass(), Make<TQtImagePeer>(ws));
    ws.RegisterPeer(TBitBtn::StaticClass(), Make<TQtBitBtnPeer>(ws));
    ws.RegisterPeer(TSpeedButton::StaticClass(), Make<TQtSpeedButtonPeer>(ws));
}

} // namespace kv::qt
