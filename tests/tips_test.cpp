// The guide pigeon's tips: what each tip's frame does, the bubble's run from hiding the old text
// to showing the new, the quiet tip 7 and the quick reopening for tip 8, the two pigeon forms,
// the pointing hands, taps passing through; then the pigeon's greeting in every shipped level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "goals_fixture.h"
#include "level_routes.h"
#include "objects/goals/tips.h"

using namespace wm;
using wm::testing::kRight;

namespace {

// The tip clip on a level root, with the bubble, a text clip of thirteen frames, the guide pigeon
// of the form `$PIGEON` (with its sitting figure) and the pointing hand with its `objekthit`.
// The bubble covers x 400..900, y 20..180 and the pigeon x 920..1000, y 100..180 on the screen.
std::string levelSymbols(const std::string& pigeon) {
    std::string s = R"(
    "level": { "class": "level_tutorial", "frames": 5, "children": [
      { "name": "appcam", "symbol": "appcam", "frames": [1, 4] },
      { "name": "controlverbot", "symbol": "controlverbot", "frames": [1, 4] },
      { "name": "joysticklook", "symbol": "knopf", "x": 150, "y": 600, "frames": [1, 4] },
      { "name": "tutorial", "symbol": "tips", "frames": [1, 4] } ] },
    "appcam": { "input": false, "children": [ { "name": "app", "symbol": "world" } ] },
    "world": { "art": [ { "rect": "#88aa66", "box": [-1000, -1000, 4000, 3000] } ], "children": [
      { "name": "schatten", "symbol": "schatten", "x": 200, "y": 540 },
      { "name": "abstopper", "symbol": "mark", "x": 200, "y": 540 },
      { "name": "chara", "symbol": "mark", "x": 200, "y": 540 },
      { "name": "kameraziel", "symbol": "mark" } ] },
    "tips": { "class": "spruchblase_tut_1", "frames": 13, "children": [
      { "name": "taube", "symbol": "$PIGEON", "x": 960, "y": 180 },
      { "name": "blase", "symbol": "bubble" },
      { "name": "txt_blase", "symbol": "texts" },
      { "name": "hand", "symbol": "hand", "x": 170, "y": 560 } ] },
    "bubble": { "class": "spruchblase_ani_2", "frames": 144, "labels": { "neueblase": 1, "denken": 11, "keineblase": 85, "aufgehen": 94, "punkte": 122 },
      "art": [ { "rect": "#fff6e4", "box": [400, 20, 500, 160], "frames": [94, 144] } ] },
    "texts": { "class": "ruht", "frames": 13 },
    "pigeon5": { "class": "tutorial_taube_5", "frames": 96, "children": [
      { "name": "taube", "symbol": "pose", "frames": [70, 96] } ] },
    "pigeon6": { "class": "tutorial_taube_6", "frames": 2, "children": [ { "name": "taube", "symbol": "pose", "frames": [2, 2] } ] },
    "pose": { "class": "taube_aniKopie_6", "frames": 2, "children": [ { "name": "taube", "symbol": "figure" } ] },
    "figure": { "class": "BrieftaubeKopie_7", "frames": 20, "art": [ { "rect": "#c0c8d0", "box": [-40, -80, 80, 80] } ],
      "children": [ { "name": "flugel", "symbol": "mark" }, { "name": "flugel2", "symbol": "mark" },
                    { "name": "kopf", "symbol": "mark" }, { "name": "korper", "symbol": "mark" } ] },
    "hand": { "class": "hand_tutorial_121", "frames": 150, "children": [ { "name": "objekthit", "symbol": "mark", "y": -30 } ] },
    "walkhand": { "class": "erklärhand_laufenanimation_122", "frames": 217 }
    )";
    s.replace(s.find("$PIGEON"), 7, pigeon);
    return s;
}

class TipsTest : public goaltest::GoalsTest {
protected:
    TipsTest() { goals::registerTipClasses(registry); }
    void loadLevel(const std::string& pigeon = "pigeon5") { load(levelSymbols(pigeon)); }

