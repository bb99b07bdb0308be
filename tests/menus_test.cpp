// The in-level menu, the help overlay and the success screen, played through taps and ticks on
// the game's own content (shell_menus.json) under a stand-in shell root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/content.h"
#include "runtime/headless/headless_services.h"
#include "runtime/headless/png_frame.h"
#include "runtime/raster.h"
#include "runtime/stage.h"
#include "shell/menus.h"
#include "shell/shell_api.h"
#include "tests/picture_dir.h"

using namespace wm;

namespace {

// The three clips where the shell places them, above a root that only rests and, on its
// return label, notes how many sound calls had been made by then.
const char* kMovie = R"({
  "root": "shell",
  "import": ["shell_menus.json"],
  "symbols": {
    "shell": {
      "class": "wendmoor_shell", "frames": 430, "labels": { "zuruckzumenu": 420 },
      "children": [
        { "name": "home_btn", "symbol": "menu_btn_108" },
        { "name": "tutorial", "symbol": "tutorial_112" },
        { "name": "success", "symbol": "success_102" }
      ]
    }
  }
})";

// Holds a reference to the fixture's sound service, so that service must outlive every shell built
// from it. The count saved on frame 420 is a plain number on the clip, where a test reads it back
// with num().
class StandInShell : public Clip {
public:
    explicit StandInShell(const HeadlessSound& sound) : sound_(sound) {}
    void setup() override {
        onFrame(1, [this] { stop(); });
        onFrame(420, [this] { set("soundCallsOnReturn", static_cast<double>(sound_.calls().size())); });
    }

private:
    const HeadlessSound& sound_;
};

class MenusTest : public ::testing::Test {
protected:
    // Builds a fresh movie and stage. Several tests call this again by hand for each row of a
    // table, and the members it doesn't assign, such as the sound log, carry over between those
    // rows.
    void SetUp() override {
        shell::registerMenuClasses(reg);
        // The factory captures this fixture and passes on its sound, so the clip it makes records
        // the same calls the tests count.
        reg.add(shell::kShellClass, ClassInfo{[this] { return std::make_shared<StandInShell>(sound); }, {}});
        LoadResult r = parseMovie(kMovie, "test.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(r.movie) << r.error;
        movie = r.movie;
        Services s;
        s.log = &log;
        s.sound = &sound;
        s.pages = &pages;
        s.adverts = &adverts;
        stage = std::make_unique<Stage>(reg, s);
        ClipPtr made = stage->instantiate(*movie->root(), "shell");
        stage->root().addChild(made);
        // The frame-1 actions run before the first tick, so the shell has already stopped and
        // tests can expect it to rest on frame 1.
        stage->runDueActions(*made);
        // A plain pointer with no ownership: the clip lives in the stage's tree, and the pointer
        // is replaced when SetUp runs again.
        root = made.get();
        tick();
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) stage->tick();
    }
    // Ticks until `done` holds; fails the test after `limit` ticks.
    void tickUntil(const std::function<bool()>& done, const std::string& what, int limit = 600) {
        // The condition is checked before the first tick and again after each one, so an already
        // true condition costs no ticks and a test for one exact frame can't be stepped over.
        for (int i = 0; i < limit && !done(); ++i) tick();
        ASSERT_TRUE(done()) << "never happened: " << what;
    }
    // Press and release come with no tick between them. Many tests check the result straight
    // after, so whatever a tap triggers has to happen inside these two calls.
    void tapAt(double x, double y) {
        stage->pointerDown(x, y);
        stage->pointerUp(x, y);
    }
    void tap(const Clip& c) {
        // The tap is aimed by position, at the middle of the clip's bounds: x 100 and width 40
        // give 120. It goes through the stage's own hit testing, so a clip that isn't answering
        // there gets nothing.
        Rect b = c.stageBounds();
        tapAt(b.x + b.w / 2, b.y + b.h / 2);
    }
    // Taps the named child of `parent`, which must be there.
    void tapChild(Clip& parent, const char* name) {
        Clip* c = parent.child(name);
        ASSERT_NE(c, nullptr) << parent.path() << " has no " << name;
        tap(*c);
    }

