/*
 * Supports tests that encode a tone in many WAV codecs. It provides a fixed table of encodings
 * made by sox or ffmpeg and the shell command that makes each one. A runner reports whether a
 * command succeeded, a reader pulls the fmt rate and fact value out of a RIFF or Wave64 result,
 * and an ffmpeg decode turns such a file into mono float samples.
 */
#include "support/EncodedTones.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

const std::vector<Encoding>& EncodingsMadeHere()
{
    // Built once on the first call and returned by reference thereafter.
    static const std::vector<Encoding> encodings = {
        {"unsigned 8-bit", false, "-e unsigned-integer -b 8", 1, true},
        {"16-bit", false, "-e signed-integer -b 16", 1, true},
        {"24-bit", false, "-e signed-integer -b 24", 1, true},
        {"32-bit", false, "-e signed-integer -b 32", 1, true},
        {"32-bit float", false, "-e floating-point -b 32", 1, true},
        {"64-bit float", false, "-e floating-point -b 64", 1, true},
        {"A-law", false, "-e a-law", 1, true},
        {"mu-law", false, "-e u-law", 1, true},
        {"IMA ADPCM", false, "-e ima-adpcm", 505, true},
        {"MS ADPCM", false, "-e ms-adpcm", 500, true},
        {"GSM 6.10", false, "-e gsm-full-rate", 320, true},
        {"MPEG layer 3", true, "-c:a libmp3lame -f wav", 576, false},
        {"MPEG layer 2", true, "-c:a mp2 -ar 16000 -f wav", 1152, false},
        {"Yamaha ADPCM", true, "-c:a adpcm_yamaha -f wav", 2048, true},
        {"G.726", true, "-c:a adpcm_g726 -f wav", 2, true},
        {"G.722", true, "-c:a g722 -f wav", 2, true},
        {"IMA ADPCM by FFmpeg", true, "-c:a adpcm_ima_wav -f wav", 2041, true},
        {"MS ADPCM by FFmpeg", true, "-c:a adpcm_ms -f wav", 2036, true},
        {"G.726 in RF64", true, "-c:a adpcm_g726 -f wav -rf64 always", 2, true},
        {"G.722 in Wave64", true, "-c:a g722 -f w64", 2, true},
        {"IMA ADPCM in Wave64", true, "-c:a adpcm_ima_wav -f w64", 2041, true},
    };
    return encodings;
}

std::string EncodeCommand(const Encoding& e, const std::string& source, const std::string& out)
{
    // Paths are single-quoted for the shell, so they must not themselves contain a single quote.
    return e.byFfmpeg ? "ffmpeg -nostdin -v error -y -i '" + source + "' " + e.options + " '" + out + "'"
                      : "sox '" + source + "' " + e.options + " '" + out + "'";
}

bool RunQuiet(const std::string& command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    // system returns -1 when no shell could run; otherwise success means a normal exit with status
    // 0.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

WavFacts ReadWavFacts(const std::string& path)
{
    WavFacts facts;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto le32 = [&d](size_t at) {
        // Byte 3 is widened before its 24-bit shift, so a set top bit does not overflow int.
        return static_cast<uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24);
    };
    // Wave64 names its chunks by GUIDs that begin with the RIFF names, and
    // counts their sizes in 64 bits, header included, aligned to 8.
    const bool w64 = d.size() >= 4 && !std::memcmp(d.data(), "riff", 4);
    const size_t header = w64 ? 24 : 8;
    // A RIFF header is 12 bytes and each chunk header 8; a Wave64 header is 40 bytes (GUID, 64-bit
    // size, form GUID) and each chunk header 24 (GUID and 64-bit size).
    for (size_t at = w64 ? 40 : 12; at + header <= d.size();) {
        const uint64_t size = w64 ? (le32(at + 16) | uint64_t{le32(at + 20)} << 32) - header : le32(at + 4);
        const size_t body = at + header;
        // The rate follows the 2-byte format tag and the 2-byte channel count.
        if (!std::memcmp(&d[at], "fmt ", 4) && body + 8 <= d.size())
            facts.rateHz = le32(body + 4);
        if (!std::memcmp(&d[at], "fact", 4) && body + 4 <= d.size())
            facts.fact = le32(body);
        // Bodies are padded to an even length in RIFF and to a multiple of 8 in Wave64: a Wave64
        // body of 20 bytes is followed by 4 pad bytes.
        at = body + static_cast<size_t>(size) + (w64 ? (8 - size % 8) % 8 : size & 1);
    }
    return facts;
}

bool FfmpegDecode(const std::string& path, std::vector<float>* samples)
{
    FILE* p = popen(
        ("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -ac 1 -c:a pcm_f32le -f f32le - 2>/dev/null").c_str(),
        "r");
    if (!p)
        return false;
    samples->clear();
    float buf[4096];
    size_t n;
    while ((n = std::fread(buf, sizeof(float), 4096, p)) > 0)
        samples->insert(samples->end(), buf, buf + n);
    // Success needs a zero exit from ffmpeg and at least one sample.
    return pclose(p) == 0 && !samples->empty();
}
