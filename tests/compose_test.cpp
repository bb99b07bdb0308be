// The music composer: track-file parsing, the MIDI schedule, loop joining, mastering and WAV files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/compose/audio.h"
#include "tools/compose/events.h"
#include "tools/compose/score.h"

using namespace wm::compose;

namespace {

// The name "t.txt" is what parse errors begin with, and ErrorsNameTheLine checks for that exact
// prefix, so change both together.
Song parse(const std::string& text) { return parseSong(text, "t.txt"); }

// Rounds to the nearest frame. The scheduling tests compare frames exactly, so truncating here
// would put onsets such as 2/3 of a second at risk of being one frame off.
long long frameOf(double seconds) { return std::llround(seconds * kSampleRate); }

}  // namespace

TEST(ComposePitch, WrittenNamesMapToMidiNotes) {
    struct Case { const char* text; bool ok; int midi; };
    // An octave starts at its c, so the number is 12 * (octave + 1) plus the semitone: C0 is 12
    // and c4 is 60. The accidental is applied after the octave, which makes cb4 59, the same key
    // as b3. Exactly one accidental at most and a single octave digit are accepted, and the letter
    // may be upper or lower case.
    const Case cases[] = {
        {"a4", true, 69}, {"c4", true, 60},  {"c#4", true, 61}, {"db4", true, 61}, {"bb3", true, 58},
        {"b3", true, 59}, {"e#4", true, 65}, {"cb4", true, 59}, {"C0", true, 12},  {"G2", true, 43},
        {"h4", false, 0}, {"c", false, 0},   {"c10", false, 0}, {"c#", false, 0},  {"4", false, 0},
        {"c4x", false, 0}, {"", false, 0},   {"c##4", false, 0},
    };
    for (const auto& c : cases) {
        int midi = -1;
        EXPECT_EQ(parsePitch(c.text, midi), c.ok) << c.text;
        // For rejected text only the return value is checked; what happens to the output number is
        // left open.
        if (c.ok) {
            EXPECT_EQ(midi, c.midi) << c.text;
        }
    }
}

TEST(ComposeParse, KeyShiftsEveryWrittenPitch) {
    struct Case { const char* key; int shift; };
    // A named key moves by the shorter way round: G goes down 5 instead of up 7, while F# goes up
    // 6. A signed number is taken as semitones directly, so -7 reaches further down than any named
    // key here.
    const Case cases[] = {{"C", 0}, {"G", -5}, {"F", 5}, {"Bb", -2}, {"F#", 6}, {"D", 2}, {"+3", 3}, {"-7", -7}};
    for (const auto& c : cases) {
        Song s = parse(std::string("key ") + c.key + "\nvoice a flute\nsection A\na: c4 a3:m\nplay A\n");
        // One single note plus the three of a minor chord make four. The chord's notes follow
        // lowest first, so index 3 is its top note, 57 + 7 = 64 before the shift. The assertion
        // stops the test before the indexing below could run past the end.
        ASSERT_EQ(s.notes.size(), 4u) << c.key;
        EXPECT_EQ(s.notes[0].midi, 60 + c.shift) << c.key;
        EXPECT_EQ(s.notes[1].midi, 57 + c.shift) << c.key;  // chords move too
        EXPECT_EQ(s.notes[3].midi, 64 + c.shift) << c.key;
    }
}

