#pragma once
// The stage: the display tree's root, the tick, pointer dispatch and the app-wide handler
// lists. One thread runs all of it; events are handled between ticks.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "runtime/clip.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "runtime/services.h"

namespace wm {

// Pixel-exact hit tests of art (the rasteriser provides it). Without one, art hits by its box.
class ArtHitTester {
public:
    virtual ~ArtHitTester() = default;
    virtual bool hit(const Art& art, const Movie& movie, double localX, double localY) = 0;
};

enum class LifecycleEvent { Activate, Deactivate, KeyDown };

// Key code the lifecycle reports for the device's back key.
constexpr int kBackKey = 4;

// An ordered list of handlers keyed by (owner, key) with the registration rules of the game:
// re-adding keeps the place, removing the unknown does nothing, additions during a run wait for
// the next run.
template <class Fn>
class HandlerList {
public:
    struct Entry {
        Clip* owner;
        ClipRef ref;   // a freed owner's address may be reused; the reference tells them apart
        Name key;
        Fn fn;
        std::uint64_t seq;
        bool dead = false;
        std::uint64_t placeAfter = 0;   // added during a run: the entry it goes behind afterwards
    };
    // Appends, or with `after` the key of one of the owner's live entries, places it right
    // behind that entry.
    bool add(Clip* owner, Name key, Fn fn, const Name* after = nullptr);
    bool remove(Clip* owner, Name key);
    bool has(const Clip* owner, Name key) const;
    void removeOwner(const Clip* owner);
    // Runs every live entry that existed when the run began, or, given `before` (from
    // `mark()`), every one added before that mark.
    template <class Invoke>
    void run(Invoke&& invoke, std::uint64_t before = 0);
    std::uint64_t mark() const { return nextSeq_; }
    std::size_t size() const;

private:
    void compact();
    std::deque<Entry> entries_;
    std::uint64_t nextSeq_ = 1;
    int running_ = 0;
    int waitingForPlace_ = 0;   // entries added during a run that still go behind another
};

class Stage {
public:
    Stage(const ClassRegistry& registry, Services services, int fps = 30);
    ~Stage();

    DebugLog& log() { return *services_.log; }
    const DebugLog& log() const { return *services_.log; }
    Services& services() { return services_; }
    const ClassRegistry& registry() const { return registry_; }
    int fps() const { return fps_; }
    void setFps(int fps) { fps_ = fps > 0 ? fps : 30; }
    double width() const { return 1280; }
    double height() const { return 720; }
    Clip& root() { return *root_; }
    // The part of the stage's plane the window shows (stage pixels): the stage itself in a
    // 16:9 window, wider or taller in other shapes. Anchored clips keep to its edges. Set
    // between ticks by whoever draws the window.
    void setShownArea(const Rect& area);
    const Rect& shownArea() const { return shown_; }
    // Changes whenever the shown area does.
    std::uint64_t shownAreaVersion() const { return shownVersion_; }
    std::uint64_t tickCount() const { return tick_; }

    // Creates a clip of a symbol (its class if registered) at its frame 1. Its frame-1 actions
    // (and its children's) are due: they run in the next tick's action phase, or at once via
    // runDueActions().
    ClipPtr instantiate(const Symbol& symbol, const std::string& name = "");
    // An empty container clip made by code (no symbol, one frame), e.g. a level's loader.
    ClipPtr createContainer(const std::string& name = "");
    // Runs the due frame actions in a subtree, parents before children (between ticks).
    void runDueActions(Clip& subtree);

    // One tick: advance, handlers, actions.
    void tick();

    // Pointer input in stage pixels, handled between ticks.
    void pointerDown(double x, double y);
    void pointerMove(double x, double y);
    void pointerUp(double x, double y);
    Point pointer() const { return pointer_; }
    bool pointerIsDown() const { return down_; }
    Clip* hitTest(double x, double y) const;
    // Runs at the very end of every tick, after the actions: for what must see the tick's
    // outcome before it is drawn (overlays that give way to what came up in it).
    void addSettleHandler(Clip& owner, Name key, TickFn fn);
    void removeSettleHandler(Clip& owner, Name key);
    bool hasSettleHandler(const Clip& owner, Name key) const;

    // Taps anywhere on the screen, after the tap has gone through the clips.
    void addStageTapHandler(Clip& owner, Name key, PointerFn fn);
    void removeStageTapHandler(Clip& owner, Name key);
    bool hasStageTapHandler(const Clip& owner, Name key) const;

    // App lifecycle, handled between ticks.
    void addLifecycleHandler(LifecycleEvent ev, Clip& owner, Name key, std::function<void(int)> fn);
    void removeLifecycleHandler(LifecycleEvent ev, Clip& owner, Name key);
    bool hasLifecycleHandler(LifecycleEvent ev, const Clip& owner, Name key) const;
    void dispatchLifecycle(LifecycleEvent ev, int keyCode = 0);

    // Stage bounds of two clips (hidden descendants counted) intersect.
    static bool overlaps(const Clip& a, const Clip& b);

    void setArtHitTester(ArtHitTester* t) { hitTester_ = t; }
    ArtHitTester* artHitTester() const { return hitTester_; }

    // Engine internals used by Clip.
    HandlerList<TickFn>& tickHandlers() { return tickHandlers_; }
    void destroy(Clip& c);
    void setDragged(Clip* c, bool lockCenter);
    Clip* dragged() const;
    bool enterJump();
    void leaveJump() { --jumpDepth_; }
    bool inAdvance() const { return inAdvance_; }

private:
    void advance(Clip& c);
    void dueActions(Clip& c);
    void dispatch(PointerType type, Clip* target, double x, double y);
    void dispatchOne(Clip& c, PointerEvent& ev);
    void updateDrag();

    const ClassRegistry& registry_;
    Services services_;
    DebugLog ownLog_;
    int fps_;
    ClipPtr root_;
    std::uint64_t tick_ = 0;
    bool inAdvance_ = false;
    int jumpDepth_ = 0;

    HandlerList<TickFn> tickHandlers_;
    HandlerList<PointerFn> stageTaps_;
    HandlerList<TickFn> settle_;
    HandlerList<std::function<void(int)>> lifecycle_[3];

    Point pointer_;
    bool down_ = false;
    ClipRef pressed_;      // target of the press
    ClipRef hover_;        // clip under the pressed pointer
    bool pressedOnStage_ = false;
    ClipRef dragged_;
    bool dragCenter_ = false;
    Point dragOffset_;
    ArtHitTester* hitTester_ = nullptr;
    Rect shown_{0, 0, 1280, 720};
    std::uint64_t shownVersion_ = 1;
};

}  // namespace wm
