// wm-compose: renders a track file through FluidSynth to WAV and measures audio files.
//   wm-compose render <track.txt> <out.wav> [soundfont]   render, then print the measurements
//   wm-compose parts  <track.txt> [soundfont]             each part's level alone, in dB of the mix
//   wm-compose check  <track.txt>...                      parse only: bars, length, notes
//   wm-compose stats  <file.wav>                          measure a WAV (e.g. a decoded MP3)
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/compose/audio.h"
#include "tools/compose/events.h"
#include "tools/compose/render.h"
#include "tools/compose/score.h"

using namespace wm::compose;

namespace {

// Returns 2, so that a wrong call can be told from a failed job, which returns 1.
int usage() {
    std::fprintf(stderr,
                 "usage: wm-compose render <track.txt> <out.wav> [soundfont]\n"
                 "       wm-compose parts <track.txt> [soundfont]\n"
                 "       wm-compose check <track.txt>...\n"
                 "       wm-compose stats <file.wav>\n");
    return 2;
}

// Prints its own error, so callers need only stop or go on to the next file. `song` is assigned
// only once the whole text has parsed.
bool load(const std::string& path, Song& song) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", path.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        // The path goes in as the source name, so a parse error's message already begins with it.
        song = parseSong(text.str(), path);
    } catch (const ParseError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    return true;
}

// Decibels of an amplitude ratio: 0.5 gives about -6.02. Zero has no logarithm and prints as -999;
// a NaN from dividing silence by silence fails the test and ends there too.
double db(double v) { return v > 0 ? 20.0 * std::log10(v) : -999.0; }

void printStats(const Stats& s, int rate) {
    std::printf("rate=%d seconds=%.3f peak=%.4f (%.2f dBFS) rms=%.4f (%.2f dBFS) seam=%.4f maxstep=%.4f step999=%.4f "
                "head50ms=%.4f tail50ms=%.4f quietest50ms=%.4f (%.1f dBFS at %.2f s)\n",
                rate, s.seconds, s.peak, db(s.peak), s.rms, db(s.rms), s.seamJump, s.maxStep, s.typicalStep, s.headRms,
                s.tailRms, s.quietest, db(s.quietest), s.quietestAt);
}

}  // namespace

// Each command is tested together with its argument count, so a known command with the wrong
// number of arguments falls through to the usage text at the end.
int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    try {
        if (cmd == "render" && (argc == 4 || argc == 5)) {
            Song song;
            if (!load(argv[2], song)) return 1;
            RenderOptions options;
            if (argc == 5) options.soundfont = argv[4];
            Stereo audio = render(song, options);
            if (!writeWav(argv[3], audio)) {
                std::fprintf(stderr, "%s: cannot write\n", argv[3]);
                return 1;
            }
            // Measures the float buffer, not the written file, so rounding to 16 bits does not
            // show in the numbers.
            printStats(analyze(audio), kSampleRate);
            return 0;
        }
        if (cmd == "parts" && (argc == 3 || argc == 4)) {
            Song song;
            if (!load(argv[2], song)) return 1;
            RenderOptions options;
            if (argc == 4) options.soundfont = argv[3];
            // Mastering would lift each solo part towards the same level and hide the very
            // differences to be measured.
            options.master = false;
            // The full mix must be rendered before the loop below sets `solo`, as the same options
            // object is used throughout.
            double mix = analyze(render(song, options)).rms;
            auto setup = channels(song);
            for (size_t i = 0; i < song.parts.size(); ++i) {
                options.solo = static_cast<int>(i);
                // The song is rendered again for each part. Dividing by the mix's rms makes 0 dB
                // mean as loud as the whole mix, so a peak may well print above 0.
                Stats s = analyze(render(song, options));
                std::printf("%-8s %-20s volume %3d  rms %6.1f dB  peak %6.1f dB (of the mix's rms)\n",
                            song.parts[i].name.c_str(), std::string(instrumentName(song.parts[i].instrument)).c_str(),
                            setup[i].volume, db(s.rms / mix), db(s.peak / mix));
            }
            return 0;
        }
    } catch (const RenderError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (cmd == "check") {
        // A bad file does not stop the run: each remaining file is still parsed and reported, and
        // the exit code is 1 if at least one failed.
        int bad = 0;
        for (int i = 2; i < argc; ++i) {
            Song song;
            if (!load(argv[i], song)) {
                ++bad;
                continue;
            }
            std::printf("%s: \"%s\" %d bars, %.2f s%s, %zu notes\n", argv[i], song.title.c_str(), song.bars,
                        song.lengthSeconds(), song.loop ? " loop" : "", song.notes.size());
        }
        return bad ? 1 : 0;
    }
    if (cmd == "stats" && argc == 3) {
        Stereo audio;
        int rate = 0;
        std::string error;
        if (!readWav(argv[2], audio, rate, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // A rate of 0 or less in the header cannot turn frames into seconds, so the measurement
        // falls back to kSampleRate, while the printed rate stays the one read.
        printStats(analyze(audio, rate > 0 ? rate : kSampleRate), rate);
        return 0;
    }
    return usage();
}
