// Spectrum bars with falling peaks: the values decay a few pixels per frame so the display looks
// alive.
#include "music/spectrum.h"

#include <algorithm>
#include <cmath>

namespace zrv {

// Both sides are clamped to at least 1, so the buffer is never empty. BackBmp is given the same
// size.
TSpectrum::TSpectrum(int width, int height)
    : VisBuff(size_t(std::max(width, 1)) * std::max(height, 1), 0), BackBmp(VisBuff.size(), 0),
      Width(std::max(width, 1)), Height(std::max(height, 1)) {}

void TSpectrum::Put(int x, int y, uint32_t c) {
    // Clips silently: bars taller than the buffer, or columns past its right edge, are cut off.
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
        // The background copy overwrites the fill completely, since SetBackGround only accepts a
        // picture of the same size.
        if (UseBkg) VisBuff = BackBmp;
    }
    for (int i = 0; i < 129; ++i) {
        // The sample is scaled by 500 and capped at SpecHeight. For example, 0.05 gives a 25-pixel
        // bar, and 0.3 gives 150 px, capped to 100. DrawRes takes every DrawRes-th value.
        double m = std::fabs(double(data[i * DrawRes])) * 500.0;
        int v = m >= SpecHeight ? SpecHeight : int(m); // truncation, as the bars always did
        // Peaks and bars jump up at once and fall slowly, never below 0. A bar at 40 followed by
        // values of 10 falls 37, 34, 31, and so on by LineFall. Its peak sinks by PeakFall.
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
            // Bars sit one pixel apart; 129 bars of width 5 need 773 pixels from X.
            int x = X + i * (ColWidth + 1);
            if (ShowPeak) HLine(x, x + ColWidth, Y + H - FFTPeacks[i], PeakColor);
            FillRect(x, Y + H - FFTFallOff[i], x + ColWidth, Y + H, PenColor);
        }
    }
}

void TSpectrum::SetBackGround(bool active, const std::vector<uint32_t>& picture) {
    // A picture of another size is ignored, but the flag is still set and then uses the earlier
    // background.
    if (picture.size() == BackBmp.size()) BackBmp = picture;
    UseBkg = active;
}

} // namespace zrv
