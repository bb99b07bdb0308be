#pragma once
// Rendered audio: stereo buffers, the measurements the render script checks, and 16-bit WAV files.
#include <cstddef>
#include <string>
#include <vector>

namespace wm::compose {

constexpr int kSampleRate = 44100;

struct Stereo {
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
};

// Level and seam measurements, used to check the output without listening.
struct Stats {
    double seconds = 0;
    double peak = 0;          // largest absolute sample
    double rms = 0;           // over both channels
    double seamJump = 0;      // |last sample - first sample|, the larger channel
    double maxStep = 0;       // largest sample-to-sample step inside the track
    double typicalStep = 0;   // the step that only one in a thousand inside the track exceeds
    double headRms = 0;       // RMS of the first 50 ms
    double tailRms = 0;       // RMS of the last 50 ms
    double quietest = 0;      // RMS of the quietest 50 ms window (a gap in the music shows here)
    double quietestAt = 0;    // where that window starts, in seconds
};
Stats analyze(const Stereo& audio, int sampleRate = kSampleRate);

// Makes one period of a loop out of a longer render that played the song over and over:
// `period` frames from `start`, whose first `fade` frames fade from what the render played just
// after the period (the true continuation of its last frame) into the period's own opening. The
// loop's last frame therefore leads into its first exactly as the synthesiser played it.
// `from` must hold at least start + period + fade frames.
Stereo joinLoop(const Stereo& from, size_t start, size_t period, size_t fade);

// Fades the last `frames` frames to silence.
void fadeOut(Stereo& audio, size_t frames);

// Brings the track to `targetRms`, unless that would put a peak above `ceiling`, in which case the
// peak sets the gain. Returns the gain applied.
double master(Stereo& audio, double targetRms, double ceiling);

// 16-bit PCM WAV. writeWav returns false if the file cannot be written; readWav returns false and
// sets `error` if the file is not a 16-bit PCM WAV it understands.
bool writeWav(const std::string& path, const Stereo& audio, int sampleRate = kSampleRate);
bool readWav(const std::string& path, Stereo& audio, int& sampleRate, std::string& error);

}  // namespace wm::compose
