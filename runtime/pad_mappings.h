#pragma once
// Game-controller mappings (SDL's gamecontrollerdb.txt lines) checked before SDL sees them. SDL
// parses a line into fixed buffers and trusts its numbers, so a line it would mishandle (a long
// field, an empty binding, an axis of 3000000000) never reaches it: each line must have the form
// SDL documents, with bounded lengths and numbers in range. Nothing here needs SDL itself.
#include <string>
#include <vector>

namespace wm {

class DebugLog;

// Longest text a line's mapping field or binding may have: SDL copies each into a buffer of 20
// (spaces, which it skips, not counted).
constexpr std::size_t kMaxPadFieldChars = 19;
// Longest line, and the most fields it may have: far beyond any real pad's.
constexpr std::size_t kMaxPadMappingLine = 1024;
constexpr std::size_t kMaxPadMappingFields = 64;
// Highest joystick button and axis number and hat index a binding may name.
constexpr int kMaxPadInput = 255;
constexpr int kMaxPadHat = 15;

// What is wrong with one mapping line ("GUID,name,field:binding,..."), or "" if SDL may have it.
std::string padMappingProblem(const std::string& line);

// The value of the line's `platform` field, or "" if it has none.
std::string padMappingPlatform(const std::string& line);

// The lines of a mapping text that SDL may have, in order. Blank lines and `#` comments are
// passed over; a line that fails the check is logged by its number in `source` and left out.
// With `platform` given, only lines for that platform are kept (what SDL's own file reader
// does); without, every good line is (the environment's mappings carry no platform).
std::vector<std::string> checkedPadMappings(const std::string& text, const std::string& source,
                                            const std::string& platform, DebugLog& log);

// Reads a mapping file as the store and settings are read (a regular file of bounded size,
// opened without blocking) and checks its lines. A missing file is quiet; any other failure to
// read it is logged, and gives no lines.
std::vector<std::string> readPadMappingFile(const std::string& path, const std::string& platform, DebugLog& log);

}  // namespace wm
