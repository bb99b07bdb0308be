#include "runtime/stage.h"

#include <algorithm>
#include <functional>

namespace wm {

// ---- HandlerList -----------------------------------------------------------------------------

template <class Fn>
bool HandlerList<Fn>::add(Clip* owner, Name key, Fn fn, const Name* after) {
    // One live entry per owner and key: a second add is refused and the first function stays. The
    // weak reference is checked with the pointer because a freed clip's address can be used again.
    if (has(owner, key)) return false;
    Entry entry{owner, owner->ref(), key, std::move(fn), nextSeq_++};
    if (after) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (!it->dead && it->owner == owner && !it->ref.expired() && it->key == *after) {
                // Inserting mid-run would move the entries a running handler lives in, so
                // during a run the entry waits at the end and takes its place afterwards.
                if (running_) {
                    entry.placeAfter = it->seq;
                    ++waitingForPlace_;
                    break;
                }
                entries_.insert(std::next(it), std::move(entry));
                return true;
            }
    }
    entries_.push_back(std::move(entry));
    return true;
}

template <class Fn>
bool HandlerList<Fn>::remove(Clip* owner, Name key) {
    for (auto& e : entries_)
        if (!e.dead && e.owner == owner && !e.ref.expired() && e.key == key) {
            // Only marked during a run, because erasing would move entries under the running
            // handler; run() compacts later.
            e.dead = true;
            if (!running_) compact();
            return true;
        }
    return false;
}

template <class Fn>
bool HandlerList<Fn>::has(const Clip* owner, Name key) const {
    for (auto& e : entries_)
        if (!e.dead && e.owner == owner && !e.ref.expired() && e.key == key) return true;
    return false;
}

template <class Fn>
void HandlerList<Fn>::removeOwner(const Clip* owner) {
    bool any = false;
    for (auto& e : entries_)
        if (!e.dead && e.owner == owner) e.dead = any = true;
    if (any && !running_) compact();
}

template <class Fn>
template <class Invoke>
void HandlerList<Fn>::run(Invoke&& invoke, std::uint64_t before) {
    // Sequence numbers decide who takes part. If nextSeq_ is 5 at the start, a handler added
    // during the run gets 5 and is skipped, as 5 is not below the limit. A non-zero before sets an
    // earlier cut-off.
    std::uint64_t limit = before ? before : nextSeq_;
    // A counter and not a flag, since a handler may start the same list again; only the outermost
    // run compacts.
    ++running_;
    // A deque keeps references stable while handlers append; new entries wait for the next run.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.dead || e.seq >= limit || e.ref.expired()) continue;
        invoke(e);
    }
    if (--running_ == 0) compact();
}

template <class Fn>
std::size_t HandlerList<Fn>::size() const {
    std::size_t n = 0;
    for (auto& e : entries_)
        if (!e.dead && !e.ref.expired()) ++n;
    return n;
}

template <class Fn>
void HandlerList<Fn>::compact() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& e) { return e.dead || e.ref.expired(); }),
                   entries_.end());
    if (!waitingForPlace_) return;
    waitingForPlace_ = 0;
    // Entries placed behind another during a run move there now (at the end if it went), in
    // the order they were added.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> last;   // anchor -> the entry placed last
    // With A(1) and B(2), a run adds C(3) and D(4), both behind A. C moves first, giving A C B D,
    // and last records 3 for anchor 1. D then looks for 3 instead of 1 and lands behind C: A C D
    // B.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].placeAfter) continue;
        const std::uint64_t anchor = entries_[i].placeAfter;
        entries_[i].placeAfter = 0;
        std::uint64_t behind = anchor;
        for (auto& [a, placed] : last)
            if (a == anchor) behind = placed;
        std::size_t at = entries_.size();
        for (std::size_t k = 0; k < i; ++k)
            if (entries_[k].seq == behind) at = k;
        if (at == entries_.size()) continue;
        // The anchor lies before i, so erasing does not shift it, and entries past i keep their
        // indexes. The loop therefore visits each once.
        Entry moved = std::move(entries_[i]);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(moved));
        bool known = false;
        for (auto& [a, placed] : last)
            if (a == anchor) placed = entries_[at + 1].seq, known = true;
        if (!known) last.emplace_back(anchor, entries_[at + 1].seq);
    }
}

// The template bodies live here, so a list with another function type needs its own line or it
// will not link.
template class HandlerList<TickFn>;
template class HandlerList<PointerFn>;
template class HandlerList<std::function<void(int)>>;

// ---- Stage -----------------------------------------------------------------------------------

Stage::Stage(const ClassRegistry& registry, Services services, int fps)
    : registry_(registry), services_(services), fps_(fps > 0 ? fps : 30) {
    if (!services_.log) services_.log = &ownLog_;
    root_ = std::make_shared<Clip>();
    root_->stage_ = this;
    root_->isStageRoot_ = true;
    root_->playing_ = false;
}

