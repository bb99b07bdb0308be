// The music composer: track-file parsing, rhythm, pitch, loop rendering, mastering and WAV files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/compose/score.h"
#include "tools/compose/synth.h"

using namespace wm::compose;

namespace {

// Written out here because M_PI is not part of standard C++. Both the window and the frequency
// probe below work in radians.
constexpr double kPi = 3.14159265358979323846;

// A Hann-windowed stretch of a signal.
std::vector<double> windowed(const std::vector<float>& x, size_t from, size_t len) {
    // Indexing is unchecked, so callers must make sure that from + len stays within x. len must be
    // at least 2, since the weight divides by len - 1.
    std::vector<double> w(len);
    // The weight is 0 at i = 0 and again at i = len - 1, where the cosine is 1, and it peaks in
    // the middle. Fading the ends keeps a tone that does not fit a whole number of cycles from
    // smearing over distant frequencies.
    for (size_t i = 0; i < len; ++i)
        w[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(len - 1)));
    return w;
}

// Magnitude of one frequency in a stretch (Goertzel).
double magnitudeAt(const std::vector<double>& w, double hz) {
    // coef tunes a two-step recurrence to hz, and hz need not fall on an FFT bin, which is what
    // lets the fine scan move in 0.05 Hz steps. At a quarter of the sample rate coef is about 0.
    double coef = 2 * std::cos(2 * kPi * hz / kSampleRate), s1 = 0, s2 = 0;
    for (double v : w) {
        double s = v + coef * s1 - s2;
        // s2 has to take the old s1 before the next line overwrites it, as the recurrence needs
        // the last two values.
        s2 = s1;
        s1 = s;
    }
    // Rounding can push the squared magnitude just below zero, and max keeps sqrt from returning
    // NaN. The result is not divided by the length, so compare only magnitudes from the same
    // stretch.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coef * s1 * s2));
}

// The strongest frequency between lo and hi: a coarse scan, then a fine one round the best bin.
double dominantHz(const std::vector<float>& x, size_t from, size_t len, double lo, double hi) {
    auto w = windowed(x, from, len);
    // Starting at -1 lets the first probe win even in silence. Since later ties do not replace it,
    // a silent stretch returns lo.
    double best = lo, bestMag = -1;
    // For the half-second stretches used here a Hann peak is about 8 Hz wide, so steps of 2 Hz
    // cannot jump over it.
    for (double f = lo; f <= hi; f += 2.0) {
        double m = magnitudeAt(w, f);
        if (m > bestMag) bestMag = m, best = f;
    }
    // The fine loop changes best, so its bounds need a copy that stays put.
    double centre = best;
    // Reaching 2.5 Hz to each side covers the whole gap to the neighbouring coarse probes. The
    // answer can therefore lie slightly outside lo..hi.
    for (double f = centre - 2.5; f <= centre + 2.5; f += 0.05) {
        double m = magnitudeAt(w, f);
        if (m > bestMag) bestMag = m, best = f;
    }
    return best;
}

// The name passed here becomes the prefix of error messages, and ErrorsNameTheLine expects exactly
// "t.txt".
Song parse(const std::string& text) { return parseSong(text, "t.txt"); }

// Averaging keeps a centred sound at the level it has in one channel.
std::vector<float> mono(const Stereo& s) {
    std::vector<float> m(s.frames());
    for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (s.left[i] + s.right[i]);
    return m;
}

}  // namespace

// Accepted names follow 12 * (octave + 1) + semitone + accidental: e#4 is 60 + 4 + 1 = 65 and cb4
// is 60 - 1 = 59. A leading b is the note and a second one the flat, so b3 is 59 and bb3 is 58. A
// missing octave, a two-digit octave and a double sharp are refused.
TEST(ComposePitch, WrittenNamesMapToMidiNotes) {
    struct Case { const char* text; bool ok; int midi; };
    const Case cases[] = {
        {"a4", true, 69}, {"c4", true, 60},  {"c#4", true, 61}, {"db4", true, 61}, {"bb3", true, 58},
        {"b3", true, 59}, {"e#4", true, 65}, {"cb4", true, 59}, {"C0", true, 12},  {"G2", true, 43},
        {"h4", false, 0}, {"c", false, 0},   {"c10", false, 0}, {"c#", false, 0},  {"4", false, 0},
        {"c4x", false, 0}, {"", false, 0},   {"c##4", false, 0},
    };
    for (const auto& c : cases) {
        int midi = -1;
        EXPECT_EQ(parsePitch(c.text, midi), c.ok) << c.text;
        // The number is compared only for accepted names; what a refused name leaves in midi is
        // not pinned down.
        if (c.ok) {
            EXPECT_EQ(midi, c.midi) << c.text;
        }
    }
    // Twelve notes double the frequency, so 81 must give twice the 440 Hz of 69.
    EXPECT_NEAR(midiToHz(69), 440.0, 1e-9);
    EXPECT_NEAR(midiToHz(60), 261.6256, 1e-3);
    EXPECT_NEAR(midiToHz(81), 880.0, 1e-9);
}

