// The display without a screen: dialogs keep only their models, boxes are
// written to stderr, the Save chooser is cancelled and questions get No.
// Waiting sleeps until Wake. Test displays derive from it and script what
// the user does.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/framework/Display.h"

class NullDisplay : public Display {
public:
    bool Open(DisplayHost& host) override;
    std::string LastError() const override;
    void CreateViews(HWND dialog) override;
    void WaitForEvents(int timeoutMs = -1) override;
    void Wake() override;
    // Writes the text to stderr; IDOK.
    int MessageBox(HWND owner, const CString& caption, const CString& text, UINT type) override;
    // Cancelled.
    bool ChooseSaveFile(const FileChooserRequest& request, std::string* chosen) override;
    // Writes the question to stderr; No.
    bool AskYesNo(HWND owner, const CString& caption, const CString& text) override;

private:
    std::mutex m_lock;
    std::condition_variable m_woken;
    bool m_signalled = false;
};
