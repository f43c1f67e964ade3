#include "platform/a11y/AccessibilityBus.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "platform/a11y/AccessibleTree.h"
#include "platform/framework/MessageLoop.h"

namespace {

// The accessibility bus's launcher on the session bus, and what it tells.
constexpr const char* kLauncherName = "org.a11y.Bus";
constexpr const char* kLauncherPath = "/org/a11y/bus";
constexpr const char* kStatusInterface = "org.a11y.Status";
// ATK's AT-SPI bridge, as GTK 3 loads it; only once a reader asks.
constexpr const char* kBridgeLibrary = "libatk-bridge-2.0.so.0";

// The UI thread's default GLib context, run in the message loop's one
// sleep: its descriptors are watched there and its sources run after it.
class GlibSleep final : public SleepSource {
public:
    void BeforeSleep(std::vector<pollfd>* fds, int* timeoutMs) override
    {
        GMainContext* context = g_main_context_default();
        if (!acquired_)
            acquired_ = g_main_context_acquire(context);
        if (!acquired_)
            return;
        const bool ready = g_main_context_prepare(context, &priority_);
        gint timeout = -1;
        gint n;
        while ((n = g_main_context_query(context, priority_, &timeout, polled_.data(),
                                         static_cast<gint>(polled_.size()))) > static_cast<gint>(polled_.size()))
            polled_.resize(static_cast<size_t>(n));
        count_ = static_cast<size_t>(n);
        for (size_t i = 0; i < count_; ++i)
            fds->push_back(pollfd{polled_[i].fd, static_cast<short>(polled_[i].events), 0});
        if (ready)
            timeout = 0;
        if (timeout >= 0 && (*timeoutMs < 0 || timeout < *timeoutMs))
            *timeoutMs = timeout;
        prepared_ = true;
    }

    void AfterSleep(const pollfd* fds, size_t count) override
    {
        if (firstWake_)
            std::exchange(firstWake_, nullptr)();
        if (!prepared_)
            return;
        prepared_ = false;
        for (size_t i = 0; i < count_ && i < count; ++i)
            polled_[i].revents = static_cast<gushort>(fds[i].revents);
        GMainContext* context = g_main_context_default();
        if (g_main_context_check(context, priority_, polled_.data(), static_cast<gint>(count_)))
            g_main_context_dispatch(context);
    }

    // Runs once, after the loop's first sleep: by then the first window has
    // gone to the display, and the program starts no slower for what runs.
    void AfterFirstSleep(std::function<void()> run) { firstWake_ = std::move(run); }

private:
    std::function<void()> firstWake_;
    bool acquired_ = false;
    bool prepared_ = false;
    gint priority_ = 0;
    std::vector<GPollFD> polled_ = std::vector<GPollFD>(8);
    size_t count_ = 0;
};

struct Bus {
    GlibSleep sleep;
    GDBusConnection* session = nullptr;
    bool addressAsked = false;
    bool on = false;
};

Bus& TheBus()
{
    static Bus* bus = new Bus;   // its connection lives as long as the program
    return *bus;
}

// The desktop's session bus, as its clients find it; never one started for
// us (no autolaunch: that would spawn a bus and write to the home folder).
std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return std::string(address).find("autolaunch:") == std::string::npos ? address : std::string();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat st;
        if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            gchar* escaped = g_dbus_address_escape_value(socket.c_str());
            std::string address = std::string("unix:path=") + escaped;
            g_free(escaped);
            return address;
        }
    }
    return std::string();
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
    AddSleepSource(&TheBus().sleep);
    TheBus().sleep.AfterFirstSleep([address] {
        g_dbus_connection_new_for_address(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, OnConnected, nullptr);
    });
}

bool AccessibilityOn() { return TheBus().on; }
