/*
 * Runs a private sound server as child processes under a temporary folder, and records a sink's
 * monitor through parec. Start makes the folder once, clears what a killed server left, launches
 * the kind's processes and polls until the pulse socket answers with "rec" as default sink, trying
 * three times with Kill between tries. m_pids keeps the processes in start order: Kill and Stop
 * walk it backwards, and Pause and Resume pick its front or back by part. MonitorRecorder spawns
 * parec into a pipe that a reader thread drains into m_samples under m_lock, noting each block's
 * running frame count and arrival time so TimeOf can date a frame.
 */
#include "PulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The budget WaitForSocket polls in 20 ms steps: 250 polls.
constexpr int kStartTimeoutMs = 5000;

// Runs argv with extra environment entries; stdout to outFd when >= 0, stderr
// dropped. The child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd)
{
    // In the parent, fork gives the child's pid or -1 and both go back to the caller; only the
    // child, with 0, goes on below.
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // putenv keeps the pointer, which stays valid since the child never leaves this function
    // before exec; an entry with no '=' removes that variable.
    for (const std::string& e : env)
        putenv(const_cast<char*>(e.c_str()));
    int null = open("/dev/null", O_RDWR);
    // stdout goes to the caller's descriptor (the recorder's pipe) or to /dev/null.
    dup2(outFd >= 0 ? outFd : null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp failed; _exit skips the atexit handlers and stdio buffers the child
    // shares with the parent, and 127 is the status a shell gives a command it cannot find.
    _exit(127);
}

// A probe: true only when a connect to the Unix socket succeeds; the socket is closed again at
// once.
bool Connects(const std::string& socketPath)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying at most size-1 bytes keeps the zeroed last byte as the terminator; a longer path is
    // cut.
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

void Reap(pid_t* pid)
{
    // No process, or one already reaped: repeated calls and a recorder never started do nothing.
    if (*pid <= 0)
        return;
    kill(*pid, SIGTERM);
    // A process stopped by Pause cannot act on SIGTERM until it is continued.
    kill(*pid, SIGCONT);   // a stopped one ends too
    int status = 0;
    waitpid(*pid, &status, 0);
    *pid = -1;
}

}   // namespace

bool PulseServer::Start(std::string* why)
{
    // The folder is made on the first Start only, so a Start after Kill comes up at the same
    // address.
    if (m_dir.empty()) {
        char dir[] = "/tmp/brisola-pulse-XXXXXX";
        if (!mkdtemp(dir)) {
            *why = std::string("no temporary folder: ") + std::strerror(errno);
            return false;
        }
        m_dir = dir;
        // autospawn = no keeps libpulse clients from starting a daemon of their own; a failed
        // write is ignored.
        if (FILE* conf = std::fopen(ClientConfig().c_str(), "w")) {
            std::fputs("autospawn = no\n", conf);
            std::fclose(conf);
        }
    }
    // A server just killed may leave the next start to fail now and then
    // (seen with PipeWire): a second try, as a desktop's service manager makes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // What a killed server left behind: its sockets, locks and pid file.
        for (const char* left : {"/pulse/pid", "/pulse/native", "/pipewire-0", "/pipewire-0.lock"})
            unlink((m_dir + left).c_str());
        // Only retries wait, 200 ms, before starting again.
        if (attempt > 0)
            usleep(200000);
        const bool started = m_kind == Kind::PulseAudio ? StartPulseAudio(why) : StartPipeWire(why);
        // Both the launch and the readiness wait must succeed; otherwise Kill ends whatever was
        // spawned and empties m_pids for the next try.
        if (started && WaitForSocket(why))
            return true;
        Kill();
    }
    // After three failed tries, why holds the last try's reason.
    return false;
}