    Clip& tips() { return at("tutorial"); }
    Clip& bubble() { return at("tutorial/blase"); }
    Clip& text() { return at("tutorial/txt_blase"); }
    Clip& pigeon() { return at("tutorial/taube"); }
    Clip& hand() { return at("tutorial/hand"); }
    bool textShows(int tip) { return text().visible() && text().currentFrame() == tip; }
    bool read() { return goals::tipsRead(*level); }
    // The pigeon comes and its greeting is read: the bubble is free for the next tip.
    void greet() {
        tick(3);   // the pigeon settles where it waits for the intro flight
        pigeon().play();
        ASSERT_TRUE(tickUntil([&] { return textShows(1); }, 400));
        ASSERT_TRUE(tickUntil([&] { return read(); }, goals::kReadTicks + 2));
    }
    // Ticks until `tip`'s text shows and counts how long it stays up.
    int ticksUp(int tip, int limit = 600) {
        if (!tickUntil([&] { return textShows(tip); }, limit)) return -1;
        int n = 0;
        while (textShows(tip) && n < limit) {
            tick();
            ++n;
        }
        return n;
    }
};

TEST_F(TipsTest, EachTipsFrameRestartsTheBubbleAndSetsTheChartAsItsRowSays) {
    struct Row {
        int tip;
        const char* label;
        bool plays;
        bool setsChart;
    };
    const Row rows[] = {
        {2, "neueblase", true, true},  {3, "neueblase", true, true},  {4, "neueblase", true, true},
        {5, "neueblase", true, false}, {6, "neueblase", true, false}, {7, "neueblase", true, true},
        {8, "aufgehen", true, true},   {9, "neueblase", true, true},  {10, "neueblase", true, true},
        {11, "neueblase", true, true}, {12, "neueblase", true, true}, {13, "neueblase", true, true},
        {1, "keineblase", false, false},
    };
    loadLevel();
    EXPECT_EQ(tips().currentFrame(), 1);
    EXPECT_EQ(bubble().currentLabel(), "keineblase");
    EXPECT_FALSE(bubble().isPlaying());
    EXPECT_FALSE(text().visible());
    greet();
    ASSERT_FALSE(HasFatalFailure());
    for (const Row& r : rows) {
        SCOPED_TRACE("tip " + std::to_string(r.tip));
        level->set("tutorialchart", "vorher");
        tips().gotoAndStop(r.tip);
        EXPECT_FALSE(tips().isPlaying());
        EXPECT_EQ(tips().num("blaseninfo"), r.tip);
        EXPECT_EQ(bubble().currentLabel(), r.label);
        EXPECT_EQ(bubble().isPlaying(), r.plays);
        EXPECT_EQ(word("tutorialchart"), r.setsChart ? std::to_string(r.tip) : "vorher");
        // Its text read, the bubble is free for the next row.
        if (r.tip != 1) {
            EXPECT_TRUE(tickUntil([&] { return read(); }, 400));
        }
    }
}

TEST_F(TipsTest, ANewBubbleHidesTheOldTextSwapsItAndShowsItWithTheHand) {
    loadLevel();
    greet();
    ASSERT_FALSE(HasFatalFailure());
    tips().gotoAndStop(2);
    ASSERT_TRUE(tickUntil([&] { return textShows(2); }, 200));
    EXPECT_EQ(bubble().currentFrame(), 143);
    EXPECT_TRUE(hand().isPlaying()) << "the hand points as the text comes";

    tick(goals::kReadTicks);
    tips().gotoAndStop(3);
    EXPECT_EQ(bubble().currentFrame(), 1);
    ASSERT_TRUE(runTo(bubble(), 3));
    EXPECT_FALSE(text().visible()) << "the old text goes by frame 3";
    ASSERT_TRUE(runTo(bubble(), 93));
    EXPECT_EQ(text().currentFrame(), 3) << "swapped while hidden";
    EXPECT_FALSE(text().visible());
    ASSERT_TRUE(runTo(bubble(), 143));
    EXPECT_TRUE(textShows(3));
    tick(10);
    EXPECT_EQ(bubble().currentFrame(), 144);
    EXPECT_FALSE(bubble().isPlaying());
}

