// The front end played through the real content by taps only: story, menu, map, a level and
// back, and the end of the game through the credits.
#include <set>
#include <string>

#include "runtime/draw.h"
#include "tests/game_fixture.h"

using namespace wm;
using wm::testing::GameFixture;

// The tests start the game with boot() and move it on by taps, or by a direct jump where the way
// there is not under test. After each step they wait with until(), which has a tick limit, for the
// shell's playhead to rest on a known frame: 322 is the main menu, 401 the map, 403 the tutorial's
// first load and 404 its reload. What they check are the clips, the channels, the log and the
// stored score that the step leaves behind.
class ShellFlow : public GameFixture {};

TEST_F(ShellFlow, AFreshStartReachesTheMapByTaps) {
    boot();
    playToMap();
    EXPECT_EQ(shell().str("geladenerfilm"), "keiner");
    EXPECT_EQ(shell().num("currentScore"), 0);
    EXPECT_TRUE(log.contains("No saved data yet."));
    EXPECT_FALSE(playing("introChannel"));
    EXPECT_FALSE(playing("menuChannel"));
    EXPECT_TRUE(playing("menuzweiChannel"));
    Clip* layer = find("map/maponly");
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->child("tutorial_btn")->visible());
    // With a score of 0 only the tutorial is open; the button's name is streamed so that a failure
    // says which one was visible.
    for (const char* b : {"mountains1_btn", "map3_btn", "map4_btn", "map5_btn"}) EXPECT_FALSE(layer->child(b)->visible()) << b;
    // An empty optional means that no score is stored at all, which is not the same as a stored 0.
    EXPECT_EQ(savedScore(), std::nullopt) << "nothing is written before a level is completed";
}

TEST_F(ShellFlow, LettingTheStoryRunLeadsToTheMenuToo) {
    boot();
    // No tap is sent here, so the timeline has to reach the menu alone; that is why the limit is
    // so much longer than for a flight.
    until([&] { return shellRestsOn(322); }, 2400, "the story to end by itself");
    EXPECT_TRUE(playing("menuChannel"));
}

TEST_F(ShellFlow, TheTutorialFlightLoadsTheLevelAndTheMenuLeadsBack) {
    boot();
    playToMap();
    Clip* layer = find("map/maponly");
    Clip* button = layer->child("tutorial_btn");
    tap(*button);
    until([&] { return shellRestsOn(403); }, 400, "the flight into the tutorial");
    // The label alone could match while the playhead is still moving, so the clip must also have
    // stopped.
    until([&] { return layer->currentLabel() == "gamegeladen" && !layer->isPlaying(); }, 100,
          "the map to rest while the level runs");
    Clip* level = shell().clipRef("tutorial_mc");
    ASSERT_NE(level, nullptr) << "the level movie is loaded";
    EXPECT_EQ(level->currentFrame(), 1);
    EXPECT_EQ(level->str("standby"), "nein");
    EXPECT_TRUE(playing("tutorialChannel"));
    EXPECT_FALSE(playing("menuzweiChannel"));
    Clip* home = shell().child("home_btn");
    ASSERT_NE(home, nullptr);
    // The tutorial's intro flight hides the menu until the messenger has landed, then opens
    // the help; close it to reach the menu.
    until([&] { return home->visible(); }, 600, "the intro flight to bring the menu back");
    Clip* help = find("tutorial");
    ASSERT_NE(help, nullptr);
    // Frames 2 to 7 count as the open help; the wait after the tap on its close button uses the
    // exact opposite of this range.
    until([&] { return help->currentFrame() >= 2 && help->currentFrame() <= 7; }, 600, "the help to open");
    ASSERT_NE(help->child("close_btn"), nullptr);
    tap(*help->child("close_btn"));
    until([&] { return help->currentFrame() < 2 || help->currentFrame() > 7; }, 100, "the help to close");
    tick(30);
    // The menu must sit directly after the loader holding the level in the child order, so that
    // the level does not cover it.
    EXPECT_EQ(shell().childIndex(home), 2);
    EXPECT_EQ(shell().childIndex(shell().clipRef("tutorialLoader")), 1);

    // The zoomed map neither covers the level nor catches its taps.
    Clip* hitMid = stage().hitTest(640, 400);
    // Hitting nothing is accepted as well; only a hit on something inside the map fails.
    EXPECT_TRUE(hitMid == nullptr || !find("map")->contains(hitMid)) << "the map caught a tap over the level";

    ASSERT_NE(home->child("menu_btn"), nullptr);
    tap(*home->child("menu_btn"));
    until([&] { return home->currentFrame() == 90 && !home->isPlaying(); }, 200, "the in-level menu to open");
    ASSERT_NE(home->child("map_btn"), nullptr);
    tap(*home->child("map_btn"));
    EXPECT_FALSE(playing("tutorialChannel")) << "the map button silences the tutorial at once";
    until([&] { return shellRestsOn(401); }, 400, "the return to the map");
    // Leaving does not discard the level: it is parked on frame 5 with standby set to "ja", and
    // the second visit below must find the same clip.
    EXPECT_EQ(level->currentFrame(), 5);
    EXPECT_EQ(level->str("standby"), "ja");
    EXPECT_TRUE(playing("menuzweiChannel"));
    until([&] { return layer->currentLabel() == "mapgeladen" && !layer->isPlaying(); }, 200, "the map to settle");
    tick(31);   // the one-second zoom back
    EXPECT_NEAR(find("map")->scaleX(), 1.0, 1e-9);

    // The second visit restarts the kept level and plays its second channel.
    tap(*button);
    // The same button now leads to 404 instead of 403, because the level is already loaded.
    until([&] { return shellRestsOn(404); }, 400, "the flight to the reload label");
    EXPECT_EQ(shell().clipRef("tutorial_mc"), level);
    EXPECT_EQ(level->currentFrame(), 1);
    EXPECT_TRUE(playing("tutorialChannelzwei"));
    // Both visits are in this log, so a second read of the file would make the count 2.
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "level_tutorial"), 1) << "the file is read once";
}

