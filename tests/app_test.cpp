// The game binary's command line, replays and headless runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app_runner.h"
#include "runtime/draw.h"

using namespace wm;

// Each command line is parsed into fresh Options, so no flag leaks from one case into the next.
// The table settles only acceptance and the error text; the checks after the loop look at the
// values that an accepted line leaves behind.
TEST(Options, ParseTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        // Read only when ok is false. It is a piece of the message and not the whole of it, so the
        // wording around it can change without breaking the case.
        std::string errorPart;
    };
    const Case cases[] = {
        {{}, true, ""},
        {{"--headless", "--ticks", "90", "--screenshot", "out.png"}, true, ""},
        {{"--replay", "r.txt", "--dump-state", "d.json", "--data-dir", "/tmp/x", "--log", "-"}, true, ""},
        {{"--level", "map3", "--demo-adverts", "--content", "c"}, true, ""},
        {{"--ticks"}, false, "--ticks needs a value"},
        {{"--ticks", "ten"}, false, "whole number"},
        {{"--ticks", "-5"}, false, "whole number"},
        {{"--screenshot", ""}, false, "--screenshot needs a value"},
        {{"--fulscreen"}, false, "unknown option `--fulscreen`"},
        {{"-v"}, false, "unknown option `-v`"},
        {{"--version"}, true, ""},
        {{"--fullscreen", "--windowed"}, true, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        // Built for the failure trace alone; the parser gets the separate arguments, so an empty
        // one such as the value of --screenshot stays an argument of its own.
        for (auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        Options o;
        std::string error;
        EXPECT_EQ(parseOptions(c.args, o, error), c.ok);
        if (!c.ok) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
    Options o;
    std::string error;
    // An ASSERT, because the values checked below mean nothing if the line was refused.
    ASSERT_TRUE(parseOptions({"--headless", "--ticks", "90", "--level", "map5"}, o, error));
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.ticks, 90);
    EXPECT_EQ(o.level, "map5");
    EXPECT_NE(usage().find("--headless"), std::string::npos);
    for (const char* word : {"--fullscreen", "--windowed", "--version"})
        EXPECT_NE(usage().find(word), std::string::npos) << word;

    // The window's mode: the last of --fullscreen and --windowed wins, windowed without either.
    struct Mode {
        std::vector<std::string> args;
        bool fullscreen;
    };
    // The two mixed cases hold the same flags in opposite order, so a parser that gave one flag a
    // fixed priority would fail one of them.
    for (const Mode& m : {Mode{{}, false}, Mode{{"--fullscreen"}, true}, Mode{{"--fullscreen", "--windowed"}, false},
                          Mode{{"--windowed", "--fullscreen"}, true}}) {
        Options mo;
        ASSERT_TRUE(parseOptions(m.args, mo, error));
        EXPECT_EQ(mo.fullscreen, m.fullscreen) << m.args.size();
    }
}

// The program's own folder decides where its content is: a build tree's content beside it
// first, then an install's share/wendmoor; a folder without the shell movie does not count.
TEST(Options, ContentIsFoundFromTheProgramsFolder) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folders.
    // Clearing the folder first removes what an aborted run with the same id may have left.
    const fs::path root = fs::temp_directory_path() / ("wm-content-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // An empty JSON object is enough here: these cases turn on whether shell.json exists, not on
    // what it holds.
    auto shellIn = [&](const std::string& dir) {
        fs::create_directories(root / dir);
        std::ofstream(root / dir / "shell.json") << "{}";
    };
    // Nothing is deleted between cases, so each one works below a top folder of its own (usr,
    // build, x, p, q, r). Two cases sharing one could find each other's content.
    struct Case {
        const char* what;
        std::vector<std::string> shells;   // folders below the root that hold a shell movie
        std::vector<std::string> others;   // folders that exist without one
        std::string programDir;            // below the root, as SDL gives it (trailing slash)
        std::string found;                 // below the root; empty: nothing
    };
    const Case cases[] = {
        {"an install", {"usr/share/wendmoor"}, {"usr/bin"}, "usr/bin/", "usr/share/wendmoor"},
        {"a build tree", {"build/content"}, {}, "build/", "build/content"},
        {"a build tree wins over an install beside it", {"x/bin/content", "x/share/wendmoor"}, {}, "x/bin/", "x/bin/content"},
        {"no trailing slash", {"p/share/wendmoor"}, {"p/bin"}, "p/bin", "p/share/wendmoor"},
        {"content without the shell movie", {}, {"q/bin/content", "q/share/wendmoor"}, "q/bin/", ""},
        {"nothing at all", {}, {"r/bin"}, "r/bin/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& s : c.shells) shellIn(s);
        for (const std::string& o : c.others) fs::create_directories(root / o);
        // For x/bin/ both x/bin/content and x/share/wendmoor hold a shell movie, and the one
        // beside the program must come back. For q/bin/ both folders exist without shell.json, so
        // the answer is empty.
        const std::string found = findContentDir((root / c.programDir).string());
        // Empty needs its own branch: root joined with an empty path still names the root, so the
        // comparison below would expect a folder where none should be found. That comparison goes
        // by the path's parts, so a result still containing `..` would not match.
        if (c.found.empty())
            EXPECT_EQ(found, "");
        else
            EXPECT_EQ(fs::path(found), (root / c.found).lexically_normal());
    }
    EXPECT_EQ(findContentDir(""), "") << "SDL could not tell where the program is";
    fs::remove_all(root);
}

TEST(Replay, ParsesEventsAndNamesTheLineOfAnError) {
    std::vector<ReplayEvent> events;
    std::string error;
    ASSERT_TRUE(parseReplay("# a comment\n"
                            "10 press 640 360   # trailing comment\n"
                            "\n"
                            "12 move 650.5 360\n"
                            "12 release 650.5 360\n"
                            "40 deactivate\n"
                            "41 activate\n"
                            "50 back\n",
                            events, error))
        << error;
    // Eight lines of text give six events, since the comment line and the blank one produce none.
    // The move and the release share tick 12, so equal ticks are allowed and keep the order of the
    // text. The count is asserted because the lines below index into the vector.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].tick, 10u);
    EXPECT_EQ(events[0].kind, ReplayEvent::Kind::Press);
    EXPECT_EQ(events[1].x, 650.5);
    EXPECT_EQ(events[3].kind, ReplayEvent::Kind::Deactivate);
    EXPECT_EQ(events[5].kind, ReplayEvent::Kind::Back);

    struct Bad {
        const char* text;
        const char* part;
    };
    // Lines are counted from 1. 9223372036854775800 still fits a signed 64-bit integer, so it must
    // be refused for lying past the last tick and not as a malformed number. The `nan` case is
    // there because common number parsers such as strtod accept that word, though it is no place
    // on the screen.
    const Bad bad[] = {
        {"10 press 1\n", "line 1: press needs X and Y"},
        {"1 press 1 1\nx press 1 1\n", "line 2: `x` is not a tick number"},
        {"5 jump\n", "unknown event `jump`"},
        {"5 press 1 1\n3 release 1 1\n", "line 2: ticks must not go backwards"},
        {"5 activate now\n", "unexpected `now`"},
        {"5 press nan 1\n", "press needs X and Y"},
        {"5\n", "missing event"},
        {"1 press 1 1\n9223372036854775800 release 1 1\n", "line 2: tick 9223372036854775800 is past the last one"},
        {"946080001 back\n", "line 1: tick 946080001 is past"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        std::vector<ReplayEvent> ev;
        std::string err;
        EXPECT_FALSE(parseReplay(b.text, ev, err));
        EXPECT_NE(err.find(b.part), std::string::npos) << err;
    }
}

namespace {

// Plays a replay text through a whole headless run and returns the state dumped at its end.
// Registry, log and options are built anew on each call, so two calls share none of them. The
// checks are EXPECTs because a fatal gtest assertion cannot be used in a function that returns a
// value.
std::string headlessDump(const std::string& replayText, long long ticks) {
    ClassRegistry reg;
    registerGameClasses(reg);
    std::vector<ReplayEvent> replay;
    std::string error;
    EXPECT_TRUE(parseReplay(replayText, replay, error)) << error;
    Options o;
    o.headless = true;
    o.ticks = ticks;
    DebugLog log;
    std::string dump;
    EXPECT_EQ(runHeadless(o, WM_SOURCE_DIR "/content", reg, log, replay, &dump), 0);
    return dump;
}

}  // namespace

TEST(HeadlessRun, TheSameReplayGivesTheSameGame) {
    // Taps over a grid of the whole screen, as a player poking at every screen would.
    std::string replay;
    // Six rows of eight points make 48 taps, nine ticks apart: the first press comes at tick 20,
    // the last at 20 + 47 * 9 = 443. Its release at 445 leaves about 200 ticks for the game to
    // react before the dump at 650. Each release comes two ticks after its press and before the
    // next one, so the ticks never run backwards, which parseReplay would refuse.
    int t = 20;
    for (int y = 60; y < 720; y += 120)
        for (int x = 80; x < 1280; x += 160, t += 9) {
            replay += std::to_string(t) + " press " + std::to_string(x) + " " + std::to_string(y) + "\n";
            replay += std::to_string(t + 2) + " release " + std::to_string(x) + " " + std::to_string(y) + "\n";
        }
    std::string first = headlessDump(replay, 650);
    std::string second = headlessDump(replay, 650);
    // The dumps are compared as text, so anything that differs from run to run, such as a clock
    // time or an address, must stay out of them. The comparison with an empty replay at the end
    // rules out a dump that is equal merely because it ignores the input.
    EXPECT_EQ(first, second);
    nlohmann::json j = nlohmann::json::parse(first);
    EXPECT_EQ(j["tick"], 650);
    EXPECT_TRUE(j.contains("shell") && j.contains("level") && j.contains("store") && j.contains("log"));
    EXPECT_NE(first, headlessDump("", 650)) << "the input must make a difference";
}

// The dump gives where the character, its shadow and the camera target stand in the level's
// world, whatever the camera shows of it.
TEST(HeadlessRun, TheDumpGivesTheWorldPositionsOfCharacterShadowAndCameraTarget) {
    ClassRegistry reg;
    registerGameClasses(reg);
    DebugLog log;
    const auto data = std::filesystem::temp_directory_path() / ("wm-dump-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    {
        // The inner block ends the game before the platform it takes its services and hit tester
        // from, and both before the data folder is deleted.
        HeadlessPlatform platform(WM_SOURCE_DIR "/content", data.string(), log);
        Game game(reg, platform.services(), WM_SOURCE_DIR "/content");
        game.stage().setArtHitTester(&platform.raster);
        ASSERT_TRUE(game.start());
        // Has to come before startInLevel: it pins that the dump has a null level, not an empty
        // object, while the shell alone is running.
        EXPECT_TRUE(nlohmann::json::parse(game.dumpState())["level"].is_null()) << "no level yet";
        ASSERT_TRUE(game.startInLevel("map4"));
        // Gives the camera time to shift the world. Without that shift, stage and world positions
        // could coincide and the last check in the loop would fail.
        for (int i = 0; i < 240; ++i) game.step();
        Clip* level = game.currentLevel();
        ASSERT_NE(level, nullptr);
        // No step may come between this dump and the reading of the clips below, or the two would
        // describe different ticks.
        nlohmann::json positions = nlohmann::json::parse(game.dumpState())["level"]["positions"];
        ASSERT_TRUE(positions.is_object()) << positions;
        for (const char* name : {"chara", "schatten", "kameraziel"}) {
            SCOPED_TRACE(name);
            Clip* c = level->clipRef(name);
            ASSERT_NE(c, nullptr);
            ASSERT_TRUE(positions[name].is_array());
            ASSERT_EQ(positions[name].size(), 2u);
            EXPECT_DOUBLE_EQ(positions[name][0].get<double>(), c->x());
            EXPECT_DOUBLE_EQ(positions[name][1].get<double>(), c->y());
            // Not where the stage shows it: the camera has moved the world.
            Point onStage = c->localToStage({0, 0});
            // A shift along one axis is enough to pass; the check fails only if both coordinates
            // are the same on the stage and in the world.
            EXPECT_FALSE(onStage.x == c->x() && onStage.y == c->y());
        }
    }
    std::filesystem::remove_all(data);
}

// Content that cannot be loaded ends the run with a failure, after the dump that says why.
TEST(HeadlessRun, ContentThatDoesNotLoadFailsTheRun) {
    ClassRegistry reg;
    registerGameClasses(reg);
    Options o;
    o.headless = true;
    o.ticks = 5;
    DebugLog log;
    std::string dump;
    // The dump is filled in although the run returns 1, and it has to name the file that could not
    // be loaded.
    EXPECT_EQ(runHeadless(o, WM_SOURCE_DIR "/no-such-content", reg, log, {}, &dump), 1);
    EXPECT_NE(dump.find("shell.json"), std::string::npos) << dump;
}

// So does a level whose file does not load: the shell plays on without it, the run has failed.
TEST(HeadlessRun, ALevelThatDoesNotLoadFailsTheRun) {
    namespace fs = std::filesystem;
    const fs::path content = fs::temp_directory_path() / ("wm-broken-level-" + std::to_string(::getpid()));
    fs::remove_all(content);
    fs::create_directories(content);
    // Links the shipped content file by file and leaves out map3.json. Were that one linked too,
    // the write below would follow the link and overwrite the file in the source tree.
    for (const auto& entry : fs::directory_iterator(WM_SOURCE_DIR "/content"))
        if (entry.path().filename() != "map3.json") fs::create_symlink(entry.path(), content / entry.path().filename());
    // Stops where the value should begin, so the file exists and opens but is not valid JSON.
    std::ofstream(content / "map3.json") << "{\"root\": ";
    ClassRegistry reg;
    registerGameClasses(reg);
    struct Case {
        const char* level;
        int rc;
    };
    // map4 is the control: it starts from the same folder and must return 0, which shows that the
    // failure comes from the requested level and not from the linked content.
    for (const Case& c : {Case{"map3", 1}, Case{"map4", 0}}) {
        SCOPED_TRACE(c.level);
        Options o;
        o.headless = true;
        o.ticks = 60;
        o.level = c.level;
        DebugLog log;
        EXPECT_EQ(runHeadless(o, content.string(), reg, log, {}, nullptr), c.rc);
    }
    // remove_all deletes the links themselves and does not follow them, so the shipped files stay.
    fs::remove_all(content);
}

TEST(ZoneOverlay, OutlinesTriggersHiddenOrNotAndLeavesTheRestAlone) {
    Movie movie;
    auto box = std::make_shared<Symbol>();
    box->name = "box";
    box->movie = &movie;
    Art a;
    a.kind = ArtKind::Rect;
    a.box = {0, 0, 100, 50};
    box->art = {a};
    movie.symbols["box"] = box;
    ClassRegistry reg;
    DebugLog log;
    Services s;
    s.log = &log;
    Stage stage(reg, s);
    struct Case {
        const char* name;
        bool hidden;
        bool outlined;
    };
    // The pairs mark the rule's edges: `tut` followed by a number is outlined while `tutorial` is
    // not, although it begins alike. Both hidden and visible triggers are covered.
    const Case cases[] = {{"tut8", true, true}, {"tut10", false, true}, {"tutorial", false, false},
                          {"sichtweite2", true, true}, {"boden", false, false}};
    // Clips stand 200 apart and are 100 wide, so a clip's edges can be told from its neighbours'
    // by x alone. The loop that checks them repeats the same steps of x.
    double x = 0;
    for (const Case& c : cases) {
        ClipPtr clip = stage.instantiate(*box, c.name);
        clip->setPosition(x, 200);
        clip->setVisible(!c.hidden);
        stage.root().addChild(clip);
        x += 200;
    }
    DrawList list = buildDrawList(stage.root());
    // Marks where the game's own entries end. The overlay appends to the same list, so whatever
    // lies from this index on is an outline.
    const std::size_t drawn = list.size();
    ZoneOverlay zones;
    zones.append(stage.root(), list);
    x = 0;
    std::size_t outlines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool found = false;
        for (std::size_t i = drawn; i < list.size(); ++i) {
            const Rect& b = list[i].art->box;
            // Of a clip's four edges only the top one starts at y 200 with the full width of 100;
            // the sides are narrower and the bottom lies lower.
            if (b.x == x && b.y == 200 && b.w == 100) found = true;   // the top edge
        }
        EXPECT_EQ(found, c.outlined);
        outlines += c.outlined;
        x += 200;
    }
    EXPECT_EQ(list.size() - drawn, outlines * 4) << "four edges per outlined clip";
    // Building the list again shows that the overlay added entries to the list it was given and no
    // clips to the stage.
    EXPECT_EQ(buildDrawList(stage.root()).size(), drawn) << "the game's own drawing is unchanged";
}
