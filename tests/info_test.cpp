// The main menu's social panel from content/shell_info.json with its classes, on a stand-in shell
// root: opening and closing, the links to the outside pages, the legal sections and the rating
// prompt, all driven by taps at the stage positions the content gives the buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/checker.h"
#include "runtime/content.h"
#include "runtime/headless/headless_services.h"
#include "runtime/headless/png_frame.h"
#include "runtime/raster.h"
#include "runtime/stage.h"
#include "shell/info.h"
#include "shell/shell_api.h"
#include "tests/picture_dir.h"

namespace wm {
namespace {

// The panel on a plain root, over a full-screen tap target like the menu's own, so a tap that
// gets through the panel shows up there.
const char* kMenuMovie = R"({
  "root": "menu",
  "import": ["shell_info.json"],
  "symbols": {
    "menu": {
      "class": "wendmoor_shell",
      "art": [
        { "svg": "art/sky.svg", "box": [0, 0, 1280, 720] },
        { "svg": "art/hills_far.svg", "box": [0, 380, 1282, 200] },
        { "svg": "art/meadow.svg", "box": [0, 470, 1282, 260] }
      ],
      "children": [
        { "name": "interact", "symbol": "beneath" },
        { "name": "social", "symbol": "social_media_45" }
      ]
    },
    "beneath": { "hit": [0, 0, 1280, 720] }
  }
})";

// Stands in for the shell root: the panel only needs a clip of the shell's class above it,
// resting as the real one rests on its main menu.
class StandInShell : public Clip {
public:
    // The panel takes a resting shell as the sign that the main menu is showing. Once a test calls
    // play() on this clip, the stamp no longer opens the panel.
    void setup() override {
        onFrame(1, [this] { stop(); });
    }
};

// The two frames on which the panel rests. The entrance plays up to 60 and opening runs from there
// to 161. Closing goes on from 161 past the last frame, starts over at 1 and ends on 60 again.
constexpr int kClosed = 60, kOpen = 161;

using Path = std::vector<std::string>;   // instance names from the panel down

// Names a clip in failure messages: {"info", "x_btn"} becomes social/info/x_btn, and an empty path
// is the panel itself.
std::string joined(const Path& p) {
    std::string s = "social";
    for (const auto& n : p) s += "/" + n;
    return s;
}

