/*
 * Gives the program its own clipboard selection and drag source on FLTK's Wayland display.
 * WaylandWatchInput asks for the registry; its answers, dispatched by FLTK's loop, bind the first
 * seat and the data device manager, and once both exist one data device is made. The seat's
 * pointer and keyboard are watched only for serials and for the surface under the pointer, which
 * WaylandOfferClipboard and WaylandBeginDrag need. Each offer or drag makes a Source that answers
 * readers' requests with nonblocking writes until the compositor cancels or finishes it. All of
 * this shares the one State g.
 */
#include "platform/fltk/WaylandDataOffer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <FL/Fl.H>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace {

// A data source with the type and bytes pairs it serves; it is freed when the compositor cancels
// or finishes it.
struct Source {
    wl_data_source* source = nullptr;
    WaylandFormats formats;
};

// The rest of one answer, written as the reader takes it.
struct PendingWrite {
    int fd = -1;
    std::string bytes;
    // Bytes already written.
    size_t done = 0;
};

struct State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    wl_data_device_manager* manager = nullptr;
    // The version bound, at most 3; drag actions need it.
    uint32_t managerVersion = 0;
    wl_data_device* device = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;

    wl_surface* pointerSurface = nullptr;   // the surface the pointer is on
    // Buttons held while the pointer is on our surfaces; a drag starts only with one down.
    int buttonsDown = 0;
    uint32_t pressSerial = 0;   // of the last button press
    uint32_t lastSerial = 0;    // of the last input event of any kind

    // Offers the compositor makes to our data device: kept only to be let go.
    wl_data_offer* dragOffer = nullptr;
    wl_data_offer* selectionOffer = nullptr;

    Source* drag = nullptr;
    WaylandFormats clipboardPending;
    // A SetSelection timeout is waiting; offers made before it runs only replace clipboardPending.
    bool clipboardQueued = false;
};

State g;

void Flush()
{
    if (g.display)
        wl_display_flush(g.display);
}

