/*
 * Holds the current display in a slot that is filled on first use, and gives Display fallbacks for
 * running without a window system: a wait on a condition variable that posted messages signal,
 * message boxes written to stderr, questions answered No, and no Save chooser. PumpUntil
 * alternates draining posted messages with short waits. RunModalLoop wraps it in a stack of modal
 * dialogs, which FrameworkPreTranslate uses to send input either to the main loop's
 * pre-translation or to the innermost modal dialog's keys.
 */
#include "platform/framework/Display.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/framework/CWinApp.h"
#include "platform/framework/CWnd.h"
#include "platform/winapi/DialogKeys.h"
#include "platform/winapi/PostedQueue.h"

namespace {

std::unique_ptr<Display>& Slot()
{
    static std::unique_ptr<Display> slot;
    return slot;
}

// Without a window system the loop sleeps until something is posted.
struct Waker {
    std::mutex lock;
    std::condition_variable cv;
    bool signalled = false;
};

Waker& TheWaker()
{
    static Waker w;
    return w;
}

} // namespace

void Display::WaitForEvents(int timeoutMs)
{
    Waker& w = TheWaker();
    static std::once_flag hooked;
    // The wakeup hook is installed on the first wait only; it sets the flag under the lock, so a
    // post made just before a wait is not lost.
    std::call_once(hooked, [] {
        SetPostedMessageWakeup([] {
            Waker& wk = TheWaker();
            {
                std::lock_guard<std::mutex> g(wk.lock);
                wk.signalled = true;
            }
            wk.cv.notify_all();
        });
    });
    std::unique_lock<std::mutex> g(w.lock);
    w.cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return w.signalled; });
    // Clearing the flag after waking makes one post end one wait.
    w.signalled = false;
}

int Display::MessageBox(HWND, const CString& caption, const CString& text, UINT)
{
    std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(caption), static_cast<const char*>(text));
    // Returns IDOK whatever the type asks for.
    return IDOK;
}

bool Display::ChooseSaveFile(const FileChooserRequest&, std::string*) { return false; }

bool Display::AskYesNo(HWND, const CString& caption, const CString& text)
{
    std::fprintf(stderr, "%s: %s (no)\n", static_cast<const char*>(caption), static_cast<const char*>(text));
    return false;
}

Display& TheDisplay()
{
    auto& slot = Slot();
    // CreateDisplay(false) runs only when nothing was installed before.
    if (!slot)
        slot = CreateDisplay(false);
    return *slot;
}

void InstallDisplay(std::unique_ptr<Display> display) { Slot() = std::move(display); }


namespace {
// How long a loop sleeps when neither an event nor a post wakes it.
constexpr int kPumpWaitMs = 50;

std::vector<HWND>& ModalStack()
{
    static std::vector<HWND> stack;
    return stack;
}
} // namespace

int ModalDepth() { return static_cast<int>(ModalStack().size()); }
HWND ModalDialog() { return ModalStack().empty() ? nullptr : ModalStack().back(); }

void PumpUntil(bool preTranslate, const std::function<bool()>& done)
{
    Display& display = TheDisplay();
    while (!done()) {
        AfxDrainPostedMessages(preTranslate);
        // Handlers run by the drain may finish the loop, so done is checked again before sleeping
        // up to kPumpWaitMs.
        if (done())
            break;
        display.WaitForEvents(kPumpWaitMs);
    }
}

void RunModalLoop(HWND dialog, const std::function<bool()>& done)
{
    ModalStack().push_back(dialog);
    PumpUntil(false, done);
    ModalStack().pop_back();
}

bool FrameworkPreTranslate(HWND dialog, MSG* msg)
{
    if (ModalDepth() == 0)
        return AfxPreTranslateMessage(msg);
    // Input for any dialog but the innermost modal one is left unconsumed.
    if (ModalDialog() != dialog)
        return false;
    bool consumed = true;   // a failed handler spends the message
    AfxCallHandler([&] { consumed = IsDialogMessageA(dialog, msg); });
    return consumed;
}
