// A private PulseAudio daemon for tests and benchmarks: its own runtime
// folder, one null sink "rec" (48 kHz, float, stereo), no other clients.
// A Recorder reads the sink's monitor through parec and notes when each
// block arrived, so a test can tell when a frame left the sink.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PulseServer {
public:
    static constexpr int kRateHz = 48000;
    static constexpr int kChannels = 2;

    PulseServer() = default;
    ~PulseServer() { Stop(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the daemon and waits until it takes connections (a few
    // seconds at most). False, and why, when it cannot. After Kill it starts
    // again at the same address.
    bool Start(std::string* why);
    // Ends the daemon and removes its folder.
    void Stop();
    // Kills the daemon at once, as a crash would; its folder stays.
    void Kill();
    // Stops the daemon's process (SIGSTOP) as a hung server, and lets it go on.
    void Pause();
    void Resume();
    // Before Start: the daemon logs everything (-vvvv) to this file.
    void LogTo(const std::string& path) { m_logFile = path; }
    // For PULSE_SERVER.
    std::string Address() const { return "unix:" + m_dir + "/pulse/native"; }
    // For PULSE_CLIENTCONFIG: clients never start a daemon of their own.
    std::string ClientConfig() const { return m_dir + "/client.conf"; }
    // Points this process's clients (SDL through libpulse) at the daemon.
    void UseFromHere() const;

private:
    pid_t m_pid = -1;
    std::string m_dir;
    std::string m_logFile;
};

class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    ~MonitorRecorder() { Stop(); }
    // Records rec.monitor from now on with a 5 ms fragment.
    bool Start(const PulseServer& server, std::string* why);
    void Stop();

    std::vector<float> Samples() const;
    // When frame `frame` of the recording arrived here: the block's arrival
    // less the frames that followed it in the block.
    Clock::time_point TimeOf(size_t frame) const;

private:
    void Read();

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_lock;
    std::vector<float> m_samples;
    std::vector<std::pair<size_t, Clock::time_point>> m_arrivals;   // frames so far, when
};
