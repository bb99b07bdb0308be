/*
 * Turns a parsed Song into stereo samples, and also stores, loads and measures such audio. render
 * places each note in time, has renderNote synthesise it into its own mono buffer, and mixes that
 * into a dry bus and into sends for echo and reverb. The buses then run through the effects, a DC
 * blocker and, when mastering is on, a level adjustment and a peak limiter. Randomness comes only
 * from a generator seeded per note, so the same song and options repeat the same sound. A looping
 * song is treated as a circle: note tails wrap to the start, and stages with memory run round it
 * twice.
 */
#include "tools/compose/synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>

namespace wm::compose {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSr = kSampleRate;

// splitmix64: small, fast and fully determined by its seed.
struct Rng {
    std::uint64_t state;
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() {
        // The state moves by a fixed odd step and only the returned copy is scrambled, so
        // neighbouring seeds such as 1 and 2 still begin with unlike values.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the
    // largest result is just under 1.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double noise() { return uniform() * 2.0 - 1.0; }                                               // [-1, 1)
};

// Topology-preserving state-variable filter: stable under fast cutoff changes.
struct Svf {
    // The coefficients start at zero, so set must run before the first tick or low and band stay
    // silent. ic1 and ic2 are the filter's memory; set leaves them alone, which lets a voice
    // retune in mid-note without a click.
    double a1 = 0, a2 = 0, a3 = 0, k = 1, ic1 = 0, ic2 = 0;
    void set(double cutoff, double q) {
        // The upper bound keeps the angle below pi/2, where the tangent runs to infinity; at 0.45
        // of the sample rate g is about 6.3.
        cutoff = std::clamp(cutoff, 10.0, kSr * 0.45);
        double g = std::tan(kPi * cutoff / kSr);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    struct Out { double low, band, high; };
    Out tick(double v0) {
        // v1 is the band output and v2 the low output. The high output is what remains of the
        // input once both are taken away, so the three come from one shared state.
        double v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        return {v2, v1, v0 - k * v1 - v2};
    }
};

// Factor for smoothing of the form y += c * (x - y). It lies between 0 and 1 for a positive
// cutoff, and a higher cutoff follows the input more closely.
double onePoleCoef(double cutoff) { return 1.0 - std::exp(-2.0 * kPi * cutoff / kSr); }

// Rounds off a sawtooth's jump within one sample either side of the wrap and is zero elsewhere; dt
// is the phase step per sample. At t = 0 it returns -1, so Saw outputs -1 + 1 = 0, the middle of
// the jump. The two branches need dt below 0.5 to stay apart.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Band-limited sawtooth with its phase in [0, 1).
struct Saw {
    double phase = 0;
    double tick(double freq) {
        double dt = freq / kSr;
        double v = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        phase += dt;
        // One subtraction is enough while the frequency stays below the sample rate.
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
};

// Level of an ADSR envelope at time t for a note held `held` seconds.
double adsr(const Envelope& e, double t, double held) {
    // Level as if the note were never released. The decay is exponential, so after `decay` seconds
    // it has nearly arrived: with sustain 0.8 it stands at 0.8 + 0.2 * 0.018, about 0.804.
    auto on = [&e](double tt) {
        double attack = std::max(e.attack, 0.001);
        if (tt < attack) return std::sin(0.5 * kPi * tt / attack);
        tt -= attack;
        // A zero decay drops straight to the sustain level and avoids a division by zero.
        if (e.decay <= 0) return e.sustain;
        return e.sustain + (1.0 - e.sustain) * std::exp(-4.0 * tt / e.decay);
    };
    if (t < held) return on(t);
    // noteFrames applies the same 3 ms minimum; keep the two equal, or the buffer could end before
    // the envelope does.
    double release = std::max(e.release, 0.003);
    double x = (t - held) / release;
    if (x >= 1.0) return 0.0;
    double r = 1.0 - x;
    // The release starts from the level reached at note off, even in mid-attack, so there is no
    // jump. The cube falls quickly at first: halfway through, an eighth of that level is left.
    return on(held) * r * r * r;
}

// Buffer length for one note. Drum voices have fixed lengths and ignore both the held time and the
// envelope; the others get the held time plus the release, rounded up, with one spare sample.
size_t noteFrames(const Part& part, double held) {
    double extra = std::max(part.env.release, 0.003);
    switch (part.voice) {
        case Voice::Kick: return static_cast<size_t>(0.5 * kSr);
        case Voice::Snare: return static_cast<size_t>(0.35 * kSr);
        case Voice::Hat: return static_cast<size_t>(0.15 * kSr);
        case Voice::Shaker: return static_cast<size_t>(0.25 * kSr);
        case Voice::Wood: return static_cast<size_t>(0.15 * kSr);
        default: break;
    }
    return static_cast<size_t>(std::ceil((held + extra) * kSr)) + 1;
}

// Karplus-Strong string: a noise burst circulating in a tuned, slightly lossy delay line.
void pluck(std::vector<float>& out, const Part& part, double f, double held, double velocity, Rng& rng,
           bool pizz) {
    double d = kSr / f;                       // loop delay in samples
    // The loop delay is split between n whole samples, half a sample in the averaging filter and
    // the rest in the all-pass. For d = 100.3, n is 99 and frac 0.8; for d = 100.7, n is 100 and
    // frac 0.2. Subtracting 0.6 rather than 0.5 keeps frac away from 0, where c would reach 1 and
    // the all-pass would ring without dying.
    int n = std::max(2, static_cast<int>(std::floor(d - 0.6)));
    double frac = d - 0.5 - n;                // what the all-pass must add, in [0.1, 1.1)
    double c = (1.0 - frac) / (1.0 + frac);
    double t60 = pizz ? 0.35 * std::pow(220.0 / f, 0.3) : std::clamp(5.0 * std::sqrt(220.0 / f), 1.0, 8.0);
    double rOn = std::pow(0.001, 1.0 / (t60 * kSr));
    double rOff = std::pow(0.001, 1.0 / (std::max(part.env.release, 0.01) * kSr));

    // The string starts bent into a triangle at the plucking point, roughened by a little noise:
    // the shape gives a firm fundamental, the noise the bite of the attack.
    std::vector<double> line(static_cast<size_t>(n));
    // Harder and brighter plucks let more high noise through: at 220 Hz with bright 0.5 and
    // velocity 1 the cutoff is 220 * 8.5 = 1870 Hz.
    double cutoff = std::min(f * (1.5 + 14.0 * part.bright * std::min(velocity, 1.4)), 12000.0);
    double a = onePoleCoef(cutoff);
    // The plucking point varies between 0.2 and 0.3 of the string, so repeated notes differ
    // slightly in tone.
    double where = 0.2 + 0.1 * rng.uniform();
    // Share of noise in the starting shape. Bright 0.5 at velocity 1 gives 0.3, so the triangle
    // keeps 0.7.
    double roughness = std::min(0.15 + 0.3 * part.bright * velocity, 0.6);
    double lp = 0, mean = 0;
    for (int i = 0; i < n; ++i) {
        double x = (i + 0.5) / n;
        double shape = x < where ? x / where : (1.0 - x) / (1.0 - where);
        lp += a * (rng.noise() - lp);
        double v = (1.0 - roughness) * shape + roughness * 2.0 * lp;
        line[static_cast<size_t>(i)] = v;
        mean += v;
    }
    mean /= n;
    // A tiny non-zero start keeps the division below finite even if the line were flat.
    double peak = 1e-9;
    for (auto& s : line) {
        s -= mean;                            // no DC: it would hang on in the loop
        peak = std::max(peak, std::abs(s));
    }
    // Every string starts with the same peak of 0.6, so the random shape does not change how loud
    // the note begins.
    for (auto& s : line) s *= 0.6 / peak;

    double prev = 0, apX = 0, apY = 0;
    size_t p = 0;
    size_t heldFrames = static_cast<size_t>(held * kSr);
    double gain = pizz ? 1.2 : 1.0;
    for (size_t i = 0; i < out.size(); ++i) {
        double x = line[p];
        double avg = 0.5 * (x + prev);        // loss filter, half a sample of delay
        prev = x;
        double ap = c * avg + apX - c * apY;  // fractional delay that tunes the loop exactly
        apX = avg;
        apY = ap;
        line[p] = ap * (i < heldFrames ? rOn : rOff);
        if (++p == line.size()) p = 0;
        // A ramp over the first millisecond hides the step from silence to wherever the line
        // happens to begin.
        double attack = std::min(1.0, static_cast<double>(i) / (0.001 * kSr));
        out[i] = static_cast<float>(x * gain * velocity * attack);
    }
}

void pad(std::vector<float>& out, const Part& part, double f, double held, double velocity, Rng& rng) {
    // 0.08 semitones is a factor of about 1.0046, so at 440 Hz the outer saws sit about 2 Hz
    // either side of the middle one and beat slowly against it.
    static const double detune[3] = {-0.08, 0.0, 0.08};  // semitones
    Saw saws[3];
    // Oscillators start nearly in step and drift apart by their detune, so the note begins
    // full-bodied instead of with a random, possibly hollow, phase mix.
    for (auto& s : saws) s.phase = 0.08 * rng.uniform();
    double sub = 0;
    Svf filter;
    // A random starting point for the filter sweep, so the notes of a chord do not all open and
    // close together.
    double lfo = rng.uniform() * 2 * kPi;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kSr;
        double env = adsr(part.env, t, held);
        double v = 0;
        for (int k = 0; k < 3; ++k) v += saws[k].tick(f * std::pow(2.0, detune[k] / 12.0));
        v /= 3.0;
        v += 0.45 * std::sin(2 * kPi * sub);  // a pure fundamental under the chorus keeps it round
        sub += f / kSr;
        if (sub >= 1) sub -= 1;
        // Retuning costs a tangent and the sweep is slow, so once in 32 samples is enough. Index 0
        // passes the test, which sets the filter before its first tick.
        if ((i & 31) == 0) {
            double sweep = 1.0 + 0.15 * std::sin(lfo + 2 * kPi * 0.25 * t);
            // The sweep moves the cutoff by 15 percent over a four-second cycle. At 220 Hz with
            // bright 0.5 it centres on 220 * 4 + 300 = 1180 Hz.
            filter.set(std::min(f * (1.5 + 5.0 * part.bright) * sweep + 300.0, 8000.0), 0.7);
        }
        out[i] = static_cast<float>(filter.tick(v).low * env * velocity * 0.9);
    }
}

void flute(std::vector<float>& out, const Part& part, double f, double held, double velocity, Rng& rng) {
    double phase = 0;
    Svf breath;
    // Breath noise is centred an octave above the note, up to 6000 Hz, so it follows the pitch.
    breath.set(std::min(f * 2.0, 6000.0), 1.5);
    double h2 = 0.12 + 0.2 * part.bright, h3 = 0.03 + 0.1 * part.bright;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kSr;
        double env = adsr(part.env, t, held);
        // Vibrato fades in after the note has settled, as a player would.
        double depth = 0.0045 * std::clamp((t - 0.15) / 0.35, 0.0, 1.0);
        // Depth is zero until 0.15 s and full at 0.5 s, when a 440 Hz note swings by about 2 Hz
        // each way.
        double freq = f * (1.0 + depth * std::sin(2 * kPi * 5.2 * t));
        // The phase is summed step by step because the frequency changes; multiplying the current
        // frequency by t would make the phase jump.
        phase += 2 * kPi * freq / kSr;
        // Dropping a whole turn is inaudible because the overtones use exact multiples, 2 and 3,
        // of this phase.
        if (phase > 2 * kPi) phase -= 2 * kPi;
        double tone = std::sin(phase) + h2 * std::sin(2 * phase) + h3 * std::sin(3 * phase);
        double chiff = 0.5 * std::exp(-t / 0.04);
        // The short burst is added to the envelope rather than multiplied by it, so breath is
        // heard before the tone has risen.
        double air = breath.tick(rng.noise()).band * 0.12 * (env + chiff);
        out[i] = static_cast<float>((tone * env + air) * velocity * 0.6);
    }
}

void bass(std::vector<float>& out, const Part& part, double f, double held, double velocity, Rng& rng) {
    Saw saw;
    saw.phase = rng.uniform();
    double phase = 0;
    Svf filter;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kSr;
        double env = adsr(part.env, t, held);
        // The filter opens at the start of the note and closes within a fraction of a second: with
        // bright 0.5 the cutoff falls from 4.3 times the pitch towards 2.3 times. The first sample
        // sets it before use.
        if ((i & 15) == 0) filter.set(f * (1.5 + 4.0 * part.bright * (0.4 + std::exp(-t / 0.12))), 0.8);
        phase += 2 * kPi * f / kSr;
        if (phase > 2 * kPi) phase -= 2 * kPi;
        // The sine bypasses the filter, so the fundamental stays firm while the saw's overtones
        // fade.
        double v = 0.75 * std::sin(phase) + 0.4 * filter.tick(saw.tick(f)).low;
        out[i] = static_cast<float>(v * env * velocity * 0.8);
    }
}

void bell(std::vector<float>& out, const Part& part, double f, double held, double velocity) {
    double pc = 0, pm = 0, ps = 0;
    double shimmer = 0.1 + 0.25 * part.bright;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kSr;
        double env = adsr(part.env, t, held);
        // Depth of the phase modulation. It falls from 1.15 at the strike to 0.15, turning a
        // bright attack into a nearly pure tone.
        double index = 0.15 + 1.0 * std::exp(-t / 0.06);
        double v = std::sin(pc + index * std::sin(pm)) + shimmer * std::exp(-t / 0.3) * std::sin(ps);
        pc += 2 * kPi * f / kSr;
        pm += 2 * kPi * f / kSr;
        // This partial needs its own phase: 2.76 is not a whole multiple, so deriving it from pc
        // would click at each wrap.
        ps += 2 * kPi * 2.76 * f / kSr;  // a glassy, inharmonic upper partial
        if (pc > 2 * kPi) pc -= 2 * kPi;
        if (pm > 2 * kPi) pm -= 2 * kPi;
        if (ps > 2 * kPi) ps -= 2 * kPi;
        out[i] = static_cast<float>(v * env * velocity * 0.6);
    }
}

