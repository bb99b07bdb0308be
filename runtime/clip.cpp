/*
 * Implements the node of the display tree: its list of children, transform, timeline position,
 * handlers and named fields. A frame change runs through goTo, which enters the frame, lets
 * syncChildren destroy and create children from the symbol's placements, runs the frame's action
 * and then the actions of children the jump made. Children are owned by shared pointers, while the
 * parent link is a plain pointer kept right by adopt and detachFromParent. Both tell running walks
 * before they touch the list and drop the clip's kept stage matrix after it. The stage supplies
 * the log, jump counting, instances, tick handlers and pointer position, so many methods need
 * stage_ to be set.
 */
#include "runtime/clip.h"

#include <algorithm>

#include "runtime/stage.h"

namespace wm {

namespace {
// Gives the getters that return a string by reference something that outlives the call when there
// is no value.
const std::string kEmpty;
}

const std::string& Clip::className() const { return symbol_ ? symbol_->className : kEmpty; }

// Walks up from the clip itself, so a subtree that has been taken out gives false however deep the
// clip sits in it.
bool Clip::onStage() const {
    for (const Clip* c = this; c; c = c->parent_)
        if (c->isStageRoot_) return true;
    return false;
}

// ---- children ------------------------------------------------------------------------------

Clip* Clip::child(const std::string& n) const {
    // With repeated names the first match in drawing order wins, which is the lowest one.
    for (auto& c : children_)
        if (c->name_ == n) return c.get();
    return nullptr;
}

// Follows a path step by step, where ".." goes to the parent. For "../door" the first slash is at
// 2, so the step is ".." and from becomes 3; the rest, "door", is the last step. A step that finds
// nothing ends the loop with null, and an empty path gives this clip.
Clip* Clip::descendant(const std::string& path) {
    Clip* c = this;
    std::size_t from = 0;
    while (c && from < path.size()) {
        std::size_t slash = path.find('/', from);
        std::size_t len = slash == std::string::npos ? std::string::npos : slash - from;
        std::string step = path.substr(from, len);
        c = step == ".." ? c->parent() : c->child(step);
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return c;
}

// Looks at direct children only; -1 means that c is not one of them.
int Clip::childIndex(const Clip* c) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == c) return static_cast<int>(i);
    return -1;
}

// A clip contains itself. The search climbs from c, so its cost depends on depth and not on the
// size of the subtree.
bool Clip::contains(const Clip* c) const {
    for (; c; c = c->parent_)
        if (c == this) return true;
    return false;
}

// The caller must hold a ClipPtr to this clip: erasing the list entry can drop the last other
// owner, and members are still written after it.
void Clip::detachFromParent() {
    Clip* p = parent_;
    if (!p) return;
    // Code taking a timeline child away releases it from its placement for good.
    if (placement_ >= 0 && placement_ < static_cast<int>(p->slots_.size())) {
        auto& slot = p->slots_[static_cast<std::size_t>(placement_)];
        // The index alone proves nothing, as the slot may point to another instance by now; only
        // the slot's own clip may mark it released.
        if (slot.clip.lock().get() == this) {
            slot.clip.reset();
            // Keeps syncChildren from making a replacement while the frame is still within the
            // placement's span. A frame outside the span clears the flag.
            slot.released = true;
        }
    }
    // From here on the clip counts as one added by code, which the ordering in syncChildren passes
    // over.
    placement_ = -1;
    auto& v = p->children_;
    auto it = std::find_if(v.begin(), v.end(), [this](const ClipPtr& c) { return c.get() == this; });
    if (it != v.end()) {
        // Must come before the erase, so that a running walk copies the list while it is still
        // complete.
        p->childrenChanging();
        v.erase(it);
    }
    parent_ = nullptr;
    // The kept stage matrix was built from the old parent's.
    dropStageMatrix();
}

// Expects a clip without a parent and an index no greater than the number of children. The raw
// pointer is taken first because c is moved into the list.
void Clip::adopt(ClipPtr c, std::size_t index) {
    childrenChanging();
    Clip* raw = c.get();
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(c));
    raw->parent_ = this;
    raw->dropStageMatrix();
    // Passes the mark up to the ancestors. It stops at the first one already marked, which relies
    // on a marked clip having marked ancestors.
    if (raw->dueBelow_)
        for (Clip* p = this; p && !p->dueBelow_; p = p->parent_) p->dueBelow_ = true;
    if (raw->playsBelow_) markPlaying();
}

