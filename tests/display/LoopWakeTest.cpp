// On the X server the loop sleeps in FLTK without a timeout; a post from
// another thread (the audio side's notices) wakes it through Fl::awake.
#include <chrono>
#include <thread>

#include <FL/Fl.H>

#include "display/DisplayFixture.h"
#include "platform/framework/MessageLoop.h"
#include "platform/winapi/PostedQueue.h"
#include "support/HangGuard.h"

namespace {

// Only against a hang: a loop that was not woken ends after this.
constexpr auto kHangGuard = std::chrono::seconds(20);

TEST_F(DisplayTest, APostFromAnotherThreadWakesTheSleepingLoop)
{
    BuildSample();
    ShowDialog();
    const UINT notice = WM_USER + 7;
    HWND target = dialog;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PostMessageA(target, notice, 0, 0);
    });
    // FLTK's own wake-up, not the display's Wake under test.
    HangGuard guard(kHangGuard, [] { Fl::awake(); });
    auto received = [&] {
        for (UINT m : wnd.received)
            if (m == notice)
                return true;
        return false;
    };
    ::PumpUntil(true, [&] { return received() || guard.Fired(); });
    guard.Finish();
    poster.join();
    EXPECT_FALSE(guard.Fired()) << "the post did not wake the loop";
    EXPECT_TRUE(received());
}

}   // namespace