void reed(std::vector<float>& out, const Part& part, double f, double held, double velocity, Rng& rng) {
    // Two slightly detuned pulse reeds beat against each other, like a small accordion.
    Saw a1, a2, b1, b2;
    a1.phase = rng.uniform();
    // A saw minus a copy 0.4 of a cycle ahead cancels the slopes and leaves a pulse, at 1.2 for
    // 0.4 of the cycle and -0.8 for the rest, which averages zero.
    a2.phase = a1.phase + 0.4;
    if (a2.phase >= 1) a2.phase -= 1;
    b1.phase = a1.phase;  // the pair starts in step, so the beating begins full
    b2.phase = b1.phase + 0.4;
    if (b2.phase >= 1) b2.phase -= 1;
    Svf filter;
    filter.set(std::min(f * (3.0 + 5.0 * part.bright), 6000.0), 0.7);
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kSr;
        double env = adsr(part.env, t, held);
        double vib = 1.0 + 0.002 * std::sin(2 * kPi * 5.5 * t);
        // Both reeds share the vibrato, so their ratio holds. At 440 Hz they are about 1.06 Hz
        // apart and beat roughly once a second.
        double fa = f * 1.0012 * vib, fb = f * 0.9988 * vib;
        double v = (a1.tick(fa) - a2.tick(fa)) + (b1.tick(fb) - b2.tick(fb));
        out[i] = static_cast<float>(filter.tick(v * 0.3).low * env * velocity);
    }
}

