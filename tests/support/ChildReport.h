#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// What a forked child reported, for steps a test process must not take on
// itself (a file size limit, another user, a mount namespace).
struct ChildReport {
    std::string text;      // what body returned
    bool exited = false;   // false: the child died by a signal (SIGXFSZ, ...)
    int status = 0;        // its exit code when it exited
    int signal = 0;        // the signal that ended it otherwise
};

// Runs body in a forked child and returns its text once the child is gone.
ChildReport RunInChild(const std::function<std::string()>& body);

// What RunAsOrdinaryUser reports when the child could not drop root.
extern const char* const kNotAnOrdinaryUser;

// The user and group BecomeOrdinaryUser takes on when root: nobody.
constexpr uid_t kOrdinaryUserId = 65534;

// Root reads and writes everything, so permission checks are tried as an
// ordinary user: in a child of a process running as root, this becomes
// nobody (no supplementary groups). True when the process now is an
// ordinary user (it already was one when not root).
bool BecomeOrdinaryUser();

// RunInChild as an ordinary user; the text is kNotAnOrdinaryUser when the
// child could not become one.
ChildReport RunAsOrdinaryUser(const std::function<std::string()>& body);
