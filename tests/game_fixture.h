#pragma once
// The whole game on a headless stage, driven only by pointer input at stage positions found
// from the content (never by writing game state).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/app_runner.h"
#include "runtime/file_store.h"
#include "runtime/headless/headless_services.h"
#include "runtime/headless/png_frame.h"
#include "runtime/raster.h"
#include "runtime/thread_loader.h"

namespace wm::testing {

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("wm-game-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        registerGameClasses(reg);
    }
    void TearDown() override {
        game.reset();
        std::filesystem::remove_all(folder);
    }

    // Starts the game from the shell movie, as the binary does, with a data folder that
    // survives restarts within the test.
    void boot(const std::string& arch = "x86_64") {
        game.reset();
        log.clear();
        sound = std::make_unique<HeadlessSound>();
        pages = std::make_unique<HeadlessPages>(log);
        adverts = std::make_unique<HeadlessAdverts>();
        lifecycle = std::make_unique<HeadlessLifecycle>();
        lifecycle->setArchitecture(arch);
        store = std::make_unique<FileStoreService>(folder.string(), log);
        loader = std::make_unique<ThreadLoader>(contentDir, ThreadLoader::Mode::Deterministic);
        Services s;
        s.log = &log;
        s.sound = sound.get();
        s.store = store.get();
        s.loader = loader.get();
        s.pages = pages.get();
        s.adverts = adverts.get();
        s.lifecycle = lifecycle.get();
        s.settings = loadSettings(contentDir, folder.string(), log);
        game = std::make_unique<Game>(reg, s, contentDir);
        game->stage().setArtHitTester(&raster);
        ASSERT_TRUE(game->start()) << game->error();
    }

    Stage& stage() { return game->stage(); }
    Clip& shell() { return *game->shell(); }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            game->step();
            if (afterTick) afterTick();
        }
    }
    // Runs after every tick, while set: a check that watches a whole walk.
    std::function<void()> afterTick;
    // Ticks until `done` holds; fails the test after `limit` ticks.
    void until(const std::function<bool()>& done, int limit, const std::string& what) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return;
            tick();
        }
        // A walkthrough cannot go on from a step it never reached: end the test here.
        if (!done()) {
            ADD_FAILURE() << "gave up waiting for " << what << " after " << limit << " ticks";
            throw std::runtime_error("gave up waiting for " + what);
        }
    }
    bool shellRestsOn(int frame) { return shell().currentFrame() == frame && !shell().isPlaying(); }

    // A stage point where a press would reach `target` (or one of its children): the first
    // point of a grid over its bounds that the hit test gives to it.
    std::optional<Point> pointOn(Clip& target) {
        Rect b = target.stageBounds();
        for (int gy = 1; gy < 8; ++gy)
            for (int gx = 1; gx < 8; ++gx) {
                double px = b.x + b.w * ((gx + 3) % 8 + 0.5) / 8.5, py = b.y + b.h * ((gy + 3) % 8 + 0.5) / 8.5;
                if (px < 0 || py < 0 || px > 1280 || py > 720) continue;
                Clip* hit = stage().hitTest(px, py);
                if (hit && target.contains(hit)) return Point{px, py};
            }
        return std::nullopt;
    }
    // Presses and releases on a clip, a few ticks apart, as a finger would.
    void tap(Clip& target) {
        auto p = pointOn(target);
        if (!p) {
            ADD_FAILURE() << "nothing of " << target.path() << " can be tapped";
            throw std::runtime_error("nothing to tap");
        }
        stage().pointerDown(p->x, p->y);
        tick(2);
        stage().pointerUp(p->x, p->y);
        tick();
    }
    void drag(Point from, Point to, int steps = 10) {
        stage().pointerDown(from.x, from.y);
        tick();
        for (int i = 1; i <= steps; ++i) {
            stage().pointerMove(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
            tick();
        }
        stage().pointerUp(to.x, to.y);
        tick();
    }
    Clip* find(const std::string& path) { return shell().descendant(path); }
    std::optional<int32_t> savedScore() {
        auto st = store->open("wendmoor");
        return st->get("savedScore");
    }
    void screenshot(const std::string& path) {
        std::string err;
        ASSERT_TRUE(writeScreenshot(stage().root(), raster, path, 1280, 720, &err)) << err;
    }
    bool playing(const char* channelField) {
        return sound->isPlaying(static_cast<ChannelId>(shell().num(channelField)));
    }

    // From a fresh start, by taps only: skip the story, leave the menu, come to rest on the map.
    void playToMap() {
        until([&] { return shellRestsOn(121); }, 200, "the story");
        Clip* story = find("story");
        ASSERT_NE(story, nullptr);
        Clip* tatsch = story->child("tatsch");
        ASSERT_NE(tatsch, nullptr);
        tap(*tatsch);
        until([&] { return shellRestsOn(322); }, 400, "the main menu");
        Clip* interact = find("interact");
        ASSERT_NE(interact, nullptr);
        tap(*interact);
        until([&] { return shellRestsOn(401); }, 400, "the map");
        Clip* layer = find("map/maponly");
        ASSERT_NE(layer, nullptr);
        until([&] { return layer->currentFrame() == 2 || layer->currentLabel() == "mapgeladen"; }, 100,
              "the map waiting for the player");
    }

    // Puts `score` in the data folder's store, as a player who has won the levels before it would
    // have it when the game boots.
    void seedScore(int score) {
        DebugLog quiet;
        FileStoreService seed(folder.string(), quiet);
        auto st = seed.open("wendmoor");
        st->put("savedScore", score);
        ASSERT_TRUE(st->flush());
    }

    std::filesystem::path folder;
    std::string contentDir = WM_SOURCE_DIR "/content";
    ClassRegistry reg;
    DebugLog log;
    CairoRasteriser raster{&log};
    std::unique_ptr<HeadlessSound> sound;
    std::unique_ptr<HeadlessPages> pages;
    std::unique_ptr<HeadlessAdverts> adverts;
    std::unique_ptr<HeadlessLifecycle> lifecycle;
    std::unique_ptr<FileStoreService> store;
    std::unique_ptr<ThreadLoader> loader;
    std::unique_ptr<Game> game;
};

}  // namespace wm::testing
