/*
 * Holds the parts of a run that do not depend on the platform: reading the command line and replay
 * files, finding the content folder, pacing ticks against elapsed time, and the game itself.
 * Parsed replay events enter through Game::handle, and each Game::step then advances the stage by
 * one tick. The shell is held weakly and the current level is looked up through the shell's fields
 * on each call, so code here must cope with either being absent. dumpState gathers the shell,
 * level, store and log into one JSON text.
 */
#include "app/app_runner.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "level/level_api.h"
#include "objects/carrying/carryable.h"
#include "objects/carrying/feeding.h"
#include "objects/goals/obstacles.h"
#include "objects/goals/telescope.h"
#include "objects/goals/tips.h"
#include "objects/goals/watchers.h"
#include "runtime/content.h"
#include "shell/shell_root.h"

namespace wm {

namespace {

// Accepts digits only, so a sign, a space or a decimal point is refused before stoll could let it
// through. A number too large for long long makes stoll throw, which also counts as a refusal.
// `out` is written only on success.
bool parseCount(const std::string& s, long long& out) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    try {
        out = std::stoll(s);
    } catch (...) {
        return false;
    }
    return true;
}

// "WxH", each side a whole number of pixels from 16 to 8192.
bool parseWindowSize(const std::string& s, int& width, int& height) {
    std::size_t x = s.find('x');
    long long w = 0, h = 0;
    // For "1600x720" x is 4, and the halves are "1600" and "720". A second x lands in the right
    // half and fails the digit test. The npos test must come first, since the substr calls depend
    // on a real position.
    if (x == std::string::npos || !parseCount(s.substr(0, x), w) || !parseCount(s.substr(x + 1), h)) return false;
    if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

std::string usage() {
    return "usage: wendmoor [options]\n"
           "  --headless           run without a window (for tests and tools)\n"
           "  --ticks N            run N ticks, then end\n"
           "  --replay FILE        feed input events from FILE (\"TICK press X Y\", ...)\n"
           "  --screenshot FILE    write the last frame as a PNG\n"
           "  --dump-state FILE    write the game's state as JSON at the end\n"
           "  --data-dir DIR       keep progress and settings in DIR\n"
           "  --log FILE|-         write the debug log to FILE or stderr\n"
           "  --level NAME         start straight in a level\n"
           "  --content DIR        read the movies from DIR\n"
           "  --show-zones         outline walls, zones and triggers over the game\n"
           "  --window WxH         open the window (or draw the screenshot) W x H pixels\n"
           "  --demo-adverts       show a stand-in for interstitial adverts\n"
           "  --frame-stats FILE|- write frame times and peak memory to FILE or stdout at the end\n"
           "  --fullscreen         open the window full screen (F11 switches back)\n"
           "  --windowed           open it as a window (the default)\n"
           "  --version            show the game's version\n"
           "  --help               show this text\n";
}

// Options are applied in order, so a later one overrides an earlier one, as with --fullscreen and
// --windowed. On an error the parse stops with `error` set, and `o` keeps what the earlier
// arguments put there.
bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves `i` past it, so the loop does
        // not read it as an option. `a` still refers to the option's own name, which the error
        // messages use. The value may begin with a dash, which lets "--log -" work.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--headless") o.headless = true;
        else if (a == "--version") o.version = true;
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--windowed") o.fullscreen = false;
        else if (a == "--demo-adverts") o.demoAdverts = true;
        else if (a == "--show-zones") o.showZones = true;
        else if (a == "--ticks") {
            std::string v;
            if (!value(v)) return false;
            // Since only digits pass, the command line cannot produce a negative count, which
            // runHeadless takes to mean that it should choose the length itself.
            if (!parseCount(v, o.ticks)) {
                error = "--ticks needs a whole number, not `" + v + "`";
                return false;
            }
        } else if (a == "--window") {
            std::string v;
            if (!value(v)) return false;
            if (!parseWindowSize(v, o.windowWidth, o.windowHeight)) {
                error = "--window needs a size such as 1600x720, not `" + v + "`";
                return false;
            }
        } else if (a == "--replay") { if (!value(o.replay)) return false; }
        else if (a == "--screenshot") { if (!value(o.screenshot)) return false; }
        else if (a == "--dump-state") { if (!value(o.dumpState)) return false; }
        else if (a == "--data-dir") { if (!value(o.dataDir)) return false; }
        else if (a == "--log") { if (!value(o.log)) return false; }
        else if (a == "--level") { if (!value(o.level)) return false; }
        else if (a == "--content") { if (!value(o.contentDir)) return false; }
        else if (a == "--frame-stats") { if (!value(o.frameStats)) return false; }
        else {
            error = "unknown option `" + a + "`";
            return false;
        }
    }
    return true;
}