Stage::~Stage() = default;

// An unknown class is logged and replaced by a plain Clip, so the symbol still appears. The first
// frame's action is only marked as pending here; it runs in a later action walk.
ClipPtr Stage::instantiate(const Symbol& symbol, const std::string& name) {
    const ClassInfo* info = symbol.className.empty() ? nullptr : registry_.find(symbol.className);
    ClipPtr c = info ? info->make() : std::make_shared<Clip>();
    if (!symbol.className.empty() && !info)
        log().write((symbol.movie ? symbol.movie->file + ": " : std::string()) + "unknown class `" +
                    symbol.className + "` for symbol " + symbol.name);
    // Only the address is kept, so the symbol must outlive the clip.
    c->symbol_ = &symbol;
    c->classId_ = Name(symbol.className);
    c->stage_ = this;
    c->name_ = name;
    c->input_ = symbol.input;
    c->bornTick_ = tick_;
    c->setup();
    c->frame_ = 1;
    c->syncChildren();
    c->setPending(1);
    return c;
}

ClipPtr Stage::createContainer(const std::string& name) {
    ClipPtr c = std::make_shared<Clip>();
    c->stage_ = this;
    c->name_ = name;
    c->bornTick_ = tick_;
    return c;
}

void Stage::runDueActions(Clip& c) {
    if (!c.alive_) return;
    // The clip's own action may drop the last other reference to it.
    ClipPtr keep = c.shared_from_this();
    dueActions(c);
}

void Stage::dueActions(Clip& c) {
    // Below the top, a clip an action takes away is still held by its parent's walk (which
    // copies the children as they change), so the walk needs no reference of its own.
    if (!c.dueBelow_) return;
    // Cleared before the action runs, so a frame the action makes pending is not lost. If the clip
    // has left frame f in the meantime, that action is skipped.
    if (c.pendingFrame_) {
        int f = c.pendingFrame_;
        c.pendingFrame_ = 0;
        if (c.frame_ == f) c.runAction(f);
    }
    if (!c.children_.empty()) c.forEachChildOnce([this](Clip& k) { dueActions(k); });
    // What the actions made due (here or below) keeps the mark for the next walk.
    bool due = c.pendingFrame_ != 0;
    for (std::size_t i = 0; i < c.children_.size() && !due; ++i) due = c.children_[i]->dueBelow_;
    c.dueBelow_ = due;
}

void Stage::advance(Clip& c) {
    // A clip made during this advance, or one whose entered frame's action has not run yet,
    // stays where it is this tick.
    if (c.bornTick_ == tick_ && !c.isStageRoot_) return;
    if (!c.playsBelow_) return;   // nothing here or below would move
    // A three-frame clip on frame 3 wraps to 1. One whose action is still pending waits, so no
    // frame is passed before its action had its turn.
    if (c.pendingFrame_ == 0 && c.playing_ && c.totalFrames() > 1) {
        int next = c.frame_ >= c.totalFrames() ? 1 : c.frame_ + 1;
        c.enterFrame(next);
        c.setPending(next);
    }
    // No actions run while advancing, so siblings cannot change under this loop.
    for (std::size_t i = 0; i < c.children_.size(); ++i) advance(*c.children_[i]);
    // Once nothing below plays, later ticks skip the whole branch. Anything that starts a clip
    // again must therefore set playsBelow_ on it and its ancestors.
    bool plays = c.playing_ && c.totalFrames() > 1;
    for (std::size_t i = 0; i < c.children_.size() && !plays; ++i) plays = c.children_[i]->playsBelow_;
    c.playsBelow_ = plays;
}

void Stage::tick() {
    ++tick_;
    // Handlers registered from here on (by clips the advance creates, too) wait for the next tick.
    const std::uint64_t registeredBefore = tickHandlers_.mark();
    inAdvance_ = true;
    advance(*root_);
    inAdvance_ = false;
    tickHandlers_.run([](HandlerList<TickFn>::Entry& e) {
        if (e.owner->alive() && e.owner->onStage()) e.fn();
    }, registeredBefore);
    runDueActions(*root_);
    settle_.run([](HandlerList<TickFn>::Entry& e) {
        if (e.owner->alive() && e.owner->onStage()) e.fn();
    });
}

void Stage::setShownArea(const Rect& area) {
    if (area.empty() || (area.x == shown_.x && area.y == shown_.y && area.w == shown_.w && area.h == shown_.h)) return;
    shown_ = area;
    ++shownVersion_;
    // The kept matrices of anchored clips and of everything under them are stale now (a
    // detached clip finds out from the version when it next works out its own).
    std::function<void(Clip&)> drop = [&](Clip& c) {
        if (c.anchor_.any()) c.transformChanged();
        for (auto& k : c.children_) drop(*k);
    };
    drop(*root_);
    updateDrag();
}