TEST(ComposeParse, KeyShiftsEveryWrittenPitch) {
    struct Case { const char* key; int shift; };
    // Letters move by the shorter way from C: G goes down 5 rather than up 7, while F#, equally
    // far both ways, goes up 6. Signed numbers are the shift itself.
    const Case cases[] = {{"C", 0}, {"G", -5}, {"F", 5}, {"Bb", -2}, {"F#", 6}, {"D", 2}, {"+3", 3}, {"-7", -7}};
    for (const auto& c : cases) {
        Song s = parse(std::string("key ") + c.key + "\nvoice a flute\nsection A\na: c4 a3:m\nplay A\n");
        // One note plus a three-note chord makes 4. The chord a3:m is 57, 60, 64, so index 1 is
        // its root and index 3 its top note.
        ASSERT_EQ(s.notes.size(), 4u) << c.key;
        EXPECT_EQ(s.notes[0].midi, 60 + c.shift) << c.key;
        EXPECT_EQ(s.notes[1].midi, 57 + c.shift) << c.key;  // chords move too
        EXPECT_EQ(s.notes[3].midi, 64 + c.shift) << c.key;
    }
}

TEST(ComposeParse, StepsShareTheirBarEqually) {
    // start and length count quarter-note beats, not steps. A 6/8 bar is 3 beats, so each of its
    // six steps lasts 0.5, and the two steps of a 2/2 bar last 2 each.
    struct Expect { double start, length; int midi; double velocity; };
    struct Case { const char* meter; const char* bars; std::vector<Expect> notes; };
    const double third = 1.0 / 3.0;
    // In the bars, - holds the last note, even across a bar line, . is a rest, ! and ? scale
    // velocity to 1.35 and 0.55, and brackets share one step. In ((d4 e4) f4) a one-beat step
    // splits into halves, and the first half splits again into 0.25 each.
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
        Song s = parse(std::string("meter ") + c.meter + "\nvoice a pluck\nsection A\na: " + c.bars + "\nplay A\n");
        // Stops here on a wrong count, because the loop below indexes both lists by the same i.
        ASSERT_EQ(s.notes.size(), c.notes.size()) << c.bars;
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
        "voice hat hat\n"
        "section A gain 0.5\n"
        "lead: c4 | d4 |\n"
        "lead: e4 | f4 |\n"   // a second line of the same part continues it
        "hat: x x\n"
        "section B\n"
        "lead: g4\n"
        "play A B*2\n");
    // Section A has 4 bars from its two lead lines and B adds 1 bar twice, giving 6. At tempo 120
    // a 4/4 bar takes 2 seconds, hence 12 in all.
    EXPECT_EQ(s.bars, 6);
    EXPECT_NEAR(s.lengthSeconds(), 12.0, 1e-9);
    std::vector<double> leadStarts, hatStarts;
    std::vector<int> leadPitches;
    for (const auto& n : s.notes) {
        // A note stores the index of its part, so the name has to be looked up in the song.
        if (s.parts[static_cast<size_t>(n.part)].name == "lead") {
            leadStarts.push_back(n.start);
            leadPitches.push_back(n.midi);
        } else {
            hatStarts.push_back(n.start);
            EXPECT_NEAR(n.velocity, 0.5, 1e-9);  // section gain
        }
    }
    // Exact comparison works because these starts are whole beats. The order is compared too, so
    // notes of one part must come out in time order.
    EXPECT_EQ(leadStarts, (std::vector<double>{0, 4, 8, 12, 16, 20}));
    EXPECT_EQ(leadPitches, (std::vector<int>{60, 62, 64, 65, 67, 67}));
    // The one-bar hat part repeats through the four bars of A and stops at beat 14, since B has no
    // hat line.
    EXPECT_EQ(hatStarts, (std::vector<double>{0, 2, 4, 6, 8, 10, 12, 14}));
}

