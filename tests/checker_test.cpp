// The content checker over small content folders, with test classes that state needs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runtime/checker.h"
#include "runtime/clip.h"
#include "runtime/registry.h"

namespace fs = std::filesystem;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A content folder on disk that lives as long as the object: made afresh with an empty settings
// file and deleted with everything in it at the end.
class Folder {
public:
    Folder() {
        // There is a current test only while one is running, so a Folder has to be made inside a
        // test body and not as a global.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Names of parameterised tests contain slashes, which would turn into nested folders.
        // Folders/CheckerCase with ReportsExactlyTheFaults/needs_met becomes
        // Folders_CheckerCase_ReportsExactlyTheFaults_needs_met.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        // The process id keeps test programs that run side by side out of each other's folders.
        dir_ = fs::temp_directory_path() / ("wm_checker_" + std::to_string(::getpid()) + "_" + name);
        // A run that was broken off never reached the destructor, and a later process may get the
        // same id, so leftovers are cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Every folder the game can start from has one; a case may take it away.
        write({{"settings.json", "{}"}});
    }
    ~Folder() { fs::remove_all(dir_); }
    // A path may have folders in it, such as art/p.svg, so these are made first. An existing file
    // is replaced, which is how a case puts its own settings.json in place of the empty one.
    void write(const Files& files) const {
        for (const auto& [rel, text] : files) {
            fs::create_directories((dir_ / rel).parent_path());
            // The stream is a temporary and closes at the end of the statement, so the text is on
            // disk before a checker reads it. Binary mode keeps line ends as written.
            std::ofstream(dir_ / rel, std::ios::binary) << text;
        }
    }
    void remove(const std::string& rel) const { fs::remove(dir_ / rel); }
    std::string path() const { return dir_.string(); }

private:
    fs::path dir_;
};

// It has no behaviour of its own; what a door must contain is stated only where it is registered.
class Door : public wm::Clip {};

// Asks for a label the content may lack; the engine logs that while the clip is set up.
class LabelUser : public wm::Clip {
public:
    // The callback is empty because asking for the label is enough: a symbol without it brings
    // about the logged message.
    void setup() override { onLabel("open", [] {}); }
};

class Faulty : public wm::Clip {
public:
    // The text of the exception is expected again at the end of the problem line.
    void setup() override { throw std::runtime_error("no knob to turn"); }
};

// Builds a new registry on each call, so no test can change what another one sees.
wm::ClassRegistry testClasses() {
    wm::ClassRegistry reg;
    // Needs belong to the registered name, not to the C++ class: Door is also registered as
    // plain_door without any. The knob must be there on frame 2, while frame_art has no frame
    // given and may be placed on any.
    reg.add<Door>("door_12", {wm::Need::child("knob", 2), wm::Need::child("frame_art"), wm::Need::label("open"),
                              wm::Need::minFrames(3)});
    reg.add<Door>("plain_door", {});
    reg.add<LabelUser>("label_user", {});
    reg.add<Faulty>("faulty", {});
    return reg;
}

// A door that has all its class asks for, as the base of the cases below.
const char* kGoodDoor = R"({"root": "door", "symbols": {
  "door": {"class": "door_12", "frames": 3, "labels": {"open": 3},
           "children": [{"name": "knob", "symbol": "part", "frames": [2, 3]}, {"name": "frame_art", "symbol": "part"}]},
  "part": {}}})";

// One content folder with what the checker should say about it. The first member also becomes the
// test's name.
struct Case {
    const char* what;
    Files files;
    std::vector<std::string> problems;   // fragments; each must appear in some problem line
};

// Found by GoogleTest through the namespace of Case; it shows a failing case by its description
// instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class CheckerCase : public ::testing::TestWithParam<Case> {};

// Every fragment listed has to turn up in some problem line, and an empty list demands that there
// be no problems at all. Further lines beside the expected ones do not fail a case.
TEST_P(CheckerCase, ReportsExactlyTheFaults) {
    const Case& c = GetParam();
    Folder dir;
    dir.write(c.files);
    wm::ContentReport r = wm::checkContentFolder(dir.path(), testClasses());
    // All the lines are joined for the failure message, so a missing fragment can be compared with
    // what was really reported.
    std::string all;
    for (const auto& p : r.problems) all += p + "\n";
    for (const auto& f : c.problems) {
        // Matching a part of the line lets a case leave out what it does not settle, such as the
        // column of a syntax error.
        bool found = std::any_of(r.problems.begin(), r.problems.end(),
                                 [&](const std::string& p) { return p.find(f) != std::string::npos; });
        EXPECT_TRUE(found) << "missing: " << f << "\nproblems:\n" << all;
    }
    if (c.problems.empty()) {
        EXPECT_TRUE(r.problems.empty()) << all;
    }
    // Each problem is worth one line.
    for (const auto& p : r.problems) EXPECT_EQ(p.find('\n'), std::string::npos) << p;
}

