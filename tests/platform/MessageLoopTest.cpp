// The loop sleeps without a timeout and a post from another thread (the
// audio side's notices) wakes it at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/framework/CWnd.h"
#include "platform/framework/MessageLoop.h"
#include "platform/framework/NullDisplay.h"
#include "platform/winapi/PostedQueue.h"
#include "platform/winapi/Window.h"
#include "support/HangGuard.h"

namespace {

// A private message number for the cross-thread notice.
constexpr UINT kNotice = WM_USER + 7;
// Only against a hang: a loop that was not woken ends after this.
constexpr auto kHangGuard = std::chrono::seconds(20);

// Records the timeout of every wait.
class CountingDisplay : public NullDisplay {
public:
    // Records each wait, then waits as NullDisplay would, so the loop still works as usual.
    void WaitForEvents(int timeoutMs, std::vector<pollfd>* watch) override
    {
        timeouts.push_back(timeoutMs);
        ++waits;
        NullDisplay::WaitForEvents(timeoutMs, watch);
    }
    // Only the UI thread touches timeouts. waits is atomic because the poster thread reads it.
    std::vector<int> timeouts;   // UI thread
    std::atomic<int> waits{0};
};

class NoticeWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kNotice)
            ++notices;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int notices = 0;
};

class MessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto d = std::make_unique<CountingDisplay>();
        display = d.get();
        InstallDisplay(std::move(d));
        // Empties the queue, so no post left by another test can wake the loop.
        ResetPostedQueue();
        wnd.Attach(CreateWindowModel("dialog", "", WS_VISIBLE, 0, nullptr, RECT{0, 0, 10, 10}));
    }
    void TearDown() override
    {
        wnd.DestroyWindow();
        ResetPostedQueue();
        // Undone in reverse order of SetUp, with the window going before the display it was made
        // on.
        InstallDisplay(nullptr);
    }

    CountingDisplay* display = nullptr;
    NoticeWnd wnd;
};

TEST_F(MessageLoopTest, APostFromAnotherThreadWakesALoopThatSleepsWithoutATimeout)
{
    struct Case {
        const char* loop;
        void (*run)(const std::function<bool()>& done);
    };
    const Case cases[] = {
        {"main loop", [](const std::function<bool()>& done) { PumpUntil(true, done); }},
        {"modal loop", [](const std::function<bool()>& done) { RunModalLoop(nullptr, done); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        wnd.notices = 0;
        display->timeouts.clear();
        display->waits = 0;
        std::atomic<bool> finished{false};
        HWND target = wnd.m_hWnd;
        // Posts once the loop is asleep: no message waits when it starts.
        std::thread poster([&] {
            // Spins until the loop makes its first wait. finished stops the spin if the loop ends
            // without ever waiting.
            while (display->waits == 0 && !finished)
                std::this_thread::yield();
            // A further pause, so the loop is asleep inside its wait when the post arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            PostMessageA(target, kNotice, 0, 0);
        });
        // After 20 seconds the guard wakes the display; done then sees Fired() and the loop
        // returns, so a failure cannot hang the run.
        HangGuard guard(kHangGuard, [&] { display->Wake(); });
        c.run([&] { return wnd.notices > 0 || guard.Fired(); });
        finished = true;
        guard.Finish();
        poster.join();
        EXPECT_FALSE(guard.Fired()) << "the post did not wake the loop";
        EXPECT_EQ(wnd.notices, 1);
        ASSERT_FALSE(display->timeouts.empty());
        // Every recorded timeout must be negative, meaning a wait with no timer at all.
        for (int t : display->timeouts)
            EXPECT_LT(t, 0) << "the loop woke up on a timer";
    }
}

TEST_F(MessageLoopTest, AWaitingPostEndsTheLoopWithoutSleeping)
{
    // Posted before the loop starts, so the loop handles it and ends without waiting; the display
    // records no timeout.
    wnd.PostMessage(kNotice);
    PumpUntil(true, [&] { return wnd.notices > 0; });
    EXPECT_EQ(wnd.notices, 1);
    EXPECT_TRUE(display->timeouts.empty());
}

}   // namespace
