// The cost of selecting a file, in process, on a folder shaped like a
// user's: 10,000 WAV files of 50 KB to 5 MB (sparse), one in five with a
// LIST chunk ahead of its format chunk.
//
// 1. Probe: constructing and dropping a CWaveSample (the device commands of
//    the drop go to a handler that answers at once) against a bare C loop of
//    open, pread of 4 KiB, close on the same files.
// 2. Selection change: what a selection does, probe and dropping the
//    previous sample, whose destructor opens and closes the real waveaudio
//    device (SDL's dummy driver unless SDL_AUDIODRIVER says otherwise),
//    against the bare probe of the same files. Beside it, to show where the
//    time goes: the drop alone (the device's open and close of each file),
//    and the bare loop on both files a selection change reads (the new
//    one's header for the probe, the dropped one's for the device's open,
//    which must say at once whether the device takes the file): the least
//    any selection change in this order can cost.
//
// Each run walks all files once per side; the order of the sides turns
// from run to run and the run is repeated. Prints medians, the spread over
// runs and the ratios; never fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "platform/mci/Mci.h"
#include "platform/winapi/DriveMap.h"
#include "sample/WaveSample.h"
#include "support/LittleEndian.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kSelectionFiles = 1000;   // each costs a device open and close
constexpr int kRuns = 9;
constexpr size_t kHeadBytes = 4096;
constexpr size_t kWrittenDataBytes = 4096;   // the rest of each file is a hole

using Clock = std::chrono::steady_clock;

// A 16-bit stereo WAV of the given length, with an optional LIST chunk first.
bool WriteSample(const std::string& path, uint32_t rateHz, uint64_t totalBytes, bool listFirst)
{
    std::vector<uint8_t> v;
    PutTag(v, "RIFF");
    Put32(v, static_cast<uint32_t>(totalBytes - 8));
    PutTag(v, "WAVE");
    if (listFirst) {
        PutTag(v, "LIST");
        Put32(v, 90);
        PutTag(v, "INFO");
        for (int i = 0; i < 86; ++i)
            v.push_back(static_cast<uint8_t>('a' + i % 26));
    }
    PutTag(v, "fmt ");
    Put32(v, 16);
    Put16(v, 1);
    Put16(v, 2);
    Put32(v, rateHz);
    Put32(v, rateHz * 4);
    Put16(v, 4);
    Put16(v, 16);
    PutTag(v, "data");
    Put32(v, static_cast<uint32_t>(totalBytes - v.size() - 4));
    for (size_t i = 0; i < kWrittenDataBytes; ++i)
        v.push_back(static_cast<uint8_t>((i * 37) & 0xFF));
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, v.data(), v.size()) == static_cast<ssize_t>(v.size()) &&
              ftruncate(fd, static_cast<off_t>(totalBytes)) == 0;
    close(fd);
    return ok;
}

// Answers every command at once: the probe's drop without a device.
class AnsweringMci : public MciHandler {
public:
    MCIERROR SendString(LPCSTR, LPSTR, UINT, HWND) override { return 0; }
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Figures {
    std::vector<double> seconds;
    double Median() const { return SpreadOf(seconds).median; }
};

double Time(const std::function<void()>& pass)
{
    const Clock::time_point start = Clock::now();
    pass();
    return Seconds(Clock::now() - start);
}

// What any program must do to read a header and learn a length; without
// fstat when withLength is false.
unsigned long BareProbeOne(const std::string& path, bool withLength = true)
{
    unsigned long sum = 0;
    unsigned char head[kHeadBytes];
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    if (withLength && fstat(fd, &st) == 0)
        sum += static_cast<unsigned long>(st.st_size);
    ssize_t n = pread(fd, head, sizeof head, 0);
    if (n > 0)
        sum += head[n / 2];
    close(fd);
    return sum;
}

// The bare loop the probe is measured against.
unsigned long BareProbe(const std::vector<std::string>& paths, size_t count, bool withLength = true)
{
    unsigned long sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += BareProbeOne(paths[i], withLength);
    return sum;
}

void PrintSide(const char* what, const Figures& f, size_t files)
{
    const Spread s = SpreadOf(f.seconds);
    std::printf("  %-44s %8.1f ms  (%.2f us/file; runs %.1f..%.1f ms)\n", what, s.median * 1e3,
                s.median * 1e6 / static_cast<double>(files), s.min * 1e3, s.max * 1e3);
}

void PrintRatio(const char* what, const Figures& ours, const Figures& bare, const char* goal)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.seconds.size(); ++i)
        ratios.push_back(ours.seconds[i] / bare.seconds[i]);
    const Spread r = SpreadOf(ratios);
    std::printf("  ratio %s: %.2f (per-run ratios %.2f..%.2f)%s\n", what, ours.Median() / bare.Median(), r.min, r.max,
                goal);
}

}   // namespace