// Gives each walk in progress, nested ones included, its own copy of the list before the first
// change. Later changes leave that copy alone, and its shared pointers keep removed children in
// memory until the walk is done.
void Clip::childrenChanging() {
    for (ChildWalk* w = walks_; w; w = w->outer)
        if (!w->copied) {
            w->copy = children_;
            w->copied = true;
        }
}

void Clip::addChild(ClipPtr c) { addChildAt(std::move(c), children_.size()); }

// Refuses null, the clip itself and any of its ancestors, since those would close a loop in the
// tree. An index past the end appends.
void Clip::addChildAt(ClipPtr c, std::size_t index) {
    if (!c || c.get() == this || c->contains(this)) return;
    ClipPtr keep = c;
    // A clip that is already a child is only moved: detaching it would release it from its
    // placement and lose its slot.
    if (c->parent_ == this) {
        setChildIndex(c.get(), index);
        return;
    }
    c->detachFromParent();
    index = std::min(index, children_.size());
    adopt(std::move(c), index);
}

// Hands the clip back to the caller, who may then be its only owner; null when c is not a direct
// child. A drag of the clip or of something inside it ends first.
ClipPtr Clip::removeChild(Clip* c) {
    if (!c || c->parent_ != this) return nullptr;
    ClipPtr keep = c->shared_from_this();
    if (stage_ && stage_->dragged() && c->contains(stage_->dragged())) stage_->setDragged(nullptr, false);
    c->detachFromParent();
    return keep;
}

void Clip::setChildIndex(Clip* c, std::size_t index) {
    int at = childIndex(c);
    if (at < 0) return;
    childrenChanging();
    ClipPtr keep = children_[static_cast<std::size_t>(at)];
    children_.erase(children_.begin() + at);
    // The index counts positions after the removal: with children A, B, C, moving A to 1 leaves B,
    // C and then gives B, A, C.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
}

// ---- transform -------------------------------------------------------------------------------

double Clip::prop(Prop p) const {
    switch (p) {
        case Prop::X: return x_;
        case Prop::Y: return y_;
        case Prop::ScaleX: return scaleX_;
        case Prop::ScaleY: return scaleY_;
        case Prop::Rotation: return rotation_;
        case Prop::Alpha: return alpha_;
    }
    return 0;
}

void Clip::setProp(Prop p, double v) {
    switch (p) {
        case Prop::X: setX(v); break;
        case Prop::Y: setY(v); break;
        case Prop::ScaleX: setScaleX(v); break;
        case Prop::ScaleY: setScaleY(v); break;
        case Prop::Rotation: setRotation(v); break;
        case Prop::Alpha: setAlpha(v); break;
    }
}

Matrix Clip::localMatrix() const {
    const bool anchored = anchor_.any() && stage_;
    // An anchored clip also depends on the shown area, so its kept matrix holds only while the
    // area's version is the one last seen.
    if (!localKept_ || (anchored && anchorSeen_ != stage_->shownAreaVersion())) {
        local_ = Matrix::compose(x_, y_, scaleX_, scaleY_, rotation_);
        if (anchored) {
            // Added after composing, so the shift is in the parent's units and the clip's own
            // scale and rotation do not affect it.
            const Point s = anchorShift();
            local_.tx += s.x;
            local_.ty += s.y;
            anchorSeen_ = stage_->shownAreaVersion();
        }
        localKept_ = true;
    }
    return local_;
}

