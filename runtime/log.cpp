/*
 * Appends lines to memory, flushes any mirrored copy at once, and searches linearly.
 */
#include "runtime/log.h"

namespace wm {

void DebugLog::write(const std::string& line) {
    lines_.push_back(line);
    if (sink_) {
        std::fprintf(sink_, "%s\n", line.c_str());
        std::fflush(sink_);
    }
}

// An empty needle matches once any line is stored.
bool DebugLog::contains(const std::string& needle) const {
    for (const auto& l : lines_)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace wm
