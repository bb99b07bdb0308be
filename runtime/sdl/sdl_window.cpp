#include "runtime/sdl/sdl_window.h"

#include <cmath>

#include "runtime/log.h"
#include "runtime/pad_mappings.h"

namespace wm {

// Makes a hidden window as a real trial, since a video driver may start and still fail to open
// one. After a successful start every path quits the subsystem again; SDL counts starts, so a
// caller already running video keeps it.
bool SdlWindow::displayAvailable(std::string* why) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (why) *why = SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to drivers that open windows nobody can see; those only
    // count when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcmp(asked, driver) == 0)) {
        if (why) *why = std::string("SDL would fall back to its \"") + driver + "\" driver";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_Window* w = SDL_CreateWindow("Wendmoor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64, SDL_WINDOW_HIDDEN);
    if (!w && why) *why = SDL_GetError();
    if (w) SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return w != nullptr;
}

SdlWindow::SdlWindow(Rasteriser& raster, int width, int height, bool fullscreen) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = std::string("cannot start video: ") + SDL_GetError();
        return;
    }
    videoStarted_ = true;
    // A mouse must not pose as a finger as well, nor a finger as the mouse: each is read once.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    window_ = SDL_CreateWindow("Wendmoor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                   (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) {
        error_ = std::string("cannot open a window: ") + SDL_GetError();
        return;
    }
    sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!sdl_) sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!sdl_) {
        sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        software_ = sdl_ != nullptr;
    }
    if (!sdl_) {
        error_ = std::string("cannot make a renderer: ") + SDL_GetError();
        return;
    }
    // 48 MB of textures: a level and the map with room for a zoom (64 MB only raised the peak).
    renderer_ = std::make_unique<Renderer>(sdl_, raster, 48u << 20);
    // A few milliseconds of uploads a frame; a screen's worth at once would stall it.
    renderer_->setUploadBudget(6u << 20);
    // A frame like the last one is not drawn or presented: at rest the game costs nothing.
    renderer_->setRedrawOnlyChanges(true);
    // SDL would read the environment's mappings (a text, a file) by itself as the pads start, and
    // trust every line; they are taken from it here and added line by line once checked.
    const std::pair<const char*, std::string*> held[] = {{SDL_HINT_GAMECONTROLLERCONFIG, &envMappings_},
                                                         {SDL_HINT_GAMECONTROLLERCONFIG_FILE, &envMappingFile_}};
    for (const auto& [hint, into] : held) {
        const char* given = SDL_getenv(hint);
        *into = given ? given : "";
        SDL_SetHintWithPriority(hint, "", SDL_HINT_OVERRIDE);
    }
    // Pads are welcome, not needed: without the subsystem the game plays on with keys and mouse.
    // Pads already plugged in arrive as device-added events too, so they open in handle().
    padsStarted_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void SdlWindow::addPadMappings(const std::string& contentDir, const std::string& dataDir, DebugLog& log) {
    if (!padsStarted_) return;
    auto add = [&](const std::vector<std::string>& lines, const std::string& from) {
        int added = 0;
        for (const std::string& line : lines) {
            if (SDL_GameControllerAddMapping(line.c_str()) >= 0) ++added;
            else log.write("pad mapping refused: " + from + ": " + SDL_GetError());
        }
        if (added > 0) log.write(std::to_string(added) + " pad mappings from " + from);
    };
    // In SDL's own order (its file, then its text), then ours, beside the movies and in the data
    // folder, each over what came before.
    const std::string platform = SDL_GetPlatform();
    if (!envMappingFile_.empty()) add(readPadMappingFile(envMappingFile_, platform, log), envMappingFile_);
    if (!envMappings_.empty())
        add(checkedPadMappings(envMappings_, SDL_HINT_GAMECONTROLLERCONFIG, "", log), SDL_HINT_GAMECONTROLLERCONFIG);
    for (const std::string& folder : {contentDir, dataDir}) {
        if (folder.empty()) continue;
        const std::string db = folder + "/gamecontrollerdb.txt";
        add(readPadMappingFile(db, platform, log), db);
    }
}