// A file with a root is a movie, one with symbols alone is a library, and the rest are left alone.
// The knob placed on frames 3..3 fails although it exists, because it is needed on frame 2. The
// trailing comma of the broken movie stands on its third line. In the last case map3 supplies the
// symbol cap and map4 does not, so the library's fault is tied to map4 alone.
const Case kCases[] = {
    {"needs met", {{"shell.json", kGoodDoor}}, {}},
    {"child missing on the frame it is needed",
     {{"shell.json", R"({"root": "door", "symbols": {
        "door": {"class": "door_12", "frames": 3, "labels": {"open": 3},
                 "children": [{"name": "knob", "symbol": "part", "frames": [3, 3]}, {"name": "frame_art", "symbol": "part"}]},
        "part": {}}})"}},
     {"shell.json: symbol door: needs child `knob` on frame 2 (it is placed on frames 3..3)"}},
    {"child needed on any frame missing altogether",
     {{"shell.json", R"({"root": "door", "symbols": {
        "door": {"class": "door_12", "frames": 3, "labels": {"open": 3},
                 "children": [{"name": "knob", "symbol": "part"}, {"name": "frame", "symbol": "part"}]},
        "part": {}}})"}},
     {"shell.json: symbol door: needs child `frame_art`"}},
    {"label missing and too few frames",
     {{"shell.json", R"({"root": "door", "symbols": {
        "door": {"class": "door_12", "frames": 2, "labels": {"opened": 1},
                 "children": [{"name": "knob", "symbol": "part"}, {"name": "frame_art", "symbol": "part"}]},
        "part": {}}})"}},
     {"shell.json: symbol door: needs label `open`", "shell.json: symbol door: needs at least 3 frames (has 2)"}},
    {"class not registered",
     {{"shell.json", R"({"root": "a", "symbols": {"a": {"class": "dorr_12"}}})"}},
     {"shell.json: symbol a: class: `dorr_12` is not a registered behaviour class"}},
    {"class that logs while it is set up",
     {{"shell.json", R"({"root": "a", "symbols": {"a": {"class": "label_user", "frames": 4}}})"}},
     {"shell.json: symbol a: setting up a clip logged:", "open"}},
    {"class whose setup throws",
     {{"shell.json", R"({"root": "a", "symbols": {"a": {"class": "faulty"}}})"}},
     {"shell.json: symbol a: setting up a clip failed: no knob to turn"}},
    {"broken movie",
     {{"map3.json", "{\n  \"root\": \"a\",\n  \"symbols\": {\"a\": {\"frames\": 2,}}\n}"}},
     {"map3.json: line 3, column "}},
    {"movie with a bad reference",
     {{"map3.json", R"({"root": "a", "symbols": {"a": {"children": [{"name": "w", "symbol": "wall_top"}]}}})"}},
     {"map3.json: symbol a: child `w` refers to unknown symbol `wall_top`"}},
    {"files that are not movies are left alone",
     {{"settings.json", R"({"profilePage": "https://example.org/", "advertUnitId": "x"})"},
      {"notes.json", "[1, 2, 3]"},
      {"shell.json", kGoodDoor}},
     {}},
    {"need of a library symbol, reported at the library",
     {{"common.json", R"({"symbols": {"door": {"class": "door_12", "frames": 3, "labels": {"open": 3},
                          "children": [{"name": "frame_art", "symbol": "part"}]}, "part": {}}})"},
      {"map3.json", R"({"root": "r", "import": ["common.json"], "symbols": {"r": {"children": [{"symbol": "door"}]}}})"}},
     {"common.json: symbol door: needs child `knob` on frame 2"}},
    {"fault in a library no movie imports",
     {{"spare.json", R"({"symbols": {"old": {"frames": 2, "labels": {"gone": 5}}}})"},
      {"shell.json", kGoodDoor}},
     {"spare.json: symbol old: labels: frame 5 of `gone` is outside 1..2"}},
    {"library referring to a symbol its importer lacks",
     {{"common.json", R"({"symbols": {"hero": {"children": [{"name": "hat", "symbol": "cap"}]}}})"},
      {"map3.json", R"({"root": "r", "import": ["common.json"], "symbols": {"r": {}, "cap": {}}})"},
      {"map4.json", R"({"root": "r", "import": ["common.json"], "symbols": {"r": {}}})"}},
     {"common.json (imported by map4.json): symbol hero: child `hat` refers to unknown symbol `cap`"}},
};

