/*
 * Parses the text of a track file into a Song. run reads it line by line: directives set song
 * values, voice lines declare parts, section lines open a section and part lines add bars of steps
 * to the open one. Notes are created only at the end, when build follows the play order and emit
 * times each step, so key and meter hold for the whole song wherever they stand. Voices must still
 * precede the part lines that use them, and sections the play lines that name them. The first
 * error ends the parse with a ParseError.
 */
#include "tools/compose/score.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace wm::compose {

namespace {

// A line of 0 or less marks an error about the file as a whole, and the number is left out:
// "song.txt: ..." instead of "song.txt:12: ...".
std::string located(const std::string& source, int line, const std::string& message) {
    if (line <= 0) return source + ": " + message;
    return source + ":" + std::to_string(line) + ": " + message;
}

// The General MIDI programmes, by number, under the names a track file uses for them.
constexpr std::string_view kPrograms[128] = {
    "grand-piano", "bright-piano", "electric-grand", "honky-tonk", "electric-piano", "electric-piano-2",
    "harpsichord", "clavinet", "celesta", "glockenspiel", "music-box", "vibraphone", "marimba", "xylophone",
    "tubular-bells", "dulcimer", "drawbar-organ", "percussive-organ", "rock-organ", "church-organ", "reed-organ",
    "accordion", "harmonica", "tango-accordion", "nylon-guitar", "steel-guitar", "jazz-guitar", "clean-guitar",
    "muted-guitar", "overdriven-guitar", "distortion-guitar", "guitar-harmonics", "acoustic-bass", "finger-bass",
    "pick-bass", "fretless-bass", "slap-bass", "slap-bass-2", "synth-bass", "synth-bass-2", "violin", "viola",
    "cello", "contrabass", "tremolo-strings", "pizzicato-strings", "harp", "timpani", "strings", "slow-strings",
    "synth-strings", "synth-strings-2", "choir", "voice-oohs", "synth-voice", "orchestra-hit", "trumpet",
    "trombone", "tuba", "muted-trumpet", "french-horn", "brass", "synth-brass", "synth-brass-2", "soprano-sax",
    "alto-sax", "tenor-sax", "baritone-sax", "oboe", "english-horn", "bassoon", "clarinet", "piccolo", "flute",
    "recorder", "pan-flute", "blown-bottle", "shakuhachi", "whistle", "ocarina", "square-lead", "saw-lead",
    "calliope-lead", "chiff-lead", "charang-lead", "voice-lead", "fifths-lead", "bass-lead", "new-age-pad",
    "warm-pad", "polysynth-pad", "choir-pad", "bowed-pad", "metallic-pad", "halo-pad", "sweep-pad", "rain",
    "soundtrack", "crystal", "atmosphere", "brightness", "goblins", "echoes", "sci-fi", "sitar", "banjo",
    "shamisen", "koto", "kalimba", "bagpipe", "fiddle", "shanai", "tinkle-bell", "agogo", "steel-drums",
    "woodblock", "taiko", "melodic-tom", "synth-drum", "reverse-cymbal", "fret-noise", "breath-noise", "seashore",
    "bird-tweet", "telephone", "helicopter", "applause", "gunshot",
};

// The General MIDI drum keys 35..81, in order.
constexpr int kFirstDrum = 35;
// The position is the data: an entry's index plus 35 is its key, so "snare" at index 3 is key 38.
// Inserting or moving a name shifts the ones after it.
constexpr std::string_view kDrums[] = {
    "bass-drum", "kick", "side-stick", "snare", "clap", "electric-snare", "low-floor-tom", "closed-hat",
    "high-floor-tom", "pedal-hat", "low-tom", "open-hat", "low-mid-tom", "high-mid-tom", "crash", "high-tom",
    "ride", "china", "ride-bell", "tambourine", "splash", "cowbell", "crash-2", "vibraslap", "ride-2",
    "high-bongo", "low-bongo", "mute-conga", "open-conga", "low-conga", "high-timbale", "low-timbale",
    "high-agogo", "low-agogo", "cabasa", "maracas", "short-whistle", "long-whistle", "short-guiro",
    "long-guiro", "claves", "high-wood-block", "low-wood-block", "mute-cuica", "open-cuica", "mute-triangle",
    "triangle",
};

// The kits of the drum bank that General MIDI sets agree on, by programme.
struct Kit { std::string_view name; int program; };
constexpr Kit kKits[] = {{"standard", 0}, {"room", 8}, {"power", 16}, {"electronic", 24},
                         {"jazz", 32},    {"brush", 40}, {"orchestra", 48}};

// Chord qualities as intervals above the root.
const std::map<std::string, std::vector<int>, std::less<>>& chordTable() {
    // Built on the first call and shared from then on. Names are case-sensitive, as "M7" and "m7"
    // differ, and ninths are written as 14, an octave above the second.
    static const std::map<std::string, std::vector<int>, std::less<>> table = {
        {"M", {0, 4, 7}},          {"m", {0, 3, 7}},          {"7", {0, 4, 7, 10}},
        {"M7", {0, 4, 7, 11}},     {"m7", {0, 3, 7, 10}},     {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},       {"dim", {0, 3, 6}},        {"aug", {0, 4, 8}},
        {"6", {0, 4, 7, 9}},       {"m6", {0, 3, 7, 9}},      {"add9", {0, 4, 7, 14}},
        {"madd9", {0, 3, 7, 14}},  {"5", {0, 7}},             {"9", {0, 4, 7, 10, 14}},
        {"m9", {0, 3, 7, 10, 14}}, {"M9", {0, 4, 7, 11, 14}},
    };
    return table;
}

// Semitones of a note letter with accidentals ("c", "f#", "bb") above C; false if malformed.
bool parseNoteName(std::string_view text, int& semis, size_t& used) {
    // Indexed from 'a', which is why the list starts at 9 and c, the zero point, is third.
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (text.empty()) return false;
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (letter < 'a' || letter > 'g') return false;
    semis = base[letter - 'a'];
    used = 1;
    // At most one accidental is taken. In "bb" the first b is the note and the second the flat.
    // The result may leave 0..11: "cb" gives -1 and "b#" gives 12, which parsePitch carries into
    // the next octave and key wraps. `used` tells the caller where the rest of the text begins.
    if (used < text.size() && (text[used] == '#' || text[used] == 'b')) {
        semis += text[used] == '#' ? 1 : -1;
        ++used;
    }
    return true;
}

bool parseNumber(std::string_view text, double& out) {
    if (text.empty()) return false;
    std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The whole word must be consumed, so "3x" is refused, and so are "inf" and "nan", which
    // strtod itself accepts.
    return end == s.c_str() + s.size() && std::isfinite(out);
}

std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string cur;
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A moved-from string has unspecified contents, so it is cleared before it collects
            // the next word.
            if (!cur.empty()) words.push_back(std::move(cur)), cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) words.push_back(std::move(cur));
    return words;
}

