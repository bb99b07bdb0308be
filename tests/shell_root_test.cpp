// The shell root on a small stand-in movie: progress and the level-up gates, music by screen,
// lifecycle handlers, the level slots and the advert set-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "level/level_root.h"
#include "runtime/content.h"
#include "runtime/file_store.h"
#include "runtime/headless/headless_services.h"
#include "runtime/stage.h"
#include "runtime/thread_loader.h"
#include "shell/shell_root.h"

using namespace wm;

namespace {

// The shell's timeline with plain stand-ins for the areas it drives.
const char* kShellMovie = R"({
  "root": "shell_root",
  "symbols": {
    "shell_root": {
      "class": "wendmoor_shell", "frames": 977,
      "scenes": [ { "name": "menu", "frame": 322 }, { "name": "outro", "frame": 589 } ],
      "labels": { "startgame": 122, "map": 401,
        "tutorial_laden": 403, "tutorial_neuladen": 404, "mountains1_laden": 406, "mountains1_neuladen": 407,
        "map3_laden": 409, "map3_neuladen": 410, "map4_laden": 412, "map4_neuladen": 413,
        "map5_laden": 415, "map5_neuladen": 416, "zuruckzumenu": 420, "film_entladen": 430, "ende": 500 },
      "children": [
        { "name": "bg", "symbol": "plain", "frames": [1, 977] },
        { "name": "vorderseite", "symbol": "front", "frames": [322, 400] },
        { "name": "interact", "symbol": "tapper", "frames": [322, 400] },
        { "name": "social", "symbol": "plain", "frames": [322, 400] },
        { "name": "map", "symbol": "map", "frames": [401, 494] },
        { "name": "wolken", "symbol": "clouds", "frames": [401, 494] },
        { "name": "levelup", "symbol": "levelup_100", "frames": [401, 588] },
        { "name": "home_btn", "symbol": "plain", "frames": [401, 588], "visible": false },
        { "name": "musikstopp", "symbol": "fire_music_101", "frames": [425, 494] }
      ]
    },
    "plain": { "art": [ { "rect": "#123456", "box": [0, 0, 10, 10] } ] },
    "save_notice": { "input": false, "art": [ { "rect": "#2b2235", "box": [-200, 0, 400, 50] } ] },
    "tapper": { "hit": [0, 0, 1280, 720] },
    "front": { "frames": 78 },
    "clouds": { "frames": 160, "labels": { "zoomout": 103 } },
    "map": { "children": [ { "name": "maponly", "symbol": "maponly" } ] },
    "maponly": { "frames": 2, "labels": { "gamegeladen": 2 }, "children": [
      { "name": "tutorial_btn", "symbol": "plain" }, { "name": "mountains1_btn", "symbol": "plain" },
      { "name": "map3_btn", "symbol": "plain" }, { "name": "map4_btn", "symbol": "plain" },
      { "name": "map5_btn", "symbol": "plain" } ] },
    "levelup_100": { "class": "levelup_100", "frames": 67, "labels": {
      "map2stop": 8, "map3": 10, "map3stop": 25, "map4": 27, "map4stop": 38,
      "map5": 40, "map5stop": 53, "map6": 55, "map6stop": 66 } },
    "fire_music_101": { "class": "fire_music_101", "frames": 12 }
  }
})";

// A store whose forced writes can be made to fail.
class FlakyStore : public Store {
public:
    // Both references point into the FlakyStores that opened this store, so a test can flip the
    // failure or read the saved value from outside while the shell holds the store.
    explicit FlakyStore(bool& fail, std::optional<int32_t>& value) : fail_(fail), value_(value) {}
    std::optional<int32_t> get(const std::string&) const override { return value_; }
    // Only buffers the value. get() goes on returning the last flushed one, so a put without a
    // successful flush is never mistaken for a save.
    void put(const std::string&, int32_t v) override { pending_ = v; }
    bool flush() override {
        // Returns before the copy, so a failed flush leaves value_ as it was. If nothing was ever
        // saved it stays nullopt.
        if (fail_) return false;
        value_ = pending_;
        return true;
    }
    std::size_t sizeBytes() const override { return 17; }

private:
    bool& fail_;
    std::optional<int32_t>& value_;
    // Belongs to this one store object, unlike value_. The put and the flush that commits it must
    // go through the same store.
    std::optional<int32_t> pending_;
};

