/*
 * Works on whole stereo buffers held in memory: it measures them, cuts loops and fades, sets the
 * level and converts to and from 16-bit WAV. The functions share no state, but they rely on left
 * and right having the same length, since frames() reads only the left one. master takes its level
 * from analyze, so it belongs after joinLoop and fadeOut, which change what analyze would measure.
 * Samples stay floats throughout and are limited to -1..1 only when writeWav turns them into
 * integers.
 */
#include "tools/compose/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace wm::compose {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

// An empty buffer returns a Stats of zeros, because the mean and the seam below need at least one
// frame.
Stats analyze(const Stereo& audio, int sampleRate) {
    Stats s;
    size_t n = audio.frames();
    if (n == 0) return s;
    s.seconds = static_cast<double>(n) / sampleRate;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        for (const auto* ch : {&audio.left, &audio.right}) {
            double v = (*ch)[i];
            s.peak = std::max(s.peak, std::abs(v));
            sum += v * v;
            if (i > 0) s.maxStep = std::max(s.maxStep, std::abs(v - (*ch)[i - 1]));
        }
    }
    // Both channels go into one sum, hence 2n: a left channel held at 0.5 beside a silent right
    // one gives sqrt(0.125), about 0.354.
    s.rms = std::sqrt(sum / (2.0 * static_cast<double>(n)));
    std::vector<float> steps;
    steps.reserve(2 * n);
    for (size_t i = 1; i < n; ++i) {
        steps.push_back(std::abs(audio.left[i] - audio.left[i - 1]));
        steps.push_back(std::abs(audio.right[i] - audio.right[i - 1]));
    }
    if (!steps.empty()) {
        // One second at 44100 Hz has 88198 steps, so the index is 88109 and 88 entries lie beyond
        // it. nth_element puts just that entry in its sorted place, which is enough as no other is
        // read.
        auto at = steps.begin() + static_cast<long>(steps.size() * 999 / 1000);
        std::nth_element(steps.begin(), at, steps.end());
        s.typicalStep = *at;
    }
    s.seamJump = std::max(std::abs(audio.left[n - 1] - audio.left[0]), std::abs(audio.right[n - 1] - audio.right[0]));
    // 2205 frames at 44100 Hz. A shorter buffer is measured whole, so its head and tail are then
    // the same frames.
    size_t w = std::min(n, static_cast<size_t>(0.05 * sampleRate));
    double head = 0, tail = 0;
    for (size_t i = 0; i < w; ++i) {
        head += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
        tail += audio.left[n - 1 - i] * audio.left[n - 1 - i] + audio.right[n - 1 - i] * audio.right[n - 1 - i];
    }
    s.headRms = std::sqrt(head / (2.0 * static_cast<double>(w)));
    s.tailRms = std::sqrt(tail / (2.0 * static_cast<double>(w)));
    // Sliding 50 ms windows, a quarter window apart.
    s.quietest = s.headRms;
    // The step is 551 frames for a window of 2205; the minimum of 1 keeps the loop moving when the
    // window is under four frames. As the search starts from the head's level, quietestAt stays 0
    // unless a later window is strictly quieter.
    for (size_t at = 0; at + w <= n; at += std::max<size_t>(w / 4, 1)) {
        double sum2 = 0;
        for (size_t i = at; i < at + w; ++i) sum2 += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
        double level = std::sqrt(sum2 / (2.0 * static_cast<double>(w)));
        if (level < s.quietest) {
            s.quietest = level;
            s.quietestAt = static_cast<double>(at) / sampleRate;
        }
    }
    return s;
}

// Copies the period out of the render first, then overwrites its opening with the blend, so frames
// from `fade` onwards are the render's own samples.
Stereo joinLoop(const Stereo& from, size_t start, size_t period, size_t fade) {
    Stereo out;
    // Too short a render gives an empty result instead of a read past its end. The test uses the
    // fade as passed in, before it is capped to the period.
    if (start + period + fade > from.frames()) return out;
    fade = std::min(fade, period);
    out.left.assign(from.left.begin() + static_cast<long>(start), from.left.begin() + static_cast<long>(start + period));
    out.right.assign(from.right.begin() + static_cast<long>(start), from.right.begin() + static_cast<long>(start + period));
    const size_t after = start + period;
    for (size_t i = 0; i < fade; ++i) {
        // Equal-gain raised cosine: the two renders of these frames are nearly the same signal.
        double w = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(fade));
        // With a fade of 4 frames the opening's weight runs 0, 0.146, 0.5, 0.854. Frame 0 is
        // therefore exactly the frame that followed the period in the render, which is what lets
        // the last frame lead into it.
        out.left[i] = static_cast<float>((1 - w) * from.left[after + i] + w * from.left[start + i]);
        out.right[i] = static_cast<float>((1 - w) * from.right[after + i] + w * from.right[start + i]);
    }
    return out;
}