    // These look the clips up from the current root on each call, so they stay right after SetUp
    // has built a new stage. A reference kept across that would not.
    Clip& menu() { return *root->child("home_btn"); }
    Clip& help() { return *root->child("tutorial"); }
    Clip& success() { return *root->child("success"); }
    // Null on frames where the overlay doesn't hold the child, so tests assert it before use. For
    // the text, null is how a closed overlay is recognised.
    Clip* marker() { return help().child("marke"); }
    Clip* pageText() { return help().child("text"); }

    bool restsOn(const Clip& c, int frame) const { return c.currentFrame() == frame && !c.isPlaying(); }
    // Expects a closed menu resting on frame 1. The same button starts the closing when the menu
    // is already open, and then frame 90 would not be where it comes to rest.
    void openMenu() {
        tapChild(menu(), "menu_btn");
        tickUntil([&] { return restsOn(menu(), 90); }, "the menu opens");
    }
    // Through the menu's help button, then until the marker has landed.
    void openHelpFromMenu() {
        openMenu();
        tapChild(menu(), "help_btn");
        // The flight rests on its frame 30 and the text appears on its frame 24, so 30 ticks from
        // the tap cover both.
        tick(30);
    }
    int soundCalls(const std::string& call) const {
        int n = 0;
        // Compares the whole entry and adds one for each match, so "stop 1" isn't counted for an
        // entry "stop 12".
        for (const auto& c : sound.calls()) n += c == call;
        return n;
    }

    // Declaration order matters: members are destroyed in reverse, so the stage goes before the
    // services, movie and registry it was built with.
    ClassRegistry reg;
    std::shared_ptr<const Movie> movie;
    DebugLog log;
    HeadlessSound sound;
    // Built from the log, so the log has to be declared above it.
    HeadlessPages pages{log};
    HeadlessAdverts adverts;
    std::unique_ptr<Stage> stage;
    Clip* root = nullptr;
};

// ---- in-level menu -------------------------------------------------------------------------

TEST_F(MenusTest, TheClosedMenuShowsOnlyItsButtonAndOpensOnATap) {
    EXPECT_TRUE(restsOn(menu(), 1));
    ASSERT_NE(menu().child("menu_btn"), nullptr);
    for (const char* name : {"map_btn", "back_btn", "help_btn"}) EXPECT_EQ(menu().child(name), nullptr) << name;

    tapChild(menu(), "menu_btn");
    tick();
    EXPECT_TRUE(menu().isPlaying());
    // A tap while it opens neither stops nor restarts the opening.
    tick(30);
    tapChild(menu(), "menu_btn");
    // Read after the tap, so the step of exactly one frame below shows that the tap did not stop
    // the timeline.
    int before = menu().currentFrame();
    tick();
    EXPECT_EQ(menu().currentFrame(), before + 1);
    // Its buttons answer only once it is open.
    tickUntil([&] { return menu().currentFrame() == 75; }, "all buttons are out");
    // By frame 75 the buttons exist and can be found, but the menu is still playing, so neither
    // the shell nor the overlay may move.
    tapChild(menu(), "map_btn");
    tapChild(menu(), "help_btn");
    EXPECT_TRUE(restsOn(*root, 1));
    EXPECT_TRUE(restsOn(help(), 1));
    tickUntil([&] { return !menu().isPlaying(); }, "the opening ends");
    EXPECT_EQ(menu().currentFrame(), 90);
    for (const char* name : {"menu_btn", "map_btn", "back_btn", "help_btn"}) EXPECT_NE(menu().child(name), nullptr) << name;
}