// Hands out a new FlakyStore on each open, all tied to the one flag and the one value kept here.
// The store's name is ignored, so whatever name is opened sees the same value.
class FlakyStores : public StoreService {
public:
    std::unique_ptr<Store> open(const std::string&) override { return std::make_unique<FlakyStore>(fail, value); }
    bool fail = false;
    std::optional<int32_t> value;
};

// Fixture that boots a real ShellRoot on kShellMovie over headless services. Tests with a table of
// cases call TearDown() and SetUp() by hand between rows, so both must bear being run several
// times on one object. SetUp() renews the folder, the log and the movie, but not sound, adverts or
// lifecycle; a test that counts their calls per row assigns a fresh object itself.
class ShellRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep test processes that run at the same time
        // out of each other's store file.
        folder = std::filesystem::temp_directory_path() /
                 ("wm-shell-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left; an old wendmoor.store
        // would turn a fresh start into a loaded one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        log.clear();
        shell::registerShellClasses(reg);
        level::registerLevelClasses(reg);
        LoadResult r = parseMovie(kShellMovie, "shell.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(r.movie) << r.error;
        movie = r.movie;
    }
    void TearDown() override {
        // The stage goes first, so that the shell is gone before the folder its store lives in is
        // deleted. After a table test this runs once more than needed, which does no harm:
        // resetting an empty pointer and removing a missing folder do nothing.
        stage.reset();
        std::filesystem::remove_all(folder);
    }

    // Starts the shell on a stage with these services; `arch` is the processor architecture.
    void boot(const std::string& arch = "x86_64", StoreService* stores = nullptr) {
        fileStore = std::make_unique<FileStoreService>(folder.string(), log);
        // The loader takes contentDir here, so a test that wants another content folder must set
        // it before boot().
        loader = std::make_unique<ThreadLoader>(contentDir, ThreadLoader::Mode::Deterministic);
        // Set before the shell is created, because which lifecycle handlers it registers depends
        // on the architecture.
        lifecycle.setArchitecture(arch);
        Services s;
        s.log = &log;
        s.sound = &sound;
        s.store = stores ? stores : fileStore.get();
        s.loader = loader.get();
        s.pages = &pages;
        s.adverts = &adverts;
        s.lifecycle = &lifecycle;
        s.settings.advertUnitId = "unit-under-test";
        stage = std::make_unique<Stage>(reg, s);
        ClipPtr root = stage->instantiate(*movie->root(), "shell");
        stage->root().addChild(root);
        stage->runDueActions(*root);
        // Null if the registry did not build the movie's root as a ShellRoot. The pointer does not
        // own the shell, so it is stale after stage.reset() until the next boot().
        shell = dynamic_cast<shell::ShellRoot*>(root.get());
        ASSERT_NE(shell, nullptr);
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Loader and adverts are pumped ahead of the stage, so what they deliver is in place
            // when the frame runs. That is why a single tick() after a jump to a "_laden" label is
            // enough to find the level there.
            loader->pump();
            adverts.pump();
            stage->tick();
        }
    }
    // Runs until the shell's playhead rests on `frame` (at most `limit` ticks).
    void runTo(int frame, int limit = 2000) {
        // Passing through the frame is not enough, the playhead must also have stopped there. If
        // it already rests on the frame, no tick is run. The limit keeps a shell that never stops
        // from hanging the test.
        for (int i = 0; i < limit && !(shell->currentFrame() == frame && !shell->isPlaying()); ++i) tick();
        ASSERT_EQ(shell->currentFrame(), frame);
    }
    // From a fresh start through the menu to the map (frame 401).
    void toMap() {
        runTo(121);
        shell->gotoAndPlay("startgame");
        runTo(322);
        shell->play();   // as the tap on `interact` does
        runTo(401);
    }
    void writeStored(const std::string& text) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before boot() reads it. The text goes in unchecked, which lets a test store an
        // out-of-range score.
        std::ofstream(folder / "wendmoor.store") << text;
    }
    // Opens the store anew instead of asking the shell, so it tells what is on disk even where the
    // score in memory differs. It needs a boot() first, which creates fileStore.
    std::optional<int32_t> stored() {
        auto st = fileStore->open("wendmoor");
        return st->get("savedScore");
    }
    // The clip is on the timeline only from frame 401 to 588, so call this after toMap();
    // elsewhere there may be no child to dereference.
    Clip& levelUp() { return *shell->child("levelup"); }
    // The shell keeps the channel number of each track in a numeric field of its own, such as
    // "menuChannel"; the name passed is that field's, not a sound's.
    bool playing(const char* channelField) { return sound.isPlaying(static_cast<ChannelId>(shell->num(channelField))); }
    // Every channel the sound service still plays, in the order they were started.
    std::vector<ChannelId> playingChannels() {
        std::vector<ChannelId> out;
        for (const std::string& call : sound.calls()) {
            auto arrow = call.rfind(" -> ");
            // rfind with position 0 tests for a prefix. Calls that are not a play, or that carry
            // no channel number, are passed over.
            if (call.rfind("play ", 0) != 0 || arrow == std::string::npos) continue;
            // Skips the four characters of " -> " and reads the number after them: "play
            // map3_music96.mp3 999 -> 7" gives channel 7.
            ChannelId id = std::stoi(call.substr(arrow + 4));
            if (sound.isPlaying(id)) out.push_back(id);
        }
        return out;
    }

    std::filesystem::path folder;
    std::string contentDir = WM_SOURCE_DIR "/content";
    ClassRegistry reg;
    std::shared_ptr<const Movie> movie;
    // Must stay above pages, which is built from it; members are initialised in the order they are
    // declared.
    DebugLog log;
    HeadlessSound sound;
    HeadlessPages pages{log};
    HeadlessAdverts adverts;
    HeadlessLifecycle lifecycle;
    std::unique_ptr<FileStoreService> fileStore;
    std::unique_ptr<ThreadLoader> loader;
    // Declared after the services it points to, so it is destroyed before them.
    std::unique_ptr<Stage> stage;
    shell::ShellRoot* shell = nullptr;
};

