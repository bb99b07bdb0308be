/*
 * Vets game-controller mapping text line by line and passes on only lines that keep to the bounds
 * in the header. Text comes from a file or straight from a caller, is split into lines, and each
 * line goes down through a whole-line check, a check per field and a check per binding. Each check
 * returns the reason for refusal, or an empty string for a pass, and the level above adds its own
 * context, so the logged message names source, line number, field and binding. The first problem
 * found ends the check of that line, but later lines are still read. No state is kept between
 * calls.
 */
#include "runtime/pad_mappings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "runtime/file_store.h"
#include "runtime/log.h"

namespace wm {

namespace {

// A mapping file is a few hundred lines of a hundred characters; SDL's own is under 1 MB.
constexpr std::size_t kMaxPadMappingFile = 4u << 20;
constexpr std::size_t kMaxPadName = 128;

const char* const kButtons[] = {"a",        "b",         "x",         "y",           "back",         "guide",
                                "start",    "leftstick", "rightstick", "leftshoulder", "rightshoulder", "dpup",
                                "dpdown",   "dpleft",    "dpright",   "misc1",       "paddle1",      "paddle2",
                                "paddle3",  "paddle4",   "touchpad"};
const char* const kAxes[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};

bool oneOf(const std::string& s, const char* const* names, std::size_t n) {
    return std::any_of(names, names + n, [&](const char* name) { return s == name; });
}

// True for an empty string, so callers settle the length themselves.
bool isHex(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Only `a` is lowered, so `b` must already be in lower case.
bool lowerEquals(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// Reads a number of at most three digits from s[i..] into n; false if there is none.
bool number(const std::string& s, std::size_t& i, int& n) {
    std::size_t start = i;
    // The loop takes up to four digits so that a fourth is noticed: "1234" stops with i - start at
    // 4 and is refused, where stopping at three would read 123 and leave the 4 behind. The cap
    // also keeps n at 9999 or less, so it cannot overflow however long the digits run.
    n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i - start < 4) n = n * 10 + (s[i++] - '0');
    return i > start && i - start <= 3;
}

// The forms SDL documents: an axis ("a2", half of one "+a2"/"-a2", inverted "a2~"), a button
// ("b0"), a hat's direction ("h0.1", the direction one of 1, 2, 4, 8).
std::string bindingProblem(const std::string& b) {
    std::size_t i = 0;
    int n = 0;
    if (b.empty()) return "is empty";
    if (b[0] == '+' || b[0] == '-') ++i;
    if (i >= b.size()) return "is not an axis, button or hat";
    const char kind = b[i++];
    // i is now past the kind letter, so it is 1 without a sign and 2 with one.
    if ((kind == 'b' || kind == 'h') && i > 1) return "has a sign, which only an axis may have";
    if (kind != 'a' && kind != 'b' && kind != 'h') return "is not an axis, button or hat";
    if (!number(b, i, n)) return "needs a number of at most three digits";
    if (kind == 'h') {
        if (n > kMaxPadHat) return "names hat " + std::to_string(n) + " (hats go up to " + std::to_string(kMaxPadHat) + ")";
        int dir = 0;
        // The order matters: the bounds test guards b[i++], which steps over the dot for number()
        // to start at the direction. For "h0.1", i goes from 2 to 3 at the dot and to 4 after the
        // digit, which is the end; "h0.1x" stops short of it and is refused.
        if (i >= b.size() || b[i++] != '.' || !number(b, i, dir) || i != b.size())
            return "is a hat without its direction (h<hat>.<1|2|4|8>)";
        if (dir != 1 && dir != 2 && dir != 4 && dir != 8) return "names hat direction " + std::to_string(dir) + " (not 1, 2, 4 or 8)";
        return "";
    }
    if (n > kMaxPadInput) return "names number " + std::to_string(n) + " (up to " + std::to_string(kMaxPadInput) + ")";
    // Only an axis may step over '~', so "b0~" still has text left and fails the next test.
    if (kind == 'a' && i < b.size() && b[i] == '~') ++i;
    if (i != b.size()) return "has something after its number";
    return "";
}

// One "field:binding" of the mapping part.
std::string fieldProblem(const std::string& item) {
    std::size_t colon = item.find(':');
    if (colon == std::string::npos) return "`" + item + "` is no field:binding pair";
    if (item.find(':', colon + 1) != std::string::npos) return "`" + item + "` has more than one ':'";
    const std::string field = item.substr(0, colon), value = item.substr(colon + 1);
    auto at = [&](const std::string& why) { return "`" + field + "`: " + why; };
    if (field.empty()) return "`" + item + "` has no field name";
    if (field.size() > kMaxPadFieldChars) return at("field name is longer than " + std::to_string(kMaxPadFieldChars) + " characters");
    if (value.empty()) return at("binding is empty");
    // Handled before the space test below because a platform name may hold spaces: "Mac OS X" has
    // 8 characters, of which 6 count towards the limit.
    if (field == "platform") {
        std::size_t shown = std::count_if(value.begin(), value.end(), [](char c) { return c != ' '; });
        if (shown == 0 || shown > kMaxPadFieldChars) return at("must be a platform name of 1 to 19 characters");
        return "";
    }
    if (value.find(' ') != std::string::npos) return at("binding holds a space");
    if (value.size() > kMaxPadFieldChars) return at("binding is longer than " + std::to_string(kMaxPadFieldChars) + " characters");
    // Eight hexadecimal digits are as many as fit in 32 bits.
    if (field == "crc") return value.size() <= 8 && isHex(value) ? "" : at("must be hexadecimal digits");
    if (field == "sdk>=" || field == "sdk<=") {
        // Nine digits at most reach 999999999, which still fits a 32-bit int. The value is known
        // to be non-empty here, so all_of cannot pass on nothing.
        bool digits = value.size() <= 9 && std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
        return digits ? "" : at("must be a whole number");
    }
    std::string name = field;
    const bool half = name[0] == '+' || name[0] == '-';
    if (half) name.erase(0, 1);
    const bool axis = oneOf(name, kAxes, std::size(kAxes));
    // A half is allowed only for an axis: "+leftx" passes, "+dpup" does not. A bare "+" leaves an
    // empty name, which matches neither table.
    if (!axis && (half || !oneOf(name, kButtons, std::size(kButtons)))) return at("is not a pad button or axis");
    const std::string problem = bindingProblem(value);
    return problem.empty() ? "" : at("binding `" + value + "` " + problem);
}

}  // namespace

std::string padMappingProblem(const std::string& line) {
    if (line.size() > kMaxPadMappingLine) return "is longer than " + std::to_string(kMaxPadMappingLine) + " characters";
    // Read as unsigned so that the bytes of UTF-8 names, 0x80 and up, are not taken for negative
    // values below 0x20.
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7f) return "holds a control character";
    const std::size_t c1 = line.find(',');
    const std::size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
    if (c2 == std::string::npos) return "is not GUID,name,mapping";
    const std::string guid = line.substr(0, c1), name = line.substr(c1 + 1, c2 - c1 - 1);
    if (!(guid.size() == 32 && isHex(guid)) && !lowerEquals(guid, "default") && !lowerEquals(guid, "xinput"))
        return "GUID `" + guid.substr(0, 40) + "` is not 32 hexadecimal digits";
    if (name.empty() || name.size() > kMaxPadName) return "name must have 1 to " + std::to_string(kMaxPadName) + " characters";

