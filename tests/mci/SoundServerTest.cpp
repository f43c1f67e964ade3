// The device on a real sound server that dies under it: a private
// PulseAudio daemon with a null sink, killed by its pid while a sample
// plays. Every command must come back at once and the device must go on.
#include <sndfile.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "MciTestHarness.h"
#include "SoundFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// What "promptly" means for one command, generously: a hung command waits
// for ever, a working one takes milliseconds.
constexpr int kCommandBoundMs = 3000;
constexpr int kDaemonStartMs = 10000;
constexpr int kPlayBeforeKillMs = 400;
constexpr size_t kHeardSamples = 4000;   // half a second at 8 kHz
constexpr double kHeardPeak = 0.05;      // the tone's peak is 0.5

// A private PulseAudio daemon in a runtime folder of its own, so that it
// meets no other server on this machine; killed at the end.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(const TempTree& tree) : m_runtime(tree.Path("runtime"))
    {
        tree.MakeDir("runtime");
        chmod(m_runtime.c_str(), 0700);
        // The client must not start a daemon of its own once ours is gone.
        tree.WriteFile("runtime/client.conf", std::string("autospawn = no\n"));
        m_log = tree.Path("runtime/daemon.log");
    }
    ~PrivateSoundServer() { Kill(); }

    // Empty on success, else why the daemon could not start.
    std::string Start()
    {
        if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0)
            return "pulseaudio is not installed";
        m_pid = fork();
        if (m_pid < 0)
            return "fork failed";
        if (m_pid == 0) {
            setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
            setenv("HOME", m_runtime.c_str(), 1);
            if (!freopen(m_log.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout))
                _exit(126);
            // Root runs it as a per-user daemon too; it must never exit on
            // its own (idle, or a client's request).
            execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--system=false",
                   "--disallow-exit", "--disable-shm", "-L", "module-null-sink sink_name=rec", "-L",
                   "module-native-protocol-unix", "--log-target=stderr", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto end = Clock::now() + std::chrono::milliseconds(kDaemonStartMs);
        struct stat st;
        while (Clock::now() < end) {
            if (stat(Socket().c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
                return "";
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return "the daemon ended at start: " + Log();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Kill();
        return "the daemon's socket did not appear: " + Log();
    }

    void Kill()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    // Points this process's clients (SDL through libpulse) at the daemon.
    void UseFromHere() const
    {
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        setenv("PULSE_SERVER", ("unix:" + Socket()).c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (m_runtime + "/client.conf").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }

    std::string Socket() const { return m_runtime + "/pulse/native"; }

    // The loudest sample the null sink plays within about half a second, 0 to
    // 1; -1 when it could not be recorded.
    double PeakHeard() const
    {
        const std::string cmd = "PULSE_SERVER=unix:" + Socket() + " PULSE_CLIENTCONFIG=" + m_runtime +
                                "/client.conf timeout 5 parec -d rec.monitor --raw --format=s16le --channels=1"
                                " --rate=8000 --latency-msec=20 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p)
            return -1;
        std::vector<int16_t> samples(kHeardSamples);
        size_t got = std::fread(samples.data(), sizeof(int16_t), samples.size(), p);
        pclose(p);
        if (got < samples.size())
            return -1;
        int peak = 0;
        for (int16_t v : samples)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        return peak / 32768.0;
    }
    std::string Log() const
    {
        std::ifstream in(m_log);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::string m_runtime, m_log;
    pid_t m_pid = -1;
};

class SoundServer : public MciTestHarness {
protected:
    // Runs fn on a thread of its own and waits the bound. A command stuck in
    // the device cannot be taken back, and nothing after it can be trusted:
    // the test process ends with a failure.
    static void Within(const std::string& what, std::function<void()> fn)
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> f = done->get_future();
        std::thread([fn, done] {
            fn();
            done->set_value();
        }).detach();
        if (f.wait_for(std::chrono::milliseconds(kCommandBoundMs)) != std::future_status::ready) {
            std::fprintf(stderr, "\"%s\" did not return within %d ms\n", what.c_str(), kCommandBoundMs);
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    MCIERROR Prompt(const std::string& command)
    {
        auto result = std::make_shared<MCIERROR>(0);
        Within(command, [this, command, result] { *result = Send(command); });
        return *result;
    }

    std::string PromptMode()
    {
        auto mode = std::make_shared<std::string>();
        Within("status sample mode", [this, mode] { *mode = Status("sample", "mode"); });
        return *mode;
    }
};

// Plays a tone that lasts longer than any of the steps below.
class SoundServerPlay : public SoundServer {
protected:
    void SetUp() override
    {
        SoundServer::SetUp();
        Tone tone;
        tone.rateHz = 44100;
        tone.frames = 3 * 44100;
        ASSERT_TRUE(WriteTone(m_tree.Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
    }

    // Starts the server and a sample on it; false (and a skip) when this
    // machine cannot run the server or SDL cannot reach it.
    bool StartPlaying(PrivateSoundServer& server)
    {
        const std::string why = server.Start();
        if (!why.empty()) {
            std::printf("no private sound server: %s\n", why.c_str());
            return false;
        }
        server.UseFromHere();
        UseSdlOutput(0);
        MCIERROR code = Prompt("open waveaudio!c:\\long.wav alias sample");
        if (code == MCIERR_DEVICE_NOT_INSTALLED) {
            std::printf("SDL cannot reach the private server (no pulseaudio driver?)\n%s\n", server.Log().c_str());
            return false;
        }
        EXPECT_EQ(code, 0u);
        code = Prompt("play sample from 0 notify");
        EXPECT_EQ(code, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
        return code == 0;
    }
};

TEST_F(SoundServerPlay, AServerThatDiesWhilePlayingLeavesEveryCommandPromptAndTheDeviceGoesOn)
{
    PrivateSoundServer server(m_tree);
    if (!StartPlaying(server))
        GTEST_SKIP() << "the private sound server is not available here (see the output)";
    EXPECT_EQ(Status("sample", "mode"), "playing");
    EXPECT_GT(server.PeakHeard(), kHeardPeak) << "the sample did not reach the server";

    server.Kill();

    // The sample runs out silently and the notice comes, so Play pops back up.
    std::vector<MSG> notices = WaitNotices(1);
    ASSERT_EQ(notices.size(), 1u) << "no notice after the server died: Play would stay pushed";
    EXPECT_NE(PromptMode(), "playing");

    // The user can always play again, stop, close and pick the next sample.
    MCIERROR code = Prompt("play sample from 0 notify");
    EXPECT_TRUE(code == 0 || code == MCIERR_DEVICE_NOT_READY || code == MCIERR_HARDWARE) << code;
    EXPECT_EQ(Prompt("stop sample"), 0u);
    EXPECT_EQ(Prompt("close sample"), 0u);
    code = Prompt("open waveaudio!c:\\long.wav alias sample");
    EXPECT_TRUE(code == 0 || code == MCIERR_DEVICE_NOT_INSTALLED) << code;
    code = Prompt("close sample");
    EXPECT_TRUE(code == 0 || code == MCIERR_INVALID_DEVICE_NAME) << code;
}

TEST_F(SoundServerPlay, WhenTheServerComesBackTheNextSampleIsHeardAgain)
{
    PrivateSoundServer server(m_tree);
    if (!StartPlaying(server))
        GTEST_SKIP() << "the private sound server is not available here (see the output)";
    server.Kill();
    WaitNotices(1);
    Prompt("close sample");

    PrivateSoundServer again(m_tree);
    ASSERT_EQ(again.Start(), "");
    ASSERT_EQ(Prompt("open waveaudio!c:\\long.wav alias sample"), 0u);
    ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
    EXPECT_GT(again.PeakHeard(), kHeardPeak) << "open and play said success, but nothing reached the server";
    Prompt("close sample");
}

} // namespace
