/*
 * Measures tones in recorded sound with one DFT bin evaluated at any frequency, not only whole
 * bins. Dft is shared by ToneAmplitude, which scales its magnitude to a peak, by ThdPlusNoiseDb,
 * which subtracts the fitted sine and compares what remains, and by PeakFrequencyHz, which scans
 * windowed bins. Channel extracts one channel to feed them.
 */
#include "Spectrum.h"

#include <cmath>
#include <complex>

namespace {

std::complex<double> Dft(const float* x, size_t n, double freqHz, double rateHz, const std::vector<double>* window)
{
    // Each twiddle from its own exact phase: a recurrence (Goertzel) drifts
    // by about -120 dB over a second, as much as the figures measured.
    const double cycles = freqHz / rateHz;
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        const double turn = cycles * static_cast<double>(i);
        // Keeping only the fraction of a turn gives cos and sin a small argument even far into a
        // long buffer.
        const double phase = 2 * M_PI * (turn - std::floor(turn));
        const double v = window ? x[i] * (*window)[i] : x[i];
        re += v * std::cos(phase);
        im -= v * std::sin(phase);
    }
    return std::complex<double>(re, im);
}

}   // namespace

double ToneAmplitude(const float* x, size_t n, double freqHz, double rateHz)
{
    // A sine of amplitude A over whole cycles sums to A·n/2: A 0.5, n 48000 gives 12000, times
    // 2/48000 is 0.5.
    return 2.0 * std::abs(Dft(x, n, freqHz, rateHz, nullptr)) / static_cast<double>(n);
}

double ThdPlusNoiseDb(const float* x, size_t n, double freqHz, double rateHz)
{
    // Take the best-fitting sine out and weigh what is left.
    const std::complex<double> c = Dft(x, n, freqHz, rateHz, nullptr) * (2.0 / static_cast<double>(n));
    const double cycles = freqHz / rateHz;
    double rest = 0;
    for (size_t i = 0; i < n; ++i) {
        const double turn = cycles * static_cast<double>(i);
        const double phase = 2 * M_PI * (turn - std::floor(turn));
        // With c = A·e^{iθ}, this rebuilds A·cos(phase + θ).
        const double fit = c.real() * std::cos(phase) - c.imag() * std::sin(phase);
        const double d = x[i] - fit;
        rest += d * d;
    }
    const double tone = std::norm(c) / 2;
    // The floor keeps the log finite when nothing is left.
    return 10 * std::log10(std::max(rest / static_cast<double>(n), 1e-30) / tone);
}

double PeakFrequencyHz(const float* x, size_t n, double rateHz, double minHz, double maxHz)
{
    std::vector<double> hann(n);
    for (size_t i = 0; i < n; ++i)
        hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    const double bin = rateHz / static_cast<double>(n);
    double best = 0, bestHz = 0;
    // Starts at the first bin at or above minHz: 10 Hz bins, minHz 95 start at 100; ties keep the
    // lower frequency, and nothing found returns 0.
    for (double f = std::ceil(minHz / bin) * bin; f <= maxHz; f += bin) {
        const double p = std::norm(Dft(x, n, f, rateHz, &hann));
        if (p > best) {
            best = p;
            bestHz = f;
        }
    }
    return bestHz;
}

std::vector<float> Channel(const std::vector<float>& interleaved, int channels, int channel)
{
    std::vector<float> out;
    out.reserve(interleaved.size() / static_cast<size_t>(channels));
    for (size_t i = static_cast<size_t>(channel); i < interleaved.size(); i += static_cast<size_t>(channels))
        out.push_back(interleaved[i]);
    return out;
}
