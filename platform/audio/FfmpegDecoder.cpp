#include "platform/audio/FfmpegDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// The functions used, resolved from the libraries of the major versions the
// headers describe (the same ABI).
#define BRISOLA_AV_FUNCTIONS(X)             \
    X(util, av_frame_alloc)                 \
    X(util, av_frame_free)                  \
    X(util, av_frame_unref)                 \
    X(util, av_free)                        \
    X(util, av_log_set_level)               \
    X(util, av_malloc)                      \
    X(util, av_max_alloc)                   \
    X(util, av_strdup)                      \
    X(codec, av_packet_alloc)               \
    X(codec, av_packet_free)                \
    X(codec, av_packet_unref)               \
    X(codec, avcodec_alloc_context3)        \
    X(codec, avcodec_find_decoder)          \
    X(codec, avcodec_free_context)          \
    X(codec, avcodec_open2)                 \
    X(codec, avcodec_parameters_to_context) \
    X(codec, avcodec_receive_frame)         \
    X(codec, avcodec_send_packet)           \
    X(format, av_find_input_format)         \
    X(format, av_read_frame)                \
    X(format, avformat_alloc_context)       \
    X(format, avformat_close_input)         \
    X(format, avformat_open_input)          \
    X(format, avio_alloc_context)           \
    X(format, avio_context_free)            \
    X(format, avio_seek)

// The most FFmpeg may allocate at once.
constexpr size_t kMaxAllocBytes = 16u << 20;

struct Library {
#define BRISOLA_AV_MEMBER(lib, name) decltype(&::name) name = nullptr;
    BRISOLA_AV_FUNCTIONS(BRISOLA_AV_MEMBER)
#undef BRISOLA_AV_MEMBER
    bool loaded = false;
};

#define BRISOLA_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

