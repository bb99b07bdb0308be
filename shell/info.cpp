#include "shell/info.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "runtime/clip.h"
#include "runtime/registry.h"
#include "runtime/stage.h"
#include "shell/shell_api.h"

namespace wm::shell {

bool openSettingPage(Clip& from, PageSetting page) {
    Services& services = from.stage().services();
    const std::string& address = services.settings.*page;
    if (!services.pages) {
        from.stage().log().write("no page service: " + address + " not opened");
        return false;
    }
    return services.pages->open(address);
}

namespace {

constexpr int kLastFrame = 0;   // a tap row's `to`: through the clip's last frame

// A clip whose buttons are named children. One tap handler on the clip itself serves them all,
// so a button the timeline removes and makes again keeps working.
class Buttons : public Clip, public NamedButtons {
public:
    void setup() override {
        addPointerHandler(PointerType::Tap, "buttons", [this](PointerEvent& ev) { tapped(ev); });
    }

    std::vector<std::string> buttonNames() const override {
        std::vector<std::string> names;
        for (const Tap& t : taps_)
            if (live(t) && std::find(names.begin(), names.end(), t.button) == names.end()) names.push_back(t.button);
        return names;
    }
    std::string closeButton() const override {
        for (const Tap& t : taps_)
            if (t.closes && live(t)) return t.button;
        return "";
    }

protected:
    enum class Closes { No, Yes };
    // A tap on the child `button` while this clip stands on frames from..to acts; `closes` says
    // that it closes what the clip shows then.
    void onTap(std::string button, int from, int to, std::function<void()> act, Closes closes = Closes::No) {
        taps_.push_back({std::move(button), from, to, std::move(act), closes == Closes::Yes});
    }

private:
    struct Tap {
        std::string button;
        int from, to;
        std::function<void()> act;
        bool closes;
    };

    bool live(const Tap& t) const {
        const int f = currentFrame();
        return f >= t.from && f <= (t.to == kLastFrame ? totalFrames() : t.to);
    }

    void tapped(PointerEvent& ev) {
        if (!ev.target) return;
        for (const Tap& t : taps_) {
            Clip* button = child(t.button);
            if (!button || !button->contains(ev.target)) continue;
            if (!live(t)) continue;
            ev.consume();
            t.act();
            return;
        }
    }

    std::vector<Tap> taps_;
};

// ---- the panel -------------------------------------------------------------------------------

constexpr int kPanelClosed = 60;
constexpr int kPanelOpen = 161;

// Rests closed on 60 and open on 161; the stamp and the back button play it on. Past 161 it
// closes and wraps round into its entrance, which ends closed on 60 again.
class SocialPanel : public Buttons {
public:
    void setup() override {
        Buttons::setup();
        onFrame(kPanelClosed, [this] { stop(); });
        onFrame(kPanelOpen, [this] { stop(); });
        onTap("marke", kPanelClosed, kPanelClosed, [this] {
            // Once "Tap to start" has sent the front end on towards the map, the stamp is
            // only leaving with the menu.
            if (Clip* shell = parent(); shell && shell->isPlaying()) return;
            play();
        });
        onTap("backbtn", kPanelOpen, kPanelOpen, [this] { play(); }, Closes::Yes);
    }
};

// ---- links to outside pages ------------------------------------------------------------------

struct Link {
    const char* button;
    PageSetting page;
};

struct LinkSheetRow {
    const char* className;
    std::span<const Link> links;
    bool holdsLegal;   // the info sheet: the legal sections are its children
};

constexpr Link kSocialLinks[] = {
    {"twitter", &Settings::profilePage},
    {"fb", &Settings::socialPage},
};
constexpr Link kInfoSheetLinks[] = {
    {"twitter_btn", &Settings::profilePage},
};

const LinkSheetRow kLinkSheets[] = {
    {"marken_social_48", kSocialLinks, false},
    {"info_blatt_51", kInfoSheetLinks, true},
};

// A sheet of one frame whose buttons each open an outside page.
class LinkSheet : public Buttons {
public:
    explicit LinkSheet(const LinkSheetRow& row) : row_(row) {}
    void setup() override {
        Buttons::setup();
        for (const Link& link : row_.links) {
            PageSetting page = link.page;
            onTap(link.button, 1, 1, [this, page] { openSettingPage(*this, page); });
        }
    }

private:
    const LinkSheetRow& row_;
};

// ---- the legal sections ----------------------------------------------------------------------

// The imprint and the privacy statement are one design: closed on frame 1 as a button on the
// info sheet, open from frame 2 as pages. While one is open, the other's button is hidden, so
// the open pages cover the sheet alone.
struct LegalRow {
    const char* className;
    const char* openButton;   // the section's own button on frame 1
    const char* other;        // the other section, a sibling on the info sheet
    int pages;                // at least this many pages (frames 2 on); a run of several pages
                              // also has next and back buttons
};

const LegalRow kLegal[] = {
    {"kleingedrucktes_60", "impressum_btn", "privacy_btn", 1},
    {"privacy_63", "privacy_btn", "impressum_btn", 3},
};

class LegalSection : public Buttons {
public:
    explicit LegalSection(const LegalRow& row) : row_(row) {}
    void setup() override {
        Buttons::setup();
        onFrame(1, [this] { closed(); });
        for (int page = 2; page <= totalFrames(); ++page) onFrame(page, [this] { opened(); });
        onTap(row_.openButton, 1, 1, [this] { gotoAndStop(2); });
        onTap("x_btn", 2, kLastFrame, [this] { gotoAndStop(1); }, Closes::Yes);
        // Back from the first page lands on frame 1, closed; next on the last page stays put.
        onTap("next_btn", 2, kLastFrame, [this] { nextFrame(); });
        onTap("back_btn", 2, kLastFrame, [this] { prevFrame(); });
    }

private:
    void closed() {
        stop();
        showOther(true);
    }
    void opened() {
        stop();
        showOther(false);
    }
    void showOther(bool shown) {
        Clip* other = parent() ? parent()->child(row_.other) : nullptr;
        if (other) other->setVisible(shown);
        else stage().log().write(path() + ": no `" + row_.other + "` beside it to " + (shown ? "show" : "hide"));
    }