    // Fields, each ended by a comma; the last may go without one.
    std::size_t fields = 0;
    // A comma at the very end leaves at equal to the size and ends the loop, so "a:b0," is one
    // field, while "a:b0,,b:b1" yields an empty item and is refused.
    for (std::size_t at = c2 + 1; at < line.size();) {
        std::size_t end = line.find(',', at);
        if (end == std::string::npos) end = line.size();
        const std::string item = line.substr(at, end - at);
        if (item.empty()) return "has an empty field";
        if (++fields > kMaxPadMappingFields) return "has more than " + std::to_string(kMaxPadMappingFields) + " fields";
        if (std::string p = fieldProblem(item); !p.empty()) return p;
        at = end + 1;
    }
    if (fields == 0) return "maps nothing";
    return "";
}

std::string padMappingPlatform(const std::string& line) {
    const std::size_t c1 = line.find(',');
    const std::size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
    if (c2 == std::string::npos) return "";
    const std::string key = ",platform:";
    // The search starts at the comma ending the name, so text inside the name cannot match, and
    // the key's own comma makes it match a whole field name.
    std::size_t at = line.find(key, c2);
    if (at == std::string::npos) return "";
    at += key.size();
    // With no further comma, find gives npos and the huge count makes substr run to the end of the
    // line.
    return line.substr(at, line.find(',', at) - at);
}

std::vector<std::string> checkedPadMappings(const std::string& text, const std::string& source,
                                            const std::string& platform, DebugLog& log) {
    std::vector<std::string> out;
    std::size_t number = 0;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Counted before anything is passed over, so blank and comment lines keep the logged
        // number in step with the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        // Checked ahead of the platform filter, so a bad line is logged even when it is meant for
        // another platform.
        if (std::string p = padMappingProblem(line); !p.empty()) {
            log.write("pad mapping skipped: " + source + " line " + std::to_string(number) + ": " + p);
            continue;
        }
        if (!platform.empty()) {
            const std::string own = padMappingPlatform(line);
            // Compared without regard to case. A line with no platform field gives "", whose size
            // differs, so it is dropped without a log line.
            if (own.size() != platform.size() || !std::equal(own.begin(), own.end(), platform.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                continue;
        }
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> readPadMappingFile(const std::string& path, const std::string& platform, DebugLog& log) {
    std::string text;
    int err = 0;
    // Only Read goes on to the check below; err is used for Unreadable alone.
    switch (readSmallFile(path, kMaxPadMappingFile, text, err)) {
        case SmallFile::Read: break;
        case SmallFile::Missing: return {};
        case SmallFile::NotAFile: log.write("pad mappings unreadable: " + path + ": not a regular file"); return {};
        case SmallFile::Unreadable: log.write("pad mappings unreadable: " + path + ": " + std::strerror(err)); return {};
        case SmallFile::TooLarge: log.write("pad mappings unreadable: " + path + ": too large"); return {};
    }
    return checkedPadMappings(text, path, platform, log);
}

}  // namespace wm