void drum(std::vector<float>& out, const Part& part, double velocity, Rng& rng) {
    Svf filter;
    double phase = 0, phase2 = 0;
    // Kick and Wood never tick the filter, so it is tuned only for the noise-based voices.
    switch (part.voice) {
        case Voice::Snare: filter.set(1400 + 1000 * part.bright, 0.8); break;
        case Voice::Hat: filter.set(6000 + 3000 * part.bright, 0.7); break;
        case Voice::Shaker: filter.set(4500 + 3000 * part.bright, 1.2); break;
        default: break;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kSr;
        double v = 0;
        switch (part.voice) {
            case Voice::Kick: {
                // The pitch drops from 146 Hz towards 46 Hz with a 30 ms time constant, which
                // gives the thump.
                double freq = 46.0 + 100.0 * std::exp(-t / 0.03);
                phase += 2 * kPi * freq / kSr;
                double body = std::sin(phase) * std::exp(-t / 0.22) * (1.0 - std::exp(-t / 0.001));
                double click = rng.noise() * std::exp(-t / 0.003) * 0.25;
                // tanh rounds the peaks and holds the kick within 0.9 before velocity is applied.
                v = std::tanh(1.5 * (body + click)) * 0.9;
                break;
            }
            case Voice::Snare: {
                // The noise outlasts the 185 Hz tone, with time constants of 80 ms against 45 ms.
                double noise = filter.tick(rng.noise()).band * std::exp(-t / 0.08);
                phase += 2 * kPi * 185.0 / kSr;
                v = 1.4 * noise + 0.5 * std::sin(phase) * std::exp(-t / 0.045);
                break;
            }
            case Voice::Hat:
                v = filter.tick(rng.noise()).high * std::exp(-t / 0.025) * 0.8;
                break;
            case Voice::Shaker: {
                // A soft rise times a slower fall, peaking about 19 ms in, so the shaker swishes
                // instead of clicking.
                double env = (1.0 - std::exp(-t / 0.012)) * std::exp(-t / 0.045);
                v = filter.tick(rng.noise()).band * env * 2.5;
                break;
            }
            case Voice::Wood:
                phase += 2 * kPi * 950.0 / kSr;
                phase2 += 2 * kPi * 2550.0 / kSr;
                // The upper partial dies more than twice as fast as the lower, leaving a hard
                // knock with a short body.
                v = std::sin(phase) * std::exp(-t / 0.035) + 0.5 * std::sin(phase2) * std::exp(-t / 0.015);
                v *= 0.8;
                break;
            default: break;
        }
        out[i] = static_cast<float>(v * velocity);
    }
    // Close the buffer softly whatever the voice left ringing.
    size_t fade = std::min<size_t>(out.size(), static_cast<size_t>(0.01 * kSr));
    // Counts back from the end: i = 0 is the last sample and is multiplied by zero.
    for (size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
}

// Freeverb-style room: parallel damped combs into series all-passes, decorrelated per side.
class Reverb {
public:
    // Sizes 0 to 1 give a feedback of 0.70 to 0.98. It must stay below 1 for the combs to die
    // away; size 0.7 gives 0.896.
    explicit Reverb(double size) : feedback_(0.7 + 0.28 * size) {
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int passes[4] = {556, 441, 341, 225};
        for (int side = 0; side < 2; ++side) {
            // The second side's lines are 23 samples longer, 1139 against 1116 for the first comb,
            // so one mono input comes out different left and right.
            for (int len : combs) comb_[side].push_back({std::vector<double>(static_cast<size_t>(len + 23 * side)), 0, 0});
            for (int len : passes) all_[side].push_back({std::vector<double>(static_cast<size_t>(len + 23 * side)), 0});
        }
        // The room answers 25 ms after the direct sound.
        pre_.assign(static_cast<size_t>(0.025 * kSr), 0.0);
    }
    void tick(double in, double& outL, double& outR) {
        double delayed = pre_[preAt_];
        pre_[preAt_] = in;
        if (++preAt_ == pre_.size()) preAt_ = 0;
        // Scaled down because eight combs are summed and each builds up level through its own
        // feedback.
        double input = delayed * 0.015;
        double out[2];
        for (int side = 0; side < 2; ++side) {
            double acc = 0;
            for (auto& c : comb_[side]) {
                double y = c.buf[c.at];
                // The stored value is a low-pass of the comb's output, so high frequencies lose
                // more on each trip and the tail darkens.
                c.store = y * (1 - kDamp) + c.store * kDamp;
                c.buf[c.at] = input + c.store * feedback_;
                if (++c.at == c.buf.size()) c.at = 0;
                acc += y;
            }
            // Each all-pass feeds the next, smearing the combs' separate echoes into a denser tail
            // without favouring some pitches.
            for (auto& a : all_[side]) {
                double b = a.buf[a.at];
                a.buf[a.at] = acc + b * 0.5;
                acc = b - acc;
                if (++a.at == a.buf.size()) a.at = 0;
            }
            out[side] = acc * 3.0;
        }
        outL = out[0];
        outR = out[1];
    }

private:
    static constexpr double kDamp = 0.3;
    struct Comb { std::vector<double> buf; size_t at; double store; };
    struct AllPass { std::vector<double> buf; size_t at; };
    double feedback_;
    std::vector<Comb> comb_[2];
    std::vector<AllPass> all_[2];
    std::vector<double> pre_;
    size_t preAt_ = 0;
};

// Ping-pong echo with a darkening feedback path.
class Echo {
public:
    // A delay of at least one sample keeps the lines non-empty, so tick can index them even when
    // the echo time is zero.
    Echo(size_t delay, double feedback) : l_(std::max<size_t>(delay, 1)), r_(std::max<size_t>(delay, 1)), fb_(feedback) {}
    void tick(double inL, double inR, double& outL, double& outR) {
        double tl = l_[at_], tr = r_[at_];
        lpL_ += a_ * (tl - lpL_);
        lpR_ += a_ * (tr - lpR_);
        // The feedback crosses sides: a sound sent only to the left returns left after one delay,
        // right after two and left again after three. The first repeat is unfiltered because the
        // low-pass acts only on what is fed back.
        l_[at_] = inL + fb_ * lpR_;
        r_[at_] = inR + fb_ * lpL_;
        if (++at_ == l_.size()) at_ = 0;
        outL = tl;
        outR = tr;
    }

private:
    std::vector<double> l_, r_;
    double fb_;
    double a_ = onePoleCoef(3500.0);
    double lpL_ = 0, lpR_ = 0;
    size_t at_ = 0;
};

// Sliding minimum over [i - w, i + w] of a sequence read through `at` (which wraps or clamps).
template <class At>
std::vector<double> slidingMin(size_t n, size_t w, At at) {
    size_t span = 2 * w + 1;
    size_t ext = n + 2 * w;
    std::vector<double> v(ext);
    for (size_t i = 0; i < ext; ++i) v[i] = at(static_cast<long long>(i) - static_cast<long long>(w));
    // van Herk / Gil-Werman: block-wise prefix and suffix minima.
    std::vector<double> pre(ext), suf(ext);
    for (size_t i = 0; i < ext; ++i) pre[i] = (i % span == 0) ? v[i] : std::min(pre[i - 1], v[i]);
    for (size_t i = ext; i-- > 0;) suf[i] = (i % span == span - 1 || i == ext - 1) ? v[i] : std::min(suf[i + 1], v[i]);
    std::vector<double> out(n);
    // A window of `span` values touches at most two blocks; the suffix minimum covers its part of
    // the first and the prefix minimum the rest. With w = 1 and i = 1 the window is v[1] to v[3]:
    // suf[1] covers 1 and 2, pre[3] covers 3.
    for (size_t i = 0; i < n; ++i) out[i] = std::min(suf[i], pre[i + span - 1]);
    return out;
}

// Look-ahead peak limiter. Its gain at a sample is an average of values that are each no larger
// than the gain that sample needs, so no sample can exceed the ceiling, and the gain moves smoothly.
void limit(std::vector<double>& l, std::vector<double>& r, double ceiling, bool loop) {
    size_t n = l.size();
    if (n == 0) return;
    size_t w = static_cast<size_t>(0.004 * kSr);
    std::vector<double> need(n);
    for (size_t i = 0; i < n; ++i) {
        // The louder channel sets one gain for both, so limiting does not shift the stereo image.
        // With a ceiling of 0.9, a peak of 1.8 needs a gain of 0.5.
        double p = std::max(std::abs(l[i]), std::abs(r[i]));
        need[i] = p > ceiling ? ceiling / p : 1.0;
    }
    auto index = [n, loop](long long i) -> long long {
        long long m = static_cast<long long>(n);
        // The second modulo is needed because % keeps the sign in C++: for m = 10, index -1 gives
        // -1, then 9.
        if (loop) return ((i % m) + m) % m;
        return i;
    };
    auto at = [&](long long i) {
        long long k = index(i);
        return (k < 0 || k >= static_cast<long long>(n)) ? 1.0 : need[static_cast<size_t>(k)];
    };
    std::vector<double> m = slidingMin(n, w, at);
    // Recover slowly after a peak; loops warm up over one period so the seam matches.
    double rel = 1.0 - std::exp(-1.0 / (0.15 * kSr));
    double g = 1.0;
    for (int pass = 0; pass < (loop ? 2 : 1); ++pass) {
        for (size_t i = 0; i < n; ++i) {
            // The gain drops at once and recovers with a 150 ms time constant. The averaging below
            // turns each sudden drop into a ramp.
            g = std::min(m[i], g + (1.0 - g) * rel);
            m[i] = g;
        }
    }
    // Centred moving average of width 2w+1 by prefix sums.
    std::vector<double> sums(n + 2 * w + 1, 0.0);
    for (size_t i = 0; i < n + 2 * w; ++i) {
        long long k = index(static_cast<long long>(i) - static_cast<long long>(w));
        double v = (k < 0 || k >= static_cast<long long>(n)) ? 1.0 : m[static_cast<size_t>(k)];
        sums[i + 1] = sums[i] + v;
    }
    double span = static_cast<double>(2 * w + 1);
    for (size_t i = 0; i < n; ++i) {
        // The difference of two running sums is the total over samples i - w to i + w, so each
        // gain costs one subtraction whatever the width.
        double gain = (sums[i + 2 * w + 1] - sums[i]) / span;
        l[i] *= gain;
        r[i] *= gain;
        l[i] = std::clamp(l[i], -ceiling, ceiling);  // guards rounding only
        r[i] = std::clamp(r[i], -ceiling, ceiling);
    }
}

// Swing moves each beat's off-beat eighth later, up to a triplet feel at 1.
double swingBeats(double beats, double swing) {
    if (swing <= 0) return beats;
    double whole = std::floor(beats);
    double frac = beats - whole;
    // The new position of the half beat: at swing 1 it is 2/3, so beat 1.5 moves to 1.667 and 1.75
    // to 1.833. Each half is stretched or squeezed evenly, so whole beats stay put and notes keep
    // their order.
    double mid = 0.5 + swing / 6.0;
    double warped = frac < 0.5 ? frac * (mid / 0.5) : mid + (frac - 0.5) * ((1.0 - mid) / 0.5);
    return whole + warped;
}

}  // namespace