// SetUp() loads the movie once and makeStage() puts it on a stage. Tests then play ticks and send
// taps by stage position, so buttons have to be reachable and not merely present. Clips are looked
// up by path at each use, because the panel's timeline adds and drops children as it plays.
class InfoPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // The content folder is passed along so that the import and the art files named in the
        // text can be found.
        LoadResult loaded = parseMovie(kMenuMovie, "menu.json", WM_SOURCE_DIR "/content");
        ASSERT_TRUE(loaded.movie) << loaded.error;
        movie_ = loaded.movie;
        shell::registerInfoClasses(registry_);
        registry_.add<StandInShell>(shell::kShellClass);
        // Four different addresses, so a link wired to the wrong setting opens a page that the
        // test can tell apart.
        services_.settings.profilePage = "https://example.org/team/profile";
        services_.settings.socialPage = "https://example.org/community";
        services_.settings.storePage = "https://example.org/store/wendmoor";
        services_.settings.supportPage = "https://example.org/support";
        makeStage();
    }

    // Also called by tests that have changed the settings, to start over with them. The movie, the
    // registry and the log are kept, and so is the count of taps beneath.
    void makeStage() {
        // The old clip and stage go before pages_ is replaced, since services_ holds a plain
        // pointer to the page recorder and the old stage was given it.
        root_.reset();
        stage_.reset();
        pages_ = std::make_unique<HeadlessPages>(log_);
        services_.log = &log_;
        services_.pages = pages_.get();
        stage_ = std::make_unique<Stage>(registry_, services_, movie_->fps);
        // Lets hit tests go by the drawn art. The stage gets a plain pointer, so raster_ has to
        // outlive it.
        stage_->setArtHitTester(&raster_);
        root_ = stage_->instantiate(*movie_->root(), "shell");
        stage_->root().addChild(root_);
        // Runs the actions of frame 1 at once, so the shell's stop() has taken effect before the
        // first tick.
        stage_->runDueActions(*root_);
        // This clip is listed before the panel and so lies beneath it. It counts the taps that the
        // panel lets through.
        root_->child("interact")->addPointerHandler(PointerType::Tap, "count",
                                                    [this](PointerEvent&) { ++tapsBeneath_; });
    }

    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) stage_->tick();
    }
    // Plays until the panel rests, at most `limit` ticks.
    void runUntilRest(int limit = 400) {
        // The limit ends the loop for a panel that never rests, so callers must check the frame
        // afterwards. A panel that already rests gets no tick at all, which is why a tap has to
        // start it playing before this is called.
        for (int i = 0; i < limit && panel().isPlaying(); ++i) stage_->tick();
    }

    Clip& panel() { return *root_->child("social"); }
    // Returns null at the first name that is missing, which lets a test check for absence. An
    // empty path gives the panel.
    Clip* find(const Path& p) {
        Clip* c = &panel();
        for (const auto& n : p) {
            c = c->child(n);
            if (!c) return nullptr;
        }
        return c;
    }
    // On a missing clip the case is marked as failed and the panel is handed back, so the caller
    // still has a valid reference and can run to its end.
    Clip& at(const Path& p) {
        Clip* c = find(p);
        if (!c) {
            ADD_FAILURE() << "no " << joined(p) << " on panel frame " << panel().currentFrame();
            return panel();
        }
        return *c;
    }
    // Held, so a clip its timeline drops by mistake fails the case instead of vanishing under it.
    ClipPtr keep(const Path& p) { return at(p).shared_from_this(); }
    // Press and release at one point with no tick between them, so nothing can move away from
    // under the finger.
    void tapAt(Point p) {
        stage_->pointerDown(p.x, p.y);
        stage_->pointerUp(p.x, p.y);
    }
    // Taps the middle of a clip, where a player's finger would go, and checks that the tap
    // lands on it rather than on something drawn over it.
    void tap(const Path& p) {
        Clip& c = at(p);
        // The bounds are in stage coordinates: a button at x 100 with width 60 is tapped at x 130,
        // however deep it is nested.
        Rect b = c.stageBounds();
        Point mid{b.x + b.w / 2, b.y + b.h / 2};
        Clip* hit = stage_->hitTest(mid.x, mid.y);
        // The hit may be a part inside the button, so a descendant counts as well. The tap is sent
        // even when this check fails.
        EXPECT_TRUE(hit && c.contains(hit)) << joined(p) << " is covered at its middle by "
                                            << (hit ? hit->path() : std::string("nothing"));
        tapAt(mid);
    }

    // Waits for the entrance to finish first, since the stamp is tapped from the closed rest. A
    // fatal check in here leaves this helper but not the test that called it.
    void openPanel() {
        runUntilRest();
        ASSERT_EQ(panel().currentFrame(), kClosed);
        tap({"marke"});
        runUntilRest();
        ASSERT_EQ(panel().currentFrame(), kOpen);
    }

    bool logged(const std::string& needle) const { return log_.contains(needle); }

    // Members are destroyed from the bottom up: the root clip and the stage go before the pages,
    // the services, the rasteriser and the log that they were given pointers to.
    std::shared_ptr<const Movie> movie_;
    ClassRegistry registry_;
    DebugLog log_;
    CairoRasteriser raster_;
    Services services_;
    std::unique_ptr<HeadlessPages> pages_;
    std::unique_ptr<Stage> stage_;
    ClipPtr root_;
    int tapsBeneath_ = 0;
};

// Reads the library by itself, without the menu around it. Each error is added as a failure of its
// own, so one run lists everything that is wrong with the content.
TEST_F(InfoPanel, LibraryIsSoundAndMeetsTheNeedsOfItsClasses) {
    ContentFile lib = readContentFile(WM_SOURCE_DIR "/content", "shell_info.json", nullptr, false);
    for (const auto& e : lib.errors) ADD_FAILURE() << e;
    ASSERT_TRUE(lib.movie);
    for (const char* top : {"social_media_45", "marken_social_48", "info_blatt_51", "kleingedrucktes_60", "privacy_63",
                            "like_or_not_53"}) {
        const Symbol* s = lib.movie->symbol(top);
        ASSERT_NE(s, nullptr) << top;
        EXPECT_EQ(s->className, top);
    }
    // Asks the registry whether a symbol offers what its class needs, such as enough frames, and
    // does so for the small symbols too, not just the six named above.
    for (const auto& [name, symbol] : lib.movie->symbols)
        for (const std::string& problem : registry_.check(*symbol)) ADD_FAILURE() << name << ": " << problem;
}

