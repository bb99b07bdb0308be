#pragma once
// Keys and gamepads played through the game's own touch controls. The game has one pointer and
// its rules (the joystick's zone test, the spring's charge, the control lock, the interaction
// buttons) all hang on it, so a key never writes level state: it puts a finger where a player's
// finger would go. A held arrow presses the joystick look and drags the knob into its direction
// zone, Space holds the spring, the use key holds the showing interaction button (or the carried
// object's touch area; while the level plays a locked sequence, it and Space tap the screen),
// Escape taps the in-level menu's button. Whatever hides or locks those
// controls for a finger hides and locks them for the keys too. Applied between ticks; a key
// pressed and let go again before a tick still presses once, and a use press made while the
// pickaxe swings waits for the next strike.
#include <map>
#include <memory>
#include <vector>
#include <optional>
#include <string>

#include "runtime/clip.h"
#include "runtime/stage.h"

namespace wm {

class KeyControls {
public:
    // What a key or pad button stands for.
    enum class Control { Left, Right, Up, Down, Jump, Use, Menu };

    // Keys by the names the replay and the desktop use ("left", "w", "space", "e", "return",
    // "escape", ...), pad buttons by SDL's game-controller names ("a", "x", "start", "dpup", ...).
    static std::optional<Control> forKey(const std::string& name);
    static std::optional<Control> forPadButton(const std::string& name);
    static bool isPadAxis(const std::string& name) { return name == "leftx" || name == "lefty"; }
    // A stick pushed less than this far (of full travel) steers nothing.
    static constexpr double kDeadZone = 0.35;

    // A key or pad button goes down or up; unknown names are ignored (false).
    bool keyDown(const std::string& name) { return hold("key:" + name, forKey(name), true); }
    bool keyUp(const std::string& name) { return hold("key:" + name, forKey(name), false); }
    bool padDown(const std::string& name) { return hold("pad:" + name, forPadButton(name), true); }
    bool padUp(const std::string& name) { return hold("pad:" + name, forPadButton(name), false); }
    // The left stick's axis `leftx` or `lefty`, -1 to 1 (false for any other axis).
    bool padAxis(const std::string& axis, double value);
    // A pad unplugged lets go of everything it held.
    void padGone();

    // Puts the finger where the held controls ask, in the running level (`level` null: no level
    // runs) with the shell root above it. Call between ticks, before the tick.
    void apply(Stage& stage, Clip* level, Clip* shell);

    // The clip the use key would press now in `level`: the nearest showing interaction button (a
    // lying object's touch area for its pick-up button), else the carried object's touch area.
    static Clip* useTarget(Stage& stage, Clip& level);
    // A stage point where a press reaches `target` (the hit test lands in it), if any.
    static std::optional<Point> pointOn(Stage& stage, Clip& target);

    // On the shell's screens (and over a level while its menu or help is open) the keys move a
    // visible focus among the buttons a finger could tap there instead: the arrows / d-pad move
    // it to the nearest button that way, Enter / E / Space / A tap it. The buttons are the clips
    // the shell taps on (a clip with a tap handler, or its `..._btn` children when it tells its
    // buttons apart itself) that a press at some point of them would reach.
    static std::vector<Clip*> focusables(Stage& stage, Clip& shell, Clip* level);
    // Where an arrow (dx, dy) takes the focus from `from` among `all`: the nearest button that
    // way, a button straight that way before one off to the side; null when none lies that way.
    static Clip* neighbour(const std::vector<Clip*>& all, const Clip& from, int dx, int dy);
    // Whether the keys move the focus now rather than play the level.
    static bool focusMode(Stage& stage, Clip* level, Clip* shell);
    Clip* focused() const;

    // The direction held (-1, 0, 1 per axis): keys and d-pad, else the stick past its dead zone.
    int dirX() const;
    int dirY() const;
    bool fingerDown() const { return finger_ != Finger::None; }

private:
    enum class Finger { None, Stick, Spring, Use };

    bool hold(const std::string& source, std::optional<Control> c, bool down);
    bool held(Control c) const;
    // Held, or pressed since it last acted: a key let go again before the tick still counts.
    bool wants(Control c) const;
    void lift(Stage& stage);
    void press(Stage& stage, Point p, Finger f);
    bool tapMenu(Stage& stage, Clip* level, Clip* shell);
    void applyFocus(Stage& stage, Clip* level, Clip& shell);
    void showRing(Stage& stage, Clip* on);

    std::map<std::string, Control> held_;   // source ("key:left", "pad:dpup") -> control
    double stickX_ = 0, stickY_ = 0;
    bool menuPending_ = false;
    Finger finger_ = Finger::None;
    Point at_;          // where the finger is
    int fingerDx_ = 0, fingerDy_ = 0;   // the stick direction the finger holds
    ClipRef target_;    // what the use finger pressed
    static constexpr int kRestAfterStick = 2;
    int resting_ = 0;   // ticks the finger waits after leaving the stick
    // Focus moves and taps asked for since the last apply (key presses, not holds).
    std::vector<std::pair<int, int>> moves_;
    bool focusTap_ = false;
    bool useTap_ = false;   // the use key or Space pressed anew, not yet acted on in a level
    // The use key and Space pressed since they last acted in a level, held or not.
    bool useTapped_ = false, jumpTapped_ = false;
    // A use press made while a blow was under way waits for the next blow of this obstacle.
    ClipRef awaitedBlow_;
    // A screen that scrolls under a finger (the map) is dragged a step when an arrow finds no
    // button that way: the finger goes down on a plain stretch of it and moves.
    int dragStep_ = -1;          // -1: no drag
    Point dragFrom_, dragBy_;
    ClipRef focus_;
    // Where the focus was: a button of this name under this parent takes it back if the one it
    // was on gives way to another face of itself.
    ClipRef focusParent_;
    std::string focusName_;
    std::shared_ptr<Movie> ringMovie_;
    ClipPtr ring_;
};

}  // namespace wm
