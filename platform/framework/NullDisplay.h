// The display without a screen: dialogs keep only their models, boxes are
// written to stderr, the Save chooser is cancelled and questions get No.
// Waiting sleeps until Wake or a watched descriptor. Test displays derive
// from it and script what the user does.
#pragma once

#include "platform/framework/Display.h"

class NullDisplay : public Display {
public:
    NullDisplay();
    ~NullDisplay() override;
    bool Open(DisplayHost& host) override;
    std::string LastError() const override;
    void CreateViews(HWND dialog) override;
    void WaitForEvents(int timeoutMs = -1, std::vector<pollfd>* watch = nullptr) override;
    void Wake() override;
    // Writes the text to stderr; IDOK.
    int MessageBox(HWND owner, const CString& caption, const CString& text, UINT type) override;
    // Cancelled.
    bool ChooseSaveFile(const FileChooserRequest& request, std::string* chosen) override;
    // Writes the question to stderr; No.
    bool AskYesNo(HWND owner, const CString& caption, const CString& text) override;

private:
    int m_wake = -1;   // an eventfd: Wake makes it readable
};