TEST_F(MenusTest, TheOpenMenusButtons) {
    struct Case {
        const char* button;
        bool toMap;
        bool opensHelp;
    };
    const Case cases[] = {
        {"menu_btn", false, false},
        {"back_btn", false, false},
        {"map_btn", true, false},
        {"help_btn", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The fixture has no TearDown of its own, so this is the empty base one. The fresh start
        // for each row comes from SetUp replacing the stage.
        TearDown();
        SetUp();
        openMenu();
        tapChild(menu(), c.button);
        // Checked with no tick since the tap: the map button has already put the shell on 420 and
        // set it playing, while the other buttons leave it resting on 1.
        EXPECT_EQ(root->currentFrame(), c.toMap ? 420 : 1);
        EXPECT_EQ(root->isPlaying(), c.toMap);
        EXPECT_EQ(help().currentFrame(), c.opensHelp ? 2 : 1);
        if (c.opensHelp) {
            // the overlay's first page shuts the menu at once
            EXPECT_TRUE(restsOn(menu(), 1));
            // The menu is back on frame 1 already, so there is no closing animation for the checks
            // below to follow.
            continue;
        }
        // the others play the closing animation and come to rest closed
        tick();
        // The open menu rested on 90 and the tap set it playing, so one tick brings it to 91, the
        // first closing frame.
        EXPECT_EQ(menu().currentFrame(), 91);
        tickUntil([&] { return !menu().isPlaying(); }, "the menu closes");
        EXPECT_EQ(menu().currentFrame(), 1);
        EXPECT_EQ(menu().child("map_btn"), nullptr);
    }
}

TEST_F(MenusTest, TheMapButtonSilencesOnlyTheTutorialTrackAfterSendingTheShellBack) {
    ChannelId tutorial = sound.play("tutorial_music96.mp3", 999);
    ChannelId tutorialAgain = sound.play("tutorial_music96.mp3", 999);
    ChannelId other = sound.play("map3_music96.mp3", 999);
    // The map button finds the tracks through these variables on the shell, so the channel ids
    // must be stored before it is tapped. Two channels of the same file show that both variables
    // are honoured.
    root->set("tutorialChannel", tutorial);
    root->set("tutorialChannelzwei", tutorialAgain);
    root->set("map3Channel", other);
    openMenu();
    // Taken after the three tracks have started and the menu has opened, so what the log gains
    // from here on comes from the map button.
    std::size_t before = sound.calls().size();

    tapChild(menu(), "map_btn");
    EXPECT_FALSE(sound.isPlaying(tutorial));
    EXPECT_FALSE(sound.isPlaying(tutorialAgain));
    EXPECT_TRUE(sound.isPlaying(other)) << "other levels' tracks run on until the return stretch stops them";
    // Reaching frame 420 runs the shell's action inside the tap, which saves the log's size at
    // that moment. Had the two stops come first, the saved number would be before + 2.
    EXPECT_EQ(root->num("soundCallsOnReturn"), static_cast<double>(before)) << "the shell goes back before the stops";
    EXPECT_EQ(soundCalls("stop " + std::to_string(tutorial)), 1);
    EXPECT_EQ(soundCalls("stop " + std::to_string(tutorialAgain)), 1);
}

TEST_F(MenusTest, TheMapButtonWithNoTutorialTrackStopsNothing) {
    openMenu();
    tapChild(menu(), "map_btn");
    EXPECT_EQ(root->currentFrame(), 420);
    // No channel variables were set on the shell, so no stop may be sent. An empty log also shows
    // that opening the menu makes no sound call.
    EXPECT_TRUE(sound.calls().empty());
}

TEST_F(MenusTest, FadingOutLeavesNothingToTapAndFadingInClosesTheMenuAgain) {
    menu().gotoAndPlay("ausblenden");
    tickUntil([&] { return !menu().isPlaying(); }, "the fade-out ends");
    EXPECT_EQ(menu().currentFrame(), 144);
    EXPECT_EQ(menu().numChildren(), 0u);
    // Uses fixed coordinates because the faded-out menu has no child left whose bounds could be
    // measured.
    tapAt(80, 80);
    tick();
    EXPECT_TRUE(restsOn(menu(), 144)) << "a faded-out menu cannot be opened";

    menu().gotoAndPlay("einblenden");
    tickUntil([&] { return !menu().isPlaying(); }, "the fade-in ends");
    EXPECT_EQ(menu().currentFrame(), 1);
    // Opening it fully proves that the fade-in restored a working button and not just the frame
    // number.
    openMenu();
}

// ---- help overlay --------------------------------------------------------------------------

TEST_F(MenusTest, TheHelpButtonOpensPageOneWhileTheMarkerFliesIn) {
    openMenu();
    tapChild(menu(), "help_btn");
    EXPECT_TRUE(restsOn(help(), 2));
    EXPECT_EQ(help().currentLabel(), "anfang");
    ASSERT_NE(marker(), nullptr);
    // The marker itself stands still on its label while the flight runs on the timeline of its
    // child "anflug", so the ticks below follow that child.
    EXPECT_EQ(marker()->currentFrame(), marker()->labelFrame("kommt_her"));
    EXPECT_FALSE(marker()->isPlaying());
    Clip* flight = marker()->child("anflug");
    ASSERT_NE(flight, nullptr);
    ASSERT_NE(pageText(), nullptr);
    // The text is already on the right page while still hidden; the flight reaching frame 24
    // merely reveals it.
    EXPECT_EQ(pageText()->currentFrame(), 1);

    tickUntil([&] { return flight->currentFrame() == 23; }, "the marker's flight nears its end");
    EXPECT_FALSE(pageText()->visible()) << "the text waits for the marker";
    tick();
    EXPECT_EQ(flight->currentFrame(), 24);
    EXPECT_TRUE(pageText()->visible());
    // Six ticks take the flight from 24 to 30, and the other four show that it stays there.
    tick(10);
    EXPECT_TRUE(restsOn(*flight, 30));
}

TEST_F(MenusTest, PagingThroughTheHelp) {
    enum Press { Next, Back, Close };
    struct Case {
        const char* what;
        std::vector<Press> presses;
        int frame;            // where the overlay rests afterwards
        int page;             // the text's frame (0: no text, the overlay is closed)
        const char* marker;   // the marker's label
    };
    // While a page shows, the overlay's frame is the page number plus one: page 1 is frame 2 and
    // page 6 is frame 7. Closing leads to frame 9 from whichever page. Five Next, Back, Next goes
    // 7, 6, 7. The marker's label tells of the last change that took effect, so Back on page 1
    // leaves it as it was.
    const Case cases[] = {
        {"nothing pressed", {}, 2, 1, "kommt_her"},
        {"back on page 1 does nothing", {Back}, 2, 1, "kommt_her"},
        {"next", {Next}, 3, 2, "weiter_wechseln"},
        {"next then back", {Next, Back}, 2, 1, "zuruck_wechseln"},
        {"on to page 6", {Next, Next, Next, Next, Next}, 7, 6, "weiter_wechseln"},
        {"next on page 6 closes", {Next, Next, Next, Next, Next, Next}, 9, 0, "verschwindet"},
        {"6, back, next shows 6 again", {Next, Next, Next, Next, Next, Back, Next}, 7, 6, "weiter_wechseln"},
        {"close on page 1", {Close}, 9, 0, "verschwindet"},
        {"close on page 3", {Next, Next, Close}, 9, 0, "verschwindet"},
        {"close on page 6", {Next, Next, Next, Next, Next, Close}, 9, 0, "verschwindet"},
    };
    // Indexed by Press, so the order must match the enum: Next is 0, Back is 1, Close is 2.
    const char* const buttons[] = {"weiter_btn", "back_btn", "close_btn"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openHelpFromMenu();
        for (Press p : c.presses) {
            // A press after the overlay has closed would fail here, because its buttons are gone;
            // closing presses therefore come last in a row.
            tapChild(help(), buttons[p]);
            tick(3);
        }
        EXPECT_TRUE(restsOn(help(), c.frame)) << "at " << help().currentFrame();
        if (c.page) {
            ASSERT_NE(pageText(), nullptr);
            EXPECT_EQ(pageText()->currentFrame(), c.page);
            EXPECT_TRUE(pageText()->visible());
        } else {
            EXPECT_EQ(pageText(), nullptr);
            EXPECT_EQ(help().currentFrame(), help().labelFrame("ende"));
        }
        // The marker outlives the page: it is still there on the closed overlay, where its label
        // shows that it is leaving.
        ASSERT_NE(marker(), nullptr);
        EXPECT_EQ(marker()->currentLabel(), c.marker);
    }
}

TEST_F(MenusTest, AClosedOverlayShowsNoPageAndTakesNoTaps) {
    struct Case {
        const char* what;
        bool openAndClose;
    };
    // The two rows cover both closed states, the first frame before any use and the "ende" frame
    // reached by closing.
    const Case cases[] = {
        {"never opened", false},
        {"closed with its button", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.openAndClose) {
            openHelpFromMenu();
            tapChild(help(), "close_btn");
        }
        tick(30);
        // Frames 2 to 7 are the six pages, so being outside that range means no page is up.
        EXPECT_FALSE(help().currentFrame() >= 2 && help().currentFrame() <= 7);
        for (const char* name : {"text", "weiter_btn", "back_btn", "close_btn"}) EXPECT_EQ(help().child(name), nullptr) << name;
        for (Point p : {Point{640, 360}, Point{950, 566}, Point{330, 566}, Point{1014, 122}}) {
            Clip* hit = stage->hitTest(p.x, p.y);
            // Hitting nothing, or a clip that isn't part of the overlay, both pass; what counts is
            // that the overlay doesn't catch the tap.
            EXPECT_FALSE(hit && help().contains(hit)) << "hit at " << p.x << "," << p.y;
        }
    }
}

TEST_F(MenusTest, ReopeningStartsAtPageOne) {
    openHelpFromMenu();
    // Three steps from page 1 reach page 4, so a page remembered across the close would show up
    // below.
    for (int i = 0; i < 3; ++i) {
        tapChild(help(), "weiter_btn");
        tick(3);
    }
    tapChild(help(), "close_btn");
    tick(30);
    // Works a second time because opening the help shut the menu, which leaves it ready to be
    // opened again.
    openHelpFromMenu();
    EXPECT_TRUE(restsOn(help(), 2));
    ASSERT_NE(pageText(), nullptr);
    EXPECT_EQ(pageText()->currentFrame(), 1);
    EXPECT_TRUE(pageText()->visible());
    EXPECT_EQ(marker()->currentLabel(), "kommt_her");

    // A level opening it straight onto its first page while a later page shows.
    tapChild(help(), "weiter_btn");
    tapChild(help(), "weiter_btn");
    tick();
    // Skips the menu button, and the text must be back on its first page without waiting for a
    // tick.
    help().gotoAndStop(2);
    EXPECT_EQ(pageText()->currentFrame(), 1);
}

TEST_F(MenusTest, ALevelOpeningTheHelpClosesTheMenuAndShowsThePageAtOnce) {
    openMenu();
    // Going to the page directly must still shut the menu, so that rule belongs to arriving on the
    // frame and not to the help button's tap.
    help().gotoAndStop(2);
    EXPECT_TRUE(restsOn(menu(), 1));
    tick();
    ASSERT_NE(pageText(), nullptr);
    EXPECT_TRUE(pageText()->visible());
    ASSERT_NE(marker(), nullptr);
    // This way in has no flight: the marker rests on its own frame 1 instead of "kommt_her", and
    // so the text has nothing to wait for.
    EXPECT_TRUE(restsOn(*marker(), 1)) << "the marker sits on the panel";

    // After a close the marker has flown; opened again this way it sits there once more.
    tapChild(help(), "close_btn");
    tick(30);
    help().gotoAndStop(2);
    EXPECT_TRUE(restsOn(*marker(), 1));
}

TEST_F(MenusTest, APageChangeDuringTheFlyInLeavesTheTextShowing) {
    openMenu();
    tapChild(menu(), "help_btn");
    // Ten ticks leave the flight well short of frame 24, so the text is still hidden when the page
    // changes.
    tick(10);
    ASSERT_FALSE(pageText()->visible());
    tapChild(help(), "weiter_btn");
    EXPECT_EQ(pageText()->currentFrame(), 2);
    // The change replaces the marker's flight with a flip, so the text has to be shown by the page
    // change itself, not by the flight's frame 24.
    EXPECT_TRUE(pageText()->visible());
}

TEST_F(MenusTest, EachPageChangeReplaysTheMarkersFlipFromItsStart) {
    openHelpFromMenu();
    tapChild(help(), "weiter_btn");
    Clip* flip = marker()->child("wechselt");
    ASSERT_NE(flip, nullptr);
    tick(40);
    EXPECT_TRUE(restsOn(*flip, flip->totalFrames())) << "it plays once and stays";
    tapChild(help(), "weiter_btn");
    // Both forward changes use the same marker label, and the child is the same object as before.
    // It had come to rest on its last frame, so it must be rewound explicitly to play again.
    ASSERT_EQ(marker()->child("wechselt"), flip);
    EXPECT_EQ(flip->currentFrame(), 1);
    EXPECT_TRUE(flip->isPlaying());

    tapChild(help(), "back_btn");
    // Going back has a flip of its own under another name, so the forward one can't stand in for
    // it.
    Clip* back = marker()->child("wechselt_zuruck");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->currentFrame(), 1);
    EXPECT_TRUE(back->isPlaying());
}

