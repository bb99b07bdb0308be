// The control lock and the interaction-zone pattern.
#include "objects/goals/control_lock.h"
#include "walk_fixture.h"

using namespace walktest;
using wm::Clip;
using wm::PointerType;

namespace {

class Lock : public LevelTest {
protected:
    Clip& lock() { return *kid("controlverbot"); }
    void expectControlsShown(bool shown) {
        for (const char* name : {"joysticklook", "steuerungoben", "sprungbtn_weg"})
            EXPECT_EQ(kid(name)->visible(), shown) << name;
    }
};

TEST_F(Lock, TheLockTakesTheControlsAwayAndTheReleaseGivesThemBack) {
    expectControlsShown(true);
    wm::goals::lockControls(chara());   // any clip of the level finds the lock
    // "an" is the locked label and "aus" the free one. The clip has to rest there, as playing on
    // would take it off the label again.
    EXPECT_EQ(lock().currentLabel(), "an");
    EXPECT_FALSE(lock().isPlaying());
    expectControlsShown(false);
    // Put on another label first, so that "aktiv" at the end shows that the release resets the
    // button and is not just left over.
    button().gotoAndStop("laufen");
    wm::goals::releaseControls(root());
    EXPECT_EQ(lock().currentLabel(), "aus");
    EXPECT_FALSE(lock().isPlaying());
    expectControlsShown(true);
    EXPECT_EQ(button().currentLabel(), "aktiv");
}

TEST_F(Lock, WhileLockedThePlayerCanNeitherWalkNorCharge) {
    wm::goals::lockControls(root());
    // A push of the same 90 to the left makes the character walk in TheLastSenderWins, so standing
    // still at 400 here is the lock's doing.
    press(kStickX - 90, kStickY);
    EXPECT_EQ(stage->dragged(), nullptr);
    EXPECT_DOUBLE_EQ(knob().x(), kStickX);
    ticks(5);
    release(kStickX - 90, kStickY);
    EXPECT_EQ(field("charabewegung"), "stehen");
    EXPECT_DOUBLE_EQ(chara().x(), 400);

    press(kButtonX, kButtonY);
    ticks(40);
    release(kButtonX, kButtonY);
    EXPECT_NE(button().currentLabel(), "press");
    EXPECT_EQ(root().num("sprunggeschwindigkeit"), 5);
    EXPECT_EQ(field("charaspringen"), "nein");
}

TEST_F(Lock, TheLastSenderWins) {
    wm::goals::lockControls(root());   // one sequence
    wm::goals::lockControls(root());   // a second one, still running
    // Locks are not counted: two locks and one release leave the controls free.
    wm::goals::releaseControls(root());   // the first one ends
    expectControlsShown(true);
    dragStick(-90, 0);
    ticks(3);
    EXPECT_LT(chara().x(), 400);
}

// A zone that shows its button while the shadow stands in it and notes its tests and taps.
class ProbeZone : public wm::goals::InteractionZone {
public:
    // The three names are the keys of the zone's tick, press and tap handlers, in that order; the
    // standby test looks them up by these strings.
    explicit ProbeZone(std::vector<std::string>& notes)
        : InteractionZone({"probesek", "probedruck", "probeklick"}), notes_(notes) {}

protected:
    void test(Clip& root) override {
        notes_.push_back(std::string("test on frame ") + std::to_string(currentFrame()));
        showButton(shadowInside(root));
    }
    void onTap(Clip&, wm::PointerEvent&) override { notes_.push_back("tap"); }

private:
    std::vector<std::string>& notes_;
};

// Must match the position in the movie text of SetUp(), where it is written again as 800 and 500.
// The button child sits 80 higher, at 420. Its box covers y 400 to 440 and the zone's own box 460
// to 540, so the two do not overlap.
constexpr double kZoneX = 800, kZoneY = 500;
constexpr double kZoneButtonY = kZoneY - 80;

class ZonePattern : public LevelTest {
protected:
    void registerMore(wm::ClassRegistry& reg) override {
        reg.add("probe_zone", wm::ClassInfo{[this] { return std::make_shared<ProbeZone>(notes); },
                                            wm::goals::InteractionZone::needs()});
    }
    void SetUp() override {
        // The button has art on frame 1 only, so at "verschwindet" there is nothing of it to see.
        boot(withWorld(R"({ "name": "probe", "symbol": "probe_zone", "x": 800, "y": 500 })",
                       R"("probe_zone": {
                            "class": "probe_zone", "frames": 2,
                            "art": [ { "rect": "#ffffff20", "box": [-60, -40, 120, 80] } ],
                            "children": [ { "name": "interaktion", "symbol": "tap_button", "y": -80 } ]
                          },
                          "tap_button": {
                            "frames": 2, "labels": { "erscheint": 1, "verschwindet": 2 },
                            "art": [ { "rect": "#ffffff", "box": [-20, -20, 40, 40], "frames": [1, 1] } ]
                          },)"));
        for (Clip* c : {&root(), root().child("appcam"), world()})
            c->addPointerHandler(PointerType::Press, "spy", [this, c](wm::PointerEvent&) { pressed.push_back(c->name()); });
        // Drops what the zone noted during booting, so that each test starts with an empty list.
        notes.clear();
    }
    Clip& zone() { return *world()->child("probe"); }
    Clip& zoneButton() { return *zone().child("interaktion"); }

