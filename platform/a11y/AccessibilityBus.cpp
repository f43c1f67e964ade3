#include "platform/a11y/AccessibilityBus.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "platform/a11y/AccessibleTree.h"
#include "platform/session/GlibSleep.h"
#include "platform/session/SessionBus.h"

namespace {

// The accessibility bus's launcher on the session bus, and what it tells.
constexpr const char* kLauncherName = "org.a11y.Bus";
constexpr const char* kLauncherPath = "/org/a11y/bus";
constexpr const char* kStatusInterface = "org.a11y.Status";
// ATK's AT-SPI bridge, as GTK 3 loads it; only once a reader asks.
constexpr const char* kBridgeLibrary = "libatk-bridge-2.0.so.0";
// The accessibility bus's registry: which events the readers listen for.
constexpr const char* kRegistryName = "org.a11y.atspi.Registry";
constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";

struct Bus {
    GDBusConnection* session = nullptr;
    GDBusConnection* registry = nullptr;   // the accessibility bus, to watch the readers' listeners
    bool addressAsked = false;
    bool on = false;
};

Bus& TheBus()
{
    static Bus* bus = new Bus;   // its connection lives as long as the program
    return *bus;
}

// The readers' listeners that hear announcements ("Object:Announcement:",
// or every object event), by the reader's bus name and event.
std::set<std::pair<std::string, std::string>>& AnnouncementListeners()
{
    static auto* listeners = new std::set<std::pair<std::string, std::string>>;
    return *listeners;
}

bool HearsAnnouncements(const std::string& event)
{
    gchar* folded = g_ascii_strdown(event.c_str(), -1);
    const std::string e = folded;
    g_free(folded);
    return e == "object" || e == "object:" || e == "object::" || e.rfind("object:announcement", 0) == 0;
}

void ListenerChanged(const gchar* reader, const gchar* event, bool registered)
{
    if (!reader || !event || !HearsAnnouncements(event))
        return;
    if (registered)
        AnnouncementListeners().emplace(reader, event);
    else
        AnnouncementListeners().erase({reader, event});
    AccessibleTree::SetAnnouncementsHeard(!AnnouncementListeners().empty());
}

void OnListenerSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                      GVariant* parameters, gpointer)
{
    const gchar* reader = nullptr;
    const gchar* event = nullptr;
    if (g_variant_n_children(parameters) < 2)
        return;
    g_variant_get_child(parameters, 0, "&s", &reader);
    g_variant_get_child(parameters, 1, "&s", &event);
    ListenerChanged(reader, event, g_strcmp0(signal, "EventListenerRegistered") == 0);
}

void OnRegisteredEvents(GObject* source, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        g_error_free(error);
        return;
    }
    GVariantIter* events = nullptr;
    g_variant_get(reply, "(a(ss))", &events);
    const gchar* reader = nullptr;
    const gchar* event = nullptr;
    while (g_variant_iter_next(events, "(&s&s)", &reader, &event))
        ListenerChanged(reader, event, true);
    g_variant_iter_free(events);
    // Asked, and none hears them.
    AccessibleTree::SetAnnouncementsHeard(!AnnouncementListeners().empty());
    g_variant_unref(reply);
}