int main()
{
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    char pattern[] = "/tmp/brisola-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern;
    std::vector<std::string> posix;
    std::vector<CString> drive;
    const uint32_t rates[] = {44100, 48000, 96000, 22050};
    for (int i = 0; i < kFiles; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "take_%05d.wav", i);
        // 50 KB to about 5 MB, in no particular order.
        const uint64_t bytes = 50000 + (static_cast<uint64_t>(i) * 7919u % 1000u) * 5000u;
        if (!WriteSample(root + "/" + name, rates[i % 4], bytes, i % 5 == 0)) {
            std::fprintf(stderr, "cannot write the files under %s\n", root.c_str());
            return 1;
        }
        posix.push_back(root + "/" + name);
        drive.push_back(CString("c:\\") + name);
    }
    DriveMap::Install({{'c', root}});

    std::vector<std::string> opens;
    for (int i = 0; i < kSelectionFiles; ++i)
        opens.push_back("open waveaudio!" + std::string(drive[static_cast<size_t>(i)]) + " alias sample");

    Figures probe, bareAll, bareNoLength, selection, bareSome, dropAlone, bareBoth;
    unsigned long sink = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Alternate which side goes first, so neither always meets a colder cache.
        auto ours = [&] {
            AnsweringMci answering;
            MciHandler* previous = SetMciHandler(&answering);
            probe.seconds.push_back(Time([&] {
                for (const CString& path : drive) {
                    CWaveSample s(path);
                    sink += s.GetLength() + s.GetSamplesPerSec();
                }
            }));
            SetMciHandler(previous);
        };
        auto bare = [&] {
            bareAll.seconds.push_back(Time([&] { sink += BareProbe(posix, posix.size()); }));
            bareNoLength.seconds.push_back(Time([&] { sink += BareProbe(posix, posix.size(), false); }));
        };
        if (run % 2) {
            bare();
            ours();
        } else {
            ours();
            bare();
        }
        // A selection change drops the previous sample: open and close on the device.
        auto select = [&] {
            selection.seconds.push_back(Time([&] {
                std::unique_ptr<CWaveSample> current;
                for (int i = 0; i < kSelectionFiles; ++i) {
                    current.reset();
                    current = std::make_unique<CWaveSample>(drive[static_cast<size_t>(i)]);
                    sink += current->GetLength();
                }
                current.reset();
            }));
        };
        auto bareSelect = [&] { bareSome.seconds.push_back(Time([&] { sink += BareProbe(posix, kSelectionFiles); })); };
        // What the drop adds: the device's open and close of the file left.
        auto drop = [&] {
            dropAlone.seconds.push_back(Time([&] {
                for (const std::string& open : opens) {
                    sink += mciSendStringA(open.c_str(), nullptr, 0, nullptr);
                    sink += mciSendStringA("close sample", nullptr, 0, nullptr);
                }
            }));
        };
        // The least for the two files a selection change reads.
        auto bareTwo = [&] {
            bareBoth.seconds.push_back(Time([&] {
                for (size_t i = 0; i < static_cast<size_t>(kSelectionFiles); ++i) {
                    if (i > 0)
                        sink += BareProbeOne(posix[i - 1]);
                    sink += BareProbeOne(posix[i]);
                }
            }));
        };
        const std::function<void()> sides[] = {select, bareSelect, drop, bareTwo};
        for (int k = 0; k < 4; ++k)
            sides[(run + k) % 4]();
    }

    std::printf("header probe, %d files (median of %d runs, page cache warm on both sides)\n", kFiles, kRuns);
    PrintSide("brisola CWaveSample (probe, no device)", probe, posix.size());
    PrintSide("bare C open/fstat/pread 4 KiB/close", bareAll, posix.size());
    PrintSide("bare C open/pread 4 KiB/close (no length)", bareNoLength, posix.size());
    PrintRatio("probe / bare loop with fstat", probe, bareAll, " (goal <= 1.3)");
    PrintRatio("probe / bare loop without fstat", probe, bareNoLength, " (goal <= 1.3)");
    std::printf("selection change, %d files, device: waveaudio on SDL '%s'\n", kSelectionFiles,
                std::getenv("SDL_AUDIODRIVER"));
    PrintSide("probe + drop of the previous (open, close)", selection, kSelectionFiles);
    PrintSide("the drop alone: device open + close", dropAlone, kSelectionFiles);
    PrintSide("bare C open/fstat/pread 4 KiB/close", bareSome, kSelectionFiles);
    PrintSide("bare C on the new and the dropped file", bareBoth, kSelectionFiles);
    PrintRatio("selection change / bare probe", selection, bareSome, " (goal <= 1.5)");
    PrintRatio("the drop alone / bare probe", dropAlone, bareSome, "");
    PrintRatio("bare on both files / bare probe", bareBoth, bareSome, " (the least for both headers)");
    std::printf("(checksum %lu)\n", sink % 1000);

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