// Loaded once, on the first file that needs it, and never unloaded.
const Library& Lib()
{
    static Library av;
    static std::once_flag once;
    std::call_once(once, [] {
        void* util = dlopen(BRISOLA_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        void* codec = dlopen(BRISOLA_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        void* format = dlopen(BRISOLA_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (!util || !codec || !format)
            return;
        bool all = true;
#define BRISOLA_AV_RESOLVE(lib, name)                                 \
    av.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
    all = all && av.name;
        BRISOLA_AV_FUNCTIONS(BRISOLA_AV_RESOLVE)
#undef BRISOLA_AV_RESOLVE
        if (!all)
            return;
        // There is no log to write to: failures reach the user as results.
        av.av_log_set_level(AV_LOG_QUIET);
        // The demuxer allocates what a header's size field claims before it
        // reads (a LIST chunk of 4 GB in a file of 600 bytes); no block of
        // a WAV's sound needs more than this.
        av.av_max_alloc(kMaxAllocBytes);
        av.loaded = true;
    });
    return av;
}

constexpr int kIoBufferBytes = 32768;
// More would be a damaged header; the device mixes every channel per frame.
constexpr int kMaxChannels = 64;
// A bound on what one decoded block may hold, whatever the header says.
constexpr int kMaxBlockFrames = 1 << 17;
// Packets the open decodes at most to find the first block of sound.
constexpr int kProbePackets = 64;
// Damaged blocks in a row after which the decoder is taken to have given up.
constexpr int kMaxDecodeErrors = 64;
// A count beyond this is damage; it would overflow the device's milliseconds.
constexpr int64_t kMaxFrames = int64_t{1} << 50;

// Coders whose last block is padded but which have no encoder delay: the
// header's count is their length.
bool CountIsLength(AVCodecID id)
{
    return id < AV_CODEC_ID_MP2 || id == AV_CODEC_ID_GSM || id == AV_CODEC_ID_GSM_MS || id == AV_CODEC_ID_TRUESPEECH ||
           id == AV_CODEC_ID_G723_1 || id == AV_CODEC_ID_G729;
}

Speaker FromAv(int bit)
{
    switch (bit) {
    case AV_CHAN_FRONT_LEFT: return Speaker::FrontLeft;
    case AV_CHAN_FRONT_RIGHT: return Speaker::FrontRight;
    case AV_CHAN_FRONT_CENTER: return Speaker::FrontCenter;
    case AV_CHAN_LOW_FREQUENCY: return Speaker::Lfe;
    case AV_CHAN_BACK_LEFT: return Speaker::BackLeft;
    case AV_CHAN_BACK_RIGHT: return Speaker::BackRight;
    case AV_CHAN_FRONT_LEFT_OF_CENTER: return Speaker::FrontLeftOfCenter;
    case AV_CHAN_FRONT_RIGHT_OF_CENTER: return Speaker::FrontRightOfCenter;
    case AV_CHAN_BACK_CENTER: return Speaker::BackCenter;
    case AV_CHAN_SIDE_LEFT: return Speaker::SideLeft;
    case AV_CHAN_SIDE_RIGHT: return Speaker::SideRight;
    case AV_CHAN_TOP_FRONT_LEFT:
    case AV_CHAN_TOP_BACK_LEFT: return Speaker::TopLeft;
    case AV_CHAN_TOP_FRONT_RIGHT:
    case AV_CHAN_TOP_BACK_RIGHT: return Speaker::TopRight;
    case AV_CHAN_TOP_CENTER:
    case AV_CHAN_TOP_FRONT_CENTER:
    case AV_CHAN_TOP_BACK_CENTER: return Speaker::TopCenter;
    default: return Speaker::Unknown;
    }
}

template <typename T, typename F>
void Convert(const AVFrame* f, bool planar, int inCh, int outCh, float* out, F toFloat)
{
    const int n = f->nb_samples;
    const int ch = std::min(inCh, outCh);
    for (int c = 0; c < ch; ++c) {
        const T* src =
            planar ? reinterpret_cast<const T*>(f->extended_data[c]) : reinterpret_cast<const T*>(f->data[0]) + c;
        const int step = planar ? 1 : inCh;
        for (int i = 0; i < n; ++i)
            out[static_cast<size_t>(i) * static_cast<size_t>(outCh) + static_cast<size_t>(c)] =
                toFloat(src[static_cast<size_t>(i) * static_cast<size_t>(step)]);
    }
}

// One decoded block to interleaved floats; channels the block lacks are
// silent (a stream may change its channel count midway). False for a
// sample format we do not know.
bool ToFloat(const AVFrame* f, int outCh, std::vector<float>* out)
{
    const int inCh = f->ch_layout.nb_channels;
    out->assign(static_cast<size_t>(f->nb_samples) * static_cast<size_t>(outCh), 0.0f);
    if (inCh <= 0)
        return true;
    float* o = out->data();
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(f->format);
    switch (fmt) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
        Convert<uint8_t>(f, fmt == AV_SAMPLE_FMT_U8P, inCh, outCh, o,
                         [](uint8_t v) { return (static_cast<int>(v) - 128) / 128.0f; });
        return true;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        Convert<int16_t>(f, fmt == AV_SAMPLE_FMT_S16P, inCh, outCh, o, [](int16_t v) { return v / 32768.0f; });
        return true;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        Convert<int32_t>(f, fmt == AV_SAMPLE_FMT_S32P, inCh, outCh, o,
                         [](int32_t v) { return static_cast<float>(v / 2147483648.0); });
        return true;
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P:
        Convert<int64_t>(f, fmt == AV_SAMPLE_FMT_S64P, inCh, outCh, o,
                         [](int64_t v) { return static_cast<float>(static_cast<double>(v) / 9223372036854775808.0); });
        return true;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        Convert<float>(f, fmt == AV_SAMPLE_FMT_FLTP, inCh, outCh, o, [](float v) { return v; });
        return true;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
        Convert<double>(f, fmt == AV_SAMPLE_FMT_DBLP, inCh, outCh, o, [](double v) { return static_cast<float>(v); });
        return true;
    default: return false;
    }
}

// Demuxers may want to open further files (playlists, references); ours may not.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}   // namespace

struct FfmpegDecoder::Av {
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
};

// FFmpeg's view of the file: positioned reads of the caller's descriptor,
// up to the length it had when it was opened.
struct FfmpegIo {
    static FfmpegDecoder& Of(void* opaque) { return *static_cast<FfmpegDecoder*>(opaque); }
    static int Read(void* opaque, uint8_t* buf, int size)
    {
        FfmpegDecoder& d = Of(opaque);
        if (size <= 0 || d.m_offset >= d.m_bytes)
            return AVERROR_EOF;
        const size_t want = static_cast<size_t>(std::min<int64_t>(size, d.m_bytes - d.m_offset));
        ssize_t n;
        do
            n = pread(d.m_fd, buf, want, d.m_offset);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR_EOF;
        d.m_offset += n;
        return static_cast<int>(n);
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        FfmpegDecoder& d = Of(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return d.m_bytes;
        int64_t base = 0;
        if (whence == SEEK_CUR)
            base = d.m_offset;
        else if (whence == SEEK_END)
            base = d.m_bytes;
        else if (whence != SEEK_SET)
            return AVERROR(EINVAL);
        if (offset < -base || offset > INT64_MAX - base)
            return AVERROR(EINVAL);
        d.m_offset = base + offset;
        return d.m_offset;
    }
};

FfmpegDecoder::FfmpegDecoder() = default;

FfmpegDecoder::~FfmpegDecoder() { CloseStreams(); }

void FfmpegDecoder::CloseStreams()
{
    if (!m_av)
        return;
    const Library& av = Lib();
    if (m_av->frame)
        av.av_frame_free(&m_av->frame);
    if (m_av->packet)
        av.av_packet_free(&m_av->packet);
    if (m_av->codec)
        av.avcodec_free_context(&m_av->codec);
    if (m_av->format)
        av.avformat_close_input(&m_av->format);   // frees the context, not our I/O
    if (m_av->io) {
        av.av_free(m_av->io->buffer);
        av.avio_context_free(&m_av->io);
    }
    delete m_av;
    m_av = nullptr;
}

FfmpegDecoder::OpenResult FfmpegDecoder::Open(int fd, int64_t bytes, int64_t fact)
{
    m_fd = fd;
    m_bytes = bytes;
    m_fact = fact;
    const OpenResult r = OpenStreams();
    if (r != OpenResult::Ok)
        CloseStreams();
    return r;
}

FfmpegDecoder::OpenResult FfmpegDecoder::OpenStreams()
{
    const Library& av = Lib();
    if (!av.loaded)
        return OpenResult::NotWave;

    // The demuxer by the first bytes, as libsndfile tells the three apart.
    char magic[4] = {};
    if (pread(m_fd, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic))
        return OpenResult::NotWave;
    const char* demuxer = nullptr;
    if (!std::memcmp(magic, "RIFF", 4) || !std::memcmp(magic, "RIFX", 4) || !std::memcmp(magic, "RF64", 4))
        demuxer = "wav";
    else if (!std::memcmp(magic, "riff", 4))
        demuxer = "w64";
    else
        return OpenResult::NotWave;
    const AVInputFormat* input = av.av_find_input_format(demuxer);
    if (!input)
        return OpenResult::NotWave;

    m_av = new Av;
    m_offset = 0;
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(kIoBufferBytes));
    if (!buffer)
        return OpenResult::NotWave;
    m_av->io = av.avio_alloc_context(buffer, kIoBufferBytes, 0, this, &FfmpegIo::Read, nullptr, &FfmpegIo::Seek);
    if (!m_av->io) {
        av.av_free(buffer);
        return OpenResult::NotWave;
    }
    AVFormatContext* format = av.avformat_alloc_context();
    if (!format)
        return OpenResult::NotWave;
    format->pb = m_av->io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = &RefuseOpen;
    format->format_whitelist = av.av_strdup(demuxer);
    format->protocol_whitelist = av.av_strdup("");
    if (!format->format_whitelist || !format->protocol_whitelist) {
        av.avformat_close_input(&format);
        return OpenResult::NotWave;
    }
    // On failure this frees the context.
    if (av.avformat_open_input(&format, nullptr, input, nullptr) < 0)
        return OpenResult::NotWave;
    m_av->format = format;

    AVStream* stream = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* s = format->streams[i];
        if (!stream && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            stream = s;
            m_av->stream = static_cast<int>(i);
        } else {
            s->discard = AVDISCARD_ALL;
        }
    }
    if (!stream)
        return OpenResult::NotWave;
    const AVCodecParameters* par = stream->codecpar;
    m_formatTag = par->codec_tag;
    const AVCodec* decoder = par->codec_id == AV_CODEC_ID_NONE ? nullptr : av.avcodec_find_decoder(par->codec_id);
    if (!decoder)
        return OpenResult::UnknownEncoding;
    const int channels = par->ch_layout.nb_channels;
    if (par->sample_rate <= 0 || channels <= 0 || channels > kMaxChannels)
        return OpenResult::NotWave;

    m_av->codec = av.avcodec_alloc_context3(decoder);
    if (!m_av->codec || av.avcodec_parameters_to_context(m_av->codec, par) < 0)
        return OpenResult::NotWave;
    m_av->codec->thread_count = 1;
    m_av->codec->request_sample_fmt = AV_SAMPLE_FMT_FLT;
    m_av->codec->pkt_timebase = stream->time_base;
    m_av->codec->max_samples = kMaxBlockFrames;
    if (av.avcodec_open2(m_av->codec, decoder, nullptr) < 0)
        return OpenResult::NotWave;
    m_av->packet = av.av_packet_alloc();
    m_av->frame = av.av_frame_alloc();
    if (!m_av->packet || !m_av->frame)
        return OpenResult::NotWave;

    m_rateHz = par->sample_rate;
    m_channels = channels;
    m_layout.clear();
    if (channels == 1) {
        m_layout.push_back(Speaker::Mono);
    } else if (par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        for (int bit = 0; bit < 64 && static_cast<int>(m_layout.size()) < channels; ++bit)
            if (par->ch_layout.u.mask & (uint64_t{1} << bit))
                m_layout.push_back(FromAv(bit));
    }
    if (static_cast<int>(m_layout.size()) != channels)
        m_layout = ChannelMixer::DefaultLayout(channels);

    // The header's count (fact, ds64, or the data size for PCM), else an
    // estimate from the bit rate over what follows the header.
    int64_t count = -1;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && stream->time_base.num > 0 &&
        stream->time_base.den > 0) {
        const __int128 f =
            static_cast<__int128>(stream->duration) * stream->time_base.num * m_rateHz / stream->time_base.den;
        count = static_cast<int64_t>(std::min<__int128>(f, kMaxFrames));
    }
    // FFmpeg counts the data, not the fact chunk, of coders with a fixed
    // number of bits per sample (Yamaha ADPCM): padding included.
    if (CountIsLength(par->codec_id) && m_fact > 0 && (count <= 0 || m_fact < count))
        count = m_fact;
    m_limit = -1;
    m_exact = false;
    if (count > 0 && CountIsLength(par->codec_id)) {
        m_limit = count;
        m_frames = count;
        m_exact = true;
    } else if (count > 0) {
        m_frames = count;
    } else if (par->bit_rate > 0) {
        const int64_t dataAt = av.avio_seek(m_av->io, 0, SEEK_CUR);
        const int64_t data = dataAt >= 0 && dataAt < m_bytes ? m_bytes - dataAt : 0;
        const __int128 f = static_cast<__int128>(data) * 8 * m_rateHz / par->bit_rate;
        m_frames = static_cast<int64_t>(std::min<__int128>(f, kMaxFrames));
    } else {
        m_frames = 0;
    }
    m_position = 0;
    m_pending.clear();
    m_pendingAt = 0;
    m_drained = false;
    m_failed = false;
    m_packets = 0;
    // A tag FFmpeg takes for a coder it has, on data that coder makes
    // nothing of, is an encoding no decoder here knows. The first block
    // stays for the first read; a file without data opens as empty.
    bool failed = false;
    if (!DecodeMore(&failed, kProbePackets) && m_packets > 0)
        return OpenResult::UnknownEncoding;
    return OpenResult::Ok;
}

