#pragma once
// Hints as tooltips: when the pointer rests on a control, the short part of its
// hint (before '|') shows beside it, as the application's and the control's
// ShowHint allow. A control without a hint of its own shows its parent's; the
// picture-only buttons a tool bar draws show each their own.
#include "platform/vcl/Controls.h"

class QHelpEvent;
class QWidget;

namespace kv::qt {

class IQtPeer;

// The control whose hint shows at Point (client coordinates of Control): the
// painted child there (a tool button, a speed button without a window) or the
// control itself, then the first of them and their parents that shows hints;
// null when none does.
TControl* HintControlAt(TControl& Control, TPoint Point);
// The hint's text shown for the control: the short part of its hint, else of
// the nearest parent's; empty when the hint is blank.
AnsiString ShownHint(const TControl& Control);

// Shows the hint of the control under the help event's position as a tooltip
// (hides any when there is none). Always takes the event.
bool ShowHintTip(IQtPeer& Peer, QWidget& Receiver, QHelpEvent& Event);

} // namespace kv::qt
