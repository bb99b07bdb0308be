// Reading movie files: what a good movie becomes, and that each kind of broken movie is refused
// with a message that says where the fault is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/checker.h"
#include "runtime/content.h"

namespace fs = std::filesystem;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A content folder of its own for each test, removed afterwards.
class ContentDir {
public:
    // Uses the running test's name, so a ContentDir can only be made inside a test body; outside
    // one, current_test_info() returns null. Two of them alive at once in one test would share one
    // folder, and the second would empty the first.
    ContentDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterized tests have slashes in both names, which the path below would take as
        // nested folders. Movies/BadMovieTest with IsRefusedNamingFileSymbolAndField/empty_file
        // becomes Movies_BadMovieTest_IsRefusedNamingFileSymbolAndField_empty_file.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        // The process id keeps test processes that run at the same time apart; within one process
        // the test name does.
        dir_ = fs::temp_directory_path() / ("wm_content_" + std::to_string(::getpid()) + "_" + name);
        // A run that was killed never reached its destructor, and process ids come round again, so
        // whatever lies under this name is cleared before the folder is made afresh.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Deletes by path, so a copy of a ContentDir would take the folder away from the original when
    // it goes. Hand it on by reference, as parseOk does.
    ~ContentDir() { fs::remove_all(dir_); }
    // Folders named in rel are made on the way, so a test can write art/pic.svg directly. An
    // existing file is replaced.
    void write(const std::string& rel, const std::string& text) const {
        fs::path p = dir_ / rel;
        fs::create_directories(p.parent_path());
        // Binary mode keeps line ends and the byte order mark of one svg case exactly as written.
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the test goes on to parse.
        std::ofstream(p, std::ios::binary) << text;
    }
    // Writes in list order; if a path is listed twice, the later text stays.
    void write(const Files& files) const {
        for (const auto& [rel, text] : files) write(rel, text);
    }
    std::string path() const { return dir_.string(); }

private:
    fs::path dir_;
};

// Its own size, 40 x 30, matters: MovieLoad expects a box width of 40 from it, and the test with a
// given box relies on that box being a different size. Being a plain pointer to a literal, it is
// set before the table of broken movies, which copies its text while it is built.
const char* kSquareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30"/></svg>)";

// ---- broken movies ---------------------------------------------------------------------------

struct BadMovie {
    // Also becomes the test's name once other characters are turned into underscores, so two rows
    // must still differ after that; googletest refuses duplicate names.
    const char* what;
    // Handed to the parser as a string and not written to the folder. A row that needs a real file
    // beside it lists that file in `files`.
    const char* text;                    // parsed as movie.json
    std::vector<std::string> fragments;  // every one must appear in the error
    // The default lets a row that needs no further files end after its fragments.
    Files files = {};                    // other files of the content folder
};

// googletest finds this by argument lookup, so it has to stay in the namespace of BadMovie.
// Without it a failing row would be shown as raw bytes instead of its description.
void PrintTo(const BadMovie& c, std::ostream* os) { *os << c.what; }

// Carries no state of its own: each row of the table runs as a separate test with a fresh fixture
// and a fresh folder.
class BadMovieTest : public ::testing::TestWithParam<BadMovie> {};

// Runs one row: the extra files go to disk, the text is parsed, and the result must have no movie
// and an error holding each fragment. The fragments are plain substrings, so a row may leave out
// the parts of the message it is not about, such as the leading file name.
TEST_P(BadMovieTest, IsRefusedNamingFileSymbolAndField) {
    const BadMovie& c = GetParam();
    ContentDir dir;
    // Must come before the parse, which reads pictures and imported libraries from this folder.
    dir.write(c.files);
    wm::LoadResult r = wm::parseMovie(c.text, "movie.json", dir.path());
    // A fault means no movie at all, not one with the faulty part left out.
    EXPECT_EQ(r.movie, nullptr);
    // All faults come back in one string, so a row with two fragments shows that both were
    // reported in the same pass. EXPECT rather than ASSERT lets the loop go on and name every
    // missing fragment.
    for (const auto& f : c.fragments) EXPECT_NE(r.error.find(f), std::string::npos) << "missing: " << f << "\nin: " << r.error;
}

