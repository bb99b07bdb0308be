#pragma once
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace wm {

// A number as a log line writes it: whole numbers without a fraction.
inline std::string logNumber(double v) {
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return std::to_string(v);
}

// The developer's debug log: one line per event. Keeps every line for tests and the state dump,
// and optionally mirrors each line to a sink (stderr or a file).
class DebugLog {
public:
    void write(const std::string& line);
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(const std::string& needle) const;
    void clear() { lines_.clear(); }
    // Mirror lines to a FILE (not owned); nullptr stops mirroring.
    void setSink(std::FILE* f) { sink_ = f; }

private:
    std::vector<std::string> lines_;
    std::FILE* sink_ = nullptr;
};

}  // namespace wm
