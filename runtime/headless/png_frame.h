#pragma once
// Offscreen frames: the game's renderer drawing into memory through SDL's software renderer, so
// tests and tools get screenshots with no display at all (SDL_VIDEODRIVER=dummy is enough).
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/draw.h"

struct SDL_Surface;

namespace wm {

class OffscreenFrame {
public:
    OffscreenFrame(Rasteriser& raster, int width = 1280, int height = 720);
    ~OffscreenFrame();
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    // False if the surface or the software renderer could not be made; see error().
    bool ok() const { return renderer_ != nullptr; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    Renderer& renderer() { return *renderer_; }

    void draw(const DrawList& list);
    // Draws `root` and everything under it.
    void draw(const Clip& root);
    // The pixel drawn at (x, y) as 0xRRGGBB (frames are opaque).
    std::uint32_t pixel(int x, int y) const;
    // Writes the last frame as a PNG; false (and error()) if it cannot.
    bool writePng(const std::string& path);

private:
    int width_, height_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    DrawList list_;
    std::string error_;
};

// Draws `root` offscreen at width x height and writes it to `path` as a PNG. On failure returns
// false and, if given, says why in `error`.
bool writeScreenshot(const Clip& root, Rasteriser& raster, const std::string& path, int width = 1280,
                     int height = 720, std::string* error = nullptr);

}  // namespace wm
