#pragma once
// A level built from a small inline movie, started the way the shell starts one: the level root
// sits in a loader that sits in a shell holder, so the level reaches "the shell" as the parent of
// its root's parent. Used by the tests of the camera, the culling and the intro flight.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "level/camera.h"
#include "level/level_root.h"
#include "runtime/content.h"
#include "runtime/headless/headless_services.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wmtest {

// Stands in for the classes of other modules: rests on its frame 1 until it is sent elsewhere.
class Halt : public wm::Clip {
public:
    void setup() override {
        onFrame(1, [this] { stop(); });
    }
};

// Replaces every "@KEY@" in `text`.
inline std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        std::string k = "@" + key + "@";
        for (std::size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + value.size()))
            text.replace(at, k.size(), value);
    }
    return text;
}

// What the content checker says of the symbol `probe` (its JSON), one problem a line. Other
// symbols the probe may place: `x` (one frame) and `two` (two frames).
inline std::string problemsOf(const std::string& probe) {
    wm::ClassRegistry registry;
    wm::level::registerCameraClasses(registry);
    std::string text = R"({ "root": "probe", "symbols": { "x": {}, "two": { "frames": 2 }, "probe": )" + probe + " } }";
    wm::LoadResult r = wm::parseMovie(text, "test.json", WM_SOURCE_DIR "/content");
    if (!r.movie) {
        ADD_FAILURE() << r.error;
        return "(no movie)";
    }
    std::string all;
    for (const auto& p : registry.check(*r.movie->root())) all += p + "\n";
    return all;
}

// Expects the checker to find nothing in `probe` (problem "") or a complaint containing `problem`.
inline void expectProblem(const std::string& probe, const char* problem) {
    std::string problems = problemsOf(probe);
    if (*problem == 0)
        EXPECT_EQ(problems, "");
    else
        EXPECT_NE(problems.find(problem), std::string::npos) << problems;
}

class WorldTest : public ::testing::Test {
protected:
    WorldTest() {
        wm::level::registerLevelClasses(registry);
        wm::level::registerCameraClasses(registry);
        registry.add<Halt>("halt");
    }

    // Parses `text` as the movie `file` and starts its root as a level. The shell holder gets one
    // child per (instance name, symbol) in `shellChildren`, below the level's loader.
    void startLevel(const std::string& text, const std::string& file = "test.json",
                    const std::vector<std::pair<std::string, std::string>>& shellChildren = {}) {
        root = nullptr;
        shell = nullptr;
        stage.reset();
        wm::LoadResult r = wm::parseMovie(text, file, WM_SOURCE_DIR "/content");
        ASSERT_TRUE(r.movie) << r.error;
        movie = r.movie;
        log.clear();
        wm::Services services;
        services.log = &log;
        services.sound = &sound;
        stage = std::make_unique<wm::Stage>(registry, services, 30);
        wm::ClipPtr holder = stage->createContainer("shell");
        stage->root().addChild(holder);
        for (const auto& [name, symbol] : shellChildren) {
            const wm::Symbol* s = movie->symbol(symbol);
            ASSERT_NE(s, nullptr) << symbol;
            holder->addChild(stage->instantiate(*s, name));
        }
        wm::ClipPtr loader = stage->createContainer("loader");
        holder->addChild(loader);
        wm::ClipPtr level = stage->instantiate(*movie->root(), "level");
        loader->addChild(level);
        stage->runDueActions(*holder);
        shell = holder.get();
        root = level.get();
    }

    // A clip by its path of instance names below the level root ("appcam/app/chara"), or below
    // the shell holder when the path starts with "shell/".
    wm::Clip& at(const std::string& path) {
        wm::Clip* c = root;
        std::string rest = path;
        if (rest.rfind("shell/", 0) == 0) {
            c = shell;
            rest = rest.substr(6);
        }
        std::stringstream parts(rest);
        std::string name;
        while (c && std::getline(parts, name, '/')) c = c->child(name);
        if (!c) {
            ADD_FAILURE() << "no clip at " << path;
            throw std::runtime_error("no clip at " + path);
        }
        return *c;
    }
    wm::Clip& world() { return at("appcam/app"); }

    void ticks(int n) {
        for (int i = 0; i < n; ++i) stage->tick();
    }
    // Plays the level root on, as the shell does when the player leaves the level.
    void leave() { root->play(); }

    bool logged(const std::string& line) const {
        for (const auto& l : log.lines())
            if (l == line) return true;
        return false;
    }
    int logIndex(const std::string& line) const {
        const auto& lines = log.lines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }

    // Members in this order: the stage goes first and may still write to the log.
    wm::DebugLog log;
    wm::HeadlessSound sound;
    wm::ClassRegistry registry;
    std::shared_ptr<const wm::Movie> movie;
    std::unique_ptr<wm::Stage> stage;
    wm::Clip* shell = nullptr;
    wm::Clip* root = nullptr;
};

}  // namespace wmtest
