#include "platform/audio/WaveFileDecoder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/audio/FfmpegDecoder.h"

namespace {

SNDFILE* Snd(void* p) { return static_cast<SNDFILE*>(p); }

// The header of nearly every file, read at open in one piece (a page):
// libsndfile asks for it in a score of small pieces, and what lies beyond
// comes by positioned reads. Reading more costs every open, also the one
// that dropping an unplayed sample makes, for nothing.
constexpr size_t kHeadBytes = 4096;
// How far a fact chunk is looked for by hand where libsndfile cannot walk
// the chunks (Wave64, and the files FFmpeg decodes).
constexpr size_t kFactSearchBytes = 16384;

Speaker FromSndfile(int position)
{
    switch (position) {
    case SF_CHANNEL_MAP_MONO: return Speaker::Mono;
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT: return Speaker::FrontLeft;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT: return Speaker::FrontRight;
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER: return Speaker::FrontCenter;
    case SF_CHANNEL_MAP_LFE: return Speaker::Lfe;
    case SF_CHANNEL_MAP_REAR_LEFT: return Speaker::BackLeft;
    case SF_CHANNEL_MAP_REAR_RIGHT: return Speaker::BackRight;
    case SF_CHANNEL_MAP_REAR_CENTER: return Speaker::BackCenter;
    case SF_CHANNEL_MAP_SIDE_LEFT: return Speaker::SideLeft;
    case SF_CHANNEL_MAP_SIDE_RIGHT: return Speaker::SideRight;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: return Speaker::FrontLeftOfCenter;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: return Speaker::FrontRightOfCenter;
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT: return Speaker::TopLeft;
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT: return Speaker::TopRight;
    case SF_CHANNEL_MAP_TOP_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_CENTER: return Speaker::TopCenter;
    default: return Speaker::Unknown;
    }
}

// MPEG audio: libsndfile's decoder leaves out the end; FFmpeg's does not.
bool IsMpeg(int format)
{
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_MPEG_LAYER_I || sub == SF_FORMAT_MPEG_LAYER_II || sub == SF_FORMAT_MPEG_LAYER_III;
}

uint64_t Le(const std::vector<unsigned char>& d, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | d[at + static_cast<size_t>(i)];
    return v;
}

// The fact chunk's count from the head of a RIFF, RF64 or Wave64 file, -1
// when the head holds none. libsndfile's chunk iterator does not walk
// Wave64, whose chunks are GUIDs (the first four bytes the RIFF name) with
// 64-bit sizes that count the chunk's header, aligned to 8.
int64_t HeadFactFrames(const std::vector<unsigned char>& d)
{
    static const unsigned char kW64Fact[16] = {'f',  'a',  'c',  't',  0xf3, 0xac, 0xd3, 0x11,
                                               0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a};
    if (d.size() < 12)
        return -1;
    const bool w64 = !std::memcmp(d.data(), "riff", 4);
    if (!w64 && std::memcmp(d.data(), "RIFF", 4) && std::memcmp(d.data(), "RF64", 4))
        return -1;
    const size_t header = w64 ? 24 : 8;
    for (size_t at = w64 ? 40 : 12; at + header <= d.size();) {
        const uint64_t size = w64 ? Le(d, at + 16, 8) : Le(d, at + 4, 4);
        if (w64 && size < header)
            return -1;
        const uint64_t body = w64 ? size - header : size;
        if (w64 ? !std::memcmp(&d[at], kW64Fact, 16) : !std::memcmp(&d[at], "fact", 4)) {
            // A count in 32 bits, in Wave64 in 64.
            const int bytes = w64 && body >= 8 ? 8 : 4;
            if (body < 4 || at + header + static_cast<size_t>(bytes) > d.size())
                return -1;
            const uint64_t count = Le(d, at + header, bytes);
            return count < (uint64_t{1} << 50) ? static_cast<int64_t>(count) : -1;
        }
        if (!std::memcmp(&d[at], "data", 4) || body > d.size())
            return -1;
        at += header + static_cast<size_t>(body) + (w64 ? (8 - body % 8) % 8 : body & 1);
    }
    return -1;
}

// Block coders pad their last block; the fact chunk counts the frames that
// are sound. Plain samples are as many as the data holds. -1 when there is
// no count; *walked false when libsndfile cannot walk this file's chunks.
int64_t FactFrames(SNDFILE* snd, int format, bool* walked)
{
    *walked = true;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return -1;
    default: break;
    }
    SF_CHUNK_INFO want{};
    std::memcpy(want.id, "fact", 4);
    want.id_size = 4;
    SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(snd, &want);
    SF_CHUNK_INFO chunk{};
    if (!it) {
        *walked = false;
        return -1;
    }
    if (sf_get_chunk_size(it, &chunk) != SF_ERR_NO_ERROR || chunk.datalen < 4)
        return -1;
    // Only the frame count, whatever size the chunk claims (a damaged header
    // may claim gigabytes).
    unsigned char data[4] = {};
    chunk.datalen = sizeof data;
    chunk.data = data;
    if (sf_get_chunk_data(it, &chunk) != SF_ERR_NO_ERROR)
        return -1;
    return static_cast<int64_t>(data[0]) | static_cast<int64_t>(data[1]) << 8 | static_cast<int64_t>(data[2]) << 16 |
           static_cast<int64_t>(data[3]) << 24;
}

