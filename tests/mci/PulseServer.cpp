#include "PulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

constexpr int kStartTimeoutMs = 5000;

// Runs argv with extra environment entries; stdout to outFd when >= 0, stderr
// dropped. The child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    for (const std::string& e : env)
        putenv(const_cast<char*>(e.c_str()));
    int null = open("/dev/null", O_RDWR);
    dup2(outFd >= 0 ? outFd : null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

bool Connects(const std::string& socketPath)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

void Reap(pid_t* pid)
{
    if (*pid <= 0)
        return;
    kill(*pid, SIGTERM);
    kill(*pid, SIGCONT);   // a stopped one ends too
    int status = 0;
    waitpid(*pid, &status, 0);
    *pid = -1;
}

}   // namespace

bool PulseServer::Start(std::string* why)
{
    if (m_dir.empty()) {
        char dir[] = "/tmp/brisola-pulse-XXXXXX";
        if (!mkdtemp(dir)) {
            *why = std::string("no temporary folder: ") + std::strerror(errno);
            return false;
        }
        m_dir = dir;
        if (FILE* conf = std::fopen(ClientConfig().c_str(), "w")) {
            std::fputs("autospawn = no\n", conf);
            std::fclose(conf);
        }
    }
    const std::string sink = "module-null-sink sink_name=rec rate=" + std::to_string(kRateHz) +
                             " format=float32le channels=" + std::to_string(kChannels);
    // --system=false: started as root it would otherwise refuse to run.
    std::vector<std::string> argv = {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--system=false",
                                     "--disallow-exit", "--use-pid-file=false", "--disable-shm", "-L", sink,
                                     "-L", "module-native-protocol-unix"};
    if (!m_logFile.empty()) {
        argv.push_back("-vvvv");
        argv.push_back("--log-time=1");
        argv.push_back("--log-target=file:" + m_logFile);
    }
    m_pid = Spawn(argv, {"XDG_RUNTIME_DIR=" + m_dir, "HOME=" + m_dir, "XDG_CONFIG_HOME=" + m_dir}, -1);
    if (m_pid < 0) {
        *why = "cannot start pulseaudio";
        return false;
    }
    const std::string socketPath = m_dir + "/pulse/native";
    for (int waited = 0; waited < kStartTimeoutMs; waited += 20) {
        if (Connects(socketPath))
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            *why = "pulseaudio exited at start (status " + std::to_string(status) + ")";
            return false;
        }
        usleep(20000);
    }
    *why = "pulseaudio took no connection within 5 s";
    Stop();
    return false;
}

void PulseServer::Kill()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void PulseServer::Pause()
{
    if (m_pid > 0)
        kill(m_pid, SIGSTOP);
}

void PulseServer::Resume()
{
    if (m_pid > 0)
        kill(m_pid, SIGCONT);
}

void PulseServer::UseFromHere() const
{
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", Address().c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", ClientConfig().c_str(), 1);
}

void PulseServer::Stop()
{
    Reap(&m_pid);
    if (!m_dir.empty()) {
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (system(cmd.c_str()) != 0) {
        }
        m_dir.clear();
    }
}

bool MonitorRecorder::Start(const PulseServer& server, std::string* why)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = "no pipe";
        return false;
    }
    m_pid = Spawn({"parec", "-d", "rec.monitor", "--format=float32le", "--rate=" + std::to_string(PulseServer::kRateHz),
                   "--channels=" + std::to_string(PulseServer::kChannels), "--latency-msec=5", "--raw"},
                  {"PULSE_SERVER=" + server.Address()}, fds[1]);
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        *why = "cannot start parec";
        return false;
    }
    m_fd = fds[0];
    m_reader = std::thread([this] { Read(); });
    return true;
}

void MonitorRecorder::Read()
{
    std::vector<char> block(4096);
    std::vector<char> partial;
    for (;;) {
        ssize_t n = read(m_fd, block.data(), block.size());
        if (n <= 0)
            return;
        const Clock::time_point now = Clock::now();
        partial.insert(partial.end(), block.begin(), block.begin() + n);
        const size_t frameBytes = sizeof(float) * PulseServer::kChannels;
        const size_t frames = partial.size() / frameBytes;
        std::lock_guard<std::mutex> g(m_lock);
        const size_t at = m_samples.size();
        m_samples.resize(at + frames * PulseServer::kChannels);
        std::memcpy(m_samples.data() + at, partial.data(), frames * frameBytes);
        partial.erase(partial.begin(), partial.begin() + static_cast<long>(frames * frameBytes));
        m_arrivals.emplace_back(m_samples.size() / PulseServer::kChannels, now);
    }
}

void MonitorRecorder::Stop()
{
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
    for (const auto& a : m_arrivals)
        if (a.first > frame)
            return a.second - std::chrono::microseconds(
                                  static_cast<int64_t>((a.first - 1 - frame) * 1000000.0 / PulseServer::kRateHz));
    return Clock::time_point{};
}