double midiToHz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// A loop is exactly its bars long, since its tails wrap round; otherwise the ring-out is added.
// Sixteen beats at tempo 100 last 9.6 seconds, plus `tail` if not looping.
size_t renderFrames(const Song& song) {
    auto frames = static_cast<size_t>(std::llround(song.lengthSeconds() * kSr));
    if (!song.loop) frames += static_cast<size_t>(std::llround(song.tail * kSr));
    return frames;
}

// Returns mono samples before part gain and pan. `seconds` is the held time; for pitched voices
// the buffer also includes the release, so it is longer.
std::vector<float> renderNote(const Part& part, int midi, double seconds, double velocity, std::uint64_t seed) {
    Rng rng(seed);
    std::vector<float> out(noteFrames(part, seconds), 0.0f);
    double f = midiToHz(midi);
    switch (part.voice) {
        case Voice::Pluck: pluck(out, part, f, seconds, velocity, rng, false); break;
        case Voice::Pizz: pluck(out, part, f, seconds, velocity, rng, true); break;
        case Voice::Pad: pad(out, part, f, seconds, velocity, rng); break;
        case Voice::Flute: flute(out, part, f, seconds, velocity, rng); break;
        case Voice::Bass: bass(out, part, f, seconds, velocity, rng); break;
        case Voice::Bell: bell(out, part, f, seconds, velocity); break;
        case Voice::Reed: reed(out, part, f, seconds, velocity, rng); break;
        default: drum(out, part, velocity, rng); break;
    }
    return out;
}

