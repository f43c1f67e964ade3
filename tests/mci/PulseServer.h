// A private sound server for tests and benchmarks, started as a desktop
// starts it, under its own runtime, configuration and state folders, with a
// 16-bit 48 kHz stereo null sink "rec" as the default sink and no other
// clients: PulseAudio with its default configuration, or PipeWire
// (pipewire, wireplumber without D-Bus or hardware monitors, pipewire-pulse).
// Clients reach either through libpulse at Address().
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
    enum class Kind { PulseAudio, PipeWire };
    static const char* Name(Kind kind) { return kind == Kind::PulseAudio ? "PulseAudio" : "PipeWire"; }

    explicit PulseServer(Kind kind = Kind::PulseAudio) : m_kind(kind) {}
    ~PulseServer() { Stop(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the daemon and waits until it takes connections (a few
    // seconds at most). False, and why, when it cannot. After Kill it starts
    // again at the same address.
    bool Start(std::string* why);
    // Ends the daemon and removes its folder.
    void Stop();
    // Kills the server at once, as a crash would; its folders stay.
    void Kill();
    // Stops the server's processes (SIGSTOP) as a hung server, and lets them
    // go on: all of them, or one part of PipeWire (on PulseAudio, both parts
    // are its one daemon).
    enum class Part { All, PulseServer, GraphDaemon };
    void Pause(Part part = Part::All);
    void Resume(Part part = Part::All);
    // PipeWire: forces the graph's quantum (frames; 0 lets it choose again),
    // as `pw-metadata -n settings 0 clock.force-quantum` does. False where
    // that cannot be done (PulseAudio).
    bool ForceQuantum(int frames) const;
    // PipeWire: the quantum its graph runs at now, as it chooses it (the
    // forced one, else the smallest latency a running node asks for, within the
    // graph's limits, else its default); 0 on PulseAudio or when unknown.
    int GraphQuantum() const;
    // The session's runtime folder, for PipeWire's own clients (pw-play).
    const std::string& RuntimeDir() const { return m_dir; }
    // The server's processes (for their CPU time).
    const std::vector<pid_t>& Pids() const { return m_pids; }
    Kind GetKind() const { return m_kind; }
    // Before Start, PulseAudio: the daemon logs everything (-vvvv) to this file.
    void LogTo(const std::string& path) { m_logFile = path; }
    // For PULSE_SERVER.
    std::string Address() const { return "unix:" + m_dir + "/pulse/native"; }
    // For PULSE_CLIENTCONFIG: clients never start a daemon of their own.
    std::string ClientConfig() const { return m_dir + "/client.conf"; }
    // Points this process's clients (SDL through libpulse) at the daemon.
    void UseFromHere() const;

private:
    bool StartPulseAudio(std::string* why);
    bool StartPipeWire(std::string* why);
    bool WaitForSocket(std::string* why);

    Kind m_kind;
    std::vector<pid_t> m_pids;   // the server's processes, the one clients talk to last
    std::string m_dir;
    std::string m_logFile;
};

class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    ~MonitorRecorder() { Stop(); }
    // Records `sink`'s monitor (the test's sink unless told) from now on
    // with a 5 ms fragment, or the latency asked for before.
    bool Start(const PulseServer& server, std::string* why, const std::string& sink = "rec");
    // Before Start. On PipeWire the graph runs at the smallest latency a node
    // asks for: a recorder asking for 5 ms sets it for every player.
    void AskLatencyMs(int ms) { m_latencyMs = ms; }
    void Stop();

    std::vector<float> Samples() const;
    // When frame `frame` of the recording arrived here: the block's arrival
    // less the frames that followed it in the block.
    Clock::time_point TimeOf(size_t frame) const;

private:
    void Read();

    pid_t m_pid = -1;
    int m_fd = -1;
    int m_latencyMs = 5;
    std::thread m_reader;
    mutable std::mutex m_lock;
    std::vector<float> m_samples;
    std::vector<std::pair<size_t, Clock::time_point>> m_arrivals;   // frames so far, when
};
