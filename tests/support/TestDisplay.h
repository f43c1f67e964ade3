// The displays tests run on: the one place that knows how the program's
// display without a screen is made and installed, and a display whose Save
// chooser and question answer from a script.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Display.h"
#include "platform/framework/NullDisplay.h"

// Installs display, behind the message-box recorder when one records now
// (it keeps the boxes, display gets everything else).
void InstallTestDisplay(std::unique_ptr<Display> display);
// Installs the display without a screen, as the program has with no X server.
void InstallNullDisplay();

// Installs display for this object's lifetime, then the one without a screen.
class ScopedDisplay {
public:
    explicit ScopedDisplay(std::unique_ptr<Display> display);
    ~ScopedDisplay();
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;
};

// No screen. The Save chooser gives the scripted choices in turn ("" or none
// left cancels) and records each request; the question gives the scripted
// answers in turn, then `yes`, and records each text.
class ScriptedDisplay : public NullDisplay {
public:
    bool ChooseSaveFile(const FileChooserRequest& request, std::string* chosen) override;
    bool AskYesNo(HWND owner, const CString& caption, const CString& text) override;
    // With cancelDialogsBut set, every other dialog is cancelled as soon as
    // its loop runs, so that a key that opens one can be pressed safely.
    void CreateViews(HWND dialog) override;

    std::deque<std::string> choices;   // "" cancels
    std::deque<bool> answers;
    bool yes = false;           // once answers run out
    int cancelDialogsBut = 0;   // a dialog id; 0 cancels none

    std::vector<FileChooserRequest> requests;
    std::vector<std::string> questions;
};