// ---- success screen ------------------------------------------------------------------------

TEST_F(MenusTest, TheSuccessScreenWaitsEmptyUntilALevelPlaysIt) {
    tick(10);
    EXPECT_TRUE(restsOn(success(), 1));
    EXPECT_EQ(success().numChildren(), 0u);
}

TEST_F(MenusTest, SuccessFadesTheMenuOnFrame4AndSilencesEverythingOnFrame59) {
    sound.play("tutorial_music96.mp3", 999);
    // Set so that the check after frame 59 can show that silencing the channels leaves the shell's
    // note of its music source alone.
    root->set("musikquelle", "tutorialsound");
    success().play();
    tickUntil([&] { return success().currentFrame() == 3; }, "frame 3");
    // One frame earlier the menu is still untouched, which pins the fade to frame 4 exactly.
    EXPECT_TRUE(restsOn(menu(), 1));
    tick();
    EXPECT_EQ(menu().currentFrame(), menu().labelFrame("ausblenden"));
    EXPECT_TRUE(menu().isPlaying());

    tickUntil([&] { return success().currentFrame() == 58; }, "frame 58");
    // Still zero on 58 and one after the next tick, so the call falls on frame 59 and is made
    // once.
    EXPECT_EQ(soundCalls("stopAll"), 0);
    tick();
    EXPECT_EQ(soundCalls("stopAll"), 1);
    EXPECT_EQ(root->str("musikquelle"), "tutorialsound");

    // While it shows, the faded-out menu cannot be tapped.
    EXPECT_TRUE(restsOn(menu(), 144));
    tapAt(80, 80);
    tick();
    EXPECT_TRUE(restsOn(menu(), 144));
}

