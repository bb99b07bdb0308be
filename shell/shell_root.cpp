/*
 * Runs the app as one long timeline: setup hangs actions on frames and labels, and these start and
 * stop music, load levels, show the map and save progress. Screens and clips work together through
 * named fields on the root clip, chiefly geladenerfilm (the level in play), musikquelle (the
 * current track), musicSilenced and currentScore. On the normal path init on frame 400 fills
 * currentScore before frame 401 reads it for the map buttons. A level is entered through firstLoad
 * or reload, left through unload, and LevelUp then compares geladenerfilm to decide whether the
 * score may rise. Other clips find the root by walking up their parents with shellRoot.
 */
#include "shell/shell_root.h"

#include <cmath>

#include "runtime/registry.h"
#include "runtime/stage.h"
#include "shell/menus.h"

namespace wm::shell {

namespace {

// The music rows: one sound and channel per screen, two per level (first visit, revisit).
const Track kTracks[] = {
    {"introsound", "introSound", "introChannel", "intro_music96.mp3", 0, ""},
    {"menusound", "menuSound", "menuChannel", "menu_music96.mp3", 999, "_menu"},
    {"menuzweisound", "menuzweiSound", "menuzweiChannel", "menu_music96.mp3", 999, "_menuzwei"},
    {"tutorialsound", "tutorialSound", "tutorialChannel", "tutorial_music96.mp3", 999, "_tutorial"},
    {"tutorialsoundzwei", "tutorialSoundzwei", "tutorialChannelzwei", "tutorial_music96.mp3", 999, "_tutorialzwei"},
    {"maptwosound", "maptwoSound", "maptwoChannel", "map2_music96.mp3", 999, "_mapzwei"},
    {"maptwosoundzwei", "maptwoSoundzwei", "maptwoChannelzwei", "map2_music96.mp3", 999, "_maptwozwei"},
    {"map3sound", "map3Sound", "map3Channel", "map3_music96.mp3", 999, "_map3"},
    {"map3soundzwei", "map3Soundzwei", "map3Channelzwei", "map3_music96.mp3", 999, "_map3zwei"},
    {"map4sound", "map4Sound", "map4Channel", "map4_music96.mp3", 999, "_map4"},
    {"map4soundzwei", "map4Soundzwei", "map4Channelzwei", "map4_music96.mp3", 999, "_map4zwei"},
    {"map5sound", "map5Sound", "map5Channel", "map5_music96.mp3", 999, "_map5"},
    {"map5soundzwei", "map5Soundzwei", "map5Channelzwei", "map5_music96.mp3", 999, "_map5zwei"},
};
// Dereferences the lookup unchecked, so the name must be the source of a row in kTracks.
const Track& track(const char* source) { return *trackBySource(source); }

// The tracks are picked by position in kTracks, so a row inserted there shifts every index after
// it: 5 and 6 are the first and repeat music of mountains1. The slots stand in the same order as
// kButtons.
const LevelSlot kSlots[] = {
    {"tutorial", "tutorial_laden", "tutorial_neuladen", &kTracks[3], &kTracks[4], false},
    {"mountains1", "mountains1_laden", "mountains1_neuladen", &kTracks[5], &kTracks[6], false},
    {"map3", "map3_laden", "map3_neuladen", &kTracks[7], &kTracks[8], true},
    {"map4", "map4_laden", "map4_neuladen", &kTracks[9], &kTracks[10], true},
    {"map5", "map5_laden", "map5_neuladen", &kTracks[11], &kTracks[12], true},
};

// Frame 401 silences the levels in this order.
const char* const kLevelChannelsAtMap[] = {"maptwoChannel", "maptwoChannelzwei", "tutorialChannel",
                                           "tutorialChannelzwei", "map3Channel", "map3Channelzwei",
                                           "map4Channel", "map4Channelzwei", "map5Channel", "map5Channelzwei"};

// The position is the level index that nextLevelIndex returns, so the order is the order of
// unlocking. showUnlockedButtons loops over exactly five entries.
const char* const kButtons[] = {"tutorial_btn", "mountains1_btn", "map3_btn", "map4_btn", "map5_btn"};

// May be null; the callers check it and carry on without sound.
SoundService* sound(Clip& c) { return c.stage().services().sound; }

// "ja" once the screen has stopped the current track itself (a stop point, not the background);
// a new track clears it.
constexpr const char* kMusicSilenced = "musicSilenced";

// Stops a channel without deciding anything about the music: the background does this.
void haltChannel(Clip& shell, const std::string& channelField) {
    // The channel field does not exist until its track has been started once, hence the has check.
    // musicSilenced stays as it was, so activate can still restart a track halted this way.
    SoundService* snd = sound(shell);
    if (snd && shell.has(channelField)) snd->stop(static_cast<ChannelId>(shell.num(channelField)));
}

}  // namespace

// Null for a name that no row has. The rows are static, so the pointer stays valid for the whole
// run and callbacks may keep it.
const Track* trackBySource(const std::string& source) {
    for (const auto& t : kTracks)
        if (source == t.source) return &t;
    return nullptr;
}

// Null for anything that is not a level, including "keiner"; unload uses this to tell whether a
// level is in play.
const LevelSlot* slotByLevel(const std::string& level) {
    for (const auto& s : kSlots)
        if (level == s.level) return &s;
    return nullptr;
}

// ---- shell_api.h -----------------------------------------------------------------------------

Clip* shellRoot(Clip& from) {
    // The search begins with the clip itself, so the root passed in finds itself. A clip outside
    // the root's tree gets null.
    for (Clip* c = &from; c; c = c->parent())
        if (c->className() == kShellClass) return c;
    return nullptr;
}

int score(const Clip& shell) { return static_cast<int>(shell.num("currentScore")); }

// Returns an index into kButtons, or -1 when no level is left to play. Score 3 gives 2, the map3
// button; score 5 gives 4, the map5 button.
int nextLevelIndex(int s) {
    // Score 2 opens the second level, each further point one more; 0 and 1 open the tutorial
    // only; 6 finishes the last.
    if (s >= 6) return -1;
    return s >= 2 ? s - 1 : 0;
}

void showUnlockedButtons(Clip& buttons, int s) {
    // With score 3, next and finished are 2 and open is 3: the first three buttons show, the first
    // two carry the finished mark and the third glows. With score 6, next is -1, so all five show
    // and are marked, and no index matches the glow.
    const int next = nextLevelIndex(s);
    const int finished = next < 0 ? 5 : next;
    const int open = next < 0 ? 5 : next + 1;
    for (int i = 0; i < 5; ++i) {
        Clip* b = buttons.child(kButtons[i]);
        // A button missing from the layer is skipped, and its mark and glow with it.
        if (!b) continue;
        b->setVisible(i < open);
        if (Clip* mark = b->child("erledigt")) mark->setVisible(i < finished);
        if (Clip* glow = b->child("schimmer")) glow->setVisible(i == next);
    }
}

// Score 0 shares frame 1 with score 1, since frames count from 1.
int cloudFrameForScore(int s) { return std::clamp(s, 1, 6); }

void stopChannel(Clip& shell, const std::string& channelField) {
    // A screen that silences the current track keeps it silent through a trip to the background.
    const Track* current = trackBySource(shell.str("musikquelle"));
    // Stopping a channel other than the current one leaves the flag alone: with musikquelle at
    // "menusound", stopping introChannel has no effect on whether the menu music returns after a
    // trip to the background.
    if (current && channelField == current->channel) shell.set(kMusicSilenced, "ja");
    haltChannel(shell, channelField);
}

// The flag is set even without a sound service, and holds until the next startTrack sets it back
// to "nein".
void stopAllSound(Clip& shell) {
    shell.set(kMusicSilenced, "ja");
    if (SoundService* snd = sound(shell)) snd->stopAll();
}

// Does nothing when the clip is not a ShellRoot.
void neueAnzeige(Clip& shell) {
    if (auto* root = dynamic_cast<ShellRoot*>(&shell)) root->neueAnzeige();
}

// ---- the shell root --------------------------------------------------------------------------

void ShellRoot::setup() {
    set("currentScore", 0);
    set("geladenerfilm", "keiner");

    onFrame(47, [this] {
        if (SoundService* snd = sound(*this)) snd->setAmbient(true);
        logScreen("screenWidth", "screenHeight");
        startTrack(track("introsound"));
    });
    onFrame(121, [this] { stop(); });
    onFrame(122, [this] { stopChannel(*this, "introChannel"); });
    onFrame(322, [this] {
        // This also makes "menusound" the current source, which frame 400 relies on when it stops
        // menuChannel.
        startTrack(track("menusound"));
        stop();
        if (Clip* tap = child("interact"))
            tap->addPointerHandler(PointerType::Tap, "interact", [this](PointerEvent&) { play(); });
    });
    onFrame(323, [this] {
        // Starting at 2 passes the stop that the class vorderseite makes on its frame 1; that clip
        // then runs on to its stop on frame 78.
        if (Clip* front = child("vorderseite")) front->gotoAndPlay(2);
    });
    onFrame(341, [this] {
        if (Clip* social = child("social")) social->setVisible(false);
    });
    onFrame(400, [this] {
        setUpAdverts();
        // Has to come before frame 401, which reads the loaded score to decide which buttons to
        // show.
        init();
        logScreen("screenWidth2", "screenHeight2");
        stop();
        set("geladenerfilm", "keiner");
        // Coming from frame 322 the menu track is the current one, so this also marks the music
        // silenced, and a return from the background stays quiet until another track starts.
        stopChannel(*this, "menuChannel");
        gotoAndPlay("film_entladen");
    });
    onFrame(401, [this] {
        stop();
        set("geladenerfilm", "keiner");
        if (Clip* layer = mapLayer()) showUnlockedButtons(*layer, score(*this));
        // All ten channels are stopped whichever level was left. The one that belongs to
        // musikquelle also sets musicSilenced, so the level music does not come back over the map.
        for (const char* ch : kLevelChannelsAtMap) stopChannel(*this, ch);
    });
    for (const auto& s : kSlots) {
        // Points at the static table entry, which outlives the callbacks that capture it.
        const LevelSlot* slot = &s;
        onLabel(s.firstLoad, [this, slot] { firstLoad(*slot); });
        onLabel(s.reload, [this, slot] { reload(*slot); });
    }
    // Leaving a level, by the map buttons or at the end of the game, takes its help along.
    onLabel("zuruckzumenu", [this] { closeHelp(*this); });
    onLabel("ende", [this] { closeHelp(*this); });
    onFrame(424, [this] {
        if (Clip* clouds = child("wolken")) clouds->gotoAndPlay("zoomout");
    });
    onFrame(456, [this] { unload(); });
    onFrame(471, [this] { startTrack(track("menuzweisound")); });
    // Ends the way back from a level: play that passed the unload on frame 456 jumps to the map
    // here.
    onFrame(494, [this] { gotoAndStop("map"); });
    // Play coming from frame 456 leaves at 494, so this second unload serves a path that enters
    // the timeline after that jump.
    onFrame(507, [this] { unload(); });
    onFrame(588, [this] { gotoAndPlay(1, "outro"); });
    // The timeline rests on each of these frames until something calls play.
    for (int wait : {660, 706, 911, 912}) onFrame(wait, [this] { stop(); });
    onFrame(913, [this] { stopAllSound(*this); });
    onFrame(977, [this] { gotoAndStop(1, "menu"); });
}

// Null when either the map or its inner layer is missing; both callers check.
Clip* ShellRoot::mapLayer() const {
    Clip* map = child("map");
    return map ? map->child("maponly") : nullptr;
}

// The two callers pass different field names, so the sizes read on frame 47 and on frame 400 are
// kept side by side. Without a lifecycle service both sizes are 0.
void ShellRoot::logScreen(const char* widthField, const char* heightField) {
    LifecycleService* life = stage().services().lifecycle;
    double w = life ? life->screenWidth() : 0, h = life ? life->screenHeight() : 0;
    set(widthField, w);
    set(heightField, h);
    stage().log().write("devicebreite: " + logNumber(w));
    stage().log().write("devicehöhe: " + logNumber(h));
}

// ---- music -----------------------------------------------------------------------------------

void ShellRoot::startTrack(const Track& t) {
    // Without a sound service the channel field is set to 0, but the track still becomes the
    // current source, so the rest of the logic runs the same.
    SoundService* snd = sound(*this);
    set(t.sound, t.file);
    set(t.channel, snd ? snd->play(t.file, t.loops) : 0);
    set("musikquelle", t.source);
    set(kMusicSilenced, "nein");
    LifecycleService* life = stage().services().lifecycle;
    // On any other architecture no handlers are added, and the music is neither halted nor
    // restarted here when the app changes between foreground and background.
    if (!life || life->processorArchitecture() != "ARM") return;
    // The handlers keep this pointer after the call ends, so the track passed in must be a lasting
    // row such as those in kTracks, not a temporary.
    const Track* row = &t;
    // The suffix gives each track its own handler names. Nothing here removes the handlers of
    // earlier tracks, which is why activate compares its track with musikquelle first.
    std::string suffix = t.handlers;
    stage().addLifecycleHandler(LifecycleEvent::Activate, *this, "handleActivate" + suffix,
                                [this, row](int) { activate(*row); });
    // Uses haltChannel because stopChannel would mark the current track as silenced, and activate
    // would then refuse to bring it back.
    stage().addLifecycleHandler(LifecycleEvent::Deactivate, *this, "handleDeactivate" + suffix,
                                [this, row](int) { haltChannel(*this, row->channel); });
    // Keys are left to the system: the back key does what it does for any app that ignores it.
    stage().addLifecycleHandler(LifecycleEvent::KeyDown, *this, "handleKeys" + suffix, [](int) {});
}

void ShellRoot::activate(const Track& t) {
    // Handlers of earlier tracks can fire too. With map3 in play, the handler for "menusound" ends
    // here after halting menuChannel, and the one for "map3sound" goes on to restart its music.
    if (str("musikquelle") != t.source) {
        haltChannel(*this, t.channel);
        return;
    }
    // A track its screen had silenced (the title, the success screen) stays silent.
    if (str(kMusicSilenced) == "ja") return;
    // Back from the background the track starts again from its beginning and loops as it did.
    // Whatever the channel still holds goes first: a track that played on while the app was
    // away, or a second activate, would otherwise leave a copy playing with no handle on it.
    haltChannel(*this, t.channel);
    SoundService* snd = sound(*this);
    set(t.channel, snd ? snd->play(t.file, t.loops) : 0);
    // The mountains1 slot does not stop menuChannel on entry, so its two tracks halt it when they
    // restart.
    if (std::string(t.handlers) == "_mapzwei" || std::string(t.handlers) == "_maptwozwei")
        haltChannel(*this, "menuChannel");
}

// ---- progress --------------------------------------------------------------------------------

void ShellRoot::init() {
    DebugLog& log = stage().log();
    StoreService* stores = stage().services().store;
    // Stays null without a store service; save then keeps the score in memory and shows the
    // notice.
    store_ = stores ? stores->open("wendmoor") : nullptr;
    set("currentScore", 0);
    // Empty both when there is no store and when the store holds no score; either way the game
    // begins at 0.
    std::optional<int32_t> saved = store_ ? store_->get("savedScore") : std::nullopt;
    if (saved && (*saved < 0 || *saved > 6)) {
        // Never written by the game: treat it as no progress, and leave the file as it is
        // until the next save.
        log.write("stored score " + std::to_string(*saved) + " is outside 0-6; ignored");
        log.write("No saved data yet.");
    } else if (!saved) {
        log.write("No saved data yet.");
        // Puts a first value without flushing; the flush in save is what decides whether a score
        // counts as stored.
        if (store_) store_->put("savedScore", 0);
    } else {
        log.write("Save data found.");
        set("currentScore", *saved);
        log.write("Data Loaded!");
    }
    // Comes after every branch, so the logged score is the one the game will use.
    updateScoreText();
}

void ShellRoot::updateScoreText() {
    stage().log().write("Score text updated");
    stage().log().write(std::to_string(score(*this)));
}

// The score goes into currentScore before anything is written, so the map and LevelUp go on with
// it even if the write fails. The value is not checked: it must lie within 0 to 6, or the next
// init ignores it. LevelUp passes 2 to 6.
void ShellRoot::save(int newScore) {
    DebugLog& log = stage().log();
    set("currentScore", newScore);
    updateScoreText();
    if (!store_) {
        log.write("Data not saved: no store");
        showSaveNotice();
        return;
    }
    store_->put("savedScore", newScore);
    // Only a write that reached the disk counts as saved; otherwise the game goes on with the
    // score in memory and says so.
    if (store_->flush()) {
        log.write("Data Saved!");
    } else {
        log.write("Data not saved: the store could not be written");
        showSaveNotice();
    }
    log.write(std::to_string(store_->sizeBytes()));
}

void ShellRoot::showSaveNotice() {
    // Once a run: a full disk or a read-only folder stays so, and one notice tells it.
    if (saveNoticeShown_) return;
    // Set before the symbol is looked up, so a missing symbol or parent uses up the one attempt
    // and is logged once.
    saveNoticeShown_ = true;
    const Movie* movie = symbol() ? symbol()->movie : nullptr;
    const Symbol* sym = movie ? movie->symbol("save_notice") : nullptr;
    // The notice becomes a sibling of the root, added after it, so it does not disturb the child
    // indexes that the level slots set inside the root.
    Clip* top = parent();
    if (!sym || !top) {
        stage().log().write("no save notice to show");
        return;
    }
    // Above every screen, taking no input, for as long as a line takes to read.
    ClipPtr notice = stage().instantiate(*sym, "save_notice");
    notice->setPosition(640, 616);
    top->addChild(notice);
    // A weak reference: if something else removes the notice first, the handler finds nothing to
    // remove and still ends itself.
    ClipRef shown = notice->ref();
    // The time is counted in ticks: at 25 frames per second this is 100, and the hundredth tick
    // brings the count to 0 and takes the notice away.
    int left = static_cast<int>(kSaveNoticeSeconds * stage().fps());
    addTickHandler("saveNotice", [this, shown, left]() mutable {
        if (--left > 0) return;
        if (auto c = shown.lock(); c && c->parent()) c->parent()->removeChild(c.get());
        // Stays the last statement, so nothing captured is read once the handler has been taken
        // off.
        removeTickHandler("saveNotice");
    });
}

// ---- adverts ---------------------------------------------------------------------------------

void ShellRoot::setUpAdverts() {
    AdvertService* ads = stage().services().adverts;
    if (!ads) return;
    // Initialising is repeated on each call, while the listener below is set once per root.
    if (ads->supported()) {
        ads->initialise(stage().services().settings.advertUnitId);
        stage().log().write("adverts initialised");
    }
    if (advertHandlers_) return;
    advertHandlers_ = true;
    // The listener captures the log alone, so it does not depend on the root clip.
    DebugLog* log = &stage().log();
    ads->setListener([log](AdvertNotice n) {
        switch (n) {
            case AdvertNotice::FailedToLoad: log->write("Ad failed to load."); break;
            case AdvertNotice::Loaded: log->write("ad has loaded!"); break;
            case AdvertNotice::Showing:
                log->write("modal is showing...you might want to pause or stop sound here.");
                break;
            case AdvertNotice::Closed:
                log->write("modal closed.  You might want to resume the game here if paused.");
                break;
        }
    });
}

// The log line is written even when there is no advert service and nothing was requested.
void ShellRoot::neueAnzeige() {
    if (AdvertService* ads = stage().services().adverts)
        ads->requestInterstitial(stage().services().settings.advertUnitId);
    stage().log().write("interstitial geschalten");
}

// ---- level slots -----------------------------------------------------------------------------

void ShellRoot::ensureHomeButton(std::size_t index) {
    // A button found in the tree replaces the remembered one. After unload has taken it out,
    // homeBtn_ is what lets it return; with neither, nothing happens.
    if (Clip* h = child("home_btn")) homeBtn_ = h->shared_from_this();
    if (!homeBtn_) return;
    // The button must be a child again before its index can be set.
    if (homeBtn_->parent() != this) addChild(homeBtn_);
    setChildIndex(homeBtn_.get(), index);
}

void ShellRoot::stopMenuMusicFor(const LevelSlot& s) {
    // The tutorial and mountains1 skip this channel; both menu channels are stopped for map3, map4
    // and map5.
    if (s.stopsBothMenuChannels) stopChannel(*this, "menuChannel");
    stopChannel(*this, "menuzweiChannel");
}

void ShellRoot::firstLoad(const LevelSlot& s) {
    // The name is also the stem of the level's fields: "map3" gives map3_im_cache, map3Loader and
    // map3_mc. reload and unload build the same names, so they must change together.
    const std::string level = s.level;
    set("geladenerfilm", level);
    set(level + "_im_cache", "ja");
    // One container per level and run; a failed load keeps it for the next try.
    Clip* loader = clipRef(level + "Loader");
    ClipPtr made;
    if (!loader) {
        made = stage().createContainer(level + "Loader");
        loader = made.get();
        set(level + "Loader", loader);
        // Holds the owning pointer for the whole run; the field above was given a raw one.
        loaders_.push_back(made);
    }
    if (LoaderService* files = stage().services().loader) {
        // The callback may come later, so it holds the container weakly and checks that it still
        // exists.
        ClipRef container = loader->ref();
        files->load(level, [this, level, container](const LoadResult& r) {
            auto box = container.lock();
            // A file that cannot be read, a movie without a root symbol and a vanished container
            // all count as a failed load. The level has no _mc field then, so reload and unload
            // log that and go on.
            if (!r.movie || !r.movie->root() || !box) {
                levelLoadError_ = "level " + level + " could not be loaded: " + r.error;
                stage().log().write(levelLoadError_);
                // The map offers the first load again next time.
                unset(level + "_im_cache");
                return;
            }
            // Keeps the movie alive for as long as the root, since the level's clips are built
            // from its symbols.
            movies_.push_back(r.movie);
            ClipPtr root = stage().instantiate(*r.movie->root(), level);
            box->addChild(root);
            stage().log().write(r.movie->root()->className);
            set(level + "_mc", root.get());
            // Runs once the level is in its container and its _mc field is set. The play below
            // comes afterwards, so for a level already left it overrides a stop made by these
            // actions.
            stage().runDueActions(*root);
            // Finished loading after the player went back: rest it like any left level.
            if (str("geladenerfilm") != level) root->play();
        });
    } else {
        stage().log().write("level " + level + " could not be loaded: no loader");
    }
    addChild(loader->shared_from_this());
    // The level goes to index 1 and the home button to 2, directly above it, so the level does not
    // cover the button.
    setChildIndex(loader, 1);
    ensureHomeButton(2);
    stopMenuMusicFor(s);
    // The music starts without waiting for the load, and plays even if the load fails.
    startTrack(*s.firstTrack);
}

// Reads no file: it rewinds the root that firstLoad created and puts the same container back in
// place. If that load failed, it logs the fact and still switches the music.
void ShellRoot::reload(const LevelSlot& s) {
    const std::string level = s.level;
    set("geladenerfilm", level);
    ensureHomeButton(numChildren());
    if (Clip* root = clipRef(level + "_mc")) root->gotoAndStop(1);
    else stage().log().write("level " + level + " is not loaded yet; nothing to restart");
    if (Clip* loader = clipRef(level + "Loader")) {
        if (loader->parent() != this) addChild(loader->shared_from_this());
        setChildIndex(loader, 1);
    }
    ensureHomeButton(2);
    stopMenuMusicFor(s);
    startTrack(*s.reloadTrack);
}

// Nothing is freed here. The level's root is told to play on, which is how a level is put to rest,
// and it stays in memory for reload to rewind. geladenerfilm keeps its value; frame 401 is what
// resets it to "keiner".
void ShellRoot::unload() {
    const std::string level = str("geladenerfilm");
    if (!slotByLevel(level)) return;
    if (Clip* root = clipRef(level + "_mc")) root->play();
    else stage().log().write("level " + level + " has no root to leave");
    if (Clip* h = child("home_btn")) {
        // The reference is taken before the removal, which might otherwise drop the last owner of
        // the button.
        homeBtn_ = h->shared_from_this();
        removeChild(h);
    }
}

bool ShellRoot::startInLevel(const std::string& level) {
    const LevelSlot* s = slotByLevel(level);
    if (!s) return false;
    // These two calls do the work of frame 400, which the jump to the slot passes over; without
    // init there would be no store to save into.
    setUpAdverts();
    init();
    gotoAndStop(s->firstLoad);
    if (Clip* layer = mapLayer()) layer->gotoAndStop("gamegeladen");
    if (Clip* h = child("home_btn")) h->setVisible(true);
    return true;
}

// ---- the level-up clip -----------------------------------------------------------------------

namespace {

// Advances and saves the progress: a chain of stages, each entered through a gate that lets it
// run only for the level that the present score has just unlocked.
class LevelUp : public Clip {
public:
    // Each stage saves its score, stops, and waits to be played on into its gate. With score 2,
    // finishing mountains1 passes the gate on frame 9 into the "map3" stage, which saves 3.
    // Replaying the tutorial fails the same gate and returns to "map2stop" with nothing saved.
    void setup() override {
        onFrame(1, [this] {
            int s = shell() ? score(*shell()) : 0;
            // Indexed by score, so score 4 rests on "map4stop". The two null entries are not
            // reached, because scores below 2 stay on frame 1.
            static const char* const rest[] = {nullptr, nullptr, "map2stop", "map3stop", "map4stop", "map5stop", "map6stop"};
            if (s >= 2 && s <= 6) gotoAndStop(rest[s]);
            else stop();
        });
        struct Stage_ {
            int save, stop, gate;
            const char* level;   // the level the gate lets through
            const char* next;    // the next stage's label
            const char* rest;    // where the gate sends everything else
            int score;
        };
        static const Stage_ stages[] = {
            {5, 7, 9, "mountains1", "map3", "map2stop", 2},
            {22, 24, 26, "map3", "map4", "map3stop", 3},
            {35, 37, 39, "map4", "map5", "map4stop", 4},
            {50, 52, 54, "map5", "map6", "map5stop", 5},
            {63, 65, 0, nullptr, nullptr, nullptr, 6},
        };
        for (const auto& st : stages) {
            int n = st.score;
            onFrame(st.save, [this, n] {
                // Without a shell root above the clip, the stage goes by and nothing is saved.
                if (auto* root = dynamic_cast<ShellRoot*>(shell())) root->save(n);
            });
            onFrame(st.stop, [this] { stop(); });
            // The last stage has gate 0, meaning none; frame 67 sends it to its resting place.
            if (!st.gate) continue;
            // The table is static, so the pointer is still valid when the gate frame is reached.
            const Stage_* g = &st;
            onFrame(st.gate, [this, g] {
                if (shell() && shell()->str("geladenerfilm") == g->level) gotoAndPlay(g->next);
                else gotoAndStop(g->rest);
            });
        }
        onFrame(67, [this] { gotoAndStop("map6stop"); });
    }

private:
    // Null while the clip has no parent, so each caller checks the result.
    Clip* shell() { return parent() ? shellRoot(*parent()) : nullptr; }
};

// Stop-music triggers: each silences level channels when its own playhead reaches a frame.
class MusicStop : public Clip {
public:
    explicit MusicStop(std::vector<std::pair<int, std::vector<const char*>>> stops) : stops_(std::move(stops)) {}
    void setup() override {
        for (const auto& [frame, channels] : stops_) {
            // The callback owns this copy of the list.
            auto list = channels;
            onFrame(frame, [this, list] {
                Clip* root = parent() ? shellRoot(*parent()) : nullptr;
                if (!root) return;
                // stopChannel, not haltChannel: a level that ends its music this way stays silent
                // after a trip to the background.
                for (const char* ch : list) stopChannel(*root, ch);
            });
        }
    }

private:
    std::vector<std::pair<int, std::vector<const char*>>> stops_;
};

}  // namespace

void registerShellClasses(ClassRegistry& reg) {
    // These needs mirror the frames, labels and children that setup uses, 977 being its last
    // frame. A change in setup has to be made here as well.
    std::vector<Need> rootNeeds = {Need::minFrames(977),      Need::label("startgame"), Need::label("map"),
                                   Need::label("zuruckzumenu"), Need::label("film_entladen"), Need::label("ende"),
                                   Need::child("interact", 322), Need::child("vorderseite", 323),
                                   Need::child("social", 341),   Need::child("map", 401), Need::child("wolken", 424),
                                   Need::child("home_btn", 403), Need::child("levelup", 401)};
    for (const auto& s : kSlots) {
        rootNeeds.push_back(Need::label(s.firstLoad));
        rootNeeds.push_back(Need::label(s.reload));
    }
    reg.add<ShellRoot>(kShellClass, rootNeeds);
    reg.add<LevelUp>("levelup_100", {Need::minFrames(67), Need::label("map2stop"), Need::label("map3stop"),
                                     Need::label("map4stop"), Need::label("map5stop"), Need::label("map6stop"),
                                     Need::label("map3"), Need::label("map4"), Need::label("map5"),
                                     Need::label("map6")});
    using Stops = std::vector<std::pair<int, std::vector<const char*>>>;
    struct Trigger {
        const char* name;
        Stops stops;
    };
    const Trigger triggers[] = {
        {"fire_music_101",
         {{3, {"tutorialChannel", "tutorialChannelzwei"}},
          {5, {"maptwoChannel", "maptwoChannelzwei"}},
          {7, {"map3Channel", "map3Channelzwei"}},
          {9, {"map4Channel", "map4Channelzwei"}},
          {11, {"map5Channel", "map5Channelzwei"}}}},
        {"quit_music3_137", {{3, {"map3Channel", "map3Channelzwei"}}}},
        {"quitmusic3_138", {{3, {"map4Channel", "map4Channelzwei"}}}},
        {"quitmusic5_139", {{3, {"map5Channel", "map5Channelzwei"}}}},
    };
    for (const auto& t : triggers) {
        Stops stops = t.stops;
        // The last entry gives the frame count the content needs, so each list must be non-empty
        // and in rising frame order: fire_music_101 needs 11.
        int last = stops.back().first;
        // The factory captures its own copy of the stops, because the table is local and gone by
        // the time clips are created.
        reg.add(t.name, ClassInfo{[stops] { return std::make_shared<MusicStop>(stops); }, {Need::minFrames(last)}});
    }
}

}  // namespace wm::shell
