/*
 * Decides which web addresses may be opened and builds the settings from two JSON files.
 * isOpenableAddress narrows the text step by step, from characters to scheme, authority, port and
 * host, and refuses at the first step that fails. loadSettings applies the content folder's file
 * and then the user's file to one Settings value, so the order of the two calls decides which
 * wins.
 */
#include "runtime/services.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "runtime/file_store.h"
#include "runtime/log.h"

namespace wm {

namespace {

// Only s is folded to lower case, so the prefix must be given in lower case. The cast matters
// because tolower is undefined for negative char values.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Dot-separated labels of letters, digits and inner hyphens.
bool isHostName(const std::string& h) {
    if (h.empty()) return false;
    std::size_t start = 0;
    // The bound includes h.size() so that a trailing dot is seen as an empty label: for "a." the
    // second pass has start and end both 2 and fails. For "a.b" start goes 0, 2, 4 and the loop
    // ends.
    while (start <= h.size()) {
        std::size_t end = h.find('.', start);
        if (end == std::string::npos) end = h.size();
        if (end == start || end - start > 63) return false;
        if (h[start] == '-' || h[end - 1] == '-') return false;
        for (std::size_t i = start; i < end; ++i)
            if (!isAlnum(h[i]) && h[i] != '-') return false;
        start = end + 1;
    }
    return true;
}

// A colon is required, so a dotted number in brackets is refused.
bool isBracketedIp(const std::string& h) {
    if (h.size() < 4 || h.front() != '[' || h.back() != ']') return false;
    bool colon = false;
    for (std::size_t i = 1; i + 1 < h.size(); ++i) {
        char c = h[i];
        if (c == ':') colon = true;
        else if (!isHex(c) && c != '.') return false;
    }
    return colon;
}

}  // namespace

bool isOpenableAddress(const std::string& address) {
    // Printable ASCII only: no blanks, no control characters, nothing a shell or a browser
    // might read differently from us.
    for (unsigned char c : address)
        if (c <= 0x20 || c >= 0x7f) return false;

    std::size_t rest;
    if (startsWithNoCase(address, "https://")) rest = 8;
    else if (startsWithNoCase(address, "http://")) rest = 7;
    else return false;

    std::size_t end = address.find_first_of("/?#", rest);
    if (end == std::string::npos) end = address.size();
    std::string authority = address.substr(rest, end - rest);
    // A user part ("https://trusted@elsewhere") only ever serves to disguise the real host.
    if (authority.find('@') != std::string::npos) return false;

    std::string host = authority;
    std::size_t colon = authority.rfind(':');
    // A bracket after the last colon means the colon belongs to the address: "[a:b]" has no port,
    // while "[a:b]:80" splits into "[a:b]" and "80".
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        std::string port = authority.substr(colon + 1);
        // Five digits at most keeps stoi within int, as 99999 fits; the range test below then
        // refuses 65536 and up.
        if (port.empty() || port.size() > 5) return false;
        for (char c : port)
            if (c < '0' || c > '9') return false;
        if (std::stoi(port) > 65535) return false;
        host = authority.substr(0, colon);
    }
    return isHostName(host) || isBracketedIp(host);
}

namespace {

// A few web addresses; anything much bigger is not a settings file.
constexpr std::size_t kMaxSettingsFile = 1 << 20;

// Applies one settings file over `s`, key by key. Whatever is wrong with it is logged and
// leaves the values it would have set.
// The shipped file must be there; the user's override is optional, so its absence is quiet.
void applySettingsFile(const std::filesystem::path& path, Settings& s, DebugLog& log, bool required) {
    std::string text;
    int err = 0;
    switch (readSmallFile(path.string(), kMaxSettingsFile, text, err)) {
        case SmallFile::Read: break;
        case SmallFile::Missing:
            if (required) log.write("settings file missing: " + path.string());
            return;
        case SmallFile::NotAFile: log.write("settings file unreadable: " + path.string() + ": not a regular file"); return;
        case SmallFile::Unreadable: log.write("settings file unreadable: " + path.string() + ": " + std::strerror(err)); return;
        case SmallFile::TooLarge: log.write("settings file damaged: " + path.string() + ": too large"); return;
    }
    // With exceptions off, a syntax error comes back as a discarded value, which the next test
    // catches along with documents that are not objects.
    auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false,
                                     /*ignore_comments=*/true);
    if (doc.is_discarded() || !doc.is_object()) {
        log.write("settings file damaged: " + path.string());
        return;
    }
    // Maps JSON keys to members. A new setting needs an entry here, or its key is logged as
    // unknown and skipped.
    const std::pair<const char*, std::string Settings::*> fields[] = {
        {"profilePage", &Settings::profilePage},
        {"socialPage", &Settings::socialPage},
        {"storePage", &Settings::storePage},
        {"supportPage", &Settings::supportPage},
        {"advertUnitId", &Settings::advertUnitId},
    };
    for (const auto& [key, value] : doc.items()) {
        std::string Settings::*field = nullptr;
        for (const auto& [name, member] : fields)
            if (key == name) field = member;
        if (!field) {
            log.write("settings key unknown: " + path.string() + ": " + key);
            continue;
        }
        if (!value.is_string()) {
            log.write("settings value ignored: " + path.string() + ": " + key + " is not text");
            continue;
        }
        // An empty string counts as a value and replaces the earlier one. Keys already applied
        // stay even if a later one is refused.
        s.*field = value.get<std::string>();
    }
}

}  // namespace

// If the content file sets storePage and supportPage and the user's file only supportPage,
// storePage keeps the content value. An empty dataDir skips the second file.
Settings loadSettings(const std::string& contentDir, const std::string& dataDir, DebugLog& log) {
    Settings s;
    applySettingsFile(std::filesystem::path(contentDir) / "settings.json", s, log, true);
    if (!dataDir.empty()) applySettingsFile(std::filesystem::path(dataDir) / "settings.json", s, log, false);
    return s;
}

}  // namespace wm
