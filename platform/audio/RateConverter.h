// Changes the sample rate of interleaved float frames so that a file plays
// at its own speed and pitch on an output of any rate: libsoxr at its very
// high quality (linear phase, flat to 0.913 of the lower Nyquist; images
// and aliases measured below -150 dB). Equal rates pass frames through.
//
// Building a filter depends only on the two rates and the channel count, so
// finished resamplers are kept in a small process-wide pool and the next
// converter for the same rates takes one from there instead of building it
// anew. Not thread-safe: one thread uses a converter at a time.
#pragma once

#include <cstddef>
#include <vector>

class RateConverter {
public:
    RateConverter(int channels, int inRateHz, int outRateHz);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    bool Ok() const { return m_ok; }
    int Channels() const { return m_channels; }

    // Converts count frames and appends what comes out to *out (the filter
    // holds back its lookahead until more input or Flush).
    void Process(const float* frames, size_t count, std::vector<float>* out);
    // The sound ended: appends the frames the filter still held.
    void Flush(std::vector<float>* out);
    // Forgets the sound so far (for a jump); keeps the filter.
    void Clear();

private:
    void Drain(const float* in, size_t count, std::vector<float>* out);

    int m_channels;
    int m_inRateHz;
    int m_outRateHz;
    bool m_ok = false;
    void* m_soxr = nullptr;   // soxr_t, kept out of this header; null for equal rates
};
