// The in-level menu, the help overlay and the success screen. None of them pauses the level
// beneath: they only move their own playheads, the shell root's and each other's.
#include "shell/menus.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "runtime/clip.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "shell/shell_api.h"

namespace wm::shell {
namespace {

// Does the event's target lie in the named child of `owner`?
bool hitsChild(const Clip& owner, const char* childName, const PointerEvent& ev) {
    Clip* c = owner.child(childName);
    return c && ev.target && c->contains(ev.target);
}

// A child of the shell root above `from`, by instance name (null outside a shell).
Clip* shellChild(Clip& from, const char* name) {
    Clip* root = shellRoot(from);
    return root ? root->child(name) : nullptr;
}

// Both map buttons start the shell's return stretch the same way.
void returnToMap(Clip& from) {
    if (Clip* root = shellRoot(from))
        root->gotoAndPlay("zuruckzumenu");
    else
        from.stage().log().write(from.path() + ": no shell to return to the map");
}

// ---- in-level menu -----------------------------------------------------------------------------

// `home_btn`: rests closed on frame 1 and open on frame 90; everything between is animation,
// so its buttons only answer on those two frames.
class InLevelMenu : public Clip, public NamedButtons {
public:
    static constexpr int kClosed = 1, kOpen = 90, kClosedAgain = 122, kHidden = 144, kShownAgain = 165;

    std::vector<std::string> buttonNames() const override {
        if (currentFrame() == kClosed) return {"menu_btn"};
        if (currentFrame() == kOpen) return {"menu_btn", "map_btn", "back_btn", "help_btn"};
        return {};
    }
    std::string closeButton() const override { return currentFrame() == kOpen ? "back_btn" : ""; }

    void setup() override {
        onFrame(kClosed, [this] { stop(); });
        onFrame(kOpen, [this] { stop(); });
        onFrame(kClosedAgain, [this] { gotoAndStop(kClosed); });
        onFrame(kHidden, [this] { stop(); });
        onFrame(kShownAgain, [this] { gotoAndStop(kClosed); });
        addPointerHandler(PointerType::Tap, "home_btn", [this](PointerEvent& ev) { tap(ev); });
    }

private:
    void tap(PointerEvent& ev) {
        const int at = currentFrame();
        if (at == kClosed) {
            if (!hitsChild(*this, "menu_btn", ev)) return;
            ev.consume();
            play();
            return;
        }
        if (at != kOpen) return;
        if (hitsChild(*this, "map_btn", ev)) {
            ev.consume();
            backToMap();
        } else if (hitsChild(*this, "menu_btn", ev) || hitsChild(*this, "back_btn", ev)) {
            ev.consume();
            play();
        } else if (hitsChild(*this, "help_btn", ev)) {
            ev.consume();
            openHelp();
        }
    }

    void backToMap() {
        returnToMap(*this);
        // The tutorial's track would otherwise play on into the map's stretch.
        if (Clip* root = shellRoot(*this)) {
            stopChannel(*root, "tutorialChannel");
            stopChannel(*root, "tutorialChannelzwei");
        }
        play();
    }

    // The overlay's first page closes this menu (its frame 2 sends us to frame 1).
    void openHelp() {
        Clip* help = shellChild(*this, "tutorial");
        if (!help) {
            stage().log().write(path() + ": no help overlay `tutorial` in the shell");
            return;
        }
        help->gotoAndStop("anfang");
        if (Clip* marker = help->child("marke")) marker->gotoAndStop("kommt_her");
    }
};

// ---- help overlay ------------------------------------------------------------------------------

// `tutorial`: frame 1 closed, frames 2-7 the six pages, 8 and 9 the two ways of closing. The
// page text `text` is a clip of its own whose frame k shows page k; it moves with the overlay.
class HelpOverlay : public Clip, public NamedButtons {
public:
    static constexpr int kClosed = 1, kFirstPage = 2, kLastPage = 7, kCloseAll = 8, kCloseLast = 9;

