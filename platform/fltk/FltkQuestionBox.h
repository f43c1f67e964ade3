// A modal question with the buttons Yes (the default: Enter, Y) and No
// (Esc, N, the close box). Its owner is disabled while it is open; the loop
// it runs in handles posted messages. Private to platform/fltk. UI thread.
#pragma once

#include <string>

#include "platform/framework/DisplayHost.h"
#include "platform/winapi/Window.h"

class FltkQuestionBox {
public:
    // True for Yes. text may hold "\n" line breaks.
    static bool Run(HWND owner, const std::string& caption, const std::string& text, DisplayHost& host);
};
