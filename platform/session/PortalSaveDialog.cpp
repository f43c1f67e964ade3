#include "platform/session/PortalSaveDialog.h"

#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "platform/framework/Display.h"
#include "platform/framework/MessageLoop.h"
#include "platform/session/GlibSleep.h"
#include "platform/session/SessionBus.h"
#include "platform/winapi/TextBytes.h"

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// Where the portal's backends (GTK's, GNOME's, KDE's) have their names.
constexpr const char* kBackendNamespace = "org.freedesktop.impl.portal";
// The portal's Response codes.
constexpr guint32 kResponseSuccess = 0;
constexpr guint32 kResponseCancelled = 1;

// The connection, kept from one Save To to the next.
struct Connection {
    GDBusConnection* bus = nullptr;
    std::string address;
};

Connection& TheConnection()
{
    static Connection* connection = new Connection;   // lives as long as the program
    return *connection;
}

// One Save To's talk with the portal. Every callback holds it, so one that
// comes after Run returned (a late answer) finds it still there.
struct Call {
    enum class Stage { kAsking, kOpening, kOpen, kDone };
    Stage stage = Stage::kAsking;
    DesktopSaveAnswer answer;
    GDBusConnection* bus = nullptr;
    std::string parent, title, token, handle;
    GVariant* options = nullptr;   // floating until SaveFile takes it
    std::vector<std::string> filterNames;
    guint timer = 0, responseSubscription = 0, ownerSubscription = 0, backendSubscription = 0;
    bool backendLost = false;

    ~Call()
    {
        if (options)
            g_variant_unref(options);
    }
};
using CallRef = std::shared_ptr<Call>;

// user_data for GLib: a reference of its own, dropped by Release.
gpointer Hold(const CallRef& call) { return new CallRef(call); }
void Release(gpointer data) { delete static_cast<CallRef*>(data); }
CallRef& Of(gpointer data) { return *static_cast<CallRef*>(data); }

void Unsubscribe(Call& call)
{
    if (call.timer)
        g_source_remove(std::exchange(call.timer, 0));
    if (call.bus && call.responseSubscription)
        g_dbus_connection_signal_unsubscribe(call.bus, std::exchange(call.responseSubscription, 0));
    if (call.bus && call.ownerSubscription)
        g_dbus_connection_signal_unsubscribe(call.bus, std::exchange(call.ownerSubscription, 0));
    if (call.bus && call.backendSubscription)
        g_dbus_connection_signal_unsubscribe(call.bus, std::exchange(call.backendSubscription, 0));
}

void Finish(Call& call, DesktopSaveAnswer::Kind kind, std::string reason = std::string())
{
    if (call.stage == Call::Stage::kDone)
        return;
    call.stage = Call::Stage::kDone;
    call.answer.kind = kind;
    call.answer.reason = std::move(reason);
    Unsubscribe(call);
}

// Glob patterns as the program's list matches them: any case ("*.wav" is
// "*.[wW][aA][vV]"), and "*.*" any name, with a dot or without.
std::string PortalPattern(const std::string& pattern)
{
    if (pattern == "*.*")
        return "*";
    std::string out;
    for (char c : pattern) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u) && u < 0x80) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// One filter, (sa(us)): its name as the program gave it, blanks and all,
