// The clips around the story: the story clip with its skip, the story animation, the front page,
// the particles over the title, the stage guide, the credits and the closing fade. Apart from
// the story clip's tap they are cues on their own timelines: on one frame they do one thing.
#include "shell/story.h"

#include <memory>
#include <string>

#include "runtime/clip.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "shell/shell_api.h"

namespace wm::shell {
namespace {

constexpr const char* kTitleLabel = "startgame";
constexpr const char* kFadeName = "ausblenden";
constexpr const char* kSkipTarget = "tatsch";
// The story clip's passage from the story into the title ends here.
constexpr int kPassageEnd = 61;

// A skip and the story's own end do the same: the story clip plays on into its passage and the
// shell root goes on to the title.
void leaveStory(Clip& story) {
    story.play();
    Clip* root = shellRoot(story);
    if (!root) {
        story.stage().log().write("story: no shell root to send to \"startgame\"");
        return;
    }
    root->gotoAndPlay(kTitleLabel);
}

// Everything in the clip lets taps through to what lies beneath: the particles are decoration
// over the title, and a leaf must not swallow a tap.
void letTapsThrough(Clip& c) {
    c.setInput(false);
    for (const ClipPtr& child : c.children()) letTapsThrough(*child);
}

// The story clip rests on its first frame, where the story animation plays and `tatsch` takes
// the skip; then it plays its passage into the title and rests again.
class WholeStory : public Clip {
public:
    void setup() override {
        onFrame(1, [this] {
            stop();
            listenForSkip();
        });
        onFrame(kPassageEnd, [this] { stop(); });
    }

private:
    void listenForSkip() {
        Clip* skip = child(kSkipTarget);
        if (!skip) {
            stage().log().write("story: no `tatsch` to skip the story with");
            return;
        }
        skip->addPointerHandler(PointerType::Tap, "skip", [this](PointerEvent& ev) {
            ev.consume();
            leaveStory(*this);
        });
    }
};

enum class First { Plays, Rests, LetsTapsThrough, HidesItself };
enum class Cue { Nothing, LeavesStory, PlaysParent, PlaysShellFade };

struct CueRow {
    const char* className;
    First first;   // what frame 1 does
    int frame;     // the frame of the cue (the content needs at least this many)
    Cue cue;
    bool stopsThere;
};

constexpr CueRow kCues[] = {
    // class                frame 1                   cue frame  the cue             then stops
    {"logo_4",              First::Plays,             2077,      Cue::LeavesStory,    true},
    {"vorderseite",         First::Rests,             78,        Cue::Nothing,        true},
    {"test_particles_152",  First::LetsTapsThrough,   122,       Cue::Nothing,        true},
    {"Bühne_67",            First::HidesItself,       2,         Cue::Nothing,        true},
    {"outro_1_142",         First::Plays,             700,       Cue::PlaysParent,    false},
    {"outro_sequenze_140",  First::Plays,             1985,      Cue::PlaysParent,    false},
    {"the_end_ani_155",     First::Plays,             311,       Cue::PlaysShellFade, true},
    {"ausblenden_157",      First::Rests,             173,       Cue::PlaysParent,    false},
};

class CueClip : public Clip {
public:
    explicit CueClip(const CueRow& row) : row_(row) {}

    void setup() override {
        if (row_.first != First::Plays) onFrame(1, [this] { onFirstFrame(); });
        onFrame(row_.frame, [this] { onCue(); });
    }

private:
    void onFirstFrame() {
        switch (row_.first) {
            case First::Plays: break;
            case First::Rests: stop(); break;
            case First::LetsTapsThrough: letTapsThrough(*this); break;
            case First::HidesItself: setVisible(false); break;
        }
    }

    void onCue() {
        // The cue may move the shell root, and with it the timeline that holds this clip.
        ClipPtr keep = shared_from_this();
        if (row_.stopsThere) stop();
        switch (row_.cue) {
            case Cue::Nothing: break;
            case Cue::LeavesStory:
                if (parent()) leaveStory(*parent());
                else complain("no story clip to play on");
                break;
            case Cue::PlaysParent:
                if (parent()) parent()->play();
                else complain("no parent to play on");
                break;
            case Cue::PlaysShellFade: playShellFade(); break;
        }
    }

    void playShellFade() {
        Clip* root = shellRoot(*this);
        Clip* fade = root ? root->child(kFadeName) : nullptr;
        if (!fade) {
            complain("no shell root fade `ausblenden` to start");
            return;
        }
        fade->play();
    }

    void complain(const std::string& what) {
        stage().log().write(row_.className + std::string(": ") + what + " at frame " + std::to_string(row_.frame));
    }

    const CueRow& row_;
};

}  // namespace

void registerStoryClasses(ClassRegistry& reg) {
    reg.add<WholeStory>("the_whole_story_3", {Need::minFrames(kPassageEnd), Need::child(kSkipTarget, 1)});
    for (const CueRow& row : kCues)
        reg.add(row.className,
                ClassInfo{[&row] { return std::make_shared<CueClip>(row); }, {Need::minFrames(row.frame)}});
}

}  // namespace wm::shell