// Pads are closed while their subsystem still runs, and renderer_ goes before sdl_ because it was
// built on that SDL renderer. The started flags pair each quit with a successful start, which
// matters because SDL counts them.
SdlWindow::~SdlWindow() {
    for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
    if (padsStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A 1280-point window with 2560 output pixels gives 2.0. A zero size or a missing renderer gives
// 1.0, so stageToWindow can always divide by the result.
double SdlWindow::pixelRatioX() const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (sdl_) SDL_GetRendererOutputSize(sdl_, &ow, &oh);
    return ww > 0 && ow > 0 ? static_cast<double>(ow) / ww : 1.0;
}

double SdlWindow::pixelRatioY() const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (sdl_) SDL_GetRendererOutputSize(sdl_, &ow, &oh);
    return wh > 0 && oh > 0 ? static_cast<double>(oh) / wh : 1.0;
}

// At a ratio of 2, window point (100, 50) enters the view as pixel (200, 100). stageToWindow takes
// the same steps backwards, so there the division comes last.
Point SdlWindow::windowToStage(Point p) const {
    if (!renderer_) return p;
    return renderer_->view().windowToStage({p.x * pixelRatioX(), p.y * pixelRatioY()});
}

Point SdlWindow::stageToWindow(Point p) const {
    if (!renderer_) return p;
    Point px = renderer_->view().stageToWindow(p);
    return {px.x / pixelRatioX(), px.y / pixelRatioY()};
}

// SDL's desktop fullscreen value holds the plain fullscreen bit and one more, so the masked flags
// are compared with the whole value; a test for non-zero would also accept the plain mode.
bool SdlWindow::fullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void SdlWindow::setFullscreen(bool on) {
    if (window_) SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool SdlWindow::showIcon(Rasteriser& raster, const std::string& contentDir) {
    if (!window_) return false;
    // 64 pixels: what window managers show in title bars and task switchers, scaled down well.
    Art art;
    art.kind = ArtKind::Svg;
    art.file = "art/icon.svg";
    art.box = {0, 0, 64, 64};
    std::shared_ptr<Movie> movie = codeMovie("icon", {art}, contentDir);
    const Image* image = raster.image(movie->root()->art.front(), *movie, 1.0);
    if (!image || image->width <= 0 || image->height <= 0) return false;
    // SDL copies the pixels, so the surface may borrow the image's for the call.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(image->pixels.data()), image->width, image->height, 32, image->width * 4,
        image->abgr ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
    return true;
}

bool SdlWindow::draw(const DrawList& list, const DrawList* soon) {
    presentSeconds_ = 0;
    if (!renderer_ || !renderer_->draw(list, soon)) return false;
    const std::uint64_t began = SDL_GetPerformanceCounter();
    SDL_RenderPresent(sdl_);
    presentSeconds_ = double(SDL_GetPerformanceCounter() - began) / double(SDL_GetPerformanceFrequency());
    return true;
}

// The position is kept because setActive may later have to make up a release without an event to
// take it from.
void SdlWindow::pointer(InputEvent::Kind kind, Point windowPoint, std::vector<InputEvent>& out) {
    last_ = windowToStage(windowPoint);
    out.push_back({kind, last_.x, last_.y});
}

// Release goes out before Deactivate, so the press ends while the receiver still counts as active.
// If the real button or finger up follows, handle() finds nothing held and drops it.
void SdlWindow::setActive(bool active, std::vector<InputEvent>& out) {
    if (active == active_) return;   // focus and app events may both report one change
    active_ = active;
    if (!active && (mouseDown_ || finger_)) {
        // A pointer held as the app goes away is let go, so nothing stays pressed on return.
        out.push_back({InputEvent::Kind::Release, last_.x, last_.y});
        mouseDown_ = false;
        finger_.reset();
    }
    out.push_back({active ? InputEvent::Kind::Activate : InputEvent::Kind::Deactivate, 0, 0});
}

// Two flags, because either alone means away: a window minimised, hidden and then shown again is
// still minimised, and stays away until restored or maximised.
void WindowVisibility::handle(const SDL_Event& e) {
    if (e.type != SDL_WINDOWEVENT) return;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED: minimised_ = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: minimised_ = false; break;
        case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
        case SDL_WINDOWEVENT_SHOWN: hidden_ = false; break;
        default: break;
    }
}

