// The Save chooser on FLTK's own Fl_File_Chooser (no helper programs, works
// without a window manager). Its owner is disabled while it is open; the
// loop it runs in handles posted messages. It never changes the process's
// current directory. Private to platform/fltk. UI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/framework/Display.h"

class FltkFileChooser {
public:
    // True with the chosen absolute path in *chosen; false when cancelled.
    // modalLoop runs events until its argument returns true.
    static bool Run(const FileChooserRequest& request, std::string* chosen,
                    const std::function<void(const std::function<bool()>&)>& modalLoop);

    // FLTK's filter text for the program's filters: "Name (pattern)" joined
    // by tabs, blanks around names and patterns dropped, "*.*" as "*".
    static std::string FltkFilter(const std::vector<FileFilter>& filters);
};
