// Only against a hang: a test that waits for something to wake a loop
// starts a guard; if the wait has not finished within the limit, the guard
// marks itself fired and calls wake (which must end the wait), so the test
// fails instead of hanging. Finish (or the destructor) stops and joins it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class HangGuard {
public:
    HangGuard(std::chrono::milliseconds limit, std::function<void()> wake)
        : m_thread([this, limit, wake = std::move(wake)] {
              std::unique_lock<std::mutex> g(m_lock);
              if (m_done.wait_for(g, limit, [this] { return m_finished; }))
                  return;
              m_fired = true;
              wake();
          })
    {
    }
    ~HangGuard() { Finish(); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    void Finish()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    // Any thread: whether the limit passed before Finish.
    bool Fired() const { return m_fired; }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;   // last: starts once the rest is built
};