TEST(ComposeParse, StepsShareTheirBarEqually) {
    // Start and length are in quarter-note beats whatever the meter: a 6/8 bar is 3 beats long, so
    // each of its six steps lasts 0.5, and a 2/2 bar is 4 beats, so each of its two steps lasts 2.
    struct Expect { double start, length; int midi; double velocity; };
    struct Case { const char* meter; const char* bars; std::vector<Expect> notes; };
    const double third = 1.0 / 3.0;
    // A dash lengthens the note before it, even across a bar line; a dot is a rest; parentheses
    // split one step equally and may nest. In "((d4 e4) f4)" the one-beat step gives 0.5 to the
    // inner group and 0.5 to f4, so d4 and e4 get 0.25 each. An exclamation mark scales velocity
    // to 1.35 and a question mark to 0.55.
    const std::vector<Case> cases = {
        {"4/4", "c4 - e4 .", {{0, 2, 60, 1}, {2, 1, 64, 1}}},
        {"4/4", "c4 (d4 e4 f4) g4 -", {{0, 1, 60, 1}, {1, third, 62, 1}, {1 + third, third, 64, 1}, {1 + 2 * third, third, 65, 1}, {2, 2, 67, 1}}},
        {"4/4", "c4 ((d4 e4) f4) . .", {{0, 1, 60, 1}, {1, 0.25, 62, 1}, {1.25, 0.25, 64, 1}, {1.5, 0.5, 65, 1}}},
        {"3/4", "| c4 d4! e4? |", {{0, 1, 60, 1}, {1, 1, 62, 1.35}, {2, 1, 64, 0.55}}},
        {"6/8", "c4 - - d4 - e4", {{0, 1.5, 60, 1}, {1.5, 1, 62, 1}, {2.5, 0.5, 64, 1}}},
        {"4/4", "c4 - - - | - - e4 -", {{0, 6, 60, 1}, {6, 2, 64, 1}}},
        {"4/4", "a3:m7 -", {{0, 4, 57, 1}, {0, 4, 60, 1}, {0, 4, 64, 1}, {0, 4, 67, 1}}},
        {"4/4", "c3+g3 .", {{0, 2, 48, 1}, {0, 2, 55, 1}}},
        {"2/2", "c4 d4", {{0, 2, 60, 1}, {2, 2, 62, 1}}},
    };
    for (const auto& c : cases) {
        Song s = parse(std::string("meter ") + c.meter + "\nvoice a harp\nsection A\na: " + c.bars + "\nplay A\n");
        ASSERT_EQ(s.notes.size(), c.notes.size()) << c.bars;
        // Notes are compared by index, so the parser's order matters too: by start time, with the
        // notes of a chord lowest first.
        for (size_t i = 0; i < c.notes.size(); ++i) {
            EXPECT_NEAR(s.notes[i].start, c.notes[i].start, 1e-9) << c.bars << " note " << i;
            EXPECT_NEAR(s.notes[i].length, c.notes[i].length, 1e-9) << c.bars << " note " << i;
            EXPECT_EQ(s.notes[i].midi, c.notes[i].midi) << c.bars << " note " << i;
            EXPECT_NEAR(s.notes[i].velocity, c.notes[i].velocity, 1e-9) << c.bars << " note " << i;
        }
    }
}

TEST(ComposeParse, SectionsFollowThePlayOrderAndShortPartsRepeat) {
    Song s = parse(
        "tempo 120\n"
        "voice lead flute\n"
        "voice hat closed-hat\n"
        "section A gain 0.5\n"
        "lead: c4 | d4 |\n"
        "lead: e4 | f4 |\n"   // a second line of the same part continues it
        "hat: x x\n"
        "section B\n"
        "lead: g4\n"
        "play A B*2\n");
    // The two lead lines join into four bars, so A has 4, and B is one bar played twice: 4 + 2 =
    // 6. At 120 beats a minute those 24 beats take 12 seconds.
    EXPECT_EQ(s.bars, 6);
    EXPECT_NEAR(s.lengthSeconds(), 12.0, 1e-9);
    std::vector<double> leadStarts, hatStarts;
    std::vector<int> leadPitches;
    for (const auto& n : s.notes) {
        if (s.parts[static_cast<size_t>(n.part)].name == "lead") {
            leadStarts.push_back(n.start);
            leadPitches.push_back(n.midi);
        } else {
            hatStarts.push_back(n.start);
            EXPECT_NEAR(n.velocity, 0.5, 1e-9);  // section gain
        }
    }
    // Whole-beat positions are exact in a double, so the vectors can be compared without a
    // tolerance. B starts at beat 16 and its repeat at 20.
    EXPECT_EQ(leadStarts, (std::vector<double>{0, 4, 8, 12, 16, 20}));
    EXPECT_EQ(leadPitches, (std::vector<int>{60, 62, 64, 65, 67, 67}));
    // The one-bar hat line repeats to fill A's four bars, giving eight hits up to beat 14. B has
    // no hat line, so nothing follows.
    EXPECT_EQ(hatStarts, (std::vector<double>{0, 2, 4, 6, 8, 10, 12, 14}));
}