TEST_F(ShellRootTest, AFreshStartReachesTheMapWithNoProgressAndWritesNothing) {
    boot();
    toMap();
    // "keiner" says that no level has been left yet. The level-up tests overwrite this field to
    // act as if one had just been finished.
    EXPECT_EQ(shell->str("geladenerfilm"), "keiner");
    EXPECT_EQ(shell::score(*shell), 0);
    EXPECT_TRUE(log.contains("No saved data yet."));
    EXPECT_FALSE(std::filesystem::exists(folder / "wendmoor.store")) << "the first forced write comes with a completion";
    Clip& layer = *shell->child("map")->child("maponly");
    EXPECT_TRUE(layer.child("tutorial_btn")->visible());
    EXPECT_FALSE(layer.child("mountains1_btn")->visible());
    EXPECT_EQ(levelUp().currentFrame(), 1);
}

TEST_F(ShellRootTest, LevelUpGatesRaiseTheScoreOnlyForTheLevelJustUnlocked) {
    struct Case {
        int stored;
        const char* level;
        int expected;
    };
    // The tutorial lifts the score to 2, mountains1 to 3, map3 to 4, map4 to 5 and map5 to 6, and
    // a score already that high stays. So stored 2 with mountains1 gives 3, while stored 4 with
    // map3 stays 4. No row tries a level that its stored score has not yet unlocked.
    const Case cases[] = {
        {0, "tutorial", 2},   {1, "tutorial", 2},     {2, "tutorial", 2},     {2, "mountains1", 3},
        {3, "mountains1", 3}, {3, "map3", 4},         {4, "map4", 5},         {4, "map3", 4},
        {5, "map5", 6},       {5, "tutorial", 5},     {6, "map5", 6},         {6, "tutorial", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " + " + c.level);
        // Gives each row an empty folder and log; otherwise a "Data Saved!" from the row before
        // would satisfy the check below.
        TearDown();
        SetUp();
        writeStored("{\"savedScore\": " + std::to_string(c.stored) + "}");
        boot();
        toMap();
        ASSERT_EQ(shell::score(*shell), c.stored);
        // Stands in for playing the level: the gates on the level-up clip go by this field and the
        // score.
        shell->set("geladenerfilm", c.level);
        levelUp().play();
        // The clip has 67 frames, so 80 ticks are enough for it to reach a stop from wherever the
        // stored score had placed it.
        for (int i = 0; i < 80 && levelUp().isPlaying(); ++i) tick();
        EXPECT_FALSE(levelUp().isPlaying());
        EXPECT_EQ(shell::score(*shell), c.expected);
        EXPECT_EQ(stored(), c.expected == c.stored ? std::optional<int32_t>(c.stored) : std::optional<int32_t>(c.expected));
        // The log line comes only with a raised score; playing an old level again reports no save.
        EXPECT_EQ(log.contains("Data Saved!"), c.expected != c.stored);
    }
}

