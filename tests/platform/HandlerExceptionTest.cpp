// A file error that leaves a handler is shown in one message box and the
// program goes on, whichever way the handler was reached.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/framework/CFile.h"
#include "platform/framework/CWnd.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/MessageLoop.h"
#include "platform/framework/NullDisplay.h"
#include "platform/winapi/PostedQueue.h"
#include "platform/winapi/Window.h"
#include "support/RecordingMci.h"
#include "support/TestDisplay.h"

namespace {

// One message whose handler throws a file error, and one whose handler only counts, used to show
// that work after the failure still runs.
constexpr UINT kFailMessage = WM_USER + 1;
constexpr UINT kOkMessage = WM_USER + 2;

// A window that throws the same EIO file error from a message handler and from its pre-translation
// filter on a key press.
class FailingWnd : public CWnd {
public:
    afx_msg LRESULT OnFail(WPARAM, LPARAM)
    {
        CFileException::ThrowOsError(EIO, "c:\\zz.wav");
        // Never reached; it is there only for the handler's return type.
        return 0;
    }
    afx_msg LRESULT OnOk(WPARAM, LPARAM)
    {
        ++handled;
        return 0;
    }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN)
            CFileException::ThrowOsError(EIO, "c:\\zz.wav");
        return FALSE;
    }
    // Counts OnOk calls. The modal loop case ends when this count is above zero.
    int handled = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FailingWnd, CWnd)
    ON_MESSAGE(kFailMessage, OnFail)
    ON_MESSAGE(kOkMessage, OnOk)
END_MESSAGE_MAP()

class HandlerExceptionTest : public ::testing::Test {
public:
    // The posted queue is emptied so that no message from an earlier test is dispatched here.
    void SetUp() override
    {
        InstallNullDisplay();
        ResetPostedQueue();
        wnd.Attach(CreateWindowModel("dialog", "", WS_VISIBLE, 0, nullptr, RECT{0, 0, 10, 10}));
    }
    void TearDown() override
    {
        wnd.DestroyWindow();
        ResetPostedQueue();
    }

    FailingWnd wnd;
    RecordingMessageBoxes boxes;
};

// The same thrown error arrives four ways: a sent message, a posted one drained by the main loop,
// a posted one inside a modal loop, and the pre-translation filter. Each way must show exactly one
// box: the file name and system error text, the program's file name as caption, OK with an
// exclamation icon.
TEST_F(HandlerExceptionTest, EveryWayIntoAHandlerShowsOneBoxAndGoesOn)
{
    struct Case {
        const char* path;
        std::function<void(HandlerExceptionTest&)> run;
    };
    const Case cases[] = {
        {"sent", [](HandlerExceptionTest& t) { t.wnd.SendMessage(kFailMessage); }},
        {"posted, main loop",
         [](HandlerExceptionTest& t) {
             t.wnd.PostMessage(kFailMessage);
             t.wnd.PostMessage(kOkMessage);
             AfxDrainPostedMessages(true);
         }},
        {"posted, modal loop",
         [](HandlerExceptionTest& t) {
             t.wnd.PostMessage(kFailMessage);
             t.wnd.PostMessage(kOkMessage);
             // The loop ends only if the message posted after the failed one is still dispatched,
             // which makes the count positive.
             RunModalLoop(nullptr, [&] { return t.wnd.handled > 0; });
         }},
        {"pre-translation",
         [](HandlerExceptionTest& t) {
             MSG m{t.wnd.m_hWnd, WM_KEYDOWN, VK_DOWN, 0, 0, {0, 0}};
             // The filter throws, yet the message counts as handled, so FrameworkPreTranslate
             // returns TRUE.
             EXPECT_TRUE(FrameworkPreTranslate(t.wnd.m_hWnd, &m));   // the failed filter spends it
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The recordings and the count are cleared so that each case counts only its own box.
        boxes.shown.clear();
        boxes.captions.clear();
        boxes.types.clear();
        wnd.handled = 0;
        c.run(*this);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], "c:\\zz.wav: Input/output error");
        EXPECT_EQ(boxes.captions[0], ProgramFileName());
        EXPECT_EQ(boxes.types[0], static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
        // The window and the messages after the failed one are still handled.
        wnd.SendMessage(kOkMessage);
        EXPECT_GE(wnd.handled, 1);
        EXPECT_TRUE(IsWindow(wnd.m_hWnd));
    }
}

// Exceptions that are not file errors (bad_alloc, a runtime_error, even an int) make
// AfxCallHandler return FALSE and show one box whose text begins with the fixed sentence. The
// window still answers afterwards.
TEST_F(HandlerExceptionTest, AnyOtherExceptionAlsoGivesOneBoxAndTheProgramGoesOn)
{
    struct Case {
        const char* what;
        std::function<void()> raise;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }},
        {"a library's error", [] { throw std::runtime_error("broken"); }},
        {"anything at all", [] { throw 42; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        EXPECT_FALSE(AfxCallHandler(c.raise));
        ASSERT_EQ(boxes.shown.size(), 1u);
        // rfind starting at position 0 checks only that the text begins with that sentence.
        EXPECT_EQ(boxes.shown[0].rfind("An unexpected error ended the command.", 0), 0u) << boxes.shown[0];
        wnd.SendMessage(kOkMessage);
        EXPECT_TRUE(IsWindow(wnd.m_hWnd));
    }
}

}   // namespace
