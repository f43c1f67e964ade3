// Data offered to other X clients in several formats at once, which FLTK
// cannot do (its selections and its drag offer text only): the clipboard
// (CLIPBOARD) and the source side of an XDND drag. One unmapped window of
// ours owns the selections and gets the drop target's answers; FLTK hands
// us the events for it through its system handler, before it looks at them
// itself. Only FltkBackend uses this, on X11. UI thread.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <utility>
#include <vector>

// Formats and their bytes, as MIME types or X target names.
using X11Formats = std::vector<std::pair<std::string, std::string>>;

// Takes CLIPBOARD with these formats (TARGETS answered too). False when
// the server gave it to no one.
bool X11OfferClipboard(::Display* display, const X11Formats& formats, Time time);

// An XDND drag, driven by the press that started it: Begin at the pointer's
// screen position, Move for each further motion, End at the release (drop
// where the target accepted, else leave). A target is the top-most window
// under the pointer that is XdndAware (its proxy where it names one).
void X11BeginDrag(::Display* display, const X11Formats& formats, int xRoot, int yRoot, Time time);
void X11MoveDrag(int xRoot, int yRoot, Time time);
void X11EndDrag(Time time);
bool X11Dragging();
