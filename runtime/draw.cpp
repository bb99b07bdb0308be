#include "runtime/draw.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace wm {

namespace {

// A texture unused for this many frames goes (its art has left the screen or been re-rasterised).
constexpr std::uint64_t kTextureIdleFrames = 300;
// Beyond this much texture memory, everything not drawn this frame goes at once.
constexpr std::size_t kTextureBudget = 256u << 20;
constexpr double kCellPixels = 512;

double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

void walk(const Clip& c, const Matrix& parentMatrix, double parentAlpha, DrawList& out) {
    if (!c.visible()) return;
    double alpha = parentAlpha * clamp01(c.alpha());
    if (alpha <= 0) return;
    Matrix m = parentMatrix * c.localMatrix();
    if (const Symbol* s = c.symbol()) {
        int frame = c.currentFrame();
        for (const Art& art : s->art)
            if (art.holds(frame)) out.push_back({&art, s->movie, m, alpha});
    }
    for (const ClipPtr& child : c.children())
        if (child) walk(*child, m, alpha, out);
}

}  // namespace

void buildDrawList(const Clip& from, DrawList& out) {
    out.clear();
    Matrix m;
    double alpha = 1;
    if (const Clip* p = from.parent()) {
        m = p->stageMatrix();
        for (; p; p = p->parent()) alpha *= clamp01(p->alpha());
    }
    walk(from, m, alpha, out);
}

DrawList buildDrawList(const Clip& from) {
    DrawList out;
    buildDrawList(from, out);
    return out;
}

View View::fit(int windowWidth, int windowHeight) {
    View v;
    if (windowWidth <= 0 || windowHeight <= 0) {
        v.scale = 0;
        return v;
    }
    v.scale = std::min(windowWidth / kStageWidth, windowHeight / kStageHeight);
    v.offsetX = (windowWidth - kStageWidth * v.scale) / 2;
    v.offsetY = (windowHeight - kStageHeight * v.scale) / 2;
    return v;
}

Renderer::Renderer(SDL_Renderer* sdl, Rasteriser& raster) : sdl_(sdl), raster_(raster) {}

Renderer::~Renderer() {
    for (auto& [id, t] : textures_) SDL_DestroyTexture(t.texture);
}

int Renderer::outputWidth() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    return w;
}

int Renderer::outputHeight() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    return h;
}

View Renderer::view() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    return View::fit(w, h);
}

SDL_Texture* Renderer::texture(const Image& img) {
    auto it = textures_.find(img.id);
    if (it == textures_.end()) {
        SDL_Texture* t = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, img.width, img.height);
        if (!t) return nullptr;
        SDL_UpdateTexture(t, nullptr, img.pixels.data(), img.width * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        Tex entry{t, frame_, img.pixels.size() * 4};
        textureBytes_ += entry.bytes;
        it = textures_.emplace(img.id, entry).first;
    }
    it->second.lastFrame = frame_;
    return it->second.texture;
}

void Renderer::purge() {
    bool over = textureBytes_ > kTextureBudget;
    for (auto it = textures_.begin(); it != textures_.end();) {
        std::uint64_t idle = frame_ - it->second.lastFrame;
        if (idle > kTextureIdleFrames || (over && idle > 0)) {
            SDL_DestroyTexture(it->second.texture);
            textureBytes_ -= it->second.bytes;
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void Renderer::draw(const DrawList& list) {
    ++frame_;
    SDL_SetRenderDrawColor(sdl_, (background_ >> 16) & 0xff, (background_ >> 8) & 0xff, background_ & 0xff, 255);
    SDL_RenderClear(sdl_);
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);   // for the plain colours below

    View v = view();
    Matrix viewM = v.matrix();
    const Rect output{0, 0, double(outputWidth()), double(outputHeight())};
    // Consecutive quads with the same texture go to the GPU in one call.
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    SDL_Texture* batch = nullptr;
    auto flush = [&] {
        if (!verts.empty())
            SDL_RenderGeometry(sdl_, batch, verts.data(), static_cast<int>(verts.size()), indices.data(),
                               static_cast<int>(indices.size()));
        verts.clear();
        indices.clear();
    };

    for (const DrawItem& item : list) {
        if (!item.art || !item.movie) continue;
        Matrix m = viewM * item.matrix;
        // Rasterise at the larger of the two axis scales so the art is never magnified.
        double scale = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
        if (!(scale > 0)) continue;
        // Art wholly off the output is neither rasterised nor drawn (a zoomed map is mostly
        // off screen).
        const Rect outer = m.mapRect(item.art->box);
        if (!outer.intersects(output)) continue;
        const Image* img = raster_.image(*item.art, *item.movie, scale);
        if (!img) continue;
        // A one-pixel picture is a plain colour: drawn untextured in that colour, since SDL's
        // software renderer samples a one-texel texture wrongly on mirrored or rotated quads.
        const bool solid = img->width == 1 && img->height == 1;
        SDL_Texture* tex = solid ? nullptr : texture(*img);
        if (!solid && !tex) continue;
        if (tex != batch) {
            flush();
            batch = tex;
        }
        const Rect& b = item.art->box;
        double alpha = clamp01(item.alpha);
        SDL_Color col{255, 255, 255, static_cast<Uint8>(std::lround(alpha * 255))};
        if (solid) {
            std::uint32_t px = img->pixels[0];
            col = {static_cast<Uint8>(px >> 16), static_cast<Uint8>(px >> 8), static_cast<Uint8>(px),
                   static_cast<Uint8>(std::lround((px >> 24) * alpha))};
        }
        // SDL's software triangle filler overflows on large textured triangles (it crashes on
        // a full-stage picture), so big quads are drawn as a grid of smaller cells.
        int cols = std::clamp(static_cast<int>(std::ceil(std::max(outer.w, double(img->width)) / kCellPixels)), 1, 64);
        int rows = std::clamp(static_cast<int>(std::ceil(std::max(outer.h, double(img->height)) / kCellPixels)), 1, 64);
        int base = static_cast<int>(verts.size());
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                double u = double(c) / cols, w = double(r) / rows;
                Point p = m.apply({b.x + b.w * u, b.y + b.h * w});
                verts.push_back({{static_cast<float>(p.x), static_cast<float>(p.y)}, col,
                                 {static_cast<float>(u), static_cast<float>(w)}});
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                int i0 = base + r * (cols + 1) + c, i1 = i0 + 1, i2 = i0 + cols + 1, i3 = i2 + 1;
                for (int i : {i0, i1, i2, i2, i1, i3}) indices.push_back(i);
            }
    }
    flush();
    purge();
}

}  // namespace wm