void SdlWindow::handle(const SDL_Event& e, std::vector<InputEvent>& out) {
    using K = InputEvent::Kind;
    visibility_.handle(e);
    switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        out.push_back({K::Quit, 0, 0});
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        setActive(false, out);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        setActive(true, out);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) setActive(true, out);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) setActive(false, out);
        // What the window showed is damaged or the wrong size: the next frame is drawn whole.
        if (renderer_ && (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                          e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED))
            renderer_->invalidate();
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        if (renderer_) renderer_->invalidate();
        break;
    case SDL_KEYDOWN: {
        if (e.key.repeat) break;
        SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_F11 || ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)))
            setFullscreen(!fullscreen());
        else if (k == SDLK_AC_BACK)
            out.push_back({K::Back, 0, 0});
        else if (std::string name = keyName(k); !name.empty())
            out.push_back({K::KeyDown, 0, 0, name});
        break;
    }
    case SDL_KEYUP:
        // Ups always go through, so a key held across the fullscreen switch is let go too.
        if (std::string name = keyName(e.key.keysym.sym); !name.empty()) out.push_back({K::KeyUp, 0, 0, name});
        break;
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_IsGameController(e.cdevice.which))
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) pads_.push_back(pad);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        for (auto it = pads_.begin(); it != pads_.end(); ++it)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                SDL_GameControllerClose(*it);
                pads_.erase(it);
                break;
            }
        // What the pad held is let go, as a finger lifted when the app goes away.
        out.push_back({K::PadRemoved, 0, 0});
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button)))
            out.push_back({e.type == SDL_CONTROLLERBUTTONDOWN ? K::PadDown : K::PadUp, 0, 0, name});
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
            const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(e.caxis.axis));
            out.push_back({K::PadAxis, std::fmax(-1.0, e.caxis.value / 32767.0), 0, name});
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (mouseDown_ || finger_) break;
        mouseDown_ = true;
        pointer(K::Press, {static_cast<double>(e.button.x), static_cast<double>(e.button.y)}, out);
        break;
    case SDL_MOUSEMOTION:
        // A hovering mouse is no pointer: only a held button moves it.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        pointer(K::Move, {static_cast<double>(e.motion.x), static_cast<double>(e.motion.y)}, out);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        pointer(K::Release, {static_cast<double>(e.button.x), static_cast<double>(e.button.y)}, out);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        Point p{e.tfinger.x * ww, e.tfinger.y * wh};
        if (e.type == SDL_FINGERDOWN) {
            if (mouseDown_ || finger_) break;   // later fingers are not the pointer
            finger_ = e.tfinger.fingerId;
            pointer(K::Press, p, out);
        } else if (finger_ && *finger_ == e.tfinger.fingerId) {
            if (e.type == SDL_FINGERUP) finger_.reset();
            pointer(e.type == SDL_FINGERUP ? K::Release : K::Move, p, out);
        }
        break;
    }
    default:
        break;
    }
}

// Keycodes follow the keyboard layout, not the key's position. An empty name makes handle() send
// nothing, so a new game key needs a case here.
std::string keyName(SDL_Keycode k) {
    switch (k) {
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_a: return "a";
        case SDLK_d: return "d";
        case SDLK_w: return "w";
        case SDLK_s: return "s";
        case SDLK_SPACE: return "space";
        case SDLK_e: return "e";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "return";
        case SDLK_ESCAPE: return "escape";
        default: return "";
    }
}

std::vector<InputEvent> SdlWindow::poll() {
    std::vector<InputEvent> out;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e, out);
    return out;
}

}  // namespace wm