// Walks the whole movie, imported symbols included. The size compared is the one written in the
// content, before any scaling of the clip that shows it.
TEST_F(InfoPanel, TextIsLargeEnoughToReadOnAPhone) {
    for (const auto& [name, symbol] : movie_->symbols)
        for (const Art& a : symbol->art) {
            if (a.kind != ArtKind::Text) continue;
            EXPECT_GE(a.fontSize, 22) << name << ": text " << a.textKey;
        }
}

TEST_F(InfoPanel, OpensOnTheStampAndClosesOnTheBackButtonToRestClosedAgain) {
    // Thirty ticks end well inside the entrance, so the panel has to be playing still.
    run(30);
    EXPECT_TRUE(panel().isPlaying()) << "frames 1-59 are the entrance";
    runUntilRest();
    EXPECT_EQ(panel().currentFrame(), kClosed);
    run(10);
    EXPECT_EQ(panel().currentFrame(), kClosed);
    // The back button is part of the open panel and must not exist while it is closed.
    EXPECT_EQ(find({"backbtn"}), nullptr);

    tap({"marke"});
    EXPECT_TRUE(panel().isPlaying());
    runUntilRest();
    EXPECT_EQ(panel().currentFrame(), kOpen);
    EXPECT_EQ(find({"marke"}), nullptr) << "the stamp has become the card";
    run(10);
    EXPECT_EQ(panel().currentFrame(), kOpen);

    tap({"backbtn"});
    run(1);
    // One tick after the tap the panel has left its open rest, going from 161 to 162.
    EXPECT_EQ(panel().currentFrame(), kOpen + 1);
    // Closing runs on past the last frame and round into the entrance, which ends closed.
    bool wrapped = false;
    for (int i = 0, last = panel().currentFrame(); i < 400 && panel().isPlaying(); ++i) {
        stage_->tick();
        // Frame numbers rise by one per tick, so a smaller number than before means the timeline
        // has gone round to its start. Checking the end frame alone would not tell this from a
        // jump straight to 60.
        if (panel().currentFrame() < last) wrapped = true;
        last = panel().currentFrame();
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(panel().currentFrame(), kClosed);
    EXPECT_FALSE(panel().isPlaying());
    EXPECT_NE(find({"marke"}), nullptr);
    EXPECT_EQ(find({"info"}), nullptr);
    EXPECT_TRUE(pages_->opened().empty());
}

// The stamp is still there to be tapped, and tap() checks that it is hit, but with the shell
// playing the panel must not leave its closed frame.
TEST_F(InfoPanel, TheStampDoesNotOpenThePanelOnceTheGameStarts) {
    runUntilRest();
    root_->play();   // the player tapped to start; the front end moves on to the map
    tap({"marke"});
    run(5);
    EXPECT_EQ(panel().currentFrame(), kClosed);
    EXPECT_FALSE(panel().isPlaying());
}

TEST_F(InfoPanel, OpenCardKeepsTapsOffTheMenuBeneath) {
    runUntilRest();
    // The middle of the screen is free while the panel is closed, so this tap reaches the menu and
    // sets the count that the later checks compare with.
    tapAt({640, 360});
    EXPECT_EQ(tapsBeneath_, 1) << "closed, the panel leaves the menu alone";
    tap({"marke"});
    EXPECT_EQ(tapsBeneath_, 1) << "the stamp's tap is the panel's";
    runUntilRest();
    // The middle and two opposite corners: the open panel has to block the full screen, not just
    // the area of the card. A tap outside the card must not close it either.
    for (Point p : {Point{640, 360}, Point{20, 20}, Point{1260, 700}}) tapAt(p);
    EXPECT_EQ(tapsBeneath_, 1);
    EXPECT_EQ(panel().currentFrame(), kOpen);
}

// ---- outside pages ------------------------------------------------------------------------

struct LinkCase {
    const char* what;
    std::vector<Path> taps;   // in order; the last one opens the page
    // A pointer to a member of the settings. The test reads the expected address through it, so
    // the cases need no copy of the addresses.
    shell::PageSetting page;
    Path stays;               // this clip keeps its frame
    int frame;
};
// Makes a failure message show the case's name in place of the raw bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

class InfoLink : public InfoPanel, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(InfoLink, OpensTheAddressFromTheSettingsAndLeavesThePanelOpen) {
    const LinkCase& c = GetParam();
    openPanel();
    // Each tap checks that its button is there and uncovered, so in a two-step case the answer
    // must have brought up the link button by the time it is tapped.
    for (const Path& p : c.taps) tap(p);
    // Compares the whole list, so a second page opened by the same tap would fail as well.
    EXPECT_EQ(pages_->opened(), std::vector<std::string>{services_.settings.*c.page});
    EXPECT_TRUE(pages_->refused().empty());
    run(20);
    EXPECT_EQ(panel().currentFrame(), kOpen);
    // After twenty ticks the clip must still be on the expected frame: 1 for the plain links, 2
    // after yes and 3 after no.
    EXPECT_EQ(at(c.stays).currentFrame(), c.frame);

    // Another tap opens it again: every tap is the player asking.
    tap(c.taps.back());
    EXPECT_EQ(pages_->opened().size(), 2u);
}

const Path kPrompt = {"bewertungsbox", "bewertung"};
// Adds the button to a copy of the prompt's path: prompt("yes_btn") is bewertungsbox, bewertung,
// yes_btn.
Path prompt(const char* button) {
    Path p = kPrompt;
    p.push_back(button);
    return p;
}

// The store and support links take two taps because their buttons appear after the question has
// been answered. The label of a case becomes part of the test name, so it may hold letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Links, InfoLink,
    ::testing::Values(
        LinkCase{"community_page", {{"marken", "fb"}}, &Settings::socialPage, {"marken"}, 1},
        LinkCase{"team_news", {{"marken", "twitter"}}, &Settings::profilePage, {"marken"}, 1},
        LinkCase{"info_sheet_team_page", {{"info", "twitter_btn"}}, &Settings::profilePage, {"info"}, 1},
        LinkCase{"liked_then_store", {prompt("yes_btn"), prompt("appstorebtn")}, &Settings::storePage, kPrompt, 2},
        LinkCase{"not_liked_then_support", {prompt("no_btn"), prompt("support_btn")}, &Settings::supportPage,
                 kPrompt, 3}),
    [](const ::testing::TestParamInfo<LinkCase>& p) { return std::string(p.param.what); });

