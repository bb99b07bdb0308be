// wendmoor-soak [--seed N] [--events N] [--level NAME] [--frame-every N]: plays the headless game
// with seeded random input (taps, drags, moves, back, deactivate and activate, keys held and let
// go, a pad's buttons and stick, the pad unplugged and plugged in again), the taps mostly on the
// buttons that are showing so that it gets through the menus into the levels, and reports the
// longest tick and how much memory grew. A crash ends the process (under the sanitizers with a
// report); a tick that does not return within 10 s aborts it as a hang. Every so often, and at
// the end, a level in play is let settle and must still be winnable (tools/winnable.h); one
// that is not ends the run naming the level, the seed and what is out of reach. Exit 0 when clean.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app_runner.h"
#include "runtime/headless/png_frame.h"
#include "tools/winnable.h"

namespace {

using namespace wm;

constexpr double kStageW = 1280, kStageH = 720;
constexpr double kHangSeconds = 10;
constexpr long long kWinCheckEvery = 2000;   // events
constexpr int kSettleTicks = 600;

long residentKb() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * 4;
}

bool shownAll(const Clip* c) {
    for (; c; c = c->parent())
        if (!c->visible() || !c->takesInput()) return false;
    return true;
}

// The centres of the visible clips that answer a tap or a press, on the stage.
void buttons(const Clip& c, std::vector<Point>& out) {
    if (!c.visible() || !c.takesInput()) return;
    if ((c.hasPointerHandlers(PointerType::Tap) || c.hasPointerHandlers(PointerType::Press) ||
         c.hasPointerHandlers(PointerType::Release)) &&
        shownAll(&c)) {
        Rect b = c.stageBounds();
        Point p{b.x + b.w / 2, b.y + b.h / 2};
        if (p.x >= 0 && p.y >= 0 && p.x < kStageW && p.y < kStageH) out.push_back(p);
    }
    for (const ClipPtr& child : c.children())
        if (child) buttons(*child, out);
}

struct Soak {
    Game& game;
    std::mt19937_64 rng;
    std::atomic<long long> stepStarted{-1};   // steady-clock ms when the running step began
    double longestMs = 0;
    long long ticks = 0;

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void step(int n) {
        for (int i = 0; i < n; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            stepStarted = std::chrono::duration_cast<std::chrono::milliseconds>(t0.time_since_epoch()).count();
            game.step();
            stepStarted = -1;
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (ms > longestMs) longestMs = ms;
            ++ticks;
        }
    }
    void send(ReplayEvent::Kind kind, Point p = {}) {
        ReplayEvent ev;
        ev.kind = kind;
        ev.x = p.x;
        ev.y = p.y;
        game.handle(ev);
    }
    Point somewhere() { return {uniform(-20, kStageW + 20), uniform(-20, kStageH + 20)}; }

    // The keys and pad buttons held down now (by the names the game knows them by), whether a
    // pad is plugged in, and how many events of each kind went in.
    std::vector<std::string> keysHeld{}, padHeld{};
    bool padIn = true;
    long long touches = 0, keyEvents = 0, padEvents = 0, lifecycleEvents = 0;