TEST(ComposeParse, ErrorsNameTheLine) {
    struct Case { std::string text; int line; const char* fragment; };
    const std::string head = "tempo 100\nvoice lead flute\nvoice kick kick\n";  // lines 1-3
    const std::vector<Case> cases = {
        {"tempo 100\nvoice a trumpet\n", 2, "unknown voice 'trumpet'"},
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
        {head + "voice lead pad\n", 4, "declared twice"},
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
            // Reached only when parse returns normally. The failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const ParseError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            std::string what = e.what();
            std::string prefix = c.line > 0 ? "t.txt:" + std::to_string(c.line) + ": " : "t.txt: ";
            // Searching backwards from position 0 can match only at the very start, so this is a
            // starts-with check.
            EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
            EXPECT_NE(what.find(c.fragment), std::string::npos) << what;
        }
    }
}

TEST(ComposeParse, CommentsAndSharpsAreToldApart) {
    // The same sign appears as a sharp inside f#4 and c#5 and as a comment at the start of a line,
    // after a setting and after notes.
    Song s = parse("# a whole-line comment\nvoice a pluck  # trailing comment\nsection A\na: f#4 c#5 # end\nplay A\n");
    ASSERT_EQ(s.notes.size(), 2u);
    EXPECT_EQ(s.notes[0].midi, 66);
    EXPECT_EQ(s.notes[1].midi, 73);
}

TEST(ComposeSynth, NotesSoundAtTheirPitch) {
    // The pad's three oscillators are spread by 8 cents, so its peak may sit anywhere in that spread.
    struct Case { const char* voice; int midi; double tolerance; };
    // A tolerance of 0.003 is about 5 cents. The pad gets 0.006 because 8 cents is a ratio of
    // about 1.0046.
    const Case cases[] = {
        {"pluck", 45, 0.003}, {"pluck", 57, 0.003}, {"pluck", 69, 0.003}, {"pluck", 76, 0.003},
        {"pizz", 57, 0.003},  {"pizz", 72, 0.003},  {"pad", 48, 0.006},   {"pad", 64, 0.006},
        {"flute", 69, 0.003}, {"flute", 79, 0.003}, {"bass", 33, 0.003},  {"bass", 40, 0.003},
        {"bell", 72, 0.003},  {"bell", 84, 0.003},  {"reed", 57, 0.003},  {"reed", 67, 0.003},
    };
    for (const auto& c : cases) {
        Voice v;
        ASSERT_TRUE(voiceFromName(c.voice, v));
        // The song serves only to obtain a Part with the settings of that voice. Its c4 is not
        // rendered; the pitch comes from c.midi.
        Song s = parse(std::string("voice p ") + c.voice + "\nsection A\np: c4\nplay A\n");
        const Part& part = s.parts[0];
        // Several seeds show that the tuning does not hang on one particular run of noise.
        for (std::uint64_t seed : {1u, 2u, 3u, 7u}) {
        auto buf = renderNote(part, c.midi, 2.0, 1.0, seed);
        double f = midiToHz(c.midi);
        // A window after the attack, long enough to resolve low notes.
        size_t from = static_cast<size_t>((part.env.attack + 0.1) * kSampleRate);
        size_t len = static_cast<size_t>(0.5 * kSampleRate);
        // Guards the unchecked indexing in windowed.
        ASSERT_GE(buf.size(), from + len) << c.voice;
        // The range takes in the octave above, at 2f, but not the one below, at 0.5f. A voice
        // whose second harmonic outweighs its fundamental therefore fails.
        double got = dominantHz(buf, from, len, 0.6 * f, 2.2 * f);
        EXPECT_NEAR(got, f, f * c.tolerance) << c.voice << " " << c.midi << " seed " << seed;
        }
    }
}

TEST(ComposeSynth, RenderedSongPlaysItsNotesAtTheirTimes) {
    // Bar 1 is written c4 and sounds d4 (key D); bar 2 sounds g4.
    Song s = parse("tempo 60\nkey D\nreverb 0\nvoice lead flute\nsection A\nlead: c4 | f4 |\nplay A\n");
    RenderOptions raw;
    raw.master = false;
    auto m = mono(render(s, raw));
    size_t len = static_cast<size_t>(0.5 * kSampleRate);
    // At tempo 60 a bar lasts 4 seconds, so both windows begin 1.5 seconds into their note. With
    // the reverb at 0, the first note does not blur the second.
    double first = dominantHz(m, static_cast<size_t>(1.5 * kSampleRate), len, 150, 700);
    double second = dominantHz(m, static_cast<size_t>(5.5 * kSampleRate), len, 150, 700);
    EXPECT_NEAR(first, midiToHz(62), 1.0);
    EXPECT_NEAR(second, midiToHz(67), 1.0);
}