bool FfmpegDecoder::Restart()
{
    const int64_t frames = m_frames;
    const bool exact = m_exact;
    CloseStreams();
    if (OpenStreams() != OpenResult::Ok) {
        CloseStreams();
        return false;
    }
    // What the first pass learnt of the length stays.
    if (exact) {
        m_frames = frames;
        m_exact = true;
    }
    return true;
}

bool FfmpegDecoder::FileShrank() const
{
    struct stat st;
    return fstat(m_fd, &st) != 0 || static_cast<int64_t>(st.st_size) < m_bytes;
}

bool FfmpegDecoder::DecodeMore(bool* failed, int maxPackets)
{
    const Library& av = Lib();
    m_pending.clear();
    m_pendingAt = 0;
    int errors = 0;
    for (;;) {
        int r = av.avcodec_receive_frame(m_av->codec, m_av->frame);
        if (r == 0) {
            const bool ok = ToFloat(m_av->frame, m_channels, &m_pending);
            av.av_frame_unref(m_av->frame);
            if (!ok)
                return false;
            if (!m_pending.empty())
                return true;
            continue;
        }
        if (r == AVERROR_EOF || m_drained || (r != AVERROR(EAGAIN) && ++errors > kMaxDecodeErrors)) {
            // The end, or a decoder that gives up: what it gave is the sound.
            *failed = FileShrank();
            return false;
        }
        if (maxPackets >= 0 && m_packets >= maxPackets)
            return false;
        r = av.av_read_frame(m_av->format, m_av->packet);
        if (r < 0) {
            // Told the end, the decoder gives what it still holds.
            av.avcodec_send_packet(m_av->codec, nullptr);
            m_drained = true;
            continue;
        }
        if (m_av->packet->stream_index == m_av->stream) {
            // A damaged packet is left out, as players do; the rest plays.
            av.avcodec_send_packet(m_av->codec, m_av->packet);
            ++m_packets;
        }
        av.av_packet_unref(m_av->packet);
    }
}