    void sendNamed(ReplayEvent::Kind kind, const std::string& name, double value = 0) {
        ReplayEvent ev;
        ev.kind = kind;
        ev.name = name;
        ev.x = value;
        game.handle(ev);
    }
    template <class T>
    const T& pick(const std::vector<T>& from) { return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)]; }

    // A key or pad button: let go if held, else pressed and either let go after a while (a
    // tap, or a walk of up to two seconds) or left held through the events that follow.
    void button(std::vector<std::string>& held, const std::vector<std::string>& names, ReplayEvent::Kind down,
                ReplayEvent::Kind up) {
        const std::string& name = pick(names);
        if (auto it = std::find(held.begin(), held.end(), name); it != held.end()) {
            sendNamed(up, name);
            held.erase(it);
            return;
        }
        sendNamed(down, name);
        if (between(0, 1)) {
            held.push_back(name);
        } else {
            step(between(0, 1) ? between(0, 3) : between(4, 60));
            sendNamed(up, name);
        }
    }
    void keyEvent() {
        // The game's keys, and some it does not know, which must be passed over.
        static const std::vector<std::string> keys = {"left", "right", "up", "down", "a", "d", "w", "s",
                                                      "space", "e", "return", "escape", "f1", "tab"};
        ++keyEvents;
        button(keysHeld, keys, ReplayEvent::Kind::KeyDown, ReplayEvent::Kind::KeyUp);
    }
    void padEvent() {
        using K = ReplayEvent::Kind;
        ++padEvents;
        if (!padIn) {
            padIn = true;   // plugged in again: its events come from here on
            return;
        }
        const int roll = between(0, 99);
        if (roll < 60) {
            static const std::vector<std::string> buttons = {"dpleft", "dpright", "dpup", "dpdown", "a", "x",
                                                             "start", "b", "y", "back", "leftshoulder"};
            button(padHeld, buttons, K::PadDown, K::PadUp);
        } else if (roll < 95) {
            // A thumb on the stick: anywhere, back to the middle, or about the dead zone's edge.
            const std::string axis = between(0, 1) ? "leftx" : "lefty";
            const int how = between(0, 3);
            double v = how == 0 ? 0 : how == 1 ? uniform(-1, 1) : (between(0, 1) ? 1 : -1) * uniform(0.3, 0.4);
            sendNamed(K::PadAxis, axis, v);
            // A push held for a while, or moved on at once.
            if (between(0, 1)) step(between(1, 40));
        } else {
            // Unplugged: what it held goes with it.
            send(K::PadRemoved);
            padHeld.clear();
            padIn = false;
        }
    }
    // The app sent to the background and back, sometimes with keys and pad used meanwhile, as a
    // window without focus still hears the pad.
    void lifecycleEvent() {
        using K = ReplayEvent::Kind;
        ++lifecycleEvents;
        send(K::Deactivate);
        step(between(0, 10));
        for (int i = between(0, 2); i > 0; --i) {
            if (between(0, 1)) keyEvent();
            else padEvent();
        }
        // Now and then told twice, as focus and the app's own state may both say so.
        if (between(0, 9) == 0) send(K::Deactivate);
        send(K::Activate);
        if (between(0, 9) == 0) send(K::Activate);
    }
    // Lets go of every key and pad control, as a player who puts the device down.
    void letGo() {
        for (const std::string& k : keysHeld) sendNamed(ReplayEvent::Kind::KeyUp, k);
        for (const std::string& b : padHeld) sendNamed(ReplayEvent::Kind::PadUp, b);
        keysHeld.clear();
        padHeld.clear();
        sendNamed(ReplayEvent::Kind::PadAxis, "leftx", 0);
        sendNamed(ReplayEvent::Kind::PadAxis, "lefty", 0);
    }

    // One event of the mix, with the ticks that follow it.
    void event() {
        using K = ReplayEvent::Kind;
        const int roll = between(0, 99);
        if (roll < 70) ++touches;
        if (roll < 36) {
            std::vector<Point> shown;
            buttons(game.stage().root(), shown);
            Point p = shown.empty() ? somewhere() : pick(shown);
            send(K::Press, p);
            step(between(0, 3));
            send(K::Release, p);
        } else if (roll < 50) {
            Point p = somewhere();
            send(K::Press, p);
            step(between(0, 2));
            send(K::Release, p);
        } else if (roll < 64) {
            // A drag: held for a while, moving, as on the joystick or when carrying.
            Point p = somewhere();
            send(K::Press, p);
            for (int i = between(2, 10); i > 0; --i) {
                p = {p.x + uniform(-80, 80), p.y + uniform(-80, 80)};
                send(K::Move, p);
                step(between(1, 2));
            }
            send(K::Release, p);
        } else if (roll < 70) {
            send(K::Move, somewhere());
        } else if (roll < 73) {
            send(K::Back);
        } else if (roll < 76) {
            lifecycleEvent();
        } else if (roll < 88) {
            keyEvent();
        } else {
            padEvent();
        }
        step(between(0, 3));
    }
};

struct WinChecks {
    long long done = 0, unsettled = 0;
};