// The containers of waveform audio. libsndfile opens many more (AIFF, AU,
// FLAC...); behind a .wav name they are not what the header probe reads.
bool IsWaveContainer(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64: return true;
    default: return false;
    }
}

}   // namespace

// libsndfile's view of the file: the head from memory, the rest by pread.
struct WaveFileIo {
    static WaveFileDecoder& Of(void* user) { return *static_cast<WaveFileDecoder*>(user); }
    static sf_count_t Length(void* user) { return Of(user).m_openedBytes; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user)
    {
        WaveFileDecoder& d = Of(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? d.m_offset : d.m_openedBytes;
        if (base + offset < 0)
            return -1;
        d.m_offset = base + offset;
        return d.m_offset;
    }
    static sf_count_t Read(void* ptr, sf_count_t count, void* user)
    {
        WaveFileDecoder& d = Of(user);
        auto* out = static_cast<unsigned char*>(ptr);
        sf_count_t done = 0;
        const sf_count_t head = static_cast<sf_count_t>(d.m_head.size());
        if (d.m_offset < head) {
            done = std::min(count, head - d.m_offset);
            std::memcpy(out, d.m_head.data() + d.m_offset, static_cast<size_t>(done));
        }
        while (done < count) {
            const ssize_t n = pread(d.m_fd, out + done, static_cast<size_t>(count - done), d.m_offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        d.m_offset += done;
        return done;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* user) { return Of(user).m_offset; }
};

WaveFileDecoder::WaveFileDecoder() = default;

WaveFileDecoder::~WaveFileDecoder()
{
    m_ffmpeg.reset();
    if (m_file)
        sf_close(Snd(m_file));
    if (m_fd >= 0)
        close(m_fd);
}

WaveFileDecoder::OpenResult WaveFileDecoder::Open(const std::string& posixPath, std::string* why)
{
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    m_fd = open(posixPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR || e == ENAMETOOLONG || e == ELOOP)
            return OpenResult::NotFound;
        if (why)
            *why = std::strerror(e);
        return OpenResult::NotReadable;
    }
    struct stat st;
    if (fstat(m_fd, &st) != 0) {
        if (why)
            *why = std::strerror(errno);
        return OpenResult::NotReadable;
    }
    if (!S_ISREG(st.st_mode))
        return OpenResult::NotPlayable;
    m_openedBytes = static_cast<int64_t>(st.st_size);
    if (!ReadHead(kHeadBytes)) {
        if (why)
            *why = std::strerror(errno);
        return OpenResult::NotReadable;
    }

    SF_INFO info{};
    if (!OpenSndfile(&info) || IsMpeg(info.format))
        return OpenFfmpeg(why);
    if (!IsWaveContainer(info.format))
        return OpenResult::NotPlayable;
    // GSM 6.10 is not seekable in libsndfile; Seek reads up to the frame.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
        return OpenResult::NotPlayable;
    m_seekable = info.seekable != 0;
    m_rateHz = info.samplerate;
    m_channels = info.channels;
    m_frames = info.frames;
    SNDFILE* snd = Snd(m_file);
    bool walked = true;
    int64_t fact = FactFrames(snd, info.format, &walked);
    if (!walked && ReadHead(kFactSearchBytes))
        fact = HeadFactFrames(m_head);
    if (fact > 0 && fact < m_frames)
        m_frames = fact;

    // One channel is mono wherever its mask places it (WAVE_FORMAT_EXTENSIBLE
    // writes front centre): it belongs on both sides at full level.
    std::vector<int> map(static_cast<size_t>(m_channels));
    if (m_channels > 1 &&
        sf_command(snd, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE) {
        for (int p : map)
            m_layout.push_back(FromSndfile(p));
    } else {
        m_layout = ChannelMixer::DefaultLayout(m_channels);
    }
    return OpenResult::Ok;
}

WaveFileDecoder::OpenResult WaveFileDecoder::OpenFfmpeg(std::string* why)
{
    if (m_file)
        sf_close(Snd(m_file));
    m_file = nullptr;
    m_ffmpeg = std::make_unique<FfmpegDecoder>();
    const int64_t fact = ReadHead(kFactSearchBytes) ? HeadFactFrames(m_head) : -1;
    switch (m_ffmpeg->Open(m_fd, m_openedBytes, fact)) {
    case FfmpegDecoder::OpenResult::Ok: break;
    case FfmpegDecoder::OpenResult::UnknownEncoding:
        if (why) {
            char tag[80];
            std::snprintf(tag, sizeof tag, "the sound uses an encoding no decoder here can play (format tag 0x%04X)",
                          m_ffmpeg->FormatTag() & 0xFFFFu);
            *why = tag;
        }
        m_ffmpeg.reset();
        return OpenResult::UnknownEncoding;
    case FfmpegDecoder::OpenResult::NotWave: m_ffmpeg.reset(); return OpenResult::NotPlayable;
    }
    m_rateHz = m_ffmpeg->RateHz();
    m_channels = m_ffmpeg->Channels();
    m_frames = m_ffmpeg->Frames();
    m_layout = m_ffmpeg->Layout();
    return OpenResult::Ok;
}

bool WaveFileDecoder::ReadHead(size_t bytes)
{
    const size_t want = static_cast<size_t>(std::min<int64_t>(m_openedBytes, static_cast<int64_t>(bytes)));
    size_t have = m_head.size();
    if (have >= want)
        return true;
    m_head.resize(want);
    while (have < want) {
        const ssize_t n = pread(m_fd, m_head.data() + have, want - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_head.resize(have);
            return false;
        }
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    m_head.resize(have);
    return true;
}

bool WaveFileDecoder::OpenSndfile(void* info)
{
    static SF_VIRTUAL_IO io = {&WaveFileIo::Length, &WaveFileIo::Seek, &WaveFileIo::Read, &WaveFileIo::Write,
                               &WaveFileIo::Tell};
    m_offset = 0;
    m_file = sf_open_virtual(&io, SFM_READ, static_cast<SF_INFO*>(info), this);
    return m_file != nullptr;
}

bool WaveFileDecoder::Rewind()
{
    if (m_file)
        sf_close(Snd(m_file));
    m_file = nullptr;
    SF_INFO info{};
    m_position = 0;
    return OpenSndfile(&info);
}

bool WaveFileDecoder::Seek(int64_t frame)
{
    if (m_ffmpeg)
        return m_ffmpeg->Seek(frame);
    if (frame > m_frames)
        frame = m_frames;
    if (m_seekable) {
        if (sf_seek(Snd(m_file), frame, SEEK_SET) < 0)
            return false;
        m_position = frame;
        return true;
    }
    if (frame < m_position && !Rewind())
        return false;
    std::vector<float> skip(1024 * static_cast<size_t>(m_channels));
    while (m_position < frame) {
        const sf_count_t n = sf_readf_float(Snd(m_file), skip.data(), std::min<sf_count_t>(1024, frame - m_position));
        if (n <= 0)
            return false;
        m_position += n;
    }
    return true;
}

WaveFileDecoder::ReadResult WaveFileDecoder::Read(float* out, size_t maxFrames, size_t* got)
{
    *got = 0;
    if (m_ffmpeg) {
        const FfmpegDecoder::ReadResult r = m_ffmpeg->Read(out, maxFrames, got);
        m_frames = m_ffmpeg->Frames();
        return r == FfmpegDecoder::ReadResult::Data  ? ReadResult::Data
               : r == FfmpegDecoder::ReadResult::End ? ReadResult::End
                                                     : ReadResult::Failed;
    }
    if (!m_file)
        return ReadResult::Failed;
    if (m_position >= m_frames)
        return ReadResult::End;
    int64_t want = m_frames - m_position;
    if (want > static_cast<int64_t>(maxFrames))
        want = static_cast<int64_t>(maxFrames);
    sf_count_t n = sf_readf_float(Snd(m_file), out, want);
    if (n > 0) {
        *got = static_cast<size_t>(n);
        m_position += n;
        return ReadResult::Data;
    }
    if (sf_error(Snd(m_file)) != SF_ERR_NO_ERROR)
        return ReadResult::Failed;
    // The decoder stopped short of what the header promised. If the file
    // lost bytes since it was opened, that is a read failure; otherwise the
    // count was only an estimate (some compressed formats) and this is the end.
    struct stat st;
    if (fstat(m_fd, &st) != 0 || static_cast<int64_t>(st.st_size) < m_openedBytes)
        return ReadResult::Failed;
    m_frames = m_position;
    return ReadResult::End;
}
