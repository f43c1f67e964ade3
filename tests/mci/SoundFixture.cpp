/*
 * Builds test audio and inspects what comes back. Tone gives each channel's sample at a time,
 * WriteTone renders a Tone through libsndfile into a file of the given format, and FindSound and
 * WithoutSilentRuns work on interleaved float frames. FindSound locates the loud stretch;
 * WithoutSilentRuns strips long all-zero gaps.
 */
#include "SoundFixture.h"

#include <sndfile.h>

#include <cmath>

double Tone::Value(int channel, double seconds) const
{
    // A non-negative onlyChannel silences the other channels; channel c sounds at freqHz*(c+1), so
    // 440 Hz gives 440 Hz on channel 0 and 880 Hz on channel 1.
    if (onlyChannel >= 0 && channel != onlyChannel)
        return 0.0;
    // A quarter-turn phase so that the very first frame is already loud.
    return amplitude * std::sin(2 * M_PI * freqHz * (channel + 1) * seconds + M_PI / 4);
}

bool WriteTone(const std::string& path, int format, const Tone& tone)
{
    SF_INFO info{};
    info.samplerate = tone.rateHz;
    info.channels = tone.channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<double> block(static_cast<size_t>(tone.channels) * 1024);
    // Blocks of 1024 frames, the last one cut short: 2500 frames go out as 1024, 1024 and 452.
    for (int64_t start = 0; start < tone.frames; start += 1024) {
        int64_t n = std::min<int64_t>(1024, tone.frames - start);
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < tone.channels; ++c)
                block[static_cast<size_t>(i * tone.channels + c)] =
                    tone.Value(c, static_cast<double>(start + i) / tone.rateHz);
        sf_writef_double(f, block.data(), n);
    }
    return sf_close(f) == 0;
}

SoundSpan FindSound(const std::vector<float>& interleaved, int channels, float threshold)
{
    SoundSpan span;
    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    for (size_t f = 0; f < frames; ++f) {
        bool loud = false;
        for (int c = 0; c < channels; ++c)
            loud =
                loud || std::fabs(interleaved[f * static_cast<size_t>(channels) + static_cast<size_t>(c)]) > threshold;
        if (!loud)
            continue;
        // The span runs from the first to the last loud frame, quiet frames between them included;
        // found stays false for empty or all-quiet input.
        if (!span.found)
            span.first = f;
        span.found = true;
        span.last = f;
    }
    return span;
}

std::vector<float> WithoutSilentRuns(const std::vector<float>& interleaved, int channels, size_t minRunFrames)
{
    const size_t ch = static_cast<size_t>(channels);
    const size_t frames = interleaved.size() / ch;
    std::vector<float> out;
    size_t f = 0;
    // Each pass finds a run of all-zero frames and keeps it only if it is shorter than
    // minRunFrames, then copies the frame that ended it. With minRunFrames 3, the frames Z Z X Z Z
    // Z Z Y become Z Z X Y. A long run at the very end is dropped.
    while (f < frames) {
        size_t run = f;
        while (run < frames) {
            bool zero = true;
            for (size_t c = 0; c < ch; ++c)
                zero = zero && interleaved[run * ch + c] == 0.0f;
            if (!zero)
                break;
            ++run;
        }
        if (run - f < minRunFrames)
            out.insert(out.end(), interleaved.begin() + static_cast<long>(f * ch),
                       interleaved.begin() + static_cast<long>(run * ch));
        if (run < frames)
            out.insert(out.end(), interleaved.begin() + static_cast<long>(run * ch),
                       interleaved.begin() + static_cast<long>((run + 1) * ch));
        f = run + 1;
    }
    return out;
}