// A tip that comes while the one before is still on its way or being read waits until that one's
// text has been up for three seconds; then it leaves out the thinking and the dots.
TEST_F(TipsTest, ATipThatComesWhileAnotherIsOnItsWayOrBeingReadWaitsItsTurn) {
    loadLevel();
    greet();
    ASSERT_FALSE(HasFatalFailure());
    tips().gotoAndStop(2);
    tick(120);
    ASSERT_EQ(bubble().currentFrame(), 121);
    tips().gotoAndStop(9);
    EXPECT_EQ(tips().currentFrame(), 9) << "the tutorial moves on at once";
    EXPECT_EQ(word("tutorialchart"), "9");
    EXPECT_EQ(bubble().currentFrame(), 121) << "tip 2's bubble opens on";
    EXPECT_EQ(ticksUp(2), goals::kReadTicks + 2) << "tip 2's text stays until read (and the bubble hides it on frame 3)";
    EXPECT_FALSE(read());
    int thinking = 0;
    while (!textShows(9) && thinking < 200) {
        tick();
        ++thinking;
    }
    EXPECT_LT(thinking, 60) << "a tip that waited is thought of briefly";
    EXPECT_GE(ticksUp(9), 1);
}

// Several tips that come while one is read show one after the other, each for three seconds;
// the quiet tip 7 among them closes the bubble without text and tip 8 reopens it.
TEST_F(TipsTest, TipsThatPileUpShowInTurnEachLongEnoughToRead) {
    loadLevel();
    greet();
    ASSERT_FALSE(HasFatalFailure());
    tips().gotoAndStop(5);
    ASSERT_TRUE(tickUntil([&] { return textShows(5); }, 200));
    for (int tip : {6, 7, 8, 9}) {
        tips().gotoAndStop(tip);
        tick(3);
    }
    EXPECT_EQ(word("tutorialchart"), "9");
    std::vector<int> order;
    int quietSeen = 0;
    for (int i = 0; i < 1000; ++i) {
        for (int tip : {5, 6, 8, 9})
            if (textShows(tip) && (order.empty() || order.back() != tip)) order.push_back(tip);
        if (tips().num("blaseninfo") == 7 && bubble().currentFrame() == 93 && !bubble().isPlaying()) ++quietSeen;
        tick();
    }
    EXPECT_EQ(order, (std::vector<int>{5, 6, 8, 9}));
    EXPECT_FALSE(textShows(7));
    EXPECT_GE(quietSeen, 1) << "tip 7 rested its bubble on the swap";
    std::vector<goals::TipShown> shown = goals::tipsShown(*level);
    ASSERT_EQ(shown.size(), 5u);
    for (const goals::TipShown& s : shown) {
        SCOPED_TRACE("tip " + std::to_string(s.tip));
        if (s.tip == 9) {
            EXPECT_EQ(s.left, 0u) << "the last is still up";
            continue;
        }
        EXPECT_GE(s.left - s.appeared, static_cast<std::uint64_t>(goals::kReadTicks));
    }
}

// Tip 7 closes the bubble: it rests on its swap with no text. Tip 8 reopens it from "aufgehen",
// which puts its text up in a third of the time a new bubble takes.
TEST_F(TipsTest, TipSevenRestsWithoutTextAndTipEightReopensQuickly) {
    loadLevel();
    greet();
    ASSERT_FALSE(HasFatalFailure());
    tips().gotoAndStop(6);
    ASSERT_TRUE(tickUntil([&] { return textShows(6); }, 200));
    tick(goals::kReadTicks);
    tips().gotoAndStop(7);
    ASSERT_TRUE(runTo(bubble(), 93));
    tick(60);
    EXPECT_EQ(bubble().currentFrame(), 93);
    EXPECT_FALSE(bubble().isPlaying());
    EXPECT_FALSE(text().visible());

    tips().gotoAndStop(8);
    EXPECT_EQ(bubble().currentFrame(), 94);
    int ticks = 0;
    while (!textShows(8) && ticks < 200) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 143 - 94);
}

