/*
 * Collects the timings of a run frame by frame and turns them into a text report. A frame is
 * reported as begin, ticked, then presented or unchanged. presented adds one entry to each of the
 * per-frame lists at once, so one index means the same frame in all of them. CPU samples form a
 * separate series, recorded by ran and read back by lastCpu. summary sorts copies or indices,
 * never the lists themselves, which stay in frame order.
 */
#include "app/app_frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#ifdef __unix__
#include <sys/resource.h>
#endif

namespace wm {

// The list is taken by value because it is sorted here. An empty list gives all zeros. The two
// counts are strict and overlap: 60 ms adds to both, exactly 33 ms to neither.
Spread Spread::of(std::vector<double> ms) {
    Spread s;
    if (ms.empty()) return s;
    for (double v : ms) {
        s.over33 += v > 33.0;
        s.over50 += v > 50.0;
    }
    std::sort(ms.begin(), ms.end());
    auto rank = [&](double q) {
        // Nearest rank: the smallest value at least q of the frames are no slower than.
        std::size_t i = static_cast<std::size_t>(std::ceil(q * ms.size()));
        // With 10 values the median has rank ceil(5.0) = 5, so ms[4], and p99 has rank ceil(9.9) =
        // 10, so ms[9]. The clamp keeps the rank from 1 to the size, which the minus one relies
        // on.
        return ms[std::clamp<std::size_t>(i, 1, ms.size()) - 1];
    };
    s.median = rank(0.5);
    s.p99 = rank(0.99);
    s.max = ms.back();
    return s;
}

std::uint64_t peakResidentBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) {
            // The stream skips the padding after the six characters of the label, and the number
            // is in units of 1024 bytes.
            std::istringstream ls(line.substr(6));
            std::uint64_t kb = 0;
            ls >> kb;
            return kb * 1024;
        }
    return 0;
}

double processCpuSeconds() {
#ifdef __unix__
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
#else
    return 0;
#endif
}

FrameStats::Cpu FrameStats::lastCpu(long long ticks) const {
    Cpu c;
    // Once this test has passed, the first sample lies far enough back, so the search below cannot
    // end at rend().
    if (runs_.empty() || runs_.back().tick - runs_.front().tick < ticks) return c;
    const Ran& end = runs_.back();
    // Searching back from the newest sample finds the shortest stretch of at least `ticks`. With
    // samples at ticks 0, 200, 350 and 600 and ticks = 300, 350 is only 250 back, so 200 is taken
    // and the stretch covers 400.
    auto begin = std::find_if(runs_.rbegin(), runs_.rend(), [&](const Ran& r) { return end.tick - r.tick >= ticks; });
    c.seconds = end.cpu - begin->cpu;
    c.wall = end.seconds - begin->seconds;
    c.from = begin->tick;
    c.to = end.tick;
    return c;
}

void FrameStats::presented(double seconds, long long tick, double uploadMs, std::size_t uploadBytes,
                           double presentMs) {
    if (first_ < 0) first_ = seconds - start_;
    // begun_ is negative unless begin was called since the last frame ended. Without it there is
    // no work to measure, but the gap below still counts.
    if (begun_ >= 0) {
        work_.push_back((seconds - begun_) * 1000);
        ticks_.push_back(tick);
        // If ticked was not called for this frame, ticked_ is still -1, below begun_, and the
        // ticking part is 0.
        tickPart_.push_back(ticked_ >= begun_ ? (ticked_ - begun_) * 1000 : 0);
        uploadPart_.push_back(uploadMs);
        uploadBytes_.push_back(uploadBytes);
        presentPart_.push_back(presentMs);
    }
    if (lastPresent_ >= 0) gaps_.push_back((seconds - lastPresent_) * 1000);
    lastPresent_ = seconds;
    begun_ = ticked_ = -1;
}

std::string FrameStats::summary(long long ticks) const {
    char buf[512];
    std::string out;
    auto line = [&](const char* what, const std::vector<double>& ms) {
        Spread s = Spread::of(ms);
        std::snprintf(buf, sizeof buf, "%-14s median %6.2f ms  p99 %6.2f ms  max %7.2f ms  over 33 ms %4d  over 50 ms %4d\n",
                      what, s.median, s.p99, s.max, s.over33, s.over50);
        out += buf;
    };
    std::snprintf(buf, sizeof buf, "frames %d drawn, %d unchanged (not drawn), for %lld ticks\n", frames(), unchanged_,
                  ticks);
    out += buf;
    line("frame work", work_);
    // Between two frames, each presented or still showing because nothing changed.
    line("frame gaps", gaps_);
    std::snprintf(buf, sizeof buf, "first frame %.0f ms, first complete frame %.0f ms\n", first_ * 1000,
                  firstComplete_ * 1000);
    out += buf;
    std::snprintf(buf, sizeof buf, "peak memory %.0f MB (textures at most %.0f MB, rasters waiting for the GPU %.0f MB)\n",
                  peakResidentBytes() / 1048576.0, textures_ / 1048576.0, rasters_ / 1048576.0);
    out += buf;
    // Ten seconds of ticks at the end of the run: what the game costs at rest when the run ends
    // resting.
    if (Cpu c = lastCpu(300); c.wall > 0) {
        std::snprintf(buf, sizeof buf, "cpu %.2f s over the last 300 ticks (%lld to %lld, %.1f s)\n", c.seconds, c.from,
                      c.to, c.wall);
        out += buf;
    }
    // Indices are sorted instead of the times, so that each slow frame still finds its tick and
    // its parts in the other lists. Only the first eight places are put in order.
    std::vector<std::size_t> order(work_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const std::size_t shown = std::min<std::size_t>(8, order.size());
    std::partial_sort(order.begin(), order.begin() + shown, order.end(),
                      [this](std::size_t a, std::size_t b) { return work_[a] > work_[b]; });
    out += "slowest frames:";
    for (std::size_t i = 0; i < shown; ++i) {
        const std::size_t f = order[i];
        std::snprintf(buf, sizeof buf, "\n  %6.1f ms at tick %lld: %.1f ms ticking, %.1f ms uploading %.1f MB, %.1f ms presenting",
                      work_[f], ticks_[f], tickPart_[f], uploadPart_[f], uploadBytes_[f] / 1048576.0, presentPart_[f]);
        out += buf;
    }
    out += "\n";
    return out;
}

}  // namespace wm
