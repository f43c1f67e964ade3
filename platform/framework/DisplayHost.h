// What the framework lends a display while it is open: the backend calls
// back through it, never into the framework by name. UI thread.
#pragma once

#include <functional>

#include "platform/winapi/WinTypes.h"

class DisplayHost {
public:
    // Offers an input message of dialog's window to the framework before the
    // window system handles it: the main loop's pre-translation, or the
    // dialog keys of the modal dialog that runs now. True when consumed.
    virtual bool PreTranslate(HWND dialog, MSG* msg) = 0;
    // Runs a modal loop for a box of the backend's own (events and posted
    // messages are handled, without the main loop's pre-translation) until
    // done() is true.
    virtual void RunModal(const std::function<bool()>& done) = 0;

protected:
    ~DisplayHost() = default;
};