Stereo render(const Song& song, const RenderOptions& options) {
    const size_t n = renderFrames(song);
    Stereo result;
    // An empty song returns here, before the modulo by n and the n - 1 indexing further down.
    if (n == 0) return result;
    std::vector<double> dryL(n), dryR(n), verb(n), echoL(n), echoR(n);

    // Chord notes of a strummed part start one after another, lowest first.
    std::vector<double> strum(song.notes.size(), 0.0);
    std::map<std::pair<int, double>, std::vector<size_t>> chords;
    // Notes form a chord only when part and start are exactly equal, since the start is compared
    // as a double without tolerance.
    for (size_t i = 0; i < song.notes.size(); ++i) chords[{song.notes[i].part, song.notes[i].start}].push_back(i);
    for (auto& [key, idx] : chords) {
        double step = song.parts[static_cast<size_t>(key.first)].strum;
        if (step <= 0 || idx.size() < 2) continue;
        std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return song.notes[a].midi < song.notes[b].midi; });
        // A strum of 0.02 gives three notes offsets of 0, 0.02 and 0.04 seconds; equal pitches
        // keep their order in the song.
        for (size_t k = 0; k < idx.size(); ++k) strum[idx[k]] = step * static_cast<double>(k);
    }

    const double spb = song.secondsPerBeat();
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const Note& note = song.notes[i];
        const Part& part = song.parts[static_cast<size_t>(note.part)];
        double t0 = swingBeats(note.start, song.swing) * spb + strum[i];
        // The strum offset is left out of the end time, so the notes of a chord are released
        // together. The 20 ms floor below covers a short note whose offset reaches past its end.
        double t1 = swingBeats(note.start + note.length, song.swing) * spb;
        double held = std::max(t1 - t0, 0.02);
        // Unsigned overflow wraps by definition, so any seed is valid. Changing options.seed
        // varies the noise of every note, while note.seed keeps notes apart within one render.
        auto buf = renderNote(part, note.midi, held, note.velocity, options.seed * 0x100000001B3ull + note.seed);
        // Pan 0 gives an angle of pi/4 and exactly the part's gain on both sides. Full left gives
        // 1.41 times the gain on the left and none on the right.
        double angle = (part.pan + 1.0) * 0.25 * kPi;  // equal-power pan
        double gl = std::cos(angle) * std::sqrt(2.0) * part.gain;
        double gr = std::sin(angle) * std::sqrt(2.0) * part.gain;
        auto s0 = static_cast<long long>(std::llround(t0 * kSr));
        for (size_t k = 0; k < buf.size(); ++k) {
            long long at = s0 + static_cast<long long>(k);
            // The modulo also handles a tail longer than the whole loop: with n = 1000, position
            // 2300 lands on 300.
            if (song.loop) at %= static_cast<long long>(n);  // what rings past the end sounds at the start
            else if (at >= static_cast<long long>(n)) break;
            auto j = static_cast<size_t>(at);
            double v = buf[k];
            dryL[j] += v * gl;
            dryR[j] += v * gr;
            // The reverb send is mono and ignores pan, whereas the echo sends keep the part's
            // place in the stereo image.
            verb[j] += v * part.gain * part.reverb;
            echoL[j] += v * gl * part.echo;
            echoR[j] += v * gr * part.echo;
        }
    }

    // Effects with memory run twice round a loop, so the state entering the first sample is the
    // state the last sample leaves behind; only the second pass is kept.
    const int passes = song.loop ? 2 : 1;
    std::vector<double> outL(n), outR(n);
    // The delay follows the tempo: 0.75 beats at tempo 100 is 0.45 seconds.
    Echo echo(static_cast<size_t>(std::llround(song.echoBeats * spb * kSr)), song.echoFeedback);
    Reverb reverb(song.reverbSize);
    double hpL = 0, hpR = 0, prevL = 0, prevR = 0;
    const double hpA = std::exp(-2.0 * kPi * 25.0 / kSr);
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < n; ++i) {
            double el, er, wl, wr;
            echo.tick(echoL[i], echoR[i], el, er);
            // Some of the echo is sent on to the reverb, so the echo must tick first within each
            // sample.
            reverb.tick(verb[i] + 0.3 * (el + er), wl, wr);
            double l = dryL[i] + el + song.reverbMix * wl;
            double r = dryR[i] + er + song.reverbMix * wr;
            // DC blocker: keeps the waveform centred so the limiter sees true peaks.
            hpL = hpA * (hpL + l - prevL);
            hpR = hpA * (hpR + r - prevR);
            prevL = l;
            prevR = r;
            outL[i] = hpL;
            outR[i] = hpR;
        }
    }

    if (!song.loop) {
        // The ring-out ends in silence rather than a cut.
        size_t fade = std::min(n, static_cast<size_t>(0.5 * kSr));
        for (size_t i = 0; i < fade; ++i) {
            double g = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(fade));
            outL[n - 1 - i] *= g;
            outR[n - 1 - i] *= g;
        }
    }

    if (options.master) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i) sum += outL[i] * outL[i] + outR[i] * outR[i];
        // One level for both channels together, so a single gain keeps the balance between them.
        double rms = std::sqrt(sum / (2.0 * static_cast<double>(n)));
        // A silent song is left alone; dividing by its level would blow up.
        if (rms > 1e-9) {
            double g = options.targetRms / rms;
            for (size_t i = 0; i < n; ++i) {
                outL[i] *= g;
                outR[i] *= g;
            }
        }
        // Comes after the gain because raising the level can push peaks over the ceiling. The
        // limiter only turns down, so the final level may end below the target.
        limit(outL, outR, options.ceiling, song.loop);
    }

    result.left.resize(n);
    result.right.resize(n);
    for (size_t i = 0; i < n; ++i) {
        result.left[i] = static_cast<float>(outL[i]);
        result.right[i] = static_cast<float>(outR[i]);
    }
    return result;
}