// The distance an anchored clip moves to follow the edges of the shown area. With a stage 800 wide
// and a shown area from x -100 with width 1000, a left anchor shifts by -100, a right one by -100
// + 1000 - 800 = 100, and a centred one by 0.
Point Clip::anchorShift() const {
    if (!anchor_.any() || !stage_) return {};
    const Rect shown = stage_->shownArea();
    int h = anchor_.h, v = anchor_.v;
    // Nearest overrides the fixed sides and picks by the clip's unshifted position; a clip exactly
    // in the middle goes right or down.
    if (anchor_.nearest) {
        h = x_ < stage_->width() / 2 ? -1 : 1;
        v = y_ < stage_->height() / 2 ? -1 : 1;
    }
    auto side = [](int edge, double from, double extent, double stageExtent) {
        if (edge < 0) return from;
        if (edge > 0) return from + extent - stageExtent;
        return 0.0;
    };
    return {side(h, shown.x, shown.w, stage_->width()), side(v, shown.y, shown.h, stage_->height())};
}

Matrix Clip::stageMatrix() const {
    // The stage root's own transform is not part of its children's.
    if (isStageRoot_) return localMatrix();
    if (!stageKept_) {
        // The recursion ends below the stage root, or at the topmost clip of a subtree that is not
        // on a stage.
        stageM_ = parent_ && !parent_->isStageRoot_ ? parent_->stageMatrix() * localMatrix() : localMatrix();
        stageKept_ = true;
    }
    return stageM_;
}

// In the clip's own coordinates and without children. Art counts only on frames that hold it,
// while a hit area counts on all frames.
Rect Clip::ownBounds() const {
    Rect r;
    if (!symbol_) return r;
    for (const auto& a : symbol_->art)
        if (a.holds(frame_)) r = r.united(a.box);
    if (symbol_->hitArea) r = r.united(*symbol_->hitArea);
    return r;
}

namespace {
// Bounds of a subtree in stage coordinates, each clip through its kept stage matrix.
Rect subtreeBounds(const Clip& c) {
    Rect r = c.stageMatrix().mapRect(c.ownBounds());
    for (const auto& ch : c.children()) r = r.united(subtreeBounds(*ch));
    return r;
}
}  // namespace

Rect Clip::stageBounds() const {
    if (isStageRoot_) {
        // The root's children leave its transform out; its own art does not.
        Rect r = localMatrix().mapRect(ownBounds());
        for (const auto& ch : children_) r = r.united(subtreeBounds(*ch));
        return r;
    }
    return subtreeBounds(*this);
}

// Takes the box on the stage first and maps that box back into the given space. Null and the stage
// root both mean stage coordinates.
Rect Clip::boundsIn(const Clip* space) const {
    Rect s = stageBounds();
    if (!space || space->isStageRoot_) return s;
    Matrix inv = space->stageMatrix().inverted();
    return inv.mapRect(s);
}

double Clip::width() const { return boundsIn(parent_).w; }
double Clip::height() const { return boundsIn(parent_).h; }

// Scales by the ratio of wanted to present width: at scale 0.5 and width 50, asking for 200 gives
// 0.5 * 200 / 50 = 2. An empty clip has no ratio, so its scale stays as it is.
void Clip::setWidth(double w) {
    double cur = width();
    if (cur <= 0) return;
    setScaleX(scaleX_ * w / cur);
}

void Clip::setHeight(double h) {
    double cur = height();
    if (cur <= 0) return;
    setScaleY(scaleY_ * h / cur);
}

double Clip::mouseX() const { return stageToLocal(stage_->pointer()).x; }
double Clip::mouseY() const { return stageToLocal(stage_->pointer()).y; }

bool Clip::hitsOwnArt(double sx, double sy) const {
    if (!symbol_) return false;
    Point p = stageToLocal({sx, sy});
    // A hit area decides alone; the art is then not looked at.
    if (symbol_->hitArea) return symbol_->hitArea->contains(p.x, p.y);
    ArtHitTester* tester = stage_ ? stage_->artHitTester() : nullptr;
    for (auto it = symbol_->art.rbegin(); it != symbol_->art.rend(); ++it) {
        const Art& a = *it;
        if (!a.holds(frame_) || !a.box.contains(p.x, p.y)) continue;
        // Measures the point from the centre in radii. In a box of 100 by 50 at the origin, point
        // (10, 5) gives -0.8 and -0.8, whose squares sum to 1.28, so the corner is a miss and the
        // next art is tried.
        if (a.kind == ArtKind::Ellipse) {
            double rx = a.box.w / 2, ry = a.box.h / 2;
            double dx = (p.x - a.box.x - rx) / rx, dy = (p.y - a.box.y - ry) / ry;
            if (dx * dx + dy * dy <= 1) return true;
            continue;
        }
        // Without a tester or a movie the shape cannot be asked, and being inside the box counts
        // as a hit.
        if (a.kind == ArtKind::Svg && tester && symbol_->movie) {
            if (tester->hit(a, *symbol_->movie, p.x, p.y)) return true;
            continue;
        }
        return true;
    }
    return false;
}

