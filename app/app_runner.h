#pragma once
// The game binary's pieces: command line, replays, the running game and its state dump.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/draw.h"
#include "runtime/file_store.h"
#include "runtime/headless/headless_services.h"
#include "runtime/raster.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "runtime/thread_loader.h"
#include "app/app_controls.h"

namespace wm {

struct Options {
    bool help = false;
    bool version = false;
    bool fullscreen = false;       // open the window full screen (--windowed turns it off again)
    bool headless = false;
    long long ticks = -1;          // run this many ticks, then end (-1: until the window closes)
    std::string replay;            // replay file of input events
    std::string screenshot;        // PNG written at the end of the run
    std::string dumpState;         // JSON state written at the end of the run
    std::string dataDir;           // overrides the per-user data folder
    std::string log;               // "-" for stderr, or a file
    std::string level;             // start straight in a level
    std::string contentDir;        // overrides where the movies are read from
    bool showZones = false;        // outlines walls, zones and triggers over the game
    int windowWidth = 1280;        // the window (and the screenshot) in pixels
    int windowHeight = 720;
    bool demoAdverts = false;
    std::string frameStats;        // frame times and peak memory written here at the end ("-": stdout)
};

// Parses the command line; on failure returns false with a message naming the argument.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string usage();

struct ReplayEvent {
    enum class Kind { Press, Move, Release, Activate, Deactivate, Back, KeyDown, KeyUp, PadDown, PadUp, PadAxis, PadRemoved };
    std::uint64_t tick = 0;
    Kind kind = Kind::Press;
    double x = 0, y = 0;   // a pad axis keeps its value in x
    std::string name;      // the key, pad button or pad axis
};

// Reads a replay ("TICK press X Y", "TICK move X Y", "TICK release X Y", "TICK activate",
// "TICK deactivate", "TICK back", "TICK key down|up KEY", "TICK pad down|up BUTTON",
// "TICK pad axis leftx|lefty VALUE", "TICK pad removed"; '#' starts a comment). Events must be
// in tick order.
bool parseReplay(const std::string& text, std::vector<ReplayEvent>& out, std::string& error);

// Where the movies live when no folder is given, found from the folder the program is in
// (SDL_GetBasePath): `content` beside it (a build tree, or an unpacked folder), else
// `../share/wendmoor` (an install). Empty when neither holds the shell movie.
std::string findContentDir(const std::string& programDir);

// The desktop loop's fixed-step clock: how many ticks real time asks for on each frame, at most
// a few so that a stall does not make the game race. While held (the window cannot be seen) time
// passes without ticks, and it is not made up afterwards: the game goes on where it stopped.
class TickClock {
public:
    TickClock(double tickSeconds, int maxTicksPerFrame);
    // The real time since the last frame, and whether the game is held; returns the ticks due.
    int advance(double seconds, bool held);
    // Real time left until the next tick is due.
    double untilNext() const { return std::max(0.0, tick_ - owed_); }

private:
    double tick_;
    int max_;
    double owed_;
    bool held_ = false;
};

// The game on a stage: loads the shell movie and runs it tick by tick. The platform (desktop
// window or headless) owns the services and hands them in.
class Game {
public:
    Game(const ClassRegistry& registry, Services services, std::string contentDir);
    // Loads shell.json and puts its root on the stage. On failure the stage shows the error
    // instead and the log says what was wrong; returns false.
    bool start();
    // Starts straight in a level through the shell's slot (false: no such level or no shell).
    bool startInLevel(const std::string& level);
    void handle(const ReplayEvent& ev);
    // The window's size in pixels: what of the stage it shows (its anchored controls keep to
    // the window's edges), and, in a window taller than wide, the shell's card that asks to turn
    // the device over everything. Between ticks.
    void setWindowSize(int width, int height);
    // The window is taller than wide: the game shows the card and waits (the desktop holds its
    // ticks as for a hidden window).
    bool waitsForLandscape() const { return turned_; }
    // Delivers finished loads and advert notices, then runs one tick.
    void step();
    Stage& stage() { return stage_; }
    // The keys and pads, played onto the game's own controls before each tick.
    KeyControls& controls() { return controls_; }
    Clip* shell() const;
    Clip* currentLevel() const;
    const std::string& error() const { return error_; }
    // Why a level failed to load in this run ("" if none did).
    std::string levelError() const;
    // The state dump of --dump-state.
    std::string dumpState() const;

private:
    void showError(const std::string& message);

    Services services_;
    std::string contentDir_;
    // The stage's clips point into the movies they were made from (the keys' focus ring has a
    // movie of its own): declared before the stage, the movies go only after every clip has.
    std::shared_ptr<const Movie> shellMovie_;
    std::shared_ptr<Movie> errorMovie_;
    KeyControls controls_;
    Stage stage_;
    ClipRef shell_;
    ClipPtr turnCard_;
    bool turned_ = false;
    std::string error_;
};

// The headless services in one place: recorded sound, pages and adverts, a store in `dataDir`,
// a loader that delivers at the next step, and a rasteriser for hit tests and screenshots.
struct HeadlessPlatform {
    HeadlessPlatform(const std::string& contentDir, const std::string& dataDir, DebugLog& log);
    Services services();

    DebugLog& log;
    std::string contentDir, dataDir;
    HeadlessSound sound;
    FileStoreService store;
    ThreadLoader loader;
    HeadlessPages pages;
    HeadlessAdverts adverts;
    HeadlessLifecycle lifecycle;
    CairoRasteriser raster;
};

// --show-zones: outlines of walls, zones and triggers added on top of a draw list. The list
// points into the overlay, so it must outlive the list's drawing.
class ZoneOverlay {
public:
    void append(const Clip& root, DrawList& list);

private:
    std::vector<Art> art_;
    Movie movie_;
};

// Runs the game without a window for o.ticks ticks (or until the replay is done), feeding the
// replay; returns the exit code. `dump`, when given, receives the final state dump.
int runHeadless(const Options& o, const std::string& contentDir, const ClassRegistry& reg, DebugLog& log,
                const std::vector<ReplayEvent>& replay, std::string* dump = nullptr);
// The end of any run: the screenshot and the state dump the options ask for.
int finishRun(Game& game, const Options& o, Rasteriser& raster);

}  // namespace wm