// A year of play at 30 ticks a second.
constexpr long long kMaxReplayTick = 30LL * 60 * 60 * 24 * 365;

// Reads one event per line and appends it to `out`. A bad line ends the parse with its number in
// `error`, while the events before it stay in `out`, so the result counts only when this returns
// true.
bool parseReplay(const std::string& text, std::vector<ReplayEvent>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    std::uint64_t last = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // A # starts a comment anywhere in a line. What is left may be blank, and such a line is
        // skipped below but still counted, so the line numbers in errors match the file.
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        std::string tickWord, kind;
        if (!(ls >> tickWord)) continue;
        long long tick = 0;
        auto fail = [&](const std::string& why) {
            error = "replay line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (!parseCount(tickWord, tick)) return fail("`" + tickWord + "` is not a tick number");
        // The run goes on a little past the last event; a tick near the integer limit would
        // overflow that and run nothing at all.
        if (tick > kMaxReplayTick)
            return fail("tick " + tickWord + " is past the last one a run can reach (" + std::to_string(kMaxReplayTick) + ")");
        if (!(ls >> kind)) return fail("missing event");
        ReplayEvent ev;
        ev.tick = static_cast<std::uint64_t>(tick);
        // Equal ticks are allowed and keep their order in the file. The order matters to
        // runHeadless, which stops at the first event that is not yet due and takes the last
        // event's tick to work out the run's length.
        if (ev.tick < last) return fail("ticks must not go backwards");
        last = ev.tick;
        // Says whether X and Y must follow the event's name. Only press, move and release leave it
        // true.
        bool point = true;
        if (kind == "key" || kind == "pad") {
            point = false;
            std::string how;
            ls >> how;
            bool key = kind == "key";
            // "removed" and "axis" are for pads only. After "key" they fall through to the last
            // branch and are reported as an error.
            if (!key && how == "removed") {
                ev.kind = ReplayEvent::Kind::PadRemoved;
            } else if (!key && how == "axis") {
                ev.kind = ReplayEvent::Kind::PadAxis;
                // The finite test is needed beside the range test, because a NaN is neither below
                // -1 nor above 1.
                if (!(ls >> ev.name >> ev.x) || !KeyControls::isPadAxis(ev.name) || !std::isfinite(ev.x) ||
                    ev.x < -1 || ev.x > 1)
                    return fail("pad axis needs leftx or lefty and a value from -1 to 1");
            } else if (how == "down" || how == "up") {
                ev.kind = key ? (how == "down" ? ReplayEvent::Kind::KeyDown : ReplayEvent::Kind::KeyUp)
                              : (how == "down" ? ReplayEvent::Kind::PadDown : ReplayEvent::Kind::PadUp);
                if (!(ls >> ev.name)) return fail(kind + " " + how + " needs a name");
                // Names are looked up here so that a misspelt one is reported with its line number
                // before the run begins.
                if (!(key ? KeyControls::forKey(ev.name) : KeyControls::forPadButton(ev.name)))
                    return fail("unknown " + std::string(key ? "key" : "pad button") + " `" + ev.name + "`");
            } else {
                return fail(kind + " needs " + (key ? "down or up" : "down, up, axis or removed"));
            }
        } else if (kind == "press") ev.kind = ReplayEvent::Kind::Press;
        else if (kind == "move") ev.kind = ReplayEvent::Kind::Move;
        else if (kind == "release") ev.kind = ReplayEvent::Kind::Release;
        else {
            point = false;
            if (kind == "activate") ev.kind = ReplayEvent::Kind::Activate;
            else if (kind == "deactivate") ev.kind = ReplayEvent::Kind::Deactivate;
            else if (kind == "back") ev.kind = ReplayEvent::Kind::Back;
            else return fail("unknown event `" + kind + "`");
        }
        if (point && !(ls >> ev.x >> ev.y)) return fail(kind + " needs X and Y");
        if (point && (!std::isfinite(ev.x) || !std::isfinite(ev.y))) return fail("coordinates must be finite");
        // Anything left over is an error: "5 back 3" fails on the 3, and "5 press 10 20 30" on the
        // 30.
        std::string extra;
        if (ls >> extra) return fail("unexpected `" + extra + "`");
        out.push_back(ev);
    }
    return true;
}

