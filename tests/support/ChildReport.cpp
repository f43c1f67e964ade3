/*
 * Runs a callback in a forked child and hands its returned text back through a pipe, together with
 * how the child ended. The root-dropping variant wraps the callback, so the identity change
 * happens only in the child.
 */
#include "support/ChildReport.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

const char* const kNotAnOrdinaryUser = "could not become an ordinary user";

ChildReport RunInChild(const std::function<std::string()>& body)
{
    ChildReport result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string text = body();
        (void)!write(fds[1], text.data(), text.size());
        // _exit skips the exit handlers the child inherited from the test process.
        _exit(0);
    }
    // Closing the parent's write end lets the read loop see end of file once the child exits.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return result;
    }
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        result.text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : 0;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

bool BecomeOrdinaryUser()
{
    if (geteuid() != 0)
        return true;
    // Groups and gid must be dropped while still root, before setuid gives root up.
    return setgroups(0, nullptr) == 0 && setgid(kOrdinaryUserId) == 0 && setuid(kOrdinaryUserId) == 0;
}

ChildReport RunAsOrdinaryUser(const std::function<std::string()>& body)
{
    return RunInChild([&] { return BecomeOrdinaryUser() ? body() : std::string(kNotAnOrdinaryUser); });
}