TEST_F(ShellRootTest, AStoredScoreOutsideTheRangeReadsAsNoProgressAndIsKeptUntilTheNextSave) {
    writeStored("{\"savedScore\": 9}");
    boot();
    toMap();
    EXPECT_EQ(shell::score(*shell), 0);
    EXPECT_TRUE(log.contains("outside 0-6"));
    EXPECT_TRUE(log.contains("No saved data yet."));
    EXPECT_EQ(stored(), 9) << "not overwritten by the load";
    shell->set("geladenerfilm", "tutorial");
    levelUp().play();
    // From frame 1 the level-up clip reaches "map2stop" at frame 8, so ten ticks cover the
    // tutorial's gate and its save.
    tick(10);
    EXPECT_EQ(stored(), 2);
}

TEST_F(ShellRootTest, AFailedForcedWriteIsLoggedAsAFailureAndTheScoreStaysInMemory) {
    FlakyStores stores;
    stores.fail = true;
    boot("x86_64", &stores);
    toMap();
    shell->set("geladenerfilm", "tutorial");
    levelUp().play();
    tick(10);
    EXPECT_EQ(shell::score(*shell), 2);
    EXPECT_FALSE(log.contains("Data Saved!"));
    EXPECT_TRUE(log.contains("Data not saved"));
    // put() was buffered but flush() refused, so nothing reached the shared value although the
    // score in memory is 2.
    EXPECT_EQ(stores.value, std::nullopt);
}

