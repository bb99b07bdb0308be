#pragma once
// The composer's synthesiser: renders a parsed Song to 44.1 kHz stereo.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/compose/score.h"

namespace wm::compose {

constexpr int kSampleRate = 44100;

struct Stereo {
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
};

struct RenderOptions {
    bool master = true;        // normalise to targetRms and limit to ceiling
    double targetRms = 0.13;   // overall level the tracks are brought to (about -18 dBFS)
    double ceiling = 0.89;     // peak limit (-1 dBFS), headroom for the MP3 encoder
    std::uint64_t seed = 0x5eed;
};

double midiToHz(double midi);

// Number of frames a song renders to: exactly its bars when looping, plus the tail otherwise.
size_t renderFrames(const Song& song);

// Renders a whole song. A looping song is rendered as one period of an endless loop: every note,
// echo and reverb tail that rings past the end is folded back onto the start.
Stereo render(const Song& song, const RenderOptions& options = {});

// One note of a part, dry and mono: held for `seconds`, followed by its release.
std::vector<float> renderNote(const Part& part, int midi, double seconds, double velocity,
                              std::uint64_t seed);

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
};
Stats analyze(const Stereo& audio);

// 16-bit PCM WAV. writeWav returns false if the file cannot be written; readWav returns false and
// sets `error` if the file is not a 16-bit PCM WAV it understands.
bool writeWav(const std::string& path, const Stereo& audio, int sampleRate = kSampleRate);
bool readWav(const std::string& path, Stereo& audio, int& sampleRate, std::string& error);

}  // namespace wm::compose