// At most 64 nested jumps, which stops frames that jump to each other endlessly. A refused call
// does not raise the depth.
bool Stage::enterJump() {
    if (jumpDepth_ >= 64) return false;
    ++jumpDepth_;
    return true;
}

void Stage::destroy(Clip& c) {
    if (!c.alive_) return;
    ClipPtr keep = c.shared_from_this();
    c.alive_ = false;
    tickHandlers_.removeOwner(&c);
    stageTaps_.removeOwner(&c);
    settle_.removeOwner(&c);
    for (auto& l : lifecycle_) l.removeOwner(&c);
    c.pointerHandlers_.clear();
    if (dragged() == &c) setDragged(nullptr, false);
    c.onRemoved();
    auto kids = c.children_;
    for (auto& k : kids) destroy(*k);
    c.placement_ = -1;   // destroyed, not taken away: the placement may make a new one later
    c.detachFromParent();
}

// ---- pointer ---------------------------------------------------------------------------------

namespace {
Clip* hitIn(Clip& c, double x, double y) {
    if (!c.visible()) return nullptr;
    const auto& kids = c.children();
    if (c.childrenTakeInput())
        for (std::size_t i = kids.size(); i-- > 0;)
            if (Clip* h = hitIn(*kids[i], x, y)) return h;
    if (c.takesInput() && c.hitsOwnArt(x, y)) return &c;
    return nullptr;
}
}  // namespace

Clip* Stage::hitTest(double x, double y) const { return hitIn(*root_, x, y); }

void Stage::dispatchOne(Clip& c, PointerEvent& ev) {
    // Shared pointers keep a function alive even if it removes itself while running. A handler
    // removed and added again under the same key has a new pointer, so it waits for the next
    // event.
    std::vector<std::pair<Name, std::shared_ptr<PointerFn>>> snap;
    for (auto& h : c.pointerHandlers_)
        if (h.type == ev.type) snap.emplace_back(h.key, h.fn);
    for (auto& [key, fn] : snap) {
        // A handler removed by an earlier one in this dispatch does not run.
        bool still = false;
        for (auto& h : c.pointerHandlers_)
            if (h.type == ev.type && h.key == key && h.fn == fn) still = true;
        if (!still || !c.alive_) continue;
        ev.current = &c;
        (*fn)(ev);
    }
}

void Stage::dispatch(PointerType type, Clip* target, double x, double y) {
    if (!target) return;
    PointerEvent ev;
    ev.type = type;
    ev.stageX = x;
    ev.stageY = y;
    ev.target = target;
    std::vector<ClipPtr> path;
    // The route is fixed and held before any handler runs, so moving a clip in the tree does not
    // change it. Consuming stops the parents, not the other handlers on the same clip.
    for (Clip* c = target; c && !c->isStageRoot_; c = c->parent_) path.push_back(c->shared_from_this());
    for (auto& c : path) {
        if (!c->alive_) continue;
        dispatchOne(*c, ev);
        if (ev.consumed) break;
    }
}

void Stage::pointerDown(double x, double y) {
    pointer_ = {x, y};
    down_ = true;
    Clip* t = hitTest(x, y);
    pressed_ = t ? t->ref() : ClipRef();
    // Tells a press on empty stage from a press on a clip that has since gone; both leave pressed_
    // empty.
    pressedOnStage_ = t == nullptr;
    hover_ = pressed_;
    dispatch(PointerType::Press, t, x, y);
}

void Stage::pointerMove(double x, double y) {
    if (!down_) return;   // a hovering desktop mouse is not a finger
    pointer_ = {x, y};
    // Before the hit test, so that it sees the dragged clip in its new place.
    updateDrag();
    Clip* t = hitTest(x, y);
    ClipPtr old = hover_.lock();
    if (old && old->alive_ && old.get() != t) {
        dispatch(PointerType::RollOut, old.get(), x, y);
        // Pointer-leave goes up only through the containers the pointer has left.
        if (old->alive_) {
            PointerEvent ev;
            ev.type = PointerType::PointerLeave;
            ev.stageX = x;
            ev.stageY = y;
            ev.target = old.get();
            // Going from one button to another in the same panel, the path holds only the first
            // button: the panel contains the new target, so the climb stops there.
            std::vector<ClipPtr> path;
            for (Clip* c = old.get(); c && !c->isStageRoot_ && !(t && c->contains(t)); c = c->parent_)
                path.push_back(c->shared_from_this());
            for (auto& c : path) {
                if (!c->alive_) continue;
                dispatchOne(*c, ev);
                if (ev.consumed) break;
            }
        }
    }
    hover_ = t ? t->ref() : ClipRef();
}