    std::vector<std::string> buttonNames() const override {
        if (!onPage()) return {};
        std::vector<std::string> names;
        for (const Button& b : buttons()) names.push_back(b.name);
        return names;
    }
    // Reading on is what a player opening the help wants first.
    std::string firstButton() const override { return onPage() ? "weiter_btn" : ""; }

    void setup() override {
        onFrame(kClosed, [this] { stop(); });
        onFrame(kFirstPage, [this] {
            stop();
            if (Clip* menu = shellChild(*this, "home_btn")) menu->gotoAndStop(1);
            // Opening again while a later page shows starts over at page 1.
            if (Clip* text = child("text")) text->gotoAndStop(1);
            // Opened straight onto page 1 (a level does that) after the marker had left: it sits
            // on the panel again instead of staying away.
            Clip* marker = child("marke");
            if (marker && marker->currentFrame() >= marker->labelFrame("verschwindet")) marker->gotoAndStop(1);
            armButtons();
        });
        for (int page = kFirstPage + 1; page <= kLastPage; ++page)
            onFrame(page, [this] {
                stop();
                if (Clip* text = child("text")) text->stop();
                armButtons();
            });
        onFrame(kCloseAll, [this] {
            markerLeaves();
            disarmButtons();
            gotoAndStop("ende");
        });
        onFrame(kCloseLast, [this] { markerLeaves(); });
    }

private:
    struct Button {
        const char* name;
        const char* key;
        void (HelpOverlay::*action)();
    };
    // The page buttons and what each does; every page frame registers them.
    static const std::array<Button, 3>& buttons() {
        static const std::array<Button, 3> table = {{
            {"weiter_btn", "weiter", &HelpOverlay::next},
            {"back_btn", "zuruck", &HelpOverlay::back},
            {"close_btn", "schliesen", &HelpOverlay::close},
        }};
        return table;
    }

    bool onPage() const { return currentFrame() >= kFirstPage && currentFrame() <= kLastPage; }

    // A page's buttons may be new instances (the next button changes its face on the last
    // page); registering again on a kept one changes nothing.
    void armButtons() {
        for (const Button& b : buttons()) {
            Clip* c = child(b.name);
            if (!c) continue;
            auto action = b.action;
            c->addPointerHandler(PointerType::Tap, b.key, [this, action](PointerEvent& ev) {
                ev.consume();
                (this->*action)();
            });
        }
    }

    void disarmButtons() {
        for (const Button& b : buttons())
            if (Clip* c = child(b.name)) c->removePointerHandler(PointerType::Tap, b.key);
    }

    void next() {
        const int at = currentFrame();
        if (at == kLastPage) {
            gotoAndStop("schliesen2");
            return;
        }
        if (at < kFirstPage || at > kLastPage) return;
        if (Clip* text = child("text")) text->nextFrame();
        nextFrame();
        markerChanges("weiter_wechseln", "wechselt");
    }

    void back() {
        const int at = currentFrame();
        if (at <= kFirstPage || at > kLastPage) return;
        markerChanges("zuruck_wechseln", "wechselt_zuruck");
        if (Clip* text = child("text")) text->prevFrame();
        prevFrame();
    }

    void close() {
        if (onPage()) gotoAndStop("schliesen");
    }

    void markerChanges(const char* label, const char* animation) {
        Clip* marker = child("marke");
        if (!marker) return;
        marker->gotoAndStop(label);
        if (Clip* change = marker->child(animation)) change->gotoAndPlay(1);
    }

    void markerLeaves() {
        if (Clip* marker = child("marke")) marker->gotoAndPlay("verschwindet");
    }
};

// The marker's own timeline: it rests on frame 1 and on each of its three states, and plays
// only when it leaves, coming to rest out of sight on its last frame.
class HelpMarker : public Clip {
public:
    // Where the content puts the three resting states (the checker holds it to this).
    static constexpr int kFlyIn = 2, kForward = 3, kBackward = 4;

