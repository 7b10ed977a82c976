// The transfer speed a download row shows, from samples of the bytes received so far.
#pragma once

#include <chrono>
#include <cstdint>

namespace zrv {

// Kilobits per second between the last two samples.
class TSpeedMeter {
public:
    // Counts on from `bytes` received now, at speed 0 (a start, a resume).
    void Restart(int64_t bytes) {
        at_ = std::chrono::steady_clock::now();
        bytes_ = bytes;
        kbps_ = 0;
    }
    void Sample(int64_t bytes) {
        auto now = std::chrono::steady_clock::now();
        double ms = std::chrono::duration<double, std::milli>(now - at_).count();
        if (ms > 0) kbps_ = 8.0 * static_cast<double>(bytes - bytes_) / ms;
        at_ = now;
        bytes_ = bytes;
    }
    double kbps() const { return kbps_; }

private:
    std::chrono::steady_clock::time_point at_ = std::chrono::steady_clock::now();
    int64_t bytes_ = 0;
    double kbps_ = 0;
};

} // namespace zrv
