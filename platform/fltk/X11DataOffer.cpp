/*
 * Keeps the data of each selection this process owns and answers other clients' requests for it.
 * It also drives the source side of an XDND drag by client messages to the window under the
 * pointer. EnsureWindow must succeed first: it creates the one hidden input-only window, fetches
 * every atom in one call and installs OnEvent as FLTK's system handler, which then routes
 * SelectionRequest, SelectionClear and XdndStatus for that window. All state lives in the single
 * g_offer. A drag goes Begin, then Move for each motion, then End, with one position message in
 * flight at a time. A release while a status is awaited is finished by OnStatus or, after one
 * second, by GiveUpWaiting.
 */
#include "platform/fltk/X11DataOffer.h"

#include <X11/Xatom.h>

#include <FL/Fl.H>

#include <map>

namespace {

// Protocol version, sent in the top byte of XdndEnter's first data word.
constexpr long kXdndVersion = 5;
// How long X11EndDrag lets a target that has not yet answered the last position take before the
// drag is finished on the target's last answer.
constexpr double kStatusWaitSeconds = 1.0;

// The names the protocols use, asked of the server once.
struct Atoms {
    // Filled only by EnsureWindow, so Names() means something only after it succeeded.
    Atom clipboard, targets, xdndAware, xdndProxy, xdndSelection, xdndTypeList, xdndEnter, xdndPosition, xdndStatus,
        xdndLeave, xdndDrop, xdndActionCopy;
};

struct Offer {
    ::Display* display = nullptr;
    Atoms atoms{};
    Window window = 0;                                                       // ours: owner and XDND source
    // Keyed by selection atom (CLIPBOARD, XdndSelection). Each entry holds target atoms in the
    // order given, with their bytes, and is dropped when another client takes that selection.
    std::map<Atom, std::vector<std::pair<Atom, std::string>>> bySelection;   // each owned selection: type, bytes

    // The drag under way.
    bool dragging = false;
    Window target = 0;        // the XdndAware window under the pointer
    Window targetProxy = 0;   // where its messages go
    // Set while an XdndPosition has gone out and its XdndStatus has not come back.
    bool awaitingStatus = false;
    // The latest motion that arrived while a status was awaited; only the last one is kept.
    bool positionPending = false;
    int pendingX = 0, pendingY = 0;
    Time pendingTime = CurrentTime;
    // The current target's last XdndStatus said it would take the drop.
    bool accepted = false;
    // Set by X11EndDrag: from then on motions are ignored and the next status, or the timeout,
    // ends the drag.
    bool released = false;
    Time releaseTime = CurrentTime;
    // Atoms of the dragged formats in the order given: the first three travel in XdndEnter itself,
    // all of them in XdndTypeList.
    std::vector<Atom> types;
};

Offer g_offer;

const Atoms& Names() { return g_offer.atoms; }

int OnEvent(void* event, void*);

bool EnsureWindow(::Display* display)
{
    // Runs once per process: a later call, even with another display, keeps the first window and
    // display.
    if (g_offer.window)
        return true;
    g_offer.display = display;
    XSetWindowAttributes attributes{};
    // Off-screen, 1x1 and input-only: it is never drawn and serves only as an identity for
    // selections and XDND messages.
    g_offer.window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                   0, &attributes);
    if (!g_offer.window)
        return false;
    const char* names[] = {"CLIPBOARD", "TARGETS",      "XdndAware",  "XdndProxy", "XdndSelection", "XdndTypeList",
                           "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",      "XdndActionCopy"};
    Atom atoms[sizeof names / sizeof names[0]];
    // The order of names must match the order of fields in Atoms, since they are copied across by
    // index.
    XInternAtoms(display, const_cast<char**>(names), sizeof names / sizeof names[0], False, atoms);
    g_offer.atoms = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],  atoms[5],
                     atoms[6], atoms[7], atoms[8], atoms[9], atoms[10], atoms[11]};
    // From here FLTK hands every event to OnEvent first, and a nonzero return keeps FLTK from
    // handling it.
    Fl::add_system_handler(OnEvent, nullptr);
    return true;
}

// One round trip for all the names.
std::vector<Atom> TypesOf(const X11Formats& formats)
{
    std::vector<char*> names;
    for (const auto& f : formats)
        names.push_back(const_cast<char*>(f.first.c_str()));
    std::vector<Atom> types(formats.size());
    // XInternAtoms is skipped for an empty list; the result is then empty too.
    if (!names.empty())
        XInternAtoms(g_offer.display, names.data(), static_cast<int>(names.size()), False, types.data());
    return types;
}

void SendToTarget(Atom type, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = g_offer.display;
    e.xclient.window = g_offer.target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    // XDND puts the source window in the first word of every message.
    e.xclient.data.l[0] = static_cast<long>(g_offer.window);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    // Addressed to the target window but delivered to its proxy, which is the target itself when
    // it names none.
    XSendEvent(g_offer.display, g_offer.targetProxy, False, NoEventMask, &e);
    XFlush(g_offer.display);
}

