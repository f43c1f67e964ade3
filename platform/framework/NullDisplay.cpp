#include "platform/framework/NullDisplay.h"

#include <chrono>
#include <cstdio>

bool NullDisplay::Open(DisplayHost&) { return true; }

std::string NullDisplay::LastError() const { return std::string(); }

void NullDisplay::CreateViews(HWND) {}

void NullDisplay::WaitForEvents(int timeoutMs)
{
    std::unique_lock<std::mutex> g(m_lock);
    if (timeoutMs < 0)
        m_woken.wait(g, [&] { return m_signalled; });
    else
        m_woken.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_signalled; });
    m_signalled = false;
}

void NullDisplay::Wake()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_signalled = true;
    }
    m_woken.notify_all();
}

int NullDisplay::MessageBox(HWND, const CString& caption, const CString& text, UINT)
{
    std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(caption), static_cast<const char*>(text));
    return IDOK;
}

bool NullDisplay::ChooseSaveFile(const FileChooserRequest&, std::string*) { return false; }

bool NullDisplay::AskYesNo(HWND, const CString& caption, const CString& text)
{
    std::fprintf(stderr, "%s: %s (no)\n", static_cast<const char*>(caption), static_cast<const char*>(text));
    return false;
}