TEST(ComposeParse, ErrorsNameTheLine) {
    struct Case { std::string text; int line; const char* fragment; };
    const std::string head = "tempo 100\nvoice lead flute\nvoice kick kick\n";  // lines 1-3
    const std::vector<Case> cases = {
        {"tempo 100\nvoice a kazoo\n", 2, "unknown instrument 'kazoo'"},
        {head + "section A\nleed: c4\nplay A\n", 5, "unknown part 'leed'"},
        {head + "section A\nlead: c4 h4\nplay A\n", 5, "'h4' is not a note"},
        {head + "section A\nlead: c4\nkick: - x\nplay A\n", 6, "has no note to hold"},
        {head + "section A\nlead: c4 | d4 | e4 | f4\nkick: x | x | x\nplay A\n", 6, "has 3 bars"},
        {head + "section A\nlead: (c4 d4 | e4\n", 5, "'(' is not closed"},
        {head + "section A\nlead: c4 d4)\n", 5, "')' without"},
        {head + "section A\nlead: c4 x\nplay A\n", 5, "plays pitches"},
        {head + "section A\nkick: x c4\nplay A\n", 5, "plays hits"},
        {head + "section A\nlead: c4 || d4\n", 5, "empty bar"},
        {head + "section A\nlead: a3:q\nplay A\n", 5, "unknown chord quality"},
        {head + "section A\nlead: c4\nplay A B\n", 6, "unknown section 'B'"},
        {head + "lead: c4\n", 4, "before any section"},
        {head + "section A\nlead: c4\nsection A\n", 6, "defined twice"},
        {head + "voice lead warm-pad\n", 4, "declared twice"},
        {"voice a flute kit brush\n", 1, "only a drum part takes a kit"},
        {"voice a snare kit tin\n", 1, "unknown kit 'tin'"},
        {"voice a flute echo 0.3\n", 1, "unknown voice setting 'echo'"},
        {"tempo 500\n", 1, "out of range"},
        {"tempo fast\n", 1, "must be a number"},
        {"meter 4/5\n", 1, "meter"},
        {"loop maybe\n", 1, "'on' or 'off'"},
        {"\n\nvoice a flute gain\n", 3, "expected: voice"},
        {"voice a flute wobble 3\n", 1, "unknown voice setting 'wobble'"},
        {"tempo 90\nfoo bar\n", 2, "unknown directive 'foo'"},
        {head + "section A\n", 0, "no play line"},
        {head + "section A\nplay A\n", 4, "has no bars"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            // A non-fatal failure, so the remaining rows still run when one text is wrongly
            // accepted.
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const ParseError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            std::string what = e.what();
            std::string prefix = c.line > 0 ? "t.txt:" + std::to_string(c.line) + ": " : "t.txt: ";
            // Searching backwards from position 0 can only match at the very start, so this is a
            // starts-with check.
            EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
            EXPECT_NE(what.find(c.fragment), std::string::npos) << what;
        }
    }
}

TEST(ComposeParse, CommentsAndSharpsAreToldApart) {
    // The marks that open a comment stand at the start of a line or after a space, while a sharp
    // directly follows its letter. Cutting each line at its first # would lose both notes of the
    // part.
    Song s = parse("# a whole-line comment\nvoice a harp  # trailing comment\nsection A\na: f#4 c#5 # end\nplay A\n");
    ASSERT_EQ(s.notes.size(), 2u);
    EXPECT_EQ(s.notes[0].midi, 66);
    EXPECT_EQ(s.notes[1].midi, 73);
}

TEST(ComposeInstruments, NamesMapToGeneralMidi) {
    struct Case { const char* name; bool drum; int number; };
    // Melodic numbers are General MIDI programs counted from 0, so they run to 127. For drums the
    // number is the percussion key to strike, which is why kick is 36 and not a program.
    const Case cases[] = {
        {"grand-piano", false, 0},         {"celesta", false, 8},        {"accordion", false, 21},
        {"nylon-guitar", false, 24},       {"acoustic-bass", false, 32}, {"pizzicato-strings", false, 45},
        {"harp", false, 46},               {"slow-strings", false, 49},  {"flute", false, 73},
        {"pan-flute", false, 75},          {"warm-pad", false, 89},      {"fiddle", false, 110},
        {"gunshot", false, 127},           {"bass-drum", true, 35},      {"kick", true, 36},
        {"snare", true, 38},               {"closed-hat", true, 42},     {"maracas", true, 70},
        {"high-wood-block", true, 76},     {"triangle", true, 81},
    };
    for (const auto& c : cases) {
        Instrument in;
        ASSERT_TRUE(instrumentFromName(c.name, in)) << c.name;
        EXPECT_EQ(in.drum, c.drum) << c.name;
        EXPECT_EQ(in.number, c.number) << c.name;
    }
    // Every name leads back to itself: no two instruments share one.
    for (std::string_view name : instrumentNames()) {
        Instrument in;
        ASSERT_TRUE(instrumentFromName(name, in)) << name;
        // If two names gave the same instrument, the reverse lookup could return only one of them
        // and the other would fail here.
        EXPECT_EQ(instrumentName(in), name);
    }
    Instrument in;
    EXPECT_FALSE(instrumentFromName("kazoo", in));
    EXPECT_FALSE(instrumentFromName("", in));
}

