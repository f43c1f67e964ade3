// Real input and screen reading for the display tests, through the X server
// (xdotool sends XTest events; ImageMagick reads the screen). Kept apart from
// the display headers: X11's Display type would clash with ours.
#pragma once

#include <string>

// Runs "xdotool ARGS"; true when it succeeded.
bool Xdo(const std::string& args);
// The X window of the top-level window titled exactly title, or 0.
unsigned long FindWindowByTitle(const std::string& title);
// Asks the window to close, as a window manager's close box does.
void SendCloseRequest(unsigned long window);

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// The colour of the screen pixel at x, y.
Rgb ScreenPixel(int x, int y);
// The screen's pixels in a rectangle: rows top to bottom, 3 bytes (r, g, b)
// a pixel; empty when it could not be read.
std::string ScreenArea(int x, int y, int w, int h);
// Whether pixels read by ScreenArea hold ink: a channel darker than the
// dialog face, as text drawn on it has.
bool HasInk(const std::string& pixels);
// Whether two areas read by ScreenArea, of the same size, look alike: few
// pixels differ more than antialiasing makes them differ (the same glyphs
// placed a fraction of a pixel apart).
bool LookAlike(const std::string& a, const std::string& b);

// A window manager of the test's own, for the next top-level window that is
// mapped: it maps the window inside a frame of its own, unmapped, and maps
// the frame only after delayMs, under a cover window, so that the window
// becomes viewable with no event at all reaching its program. Then it
// watches which window has the keyboard for up to watchMs and uncovers.
class LateFrameManager {
public:
    LateFrameManager(int delayMs, int watchMs);
    ~LateFrameManager();   // after the managed window is gone
    bool Running() const { return running_; }
    // Waits until the watch is over; the window it framed (0 if none came)
    // and whether that window had the keyboard before the watch ran out.
    unsigned long Finish(bool* focused);

private:
    void Run();
    struct State;
    State* s_;
    bool running_ = false;
};
