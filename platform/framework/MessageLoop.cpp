#include "platform/framework/MessageLoop.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/framework/CWinApp.h"
#include "platform/framework/CWnd.h"
#include "platform/framework/Display.h"
#include "platform/framework/NullDisplay.h"
#include "platform/winapi/DialogKeys.h"
#include "platform/winapi/PostedQueue.h"

namespace {

// The current display. Only the UI thread replaces it; the lock keeps a
// post's wake-up (any thread) off a display that is being replaced.
struct Current {
    std::mutex lock;
    std::unique_ptr<Display> display;
    bool installed = false;
};

Current& TheCurrent()
{
    static Current c;
    return c;
}

// Any thread, after each post: wakes the loop sleeping on the display.
void WakeCurrentDisplay()
{
    Current& c = TheCurrent();
    std::lock_guard<std::mutex> g(c.lock);
    if (c.display)
        c.display->Wake();
}

// The loop is the one owner of the queue's wake-up.
void HookPostedQueue()
{
    static std::once_flag hooked;
    std::call_once(hooked, [] { SetPostedMessageWakeup(WakeCurrentDisplay); });
}

std::vector<SleepSource*>& SleepSources()
{
    static std::vector<SleepSource*> sources;
    return sources;
}

// One sleep on the display, with what the sources watch.
void Sleep(Display& display)
{
    if (SleepSources().empty()) {
        display.WaitForEvents();
        return;
    }
    const std::vector<SleepSource*> sources = SleepSources();
    std::vector<pollfd> fds;
    std::vector<size_t> firsts;
    int timeoutMs = -1;
    for (SleepSource* s : sources) {
        firsts.push_back(fds.size());
        s->BeforeSleep(&fds, &timeoutMs);
    }
    display.WaitForEvents(timeoutMs, &fds);
    for (size_t i = 0; i < sources.size(); ++i) {
        const size_t end = i + 1 < sources.size() ? firsts[i + 1] : fds.size();
        // A source that went meanwhile is not called.
        const auto& live = SleepSources();
        if (std::find(live.begin(), live.end(), sources[i]) != live.end())
            sources[i]->AfterSleep(fds.data() + firsts[i], end - firsts[i]);
    }
}

std::vector<HWND>& ModalStack()
{
    static std::vector<HWND> stack;
    return stack;
}

class LoopDisplayHost final : public DisplayHost {
public:
    bool PreTranslate(HWND dialog, MSG* msg) override { return FrameworkPreTranslate(dialog, msg); }
    void RunModal(const std::function<bool()>& done) override { RunModalLoop(nullptr, done); }
};

}   // namespace

Display& TheDisplay()
{
    Current& c = TheCurrent();
    if (!c.display) {
        HookPostedQueue();
        std::lock_guard<std::mutex> g(c.lock);
        c.display = std::make_unique<NullDisplay>();
    }
    return *c.display;
}

std::unique_ptr<Display> InstallDisplay(std::unique_ptr<Display> display)
{
    HookPostedQueue();
    Current& c = TheCurrent();
    std::lock_guard<std::mutex> g(c.lock);
    std::unique_ptr<Display> old = std::move(c.display);
    c.installed = display != nullptr;
    c.display = std::move(display);
    return old;   // no wake-up can reach it any more
}

bool DisplayInstalled() { return TheCurrent().installed; }

DisplayHost& LoopHost()
{
    static LoopDisplayHost host;
    return host;
}

void AddSleepSource(SleepSource* source) { SleepSources().push_back(source); }

void RemoveSleepSource(SleepSource* source)
{
    auto& s = SleepSources();
    s.erase(std::remove(s.begin(), s.end(), source), s.end());
}

int ModalDepth() { return static_cast<int>(ModalStack().size()); }
HWND ModalDialog() { return ModalStack().empty() ? nullptr : ModalStack().back(); }

void AfxDrainPostedMessages(bool preTranslate)
{
    MSG msg;
    while (PeekPostedMessage(&msg)) {
        if (!IsWindow(msg.hwnd))
            continue;   // its window went before the message arrived
        if (preTranslate && AfxPreTranslateMessage(&msg))
            continue;
        SendMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
}

void PumpUntil(bool preTranslate, const std::function<bool()>& done)
{
    Display& display = TheDisplay();
    while (!done()) {
        AfxDrainPostedMessages(preTranslate);
        if (done())
            break;
        Sleep(display);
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
    if (ModalDialog() != dialog)
        return false;
    bool consumed = true;   // a failed handler spends the message
    AfxCallHandler([&] { consumed = IsDialogMessageA(dialog, msg); });
    return consumed;
}
