// The magnitudes behind the player's spectrum, on GStreamer's FFT.
#pragma once

#include "music/spectrum.h"

namespace zrv {

// Magnitudes of `samples` (kSpectrumSamples mono values, full scale ±1) into `out`
// (kSpectrumSamples / 2 + 1 values, from 0 Hz to half the sample rate): a Hann-windowed FFT,
// each bin's amplitude relative to full scale (|X| / N), 0 at -90 dB and below, at most 1.
void SpectrumMagnitudes(const float* samples, float* out);

} // namespace zrv