// Writes what the reader takes now, without SIGPIPE for a reader that has
// gone: true when the answer is over (all written, or no one to take it).
bool WriteSome(PendingWrite* w)
{
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // SIGPIPE is blocked just for the writes, and the old mask comes back after.
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    bool over = false;
    while (w->done < w->bytes.size()) {
        const ssize_t n = write(w->fd, w->bytes.data() + w->done, w->bytes.size() - w->done);
        if (n > 0) {
            w->done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN means the pipe is full for now, so the rest waits; any other failure, or writing
        // nothing, ends the answer.
        over = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        if (n < 0 && errno == EPIPE) {
            // Take the signal we caused before it is unblocked.
            const timespec none{0, 0};
            // Writing to a reader that has gone leaves SIGPIPE pending; the zero wait takes it so
            // the unblocking does not deliver it.
            sigtimedwait(&pipe, nullptr, &none);
        }
        break;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return over || w->done == w->bytes.size();
}

void OnWritable(int fd, void* data)
{
    auto* w = static_cast<PendingWrite*>(data);
    // FLTK calls this when fd can take more; once the answer is over, the watch, the fd and the
    // write all go.
    if (!WriteSome(w))
        return;
    Fl::remove_fd(fd, FL_WRITE);
    close(fd);
    delete w;
}

// --- the data sources ---

void SourceTarget(void*, wl_data_source*, const char*) {}

void SourceSend(void* data, wl_data_source*, const char* mimeType, int32_t fd)
{
    const auto* source = static_cast<Source*>(data);
    auto* w = new PendingWrite;
    w->fd = fd;
    // A type this source does not serve leaves the bytes empty: the first write is over at once
    // and the reader gets nothing.
    for (const auto& format : source->formats)
        if (format.first == mimeType) {
            w->bytes = format.second;
            break;
        }
    // A reader that is slow to take it must not hold the window up.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // An answer written at once is done here; only the rest waits on an FLTK fd watch, which then
    // owns w.
    if (WriteSome(w)) {
        close(fd);
        delete w;
        return;
    }
    Fl::add_fd(fd, FL_WRITE, OnWritable, w);
}

void DestroySource(Source* source)
{
    // Clearing g.drag makes WaylandDragging false and keeps a later drag from destroying this
    // source again.
    if (g.drag == source)
        g.drag = nullptr;
    wl_data_source_destroy(source->source);
    delete source;
}

// A cancelled source (replaced or refused) and a finished one are both done; the other events need
// nothing.
void SourceCancelled(void* data, wl_data_source*) { DestroySource(static_cast<Source*>(data)); }
void SourceDropPerformed(void*, wl_data_source*) {}
void SourceFinished(void* data, wl_data_source*) { DestroySource(static_cast<Source*>(data)); }
void SourceAction(void*, wl_data_source*, uint32_t) {}

const wl_data_source_listener kSourceListener = {SourceTarget,        SourceSend,     SourceCancelled,
                                                 SourceDropPerformed, SourceFinished, SourceAction};

Source* NewSource(const WaylandFormats& formats)
{
    auto* source = new Source;
    source->formats = formats;
    source->source = wl_data_device_manager_create_data_source(g.manager);
    wl_data_source_add_listener(source->source, &kSourceListener, source);
    // Each format's type is offered, so a reader may ask for any of them.
    for (const auto& format : formats)
        wl_data_source_offer(source->source, format.first.c_str());
    return source;
}

// --- our data device: it is offered what FLTK's is; only let go of ---

void LetGo(wl_data_offer** offer, wl_data_offer* next)
{
    // Destroys the offer held once another replaces it, but not when the compositor sends the same
    // one again; a null next only lets go.
    if (*offer && *offer != next)
        wl_data_offer_destroy(*offer);
    *offer = next;
}

// A new offer gets no listener: its types are never read here.
void DeviceDataOffer(void*, wl_data_device*, wl_data_offer*) {}
void DeviceEnter(void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer* offer)
{
    LetGo(&g.dragOffer, offer);
}
void DeviceLeave(void*, wl_data_device*) { LetGo(&g.dragOffer, nullptr); }
void DeviceMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void DeviceDrop(void*, wl_data_device*) {}
void DeviceSelection(void*, wl_data_device*, wl_data_offer* offer) { LetGo(&g.selectionOffer, offer); }

const wl_data_device_listener kDeviceListener = {DeviceDataOffer, DeviceEnter, DeviceLeave,
                                                 DeviceMotion,    DeviceDrop,  DeviceSelection};

// --- our pointer and keyboard: only their serials and where the pointer is ---

void PointerEnter(void*, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t, wl_fixed_t)
{
    g.pointerSurface = surface;
    g.lastSerial = serial;
}
void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface* surface)
{
    if (g.pointerSurface == surface)
        g.pointerSurface = nullptr;
    // Releases after a leave go to another surface, so the count starts over.
    g.buttonsDown = 0;
}
void PointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void PointerButton(void*, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t state)
{
    g.lastSerial = serial;
    // A release with no press counted, as of a button held before the pointer came, is ignored, so
    // the count never goes below zero.
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
        ++g.buttonsDown;
        g.pressSerial = serial;
    } else if (g.buttonsDown > 0) {
        --g.buttonsDown;
    }
}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

// The events up to version 5 of the seat, the one bound; later ones are
// never sent.
wl_pointer_listener PointerListener()
{
    wl_pointer_listener l{};
    l.enter = PointerEnter;
    l.leave = PointerLeave;
    l.motion = PointerMotion;
    l.button = PointerButton;
    l.axis = PointerAxis;
    l.frame = PointerFrame;
    l.axis_source = PointerAxisSource;
    l.axis_stop = PointerAxisStop;
    l.axis_discrete = PointerAxisDiscrete;
    return l;
}
const wl_pointer_listener kPointerListener = PointerListener();

// The keymap's fd is the client's to close; the keymap is not used.
void KeyboardKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void KeyboardEnter(void*, wl_keyboard*, uint32_t serial, wl_surface*, wl_array*) { g.lastSerial = serial; }
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void KeyboardKey(void*, wl_keyboard*, uint32_t serial, uint32_t, uint32_t, uint32_t) { g.lastSerial = serial; }
void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void KeyboardRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                                KeyboardKey,    KeyboardModifiers, KeyboardRepeatInfo};

