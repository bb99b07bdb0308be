// wendmoor-shots OUTDIR: plays the game headless by taps and writes the README's pictures:
// the story, the main menu, the map, the success screen and each level.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/app_runner.h"
#include "runtime/headless/png_frame.h"

using namespace wm;

namespace {

struct Shots {
    Game& game;
    Rasteriser& raster;
    std::string dir;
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
        std::string err, path = dir + "/" + name + ".png";
        if (!reached) {
            std::fprintf(stderr, "wendmoor-shots: %s: the game did not get there\n", name.c_str());
            ok = false;
            return;
        }
        if (!writeScreenshot(game.stage().root(), raster, path, 1280, 720, &err)) {
            std::fprintf(stderr, "wendmoor-shots: %s: %s\n", path.c_str(), err.c_str());
            ok = false;
            return;
        }
        std::printf("%s\n", path.c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wendmoor-shots OUTDIR\n");
        return 2;
    }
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
    Shots s{game, platform.raster, argv[1]};

    s.tick(240);
    s.shot("story", true);
    s.tapAt(640, 360);   // skips the story
    s.shot("menu", s.until([&] { return s.restsOn(322); }, 600) && (s.tick(40), true));
    s.tapOn(s.shell().child("interact"));
    s.shot("map", s.until([&] { return s.restsOn(401); }, 600) && (s.tick(45), true));
    Clip* layer = s.shell().child("map") ? s.shell().child("map")->child("maponly") : nullptr;
    s.tapOn(layer ? layer->child("tutorial_btn") : nullptr);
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
        Shots shots{one, fresh.raster, argv[1]};
        bool started = one.start() && one.startInLevel(level);
        if (started) shots.tick(330);
        shots.shot(std::string("level_") + level, started);
        s.ok = s.ok && shots.ok;
    }
    std::filesystem::remove_all(dataDir);
    return s.ok ? 0 : 1;
}
