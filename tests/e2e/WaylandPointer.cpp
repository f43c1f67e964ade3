// A pointer for a headless sway, which has none: a virtual pointer
// (wlr-virtual-pointer-unstable-v1) that clicks the left button at a point
// of the output, or presses it at one point, moves in steps to another and
// lets go there, for the Wayland drag and copy tests. Its protocol's two interfaces are written out here:
// the protocol's XML is in no Debian package the tests install.
//
//   wayland_pointer click X Y
//   wayland_pointer drag X0 Y0 X1 Y1   (output pixels; the output is 1280 x 1024)
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" {
extern const wl_interface zwlr_virtual_pointer_v1_interface;
static const wl_interface* kTypes[] = {
    &wl_seat_interface, &zwlr_virtual_pointer_v1_interface, nullptr, nullptr, nullptr, nullptr, nullptr};
static const wl_message kManagerRequests[] = {{"create_virtual_pointer", "?on", kTypes}, {"destroy", "", kTypes + 2}};
const wl_interface zwlr_virtual_pointer_manager_v1_interface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};
static const wl_message kPointerRequests[] = {{"motion", "uff", kTypes + 2},   {"motion_absolute", "uuuuu", kTypes + 2},
                                              {"button", "uuu", kTypes + 2},   {"axis", "uuf", kTypes + 2},
                                              {"frame", "", kTypes + 2},       {"axis_source", "u", kTypes + 2},
                                              {"axis_stop", "uu", kTypes + 2}, {"axis_discrete", "uufi", kTypes + 2},
                                              {"destroy", "", kTypes + 2}};
const wl_interface zwlr_virtual_pointer_v1_interface = {"zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};
}

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 1024;
constexpr uint32_t kLeftButton = 0x110;   // BTN_LEFT

wl_proxy* g_manager = nullptr;
wl_seat* g_seat = nullptr;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        g_manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g_seat)
        g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {Global, GlobalRemove};

uint32_t Now()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}   // namespace

int main(int argc, char** argv)
{
    const bool click = argc == 4 && std::strcmp(argv[1], "click") == 0;
    if (!click && (argc != 6 || std::strcmp(argv[1], "drag") != 0)) {
        std::fprintf(stderr, "usage: wayland_pointer click X Y | drag X0 Y0 X1 Y1\n");
        return 2;
    }
    const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]);
    const int x1 = click ? x0 : std::atoi(argv[4]), y1 = click ? y0 : std::atoi(argv[5]);
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_pointer: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!g_manager) {
        std::fprintf(stderr, "wayland_pointer: the compositor has no virtual pointers\n");
        return 1;
    }
    auto* pointer = reinterpret_cast<wl_proxy*>(
        wl_proxy_marshal_flags(g_manager, 0, &zwlr_virtual_pointer_v1_interface, 1, 0, g_seat, nullptr));
    const auto move = [&](int x, int y) {
        wl_proxy_marshal_flags(pointer, 1, nullptr, 1, 0, Now(), static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                               kWidth, kHeight);
        wl_proxy_marshal_flags(pointer, 4, nullptr, 1, 0);
        wl_display_roundtrip(display);
    };
    const auto button = [&](bool down) {
        wl_proxy_marshal_flags(pointer, 2, nullptr, 1, 0, Now(), kLeftButton,
                               down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        wl_proxy_marshal_flags(pointer, 4, nullptr, 1, 0);
        wl_display_roundtrip(display);
    };
    // The seat has a pointer now: the clients take theirs before it moves.
    wl_display_roundtrip(display);
    Pause(500);
    move(x0, y0);
    Pause(200);
    button(true);
    Pause(click ? 50 : 300);
    const int steps = click ? 0 : 10;
    for (int step = 1; step <= steps; ++step) {
        move(x0 + (x1 - x0) * step / steps, y0 + (y1 - y0) * step / steps);
        Pause(60);
    }
    Pause(click ? 0 : 300);
    button(false);
    Pause(500);
    wl_proxy_marshal_flags(pointer, 8, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    // Everything bound is let go, so that the sanitizer build finds no leak.
    wl_proxy_marshal_flags(g_manager, 1, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (g_seat)
        wl_seat_destroy(g_seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