struct BadAddress {
    const char* what;
    const char* address;
};
void PrintTo(const BadAddress& c, std::ostream* os) { *os << c.what; }

class InfoBadAddress : public InfoPanel, public ::testing::WithParamInterface<BadAddress> {};

TEST_P(InfoBadAddress, IsRefusedAndLoggedNotOpened) {
    services_.settings.socialPage = GetParam().address;
    // Builds the stage again after the change, so that the panel starts out with the new address.
    makeStage();
    openPanel();
    tap({"marken", "fb"});
    EXPECT_TRUE(pages_->opened().empty());
    // The address must arrive at the page service unchanged and be listed as refused, which shows
    // that the link did ask and that the refusal came from there.
    EXPECT_EQ(pages_->refused(), std::vector<std::string>{GetParam().address});
    EXPECT_TRUE(logged(std::string("page refused: ") + GetParam().address));
    EXPECT_EQ(panel().currentFrame(), kOpen);
}

INSTANTIATE_TEST_SUITE_P(Addresses, InfoBadAddress,
                         ::testing::Values(BadAddress{"mail", "mailto:team@example.org"},
                                           BadAddress{"script", "javascript:alert(1)"},
                                           BadAddress{"file", "file:///etc/passwd"},
                                           BadAddress{"unset", ""}),
                         [](const ::testing::TestParamInfo<BadAddress>& p) { return std::string(p.param.what); });

TEST_F(InfoPanel, WithoutAPageServiceALinkOnlyLogs) {
    services_.pages = nullptr;
    // The stage already exists by now, so the service is taken out of it as well. Calling
    // makeStage() here would put a new one in.
    stage_->services().pages = nullptr;
    openPanel();
    // With no recorder to ask, the log line is the visible result of the tap, and the panel has to
    // stay open as with a working link.
    tap({"marken", "twitter"});
    EXPECT_TRUE(logged("no page service: " + services_.settings.profilePage + " not opened"));
    EXPECT_EQ(panel().currentFrame(), kOpen);
}

// ---- the legal sections -------------------------------------------------------------------

struct LegalCase {
    const char* what;
    const char* section;   // the info sheet's child
    const char* other;     // the other section, hidden while this one is open
};
void PrintTo(const LegalCase& c, std::ostream* os) { *os << c.what; }