    const LegalRow& row_;
};

// ---- the rating prompt -----------------------------------------------------------------------

constexpr int kAsking = 1, kLiked = 2, kNotLiked = 3;

// Asks, then offers the store page to those who like the game and the support page to those who
// do not. Opening a page leaves the prompt where it is; "no, thanks" plays on the clip two levels
// up (the social panel, which then closes).
class RatingPrompt : public Buttons {
public:
    void setup() override {
        Buttons::setup();
        onFrame(kAsking, [this] { stop(); });
        onTap("yes_btn", kAsking, kAsking, [this] { gotoAndStop(kLiked); });
        onTap("no_btn", kAsking, kAsking, [this] { gotoAndStop(kNotLiked); });
        onTap("appstorebtn", kLiked, kLiked, [this] { openSettingPage(*this, &Settings::storePage); });
        onTap("nothanks_btn", kLiked, kLiked, [this] { playOnAbove(); });
        onTap("support_btn", kNotLiked, kNotLiked, [this] { openSettingPage(*this, &Settings::supportPage); });
        onTap("nothanks_btn2", kNotLiked, kNotLiked, [this] { playOnAbove(); });
    }

private:
    void playOnAbove() {
        Clip* above = parent() ? parent()->parent() : nullptr;
        if (above) above->play();
        else stage().log().write(path() + ": no clip two levels up to play on");
    }
};

}  // namespace

void registerInfoClasses(ClassRegistry& reg) {
    reg.add<SocialPanel>("social_media_45", {Need::minFrames(kPanelOpen + 1), Need::child("marke", kPanelClosed),
                                             Need::child("backbtn", kPanelOpen)});

    for (const LinkSheetRow& row : kLinkSheets) {
        std::vector<Need> needs;
        for (const Link& link : row.links) needs.push_back(Need::child(link.button, 1));
        if (row.holdsLegal)
            for (const LegalRow& legal : kLegal) needs.push_back(Need::child(legal.openButton, 1));
        reg.add(row.className, ClassInfo{[&row] { return std::make_shared<LinkSheet>(row); }, needs});
    }
    for (const LegalRow& row : kLegal) {
        std::vector<Need> needs = {Need::minFrames(1 + row.pages), Need::child(row.openButton, 1)};
        for (int page = 2; page <= 1 + row.pages; ++page) {
            needs.push_back(Need::child("x_btn", page));
            if (row.pages > 1) {
                needs.push_back(Need::child("next_btn", page));
                needs.push_back(Need::child("back_btn", page));
            }
        }
        reg.add(row.className, ClassInfo{[&row] { return std::make_shared<LegalSection>(row); }, needs});
    }

    reg.add<RatingPrompt>("like_or_not_53",
                          {Need::minFrames(kNotLiked), Need::child("yes_btn", kAsking), Need::child("no_btn", kAsking),
                           Need::child("appstorebtn", kLiked), Need::child("nothanks_btn", kLiked),
                           Need::child("support_btn", kNotLiked), Need::child("nothanks_btn2", kNotLiked)});
}

}  // namespace wm::shell
