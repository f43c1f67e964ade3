/*
 * Works out the session bus address from the environment alone, without connecting to anything.
 */
#include "platform/session/SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gio/gio.h>

std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return std::string(address).find("autolaunch:") == std::string::npos ? address : std::string();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat st;
        if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            // Escaped because D-Bus addresses reserve characters such as ',' and ';' that a folder
            // path may contain.
            gchar* escaped = g_dbus_address_escape_value(socket.c_str());
            std::string address = std::string("unix:path=") + escaped;
            g_free(escaped);
            return address;
        }
    }
    return std::string();
}