    std::vector<std::string> notes;
    std::vector<std::string> pressed;
};

TEST_F(ZonePattern, APressOnTheZoneGoesNoFurtherAndNeverMovesTheKnob) {
    struct Spot {
        const char* what;
        double x, y;
        std::vector<std::string> reached;
    };
    standAt(kZoneX, kZoneY);
    ticks(1);
    ASSERT_EQ(zoneButton().currentLabel(), "erscheint");
    // The first spot, 840/520, is inside the zone's box (740 to 860 by 460 to 540) but clear of
    // the button. Open ground is the counter-check: there the spies do report, so the empty lists
    // mean that the press was stopped.
    const Spot spots[] = {
        {"the zone", kZoneX + 40, kZoneY + 20, {}},
        {"its button", kZoneX, kZoneButtonY, {}},
        {"open ground", kOpenX, kOpenY, {"appcam", "level"}},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.what);
        pressed.clear();
        press(s.x, s.y);
        EXPECT_EQ(pressed, s.reached);
        EXPECT_EQ(stage->dragged(), nullptr);
        EXPECT_DOUBLE_EQ(knob().x(), kStickX);
        EXPECT_DOUBLE_EQ(knob().y(), kStickY);
        ticks(2);
        release(s.x, s.y);
        ticks(2);
        EXPECT_EQ(field("charabewegung"), "stehen");
    }
}

TEST_F(ZonePattern, TheButtonShowsWhileTheShadowStandsInTheZoneAndItsTapRunsTheAction) {
    ticks(1);
    EXPECT_EQ(zoneButton().currentLabel(), "verschwindet");
    // The zone looks for the shadow on ticks, so a move shows in the button only after one. 750 is
    // just inside the zone's left edge at 740.
    standAt(kZoneX - 50, kZoneY);
    ticks(1);
    EXPECT_EQ(zoneButton().currentLabel(), "erscheint");
    press(kZoneX, kZoneButtonY);
    release(kZoneX, kZoneButtonY);
    // The list also holds the notes of the ticks, so the taps are counted rather than the whole
    // list compared.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "tap"), 1);
    standAt(400, 500);
    ticks(1);
    EXPECT_EQ(zoneButton().currentLabel(), "verschwindet");
}

TEST_F(ZonePattern, OnStandbyTheZoneGoesInertWithinOneTick) {
    standAt(kZoneX, kZoneY);
    ticks(1);
    root().play();   // the shell leaves the level: frame 2 sets `standby`
    ticks(1);
    ASSERT_EQ(field("standby"), "ja");
    // Cleared so that the list below holds just the one tick on which the zone turns inert.
    notes.clear();
    ticks(1);
    EXPECT_EQ(zone().currentFrame(), 2);
    EXPECT_EQ(notes, std::vector<std::string>{"test on frame 2"}) << "the test still runs that once";
    EXPECT_FALSE(zone().hasTickHandler("probesek"));
    EXPECT_FALSE(zone().hasPointerHandler(PointerType::Press, "probedruck"));
    EXPECT_FALSE(zoneButton().hasPointerHandler(PointerType::Tap, "probeklick"));
    notes.clear();
    press(kZoneX, kZoneButtonY);
    release(kZoneX, kZoneButtonY);
    EXPECT_TRUE(notes.empty());
}

}  // namespace
