// Land zones, death zones, respawn points and the fall that starts the game over.
#include <gtest/gtest.h>

#include "level/falling.h"

#include "ground_fixture.h"
#include "param_names.h"

using namespace wm;
using wmtest::GroundTest;
using wmtest::ByDescription;
using wmtest::numberWords;
using wmtest::Placed;

namespace {

// A death zone starting with the level reaches its check frame 6 on tick 5.
constexpr int kDeathCheckTick = 5;

// One arrangement of zones and the state it leads to. The state is given for two ticks because a
// land zone undoes the fall one tick after the check, so "totfallen" followed by "anland" is a
// rescue.
struct FallCase {
    const char* what;
    std::vector<Placed> zones;   // the shadow stands at the origin
    bool jumping;
    const char* afterCheck;      // charazustand once the death zone's check frame has run
    const char* nextTick;        // and one tick later
};

std::string describe(const FallCase& c) { return c.what; }
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of
// FallCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FallCase& c, std::ostream* os) { *os << describe(c); }

class DeathZoneAgainstLandZone : public GroundTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(DeathZoneAgainstLandZone, DecidesWhetherTheCharacterFalls) {
    const FallCase& c = GetParam();
    load(c.zones, 0, 0);
    // A jump does not exempt the character from the zone's own check: the mid-jump case expects
    // the same fall as standing.
    if (c.jumping) root->set("charaspringen", "ja");
    ticks(kDeathCheckTick - 1);
    EXPECT_EQ(root->str("charazustand"), "anland") << "no fall before the check frame";
    ticks(1);
    EXPECT_EQ(root->str("charazustand"), c.afterCheck);
    ticks(1);
    EXPECT_EQ(root->str("charazustand"), c.nextTick);
    // The tick count matters. Checks come every eight ticks, here on ticks 5, 13 and 21, and this
    // run ends on tick 26. With a land zone present, ending on a check tick such as 29 would read
    // "totfallen" instead of "anland".
    ticks(20);
    EXPECT_EQ(root->str("charazustand"), c.nextTick);
}

// The two land zone cases differ only in placement order and expect the same result, so stacking
// must not decide the outcome. The last two cases pin the edge of the overlap: at x 60 mere
// contact already counts, at 61 it no longer does.
INSTANTIATE_TEST_SUITE_P(
    Zones, DeathZoneAgainstLandZone,
    ::testing::Values(
        FallCase{"death zone alone", {{"tot", "deathzone", 0, 0}}, false, "totfallen", "totfallen"},
        FallCase{"in mid-jump too", {{"tot", "deathzone", 0, 0}}, true, "totfallen", "totfallen"},
        FallCase{"land zone over it", {{"tot", "deathzone", 0, 0}, {"land", "landzone", 0, 0}}, false,
                 "totfallen", "anland"},
        FallCase{"land zone beneath it", {{"land", "landzone", 0, 0}, {"tot", "deathzone", 0, 0}}, false,
                 "totfallen", "anland"},
        FallCase{"death zone beside the shadow", {{"tot", "deathzone", 61, 0}}, false, "anland", "anland"},
        FallCase{"death zone touching it", {{"tot", "deathzone", 60, 0}}, false, "totfallen", "totfallen"}),
    ByDescription());

using FallZone = GroundTest;

TEST_F(FallZone, DeathZoneChecksOnceEveryEightTicks) {
    load({{"tot", "deathzone", 0, 0}}, 500, 0);
    ticks(kDeathCheckTick);   // checked while the shadow was away
    moveTo(0, 0);
    // Ticks 6 to 12 lie between the check on tick 5, which missed the shadow at x 500, and the one
    // on tick 13.
    ticks(7);
    EXPECT_EQ(root->str("charazustand"), "anland") << "between two check frames";
    ticks(1);
    EXPECT_EQ(root->str("charazustand"), "totfallen");
}

// A jump's touch-down is judged at once, between the gaps' own checks.
TEST_F(FallZone, ATouchDownOnADeathZoneFallsAtOnce) {
    // The second zone makes the direct call deal with more than one. The shadow later stands at
    // 450, midway between them, where it touches neither.
    load({{"tot", "deathzone", 0, 0}, {"weit", "deathzone", 900, 0}}, 500, 0);
    ticks(kDeathCheckTick);
    moveTo(0, 0);
    ticks(1);
    ASSERT_EQ(root->str("charazustand"), "anland") << "between two check frames";
    // This is tick 6 and the zones' next own check is due on tick 13, so the fall can only come
    // from this call.
    wm::level::fallIntoDeathZones(*root);
    EXPECT_EQ(root->str("charazustand"), "totfallen");

    // No land zone is loaded to bring the state back, so it is reset by hand before the second
    // call.
    root->set("charazustand", "anland");
    moveTo(450, 0);
    wm::level::fallIntoDeathZones(*root);
    EXPECT_EQ(root->str("charazustand"), "anland") << "no zone under the shadow";
}

// The hands are empty here, as charatraegt is not set; the next test covers the other outcome.
// Even "totfallen" is overwritten, which is what rescues a character whose death zone overlaps
// land.
TEST_F(FallZone, LandZoneTurnsEveryStateIntoAnlandOnEveryTick) {
    load({{"land", "landzone", 0, 0}}, 0, 0);
    for (const char* state : {"tragen", "erwischt", "totfallen"}) {
        root->set("charazustand", state);
        ticks(1);
        EXPECT_EQ(root->str("charazustand"), "anland") << state;
    }
    moveTo(200, 0);
    root->set("charazustand", "tragen");
    ticks(3);
    EXPECT_EQ(root->str("charazustand"), "tragen") << "off the zone it leaves the state alone";
}

// With something in charatraegt the land zone writes "tragen" instead of "anland", even when the
// state was already "anland".
TEST_F(FallZone, LandZoneKeepsWhatTheHandsHoldInThem) {
    load({{"land", "landzone", 0, 0}}, 0, 0);
    root->set("charatraegt", "holz");
    for (const char* state : {"tragen", "totfallen", "anland"}) {
        root->set("charazustand", state);
        ticks(1);
        EXPECT_EQ(root->str("charazustand"), "tragen") << state;
    }
}

// A respawn point and the position it should record. The x is taken over as it is and the y gets
// an offset that depends on the class: 20 for respawn155 (400 gives 420) and 100 for respawn127
// (-80 gives 20).
struct RespawnCase {
    const char* symbol;
    double x, y;
    double respawnx, respawny;
};

// The symbol appears in more than one case, so the position is needed to tell the cases apart.
std::string describe(const RespawnCase& c) {
    return std::string(c.symbol) + " at " + numberWords(c.x) + " " + numberWords(c.y);
}
void PrintTo(const RespawnCase& c, std::ostream* os) { *os << describe(c); }

class RespawnOffsets : public GroundTest, public ::testing::WithParamInterface<RespawnCase> {};

TEST_P(RespawnOffsets, RecordsItsPositionWithItsClassOffset) {
    const RespawnCase& c = GetParam();
    // The check frame is frame 1: touched at the start already.
    load({{"punkt", c.symbol, c.x, c.y}}, c.x + 15, c.y - 10);
    EXPECT_DOUBLE_EQ(root->num("respawnx"), c.respawnx);
    EXPECT_DOUBLE_EQ(root->num("respawny"), c.respawny);
}

INSTANTIATE_TEST_SUITE_P(Classes, RespawnOffsets,
                         ::testing::Values(
                             // class         position       recorded
                             RespawnCase{"respawn155", 300, 400, 300, 420},
                             RespawnCase{"respawn127", 300, 400, 300, 500},   // the tutorial's points
                             RespawnCase{"respawn155", -120, -80, -120, -60},
                             RespawnCase{"respawn127", -120, -80, -120, 20}),
                         ByDescription());

TEST_F(FallZone, RespawnPointRecordsOnlyWhenTouchedAndTheLastOneWins) {
    load({{"a", "respawn155", 300, 0}, {"b", "respawn127", 900, 0}}, 0, 0);
    EXPECT_DOUBLE_EQ(root->num("respawnx"), 0);
    EXPECT_DOUBLE_EQ(root->num("respawny"), 0);

    moveTo(300, 0);
    // The points loop over eight frames and check on frame 1. That check ran during load with the
    // shadow away from both, so the next one comes on the eighth tick.
    ticks(7);
    EXPECT_DOUBLE_EQ(root->num("respawnx"), 0) << "frame 8: not a check frame";
    ticks(1);
    EXPECT_DOUBLE_EQ(root->num("respawnx"), 300);
    EXPECT_DOUBLE_EQ(root->num("respawny"), 20);

    moveTo(900, 0);
    ticks(8);
    EXPECT_DOUBLE_EQ(root->num("respawnx"), 900);
    EXPECT_DOUBLE_EQ(root->num("respawny"), 100);

    // Leaving it records nothing new.
    moveTo(2000, 0);
    // Sixteen ticks cover two more check frames for both points.
    ticks(16);
    EXPECT_DOUBLE_EQ(root->num("respawnx"), 900);
    EXPECT_DOUBLE_EQ(root->num("respawny"), 100);
}

// A zone class and the frame it should rest on once standby is set.
struct ZoneStandbyCase {
    const char* symbol;
    int stopsOn;
};

std::string describe(const ZoneStandbyCase& c) { return c.symbol; }
void PrintTo(const ZoneStandbyCase& c, std::ostream* os) { *os << describe(c); }

class ZoneStandby : public GroundTest, public ::testing::WithParamInterface<ZoneStandbyCase> {};

TEST_P(ZoneStandby, StopsAndActsOnNothing) {
    const ZoneStandbyCase& c = GetParam();
    // The shadow starts away from the zone so that the checks made before standby leave no trace
    // in the values compared below.
    load({{"zone", c.symbol, 0, 0}}, 500, 0);
    root->set("standby", "ja");
    ticks(1);
    // The shadow arrives after the level was left.
    moveTo(0, 0);
    // "tragen" with empty hands is a value that a working land zone would turn into "anland" and a
    // death zone into "totfallen", so either one acting would show.
    root->set("charazustand", "tragen");
    // Thirty ticks span more than three eight-tick rounds, enough for a zone that had kept playing
    // to reach its check frame.
    ticks(30);
    Clip& zone = in("zone");
    EXPECT_EQ(zone.currentFrame(), c.stopsOn);
    EXPECT_FALSE(zone.isPlaying());
    EXPECT_EQ(root->str("charazustand"), "tragen");
    EXPECT_DOUBLE_EQ(root->num("respawnx"), 0);
    // This is the telling value for the respawn points: at the origin they would record x 0
    // anyway, but y 20 or 100.
    EXPECT_DOUBLE_EQ(root->num("respawny"), 0);
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneStandby,
                         ::testing::Values(ZoneStandbyCase{"deathzone", 2}, ZoneStandbyCase{"respawn155", 2},
                                           ZoneStandbyCase{"respawn127", 2}, ZoneStandbyCase{"landzone", 2}),
                         ByDescription());

TEST_F(FallZone, LandZoneStillActsOnTheTickItSeesStandby) {
    load({{"land", "landzone", 0, 0}}, 0, 0);
    root->set("standby", "ja");
    root->set("charazustand", "tragen");
    ticks(1);
    EXPECT_EQ(root->str("charazustand"), "anland");
    // The handler does its work once more and is gone by the end of the same tick, so the state
    // set next stays untouched.
    EXPECT_FALSE(in("land").hasTickHandler("chara_land"));
    root->set("charazustand", "tragen");
    ticks(5);
    EXPECT_EQ(root->str("charazustand"), "tragen");
}

TEST_F(FallZone, DeathZoneCheckFrameUnderStandbyHidesButKillsNothing) {
    load({{"tot", "deathzone", 0, 0}}, 0, 0);
    // Standby is set on frame 5, past frame 2 where the zone would have stopped, so the next tick
    // still enters check frame 6.
    ticks(kDeathCheckTick - 1);
    root->set("standby", "ja");
    ticks(1);
    Clip& zone = in("tot");
    EXPECT_FALSE(zone.visible());
    EXPECT_EQ(zone.child("hittot")->currentFrame(), 1);
    EXPECT_EQ(root->str("charazustand"), "anland");
    ticks(5);
    EXPECT_EQ(zone.currentFrame(), 7) << "the check frame does not stop";
    EXPECT_FALSE(zone.isPlaying());
}

TEST_F(FallZone, RespawnCheckFrameUnderStandbyHidesButRecordsNothing) {
    load({}, 0, 0);
    root->set("hittests", "sichtbar");
    Clip& point = spawn("respawn155", "punkt", 0, 0);
    ASSERT_DOUBLE_EQ(root->num("respawny"), 20) << "touched on its first check frame";
    // The recorded values are cleared so that a second recording would show up as y 20 again.
    root->set("respawnx", 0);
    root->set("respawny", 0);
    // Seven ticks bring the point to frame 8. Both settings change there, so the return to frame 1
    // is the first check to see them.
    ticks(7);
    root->set("hittests", "unsichtbar");
    root->set("standby", "ja");
    ticks(1);
    EXPECT_EQ(point.currentFrame(), 1);
    EXPECT_FALSE(point.visible());
    EXPECT_DOUBLE_EQ(root->num("respawny"), 0);
    // Standby takes hold on frame 2, and the two further ticks show that the point stays there.
    ticks(3);
    EXPECT_EQ(point.currentFrame(), 2);
    EXPECT_FALSE(point.isPlaying());
}

TEST_F(FallZone, FallClipStartsTheGameOverOnItsThirdFrameAndRestsOnItsLast) {
    load({}, 0, 0);
    Clip& gameover = *root->child("gameover");
    Clip& fall = spawn("fall", "fall", 0, 0);
    ticks(1);
    EXPECT_FALSE(gameover.isPlaying()) << "frame 2";
    ticks(1);
    EXPECT_EQ(fall.currentFrame(), 3);
    EXPECT_TRUE(gameover.isPlaying());
    // The clip is on frame 3, so 58 ticks take it to frame 61; the five after that show it does
    // not wrap round to frame 1.
    ticks(58);
    EXPECT_EQ(fall.currentFrame(), 61);
    EXPECT_FALSE(fall.isPlaying());
    ticks(5);
    EXPECT_EQ(fall.currentFrame(), 61);
}

}  // namespace
