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

    // Draws the stage into a window of the shape, as that window shows it, with the bare
    // background marked.
    std::unique_ptr<OffscreenFrame> draw(const Shape& s) {
        game->setWindowSize(s.width, s.height);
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

namespace {

// In any window shape the controls keep to the window's own corners and edges, where thumbs
// rest on a phone: as far from the window's edges as they are from the stage's in a 16:9
// window, and a press where they are drawn reaches them.
class ControlsAtTheEdges : public WindowShapes {
protected:
    struct Control {
        const char* name;
        const char* path;    // in the level, or with "shell:" in the shell
        int h, v;            // the window edges it keeps to: -1 left / top, 1 right / bottom
        bool pressed;        // a press reaches it (the pigeon and its branch take none)
    };
    // The gaps (window pixels) from a stage rect's sides to the edges it keeps to.
    static Point gaps(const Rect& stageRect, const Shape& s, int h, int v) {
        const View view = View::fit(s.width, s.height);
        const Point a = view.stageToWindow({stageRect.x, stageRect.y});
        const Point b = view.stageToWindow({stageRect.x + stageRect.w, stageRect.y + stageRect.h});
        return {h < 0 ? a.x : s.width - b.x, v < 0 ? a.y : s.height - b.y};
    }
};

TEST_F(ControlsAtTheEdges, SitAtTheWindowsCornersAndTakePressesWhereTheyAreDrawn) {
    goToLevel("tutorial", 0);
    ASSERT_FALSE(HasFatalFailure());
    const Control controls[] = {
        {"the menu button", "shell:home_btn/menu_btn", -1, -1, true},
        {"the pigeon's branch", "tutorial/ast", 1, -1, false},
        {"the pigeon", "tutorial/taube", 1, -1, false},
        {"the joystick", "joysticklook", -1, 1, true},
        {"the spring", "steuerungoben", 1, 1, true},
    };
    auto clipOf = [&](const Control& c) -> Clip& {
        const std::string path = c.path;
        return path.rfind("shell:", 0) == 0 ? *find(path.substr(6)) : at(path);
    };
    const Shape standard{"16:9", 1280, 720};
    std::vector<Point> atStandard;
    game->setWindowSize(standard.width, standard.height);
    for (const Control& c : controls) atStandard.push_back(gaps(clipOf(c).stageBounds(), standard, c.h, c.v));
    for (const Shape& s : {Shape{"20:9", 1600, 720}, kWide, kBoxy}) {
        SCOPED_TRACE(s.name);
        game->setWindowSize(s.width, s.height);
        const View view = View::fit(s.width, s.height);
        for (std::size_t i = 0; i < std::size(controls); ++i) {
            const Control& c = controls[i];
            SCOPED_TRACE(c.name);
            Clip& clip = clipOf(c);
            const Rect b = clip.stageBounds();
            const Point g = gaps(b, s, c.h, c.v);
            EXPECT_NEAR(g.x, atStandard[i].x * view.scale, 1) << "from the window's side";
            EXPECT_NEAR(g.y, atStandard[i].y * view.scale, 1) << "from the window's top or bottom";
            if (!c.pressed) continue;
            // The middle of what is drawn, as the window reports a finger there.
            const Point w = view.stageToWindow({b.x + b.w / 2, b.y + b.h / 2});
            const Point p = view.windowToStage(w);
            Clip* hit = stage().hitTest(p.x, p.y);
            EXPECT_TRUE(hit && clip.contains(hit)) << "a press where it is drawn reaches " << (hit ? hit->path() : "nothing");
        }
        // The pigeon's bubble and its text stay inside the window.
        for (const char* part : {"tutorial/blase", "tutorial/txt_blase"}) {
            const Rect b = at(part).stageBounds();
            const Point from = view.stageToWindow({b.x, b.y}), to = view.stageToWindow({b.x + b.w, b.y + b.h});
            EXPECT_TRUE(from.x >= 0 && from.y >= 0 && to.x <= s.width && to.y <= s.height) << part << " leaves the window";
        }
    }
}

// A thumb on the joystick where a wide window draws it walks the way it slides, and holding it
// still walks nowhere.
TEST_F(ControlsAtTheEdges, TheJoystickDrawnAtTheEdgeWalksTheWayTheThumbSlides) {
    goToLevel("tutorial", 0);
    ASSERT_FALSE(HasFatalFailure());
    game->setWindowSize(kWide.width, kWide.height);
    const Point c = stickCentre();
    ASSERT_LT(c.x, 0) << "the joystick lies in the window's margin, left of the stage";
    const double x0 = x();
    stage().pointerDown(c.x, c.y);
    tick(20);
    EXPECT_NEAR(x(), x0, 0.01) << "a thumb held still on the joystick walks";
    stage().pointerMove(c.x + 45, c.y);
    tick();
    stage().pointerMove(c.x + 90, c.y);
    tick(20);
    EXPECT_GT(x(), x0 + 40) << "a thumb slid right does not walk right";
    stage().pointerUp(c.x + 90, c.y);
    tick(3);
}

// A window taller than wide asks to turn the device, over everything and taking every press,
// and the game waits; turned back, it plays on where it was.
TEST_F(ControlsAtTheEdges, AnUprightWindowAsksToTurnTheDevice) {
    goToLevel("tutorial", 0);
    ASSERT_FALSE(HasFatalFailure());
    Clip& menu = *find("home_btn/menu_btn");
    const Rect b = menu.stageBounds();
    const Point onMenu{b.x + b.w / 2, b.y + b.h / 2};
    game->setWindowSize(kTall.width, kTall.height);
    EXPECT_TRUE(game->waitsForLandscape());
    Clip* hit = stage().hitTest(onMenu.x, onMenu.y);
    EXPECT_FALSE(hit && menu.contains(hit)) << "the menu button takes a press through the card";
    auto frame = draw(kTall);
    const std::uint32_t card = 0x2b3a4a;
    for (Point p : {Point{10, 10}, Point{700, 1270}, Point{360, 150}})
        EXPECT_EQ(frame->pixel(int(p.x), int(p.y)), card) << "the card does not cover " << p.x << "," << p.y;
    int letters = 0;
    for (int x = 0; x < kTall.width; x += 2)
        for (int y = 660; y < 770; y += 2) letters += frame->pixel(x, y) != card;
    EXPECT_GT(letters, 100) << "the card says nothing";
    game->setWindowSize(1280, 720);
    EXPECT_FALSE(game->waitsForLandscape());
    hit = stage().hitTest(onMenu.x, onMenu.y);
    EXPECT_TRUE(hit && menu.contains(hit));
}

}  // namespace
