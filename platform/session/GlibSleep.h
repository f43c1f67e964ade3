// GLib's default context, run in the message loop's one sleep: its
// descriptors (the session bus's sockets, ...) are watched there and its
// sources run after it, so that every GLib callback runs on the UI thread,
// in the loop that runs now (the main loop or a modal one), and no other
// thread or loop runs the program's objects. An idle context adds no
// timeout: nothing wakes the program up. UI thread.
#pragma once

#include <functional>

// Adds the context to the loop's sleep; once, later calls do nothing.
void RunGlibContextInSleep();
// Runs run once, after the loop's next sleep (the first one, when called
// before the loop runs: by then the first window has gone to the display).
void AfterNextSleep(std::function<void()> run);