TEST(ComposeEvents, ChannelsCarryEachPartsInstrumentAndMix) {
    Song s = parse(
        "voice lead flute gain 0.5 pan -1 reverb 0.5 chorus 0.2\n"
        "voice bass acoustic-bass gain 0.125 pan 1 reverb 0\n"
        "voice kick kick kit brush gain 0.5\n"
        "section A\nlead: c4\nbass: c2\nkick: x\nplay A\n");
    // One entry per voice, in the order they are declared, so the indexes below follow the three
    // voice lines.
    auto ch = channels(s);
    ASSERT_EQ(ch.size(), 3u);
    EXPECT_FALSE(ch[0].drum);
    EXPECT_EQ(ch[0].bank, 0);
    EXPECT_EQ(ch[0].program, 73);
    EXPECT_EQ(ch[0].volume, 127);   // the loudest part plays at full volume
    // Pan -1 to 1 spreads over 0 to 127, with the centre at 64; the kick below sets no pan and
    // lands there.
    EXPECT_EQ(ch[0].pan, 0);
    // Sends scale by 127 and round: 0.5 gives 63.5, so 64, and chorus 0.2 gives 25.4, so 25.
    EXPECT_EQ(ch[0].reverb, 64);
    EXPECT_EQ(ch[0].chorus, 25);
    EXPECT_EQ(ch[1].program, 32);
    // Volume is relative to the loudest gain: 0.125 / 0.5 is 0.25. Amplitude follows the square of
    // the controller value, so the value is 127 * sqrt(0.25) = 63.5, rounded to 64.
    EXPECT_EQ(ch[1].volume, 64);    // a quarter of the amplitude: 12 dB down the volume curve
    EXPECT_EQ(ch[1].pan, 127);
    EXPECT_EQ(ch[1].reverb, 0);
    EXPECT_TRUE(ch[2].drum);
    EXPECT_EQ(ch[2].bank, kDrumBank);
    // For a drum channel the program selects the kit, while the drum itself is chosen by the key
    // of each note.
    EXPECT_EQ(ch[2].program, 40);   // the brush kit
    EXPECT_EQ(ch[2].volume, 127);
    EXPECT_EQ(ch[2].pan, 64);

    std::string many;
    for (int i = 0; i < 17; ++i) many += "voice p" + std::to_string(i) + " flute\n";
    try {
        parse(many);
        ADD_FAILURE() << "seventeen parts accepted";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.line(), 17);
        EXPECT_NE(std::string(e.what()).find("at most 16 parts"), std::string::npos) << e.what();
    }
}

TEST(ComposeEvents, NotesBecomeTimedNoteOnsAndOffs) {
    // One beat is one second; key D sounds everything a tone up.
    Song s = parse("tempo 60\nkey D\nvoice lead flute\nvoice k kick\nsection A\n"
                   "lead: c4 - e4! . | (f4 g4) a4? . . |\n"
                   "k: x . X . |\nplay A\n");
    const long long sec = kSampleRate;
    struct E { long long frame; bool on; int channel, key, velocity; };
    // A plain note has velocity 85; the accent gives 85 * 1.35 = 114.75, so 115, and the soft mark
    // 85 * 0.55 = 46.75, so 47. An upper-case X is an accented hit. The key of D lifts c4 to 62
    // but leaves the kick on 36, since a drum's key picks the sound. The kick's single bar repeats
    // in the second bar, at seconds 4 and 6.
    std::vector<E> want = {
        {0, true, 0, 62, 85},              {0, true, 1, 36, 85},            {sec, false, 1, 36, 0},
        {2 * sec, false, 0, 62, 0},        {2 * sec, true, 0, 66, 115},     {2 * sec, true, 1, 36, 115},
        {3 * sec, false, 0, 66, 0},        {3 * sec, false, 1, 36, 0},      {4 * sec, true, 0, 67, 85},
        {4 * sec, true, 1, 36, 85},        {sec * 9 / 2, false, 0, 67, 0},  {sec * 9 / 2, true, 0, 69, 85},
        {5 * sec, false, 0, 69, 0},        {5 * sec, false, 1, 36, 0},      {5 * sec, true, 0, 71, 47},
        {6 * sec, false, 0, 71, 0},        {6 * sec, true, 1, 36, 115},     {7 * sec, false, 1, 36, 0},
    };
    auto got = schedule(s);
    // At each frame every note-off comes before the note-ons.
    for (size_t i = 1; i < got.size(); ++i) {
        ASSERT_LE(got[i - 1].frame, got[i].frame) << i;
        // This has to look at the schedule as returned; the sort below would put the offs first
        // and hide a wrong order.
        if (got[i - 1].frame == got[i].frame) {
            EXPECT_FALSE(got[i - 1].on && !got[i].on) << "event " << i;
        }
    }
    // Events of different channels at the same frame may come in any order, so both lists are
    // sorted the same way before they are compared. False sorts before true, which keeps offs
    // ahead of ons.
    auto order = [](const auto& a, const auto& b) {
        return std::tie(a.frame, a.on, a.channel, a.key) < std::tie(b.frame, b.on, b.channel, b.key);
    };
    std::sort(want.begin(), want.end(), order);
    std::sort(got.begin(), got.end(), order);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].frame, want[i].frame) << i;
        EXPECT_EQ(got[i].on, want[i].on) << i;
        EXPECT_EQ(got[i].channel, want[i].channel) << i;
        EXPECT_EQ(got[i].key, want[i].key) << i;
        // Velocity is compared for note-ons only; the zeros listed for note-offs are placeholders.
        if (want[i].on) {
            EXPECT_EQ(got[i].velocity, want[i].velocity) << i;
        }
    }
}

