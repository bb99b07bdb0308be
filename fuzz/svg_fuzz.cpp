// The loader's SVG reader (the root tag that gives a picture its size) over any file, through a
// movie whose art has no box and so takes the picture's own size.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "runtime/checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto dir = wmfuzz::scratch() / "svg";
    wmfuzz::writeFile(dir / "art" / "p.svg", data, size);
    static const std::string movie = R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/p.svg"}]}}})";
    wm::ContentFile cf = wm::readContentFile(dir.string(), "movie.json", &movie, true);
    if (cf.movie && cf.errors.empty()) {
        const wm::Rect& box = cf.movie->symbol("a")->art.at(0).box;
        if (!(std::isfinite(box.w) && std::isfinite(box.h) && box.w > 0 && box.h > 0)) std::abort();
    }
    return 0;
}
