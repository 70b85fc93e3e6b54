/*
 * Checks, before Qt starts, whether the X server Qt would use accepts a connection, and raises
 * EInvalidOperation when it does not. When Qt would not use X11, the check is skipped.
 */
#include "platform/qt/QtDisplay.h"

#include "platform/rtl/Exceptions.h"

#include <cstdlib>
#include <string>

#ifdef KV_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace kv::qt {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Whether Qt will take the X11 platform plugin.
bool UsesX11() {
    // When QT_QPA_PLATFORM is set, only a value starting with "xcb" counts as X11. When it is
    // unset, X11 is assumed if DISPLAY is set and WAYLAND_DISPLAY is not.
    const std::string platform = Env("QT_QPA_PLATFORM");
    if (!platform.empty())
        return platform.rfind("xcb", 0) == 0;
    return !Env("DISPLAY").empty() && Env("WAYLAND_DISPLAY").empty();
}

bool X11Reachable(const std::string& display) {
#ifdef KV_HAVE_XCB
    // An empty name passes null, so xcb picks its default display.
    xcb_connection_t* connection =
        xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    const bool reachable = connection && xcb_connection_has_error(connection) == 0;
    // xcb_connect returns a connection object even when it fails, so the connection is released in
    // both cases.
    if (connection)
        xcb_disconnect(connection);
    return reachable;
#else
    (void)display;
    // Without xcb support, the display is taken as reachable and the check is left to Qt.
    return true;
#endif
}

} // namespace

void CheckDisplayReachable() {
    if (!UsesX11())
        return;
    const std::string display = Env("DISPLAY");
    if (!X11Reachable(display))
        throw EInvalidOperation("cannot open the display " +
                                (display.empty() ? std::string("(DISPLAY is not set)") : display) +
                                "; --headless runs without one");
}

} // namespace kv::qt