TEST(ComposeRender, LengthMatchesTheBars) {
    struct Case { const char* header; double seconds; };
    // Seconds are bars times quarter beats times seconds per beat. 6/8 counts 3 beats and 7/8
    // counts 3.5. Only the case with the loop off adds its tail, 4 + 1.5.
    const Case cases[] = {
        {"tempo 120\nmeter 4/4\n", 2 * 4 * 0.5},
        {"tempo 90\nmeter 3/4\n", 2 * 3 * (60.0 / 90)},
        {"tempo 100\nmeter 6/8\n", 2 * 3 * 0.6},
        {"tempo 120\nmeter 4/4\nloop off\ntail 1.5\n", 4 + 1.5},
        {"tempo 133\nmeter 7/8\n", 2 * 3.5 * (60.0 / 133)},
    };
    for (const auto& c : cases) {
        Song s = parse(std::string(c.header) + "voice a pluck\nsection A\na: c4 | e4\nplay A\n");
        size_t expected = static_cast<size_t>(std::llround(c.seconds * kSampleRate));
        EXPECT_EQ(renderFrames(s), expected) << c.header;
        EXPECT_EQ(render(s).frames(), expected) << c.header;
    }
}

TEST(ComposeRender, LoopIsOnePeriodOfAnEndlessLoop) {
    // Everything rings past the end here: a long pad, plucks with echo, and the reverb.
    const std::string body =
        "tempo 120\nreverb 0.4 0.7\necho 0.75 0.35\n"
        "voice pad pad\nvoice harp pluck echo 0.4\nvoice kick kick\n"
        "section A\n"
        "pad: c4:M | f3:M |\n"
        "harp: c4 e4 g4 c5 | a4 f4 c5 e5! |\n"
        "kick: x . x x |\n";
    RenderOptions raw;
    raw.master = false;
    Song once = parse(body + "play A\n");
    // The same notes, noise and all, three times over and not looped.
    Song thrice = once;
    // Looping off and a tail of 0 lay the passes on one straight timeline exactly three loops
    // long.
    thrice.loop = false;
    thrice.tail = 0;
    thrice.bars = 3 * once.bars;
    thrice.notes.clear();
    for (int pass = 0; pass < 3; ++pass) {
        // Taken by value, because start is changed and once must stay as it is for its own render.
        // With 8 beats a pass, the copies start at 0, 8 and 16.
        for (Note note : once.notes) {
            note.start += pass * once.totalBeats();
            thrice.notes.push_back(note);
        }
    }
    Stereo loop = render(once, raw);
    Stereo three = render(thrice, raw);
    size_t n = loop.frames();
    // The comparison reads up to index 2n - 1 of the long render, so its length has to be settled
    // first.
    ASSERT_EQ(three.frames(), 3 * n);
    // The middle pass of three plays after a pass like itself, as every pass of the loop does.
    double peak = 0, diff = 0;
    for (size_t i = 0; i < n; ++i) {
        peak = std::max(peak, static_cast<double>(std::abs(three.left[n + i])));
        diff = std::max(diff, static_cast<double>(std::abs(loop.left[i] - three.left[n + i])));
        diff = std::max(diff, static_cast<double>(std::abs(loop.right[i] - three.right[n + i])));
    }
    // The limit below is relative to the peak, so it means little if the render is nearly silent.
    ASSERT_GT(peak, 0.05);
    // The middle pass has one pass before it where an endless loop has many, so older ringing may
    // differ a little. The limit is 0.2% of the peak, about -54 dB.
    EXPECT_LT(diff, peak * 2e-3);
}

TEST(ComposeRender, MasteringLevelsTracksAndNeverClips) {
    struct Case { const char* name; std::string text; };
    const std::vector<Case> cases = {
        {"quiet", "voice a flute gain 0.02\nsection A\na: c5 e5 g5 e5 | d5 - - -\nplay A*2\n"},
        {"loud", "voice a pluck gain 4\nvoice k kick gain 4\nvoice b bass gain 4\nsection A\n"
                 "a: c4:M9! c4:M9! c4:M9! c4:M9! |\nk: X X X X X X X X |\nb: c2! c2! c2! c2! |\nplay A*2\n"},
        {"sparse", "voice k kick\nsection A\nk: X . . . . . . . | . . . . . . . . |\nplay A\n"},
        {"intro", "loop off\nvoice a pad gain 2\nsection A\na: c4:M | g3:M |\nplay A\n"},
    };
    // The same options drive the render and supply the ceiling and target level checked against
    // it.
    RenderOptions opt;
    for (const auto& c : cases) {
        Stats st = analyze(render(parse(c.text), opt));
        EXPECT_LE(st.peak, opt.ceiling + 1e-6) << c.name;
        if (std::string(c.name) == "sparse") continue;  // one drum hit cannot reach the level without clipping
        // 1.5 dB either way is a factor of about 1.19 in level.
        EXPECT_NEAR(20 * std::log10(st.rms / opt.targetRms), 0.0, 1.5) << c.name;
    }
}

