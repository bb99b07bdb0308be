#pragma once
// The composer's note data: a track file parsed into instruments and timed notes.
// The text format is described in tools/compose/README.md.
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

// What a part plays: a General MIDI instrument, or one drum of a kit.
struct Instrument {
    bool drum = false;
    int number = 0;          // GM programme 0..127, or the drum's key 35..81
};

// Looks an instrument up by its name in the track file ("flute", "nylon-guitar", "kick", ...).
bool instrumentFromName(std::string_view name, Instrument& out);
// The track-file name of an instrument ("" if it has none).
std::string_view instrumentName(const Instrument& instrument);
// Every name instrumentFromName knows, programmes first, then drums.
std::vector<std::string_view> instrumentNames();

// A drum kit by its name ("standard", "brush", ...): the kit's programme in the drum bank.
bool kitFromName(std::string_view name, int& program);

// One part of the arrangement: an instrument with its mix settings.
struct Part {
    std::string name;
    Instrument instrument;
    int kit = 0;             // drum parts: programme of the kit in the drum bank
    double gain = 0.5;       // part level, as an amplitude factor
    double pan = 0.0;        // -1 left .. +1 right
    double reverb = 0.3;     // send to the synthesiser's reverb, 0..1
    double chorus = 0.0;     // send to its chorus, 0..1
    double strum = 0.0;      // seconds between the notes of a chord, low to high
    double ring = 0.0;       // seconds each note sounds past its written end, as a plucked string rings

    bool pitched() const { return !instrument.drum; }
};

struct Note {
    int part = 0;            // index into Song::parts
    double start = 0;        // beats (quarter notes) from the start of the song
    double length = 0;       // beats
    int midi = 60;           // sounding pitch (key applied); unused for drum parts
    double velocity = 1.0;   // 1 plain, more for accents, less when soft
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
    double reverbLevel = 0.6; // the synthesiser's reverb: output level and room size, 0..1
    double reverbSize = 0.5;
    double chorusLevel = 1.0; // the chorus's output level, 0..10, and its depth in ms
    double chorusDepth = 8.0;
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
