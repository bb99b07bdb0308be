// wendmoor-shots OUTDIR [--shapes WxH,...]: plays the game headless by taps and writes the
// README's pictures: the story, the main menu, the map, the success screen and each level, and
// the map and one level in a wide phone's window. With --shapes it writes every picture in each
// of the window sizes given instead, named NAME_WxH.png, to check how each screen fills them.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_runner.h"
#include "runtime/headless/png_frame.h"

using namespace wm;

namespace {

struct Shape {
    int width, height;
    std::string suffix;   // added to the picture's name
};

// The README's pictures: the 16:9 window, and a wide phone's 20:9 for the pictures named here.
const Shape kStandard{1280, 720, ""};
const Shape kWide{1600, 720, "_20x9"};
const char* const kWideShots[] = {"map", "level_map4"};

struct Shots {
    Game& game;
    Rasteriser& raster;
    std::string dir;
    const std::vector<Shape>* shapes = nullptr;   // null: the README's set
    bool ok = true;

    Clip& shell() { return *game.shell(); }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) game.step();
    }
    bool until(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit && !done(); ++i) tick();
        return done();
    }
    bool restsOn(int frame) { return shell().currentFrame() == frame && !shell().isPlaying(); }
    void tapAt(double x, double y) {
        game.stage().pointerDown(x, y);
        tick(2);
        game.stage().pointerUp(x, y);
        tick();
    }
    void tapOn(Clip* c) {
        if (!c) {
            ok = false;
            return;
        }
        Rect b = c->stageBounds();
        tapAt(b.x + b.w / 2, b.y + b.h / 2);
    }
    void shot(const std::string& name, bool reached) {
        if (!reached) {
            std::fprintf(stderr, "wendmoor-shots: %s: the game did not get there\n", name.c_str());
            ok = false;
            return;
        }
        std::vector<Shape> these;
        if (shapes) {
            these = *shapes;
        } else {
            these.push_back(kStandard);
            for (const char* wide : kWideShots)
                if (name == wide) these.push_back(kWide);
        }
        for (const Shape& shape : these) {
            std::string err, path = dir + "/" + name + shape.suffix + ".png";
            // Drawn as that window would show it (its controls at its edges); the game then goes
            // on in the 16:9 window the taps are aimed at.
            game.setWindowSize(shape.width, shape.height);
            const bool written = writeScreenshot(game.stage().root(), raster, path, shape.width, shape.height, &err);
            game.setWindowSize(kStandard.width, kStandard.height);
            if (!written) {
                std::fprintf(stderr, "wendmoor-shots: %s: %s\n", path.c_str(), err.c_str());
                ok = false;
                continue;
            }
            std::printf("%s\n", path.c_str());
        }
    }
};

