#pragma once
// The composer's note data: a track file parsed into instruments and timed notes.
// The text format is described in tools/compose/README.md.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wm::compose {

// A parse failure. what() reads "<source>:<line>: <message>" so an editor can jump to it.
class ParseError : public std::runtime_error {
public:
    ParseError(const std::string& source, int line, const std::string& message);
    int line() const { return line_; }
    const std::string& message() const { return message_; }

private:
    int line_;
    std::string message_;
};

// The sound generators a part can use.
enum class Voice { Pluck, Pizz, Pad, Flute, Bass, Bell, Reed, Kick, Snare, Hat, Shaker, Wood };

// True for the voices that play a pitch (the others take `x` hits).
bool isPitched(Voice v);
// Looks a voice up by its name in the track file ("pluck", "pad", ...); false if unknown.
bool voiceFromName(std::string_view name, Voice& out);
const char* voiceName(Voice v);

struct Envelope {
    double attack = 0.01;   // seconds from silence to full level
    double decay = 0.1;     // seconds from full level to the sustain level
    double sustain = 0.8;   // level held while the note is down, 0..1
    double release = 0.2;   // seconds from note off to silence
};

// One part of the arrangement: a voice with its mix settings.
struct Part {
    std::string name;
    Voice voice = Voice::Pluck;
    double gain = 0.5;
    double pan = 0.0;        // -1 left .. +1 right
    double reverb = 0.25;    // send to the reverb, 0..1
    double echo = 0.0;       // send to the echo, 0..1
    double bright = 0.5;     // tone: 0 dark .. 1 bright (filter cutoff, pluck damping)
    double strum = 0.0;      // seconds between the notes of a chord, low to high
    Envelope env;
};

struct Note {
    int part = 0;            // index into Song::parts
    double start = 0;        // beats (quarter notes) from the start of the song
    double length = 0;       // beats
    int midi = 60;           // sounding pitch (key applied); unused for unpitched voices
    double velocity = 1.0;
    std::uint64_t seed = 0;  // varies the noise of this note; the parser numbers notes in order
};

struct Song {
    std::string title;
    double tempo = 100;      // quarter notes per minute
    int meterTop = 4;
    int meterBottom = 4;
    int transpose = 0;       // semitones the key adds to every written pitch
    bool loop = true;
    double tail = 3.0;       // seconds of ring-out after the last bar when not looping
    double swing = 0.0;      // 0 straight .. 1 hard shuffle of off-beat eighths
    double reverbMix = 0.3;
    double reverbSize = 0.7; // 0..1
    double echoBeats = 0.75;
    double echoFeedback = 0.35;
    std::vector<Part> parts;
    std::vector<Note> notes;
    int bars = 0;            // bars in play order

    double beatsPerBar() const { return meterTop * 4.0 / meterBottom; }
    double totalBeats() const { return bars * beatsPerBar(); }
    double secondsPerBeat() const { return 60.0 / tempo; }
    double lengthSeconds() const { return totalBeats() * secondsPerBeat(); }
};

// Parses a written pitch such as "a4", "f#3", "bb2" into a MIDI note (a4 = 69); false if malformed.
bool parsePitch(std::string_view text, int& midi);

// Parses a whole track file. `source` names it in error messages.
Song parseSong(std::string_view text, const std::string& source = "track");

}  // namespace wm::compose
