// The display: what the framework needs of a window system. The FLTK
// backend shows real windows; the null one (NullDisplay.h) keeps only the
// models, for tests without a screen. Exactly one is current. UI thread,
// except Wake.
#pragma once

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/CString.h"
#include "platform/framework/DisplayHost.h"
#include "platform/framework/FileDialogModel.h"
#include "platform/winapi/WinTypes.h"

// What a file chooser is asked to show.
struct FileChooserRequest {
    HWND owner = nullptr;   // disabled while the chooser is open
    std::string title;
    std::vector<FileFilter> filters;   // as the program gave them
    std::string fileName;              // proposed name
    std::string directory;             // POSIX folder to start in
    // The listing, navigation and reading of names; the chooser shows its
    // folder and entries and hands it what the user does.
    FileDialogModel* model = nullptr;
};

class Display {
public:
    virtual ~Display() = default;

    // Connects to the screen; false when there is none (see LastError).
    // host serves the display for its lifetime: input is offered to it
    // first, and the backend's own boxes run in its modal loop.
    virtual bool Open(DisplayHost& host) = 0;
    // Why Open failed.
    virtual std::string LastError() const = 0;
    // Builds the views of a dialog's window model and its controls.
    virtual void CreateViews(HWND dialog) = 0;
    // Sleeps until an event, a Wake or a timer of the window system, or
    // until one of the watched descriptors is ready, then handles the events
    // (not the posted messages) and sets the watched descriptors' revents.
    // With timeoutMs >= 0 it returns after at most that long.
    virtual void WaitForEvents(int timeoutMs = -1, std::vector<pollfd>* watch = nullptr) = 0;
    // Any thread. Makes the WaitForEvents that sleeps now, or else the next
    // one, return.
    virtual void Wake() = 0;
    // Shows a modal message box owned by owner (disabled meanwhile) and
    // returns when it is closed; posted messages are handled meanwhile.
    virtual int MessageBox(HWND owner, const CString& caption, const CString& text, UINT type) = 0;
    // Runs a modal Save chooser; true with the name the user confirmed, as
    // typed (request.model reads it: a bare name in the model's folder, a
    // drive path or an absolute POSIX path), false when cancelled. Posted
    // messages are handled meanwhile.
    virtual bool ChooseSaveFile(const FileChooserRequest& request, std::string* chosen) = 0;
    // A modal question with Yes and No; true for Yes.
    virtual bool AskYesNo(HWND owner, const CString& caption, const CString& text) = 0;
    // How another program (the desktop's Save dialog) names window's
    // top-level window as its parent: "x11:<XID in hex>", or "" when the
    // display gives it no name.
    virtual std::string ExternalWindowHandle(HWND window) { return (void)window, std::string(); }
};

// The current display: the one installed last, or a null display.
Display& TheDisplay();
// Replaces the current display (the program's entry installs the window
// system's; tests install a null or scripted one) and returns the one it
// replaces, if any. Null uninstalls.
std::unique_ptr<Display> InstallDisplay(std::unique_ptr<Display> display);
// Whether a display was installed.
bool DisplayInstalled();