// ---- timeline --------------------------------------------------------------------------------

std::string Clip::currentLabel() const {
    if (!symbol_) return {};
    std::string best;
    int bestFrame = 0;
    // Finds the last label at or before the current frame: with labels at 1 and 10, frame 12 gives
    // the one at 10. Before the first label the result stays empty.
    for (const auto& [label, f] : symbol_->labels)
        if (f <= frame_ && f > bestFrame) {
            best = label;
            bestFrame = f;
        }
    return best;
}

int Clip::labelFrame(const std::string& label) const { return symbol_ ? symbol_->labelFrame(label) : 0; }

void Clip::gotoAndPlay(int frame) { goTo(frame, true); }
void Clip::gotoAndStop(int frame) { goTo(frame, false); }

// An unknown label changes nothing, not even whether the clip plays.
void Clip::gotoAndPlay(const std::string& label) {
    int f = labelFrame(label);
    if (!f) {
        stage_->log().write("unknown label `" + label + "` in " + path());
        return;
    }
    goTo(f, true);
}

void Clip::gotoAndStop(const std::string& label) {
    int f = labelFrame(label);
    if (!f) {
        stage_->log().write("unknown label `" + label + "` in " + path());
        return;
    }
    goTo(f, false);
}

namespace {
// Turns a frame within a scene into a frame of the whole timeline, both counted from 1: frame 3 of
// a scene with offset 21 is 21 + 3 - 1 = 23. The scene's length is not checked, and 0 tells the
// callers that the scene was not found.
int sceneFrame(const Symbol* s, int frame, const std::string& scene) {
    if (!s) return 0;
    for (const auto& sc : s->scenes)
        if (sc.name == scene) return sc.offset + frame - 1;
    return 0;
}
}  // namespace

void Clip::gotoAndPlay(int frame, const std::string& scene) {
    int f = sceneFrame(symbol_, frame, scene);
    if (!f) {
        stage_->log().write("unknown scene `" + scene + "` in " + path());
        return;
    }
    goTo(f, true);
}

void Clip::gotoAndStop(int frame, const std::string& scene) {
    int f = sceneFrame(symbol_, frame, scene);
    if (!f) {
        stage_->log().write("unknown scene `" + scene + "` in " + path());
        return;
    }
    goTo(f, false);
}

void Clip::nextFrame() {
    if (frame_ >= totalFrames()) return;   // on the last frame: nothing, not even a stop
    goTo(frame_ + 1, false);
}

// On the first frame this does nothing, so a playing clip keeps playing.
void Clip::prevFrame() {
    if (frame_ <= 1) return;
    goTo(frame_ - 1, false);
}

void Clip::goTo(int frame, bool play) {
    if (!alive_) return;
    // Set before the checks below, so play or stop takes effect even when the frame is out of
    // range or already current.
    playing_ = play;
    if (play) markPlaying();
    if (frame < 1 || frame > totalFrames()) {
        stage_->log().write("frame " + std::to_string(frame) + " is outside " + path());
        return;
    }
    // Jumping to the current frame neither runs its action again nor syncs the children.
    if (frame == frame_) return;
    // Actions can jump again and so nest these calls. Once this succeeds, leaveJump has to be
    // reached, so there must be no early return further down.
    if (!stage_->enterJump()) {
        stage_->log().write("jump loop stopped at " + path() + " frame " + std::to_string(frame));
        return;
    }
    // The action may remove this clip; without this pointer the members used afterwards could be
    // gone.
    ClipPtr keep = shared_from_this();
    // Used only to compare addresses, never followed, because entering the frame may destroy some
    // of these children.
    std::vector<const Clip*> before;
    before.reserve(children_.size());
    for (auto& k : children_) before.push_back(k.get());
    // The children come before the action, so that the action finds those of the new frame.
    enterFrame(frame);
    pendingFrame_ = 0;   // a jump supersedes a frame entered by advancing
    // May jump elsewhere or end the clip, in which case the step for the new children below is
    // skipped.
    runAction(frame);
    // Children the jump created run their frame-1 actions after this clip's action; the kept
    // ones keep theirs for the tick's action phase.
    if (alive_ && frame_ == frame)
        forEachChildOnce([&](Clip& k) {
            if (std::find(before.begin(), before.end(), &k) == before.end()) stage_->runDueActions(k);
        });
    stage_->leaveJump();
}

