// The modal message box: caption, text, an exclamation icon and an OK
// button. Its owner is disabled while it is open; Enter, Esc, Space, the OK
// button and the close box end it. Posted messages are handled meanwhile
// (the host's modal loop). Private to platform/fltk. UI thread.
#pragma once

#include <string>

#include "platform/framework/DisplayHost.h"
#include "platform/winapi/Window.h"

class FltkMessageBox {
public:
    // Shows the box and returns IDOK when it is closed. text may hold
    // "\n\r" or "\r\n" line ends; each shows as one line break.
    // The host runs the modal loop.
    static int Run(HWND owner, const std::string& caption, const std::string& text, DisplayHost& host);
};