void Stage::pointerUp(double x, double y) {
    pointer_ = {x, y};
    updateDrag();
    bool wasDown = down_;
    down_ = false;
    Clip* t = hitTest(x, y);
    ClipPtr pressed = pressed_.lock();
    // Press state is copied and cleared before dispatch, so handlers find the pointer already up.
    bool pressedOnStage = pressedOnStage_;
    pressed_.reset();
    hover_.reset();
    pressedOnStage_ = false;
    dispatch(PointerType::Release, t, x, y);
    if (!wasDown) return;
    // A clip destroyed by its own release handler is no longer alive and gets no tap.
    bool tap = (pressed && pressed->alive_ && pressed.get() == t) || (pressedOnStage && t == nullptr);
    if (!tap) return;
    if (t) dispatch(PointerType::Tap, t, x, y);
    PointerEvent ev;
    ev.type = PointerType::Tap;
    ev.stageX = x;
    ev.stageY = y;
    ev.target = t;
    // Runs even if a clip consumed the tap, because ev is a fresh event. Its target is null for a
    // tap on empty stage.
    stageTaps_.run([&](HandlerList<PointerFn>::Entry& e) {
        if (!e.owner->alive() || !e.owner->onStage()) return;   // a detached clip hears nothing
        ev.current = e.owner;
        e.fn(ev);
    });
}

void Stage::addStageTapHandler(Clip& owner, Name key, PointerFn fn) {
    if (owner.alive()) stageTaps_.add(&owner, key, std::move(fn));
}
void Stage::removeStageTapHandler(Clip& owner, Name key) { stageTaps_.remove(&owner, key); }
void Stage::addSettleHandler(Clip& owner, Name key, TickFn fn) {
    if (owner.alive()) settle_.add(&owner, key, std::move(fn));
}
void Stage::removeSettleHandler(Clip& owner, Name key) { settle_.remove(&owner, key); }
bool Stage::hasSettleHandler(const Clip& owner, Name key) const { return settle_.has(&owner, key); }
bool Stage::hasStageTapHandler(const Clip& owner, Name key) const {
    return stageTaps_.has(&owner, key);
}

void Stage::setDragged(Clip* c, bool lockCenter) {
    dragged_ = c ? c->ref() : ClipRef();
    dragCenter_ = lockCenter;
    if (!c) return;
    Point pp = c->parent() ? c->parent()->stageToLocal(pointer_) : pointer_;
    // The offset is in the parent's coordinates: a clip at x 50 grabbed at 42 keeps 8, so a
    // pointer at 60 puts it at 68. Locking the centre puts the clip's position right at the
    // pointer.
    dragOffset_ = lockCenter ? Point{} : Point{c->x() - pp.x, c->y() - pp.y};
    updateDrag();
}

Clip* Stage::dragged() const {
    auto c = dragged_.lock();
    return c && c->alive_ ? c.get() : nullptr;
}

void Stage::updateDrag() {
    Clip* c = dragged();
    if (!c) return;
    Point pp = c->parent() ? c->parent()->stageToLocal(pointer_) : pointer_;
    // Centred on the pointer means drawn there, which an anchor moves beyond x and y.
    const Point s = dragCenter_ ? c->anchorShift() : Point{};
    c->setPosition(pp.x + dragOffset_.x - s.x, pp.y + dragOffset_.y - s.y);
}

// ---- lifecycle -------------------------------------------------------------------------------

void Stage::addLifecycleHandler(LifecycleEvent ev, Clip& owner, Name key, std::function<void(int)> fn) {
    if (owner.alive()) lifecycle_[static_cast<int>(ev)].add(&owner, key, std::move(fn));
}
void Stage::removeLifecycleHandler(LifecycleEvent ev, Clip& owner, Name key) {
    lifecycle_[static_cast<int>(ev)].remove(&owner, key);
}
bool Stage::hasLifecycleHandler(LifecycleEvent ev, const Clip& owner, Name key) const {
    return lifecycle_[static_cast<int>(ev)].has(&owner, key);
}
void Stage::dispatchLifecycle(LifecycleEvent ev, int keyCode) {
    // Handlers added while this runs wait for the next event of the kind.
    lifecycle_[static_cast<int>(ev)].run([keyCode](HandlerList<std::function<void(int)>>::Entry& e) {
        if (e.owner->alive() && e.owner->onStage()) e.fn(keyCode);
    });
}

// Compares bounding boxes, so clips can overlap here without their art touching.
bool Stage::overlaps(const Clip& a, const Clip& b) { return a.stageBounds().intersects(b.stageBounds()); }

}  // namespace wm