// and each of its patterns (split at ";", blanks around them dropped).
GVariant* FilterVariant(const FileFilter& filter)
{
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    size_t start = 0;
    for (;;) {
        const size_t end = filter.pattern.find(';', start);
        std::string p = filter.pattern.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t a = p.find_first_not_of(' ');
        if (a != std::string::npos)
            g_variant_builder_add(&patterns, "(us)", 0u,
                                  PortalPattern(p.substr(a, p.find_last_not_of(' ') - a + 1)).c_str());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return g_variant_new("(s@a(us))", BytesAsUtf8(filter.name).c_str(), g_variant_builder_end(&patterns));
}

GVariant* Options(const DesktopSaveRequest& request, const std::string& token)
{
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    // The name as the program shows it: its bytes where they are UTF-8,
    // else read as Windows-1252. (current_file would name an existing file
    // and start the dialog in its folder, where the program gives none.)
    if (!request.fileName.empty())
        g_variant_builder_add(&options, "{sv}", "current_name",
                              g_variant_new_string(BytesAsUtf8(request.fileName).c_str()));
    if (!request.filters.empty()) {
        GVariantBuilder filters;
        g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
        for (const FileFilter& f : request.filters)
            g_variant_builder_add_value(&filters, FilterVariant(f));
        g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
        g_variant_builder_add(&options, "{sv}", "current_filter", FilterVariant(request.filters.front()));
    }
    // Only when the dialog opens again after a refused answer: where the
    // user was.
    if (!request.folder.empty())
        g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(request.folder.c_str()));
    return g_variant_builder_end(&options);
}

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data)
{
    const CallRef keep = Of(data);   // Finish drops the subscription's own
    Call& call = *keep;
    if (call.stage == Call::Stage::kDone)
        return;
    guint32 code = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    if (code == kResponseSuccess) {
        const gchar** uris = nullptr;
        if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris && uris[0]) {
            call.answer.uri = uris[0];
            gchar* host = nullptr;
            if (gchar* path = g_filename_from_uri(uris[0], &host, nullptr)) {
                if (!host || g_strcmp0(host, "localhost") == 0 || g_strcmp0(host, g_get_host_name()) == 0)
                    call.answer.path = path;
                g_free(path);
            }
            g_free(host);
        }
        g_free(uris);
        const gchar* filterName = nullptr;
        if (g_variant_lookup(results, "current_filter", "(&s@a(us))", &filterName, nullptr))
            for (size_t i = 0; i < call.filterNames.size(); ++i)
                if (call.filterNames[i] == filterName)
                    call.answer.filter = i;
        if (call.answer.uri.empty())
            Finish(call, DesktopSaveAnswer::Kind::kFailed, "it named no file.");
        else
            Finish(call, DesktopSaveAnswer::Kind::kChosen);
    } else if (code == kResponseCancelled || !call.backendLost) {
        // Esc and the close box end the GTK backend's dialog with "ended
        // some other way" (2), as a failure would: the user closed it.
        Finish(call, DesktopSaveAnswer::Kind::kCancelled);
    } else {
        Finish(call, DesktopSaveAnswer::Kind::kFailed, "the program that showed it ended while it was open.");
    }
    g_variant_unref(results);
}

void SubscribeResponse(const CallRef& ref)
{
    Call& call = *ref;
    if (call.responseSubscription)
        g_dbus_connection_signal_unsubscribe(call.bus, call.responseSubscription);
    call.responseSubscription =
        g_dbus_connection_signal_subscribe(call.bus, nullptr, kRequest, "Response", call.handle.c_str(), nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, Hold(ref), Release);
}

// The portal left the bus (it ended, or crashed) while it owed an answer.
void OnOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                    gpointer data)
{
    const CallRef keep = Of(data);
    Call& call = *keep;
    const gchar* newOwner = "";
    g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
    if (*newOwner)
        return;
    if (call.stage == Call::Stage::kOpen)
        Finish(call, DesktopSaveAnswer::Kind::kFailed, "the desktop portal ended while it was open.");
    else
        Finish(call, DesktopSaveAnswer::Kind::kUnavailable);
}

// A backend of the portal (the program that shows its dialogs) left the bus:
// the answer that follows is its failure, not the user's.
void OnBackendChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      gpointer data)
{
    const gchar* newOwner = "";
    g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
    if (!*newOwner && Of(data)->stage == Call::Stage::kOpen)
        Of(data)->backendLost = true;
}