INSTANTIATE_TEST_SUITE_P(Folders, CheckerCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants each name once, so two descriptions must not differ in
                             // punctuation alone. "needs met" becomes needs_met.
                             std::string n = param.param.what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(Checker, ReportsASharedLibraryFaultOnce) {
    Folder dir;
    // This door lacks everything its class asks for, so it gives several problems; the count below
    // follows just one of them through both importing movies.
    dir.write({{"common.json", R"({"symbols": {"door": {"class": "door_12", "frames": 1}}})"},
               {"map3.json", R"({"root": "r", "import": ["common.json"], "symbols": {"r": {}}})"},
               {"map4.json", R"({"root": "r", "import": ["common.json"], "symbols": {"r": {}}})"}});
    wm::ContentReport r = wm::checkContentFolder(dir.path(), testClasses());
    // Whole lines are compared, so a second report of the same need would be counted, but one with
    // an importer named in it would not match.
    EXPECT_EQ(std::count(r.problems.begin(), r.problems.end(), "common.json: symbol door: needs label `open`"), 1)
        << ::testing::PrintToString(r.problems);
}

TEST(Checker, CountsMoviesAndLibraries) {
    Folder dir;
    dir.write({{"common.json", R"({"symbols": {"part": {}}})"},
               {"shell.json", kGoodDoor},
               {"tutorial.json", R"({"root": "r", "import": ["common.json"], "symbols": {"r": {"children": [{"symbol": "part"}]}}})"},
               {"settings.json", R"({"storePage": "https://example.org/"})"}});
    wm::ContentReport r = wm::checkContentFolder(dir.path(), testClasses());
    EXPECT_TRUE(r.problems.empty()) << ::testing::PrintToString(r.problems);
    // The shell and the tutorial have roots and count as movies, common.json as the library, and
    // settings.json as neither.
    EXPECT_EQ(r.movies, 2);
    EXPECT_EQ(r.libraries, 1);
    // The short form gives the same problem lines in the same order, without the counts.
    EXPECT_EQ(wm::checkContent(dir.path(), testClasses()), r.problems);
}

// The loader reads only a picture's root tag; these break further in, where drawing fails.
TEST(Checker, ReportsSvgBodiesDrawingCannotRead) {
    // The symbol only points to the picture and is itself correct, so a problem can come from the
    // SVG alone.
    const char* movie = R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/p.svg", "box": [0, 0, 9, 9]}]}}})";
    // Each entity from b to g repeats the one before it twenty times. Six such steps make 20 to
    // the power of 6, or 64 million, copies of a, so less than a kilobyte of text would grow to
    // billions of characters if it were expanded.
    const std::string bomb =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
        "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n]>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><text>&g;</text></svg>\n";
    const struct {
        const char* what;
        std::string svg;
        bool sound;
    } cases[] = {
        {"a sound picture", R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><rect width="9" height="9"/></svg>)", true},
        {"broken XML after the root tag", R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><rect width="9"></svg>)", false},
        {"an entity bomb", bomb, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every pass uses the same path, as the test's name does not change. The folder is deleted
        // at the end of the pass, so no picture is left over for the next.
        Folder dir;
        dir.write({{"shell.json", movie}, {"art/p.svg", c.svg}});
        auto problems = wm::checkContent(dir.path(), testClasses());
        if (c.sound) {
            EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        } else {
            // Exactly one line is expected, and the ASSERT also keeps the index below from
            // reaching into an empty list.
            ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
            // Pictures are counted from 1. The fragment stops before the reason, whose wording
            // differs with the kind of damage.
            EXPECT_NE(problems[0].find("shell.json: symbol a: art #1: svg: `art/p.svg` cannot be read: "), std::string::npos)
                << problems[0];
        }
    }
}

TEST(Checker, AMissingSettingsFileIsAProblem) {
    Folder dir;
    // The movie meets all its needs, which leaves the removed settings file as the only thing to
    // report.
    dir.write({{"shell.json", kGoodDoor}});
    dir.remove("settings.json");
    auto problems = wm::checkContent(dir.path(), testClasses());
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find("settings.json: missing"), std::string::npos) << problems[0];
}

TEST(Checker, MissingFolderIsAProblem) {
    auto problems = wm::checkContent("/nonexistent/wendmoor/content", testClasses());
    // A folder that does not exist gives this one line and no second one about the settings file
    // missing from it.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("no such content folder"), std::string::npos);
}

// Checks the needs on a symbol built by hand, without files or JSON in between.
TEST(ClassNeeds, CheckOneSymbol) {
    wm::ClassRegistry reg = testClasses();
    wm::Symbol s;
    s.name = "door";
    s.frames = 5;
    s.labels = {{"open", 4}};
    wm::Placement knob;
    knob.name = "knob";
    knob.from = 1;
    // Both ends of a placement count, so 1 to 2 covers the frame 2 on which the knob is needed.
    knob.to = 2;
    wm::Placement art;
    art.name = "frame_art";
    // On the last frame only, which is enough for a child that is needed without a given frame.
    art.from = 5;
    art.to = 5;
    s.placements = {knob, art};

    s.className = "door_12";
    EXPECT_TRUE(reg.check(s).empty()) << ::testing::PrintToString(reg.check(s));

    // A plain clip needs nothing; a class without needs is satisfied by anything.
    wm::Symbol bare;
    EXPECT_TRUE(reg.check(bare).empty());
    bare.className = "plain_door";
    EXPECT_TRUE(reg.check(bare).empty());

    // Moving the knob to 3..4 uncovers frame 2. The other needs still hold, so exactly one message
    // is left.
    s.placements[0].from = 3;
    s.placements[0].to = 4;
    // At this level the message has neither file nor symbol in front; the folder check's lines
    // carry both, as in "shell.json: symbol door: ".
    EXPECT_EQ(reg.check(s), std::vector<std::string>{"needs child `knob` on frame 2 (it is placed on frames 3..4)"});
}

}  // namespace
