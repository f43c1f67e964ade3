#pragma once

#include <functional>
#include <string>

// What a forked child reported, for steps a test process must not take on
// itself (a file size limit, another user, a mount namespace).
struct ChildReport {
    std::string text;    // what body returned
    bool exited = false; // false: the child died by a signal (SIGXFSZ, ...)
    int status = 0;      // its exit code when it exited
};

// Runs body in a forked child and returns its text once the child is gone.
ChildReport RunInChild(const std::function<std::string()>& body);
