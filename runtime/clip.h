#pragma once
// A clip is a live instance of a symbol in the display tree: a timeline with a playhead, a
// transform, children, and the handlers its behaviour class installs. The rules by which
// playheads move and actions run live in stage.cpp and clip.cpp.
#include <bit>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "runtime/geometry.h"
#include "runtime/name.h"
#include "runtime/symbol.h"
#include "runtime/tween.h"

namespace wm {

class Stage;
class Clip;
using ClipPtr = std::shared_ptr<Clip>;
using ClipRef = std::weak_ptr<Clip>;

enum class PointerType { Press, Release, Tap, RollOut, PointerLeave };

struct PointerEvent {
    PointerType type = PointerType::Press;
    double stageX = 0, stageY = 0;
    Clip* target = nullptr;    // the clip hit (null: the bare stage)
    Clip* current = nullptr;   // the clip whose handler runs now
    bool consumed = false;
    // Stops the event from bubbling further up the display tree.
    void consume() { consumed = true; }
};

using TickFn = std::function<void()>;
using PointerFn = std::function<void(PointerEvent&)>;

// A field value: a number, a word, or a reference to a clip.
using Value = std::variant<std::monostate, double, std::string, ClipRef>;

class Clip : public std::enable_shared_from_this<Clip> {
public:
    Clip() = default;
    virtual ~Clip() = default;
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    // Called once when the clip is created, before its frame 1 is entered: classes install
    // their frame actions here.
    virtual void setup() {}
    // Called when the clip is destroyed by its timeline (or its parent's destruction), after its
    // own registrations are gone: undo what the class registered on other clips.
    virtual void onRemoved() {}

    // ---- identity ----
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const Symbol* symbol() const { return symbol_; }
    const std::string& className() const;
    // The class's name as a Name (the empty one for a plain clip), for lookups made every tick.
    Name classId() const { return classId_; }
    Stage& stage() const { return *stage_; }
    Clip* parent() const { return parent_; }
    bool alive() const { return alive_; }
    bool onStage() const;   // attached to the stage's tree
    ClipRef ref() { return weak_from_this(); }