// "1600x720,960x720" to shapes; false on anything else.
bool parseShapes(const std::string& list, std::vector<Shape>& out) {
    std::stringstream in(list);
    std::string one;
    while (std::getline(in, one, ',')) {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        if (std::sscanf(one.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 16 || h < 16 ||
            w > 8192 || h > 8192)
            return false;
        out.push_back({w, h, "_" + one});
    }
    return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Shape> shapes;
    const bool custom = argc == 4 && std::string(argv[2]) == "--shapes";
    if ((argc != 2 && !custom) || (custom && !parseShapes(argv[3], shapes))) {
        std::fprintf(stderr, "usage: wendmoor-shots OUTDIR [--shapes WxH,...]\n");
        return 2;
    }
    const std::vector<Shape>* chosen = custom ? &shapes : nullptr;
    std::filesystem::create_directories(argv[1]);
    // A fresh data folder of this run's own: the pictures start from a new player.
    std::string dataDir = (std::filesystem::temp_directory_path() / "wendmoor-shots-XXXXXX").string();
    if (!mkdtemp(dataDir.data())) {
        std::fprintf(stderr, "wendmoor-shots: cannot make a data folder in %s\n",
                     std::filesystem::temp_directory_path().c_str());
        return 1;
    }

    ClassRegistry reg;
    registerGameClasses(reg);
    DebugLog log;
    std::string contentDir = WM_SOURCE_DIR "/content";
    HeadlessPlatform platform(contentDir, dataDir, log);
    Game game(reg, platform.services(), contentDir);
    game.stage().setArtHitTester(&platform.raster);
    if (!game.start()) {
        std::fprintf(stderr, "wendmoor-shots: %s\n", game.error().c_str());
        return 1;
    }
    Shots s{game, platform.raster, argv[1], chosen};

    // Checking the window shapes, more screens are pictured: the story's later scenes, the title,
    // the info card, the clouds of the flight into a level, each level's far end (where its intro
    // opens) and the credits.
    const bool every = chosen != nullptr;
    s.tick(240);
    s.shot("story", true);
    if (every)
        for (int scene : {2, 3, 4, 5}) {
            s.tick(420);
            s.shot("story_" + std::to_string(scene), true);
        }
    s.tapAt(640, 360);   // skips the story
    if (every) {
        s.tick(60);
        s.shot("title", true);
    }
    s.shot("menu", s.until([&] { return s.restsOn(322); }, 600) && (s.tick(40), true));
    if (every) {
        Clip* social = s.shell().child("social");
        Clip* stamp = social ? social->child("marke") : nullptr;
        // The stamp takes a tap once its entrance has come to rest.
        s.until([&] { return social && !social->isPlaying(); }, 100);
        s.tapOn(stamp);
        s.tick(120);
        s.shot("info", social && social->currentFrame() > 100);
        Clip* close = social ? social->child("backbtn") : nullptr;
        s.tapOn(close);
        s.until([&] { return social && social->currentFrame() == 1; }, 200);
    }
    s.tapOn(s.shell().child("interact"));
    s.shot("map", s.until([&] { return s.restsOn(401); }, 600) && (s.tick(45), true));
    Clip* layer = s.shell().child("map") ? s.shell().child("map")->child("maponly") : nullptr;
    s.tapOn(layer ? layer->child("tutorial_btn") : nullptr);
    if (every) {
        s.shot("flight", s.until([&] { return layer && layer->currentFrame() >= 90; }, 200));
        s.shot("clouds", s.until([&] { return layer && layer->currentFrame() >= 125; }, 200));
    }
    // The success screen shows over the level it follows.
    if (!s.until([&] { return s.shell().clipRef("tutorial_mc") != nullptr; }, 600)) s.ok = false;
    s.tick(300);
    // The tutorial opens its help on arrival; a player closes it before walking to the recipient.
    if (Clip* help = s.shell().child("tutorial")) {
        auto open = [help] { return help->currentFrame() >= 2 && help->currentFrame() <= 7; };
        if (open()) s.tapOn(help->child("close_btn"));
        if (!s.until([&] { return !open(); }, 200)) s.ok = false;
    }
    // The success screen as a delivered letter brings it up.
    if (Clip* screen = s.shell().child("success")) screen->play();
    Clip* success = s.shell().child("success");
    s.shot("success", success && s.until([&] {
        Clip* button = success->child("map_btn2");
        return success->currentFrame() == 198 && button && button->visible();
    }, 600) && (s.tick(20), true));

    // Each level as it stands once its intro flight has handed over the controls.
    for (const char* level : {"tutorial", "mountains1", "map3", "map4", "map5"}) {
        DebugLog levelLog;
        HeadlessPlatform fresh(contentDir, dataDir, levelLog);
        Game one(reg, fresh.services(), contentDir);
        one.stage().setArtHitTester(&fresh.raster);
        Shots shots{one, fresh.raster, argv[1], chosen};
        bool started = one.start() && one.startInLevel(level);
        if (started && every) {
            const std::string root = std::string(level) + "_mc";
            started = shots.until([&] { return one.shell() && one.shell()->clipRef(root); }, 200);
            shots.tick(40);
            shots.shot(std::string("level_") + level + "_far", started);
            shots.tick(250);
        } else if (started) {
            shots.tick(330);
        }
        shots.shot(std::string("level_") + level, started);
        if (started && every) {
            // Against the left edge, where the camera shows most of what lies beyond it.
            one.stage().pointerDown(170, 560);
            shots.tick();
            one.stage().pointerMove(80, 560);
            shots.tick(160);
            one.stage().pointerUp(80, 560);
            shots.tick(40);
            shots.shot(std::string("level_") + level + "_left", true);
        }
        if (started && std::string(level) == "map5") {
            // Along the low lane until the first wolf stands in view beside the pigeon, whose
            // bubble gives way to it.
            Clip* root = one.currentLevel();
            Clip* wolf = root ? root->descendant("appcam/app/enemy") : nullptr;
            Clip* chara = root ? root->clipRef("chara") : nullptr;
            one.stage().pointerDown(170, 560);
            shots.tick();
            one.stage().pointerMove(170, 650);
            bool inView = shots.until([&] { return chara && chara->y() >= 150; }, 200);
            one.stage().pointerMove(260, 560);
            inView = inView && shots.until([&] { return wolf && wolf->stageBounds().x < 900; }, 900);
            one.stage().pointerUp(260, 560);
            shots.tick(30);
            shots.shot("level_map5_wolves", inView);
        }
        s.ok = s.ok && shots.ok;
    }
    if (every) {
        // The credits, from their first frame.
        DebugLog endLog;
        HeadlessPlatform fresh(contentDir, dataDir, endLog);
        Game end(reg, fresh.services(), contentDir);
        Shots shots{end, fresh.raster, argv[1], chosen};
        bool started = end.start();
        if (started) end.shell()->gotoAndPlay(589);
        for (int part = 1; part <= 3; ++part) {
            shots.tick(started ? 150 : 0);
            shots.shot("credits_" + std::to_string(part), started);
        }
        s.ok = s.ok && shots.ok;
    }
    std::filesystem::remove_all(dataDir);
    return s.ok ? 0 : 1;
}