void CloseLateDialog(GDBusConnection* bus, const std::string& handle)
{
    g_dbus_connection_call(bus, kPortalName, handle.c_str(), kRequest, "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

void OnOpened(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CallRef> ref(static_cast<CallRef*>(data));
    Call& call = **ref;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        g_error_free(error);
        if (call.stage != Call::Stage::kDone)
            Finish(call, DesktopSaveAnswer::Kind::kUnavailable);
        return;
    }
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    if (call.stage == Call::Stage::kDone) {
        // Too late: the program's own dialog took its place.
        CloseLateDialog(call.bus, handle);
    } else {
        if (call.handle != handle) {   // a portal older than handle_token
            call.handle = handle;
            SubscribeResponse(*ref);
        }
        call.stage = Call::Stage::kOpen;
        // The dialog is the user's now: no bound on it.
        if (call.timer)
            g_source_remove(std::exchange(call.timer, 0));
    }
    g_variant_unref(reply);
}

void Open(const CallRef& ref)
{
    Call& call = *ref;
    call.stage = Call::Stage::kOpening;
    g_dbus_connection_call(
        call.bus, kPortalName, kPortalPath, kFileChooser, "SaveFile",
        g_variant_new("(ss@a{sv})", call.parent.c_str(), call.title.c_str(), std::exchange(call.options, nullptr)),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, OnOpened, Hold(ref));
}

void OnVersion(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CallRef> ref(static_cast<CallRef*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {   // no portal, or one without FileChooser
        g_error_free(error);
        Finish(**ref, DesktopSaveAnswer::Kind::kUnavailable);
        return;
    }
    g_variant_unref(reply);
    if ((*ref)->stage == Call::Stage::kAsking)
        Open(*ref);
}

// Whether the portal is there and has FileChooser (its version property);
// the bus starts the portal when it is not running yet.
void Ask(const CallRef& ref)
{
    Call& call = *ref;
    call.bus = TheConnection().bus;
    const gchar* unique = g_dbus_connection_get_unique_name(call.bus);
    std::string sender = unique && *unique == ':' ? unique + 1 : (unique ? unique : "");
    for (char& c : sender)
        if (c == '.')
            c = '_';
    call.handle = std::string(kPortalPath) + "/request/" + sender + "/" + call.token;
    SubscribeResponse(ref);   // before the call: the answer may come at once
    call.ownerSubscription = g_dbus_connection_signal_subscribe(
        call.bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, OnOwnerChanged, Hold(ref), Release);
    call.backendSubscription = g_dbus_connection_signal_subscribe(
        call.bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        kBackendNamespace, G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE, OnBackendChanged, Hold(ref), Release);
    g_dbus_connection_call(call.bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kFileChooser, "version"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, PortalSaveDialog::kOpenBoundMs, nullptr, OnVersion, Hold(ref));
}

void OnConnected(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CallRef> ref(static_cast<CallRef*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (!bus) {
        g_error_free(error);
        Finish(**ref, DesktopSaveAnswer::Kind::kUnavailable);
        return;
    }
    Connection& connection = TheConnection();
    if (connection.bus)
        g_object_unref(connection.bus);
    connection.bus = bus;
    if ((*ref)->stage == Call::Stage::kAsking)
        Ask(*ref);
}

gboolean OnBound(gpointer data)
{
    const CallRef keep = Of(data);
    Call& call = *keep;
    call.timer = 0;
    Finish(call, DesktopSaveAnswer::Kind::kUnavailable);
    return G_SOURCE_REMOVE;
}

}   // namespace

DesktopSaveAnswer PortalSaveDialog::Run(const DesktopSaveRequest& request)
{
    const std::string address = SessionBusAddress();
    if (address.empty())
        return DesktopSaveAnswer();
    RunGlibContextInSleep();
    auto call = std::make_shared<Call>();
    call->parent = TheDisplay().ExternalWindowHandle(request.owner);
    call->title = request.title;
    for (const FileFilter& f : request.filters)
        call->filterNames.push_back(BytesAsUtf8(f.name));
    static unsigned serial = 0;
    call->token = "brisola" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    call->options = g_variant_ref_sink(Options(request, call->token));
    call->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kOpenBoundMs, OnBound, Hold(call), Release);

    Connection& connection = TheConnection();
    if (connection.bus && (connection.address != address || g_dbus_connection_is_closed(connection.bus))) {
        g_object_unref(connection.bus);
        connection.bus = nullptr;
    }
    if (connection.bus) {
        Ask(call);
    } else {
        connection.address = address;
        g_dbus_connection_new_for_address(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, OnConnected, Hold(call));
    }
    RunModalLoop(nullptr, [&] { return call->stage == Call::Stage::kDone; });
    return call->answer;
}
