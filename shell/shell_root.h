#pragma once
// The shell root: the app's whole run is this timeline. It owns the progress, the music
// channels, the level slots and the advert set-up; the screens are its frames.
#include <memory>
#include <string>
#include <vector>

#include "runtime/clip.h"
#include "runtime/services.h"
#include "shell/shell_api.h"

namespace wm {
class ClassRegistry;
}

namespace wm::shell {

// One music track: a sound and channel pair of fields on the shell root.
struct Track {
    const char* source;    // value of `musikquelle` while it plays
    const char* sound;     // field holding the sound (its file)
    const char* channel;   // field holding the playing channel
    const char* file;
    int loops;             // 0: plays once
    const char* handlers;  // suffix of its lifecycle handlers (handleActivate<suffix>, ...)
};

// A level and its slot on the shell root's timeline.
struct LevelSlot {
    const char* level;        // `geladenerfilm` value and content file base name
    const char* firstLoad;    // label
    const char* reload;       // label
    const Track* firstTrack;
    const Track* reloadTrack;
    bool stopsBothMenuChannels;   // the later levels also stop `menuChannel`
};

const Track* trackBySource(const std::string& source);
const LevelSlot* slotByLevel(const std::string& level);

class ShellRoot : public Clip {
public:
    void setup() override;

    // Progress: `init` (load) and one save with a new score.
    void init();
    void save(int newScore);
    void updateScoreText();
    // `neue_anzeige`: requests one interstitial advert.
    void neueAnzeige();
    // Starts a track: plays it into its channel, names it the music source, and on "ARM"
    // registers its lifecycle handlers.
    void startTrack(const Track& t);
    // For development and tests: set up as if the map had flown into a level, then run its
    // slot. Returns false for an unknown level name.
    bool startInLevel(const std::string& level);
    // Why the last level that failed to load did ("" while none has).
    const std::string& levelLoadError() const { return levelLoadError_; }

private:
    // Tells the player that progress could not be kept (the first time only).
    void showSaveNotice();
    void setUpAdverts();
    void logScreen(const char* widthField, const char* heightField);
    void firstLoad(const LevelSlot& s);
    void reload(const LevelSlot& s);
    void unload();
    void ensureHomeButton(std::size_t index);
    void stopMenuMusicFor(const LevelSlot& s);
    void activate(const Track& t);
    Clip* mapLayer() const;

    std::unique_ptr<Store> store_;
    std::vector<ClipPtr> loaders_;                        // one per level and run
    std::vector<std::shared_ptr<const Movie>> movies_;    // loaded levels stay for the run
    ClipPtr homeBtn_;   // kept while it is out of the display tree
    bool advertHandlers_ = false;
    bool saveNoticeShown_ = false;
    std::string levelLoadError_;
};

// How long the notice of a failed save stays up.
constexpr double kSaveNoticeSeconds = 4;

void registerShellClasses(ClassRegistry& reg);

}  // namespace wm::shell
