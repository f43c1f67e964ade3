// Opening the Information dialog on Info.tnv files of 2 KiB (the file
// delivered), 1 MiB and 100 MiB: the time from the I key to the dialog
// drawn on the screen, and until it is closed again (its window and text
// freed). Needs an X server (DISPLAY); without one it measures the same
// path without drawing. Median and spread of 5 runs each.
#include <unistd.h>

#include <FL/Fl.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "app/BrowserApp.h"
#include "platform/DisplayFactory.h"
#include "platform/framework/MessageLoop.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/PostedQueue.h"
#include "res/BrisolaResources.h"
#include "res/resource.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"
#include "ui/BrowserDlg.h"

namespace {

constexpr int kRuns = 5;
using Clock = std::chrono::steady_clock;

// Runs one function inside whatever loop takes the posted message.
class Step : public MessageTarget {
public:
    // The hidden static window routes WM_USER to this object's WindowProc, so the function runs
    // inside whichever loop is pumping messages, here the modal Information dialog's loop.
    Step() : m_hwnd(CreateWindowModel("static", "", 0, 0, nullptr, RECT{})) { m_hwnd->target = this; }
    ~Step() override { DestroyWindow(m_hwnd); }
    void Post(std::function<void()> f)
    {
        // Only one function is held: a second Post before the first has run replaces it.
        m_f = std::move(f);
        PostMessageA(m_hwnd, WM_USER, 0, 0);
    }
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override
    {
        if (message == WM_USER && m_f) {
            // The function is moved out and m_f cleared before the call. A Post made from inside f
            // is then kept, and a stray second WM_USER finds nothing to run.
            auto f = std::move(m_f);
            m_f = nullptr;
            f();
        }
        return 0;
    }

private:
    HWND m_hwnd;
    std::function<void()> m_f;
};

// Repeats the line and cuts the last copy so the text is exactly bytes long; 0 gives an empty
// string.
std::string Text(size_t bytes)
{
    const std::string line = "Brisola information: a line of text as wide as a typical one.\r\n";
    std::string s;
    s.reserve(bytes + line.size());
    while (s.size() < bytes)
        s += line;
    s.resize(bytes);
    return s;
}

}   // namespace

int main()
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const bool screen = std::getenv("DISPLAY") != nullptr;
    InstallDisplay(CreateDisplay(!screen));
    if (screen && !TheDisplay().Open(LoopHost())) {
        std::printf("cannot open the display: %s\n", TheDisplay().LastError().c_str());
        return 0;
    }
    InstallBrisolaResources();
    TempTree tree;
    ScopedDriveMap drives({{'c', tree.Root()}});
    char cwd[4096];
    // The dialog opens Info.tnv by a bare name, so the temporary tree becomes the current
    // directory. The old one is saved to return to at the end.
    if (!getcwd(cwd, sizeof cwd) || chdir(tree.Root().c_str()) != 0)
        return 1;
    auto* dlg = new CBrowserDlg(nullptr);
    theApp.m_pMainWnd = dlg;
    Step step;
    std::printf("%s\n", screen ? "on the X server" : "no X server: without drawing");
    std::printf("%-10s %-26s %s\n", "Info.tnv", "shown ms (min-max)", "shown+closed ms (min-max)");
    // 2 << 10 is 2048 bytes (2 KiB), 1 << 20 is 1 MiB and 100 << 20 is 100 MiB.
    for (size_t bytes : {size_t(2) << 10, size_t(1) << 20, size_t(100) << 20}) {
        tree.WriteFile("Info.tnv", Text(bytes));
        std::vector<double> shown, total;
        for (int i = 0; i < kRuns; ++i) {
            Clock::time_point t0 = Clock::now(), t1;
            // This step runs only once the dialog's modal loop pumps, after the dialog is shown.
            // With a screen, Fl::flush sends the drawing to the X server before t1 is taken.
            // Posting IDOK then closes the dialog.
            step.Post([&] {
                if (screen)
                    Fl::flush();
                t1 = Clock::now();
                PostMessageA(ModalDialog(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
            // Returns only after the modal dialog has been closed and freed, so t2 - t0 covers
            // showing and closing.
            SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_INFO, BN_CLICKED), 0);
            Clock::time_point t2 = Clock::now();
            shown.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            total.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        }
        const Spread s = SpreadOf(shown), t = SpreadOf(total);
        char a[64], b[64];
        std::snprintf(a, sizeof a, "%.1f (%.1f-%.1f)", s.median, s.min, s.max);
        std::snprintf(b, sizeof b, "%.1f (%.1f-%.1f)", t.median, t.min, t.max);
        // bytes >> 10 prints whole KiB: 2048 gives 2 and 100 MiB gives 102400.
        std::printf("%7zu KiB %-26s %s\n", bytes >> 10, a, b);
    }
    dlg->DestroyWindow();
    theApp.m_pMainWnd = nullptr;
    if (chdir(cwd) != 0)
        return 1;
    return 0;
}