const BadMovie kBadMovies[] = {
    {"unknown child symbol",
     R"({"root": "rock_2_67", "symbols": {"rock_2_67": {"children": [{"name": "wand_o2", "symbol": "wall_top"}]}}})",
     {"movie.json: symbol rock_2_67: child `wand_o2` refers to unknown symbol `wall_top`"}},
    {"unnamed child with unknown symbol",
     R"({"root": "a", "symbols": {"a": {"children": [{"symbol": "a_part"}, {"symbol": "ghost"}]}, "a_part": {}}})",
     {"movie.json: symbol a: child #2 refers to unknown symbol `ghost`"}},
    {"child without a symbol",
     R"({"root": "a", "symbols": {"a": {"children": [{"name": "x"}]}}})",
     {"symbol a: child `x`: symbol: missing"}},
    {"label beyond the last frame",
     R"({"root": "shell_root", "symbols": {"shell_root": {"frames": 977, "labels": {"ende": 1200}}}})",
     {"movie.json: symbol shell_root: labels: frame 1200 of `ende` is outside 1..977"}},
    {"label on frame 0",
     R"({"root": "a", "symbols": {"a": {"frames": 5, "labels": {"start": 0}}}})",
     {"symbol a: labels: frame 0 of `start` is outside 1..5"}},
    {"scene beyond the last frame",
     R"({"root": "a", "symbols": {"a": {"frames": 60, "scenes": [{"name": "menu", "frame": 61}]}}})",
     {"symbol a: scenes: frame 61 of `menu` is outside 1..60"}},
    {"two scenes of one name",
     R"({"root": "a", "symbols": {"a": {"frames": 60, "scenes": [{"name": "m", "frame": 1}, {"name": "m", "frame": 9}]}}})",
     {"symbol a: scenes: `m` is listed twice"}},
    {"child span past the parent's frames",
     R"({"root": "a", "symbols": {"a": {"frames": 120, "children": [{"name": "c", "symbol": "b", "frames": [5, 130]}]}, "b": {}}})",
     {"symbol a: child `c`: frames: span 5..130 is outside 1..120"}},
    {"child span starting at frame 0",
     R"({"root": "a", "symbols": {"a": {"frames": 10, "children": [{"name": "c", "symbol": "b", "frames": [0, 4]}]}, "b": {}}})",
     {"child `c`: frames: span 0..4 is outside 1..10"}},
    {"child span running backwards",
     R"({"root": "a", "symbols": {"a": {"frames": 10, "children": [{"name": "c", "symbol": "b", "frames": [8, 3]}]}, "b": {}}})",
     {"child `c`: frames: span 8..3 runs backwards"}},
    {"art span past the frames",
     R"({"root": "a", "symbols": {"a": {"frames": 4, "art": [{"rect": "#ffffff", "box": [0, 0, 1, 1], "frames": [2, 9]}]}}})",
     {"symbol a: art #1: frames: span 2..9 is outside 1..4"}},
    {"key outside the child's span",
     R"({"root": "a", "symbols": {"a": {"frames": 90, "children": [{"name": "c", "symbol": "b", "frames": [1, 60], "keys": [{"frame": 70, "x": 3}]}]}, "b": {}}})",
     {"child `c`: keys: frame 70 is outside the child's span 1..60"}},
    {"two keys on one frame",
     R"({"root": "a", "symbols": {"a": {"frames": 9, "children": [{"name": "c", "symbol": "b", "keys": [{"frame": 4, "x": 1}, {"frame": 4, "y": 2}]}]}, "b": {}}})",
     {"child `c`: keys: two keys on frame 4"}},
    {"key without a frame",
     R"({"root": "a", "symbols": {"a": {"frames": 9, "children": [{"name": "c", "symbol": "b", "keys": [{"x": 1}]}]}, "b": {}}})",
     {"child `c`: keys: each key needs a `frame`"}},
    {"alpha above 1",
     R"({"root": "a", "symbols": {"a": {"children": [{"name": "c", "symbol": "b", "alpha": 50}]}, "b": {}}})",
     {"child `c`: alpha: 50 is outside 0..1"}},
    {"frame count of zero",
     R"({"root": "a", "symbols": {"a": {"frames": 0}}})",
     {"symbol a: frames: must be a whole number from 1 to 1000000"}},
    {"frame count past the limit",
     R"({"root": "a", "symbols": {"a": {"frames": 99999999999}}})",
     {"symbol a: frames: must be a whole number from 1 to 1000000"}},
    {"child scaled a million times",
     R"({"root": "a", "symbols": {"a": {"children": [{"name": "c", "symbol": "b", "scaleX": -1e6}]}, "b": {}}})",
     {"symbol a: child `c`: scaleX: -1000000.0 is outside -100..100"}},
    {"key scaling a child far up",
     R"({"root": "a", "symbols": {"a": {"frames": 9, "children": [{"name": "c", "symbol": "b", "keys": [{"frame": 5, "scaleY": 999999}]}]}, "b": {}}})",
     {"symbol a: child `c`: keys: frame 5: scaleY: 999999 is outside -100..100"}},
    {"child placed far off",
     R"({"root": "a", "symbols": {"a": {"children": [{"name": "c", "symbol": "b", "x": 1e9, "rotation": -1e7}]}, "b": {}}})",
     {"child `c`: x: 1000000000.0 is outside -100000..100000", "child `c`: rotation: -10000000.0 is outside -100000..100000"}},
    {"frame count written as text",
     R"({"root": "a", "symbols": {"a": {"frames": "12"}}})",
     {"symbol a: frames: must be a whole number from 1"}},
    {"position written as text",
     R"({"root": "a", "symbols": {"a": {"children": [{"name": "c", "symbol": "b", "x": "10"}]}, "b": {}}})",
     {"child `c`: x: must be a number"}},
    {"input that is not a flag",
     R"({"root": "a", "symbols": {"a": {"input": "yes"}}})",
     {"symbol a: input: must be true or false"}},
    {"rect colour missing a digit",
     R"({"root": "a", "symbols": {"a": {"art": [{"rect": "#12345", "box": [0, 0, 4, 4]}]}}})",
     {"symbol a: art #1: rect: `#12345` is not a colour"}},
    {"ellipse colour by name",
     R"({"root": "a", "symbols": {"a": {"art": [{"ellipse": "red", "box": [0, 0, 4, 4]}]}}})",
     {"art #1: ellipse: `red` is not a colour"}},
    {"text colour with a bad digit",
     R"({"root": "a", "texts": {"t": "Hi"}, "symbols": {"a": {"art": [{"text": "t", "box": [0, 0, 4, 4], "color": "#ffffgg"}]}}})",
     {"art #1: color: `#ffffgg` is not a colour"}},
    {"art of two kinds",
     R"({"root": "a", "symbols": {"a": {"art": [{"rect": "#000000", "ellipse": "#000000", "box": [0, 0, 4, 4]}]}}})",
     {"art #1: has both"}},
    {"art of no kind",
     R"({"root": "a", "symbols": {"a": {"art": [{"box": [0, 0, 4, 4]}]}}})",
     {"art #1: needs one of `svg`, `text`, `rect` or `ellipse`"}},
    {"rect without a box",
     R"({"root": "a", "symbols": {"a": {"art": [{"rect": "#000000"}]}}})",
     {"art #1: box: missing"}},
    {"box with a negative width",
     R"({"root": "a", "symbols": {"a": {"art": [{"rect": "#000000", "box": [0, 0, -4, 4]}]}}})",
     {"art #1: box: width and height must not be negative"}},
    {"a setting of another art kind",
     R"({"root": "a", "symbols": {"a": {"art": [{"ellipse": "#000000", "box": [0, 0, 4, 4], "radius": 3}]}}})",
     {"art #1: `radius` applies to rect art only"}},
    {"text key not among the texts",
     R"({"root": "a", "texts": {"title": "Wendmoor"}, "symbols": {"a": {"art": [{"text": "titel", "box": [0, 0, 9, 9]}]}}})",
     {"symbol a: art #1: text `titel` is not in texts"}},
    {"symbol containing itself",
     R"({"root": "loop", "symbols": {"loop": {"children": [{"name": "me", "symbol": "loop"}]}}})",
     {"symbol loop: child `me` makes `loop` contain itself (loop -> loop)"}},
    {"symbols containing each other",
     R"({"root": "a", "symbols": {"a": {"children": [{"name": "to_b", "symbol": "b"}]}, "b": {"children": [{"name": "to_a", "symbol": "a"}]}}})",
     {"symbol b: child `to_a` makes `a` contain itself (a -> b -> a)"}},
    {"unknown key in a symbol",
     R"({"root": "a", "symbols": {"a": {"clas": "door"}}})",
     {"symbol a: unknown key `clas`"}},
    {"unknown key in a child",
     R"({"root": "a", "symbols": {"a": {"children": [{"name": "c", "symbol": "b", "rotaton": 5}]}, "b": {}}})",
     {"symbol a: child `c`: unknown key `rotaton`"}},
    {"unknown key in a key",
     R"({"root": "a", "symbols": {"a": {"frames": 5, "children": [{"name": "c", "symbol": "b", "keys": [{"frame": 3, "scalex": 2}]}]}, "b": {}}})",
     {"child `c`: keys: frame 3: unknown key `scalex`"}},
    {"unknown key in art",
     R"({"root": "a", "symbols": {"a": {"art": [{"rect": "#000000", "box": [0, 0, 4, 4], "colour": "#ffffff"}]}}})",
     {"symbol a: art #1: unknown key `colour`"}},
    {"unknown key in the movie",
     R"({"root": "a", "symbol": {}, "symbols": {"a": {}}})",
     {"movie.json: unknown key `symbol`"}},
    {"a symbol written twice",
     R"({"root": "a", "symbols": {"a": {"frames": 2}, "a": {"frames": 3}}})",
     {"movie.json: duplicate key `a` in `symbols`"}},
    {"syntax error with its place",
     "{\n  \"root\": \"a\",\n  \"symbols\": {\n    \"a\": { \"frames\": 3 ]\n  }\n}\n",
     {"movie.json: line 4, column ", "syntax error"}},
    {"empty file", "", {"movie.json: line 1, column "}},
    {"file that is not an object", "[1, 2]", {"movie.json: must hold a JSON object"}},
    {"root that is not a symbol",
     R"({"root": "nope", "symbols": {"a": {}}})",
     {"movie.json: root: `nope` is not a symbol"}},
    {"movie without a root", R"({"symbols": {"a": {}}})", {"movie.json: root: missing"}},
    {"svg that does not exist",
     R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/nope.svg", "box": [0, 0, 9, 9]}]}}})",
     {"symbol a: art #1: svg: `art/nope.svg` does not exist"}},
    {"svg path leaving the folder",
     R"({"root": "a", "symbols": {"a": {"art": [{"svg": "../outside.svg", "box": [0, 0, 9, 9]}]}}})",
     {"art #1: svg: `../outside.svg` must be a relative path inside the content folder"}},
    {"svg path leaving the folder midway",
     R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/../../outside.svg", "box": [0, 0, 9, 9]}]}}})",
     {"`art/../../outside.svg` must be a relative path inside the content folder"}},
    {"absolute svg path",
     R"({"root": "a", "symbols": {"a": {"art": [{"svg": "/etc/picture.svg", "box": [0, 0, 9, 9]}]}}})",
     {"`/etc/picture.svg` must be a relative path inside the content folder"}},
    {"svg file that is no picture",
     R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/page.svg"}]}}})",
     {"art #1: svg: `art/page.svg` is not an SVG picture (its root element is <html>)"},
     {{"art/page.svg", "<html><body/></html>"}}},
    // A box or picture size past any real art would cost gigabytes the first time it is drawn.
    {"art box millions of pixels wide",
     R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/ring.svg", "box": [0, 0, 1e7, 1e7]}]}}})",
     {"movie.json: symbol a: art #1: box: must lie within x and y within -100000..100000, width and height up to 100000"},
     {{"art/ring.svg", kSquareSvg}}},
    {"art box near the largest number",
     R"({"root": "a", "symbols": {"a": {"art": [{"rect": "#000000", "box": [0, 0, 1e308, 4]}]}}})",
     {"symbol a: art #1: box: must lie within"}},
    {"art box far from the origin",
     R"({"root": "a", "symbols": {"a": {"art": [{"ellipse": "#000000", "box": [-1e9, 0, 4, 4]}]}}})",
     {"symbol a: art #1: box: must lie within"}},
    {"hit area millions of pixels wide",
     R"({"root": "a", "symbols": {"a": {"hit": [0, 0, 5e6, 10]}}})",
     {"symbol a: hit: must lie within"}},
    {"svg that says it is a billion pixels wide",
     R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/vast.svg"}]}}})",
     {"symbol a: art #1: svg: `art/vast.svg` says it is 1e+09 x 1e+09 px; art is at most 100000 px a side"},
     {{"art/vast.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e9" height="1e9"><rect/></svg>)"}}},
    {"svg whose viewBox alone is vast",
     R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/vast.svg"}]}}})",
     {"`art/vast.svg` says it is 1e+07 x 300 px"},
     {{"art/vast.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1e7 300"><rect/></svg>)"}}},
    {"svg without box and without a size",
     R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/free.svg"}]}}})",
     {"`art/free.svg` has no size in px and no viewBox; give the art a box"},
     {{"art/free.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="50%"><rect/></svg>)"}}},
    {"missing import",
     R"({"root": "a", "import": ["common.json"], "symbols": {"a": {}}})",
     {"movie.json: import: `common.json` is not a file in the content folder"}},
    {"import through a path",
     R"({"root": "a", "import": ["../common.json", "lib/common.json"], "symbols": {"a": {}}})",
     {"import: `../common.json` must be a plain file name", "import: `lib/common.json` must be a plain file name"}},
    {"import cycle between libraries",
     R"({"root": "a", "import": ["one.json"], "symbols": {"a": {}}})",
     {"two.json: import: `one.json` makes an import cycle one.json -> two.json -> one.json"},
     {{"one.json", R"({"import": ["two.json"], "symbols": {}})"}, {"two.json", R"({"import": ["one.json"]})"}}},
    {"library importing the movie",
     R"({"root": "a", "import": ["lib.json"], "symbols": {"a": {}}})",
     {"lib.json: import: `movie.json` makes an import cycle movie.json -> lib.json -> movie.json"},
     {{"lib.json", R"({"import": ["movie.json"], "symbols": {}})"}}},
    {"fault inside a library",
     R"({"root": "a", "import": ["lib.json"], "symbols": {"a": {"children": [{"name": "h", "symbol": "hero"}]}}})",
     {"lib.json: symbol hero: labels: frame 9 of `walk` is outside 1..2"},
     {{"lib.json", R"({"symbols": {"hero": {"frames": 2, "labels": {"walk": 9}}}})"}}},
    {"library referring to what no one defines",
     R"({"root": "a", "import": ["lib.json"], "symbols": {"a": {}}})",
     {"lib.json (imported by movie.json): symbol hero: child `hat` refers to unknown symbol `cap`"},
     {{"lib.json", R"({"symbols": {"hero": {"children": [{"name": "hat", "symbol": "cap"}]}}})"}}},
    {"a form like a symbol the file does not have",
     R"({"root": "a", "symbols": {"a": {"like": "nobody"}}})",
     {"movie.json: symbol a: like: `nobody` is not a symbol of this file or its imports"}},
    {"a form like another form",
     R"({"root": "a", "symbols": {"a": {"like": "b"}, "b": {"like": "c"}, "c": {}}})",
     {"movie.json: symbol a: like: `b` is itself written `like` another symbol"}},
    {"a form's own keys are checked like any symbol's",
     R"({"root": "a", "symbols": {"a": {"like": "b", "labels": {"x": 9}}, "b": {"frames": 3}}})",
     {"movie.json: symbol a: labels: frame 9 of `x` is outside 1..3"}},
    {"every fault of a file, not only the first",
     R"({"root": "a", "symbols": {"a": {"frames": 3, "labels": {"x": 4}, "children": [{"name": "c", "symbol": "zz"}]}}})",
     {"labels: frame 4 of `x` is outside 1..3", "child `c` refers to unknown symbol `zz`"}},
};

// ValuesIn copies the rows into the generator. The lambda gives each test its row's description as
// a name instead of a bare index, so a single row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Movies, BadMovieTest, ::testing::ValuesIn(kBadMovies),
                         [](const ::testing::TestParamInfo<BadMovie>& param) {
                             std::string n = param.param.what;
                             // googletest takes only letters, digits and underscores in these
                             // names and stops the program on others. "child span past the
                             // parent's frames" becomes child_span_past_the_parent_s_frames.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// ---- good movies -----------------------------------------------------------------------------

std::shared_ptr<const wm::Movie> parseOk(const std::string& text, const ContentDir& dir,
                                         const std::string& file = "movie.json") {
    // The checks here are EXPECT because ASSERT needs a function that returns void. A failed parse
    // therefore still returns, with a null movie, and callers must test the pointer before using
    // it. Comparing the error with an empty string prints the parser's message when it is not
    // empty.
    wm::LoadResult r = wm::parseMovie(text, file, dir.path());
    EXPECT_EQ(r.error, "");
    EXPECT_NE(r.movie, nullptr);
    // The shared pointer keeps the movie alive after the LoadResult is gone; the symbols,
    // placements and art that the tests look at live inside it.
    return r.movie;
}

// One movie that uses most settings once and leaves them out elsewhere, so the same parse shows
// both what is read and what is filled in. The text goes through parseOk, and the checks then
// follow the movie from its root symbol down to art and placements.
TEST(MovieParse, BuildsSymbolsWithResolvedReferences) {
    ContentDir dir;
    auto m = parseOk(R"({
      "fps": 24, "root": "main",
      "texts": {"title": "Wendmoor"},
      "symbols": {
        "main": {
          "class": "demo_root", "frames": 120,
          "labels": {"loop": 10, "end": 120},
          "scenes": [{"name": "late", "frame": 60}, {"name": "early", "frame": 1}],
          "hit": [1, 2, 30, 40],
          "art": [
            {"rect": "#3a7d44", "box": [0, 600, 1280, 120], "radius": 6},
            {"text": "title", "box": [0, 40, 1280, 80], "size": 64, "color": "#ffffffcc", "align": "center", "font": "Serif"},
            {"ellipse": "#00000040", "box": [-20, -6, 40, 12], "frames": [5, 8]}
          ],
          "children": [
            {"name": "btn", "symbol": "button", "frames": [1, 60], "visible": false, "input": false},
            {"symbol": "button"}
          ]
        },
        "button": {"input": false}
      }
    })", dir);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->file, "movie.json");
    EXPECT_EQ(m->contentDir, dir.path());
    EXPECT_EQ(m->fps, 24);
    // root() returns a pointer, and the next line dereferences it, so a null has to end the test
    // here.
    ASSERT_NE(m->root(), nullptr);
    const wm::Symbol& s = *m->root();
    EXPECT_EQ(s.name, "main");
    EXPECT_EQ(s.className, "demo_root");
    EXPECT_EQ(s.frames, 120);
    // Each symbol points back to the movie that holds it. The comparison is by address, so a
    // pointer to some temporary movie used during parsing would fail.
    EXPECT_EQ(s.movie, m.get());
    EXPECT_EQ(s.labelFrame("loop"), 10);
    EXPECT_EQ(s.labelFrame("end"), 120);
    // The size checks in this test are ASSERT because the lines after them index into the vector.
    ASSERT_EQ(s.scenes.size(), 2u);
    EXPECT_EQ(s.scenes[0].name, "early");   // scenes in timeline order
    EXPECT_EQ(s.scenes[1].name, "late");
    // The offset is the scene's frame as written, 60, still counted from 1 and not turned into a
    // distance from the start.
    EXPECT_EQ(s.scenes[1].offset, 60);
    ASSERT_TRUE(s.hitArea.has_value());
    EXPECT_EQ(s.hitArea->w, 30);
    // The symbol `main` says nothing about input, so this is the default; `button` below covers
    // the case where it is switched off.
    EXPECT_TRUE(s.input);

    ASSERT_EQ(s.art.size(), 3u);
    EXPECT_EQ(s.art[0].kind, wm::ArtKind::Rect);
    EXPECT_EQ(s.art[0].color, "#3a7d44");
    EXPECT_EQ(s.art[0].radius, 6);
    EXPECT_EQ(s.art[0].from, 1);
    EXPECT_EQ(s.art[0].to, 120);   // all frames unless told
    EXPECT_EQ(s.art[1].kind, wm::ArtKind::Text);
    EXPECT_EQ(s.art[1].textKey, "title");
    // The art holds the looked-up wording next to its key, so whoever draws it has no need to go
    // back to the movie's texts.
    EXPECT_EQ(s.art[1].text, "Wendmoor");
    EXPECT_EQ(s.art[1].fontSize, 64);
    EXPECT_EQ(s.art[1].color, "#ffffffcc");
    EXPECT_EQ(s.art[1].align, "center");
    EXPECT_EQ(s.art[1].font, "Serif");
    EXPECT_EQ(s.art[2].kind, wm::ArtKind::Ellipse);
    EXPECT_EQ(s.art[2].from, 5);
    EXPECT_EQ(s.art[2].to, 8);
    // Only width and height are barred from being negative; a box may begin left of or above the
    // symbol's origin.
    EXPECT_EQ(s.art[2].box.x, -20);

    ASSERT_EQ(s.placements.size(), 2u);
    const wm::Placement& btn = s.placements[0];
    EXPECT_EQ(btn.name, "btn");
    // Compares addresses: the placement refers to the very symbol the movie holds, not to a copy.
    // `button` is written after `main` in the file, so references must be resolved without regard
    // to order.
    EXPECT_EQ(btn.symbol, m->symbol("button"));
    EXPECT_EQ(btn.from, 1);
    EXPECT_EQ(btn.to, 60);
    EXPECT_FALSE(btn.visible);
    // Compared with a filled optional because input has three states here: true, false and not
    // given. A plain EXPECT_FALSE could not tell an explicit false from a missing one; the second
    // placement checks the missing one.
    EXPECT_EQ(btn.input, std::optional<bool>(false));
    const wm::Placement& plain = s.placements[1];
    EXPECT_EQ(plain.name, "");
    EXPECT_EQ(plain.from, 1);
    EXPECT_EQ(plain.to, 120);   // the whole parent timeline unless told
    EXPECT_FALSE(plain.input.has_value());
    // A placement without `keys` still gets one, on the first frame of its span, holding its
    // resting values. Scale and alpha come out as 1 there, not 0, which would make the child
    // vanish.
    ASSERT_EQ(plain.keys.size(), 1u);
    EXPECT_EQ(plain.keys[0].frame, 1);
    EXPECT_EQ(plain.keys[0].scaleX, 1);
    EXPECT_EQ(plain.keys[0].alpha, 1);

    ASSERT_NE(m->symbol("button"), nullptr);
    EXPECT_FALSE(m->symbol("button")->input);
    // A symbol that gives no frame count has a single frame.
    EXPECT_EQ(m->symbol("button")->frames, 1);
    EXPECT_EQ(m->symbol("button")->movie, m.get());
}

TEST(MovieParse, KeysAreSortedAndCarryWhatTheyLeaveOut) {
    ContentDir dir;
    // Keys listed out of order; each gives only some properties.
    auto m = parseOk(R"({"root": "a", "symbols": {"b": {}, "a": {"frames": 40, "children": [
        {"name": "c", "symbol": "b", "frames": [5, 40], "x": 10, "y": 20, "rotation": 15,
         "keys": [{"frame": 30, "x": 40, "scaleX": -1},
                  {"frame": 12, "y": 0, "alpha": 0.5},
                  {"frame": 5, "scaleY": 2}]}]}}})", dir);
    ASSERT_NE(m, nullptr);
    // The expected rows follow from filling gaps in frame order. Frame 5 starts from the child's
    // own x 10, y 20, rotation 15 and adds scaleY 2. Frame 12 changes y to 0 and alpha to 0.5.
    // Frame 30 sets x 40 and scaleX -1 and takes y 0 and alpha 0.5 from frame 12. Filling before
    // sorting would leave frame 30, listed first, with y 20 and alpha 1.
    const auto& keys = m->root()->placements[0].keys;
    struct Want {
        int frame;
        double x, y, scaleX, scaleY, rotation, alpha;
    };
    // The key on the span's first frame refines the first key rather than adding one.
    const Want want[] = {
        {5, 10, 20, 1, 2, 15, 1},
        {12, 10, 0, 1, 2, 15, 0.5},
        {30, 40, 0, -1, 2, 15, 0.5},
    };
    // Guards the loop, which reads want[i] for each parsed key. A fourth key would mean that the
    // one on frame 5 had been added beside the span's first key.
    ASSERT_EQ(keys.size(), std::size(want));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE("key " + std::to_string(i));
        EXPECT_EQ(keys[i].frame, want[i].frame);
        // Exact comparison is right in this loop: the values are written or carried over, not
        // calculated.
        EXPECT_EQ(keys[i].x, want[i].x);
        EXPECT_EQ(keys[i].y, want[i].y);
        EXPECT_EQ(keys[i].scaleX, want[i].scaleX);
        EXPECT_EQ(keys[i].scaleY, want[i].scaleY);
        EXPECT_EQ(keys[i].rotation, want[i].rotation);
        EXPECT_EQ(keys[i].alpha, want[i].alpha);
    }
}

