/*
 * Runs GLib's default context inside the message loop's sleep: BeforeSleep prepares and queries
 * it, adding its descriptors and lowering the timeout; AfterSleep runs queued one-shot callbacks,
 * copies back poll results, then checks and dispatches. prepared_ pairs the two halves.
 */
#include "platform/session/GlibSleep.h"

#include <glib.h>

#include <utility>
#include <vector>

#include "platform/framework/MessageLoop.h"

namespace {

class GlibSleep final : public SleepSource {
public:
    void BeforeSleep(std::vector<pollfd>* fds, int* timeoutMs) override
    {
        GMainContext* context = g_main_context_default();
        // Acquisition is tried again each sleep until it succeeds; until then the context is
        // neither prepared nor dispatched.
        if (!acquired_)
            acquired_ = g_main_context_acquire(context);
        if (!acquired_)
            return;
        const bool ready = g_main_context_prepare(context, &priority_);
        gint timeout = -1;
        gint n;
        // query returns the count it needs; when that exceeds the buffer, the buffer grows and the
        // query repeats, so polled_ ends up holding all n entries.
        while ((n = g_main_context_query(context, priority_, &timeout, polled_.data(),
                                         static_cast<gint>(polled_.size()))) > static_cast<gint>(polled_.size()))
            polled_.resize(static_cast<size_t>(n));
        count_ = static_cast<size_t>(n);
        for (size_t i = 0; i < count_; ++i)
            fds->push_back(pollfd{polled_[i].fd, static_cast<short>(polled_[i].events), 0});
        if (ready)
            timeout = 0;
        // The context's timeout only lowers the loop's: a loop timeout of 500 and a context
        // timeout of 20 give 20, while -1 (none) leaves 500.
        if (timeout >= 0 && (*timeoutMs < 0 || timeout < *timeoutMs))
            *timeoutMs = timeout;
        prepared_ = true;
    }

    void AfterSleep(const pollfd* fds, size_t count) override
    {
        // Swapped out before running, so callbacks queued while these run wait for the next sleep.
        for (auto& run : std::exchange(afterSleep_, {}))
            run();
        if (!prepared_)
            return;
        prepared_ = false;
        for (size_t i = 0; i < count_ && i < count; ++i)
            polled_[i].revents = static_cast<gushort>(fds[i].revents);
        GMainContext* context = g_main_context_default();
        if (g_main_context_check(context, priority_, polled_.data(), static_cast<gint>(count_)))
            g_main_context_dispatch(context);
    }

    void AfterNextSleep(std::function<void()> run) { afterSleep_.push_back(std::move(run)); }

private:
    std::vector<std::function<void()>> afterSleep_;
    bool acquired_ = false;
    bool prepared_ = false;
    gint priority_ = 0;
    std::vector<GPollFD> polled_ = std::vector<GPollFD>(8);
    size_t count_ = 0;
};

GlibSleep& TheSleep()
{
    static GlibSleep* sleep = new GlibSleep;   // in the loop as long as the program runs
    return *sleep;
}

}   // namespace

void RunGlibContextInSleep()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    AddSleepSource(&TheSleep());
}

void AfterNextSleep(std::function<void()> run)
{
    RunGlibContextInSleep();
    TheSleep().AfterNextSleep(std::move(run));
}