TEST_F(TipsTest, EachPigeonWaitsForTheIntroFlightAndThenOpensTheFirstBubble) {
    struct Form {
        const char* symbol;
        int rests;   // the frame it waits on
        int opens;   // the frame it stops on again, opening the bubble
    };
    for (const Form& f : {Form{"pigeon5", 2, 96}, Form{"pigeon6", 1, 2}}) {
        SCOPED_TRACE(f.symbol);
        loadLevel(f.symbol);
        tick(300);
        EXPECT_EQ(pigeon().currentFrame(), f.rests);
        EXPECT_FALSE(pigeon().isPlaying());
        EXPECT_EQ(bubble().currentLabel(), "keineblase") << "no bubble before the pigeon comes";
        EXPECT_FALSE(bubble().isPlaying());

        pigeon().play();   // as the intro flight does on its last frame
        ASSERT_TRUE(runTo(pigeon(), f.opens));
        EXPECT_FALSE(pigeon().isPlaying());
        EXPECT_TRUE(bubble().isPlaying());
        ASSERT_NE(pigeon().child("taube"), nullptr) << "it sits in its figure";
        EXPECT_FALSE(pigeon().child("taube")->isPlaying()) << "the pose rests on its first frame";
        ASSERT_TRUE(tickUntil([&] { return textShows(1); }, 143 - 85 + 1));
        tick(20);
        EXPECT_EQ(pigeon().currentFrame(), f.opens);
    }
}

TEST_F(TipsTest, TipFiveSendsTheHandsObjekthitOutOfSight) {
    loadLevel();
    Clip& hit = *hand().child("objekthit");
    const double y = hit.y();
    tips().gotoAndStop(4);
    EXPECT_EQ(hit.y(), y);
    tips().gotoAndStop(5);
    EXPECT_EQ(hit.y(), y + 1000);
    tips().gotoAndStop(6);
    EXPECT_EQ(hit.y(), y + 1000);
}

TEST_F(TipsTest, TheHandsRestUntilPlayedThenPointOnceOrShowTheWalkAgainAndAgain) {
    loadLevel();
    hand().play();
    tick();
    EXPECT_EQ(hand().currentFrame(), 2);
    ASSERT_TRUE(runTo(hand(), 150));
    tick();
    EXPECT_EQ(hand().currentFrame(), 1) << "once round, back to rest";
    EXPECT_FALSE(hand().isPlaying());

    const Symbol* s = movie->symbol("walkhand");
    ASSERT_NE(s, nullptr);
    ClipPtr loop = stage->instantiate(*s, "erklaerhand");
    tips().addChild(loop);
    stage->runDueActions(*loop);
    tick(5);
    EXPECT_EQ(loop->currentFrame(), 1);
    EXPECT_FALSE(loop->isPlaying());
    loop->play();
    tick(215);
    EXPECT_EQ(loop->currentFrame(), 216);
    tick();
    EXPECT_EQ(loop->currentFrame(), 2) << "frame 217 goes back to 2";
    EXPECT_TRUE(loop->isPlaying());
    tick(215);
    EXPECT_EQ(loop->currentFrame(), 2) << "and again";
}

// A finger on the bubble or the pigeon reaches the level below, so a drag that ends there is a
// release on the level as every other.
TEST_F(TipsTest, TapsOnTheBubbleAndThePigeonReachTheLevelBelow) {
    loadLevel();
    greet();
    ASSERT_FALSE(HasFatalFailure());
    tips().gotoAndStop(2);
    ASSERT_TRUE(tickUntil([&] { return textShows(2); }, 200));
    for (Point p : {Point{600, 100}, Point{960, 150}}) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        Clip* hit = stage->hitTest(p.x, p.y);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit, &world());
    }
}

// ---- the shipped levels --------------------------------------------------------------------