// Counts back from the end: i = 0 is the last frame, with gain 0, and the gain rises towards 1 at
// the start of the fade. A fade longer than the buffer is cut to the whole buffer.
void fadeOut(Stereo& audio, size_t frames) {
    size_t n = audio.frames();
    frames = std::min(frames, n);
    for (size_t i = 0; i < frames; ++i) {
        float g = static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(frames)));
        audio.left[n - 1 - i] *= g;
        audio.right[n - 1 - i] *= g;
    }
}

// One gain serves both channels, which keeps the stereo balance. With rms 0.1, peak 0.8, target
// 0.13 and ceiling 0.89 the first gain is 1.3; it would lift the peak to 1.04, so 0.89 / 0.8 =
// 1.1125 is used instead.
double master(Stereo& audio, double targetRms, double ceiling) {
    Stats s = analyze(audio);
    // Silence, or an empty buffer, has no level to scale from: the division would give a huge or
    // infinite gain, so the audio is left alone.
    if (s.rms <= 1e-9) return 1.0;
    double g = targetRms / s.rms;
    if (s.peak * g > ceiling) g = ceiling / s.peak;
    for (size_t i = 0; i < audio.frames(); ++i) {
        audio.left[i] = static_cast<float>(audio.left[i] * g);
        audio.right[i] = static_cast<float>(audio.right[i] * g);
    }
    return g;
}

namespace {

// WAV fields are little-endian. Writing the bytes one by one, low byte first, gives the same file
// whatever the host's byte order: 0x1234 becomes 34 12.
void put16(std::string& b, unsigned v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& b, unsigned v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
unsigned get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
// The halves are unsigned, so shifting the upper one by 16 cannot overflow a signed int.
unsigned get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

}  // namespace

bool writeWav(const std::string& path, const Stereo& audio, int sampleRate) {
    const unsigned frames = static_cast<unsigned>(audio.frames());
    const unsigned dataBytes = frames * 4;
    std::string b;
    b.reserve(44 + dataBytes);
    b += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36. One second
    // at 44100 Hz holds 176400 data bytes, so 176436 is stored.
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
            // Clamping comes before the conversion, since a sample above 1 would otherwise wrap
            // round to a negative value. The scale is the same on both sides, so -1 becomes
            // -32767.
            long s = std::lround(std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767.0);
            put16(b, static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int16_t>(s))));
        }
    }
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

// Walks the chunks in file order, skipping unknown ones, and returns at the first data chunk. On
// failure `audio` is untouched, but `sampleRate` may already hold the value of a format chunk.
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
    while (at + 8 <= size) {
        unsigned len = get32(p + at + 4);
        const unsigned char* body = p + at + 8;
        size_t avail = size - at - 8;
        // A format chunk that is too short or cut off is passed over like an unknown one, so a
        // data chunk after it is refused.
        if (std::memcmp(p + at, "fmt ", 4) == 0 && len >= 16 && avail >= 16) {
            format = get16(body);
            channels = get16(body + 2);
            sampleRate = static_cast<int>(get32(body + 4));
            bits = get16(body + 14);
            // The extensible layout keeps the real format code in the first two bytes of its
            // sub-format field, at offset 24.
            if (format == 0xFFFE && len >= 26 && avail >= 26) format = get16(body + 24);  // extensible
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            // The format chunk has to come before the data: until one is read these values are 0
            // and the file is refused here.
            if (format != 1 || bits != 16 || (channels != 1 && channels != 2)) {
                error = path + ": only 16-bit PCM mono or stereo is supported";
                return false;
            }
            size_t data = std::min<size_t>(len, avail);  // streamed files may leave the size unset
            // Integer division drops an incomplete last frame: 10 bytes of stereo data give 2
            // frames.
            size_t frames = data / (2 * channels);
            audio.left.resize(frames);
            audio.right.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                const unsigned char* s = body + i * 2 * channels;
                float l = static_cast<float>(static_cast<std::int16_t>(get16(s))) / 32768.0f;
                float r = channels == 2 ? static_cast<float>(static_cast<std::int16_t>(get16(s + 2))) / 32768.0f : l;
                audio.left[i] = l;
                audio.right[i] = r;
            }
            return true;
        }
        // Chunks are padded to an even length, and the padding byte is not counted in `len`: a
        // chunk of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + len + (len & 1);
    }
    error = path + ": no data chunk";
    return false;
}

}  // namespace wm::compose
