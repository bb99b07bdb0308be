// Pad mappings: every line is checked before SDL sees it, and the mapping file is read like the
// store, so whatever lies at its path the game starts (without it, if need be).
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/log.h"
#include "runtime/pad_mappings.h"
#include "runtime/raster.h"
#include "runtime/sdl/sdl_window.h"

namespace fs = std::filesystem;

namespace {

// Has the 32 hexadecimal digits the check asks of a GUID, so a line that puts a comma after it
// gets past that step and is judged on its name and fields.
const std::string kGuid = "03000000de280000ff11000001000000";
// One line with many of the accepted forms: a button, a plain axis, an inverted one (`~`), half
// axes on both sides (`-righty:+a3`), a hat with its direction, a platform and a closing comma. It
// also serves as the expected output below, so the filter must hand a line on unchanged.
const std::string kGood = kGuid + ",Test Pad,a:b0,b:b1,leftx:a0,lefty:a1~,-righty:+a3,dpup:h0.1,platform:Linux,";

TEST(PadMappingCheck, TakesTheFormsSdlDocumentsAndRefusesTheRest) {
    struct Case {
        std::string line;
        std::string problem;   // "" for a good line, else a fragment of the problem
    };
    const Case cases[] = {
        {kGood, ""},
        {kGuid + ",Pad,a:b0", ""},                                   // the last field needs no comma
        {"xinput,XInput Controller,a:b0,platform:Windows,", ""},
        {kGuid + ",Pad,a:b0,platform:Mac OS X,", ""},                // SDL skips the spaces
        {kGuid + ",Pad,a:b0,crc:3b1a,sdk>=:29,", ""},
        // SDL writes past its heap buffers for an axis number beyond int.
        {"default,Any Pad,a:b0,righttrigger:a3000000000,platform:Linux,", "`righttrigger`: binding `a3000000000` needs a number"},
        {kGuid + ",Pad,a:b256,", "names number 256"},
        {kGuid + ",Pad,a:b-1,", "binding `b-1`"},
        {kGuid + ",Pad,dpup:h16.1,", "names hat 16"},
        {kGuid + ",Pad,dpup:h0.3,", "hat direction 3"},
        {kGuid + ",Pad,dpup:h0,", "without its direction"},
        // ...and reads past its stack buffers for a field of 20 or more and an empty binding.
        {kGuid + ",Pad,start:,", "`start`: binding is empty"},
        {kGuid + ",Pad,start:b0,,a:b1", "empty field"},
        {kGuid + ",Pad,abcdefghijklmnopqrst:b0,", "field name is longer than 19"},
        {kGuid + ",Pad,a:b00000000000000000001,", "binding is longer than 19"},
        {kGuid + ",Pad,platform:ABCDEFGHIJKLMNOPQRST,", "`platform`: must be a platform name"},
        {kGuid + ",Pad,hint:!SDL_GAMECONTROLLER_USE_BUTTON_LABELS:=1,", "more than one ':'"},
        {kGuid + ",Pad,start,", "is no field:binding pair"},
        {kGuid + ",Pad,:b0,", "no field name"},
        {kGuid + ",Pad,trigger:a2,", "`trigger`: is not a pad button or axis"},
        {kGuid + ",Pad,+a:b0,", "`+a`: is not a pad button or axis"},
        {kGuid + ",Pad,a:+b0,", "only an axis may have"},
        {kGuid + ",Pad,a:x0,", "is not an axis, button or hat"},
        {kGuid + ",Pad,a:b0x,", "something after its number"},
        {kGuid + ",Pad,a:b 0,", "binding holds a space"},
        {kGuid + ",Pad,crc:xyz,", "hexadecimal"},
        {kGuid + ",Pad,", "maps nothing"},
        {kGuid + ",,a:b0,", "name must have"},
        {kGuid + "," + std::string(200, 'n') + ",a:b0,", "name must have"},
        {"0300,Pad,a:b0,", "GUID `0300` is not 32 hexadecimal digits"},
        {kGuid + "Pad,a:b0", "GUID"},
        {"just words", "is not GUID,name,mapping"},
        {kGuid + ",Pad,a:b0\t,", "control character"},
        {kGuid + ",Pad," + std::string(1100, 'x'), "longer than 1024"},
    };
    // Built apart from the table because it needs a loop. 65 fields of 5 characters, after 32 for
    // the GUID and 5 for `,Pad,`, make 362 characters: one field over the limit of 64 but far
    // below 1024, so the length check cannot answer first.
    std::string many = kGuid + ",Pad,";
    for (int i = 0; i < 65; ++i) many += "a:b0,";
    for (const Case& c : cases) {
        // Cut to 80 characters because the case for the length limit is over 1100 characters long
        // and would flood the failure output.
        SCOPED_TRACE(c.line.substr(0, 80));
        const std::string problem = wm::padMappingProblem(c.line);
        // A good line needs its own exact comparison: find("") succeeds at position 0 of any text,
        // so the fragment search below would pass even if a good line were refused.
        if (c.problem.empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    EXPECT_NE(wm::padMappingProblem(many).find("more than 64 fields"), std::string::npos);
}

TEST(PadMappingCheck, AFileKeepsItsGoodLinesForThePlatformAndNamesTheBadOnes) {
    const std::string text = "# a comment\n"
                             "\n" +
                             kGood + "\r\n" + kGuid + ",Bad Pad,start:,platform:Linux,\n" + kGuid +
                             ",Mac Pad,a:b0,platform:Mac OS X,\n" + kGuid + ",Plain Pad,a:b0,\n";
    wm::DebugLog log;
    const auto lines = wm::checkedPadMappings(text, "db.txt", "Linux", log);
    ASSERT_EQ(lines.size(), 1u);
    // The line ended in CRLF in the text, so equality also shows that the carriage return is taken
    // off.
    EXPECT_EQ(lines[0], kGood);
    // Only the malformed line is worth a log entry; lines left out because of their platform go
    // silently. The number 4 in the message counts the comment and the blank line too, so it
    // matches what an editor shows.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "pad mapping skipped: db.txt line 4: `start`: binding is empty");

    // Without a platform (the environment's lines) every good line counts.
    log.clear();
    // The three are the good line, the Mac one and the plain one; the bad line is still refused
    // without a platform to filter by.
    EXPECT_EQ(wm::checkedPadMappings(text, "env", "", log).size(), 3u);
}

// ---- at start-up, with SDL ---------------------------------------------------------------------

class PadStartTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the variable is in place before a window starts
    // SDL video, and no display is needed.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's in place, hence the writable buffer, which
        // afterwards holds the real path.
        std::string pattern = (fs::temp_directory_path() / "wm-pads-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        content = dir / "content";
        data = dir / "data";
        fs::create_directories(content);
        fs::create_directories(data);
    }
    void TearDown() override {
        std::error_code ec;
        // One case below takes all rights from the data folder. They must come back first, or
        // remove_all could not look inside it to empty it.
        fs::permissions(data, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    bool logHas(const std::string& needle) const {
        for (const auto& l : log.lines())
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }
    // SDL allocates the returned text for the caller, who must free it; null means it has no
    // mapping for that GUID. Both tests ask while their window is still alive.
    static bool sdlKnows(const std::string& guid) {
        char* m = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid.c_str()));
        SDL_free(m);
        return m != nullptr;
    }

    fs::path dir, content, data;
    // Must stay declared before the rasteriser, which is given its address: members are built in
    // the order of declaration and destroyed in reverse.
    wm::DebugLog log;
    wm::CairoRasteriser raster{&log};
};

TEST_F(PadStartTest, OnlyTheGoodLinesOfTheFilesReachSdl) {
    // Differs from the good line's GUID, so a lookup that finds it can only have found the bad
    // line.
    const std::string bad = "03000000aaaa0000bbbb000001000000";
    // The bad line names the running platform, so it is dropped for its axis number and not by the
    // platform filter. The stream is a temporary: it is closed at the end of this statement, and
    // the file is complete before the window reads it.
    std::ofstream(content / "gamecontrollerdb.txt")
        << kGood << "\n" << bad << ",Bad Pad,a:b0,righttrigger:a3000000000,platform:" << SDL_GetPlatform() << ",\n";
    wm::SdlWindow window(raster, 320, 180);
    ASSERT_TRUE(window.ok()) << window.error();
    window.addPadMappings(content.string(), data.string(), log);
    EXPECT_EQ(sdlKnows(bad), false) << "the bad line reached SDL";
    EXPECT_TRUE(logHas("pad mapping skipped: " + (content / "gamecontrollerdb.txt").string() + " line 2: `righttrigger`"));
}

TEST_F(PadStartTest, TheEnvironmentsMappingsAreCheckedToo) {
    const std::string good = "03000000cccc0000dddd000001000000", bad = "03000000eeee0000ffff000001000000";
    const std::string env = good + ",Env Pad,a:b0,\n" + bad + ",Env Bad,start:,\n";
    // Set before the window exists because SDL reads this variable itself when its game controller
    // support starts. The bad line must therefore be kept from SDL on that way too, not just in
    // addPadMappings.
    setenv("SDL_GAMECONTROLLERCONFIG", env.c_str(), 1);
    {
        wm::SdlWindow window(raster, 320, 180);
        ASSERT_TRUE(window.ok()) << window.error();
        window.addPadMappings(content.string(), data.string(), log);
        EXPECT_TRUE(sdlKnows(good));
        EXPECT_FALSE(sdlKnows(bad)) << "the bad line reached SDL";
        EXPECT_TRUE(logHas("pad mapping skipped: SDL_GAMECONTROLLERCONFIG line 2: `start`: binding is empty"));
    }
    unsetenv("SDL_GAMECONTROLLERCONFIG");
}

// Whatever stands at the file's path, the start goes on and the log says why there are no
// mappings from it; a FIFO must not block it (run in a child with an alarm, so a hang fails).
TEST_F(PadStartTest, AnythingAtTheFilesPathLeavesTheStartGoingOn) {
    struct Case {
        const char* what;
        std::function<std::string()> make;   // returns the data folder to give
        const char* logged;
    };
    const fs::path dataPath = data;
    // The makers run inside the child process, but what they put on disk outlives it. The symlink
    // points at itself, so opening it can never reach a file.
    std::vector<Case> cases = {
        {"a FIFO", [&] { ::mkfifo((dataPath / "gamecontrollerdb.txt").c_str(), 0600); return dataPath.string(); },
         "not a regular file"},
        {"a symlink loop",
         [&] {
             fs::create_symlink(dataPath / "gamecontrollerdb.txt", dataPath / "gamecontrollerdb.txt");
             return dataPath.string();
         },
         "symbolic links"},
        {"a folder path longer than PATH_MAX", [&] { return dataPath.string() + "/" + std::string(5000, 'd'); }, "too long"},
    };
    // Root passes permission checks, so the refusal could not be provoked. This case must stay
    // last: it leaves the data folder closed, and the fs::remove at the head of a further round
    // would throw.
    if (::geteuid() != 0)
        cases.push_back({"a folder the player may not search",
                         [&] {
                             std::ofstream(dataPath / "gamecontrollerdb.txt") << kGood << "\n";
                             fs::permissions(dataPath, fs::perms::none);
                             return dataPath.string();
                         },
                         "Permission denied"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous child left at the path; on the first round there is nothing to
        // remove, which is no error.
        fs::remove(data / "gamecontrollerdb.txt");
        // The block runs only in the child, so the parent's log stays untouched and the result
        // travels through stderr and the exit code. A hang ends in SIGALRM and an exception in
        // code 3, and neither matches exit code 0. std::exit skips the fixture's TearDown, which
        // leaves the folder for the parent to remove.
        EXPECT_EXIT(
            {
                ::alarm(10);
                const std::string folder = c.make();
                wm::SdlWindow window(raster, 320, 180);
                try {
                    window.addPadMappings(content.string(), folder, log);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "threw: %s\n", e.what());
                    std::exit(3);
                }
                std::fprintf(stderr, "log: %s\n", log.lines().empty() ? "" : log.lines().back().c_str());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), std::string("log: pad mappings unreadable: .*") + c.logged);
    }
}

}  // namespace
