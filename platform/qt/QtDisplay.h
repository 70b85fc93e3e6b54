#pragma once
// Whether the display Qt is about to connect to can be reached. Qt ends the
// process (abort) when its platform plugin cannot connect; the widgetset asks
// first, so a host without a reachable display can say so and end cleanly.
#include "platform/rtl/Types.h"

namespace kv::qt {

// Raises EInvalidOperation "cannot open the display NAME; --headless runs
// without one" when Qt would use the X11 platform (QT_QPA_PLATFORM "xcb", or
// unset with DISPLAY set and no WAYLAND_DISPLAY) and the X server of DISPLAY
// does not accept a connection. Other platforms are left to Qt.
void CheckDisplayReachable();

} // namespace kv::qt
