// The display: what the framework needs of a window system. The FLTK
// backend shows real windows; the null backend keeps only the models, for
// tests without a screen. Exactly one is current. UI thread, except where
// a hook says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/CString.h"
#include "platform/framework/FileDialogModel.h"
#include "platform/winapi/WinTypes.h"

// What a file chooser is asked to show.
struct FileChooserRequest {
    HWND owner = nullptr;             // disabled while the chooser is open
    std::string title;
    std::vector<FileFilter> filters;  // as the program gave them
    std::string fileName;             // proposed name
    std::string directory;            // POSIX folder to start in
    // The listing, navigation and reading of names; the chooser shows its
    // folder and entries and hands it what the user does.
    FileDialogModel* model = nullptr;
};

class Display {
public:
    virtual ~Display() = default;

    // Connects to the screen; false when there is none (see LastError).
    virtual bool Open() { return true; }
    // Why Open failed.
    virtual std::string LastError() const { return std::string(); }
    // Builds the views of a dialog's window model and its controls.
    virtual void CreateViews(HWND /*dialog*/) {}
    // Sleeps until an event or a posted message arrives and handles the
    // events (not the posted messages); returns after at most timeoutMs.
    virtual void WaitForEvents(int timeoutMs = 100);
    // Shows a modal message box owned by owner (disabled meanwhile) and
    // returns when it is closed; posted messages are handled meanwhile.
    // Default: writes the text to stderr and returns IDOK.
    virtual int MessageBox(HWND owner, const CString& caption, const CString& text, UINT type);
    // Runs a modal Save chooser; true with the name the user confirmed, as
    // typed (request.model reads it: a bare name in the model's folder, a
    // drive path or an absolute POSIX path), false when cancelled. Posted
    // messages are handled meanwhile. Default: cancelled.
    virtual bool ChooseSaveFile(const FileChooserRequest& request, std::string* chosen);
    // A modal question with Yes and No; true for Yes. Default: No.
    virtual bool AskYesNo(HWND owner, const CString& caption, const CString& text);
};

// Offers an input message of dialog's window to the framework before the
// window system handles it: the main loop's pre-translation, or the dialog
// keys of the modal dialog that runs now. True when it was consumed.
bool FrameworkPreTranslate(HWND dialog, MSG* msg);

// The current display; the FLTK one unless a test installed another.
Display& TheDisplay();
// Replaces the current display (tests install the null one).
void InstallDisplay(std::unique_ptr<Display> display);
// The one place that picks a backend: FLTK, or null when headless. The
// backend defines it (platform/fltk/DisplayFactory.cpp).
std::unique_ptr<Display> CreateDisplay(bool headless);

// The loop of every loop: handles events and posted messages (each first
// offered to AfxPreTranslateMessage when preTranslate) until done() is true.
void PumpUntil(bool preTranslate, const std::function<bool()>& done);
// Runs the modal loop of the framework for dialog (or a message box when
// dialog is null) until done() is true: events and posted messages are
// handled, without the main dialog's pre-translation.
void RunModalLoop(HWND dialog, const std::function<bool()>& done);
// Depth of the modal loops running now; 0 in the main loop.
int ModalDepth();
// The dialog of the innermost modal loop, or null (none, or a message box).
HWND ModalDialog();
