// wm-compose: renders a track file to WAV and measures audio files.
//   wm-compose render <track.txt> <out.wav>   render, then print the measurements
//   wm-compose check  <track.txt>...          parse only: bars, length, notes
//   wm-compose stats  <file.wav>              measure a WAV (e.g. a decoded MP3)
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/compose/score.h"
#include "tools/compose/synth.h"

using namespace wm::compose;

namespace {

// Returns the exit code 2 itself, so that main can end with "return usage()"; code 1 is kept for
// files that cannot be read, parsed or written.
int usage() {
    std::fprintf(stderr,
                 "usage: wm-compose render <track.txt> <out.wav>\n"
                 "       wm-compose check <track.txt>...\n"
                 "       wm-compose stats <file.wav>\n");
    return 2;
}

// Reads the whole file into memory before parsing. A ParseError stops here and becomes a message
// and false; since parseSong throws before the assignment, `song` then keeps its old value.
bool load(const std::string& path, Song& song) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", path.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        song = parseSong(text.str(), path);
    } catch (const ParseError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    return true;
}

void printStats(const Stats& s, int rate) {
    auto db = [](double v) { return v > 0 ? 20.0 * std::log10(v) : -999.0; };
    std::printf("rate=%d seconds=%.3f peak=%.4f (%.2f dBFS) rms=%.4f (%.2f dBFS) seam=%.4f maxstep=%.4f step999=%.4f "
                "head50ms=%.4f tail50ms=%.4f\n",
                rate, s.seconds, s.peak, db(s.peak), s.rms, db(s.rms), s.seamJump, s.maxStep, s.typicalStep, s.headRms, s.tailRms);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    if (cmd == "render" && argc == 4) {
        Song song;
        if (!load(argv[2], song)) return 1;
        Stereo audio = render(song);
        if (!writeWav(argv[3], audio)) {
            std::fprintf(stderr, "%s: cannot write\n", argv[3]);
            return 1;
        }
        printStats(analyze(audio), kSampleRate);
        return 0;
    }
    // A bad file does not end the run: its error is printed, the rest are still parsed, and the
    // exit code is 1 if at least one failed.
    if (cmd == "check") {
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
        Stats s = analyze(audio);
        // analyze gets no sample rate, so the length is worked out again from the file's own:
        // 96000 frames at 48000 Hz are 2 s. A rate of zero gives 0 instead of a division by zero.
        s.seconds = rate > 0 ? static_cast<double>(audio.frames()) / rate : 0;
        printStats(s, rate);
        return 0;
    }
    return usage();
}