// The player is told where they look, once a run, and play goes on: the notice takes no input
// and goes by itself.
TEST_F(ShellRootTest, AFailedSaveIsShownOnceOverEveryScreenAndPlayGoesOn) {
    FlakyStores stores;
    stores.fail = true;
    boot("x86_64", &stores);
    toMap();
    Clip& top = stage->root();
    EXPECT_EQ(top.child("save_notice"), nullptr) << "nothing to tell yet";
    shell->set("geladenerfilm", "tutorial");
    levelUp().play();
    // Stops on the very tick the notice appears, so the time it stays up can be counted from
    // there.
    for (int i = 0; i < 10 && !top.child("save_notice"); ++i) tick();
    ASSERT_TRUE(log.contains("Data not saved"));
    Clip* notice = top.child("save_notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->visible());
    // Children are drawn in index order, so the last one lies on top.
    EXPECT_EQ(top.childAt(top.numChildren() - 1), notice) << "above every screen";
    EXPECT_FALSE(notice->takesInput());
    EXPECT_EQ(shell::score(*shell), 2) << "play goes on with the score in memory";
    // The test reckons with 30 ticks a second. These 90 ticks and the rest below add up to
    // kSaveNoticeSeconds * 30; for a notice of 5 seconds that would be 90 and then 60. The
    // constant must stay above 3 for the two checks to make sense.
    tick(3 * 30);
    EXPECT_NE(top.child("save_notice"), nullptr) << "up long enough to read";
    tick(static_cast<int>(shell::kSaveNoticeSeconds * 30) - 3 * 30);
    EXPECT_EQ(top.child("save_notice"), nullptr) << "gone by itself";

    // The next failed save says nothing new.
    shell->set("geladenerfilm", "mountains1");
    // The clip goes on from "map2stop" at frame 8 to "map3stop" at 25, 17 frames further, so 30
    // ticks are enough for the second failed save.
    levelUp().play();
    tick(30);
    EXPECT_EQ(shell::score(*shell), 3);
    EXPECT_EQ(top.child("save_notice"), nullptr);
}

// A store that is there but cannot be read is never saved over: the player with score 4 who
// plays the tutorial meanwhile still has 4 once it can be read again.
TEST_F(ShellRootTest, AnUnreadableStoreKeepsItsProgressForWhenItCanBeReadAgain) {
    writeStored("{\"savedScore\": 4}");
    const auto file = folder / "wendmoor.store", kept = folder / "kept", hop = folder / "hop";
    // The real store is moved aside, not changed, so its score of 4 can be brought back at the
    // end.
    std::filesystem::rename(file, kept);
    std::filesystem::create_symlink(hop, file);
    std::filesystem::create_symlink(file, hop);   // a loop: the store cannot be read
    boot();
    toMap();
    EXPECT_EQ(shell::score(*shell), 0);
    shell->set("geladenerfilm", "tutorial");
    levelUp().play();
    tick(10);
    EXPECT_TRUE(log.contains("Data not saved"));
    EXPECT_NE(stage->root().child("save_notice"), nullptr);
    // Removes the link itself, not what it points to. With hop now leading to kept, the path
    // wendmoor.store resolves to the first file again, and a score of 2 saved over it would show
    // in the next check.
    std::filesystem::remove(hop);
    std::filesystem::create_symlink(kept, hop);
    EXPECT_EQ(stored(), 4);
}

TEST_F(ShellRootTest, ProgressSurvivesARestartOfTheGame) {
    boot();
    toMap();
    shell->set("geladenerfilm", "tutorial");
    levelUp().play();
    tick(10);
    // Ends the first run but leaves the folder alone, so the second boot() finds the file the
    // first one wrote. Clearing the log makes sure that "Save data found." comes from the second
    // run.
    stage.reset();
    log.clear();
    boot();
    toMap();
    EXPECT_EQ(shell::score(*shell), 2);
    EXPECT_TRUE(log.contains("Save data found."));
    EXPECT_TRUE(shell->child("map")->child("maponly")->child("mountains1_btn")->visible());
    // With score 2 the level-up clip is placed at that score's stop, not on frame 1 as on a fresh
    // start.
    EXPECT_EQ(levelUp().currentLabel(), "map2stop");
}

TEST_F(ShellRootTest, MusicFollowsTheScreens) {
    boot();
    runTo(121);
    EXPECT_EQ(shell->str("musikquelle"), "introsound");
    EXPECT_TRUE(playing("introChannel"));
    EXPECT_EQ(sound.ambient(), true);
    shell->gotoAndPlay("startgame");
    tick();
    EXPECT_FALSE(playing("introChannel")) << "the title is silent";
    runTo(322);
    EXPECT_EQ(shell->str("musikquelle"), "menusound");
    EXPECT_TRUE(playing("menuChannel"));
    shell->play();
    runTo(401);
    EXPECT_FALSE(playing("menuChannel"));
    EXPECT_EQ(shell->str("musikquelle"), "menuzweisound");
    EXPECT_TRUE(playing("menuzweiChannel"));

    // The first load and the reload of a level are separate labels with separate tracks and
    // channels: "tutorialsound" here, "tutorialsoundzwei" after "tutorial_neuladen" below.
    shell->gotoAndStop("tutorial_laden");
    tick();
    EXPECT_FALSE(playing("menuzweiChannel"));
    EXPECT_EQ(shell->str("musikquelle"), "tutorialsound");
    EXPECT_TRUE(playing("tutorialChannel"));
    shell->gotoAndPlay("zuruckzumenu");
    runTo(401);
    EXPECT_FALSE(playing("tutorialChannel"));
    EXPECT_TRUE(playing("menuzweiChannel"));
    shell->gotoAndStop("tutorial_neuladen");
    tick();
    EXPECT_EQ(shell->str("musikquelle"), "tutorialsoundzwei");
    EXPECT_TRUE(playing("tutorialChannelzwei"));
}

TEST_F(ShellRootTest, LifecycleHandlersExistOnlyOnArmAndRestartTheCurrentTrack) {
    struct Case {
        const char* arch;
        bool handlers;
    };
    for (const Case& c : {Case{"ARM", true}, Case{"x86_64", false}}) {
        SCOPED_TRACE(c.arch);
        TearDown();
        SetUp();
        // SetUp() leaves the sound service as it is, so plays from the row before would still be
        // in its call list.
        sound = HeadlessSound();
        boot(c.arch);
        toMap();
        shell->gotoAndStop("map3_laden");
        tick();
        // On ARM the general handler and the level's own one are registered side by side. The
        // count further down makes sure that the two together start the track only once.
        EXPECT_EQ(stage->hasLifecycleHandler(LifecycleEvent::Activate, *shell, "handleActivate_map3"), c.handlers);
        EXPECT_EQ(stage->hasLifecycleHandler(LifecycleEvent::Activate, *shell, "handleActivate"), c.handlers);
        stage->dispatchLifecycle(LifecycleEvent::Deactivate);
        EXPECT_EQ(playing("map3Channel"), !c.handlers) << "going to the background stops every track";
        // Marks the end of the call list, so that only calls made by the Activate are counted, not
        // the play that started the level.
        std::size_t before = sound.calls().size();
        stage->dispatchLifecycle(LifecycleEvent::Activate);
        if (c.handlers) {
            EXPECT_TRUE(playing("map3Channel"));
            EXPECT_EQ(std::count(sound.calls().begin() + static_cast<std::ptrdiff_t>(before), sound.calls().end(),
                                 "play map3_music96.mp3 999 -> " + std::to_string(int(shell->num("map3Channel")))),
                      1)
                << "once, looping as before";
            EXPECT_FALSE(playing("menuzweiChannel"));
        } else {
            EXPECT_EQ(sound.calls().size(), before) << "nothing happens without handlers";
        }
        stage->dispatchLifecycle(LifecycleEvent::KeyDown, kBackKey);   // does nothing, and must not crash
    }
}

// Back from the background, the screen's own track plays as it did before: from its
// beginning, looping where it looped; a track its screen had silenced stays silent; and never
// two tracks at once, however the notifications come.
TEST_F(ShellRootTest, AfterAReturnOnlyTheScreensOwnTrackPlaysAsItDidBefore) {
    struct Case {
        const char* what;
        std::function<void()> reach;     // from the map, to the moment of the return
        const char* channel;             // the one channel playing after it ("" for silence)
        const char* file;
        int loops;
    };
    // Reads shell through the fixture when it is called. That matters because the table below is
    // built before any boot() of this test, while shell is still null.
    auto toLevel = [this] {
        shell->gotoAndStop("map3_laden");
        tick();
    };
    const Case cases[] = {
        {"background and back in a level",
         [&] {
             toLevel();
             stage->dispatchLifecycle(LifecycleEvent::Deactivate);
             stage->dispatchLifecycle(LifecycleEvent::Activate);
         },
         "map3Channel", "map3_music96.mp3", 999},
        {"two activates in a row",
         [&] {
             toLevel();
             // No Deactivate came before, so the track is still playing; each Activate has to
             // replace it and not add a second one.
             stage->dispatchLifecycle(LifecycleEvent::Activate);
             stage->dispatchLifecycle(LifecycleEvent::Activate);
         },
         "map3Channel", "map3_music96.mp3", 999},
        {"a track started while the app was away",
         [&] {
             stage->dispatchLifecycle(LifecycleEvent::Deactivate);
             shell->gotoAndStop("tutorial_laden");   // the flight went on behind the shade
             tick();
             stage->dispatchLifecycle(LifecycleEvent::Activate);
         },
         "tutorialChannel", "tutorial_music96.mp3", 999},
        {"the success screen after it silenced everything",
         [&] {
             toLevel();
             // Called directly in place of playing on to the success screen. The return must then
             // find nothing to start again.
             shell::stopAllSound(*shell);
             stage->dispatchLifecycle(LifecycleEvent::Deactivate);
             stage->dispatchLifecycle(LifecycleEvent::Activate);
         },
         "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        sound = HeadlessSound();
        boot("ARM");
        toMap();
        c.reach();
        // Compares the whole list, so a second track left running fails the test as much as a
        // missing one. An empty channel name stands for silence.
        EXPECT_EQ(playingChannels(), *c.channel ? std::vector<ChannelId>{ChannelId(shell->num(c.channel))}
                                                : std::vector<ChannelId>{});
        if (*c.channel) {
            // The last call must be the play itself, with its file, loop count and the channel the
            // shell now holds. This shows that the track was started again and that its field was
            // updated.
            EXPECT_EQ(sound.calls().back(), "play " + std::string(c.file) + " " + std::to_string(c.loops) + " -> " +
                                                std::to_string(int(shell->num(c.channel))));
        }
    }
}

TEST_F(ShellRootTest, AReturnOnTheTitleKeepsItSilentAndTheMenuTrackPlaysAlone) {
    sound = HeadlessSound();
    boot("ARM");
    runTo(121);
    shell->gotoAndPlay("startgame");
    // Five ticks past "startgame" is well before the menu at 322, so the app goes away while the
    // title is showing.
    tick(5);
    stage->dispatchLifecycle(LifecycleEvent::Deactivate);
    stage->dispatchLifecycle(LifecycleEvent::Activate);
    EXPECT_EQ(playingChannels(), std::vector<ChannelId>{}) << "the title had silenced the intro";
    runTo(322);
    EXPECT_EQ(playingChannels(), std::vector<ChannelId>{ChannelId(shell->num("menuChannel"))});
    stage->dispatchLifecycle(LifecycleEvent::Deactivate);
    stage->dispatchLifecycle(LifecycleEvent::Activate);
    EXPECT_EQ(playingChannels(), std::vector<ChannelId>{ChannelId(shell->num("menuChannel"))});
}

TEST_F(ShellRootTest, FirstLoadReadsTheFileOnceAndReloadRestartsTheKeptLevel) {
    boot();
    toMap();
    shell->gotoAndStop("tutorial_laden");
    tick();
    Clip* root = shell->clipRef("tutorial_mc");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(shell->str("tutorial_im_cache"), "ja");
    EXPECT_TRUE(log.contains("level_tutorial"));
    EXPECT_EQ(root->str("standby"), "nein");
    Clip* loaderBox = shell->clipRef("tutorialLoader");
    // The level sits right above the background at index 0, with the menu button over it. The
    // reload below must restore the same order.
    EXPECT_EQ(shell->childIndex(loaderBox), 1);
    EXPECT_EQ(shell->childIndex(shell->child("home_btn")), 2);

    // Changes the level's state on purpose, so that the reset on reload can be seen.
    root->set("brief", "ausgeliefert");
    shell->gotoAndPlay("zuruckzumenu");
    runTo(401);
    // Leaving does not destroy the level: its root is parked on frame 5 with standby set to "ja",
    // and the reload uses the same object.
    EXPECT_EQ(root->currentFrame(), 5);
    EXPECT_EQ(root->str("standby"), "ja");
    EXPECT_EQ(shell->child("home_btn"), nullptr) << "the menu button leaves with the level";

    shell->gotoAndStop("tutorial_neuladen");
    tick();
    EXPECT_EQ(shell->clipRef("tutorial_mc"), root) << "the same movie, not read again";
    EXPECT_EQ(root->currentFrame(), 1);
    EXPECT_EQ(root->str("brief"), "nicht_ausgeliefert");
    EXPECT_EQ(shell->childIndex(loaderBox), 1);
    ASSERT_NE(shell->child("home_btn"), nullptr);
    EXPECT_EQ(shell->childIndex(shell->child("home_btn")), 2);
    // The level's name is logged once over both visits, which shows that the second did not start
    // a new copy.
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& l) { return l == "level_tutorial"; }),
              1);
}