// Moves the timeline without running the frame's action; that is left to the caller.
void Clip::enterFrame(int frame) {
    frame_ = frame;
    syncChildren();
}

// Sets c's transform for this clip's current frame, so p.keys must be in ascending frame order.
// With x 0 at frame 10 and x 100 at frame 20, frame 15 gives t = 0.5 and x 50. Before the first
// key and after the last one, a and b meet on that key and its values hold. A clip marked
// codeOwned_ is left alone.
void Clip::applyKeys(Clip& c, const Placement& p) const {
    if (c.codeOwned_ || p.keys.empty()) return;
    const TransformKey* a = &p.keys.front();
    const TransformKey* b = a;
    for (const auto& k : p.keys) {
        if (k.frame <= frame_) a = &k;
        if (k.frame >= frame_) {
            b = &k;
            break;
        }
        b = &k;
    }
    double t = 0;
    // On a key's own frame both ends are the same key; t then stays 0 and nothing is divided by
    // zero.
    if (b->frame != a->frame) t = double(frame_ - a->frame) / double(b->frame - a->frame);
    t = std::clamp(t, 0.0, 1.0);
    auto lerp = [t](double u, double v) { return u + (v - u) * t; };
    c.write(c.x_, lerp(a->x, b->x));
    c.write(c.y_, lerp(a->y, b->y));
    c.write(c.scaleX_, lerp(a->scaleX, b->scaleX));
    c.write(c.scaleY_, lerp(a->scaleY, b->scaleY));
    c.write(c.rotation_, lerp(a->rotation, b->rotation));
    c.alpha_ = lerp(a->alpha, b->alpha);
}

// Makes the timeline children match the current frame. Slots run parallel to the symbol's
// placements and refer to instances weakly, since the child list owns them. Both loops test alive_
// on each round and stop once this clip itself has ended.
void Clip::syncChildren() {
    if (!symbol_) return;
    const auto& ps = symbol_->placements;
    if (slots_.size() != ps.size()) slots_.resize(ps.size());
    auto instance = [this](Slot& slot) {
        ClipPtr inst = slot.clip.lock();
        // An instance that has ended or moved to another parent no longer belongs to the slot.
        if (inst && (inst->parent_ != this || !inst->alive_)) {
            slot.clip.reset();
            inst.reset();
        }
        return inst;
    };
    // The children the frame no longer holds go first, so what they undo on leaving cannot
    // undo what the new ones set up.
    for (std::size_t i = 0; i < ps.size() && alive_; ++i) {
        if (ps[i].holds(frame_)) continue;
        Slot& slot = slots_[i];
        // Leaving the span forgets a release, so coming back to it makes a new instance.
        slot.released = false;
        if (ClipPtr inst = instance(slot)) stage_->destroy(*inst);
    }
    for (std::size_t i = 0; i < ps.size() && alive_; ++i) {
        const Placement& p = ps[i];
        if (!p.holds(frame_)) continue;
        Slot& slot = slots_[i];
        ClipPtr inst = instance(slot);
        if (inst) {
            // A single key was applied when the instance was made and cannot differ since.
            if (p.keys.size() > 1) applyKeys(*inst, p);
            continue;
        }
        // A placement whose symbol could not be resolved has a null one and gets no instance.
        if (slot.released || !p.symbol) continue;
        ClipPtr c = stage_->instantiate(*p.symbol, p.name);
        c->placement_ = static_cast<int>(i);
        c->visible_ = p.visible;
        if (p.input) c->input_ = *p.input;
        c->anchor_ = p.anchor;
        applyKeys(*c, p);
        // Drawing order follows the placements: above the timeline children before it.
        std::size_t at = 0;
        // Clips added by code have placement -1 and do not decide the position. For placement 2
        // among children 0, -1, 3, the first sets at to 1, the second is passed over and the third
        // sets at to 2 and ends the search, giving 0, -1, 2, 3.
        for (std::size_t k = 0; k < children_.size(); ++k) {
            int pk = children_[k]->placement_;
            if (pk >= 0 && pk < static_cast<int>(i)) at = k + 1;
            if (pk > static_cast<int>(i)) {
                at = k;
                break;
            }
        }
        // The slot is filled first because c is moved away on the next line.
        slot.clip = c;
        adopt(std::move(c), at);
    }
}

