#!/usr/bin/env python3
"""A GTK window on Wayland that takes a drop, for the drag tests.

wayland_peer.py target REPORT: a window titled "Drop Target" that, at a drop,
asks for text/uri-list and text/plain;charset=utf-8 and writes REPORT: a line
"offered=<type>" for each type the source offered, then "<type>=<bytes, hex>"
for each type it asked for.
"""
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

WANTED = ["text/uri-list", "text/plain;charset=utf-8"]


def target(report):
    offered = []
    got = {}
    window = Gtk.Window(title="Drop Target")
    label = Gtk.Label(label="drop here")
    label.drag_dest_set(Gtk.DestDefaults.MOTION | Gtk.DestDefaults.HIGHLIGHT,
                        [Gtk.TargetEntry.new(t, Gtk.TargetFlags.OTHER_APP, i) for i, t in enumerate(WANTED)],
                        Gdk.DragAction.COPY)

    def write():
        with open(report + ".part", "w") as out:
            for t in offered:
                out.write("offered=%s\n" % t)
            for t in WANTED:
                if t in got:
                    out.write("%s=%s\n" % (t, got[t].hex()))
        os.replace(report + ".part", report)

    def on_drop(widget, context, x, y, time):
        offered[:] = [t.name() for t in context.list_targets()]
        for t in WANTED:
            widget.drag_get_data(context, Gdk.Atom.intern(t, False), time)
        return True

    def on_data(widget, context, x, y, data, info, time):
        got[data.get_target().name()] = bytes(data.get_data() or b"")
        if all(t in got for t in WANTED):
            Gtk.drag_finish(context, True, False, time)
            write()

    label.connect("drag-drop", on_drop)
    label.connect("drag-data-received", on_data)
    return window, label


if len(sys.argv) >= 3 and sys.argv[1] == "target":
    window, child = target(sys.argv[2])
else:
    sys.exit("usage: wayland_peer.py target REPORT")
window.set_default_size(300, 200)
window.add(child)
window.connect("destroy", Gtk.main_quit)
window.show_all()
GLib.timeout_add_seconds(60, Gtk.main_quit)
Gtk.main()
