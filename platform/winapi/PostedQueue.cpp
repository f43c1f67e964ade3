/*
 * Keeps one process-wide queue of posted messages and a separate quit flag, all under one mutex.
 * Posts from any thread go to the back of the deque and then call the installed wake function. The
 * UI loop takes messages from the front one at a time and asks for the quit request apart from
 * them.
 */
#include "platform/winapi/PostedQueue.h"

#include <deque>
#include <mutex>

namespace {

struct Queue {
    std::mutex lock;
    std::deque<MSG> messages;
    bool quit = false;
    int quitCode = 0;
    std::function<void()> wake;
};

Queue& TheQueue()
{
    // A function-local static is built on first use, from whichever thread comes first.
    static Queue q;
    return q;
}

void Wake()
{
    Queue& q = TheQueue();
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> g(q.lock);
        // The wake function is copied under the lock and called after the lock is released, so a
        // wake function that posts or reinstalls itself does not deadlock.
        wake = q.wake;
    }
    if (wake)
        wake();
}

}   // namespace

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> g(q.lock);
        q.messages.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    }
    Wake();
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> g(q.lock);
        // Only the first request counts: a later call keeps the first exit code.
        if (!q.quit) {
            q.quit = true;
            q.quitCode = exitCode;
        }
    }
    Wake();
}

BOOL PeekPostedMessage(MSG* msg)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> g(q.lock);
    if (q.messages.empty())
        return FALSE;
    *msg = q.messages.front();
    q.messages.pop_front();
    return TRUE;
}

void WithdrawPostedMessages(UINT message, LPARAM lParam)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> g(q.lock);
    // A message is dropped only when both message and lParam match, and the other messages keep
    // their order.
    for (auto it = q.messages.begin(); it != q.messages.end();)
        it = it->message == message && it->lParam == lParam ? q.messages.erase(it) : it + 1;
}

bool QuitRequested(int* exitCode)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> g(q.lock);
    if (q.quit && exitCode)
        *exitCode = q.quitCode;
    return q.quit;
}

void ResetPostedQueue()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> g(q.lock);
    // The installed wake function is kept.
    q.messages.clear();
    q.quit = false;
    q.quitCode = 0;
}

void SetPostedMessageWakeup(std::function<void()> wake)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> g(q.lock);
    q.wake = std::move(wake);
}
