// The settings reader over any user file laid over the shipped one: whatever the user file
// holds, a key it does not set keeps the shipped value.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "runtime/log.h"
#include "runtime/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto dir = wmfuzz::scratch() / "settings";
    wmfuzz::writeFile(dir / "settings.json", data, size);
    wm::DebugLog log;
    static const wm::Settings shipped = [] {
        wm::DebugLog quiet;
        return wm::loadSettings(WM_SOURCE_DIR "/content", "", quiet);
    }();
    wm::Settings s = wm::loadSettings(WM_SOURCE_DIR "/content", dir.string(), log);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // (A key may also be spelt with escapes; such inputs are left out of the check.)
    if (text.find("advertUnitId") == std::string::npos && text.find('\\') == std::string::npos &&
        s.advertUnitId != shipped.advertUnitId)
        std::abort();
    return 0;
}