namespace {

// The environment of a desktop session of our own.
std::vector<std::string> SessionEnv(const std::string& dir)
{
    // No D-Bus session: putenv of a bare name removes it.
    return {"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config",
            "XDG_STATE_HOME=" + dir + "/state", "DBUS_SESSION_BUS_ADDRESS"};
}

// Parent folders are made by the shell's mkdir -p; success is decided by fclose, which also
// flushes the text.
bool WriteText(const std::string& path, const std::string& text)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0)
        return false;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs(text.c_str(), f);
    return std::fclose(f) == 0;
}

// Empty when the file is missing or unreadable; callers take empty as failure.
std::string ReadText(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// WirePlumber 0.4 (Debian 12): Lua scripts beside its own file.
bool WriteWirePlumber04Config(const std::string& config, std::string wp)
{
    // Replaces the first commented-out dbus line, as written with two spaces, by an active
    // "false"; without it the file is copied unchanged.
    const std::string dbus = "#support.dbus  = true";
    if (wp.find(dbus) != std::string::npos)
        wp.replace(wp.find(dbus), dbus.size(), "support.dbus = false");
    bool ok = WriteText(config + "/wireplumber/wireplumber.conf", wp);
    ok = ok && WriteText(config + "/wireplumber/main.lua.d/51-no-portal.lua",
                         "default_access.properties[\"enable-flatpak-portal\"] = false\n");
    std::string enable = ReadText("/usr/share/wireplumber/main.lua.d/90-enable-all.lua");
    // Each monitor's enable call, where present, becomes a Lua comment ("-- ").
    for (const char* monitor : {"alsa_monitor.enable()", "v4l2_monitor.enable()", "libcamera_monitor.enable()"}) {
        const size_t at = enable.find(monitor);
        if (at != std::string::npos)
            enable.replace(at, std::strlen(monitor), "-- " + std::string(monitor));
    }
    // An empty system script fails the whole write.
    ok = ok && !enable.empty() && WriteText(config + "/wireplumber/main.lua.d/90-enable-all.lua", enable);
    return ok && WriteText(config + "/wireplumber/bluetooth.lua.d/90-enable-all.lua", "-- no Bluetooth\n");
}

// WirePlumber 0.5 (Debian 13): features of the main profile turned off in a
// fragment of the user's configuration.
bool WriteWirePlumber05Config(const std::string& config)
{
    // A drop-in fragment: the system's own file is left as it is.
    return WriteText(config + "/wireplumber/wireplumber.conf.d/90-test-session.conf",
                     "wireplumber.profiles = {\n"
                     "  main = {\n"
                     "    hardware.audio = disabled\n"
                     "    hardware.bluetooth = disabled\n"
                     "    hardware.video-capture = disabled\n"
                     "    support.dbus = disabled\n"
                     "    support.reserve-device = disabled\n"
                     "    support.portal-permissionstore = disabled\n"
                     "    script.client.access-portal = disabled\n"
                     "    support.logind = disabled\n"
                     "  }\n"
                     "}\n");
}

}   // namespace

// With 48000 Hz and two channels the module line reads "module-null-sink sink_name=rec rate=48000
// format=s16le channels=2".
bool PulseServer::StartPulseAudio(std::string* why)
{
    // The default configuration file (default.pa), and the sink beside it.
    const std::string sink = "module-null-sink sink_name=rec rate=" + std::to_string(kRateHz) +
                             " format=s16le channels=" + std::to_string(kChannels);
    // --system=false: started as root it would otherwise refuse to run.
    std::vector<std::string> argv = {
        "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false", "--use-pid-file=false", "-L", sink};
    // Logging only when LogTo gave a file.
    if (!m_logFile.empty()) {
        argv.push_back("-vvvv");
        argv.push_back("--log-time=1");
        argv.push_back("--log-target=file:" + m_logFile);
    }
    const pid_t pid = Spawn(argv, SessionEnv(m_dir), -1);
    if (pid < 0) {
        *why = "cannot start pulseaudio";
        return false;
    }
    // One pid: PartPids gives it for either part.
    m_pids = {pid};
    return true;
}