TEST_F(ShellRootTest, AnUnreadableLevelOrAnEarlyReturnLeavesTheShellUsable) {
    // Set before boot(), which passes it to the loader. The folder exists but is empty, so the
    // load fails for want of a file.
    contentDir = folder.string();   // no level files here
    boot();
    toMap();
    shell->gotoAndStop("map4_laden");
    tick();
    EXPECT_TRUE(log.contains("level map4 could not be loaded"));
    // A failed load must not leave the cache mark behind, or the map would send the player to the
    // reload label with no level to restart.
    EXPECT_FALSE(shell->has("map4_im_cache")) << "the map offers the first load again";
    shell->gotoAndPlay("zuruckzumenu");
    runTo(401);
    EXPECT_TRUE(log.contains("level map4 has no root to leave"));
    shell->gotoAndStop("map4_neuladen");   // as a stale map flight would
    tick();
    EXPECT_TRUE(log.contains("not loaded yet"));
    shell->gotoAndPlay("zuruckzumenu");
    runTo(401);
}

TEST_F(ShellRootTest, AdvertsAreSetUpOnceWithHandlersAndEachRequestIsLogged) {
    struct Case {
        bool supported;
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.supported ? "supported" : "not supported");
        TearDown();
        SetUp();
        // A fresh service for each row, put in place while no stage is using it, so the request
        // count starts at zero.
        adverts = HeadlessAdverts();
        adverts.setSupported(c.supported);
        boot();
        toMap();
        EXPECT_EQ(adverts.initialised(), c.supported);
        EXPECT_EQ(log.contains("adverts initialised"), c.supported);
        shell::neueAnzeige(*shell);
        shell::neueAnzeige(*shell);
        // The log line is written for each call even where adverts are not supported; only the
        // request to the service is left out.
        EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "interstitial geschalten"), 2);
        EXPECT_EQ(std::count(adverts.calls().begin(), adverts.calls().end(), "request unit-under-test"),
                  c.supported ? 2 : 0);
        // Notices wait in the service until adverts.pump() runs inside tick(), so the log is
        // checked only after that. Both rows expect the messages, supported or not.
        adverts.notify(AdvertNotice::Loaded);
        adverts.notify(AdvertNotice::Showing);
        adverts.notify(AdvertNotice::Closed);
        adverts.notify(AdvertNotice::FailedToLoad);
        tick();
        EXPECT_TRUE(log.contains("ad has loaded!"));
        EXPECT_TRUE(log.contains("modal is showing...you might want to pause or stop sound here."));
        EXPECT_TRUE(log.contains("modal closed.  You might want to resume the game here if paused."));
        EXPECT_TRUE(log.contains("Ad failed to load."));
    }
}

TEST_F(ShellRootTest, ReturningFromALevelPassesTheCloudsTheUnloadTheMapTrackAndTheMap) {
    boot();
    toMap();
    shell->gotoAndStop("tutorial_laden");
    tick();
    shell->gotoAndPlay("zuruckzumenu");
    std::vector<int> seen;
    bool cloudsZoomOut = false;
    // The same stop condition as runTo(), written out because the frames on the way have to be
    // looked at after each tick.
    for (int i = 0; i < 200 && !(shell->currentFrame() == 401 && !shell->isPlaying()); ++i) {
        tick();
        int f = shell->currentFrame();
        if (f == 424 || f == 456 || f == 471 || f == 401) seen.push_back(f);
        if (f == 424) cloudsZoomOut = shell->child("wolken")->currentLabel() == "zoomout";
    }
    // The exact list also checks that the playhead does not linger: a second tick on one of these
    // frames would add it twice. 401 comes last because the way back ends with a jump from the
    // later frames to the map.
    EXPECT_EQ(seen, (std::vector<int>{424, 456, 471, 401}));
    EXPECT_TRUE(cloudsZoomOut);
}

}  // namespace