TEST(ComposeEvents, SwingAndStrumMoveTheOnsets) {
    struct Case { const char* head; const char* voice; const char* bar; std::vector<double> onsets; };
    // Eight steps in a 4/4 bar are eighths. Full swing moves an off-beat from 1/2 to 2/3 of its
    // beat, a delay of 1/6; swing 0.5 delays it by half that, 1/12. Strum is in seconds per note
    // and does not scale with tempo: at 120 the second chord starts at beat 2, which is 1 second,
    // and its upper note at 1.02.
    const std::vector<Case> cases = {
        // Full swing puts the off-beat eighth on the last triplet of its beat.
        {"tempo 60\nswing 1\n", "", "c4 d4 e4 f4 . . . .", {0, 2.0 / 3.0, 1, 1 + 2.0 / 3.0}},
        {"tempo 60\nswing 0.5\n", "", "c4 d4 . . . . . .", {0, 0.5 + 0.5 / 6.0}},
        // A strummed chord sounds lowest note first.
        {"tempo 60\n", " strum 0.01", "c4:M . . .", {0, 0.01, 0.02}},
        {"tempo 120\n", " strum 0.02", "e4+c4 g3:5", {0, 0.02, 1, 1.02}},
    };
    for (const auto& c : cases) {
        Song s = parse(std::string(c.head) + "voice a harp" + c.voice + "\nsection A\na: " + c.bar + "\nplay A\n");
        std::vector<std::pair<long long, int>> ons;
        for (const auto& e : schedule(s))
            if (e.on) ons.push_back({e.frame, e.key});
        ASSERT_EQ(ons.size(), c.onsets.size()) << c.bar;
        for (size_t i = 0; i < ons.size(); ++i) {
            EXPECT_EQ(ons[i].first, frameOf(c.onsets[i])) << c.bar << " note " << i;
            // Onsets less than a tenth of a second apart belong to one strummed chord. The swung
            // notes are at least a third of a second apart, so they skip this check. The chord
            // written e4+c4 shows that pitch decides the order, not the way it is written.
            if (i > 0 && ons[i].first - ons[i - 1].first < kSampleRate / 10) {
                EXPECT_GT(ons[i].second, ons[i - 1].second) << c.bar << ": a strum rises";
            }
        }
    }
}

TEST(ComposeEvents, ARestruckKeyIsLetGoFirst) {
    // Notes shorter than the shortest sounding length overlap the next strike of their key, and
    // a doubled note strikes one key twice at once: each strike must still start and end a note.
    struct Case { const char* name; const char* bar; int strikes; };
    const Case cases[] = {
        {"fast repeats", "(c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4)", 16},
        {"doubled note", "c4+c4 . c4 .", 3},
    };
    for (const auto& c : cases) {
        // At tempo 300 a 1/4 bar lasts 0.2 seconds, so sixteen notes get 12.5 ms each.
        Song s = parse(std::string("tempo 300\nmeter 1/4\nvoice a harp\nsection A\na: ") + c.bar + "\nplay A\n");
        int strikes = 0;
        bool down = false;
        for (const auto& e : schedule(s)) {
            ASSERT_EQ(e.key, 60);
            // The key must alternate strictly between struck and let go. Two ons in a row, or an
            // off while the key is up, both make the event equal to the current state and fail.
            EXPECT_NE(e.on, down) << c.name << ": at frame " << e.frame << " the key is already " << (down ? "down" : "up");
            down = e.on;
            strikes += e.on ? 1 : 0;
        }
        EXPECT_FALSE(down) << c.name;
        // The doubled note counts as two strikes although both start together, so merging them
        // into one would give 2 instead of 3.
        EXPECT_EQ(strikes, c.strikes) << c.name;
    }
}