    // ---- children ----
    const std::vector<ClipPtr>& children() const { return children_; }
    std::size_t numChildren() const { return children_.size(); }
    Clip* childAt(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    Clip* child(const std::string& name) const;   // first child with that instance name
    // A clip by a path of instance names below this one ("appcam/app/chara"); ".." is the parent.
    Clip* descendant(const std::string& path);
    int childIndex(const Clip* c) const;           // -1 if not a child
    bool contains(const Clip* c) const;            // c is this or a descendant
    void addChild(ClipPtr c);                      // on top; moves it if it has a parent
    void addChildAt(ClipPtr c, std::size_t index);
    ClipPtr removeChild(Clip* c);                  // detaches; the clip is kept, not destroyed
    void setChildIndex(Clip* c, std::size_t index);
    // Reorders the children by `less` (on Clip&) in one stable sort: equal ones keep their order.
    template <class Less>
    void sortChildren(Less less);

    // ---- transform and look ----
    double x() const { return x_; }
    double y() const { return y_; }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    double rotation() const { return rotation_; }
    double alpha() const { return alpha_; }
    bool visible() const { return visible_; }
    bool takesInput() const { return input_; }
    // False: nothing below this clip takes pointer input either, whatever its own setting.
    bool childrenTakeInput() const { return childInput_; }
    void setX(double v) { codeOwned_ = true; write(x_, v); }
    void setY(double v) { codeOwned_ = true; write(y_, v); }
    void setScaleX(double v) { codeOwned_ = true; write(scaleX_, v); }
    void setScaleY(double v) { codeOwned_ = true; write(scaleY_, v); }
    void setRotation(double v) { codeOwned_ = true; write(rotation_, v); }
    void setAlpha(double v) { codeOwned_ = true; alpha_ = v; }
    void setPosition(double px, double py) { setX(px); setY(py); }
    void setVisible(bool v) { visible_ = v; }
    void setInput(bool v) { input_ = v; }
    void setChildrenInput(bool v) { childInput_ = v; }
    // The window edges the clip keeps to (its placement's, or set by code).
    const Anchor& anchor() const { return anchor_; }
    void setAnchor(const Anchor& a) {
        anchor_ = a;
        transformChanged();
    }
    // How far its anchor moves it beyond where x and y put it, in its parent's coordinates
    // (anchored clips sit in unscaled parents): the margin the window shows past the stage
    // on the edges it keeps to. Nothing in a 16:9 window.
    Point anchorShift() const;
    double prop(Prop p) const;
    void setProp(Prop p, double v);
    // Width and height of the clip's bounds in its parent's coordinates; setting scales.
    double width() const;
    double height() const;
    void setWidth(double w);
    void setHeight(double h);

    // Both are kept until the transform they come from changes: the clip's own for the local
    // one; its own, an ancestor's or its place in the tree for the stage one.
    Matrix localMatrix() const;
    Matrix stageMatrix() const;
    Point localToStage(Point p) const { return stageMatrix().apply(p); }
    Point stageToLocal(Point p) const { return stageMatrix().inverted().apply(p); }
    // Own art (or hit area) for the current frame, in own coordinates.
    Rect ownBounds() const;
    // Bounds of own art and all descendants, hidden ones included, in stage coordinates.
    Rect stageBounds() const;
    // The same bounds in the coordinates of `space` (null: stage).
    Rect boundsIn(const Clip* space) const;
    // The pointer's position in this clip's coordinates.
    double mouseX() const;
    double mouseY() const;
    // Does the point (stage coordinates) hit this clip's own art or hit area?
    bool hitsOwnArt(double sx, double sy) const;

    // ---- timeline ----
    int currentFrame() const { return frame_; }
    int totalFrames() const { return symbol_ ? symbol_->frames : 1; }
    bool isPlaying() const { return playing_; }
    // The label of the current frame or the nearest one before it ("" if none).
    std::string currentLabel() const;
    // Frame of a label (0 if the symbol has none by that name).
    int labelFrame(const std::string& label) const;
    void play() {
        playing_ = true;
        markPlaying();
    }
    void stop() { playing_ = false; }
    void gotoAndPlay(int frame);
    void gotoAndStop(int frame);
    void gotoAndPlay(const std::string& label);
    void gotoAndStop(const std::string& label);
    // Frame counted from the start of a scene (frame 1 is the scene's first frame).
    void gotoAndPlay(int frame, const std::string& scene);
    void gotoAndStop(int frame, const std::string& scene);
    void nextFrame();   // does nothing on the last frame; stops
    void prevFrame();   // does nothing on frame 1; stops

    // ---- frame actions (installed by the class in setup()) ----
    void onFrame(int frame, TickFn action);
    void onLabel(const std::string& label, TickFn action);
    bool hasAction(int frame) const;

    // ---- tick and pointer handlers ----
    // Registering a key that is registered changes nothing and keeps its place; removing an
    // unknown key does nothing; a handler added during a tick first runs on the next tick.
    void addTickHandler(Name key, TickFn fn);
    // The same, placed to run right after this clip's handler `after` (appended if it has none).
    void addTickHandlerAfter(Name after, Name key, TickFn fn);
    void removeTickHandler(Name key);
    bool hasTickHandler(Name key) const;
    void addPointerHandler(PointerType type, Name key, PointerFn fn);
    void removePointerHandler(PointerType type, Name key);
    bool hasPointerHandler(PointerType type, Name key) const;
    bool hasPointerHandlers(PointerType type) const;

    // ---- dragging and tweens ----
    void startDrag(bool lockCenter);   // centred on the pointer, or keeping the present offset
    void stopDrag();
    // Tweens one property from `from` to `to` over `seconds` of tick time. The tween runs in the
    // handler phase, writes the property on every update and dies with this clip.
    void tween(Prop p, double from, double to, double seconds, Ease e);
    // The tweens running on this clip write nothing more: what code puts in their place stays.
    void stopTweens() { tweensCut_ = tweenSeq_; }

    // ---- fields: the named state other objects read and write ----
    bool has(Name field) const { return findField(field) != nullptr; }
    double num(Name field) const;
    const std::string& str(Name field) const;
    Clip* clipRef(Name field) const;
    void set(Name field, double v) { fieldSlot(field) = v; }
    void set(Name field, int v) { fieldSlot(field) = static_cast<double>(v); }
    void set(Name field, const char* v) { fieldSlot(field) = std::string(v); }
    void set(Name field, std::string v) { fieldSlot(field) = std::move(v); }
    void set(Name field, Clip* c) { fieldSlot(field) = c ? c->ref() : ClipRef(); }
    void unset(Name field);
    // Every field by its name (for state dumps and tests).
    std::map<std::string, Value> fields() const;

    // Path of instance names from the stage, for log lines ("shell/map/maponly").
    std::string path() const;

private:
    friend class Stage;

    // Moves the playhead without running actions: syncs children and keyframed transforms.
    void enterFrame(int frame);
    void syncChildren();
    void applyKeys(Clip& child, const Placement& p) const;
    void goTo(int frame, bool play);
    void runAction(int frame);
    void detachFromParent();
    // Puts `c` (without a parent) among the children at `index`.
    void adopt(ClipPtr c, std::size_t index);

    // A write to a transform property; only a real change drops the kept matrices.
    void write(double& prop, double v) {
        if (std::bit_cast<std::uint64_t>(prop) == std::bit_cast<std::uint64_t>(v)) return;
        prop = v;
        transformChanged();
    }
    void transformChanged() {
        localKept_ = false;
        dropStageMatrix();
    }
    // Drops the kept stage matrix here and below. A kept one is only ever made after the
    // parent's, so below a clip without one there is none to drop.
    void dropStageMatrix() {
        if (!stageKept_) return;
        stageKept_ = false;
        for (auto& c : children_) c->dropStageMatrix();
    }

    // Walks the children as a copy of the list taken now would, without copying it unless the
    // list changes during the walk: each one that is still alive and still a child is visited.
    template <class Fn>
    void forEachChildOnce(Fn&& fn);
    // Called before any change to children_: the walks under way take their copy.
    void childrenChanging();

    const Value* findField(Name f) const;
    Value& fieldSlot(Name f);
    std::size_t fieldAt(Name f) const;   // where f is or would go in fieldIds_

    // Identity and tree.
    std::string name_;
    const Symbol* symbol_ = nullptr;
    Name classId_;
    Stage* stage_ = nullptr;
    Clip* parent_ = nullptr;
    std::vector<ClipPtr> children_;
    bool alive_ = true;
    bool isStageRoot_ = false;

    // Timeline ownership: which placement of the parent made this clip (-1: code).
    int placement_ = -1;
    // Per own placement: the instance it made, or "released" when code took it away.
    struct Slot {
        ClipRef clip;
        bool released = false;
    };
    std::vector<Slot> slots_;

    // Transform.
    double x_ = 0, y_ = 0, scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
    bool visible_ = true, input_ = true, childInput_ = true;
    bool codeOwned_ = false;
    Anchor anchor_;
    mutable bool localKept_ = false, stageKept_ = false;
    mutable std::uint64_t anchorSeen_ = 0;   // the stage's shown area the kept local matrix is for
    mutable Matrix local_, stageM_;

    // Playhead.
    int frame_ = 1;
    bool playing_ = true;
    int pendingFrame_ = 0;       // frame entered by advancing (or creation) whose action is due
    // Some clip here or below may have a due action: the action phase passes over the rest.
    // Marked up to the top whenever a frame becomes due; worked out again after each walk.
    bool dueBelow_ = false;
    // Some clip here or below may play: the advance passes over the rest. Marked up to the top
    // whenever a clip starts playing (and for every new clip); worked out again as it advances.
    bool playsBelow_ = true;
    void markPlaying() {
        for (Clip* c = this; c && !c->playsBelow_; c = c->parent_) c->playsBelow_ = true;
    }
    void setPending(int frame) {
        pendingFrame_ = frame;
        for (Clip* c = this; c && !c->dueBelow_; c = c->parent_) c->dueBelow_ = true;
    }
    std::uint64_t bornTick_ = 0;
    std::vector<std::pair<int, TickFn>> actions_;

    // Handlers.
    struct PointerHandler {
        PointerType type;
        Name key;
        std::shared_ptr<PointerFn> fn;
    };
    std::vector<PointerHandler> pointerHandlers_;
    std::uint32_t tweenSeq_ = 0;
    std::uint32_t tweensCut_ = 0;   // the tweens numbered up to this one were stopped

    // The fields' names' numbers, sorted, and their values in the same order: a lookup
    // searches the packed numbers only. A value stays where it is until its field is unset,
    // so what str() returns outlives later fields being added.
    std::vector<std::uint32_t> fieldIds_;
    std::vector<std::unique_ptr<Value>> fieldValues_;

    struct ChildWalk {
        ChildWalk* outer = nullptr;
        bool copied = false;
        std::vector<ClipPtr> copy;
    };
    ChildWalk* walks_ = nullptr;
};

template <class Less>
void Clip::sortChildren(Less less) {
    auto byLess = [&less](const ClipPtr& a, const ClipPtr& b) { return less(*a, *b); };
    if (std::is_sorted(children_.begin(), children_.end(), byLess)) return;
    childrenChanging();
    std::stable_sort(children_.begin(), children_.end(), byLess);
}

template <class Fn>
void Clip::forEachChildOnce(Fn&& fn) {
    ChildWalk walk;
    walk.outer = walks_;
    walks_ = &walk;
    struct Pop {
        Clip* self;
        ChildWalk* w;
        ~Pop() { self->walks_ = w->outer; }
    } pop{this, &walk};
    for (std::size_t i = 0;; ++i) {
        Clip* k;
        if (walk.copied) {
            if (i >= walk.copy.size()) break;
            k = walk.copy[i].get();
        } else {
            if (i >= children_.size()) break;
            k = children_[i].get();
        }
        if (k->alive_ && k->parent_ == this) fn(*k);
    }
}

}  // namespace wm