class ShippedTips : public wm::testing::LevelRoutes {
protected:
    void TearDown() override {
        EXPECT_EQ(complaints(), std::vector<std::string>{});
        LevelRoutes::TearDown();
    }
};

// Every level greets the player: its pigeon comes once the intro flight has ended and opens the
// first tip, in its own words. The last level's pigeon simply sits there; the others fly in.
TEST_F(ShippedTips, EveryLevelsPigeonOpensItsFirstTipAfterTheIntroFlight) {
    struct Case {
        const char* level;
        int score;
        const char* pigeonClass;
    };
    const Case cases[] = {
        {"tutorial", 0, "tutorial_taube_5"}, {"mountains1", 2, "tutorial_taube_5"}, {"map3", 3, "tutorial_taube_5"},
        {"map4", 4, "tutorial_taube_5"},     {"map5", 5, "tutorial_taube_6"},
    };
    std::vector<std::string> greetings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        levelName = c.level;
        {
            DebugLog quiet;
            FileStoreService seed(folder.string(), quiet);
            auto st = seed.open("wendmoor");
            st->put("savedScore", c.score);
            ASSERT_TRUE(st->flush());
        }
        boot();
        ASSERT_TRUE(game->startInLevel(c.level));
        until([&] { return shell().clipRef(levelName + "_mc") != nullptr; }, 100, "the level to load");
        Clip& tips = at("tutorial");
        Clip& pigeon = *tips.child("taube");
        Clip& text = *tips.child("txt_blase");
        EXPECT_EQ(pigeon.className(), c.pigeonClass);
        // The intro flight's last frame sets the pigeon going; until then no bubble.
        until([&] { return pigeon.isPlaying() || pigeon.currentFrame() > 2; }, 600, "the pigeon to come");
        EXPECT_FALSE(text.visible());
        // Its greeting is up as the controls come back.
        until([&] { return controlsFree(); }, 600, "the controls");
        const std::uint64_t back = stage().tickCount();
        until([&] { return text.visible(); }, 200, "the first tip's text");
        EXPECT_LE(stage().tickCount() - back, 15u);
        EXPECT_EQ(text.currentFrame(), 1);
        EXPECT_EQ(tips.currentFrame(), 1);
        EXPECT_EQ(state("tutorialchart"), "1");
        // The words are the level's own.
        const Art* words = nullptr;
        for (const Art& a : text.symbol()->art)
            if (a.kind == ArtKind::Text && a.holds(1)) words = &a;
        ASSERT_NE(words, nullptr);
        const std::string& greeting = words->text;
        EXPECT_FALSE(greeting.empty());
        for (const std::string& g : greetings) EXPECT_NE(g, greeting);
        greetings.push_back(greeting);
    }
}

// A player who walks the tutorial's route at full speed, waiting for no tip: every tip's text
// still stays up three seconds before the next replaces it (the dump says when each was up), the
// greeting is up as the controls come back and the goodbye is read before the success card
// comes over it.
TEST_F(ShippedTips, AtFullSpeedEveryTipIsUpThreeSecondsAndTheGoodbyeBeforeTheCard) {
    enterLevel("tutorial");
    ASSERT_FALSE(HasFatalFailure());
    const long long controlsBack = static_cast<long long>(stage().tickCount());
    tutorialRoute();
    ASSERT_FALSE(HasFatalFailure());
    tap(handOverButton());
    Clip& card = *shell().child("success");
    long long covered = 0;
    until([&] { return card.currentFrame() >= 2; }, 3000, "the success card");
    covered = static_cast<long long>(stage().tickCount());

    nlohmann::json tips = nlohmann::json::parse(game->dumpState())["level"]["tips"];
    ASSERT_TRUE(tips.is_array());
    std::map<int, long long> firstUp, longestUp;
    for (const nlohmann::json& t : tips) {
        const int tip = t["tip"].get<int>();
        const long long appeared = t["appeared"].get<long long>();
        const long long left = t["left"].is_null() ? covered : std::min(covered, t["left"].get<long long>());
        if (!firstUp.count(tip)) firstUp[tip] = appeared;
        longestUp[tip] = std::max(longestUp[tip], left - appeared);
    }
    for (int tip = 1; tip <= goals::kTipCount; ++tip) {
        SCOPED_TRACE("tip " + std::to_string(tip));
        if (tip == 7) {
            EXPECT_FALSE(firstUp.count(tip)) << "the jump's last tip closes the bubble without text";
            continue;
        }
        ASSERT_TRUE(firstUp.count(tip)) << "its text never showed";
        EXPECT_GE(longestUp[tip], goals::kReadTicks);
    }
    EXPECT_LE(firstUp[1], controlsBack + 15) << "the greeting comes as the controls come back";
    EXPECT_EQ(savedScore(), 2);
}

