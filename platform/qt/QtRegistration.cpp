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

// Controls that take typed text without an edit widget of their own (grids
// and their cell editors): the input method serves their widgets too, so
// that what it commits reaches them.
template <class P> TPeerFactory Typed(TQtWidgetset& ws) {
    return [&ws](TControl& c) -> std::unique_ptr<TControlPeer> {
        auto peer = std::make_unique<P>(c, ws);
        peer->Widget()->setAttribute(Qt::WA_InputMethodEnabled);
        return peer;
    };
}

} // namespace

void RegisterQtPeers(TQtWidgetset& ws) {
    // Controls that paint themselves (panels, bevels, shapes, gauges, splitters,
    // grids, tab and page controls, tool and status bars, list and tree views):
    // what they draw on their canvas.
    ws.RegisterPeer(TControl::StaticClass(), Make<TQtGraphicPeer>(ws));
    ws.RegisterPeer(TWinControl::StaticClass(), Make<TQtWinControlPeer>(ws));
    ws.RegisterPeer(TScrollBox::StaticClass(), Make<TQtScrollBoxPeer>(ws));
    ws.RegisterPeer(TCustomGrid::StaticClass(), Typed<TQtGridPeer>(ws));
    ws.RegisterPeer(TInplaceEdit::StaticClass(), Typed<TQtWinControlPeer>(ws));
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
