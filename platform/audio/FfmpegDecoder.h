// Decodes the WAV encodings libsndfile cannot (TrueSpeech, MPEG audio,
// G.722, G.726, Yamaha ADPCM, ...) through FFmpeg, in blocks.
//
// FFmpeg is a large parser and the files are anyone's, so it is held short:
// it reads only through its own I/O context over the descriptor the caller
// already opened (positioned reads, never past the length seen at open), the
// demuxer is forced to WAV (RIFF, RIFX, RF64) or Wave64 by the file's first
// bytes, no protocol may be opened and any attempt of the demuxer to open
// another resource fails. Only the first audio stream is read.
//
// FFmpeg's libraries are loaded on the first file that needs them (they
// take longer to load than all the other audio libraries together), and
// stay loaded. Without them every file is refused as not a WAV.
//
// Length. The header's sample count (fact, ds64) is the length for coders
// without a delay (ADPCM, G.72x, GSM, TrueSpeech): their last block is
// padded, and the padding is not sound. Coders with an encoder delay (MPEG
// audio, AAC, AC-3, ...) play their whole decode, as writers disagree on
// whether the count includes the delay, and a cut would lose the end.
//
// Not thread-safe: one thread at a time (the device's UI thread opens, its
// reader reads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/ChannelMixer.h"

class FfmpegDecoder {
public:
    enum class OpenResult { Ok, NotWave, UnknownEncoding };
    enum class ReadResult { Data, End, Failed };

    FfmpegDecoder();
    ~FfmpegDecoder();
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    // fd stays the caller's and must outlive this object; bytes is the
    // file's length at open; fact the header's fact chunk count (-1: none),
    // which FFmpeg's WAV reader passes over for some coders. UnknownEncoding:
    // a WAV whose encoding no decoder here knows (FormatTag() names it), or
    // one whose decoder makes nothing of the first packets (the tag means
    // something else here).
    OpenResult Open(int fd, int64_t bytes, int64_t fact = -1);

    int RateHz() const { return m_rateHz; }
    int Channels() const { return m_channels; }
    // The length in frames: the header's where it tells it, else an
    // estimate from the bit rate until the end is reached (then exact).
    int64_t Frames() const { return m_frames; }
    const std::vector<Speaker>& Layout() const { return m_layout; }
    // The WAV format tag of the stream (0xFFFE for an extensible header
    // whose sub-format FFmpeg does not know).
    unsigned FormatTag() const { return m_formatTag; }

    // Exact to the frame: going back decodes again from the start.
    bool Seek(int64_t frame);
    // As WaveFileDecoder::Read: maxFrames * Channels() floats, full scale +-1.
    ReadResult Read(float* out, size_t maxFrames, size_t* got);

private:
    struct Av;
    friend struct FfmpegIo;
    OpenResult OpenStreams();
    void CloseStreams();
    bool Restart();
    // The next decoded block into m_pending; false at the end, on failure,
    // or when maxPackets (if not negative) have been read in all.
    bool DecodeMore(bool* failed, int maxPackets = -1);
    bool FileShrank() const;

    Av* m_av = nullptr;   // FFmpeg's contexts, kept out of this header
    int m_fd = -1;
    int64_t m_bytes = 0;
    int64_t m_fact = -1;
    int64_t m_offset = 0;   // FFmpeg's read position in the file
    int m_rateHz = 0;
    int m_channels = 0;
    int64_t m_frames = 0;
    int64_t m_limit = -1;     // the header's count, when it is the length
    bool m_exact = false;     // m_frames is known, not estimated
    int64_t m_position = 0;   // frames handed out (or skipped) so far
    unsigned m_formatTag = 0;
    std::vector<Speaker> m_layout;
    std::vector<float> m_pending;   // decoded, not yet handed out
    size_t m_pendingAt = 0;         // frames of m_pending already handed out
    bool m_drained = false;         // the decoder has been told the stream ended
    bool m_failed = false;          // the file lost bytes since it was opened
    int64_t m_packets = 0;          // packets of the stream handed to the decoder
};