TEST(ComposeEvents, RingingNotesSoundPastTheirEnd) {
    // A quarter second of ring on each note; the repeated e4 is let go when it is struck again.
    Song s = parse("tempo 60\nvoice a harp ring 0.25\nsection A\na: c4 e4 e4 . | g4 . . . |\nplay A\n");
    std::vector<std::pair<long long, bool>> e4;
    long long c4Off = -1, g4Off = -1;
    for (const auto& e : schedule(s)) {
        if (e.key == 64) e4.push_back({e.frame, e.on});
        if (e.key == 60 && !e.on) c4Off = e.frame;
        if (e.key == 67 && !e.on) g4Off = e.frame;
    }
    // c4 ends at beat 1, which is 1 second at tempo 60, and rings until 1.25. g4 starts the second
    // bar at 4, ends at 5 and rings until 5.25.
    EXPECT_EQ(c4Off, frameOf(1.25));
    EXPECT_EQ(g4Off, frameOf(5.25));
    // The first e4 would ring until 2.25 but is cut at 2, where the second one starts, with the
    // off listed before the on. The second has nothing after it on its key and rings its full
    // quarter second, from 3 to 3.25.
    const std::vector<std::pair<long long, bool>> want = {
        {frameOf(1), true}, {frameOf(2), false}, {frameOf(2), true}, {frameOf(3.25), false}};
    EXPECT_EQ(e4, want);
}

TEST(ComposeEvents, PassesFollowBackToBack) {
    Song s = parse("tempo 100\nvoice a warm-pad\nvoice k kick\nsection A\na: c4:M - - - | f3:M - - - |\nk: x x x x\nplay A\n");
    auto one = schedule(s);
    auto three = schedule(s, 3);
    ASSERT_EQ(three.size(), 3 * one.size());
    // Passes are spaced by the rendered length in whole frames, so each later pass is an exact
    // copy of the first, without rounding that drifts.
    auto period = static_cast<long long>(renderFrames(s));
    // A note held to the very end of a pass lets go at the frame the next pass strikes it again.
    for (int pass = 0; pass < 3; ++pass) {
        // Cutting by event count works only because the offs at a seam come before the next pass's
        // ons at that same frame; otherwise a slice would take an event from its neighbour.
        std::vector<Event> shifted(three.begin() + pass * static_cast<long>(one.size()),
                                   three.begin() + (pass + 1) * static_cast<long>(one.size()));
        auto order = [](const Event& a, const Event& b) {
            return std::tie(a.frame, a.on, a.channel, a.key) < std::tie(b.frame, b.on, b.channel, b.key);
        };
        std::vector<Event> expect = one;
        for (auto& e : expect) e.frame += pass * period;
        std::sort(shifted.begin(), shifted.end(), order);
        std::sort(expect.begin(), expect.end(), order);
        for (size_t i = 0; i < expect.size(); ++i) {
            EXPECT_EQ(shifted[i].frame, expect[i].frame) << "pass " << pass << " event " << i;
            EXPECT_EQ(shifted[i].key, expect[i].key) << "pass " << pass << " event " << i;
            EXPECT_EQ(shifted[i].on, expect[i].on) << "pass " << pass << " event " << i;
        }
    }
}

TEST(ComposeEvents, LengthMatchesTheBars) {
    struct Case { const char* header; double seconds; };
    // Tempo counts quarter notes in every meter, so a 6/8 bar is 3 beats and a 7/8 bar 3.5. A song
    // loops unless told otherwise and is then exactly as long as its bars; with the loop off the
    // tail is added, here 4 + 1.5 = 5.5 seconds.
    const Case cases[] = {
        {"tempo 120\nmeter 4/4\n", 2 * 4 * 0.5},
        {"tempo 90\nmeter 3/4\n", 2 * 3 * (60.0 / 90)},
        {"tempo 100\nmeter 6/8\n", 2 * 3 * 0.6},
        {"tempo 120\nmeter 4/4\nloop off\ntail 1.5\n", 4 + 1.5},
        {"tempo 133\nmeter 7/8\n", 2 * 3.5 * (60.0 / 133)},
    };
    for (const auto& c : cases) {
        Song s = parse(std::string(c.header) + "voice a harp\nsection A\na: c4 | e4\nplay A\n");
        EXPECT_EQ(renderFrames(s), static_cast<size_t>(std::llround(c.seconds * kSampleRate))) << c.header;
    }
}

namespace {

// A tone whose phase wanders slowly, as a chorus's sweep makes a second pass differ a little
// from the first: `frames` frames of it.
Stereo wanderingTone(size_t frames, double hz) {
    constexpr double kPi = 3.14159265358979323846;
    Stereo s;
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        // The wander swings the phase by up to 0.8 radians, 0.3 times a second, so stretches taken
        // one period apart do not match exactly.
        double phase = 2 * kPi * hz * t + 0.8 * std::sin(2 * kPi * 0.3 * t);
        // Sine on the left and cosine on the right keep the channels a quarter cycle apart, so
        // mixing them up would change the samples.
        s.left.push_back(static_cast<float>(0.5 * std::sin(phase)));
        s.right.push_back(static_cast<float>(0.5 * std::cos(phase)));
    }
    return s;
}

}  // namespace

