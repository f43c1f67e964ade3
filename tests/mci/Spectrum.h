// Tone measurements for the sound tests: the level of one frequency by a
// DFT at that exact frequency, and what is left besides it.
// Frequencies that complete whole cycles in the window are orthogonal, so
// a rectangular window measures each without leakage from the others.
#pragma once

#include <cstddef>
#include <vector>

// Amplitude (peak) of the sine at freqHz in x[0..n), sampled at rateHz.
double ToneAmplitude(const float* x, size_t n, double freqHz, double rateHz);
// Power of everything in x except the sine at freqHz, relative to that
// sine's power, in dB (THD+N).
double ThdPlusNoiseDb(const float* x, size_t n, double freqHz, double rateHz);
// The strongest frequency of x, to the nearest bin of an n-point DFT
// (Hann window, searched between minHz and maxHz).
double PeakFrequencyHz(const float* x, size_t n, double rateHz, double minHz, double maxHz);
// One channel out of interleaved frames.
std::vector<float> Channel(const std::vector<float>& interleaved, int channels, int channel);
