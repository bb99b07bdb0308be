/*
 * Turns a parsed song into what a synthesiser needs: controller settings for each part and a
 * time-ordered list of note-ons and note-offs. schedule works out strum delays chord by chord,
 * lays each note of each pass down as an on/off pair in frames, sorts the pairs, then filters them
 * so that a channel never holds one key twice. Passes are renderFrames apart, so a caller that
 * cuts one pass out of the audio must use that same length. No state is kept between calls.
 */
#include "tools/compose/events.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace wm::compose {

namespace {

int controller(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 127); }

// Swing moves each beat's off-beat eighth later, up to a triplet feel at 1.
double swingBeats(double beats, double swing) {
    if (swing <= 0) return beats;
    double whole = std::floor(beats);
    double frac = beats - whole;
    // At swing 1 the middle of the beat moves from 0.5 to 0.667. Whole beats stay put, the first
    // half is stretched and the second squeezed: 0.25 becomes 0.333 and 0.75 becomes 0.833, so the
    // order of notes is kept.
    double mid = 0.5 + swing / 6.0;
    double warped = frac < 0.5 ? frac * (mid / 0.5) : mid + (frac - 0.5) * ((1.0 - mid) / 0.5);
    return whole + warped;
}

}  // namespace

// Plain notes get 85, accented ones 115 and soft ones 47. The floor is 1 because MIDI reads a
// note-on of velocity 0 as a note-off.
int midiVelocity(double velocity) { return std::clamp(static_cast<int>(std::lround(85.0 * velocity)), 1, 127); }

// A quarter of the loudest gain gives 127 * 0.5 = 63.5, rounded to 64; anything above 1 is held at
// 127.
int channelVolume(double relativeGain) {
    if (relativeGain <= 0) return 0;
    return controller(127.0 * std::sqrt(std::min(relativeGain, 1.0)));
}

std::vector<Channel> channels(const Song& song) {
    // Gains count only relative to the loudest part, which gets volume 127; doubling them all
    // changes nothing. If all are 0, each volume is 0 and nothing is divided by zero.
    double loudest = 0;
    for (const auto& p : song.parts) loudest = std::max(loudest, p.gain);
    std::vector<Channel> out;
    for (const auto& p : song.parts) {
        Channel c;
        c.drum = p.instrument.drum;
        c.bank = c.drum ? kDrumBank : 0;
        c.program = c.drum ? p.kit : p.instrument.number;
        c.volume = loudest > 0 ? channelVolume(p.gain / loudest) : 0;
        // Pan -1 becomes 0, the centre 64 (63.5 rounded up) and +1 becomes 127.
        c.pan = controller(63.5 + 63.5 * p.pan);
        c.reverb = controller(127.0 * p.reverb);
        c.chorus = controller(127.0 * p.chorus);
        out.push_back(c);
    }
    return out;
}

size_t renderFrames(const Song& song) {
    auto frames = static_cast<size_t>(std::llround(song.lengthSeconds() * kSampleRate));
    if (!song.loop) frames += static_cast<size_t>(std::llround(song.tail * kSampleRate));
    return frames;
}

std::vector<Event> schedule(const Song& song, int passes) {
    // Chord notes of a strummed part start one after another, lowest first.
    std::vector<double> strum(song.notes.size(), 0.0);
    // Matching on the exact start time works because the notes of one chord token are all created
    // with the same start value.
    std::map<std::pair<int, double>, std::vector<size_t>> chords;
    for (size_t i = 0; i < song.notes.size(); ++i) chords[{song.notes[i].part, song.notes[i].start}].push_back(i);
    for (auto& [key, idx] : chords) {
        double step = song.parts[static_cast<size_t>(key.first)].strum;
        if (step <= 0 || idx.size() < 2) continue;
        std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return song.notes[a].midi < song.notes[b].midi; });
        // A strum of 0.02 on three notes delays them by 0, 0.02 and 0.04 seconds from the lowest
        // up.
        for (size_t k = 0; k < idx.size(); ++k) strum[idx[k]] = step * static_cast<double>(k);
    }

    struct Timed {
        Event event;
        size_t note;   // which note of which pass, to match a note-off to its note-on
    };
    std::vector<Timed> timed;
    const double spb = song.secondsPerBeat();
    const auto period = static_cast<long long>(renderFrames(song));
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < song.notes.size(); ++i) {
            const Note& n = song.notes[i];
            const Part& part = song.parts[static_cast<size_t>(n.part)];
            double t0 = swingBeats(n.start, song.swing) * spb + strum[i];
            // Each note lasts at least 20 ms, so a strum delay longer than a short note cannot put
            // its end before its start.
            double t1 = std::max(swingBeats(n.start + n.length, song.swing) * spb + part.ring, t0 + 0.02);
            // Drum hits carry no pitch of their own; the part's instrument number is the key to
            // strike.
            int key = part.instrument.drum ? part.instrument.number : n.midi;
            // Numbers notes across passes: with 100 notes, note 3 of pass 1 is 103, so its
            // note-off cannot be taken for that of pass 0.
            size_t id = static_cast<size_t>(pass) * song.notes.size() + i;
            long long base = pass * period;
            timed.push_back({{base + std::llround(t0 * kSampleRate), true, n.part, key, midiVelocity(n.velocity)}, id});
            timed.push_back({{base + std::llround(t1 * kSampleRate), false, n.part, key, 0}, id});
        }
    }
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
        if (a.event.frame != b.event.frame) return a.event.frame < b.event.frame;
        return !a.event.on && b.event.on;
    });

    std::vector<Event> out;
    out.reserve(timed.size());
    std::map<std::pair<int, int>, size_t> sounding;  // channel and key -> the note holding it
    for (const auto& t : timed) {
        auto slot = std::make_pair(t.event.channel, t.event.key);
        auto it = sounding.find(slot);
        if (t.event.on) {
            // Take a key struck at frame 0 for 200 frames and again at 100: the output is on at 0,
            // off and on at 100. The note-off at 200 then finds the later note as holder and goes
            // unless it belongs to that one.
            if (it != sounding.end()) out.push_back({t.event.frame, false, t.event.channel, t.event.key, 0});
            sounding[slot] = t.note;
            out.push_back(t.event);
        } else if (it != sounding.end() && it->second == t.note) {
            sounding.erase(it);
            out.push_back(t.event);
        }
    }
    return out;
}

}  // namespace wm::compose