    void setup() override {
        onFrame(1, [this] { stop(); });
        for (const char* rest : {"kommt_her", "weiter_wechseln", "zuruck_wechseln"})
            onLabel(rest, [this] { stop(); });
        onFrame(totalFrames(), [this] { stop(); });
    }
};

// The marker's change animations play once from their first frame and stay on their last.
class PlayOnce : public Clip {
public:
    void setup() override {
        onFrame(totalFrames(), [this] { stop(); });
    }
};

// `marke_kommt_ehr_114`, the marker's fly-in: the page text waits until the marker has landed.
class MarkerFlyIn : public Clip {
public:
    static constexpr int kTextShows = 24, kLanded = 30;

    void setup() override {
        onFrame(1, [this] { showText(false); });
        onFrame(kTextShows, [this] { showText(true); });
        onFrame(kLanded, [this] { stop(); });
    }

    // A page change or a close during the flight takes this clip away before frame 24; the
    // text must not stay hidden on the page that follows.
    void onRemoved() override {
        if (hidden_) showText(true);
    }

private:
    Clip* pageText() const {
        Clip* marker = parent();
        Clip* overlay = marker ? marker->parent() : nullptr;
        return overlay ? overlay->child("text") : nullptr;
    }

    void showText(bool show) {
        hidden_ = !show;
        if (Clip* text = pageText()) text->setVisible(show);
    }

    bool hidden_ = false;
};

// ---- success screen ----------------------------------------------------------------------------

// `success`: waits on frame 1 until a level plays it, celebrates, waits on frame 198 for its map
// button and closes in 199-266.
class SuccessScreen : public Clip, public NamedButtons {
public:
    static constexpr int kWaiting = 1, kShowing = 2, kMenuFades = 4, kSilence = 59, kButtonHides = 197,
                         kButtonWait = 198, kRestAgain = 267;

    std::vector<std::string> buttonNames() const override {
        return currentFrame() == kButtonWait ? std::vector<std::string>{"map_btn2"} : std::vector<std::string>{};
    }

    void setup() override {
        onFrame(kWaiting, [this] { stop(); });
        onFrame(kShowing, [this] { showRecipient(); });
        onFrame(kMenuFades, [this] {
            if (Clip* menu = shellChild(*this, "home_btn")) menu->gotoAndPlay("ausblenden");
        });
        onFrame(kSilence, [this] {
            if (Clip* root = shellRoot(*this)) stopAllSound(*root);
        });
        onFrame(kButtonHides, [this] {
            if (Clip* button = child("map_btn2")) button->setVisible(false);
        });
        onFrame(kButtonWait, [this] { stop(); });
        onFrame(kRestAgain, [this] { gotoAndStop(kWaiting); });
        addPointerHandler(PointerType::Tap, "map_btn2", [this](PointerEvent& ev) {
            if (currentFrame() != kButtonWait || !hitsChild(*this, "map_btn2", ev)) return;
            ev.consume();
            returnToMap(*this);
            if (Clip* bubble = child("blase")) bubble->play();
            play();
        });
    }

private:
    void showRecipient();
};

// The card thanks the one who got the letter: the figure of the current level's recipient, the
// symbol `recipient_figure` of its movie (a level that draws its recipient differently gives
// that symbol its own picture), standing in the card's `szene/empfanger`.
void SuccessScreen::showRecipient() {
    Clip* scene = child("szene");
    Clip* slot = scene ? scene->child("empfanger") : nullptr;
    if (!slot) {
        stage().log().write(path() + ": no szene/empfanger for the recipient");
        return;
    }
    while (slot->numChildren() > 0) slot->removeChild(slot->children().back().get());
    Clip* root = shellRoot(*this);
    const std::string level = root ? root->str("geladenerfilm") : std::string();
    Clip* levelRoot = root ? root->clipRef(level + "_mc") : nullptr;
    const Movie* movie = levelRoot && levelRoot->symbol() ? levelRoot->symbol()->movie : nullptr;
    const Symbol* figure = movie ? movie->symbol("recipient_figure") : nullptr;
    if (!figure) {
        stage().log().write(path() + ": no recipient to show for level `" + level + "`");
        return;
    }
    ClipPtr made = stage().instantiate(*figure, "figur");
    slot->addChild(made);
    stage().runDueActions(*made);
}

// `sucessblase_106`, the thank-you bubble: once it is up (frame 49) the map button shows; after
// the tap it plays away and rests on frame 74.
class SuccessBubble : public Clip {
public:
    static constexpr int kUp = 49, kGone = 74;

