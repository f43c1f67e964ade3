/*
 * Waits by polling a nonblocking eventfd, always placed first, together with the caller's
 * descriptors. Wake adds to the eventfd's counter, and a wait that finds it readable drains it so
 * the next wait sleeps again. Boxes and questions are only printed to stderr.
 */
#include "platform/framework/NullDisplay.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

// If eventfd fails, m_wake stays negative: poll ignores that entry, so waits end only by timeout
// or a watched descriptor.
NullDisplay::NullDisplay() : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

NullDisplay::~NullDisplay()
{
    if (m_wake >= 0)
        close(m_wake);
}

bool NullDisplay::Open(DisplayHost&) { return true; }

std::string NullDisplay::LastError() const { return std::string(); }

void NullDisplay::CreateViews(HWND) {}

void NullDisplay::WaitForEvents(int timeoutMs, std::vector<pollfd>* watch)
{
    std::vector<pollfd> fds{pollfd{m_wake, POLLIN, 0}};
    if (watch)
        fds.insert(fds.end(), watch->begin(), watch->end());
    // A signal restarts the wait with the whole timeout again.
    while (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno == EINTR) {
    }
    uint64_t count;
    // The nonblocking read empties the counter, then fails and ends the loop instead of blocking.
    if (fds[0].revents & POLLIN)
        while (read(m_wake, &count, sizeof count) > 0) {
        }
    // The caller's watch[i] is fds[i + 1], one past the wake entry.
    if (watch)
        for (size_t i = 0; i < watch->size(); ++i)
            (*watch)[i].revents = fds[i + 1].revents;
}

void NullDisplay::Wake()
{
    const uint64_t one = 1;
    // A full counter is still readable: the wake-up is not lost.
    (void)!write(m_wake, &one, sizeof one);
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
