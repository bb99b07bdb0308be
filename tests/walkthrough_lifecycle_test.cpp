// Sending the game to the background and back as a phone does, on the map and in a level,
// with the processor architecture this build really runs on: on ARM the shell's lifecycle
// handlers bring back the screen's own track (and only it), elsewhere nothing changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/sdl/sdl_services.h"
#include "walkthrough_fixture.h"

using namespace wm;
using namespace wm::testing;

namespace {

// Every music channel the shell keeps, by its field on the shell root.
constexpr const char* kChannels[] = {"introChannel",   "menuChannel",        "menuzweiChannel", "tutorialChannel",
                                     "tutorialChannelzwei", "maptwoChannel", "maptwoChannelzwei", "map3Channel",
                                     "map3Channelzwei", "map4Channel",        "map4Channelzwei", "map5Channel",
                                     "map5Channelzwei"};

class LifecycleWalkthrough : public Walkthrough {
protected:
    std::vector<std::string> playingTracks() {
        std::vector<std::string> out;
        for (const char* c : kChannels)
            if (shell().has(c) && playing(c)) out.push_back(c);
        return out;
    }
    void send(ReplayEvent::Kind kind) {
        ReplayEvent ev;
        ev.kind = kind;
        game->handle(ev);
    }
    // Away and back, a few ticks apart; then checks that `channel` alone plays and, on ARM, that
    // it was started again from its beginning with `file`.
    void awayAndBack(const char* channel, const std::string& file) {
        SCOPED_TRACE(std::string("away and back with ") + channel);
        ASSERT_EQ(playingTracks(), std::vector<std::string>{channel}) << "before going away";
        const std::size_t before = sound->calls().size();
        send(ReplayEvent::Kind::Deactivate);
        tick(3);
        if (arm) {
            EXPECT_EQ(playingTracks(), std::vector<std::string>{}) << "in the background nothing plays";
        }
        send(ReplayEvent::Kind::Activate);
        tick(3);
        EXPECT_EQ(playingTracks(), std::vector<std::string>{channel});
        std::vector<std::string> calls(sound->calls().begin() + static_cast<std::ptrdiff_t>(before), sound->calls().end());
        if (arm) {
            const std::string again = "play " + file + " 999 -> " + std::to_string(int(shell().num(channel)));
            EXPECT_EQ(std::count(calls.begin(), calls.end(), again), 1) << "the track starts again once, looping";
        } else {
            EXPECT_EQ(calls, std::vector<std::string>{}) << "without the handlers the music is left alone";
        }
    }

    const bool arm = buildArchitecture() == "ARM";
};

TEST_F(LifecycleWalkthrough, AwayAndBackOnTheMapInALevelAndOnTheMapAgain) {
    if (!arm) std::cout << "[ note ] built for " << buildArchitecture() << ": no lifecycle handlers, the music stays\n";
    boot(buildArchitecture());
    playToMap();
    Clip* layer = find("map/maponly");
    ASSERT_NE(layer, nullptr);
    until([&] { return playing("menuzweiChannel"); }, 100, "the map's music");
    awayAndBack("menuzweiChannel", "menu_music96.mp3");

    tick(31);
    tap(*layer->child("tutorial_btn"));
    levelName = "tutorial";
    until([&] { return shell().clipRef("tutorial_mc") != nullptr; }, 600, "the flight into the tutorial");
    until([&] { return controlsFree(); }, 900, "the intro flight to hand over the controls");
    closeHelp();
    awayAndBack("tutorialChannel", "tutorial_music96.mp3");

    Clip* home = shell().child("home_btn");
    ASSERT_NE(home, nullptr);
    until([&] { return !home->isPlaying() && pointOn(*home->child("menu_btn")); }, 200, "the menu button to show");
    tap(*home->child("menu_btn"));
    until([&] { return home->currentFrame() == 90 && !home->isPlaying(); }, 200, "the in-level menu to open");
    tap(*home->child("map_btn"));
    until([&] { return shellRestsOn(401); }, 400, "the return to the map");
    until([&] { return layer->currentLabel() == "mapgeladen" && !layer->isPlaying(); }, 200, "the map to settle");
    until([&] { return playingTracks() == std::vector<std::string>{"menuzweiChannel"}; }, 100,
          "the map's music alone");
    awayAndBack("menuzweiChannel", "menu_music96.mp3");
}

}  // namespace