// Looks first for a content folder beside the program, then for an installed one, and accepts a
// folder only if it holds shell.json. Returns an empty string if neither does.
std::string findContentDir(const std::string& programDir) {
    namespace fs = std::filesystem;
    // With an empty base the paths below would be relative to the working directory.
    if (programDir.empty()) return {};
    std::error_code ec;
    const fs::path base(programDir);
    // The error code overload makes an unreadable path count as not found instead of throwing.
    // Normalising is done on the text alone: /usr/bin/../share/wendmoor becomes
    // /usr/share/wendmoor.
    for (const fs::path& p : {base / "content", base / ".." / "share" / "wendmoor"})
        if (fs::is_regular_file(p / "shell.json", ec)) return p.lexically_normal().string();
    return {};
}

// ---- TickClock -------------------------------------------------------------------------------

// The first frame runs a tick at once.
TickClock::TickClock(double tickSeconds, int maxTicksPerFrame)
    : tick_(tickSeconds), max_(std::max(1, maxTicksPerFrame)), owed_(tickSeconds) {}

// Adds the elapsed time to what is owed and returns how many whole ticks to run now, at most max_.
// The rest is carried over: with ticks of 0.04 s and nothing owed, 0.1 s gives 2 ticks and leaves
// 0.02 s for the next call. While held, nothing runs and nothing builds up.
int TickClock::advance(double seconds, bool held) {
    if (held) {
        held_ = true;
        owed_ = 0;
        return 0;
    }
    if (held_) {
        // Back in view: one tick at once, as at the start, and none for the time away.
        held_ = false;
        owed_ = tick_;
    } else {
        // A negative interval counts as zero, so a clock that steps back does not take away time
        // already owed.
        owed_ += std::max(0.0, seconds);
    }
    int due = 0;
    while (owed_ >= tick_ && due < max_) {
        owed_ -= tick_;
        ++due;
    }
    // Reaching the limit drops the backlog, or one long stall would keep the following frames at
    // the limit too. With ticks of 0.04 s and a limit of 3, a stall of 1 s runs 3 ticks and
    // forgets the other 0.88 s.
    if (due == max_) owed_ = 0;
    return due;
}

// ---- Game ------------------------------------------------------------------------------------

// The shell movie's symbol for the card shown in a window taller than wide.
constexpr const char* kTurnCard = "turn_device_card";

Game::Game(const ClassRegistry& registry, Services services, std::string contentDir)
    : services_(services), contentDir_(std::move(contentDir)), stage_(registry, services) {}

// Loads the shell movie and puts its root on the stage. On failure an error screen goes there
// instead, shell_ stays empty, and the game can still be stepped, drawn and dumped.
bool Game::start() {
    LoadResult r = loadMovie(contentDir_, "shell");
    if (!r.movie) {
        showError(r.error);
        return false;
    }
    shellMovie_ = r.movie;
    stage_.setFps(r.movie->fps);
    const Symbol* root = r.movie->root();
    ClipPtr shell = stage_.instantiate(*root, "shell");
    stage_.root().addChild(shell);
    shell_ = shell;
    stage_.runDueActions(*shell);
    // The card that asks to turn the device lies over everything, hidden until a window taller
    // than wide shows it; it takes the taps meanwhile.
    if (const Symbol* card = r.movie->symbol(kTurnCard)) {
        turnCard_ = stage_.instantiate(*card, kTurnCard);
        // setWindowSize may have run before there was a card, so the answer it left in turned_ is
        // applied here. Either order of the two calls gives the same result.
        turnCard_->setVisible(turned_);
        stage_.root().addChild(turnCard_);
        stage_.runDueActions(*turnCard_);
    }
    return true;
}

void Game::setWindowSize(int width, int height) {
    stage_.setShownArea(View::shownArea(width, height));
    // A square window does not count as turned, nor does one with no width: 720 x 1280 shows the
    // card, 1280 x 720 hides it.
    turned_ = width > 0 && height > width;
    if (turnCard_) turnCard_->setVisible(turned_);
}

bool Game::startInLevel(const std::string& level) {
    // A dynamic_cast of a null pointer gives null, so without a shell this returns false, just as
    // it does for a shell of another class.
    auto* root = dynamic_cast<shell::ShellRoot*>(shell());
    return root && root->startInLevel(level);
}

std::string Game::levelError() const {
    auto* root = dynamic_cast<shell::ShellRoot*>(shell());
    return root ? root->levelLoadError() : std::string();
}

