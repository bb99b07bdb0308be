#pragma once
// A parsed song as the MIDI a synthesiser plays: every part on a channel of its own, with its
// instrument and mix settings, and its notes as note-on and note-off events timed in frames.
#include <cstddef>
#include <vector>

#include "tools/compose/audio.h"
#include "tools/compose/score.h"

namespace wm::compose {

// The drum kits' bank in a General MIDI soundfont.
constexpr int kDrumBank = 128;

// The set-up of a part's channel (the channel's number is the part's index).
struct Channel {
    bool drum = false;
    int bank = 0;
    int program = 0;
    int volume = 127;   // controller 7
    int pan = 64;       // controller 10
    int reverb = 0;     // controller 91, the reverb send
    int chorus = 0;     // controller 93, the chorus send
};
std::vector<Channel> channels(const Song& song);

struct Event {
    long long frame = 0;
    bool on = false;
    int channel = 0;
    int key = 0;
    int velocity = 0;   // 1..127 for a note-on
};

// Frames of one pass of a song: exactly its bars when looping, plus the tail otherwise.
size_t renderFrames(const Song& song);

// The note events of `passes` passes of the song played back to back, each exactly
// renderFrames(song) long, in time order. At one frame the note-offs come first. A key struck
// again on its channel while it still sounds is let go just before, and the earlier note's own
// note-off is dropped, so no note is cut short by another's end.
std::vector<Event> schedule(const Song& song, int passes = 1);

// The note-on velocity of a written velocity (1 plain, 1.35 accented, 0.55 soft, times the
// section's gain).
int midiVelocity(double velocity);

// Controller 7 for a part gain relative to the loudest part's: the synthesiser's volume curve
// attenuates by 40 log10(127 / value) dB, so the square root makes `gain` an amplitude factor.
int channelVolume(double relativeGain);

}  // namespace wm::compose