bool PulseServer::StartPipeWire(std::string* why)
{
    // The null sink as a desktop's user would add one.
    const std::string config = m_dir + "/config";
    // ok gathers every write; any failure is reported once below.
    bool ok =
        WriteText(config + "/pipewire/pipewire.conf.d/rec-sink.conf", "context.objects = [\n"
                                                                      "  { factory = adapter\n"
                                                                      "    args = {\n"
                                                                      "      factory.name = support.null-audio-sink\n"
                                                                      "      node.name = \"rec\"\n"
                                                                      "      media.class = Audio/Sink\n"
                                                                      "      audio.format = S16LE\n"
                                                                      "      audio.rate = " +
                                                                          std::to_string(kRateHz) +
                                                                          "\n"
                                                                          "      audio.channels = 2\n"
                                                                          "      audio.position = [ FL FR ]\n"
                                                                          "    }\n"
                                                                          "  }\n"
                                                                          "]\n");
    // WirePlumber without D-Bus, hardware monitors, the Flatpak portal or
    // Bluetooth: a test's session has no session bus and no card, and the
    // null sink is all it plays to.
    const std::string wp = ReadText("/usr/share/wireplumber/wireplumber.conf");
    // The profiles section is taken as the mark of the 0.5 format.
    if (wp.find("wireplumber.profiles") != std::string::npos)
        ok = ok && WriteWirePlumber05Config(config);
    else
        ok = ok && !wp.empty() && WriteWirePlumber04Config(config, wp);
    if (!ok) {
        *why = "cannot write the PipeWire and WirePlumber configuration (is wireplumber installed?)";
        return false;
    }
    // Start order fixes m_pids: the graph daemon at the front, pipewire-pulse at the back. A
    // failure here leaves the earlier pids for Start's Kill.
    for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse"}) {
        const pid_t pid = Spawn({program}, SessionEnv(m_dir), -1);
        if (pid < 0) {
            *why = std::string("cannot start ") + program;
            return false;
        }
        m_pids.push_back(pid);
        // The session manager and the pulse server find the daemon's socket.
        if (std::string(program) == "pipewire")
            for (int i = 0; i < 100 && access((m_dir + "/pipewire-0").c_str(), F_OK) != 0; ++i)
                usleep(20000);
    }
    return true;
}

bool PulseServer::WaitForSocket(std::string* why)
{
    const std::string socketPath = m_dir + "/pulse/native";
    const std::string pactl = "PULSE_SERVER='" + Address() + "' pactl";
    // 250 rounds of 20 ms plus the time pactl takes, so the wait can exceed five seconds.
    for (int waited = 0; waited < kStartTimeoutMs; waited += 20) {
        for (pid_t pid : m_pids) {
            int status = 0;
            // With WNOHANG this reaps a child that already exited; it is dropped so Kill does not
            // wait for it. The status is the raw wait status.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                m_pids.erase(std::find(m_pids.begin(), m_pids.end(), pid));
                *why = std::string(Name(m_kind)) + " exited at start (status " + std::to_string(status) + ")";
                return false;
            }
        }
        // Up once it takes connections and "rec" is the default sink (the
        // session manager has chosen it).
        if (Connects(socketPath) &&
            std::system((pactl + " info 2>/dev/null | grep -q '^Default Sink: rec$'").c_str()) == 0)
            return true;
        usleep(20000);
    }
    *why = std::string(Name(m_kind)) + " took no connection with the sink \"rec\" within 5 s";
    return false;
}

void PulseServer::Kill()
{
    for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it) {
        // SIGKILL ends even a stopped process; waitpid reaps it.
        kill(*it, SIGKILL);
        waitpid(*it, nullptr, 0);
    }
    m_pids.clear();
}