// Measures level and sample-to-sample steps over both channels. Empty audio returns a default
// Stats.
Stats analyze(const Stereo& audio) {
    Stats s;
    size_t n = audio.frames();
    if (n == 0) return s;
    s.seconds = static_cast<double>(n) / kSr;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        for (const auto* ch : {&audio.left, &audio.right}) {
            double v = (*ch)[i];
            s.peak = std::max(s.peak, std::abs(v));
            sum += v * v;
            if (i > 0) s.maxStep = std::max(s.maxStep, std::abs(v - (*ch)[i - 1]));
        }
    }
    s.rms = std::sqrt(sum / (2.0 * static_cast<double>(n)));
    std::vector<float> steps;
    steps.reserve(2 * n);
    for (size_t i = 1; i < n; ++i) {
        steps.push_back(std::abs(audio.left[i] - audio.left[i - 1]));
        steps.push_back(std::abs(audio.right[i] - audio.right[i - 1]));
    }
    if (!steps.empty()) {
        // Index of the 99.9th percentile: of 2000 steps it picks number 1998. nth_element finds it
        // without a full sort, and a few clicks do not move it as they would the maximum.
        auto at = steps.begin() + static_cast<long>(steps.size() * 999 / 1000);
        std::nth_element(steps.begin(), at, steps.end());
        s.typicalStep = *at;
    }
    // In a loop the last sample is followed by the first, so this is the step heard at the seam.
    s.seamJump = std::max(std::abs(audio.left[n - 1] - audio.left[0]), std::abs(audio.right[n - 1] - audio.right[0]));
    // Up to 50 ms at each end; in a shorter clip both windows cover the whole of it and the two
    // levels agree.
    size_t w = std::min(n, static_cast<size_t>(0.05 * kSr));
    double head = 0, tail = 0;
    for (size_t i = 0; i < w; ++i) {
        head += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
        tail += audio.left[n - 1 - i] * audio.left[n - 1 - i] + audio.right[n - 1 - i] * audio.right[n - 1 - i];
    }
    s.headRms = std::sqrt(head / (2.0 * static_cast<double>(w)));
    s.tailRms = std::sqrt(tail / (2.0 * static_cast<double>(w)));
    return s;
}

