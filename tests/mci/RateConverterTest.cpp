// The resampler's quality in figures: distortion and noise of a tone,
// images and aliases of tones near and beyond the lower Nyquist, and the
// passband's droop. A later change that makes playback worse fails here.
#include <gtest/gtest.h>

#include <cmath>

#include "Spectrum.h"
#include "platform/audio/RateConverter.h"

namespace {

enum class Measure { ThdPlusNoise, Droop, Spur };

struct Case {
    const char* name;
    int inRateHz;
    int outRateHz;
    double toneHz;
    Measure measure;
    double spurHz;    // Spur: where an image or alias would land at the output
    double limitDb;   // ThdPlusNoise, Spur: at most; Droop: at most this far from 0 dB
};

const Case kCases[] = {
    {"1 kHz 44.1 to 48 kHz, THD+N", 44100, 48000, 1000, Measure::ThdPlusNoise, 0, -120},
    {"1 kHz 48 to 44.1 kHz, THD+N", 48000, 44100, 1000, Measure::ThdPlusNoise, 0, -120},
    {"1 kHz 22.05 to 48 kHz, THD+N", 22050, 48000, 1000, Measure::ThdPlusNoise, 0, -120},
    {"1 kHz 96 to 48 kHz, THD+N", 96000, 48000, 1000, Measure::ThdPlusNoise, 0, -120},
    {"20 kHz 44.1 to 48 kHz, droop", 44100, 48000, 20000, Measure::Droop, 0, 0.1},
    {"20 kHz 44.1 to 48 kHz, image at 23.9 kHz", 44100, 48000, 20000, Measure::Spur, 23900, -100},
    {"10 kHz 22.05 to 48 kHz, image at 12.05 kHz", 22050, 48000, 10000, Measure::Spur, 12050, -100},
    {"30 kHz 96 to 48 kHz, alias at 18 kHz", 96000, 48000, 30000, Measure::Spur, 18000, -100},
    {"25 kHz 48 to 44.1 kHz, alias at 19.1 kHz", 48000, 44100, 25000, Measure::Spur, 19100, -100},
};

constexpr double kAmplitude = 0.5;
constexpr int kChannels = 2;

// Two seconds of the tone through the converter in uneven blocks, both
// channels alike; returns the left channel at the output rate.
std::vector<float> Convert(const Case& c)
{
    RateConverter conv(kChannels, c.inRateHz, c.outRateHz);
    EXPECT_TRUE(conv.Ok());
    std::vector<float> out;
    const size_t frames = static_cast<size_t>(c.inRateHz) * 2;
    std::vector<float> block;
    size_t at = 0;
    for (size_t size = 1; at < frames; size = size * 3 % 4093 + 1) {
        const size_t n = std::min(size, frames - at);
        block.resize(n * kChannels);
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(at + i) / c.inRateHz;
            block[i * kChannels] = block[i * kChannels + 1] =
                static_cast<float>(kAmplitude * std::sin(2 * M_PI * c.toneHz * t));
        }
        conv.Process(block.data(), n, &out);
        at += n;
    }
    conv.Flush(&out);
    return Channel(out, kChannels, 0);
}

TEST(RateConverter, MeetsItsQualityFigures)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out = Convert(c);
        // Every input frame comes out, at the new rate, once flushed.
        EXPECT_NEAR(static_cast<double>(out.size()), 2.0 * c.outRateHz, 2.0);
        ASSERT_GE(out.size(), static_cast<size_t>(c.outRateHz) * 3 / 2);
        // One second from the middle: whole cycles of every integer frequency.
        const float* mid = out.data() + c.outRateHz / 2;
        const size_t n = static_cast<size_t>(c.outRateHz);
        switch (c.measure) {
        case Measure::ThdPlusNoise: {
            const double db = ThdPlusNoiseDb(mid, n, c.toneHz, c.outRateHz);
            std::printf("  %-44s THD+N %7.1f dB\n", c.name, db);
            EXPECT_LE(db, c.limitDb);
            break;
        }
        case Measure::Droop: {
            const double db = 20 * std::log10(ToneAmplitude(mid, n, c.toneHz, c.outRateHz) / kAmplitude);
            std::printf("  %-44s level %+7.3f dB\n", c.name, db);
            EXPECT_LE(std::fabs(db), c.limitDb);
            break;
        }
        case Measure::Spur: {
            const double db =
                20 * std::log10(std::max(ToneAmplitude(mid, n, c.spurHz, c.outRateHz), 1e-12) / kAmplitude);
            std::printf("  %-44s spur %7.1f dB\n", c.name, db);
            EXPECT_LE(db, c.limitDb);
            break;
        }
        }
    }
}

TEST(RateConverter, KeepsTheSoundInPlaceAndEqualRatesPassUntouched)
{
    // No delay: the output's first frame is the input's first instant, so a
    // resumed or restarted play joins without a shift.
    Case c{"1 kHz 44.1 to 48 kHz", 44100, 48000, 1000, Measure::ThdPlusNoise, 0, 0};
    std::vector<float> out = Convert(c);
    const float* mid = out.data() + 24000;
    // Phase of the 1 kHz sine at frame 24000 (0.5 s in): a sine of phase 0.
    const double re = ToneAmplitude(mid, 48000, 1000, 48000);
    double dot = 0;
    for (size_t i = 0; i < 48000; ++i)
        dot += mid[i] * std::sin(2 * M_PI * 1000 * (0.5 + i / 48000.0));
    EXPECT_NEAR(2 * dot / 48000 / re, 1.0, 1e-3) << "the output is shifted in time";

    RateConverter same(1, 48000, 48000);
    const float in[] = {0.25f, -0.5f, 0.75f};
    std::vector<float> passed;
    same.Process(in, 3, &passed);
    same.Flush(&passed);
    EXPECT_EQ(passed, std::vector<float>(in, in + 3));
    EXPECT_FALSE(RateConverter(2, 0, 48000).Ok());
}

}   // namespace