// Watches which events the readers listen for, on a connection of its own
// to the accessibility bus (the bridge's is its own).
void OnRegistryConnected(GObject*, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (!connection) {
        g_error_free(error);   // then announcements are made, as to a reader of today
        return;
    }
    TheBus().registry = connection;
    for (const char* signal : {"EventListenerRegistered", "EventListenerDeregistered"})
        g_dbus_connection_signal_subscribe(connection, kRegistryName, kRegistryName, signal, kRegistryPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, OnListenerSignal, nullptr, nullptr);
    g_dbus_connection_call(connection, kRegistryName, kRegistryPath, kRegistryName, "GetRegisteredEvents", nullptr,
                           G_VARIANT_TYPE("(a(ss))"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, OnRegisteredEvents,
                           nullptr);
}

void StartBridge(const char* address)
{
    Bus& bus = TheBus();
    if (bus.on)
        return;
    void* bridge = dlopen(kBridgeLibrary, RTLD_NOW | RTLD_LOCAL);
    auto init = bridge ? reinterpret_cast<int (*)(int*, char***)>(dlsym(bridge, "atk_bridge_adaptor_init")) : nullptr;
    if (!init) {
        std::fprintf(stderr, "brisola: a screen reader is on, but %s could not be loaded: %s\n", kBridgeLibrary,
                     dlerror());
        return;
    }
    bus.on = true;
    // The bridge takes the accessibility bus from here rather than asking
    // the session bus again and waiting for the answer.
    g_setenv("AT_SPI_BUS_ADDRESS", address, TRUE);
    AccessibleTree::Start();
    init(nullptr, nullptr);
    g_dbus_connection_new_for_address(address,
                                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, nullptr, OnRegistryConnected, nullptr);
}

void OnAddress(GObject* source, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        g_error_free(error);
        TheBus().addressAsked = false;
        return;
    }
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    if (address && *address)
        StartBridge(address);
    g_variant_unref(reply);
}

// A reader is on: the accessibility bus's address, then the bridge.
void ScreenReaderOn()
{
    Bus& bus = TheBus();
    if (bus.on || bus.addressAsked || !bus.session)
        return;
    bus.addressAsked = true;
    g_dbus_connection_call(bus.session, kLauncherName, kLauncherPath, kLauncherName, "GetAddress", nullptr,
                           G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, OnAddress, nullptr);
}

// True when the properties say that a reader, or accessibility, is on.
bool SaysOn(GVariant* properties)
{
    gboolean enabled = FALSE, reader = FALSE;
    g_variant_lookup(properties, "IsEnabled", "b", &enabled);
    g_variant_lookup(properties, "ScreenReaderEnabled", "b", &reader);
    return enabled || reader;
}

void OnStatus(GObject* source, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        g_error_free(error);
        return;
    }
    GVariant* properties = g_variant_get_child_value(reply, 0);
    if (SaysOn(properties))
        ScreenReaderOn();
    g_variant_unref(properties);
    g_variant_unref(reply);
}

void OnStatusChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer)
{
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    if (g_strcmp0(interface, kStatusInterface) == 0 && SaysOn(changed))
        ScreenReaderOn();
    g_variant_unref(changed);
}

void OnLauncherAppeared(GDBusConnection* connection, const gchar*, const gchar*, gpointer)
{
    g_dbus_connection_call(connection, kLauncherName, kLauncherPath, "org.freedesktop.DBus.Properties", "GetAll",
                           g_variant_new("(s)", kStatusInterface), G_VARIANT_TYPE("(a{sv})"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, OnStatus, nullptr);
}

void OnConnected(GObject*, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (!connection) {
        g_error_free(error);   // no bus after all: nobody to listen to
        return;
    }
    Bus& bus = TheBus();
    bus.session = connection;
    // Told when accessibility is turned on later (a desktop toggles the
    // reader at any time), and when the launcher comes later.
    g_dbus_connection_signal_subscribe(connection, kLauncherName, "org.freedesktop.DBus.Properties",
                                       "PropertiesChanged", kLauncherPath, kStatusInterface, G_DBUS_SIGNAL_FLAGS_NONE,
                                       OnStatusChanged, nullptr, nullptr);
    g_bus_watch_name_on_connection(connection, kLauncherName, G_BUS_NAME_WATCHER_FLAGS_NONE, OnLauncherAppeared,
                                   nullptr, nullptr, nullptr);
}

}   // namespace

void StartAccessibility()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    const std::string address = SessionBusAddress();
    if (address.empty())
        return;
    RunGlibContextInSleep();
    // After the loop's first sleep: the first window has gone to the
    // display, and the program starts no slower for what runs.
    AfterNextSleep([address] {
        g_dbus_connection_new_for_address(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, OnConnected, nullptr);
    });
}

bool AccessibilityOn() { return TheBus().on; }
