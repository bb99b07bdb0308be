#pragma once
// Renders a parsed song through FluidSynth with a General MIDI soundfont.
#include <stdexcept>
#include <string>

#include "tools/compose/audio.h"
#include "tools/compose/score.h"

namespace wm::compose {

// Debian's fluid-soundfont-gm.
constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

struct RenderOptions {
    std::string soundfont = kDefaultSoundfont;
    bool master = true;        // bring to targetRms, peaks held under ceiling
    double targetRms = 0.13;   // overall level the tracks are brought to (about -18 dBFS)
    double ceiling = 0.89;     // highest peak (-1 dBFS), headroom for the MP3 encoder
    double loopFade = 0.05;    // seconds over which a loop's opening takes over from its continuation
    int solo = -1;             // render only this part (the others silent), to measure the balance
};

// A render that cannot be made: the soundfont will not load, or it lacks an instrument.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Renders a whole song. A looping song is played three times over and its middle pass kept, so
// whatever rings over from the end (held notes, the reverb) sounds at its start; the pass's
// opening then fades in from the synthesiser's own continuation of its end, so the loop joins
// itself without a seam. A one-shot rings out over its tail and fades to silence.
Stereo render(const Song& song, const RenderOptions& options = {});

}  // namespace wm::compose