    void setup() override {
        onFrame(kUp, [this] {
            stop();
            Clip* screen = parent();
            if (Clip* button = screen ? screen->child("map_btn2") : nullptr) button->setVisible(true);
        });
        onFrame(kGone, [this] { stop(); });
    }
};

}  // namespace

bool helpOpen(const Clip& help) {
    return help.currentFrame() >= HelpOverlay::kFirstPage && help.currentFrame() <= HelpOverlay::kLastPage;
}

void closeHelp(Clip& shell) {
    Clip* help = shell.child("tutorial");
    if (help && helpOpen(*help)) help->gotoAndStop("schliesen");
}

void registerMenuClasses(ClassRegistry& reg) {
    reg.add<InLevelMenu>(
        "menu_btn_108",
        {Need::minFrames(InLevelMenu::kShownAgain), Need::label("ausblenden"), Need::label("einblenden"),
         Need::child("menu_btn", InLevelMenu::kClosed), Need::child("menu_btn", InLevelMenu::kOpen),
         Need::child("map_btn", InLevelMenu::kOpen), Need::child("back_btn", InLevelMenu::kOpen),
         Need::child("help_btn", InLevelMenu::kOpen)});

    std::vector<Need> help = {Need::minFrames(HelpOverlay::kCloseLast), Need::label("anfang"),
                              Need::label("schliesen"), Need::label("schliesen2"), Need::label("ende")};
    for (int page = HelpOverlay::kFirstPage; page <= HelpOverlay::kLastPage; ++page)
        for (const char* name : {"weiter_btn", "back_btn", "close_btn", "text", "marke"})
            help.push_back(Need::child(name, page));
    help.push_back(Need::child("marke", HelpOverlay::kCloseAll));
    help.push_back(Need::child("marke", HelpOverlay::kCloseLast));
    reg.add<HelpOverlay>("tutorial_112", help);

    // The marker's layout: rest, fly-in, forward change, backward change, then the leaving run.
    reg.add<HelpMarker>("hilfe_marke",
                        {Need::label("kommt_her"), Need::label("weiter_wechseln"), Need::label("zuruck_wechseln"),
                         Need::label("verschwindet"), Need::child("anflug", HelpMarker::kFlyIn),
                         Need::child("wechselt", HelpMarker::kForward),
                         Need::child("wechselt_zuruck", HelpMarker::kBackward)});
    reg.add<PlayOnce>("einmal_abspielen", {Need::minFrames(2)});
    reg.add<MarkerFlyIn>("marke_kommt_ehr_114", {Need::minFrames(MarkerFlyIn::kLanded)});

    reg.add<SuccessScreen>("success_102",
                           {Need::minFrames(SuccessScreen::kRestAgain), Need::child("szene", SuccessScreen::kShowing),
                            Need::child("blase", SuccessScreen::kButtonWait),
                            Need::child("map_btn2", SuccessScreen::kButtonHides),
                            Need::child("map_btn2", SuccessScreen::kButtonWait)});
    reg.add<SuccessBubble>("sucessblase_106", {Need::minFrames(SuccessBubble::kGone)});
}

}  // namespace wm::shell
