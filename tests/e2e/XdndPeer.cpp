// Another program on the desktop, for the drag-and-drop tests: a small X
// client that speaks XDND from either side.
//   xdnd_peer target X Y OUT    a window at X, Y (screen) that takes any
//                               drop; writes the types offered and the
//                               data of text/uri-list and text/plain to OUT
//                               ("type=..." lines, then "<type>=<data>",
//                               bytes as they came) and ends; OUT.ready
//                               appears once the window is shown.
//   xdnd_peer source X Y URI... drops the URIs (text/uri-list) on the
//                               window under X, Y; exit 0 when the target
//                               took the drop, 3 when it refused it, 4 when
//                               no target answered.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The one display connection that every helper below uses. main opens it before it calls Target or
// Source.
Display* d = nullptr;
// False for only_if_exists makes the server create a missing atom, so every call gives a usable
// atom. Each call is a request to the server.
Atom A(const char* name) { return XInternAtom(d, name, False); }

// Waits for the next event, at most ms; false on timeout.
bool NextEvent(XEvent* e, int ms)
{
    // The deadline is fixed once, so the time left shrinks across wakeups that bring no whole
    // event. poll sleeps on the connection's socket, and XPending then reads what arrived.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!XPending(d)) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, left);
    }
    XNextEvent(d, e);
    return true;
}

// Builds a 32-bit ClientMessage that names `about` in its window field and sends it to `to`. With
// an empty event mask it goes to the client that created that window. The flush sends it at once,
// since the caller may block in NextEvent next.
void Send(Window to, Window about, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, &e);
    XFlush(d);
}

// Reads up to 1 << 20 units and deletes the property, which tells the selection owner that the
// read is done. For 8-bit data the byte length is count, for example 12 bytes for 12 items. The
// result is empty when the read fails or the property is absent.
std::string ReadProperty(Window w, Atom property, Atom* type)
{
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, type, &format, &count, &after, &data) ==
            Success &&
        data) {
        bytes.assign(reinterpret_cast<char*>(data), count * (format / 8));
        XFree(data);
    }
    return bytes;
}

int Target(int x, int y, const char* out)
{
    // A white window of 200 by 150 pixels with its corner at X, Y on the root.
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 200, 150, 0, 0, 0xFFFFFF);
    XSetWindowAttributes a{};
    a.override_redirect = True;   // stays where it is put, with or without a window manager
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
    // Announces XDND version 5, which makes the window a drop target that AwareAt and other
    // sources can find.
    const long version = 5;
    XChangeProperty(d, w, A("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // StructureNotifyMask is what brings the MapNotify that writes the .ready file.
    XSelectInput(d, w, StructureNotifyMask | PropertyChangeMask);
    XMapRaised(d, w);
    XFlush(d);
    std::string report;
    // The types are fetched in this order. next indexes wanted, source comes from XdndEnter, and
    // dropTime from XdndDrop is used for every conversion.
    std::vector<std::string> wanted{"text/uri-list", "text/plain"};
    size_t next = 0;
    Window source = 0;
    Time dropTime = CurrentTime;
    XEvent e;
    // Every event restarts the 30-second wait. After 30 seconds of silence the function returns 1
    // and writes no OUT.
    while (NextEvent(&e, 30000)) {
        if (e.type == MapNotify) {
            // The .ready file holds the window id and is written only after the window is mapped.
            std::ofstream(std::string(out) + ".ready") << w << "\n";
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndEnter")) {
            source = static_cast<Window>(e.xclient.data.l[0]);
            std::vector<Atom> types;
            // Bit 0 of l[1] means the source has more than three types, which are then read from
            // its XdndTypeList, up to 64 atoms. Otherwise l[2] to l[4] carry them, and zeros are
            // skipped.
            if (e.xclient.data.l[1] & 1) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(d, source, A("XdndTypeList"), 0, 64, False, XA_ATOM, &type, &format, &count,
                                       &after, &data) == Success &&
                    data) {
                    for (unsigned long i = 0; i < count; ++i)
                        types.push_back(reinterpret_cast<Atom*>(data)[i]);
                    XFree(data);
                }
            } else {
                for (int i = 2; i < 5; ++i)
                    if (e.xclient.data.l[i])
                        types.push_back(static_cast<Atom>(e.xclient.data.l[i]));
            }
            // A later XdndEnter replaces the types listed by an earlier one.
            report.clear();
            for (Atom t : types) {
                char* name = XGetAtomName(d, t);
                report += std::string("type=") + name + "\n";
                XFree(name);
            }
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndPosition")) {
            // Every position is accepted, with bit 0 of l[1] set and the copy action in l[4],
            // whatever the types or the point. The rectangle in l[2] and l[3] is left at zero.
            Send(source, source, A("XdndStatus"), static_cast<long>(w), 1, 0, 0,
                 static_cast<long>(A("XdndActionCopy")));
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndDrop")) {
            dropTime = static_cast<Time>(e.xclient.data.l[2]);
            // l[2] of the drop holds its timestamp. The first wanted type is asked for, with its
            // data to go into XDND_DATA on this window.
            XConvertSelection(d, A("XdndSelection"), A(wanted[next].c_str()), A("XDND_DATA"), w, dropTime);
            XFlush(d);
        } else if (e.type == SelectionNotify) {
            Atom type = None;
            // A None property means the owner refused that type, and the report records
            // "<refused>".
            const std::string data =
                e.xselection.property == None ? "<refused>" : ReadProperty(w, A("XDND_DATA"), &type);
            report += wanted[next] + "=" + data + "\n";
            // Conversions run one after another. Once text/uri-list is answered, next becomes 1
            // and text/plain is requested. When next reaches 2 it equals the list size, so the
            // drop is finished.
            if (++next < wanted.size()) {
                XConvertSelection(d, A("XdndSelection"), A(wanted[next].c_str()), A("XDND_DATA"), w, dropTime);
                XFlush(d);
                continue;
            }
            // l[1] = 1 says the drop was accepted, and l[2] names the copy action.
            Send(source, source, A("XdndFinished"), static_cast<long>(w), 1, static_cast<long>(A("XdndActionCopy")), 0,
                 0);
            // The report is written to .tmp and then renamed, so a reader waiting for OUT never
            // sees half of it.
            std::ofstream(std::string(out) + ".tmp") << report;
            std::rename((std::string(out) + ".tmp").c_str(), out);
            return 0;
        }
    }
    return 1;
}