TEST(ComposeRender, SameTrackSameSamples) {
    const std::string text = "voice h hat\nvoice s snare\nvoice p pluck\nsection A\nh: x x x x\ns: . x . x\np: c4 g4\nplay A\n";
    Song song = parse(text);
    // Rendering twice in one run also shows whether anything carries over from the first render
    // into the second.
    Stereo a = render(song), b = render(song);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    RenderOptions other;
    other.seed = 99;
    EXPECT_NE(render(song, other).left, a.left);  // the noise really comes from the seed
}

TEST(ComposeWav, WritesAndReadsSixteenBitStereo) {
    Stereo audio;
    // Covers silence, both ends of the range and 2.0, which must come back clamped to 1.
    const float values[] = {0.0f, 0.5f, -0.5f, 0.999f, -1.0f, 0.25f, 2.0f};
    for (float v : values) {
        audio.left.push_back(v);
        // The right channel differs from the left in sign and size, so swapped or duplicated
        // channels show up.
        audio.right.push_back(-v * 0.5f);
    }
    std::string path = ::testing::TempDir() + "compose_roundtrip.wav";
    ASSERT_TRUE(writeWav(path, audio));
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    // The file was opened at its end, so tellg is its size: a 44-byte header plus two 2-byte
    // samples a frame, 44 + 28 = 72 for these seven frames.
    EXPECT_EQ(static_cast<size_t>(f.tellg()), 44 + 4 * audio.frames());
    Stereo back;
    int rate = 0;
    std::string error;
    ASSERT_TRUE(readWav(path, back, rate, error)) << error;
    EXPECT_EQ(rate, kSampleRate);
    ASSERT_EQ(back.frames(), audio.frames());
    for (size_t i = 0; i < audio.frames(); ++i) {
        // Allows two 16-bit steps, which covers rounding and the positive maximum falling one step
        // short of 1.
        EXPECT_NEAR(back.left[i], std::clamp(audio.left[i], -1.0f, 1.0f), 1.0 / 16384) << i;
        EXPECT_NEAR(back.right[i], std::clamp(audio.right[i], -1.0f, 1.0f), 1.0 / 16384) << i;
    }
    std::remove(path.c_str());

    std::string junk = ::testing::TempDir() + "compose_junk.wav";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // readWav opens it.
    std::ofstream(junk) << "not a wave file at all";
    EXPECT_FALSE(readWav(junk, back, rate, error));
    EXPECT_NE(error.find("not a RIFF WAVE"), std::string::npos) << error;
    std::remove(junk.c_str());
}

TEST(ComposeTracks, ShippedTracksParseWithTheirShape) {
    struct Case { const char* file; bool loop; double minSeconds, maxSeconds; };
    const Case cases[] = {
        {"intro.txt", false, 60, 70},   {"menu.txt", true, 40, 90}, {"tutorial.txt", true, 40, 90},
        {"map2.txt", true, 40, 90},     {"map3.txt", true, 40, 90}, {"map4.txt", true, 40, 90},
        {"map5.txt", true, 40, 90},
    };
    for (const auto& c : cases) {
        std::string path = std::string(WM_COMPOSE_TRACKS) + "/" + c.file;
        std::ifstream in(path);
        // A missing track ends the whole test, while a parse error below is recorded and the next
        // track is tried.
        ASSERT_TRUE(in) << path;
        std::stringstream text;
        text << in.rdbuf();
        Song s;
        try {
            s = parseSong(text.str(), c.file);
        } catch (const ParseError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(s.loop, c.loop) << c.file;
        // The length comes from renderFrames, the count LengthMatchesTheBars holds equal to the
        // rendered length.
        double seconds = static_cast<double>(renderFrames(s)) / kSampleRate;
        EXPECT_GE(seconds, c.minSeconds) << c.file;
        EXPECT_LE(seconds, c.maxSeconds) << c.file;
        EXPECT_FALSE(s.notes.empty()) << c.file;
    }
}
