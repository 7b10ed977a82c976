// GStreamer's real FFT with a Hann window kept in a table: the library's own window function
// works its cosines out again on every call, which would cost more than the transform.
#include "platform/gst/gst_spectrum.h"

#include <gst/fft/gstfftf32.h>

#include <algorithm>
#include <cmath>

namespace zrv {

namespace {

constexpr int kN = kSpectrumSamples, kBins = kN / 2 + 1;

// One per thread: the transform keeps scratch space of its own.
struct TFFT {
    GstFFTF32* fft = gst_fft_f32_new(kN, FALSE);
    float window[kN];
    float buffer[kN];
    GstFFTF32Complex freq[kBins];
    TFFT() {
        const double pi = std::acos(-1.0);
        for (int n = 0; n < kN; ++n)
            window[n] = float(0.5 - 0.5 * std::cos(2 * pi * n / kN));
    }
    ~TFFT() { gst_fft_f32_free(fft); }
    TFFT(const TFFT&) = delete;
    TFFT& operator=(const TFFT&) = delete;
};

} // namespace

void SpectrumMagnitudes(const float* samples, float* out) {
    thread_local TFFT t;
    for (int n = 0; n < kN; ++n)
        t.buffer[n] = samples[n] * t.window[n];
    gst_fft_f32_fft(t.fft, t.buffer, t.freq);
    // Compared squared, so only audible bins take a square root.
    const float floor = std::pow(10.0f, -90.0f / 20.0f) * kN; // the quietest level shown
    for (int k = 0; k < kBins; ++k) {
        const float power = t.freq[k].r * t.freq[k].r + t.freq[k].i * t.freq[k].i;
        out[k] = power <= floor * floor ? 0.0f : std::min(std::sqrt(power) / float(kN), 1.0f);
    }
}

} // namespace zrv
