// Waiting for something another thread or process does: look again every
// stepMs until it holds or ms have passed. Header only, so that benchmarks
// and fuzz targets use the same one without the test library.
#pragma once

#include <chrono>
#include <thread>

// Returns done() as it was when the wait ended.
template <class Done>
bool WaitUntil(Done&& done, int ms, int stepMs = 5)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}