// Lets the running level (if any) settle without input and checks it can still be won; false
// (with the reasons on stderr) when it cannot.
bool stillWinnable(Soak& soak, unsigned long long seed, long long event, WinChecks& checks) {
    if (!soak.game.currentLevel()) return true;
    soak.letGo();
    Clip* level = winnable::settle(soak.game, [&] { soak.step(1); }, kSettleTicks);
    if (!level) {
        if (soak.game.currentLevel()) ++checks.unsettled;
        return true;
    }
    ++checks.done;
    std::vector<std::string> why = winnable::blockers(*level);
    if (why.empty()) return true;
    const Clip* shadow = level->clipRef("schatten");
    std::fprintf(stderr, "wendmoor-soak: seed %llu: %s can no longer be won after event %lld (the character's shadow at (%.0f, %.0f), %s):\n",
                 seed, level->name().c_str(), event, shadow ? shadow->x() : 0.0, shadow ? shadow->y() : 0.0,
                 level->str("charazustand").c_str());
    for (const std::string& w : why) std::fprintf(stderr, "  %s\n", w.c_str());
    return false;
}

bool whole(const std::string& s, long long& out) {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoll(s);
    return true;
}

int soakUsage() {
    std::fprintf(stderr, "usage: wendmoor-soak [--seed N] [--events N] [--level NAME] [--frame-every N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long seed = 1;
    long long events = 10000, frameEvery = 2000;
    std::string level;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return soakUsage();
        std::string v = argv[++i];
        long long n = 0;
        bool number = whole(v, n);
        if (a == "--seed" && number) seed = static_cast<unsigned long long>(n);
        else if (a == "--events" && number) events = n;
        else if (a == "--frame-every" && number && n > 0) frameEvery = n;
        else if (a == "--level") level = v;
        else return soakUsage();
    }

    std::string dataDir = (std::filesystem::temp_directory_path() / "wendmoor-soak-XXXXXX").string();
    if (!mkdtemp(dataDir.data())) {
        std::fprintf(stderr, "wendmoor-soak: cannot make a data folder\n");
        return 1;
    }
    int rc = 0;
    {
        const std::string contentDir = WM_SOURCE_DIR "/content";
        ClassRegistry reg;
        registerGameClasses(reg);
        DebugLog log;
        HeadlessPlatform platform(contentDir, dataDir, log);
        Services s = platform.services();
        Game game(reg, s, contentDir);
        game.stage().setArtHitTester(&platform.raster);
        if (!game.start() || (!level.empty() && !game.startInLevel(level))) {
            std::fprintf(stderr, "wendmoor-soak: could not start%s: %s\n", level.empty() ? "" : (" in " + level).c_str(),
                         game.error().c_str());
            return 1;
        }
        Soak soak{game, std::mt19937_64(seed)};
        std::atomic<bool> done{false};
        // The watchdog: a tick that never returns is a hang, not a slow machine.
        std::thread watchdog([&] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                long long started = soak.stepStarted;
                long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
                if (started >= 0 && now - started > kHangSeconds * 1000) {
                    std::fprintf(stderr, "wendmoor-soak: seed %llu: a tick has not returned in %.0f s (hang)\n", seed,
                                 kHangSeconds);
                    std::abort();
                }
            }
        });
        soak.step(30);
        const long startKb = residentKb();
        OffscreenFrame frame(platform.raster, 640, 360);
        WinChecks checks;
        bool canWin = true;
        for (long long e = 1; e <= events && canWin; ++e) {
            soak.event();
            // Drawn now and then, so the renderer meets whatever state the input made.
            if (e % frameEvery == 0 && frame.ok()) frame.draw(game.stage().root());
            if (e % kWinCheckEvery == 0 || e == events) canWin = stillWinnable(soak, seed, e, checks);
        }
        if (!canWin) rc = 1;
        done = true;
        watchdog.join();
        const long endKb = residentKb();
        Clip* in = game.currentLevel();
        std::printf("soak seed %llu%s: %lld events, %lld ticks, longest tick %.1f ms, memory %ld -> %ld KiB (%+ld), "
                    "%lld touch, %lld key, %lld pad and %lld lifecycle events, %lld win checks (%lld skipped unsettled), ends in %s\n",
                    seed, level.empty() ? "" : (" level " + level).c_str(), events, soak.ticks, soak.longestMs, startKb,
                    endKb, endKb - startKb, soak.touches, soak.keyEvents, soak.padEvents, soak.lifecycleEvents, checks.done,
                    checks.unsettled, in ? in->name().c_str() : "the shell");
        std::fflush(stdout);   // kept even if tearing the game down then fails
    }
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return rc;
}
