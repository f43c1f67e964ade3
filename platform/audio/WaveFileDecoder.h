// Reads a sound file in blocks through libsndfile, so that the cost of
// opening does not grow with the file and only one block is in memory. The
// file stays open by descriptor: deleting it keeps it readable. The header
// comes in with one read of a page at open (libsndfile asks for it in a
// score of small pieces) and the rest with positioned reads, so no call
// moves the file's offset.
// Not thread-safe: the device's reader thread is its one user once playing.
// Seek and Read are virtual so that tests can stand in a slow medium.
//
// What libsndfile refuses, and MPEG audio (which it decodes short), goes to
// FFmpeg over the same descriptor (platform/audio/FfmpegDecoder.h). Block
// coders play the length the header's fact chunk gives, not their padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/ChannelMixer.h"

class FfmpegDecoder;

class WaveFileDecoder {
public:
    // UnknownEncoding: a WAV whose encoding no decoder here knows.
    enum class OpenResult { Ok, NotFound, NotReadable, NotPlayable, UnknownEncoding };
    // What a block read found.
    enum class ReadResult { Data, End, Failed };

    WaveFileDecoder();
    virtual ~WaveFileDecoder();
    WaveFileDecoder(const WaveFileDecoder&) = delete;
    WaveFileDecoder& operator=(const WaveFileDecoder&) = delete;

    // Never waits on a FIFO or a device node: only regular files are read.
    // NotReadable puts the system's reason in *why, UnknownEncoding the
    // encoding's format tag.
    OpenResult Open(const std::string& posixPath, std::string* why = nullptr);

    int RateHz() const { return m_rateHz; }
    int Channels() const { return m_channels; }
    int64_t Frames() const { return m_frames; }
    const std::vector<Speaker>& Layout() const { return m_layout; }

    // Formats libsndfile cannot seek in (GSM 6.10) go back to the start
    // and read up to the frame.
    virtual bool Seek(int64_t frame);
    // Decodes up to maxFrames frames into out (maxFrames * Channels()
    // floats, full scale +-1). *got is the number decoded; End when the file
    // is done, Failed when data the header promised cannot be read.
    virtual ReadResult Read(float* out, size_t maxFrames, size_t* got);

private:
    friend struct WaveFileIo;
    bool Rewind();
    // Makes m_head the file's first `bytes` bytes (all of a shorter file);
    // false, with errno, when the file cannot be read.
    bool ReadHead(size_t bytes);
    bool OpenSndfile(void* info);   // SF_INFO*
    OpenResult OpenFfmpeg(std::string* why);

    int m_fd = -1;
    bool m_seekable = true;
    void* m_file = nullptr;   // SNDFILE*, kept out of this header
    int m_rateHz = 0;
    int m_channels = 0;
    int64_t m_frames = 0;
    int64_t m_position = 0;
    int64_t m_openedBytes = 0;
    int64_t m_offset = 0;                // libsndfile's read position in the file
    std::vector<unsigned char> m_head;   // the file's first bytes, read at open
    std::vector<Speaker> m_layout;
    std::unique_ptr<FfmpegDecoder> m_ffmpeg;   // set when FFmpeg decodes instead
};