TEST_F(MenusTest, TheMapButtonComesOnlyOnceTheBubbleIsUp) {
    success().play();
    tickUntil([&] { return success().currentFrame() == 196; }, "frame 196");
    EXPECT_EQ(success().child("map_btn2"), nullptr);
    tickUntil([&] { return restsOn(success(), 198); }, "the wait for the button");
    Clip* button = success().child("map_btn2");
    ASSERT_NE(button, nullptr);
    Clip* bubble = success().child("blase");
    ASSERT_NE(bubble, nullptr);
    // The screen stops on 198 before its bubble is done. The bubble runs on by itself, and its
    // frame 49 is what reveals the button.
    EXPECT_LT(bubble->currentFrame(), 49) << "the bubble is still coming up";
    EXPECT_FALSE(button->visible());
    // The button exists already but is hidden, so a tap at this spot must leave the shell on frame
    // 1.
    tapAt(640, 656);
    EXPECT_EQ(root->currentFrame(), 1) << "a hidden button takes no tap";

    tickUntil([&] { return bubble->currentFrame() == 49; }, "the bubble is up");
    EXPECT_FALSE(bubble->isPlaying());
    EXPECT_TRUE(button->visible());
    EXPECT_TRUE(restsOn(success(), 198));
}

TEST_F(MenusTest, TheSuccessMapButtonReturnsAndTheScreenClosesToItsRest) {
    success().play();
    // The bubble isn't on the early frames, so its presence is tested before its frame is read on
    // each tick.
    tickUntil([&] { return success().child("blase") && success().child("blase")->currentFrame() == 49; }, "the bubble is up");
    tick(20);
    Clip* bubble = success().child("blase");
    tapChild(success(), "map_btn2");
    EXPECT_EQ(root->currentFrame(), 420);
    EXPECT_TRUE(root->isPlaying());
    // Both timelines were resting, the bubble on 49 and the screen on 198; one tap has to set both
    // going along with the shell.
    EXPECT_TRUE(bubble->isPlaying());
    EXPECT_TRUE(success().isPlaying());

    // A second tap while it closes does not send the shell back again.
    tick(5);
    // Five ticks took the shell from 420 to 425. Holding it there makes a second return visible,
    // since that would put it back on 420.
    root->stop();
    tapChild(success(), "map_btn2");
    EXPECT_EQ(root->currentFrame(), 425);

    // Followed while the screen is still closing: once the screen is back on frame 1 it has no
    // children, and this pointer must not be used after that.
    tickUntil([&] { return bubble->currentFrame() == 74; }, "the bubble leaves");
    EXPECT_FALSE(bubble->isPlaying());
    tickUntil([&] { return !success().isPlaying(); }, "the closing ends");
    EXPECT_EQ(success().currentFrame(), 1);
    EXPECT_EQ(success().numChildren(), 0u);

    // And it can be played again for the next level.
    success().play();
    tickUntil([&] { return restsOn(success(), 198); }, "the second showing waits again");
}

