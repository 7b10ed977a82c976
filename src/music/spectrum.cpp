// Spectrum bars with falling peaks (the values decay a few pixels per frame so the display looks
// alive) and the radix-2 FFT behind them.
#include "music/spectrum.h"

#include <algorithm>
#include <cmath>

namespace zrv {

namespace {

// A real FFT of N points runs as a complex one of N/2 (even samples real, odd ones imaginary),
// whose result is then split into the real input's N/2 + 1 bins.
constexpr int kN = kSpectrumSamples, kM = kN / 2;
constexpr int kLogM = 9;
static_assert(1 << kLogM == kM);

struct TFFTTables {
    float window[kN];
    float cosine[kM], sine[kM]; // e^(-2πik/N) = cosine[k] - i·sine[k]
    uint16_t reversed[kM];      // bit-reversed index within N/2
    TFFTTables() {
        const double pi = std::acos(-1.0);
        for (int n = 0; n < kN; ++n)
            window[n] = float(0.5 - 0.5 * std::cos(2 * pi * n / kN));
        for (int k = 0; k < kM; ++k) {
            cosine[k] = float(std::cos(2 * pi * k / kN));
            sine[k] = float(std::sin(2 * pi * k / kN));
            int r = 0;
            for (int b = 0; b < kLogM; ++b)
                r |= ((k >> b) & 1) << (kLogM - 1 - b);
            reversed[k] = uint16_t(r);
        }
    }
};

} // namespace

void SpectrumMagnitudes(const float* samples, float* out) {
    static const TFFTTables t;
    float re[kM], im[kM];
    for (int n = 0; n < kM; ++n) {
        re[t.reversed[n]] = samples[2 * n] * t.window[2 * n];
        im[t.reversed[n]] = samples[2 * n + 1] * t.window[2 * n + 1];
    }
    for (int len = 2; len <= kM; len <<= 1) {
        const int half = len / 2, step = 2 * (kM / len); // e^(-2πij/len) = table entry j·step
        for (int start = 0; start < kM; start += len)
            for (int j = 0; j < half; ++j) {
                const int a = start + j, b = a + half;
                const float c = t.cosine[j * step], s = t.sine[j * step];
                const float oddRe = re[b] * c + im[b] * s, oddIm = im[b] * c - re[b] * s;
                re[b] = re[a] - oddRe;
                im[b] = im[a] - oddIm;
                re[a] += oddRe;
                im[a] += oddIm;
            }
    }
    // Compared squared, so only audible bins take a square root.
    const float floor = std::pow(10.0f, -90.0f / 20.0f) * kN; // the quietest level shown
    for (int k = 0; k <= kM; ++k) {
        const int i = k % kM, j = (kM - k) % kM;
        // Even part E = (Z[k] + conj Z[M-k]) / 2, odd part O = (Z[k] - conj Z[M-k]) / 2i.
        const float eRe = 0.5f * (re[i] + re[j]), eIm = 0.5f * (im[i] - im[j]);
        const float oRe = 0.5f * (im[i] + im[j]), oIm = -0.5f * (re[i] - re[j]);
        const float c = k < kM ? t.cosine[k] : -1.0f, s = k < kM ? t.sine[k] : 0.0f;
        const float xRe = eRe + oRe * c + oIm * s, xIm = eIm + oIm * c - oRe * s;
        const float power = xRe * xRe + xIm * xIm;
        out[k] = power <= floor * floor ? 0.0f : std::min(std::sqrt(power) / float(kN), 1.0f);
    }
}

TSpectrum::TSpectrum(int width, int height)
    : VisBuff(size_t(std::max(width, 1)) * std::max(height, 1), 0), BackBmp(VisBuff.size(), 0),
      Width(std::max(width, 1)), Height(std::max(height, 1)) {}

void TSpectrum::Put(int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return;
    VisBuff[size_t(y) * Width + x] = c;
}

void TSpectrum::HLine(int x0, int x1, int y, uint32_t c) {
    for (int x = x0; x < x1; ++x)
        Put(x, y, c);
}

void TSpectrum::FillRect(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; ++y)
        HLine(x0, x1, y, c);
}

void TSpectrum::Draw(const float* data, int X, int Y) {
    const int H = Height;
    if (FrmClear) {
        std::fill(VisBuff.begin(), VisBuff.end(), BkgColor);
        if (UseBkg) VisBuff = BackBmp;
    }
    for (int i = 0; i < 129; ++i) {
        double m = std::fabs(double(data[i * DrawRes])) * 500.0;
        int v = m >= SpecHeight ? SpecHeight : int(m); // truncation, as the bars always did
        if (v >= FFTPeacks[i])
            FFTPeacks[i] = v;
        else
            FFTPeacks[i] = std::max(0, FFTPeacks[i] - PeakFall);
        if (v >= FFTFallOff[i])
            FFTFallOff[i] = v;
        else
            FFTFallOff[i] = std::max(0, FFTFallOff[i] - LineFall);

        if (DrawType == 0) {
            for (int y = H - FFTFallOff[i]; y < H; ++y)
                Put(X + i, Y + y, PenColor);
            if (ShowPeak) Put(X + i, Y + H - FFTPeacks[i], PenColor);
        } else {
            int x = X + i * (ColWidth + 1);
            if (ShowPeak) HLine(x, x + ColWidth, Y + H - FFTPeacks[i], PeakColor);
            FillRect(x, Y + H - FFTFallOff[i], x + ColWidth, Y + H, PenColor);
        }
    }
}

void TSpectrum::SetBackGround(bool active, const std::vector<uint32_t>& picture) {
    if (picture.size() == BackBmp.size()) BackBmp = picture;
    UseBkg = active;
}

} // namespace zrv