bool FfmpegDecoder::Seek(int64_t frame)
{
    if (!m_av)
        return false;
    if (frame < 0)
        frame = 0;
    if (frame < m_position) {
        // Back within the block in hand, or else from the start again.
        const int64_t back = m_position - frame;
        if (back <= static_cast<int64_t>(m_pendingAt)) {
            m_pendingAt -= static_cast<size_t>(back);
            m_position = frame;
            return true;
        }
        if (!Restart())
            return false;
    }
    std::vector<float> skip(1024 * static_cast<size_t>(m_channels));
    while (m_position < frame) {
        size_t got = 0;
        const ReadResult r = Read(skip.data(), static_cast<size_t>(std::min<int64_t>(1024, frame - m_position)), &got);
        if (r == ReadResult::Failed)
            return false;
        if (r == ReadResult::End)
            break;
    }
    return true;
}

FfmpegDecoder::ReadResult FfmpegDecoder::Read(float* out, size_t maxFrames, size_t* got)
{
    *got = 0;
    if (!m_av)
        return ReadResult::Failed;
    const size_t ch = static_cast<size_t>(m_channels);
    bool ended = false;
    while (*got < maxFrames && !ended && !m_failed) {
        if (m_limit >= 0 && m_position >= m_limit) {
            ended = true;
            break;
        }
        size_t ready = m_pending.size() / ch - m_pendingAt;
        if (ready == 0) {
            bool failed = false;
            if (!DecodeMore(&failed)) {
                m_failed = failed;
                ended = true;
            }
            continue;
        }
        size_t n = std::min(ready, maxFrames - *got);
        if (m_limit >= 0)
            n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), m_limit - m_position));
        std::memcpy(out + *got * ch, m_pending.data() + m_pendingAt * ch, n * ch * sizeof(float));
        m_pendingAt += n;
        m_position += n;
        *got += n;
    }
    if (ended && !m_failed) {
        // Now the length is known, whatever the header claimed.
        m_frames = m_position;
        m_exact = true;
    } else if (!m_exact) {
        m_frames = std::max(m_frames, m_position);
    }
    if (*got > 0)
        return ReadResult::Data;
    return m_failed ? ReadResult::Failed : ReadResult::End;
}
