#pragma once
// What the shell's clips (and the levels) use of the shell root. The shell root is the clip of
// class `wendmoor_shell`; its fields (`currentScore`, `geladenerfilm`, `musikquelle`, the cache
// flags, the level roots `<level>_mc`, the sound channels) are plain clip fields.
#include <string>
#include <vector>

#include "runtime/clip.h"

namespace wm::shell {

inline constexpr const char* kShellClass = "wendmoor_shell";

// A clip that takes the taps of its buttons itself and tells them apart by the child hit (the
// info panel and its sheets, the in-level menu, the success screen) names those children, so
// that the keys can offer each button that shows rather than the clip as one.
class NamedButtons {
public:
    virtual ~NamedButtons() = default;
    // Its buttons that answer a tap on the frame it stands on, by instance name.
    virtual std::vector<std::string> buttonNames() const = 0;
    // The one that closes what it shows now, "" when nothing of it is open.
    virtual std::string closeButton() const { return ""; }
    // The one a key's focus starts on when it comes to these buttons ("": the first in reading
    // order).
    virtual std::string firstButton() const { return ""; }
};

// A screen that scrolls under the finger (the map's layer). The keys drag it a step when an
// arrow finds no button that way, but only where that leads on to something the player can use,
// and not while it still glides from the last step.
class ScrollsUnderFinger {
public:
    virtual ~ScrollsUnderFinger() = default;
    // Whether scrolling the way an arrow points (dy -1 up, 1 down) reaches a place with a button.
    virtual bool leadsOn(int dy) const = 0;
    // Still moving from a drag or its glide: a new drag now would be lost in it.
    virtual bool gliding() const = 0;
};

// The shell root above a clip: the nearest ancestor (or the clip itself) of the shell's class.
Clip* shellRoot(Clip& from);

// The score in memory (`currentScore`), 0 when unset.
int score(const Clip& shell);

// Hides the level buttons under `buttons` (children `mountains1_btn` ... `map5_btn`) that the
// score has not unlocked and shows the unlocked ones; `tutorial_btn` is always shown. Each
// finished level's button shows its mark `erledigt`, the next level's its glow `schimmer`.
void showUnlockedButtons(Clip& buttons, int score);

// The level the score has opened and not yet finished, 0 (tutorial) to 4 (map5), counted as the
// buttons from the bottom; -1 once the last level is done.
int nextLevelIndex(int score);

// Frame of the map's cloud cover for a score: one frame per score, 0 and 1 share frame 1.
int cloudFrameForScore(int score);

// Stops the channel held in the shell field `channelField` (e.g. "tutorialChannel"). A channel
// never started or already ended is left alone.
void stopChannel(Clip& shell, const std::string& channelField);

// Stops every sound the app plays; `musikquelle` stays as it is.
void stopAllSound(Clip& shell);

// Requests one interstitial advert (`neue_anzeige`).
void neueAnzeige(Clip& shell);

}  // namespace wm::shell