TEST(MovieParse, AcceptsComments) {
    ContentDir dir;
    auto m = parseOk(R"(// a movie
    {
      /* the root */ "root": "a",
      "symbols": {
        "a": { "frames": 3 } // trailing note
      }
    })", dir);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->root()->frames, 3);
    // The text gives no fps, so this is the default rate.
    EXPECT_EQ(m->fps, 30);
}

// `form` gives only a class and a frame count. Its label and child come from `base`, while its own
// class k2 and 6 frames replace k1 and 4.
TEST(MovieParse, AFormIsItsBaseWithItsOwnKeysOnTop) {
    ContentDir dir;
    auto m = parseOk(R"({
      "root": "a",
      "symbols": {
        "a": { "children": [ { "name": "one", "symbol": "base" }, { "name": "two", "symbol": "form" } ] },
        "base": { "class": "k1", "frames": 4, "labels": { "x": 2 }, "children": [ { "name": "c", "symbol": "leaf" } ] },
        "form": { "like": "base", "class": "k2", "frames": 6 },
        "leaf": {}
      }
    })", dir);
    ASSERT_NE(m, nullptr);
    const wm::Symbol* form = m->symbol("form");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->className, "k2");
    EXPECT_EQ(form->frames, 6);
    EXPECT_EQ(form->labelFrame("x"), 2);
    ASSERT_NE(form->placementNamed("c"), nullptr);
    // The copied child has to refer to the symbol in this movie, just like a child written out in
    // full.
    EXPECT_EQ(form->placementNamed("c")->symbol, m->symbol("leaf"));
    // Building the form must work on a copy; these two checks would fail if its keys were written
    // into the base itself.
    EXPECT_EQ(m->symbol("base")->className, "k1");
    EXPECT_EQ(m->symbol("base")->frames, 4);
}