bool Property(Window w, Atom name, unsigned long* value)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads a single 32-bit item; a missing property or any other format counts as absent. Xlib
    // returns format-32 data as longs, hence the unsigned long read.
    const bool ok = XGetWindowProperty(g_offer.display, w, name, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                       &after, &data) == Success &&
                    data && count == 1 && format == 32;
    if (ok)
        *value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return ok;
}

// The deepest window under the point that speaks XDND, or 0.
Window AwareWindowAt(int xRoot, int yRoot, Window* proxy)
{
    ::Display* d = g_offer.display;
    const Window root = DefaultRootWindow(d);
    const Atom aware = Names().xdndAware;
    Window parent = root, child = 0, found = 0;
    // Walks down from the root one level at a time and stops at the first window on the path that
    // carries XdndAware, for at most 32 levels.
    for (int depth = 0; depth < 32; ++depth) {
        int cx = 0, cy = 0;
        // No child at the point means the walk reached a leaf without an aware window.
        if (!XTranslateCoordinates(d, root, parent, xRoot, yRoot, &cx, &cy, &child) || !child)
            break;
        unsigned long version = 0;
        if (Property(child, aware, &version)) {
            found = child;
            break;
        }
        parent = child;
    }
    if (!found)
        return 0;
    unsigned long via = 0;
    *proxy = Property(found, Names().xdndProxy, &via) && via ? static_cast<Window>(via) : found;
    return found;
}

void Enter(Window target, Window proxy)
{
    g_offer.target = target;
    g_offer.targetProxy = proxy;
    g_offer.accepted = false;
    g_offer.awaitingStatus = false;
    const auto& t = g_offer.types;
    // Bit 0 tells the target to read XdndTypeList because more than three types are offered. For
    // example, four formats send the first three here with the bit set.
    const long more = t.size() > 3 ? 1 : 0;
    SendToTarget(Names().xdndEnter, (kXdndVersion << 24) | more, t.size() > 0 ? static_cast<long>(t[0]) : 0,
                 t.size() > 1 ? static_cast<long>(t[1]) : 0, t.size() > 2 ? static_cast<long>(t[2]) : 0);
}

void Leave()
{
    if (g_offer.target)
        SendToTarget(Names().xdndLeave, 0, 0, 0, 0);
    g_offer.target = g_offer.targetProxy = 0;
    g_offer.accepted = false;
    g_offer.awaitingStatus = false;
    g_offer.positionPending = false;
}

void SendPosition(int xRoot, int yRoot, Time time)
{
    if (g_offer.awaitingStatus) {
        // One position at a time: the latest goes when the answer comes.
        g_offer.positionPending = true;
        g_offer.pendingX = xRoot;
        g_offer.pendingY = yRoot;
        g_offer.pendingTime = time;
        return;
    }
    g_offer.awaitingStatus = true;
    g_offer.positionPending = false;
    // The point packs x into the high 16 bits and y into the low 16: x=100, y=50 gives
    // 100*65536+50 = 6553650.
    SendToTarget(Names().xdndPosition, 0, (static_cast<long>(xRoot) << 16) | (yRoot & 0xFFFF), static_cast<long>(time),
                 static_cast<long>(Names().xdndActionCopy));
}

void FinishDrag()
{
    // The XdndSelection entry in bySelection stays, so a target can still fetch the data after the
    // drop.
    g_offer.dragging = false;
    g_offer.released = false;
    g_offer.target = g_offer.targetProxy = 0;
    g_offer.awaitingStatus = g_offer.positionPending = false;
}

void DropOrLeave()
{
    // A drop goes only to a target whose latest status accepted; any other target gets a leave.
    if (g_offer.target && g_offer.accepted)
        SendToTarget(Names().xdndDrop, 0, static_cast<long>(g_offer.releaseTime), 0, 0);
    else
        Leave();
    FinishDrag();
}

// A target that never answers gets what it last said.
void GiveUpWaiting(void*)
{
    // Does nothing when the status came in time, since OnStatus has already finished the drag.
    if (g_offer.dragging && g_offer.released)
        DropOrLeave();
}

void OnStatus(const XClientMessageEvent& e)
{
    // A status from any window other than the current target, such as one already left, is stale
    // and ignored.
    if (static_cast<Window>(e.data.l[0]) != g_offer.target)
        return;
    g_offer.awaitingStatus = false;
    g_offer.accepted = (e.data.l[1] & 1) != 0;
    // The release came while waiting, so this answer decides between drop and leave.
    if (g_offer.released) {
        DropOrLeave();
        return;
    }
    // Motions held back while waiting go out now, as one position with the last point.
    if (g_offer.positionPending)
        SendPosition(g_offer.pendingX, g_offer.pendingY, g_offer.pendingTime);
}