TEST(ComposeAudio, AJoinedLoopLeadsItsEndIntoItsStart) {
    // The odd 123 frames keep the period from holding a whole number of cycles of the 330 Hz tone,
    // so a plain cut meets its own start out of phase.
    const size_t period = 44100 + 123, fade = 2205;
    Stereo played = wanderingTone(2 * period + fade, 330.0);
    // The second pass is taken, starting one period in. Its first frames are blended with what was
    // played after its end, which is why the recording must run for another fade length past two
    // periods.
    Stereo loop = joinLoop(played, period, period, fade);
    ASSERT_EQ(loop.frames(), period);
    // The first frame is what the synthesiser played right after the last one...
    EXPECT_EQ(loop.left[0], played.left[2 * period]);
    EXPECT_EQ(loop.right[0], played.right[2 * period]);
    // ...and after the fade the loop is the pass as it was played.
    for (size_t i = fade; i < period; i += 97) {
        ASSERT_EQ(loop.left[i], played.left[period + i]) << i;
        ASSERT_EQ(loop.right[i], played.right[period + i]) << i;
    }
    Stats joined = analyze(loop);
    EXPECT_LE(joined.seamJump, joined.typicalStep);
    EXPECT_LE(joined.maxStep, joined.typicalStep * 1.2);   // the fade itself makes no step
    // Cut out without the fade, the same pass would jump at its seam.
    Stereo cut = joinLoop(played, period, period, 0);
    EXPECT_GT(analyze(cut).seamJump, 5 * analyze(cut).typicalStep);

    // A fade as long as the period would need three periods of sound, and only two and a short
    // fade were played. The result is then empty instead of a shorter blend.
    EXPECT_EQ(joinLoop(played, period, period, period).frames(), 0u);  // not enough played to fade over
}

TEST(ComposeAudio, MasteringReachesTheLevelUnlessAPeakForbidsIt) {
    const double target = 0.13, ceiling = 0.89;
    struct Case { const char* name; Stereo audio; bool reachesLevel; };
    std::vector<Case> cases;
    Stereo quiet = wanderingTone(22050, 440.0);
    for (auto* ch : {&quiet.left, &quiet.right})
        for (auto& v : *ch) v *= 0.02f;
    cases.push_back({"quiet tone", quiet, true});
    Stereo loud = wanderingTone(22050, 220.0);
    for (auto* ch : {&loud.left, &loud.right})
        for (auto& v : *ch) v *= 1.9f;   // above full scale before mastering
    cases.push_back({"loud tone", loud, true});
    Stereo spike = wanderingTone(22050, 220.0);
    for (auto* ch : {&spike.left, &spike.right})
        for (auto& v : *ch) v *= 0.01f;
    // The rest of the tone is so faint that reaching the target level would take a gain of over
    // twenty, while this sample allows only 0.89 / 0.7, about 1.27. The ceiling wins, and the peak
    // ends up on it.
    spike.left[1000] = 0.7f;             // one hit far above the rest
    cases.push_back({"one spike", spike, false});
    for (auto& c : cases) {
        master(c.audio, target, ceiling);
        Stats s = analyze(c.audio);
        EXPECT_LE(s.peak, ceiling + 1e-6) << c.name;
        if (c.reachesLevel) {
            EXPECT_NEAR(s.rms, target, target * 0.01) << c.name;
        } else {
            EXPECT_NEAR(s.peak, ceiling, 1e-4) << c.name;
        }
    }
    Stereo silence;
    silence.left.assign(1000, 0.0f);
    silence.right.assign(1000, 0.0f);
    // Silence has no level to scale from, so the result must be exactly 1 and not a division by
    // zero.
    EXPECT_EQ(master(silence, target, ceiling), 1.0);
    EXPECT_EQ(analyze(silence).peak, 0.0);
}