// Here `like` names the symbol being defined. That is no circle, because the name is taken from
// the import: the library's `figure` supplies 3 frames and the arm, the movie's own entry supplies
// class k2, and the result stands under the one name.
TEST(MovieParse, AFormMayCopyWhatALibraryDefinesUnderItsOwnName) {
    ContentDir dir;
    dir.write("common.json", R"({"symbols": {
      "figure": { "class": "k1", "frames": 3, "children": [ { "name": "arm", "symbol": "arm" } ] },
      "arm": { "frames": 2 } }})");
    auto m = parseOk(R"({"root": "a", "import": ["common.json"], "symbols": {
      "a": { "children": [ { "name": "f", "symbol": "figure" } ] },
      "figure": { "like": "figure", "class": "k2" } }})", dir);
    ASSERT_NE(m, nullptr);
    const wm::Symbol* figure = m->symbol("figure");
    EXPECT_EQ(figure->className, "k2");
    EXPECT_EQ(figure->frames, 3);
    ASSERT_NE(figure->placementNamed("arm"), nullptr);
    // `arm` exists only in the library, so the copied child depends on the imported symbol having
    // arrived in the movie too.
    EXPECT_EQ(figure->placementNamed("arm")->symbol, m->symbol("arm"));
}

// Builds a diamond: the movie imports common and extra, and both import base. The nearest
// definition wins. For `bye`, base says Ade and common says Tschuess, so Tschuess stays; for
// `hello`, common says Hallo, but the movie's Moin replaces it.
TEST(MovieParse, ImportsMergeWithTheMovieWinning) {
    ContentDir dir;
    dir.write("common.json", R"({
      "import": ["base.json"],
      "texts": {"hello": "Hallo", "bye": "Tschuess"},
      "symbols": {
        "chara": {"frames": 4, "children": [{"name": "btn", "symbol": "button"}]},
        "button": {"frames": 2},
        "shadow": {"frames": 7}
      }})");
    dir.write("base.json", R"({"texts": {"bye": "Ade", "base": "Grund"}, "symbols": {"shadow": {"frames": 1}, "ground": {}}})");
    // Lists base a second time, after common has already settled `shadow` at 7 frames. If a later
    // import overwrote earlier ones, base would bring the count back to 1.
    dir.write("extra.json", R"({"import": ["base.json"], "symbols": {"tree": {}}})");
    auto m = parseOk(R"({"root": "level", "import": ["common.json", "extra.json"],
      "texts": {"hello": "Moin"},
      "symbols": {"level": {"children": [{"name": "c", "symbol": "chara"}]}, "button": {"frames": 5}}})", dir);
    ASSERT_NE(m, nullptr);
    // Own symbols win over imported ones; the libraries' own symbols all arrive.
    ASSERT_NE(m->symbol("button"), nullptr);
    // The movie's 5 frames stand against the 2 in common.
    EXPECT_EQ(m->symbol("button")->frames, 5);
    EXPECT_EQ(m->symbol("chara")->frames, 4);
    EXPECT_NE(m->symbol("tree"), nullptr);
    EXPECT_NE(m->symbol("ground"), nullptr);
    // A library's own definition wins over what it imports, also when a later library imports
    // that same base again.
    EXPECT_EQ(m->symbol("shadow")->frames, 7);
    EXPECT_EQ(m->texts.at("hello"), "Moin");
    EXPECT_EQ(m->texts.at("bye"), "Tschuess");
    EXPECT_EQ(m->texts.at("base"), "Grund");
    // A library's placements use the symbols of the movie that imports it.
    EXPECT_EQ(m->symbol("chara")->placements[0].symbol, m->symbol("button"));
    // Imported symbols are included: they belong to the movie that took them in, not to the
    // library they were read from.
    for (const auto& [name, sym] : m->symbols) EXPECT_EQ(sym->movie, m.get()) << name;

    // The checker's view of the same folder: where each symbol was written, what was read.
    dir.write("movie.json", R"({"root": "level", "import": ["common.json", "extra.json"], "symbols": {"level": {}, "button": {}}})");
    wm::ContentFile cf = wm::readContentFile(dir.path(), "movie.json", nullptr, true);
    EXPECT_TRUE(cf.errors.empty());
    EXPECT_EQ(cf.origin.at("level"), "movie.json");
    EXPECT_EQ(cf.origin.at("button"), "movie.json");
    EXPECT_EQ(cf.origin.at("chara"), "common.json");
    EXPECT_EQ(cf.origin.at("ground"), "base.json");
    // Imports are listed depth first, each library followed by what it imports itself. base
    // therefore comes before extra and appears once, although extra asks for it again.
    EXPECT_EQ(cf.imports, (std::vector<std::string>{"common.json", "base.json", "extra.json"}));
}