namespace {

// The processes of a part: the daemon clients talk to is started last, the
// graph's daemon first.
std::vector<pid_t> PartPids(const std::vector<pid_t>& pids, PulseServer::Part part)
{
    // On PulseAudio front and back are the same pid; an empty list gives an empty list.
    if (pids.empty() || part == PulseServer::Part::All)
        return pids;
    return {part == PulseServer::Part::PulseServer ? pids.back() : pids.front()};
}

// What a PipeWire tool prints, run in the session.
std::string SessionOutput(const std::string& dir, const std::string& command)
{
    std::string text;
    // XDG_RUNTIME_DIR lets the tool find this session's socket; stderr is dropped, and the text is
    // empty when popen fails.
    if (FILE* p = popen(("XDG_RUNTIME_DIR='" + dir + "' " + command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        pclose(p);
    }
    return text;
}

// The number after `"value":` that follows `"key": "<key>"` in pw-dump's text; -1 when absent.
long SettingOf(const std::string& dump, const std::string& key)
{
    // Only the first match counts. The 8 skips the length of "\"value\":"; strtol passes spaces
    // and gives 0 when no digits follow.
    const size_t at = dump.find("\"key\": \"" + key + "\"");
    if (at == std::string::npos)
        return -1;
    const size_t value = dump.find("\"value\":", at);
    return value == std::string::npos ? -1 : std::strtol(dump.c_str() + value + 8, nullptr, 10);
}

}   // namespace

void PulseServer::Pause(Part part)
{
    for (pid_t pid : PartPids(m_pids, part))
        kill(pid, SIGSTOP);
}

void PulseServer::Resume(Part part)
{
    for (pid_t pid : PartPids(m_pids, part))
        kill(pid, SIGCONT);
}

bool PulseServer::ForceQuantum(int frames) const
{
    // PipeWire only, and only after a Start made the folder; 0 frames clears the forced value.
    if (m_kind != Kind::PipeWire || m_dir.empty())
        return false;
    const std::string command = "XDG_RUNTIME_DIR='" + m_dir + "' pw-metadata -n settings 0 clock.force-quantum " +
                                std::to_string(frames) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

int PulseServer::GraphQuantum() const
{
    if (m_kind != Kind::PipeWire || m_dir.empty())
        return 0;
    const std::string dump = SessionOutput(m_dir, "pw-dump");
    // A forced quantum above 0 wins outright.
    const long forced = SettingOf(dump, "clock.force-quantum");
    if (forced > 0)
        return static_cast<int>(forced);
    long asked = 0;
    for (size_t at = dump.find("\"node.latency\": \""); at != std::string::npos;
         at = dump.find("\"node.latency\": \"", at + 1)) {
        // Only a running node's counts: a paused one (a corked stream) asks
        // the graph for nothing. Its state comes just before its props.
        const size_t state = dump.rfind("\"state\": \"", at);
        // The 10 skips "\"state\": \"", and the 8 characters compared are the word running and its
        // closing quote.
        if (state == std::string::npos || dump.compare(state + 10, 8, "running\"") != 0)
            continue;
        char* end = nullptr;
        // The 17 skips "\"node.latency\": \"". A latency "256/48000" gives 256 frames;
        // "1024/44100" gives 1024 × 48000 / 44100 = 1114 by integer division.
        const long num = std::strtol(dump.c_str() + at + 17, &end, 10);
        const long denom = end && *end == '/' ? std::strtol(end + 1, nullptr, 10) : 0;
        if (num > 0 && denom > 0) {
            const long frames = num * kRateHz / denom;
            asked = asked == 0 ? frames : std::min(asked, frames);
        }
    }
    const long quantum = SettingOf(dump, "clock.quantum");
    const long least = SettingOf(dump, "clock.min-quantum"), most = SettingOf(dump, "clock.max-quantum");
    // No running node asks: the default quantum, or 0 when absent (-1 is raised to 0).
    if (asked == 0)
        return static_cast<int>(std::max(quantum, 0L));
    // Clamped to the graph's limits; a missing minimum counts as 1, a missing maximum as the asked
    // value itself.
    return static_cast<int>(std::clamp(asked, least > 0 ? least : 1, most > 0 ? most : asked));
}

// Overwrites any earlier values, and holds only for clients opened in this process afterwards.
void PulseServer::UseFromHere() const
{
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", Address().c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", ClientConfig().c_str(), 1);
}

void PulseServer::Stop()
{
    // The one clients talk to first, the daemon last.
    for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it) {
        pid_t pid = *it;
        // Reap sends SIGTERM and SIGCONT and waits for each one to exit.
        Reap(&pid);
    }
    m_pids.clear();
    if (!m_dir.empty()) {
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (system(cmd.c_str()) != 0) {
        }
        // Cleared so the next Start makes a new folder, and with it a new address.
        m_dir.clear();
    }
}

bool MonitorRecorder::Start(const PulseServer& server, std::string* why, const std::string& sink)
{
    int fds[2];
    // O_CLOEXEC keeps both ends out of other children; Spawn's dup2 copy onto stdout has no such
    // flag, so parec keeps only that.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = "no pipe";
        return false;
    }
    m_pid =
        Spawn({"parec", "-d", sink + ".monitor", "--format=float32le", "--rate=" + std::to_string(PulseServer::kRateHz),
               "--channels=" + std::to_string(PulseServer::kChannels), "--latency-msec=" + std::to_string(m_latencyMs),
               "--raw"},
              {"PULSE_SERVER=" + server.Address()}, fds[1]);
    // The parent closes the write end so that read sees end of file once parec exits.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        *why = "cannot start parec";
        return false;
    }
    m_fd = fds[0];
    // The thread uses this object; Stop joins it before the object goes.
    m_reader = std::thread([this] { Read(); });
    return true;
}

