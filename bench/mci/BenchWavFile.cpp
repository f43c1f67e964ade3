/*
 * Builds 16-bit stereo PCM WAV files with a 44-byte header, either filled with a noisy two-tone
 * signal or mostly sparse, and makes a fresh temporary folder for them. PutHeader writes the RIFF,
 * fmt and data chunks sized from the data byte count. Each writer builds the header and samples in
 * memory and writes them in one call. The sparse writer then extends the file with ftruncate, so
 * the rest reads as zeros.
 */
#include "BenchWavFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/support/LittleEndian.h"

namespace {

constexpr uint16_t kChannels = 2;
constexpr uint16_t kBits = 16;

void PutHeader(std::vector<uint8_t>& v, uint32_t rateHz, uint64_t dataBytes)
{
    const uint16_t blockAlign = kChannels * kBits / 8;
    PutTag(v, "RIFF");
    // The RIFF size is the whole file minus its first 8 bytes, that is 36 + data, truncated to 32
    // bits. For 1 GiB of data this is 1073741860.
    Put32(v, static_cast<uint32_t>(36 + dataBytes));
    PutTag(v, "WAVE");
    PutTag(v, "fmt ");
    // The fmt chunk is 16 bytes long, and format 1 is integer PCM.
    Put32(v, 16);
    Put16(v, 1);
    Put16(v, kChannels);
    Put32(v, rateHz);
    // Byte rate is rate × 4, so 48000 Hz gives 192000.
    Put32(v, rateHz * blockAlign);
    Put16(v, blockAlign);
    Put16(v, kBits);
    PutTag(v, "data");
    Put32(v, static_cast<uint32_t>(dataBytes));
}

}   // namespace

bool WriteToneWav(const std::string& path, uint32_t rateHz, double seconds)
{
    // Fractional frames are dropped: 0.5 s at 44100 Hz gives 22050 frames.
    const uint64_t frames = static_cast<uint64_t>(seconds * rateHz);
    std::vector<uint8_t> v;
    PutHeader(v, rateHz, frames * kChannels * kBits / 8);
    // A fixed-seed linear congruential generator makes every file byte-identical across runs.
    uint32_t noise = 12345;
    for (uint64_t f = 0; f < frames; ++f) {
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits are scaled to [0, 1), centred, then scaled by 600, giving noise in
        // [-300, 300). With the 10000 amplitude this stays well inside int16.
        const double n = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * 600;
        const double t = static_cast<double>(f) / rateHz;
        Put16(v, static_cast<uint16_t>(static_cast<int16_t>(10000 * std::sin(2 * M_PI * 440.0 * t) + n)));
        // The right channel is a 660 Hz tone with the same noise subtracted.
        Put16(v, static_cast<uint16_t>(static_cast<int16_t>(10000 * std::sin(2 * M_PI * 660.0 * t) - n)));
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, v.data(), v.size()) == static_cast<ssize_t>(v.size());
    return close(fd) == 0 && ok;
}

bool WriteSparseWav(const std::string& path, uint64_t dataBytes, uint32_t rateHz)
{
    std::vector<uint8_t> v;
    const uint16_t blockAlign = kChannels * kBits / 8;
    PutHeader(v, rateHz, dataBytes);
    // The tone lasts one second (rateHz frames), or less when the data is smaller than that.
    const uint64_t toneFrames = std::min<uint64_t>(rateHz, dataBytes / blockAlign);
    for (uint64_t f = 0; f < toneFrames; ++f) {
        const int16_t s =
            static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(f) / rateHz + M_PI / 4));
        for (int c = 0; c < kChannels; ++c)
            Put16(v, static_cast<uint16_t>(s));
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, v.data(), v.size()) == static_cast<ssize_t>(v.size()) &&
              ftruncate(fd, static_cast<off_t>(44 + dataBytes)) == 0;
    return close(fd) == 0 && ok;
}

std::string MakeBenchFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brisola-bench-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp replaces the XXXXXX in place. An empty string means the folder could not be made.
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}
