// The movie reader over any text, read as a movie of the real content folder so its imports
// resolve. It must never throw or crash, and a movie it builds must have its root.
#include <cstdlib>
#include <string>

#include "runtime/checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    wm::ContentFile cf = wm::readContentFile(WM_SOURCE_DIR "/content", "fuzzed.json", &text, true);
    if (cf.movie && cf.errors.empty() && !cf.movie->root()) std::abort();
    return 0;
}