// ---- how it looks --------------------------------------------------------------------------

// Renders the screens as a player sees them and checks a few pixels that tell them apart. The
// pictures go to a folder of the test's own (kept with WM_KEEP_PICTURES).
TEST_F(MenusTest, TheScreensDrawWhereThePlayerTapsThem) {
    wmtest::PictureDir pictures("menus");
    const std::filesystem::path& dir = pictures.path();
    CairoRasteriser raster(&log);
    // Draws the stage as it stands, without ticking, then saves the picture and hands the frame
    // back for pixel checks. It returns a value, so it uses EXPECT; gtest's ASSERT needs a
    // function returning void.
    auto frameOf = [&](const char* name) {
        auto frame = std::make_unique<OffscreenFrame>(raster);
        EXPECT_TRUE(frame->ok()) << frame->error();
        // A known background colour lets the checks tell a bare spot from one that something has
        // drawn on.
        frame->renderer().setBackground(0x203040);
        frame->draw(stage->root());
        EXPECT_TRUE(frame->writePng((dir / name).string())) << frame->error();
        return frame;
    };
    auto near = [](std::uint32_t got, std::uint32_t want) {
        // Each of the three colour bytes may differ by up to 24, so a wanted 0xdc (220) accepts
        // 196 to 244. The casts to int keep a negative difference from wrapping round, and bits
        // above the lowest 24 are ignored.
        for (int shift : {16, 8, 0})
            if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > 24) return false;
        return true;
    };

    auto closed = frameOf("closed.png");
    EXPECT_TRUE(near(closed->pixel(80, 106), 0xdc6430)) << "the menu button";
    EXPECT_TRUE(near(closed->pixel(640, 360), 0x203040)) << "nothing else";

    openMenu();
    auto open = frameOf("menu.png");
    EXPECT_TRUE(near(open->pixel(320, 120), 0xfff6e4)) << "the bar under the buttons";

    tapChild(menu(), "help_btn");
    tick(30);
    auto page = frameOf("help.png");
    EXPECT_TRUE(near(page->pixel(800, 540), 0xfff6e4)) << "the panel's paper";
    EXPECT_TRUE(near(page->pixel(400, 140), 0xdc6430)) << "the panel's header";
    // The overlay is closed and given time to clear, so the last picture shows the success screen
    // without a help page.
    tapChild(help(), "close_btn");
    tick(30);

    success().play();
    tickUntil([&] { return success().child("blase") && success().child("blase")->currentFrame() == 49; }, "the bubble is up");
    tick(20);
    auto done = frameOf("success.png");
    EXPECT_TRUE(near(done->pixel(515, 680), 0x4e9a3a)) << "the map button";
    // The background showed through beside the closed menu; here a spot near the right side must
    // no longer have that colour.
    EXPECT_FALSE(near(done->pixel(1200, 360), 0x203040)) << "the screen is covered";
}

}  // namespace