class InfoLegal : public InfoPanel, public ::testing::WithParamInterface<LegalCase> {};

TEST_P(InfoLegal, OpenSectionHidesTheOthersButtonUntilItCloses) {
    const LegalCase& c = GetParam();
    openPanel();
    // Both sections are held, so their frames and visibility can be read throughout, even if the
    // sheet were to drop one of them.
    ClipPtr section = keep({"info", c.section});
    ClipPtr other = keep({"info", c.other});
    ASSERT_EQ(section->currentFrame(), 1);
    EXPECT_TRUE(other->visible());

    // The name appears twice because the section clip contains a button of the same name. Tapping
    // that button moves the section from frame 1, closed, to frame 2, its page.
    tap({"info", c.section, c.section});
    EXPECT_EQ(section->currentFrame(), 2);
    EXPECT_FALSE(other->visible());
    run(10);
    EXPECT_EQ(section->currentFrame(), 2) << "the page stays until closed";
    EXPECT_FALSE(section->isPlaying());

    // The page covers the card: its own close button sits over the panel's back button.
    tap({"info", c.section, "x_btn"});
    EXPECT_EQ(section->currentFrame(), 1);
    EXPECT_TRUE(other->visible());
    EXPECT_EQ(panel().currentFrame(), kOpen) << "closing the page leaves the panel open";
    // If the closing tap also reached the back button underneath, the panel would start to play
    // and these ticks would carry it past frame 161.
    run(10);
    EXPECT_EQ(panel().currentFrame(), kOpen);
    EXPECT_TRUE(pages_->opened().empty());
}

INSTANTIATE_TEST_SUITE_P(Sections, InfoLegal,
                         ::testing::Values(LegalCase{"imprint", "impressum_btn", "privacy_btn"},
                                           LegalCase{"privacy", "privacy_btn", "impressum_btn"}),
                         [](const ::testing::TestParamInfo<LegalCase>& p) { return std::string(p.param.what); });

// Frame 1 is the closed section and the pages follow from frame 2 to the last one. Next and back
// move by one frame and stop there, and the other section stays hidden for as long as a page is
// open.
TEST_F(InfoPanel, PrivacyPagesStepOneAtATimeBetweenClosedAndTheLastPage) {
    openPanel();
    ClipPtr privacy = keep({"info", "privacy_btn"});
    ClipPtr imprint = keep({"info", "impressum_btn"});
    // Taken from the content, so pages can be added without touching the test.
    const int last = privacy->totalFrames();
    ASSERT_GE(last, 4) << "at least three pages";
    const Path next = {"info", "privacy_btn", "next_btn"}, back = {"info", "privacy_btn", "back_btn"};

    tap({"info", "privacy_btn", "privacy_btn"});
    // With five frames the loop taps three times, going 2 to 3, 3 to 4 and 4 to 5. The ticks after
    // each tap would reveal a section that plays on instead of stopping.
    for (int page = 2; page < last; ++page) {
        tap(next);
        run(3);
        EXPECT_EQ(privacy->currentFrame(), page + 1);
        EXPECT_FALSE(privacy->isPlaying());
        EXPECT_FALSE(imprint->visible());
    }
    tap(next);
    run(3);
    EXPECT_EQ(privacy->currentFrame(), last) << "next on the last page stays there";

    tap(back);
    EXPECT_EQ(privacy->currentFrame(), last - 1);
    // With five frames the section is on 4 here, and the loop taps twice to arrive on 2, the first
    // page.
    for (int page = last - 1; page > 2; --page) tap(back);
    EXPECT_EQ(privacy->currentFrame(), 2);
    EXPECT_FALSE(imprint->visible());
    tap(back);
    EXPECT_EQ(privacy->currentFrame(), 1) << "back on the first page closes the statement";
    EXPECT_TRUE(imprint->visible());
    EXPECT_EQ(panel().currentFrame(), kOpen);
}

// ---- the rating prompt --------------------------------------------------------------------

struct AnswerCase {
    const char* what;
    const char* answer;
    int frame;
    // The two answers lead to different frames, each with its own button for declining, so the
    // name depends on the answer.
    const char* nothanks;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

class InfoAnswer : public InfoPanel, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(InfoAnswer, NoThanksClosesThePanelAndTheNextOpeningAsksAgain) {
    const AnswerCase& c = GetParam();
    openPanel();
    // Held because the closing panel may drop the prompt, while its frame is still read after that
    // tap.
    ClipPtr question = keep(kPrompt);
    EXPECT_EQ(question->currentFrame(), 1);
    run(5);
    EXPECT_EQ(question->currentFrame(), 1) << "the question waits for an answer";

