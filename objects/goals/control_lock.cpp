/*
 * Hides or restores the on-screen controls, and runs the tap zones that derived classes build on.
 * A lock request only moves the level's lock clip to a labelled frame; that clip's own frame
 * action then changes the visibility. A zone works the same way: frame 1 registers its handlers
 * and frame 2 removes them, with the tick handler driving the derived class's test and the
 * button's tap handler its action.
 */
#include "objects/goals/control_lock.h"

#include "level/level_api.h"
#include "runtime/stage.h"

namespace wm::goals {

namespace {

// What the lock takes away and gives back.
const char* const kControls[] = {"joysticklook", "steuerungoben", "sprungbtn_weg"};

// Does nothing when the level root or its lock clip is absent, so callers need no check of their
// own.
void sendLock(Clip& from, const char* label) {
    Clip* root = level::levelRoot(from);
    Clip* lock = root ? root->child("controlverbot") : nullptr;
    if (lock) lock->gotoAndStop(label);
}

void showControls(Clip& root, bool shown) {
    for (const char* name : kControls)
        if (Clip* c = root.child(name)) c->setVisible(shown);
}

}  // namespace

void lockControls(Clip& from) { sendLock(from, "an"); }
void releaseControls(Clip& from) { sendLock(from, "aus"); }

void ControlLock::setup() {
    onFrame(1, [this] {
        stop();
        Clip* root = level::levelRoot(*this);
        if (!root) return;
        if (Clip* button = root->child("steuerungoben")) button->gotoAndStop("aktiv");
        showControls(*root, true);
    });
    onFrame(2, [this] {
        if (Clip* root = level::levelRoot(*this)) showControls(*root, false);
    });
}

// ---- interaction zones ----------------------------------------------------------------------

std::vector<Need> InteractionZone::needs() { return {Need::minFrames(2), Need::child("interaktion", 1)}; }

void InteractionZone::setup() {
    onFrame(1, [this] { start(); });
    onFrame(2, [this] { finish(); });
}

Clip* InteractionZone::root() const {
    Clip* p = parent();
    return p ? level::levelRoot(*p) : nullptr;
}

// The remembered button counts only while it is alive and still a child of this zone; otherwise
// the child is looked up again by name.
Clip* InteractionZone::button() const {
    if (auto b = button_.lock(); b && b->alive() && b->parent() == this) return b.get();
    return child("interaktion");
}

void InteractionZone::showButton(bool shown) {
    Clip* b = button();
    const char* label = shown ? "erscheint" : "verschwindet";
    // The button's two labels are states, not animations: sending it to the one it shows only
    // stops it there, so a button that starts out playing is held too.
    if (b) b->gotoAndStop(label);
}

bool InteractionZone::shadowInside(const Clip& levelRoot) const {
    Clip* shadow = levelRoot.clipRef("schatten");
    return shadow && Stage::overlaps(*shadow, *this);
}

// Returning to frame 1 makes an inert zone active again. Without a level root `onStart` is
// skipped, but the handlers are still registered and look for the root on each call.
void InteractionZone::start() {
    stop();
    inert_ = false;
    Clip* r = root();
    if (r) onStart(*r);
    ClipRef self = ref();
    // The handlers hold a weak reference, so one that outlives the zone gets null and does
    // nothing.
    auto me = [self]() -> InteractionZone* {
        auto c = self.lock();
        return c && c->alive() ? static_cast<InteractionZone*>(c.get()) : nullptr;
    };
    addTickHandler(keys_.tick, [me] {
        InteractionZone* z = me();
        Clip* lr = z ? z->root() : nullptr;
        if (!lr) return;
        // The level is being left: the zone goes inert, and its test still runs this once.
        if (level::fieldIs(lr, "standby", "ja")) z->gotoAndStop(2);
        z->test(*lr);
    });
    addPointerHandler(PointerType::Press, keys_.press, [](PointerEvent& ev) { ev.consume(); });
    if (Clip* b = child("interaktion")) {
        button_ = b->ref();
        b->addPointerHandler(PointerType::Tap, keys_.tap, [me](PointerEvent& ev) {
            InteractionZone* z = me();
            Clip* lr = z ? z->root() : nullptr;
            if (lr) z->onTap(*lr, ev);
        });
    }
}

void InteractionZone::finish() {
    inert_ = true;
    removeTickHandler(keys_.tick);
    removePointerHandler(PointerType::Press, keys_.press);
    // Goes through the stored reference because the handler sits on that clip, which a lookup by
    // name might not return.
    if (auto b = button_.lock()) b->removePointerHandler(PointerType::Tap, keys_.tap);
    button_.reset();
    onFinish();
}

void registerLockClasses(ClassRegistry& reg) {
    reg.add<ControlLock>("controlverbot_226", {Need::minFrames(2), Need::label("aus"), Need::label("an")});
}

}  // namespace wm::goals
