// Data offered to other Wayland clients in several formats at once, which
// FLTK 1.4 cannot do (its clipboard and its drag offer text only): the
// clipboard (the data device's selection) and the source side of a drag.
// FLTK gives no seat, serial or data device, so we bind a seat and a data
// device manager of our own on FLTK's connection, with a pointer and a
// keyboard of our own that learn the serials the compositor asks for (the
// press that starts a drag, the key of a copy). Their events are dispatched
// by FLTK's own loop. Only FltkBackend uses this, on Wayland. UI thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct wl_display;

// MIME types and their bytes.
using WaylandFormats = std::vector<std::pair<std::string, std::string>>;

// Binds the seat and the data device manager; before the first press or
// key whose serial a drag or a copy will need. False where the compositor
// has neither.
bool WaylandWatchInput(wl_display* display);

// Sets the selection to these formats, once the events now being handled
// are done (the key that asked for it brings the serial). False when there
// is no seat or data device manager.
bool WaylandOfferClipboard(const WaylandFormats& formats);

// A drag of these formats (copy), from the surface under the pointer, by
// the button held down now. The compositor runs it to its end; false when
// it could not be started.
bool WaylandBeginDrag(const WaylandFormats& formats);
// From the start of a drag of ours until the compositor says it is over.
bool WaylandDragging();
