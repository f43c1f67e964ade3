// On the X server the loop sleeps in FLTK without a timeout; a post from
// another thread (the audio side's notices) wakes it through Fl::awake.
#include <atomic>
#include <chrono>
#include <thread>

#include <FL/Fl.H>

#include "display/DisplayFixture.h"
#include "platform/framework/MessageLoop.h"
#include "platform/winapi/PostedQueue.h"

namespace {

// Only against a hang: a loop that was not woken ends after this.
constexpr auto kHangGuard = std::chrono::seconds(20);

TEST_F(DisplayTest, APostFromAnotherThreadWakesTheSleepingLoop)
{
    BuildSample();
    ShowDialog();
    const UINT notice = WM_USER + 7;
    std::atomic<bool> guardFired{false}, finished{false};
    HWND target = dialog;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PostMessageA(target, notice, 0, 0);
    });
    std::thread guard([&] {
        auto end = std::chrono::steady_clock::now() + kHangGuard;
        while (!finished && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!finished) {
            guardFired = true;
            Fl::awake();   // FLTK's own, not the display's Wake under test
        }
    });
    auto received = [&] {
        for (UINT m : wnd.received)
            if (m == notice)
                return true;
        return false;
    };
    ::PumpUntil(true, [&] { return received() || guardFired; });
    finished = true;
    poster.join();
    guard.join();
    EXPECT_FALSE(guardFired) << "the post did not wake the loop";
    EXPECT_TRUE(received());
}

}   // namespace