void Answer(const XSelectionRequestEvent& r)
{
    ::Display* d = g_offer.display;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    // A requestor that names no property is answered in the property named by the target.
    const Atom property = r.property != None ? r.property : r.target;
    auto held = g_offer.bySelection.find(r.selection);
    if (held != g_offer.bySelection.end()) {
        // TARGETS lists itself first, then each held format.
        if (r.target == Names().targets) {
            std::vector<Atom> targets{Names().targets};
            for (const auto& f : held->second)
                targets.push_back(f.first);
            XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
            reply.property = property;
        } else {
            // The first held format with the requested target wins. A target not held leaves the
            // property None, which tells the requestor the conversion failed.
            for (const auto& f : held->second) {
                if (f.first != r.target)
                    continue;
                XChangeProperty(d, r.requestor, property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(f.second.data()),
                                static_cast<int>(f.second.size()));
                reply.property = property;
                break;
            }
        }
    }
    // The requestor always gets a SelectionNotify, whether or not there was data.
    XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
}

// Events for our window; FLTK never sees them.
int OnEvent(void* event, void*)
{
    const XEvent& e = *static_cast<const XEvent*>(event);
    switch (e.type) {
    case SelectionRequest:
        // Events for other windows go on to FLTK untouched.
        if (e.xselectionrequest.owner != g_offer.window)
            return 0;
        Answer(e.xselectionrequest);
        return 1;
    case SelectionClear:
        if (e.xselectionclear.window != g_offer.window)
            return 0;
        // Another client now owns this selection, so its data is no longer served.
        g_offer.bySelection.erase(e.xselectionclear.selection);
        return 1;
    case ClientMessage:
        if (e.xclient.window != g_offer.window)
            return 0;
        if (e.xclient.message_type == Names().xdndStatus)
            OnStatus(e.xclient);
        return 1;   // XdndFinished: nothing is kept for the target
    default: return 0;
    }
}

bool Own(Atom selection, const X11Formats& formats, Time time)
{
    const std::vector<Atom> types = TypesOf(formats);
    auto& held = g_offer.bySelection[selection];
    held.clear();
    for (size_t i = 0; i < formats.size(); ++i)
        held.emplace_back(types[i], formats[i].second);
    XSetSelectionOwner(g_offer.display, selection, g_offer.window, time);
    // The server can refuse, for instance for a time older than the current owner's, so ownership
    // is read back rather than assumed.
    const bool owned = XGetSelectionOwner(g_offer.display, selection) == g_offer.window;
    if (!owned)
        g_offer.bySelection.erase(selection);
    XFlush(g_offer.display);
    return owned;
}

}   // namespace

bool X11OfferClipboard(::Display* display, const X11Formats& formats, Time time)
{
    if (!EnsureWindow(display))
        return false;
    return Own(Names().clipboard, formats, time);
}

void X11BeginDrag(::Display* display, const X11Formats& formats, int xRoot, int yRoot, Time time)
{
    if (!EnsureWindow(display))
        return;
    // A drag still under way leaves its current target before the new one starts.
    if (g_offer.dragging)
        Leave();
    g_offer.types = TypesOf(formats);
    // The full type list is on our window before any XdndEnter can tell a target to read it.
    XChangeProperty(display, g_offer.window, Names().xdndTypeList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(g_offer.types.data()),
                    static_cast<int>(g_offer.types.size()));
    if (!Own(Names().xdndSelection, formats, time))
        return;
    g_offer.dragging = true;
    g_offer.released = false;
    g_offer.target = g_offer.targetProxy = 0;
    // The first move enters the window under the start point and sends the first position.
    X11MoveDrag(xRoot, yRoot, time);
}

void X11MoveDrag(int xRoot, int yRoot, Time time)
{
    // After release only the status answer matters; further motions are dropped.
    if (!g_offer.dragging || g_offer.released)
        return;
    Window proxy = 0;
    const Window under = AwareWindowAt(xRoot, yRoot, &proxy);
    // On crossing to another window, the old target gets a leave and the new one, if any, an
    // enter.
    if (under != g_offer.target) {
        Leave();
        if (under)
            Enter(under, proxy);
    }
    if (g_offer.target)
        SendPosition(xRoot, yRoot, time);
}

void X11EndDrag(Time time)
{
    if (!g_offer.dragging)
        return;
    // Kept so that a later status or the timeout can finish the drop with the release time.
    g_offer.released = true;
    g_offer.releaseTime = time;
    // A target still deciding on the last position is waited for: its
    // answer (OnStatus) drops or leaves.
    if (!g_offer.awaitingStatus)
        DropOrLeave();
    else
        Fl::add_timeout(kStatusWaitSeconds, GiveUpWaiting);
}

bool X11Dragging() { return g_offer.dragging; }
