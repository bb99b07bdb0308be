// Behaviour of the opening scene shown until the game's front end exists: a messenger walking
// the road, a bird, and a button that sends the letter.
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "runtime/clip.h"
#include "runtime/registry.h"
#include "runtime/stage.h"

namespace wm {
namespace {

// Animations that rest on one label, run from another when asked, and stop at their end.
struct OneShotRow {
    const char* className;
    const char* rest;
    const char* run;
    const char* end;
};

constexpr OneShotRow kOneShots[] = {
    // class            rests on   runs from   stops on
    {"demo_messenger",  "stand",   "hop",      "landed"},
    {"demo_bird",       "away",    "fly",      "gone"},
};

class OneShot : public Clip {
public:
    explicit OneShot(const OneShotRow& row) : row_(row) {}

    void setup() override {
        onLabel(row_.rest, [this] { stop(); });
        onLabel(row_.end, [this] { stop(); });
    }

    // A run under way goes on: starting it again would snap the messenger out of the air.
    bool start() {
        if (isPlaying()) return false;
        gotoAndPlay(row_.run);
        return true;
    }

private:
    const OneShotRow& row_;
};

// What a tap on the button sets going, by instance name in the scene.
constexpr const char* kPlayedOnSend[] = {"messenger", "bird"};

class DemoRoot : public Clip {
public:
    void setup() override {
        set("lettersSent", 0);
        onLabel("idle", [this] { stop(); });
        // The button only looks after its own look; what a tap means is the scene's business.
        addPointerHandler(PointerType::Tap, "send_letter", [this](PointerEvent& ev) {
            Clip* button = child("send_button");
            if (!button || !ev.target || !button->contains(ev.target)) return;
            ev.consume();
            sendLetter();
        });
    }

private:
    void sendLetter() {
        int sent = static_cast<int>(num("lettersSent")) + 1;
        set("lettersSent", sent);
        stage().log().write("demo: letter sent " + std::to_string(sent));
        for (const char* name : kPlayedOnSend) {
            if (auto* shot = dynamic_cast<OneShot*>(child(name)))
                shot->start();
            else
                stage().log().write(std::string("demo: no animation `") + name + "` to play");
        }
    }
};

// Bobs its face gently and squeezes it while the pointer holds it down.
class DemoButton : public Clip {
public:
    void setup() override {
        addTickHandler("bob", [this] { bob(); });
        addPointerHandler(PointerType::Press, "squeeze", [this](PointerEvent&) { squeeze(true); });
        for (PointerType t : {PointerType::Release, PointerType::RollOut, PointerType::PointerLeave})
            addPointerHandler(t, "squeeze", [this](PointerEvent&) { squeeze(false); });
    }

private:
    static constexpr double kBobPixels = 4;
    static constexpr double kBobTicks = 75;   // one slow breath, two and a half seconds
    static constexpr double kSqueezed = 0.94;

    void bob() {
        Clip* face = child("face");
        if (!face) return;
        double phase = 2 * std::numbers::pi * static_cast<double>(stage().tickCount()) / kBobTicks;
        face->setY(kBobPixels * std::sin(phase));
        // A release away from the button reaches some other clip; let go here instead.
        if (squeezed_ && !stage().pointerIsDown()) squeeze(false);
    }

    void squeeze(bool on) {
        squeezed_ = on;
        if (Clip* face = child("face")) {
            face->setScaleX(on ? kSqueezed : 1);
            face->setScaleY(on ? kSqueezed : 1);
        }
    }

    bool squeezed_ = false;
};

}  // namespace

void registerDemoClasses(ClassRegistry& reg) {
    reg.add<DemoRoot>("demo_root", {Need::child("messenger"), Need::child("bird"),
                                    Need::child("send_button"), Need::label("idle")});
    reg.add<DemoButton>("demo_button", {Need::child("face")});
    for (const OneShotRow& row : kOneShots)
        reg.add(row.className,
                ClassInfo{[&row] { return std::make_shared<OneShot>(row); },
                          {Need::label(row.rest), Need::label(row.run), Need::label(row.end)}});
}

}  // namespace wm
