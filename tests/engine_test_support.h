#pragma once
// A small fixture for the clip engine's tests: movies built in code, behaviour classes whose
// setup runs a script the test supplies, a journal of what ran, and a stage with its own log.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/clip.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "runtime/symbol.h"

namespace wmtest {

// What ran, in order. Tests compare it with the sequence they expect.
struct Journal {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
    void clear() { lines.clear(); }
    // The lines so far, and an empty journal for what follows.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    bool has(const std::string& line) const {
        for (auto& l : lines)
            if (l == line) return true;
        return false;
    }
    // Position of a line (-1 if absent), to check order without fixing the whole sequence.
    int indexOf(const std::string& line) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }
};

using Lines = std::vector<std::string>;

// A behaviour class driven by the test: setup() runs the script registered for its class name,
// onRemoved() is journalled as "removed <name>".
class TestClip : public wm::Clip {
public:
    using Script = std::function<void(TestClip&)>;
    TestClip(Journal& journal, Script script) : journal_(journal), script_(std::move(script)) {}
    void setup() override {
        if (script_) script_(*this);
    }
    void onRemoved() override {
        // Its own registrations must already be gone when the class is told.
        journal_.add("removed " + name() + (hasTickHandler("tick") ? " (tick handler still there)" : ""));
    }
    Journal& journal() { return journal_; }

private:
    Journal& journal_;
    Script script_;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : movie(std::make_shared<wm::Movie>()) {
        movie->file = "test.json";
        wm::Services services;
        services.log = &log;
        stage = std::make_unique<wm::Stage>(registry, services, 30);
    }

    // ---- building a movie ----
    wm::Symbol& sym(const std::string& name, int frames = 1, const std::string& cls = "") {
        auto s = std::make_shared<wm::Symbol>();
        s->name = name;
        s->frames = frames;
        s->className = cls;
        s->movie = movie.get();
        movie->symbols[name] = s;
        return *s;
    }
    // A placement with one key at its first frame. The reference is good until the next place().
    wm::Placement& place(wm::Symbol& parent, const std::string& name, const std::string& childSymbol, int from,
                         int to, double x = 0, double y = 0) {
        const wm::Symbol* child = movie->symbol(childSymbol);
        EXPECT_NE(child, nullptr) << "define " << childSymbol << " before placing it";
        wm::Placement p;
        p.name = name;
        p.symbolName = childSymbol;
        p.symbol = child;
        p.from = from;
        p.to = to;
        wm::TransformKey k;
        k.frame = from;
        k.x = x;
        k.y = y;
        p.keys.push_back(k);
        parent.placements.push_back(p);
        return parent.placements.back();
    }
    static void box(wm::Symbol& s, wm::Rect r, int from = 1, int to = 1 << 30) {
        wm::Art a;
        a.kind = wm::ArtKind::Rect;
        a.box = r;
        a.from = from;
        a.to = to;
        s.art.push_back(a);
    }

    // ---- behaviour classes ----
    // Registers class `cls`; each instance runs `script` in setup().
    void script(const std::string& cls, TestClip::Script fn) {
        registry.add(cls, wm::ClassInfo{[this, fn] { return std::make_shared<TestClip>(journal, fn); }, {}});
    }
    // Registers class `cls` whose every frame action journals "<name>@<frame>", then runs `more`.
    void recording(const std::string& cls, TestClip::Script more = {}) {
        script(cls, [this, more](TestClip& c) {
            recordFrames(c);
            if (more) more(c);
        });
    }
    void recordFrames(wm::Clip& c) {
        for (int f = 1; f <= c.totalFrames(); ++f)
            c.onFrame(f, [this, &c, f] { journal.add(c.name() + "@" + std::to_string(f)); });
    }

    // ---- running ----
    // Creates a clip of `symbolName` on the stage with its frame-1 actions already run.
    wm::Clip& start(const std::string& symbolName, const std::string& name) {
        return spawn(stage->root(), symbolName, name, 0, 0);
    }
    // Creates a clip by code under `parent` at (x, y), its frame-1 actions run.
    wm::Clip& spawn(wm::Clip& parent, const std::string& symbolName, const std::string& name, double x, double y) {
        const wm::Symbol* s = movie->symbol(symbolName);
        EXPECT_NE(s, nullptr) << symbolName;
        wm::ClipPtr c = stage->instantiate(*s, name);
        c->setPosition(x, y);
        parent.addChild(c);
        stage->runDueActions(*c);
        return *c;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) stage->tick();
    }
    void tap(double x, double y) {
        stage->pointerDown(x, y);
        stage->pointerUp(x, y);
    }

    // Takes a clip off the stage by code and keeps it, so that a later clip cannot reuse its
    // memory while the case is about something else.
    void retire(wm::Clip& c) {
        wm::Clip* parent = c.parent();
        ASSERT_NE(parent, nullptr);
        retired.push_back(parent->removeChild(&c));
    }

    static Lines childNames(const wm::Clip& c) {
        Lines out;
        for (auto& ch : c.children()) out.push_back(ch->name());
        return out;
    }
    // True if the clip behind a reference is gone for good (freed or destroyed).
    static bool gone(const wm::ClipRef& r) {
        auto p = r.lock();
        return !p || !p->alive();
    }

    // Members in this order: the stage goes first and may still call into the journal and log.
    std::shared_ptr<wm::Movie> movie;
    wm::DebugLog log;
    wm::ClassRegistry registry;
    Journal journal;
    std::unique_ptr<wm::Stage> stage;
    std::vector<wm::ClipPtr> retired;
};

inline std::string eventName(wm::PointerType t) {
    switch (t) {
        case wm::PointerType::Press: return "press";
        case wm::PointerType::Release: return "release";
        case wm::PointerType::Tap: return "tap";
        case wm::PointerType::RollOut: return "rollout";
        case wm::PointerType::PointerLeave: return "leave";
    }
    return "?";
}

}  // namespace wmtest
