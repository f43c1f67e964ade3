// The desktop's session bus, as its clients find it. UI thread.
#pragma once

#include <string>

// Its address: DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when
// that socket exists; "" for none. Never one started for us (no autolaunch:
// that would spawn a bus and write to the home folder).
std::string SessionBusAddress();
