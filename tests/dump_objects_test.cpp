// The state dump lists the objects a player deals with in the current level, so that checks
// from outside read what an object is doing instead of guessing from pixels.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "level_routes.h"

using namespace wm;
using namespace wm::testing;

namespace {

// Each call of objects() parses a new dump into copies, so a test that has acted on the game must
// call it again to see the effect.
class DumpedObjects : public LevelRoutes {
protected:
    // The dump's objects by name (a carryable by its kind wrapper's).
    std::map<std::string, nlohmann::json> objects() {
        nlohmann::json j = nlohmann::json::parse(game->dumpState());
        std::map<std::string, nlohmann::json> out;
        // On a non-const json, operator[] adds a null for a missing key, so a dump without a level
        // or a list fails the array check below instead of throwing.
        const nlohmann::json& list = j["level"]["objects"];
        EXPECT_TRUE(list.is_array()) << j["level"];
        // EXPECT_TRUE only records the failure, and ASSERT_TRUE can't be used in a function that
        // returns a value, hence the explicit return of an empty map.
        if (!list.is_array()) return out;
        // Objects that share a name fold into one entry, the last one listed.
        for (const nlohmann::json& o : list) out[o["name"].get<std::string>()] = o;
        return out;
    }
};

TEST_F(DumpedObjects, TheFrozenHeightsObjectsWithTheirStateAndWhereTheyAre) {
    enterWithScore("map4", 4);
    // A fatal assertion inside a helper ends only that helper, so the test has to stop itself.
    ASSERT_FALSE(HasFatalFailure());
    auto all = objects();
    const struct {
        const char* name;
        const char* kind;
        const char* className;
    } expected[] = {
        {"objekt1", "carryable", "frucht_apfel_62"}, {"objekt2", "carryable", "frucht_apfel_62"},
        {"objekt3", "carryable", "frucht_apfel_62"}, {"hacke", "carryable", "frucht_apfel_62"},
        {"feuer_ziel", "feeding", "schwein_groß_92"}, {"fels1", "obstacle", "destroy_rock_50"},
        {"fels2", "obstacle", "rock_2_67"},           {"baum_faellen1", "obstacle", "baum_umfallen_81"},
        {"baum_faellen2", "obstacle", "treedestroy2_85"}, {"eisbrocken", "obstacle", "brocken_fallen_36"},
        {"zone", "telescope", "kamera_baum_hittest_80"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        // Checked before the lookup, because all[...] would insert a null entry for an unknown
        // name.
        ASSERT_TRUE(all.count(e.name));
        const nlohmann::json& o = all[e.name];
        EXPECT_EQ(o["kind"], e.kind);
        EXPECT_EQ(o["class"], e.className);
        // Only the presence of these keys is common to the whole table; their values are checked
        // below for single objects.
        for (const char* key : {"frame", "label", "stage", "world", "visible", "carried", "path"}) EXPECT_TRUE(o.contains(key)) << key;
        EXPECT_EQ(o["carried"], false);
    }
    EXPECT_EQ(all["feuer_ziel"]["stadium"], 1);
    EXPECT_EQ(all["fels1"]["stadium"], 1);
    EXPECT_EQ(all["objekt1"]["label"], "");
    EXPECT_EQ(all["objekt1"]["frame"], 2);
    EXPECT_EQ(all["objekt1"]["objektzustand"], "liegt");
    EXPECT_EQ(all["objekt1"]["path"], "objekt1/objekt");
    EXPECT_EQ(all["zone"]["path"], "fernrohr/zone");
    // The world position is the wrapper's own; the stage one where the camera shows it.
    Clip& wood = wrapper("objekt1");
    EXPECT_DOUBLE_EQ(all["objekt1"]["world"][0].get<double>(), wood.x());
    EXPECT_DOUBLE_EQ(all["objekt1"]["world"][1].get<double>(), wood.y());
    // The stage place is that of the carryable's own origin, not the wrapper's, and the tolerance
    // allows for rounding in the transforms.
    Point shown = carryable("objekt1").localToStage({0, 0});
    EXPECT_NEAR(all["objekt1"]["stage"][0].get<double>(), shown.x, 1e-6);
    EXPECT_NEAR(all["objekt1"]["stage"][1].get<double>(), shown.y, 1e-6);
    // Far from the character the pickaxe hides itself.
    EXPECT_EQ(all["hacke"]["visible"], false);
    EXPECT_EQ(all["objekt1"]["visible"], true);

    // Carried, then eaten.
    pickUp("objekt1");
    ASSERT_FALSE(HasFatalFailure());
    all = objects();
    EXPECT_EQ(all["objekt1"]["carried"], true);
    EXPECT_EQ(all["objekt1"]["objektzustand"], "wirdgetragen");
    EXPECT_EQ(all["objekt1"]["frame"], 16);
    feedTheFire();
    ASSERT_FALSE(HasFatalFailure());
    tick(2);
    all = objects();
    EXPECT_EQ(all["feuer_ziel"]["stadium"], 2);
    EXPECT_EQ(all["objekt1"]["label"], "standbyfertig");
    // The eaten object must still be listed: a missing entry would read as null, which is not
    // equal to false.
    EXPECT_EQ(all["objekt1"]["visible"], false);
}

TEST_F(DumpedObjects, TheWatchersLandListsItsWatchers) {
    enterWithScore("map5", 5);
    ASSERT_FALSE(HasFatalFailure());
    // Walks the raw list, since objects() would count watchers of the same name once.
    nlohmann::json j = nlohmann::json::parse(game->dumpState());
    int watchers = 0;
    for (const nlohmann::json& o : j["level"]["objects"])
        if (o["kind"] == "watcher") {
            ++watchers;
            EXPECT_EQ(o["class"], "enemy_98");
        }
    // Without this count the test would pass on a list with no watchers.
    EXPECT_EQ(watchers, 2);
}

}  // namespace
