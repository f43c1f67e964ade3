// Whole-process measurement for the benchmarks: run a program as a user's
// shell would, time it from fork to reaped exit, and take its peak RSS from
// the kernel. Also a private Xvfb for benchmarks that need a screen.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProcessRun {
    double seconds = 0;      // fork to reaped exit
    long peakRssKiB = 0;     // ru_maxrss of the process and the children it waited for
    double cpuSeconds = 0;   // user and system time
    int status = -1;         // as waitpid gives it
    bool Ok() const;
};

// Runs argv[0] (searched on PATH) with argv, extra environment entries
// ("NAME=value") added; its stdout goes to *output when given, else to
// /dev/null.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                      std::string* output = nullptr);

// Starts argv like RunProcess but returns at once; the caller reaps it.
// With stdoutFd, its stdout is a pipe whose reading end that gets (the
// caller closes it).
pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                   int* stdoutFd = nullptr);

struct Spread {
    double median = 0, min = 0, max = 0;
};
Spread SpreadOf(std::vector<double> values);

// The median with the 10th and 90th percentile, for runs whose extremes are
// another process's noise.
struct Percentiles {
    double median = 0, p10 = 0, p90 = 0;
};
Percentiles PercentilesOf(std::vector<double> values);
// One percentile, q in 0..1 (0.99 for the 99th), nearest rank.
double PercentileOf(std::vector<double> values, double q);

// "12.3 ms (11.9 .. 13.0)"
std::string FormatMs(const Spread& s);

// The folder that holds this executable (build/bench/...).
std::string ExecutableFolder();

// An Xvfb at 96 dpi on a display number it picks itself (-displayfd), for
// this object's lifetime.
class PrivateXvfb {
public:
    PrivateXvfb();
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    bool Ok() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }   // ":NN"

private:
    pid_t m_pid = -1;
    std::string m_display;
};
