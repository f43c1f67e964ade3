// A headless sway of the test's own, as the Wayland tests run the program:
// its own runtime folder, no input devices (wtype's virtual keyboard is the
// keyboard), pixman drawing, no Xwayland. While it runs, the test's
// environment names it for the programs the test starts (WAYLAND_DISPLAY,
// SWAYSOCK, XDG_RUNTIME_DIR, FLTK_BACKEND=wayland, no DISPLAY); Stop puts
// the environment back.
#pragma once

#include <sys/types.h>

#include <string>

class HeadlessSway {
public:
    ~HeadlessSway() { Stop(); }

    // Whether sway, swaymsg, wtype and grim are here; else why not.
    static bool Available(std::string* why);
    // Starts sway with runtime (mode 0700) as its runtime folder and an
    // output of 1280 x 1024; false, with the end of its log, when it does
    // not come up.
    bool Start(const std::string& runtime, std::string* why);
    void Stop();

    const std::string& Output() const { return output_; }
    const std::string& Runtime() const { return runtime_; }

private:
    pid_t pid_ = -1;
    std::string runtime_, output_, previousDisplay_;
};
