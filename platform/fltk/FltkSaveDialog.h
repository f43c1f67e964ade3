// The Save dialog on FLTK widgets: the folder shown as a drive path, its
// subfolders and the files that match the chosen filter, a name field and
// the filter's choice, Save and Cancel. Double-clicking a folder (or
// Enter on it, or typing its name) opens it; the name field takes a bare
// name, a drive path or a POSIX path. Its owner is disabled while it is
// open; the loop it runs in handles posted messages. It never changes the
// process's current directory. Private to platform/fltk. UI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/framework/Display.h"

class FltkSaveDialog {
public:
    // True with the chosen absolute POSIX path in *chosen (its last part
    // may be a drive path as typed); false when cancelled. modalLoop runs
    // events until its argument returns true.
    static bool Run(const FileChooserRequest& request, std::string* chosen,
                    const std::function<void(const std::function<bool()>&)>& modalLoop);

    // FLTK's pattern for one of the program's: blanks dropped, "*.*" as
    // "*", alternatives separated by ";" as "{a,b}".
    static std::string FltkPattern(const std::string& pattern);
};