// Keeps the message for error() and the dump, logs it, and builds a small movie in code to show
// it. This needs no content from disk beyond what codeMovie is given, since the shell movie has
// just failed to load.
void Game::showError(const std::string& message) {
    error_ = message;
    stage_.log().write("content error: " + message);
    // The player sees what went wrong instead of a blank window.
    Art bg;
    bg.kind = ArtKind::Rect;
    bg.box = {0, 0, 1280, 720};
    bg.color = "#2b2235";
    Art title;
    title.kind = ArtKind::Text;
    title.box = {80, 120, 1120, 80};
    title.text = "The game could not start";
    title.color = "#ffd27a";
    title.fontSize = 48;
    // The copy keeps the title's kind and the other settings not replaced below.
    Art body = title;
    body.box = {80, 230, 1120, 400};
    body.text = message;
    body.color = "#ffffff";
    body.fontSize = 26;
    body.font = "Sans";
    errorMovie_ = codeMovie("error", {bg, title, body}, contentDir_);
    ClipPtr c = stage_.instantiate(*errorMovie_->root(), "error");
    stage_.root().addChild(c);
}

// Pointer and lifecycle events go to the stage at once, while key and pad events only change
// controls_, which takes effect at the next step. An event therefore has to be handled before the
// step of its tick, as runHeadless does.
void Game::handle(const ReplayEvent& ev) {
    using K = ReplayEvent::Kind;
    switch (ev.kind) {
        case K::Press: stage_.pointerDown(ev.x, ev.y); break;
        case K::Move: stage_.pointerMove(ev.x, ev.y); break;
        case K::Release: stage_.pointerUp(ev.x, ev.y); break;
        case K::Activate: stage_.dispatchLifecycle(LifecycleEvent::Activate); break;
        case K::Deactivate: stage_.dispatchLifecycle(LifecycleEvent::Deactivate); break;
        // Back travels as a lifecycle key event, not through controls_, so it does not wait for
        // the next step.
        case K::Back: stage_.dispatchLifecycle(LifecycleEvent::KeyDown, kBackKey); break;
        case K::KeyDown: controls_.keyDown(ev.name); break;
        case K::KeyUp: controls_.keyUp(ev.name); break;
        case K::PadDown: controls_.padDown(ev.name); break;
        case K::PadUp: controls_.padUp(ev.name); break;
        case K::PadAxis: controls_.padAxis(ev.name, ev.x); break;
        case K::PadRemoved: controls_.padGone(); break;
    }
}

// The order matters: the loader and adverts are pumped first and the controls applied next, so
// that the tick at the end works with the results of all three in the same step.
void Game::step() {
    if (services_.loader) services_.loader->pump();
    if (services_.adverts) services_.adverts->pump();
    controls_.apply(stage_, currentLevel(), shell());
    stage_.tick();
}

// Gives null before start, after a failed start and once the shell clip is no longer alive. The
// pointer does not keep the clip alive, so fetch it again instead of storing it across steps.
Clip* Game::shell() const {
    auto c = shell_.lock();
    return c && c->alive() ? c.get() : nullptr;
}

// The shell's field holds the level's name, and the clip itself is called by that name with "_mc"
// added, so "abc" leads to "abc_mc". An empty name or "keiner" means there is no level, and
// callers must expect null.
Clip* Game::currentLevel() const {
    Clip* s = shell();
    if (!s) return nullptr;
    const std::string& current = s->str("geladenerfilm");
    if (current.empty() || current == "keiner") return nullptr;
    return s->clipRef(current + "_mc");
}

namespace {

nlohmann::json valueJson(const Value& v) {
    if (auto d = std::get_if<double>(&v)) {
        // Whole numbers are written without a decimal point, 3.0 as 3, while 2.5 stays as it is.
        // The bound lies just under 2 to the power 53, up to which a double holds every whole
        // number exactly, and it keeps the cast within range. Infinity fails the bound and NaN the
        // comparison, and the JSON library writes both as null.
        if (std::floor(*d) == *d && std::fabs(*d) < 9e15) return static_cast<long long>(*d);
        return *d;
    }
    if (auto s = std::get_if<std::string>(&v)) return *s;
    // A reference to a clip is written as the clip's name. One whose clip is gone becomes null,
    // like a value of any other type.
    if (auto r = std::get_if<ClipRef>(&v)) {
        auto c = r->lock();
        if (c && c->alive()) return c->name();
    }
    return nullptr;
}

nlohmann::json fieldsJson(const Clip& c) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : c.fields()) j[k] = valueJson(v);
    return j;
}

// What a level object is, for the dump: the things a player deals with in the world.
const char* objectKind(const Clip& c) {
    if (dynamic_cast<const carrying::Carryable*>(&c)) return "carryable";
    if (carrying::feedingWants(c)) return "feeding";
    if (goals::isObstacle(c)) return "obstacle";
    if (goals::isTelescope(c)) return "telescope";
    if (goals::isWatcher(c)) return "watcher";
    return nullptr;
}