// Covers where the size comes from when the art gives no box: width and height if they are plain
// numbers or px, otherwise the last two numbers of the viewBox. With only a width, the height
// follows the viewBox's proportions: 100 wide with a viewBox of 50 x 25 gives 100 * 25 / 50 = 50.
TEST(MovieParse, SvgTakesItsOwnSizeWithoutABox) {
    struct Case {
        const char* what;
        const char* svg;
        double w, h;
    };
    const Case cases[] = {
        {"width and height in px", R"(<svg xmlns="http://www.w3.org/2000/svg" width="120px" height="80px"/>)", 120, 80},
        {"unitless width and height", R"(<svg width='64' height='48.5' xmlns='http://www.w3.org/2000/svg'></svg>)", 64, 48.5},
        {"viewBox only", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 150"><g/></svg>)", 300, 150},
        {"viewBox with commas", R"(<svg viewBox="-10,-10, 20,40"/>)", 20, 40},
        {"width with viewBox keeps proportions", R"(<svg width="100" viewBox="0 0 50 25"/>)", 100, 50},
        {"size in other units falls back to viewBox", R"(<svg width="10cm" height="5cm" viewBox="0 0 400 200"/>)", 400, 200},
        {"prolog, comment and doctype first",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\" [ <!ENTITY a \"b\"> ]>\n"
         "<svg\n  version=\"1.1\"\n  width=\"32\"\n  height=\"16\">\n</svg>",
         32, 16},
        {"namespaced root element", R"(<svg:svg xmlns:svg="http://www.w3.org/2000/svg" width="7" height="9"/>)", 7, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case. All of them get the same path, which works because the previous
        // one is destroyed at the end of its round.
        ContentDir dir;
        dir.write("art/pic.svg", c.svg);
        auto m = parseOk(R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/pic.svg"}]}}})", dir);
        // parseOk has already recorded the failure; skipping on lets the remaining cases run.
        if (!m) continue;
        const wm::Art& a = m->root()->art[0];
        EXPECT_EQ(a.kind, wm::ArtKind::Svg);
        EXPECT_EQ(a.file, "art/pic.svg");
        // The origin stays at 0, 0 even for the case whose viewBox starts at -10, -10; only the
        // size is taken from the picture.
        EXPECT_EQ(a.box.x, 0);
        EXPECT_EQ(a.box.y, 0);
        // Allows for rounding, since a side may be worked out from the viewBox's proportions.
        EXPECT_DOUBLE_EQ(a.box.w, c.w);
        EXPECT_DOUBLE_EQ(a.box.h, c.h);
    }
}

// The given box, 200 x 100, differs from the picture's 40 x 30 in size and in proportions, so the
// test also shows that the box is not fitted to the picture's shape.
TEST(MovieParse, SvgBoxWhenGivenIsKept) {
    ContentDir dir;
    dir.write("art/square.svg", kSquareSvg);
    auto m = parseOk(R"({"root": "a", "symbols": {"a": {"art": [{"svg": "art/square.svg", "box": [5, 6, 200, 100]}]}}})", dir);
    ASSERT_NE(m, nullptr);
    const wm::Rect& b = m->root()->art[0].box;
    EXPECT_EQ(b.x, 5);
    EXPECT_EQ(b.y, 6);
    EXPECT_EQ(b.w, 200);
    EXPECT_EQ(b.h, 100);
}

// The name may come with or without its .json ending; either way the movie's `file` ends up as
// map4.json and not map4.json.json.
TEST(MovieLoad, ReadsByBaseNameFromTheFolder) {
    ContentDir dir;
    dir.write("art/square.svg", kSquareSvg);
    dir.write("map4.json", R"({"root": "r", "symbols": {"r": {"art": [{"svg": "art/square.svg"}]}}})");
    for (const char* name : {"map4", "map4.json"}) {
        SCOPED_TRACE(name);
        wm::LoadResult r = wm::loadMovie(dir.path(), name);
        // ASSERT leaves the whole test, not only this round, and prints the loader's message on
        // the way out.
        ASSERT_NE(r.movie, nullptr) << r.error;
        EXPECT_EQ(r.movie->file, "map4.json");
        EXPECT_EQ(r.movie->root()->art[0].box.w, 40);
    }
}

TEST(MovieLoad, RefusesWhatIsNotAMovieInTheFolder) {
    ContentDir dir;
    // This file does exist and is a valid movie, so `sub/inner` can only be refused for the form
    // of its name. The folder also makes `sub` a real entry, which must not pass for the missing
    // sub.json.
    dir.write("sub/inner.json", R"({"root": "r", "symbols": {"r": {}}})");
    struct Case {
        const char* base;
        const char* fragment;
    };
    const Case cases[] = {
        {"map9", "map9.json: no such file in the content folder"},
        {"../map4", "must be a plain file name"},
        {"sub/inner", "must be a plain file name"},
        {"sub", "sub.json: no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        wm::LoadResult r = wm::loadMovie(dir.path(), c.base);
        EXPECT_EQ(r.movie, nullptr);
        // The movie is null for each of these faults, so only the message tells a missing file
        // from a name that is not allowed.
        EXPECT_NE(r.error.find(c.fragment), std::string::npos) << r.error;
    }
}

TEST(MovieLoad, LibraryReadOnItsOwnNeedsNoRoot) {
    ContentDir dir;
    dir.write("common.json", R"({"symbols": {"chara": {"frames": 3}}})");
    // The last argument is false here and true where the import test reads movie.json. With false,
    // a file without a root gives no error.
    wm::ContentFile lib = wm::readContentFile(dir.path(), "common.json", nullptr, false);
    EXPECT_TRUE(lib.errors.empty());
    ASSERT_NE(lib.movie, nullptr);
    // The movie is still built and its symbols can be looked up, but root() returns null, so code
    // that handles libraries has to test it.
    EXPECT_EQ(lib.movie->root(), nullptr);
    EXPECT_NE(lib.movie->symbol("chara"), nullptr);
    // The same file loaded as a movie lacks its root.
    wm::LoadResult asMovie = wm::loadMovie(dir.path(), "common");
    // The file has not changed since the read above; loadMovie alone insists on a root.
    EXPECT_EQ(asMovie.movie, nullptr);
    EXPECT_NE(asMovie.error.find("common.json: root: missing"), std::string::npos);
}

}  // namespace