TEST(ComposeAudio, MeasurementsFindGapsAndOneShotsEndSilent) {
    Stereo tone = wanderingTone(3 * kSampleRate, 440.0);
    Stats whole = analyze(tone);
    EXPECT_NEAR(whole.seconds, 3.0, 1e-9);
    // The tone is steady, so even its quietest stretch is close to the overall level.
    EXPECT_NEAR(whole.quietest, whole.rms, whole.rms * 0.05);
    EXPECT_NEAR(whole.peak, 0.5, 1e-3);
    Stereo gap = tone;
    std::fill(gap.left.begin() + kSampleRate, gap.left.begin() + kSampleRate + 4410, 0.0f);
    std::fill(gap.right.begin() + kSampleRate, gap.right.begin() + kSampleRate + 4410, 0.0f);
    // Falling this low means a measured stretch fits wholly inside the gap; one much longer than
    // 100 ms would take in tone and hide it.
    EXPECT_LT(analyze(gap).quietest, whole.rms * 0.05);   // 100 ms of silence shows

    Stereo ending = tone;
    fadeOut(ending, kSampleRate / 2);
    EXPECT_LT(analyze(ending).tailRms, whole.rms * 0.02);
    // The fade covers the last half second of three, so it starts at 2.5 seconds; the frame at 1
    // second must be untouched.
    EXPECT_EQ(ending.left[kSampleRate], tone.left[kSampleRate]);  // before the fade nothing changes
}

TEST(ComposeWav, WritesAndReadsSixteenBitStereo) {
    Stereo audio;
    // The list includes full scale and a value beyond it: 2.0 has to be clamped to 1 and not wrap
    // round to a negative sample.
    const float values[] = {0.0f, 0.5f, -0.5f, 0.999f, -1.0f, 0.25f, 2.0f};
    for (float v : values) {
        audio.left.push_back(v);
        // The right channel has the opposite sign and half the size, so swapped or duplicated
        // channels would be noticed.
        audio.right.push_back(-v * 0.5f);
    }
    std::string path = ::testing::TempDir() + "compose_roundtrip.wav";
    ASSERT_TRUE(writeWav(path, audio));
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    // The file is opened at its end, so the position is its size: a 44-byte header plus two 16-bit
    // samples, 4 bytes, per frame. Seven frames make 72 bytes.
    EXPECT_EQ(static_cast<size_t>(f.tellg()), 44 + 4 * audio.frames());
    Stereo back;
    int rate = 0;
    std::string error;
    ASSERT_TRUE(readWav(path, back, rate, error)) << error;
    EXPECT_EQ(rate, kSampleRate);
    ASSERT_EQ(back.frames(), audio.frames());
    for (size_t i = 0; i < audio.frames(); ++i) {
        // The tolerance is two steps of a 16-bit sample, which leaves room for rounding and for
        // scaling by 32767 or 32768.
        EXPECT_NEAR(back.left[i], std::clamp(audio.left[i], -1.0f, 1.0f), 1.0 / 16384) << i;
        EXPECT_NEAR(back.right[i], std::clamp(audio.right[i], -1.0f, 1.0f), 1.0 / 16384) << i;
    }
    std::remove(path.c_str());

    std::string junk = ::testing::TempDir() + "compose_junk.wav";
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read back.
    std::ofstream(junk) << "not a wave file at all";
    EXPECT_FALSE(readWav(junk, back, rate, error));
    EXPECT_NE(error.find("not a RIFF WAVE"), std::string::npos) << error;
    std::remove(junk.c_str());
}

TEST(ComposeTracks, ShippedTracksParseWithTheirShape) {
    struct Case { const char* file; bool loop; double minSeconds, maxSeconds; };
    // The length limits are in seconds, both ends included. Only the intro plays once.
    const Case cases[] = {
        {"intro.txt", false, 60, 70},   {"menu.txt", true, 40, 90}, {"tutorial.txt", true, 40, 90},
        {"map2.txt", true, 40, 90},     {"map3.txt", true, 40, 90}, {"map4.txt", true, 40, 90},
        {"map5.txt", true, 40, 90},
    };
    for (const auto& c : cases) {
        std::string path = std::string(WM_COMPOSE_TRACKS) + "/" + c.file;
        std::ifstream in(path);
        // A missing file ends the whole test, whereas a track that fails to parse is reported and
        // the next one is still checked.
        ASSERT_TRUE(in) << path;
        std::stringstream text;
        text << in.rdbuf();
        Song s;
        try {
            s = parseSong(text.str(), c.file);
        } catch (const ParseError& e) {
            ADD_FAILURE() << e.what();
            // The song is still empty after a failed parse, so checking its shape would only add
            // misleading failures.
            continue;
        }
        EXPECT_EQ(s.loop, c.loop) << c.file;
        // Measured on the rendered length, so for the intro, which does not loop, any tail counts
        // towards the limits.
        double seconds = static_cast<double>(renderFrames(s)) / kSampleRate;
        EXPECT_GE(seconds, c.minSeconds) << c.file;
        EXPECT_LE(seconds, c.maxSeconds) << c.file;
        EXPECT_FALSE(s.notes.empty()) << c.file;
    }
}