void Clip::runAction(int frame) {
    for (auto& [f, fn] : actions_)
        if (f == frame) {
            TickFn copy = fn;   // the action may replace the table
            copy();
            // Leaves the loop at once, as the action may have changed the table being iterated.
            return;
        }
}

// A frame has one action at most; setting another replaces it.
void Clip::onFrame(int frame, TickFn action) {
    for (auto& a : actions_)
        if (a.first == frame) {
            a.second = std::move(action);
            return;
        }
    actions_.emplace_back(frame, std::move(action));
}

// The label is resolved to a frame now, not when the frame is entered.
void Clip::onLabel(const std::string& label, TickFn action) {
    int f = labelFrame(label);
    if (!f) {
        stage_->log().write("unknown label `" + label + "` for an action in " + path());
        return;
    }
    onFrame(f, std::move(action));
}

bool Clip::hasAction(int frame) const {
    for (auto& a : actions_)
        if (a.first == frame) return true;
    return false;
}

// ---- handlers --------------------------------------------------------------------------------

void Clip::addTickHandler(Name key, TickFn fn) {
    if (!alive_) return;
    stage_->tickHandlers().add(this, key, std::move(fn));
}

void Clip::addTickHandlerAfter(Name after, Name key, TickFn fn) {
    if (!alive_) return;
    stage_->tickHandlers().add(this, key, std::move(fn), &after);
}

void Clip::removeTickHandler(Name key) {
    stage_->tickHandlers().remove(this, key);
}

bool Clip::hasTickHandler(Name key) const { return stage_->tickHandlers().has(this, key); }

void Clip::addPointerHandler(PointerType type, Name key, PointerFn fn) {
    // A second handler with the same type and key is ignored and the first stays, unlike onFrame,
    // where the later one wins.
    if (!alive_ || hasPointerHandler(type, key)) return;
    pointerHandlers_.push_back({type, key, std::make_shared<PointerFn>(std::move(fn))});
}

void Clip::removePointerHandler(PointerType type, Name key) {
    auto it = std::find_if(pointerHandlers_.begin(), pointerHandlers_.end(),
                           [&](const PointerHandler& h) { return h.type == type && h.key == key; });
    if (it != pointerHandlers_.end()) pointerHandlers_.erase(it);
}

bool Clip::hasPointerHandler(PointerType type, Name key) const {
    for (auto& h : pointerHandlers_)
        if (h.type == type && h.key == key) return true;
    return false;
}

bool Clip::hasPointerHandlers(PointerType type) const {
    for (auto& h : pointerHandlers_)
        if (h.type == type) return true;
    return false;
}

void Clip::startDrag(bool lockCenter) { stage_->setDragged(this, lockCenter); }

// Ends the drag only when this clip is the one being dragged.
void Clip::stopDrag() {
    if (stage_->dragged() == this) stage_->setDragged(nullptr, false);
}

