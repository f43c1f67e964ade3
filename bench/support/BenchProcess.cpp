/*
 * Helpers for benchmarks. They start child processes with extra environment entries and stdout
 * either captured or discarded. They also run a child to the end while measuring wall time, CPU
 * and peak RSS, reduce samples to a median and min/max or to nearest-rank percentiles, and keep a
 * private Xvfb server alive for the life of an object. RunProcess builds on StartProcess, which
 * builds on Spawn.
 */
#include "BenchProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The returned pointers point into the strings' own buffers, so the strings must outlive them and
// stay unchanged; the trailing null ends the list for exec.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& env, int stdoutFd)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const std::string& add : env) {
        // The name keeps its '=', so "PATH=x" drops only "PATH=..." entries and not, say,
        // "PATHX=...", before the new one is appended.
        std::string name = add.substr(0, add.find('=') + 1);
        environment.erase(std::remove_if(environment.begin(), environment.end(),
                                         [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; }),
                          environment.end());
        environment.push_back(add);
    }
    // Both arrays are built before fork, so the child only calls dup2 and exec.
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(environment);
    pid_t pid = fork();
    if (pid == 0) {
        if (stdoutFd >= 0)
            dup2(stdoutFd, 1);
        execvpe(args[0], args.data(), envp.data());
        // A failed exec ends the child with status 127, so Ok() is false.
        _exit(127);
    }
    return pid;
}

}   // namespace

bool ProcessRun::Ok() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

ProcessRun RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* output)
{
    ProcessRun run;
    auto t0 = std::chrono::steady_clock::now();
    int out = -1;
    pid_t pid = StartProcess(argv, env, output ? &out : nullptr);
    // The pipe is read to end of file before waiting; a child blocked on a full pipe would
    // otherwise never exit.
    if (out >= 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0)
            output->append(buf, static_cast<size_t>(n));
        close(out);
    }
    struct rusage usage {};
    if (pid > 0)
        wait4(pid, &run.status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // On Linux ru_maxrss is already in KiB.
    run.peakRssKiB = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return run;
}

pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* stdoutFd)
{
    int fds[2] = {-1, -1};
    if (stdoutFd) {
        // The pipe is close-on-exec so the read end does not leak into the child; dup2 onto fd 1
        // gives the child a stdout without that flag.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return -1;
    } else {
        // If this open fails, fds[1] stays -1 and the child keeps this process's stdout.
        fds[1] = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    pid_t pid = Spawn(argv, env, fds[1]);
    // The parent's write end must be closed, or the reader never sees end of file.
    if (fds[1] >= 0)
        close(fds[1]);
    if (stdoutFd) {
        if (pid > 0) {
            *stdoutFd = fds[0];
        } else {
            close(fds[0]);
            *stdoutFd = -1;
        }
    }
    return pid;
}

Spread SpreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper middle: for 4 values, index 2.
    s.median = values[values.size() / 2];
    s.min = values.front();
    s.max = values.back();
    return s;
}

namespace {

// values sorted and not empty.
double AtRank(const std::vector<double>& values, double q)
{
    // Nearest rank, rounded: with 10 values, q = 0.9 gives 0.9*9 + 0.5 = 8.6, so index 8.
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

}   // namespace

Percentiles PercentilesOf(std::vector<double> values)
{
    Percentiles p;
    if (values.empty())
        return p;
    std::sort(values.begin(), values.end());
    p.median = AtRank(values, 0.5);
    p.p10 = AtRank(values, 0.1);
    p.p90 = AtRank(values, 0.9);
    return p;
}

double PercentileOf(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return AtRank(values, q);
}

std::string FormatMs(const Spread& s)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%8.1f ms (%.1f .. %.1f)", s.median * 1e3, s.min * 1e3, s.max * 1e3);
    return buf;
}

std::string ExecutableFolder()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // If readlink fails, "." is used.
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

PrivateXvfb::PrivateXvfb()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        // With -displayfd 3, Xvfb writes the display number it picked, ending in a newline, to fd
        // 3.
        dup2(fds[1], 3);   // dup2 clears close-on-exec
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-dpi", "96", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // Each byte gets up to 10 s; on a timeout or end of file, m_display stays as it was.
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        m_display = ":" + number;
}

PrivateXvfb::~PrivateXvfb()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}
