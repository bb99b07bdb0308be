// Every window shape looks meant: each screen, drawn in the widest phone window (21:9) and in a
// tall one (9:16), covers the whole window with its own art, and the map shows nothing beyond
// its picture but a calm frame of its own (neither what lies behind it nor the map's parts above
// and below the stage, locked or not).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "level_routes.h"
#include "runtime/headless/png_frame.h"

using namespace wm;
using namespace wm::testing;

namespace {

struct Shape {
    const char* name;
    int width, height;
};
const Shape kWide{"21:9", 1680, 720};
const Shape kTall{"9:16", 720, 1280};
const Shape kBoxy{"4:3", 960, 720};

// What the renderer shows where no art is drawn; no screen's art uses it.
constexpr std::uint32_t kBare = 0xff00ff;

struct Screen {
    const char* name;
    std::function<void(LevelWalk&)> reach;
};

class WindowShapes : public LevelRoutes, public ::testing::WithParamInterface<Screen> {
public:
    void goToStory() {
        boot();
        until([&] { return shellRestsOn(121); }, 200, "the story");
        tick(200);
    }
    void goToMenu() {
        goToStory();
        tap(*find("story/tatsch"));
        until([&] { return shellRestsOn(322); }, 400, "the main menu");
        tick(40);
    }
    void goToMap() {
        boot();
        playToMap();
        tick(45);
    }
    void goToLevel(const std::string& name, int score) {
        enterWithScore(name, score);
        if (HasFatalFailure()) return;
        // Against the level's left edge, where the camera shows most of what lies beyond it.
        walk(kLeft, 160);
        tick(40);
    }

protected:
    // The window positions of the stage's corners in a window of the shape.
    View view(const Shape& s) { return View::fit(s.width, s.height); }

    // Draws the stage into a window of the shape, with the bare background marked.
    std::unique_ptr<OffscreenFrame> draw(const Shape& s) {
        auto frame = std::make_unique<OffscreenFrame>(raster, s.width, s.height);
        EXPECT_TRUE(frame->ok()) << frame->error();
        frame->renderer().setBackground(kBare);
        frame->draw(stage().root());
        return frame;
    }

    // How many of a grid of sample points, 8 px apart, show no art at all.
    int bare(const OffscreenFrame& f) {
        int n = 0;
        for (int y = 0; y < f.height(); y += 8)
            for (int x = 0; x < f.width(); x += 8)
                if (f.pixel(x, y) == kBare) ++n;
        return n;
    }
};

TEST_P(WindowShapes, TheScreensOwnArtReachesEveryEdgeOfTheWindow) {
    GetParam().reach(*this);
    ASSERT_FALSE(HasFatalFailure());
    for (const Shape& s : {kWide, kTall, kBoxy}) {
        SCOPED_TRACE(s.name);
        auto frame = draw(s);
        EXPECT_EQ(bare(*frame), 0) << "points with nothing drawn";
    }
}

std::string screenName(const ::testing::TestParamInfo<Screen>& s) { return s.param.name; }
void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

const Screen kScreens[] = {
    {"story", [](LevelWalk& t) { static_cast<WindowShapes&>(t).goToStory(); }},
    {"menu", [](LevelWalk& t) { static_cast<WindowShapes&>(t).goToMenu(); }},
    {"map", [](LevelWalk& t) { static_cast<WindowShapes&>(t).goToMap(); }},
    {"tutorial", [](LevelWalk& t) { static_cast<WindowShapes&>(t).goToLevel("tutorial", 0); }},
    {"mountains1", [](LevelWalk& t) { static_cast<WindowShapes&>(t).goToLevel("mountains1", 2); }},
    {"map3", [](LevelWalk& t) { static_cast<WindowShapes&>(t).goToLevel("map3", 3); }},
    {"map4", [](LevelWalk& t) { static_cast<WindowShapes&>(t).goToLevel("map4", 4); }},
    {"map5", [](LevelWalk& t) { static_cast<WindowShapes&>(t).goToLevel("map5", 5); }},
};

INSTANTIATE_TEST_SUITE_P(Screens, WindowShapes, ::testing::ValuesIn(kScreens), screenName);

class MapWindow : public WindowShapes {};

// Beyond the map's picture (as wide as the stage plus a little, as tall as the stage) the window
// shows one calm colour: in a wide window at the sides, in a tall or boxy one above and below.
TEST_F(MapWindow, ShowsOnlyItsFrameBeyondThePicture) {
    goToMap();
    ASSERT_FALSE(HasFatalFailure());
    struct Margin {
        Shape shape;
        bool sides;   // the margin lies left and right of the picture (else above and below)
    };
    for (const Margin& m : {Margin{kWide, true}, Margin{kTall, false}, Margin{kBoxy, false}}) {
        SCOPED_TRACE(m.shape.name);
        auto frame = draw(m.shape);
        View v = view(m.shape);
        std::vector<std::uint32_t> seen;
        auto look = [&](int x, int y) {
            std::uint32_t p = frame->pixel(x, y);
            if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
        };
        if (m.sides) {
            // The picture spans the stage and 50 px on each side; the margin starts past the rim.
            int left = static_cast<int>(v.stageToWindow({-60, 0}).x);
            int right = static_cast<int>(v.stageToWindow({1340, 0}).x);
            for (int y = 0; y < m.shape.height; y += 6)
                for (int x = 0; x < left; x += 6) {
                    look(x, y);
                    look(m.shape.width - 1 - x, y);
                }
            ASSERT_GT(left, 0);
            ASSERT_LT(right, m.shape.width);
        } else {
            int top = static_cast<int>(v.stageToWindow({0, -10}).y);
            for (int y = 0; y < top; y += 6)
                for (int x = 0; x < m.shape.width; x += 6) {
                    look(x, y);
                    look(x, m.shape.height - 1 - y);
                }
            ASSERT_GT(top, 0);
        }
        EXPECT_EQ(seen.size(), 1u) << "the margin shows " << seen.size() << " colours";
    }
}

}  // namespace