void MonitorRecorder::Read()
{
    std::vector<char> block(4096);
    std::vector<char> partial;
    for (;;) {
        ssize_t n = read(m_fd, block.data(), block.size());
        // End of file once parec ends, or an error: the thread returns.
        if (n <= 0)
            return;
        // Taken right after read returns, as the arrival time of this block.
        const Clock::time_point now = Clock::now();
        partial.insert(partial.end(), block.begin(), block.begin() + n);
        const size_t frameBytes = sizeof(float) * PulseServer::kChannels;
        // Only whole 8-byte frames are copied; the rest waits in partial. From 4100 bytes, 512
        // frames are taken and 4 bytes kept.
        const size_t frames = partial.size() / frameBytes;
        std::lock_guard<std::mutex> g(m_lock);
        const size_t at = m_samples.size();
        m_samples.resize(at + frames * PulseServer::kChannels);
        std::memcpy(m_samples.data() + at, partial.data(), frames * frameBytes);
        partial.erase(partial.begin(), partial.begin() + static_cast<long>(frames * frameBytes));
        // The running frame count after this block, with its time; a read that completed no frame
        // adds an entry with an unchanged count.
        m_arrivals.emplace_back(m_samples.size() / PulseServer::kChannels, now);
    }
}

void MonitorRecorder::Stop()
{
    // parec must end first: its exit gives the reader end of file, so the join below returns. A
    // second Stop finds pid and fd at -1.
    Reap(&m_pid);
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

std::vector<float> MonitorRecorder::Samples() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_samples;
}

MonitorRecorder::Clock::time_point MonitorRecorder::TimeOf(size_t frame) const
{
    std::lock_guard<std::mutex> g(m_lock);
    // The first entry whose count passes the frame is the block that holds it; its last frame is
    // taken to arrive at the block's time. With (1000, t) and frame 760, 1000 − 1 − 760 = 239
    // frames, about 4979 µs before t.
    for (const auto& a : m_arrivals)
        if (a.first > frame)
            return a.second - std::chrono::microseconds(
                                  static_cast<int64_t>((a.first - 1 - frame) * 1000000.0 / PulseServer::kRateHz));
    // A frame not yet recorded gives the clock's zero time point.
    return Clock::time_point{};
}
