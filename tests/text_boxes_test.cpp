// No text of the game is cut: every text art of every movie, laid out as the rasteriser lays it
// out at the sizes the window shapes draw it at, needs no more room than its box gives (a line
// below the box is clipped, a word wider than it broken).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "runtime/content.h"
#include "runtime/raster.h"

using namespace wm;

namespace {

// The stage's scale in the window shapes a phone or a desktop gives: 16:9 and the wide ones
// (the stage fits their height), 4:3, a tall phone, and a large screen.
const double kWindowScales[] = {1.0, 0.75, 720.0 / 1280.0, 1.5, 2.25};

bool fits(const Art& art, double scale, std::string* why) {
    const double drawn = rasterScale(art.box, scale);
    TextExtent e = measureText(art, drawn);
    // Half an art unit of slack: the box is what the pixels are cut at.
    if (e.width <= art.box.w + 0.5 && e.height <= art.box.h + 0.5) return true;
    std::ostringstream o;
    o << "\"" << art.text << "\" takes " << e.width << " x " << e.height << " (" << e.lines << " lines) in a box of "
      << art.box.w << " x " << art.box.h << " at scale " << drawn;
    *why = o.str();
    return false;
}

Art text(const std::string& words, double w, double h, double size = 24) {
    Art a;
    a.kind = ArtKind::Text;
    a.text = words;
    a.box = {0, 0, w, h};
    a.fontSize = size;
    return a;
}

// The measure itself: what fits, what runs below its box and a word too wide for it.
TEST(TextBoxes, TheMeasureTellsTextThatFitsFromTextThatIsCut) {
    struct Case {
        const char* what;
        Art art;
        bool fits;
    };
    const Case cases[] = {
        {"one short line", text("Tap to start", 400, 40), true},
        {"two lines in a box of one", text("Tap anywhere to look away", 200, 36), false},
        {"the same in a box of two", text("Tap anywhere to look away", 200, 80), true},
        {"a word wider than its box", text("Brieftaubenschlag", 80, 200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        for (double s : kWindowScales) EXPECT_EQ(fits(c.art, s, &why), c.fits) << "at scale " << s << ": " << why;
    }
}

TEST(TextBoxes, EveryTextOfTheContentFitsItsBoxInEveryWindowShape) {
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    int measured = 0;
    for (const char* file : {"shell", "tutorial", "mountains1", "map3", "map4", "map5"}) {
        LoadResult r = loadMovie(WM_SOURCE_DIR "/content", file);
        ASSERT_TRUE(r.movie) << r.error;
        for (const auto& [name, symbol] : r.movie->symbols) {
            for (const Art& art : symbol->art) {
                if (art.kind != ArtKind::Text || art.text.empty()) continue;
                // Symbols the levels import are the same in each; their texts may differ.
                if (!seen.insert({name, art.textKey, art.text}).second) continue;
                ++measured;
                for (double s : kWindowScales) {
                    std::string why;
                    if (!fits(art, s, &why)) {
                        ADD_FAILURE() << file << ".json: symbol " << name << ": text `" << art.textKey << "` is cut: " << why;
                        break;
                    }
                }
            }
        }
    }
    EXPECT_GT(measured, 0);
}

}  // namespace