// The deepest XdndAware window under the point.
Window AwareAt(int x, int y)
{
    // Walks down from the root. At each level the root point is translated into the current parent
    // to get the child under it. The walk stops at the first window that has XdndAware, so an
    // outer aware window wins over inner ones. It descends at most 32 levels and returns 0 when
    // none is found.
    Window root = DefaultRootWindow(d), parent = root, child = 0, found = 0;
    for (int depth = 0; depth < 32; ++depth) {
        int cx, cy;
        // child comes back 0 when the point lies on the parent itself and in none of its children.
        if (!XTranslateCoordinates(d, root, parent, x, y, &cx, &cy, &child) || !child)
            break;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // One item of any type is enough, since only the property's presence counts.
        if (XGetWindowProperty(d, child, A("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            XFree(data);
            found = child;
            break;
        }
        parent = child;
    }
    return found;
}

int Source(int x, int y, const std::vector<std::string>& uris)
{
    std::string list;
    for (const auto& u : uris)
        list += u + "\r\n";
    // A 1 by 1 window that is never mapped. It only owns the selection and is the source named in
    // the messages.
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    // The selection is owned before any message goes out, so the target's conversion requests
    // reach this client.
    XSetSelectionOwner(d, A("XdndSelection"), w, CurrentTime);
    Window target = AwareAt(x, y);
    if (!target)
        return 4;
    const Atom types[] = {A("text/uri-list"), A("text/plain")};
    // 5L << 24 puts version 5 in the high byte and leaves bit 0 clear, so the two types are given
    // inline in l[2] and l[3].
    Send(target, target, A("XdndEnter"), static_cast<long>(w), 5L << 24, static_cast<long>(types[0]),
         static_cast<long>(types[1]), 0);
    // x goes in the high 16 bits and y in the low ones, so 100, 50 becomes 0x00640032.
    Send(target, target, A("XdndPosition"), static_cast<long>(w), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
         static_cast<long>(A("XdndActionCopy")));
    XEvent e;
    bool accepted = false, answered = false;
    while (NextEvent(&e, 5000)) {
        if (e.type == ClientMessage && e.xclient.message_type == A("XdndStatus")) {
            answered = true;
            accepted = (e.xclient.data.l[1] & 1) != 0;
            // A refusal is answered with XdndLeave and exit code 3. An acceptance is followed by
            // the drop.
            if (!accepted) {
                Send(target, target, A("XdndLeave"), static_cast<long>(w), 0, 0, 0, 0);
                return 3;
            }
            Send(target, target, A("XdndDrop"), static_cast<long>(w), 0, CurrentTime, 0, 0);
        } else if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            reply.property = None;
            // All four of these targets get the same URI list as 8-bit data in the requestor's
            // property. Any other target gets a None property, which is a refusal.
            if (r.target == types[0] || r.target == types[1] || r.target == A("UTF8_STRING") ||
                r.target == A("text/plain;charset=utf-8")) {
                XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                reply.property = r.property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndFinished")) {
            return 0;
        }
    }
    // After 5 seconds of silence the result is 0 if the target answered, since a refusal has
    // already returned 3, and 4 if no one answered.
    return answered ? 0 : 4;
}

}   // namespace

int main(int argc, char** argv)
{
    d = XOpenDisplay(nullptr);
    // The code needs a mode, X, Y and at least one more argument, which is OUT or the first URI. A
    // bad call or no display gives exit code 2.
    if (!d || argc < 5)
        return 2;
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    if (std::strcmp(argv[1], "target") == 0)
        return Target(x, y, argv[4]);
    if (std::strcmp(argv[1], "source") == 0)
        return Source(x, y, std::vector<std::string>(argv + 4, argv + argc));
    return 2;
}
