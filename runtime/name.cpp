#include "runtime/name.h"

#include <cstring>
#include <memory>
#include <vector>

namespace wm {

namespace {

// Open addressing over a power-of-two table, at most half full. A slot carries what a lookup
// compares (hash, length, the text's bytes), so finding a name touches nothing else.
struct NameTable {
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t w0 = 0, w1 = 0;   // the text's words (all of it up to 16 bytes)
        const char* text = nullptr;
        std::uint32_t size = 0;
        std::uint32_t id = 0;   // 0: empty (the empty name is never stored)
    };
    std::vector<std::unique_ptr<std::string>> texts;   // id - 1 -> text; the texts never move
    std::vector<Slot> slots;

    static std::uint64_t load8(const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    static std::uint32_t load4(const char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    // Two words that between them hold every byte of a text of n (1..16) bytes: overlapping
    // loads from both ends, or for up to 3 bytes the first, middle and last.
    static void words(const char* p, std::size_t n, std::uint64_t& w0, std::uint64_t& w1) {
        if (n >= 8) {
            w0 = load8(p);
            w1 = load8(p + n - 8);
        } else if (n >= 4) {
            w0 = load4(p);
            w1 = load4(p + n - 4);
        } else {
            w0 = std::uint64_t(static_cast<unsigned char>(p[0])) | std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8 |
                 std::uint64_t(static_cast<unsigned char>(p[n - 1])) << 16;
            w1 = 0;
        }
    }
    static std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
        __extension__ using Wide = unsigned __int128;
        Wide r = Wide(a ^ 0x9E3779B97F4A7C15ull) * Wide(b ^ 0xC4CEB9FE1A85EC53ull);
        return std::uint64_t(r) ^ std::uint64_t(r >> 64);
    }
    // Hash and words of a non-empty text.
    static std::uint64_t hashOf(std::string_view s, std::uint64_t& w0, std::uint64_t& w1) {
        const char* p = s.data();
        std::size_t n = s.size();
        std::uint64_t h = n;
        for (; n > 16; p += 8, n -= 8) h = mix(h ^ load8(p), 0x94D049BB133111EBull);
        words(p, n, w0, w1);
        return mix(h ^ w0, w1 ^ (std::uint64_t(s.size()) << 56));
    }

    std::uint32_t find(std::string_view s) {
        if (s.empty()) return 0;
        if (slots.empty()) slots.resize(256);
        std::uint64_t w0, w1;
        const std::uint64_t h = hashOf(s, w0, w1);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.id == 0) break;
            if (slot.hash == h && slot.size == s.size() && slot.w0 == w0 && slot.w1 == w1 &&
                (s.size() <= 16 || std::memcmp(slot.text, s.data(), s.size()) == 0))
                return slot.id;
        }
        texts.push_back(std::make_unique<std::string>(s));
        const auto id = static_cast<std::uint32_t>(texts.size());
        if (texts.size() * 2 > slots.size()) grow();
        place({h, w0, w1, texts.back()->data(), static_cast<std::uint32_t>(s.size()), id});
        return id;
    }

    void place(const Slot& s) {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = s.hash & mask;
        while (slots[i].id != 0) i = (i + 1) & mask;
        slots[i] = s;
    }

    void grow() {
        std::vector<Slot> old = std::move(slots);
        slots.assign(old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.id != 0) place(s);
    }
};

// Constant-initialised: no constructor runs before main.
constinit NameTable names;

}  // namespace

std::uint32_t Name::intern(std::string_view text) { return names.find(text); }

std::string Name::str() const {
    if (id_ & kSerialBit) return "#" + std::to_string(id_ & ~kSerialBit);
    return id_ == 0 ? std::string() : *names.texts[id_ - 1];
}

}  // namespace wm
