#pragma once
// Frame timing for the desktop loop: how long each frame took to make, how far apart the
// presents came, how long the first one took, and the process's peak memory. The frame-time
// benchmark (scripts/frame_bench.sh) reads the summary this writes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wm {

// Summary figures of a list of durations in milliseconds.
struct Spread {
    double median = 0, p99 = 0, max = 0;
    int over33 = 0, over50 = 0;
    static Spread of(std::vector<double> ms);
};

// The process's peak resident memory (VmHWM) in bytes, 0 where the system does not say.
std::uint64_t peakResidentBytes();
// The CPU time the whole process (every thread, the GL driver's too) has used, in seconds.
double processCpuSeconds();

class FrameStats {
public:
    // `startSeconds`: when the run began, on the same clock as the calls below.
    explicit FrameStats(double startSeconds) : start_(startSeconds) {}
    // A frame's work began (input, ticks, drawing) ...
    void begin(double seconds) { begun_ = seconds; }
    // ... its ticks are done (what is left is drawing and the present) ...
    void ticked(double seconds) { ticked_ = seconds; }
    // ... and its present returned, showing the game after `tick`. `uploadMs` of the drawing went
    // into making `uploadBytes` of textures, `presentMs` into the present itself.
    void presented(double seconds, long long tick = 0, double uploadMs = 0, std::size_t uploadBytes = 0,
                   double presentMs = 0);
    // ... or, instead, nothing had changed: the window shows this frame already, with no present.
    void unchanged(double seconds) {
        ++unchanged_;
        if (lastPresent_ >= 0) gaps_.push_back((seconds - lastPresent_) * 1000);
        lastPresent_ = seconds;
        begun_ = ticked_ = -1;
    }
    // The first frame that drew every art it had (nothing waiting for its raster).
    void complete(double seconds) {
        if (firstComplete_ < 0) firstComplete_ = seconds - start_;
    }
    // What the drawing caches hold after a frame, in bytes (their peaks go in the summary).
    void held(std::size_t textureBytes, std::size_t rasterBytes) {
        textures_ = std::max(textures_, textureBytes);
        rasters_ = std::max(rasters_, rasterBytes);
    }
    // After the ticks of a frame ran (presented or not): the process's CPU time by then.
    void ran(long long tick, double seconds, double cpuSeconds) { runs_.push_back({tick, seconds, cpuSeconds}); }
    // The CPU seconds the process used over the last `ticks` ticks recorded, and the wall time
    // they took (both 0 if the run was shorter).
    struct Cpu {
        double seconds = 0, wall = 0;
        long long from = 0, to = 0;
    };
    Cpu lastCpu(long long ticks) const;
    int frames() const { return static_cast<int>(work_.size()); }
    // A few lines of figures, and the slowest frames with the ticks they showed; `ticks` is how
    // many game ticks the run took.
    std::string summary(long long ticks) const;

private:
    double start_;
    double begun_ = -1, ticked_ = -1;
    double lastPresent_ = -1;
    double first_ = -1, firstComplete_ = -1;
    std::vector<double> work_, gaps_;   // milliseconds
    std::vector<long long> ticks_;       // the tick each frame showed
    std::vector<double> tickPart_;       // milliseconds of each frame's work spent in ticks
    std::vector<double> uploadPart_, presentPart_;   // ... in texture uploads and in the present
    std::vector<std::size_t> uploadBytes_;
    std::size_t textures_ = 0, rasters_ = 0;
    struct Ran {
        long long tick;
        double seconds, cpu;
    };
    std::vector<Ran> runs_;
    int unchanged_ = 0;
};

}  // namespace wm
