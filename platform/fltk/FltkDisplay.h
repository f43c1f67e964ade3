// The FLTK display: real windows on the X server. Every event on a dialog's
// window is first turned into the old system's message and offered to the
// framework through the host it was opened with (the main loop's
// pre-translation, or the dialog keys of the running modal dialog); FLTK
// handles only what nobody consumed. UI thread, except Wake.
#pragma once

#include <memory>

#include "platform/framework/Display.h"

class FltkDisplay : public Display {
public:
    FltkDisplay();
    ~FltkDisplay() override;
    // Until Open succeeded (and when it failed) there is no screen: the
    // display works as the null one.
    bool Open(DisplayHost& host) override;
    std::string LastError() const override;
    void CreateViews(HWND dialog) override;
    void WaitForEvents(int timeoutMs = -1, std::vector<pollfd>* watch = nullptr) override;
    // Any thread: Fl::awake() once connected.
    void Wake() override;
    int MessageBox(HWND owner, const CString& caption, const CString& text, UINT type) override;
    bool ChooseSaveFile(const FileChooserRequest& request, std::string* chosen) override;
    bool AskYesNo(HWND owner, const CString& caption, const CString& text) override;
    std::string ExternalWindowHandle(HWND window) override;

    // Whether the X server agreed to report a held key as repeated presses
    // and one release (known after Open).
    bool DetectableAutoRepeat() const;

    // Opaque; defined in the .cpp (FLTK's C callbacks reach it).
    struct State;

private:
    std::unique_ptr<State> m;
};