    tap(prompt(c.answer));
    run(5);
    EXPECT_EQ(question->currentFrame(), c.frame);
    EXPECT_FALSE(question->isPlaying());
    EXPECT_EQ(panel().currentFrame(), kOpen);

    tap(prompt(c.nothanks));
    EXPECT_TRUE(panel().isPlaying()) << "no, thanks plays on the panel two levels up";
    // Declining has to move the panel and not the prompt, which keeps showing the answer while the
    // panel leaves.
    EXPECT_EQ(question->currentFrame(), c.frame);
    runUntilRest();
    EXPECT_EQ(panel().currentFrame(), kClosed);
    EXPECT_TRUE(pages_->opened().empty());

    tap({"marke"});
    runUntilRest();
    // Looked up afresh, since the clip held above may belong to the earlier opening. The prompt
    // now on screen must be back at its question.
    EXPECT_EQ(at(kPrompt).currentFrame(), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, InfoAnswer,
                         ::testing::Values(AnswerCase{"liked", "yes_btn", 2, "nothanks_btn"},
                                           AnswerCase{"not_liked", "no_btn", 3, "nothanks_btn2"}),
                         [](const ::testing::TestParamInfo<AnswerCase>& p) { return std::string(p.param.what); });

// ---- how it looks -------------------------------------------------------------------------

constexpr std::uint32_t kCream = 0xfff6e4;

// Renders each screen into a folder of the test's own (kept with WM_KEEP_PICTURES) and checks a
// few pixels that show the screen is really there.
TEST_F(InfoPanel, ScreensDrawTheCardAndThePages) {
    OffscreenFrame frame(raster_);
    ASSERT_TRUE(frame.ok()) << frame.error();
    wmtest::PictureDir pictures("info");
    const std::filesystem::path& dir = pictures.path();
    // Draws the stage as it stands, without a tick. The pixel checks read the picture drawn last,
    // so each of them has to follow its own shot.
    auto shot = [&](const char* name) {
        frame.draw(stage_->root());
        EXPECT_TRUE(frame.writePng((dir / (std::string(name) + ".png")).string())) << frame.error();
    };

    runUntilRest();
    shot("closed");
    EXPECT_NE(frame.pixel(640, 300), kCream) << "closed, the menu shows";
    EXPECT_EQ(frame.pixel(43, 606), kCream) << "the stamp's paper, by its perforated edge";

    tap({"marke"});
    // Eight ticks after the tap the card is still on its way, so this picture shows the movement.
    run(8);
    shot("opening");
    runUntilRest();
    shot("open");
    EXPECT_EQ(frame.pixel(640, 640), kCream) << "the card's paper";
    // The same point is read again for the imprint and the privacy pages. Each has a band of
    // another colour there, so the value tells which of them lies on top.
    EXPECT_EQ(frame.pixel(640, 56), 0xdc6430) << "the card's title band";

    tap({"info", "impressum_btn", "impressum_btn"});
    shot("imprint");
    EXPECT_EQ(frame.pixel(640, 56), 0x5a3a28) << "the imprint's band over the card's";
    tap({"info", "impressum_btn", "x_btn"});

    tap({"info", "privacy_btn", "privacy_btn"});
    for (int page = 1; page <= 4; ++page) {
        shot(("privacy_" + std::to_string(page)).c_str());
        EXPECT_EQ(frame.pixel(640, 56), 0x3f7f8c) << "privacy page " << page;
        // Steps on after the picture is taken, so the first pass draws the page that the opening
        // tap brought up.
        tap({"info", "privacy_btn", "next_btn"});
    }
    // An open page covers the card, so it has to be closed before the prompt can be tapped.
    tap({"info", "privacy_btn", "x_btn"});

    tap(prompt("yes_btn"));
    shot("liked");
    tap(prompt("nothanks_btn"));
    run(6);
    shot("closing");
    runUntilRest();
    // Opening the panel again brings back the unanswered question, which is needed to reach the
    // other answer's screen.
    tap({"marke"});
    runUntilRest();
    tap(prompt("no_btn"));
    shot("not_liked");
}

}  // namespace
}  // namespace wm
