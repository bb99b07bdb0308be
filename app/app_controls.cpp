#include "app/app_controls.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "objects/goals/delivery.h"
#include "objects/goals/obstacles.h"
#include "shell/shell_api.h"

namespace wm {

namespace {

struct KeyRow {
    const char* name;
    KeyControls::Control control;
};
using C = KeyControls::Control;
const KeyRow kKeys[] = {
    {"left", C::Left}, {"a", C::Left},   {"right", C::Right},   {"d", C::Right},
    {"up", C::Up},     {"w", C::Up},     {"down", C::Down},     {"s", C::Down},
    {"space", C::Jump}, {"e", C::Use},   {"return", C::Use},    {"escape", C::Menu},
};
const KeyRow kPadButtons[] = {
    {"dpleft", C::Left}, {"dpright", C::Right}, {"dpup", C::Up}, {"dpdown", C::Down},
    {"a", C::Jump},      {"x", C::Use},         {"start", C::Menu},
};

// The joystick's zone for each of the eight directions.
struct Zone {
    int dx, dy;
    const char* name;
};
const Zone kZones[] = {
    {-1, 0, "randlinks"},       {1, 0, "randrechts"},      {0, -1, "randoben"},        {0, 1, "randunten"},
    {1, -1, "randobenrechts"},  {-1, -1, "randobenlinks"}, {-1, 1, "randuntenlinks"},  {1, 1, "randuntenrechts"},
};

// The stick's eight sectors of 45 degrees, counter-clockwise from right (screen y points down).
const std::pair<int, int> kSectors[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

std::optional<C> lookUp(const KeyRow* begin, const KeyRow* end, const std::string& name) {
    for (const KeyRow* r = begin; r != end; ++r)
        if (name == r->name) return r->control;
    return std::nullopt;
}

bool labelIs(const Clip* c, const char* field, const char* word) { return c && c->str(field) == word; }

bool controlsLocked(const Clip& level) {
    const Clip* lock = level.child("controlverbot");
    return lock && lock->currentLabel() == "an";
}

// `locked`: the level plays a sequence of its own, and only what that sequence waits a tap on
// counts, not the zones' buttons and the objects.
void collectUseTargets(Stage& stage, Clip& c, Point from, bool locked, Clip*& best, double& bestDistance) {
    if (!c.visible()) return;
    for (const ClipPtr& k : c.children()) {
        Clip* candidate = nullptr;
        if (k->name() == "interaktion") {
            // A lying object's button only says it is in reach; the touch area takes the tap.
            Clip* touch = c.child("objekttouch");
            // A zone gone inert (the level in standby) keeps its button's look but not its tap.
            if (!locked && k->currentLabel() == "erscheint")
                candidate = touch ? (labelIs(&c, "objektzustand", "wirdgetragen") ? nullptr : touch)
                                  : (k->hasPointerHandlers(PointerType::Tap) ? k.get() : nullptr);
        } else if (k->visible() && (k->hasPointerHandlers(PointerType::Tap) ||
                                    (k->hasPointerHandlers(PointerType::Press) && k->name().find("btn") != std::string::npos))) {
            // Whatever else of the level waits for a tap: the telescope's view (a tap ends the
            // look), a capture's button; or for a press: the game-over card's button.
            candidate = k.get();
        }
        if (candidate) {
            if (auto p = KeyControls::pointOn(stage, *candidate)) {
                // The hand-over, once offered, is what the player came for: nearer objects do
                // not take the key from it (each press would pick them up and put them down).
                double d = goals::isHandOverButton(*candidate) ? -1 : std::hypot(p->x - from.x, p->y - from.y);
                if (d < bestDistance) best = candidate, bestDistance = d;
            }
        }
        collectUseTargets(stage, *k, from, locked, best, bestDistance);
    }
}

// A point of the screen where a tap reaches no button (nothing there takes taps).
std::optional<Point> plainSpot(Stage& stage) {
    for (double y = 360; y >= 40; y -= 80)
        for (double x = 640; x >= 40; x -= 80) {
            bool button = false;
            for (Clip* c = stage.hitTest(x, y); c && !button; c = c->parent()) button = c->hasPointerHandlers(PointerType::Tap);
            if (!button) return Point{x, y};
        }
    return std::nullopt;
}

Clip* carriedTouch(Stage& stage, Clip& c) {
    if (!c.visible()) return nullptr;
    if (Clip* touch = c.child("objekttouch"); touch && labelIs(&c, "objektzustand", "wirdgetragen") &&
                                               KeyControls::pointOn(stage, *touch))
        return touch;
    for (const ClipPtr& k : c.children())
        if (Clip* t = carriedTouch(stage, *k)) return t;
    return nullptr;
}

}  // namespace

std::optional<KeyControls::Control> KeyControls::forKey(const std::string& name) {
    return lookUp(std::begin(kKeys), std::end(kKeys), name);
}

std::optional<KeyControls::Control> KeyControls::forPadButton(const std::string& name) {
    return lookUp(std::begin(kPadButtons), std::end(kPadButtons), name);
}

bool KeyControls::hold(const std::string& source, std::optional<Control> c, bool down) {
    if (!c) return false;
    if (!down) {
        held_.erase(source);
        return true;
    }
    // Escape acts once per press; a key the system repeats is one press.
    if (!held_.count(source)) {
        if (*c == Control::Menu) menuPending_ = true;
        if (*c == Control::Use || *c == Control::Jump) focusTap_ = useTap_ = true;
        if (*c == Control::Use) useTapped_ = true;
        if (*c == Control::Jump) jumpTapped_ = true;
        if (*c == Control::Left) moves_.push_back({-1, 0});
        if (*c == Control::Right) moves_.push_back({1, 0});
        if (*c == Control::Up) moves_.push_back({0, -1});
        if (*c == Control::Down) moves_.push_back({0, 1});
    }
    held_[source] = *c;
    return true;
}

bool KeyControls::held(Control c) const {
    for (const auto& [source, control] : held_)
        if (control == c) return true;
    return false;
}

bool KeyControls::wants(Control c) const {
    return held(c) || (c == Control::Use && useTapped_) || (c == Control::Jump && jumpTapped_);
}

namespace {
// Where a stick pushed past its dead zone moves a focus: the one of four ways it leans most.
std::pair<int, int> focusPush(double x, double y) {
    if (std::hypot(x, y) < KeyControls::kDeadZone) return {0, 0};
    if (std::fabs(x) >= std::fabs(y)) return {x > 0 ? 1 : -1, 0};
    return {0, y > 0 ? 1 : -1};
}
}  // namespace

bool KeyControls::padAxis(const std::string& axis, double value) {
    if (!isPadAxis(axis) || !std::isfinite(value)) return false;
    value = std::fmax(-1.0, std::fmin(1.0, value));
    const auto before = focusPush(stickX_, stickY_);
    (axis == "leftx" ? stickX_ : stickY_) = value;
    // A push, as an arrow's press: once, until the stick comes back or turns another way.
    const auto after = focusPush(stickX_, stickY_);
    if (after != before && after != std::pair{0, 0}) moves_.push_back(after);
    return true;
}

void KeyControls::padGone() {
    for (auto it = held_.begin(); it != held_.end();)
        it = it->first.rfind("pad:", 0) == 0 ? held_.erase(it) : std::next(it);
    stickX_ = stickY_ = 0;
}

int KeyControls::dirX() const {
    int d = (held(Control::Right) ? 1 : 0) - (held(Control::Left) ? 1 : 0);
    if (d || held(Control::Up) || held(Control::Down)) return d;
    if (std::hypot(stickX_, stickY_) < kDeadZone) return 0;
    return kSectors[static_cast<int>(std::lround(std::atan2(stickY_, stickX_) / (M_PI / 4)) + 8) % 8].first;
}

int KeyControls::dirY() const {
    int d = (held(Control::Down) ? 1 : 0) - (held(Control::Up) ? 1 : 0);
    if (d || held(Control::Left) || held(Control::Right)) return d;
    if (std::hypot(stickX_, stickY_) < kDeadZone) return 0;
    return kSectors[static_cast<int>(std::lround(std::atan2(stickY_, stickX_) / (M_PI / 4)) + 8) % 8].second;
}

std::optional<Point> KeyControls::pointOn(Stage& stage, Clip& target) {
    Rect b = target.stageBounds();
    // The middle first, then a grid over the bounds: the first point the hit test gives to it.
    Point mid{b.x + b.w / 2, b.y + b.h / 2};
    auto reaches = [&](Point p) {
        if (p.x < 0 || p.y < 0 || p.x > stage.width() || p.y > stage.height()) return false;
        Clip* hit = stage.hitTest(p.x, p.y);
        return hit && target.contains(hit);
    };
    if (reaches(mid)) return mid;
    for (int gy = 1; gy < 8; ++gy)
        for (int gx = 1; gx < 8; ++gx) {
            Point p{b.x + b.w * gx / 8, b.y + b.h * gy / 8};
            if (reaches(p)) return p;
        }
    return std::nullopt;
}

Clip* KeyControls::useTarget(Stage& stage, Clip& level) {
    Clip* chara = level.clipRef("chara");
    Point from = chara ? chara->localToStage({0, 0}) : Point{stage.width() / 2, stage.height() / 2};
    Clip* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    const bool locked = controlsLocked(level);
    collectUseTargets(stage, level, from, locked, best, bestDistance);
    return best || locked ? best : carriedTouch(stage, level);
}

void KeyControls::lift(Stage& stage) {
    if (finger_ == Finger::None) return;
    // The look goes back to rest a tick or two after the stick is let go, and its rest ends the
    // drag as a release would, sending the spring back to its ready look: a finger pressing on
    // before that would see its press undone.
    if (finger_ == Finger::Stick) resting_ = kRestAfterStick;
    finger_ = Finger::None;
    target_.reset();
    stage.pointerUp(at_.x, at_.y);
}

void KeyControls::press(Stage& stage, Point p, Finger f) {
    finger_ = f;
    at_ = p;
    stage.pointerDown(p.x, p.y);
}

namespace {

bool helpOpen(Clip* shell) {
    Clip* help = shell ? shell->child("tutorial") : nullptr;
    return help && help->currentFrame() >= 2 && help->currentFrame() <= 7;
}

bool hasTapHandler(const Clip& c) { return c.hasPointerHandlers(PointerType::Tap); }

// The child `name` of `c` if it shows and a press can reach it.
Clip* shownButton(Stage& stage, const Clip& c, const std::string& name) {
    Clip* b = name.empty() ? nullptr : c.child(name);
    return b && b->visible() && KeyControls::pointOn(stage, *b) ? b : nullptr;
}

void collectFocusables(Stage& stage, Clip& c, Clip* level, std::vector<Clip*>& out) {
    if (!c.visible() || &c == level) return;
    if (hasTapHandler(c)) {
        // A clip that tells its buttons apart itself offers each of them that shows.
        if (const auto* named = dynamic_cast<const shell::NamedButtons*>(&c)) {
            for (const std::string& name : named->buttonNames())
                if (Clip* b = shownButton(stage, c, name)) out.push_back(b);
        } else if (KeyControls::pointOn(stage, c)) {
            out.push_back(&c);
        }
    }
    for (const ClipPtr& k : c.children()) collectFocusables(stage, *k, level, out);
}

// The close buttons of what is open under `c` (a panel, a page over it), outer ones first.
void collectClosers(Stage& stage, Clip& c, std::vector<Clip*>& out) {
    if (!c.visible()) return;
    if (const auto* named = dynamic_cast<const shell::NamedButtons*>(&c))
        if (Clip* b = shownButton(stage, c, named->closeButton())) out.push_back(b);
    for (const ClipPtr& k : c.children()) collectClosers(stage, *k, out);
}

// The screen under `c` that scrolls under the finger, if one shows.
Clip* scroller(Clip& c) {
    if (!c.visible()) return nullptr;
    if (dynamic_cast<const shell::ScrollsUnderFinger*>(&c)) return &c;
    for (const ClipPtr& k : c.children())
        if (Clip* s = scroller(*k)) return s;
    return nullptr;
}

// What of a button the focus rings: all of it, or, for one that takes taps on more than it
// shows (the title takes them on the whole screen), the part its child `fokus` marks.
Rect focusBounds(const Clip& c) {
    if (const Clip* shows = c.child("fokus")) return shows->stageBounds();
    return c.stageBounds();
}

Point middle(const Clip& c) {
    Rect b = c.stageBounds();
    return {b.x + b.w / 2, b.y + b.h / 2};
}

}  // namespace

bool KeyControls::tapMenu(Stage& stage, Clip* level, Clip* shell) {
    if (!shell) return false;
    Clip* target = nullptr;
    // Off the levels Escape closes the open panel through its close button: the innermost one
    // (the privacy pages before the info panel they lie on), one a press.
    if (!level) {
        std::vector<Clip*> closers;
        collectClosers(stage, *shell, closers);
        for (Clip* c : closers) {
            bool outer = false;
            for (Clip* o : closers) outer = outer || (o != c && c->parent()->contains(o));
            if (!outer) target = c;
        }
        auto p = target ? pointOn(stage, *target) : std::nullopt;
        if (!p) return false;
        stage.pointerDown(p->x, p->y);
        stage.pointerUp(p->x, p->y);
        return true;
    }
    Clip* help = shell->child("tutorial");
    // An open help overlay closes first; otherwise the menu button opens or closes the menu. It
    // answers only where it rests (closed or open), as it does for a finger.
    if (help && help->currentFrame() >= 2 && help->currentFrame() <= 7)
        target = help->child("close_btn");
    else if (Clip* menu = shell->child("home_btn"); menu && (menu->currentFrame() == 1 || menu->currentFrame() == 90))
        target = menu->child("menu_btn");
    if (!target) return false;
    auto p = pointOn(stage, *target);
    if (!p) return false;
    stage.pointerDown(p->x, p->y);
    stage.pointerUp(p->x, p->y);
    return true;
}

bool KeyControls::focusMode(Stage& stage, Clip* level, Clip* shell) {
    if (!shell) return false;
    if (!level) return true;
    Clip* menu = shell->child("home_btn");
    if (helpOpen(shell) || (menu && menu->currentFrame() == 90)) return true;
    // Over a level, any button of the shell's besides the closed menu (the success screen's)
    // takes the keys from the level.
    for (Clip* c : focusables(stage, *shell, level))
        if (!menu || !menu->contains(c)) return true;
    return false;
}

std::vector<Clip*> KeyControls::focusables(Stage& stage, Clip& shell, Clip* level) {
    std::vector<Clip*> out;
    // The open help lies over the level and its menu: its buttons are the only ones until it
    // closes.
    Clip* help = helpOpen(&shell) ? shell.child("tutorial") : nullptr;
    collectFocusables(stage, help ? *help : shell, level, out);
    // A button inside another found button is the one a finger means.
    std::vector<Clip*> kept;
    for (Clip* c : out) {
        bool inner = false;
        for (Clip* o : out)
            if (o != c && c->contains(o)) inner = true;
        bool seen = false;
        for (Clip* k : kept) seen = seen || k == c;
        if (!inner && !seen) kept.push_back(c);
    }
    // Reading order: rows from the top, each from the left.
    std::stable_sort(kept.begin(), kept.end(), [](Clip* a, Clip* b) {
        Point pa = middle(*a), pb = middle(*b);
        if (std::abs(pa.y - pb.y) > 40) return pa.y < pb.y;
        return pa.x < pb.x;
    });
    return kept;
}

Clip* KeyControls::focused() const {
    auto f = focus_.lock();
    return f && f->alive() ? f.get() : nullptr;
}

void KeyControls::showRing(Stage& stage, Clip* on) {
    if (!on) {
        if (ring_) ring_->setVisible(false);
        return;
    }
    if (!ring_) {
        // A frame round the button, light on dark so that it shows on any art, and nothing over
        // the button itself: what the button says stays readable.
        auto bar = [](const char* colour) {
            Art a;
            a.kind = ArtKind::Rect;
            a.box = {0, 0, 1, 1};
            a.color = colour;
            return a;
        };
        ringMovie_ = std::make_shared<Movie>();
        ringMovie_->file = "focus";
        for (const char* colour : {"#5a3a28", "#ffd27a"}) {
            auto sym = std::make_shared<Symbol>();
            sym->name = colour;
            sym->movie = ringMovie_.get();
            sym->art = {bar(colour)};
            ringMovie_->symbols[colour] = sym;
        }
        ring_ = stage.createContainer("keyfocus");
        ring_->setInput(false);
        for (const char* colour : {"#5a3a28", "#ffd27a"})
            for (int side = 0; side < 4; ++side) {
                ClipPtr b = stage.instantiate(*ringMovie_->symbol(colour));
                b->setInput(false);
                ring_->addChild(b);
            }
    }
    // Always on top, and never in the way of a press.
    if (ring_->parent() != &stage.root() || stage.root().childIndex(ring_.get()) + 1 != static_cast<int>(stage.root().numChildren()))
        stage.root().addChild(ring_);
    const Rect b = focusBounds(*on);
    // The dark frame 10 px wide, the light one 6 px inside it, 3 to 13 px out from the button.
    for (std::size_t i = 0; i < ring_->numChildren(); ++i) {
        const double out = i < 4 ? 13 : 11, width = i < 4 ? 10 : 6;
        const double l = b.x - out, t = b.y - out, w = b.w + 2 * out, h = b.h + 2 * out;
        const Rect bars[4] = {{l, t, w, width}, {l, t + h - width, w, width}, {l, t, width, h}, {l + w - width, t, width, h}};
        const Rect& r = bars[i % 4];
        Clip* c = ring_->childAt(i);
        c->setPosition(r.x, r.y);
        c->setScaleX(r.w);
        c->setScaleY(r.h);
    }
    ring_->setVisible(true);
}

namespace {
constexpr int kDragSteps = 10;
constexpr double kDragDistance = 150;
}  // namespace

Clip* KeyControls::neighbour(const std::vector<Clip*>& all, const Clip& from, int dx, int dy) {
    const Point at = middle(from);
    Clip* best = nullptr;
    double bestScore = 0;
    for (Clip* c : all) {
        if (c == &from) continue;
        Point p = middle(*c);
        double along = (p.x - at.x) * dx + (p.y - at.y) * dy;
        double across = std::abs((p.x - at.x) * dy - (p.y - at.y) * dx);
        if (along <= 1) continue;
        double score = along + 2 * across;
        if (!best || score < bestScore) best = c, bestScore = score;
    }
    return best;
}

void KeyControls::applyFocus(Stage& stage, Clip* level, Clip& shell) {
    if (dragStep_ >= 0) {
        // A drag under way runs on, a step a tick, and ends with the finger lifted. Presses
        // meanwhile wait their turn.
        if (++dragStep_ <= kDragSteps) {
            stage.pointerMove(dragFrom_.x + dragBy_.x * dragStep_ / kDragSteps,
                              dragFrom_.y + dragBy_.y * dragStep_ / kDragSteps);
        } else {
            stage.pointerUp(dragFrom_.x + dragBy_.x, dragFrom_.y + dragBy_.y);
            dragStep_ = -1;
        }
        showRing(stage, nullptr);
        return;
    }
    std::vector<Clip*> all = focusables(stage, shell, level);
    Clip* now = focused();
    bool known = false;
    for (Clip* c : all) known = known || c == now;
    bool asked = !moves_.empty() || focusTap_;
    if (!known) {
        // A button that changed its face (a new clip of the same name in the same place, as
        // the help's arrow turning into its tick) keeps the focus; otherwise the screen changed
        // under it and the focus goes to the first button once a key asks.
        now = nullptr;
        const ClipPtr was = focusParent_.lock();
        for (Clip* c : all)
            if (was && c->parent() == was.get() && c->name() == focusName_) now = c;
        focus_.reset();
    }
    if (!now && asked && !all.empty()) {
        // A panel may name the button its focus starts on (the help's arrow).
        now = all.front();
        for (Clip* c : all)
            if (const auto* named = dynamic_cast<const shell::NamedButtons*>(c->parent()))
                if (named->firstButton() == c->name()) now = c;
        // The first press only shows where the focus is.
        if (!moves_.empty()) moves_.erase(moves_.begin());
        else focusTap_ = false;
    }
    const std::vector<std::pair<int, int>> moves = moves_;
    moves_.clear();
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const auto [dx, dy] = moves[i];
        // With no button on the screen at all (a map scrolled on by hand past its open stops)
        // an arrow can still scroll.
        if (!now && !all.empty()) break;
        if (Clip* next = now ? neighbour(all, *now, dx, dy) : nullptr) {
            now = next;
            continue;
        }
        if (dy == 0 || stage.pointerIsDown()) continue;
        // Nothing that way: a screen that scrolls under the finger scrolls, the way the arrow
        // points (the finger moves the other way).
        Clip* surface = nullptr;
        for (Clip* c = now ? now->parent() : nullptr; c && !surface; c = c->parent())
            if (c->hasPointerHandlers(PointerType::Press)) surface = c;
        if (!surface) surface = scroller(shell);
        if (!surface) continue;
        if (const auto* s = dynamic_cast<const shell::ScrollsUnderFinger*>(surface)) {
            if (s->gliding()) {
                // The press waits for the glide to end rather than vanish in it.
                moves_.assign(moves.begin() + static_cast<std::ptrdiff_t>(i), moves.end());
                break;
            }
            // Never on to where no stop the player may use can be reached.
            if (!s->leadsOn(dy)) continue;
        }
        for (double y = 260; y <= 460 && dragStep_ < 0; y += 50)
            for (double x = 120; x <= 1160 && dragStep_ < 0; x += 80) {
                Clip* hit = stage.hitTest(x, y);
                bool onButton = false;
                for (Clip* c : all) onButton = onButton || (hit && c->contains(hit));
                if (!hit || !surface->contains(hit) || onButton) continue;
                dragFrom_ = {x, y};
                dragBy_ = {0, -dy * kDragDistance};
                dragStep_ = 0;
                stage.pointerDown(x, y);
            }
        if (dragStep_ >= 0) {
            focus_.reset();
            showRing(stage, nullptr);
            return;
        }
    }
    focus_ = now ? now->ref() : ClipRef();
    focusParent_ = now && now->parent() ? now->parent()->ref() : ClipRef();
    focusName_ = now ? now->name() : std::string();
    if (focusTap_ && now && !stage.pointerIsDown())
        if (auto p = pointOn(stage, *now)) {
            stage.pointerDown(p->x, p->y);
            stage.pointerUp(p->x, p->y);
        }
    focusTap_ = false;
    showRing(stage, focused());
}

void KeyControls::apply(Stage& stage, Clip* level, Clip* shell) {
    // Nobody at the keys or the pad: nothing to do, and no need to search the screen for its
    // buttons (that hit-tests the whole tree) on every tick.
    if (held_.empty() && stickX_ == 0 && stickY_ == 0 && moves_.empty() && !focusTap_ && !useTap_ && !menuPending_ &&
        !useTapped_ && !jumpTapped_ && awaitedBlow_.expired() && finger_ == Finger::None && dragStep_ < 0 &&
        resting_ == 0 && !focused() && focusParent_.expired()) {
        showRing(stage, nullptr);
        return;
    }
    if (focusMode(stage, level, shell) && !menuPending_) {
        useTap_ = useTapped_ = jumpTapped_ = false;
        awaitedBlow_.reset();
        lift(stage);
        applyFocus(stage, level, *shell);
        return;
    }
    moves_.clear();
    focusTap_ = false;
    showRing(stage, nullptr);
    if (menuPending_) {
        menuPending_ = false;
        if (finger_ == Finger::None && stage.pointerIsDown()) return;   // someone else holds the pointer
        lift(stage);
        tapMenu(stage, level, shell);
    }
    // A mouse or a finger holding the pointer has it; the keys wait their turn (a press let go
    // meanwhile is gone with it).
    if (finger_ == Finger::None && stage.pointerIsDown()) {
        useTapped_ = jumpTapped_ = false;
        return;
    }
    if (!level) {
        useTapped_ = jumpTapped_ = false;
        lift(stage);
        return;
    }
    Clip* look = level->child("joysticklook");
    Clip* knob = level->child("joystick");
    Clip* zones = level->child("joystickrand");
    const int dx = dirX(), dy = dirY();
    const Zone* zone = nullptr;
    for (const Zone& z : kZones)
        if (z.dx == dx && z.dy == dy) zone = &z;
    auto zonePoint = [&]() -> std::optional<Point> {
        Clip* z = zones && zone ? zones->child(zone->name) : nullptr;
        if (!z) return std::nullopt;
        return z->localToStage({0, 0});
    };

    switch (finger_) {
        case Finger::Spring:
            if (!held(Control::Jump)) lift(stage);
            break;
        case Finger::Use:
            if (!held(Control::Use) || !target_.lock()) lift(stage);
            break;
        case Finger::Stick:
            // One finger: it leaves the stick for the spring or a button, and lifts when the
            // knob was taken from it (a lock stops the drag) so that it can press anew.
            if (wants(Control::Jump) || wants(Control::Use) || !zone || !knob || stage.dragged() != knob) {
                lift(stage);
            } else if (dx != fingerDx_ || dy != fingerDy_) {
                if (auto p = zonePoint()) {
                    at_ = *p;
                    stage.pointerMove(p->x, p->y);
                }
                fingerDx_ = dx, fingerDy_ = dy;
            }
            break;
        case Finger::None: break;
    }
    if (finger_ != Finger::None) return;
    if (resting_ > 0) {
        --resting_;
        return;
    }

    // A use press kept through a blow presses the next one as soon as it is offered; if the
    // obstacle offers none (split, or felled), the press has had its answer.
    if (ClipPtr o = awaitedBlow_.lock()) {
        if (o->alive() && goals::blowUnderWay(*o)) return;
        awaitedBlow_.reset();
        Clip* t = useTarget(stage, *level);
        if (auto p = t && o->contains(t) ? pointOn(stage, *t) : std::nullopt) {
            useTapped_ = false;
            press(stage, *p, Finger::Use);
            target_ = t->ref();
            return;
        }
    }

    if (!wants(Control::Use) && !wants(Control::Jump)) useTap_ = false;
    const bool fresh = useTap_;
    // Nothing to press while the level holds the controls for a sequence of its own: the use
    // key or Space, pressed, taps where no button is, as a player taps the screen to go on (the
    // closing pages).
    auto tapTheScreen = [&] {
        useTap_ = false;
        if (!fresh || !controlsLocked(*level)) return;
        if (auto p = plainSpot(stage)) {
            stage.pointerDown(p->x, p->y);
            stage.pointerUp(p->x, p->y);
        }
    };
    if (wants(Control::Use)) {
        useTapped_ = false;
        if (Clip* t = useTarget(stage, *level)) {
            useTap_ = false;
            if (auto p = pointOn(stage, *t)) {
                press(stage, *p, Finger::Use);
                target_ = t->ref();
            }
        } else if (Clip* o = fresh ? goals::obstacleMidBlow(*level) : nullptr) {
            // Mid-blow the strike button is away; the press waits for it to come back.
            useTap_ = false;
            awaitedBlow_ = o->ref();
        } else {
            tapTheScreen();
        }
        return;
    }
    if (wants(Control::Jump)) {
        jumpTapped_ = false;
        Clip* spring = level->child("steuerungoben");
        auto p = spring ? pointOn(stage, *spring) : std::nullopt;
        if (p) {
            useTap_ = false;
            press(stage, *p, Finger::Spring);
        } else {
            tapTheScreen();
        }
        return;
    }
    // During a jump the look takes no press; the held direction takes the stick once it is over.
    if (!zone || !look || !knob || level->str("charaspringen") == "ja") return;
    Point centre = look->localToStage({0, 0});
    Clip* hit = stage.hitTest(centre.x, centre.y);
    if (!hit || !look->contains(hit)) return;   // hidden or covered: no finger reaches it
    press(stage, centre, Finger::Stick);
    if (auto p = zonePoint()) {
        at_ = *p;
        stage.pointerMove(p->x, p->y);
    }
    fingerDx_ = dx, fingerDy_ = dy;
}

}  // namespace wm
