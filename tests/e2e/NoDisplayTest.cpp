// The program as it ships, started where there is no X server: it says why
// on its error output and ends with a failure code, at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/TempTree.h"
#include "support/WaitUntil.h"

#ifndef BRISOLA_EXE
#error "BRISOLA_EXE must name the program"
#endif

namespace {

constexpr int kExitBoundMs = 10000;

struct Outcome {
    bool exited = false;
    int code = -1;
    std::string err;
};

// Starts the program with DISPLAY set to display (unset when null) and waits
// for it; a program still running after the bound is killed.
Outcome StartWithout(const char* display, const TempTree& tree)
{
    Outcome r;
    const std::string errPath = tree.Path("stderr.txt");
    pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        if (display)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // No sound server answers here, so the program takes SDL's driver.
        setenv("PULSE_SERVER", "unix:/nonexistent/brisola-test", 1);
        if (!freopen(errPath.c_str(), "w", stderr))
            _exit(126);
        execl(BRISOLA_EXE, BRISOLA_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kExitBoundMs, 20)) {
        r.exited = WIFEXITED(status);
        r.code = r.exited ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.err = tree.ReadFile("stderr.txt");
        return r;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    r.err = "still running after " + std::to_string(kExitBoundMs) + " ms";
    return r;
}

}   // namespace

TEST(NoDisplay, TheProgramSaysWhyAndEndsWithAFailureCode)
{
    struct Case {
        const char* display;
        const char* reason;
    };
    const Case cases[] = {
        {":nonexistent", "cannot connect to the X server at :nonexistent"},
        {nullptr, "DISPLAY is not set"},
        {"", "DISPLAY is not set"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.display ? std::string("DISPLAY=") + k.display : "no DISPLAY");
        TempTree tree;
        Outcome r = StartWithout(k.display, tree);
        ASSERT_TRUE(r.exited) << "exit " << r.code << ": " << r.err;
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("brisola: cannot open the display"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(k.reason), std::string::npos) << r.err;
    }
}