// Sets the start value at once, then moves the property on from a tick handler. Each tween has its
// own serial key, so several can run on one clip without replacing each other.
void Clip::tween(Prop p, double from, double to, double seconds, Ease e) {
    if (!alive_) return;
    const std::uint32_t n = ++tweenSeq_;
    Name key = Name::serial(n);
    setProp(p, from);
    // Shared, so that copies of the handler count the same ticks.
    auto ticks = std::make_shared<int>(0);
    Clip* self = this;
    double fps = stage_->fps();
    addTickHandler(key, [self, n, key, p, from, to, seconds, e, ticks, fps] {
        // Raising tweensCut_ to the latest number cancels the tweens started so far; later ones
        // get higher numbers and run on.
        if (n <= self->tweensCut_) {
            self->removeTickHandler(key);
            return;
        }
        // Time is counted in ticks at the rate read at the start: at 24 frames a second, a tween
        // of 0.5 seconds ends on tick 12. One of zero seconds ends on its first tick.
        double t = ++*ticks / fps;
        // Ends exactly on `to`: neither the curve's arithmetic nor summed tick times may miss it.
        if (t >= seconds - 1e-9) {
            self->setProp(p, to);
            self->removeTickHandler(key);
            return;
        }
        self->setProp(p, ease(e, t, from, to - from, seconds));
    });
}

// ---- fields ----------------------------------------------------------------------------------

std::size_t Clip::fieldAt(Name f) const {
    const std::uint32_t id = f.id();
    std::size_t lo = 0, hi = fieldIds_.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (fieldIds_[mid] < id) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

const Value* Clip::findField(Name f) const {
    std::size_t at = fieldAt(f);
    return at < fieldIds_.size() && fieldIds_[at] == f.id() ? fieldValues_[at].get() : nullptr;
}

// Creates the field with a default value when it is missing. Ids and values are inserted at the
// same position to stay in step, and since each value has its own allocation, the reference
// survives the insertion of other fields.
Value& Clip::fieldSlot(Name f) {
    std::size_t at = fieldAt(f);
    if (at == fieldIds_.size() || fieldIds_[at] != f.id()) {
        fieldIds_.insert(fieldIds_.begin() + static_cast<std::ptrdiff_t>(at), f.id());
        fieldValues_.insert(fieldValues_.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<Value>());
    }
    return *fieldValues_[at];
}

void Clip::unset(Name field) {
    std::size_t at = fieldAt(field);
    if (at == fieldIds_.size() || fieldIds_[at] != field.id()) return;
    fieldIds_.erase(fieldIds_.begin() + static_cast<std::ptrdiff_t>(at));
    fieldValues_.erase(fieldValues_.begin() + static_cast<std::ptrdiff_t>(at));
}

// A copy ordered by name, while the clip itself keeps its fields ordered by id.
std::map<std::string, Value> Clip::fields() const {
    std::map<std::string, Value> out;
    for (std::size_t i = 0; i < fieldIds_.size(); ++i) out.emplace(Name::fromId(fieldIds_[i]).str(), *fieldValues_[i]);
    return out;
}

// A missing field and one of another type both read as 0.
double Clip::num(Name field) const {
    const Value* v = findField(field);
    if (!v) return 0;
    if (auto d = std::get_if<double>(v)) return *d;
    return 0;
}

// The reference points into the stored value, so it must not be used after the field is unset or
// changed.
const std::string& Clip::str(Name field) const {
    const Value* v = findField(field);
    if (!v) return kEmpty;
    if (auto s = std::get_if<std::string>(v)) return *s;
    return kEmpty;
}

// A reference does not keep its target in memory; a target that is freed or no longer alive reads
// as null.
Clip* Clip::clipRef(Name field) const {
    const Value* v = findField(field);
    if (!v) return nullptr;
    if (auto r = std::get_if<ClipRef>(v)) {
        auto c = r->lock();
        return c && c->alive_ ? c.get() : nullptr;
    }
    return nullptr;
}

// Built from the clip upwards, leaving out the stage root. An unnamed clip shows its symbol in
// angle brackets, so one made from leaf inside door reads "door/<leaf>".
std::string Clip::path() const {
    std::string p;
    for (const Clip* c = this; c && !c->isStageRoot_; c = c->parent_) {
        std::string n = c->name_.empty() ? (c->symbol_ ? "<" + c->symbol_->name + ">" : "<clip>") : c->name_;
        p = p.empty() ? n : n + "/" + p;
    }
    return p.empty() ? "<stage>" : p;
}

}  // namespace wm
