#pragma once
// The desktop window: an SDL window and renderer, and its input turned into the game's one
// touch-like pointer in stage pixels plus the lifecycle events the app loop hands to the Stage.
#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/draw.h"

namespace wm {

class DebugLog;

struct InputEvent {
    enum class Kind { Press, Move, Release, Activate, Deactivate, Back, Quit, KeyDown, KeyUp, PadDown, PadUp, PadAxis, PadRemoved };
    Kind kind = Kind::Press;
    double x = 0, y = 0;   // stage pixels (press, move and release only); a pad axis's value in x
    std::string name = {}; // the key by the replay's names ("left", "space", "escape", ...), the
                           // pad button or axis by SDL's ("a", "start", "dpup", "leftx", ...)
};

// The replay's name for a key the game plays with ("" for any other).
std::string keyName(SDL_Keycode k);

// Whether the window can be seen at all. While it is minimised or hidden the desktop loop holds
// its ticks and its sound; the phone's lifecycle handlers are no part of this (a desktop window
// losing focus still reports deactivate, and nothing more).
class WindowVisibility {
public:
    // Reads the window events that change it; every other event leaves it alone.
    void handle(const SDL_Event& e);
    bool away() const { return minimised_ || hidden_; }

private:
    bool minimised_ = false;
    bool hidden_ = false;
};

class SdlWindow {
public:
    // Whether video starts and a window can be made (no display: false, `why` says what failed).
    static bool displayAvailable(std::string* why = nullptr);

    explicit SdlWindow(Rasteriser& raster, int width = 1280, int height = 720, bool fullscreen = false);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    bool ok() const { return renderer_ != nullptr; }
    const std::string& error() const { return error_; }
    bool softwareRenderer() const { return software_; }

    // Everything that happened since the last poll, in order.
    std::vector<InputEvent> poll();
    // Turns one SDL event into input events (what poll does with each queued event).
    void handle(const SDL_Event& e, std::vector<InputEvent>& out);

    // Draws the list and presents it (`soon`: see Renderer::draw); a frame that would show
    // what the window shows already is neither drawn nor presented (false).
    bool draw(const DrawList& list, const DrawList* soon = nullptr);
    // How long the last draw's present took (with a GL renderer, most of the drawing happens there).
    double lastPresentSeconds() const { return presentSeconds_; }
    Renderer& renderer() { return *renderer_; }

    // Window coordinates (as the mouse reports them) to stage pixels and back.
    Point windowToStage(Point p) const;
    Point stageToWindow(Point p) const;

    // Minimised or hidden: nothing of the game can be seen or heard, so it should not run.
    bool away() const { return visibility_.away(); }

    bool fullscreen() const;
    void setFullscreen(bool on);
    // Gives the window the game's icon, drawn from the content's art/icon.svg; false (and no
    // icon) if it cannot be drawn.
    bool showIcon(Rasteriser& raster, const std::string& contentDir);
    // Adds the mappings for pads SDL does not know yet: what the environment gives SDL
    // (SDL_GAMECONTROLLERCONFIG, SDL_GAMECONTROLLERCONFIG_FILE) and a mapping database
    // (gamecontrollerdb.txt) beside the movies or in the data folder. Every line is checked first;
    // a file is read only if it is a regular one of bounded size. What fails is logged.
    void addPadMappings(const std::string& contentDir, const std::string& dataDir, DebugLog& log);
    // Pads open now (plugged in at the start or since; unplugged ones are closed).
    int padsOpen() const { return static_cast<int>(pads_.size()); }
    SDL_Window* sdlWindow() const { return window_; }

private:
    // Window points to renderer output pixels (they differ on high-density screens).
    double pixelRatioX() const;
    double pixelRatioY() const;
    void pointer(InputEvent::Kind kind, Point windowPoint, std::vector<InputEvent>& out);
    void setActive(bool active, std::vector<InputEvent>& out);

    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    double presentSeconds_ = 0;
    std::unique_ptr<Renderer> renderer_;
    bool software_ = false;
    std::string error_;

    bool mouseDown_ = false;
    std::optional<SDL_FingerID> finger_;   // the primary finger while it is down
    Point last_;                           // last pointer position, stage pixels
    bool active_ = true;
    WindowVisibility visibility_;
    bool padsStarted_ = false;
    std::string envMappings_, envMappingFile_;   // what the environment gave SDL, held back
    std::vector<SDL_GameController*> pads_;
};

}  // namespace wm
