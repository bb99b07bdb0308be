// The small services: which addresses may be opened, the settings files, the recorded headless
// sound and adverts, the desktop advert stand-in and the desktop mixer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL_mixer.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/headless/headless_services.h"
#include "runtime/log.h"
#include "runtime/sdl/sdl_services.h"

namespace fs = std::filesystem;

namespace {

// Owns a fresh folder for one scope. The path stays empty if the folder could not be made, and the
// destructor then removes nothing.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "wm-services-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    // The name may hold folders, which are made first. Binary mode keeps the bytes exactly as
    // given, which the WAV data needs, and the temporary stream is closed when the statement ends,
    // so a reader may open the file straight after.
    void write(const std::string& name, const std::string& text) const {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << text;
    }
    fs::path path;
};

// ---- addresses -----------------------------------------------------------------------------

TEST(Addresses, OnlyAbsoluteWebAddressesAreOpenable) {
    struct Case {
        std::string address;
        bool openable;
    };
    // The entry with an explicit length carries a NUL: 20 characters of address, the NUL and four
    // more make 25. Without the length the string would end at the NUL and turn into a good
    // address. Among the ports, 99999 is beyond 65535 and `8o` ends in a letter.
    const std::vector<Case> cases = {
        {"https://example.com", true},
        {"https://example.com/", true},
        {"http://example.com/path/page?q=1&r=2#part", true},
        {"https://sub.example.co.uk/a-b_c~d", true},
        {"https://example.com:8443/x", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"https://192.0.2.1/", true},
        {"https://[2001:db8::1]/", true},
        {"https://[2001:db8::1]:8080/", true},
        {"https://example.com?q", true},

        {"", false},
        {"example.com", false},
        {"www.example.com/page", false},
        {"//example.com", false},
        {"ftp://example.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"market://details?id=x", false},
        {"intent://example.com", false},
        {"https:example.com", false},
        {"https:/example.com", false},
        {"https://", false},
        {"https:///path", false},
        {"https://?q", false},
        {"https://:443/", false},
        {"https://example.com:/", false},
        {"https://example.com:99999/", false},
        {"https://example.com:8o/", false},
        {"https://example..com/", false},
        {"https://.example.com/", false},
        {"https://-example.com/", false},
        {"https://exa_mple.com/", false},
        {"https://user@example.com/", false},
        {"https://example.com@elsewhere.test/", false},
        {"https://[::1/", false},
        {"https://exa mple.com/", false},
        {"https://example.com/a b", false},
        {" https://example.com/", false},
        {"https://example.com/\n", false},
        {"https://example.com/\t", false},
        {"https://example.com/\r\nX: y", false},
        {std::string("https://example.com/\0evil", 25), false},
        {"https://example.com/\x7f", false},
        {"https://ex\xc3\xa4mple.com/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("address \"" + c.address + "\"");
        EXPECT_EQ(wm::isOpenableAddress(c.address), c.openable);
    }
}

TEST(Pages, RefusedAddressesAreLoggedAndNeverOpened) {
    const std::vector<std::string> refused = {"", "file:///etc/passwd", "javascript:void(0)",
                                              "https://exa mple.com", "mailto:a@example.com"};
    for (const auto& a : refused) {
        SCOPED_TRACE(a);
        // A new log for each address, so that exactly one line can be asked for.
        wm::DebugLog log;
        wm::SdlPages desktop(log);
        EXPECT_FALSE(desktop.open(a));
        ASSERT_EQ(log.lines().size(), 1u);
        // The address goes into the message as it was given; for the empty one the line is just
        // the prefix with its closing space.
        EXPECT_EQ(log.lines()[0], "page refused: " + a);

        wm::DebugLog hlog;
        wm::HeadlessPages headless(hlog);
        EXPECT_FALSE(headless.open(a));
        EXPECT_TRUE(headless.opened().empty());
        EXPECT_EQ(headless.refused(), std::vector<std::string>{a});
        // Ties the two implementations together: a refusal must read the same on the desktop and
        // headless.
        EXPECT_EQ(hlog.lines(), log.lines());
    }
}

TEST(Pages, HeadlessRecordsOpenedAddressesInOrder) {
    wm::DebugLog log;
    // The refused address sits between two accepted ones, so the test shows that it leaves no
    // trace in the opened list and that the call after it still works.
    wm::HeadlessPages pages(log);
    EXPECT_TRUE(pages.open("https://example.com/store"));
    EXPECT_FALSE(pages.open("ftp://example.com/"));
    EXPECT_TRUE(pages.open("http://example.com/support"));
    EXPECT_EQ(pages.opened(), (std::vector<std::string>{"https://example.com/store", "http://example.com/support"}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"page refused: ftp://example.com/"});
}

// ---- settings ------------------------------------------------------------------------------

TEST(Settings, ShippedSettingsAreCompletePlaceholders) {
    wm::DebugLog log;
    wm::Settings s = wm::loadSettings(std::string(WM_SOURCE_DIR) + "/content", "", log);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty log.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    for (const std::string* page : {&s.profilePage, &s.socialPage, &s.storePage, &s.supportPage}) {
        SCOPED_TRACE(*page);
        EXPECT_TRUE(wm::isOpenableAddress(*page));
        // rfind with position 0 can match only at the very start, which makes this a test for the
        // prefix.
        EXPECT_EQ(page->rfind("https://example.com/", 0), 0u);
    }
    // regex_match must cover the whole text: the prefix, 16 digits, a slash and 10 digits, with
    // nothing before or after.
    EXPECT_TRUE(std::regex_match(s.advertUnitId, std::regex("ca-app-pub-[0-9]{16}/[0-9]{10}"))) << s.advertUnitId;
}

TEST(Settings, UserFileOverridesKeyByKey) {
    // The `//` line is part of the text handed to the loader, so the cases that log nothing also
    // prove that comments are accepted in a settings file.
    const std::string base = R"({
        // shipped values
        "profilePage": "https://example.com/profile",
        "socialPage": "https://example.com/social",
        "storePage": "https://example.com/store",
        "supportPage": "https://example.com/support",
        "advertUnitId": "unit-base"
    })";
    struct Case {
        const char* what;
        std::optional<std::string> content;   // nullopt: no file
        std::optional<std::string> user;
        wm::Settings expected;
        std::vector<std::string> logged;      // each a part of one log line, in order
    };
    // Filled by position, in the order profile, social, store, support, advert unit; a change to
    // the order of the fields in Settings would silently shift these values.
    const wm::Settings baseValues{"https://example.com/profile", "https://example.com/social",
                                  "https://example.com/store", "https://example.com/support", "unit-base"};
    wm::Settings storeOverridden = baseValues;
    storeOverridden.storePage = "https://example.com/other-store";
    wm::Settings unitOverridden = baseValues;
    unitOverridden.advertUnitId = "unit-user";

    // Three rules show here. A bad value or a damaged file costs only what it holds, and the other
    // file still counts. Keys are case-sensitive: `storepage` is unknown. The ignored values are
    // logged with `socialPage` before `storePage`, although the file has them the other way round.
    const std::vector<Case> cases = {
        {"no user file (the usual case, not worth a line)", base, std::nullopt, baseValues, {}},
        {"one key overridden", base, R"({"storePage": "https://example.com/other-store"})", storeOverridden, {}},
        {"empty user object", base, "{}", baseValues, {}},
        {"damaged user file", base, R"({"storePage": )", baseValues, {"settings file damaged: ", "user/settings.json"}},
        {"user file not an object", base, R"(["https://example.com/x"])", baseValues, {"settings file damaged: "}},
        {"non-text values ignored", base, R"({"storePage": 5, "socialPage": null, "advertUnitId": "unit-user"})",
         unitOverridden, {"settings value ignored: ", "socialPage", "settings value ignored: ", "storePage"}},
        {"unknown key", base, R"({"storepage": "https://example.com/x"})", baseValues, {"settings key unknown: ", "storepage"}},
        {"no shipped file", std::nullopt, R"({"advertUnitId": "unit-user"})", wm::Settings{"", "", "", "", "unit-user"},
         {"settings file missing: ", "content/settings.json"}},
        {"damaged shipped file", "{{", R"({"storePage": "https://example.com/other-store"})",
         wm::Settings{"", "", "https://example.com/other-store", "", ""}, {"settings file damaged: ", "content/settings.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        fs::create_directories(t.path / "content");
        fs::create_directories(t.path / "user");
        // Both folders exist in each case; nullopt leaves out only the file, so a missing file is
        // what is tested and not a missing folder.
        if (c.content) t.write("content/settings.json", *c.content);
        if (c.user) t.write("user/settings.json", *c.user);
        wm::DebugLog log;
        wm::Settings s = wm::loadSettings((t.path / "content").string(), (t.path / "user").string(), log);
        EXPECT_EQ(s.profilePage, c.expected.profilePage);
        EXPECT_EQ(s.socialPage, c.expected.socialPage);
        EXPECT_EQ(s.storePage, c.expected.storePage);
        EXPECT_EQ(s.supportPage, c.expected.supportPage);
        EXPECT_EQ(s.advertUnitId, c.expected.advertUnitId);

        std::string all;
        for (const auto& l : log.lines()) all += l + "\n";
        // Each search starts where the last part was found, so the parts must come in the listed
        // order, while several of them may lie on one line. For the ignored values the second
        // prefix is found only after `socialPage`, which proves a second line.
        std::size_t at = 0;
        for (const auto& part : c.logged) {
            at = all.find(part, at);
            // Must stop the test here: with npos as the next starting point no later search could
            // succeed.
            ASSERT_NE(at, std::string::npos) << "missing \"" << part << "\" in log:\n" << all;
        }
        // An empty list is a demand of its own, that nothing at all is logged; the loop above
        // would accept any log.
        if (c.logged.empty()) {
            EXPECT_TRUE(log.lines().empty()) << all;
        }
    }
}

// A FIFO as either settings file would block a plain open for ever; it is logged as unreadable
// and the other file still counts (run in a child with an alarm, so a hang fails).
TEST(Settings, AFifoInPlaceOfASettingsFileIsUnreadableAndDoesNotBlock) {
    struct Case {
        const char* fifo;         // which file is a FIFO
        const char* other;        // the other file's place
        const char* expectStore;  // storePage read from the other file
    };
    const Case cases[] = {
        {"user/settings.json", "content/settings.json", "https://example.com/store"},
        {"content/settings.json", "user/settings.json", "https://example.com/store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        TempDir t;
        fs::create_directories(t.path / "content");
        fs::create_directories(t.path / "user");
        // Only the other file has a store address, so reading it back proves that the loader went
        // past the FIFO, whichever of the two it reads first.
        t.write(c.other, R"({"storePage": "https://example.com/store"})");
        ASSERT_EQ(::mkfifo((t.path / c.fifo).c_str(), 0600), 0);
        // Opening a FIFO for reading waits for a writer, and there is none, so a plain open would
        // sit until the alarm kills the child, which is not an exit with code 0. std::exit does
        // not destroy the locals of the enclosing scopes, so the child leaves the folder alone and
        // the parent removes it. The pattern wants the message right behind `log:`, so it must be
        // the first line logged.
        EXPECT_EXIT(
            {
                ::alarm(10);
                wm::DebugLog log;
                wm::Settings s = wm::loadSettings((t.path / "content").string(), (t.path / "user").string(), log);
                std::string all;
                for (const auto& l : log.lines()) all += l + ";";
                std::fprintf(stderr, "store:%s log:%s\n", s.storePage.c_str(), all.c_str());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0),
            std::string("store:") + c.expectStore + " log:settings file unreadable: .*" + c.fifo + ": not a regular file");
    }
}

// ---- headless sound ------------------------------------------------------------------------

TEST(HeadlessSound, RecordsEveryCallAndTracksChannels) {
    wm::HeadlessSound sound;
    wm::ChannelId intro = sound.play("intro_music96.mp3", 0);
    wm::ChannelId menu = sound.play("menu_music96.mp3", 999);
    // 0 is kept for "no channel": it is never handed out, and asking about it or stopping it is
    // harmless.
    EXPECT_NE(intro, 0);
    EXPECT_NE(menu, intro);
    EXPECT_TRUE(sound.isPlaying(intro));
    EXPECT_TRUE(sound.isPlaying(menu));
    EXPECT_FALSE(sound.isPlaying(0));
    // An id that has not been given out yet counts as not playing.
    EXPECT_FALSE(sound.isPlaying(menu + 1));

    sound.stop(intro);
    EXPECT_FALSE(sound.isPlaying(intro));
    EXPECT_TRUE(sound.isPlaying(menu));
    sound.stop(intro);   // already stopped: recorded, nothing else
    sound.stop(0);
    sound.setAmbient(true);
    // Gets id 3 although channel 1 has been stopped: ids go on counting and are not reused, so an
    // old id cannot come to mean a newer sound.
    wm::ChannelId map = sound.play("map3_music96.mp3", 2);
    sound.stopAll();
    EXPECT_FALSE(sound.isPlaying(menu));
    EXPECT_FALSE(sound.isPlaying(map));
    sound.setAmbient(false);

    // Plays are listed with the id they returned, and stops are listed even when they change
    // nothing. The isPlaying questions in between leave no entry, so the list holds commands only.
    const std::vector<std::string> expected = {
        "play intro_music96.mp3 0 -> 1",
        "play menu_music96.mp3 999 -> 2",
        "stop 1",
        "stop 1",
        "stop 0",
        "ambient 1",
        "play map3_music96.mp3 2 -> 3",
        "stopAll",
        "ambient 0",
    };
    EXPECT_EQ(sound.calls(), expected);
}

TEST(HeadlessSound, FinishedChannelIsNoLongerPlaying) {
    wm::HeadlessSound sound;
    wm::ChannelId a = sound.play("intro_music96.mp3", 0);
    wm::ChannelId b = sound.play("menu_music96.mp3", 0);
    // Stands for a sound reaching its end by itself, which a headless run has no audio to bring
    // about.
    sound.finish(a);
    EXPECT_FALSE(sound.isPlaying(a));
    EXPECT_TRUE(sound.isPlaying(b));
    EXPECT_EQ(sound.calls().size(), 2u);   // running out is not a call the game made
}

// ---- adverts -------------------------------------------------------------------------------

std::vector<wm::AdvertNotice> pumped(wm::AdvertService& ads, std::vector<wm::AdvertNotice>& seen) {
    // The vector must be the one the listener writes to. Clearing it first means the result holds
    // just what this one pump delivered; it also wipes anything delivered too early, so the tests
    // check for that before they call this.
    seen.clear();
    ads.pump();
    return seen;
}

TEST(HeadlessAdverts, RequestsCountOnlyWhenSupportedAndInitialised) {
    struct Case {
        const char* what;
        bool supported;
        bool initialise;
        std::vector<std::string> calls;
        bool initialised;
    };
    // The second case parts the two records: the call to initialise is listed, but without support
    // it does not take effect, and the requests after it are not listed.
    const std::vector<Case> cases = {
        {"unsupported, not initialised", false, false, {}, false},
        {"unsupported, initialised anyway", false, true, {"initialise unit-1"}, false},
        {"supported, not initialised", true, false, {}, false},
        {"supported and initialised", true, true, {"initialise unit-1", "request unit-1", "request unit-1"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wm::HeadlessAdverts ads;
        ads.setSupported(c.supported);
        EXPECT_EQ(ads.supported(), c.supported);
        if (c.initialise) ads.initialise("unit-1");
        ads.requestInterstitial("unit-1");
        ads.requestInterstitial("unit-1");   // a request does not wait for the one before
        EXPECT_EQ(ads.calls(), c.calls);
        EXPECT_EQ(ads.initialised(), c.initialised);
    }
}

TEST(HeadlessAdverts, NoticesArriveOnlyThroughPumpInOrder) {
    using N = wm::AdvertNotice;
    wm::HeadlessAdverts ads;
    std::vector<N> seen;
    ads.notify(N::FailedToLoad);   // before any listener: kept for the pump
    // The listener adds a notice while the pump is delivering. It has to wait for the next pump,
    // so the first round gives FailedToLoad, Loaded, Showing and the second only Closed. Handing
    // it out in the same round would let an advert close while its Showing was still being dealt
    // with.
    ads.setListener([&](N n) {
        seen.push_back(n);
        if (n == N::Showing) ads.notify(N::Closed);   // arrives on the next pump
    });
    ads.notify(N::Loaded);
    ads.notify(N::Showing);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(pumped(ads, seen), (std::vector<N>{N::FailedToLoad, N::Loaded, N::Showing}));
    EXPECT_EQ(pumped(ads, seen), std::vector<N>{N::Closed});
    // A notice is delivered once; a further pump finds nothing left.
    EXPECT_TRUE(pumped(ads, seen).empty());
}

TEST(DesktopAdverts, WithoutDemoNothingHappens) {
    // The default is no demo. Initialising, requesting and closing are then accepted without
    // effect, so a caller need not ask supported() first.
    wm::SdlAdverts ads;
    std::vector<wm::AdvertNotice> seen;
    ads.setListener([&](wm::AdvertNotice n) { seen.push_back(n); });
    EXPECT_FALSE(ads.supported());
    ads.initialise("unit");
    ads.requestInterstitial("unit");
    ads.closeDemo();
    ads.pump();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(ads.demoShowing());
}

TEST(DesktopAdverts, DemoShowsAStandInUntilClosed) {
    using N = wm::AdvertNotice;
    wm::SdlAdverts ads(/*demo=*/true);
    std::vector<N> seen;
    ads.setListener([&](N n) { seen.push_back(n); });
    EXPECT_TRUE(ads.supported());

    ads.requestInterstitial("unit");   // before initialise: ignored
    EXPECT_TRUE(pumped(ads, seen).empty());
    EXPECT_FALSE(ads.demoShowing());

    ads.initialise("unit");
    ads.requestInterstitial("unit");
    EXPECT_TRUE(seen.empty());   // only pump delivers
    EXPECT_EQ(pumped(ads, seen), (std::vector<N>{N::Loaded, N::Showing}));
    EXPECT_TRUE(ads.demoShowing());

    ads.closeDemo();
    // Closing takes effect at once, but the listener hears of it only at the next pump.
    EXPECT_FALSE(ads.demoShowing());
    EXPECT_EQ(pumped(ads, seen), std::vector<N>{N::Closed});
    ads.closeDemo();   // nothing showing any more
    EXPECT_TRUE(pumped(ads, seen).empty());
}

TEST(DesktopAdverts, TwoRequestsNeedTwoCloses) {
    using N = wm::AdvertNotice;
    wm::SdlAdverts ads(true);
    std::vector<N> seen;
    ads.setListener([&](N n) { seen.push_back(n); });
    ads.initialise("unit");
    ads.requestInterstitial("unit");
    ads.requestInterstitial("unit");
    // The second request is neither merged with the first nor dropped: each brings its own Loaded
    // and Showing.
    EXPECT_EQ(pumped(ads, seen), (std::vector<N>{N::Loaded, N::Showing, N::Loaded, N::Showing}));
    ads.closeDemo();
    // What is showing is counted and not just flagged: with two shown, the first close leaves one
    // and the second leaves none.
    EXPECT_TRUE(ads.demoShowing());
    ads.closeDemo();
    EXPECT_FALSE(ads.demoShowing());
    EXPECT_EQ(pumped(ads, seen), (std::vector<N>{N::Closed, N::Closed}));
}

// ---- desktop sound -------------------------------------------------------------------------

// A mono 16-bit tone of `ms` milliseconds as a WAV file.
std::string toneWav(int ms) {
    const std::uint32_t rate = 22050;
    // Integer arithmetic: 3000 ms give 66150 samples, and 50 ms give 1102, the half sample being
    // dropped. The product is formed before the division and must fit 32 bits, which it does up to
    // about 194 seconds.
    const std::uint32_t samples = rate * static_cast<std::uint32_t>(ms) / 1000;
    std::string data;
    for (std::uint32_t i = 0; i < samples; ++i) {
        // A square wave: the sign changes every 25 samples, so one period is 50 samples, or 441 Hz
        // at this rate.
        std::int16_t v = (i / 25) % 2 ? 3000 : -3000;
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    // These copy a number's bytes as they lie in memory. WAV fields are little-endian, so the
    // helpers, like the sample loop above, rely on a little-endian machine.
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out its own 8 bytes: the header has 44, so it is 36 plus the data. The
    // fmt chunk is 16 bytes long: format 1 (PCM), one channel, the rate, bytes per second (rate
    // times 2), 2 bytes per frame and 16 bits per sample.
    return "RIFF" + u32(36 + static_cast<std::uint32_t>(data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
           u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<std::uint32_t>(data.size())) + data;
}

class DesktopSound : public ::testing::Test {
protected:
    // The dummy driver is only a default: with overwrite at 0, a driver already named in the
    // environment stays in use. The files go into a `music` folder below the root that the player
    // is given, and play() takes the bare file name.
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        music.write("music/long.wav", toneWav(3000));
        music.write("music/short.wav", toneWav(50));
        music.write("music/garbage.mp3", std::string(4000, '\x5a'));
        sound = std::make_unique<wm::SdlSound>(music.path.string(), log);
        // Skipping in SetUp keeps the test body from running. The message takes the log's first
        // line, where a failed start gives its reason.
        if (!sound->available()) GTEST_SKIP() << "no audio device: " << log.lines().front();
    }
    template <class Pred>
    bool waitFor(Pred pred) {
        // Pumps on the calling thread between checks, since a sound's start and end are followed
        // up there, and gives up after ten seconds instead of hanging. The condition is tried
        // before the first pump, so one that already holds returns at once.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            sound->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Sounds the mixer plays: on its channels and on its one music stream.
    static int playing() { return Mix_Playing(-1) + Mix_PlayingMusic(); }
    // Counts in the same way as playing(), so the tests need not know whether a sound went to a
    // channel or to the music stream.
    static int held() { return Mix_Paused(-1) + Mix_PausedMusic(); }

    // The order matters at the end: members are destroyed in reverse, so the player goes first,
    // while its log and the folder with its files still exist.
    TempDir music;
    wm::DebugLog log;
    std::unique_ptr<wm::SdlSound> sound;
};

TEST_F(DesktopSound, MissingFilesGiveSilentChannels) {
    // Two of the names would lead to the existing file, one from inside the music folder and one
    // from the root above it. They count as missing all the same: a name with a folder in it is
    // not followed.
    for (const std::string name : {"nothere.mp3", "../music/long.wav", "music/long.wav", ""}) {
        SCOPED_TRACE(name);
        log.clear();
        wm::ChannelId id = sound->play(name, 0);
        // Even a missing sound gets a real id, so the caller can stop it or ask about it like any
        // other.
        EXPECT_NE(id, 0);
        EXPECT_FALSE(sound->isPlaying(id));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"sound missing: " + name});
    }
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(DesktopSound, PlaysAfterDecodingAndStops) {
    wm::ChannelId a = sound->play("long.wav", 0);
    wm::ChannelId b = sound->play("long.wav", 3);
    EXPECT_NE(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(sound->isPlaying(a));   // still decoding counts as playing
    // The tones last three seconds, which leaves time to see both playing at once and to make the
    // checks below before either ends.
    ASSERT_TRUE(waitFor([] { return playing() == 2; }));
    EXPECT_TRUE(sound->isPlaying(a));
    EXPECT_TRUE(sound->isPlaying(b));

    sound->stop(a);
    EXPECT_FALSE(sound->isPlaying(a));
    EXPECT_TRUE(sound->isPlaying(b));
    // Checked without a pump in between: a stop reaches the mixer at once.
    EXPECT_EQ(playing(), 1);
    sound->stop(a);   // again: nothing
    sound->stop(0);
    sound->stopAll();
    EXPECT_FALSE(sound->isPlaying(b));
    EXPECT_EQ(playing(), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopSound, StopBeforeStartCancels) {
    wm::ChannelId id = sound->play("long.wav", 0);
    // Comes before any pump, so the sound has not been started yet and the stop has to hold for a
    // start still to come.
    sound->stop(id);
    EXPECT_FALSE(sound->isPlaying(id));
    // A later sound on the same worker proves the cancelled one has been dealt with.
    wm::ChannelId later = sound->play("long.wav", 0);
    ASSERT_TRUE(waitFor([] { return playing() >= 1; }));
    // Gives a sound that was wrongly started time to show up; the count must still be one, the
    // later sound.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(playing(), 1);
    EXPECT_FALSE(sound->isPlaying(id));
    EXPECT_TRUE(sound->isPlaying(later));
}

TEST_F(DesktopSound, ShortSoundEnds) {
    wm::ChannelId id = sound->play("short.wav", 0);
    // The end is noticed without any stop from the caller; pumping inside waitFor is enough.
    EXPECT_TRUE(waitFor([&] { return !sound->isPlaying(id); }));
    EXPECT_TRUE(log.lines().empty());
}

// While the window cannot be seen the music holds where it is, and goes on from there.
TEST_F(DesktopSound, AHeldSoundDoesNotRunOutAndGoesOnWhenLetGo) {
    struct Case {
        const char* what;
        bool holdBeforeItStarts;   // still decoding when held
    };
    // Both rounds use the same player, so the second also shows that letting go leaves nothing
    // held over from the first.
    for (const Case& c : {Case{"held while it plays", false}, Case{"held while it decodes", true}}) {
        SCOPED_TRACE(c.what);
        wm::ChannelId id = sound->play("short.wav", 0);
        if (!c.holdBeforeItStarts) {
            ASSERT_TRUE(waitFor([] { return playing() == 1; }));
        }
        sound->setPaused(true);
        EXPECT_TRUE(sound->paused());
        // Well past the sound's 50 ms, and past the decoding.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sound->pump();
        EXPECT_TRUE(sound->isPlaying(id)) << "a held sound ran out";
        // Holds in the second case too: a sound whose decoding ends during the hold is handed to
        // the mixer paused, neither left out nor started.
        EXPECT_EQ(held(), 1);
        sound->setPaused(false);
        EXPECT_TRUE(waitFor([&] { return !sound->isPlaying(id); })) << "a let-go sound never ended";
        EXPECT_EQ(held(), 0);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopSound, UndecodableFileIsLoggedAndSilent) {
    wm::ChannelId id = sound->play("garbage.mp3", 0);
    // Until decoding has failed, the id counts as playing, just as for a good file; waiting for it
    // to stop is therefore waiting for the failure.
    ASSERT_TRUE(waitFor([&] { return !sound->isPlaying(id); }));
    sound->pump();
    ASSERT_EQ(log.lines().size(), 1u);
    // Only the beginning is compared, so the message may go on with a reason whose wording the
    // test does not fix.
    EXPECT_EQ(log.lines()[0].rfind("sound undecodable: garbage.mp3", 0), 0u) << log.lines()[0];
}

// A track is streamed from its file, not decoded whole; one that starts while another streams
// is decoded whole beside it. Each keeps its loop count: the plays after the first.
TEST_F(DesktopSound, TracksStreamOneAtATimeAndKeepTheirLoopCounts) {
    wm::ChannelId first = sound->play("long.wav", 0);
    ASSERT_TRUE(waitFor([] { return Mix_PlayingMusic() == 1; })) << "the first track is not streamed";
    // No mixer channel is in use, so the one sound heard comes from the music stream.
    EXPECT_EQ(Mix_Playing(-1), 0);
    // SDL_mixer has a single music stream, and the first track holds it. This one must turn up on
    // a channel, although it plays the same file.
    wm::ChannelId beside = sound->play("long.wav", 0);
    ASSERT_TRUE(waitFor([] { return Mix_Playing(-1) == 1; })) << "a second track does not play beside the first";
    EXPECT_TRUE(sound->isPlaying(first));
    EXPECT_TRUE(sound->isPlaying(beside));
    sound->stop(first);
    // Stopping the first frees the stream, but the second stays on its channel and is not moved
    // over.
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_TRUE(sound->isPlaying(beside));
    sound->stopAll();

    // 50 ms played six times: still going after two plays, and for at least four (the mixer
    // says the stream is over as its last buffer goes out), over in the end.
    const auto began = std::chrono::steady_clock::now();
    // Goes to the stream again, which stopAll has left free. Six plays of 50 ms make about 300 ms,
    // so the look after 120 ms falls behind the second play and well before the end.
    wm::ChannelId looped = sound->play("short.wav", 5);
    ASSERT_TRUE(waitFor([] { return Mix_PlayingMusic() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    sound->pump();
    EXPECT_TRUE(sound->isPlaying(looped)) << "the loops were not played";
    EXPECT_TRUE(waitFor([&] { return !sound->isPlaying(looped); })) << "it loops for ever";
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(200));
    EXPECT_TRUE(log.lines().empty());
}

TEST(DesktopSoundOff, NoDeviceMeansSilenceAndOneLogLine) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // Copied before the variable is changed, because setenv may invalidate the text getenv pointed
    // to. The old pointer is afterwards used only to tell "was set" from "was not set".
    std::string saved = before ? before : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    TempDir music;
    music.write("music/long.wav", toneWav(100));
    wm::DebugLog log;
    {
        // Lives in its own block so that it is gone before the environment is put back and the log
        // is counted; anything logged while closing down would count as well.
        wm::SdlSound sound(music.path.string(), log);
        EXPECT_FALSE(sound.available());
        wm::ChannelId a = sound.play("long.wav", 0);
        // With no device, even a name that does not exist adds no line of its own. Both calls
        // still return ids that differ, so the game can run on without a special case for silence.
        wm::ChannelId b = sound.play("nothere.mp3", 0);
        EXPECT_NE(a, 0);
        EXPECT_NE(b, a);
        EXPECT_FALSE(sound.isPlaying(a));
        sound.stop(a);
        sound.stopAll();
        sound.setAmbient(true);
        sound.pump();
    }
    // Leaves the environment as it was found, since the tests share one process and the other
    // sound tests choose their driver through the same variable.
    if (before) ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else ::unsetenv("SDL_AUDIODRIVER");
    // One line for the whole life of the player, however many calls are made: the reason is given
    // once and not for each sound.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("sound off: ", 0), 0u) << log.lines()[0];
}

}  // namespace
