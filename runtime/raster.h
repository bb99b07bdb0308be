#pragma once
// Turning art (SVG, text, rect, ellipse) into pixels. The renderer asks a Rasteriser for an image
// of one art at the scale it will be drawn; the desktop form rasterises with librsvg, pango and
// cairo. A build without librsvg (Android) would implement the same interface over atlases baked
// at build time, so nothing outside this file and raster.cpp knows how the pixels are made.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/stage.h"
#include "runtime/symbol.h"

namespace wm {

class DebugLog;

// An image that exactly covers its art's box. Pixels are 32-bit 0xAARRGGBB values (SDL's
// ARGB8888) with straight, non-premultiplied alpha, row by row, `width` per row, top row first.
// Fully transparent pixels at the picture's edge carry its colour, so filtering keeps edges clean.
struct Image {
    std::uint64_t id = 0;   // unique for the run; a new rasterisation gets a new id
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t alphaAt(int x, int y) const { return static_cast<std::uint8_t>(at(x, y) >> 24); }
};

class Rasteriser : public ArtHitTester {
public:
    // Image of `art` for drawing at `scale` device pixels per art unit; null when the art draws
    // nothing (empty box, missing picture). The image stays valid until the next call.
    virtual const Image* image(const Art& art, const Movie& movie, double scale) = 0;
    // Forgets every cached image (after the movies they came from are gone).
    virtual void clear() = 0;
};

// Parses "#rrggbb" or "#rrggbbaa" into 0xAARRGGBB; false for anything else.
bool parseColor(const std::string& text, std::uint32_t& argb);

// The scale an art is rasterised at for a requested scale: rounded up to a quarter-octave step so
// zooming does not rasterise every frame, and capped so no side exceeds kMaxImageSide pixels.
constexpr int kMaxImageSide = 4096;
double rasterScale(const Rect& box, double scale);

// SVG through librsvg (the picture fitted into the box as its preserveAspectRatio says), text
// through pango (from the box's top, wrapped at its width, clipped to it), rect and ellipse through
// cairo. Keeps images up to a byte budget, dropping the least recently used beyond it.
class CairoRasteriser : public Rasteriser {
public:
    explicit CairoRasteriser(DebugLog* log = nullptr, std::size_t budgetBytes = 256u << 20);
    ~CairoRasteriser() override;

    const Image* image(const Art& art, const Movie& movie, double scale) override;
    void clear() override;
    // Pixel-exact for SVG (alpha of the picture at scale 1), by box for rect and text, by the
    // inscribed ellipse for ellipses.
    bool hit(const Art& art, const Movie& movie, double localX, double localY) override;

    std::size_t cachedBytes() const { return bytes_; }

private:
    struct Key {
        const Art* art;
        int step;
        bool operator==(const Key& o) const { return art == o.art && step == o.step; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.art) ^ (static_cast<std::size_t>(k.step) * 0x9e3779b97f4a7c15ull);
        }
    };
    struct Entry {
        Art art;   // what the image was made from: a different art at a reused address re-rasterises
        std::string dir;
        std::unique_ptr<Image> image;   // null: draws nothing
        std::list<Key>::iterator lru;
    };
    struct SvgDoc;

    std::unique_ptr<Image> render(const Art& art, const Movie& movie, double scale);
    SvgDoc* svg(const std::string& path);
    void evict(const Key& keep);

    DebugLog* log_;
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::uint64_t nextId_ = 1;
    std::unordered_map<Key, Entry, KeyHash> cache_;
    std::list<Key> lru_;   // most recently used first
    std::map<std::string, std::unique_ptr<SvgDoc>> svgs_;
};

// Why librsvg cannot read the SVG file at `path` as the game would load it (broken XML, an
// entity bomb, no such file); empty when it can.
std::string svgLoadProblem(const std::string& path);

}  // namespace wm
