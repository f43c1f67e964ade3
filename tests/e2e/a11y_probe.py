#!/usr/bin/python3
"""What a client of the accessibility bus reads of the program, for the
screen-reader tests: pyatspi, as Orca reads it.

  a11y_probe.py wait-app NAME SECONDS     until NAME is on the bus with a window (exit 1 if not)
  a11y_probe.py wait-reader SECONDS       until Orca is on the bus
  a11y_probe.py tree NAME                 its tree: one line per object
  a11y_probe.py labels NAME               each label that labels something, and the text it labels
  a11y_probe.py press NAME BUTTON         does the named button's action
  a11y_probe.py enable                    turns accessibility on (as a desktop's toggle does)
  a11y_probe.py wait-bus SECONDS          until the accessibility bus's launcher is on the session bus
"""
import sys
import time

pyatspi = None   # imported once the buses are up: importing it connects


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == name:
            return app
    return None


def walk(obj, depth=0):
    yield obj, depth
    # A list's items are many; the first few say enough.
    limit = 8 if obj.getRole() == pyatspi.ROLE_LIST else None
    for i, child in enumerate(obj):
        if limit is not None and i >= limit:
            break
        if child is not None:
            yield from walk(child, depth + 1)


def text_of(obj):
    try:
        t = obj.queryText()
        return t.getText(0, -1)
    except NotImplementedError:
        return None


def describe(obj):
    states = sorted(pyatspi.stateToString(s) for s in obj.getState().getStates())
    line = "%s|%s|%s" % (obj.getRoleName(), obj.name, ",".join(states))
    if obj.description:
        line += "|description=" + obj.description.replace("\n", "\\n")
    text = text_of(obj)
    if text is not None:
        line += "|text=" + text.replace("\n", "\\n")
    try:
        c = obj.queryComponent()
        x, y, w, h = c.getExtents(pyatspi.DESKTOP_COORDS)
        line += "|extents=%d,%d,%d,%d" % (x, y, w, h)
    except NotImplementedError:
        pass
    return line


def main():
    cmd = sys.argv[1]
    if cmd == "wait-bus":
        from gi.repository import Gio, GLib
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        deadline = time.time() + float(sys.argv[2])
        while time.time() < deadline:
            reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                                  Gio.DBusCallFlags.NONE, -1, None)
            if reply.unpack()[0]:
                return 0
            time.sleep(0.1)
        return 1
    if cmd == "enable":
        from gi.repository import Gio, GLib
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                      None, Gio.DBusCallFlags.NONE, -1, None)
        return 0
    global pyatspi
    import pyatspi
    if cmd == "wait-reader":
        deadline = time.time() + float(sys.argv[2])
        while time.time() < deadline:
            if find_app("orca") is not None:
                return 0
            time.sleep(0.1)
        return 1
    name = sys.argv[2]
    if cmd == "wait-app":
        deadline = time.time() + float(sys.argv[3])
        while time.time() < deadline:
            app = find_app(name)
            if app is not None and app.childCount > 0:
                return 0
            time.sleep(0.1)
        return 1
    app = find_app(name)
    if app is None:
        print("no application %s" % name)
        return 1
    if cmd == "tree":
        for obj, depth in walk(app):
            print("  " * depth + describe(obj))
    elif cmd == "labels":
        for obj, _ in walk(app):
            for rel in obj.getRelationSet():
                if rel.getRelationType() == pyatspi.RELATION_LABEL_FOR:
                    target = rel.getTarget(0)
                    print("%s=%s" % (obj.name, text_of(target) if text_of(target) is not None else target.name))
    elif cmd == "press":
        for obj, _ in walk(app):
            if obj.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON) and obj.name == sys.argv[3]:
                action = obj.queryAction()
                return 0 if action.doAction(0) else 1
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
