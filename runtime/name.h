#pragma once
// Interned names: handler keys and field names become small numbers the first time they are
// seen, so the lookups a tick makes compare numbers instead of strings. Names are made on the
// game thread only (the one that runs the stage).
#include <cstdint>
#include <string>
#include <string_view>

namespace wm {

class Name {
public:
    Name() = default;   // the empty name
    Name(std::string_view text) : id_(intern(text)) {}
    Name(const char* text) : Name(std::string_view(text)) {}
    Name(const std::string& text) : Name(std::string_view(text)) {}

    // A key no text turns into: the engine numbers some handlers of its own (tweens) this way,
    // so they never collide with a class's keys and never grow the table.
    static Name serial(std::uint32_t n) {
        Name k;
        k.id_ = kSerialBit | n;
        return k;
    }

    std::uint32_t id() const { return id_; }
    // The name whose number is `id` (a number id() gave).
    static Name fromId(std::uint32_t id) {
        Name n;
        n.id_ = id;
        return n;
    }
    // The text ("#n" for a serial key).
    std::string str() const;

    bool operator==(const Name& o) const { return id_ == o.id_; }
    bool operator<(const Name& o) const { return id_ < o.id_; }

private:
    static constexpr std::uint32_t kSerialBit = 0x80000000u;
    static std::uint32_t intern(std::string_view text);
    std::uint32_t id_ = 0;
};

}  // namespace wm
