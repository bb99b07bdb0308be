// Copies of the real content with numbers, names and labels changed at seeded random places: each
// copy either fails to start with an error naming the file, or runs a few hundred ticks and
// draws a frame without crashing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_runner.h"
#include "runtime/headless/png_frame.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace wm;

namespace {

// Every number and string in a JSON tree, with object keys under "labels" (label names).
void places(json& j, std::vector<json*>& values, std::vector<std::pair<json*, std::string>>& labelKeys) {
    if (j.is_number() || j.is_string()) values.push_back(&j);
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "labels" && it->is_object())
                for (auto l = it->begin(); l != it->end(); ++l) labelKeys.emplace_back(&*it, l.key());
            places(*it, values, labelKeys);
        }
    } else if (j.is_array()) {
        for (auto& e : j) places(e, values, labelKeys);
    }
}

// Changes `count` places of the movie: numbers to edge values, strings and label names to slips.
std::string mutate(const std::string& text, std::mt19937& rng, int count) {
    json j = json::parse(text, nullptr, true, /*ignore_comments=*/true);
    std::vector<json*> values;
    std::vector<std::pair<json*, std::string>> labelKeys;
    places(j, values, labelKeys);
    const double numbers[] = {0, -1, 1e9, -1e6, 0.5, 99999999999.0, -30000};
    for (int i = 0; i < count; ++i) {
        if (!labelKeys.empty() && rng() % 5 == 0) {
            auto& [obj, key] = labelKeys[rng() % labelKeys.size()];
            if (obj->contains(key)) {
                json v = (*obj)[key];
                obj->erase(key);
                (*obj)[key + "_"] = v;
            }
            continue;
        }
        json& v = *values[rng() % values.size()];
        if (v.is_number())
            v = numbers[rng() % std::size(numbers)];
        else if (v.is_string())
            v = rng() % 2 ? v.get<std::string>() + "x" : std::string();
    }
    return j.dump(1);
}

TEST(ContentMutation, EachChangedCopyFailsClearlyOrRunsAndDraws) {
    const fs::path source = WM_SOURCE_DIR "/content";
    const fs::path base = fs::temp_directory_path() / ("wm-mutation-" + std::to_string(::getpid()));
    const struct {
        const char* file;
        const char* level;   // started in after the shell, or none
    } targets[] = {{"shell.json", nullptr}, {"tutorial.json", "tutorial"}, {"mountains1.json", "mountains1"}};
    std::mt19937 rng(20261225);
    for (int round = 0; round < 8; ++round) {
        for (const auto& t : targets) {
            const std::string what = std::string(t.file) + " round " + std::to_string(round);
            SCOPED_TRACE(what);
            const fs::path content = base / "content", data = base / "data";
            fs::remove_all(base);
            fs::create_directories(base);
            fs::copy(source, content, fs::copy_options::recursive);
            fs::create_directories(data);
            std::ifstream in(source / t.file);
            std::stringstream text;
            text << in.rdbuf();
            std::ofstream(content / t.file, std::ios::trunc) << mutate(text.str(), rng, 1 + round % 4);

            ClassRegistry reg;
            registerGameClasses(reg);
            DebugLog log;
            HeadlessPlatform platform(content.string(), data.string(), log);
            Game game(reg, platform.services(), content.string());
            game.stage().setArtHitTester(&platform.raster);
            if (!game.start()) {
                EXPECT_NE(game.error().find(t.file), std::string::npos) << game.error();
                continue;
            }
            if (t.level) game.startInLevel(t.level);
            for (int i = 0; i < 300; ++i) {
                // A tap now and then in the middle, where the menus' buttons and the levels are.
                if (i % 60 == 30) {
                    ReplayEvent tap;
                    tap.x = 640;
                    tap.y = 400;
                    tap.kind = ReplayEvent::Kind::Press;
                    game.handle(tap);
                    tap.kind = ReplayEvent::Kind::Release;
                    game.handle(tap);
                }
                game.step();
            }
            OffscreenFrame frame(platform.raster, 640, 360);
            ASSERT_TRUE(frame.ok()) << frame.error();
            frame.draw(game.stage().root());
        }
    }
    fs::remove_all(base);
}

}  // namespace
