// The movie reader over any text, read as a movie of the real content folder so its imports
// resolve. It must never throw or crash, and a movie it builds must have its root. A movie it
// accepts is then put on a stage as the game would put it there, ticked for a second with a tap
// and a key in it, and drawn headless: what the reader lets through must be playable. The work
// per input is bounded (a second of ticks, one small frame); one that runs longer or takes more
// memory than the fuzzer's limits allow is a finding too.
#include <cstdlib>
#include <string>

#include "app/app_runner.h"
#include "fuzz_support.h"
#include "runtime/checker.h"
#include "runtime/headless/png_frame.h"

namespace {

constexpr int kTicks = 30;

struct Player {
    wm::ClassRegistry reg;
    wm::DebugLog log;
    wm::HeadlessPlatform platform{WM_SOURCE_DIR "/content", wmfuzz::scratch().string(), log};
    wm::OffscreenFrame frame{platform.raster, 320, 180};
    Player() { wm::registerGameClasses(reg); }
};

Player& player() {
    static Player* p = new Player;   // kept to the end of the process, as libFuzzer never returns
    return *p;
}

void send(wm::Game& game, wm::ReplayEvent::Kind kind, double x = 0, double y = 0, const char* name = "") {
    wm::ReplayEvent ev;
    ev.kind = kind;
    ev.x = x;
    ev.y = y;
    ev.name = name;
    game.handle(ev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    wm::ContentFile cf = wm::readContentFile(WM_SOURCE_DIR "/content", "fuzzed.json", &text, true);
    if (!cf.movie || !cf.errors.empty()) return 0;
    if (!cf.movie->root()) std::abort();

    Player& p = player();
    p.log.clear();
    wm::Game game(p.reg, p.platform.services(), WM_SOURCE_DIR "/content");
    game.stage().setArtHitTester(&p.platform.raster);
    game.stage().setFps(cf.movie->fps);
    wm::ClipPtr root = game.stage().instantiate(*cf.movie->root(), "fuzzed");
    game.stage().root().addChild(root);
    game.stage().runDueActions(*root);
    using K = wm::ReplayEvent::Kind;
    for (int t = 0; t < kTicks; ++t) {
        if (t == 5) send(game, K::Press, 640, 400);
        if (t == 8) send(game, K::Release, 640, 400);
        if (t == 12) send(game, K::KeyDown, 0, 0, "right");
        if (t == 20) send(game, K::KeyUp, 0, 0, "right");
        game.step();
    }
    if (p.frame.ok()) p.frame.draw(game.stage().root());
    return 0;
}
