/*
 * Renders frames into an SDL surface in memory, reads single pixels back and saves the surface as
 * a PNG through cairo. The constructor makes the surface, the SDL renderer and the Renderer in
 * turn and stops at the first failure, so a null renderer_ marks a frame that cannot draw. Pixel
 * reads and PNG writes see whatever the last draw left in the surface.
 */
#include "runtime/headless/png_frame.h"

#include <SDL.h>
#include <cairo.h>

#include <cstring>
#include <vector>

namespace wm {

OffscreenFrame::OffscreenFrame(Rasteriser& raster, int width, int height) : width_(width), height_(height) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        error_ = std::string("cannot make a ") + std::to_string(width) + "x" + std::to_string(height) +
                 " surface: " + SDL_GetError();
        return;
    }
    sdl_ = SDL_CreateSoftwareRenderer(surface_);
    if (!sdl_) {
        error_ = std::string("cannot make a software renderer: ") + SDL_GetError();
        return;
    }
    renderer_ = std::make_unique<Renderer>(sdl_, raster);
}

OffscreenFrame::~OffscreenFrame() {
    renderer_.reset();   // its textures belong to sdl_
    if (sdl_) SDL_DestroyRenderer(sdl_);
    // Freed last, because the software renderer draws into it.
    if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenFrame::draw(const DrawList& list) {
    if (!renderer_) return;
    renderer_->draw(list);
    // SDL may batch drawing commands; without this the surface could lack part of the frame when
    // it is read.
    SDL_RenderFlush(sdl_);
}

void OffscreenFrame::draw(const Clip& root) {
    buildDrawList(root, list_);
    draw(list_);
}

std::uint32_t OffscreenFrame::pixel(int x, int y) const {
    // Outside the frame the answer is 0, the same as for a black pixel.
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + static_cast<std::size_t>(y) * surface_->pitch;
    std::uint32_t p;
    std::memcpy(&p, row + static_cast<std::size_t>(x) * 4, 4);
    // Drops the alpha byte: 0xff336699 comes back as 0x336699.
    return p & 0xffffff;
}

bool OffscreenFrame::writePng(const std::string& path) {
    if (!surface_) return false;
    // The frame is opaque, so cairo's RGB24 (same packing as ARGB8888, alpha ignored) fits as is.
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width_);
    // Copied row by row, since SDL's pitch and cairo's stride may differ.
    std::vector<unsigned char> copy(static_cast<std::size_t>(stride) * height_);
    for (int y = 0; y < height_; ++y)
        std::memcpy(copy.data() + static_cast<std::size_t>(y) * stride,
                    static_cast<const unsigned char*>(surface_->pixels) + static_cast<std::size_t>(y) * surface_->pitch,
                    static_cast<std::size_t>(width_) * 4);
    // Cairo uses this buffer without copying it, so `copy` has to outlive `img`.
    cairo_surface_t* img = cairo_image_surface_create_for_data(copy.data(), CAIRO_FORMAT_RGB24, width_, height_, stride);
    cairo_status_t st = cairo_surface_write_to_png(img, path.c_str());
    cairo_surface_destroy(img);
    if (st != CAIRO_STATUS_SUCCESS) {
        error_ = "cannot write " + path + ": " + cairo_status_to_string(st);
        return false;
    }
    return true;
}

bool writeScreenshot(const Clip& root, Rasteriser& raster, const std::string& path, int width, int height,
                     std::string* error) {
    OffscreenFrame frame(raster, width, height);
    bool ok = frame.ok();
    if (ok) {
        frame.draw(root);
        ok = frame.writePng(path);
    }
    if (!ok && error) *error = frame.error();
    return ok;
}

}  // namespace wm
