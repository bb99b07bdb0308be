// The replay reader over any text: it either names a line or gives events a run can play.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<wm::ReplayEvent> events;
    std::string error;
    if (!wm::parseReplay(text, events, error)) {
        if (error.rfind("replay line ", 0) != 0) std::abort();
        return 0;
    }
    std::uint64_t last = 0;
    for (const auto& e : events) {
        // The run lasts the last tick plus a little; that must stay far inside long long.
        if (e.tick < last || e.tick > (1ull << 40) || !std::isfinite(e.x) || !std::isfinite(e.y)) std::abort();
        last = e.tick;
    }
    return 0;
}
