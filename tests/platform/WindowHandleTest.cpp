// Window handles are never given twice: a notice posted to a window that
// went before it arrived reaches nobody, not a window made after it.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/framework/CWinApp.h"
#include "platform/framework/CWnd.h"
#include "platform/framework/MessageLoop.h"
#include "platform/winapi/PostedQueue.h"
#include "platform/winapi/Window.h"

namespace {

class NoticeWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == MM_MCINOTIFY)
            notices.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> notices;
};

HWND NewDialog() { return CreateWindowModel("dialog", "", WS_VISIBLE, 0, nullptr, RECT{0, 0, 100, 100}); }

class WindowHandleTest : public ::testing::Test {
protected:
    void SetUp() override { ResetPostedQueue(); }
    void TearDown() override { ResetPostedQueue(); }
};

TEST_F(WindowHandleTest, HandlesOfDestroyedWindowsAreNotGivenAgain)
{
    constexpr int kWindows = 200;
    std::set<HWND> seen;
    for (int i = 0; i < kWindows; ++i) {
        HWND w = NewDialog();
        HWND child = CreateWindowModel("button", "", WS_VISIBLE, 1, w, RECT{0, 0, 10, 10});
        EXPECT_TRUE(seen.insert(w).second);
        EXPECT_TRUE(seen.insert(child).second);
        ASSERT_TRUE(DestroyWindow(w));
        EXPECT_FALSE(IsWindow(w));
        EXPECT_FALSE(IsWindow(child));
        EXPECT_EQ(GetDlgCtrlID(child), 0);   // a gone window answers nothing
    }
    EXPECT_EQ(seen.size(), 2u * kWindows);
}

TEST_F(WindowHandleTest, ANoticeForAGoneWindowReachesNoWindowMadeAfterIt)
{
    NoticeWnd first;
    first.Attach(NewDialog());
    const HWND gone = first.m_hWnd;
    PostMessageA(gone, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
    first.DestroyWindow();

    // The new windows are made as the old one is freed, where its memory
    // is most likely to be used again.
    std::vector<std::unique_ptr<NoticeWnd>> later;
    for (int i = 0; i < 8; ++i) {
        later.push_back(std::make_unique<NoticeWnd>());
        later.back()->Attach(NewDialog());
    }
    AfxDrainPostedMessages(false);
    EXPECT_TRUE(first.notices.empty());
    for (const auto& w : later) {
        EXPECT_NE(w->m_hWnd, gone);
        EXPECT_TRUE(w->notices.empty());
        w->DestroyWindow();
    }

    // A live window still gets its notice.
    NoticeWnd live;
    live.Attach(NewDialog());
    PostMessageA(live.m_hWnd, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
    AfxDrainPostedMessages(false);
    EXPECT_EQ(live.notices.size(), 1u);
    live.DestroyWindow();
}

}   // namespace