// A clip shows only if it and every parent up to the top are visible, so its own flag alone is not
// enough.
bool drawn(const Clip& c) {
    for (const Clip* p = &c; p; p = p->parent())
        if (!p->visible()) return false;
    return true;
}

// Each object's state as a check from outside needs it. A carryable goes by the name of its
// kind wrapper (the world's `frucht1`), its own being `objekt` in every one of them.
void collectObjects(const Clip& world, const Clip& c, nlohmann::json& out) {
    // Walks the whole tree below `c`, parents before children, and goes on into listed objects as
    // well, so an object inside another gets an entry of its own.
    for (const ClipPtr& k : c.children()) {
        if (const char* kind = objectKind(*k)) {
            const bool carryable = std::string(kind) == "carryable";
            const Clip& named = carryable && k->parent() ? *k->parent() : *k;
            // The object's origin is taken to the stage and from there into the world's
            // coordinates. This holds however many clips lie between the two, and the second
            // figure leaves out the camera's shift.
            const Point at = k->localToStage({0, 0});
            const Point inWorld = world.stageToLocal(at);
            nlohmann::json o = {{"name", named.name()},
                                {"path", k->path().substr(world.path().size() + 1)},
                                {"kind", kind},
                                {"class", k->className()},
                                {"frame", k->currentFrame()},
                                {"label", k->currentLabel()},
                                {"stage", {valueJson(at.x), valueJson(at.y)}},
                                {"world", {valueJson(inWorld.x), valueJson(inWorld.y)}},
                                {"visible", drawn(*k)},
                                {"carried", carryable && level::fieldIs(k.get(), "objektzustand", "wirdgetragen")}};
            // Written only for objects that have the field, so a reader must allow for the key
            // being absent.
            if (k->has("stadium")) o["stadium"] = valueJson(k->num("stadium"));
            if (carryable) o["objektzustand"] = k->str("objektzustand");
            out.push_back(o);
        }
        collectObjects(world, *k, out);
    }
}

}  // namespace

std::string Game::dumpState() const {
    nlohmann::json j;
    j["tick"] = stage_.tickCount();
    if (Clip* s = shell()) {
        nlohmann::json sh = fieldsJson(*s);
        // Set after the fields are copied, so the clip's frame replaces a field that happens to
        // have the same name.
        sh["frame"] = s->currentFrame();
        // These keys are present whenever there is a shell, as null if the field has not been set,
        // so a reader need not test for them.
        for (const char* k : {"currentScore", "geladenerfilm", "musikquelle"})
            if (!sh.contains(k)) sh[k] = nullptr;
        j["shell"] = sh;
    } else {
        j["shell"] = nullptr;
    }
    Clip* level = currentLevel();
    j["level"] = level ? fieldsJson(*level) : nlohmann::json(nullptr);
    if (level) {
        // Where they stand in the level's world (their own x and y there), whatever the camera
        // shows, so that checks from outside can follow the character.
        nlohmann::json positions = nlohmann::json::object();
        // A clip the level does not have is left out of the positions instead of being given as
        // null.
        for (const char* name : {"chara", "schatten", "kameraziel"})
            if (Clip* c = level->clipRef(name)) positions[name] = {valueJson(c->x()), valueJson(c->y())};
        j["level"]["positions"] = positions;
        // Each tip text that was on screen, with the ticks it came up and went (null: still up).
        nlohmann::json tips = nlohmann::json::array();
        for (const goals::TipShown& t : goals::tipsShown(*level))
            tips.push_back({{"tip", t.tip}, {"appeared", t.appeared},
                            {"left", t.left ? nlohmann::json(t.left) : nlohmann::json(nullptr)}});
        j["level"]["tips"] = tips;
        // Starting from an explicit array makes a level without objects give [] and not null.
        nlohmann::json objects = nlohmann::json::array();
        if (Clip* world = level::levelWorld(*level)) collectObjects(*world, *world, objects);
        j["level"]["objects"] = objects;
    }
    // savedScore stays null if there is no store, if it cannot be opened or if nothing has been
    // saved, and the dump does not tell these cases apart.
    nlohmann::json store = {{"savedScore", nullptr}};
    if (services_.store) {
        auto st = services_.store->open("wendmoor");
        if (st)
            if (auto v = st->get("savedScore")) store["savedScore"] = *v;
    }
    j["store"] = store;
    j["log"] = stage_.log().lines();
    // The key exists only after a failed start, so its presence alone marks one.
    if (!error_.empty()) j["error"] = error_;
    return j.dump(2) + "\n";
}

}  // namespace wm