namespace {

// Writes the low byte first, as WAV requires, whatever the machine's byte order: 0x1234 becomes 34
// 12.
void put16(std::string& b, unsigned v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& b, unsigned v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
unsigned get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

}  // namespace

bool writeWav(const std::string& path, const Stereo& audio, int sampleRate) {
    const unsigned frames = static_cast<unsigned>(audio.frames());
    // Two channels of two bytes each make four bytes per frame.
    const unsigned dataBytes = frames * 4;
    std::string b;
    b.reserve(44 + dataBytes);
    b += "RIFF";
    // The RIFF size leaves out the first eight bytes, so the 44-byte header counts as 36.
    put32(b, 36 + dataBytes);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);                                   // PCM
    put16(b, 2);                                   // channels
    put32(b, static_cast<unsigned>(sampleRate));
    put32(b, static_cast<unsigned>(sampleRate) * 4);
    put16(b, 4);                                   // block align
    put16(b, 16);                                  // bits
    b += "data";
    put32(b, dataBytes);
    for (unsigned i = 0; i < frames; ++i) {
        for (float v : {audio.left[i], audio.right[i]}) {
            // Clamping comes first because a value past full scale would wrap in 16 bits: 1.2
            // would become 39320 and be stored as -26216.
            long s = std::lround(std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767.0);
            put16(b, static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int16_t>(s))));
        }
    }
    // The file is opened only once the bytes are complete. A failed open or write returns false.
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

