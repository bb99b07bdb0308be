// The composer's renders through FluidSynth and the General MIDI soundfont. Built only with the
// composer on its own (tools/compose), where libfluidsynth is required; the game never needs it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/compose/audio.h"
#include "tools/compose/events.h"
#include "tools/compose/render.h"
#include "tools/compose/score.h"

using namespace wm::compose;

namespace {

constexpr double kPi = 3.14159265358979323846;

double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

std::vector<float> mono(const Stereo& s) {
    std::vector<float> m(s.frames());
    for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (s.left[i] + s.right[i]);
    return m;
}

// Magnitude of one frequency in a Hann-windowed stretch (Goertzel).
double magnitudeAt(const std::vector<double>& w, double hz) {
    double coef = 2 * std::cos(2 * kPi * hz / kSampleRate), s1 = 0, s2 = 0;
    for (double v : w) {
        double s = v + coef * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coef * s1 * s2));
}

// The strongest frequency between lo and hi: a coarse scan, then a fine one round the best bin.
double dominantHz(const std::vector<float>& x, size_t from, size_t len, double lo, double hi) {
    std::vector<double> w(len);
    for (size_t i = 0; i < len; ++i)
        w[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(len - 1)));
    double best = lo, bestMag = -1;
    for (double f = lo; f <= hi; f += 2.0) {
        double m = magnitudeAt(w, f);
        if (m > bestMag) bestMag = m, best = f;
    }
    double centre = best;
    for (double f = centre - 2.5; f <= centre + 2.5; f += 0.05) {
        double m = magnitudeAt(w, f);
        if (m > bestMag) bestMag = m, best = f;
    }
    return best;
}

RenderOptions raw() {
    RenderOptions o;
    o.master = false;
    return o;
}

}  // namespace

TEST(ComposeRender, NotesSoundAtTheirPitchAndTime) {
    // Bar 1 is written c4 and sounds d4 (key D), bar 2 sounds g4; each is measured just after its
    // bar starts. Ensembles and chorused samples spread round their pitch, hence a sixth of a semitone.
    struct Case { const char* instrument; int octave; };
    const Case cases[] = {{"flute", 0}, {"harp", 0}, {"nylon-guitar", 0}, {"pizzicato-strings", 0},
                          {"slow-strings", 0}, {"celesta", 1}, {"acoustic-bass", -2}, {"accordion", 0}};
    for (const auto& c : cases) {
        int shift = 12 * c.octave;
        std::string bars = "c" + std::to_string(4 + c.octave) + " | f" + std::to_string(4 + c.octave) + " |";
        Song s = parseSong("tempo 60\nkey D\nloop off\ntail 0\nreverb 0\nvoice a " + std::string(c.instrument) +
                           " reverb 0\nsection A\na: " + bars + "\nplay A\n", "t.txt");
        auto m = mono(render(s, raw()));
        size_t len = static_cast<size_t>(0.5 * kSampleRate);
        for (auto [at, midi] : {std::pair{0.15, 62}, std::pair{4.15, 67}}) {
            double f = midiToHz(midi + shift);
            double got = dominantHz(m, static_cast<size_t>(at * kSampleRate), len, 0.6 * f, 1.6 * f);
            EXPECT_NEAR(got, f, f * 0.01) << c.instrument << " at " << at << " s";
        }
    }
}

TEST(ComposeRender, APartsGainIsAnAmplitudeFactor) {
    // The same line on two parts, each heard alone: half the gain is half the amplitude.
    Song s = parseSong("tempo 90\nreverb 0\nvoice a flute gain 0.5 reverb 0\nvoice b flute gain 0.25 reverb 0\n"
                       "section A\na: c5 e5 g5 e5 | d5 - - - |\nb: c5 e5 g5 e5 | d5 - - - |\nplay A\n", "t.txt");
    RenderOptions o = raw();
    o.solo = 0;
    double loud = analyze(render(s, o)).rms;
    o.solo = 1;
    double soft = analyze(render(s, o)).rms;
    EXPECT_NEAR(20 * std::log10(soft / loud), -6.0, 1.0);
}

TEST(ComposeRender, ALoopJoinsItselfWithTheRingOverAtItsStart) {
    // A chord held to the end rings on into the start, with the reverb and the chorus.
    Song s = parseSong("tempo 120\nreverb 0.9 0.7\nchorus 2\n"
                       "voice pad warm-pad reverb 0.8 chorus 0.6\nvoice harp harp reverb 0.5\nvoice k bass-drum\n"
                       "section A\npad: . | f3:M |\nharp: c4 e4 g4 c5 | a4 f4 c5 e5! |\nk: x . x x |\nplay A\n", "t.txt");
    Stereo loop = render(s, raw());
    ASSERT_EQ(loop.frames(), renderFrames(s));
    Stats st = analyze(loop);
    ASSERT_GT(st.rms, 1e-3);
    EXPECT_LE(st.seamJump, st.typicalStep);
    EXPECT_GT(st.headRms, st.rms * 0.3);  // the held chord is heard over the seam
}

TEST(ComposeRender, OneShotRingsOutToSilenceAndMasteringHoldsTheCeiling) {
    Song s = parseSong("tempo 100\nloop off\ntail 2\nvoice a harp gain 4\nvoice k kick\nsection A\n"
                       "a: c4:M9! c4:M9! c4:M9! c4:M9! |\nk: X X X X X X X X |\nplay A*2\n", "t.txt");
    RenderOptions o;
    Stereo out = render(s, o);
    ASSERT_EQ(out.frames(), renderFrames(s));
    Stats st = analyze(out);
    EXPECT_LE(st.peak, o.ceiling + 1e-6);
    EXPECT_LT(st.tailRms, 1e-3);
}

TEST(ComposeRender, SameTrackSameSamples) {
    Song s = parseSong("voice h closed-hat\nvoice s snare\nvoice p harp chorus 0.5\nsection A\n"
                       "h: x x x x\ns: . x . x\np: c4 g4\nplay A\n", "t.txt");
    Stereo a = render(s), b = render(s);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(ComposeRender, AMissingSoundfontIsAnError) {
    Song s = parseSong("voice a flute\nsection A\na: c4\nplay A\n", "t.txt");
    RenderOptions o;
    o.soundfont = "/nonexistent/none.sf2";
    EXPECT_THROW(render(s, o), RenderError);
}