TEST_F(ShellFlow, LeavingTheTutorialWhileItsHelpIsOpenClosesTheHelp) {
    boot();
    playToMap();
    Clip* layer = find("map/maponly");
    Clip* button = layer->child("tutorial_btn");
    tap(*button);
    until([&] { return shellRestsOn(403); }, 400, "the flight into the tutorial");
    Clip* home = shell().child("home_btn");
    Clip* help = find("tutorial");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(help, nullptr);
    auto helpOpen = [&] { return help->currentFrame() >= 2 && help->currentFrame() <= 7; };
    until([&] { return home->visible() && helpOpen(); }, 900, "the tutorial to open its help");

    // The menu beside the open help leads back to the map.
    until([&] { return home->currentFrame() == 1 && !home->isPlaying(); }, 200, "the in-level menu to fade in");
    tap(*home->child("menu_btn"));
    until([&] { return home->currentFrame() == 90 && !home->isPlaying(); }, 200, "the in-level menu to open");
    tap(*home->child("map_btn"));
    // A single tick is allowed, so the help has to close at the start of the way back and not only
    // on arrival at 401.
    tick();
    EXPECT_FALSE(helpOpen()) << "the help stays over the way back";
    until([&] { return shellRestsOn(401); }, 400, "the return to the map");
    until([&] { return layer->currentLabel() == "mapgeladen" && !layer->isPlaying(); }, 200, "the map to settle");
    tick(31);
    EXPECT_FALSE(helpOpen());
    // An empty result means that no point of the button can be tapped, for example because
    // something still lies over it.
    auto p = pointOn(*button);
    ASSERT_TRUE(p.has_value()) << "the tutorial's button cannot be tapped on the map";
    tap(*button);
    until([&] { return shellRestsOn(404); }, 400, "the flight back into the tutorial");
}

namespace {

// The clip of that instance name under `from`, depth first.
Clip* findNamed(Clip& from, const std::string& name) {
    // Each child is compared before its own children, so the first match in child order wins;
    // `from` itself is not compared, and no match gives nullptr.
    for (const ClipPtr& c : from.children()) {
        if (c->name() == name) return c.get();
        if (Clip* deeper = findNamed(*c, name)) return deeper;
    }
    return nullptr;
}

// The pictures a clip and everything under it draws now.
std::set<std::string> picturesOf(const Clip& c) {
    // As a set, a picture drawn twice counts once and the drawing order does not matter.
    std::set<std::string> files;
    for (const DrawItem& item : buildDrawList(c))
        if (item.art->kind == ArtKind::Svg) files.insert(item.art->file);
    return files;
}

}  // namespace

TEST_F(ShellFlow, TheSuccessCardShowsTheRecipientTheLetterWasHandedTo) {
    // Booting again for every level keeps one level's state out of the next.
    for (const char* level : {"tutorial", "mountains1", "map3", "map4", "map5"}) {
        SCOPED_TRACE(level);
        boot();
        ASSERT_TRUE(game->startInLevel(level));
        until([&] { return shell().clipRef(std::string(level) + "_mc") != nullptr; }, 30, "the level to load");
        tick(5);
        Clip* recipient = findNamed(*shell().clipRef(std::string(level) + "_mc"), "empfanger");
        ASSERT_NE(recipient, nullptr);
        // Taken before the success screen plays, so it holds what the player saw in the level.
        std::set<std::string> inLevel = picturesOf(*recipient);

        // As the level's success clip does once the letter is handed over.
        Clip* screen = find("success");
        ASSERT_NE(screen, nullptr);
        screen->play();
        tick(60);
        Clip* card = findNamed(*screen, "empfanger");
        ASSERT_NE(card, nullptr) << "the card has no recipient";
        std::set<std::string> onCard = picturesOf(*card);
        EXPECT_FALSE(onCard.empty()) << "nobody on the card";
        // The card may show fewer pictures than the level but no others. An empty card would pass
        // this loop, hence the check before it.
        for (const std::string& f : onCard) EXPECT_TRUE(inLevel.count(f)) << f << " is not the level's recipient";
    }
}

TEST_F(ShellFlow, TheEndOfTheGameRunsTheCreditsAndRestsOnTheMainMenu) {
    boot();
    playToMap();
    // The last level's closing sequence sends the shell here.
    shell().gotoAndPlay("ende");
    std::vector<int> waits;
    until(
        [&] {
            int f = shell().currentFrame();
            // The wait's condition also samples the playhead. A stop is noted only when it differs
            // from the last one noted, so resting on 660 for many ticks and then on 706 gives
            // {660, 706}.
            if (!shell().isPlaying() && (f == 660 || f == 706 || f == 911 || f == 912) &&
                (waits.empty() || waits.back() != f))
                waits.push_back(f);
            return shellRestsOn(322);
        },
        8000, "the credits to end");
    EXPECT_EQ(waits, (std::vector<int>{660, 706, 911, 912}));
    EXPECT_TRUE(playing("menuChannel"));
    // And the menu leads to the map again, loading progress a second time.
    tap(*find("interact"));
    until([&] { return shellRestsOn(401); }, 400, "the map again");
    // One line comes from each pass through the menu; nothing was completed in between, so the
    // second load finds no progress either.
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "No saved data yet."), 2);
}