// One step of a bar: a token, or a bracketed group that shares the step equally.
struct Step {
    std::string token;                 // empty for a group
    // Groups may nest: in "(c4 (d4 e4))" c4 gets half of the step and d4 and e4 a quarter each.
    std::vector<Step> group;
    // Kept because notes are made after reading has finished, when the parser's current line no
    // longer tells where a step stood.
    int line = 0;
};
using Bar = std::vector<Step>;

// All lines of one part within a section collect here, so a long part can be spread over several
// lines and its bars simply follow on.
struct PartLine {
    int part = 0;
    int line = 0;                      // first line of this part in the section
    std::vector<Bar> bars;
};

struct Section {
    std::string name;
    int line = 0;
    // Multiplies the velocity of the section's notes; the channel volume comes from the part's
    // gain alone.
    double gain = 1.0;
    std::vector<PartLine> parts;       // in order of first appearance
};

// Meant for a single run, which moves the finished song out. The text is held as a view, so the
// caller's buffer must stay alive until run returns.
class Parser {
public:
    Parser(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {}

    Song run() {
        std::istringstream in{std::string(text_)};
        std::string raw;
        int lineNo = 0;
        while (std::getline(in, raw)) {
            ++lineNo;
            line_ = lineNo;
            // In "c#4 d4 # note" the first '#' follows a letter and is passed over; the second
            // follows a space and cuts the line there. A '#' in the first column makes the whole
            // line a comment.
            auto hash = raw.find('#');
            // '#' after a note letter is a sharp; a comment starts at a '#' that begins a word.
            while (hash != std::string::npos && hash > 0 &&
                   !std::isspace(static_cast<unsigned char>(raw[hash - 1])))
                hash = raw.find('#', hash + 1);
            if (hash != std::string::npos) raw.erase(hash);
            auto words = splitWords(raw);
            if (words.empty()) continue;
            handleLine(raw, words);
        }
        // No line is current any more: build reports errors with the line stored in a step, part
        // line or section.
        line_ = 0;
        if (order_.empty()) fail(0, "no play line: nothing to play");
        build();
        return std::move(song_);
    }

private:
    // Throws in every case, so callers can go on after a check as if it had passed, without
    // returning anything.
    [[noreturn]] void fail(int line, const std::string& message) const {
        throw ParseError(source_, line, message);
    }
    [[noreturn]] void fail(const std::string& message) const { fail(line_, message); }

    // Both limits are allowed values. `what` names the setting in the message, so each caller gets
    // a specific error from the same checks.
    double number(const std::string& word, const char* what, double lo, double hi) const {
        double v = 0;
        if (!parseNumber(word, v)) fail(std::string(what) + " must be a number, not '" + word + "'");
        if (v < lo || v > hi) {
            std::ostringstream msg;
            msg << what << " " << word << " is out of range (" << lo << " to " << hi << ")";
            fail(msg.str());
        }
        return v;
    }

    // The counts include the directive itself: 2 means exactly one argument.
    void expectCount(const std::vector<std::string>& w, size_t lo, size_t hi, const char* usage) const {
        if (w.size() < lo || w.size() > hi) fail(std::string("expected: ") + usage);
    }

    void handleLine(const std::string& raw, const std::vector<std::string>& w) {
        const std::string& head = w[0];
        // Part lines are recognised before directives, so a part may share a directive's name:
        // "tempo: c4" is notes for a part called tempo, while "tempo 90" sets the speed.
        auto colon = head.find(':');
        if (colon != std::string::npos && head.find_first_of("()|") == std::string::npos) {
            partLine(raw);
            return;
        }
        if (head == "title") {
            // Taken from the raw line because splitting into words would lose the spacing inside
            // the title. The first match is the directive itself, as it is the line's first word.
            auto pos = raw.find("title") + 5;
            auto text = raw.substr(pos);
            auto first = text.find_first_not_of(" \t");
            auto last = text.find_last_not_of(" \t\r");
            song_.title = first == std::string::npos ? "" : text.substr(first, last - first + 1);
        } else if (head == "tempo") {
            expectCount(w, 2, 2, "tempo <quarter notes per minute>");
            song_.tempo = number(w[1], "tempo", 20, 300);
        } else if (head == "meter") {
            expectCount(w, 2, 2, "meter <beats>/<note value>, e.g. meter 3/4");
            meter(w[1]);
        } else if (head == "key") {
            expectCount(w, 2, 2, "key <note name or semitones>, e.g. key G or key -3");
            key(w[1]);
        } else if (head == "loop") {
            expectCount(w, 2, 2, "loop on|off");
            if (w[1] != "on" && w[1] != "off") fail("loop takes 'on' or 'off', not '" + w[1] + "'");
            song_.loop = w[1] == "on";
        } else if (head == "tail") {
            expectCount(w, 2, 2, "tail <seconds>");
            song_.tail = number(w[1], "tail", 0, 30);
        } else if (head == "swing") {
            expectCount(w, 2, 2, "swing <0 to 1>");
            song_.swing = number(w[1], "swing", 0, 1);
        } else if (head == "reverb") {
            expectCount(w, 2, 3, "reverb <level> [room size]");
            song_.reverbLevel = number(w[1], "reverb level", 0, 1);
            if (w.size() > 2) song_.reverbSize = number(w[2], "room size", 0, 1);
        } else if (head == "chorus") {
            expectCount(w, 2, 3, "chorus <level> [depth in ms]");
            song_.chorusLevel = number(w[1], "chorus level", 0, 10);
            if (w.size() > 2) song_.chorusDepth = number(w[2], "chorus depth", 0, 100);
        } else if (head == "voice") {
            voice(w);
        } else if (head == "section") {
            section(w);
        } else if (head == "play") {
            play(w);
        } else {
            fail("unknown directive '" + head + "'");
        }
    }

    void meter(const std::string& word) {
        auto slash = word.find('/');
        if (slash == std::string::npos) fail("meter must look like 4/4, not '" + word + "'");
        double top = number(word.substr(0, slash), "meter beats", 1, 16);
        double bottom = number(word.substr(slash + 1), "meter note value", 1, 16);
        int b = static_cast<int>(bottom);
        // 7/8 passes; 3/5 fails because 5 is not a listed note value, and 3.5/4 because the beats
        // are not whole.
        if (top != std::floor(top) || bottom != b || (b != 2 && b != 4 && b != 8 && b != 16))
            fail("meter must be whole beats over 2, 4, 8 or 16, not '" + word + "'");
        song_.meterTop = static_cast<int>(top);
        song_.meterBottom = b;
    }

    void key(const std::string& word) {
        // A leading sign or digit means a shift in semitones, up to two octaves either way;
        // anything else is read as a note name. word[0] exists because splitWords never yields an
        // empty word.
        if (word[0] == '+' || word[0] == '-' || std::isdigit(static_cast<unsigned char>(word[0]))) {
            double v = number(word, "key shift", -24, 24);
            if (v != std::floor(v)) fail("key shift must be whole semitones");
            song_.transpose = static_cast<int>(v);
            return;
        }
        int semis = 0;
        size_t used = 0;
        if (!parseNoteName(word, semis, used) || used != word.size())
            fail("key must be a note name such as G, Bb or F#, not '" + word + "'");
        // Wraps into 0..11 first, since a flat C arrives as -1. G is 7 and becomes -5, B is 11 and
        // becomes -1, while F# is exactly 6 and stays +6.
        semis = ((semis % 12) + 12) % 12;
        song_.transpose = semis > 6 ? semis - 12 : semis;  // the nearer way from C
    }

    void voice(const std::vector<std::string>& w) {
        // Directive, name and instrument make three words and settings come in pairs, so a valid
        // line has an odd count: "voice bass finger-bass gain 0.8" has five.
        if (w.size() < 3 || w.size() % 2 == 0)
            fail("expected: voice <part name> <instrument> [setting value]...");
        const std::string& name = w[1];
        // These characters structure part lines, so a name containing one could not be told apart
        // from its notes there.
        if (name.find_first_of(":()|") != std::string::npos) fail("part name '" + name + "' may not contain : ( ) |");
        for (const auto& p : song_.parts)
            if (p.name == name) fail("part '" + name + "' is declared twice");
        if (song_.parts.size() == 16) fail("at most 16 parts: each plays on a MIDI channel of its own");
        Part part;
        part.name = name;
        if (!instrumentFromName(w[2], part.instrument))
            fail("unknown instrument '" + w[2] + "' (the names are listed in tools/compose/README.md)");
        for (size_t i = 3; i + 1 < w.size(); i += 2) {
            const std::string& k = w[i];
            const std::string& val = w[i + 1];
            if (k == "gain") part.gain = number(val, "gain", 0, 4);
            else if (k == "pan") part.pan = number(val, "pan", -1, 1);
            else if (k == "reverb") part.reverb = number(val, "reverb send", 0, 1);
            else if (k == "chorus") part.chorus = number(val, "chorus send", 0, 1);
            else if (k == "strum") part.strum = number(val, "strum", 0, 0.2);
            else if (k == "ring") part.ring = number(val, "ring", 0, 4);
            else if (k == "kit") {
                // The instrument was resolved before the settings are read, so this test works
                // wherever the kit stands among them.
                if (!part.instrument.drum) fail("only a drum part takes a kit");
                if (!kitFromName(val, part.kit)) fail("unknown kit '" + val + "'");
            } else fail("unknown voice setting '" + k + "'");
        }
        // The position in this list is the number that notes carry and also the part's MIDI
        // channel, so the order of voice lines fixes both.
        song_.parts.push_back(part);
    }

    void section(const std::vector<std::string>& w) {
        if (w.size() != 2 && !(w.size() == 4 && w[2] == "gain"))
            fail("expected: section <name> [gain <level>]");
        for (const auto& s : sections_)
            if (s->name == w[1]) fail("section '" + w[1] + "' is defined twice (first on line " + std::to_string(s->line) + ")");
        auto s = std::make_unique<Section>();
        s->name = w[1];
        s->line = line_;
        if (w.size() == 4) s->gain = number(w[3], "section gain", 0, 4);
        // Part lines that follow go to this section until another one opens.
        current_ = s.get();
        sections_.push_back(std::move(s));
    }

    void play(const std::vector<std::string>& w) {
        if (w.size() < 2) fail("expected: play <section> [<section>*<times>]...");
        for (size_t i = 1; i < w.size(); ++i) {
            std::string name = w[i];
            int times = 1;
            auto star = name.find('*');
            if (star != std::string::npos) {
                times = static_cast<int>(number(name.substr(star + 1), "repeat count", 1, 64));
                name.erase(star);
            }
            // Only sections defined above the play line can be found.
            const Section* found = nullptr;
            for (const auto& s : sections_)
                if (s->name == name) found = s.get();
            if (!found) fail("play names unknown section '" + name + "'");
            // Stores pointers, not copies, so a repeated section is parsed once and laid out as
            // often as it is listed. Several play lines add to the same order.
            for (int t = 0; t < times; ++t) order_.push_back(found);
        }
    }

    // Returns -1 for an undeclared name. A linear search is enough for at most 16 parts.
    int partIndex(const std::string& name) const {
        for (size_t i = 0; i < song_.parts.size(); ++i)
            if (song_.parts[i].name == name) return static_cast<int>(i);
        return -1;
    }

    void partLine(const std::string& raw) {
        // Only the first colon separates the name from the notes; later ones belong to chords such
        // as "a3:m".
        auto colon = raw.find(':');
        auto nameStart = raw.find_first_not_of(" \t");
        std::string name = raw.substr(nameStart, colon - nameStart);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
        if (!current_) fail("part line '" + name + ":' comes before any section");
        int idx = partIndex(name);
        if (idx < 0) fail("unknown part '" + name + "' (declare it with a voice line)");

        PartLine* target = nullptr;
        for (auto& pl : current_->parts)
            if (pl.part == idx) target = &pl;
        if (!target) {
            current_->parts.push_back(PartLine{idx, line_, {}});
            // The pointer is taken after push_back because growing the vector may move its
            // elements.
            target = &current_->parts.back();
        }

        // Tokens: '|', '(' and ')' stand alone; everything else splits on spaces.
        std::vector<std::string> toks;
        std::string cur;
        auto flush = [&] { if (!cur.empty()) toks.push_back(std::move(cur)), cur.clear(); };
        for (char c : raw.substr(colon + 1)) {
            if (c == '|' || c == '(' || c == ')') { flush(); toks.emplace_back(1, c); }
            else if (std::isspace(static_cast<unsigned char>(c))) flush();
            else cur += c;
        }
        flush();

        size_t pos = 0;
        Bar bar;
        // Records that something has been read, so that a leading '|' is allowed while two in a
        // row are an error. "| c4 d4 | e4 |" gives two bars: the first mark closes nothing and the
        // last one closes the second bar.
        bool any = false;
        while (pos < toks.size()) {
            if (toks[pos] == "|") {
                if (!bar.empty()) target->bars.push_back(std::move(bar)), bar.clear();
                else if (any) fail("empty bar between '|' marks");
                ++pos;
                any = true;
                continue;
            }
            bar.push_back(step(toks, pos));
            any = true;
        }
        // The end of the line closes an open bar, so a bar cannot continue on the next line.
        if (!bar.empty()) target->bars.push_back(std::move(bar));
    }

    // Reads one token or one whole group and leaves `pos` just after it; groups inside groups are
    // read by recursion.
    Step step(const std::vector<std::string>& toks, size_t& pos) {
        Step s;
        s.line = line_;
        if (toks[pos] == ")") fail("')' without a matching '('");
        if (toks[pos] != "(") {
            s.token = toks[pos++];
            return s;
        }
        ++pos;
        while (true) {
            // A bar line inside a group counts as a missing ')', so a group cannot reach across
            // bars.
            if (pos >= toks.size() || toks[pos] == "|") fail("'(' is not closed on this line");
            if (toks[pos] == ")") { ++pos; break; }
            s.group.push_back(step(toks, pos));
        }
        if (s.group.empty()) fail("empty group '()'");
        return s;
    }

    // Pitches of one note token ("c4", "c4+e4", "a3:m7"), key applied.
    std::vector<int> pitches(const std::string& tok, int line) const {
        // In key G, a shift of -5, "a3:m7" has root 57 and intervals 0, 3, 7, 10, which gives 52,
        // 55, 59 and 62.
        std::vector<int> out;
        size_t start = 0;
        // The bound includes the end of the text, so a trailing '+' as in "c4+" yields an empty
        // item, which is refused as a note.
        while (start <= tok.size()) {
            auto plus = tok.find('+', start);
            std::string item = tok.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            auto colon = item.find(':');
            int root = 0;
            if (!parsePitch(item.substr(0, colon), root))
                fail(line, "'" + tok + "' is not a note (write e.g. c4, f#3, bb2, or a chord like a3:m)");
            if (colon == std::string::npos) {
                out.push_back(root + song_.transpose);
            } else {
                auto q = chordTable().find(item.substr(colon + 1));
                if (q == chordTable().end()) fail(line, "unknown chord quality in '" + tok + "'");
                for (int iv : q->second) out.push_back(root + iv + song_.transpose);
            }
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
        // Checked after the key is applied, so the limits, c0 to c9, hold for the pitches that
        // sound and not for those written.
        for (int m : out)
            if (m < 12 || m > 120) fail(line, "'" + tok + "' is out of the playable range");
        return out;
    }

    struct Held {
        // Indices instead of pointers, because the song's note list grows and may move while these
        // are kept.
        std::vector<size_t> notes;   // notes that a '-' extends
    };

    void emit(const Step& s, double start, double length, int part, double gain, Held& held) {
        if (!s.group.empty()) {
            // A group shares its time equally: "(c4 d4 e4)" over one beat gives a third of a beat
            // to each.
            double sub = length / static_cast<double>(s.group.size());
            for (size_t i = 0; i < s.group.size(); ++i)
                emit(s.group[i], start + sub * static_cast<double>(i), sub, part, gain, held);
            return;
        }
        const std::string& tok = s.token;
        if (tok == "-") {
            if (held.notes.empty()) fail(s.line, "'-' has no note to hold");
            // Lengthens every note of the last step, so a whole chord is held. Inside a group the
            // '-' adds only that group's share of the time.
            for (size_t n : held.notes) song_.notes[n].length += length;
            return;
        }
        if (tok == ".") {
            // A rest forgets the held notes, so a '-' after it is an error and does not revive the
            // earlier note.
            held.notes.clear();
            return;
        }
        std::string body = tok;
        double velocity = 1.0;
        // The length test leaves a lone '!' or '?' as the body, which is then rejected as a note
        // or hit.
        if (body.size() > 1 && (body.back() == '!' || body.back() == '?')) {
            velocity = body.back() == '!' ? 1.35 : 0.55;
            body.pop_back();
        }
        bool pitched = song_.parts[part].pitched();
        held.notes.clear();
        if (body == "x" || body == "X") {
            if (pitched) fail(s.line, "part '" + song_.parts[part].name + "' plays pitches, not hits ('" + tok + "')");
            // The capital's accent multiplies with the suffix: "X!" reaches 1.35 * 1.35 = 1.8225
            // and "X?" 0.7425, before the section's gain.
            if (body == "X") velocity *= 1.35;
            held.notes.push_back(song_.notes.size());
            // The pitch is 0 for a hit; schedule takes the key from the part's instrument.
            song_.notes.push_back(Note{part, start, length, 0, velocity * gain});
            return;
        }
        if (!pitched) fail(s.line, "part '" + song_.parts[part].name + "' plays hits: write x, X or ., not '" + tok + "'");
        for (int m : pitches(body, s.line)) {
            // The index is noted before the push, so it names the note about to be added.
            held.notes.push_back(song_.notes.size());
            song_.notes.push_back(Note{part, start, length, m, velocity * gain});
        }
    }

    // Lays the sections end to end in play order, with `at` as the beat where the current one
    // starts.
    void build() {
        double bar = song_.beatsPerBar();
        double at = 0;
        int totalBars = 0;
        for (const Section* sec : order_) {
            size_t bars = 0;
            // A section is as long as its longest part; shorter ones repeat to fill it. In 8 bars
            // a part of 2 plays four times, while a part of 3 is refused.
            for (const auto& pl : sec->parts) bars = std::max(bars, pl.bars.size());
            if (bars == 0) fail(sec->line, "section '" + sec->name + "' has no bars");
            for (const auto& pl : sec->parts) {
                // A part line without bars is caught first, as the remainder by zero would be
                // undefined.
                if (pl.bars.empty() || bars % pl.bars.size() != 0)
                    fail(pl.line, "part '" + song_.parts[pl.part].name + "' has " + std::to_string(pl.bars.size()) +
                                      " bars in section '" + sec->name + "', which is " + std::to_string(bars) +
                                      " long; it must divide evenly");
                // Starts afresh for each part in each section played, so a '-' can hold a note
                // across bar lines but not from one section into the next.
                Held held;
                for (size_t b = 0; b < bars; ++b) {
                    const Bar& br = pl.bars[b % pl.bars.size()];
                    // A bar's steps share it equally: three steps in a bar of 4 beats last 4/3
                    // beats each. The count is never 0, since partLine stores only bars that have
                    // steps.
                    double step = bar / static_cast<double>(br.size());
                    double barStart = at + bar * static_cast<double>(b);
                    for (size_t i = 0; i < br.size(); ++i)
                        emit(br[i], barStart + step * static_cast<double>(i), step, pl.part, sec->gain, held);
                }
            }
            at += bar * static_cast<double>(bars);
            totalBars += static_cast<int>(bars);
        }
        song_.bars = totalBars;
        // Notes were added part by part and must be merged by time. This has to come after all
        // emitting, as held notes are found by index; the stable sort keeps notes with equal
        // starts in the order they were added.
        std::stable_sort(song_.notes.begin(), song_.notes.end(),
                         [](const Note& a, const Note& b) { return a.start < b.start; });
    }

    std::string_view text_;
    std::string source_;
    // The line being read, used for errors during reading; 0 once reading is over.
    int line_ = 0;
    Song song_;
    // Held through pointers so that a section's address stays the same as the list grows; current_
    // and order_ point into it.
    std::vector<std::unique_ptr<Section>> sections_;
    // Null until the first section line, which is how a part line placed too early is detected.
    Section* current_ = nullptr;
    std::vector<const Section*> order_;
};

}  // namespace

// The exception's text has the source and line in front, while the line and the bare message are
// also kept separately.
ParseError::ParseError(const std::string& source, int line, const std::string& message)
    : std::runtime_error(located(source, line, message)), line_(line), message_(message) {}

// Searches the programmes before the drums; which table matches decides whether the part is a
// drum. `out` is left as it was when neither does.
bool instrumentFromName(std::string_view name, Instrument& out) {
    for (int i = 0; i < 128; ++i) {
        if (name == kPrograms[i]) {
            out = {false, i};
            return true;
        }
    }
    for (size_t i = 0; i < std::size(kDrums); ++i) {
        if (name == kDrums[i]) {
            out = {true, kFirstDrum + static_cast<int>(i)};
            return true;
        }
    }
    return false;
}

// The reverse of instrumentFromName: drum key 38 gives "snare". A number outside the tables gives
// an empty name instead of reading past them.
std::string_view instrumentName(const Instrument& instrument) {
    if (!instrument.drum) return instrument.number >= 0 && instrument.number < 128 ? kPrograms[instrument.number] : "";
    int i = instrument.number - kFirstDrum;
    return i >= 0 && i < static_cast<int>(std::size(kDrums)) ? kDrums[i] : "";
}

// Programmes come first, then drums, each in number order. The views refer to string literals and
// stay valid for the whole run.
std::vector<std::string_view> instrumentNames() {
    std::vector<std::string_view> names(std::begin(kPrograms), std::end(kPrograms));
    names.insert(names.end(), std::begin(kDrums), std::end(kDrums));
    return names;
}

// Writes `program` only on a match, so an unknown kit name leaves the caller's value alone.
bool kitFromName(std::string_view name, int& program) {
    for (const auto& kit : kKits) {
        if (name == kit.name) {
            program = kit.program;
            return true;
        }
    }
    return false;
}

// Exactly one octave digit must end the text, so octaves run from 0 to 9. "c4" is 12 * 5 + 0 = 60
// and "cb4" is 59, one below it.
bool parsePitch(std::string_view text, int& midi) {
    int semis = 0;
    size_t used = 0;
    if (!parseNoteName(text, semis, used)) return false;
    if (used + 1 != text.size() || !std::isdigit(static_cast<unsigned char>(text[used]))) return false;
    int octave = text[used] - '0';
    midi = 12 * (octave + 1) + semis;
    return true;
}

// `source` serves only to label error messages; nothing is opened or read under that name.
Song parseSong(std::string_view text, const std::string& source) {
    return Parser(text, source).run();
}

}  // namespace wm::compose
