// The player's small spectrum analyser, drawn into an off-screen pixel buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zrv {

// Samples the spectrum is taken over: 1024 give 513 bins of 43 Hz at 44.1 kHz.
inline constexpr int kSpectrumSamples = 1024;

// Colours are 0xRRGGBB here (the toolkit's order), not the old BGR form.
class TSpectrum {
public:
    TSpectrum(int width, int height);

    std::vector<uint32_t> VisBuff; // width × height, row by row
    std::vector<uint32_t> BackBmp;
    int Width, Height;

    uint32_t BkgColor = 0x000000;
    int SpecHeight = 100;
    uint32_t PenColor = 0xFFFFFF;
    uint32_t PeakColor = 0xFFFF00;
    int DrawType = 0; // 0 lines, 1 bars
    int DrawRes = 1;
    bool FrmClear = true;
    bool UseBkg = false;
    int PeakFall = 1;
    int LineFall = 3;
    int ColWidth = 5;
    bool ShowPeak = true;
    int FFTPeacks[129] = {};
    int FFTFallOff[129] = {};

    // Draws 129 columns from `data` (at least 129 × DrawRes floats) at (X, Y).
    void Draw(const float* data, int X, int Y);
    void SetBackGround(bool active, const std::vector<uint32_t>& picture);

    uint32_t Pixel(int x, int y) const { return VisBuff[size_t(y) * Width + x]; }

private:
    void Put(int x, int y, uint32_t c);
    void HLine(int x0, int x1, int y, uint32_t c); // x0 inclusive, x1 exclusive
    void FillRect(int x0, int y0, int x1, int y1, uint32_t c);
};

} // namespace zrv