// The tip about carrying names what was picked up: the wood, fetched from before the chasm once
// the apple's tips have come, is called the wood, not the apple.
TEST_F(ShippedTips, TheCarryingTipNamesWhatTheHandsHold) {
    using namespace wm::testing::tutorial_layout;
    using wm::testing::kLeft;
    enterLevel("tutorial");
    ASSERT_FALSE(HasFatalFailure());
    Clip& tips = at("tutorial");
    Clip& text = *tips.child("txt_blase");
    jumpTheChasm();
    ASSERT_FALSE(HasFatalFailure());
    walkUntil(kRight, [&] { return tips.currentFrame() == 10; }, 300, "tip 10");
    walkUntil(kLeft, [&] { return shadow().x() - kShadowHalf <= kChasmRight + 50; }, 400, "the chasm's far lip");
    jump(10);
    tick(10);
    ASSERT_EQ(state("charazustand"), "anland") << "came down at " << shadow().x();
    pickUp("holz");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(tips.currentFrame(), 11);
    until([&] { return text.visible() && text.currentFrame() == 11; }, 1500, "the carrying tip's text");
    std::vector<std::string> shown;
    for (const ClipPtr& wording : text.children())
        if (wording->visible())
            for (const Art& a : wording->symbol()->art)
                if (a.kind == ArtKind::Text) shown.push_back(a.text);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("wood"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find("apple"), std::string::npos) << shown[0];
}

}  // namespace

// Pictures of the tips, the telescope and the barrier for a look, written only when asked for.
TEST_F(ShippedTips, Gallery) {
    const char* dir = std::getenv("WM_TIPS_SHOTS");
    if (!dir) GTEST_SKIP() << "set WM_TIPS_SHOTS to a folder to get the pictures";
    std::filesystem::create_directories(dir);
    auto shoot = [&](const char* name) { screenshot(std::string(dir) + "/" + name + ".png"); };
    enterLevel("tutorial");
    Clip& tips = at("tutorial");
    Clip& text = *tips.child("txt_blase");
    until([&] { return text.visible(); }, 400, "the greeting");
    tick(20);
    shoot("tip_1");
    walkUntil(kRight, [&] { return tips.currentFrame() == 2; }, 300, "tip 2");
    tick(60);
    shoot("tip_2_thinking");
    walkUntil(kRight, [&] { return lookButton().currentLabel() == "erscheint"; }, 300, "the telescope's button");
    until([&] { return text.visible(); }, 200, "tip 2's text");
    shoot("tip_2");
    startALook();
    tick(12);
    shoot("look_closing_in");
    tick(140);
    shoot("look");
    endTheLook();
    shoot("look_ended");
    walk(kRight, 120);
    tick(150);
    shoot("tip_5");
    jumpTheChasm();
    walkUntil(kRight, [&] { return tips.currentFrame() == 10; }, 300, "tip 10");
    pickUp("frucht");
    tick(150);
    shoot("tip_11");
    putDown("frucht");
    walk(kRight, 60);
    tick(100);
    shoot("barrier_open");
    walkUntil(kRight, [&] { return handOverButton().currentLabel() == "erscheint"; }, 600, "the hand-over button");
    shoot("pigeons_ahead");
    enterLevel("tutorial");
    jumpTheChasm();
    walk(kRight, 150);
    tick(30);
    shoot("barrier_closed");
}