void SeatCapabilities(void*, wl_seat* seat, uint32_t capabilities)
{
    // Seats with the release request give the objects back by it; older ones destroy them.
    const bool release = wl_seat_get_version(seat) >= WL_POINTER_RELEASE_SINCE_VERSION;
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !g.pointer) {
        g.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(g.pointer, &kPointerListener, nullptr);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_POINTER) && g.pointer) {
        release ? wl_pointer_release(g.pointer) : wl_pointer_destroy(g.pointer);
        g.pointer = nullptr;
        // Without a pointer there is no surface or press to start a drag from.
        g.pointerSurface = nullptr;
        g.buttonsDown = 0;
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !g.keyboard) {
        g.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(g.keyboard, &kKeyboardListener, nullptr);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && g.keyboard) {
        release ? wl_keyboard_release(g.keyboard) : wl_keyboard_destroy(g.keyboard);
        g.keyboard = nullptr;
    }
}
void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

void MaybeMakeDevice()
{
    if (g.device || !g.seat || !g.manager)
        return;
    g.device = wl_data_device_manager_get_data_device(g.manager, g.seat);
    wl_data_device_add_listener(g.device, &kDeviceListener, nullptr);
}

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    // The first seat: FLTK, too, serves one.
    if (!g.seat && std::string(interface) == wl_seat_interface.name) {
        // Bound at version 5 at most, as the pointer listener is built for.
        g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
        wl_seat_add_listener(g.seat, &kSeatListener, nullptr);
    } else if (!g.manager && std::string(interface) == wl_data_device_manager_interface.name) {
        g.managerVersion = std::min(version, 3u);
        g.manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, g.managerVersion));
    }
    // Called after every global, so the device is made as soon as both the seat and the manager
    // are bound, and only once.
    MaybeMakeDevice();
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

void SetSelection(void*)
{
    // Cleared first, so an offer made after this point queues a new call.
    g.clipboardQueued = false;
    if (!g.device)
        return;
    // The compositor drops the source it held before with "cancelled".
    Source* source = NewSource(g.clipboardPending);
    // By the time this timeout runs, the input events read with the one that asked have been
    // dispatched, so lastSerial is the latest input's.
    wl_data_device_set_selection(g.device, source->source, g.lastSerial);
    Flush();
}

}   // namespace

bool WaylandWatchInput(wl_display* display)
{
    // Only the first call asks for the registry; later ones succeed at once.
    if (g.registry)
        return true;
    if (!display)
        return false;
    g.display = display;
    // No round trip: FLTK's loop dispatches the answers long before a user
    // can press anything.
    g.registry = wl_display_get_registry(display);
    wl_registry_add_listener(g.registry, &kRegistryListener, nullptr);
    // Sends the registry request; its answers come through FLTK's dispatching.
    Flush();
    return true;
}

bool WaylandOfferClipboard(const WaylandFormats& formats)
{
    // False until the registry's answers have made the device.
    if (!g.device)
        return false;
    // FLTK may hear the key before our keyboard does: its serial comes with
    // the rest of the events read with it.
    g.clipboardPending = formats;
    // One timeout for any number of offers made before it runs: the last formats win.
    if (!g.clipboardQueued) {
        g.clipboardQueued = true;
        Fl::add_timeout(0.0, SetSelection);
    }
    return true;
}

bool WaylandBeginDrag(const WaylandFormats& formats)
{
    // A drag needs the pointer on one of our surfaces with a button down, as start_drag takes that
    // press's serial.
    if (!g.device || !g.pointerSurface || g.buttonsDown == 0)
        return false;
    if (g.drag)   // never told it was over
        DestroySource(g.drag);
    g.drag = NewSource(formats);
    // Copy is the only action, set only where the manager's version has actions.
    if (g.managerVersion >= WL_DATA_SOURCE_SET_ACTIONS_SINCE_VERSION)
        wl_data_source_set_actions(g.drag->source, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
    // No drag icon; the origin is the surface under the pointer.
    wl_data_device_start_drag(g.device, g.drag->source, g.pointerSurface, nullptr, g.pressSerial);
    Flush();
    return true;
}

bool WaylandDragging() { return g.drag != nullptr; }
