#pragma once
// Turning art (SVG, text, rect, ellipse) into pixels. The renderer asks a Rasteriser for an image
// of one art at the scale it will be drawn; the desktop form rasterises with librsvg, pango and
// cairo. A build without librsvg (Android) would implement the same interface over atlases baked
// at build time, so nothing outside this file and raster.cpp knows how the pixels are made.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/stage.h"
#include "runtime/symbol.h"

namespace wm {

class DebugLog;

// What a square of an image holds: nothing to draw, a mix, or only fully opaque pixels.
enum class Fill : std::uint8_t { Clear, Mixed, Solid };
// Side of those squares in pixels. Each square's fill also counts the two pixels around it, so
// a part drawn with filtering samples only what its squares say.
constexpr int kFillBlock = 16;

// An image that exactly covers its art's box. Pixels are 32-bit 0xAARRGGBB values (SDL's
// ARGB8888), or 0xAABBGGRR where `abgr` says so, with straight, non-premultiplied alpha, row by
// row, `width` per row, top row first. Fully transparent pixels at the picture's edge carry its
// colour, so filtering keeps edges clean.
struct Image {
    std::uint64_t id = 0;   // unique for the run; a new rasterisation gets a new id
    bool opaque = false;    // every pixel fully opaque: drawn at full alpha it needs no blending
    bool abgr = false;      // red and blue swapped: SDL's ABGR8888, what GL takes as it is
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    // The fill of each kFillBlock square, row by row; kept when the pixels go to the GPU. Empty:
    // not worked out, every square is as `opaque` says.
    std::vector<Fill> fills;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t alphaAt(int x, int y) const { return static_cast<std::uint8_t>(at(x, y) >> 24); }
    int fillsAcross() const { return (width + kFillBlock - 1) / kFillBlock; }
    int fillsDown() const { return fills.empty() ? 0 : static_cast<int>(fills.size()) / fillsAcross(); }
    Fill fillAt(int col, int row) const { return fills[static_cast<std::size_t>(row) * fillsAcross() + col]; }
    // The fill of pixels x0..x1-1 by y0..y1-1 as the squares they touch say.
    Fill fillOf(int x0, int y0, int x1, int y1) const;
    // Works out `fills` from the pixels.
    void findFills();
};

// 0xAARRGGBB to 0xAABBGGRR and back.
constexpr std::uint32_t swapRedBlue(std::uint32_t p) { return (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16); }

// Part of an art's box (in the art's own units) and the image that covers exactly that part.
struct Piece {
    const Image* image = nullptr;
    Rect box;
};

class Rasteriser : public ArtHitTester {
public:
    // Image of the whole `art` for drawing at `scale` device pixels per art unit, made now if it
    // is not cached; null when the art draws nothing (empty box, missing picture). The image
    // stays valid until the next call.
    virtual const Image* image(const Art& art, const Movie& movie, double scale) = 0;
    // What to draw for `art` at `scale` where `visible` (a part of its box, in its units) can be
    // seen: bottom first, each image valid until the frame ends. The default is the whole image.
    virtual void pieces(const Art& art, const Movie& movie, double scale, const Rect& visible, std::vector<Piece>& out);
    // The same art may soon be drawn so (it is about to scroll in, or hidden for now): worth
    // making ahead, after what the frame itself asks for. Draws nothing.
    virtual void ahead(const Art& art, const Movie& movie, double scale, const Rect& visible) {}
    // Around each frame the renderer draws. endFrame says whether every piece drawn was the one
    // asked for (false: a stand-in at another size, or nothing, was drawn while it is made).
    virtual void beginFrame() {}
    virtual bool endFrame() { return true; }
    // The renderer has the image's pixels on the GPU, and later has let that copy go.
    virtual void uploaded(const Image&) {}
    virtual void released(std::uint64_t imageId) {}
    // Images made off the caller's thread come in ABGR order from now on (a GL renderer uploads
    // that as it is, and ARGB only by converting every texel on the frame's thread).
    virtual void preferAbgr(bool on) {}
    // Forgets every cached image (after the movies they came from are gone).
    virtual void clear() = 0;
};

// How much room a text art's lines take (art units) when drawn at `scale`, laid out as the
// rasteriser lays them out but breaking lines only between words: wider or taller than its box,
// the text shows cut (the drawing breaks a word that does not fit and clips at the box).
struct TextExtent {
    double width = 0, height = 0;
    int lines = 0;
};
TextExtent measureText(const Art& art, double scale);

// Parses "#rrggbb" or "#rrggbbaa" into 0xAARRGGBB; false for anything else.
bool parseColor(const std::string& text, std::uint32_t& argb);

// The scale an art is rasterised at for a requested scale: rounded up to a quarter-octave step so
// zooming does not rasterise every frame, and capped so no side exceeds kMaxImageSide pixels.
constexpr int kMaxImageSide = 4096;
double rasterScale(const Rect& box, double scale);

// An art whose whole image at a scale would have more pixels than this is drawn as tiles of
// kTileSide pixels, and only the tiles that reach the output are made: a zoomed map needs no
// more pixels than the window shows.
constexpr long long kWholeImagePixels = 2048 * 1024;
constexpr int kTileSide = 512;

// SVG through librsvg (the picture fitted into the box as its preserveAspectRatio says), text
// through pango (from the box's top, wrapped at its width, clipped to it), rect and ellipse through
// cairo. Keeps images up to a byte budget, dropping the least recently used beyond it.
//
// With `workers` > 0 the pieces a frame asks for are made on that many threads of their own
// (each with its own librsvg handles and pango layouts): a frame draws the nearest size that is
// ready, the whole picture at a smaller size under a tile still being made, and nothing for an
// art with no size ready yet. With none (tests, screenshots) every piece is made when asked, so
// a frame always shows the final image.
class CairoRasteriser : public Rasteriser {
public:
    explicit CairoRasteriser(DebugLog* log = nullptr, std::size_t budgetBytes = 256u << 20, int workers = 0);
    ~CairoRasteriser() override;

