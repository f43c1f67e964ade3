// The Save dialog on FLTK widgets, a view of the request's FileDialogModel:
// the folder shown as a drive path, the model's listing, a name field and
// the filter's choice, Save and Cancel. Double-clicking a folder or drive
// (or Enter on it, or typing its name) opens it; what the name field means
// is the model's to say. Its owner is disabled while it is open; the loop it
// runs in handles posted messages. It never changes the process's current
// directory. Private to platform/fltk. UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/Display.h"

class FltkSaveDialog {
public:
    // True with the name confirmed, as typed, in *chosen; false when
    // cancelled. The host runs the modal loop.
    static bool Run(const FileChooserRequest& request, std::string* chosen, DisplayHost& host);
};
