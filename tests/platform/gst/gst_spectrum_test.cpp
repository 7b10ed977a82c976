// The FFT behind the spectrum display: where a tone shows, how loud, and the 0..1 range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/gst/gst_spectrum.h"

using namespace zrv;

namespace {

constexpr int kBins = kSpectrumSamples / 2 + 1;

std::vector<float> Magnitudes(const std::vector<float>& samples) {
    std::vector<float> out(kBins, -1.0f);
    SpectrumMagnitudes(samples.data(), out.data());
    return out;
}

std::vector<float> Tone(double cyclesPerWindow, double amplitude, double phase = 0.3) {
    const double pi = std::acos(-1.0);
    std::vector<float> s(kSpectrumSamples);
    for (int n = 0; n < kSpectrumSamples; ++n)
        s[size_t(n)] =
            float(amplitude * std::sin(2 * pi * cyclesPerWindow * n / kSpectrumSamples + phase));
    return s;
}

} // namespace

TEST(SpectrumFFT, ATonePeaksInItsBinAtItsLevel) {
    struct {
        double bin, amplitude;
    } cases[] = {{10, 1.0}, {10, 0.5}, {100, 0.25}, {300, 1.0}, {511, 0.8}};
    for (auto& c : cases) {
        auto m = Magnitudes(Tone(c.bin, c.amplitude));
        int peak = int(std::max_element(m.begin(), m.end()) - m.begin());
        EXPECT_EQ(peak, int(c.bin)) << c.bin;
        // A Hann window halves a tone, and one side of the spectrum holds half of it.
        EXPECT_NEAR(m[size_t(peak)], c.amplitude / 4, 0.01) << c.bin;
        EXPECT_NEAR(m[size_t(peak) - 1], c.amplitude / 8, 0.01) << c.bin; // the window's skirt
        for (int k = 0; k < kBins; ++k)
            if (std::abs(k - peak) > 2) {
                EXPECT_EQ(m[size_t(k)], 0.0f) << c.bin << " at " << k;
            }
    }
    // A tone between two bins shows in both, the nearer one louder.
    auto m = Magnitudes(Tone(40.3, 1.0));
    EXPECT_GT(m[40], m[41]);
    EXPECT_GT(m[41], 0.05f);
}

TEST(SpectrumFFT, SilenceIsZeroAndLoudInputStaysWithinOne) {
    auto quiet = Magnitudes(std::vector<float>(kSpectrumSamples, 0.0f));
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](float v) { return v == 0.0f; }));
    // Below -90 dB counts as silence.
    auto faint = Magnitudes(Tone(20, 1e-5));
    EXPECT_TRUE(std::all_of(faint.begin(), faint.end(), [](float v) { return v == 0.0f; }));

    std::mt19937 rng(7);
    std::vector<std::vector<float>> loud = {
        std::vector<float>(kSpectrumSamples, 1.0f),  // full-scale DC
        std::vector<float>(kSpectrumSamples, -4.0f), // clipped float input
        std::vector<float>(kSpectrumSamples),        // full-scale square wave
        std::vector<float>(kSpectrumSamples),        // full-scale noise
    };
    for (int n = 0; n < kSpectrumSamples; ++n) {
        loud[2][size_t(n)] = (n / 8) % 2 ? 1.0f : -1.0f;
        loud[3][size_t(n)] = rng() % 2 ? 1.0f : -1.0f;
    }
    for (const auto& s : loud) {
        auto m = Magnitudes(s);
        for (float v : m) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
    EXPECT_NEAR(Magnitudes(loud[0])[0], 0.5f, 1e-3); // DC through a Hann window
    EXPECT_EQ(Magnitudes(loud[1])[0], 1.0f);         // too loud is shown as full
}