    const Image* image(const Art& art, const Movie& movie, double scale) override;
    void pieces(const Art& art, const Movie& movie, double scale, const Rect& visible, std::vector<Piece>& out) override;
    void ahead(const Art& art, const Movie& movie, double scale, const Rect& visible) override;
    void beginFrame() override;
    bool endFrame() override;
    void uploaded(const Image& img) override;
    void released(std::uint64_t imageId) override;
    void clear() override;
    void preferAbgr(bool on) override { abgr_.store(on); }
    // Pixel-exact for SVG (alpha of the picture at scale 1, coarser only for a picture too big
    // for a mask of kWholeImagePixels), by box for rect and text, by the inscribed ellipse for
    // ellipses.
    bool hit(const Art& art, const Movie& movie, double localX, double localY) override;

    // From now on make every piece when asked (true), or on the workers again (false, only if
    // there are any): the desktop's final screenshot waits for the sharp picture.
    void setWaiting(bool waiting) { waiting_ = waiting || workers_.empty(); }
    // Pixels held (images not yet on the GPU, images for callers of image(), hit masks).
    std::size_t cachedBytes() const { return bytes_; }
    // Pieces asked for and not made yet.
    int pendingPieces() const { return static_cast<int>(pending_.size()); }

    struct Key {
        const Art* art;
        int step;
        int tile;   // -1: the whole art; else row * columns + column
        bool operator==(const Key& o) const { return art == o.art && step == o.step && tile == o.tile; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.art) ^ (static_cast<std::size_t>(k.step) * 0x9e3779b97f4a7c15ull) ^
                   (static_cast<std::size_t>(k.tile + 1) * 0xc2b2ae3d27d4eb4full);
        }
    };
    // Everything needed to make one piece, copied so that a worker touches nothing of the movie.
    struct Job {
        Key key;
        Art art;
        std::string dir;
        std::string movieFile;
        int fullW = 0, fullH = 0;   // the whole art's image at this step
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // the pixels of it this piece covers
        std::uint64_t generation = 0;
        std::uint64_t wanted = 0;   // the last frame that asked for it
    };
    struct Made {
        Job job;
        std::unique_ptr<Image> image;
        std::string problem;   // to log, once per picture
        bool dropped = false;  // not made: no frame wanted it any more
    };
    struct SvgDocs;

private:
    struct Entry {
        Art art;   // what the image was made from: a different art at a reused address re-rasterises
        std::string dir;
        std::unique_ptr<Image> image;   // null: draws nothing
        bool onGpu = false;             // pixels let go; the renderer holds them
        std::uint64_t lastFrame = 0;
        std::list<Key>::iterator lru;
    };
    struct Mask {
        Art art;
        std::string dir;
        int width = 0, height = 0;
        std::vector<std::uint8_t> alpha;
        std::list<const Art*>::iterator lru;
    };

    // True (and logged once) for an art too large to be made at any size.
    bool refuseHuge(const Art& art, const Movie& movie);
    // The cached image for key if it is the one `art` would make now.
    Entry* find(const Key& key, const Art& art, const Movie& movie);
    const Image* store(Made made);
    Job job(const Art& art, const Movie& movie, int step, int tile) const;
    // Made now on this thread, or queued for the workers.
    const Image* makeNow(const Art& art, const Movie& movie, int step, int tile);
    void request(const Art& art, const Movie& movie, int step, int tile, bool soon = false);
    // The tiles of a tiled art that `visible` reaches.
    std::vector<int> tilesSeen(const Art& art, int fw, int fh, const Rect& visible) const;
    // The nearest step of the whole art that is ready, or null.
    const Image* nearestReady(const Art& art, const Movie& movie, int step);
    void collect();
    void logProblem(const std::string& problem);
    void evict();
    void work();

    DebugLog* log_;
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::size_t maskBytes_ = 0;
    std::uint64_t nextId_ = 1;
    std::uint64_t frame_ = 0;
    bool waiting_ = true;
    bool missed_ = false;   // this frame drew a stand-in
    std::unordered_map<Key, Entry, KeyHash> cache_;
    std::unordered_map<std::uint64_t, Key> byId_;
    std::list<Key> lru_;   // most recently used first
    std::unordered_map<const Art*, Mask> masks_;
    std::list<const Art*> maskLru_;
    std::unique_ptr<SvgDocs> docs_;   // this thread's
    std::set<std::string> logged_;
    std::unordered_map<Key, std::uint64_t, KeyHash> pending_;   // queued or being made: its generation

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;     // for the workers
    std::vector<Made> made_;    // from the workers
    std::vector<std::vector<std::uint32_t>> discard_;   // pixels on the GPU now, for the workers to free
    std::uint64_t generation_ = 1;   // a clear() turns away whatever was made before it
    std::atomic<std::uint64_t> frameSeen_{0};
    std::atomic<bool> abgr_{false};
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Why librsvg cannot read the SVG file at `path` as the game would load it (broken XML, an
// entity bomb, no such file); empty when it can.
std::string svgLoadProblem(const std::string& path);

}  // namespace wm