// Loads the first data chunk as stereo. On failure it returns false with a message in `error`, and
// audio is left untouched; sampleRate may already have been set by a format chunk.
bool readWav(const std::string& path, Stereo& audio, int& sampleRate, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        error = path + ": not a RIFF WAVE file";
        return false;
    }
    unsigned channels = 0, bits = 0, format = 0;
    size_t at = 12;
    // Each chunk is a four-byte name, a four-byte length and a body; chunks other than these two
    // are skipped.
    while (at + 8 <= size) {
        unsigned len = get32(p + at + 4);
        const unsigned char* body = p + at + 8;
        size_t avail = size - at - 8;
        if (std::memcmp(p + at, "fmt ", 4) == 0 && len >= 16 && avail >= 16) {
            format = get16(body);
            channels = get16(body + 2);
            sampleRate = static_cast<int>(get32(body + 4));
            bits = get16(body + 14);
            // The extensible form keeps the actual format code in the first two bytes of its
            // subformat field, at offset 24, so plain PCM stored that way also passes the check
            // below.
            if (format == 0xFFFE && len >= 26 && avail >= 26) format = get16(body + 24);  // extensible
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            // A data chunk that comes before any format chunk is refused here too, because format
            // is still 0.
            if (format != 1 || bits != 16 || (channels != 1 && channels != 2)) {
                error = path + ": only 16-bit PCM mono or stereo is supported";
                return false;
            }
            size_t data = std::min<size_t>(len, avail);  // streamed files may leave the size unset
            // A trailing partial frame is dropped: 10 bytes of stereo give 2 frames.
            size_t frames = data / (2 * channels);
            audio.left.resize(frames);
            audio.right.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                const unsigned char* s = body + i * 2 * channels;
                float l = static_cast<float>(static_cast<std::int16_t>(get16(s))) / 32768.0f;
                // Dividing by 32768 maps the lowest 16-bit value to exactly -1. Mono input is
                // copied to both sides.
                float r = channels == 2 ? static_cast<float>(static_cast<std::int16_t>(get16(s + 2))) / 32768.0f : l;
                audio.left[i] = l;
                audio.right[i] = r;
            }
            return true;
        }
        at += 8 + len + (len & 1);
    }
    error = path + ": no data chunk";
    return false;
}

}  // namespace wm::compose
