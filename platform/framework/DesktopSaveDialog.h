// The desktop's own Save dialog, where the session offers one (the XDG
// desktop portal's): CFileDialog asks it first and shows the display's
// chooser only when it is unavailable. The composition installs it; without
// one the display's chooser is the Save dialog. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/FileDialogModel.h"
#include "platform/winapi/WinTypes.h"

struct DesktopSaveRequest {
    HWND owner = nullptr;   // the dialog's parent; disabled by the caller
    std::string title;
    std::vector<FileFilter> filters;   // as the program gave them; the first is current
    std::string fileName;              // proposed name, as the program's bytes
    std::string folder;                // POSIX folder to show, or "" for the desktop's choice
};

struct DesktopSaveAnswer {
    enum class Kind {
        kUnavailable,   // no dialog was shown: take the display's chooser
        kCancelled,
        kChosen,
        kFailed,   // the dialog went away without an answer: reason says why
    };
    Kind kind = Kind::kUnavailable;
    std::string uri;      // kChosen: what the user chose
    std::string path;     // kChosen: its POSIX path when it is a local file, else ""
    size_t filter = 0;    // kChosen: the filter current when the user chose
    std::string reason;   // kFailed
};

class DesktopSaveDialog {
public:
    virtual ~DesktopSaveDialog() = default;
    // Shows the dialog and returns when the user is done with it; the
    // message loop runs meanwhile (posted messages are handled). Returns
    // kUnavailable soon when there is no such dialog to show.
    virtual DesktopSaveAnswer Run(const DesktopSaveRequest& request) = 0;
};

// The one installed, or null. Installing null uninstalls.
DesktopSaveDialog* TheDesktopSaveDialog();
void InstallDesktopSaveDialog(std::unique_ptr<DesktopSaveDialog> dialog);
