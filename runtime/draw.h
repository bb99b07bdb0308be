#pragma once
// Drawing a display tree: the draw list (what to draw, in order, where) and the renderer that
// puts it on an SDL_Renderer. The same renderer draws the desktop window and the headless
// offscreen frames, so a screenshot shows exactly what a player would see.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/clip.h"
#include "runtime/geometry.h"
#include "runtime/raster.h"
#include "runtime/symbol.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace wm {

// One art to draw: in its clip's coordinates, placed on the stage by `matrix`.
struct DrawItem {
    const Art* art = nullptr;
    const Movie* movie = nullptr;
    Matrix matrix;      // the clip's own coordinates to stage pixels
    double alpha = 1;   // the product of the alphas down the tree, 0..1
    const Clip* clip = nullptr;   // whose art it is (only told apart, never followed)
};
using DrawList = std::vector<DrawItem>;

// The items of `from` and everything under it in drawing order, bottom first: a clip's own art
// for its current frame, then its children. Hidden clips are skipped with their subtrees, and so
// is anything whose alpha comes to 0. The ancestors of `from` give their transform and alpha.
DrawList buildDrawList(const Clip& from);
void buildDrawList(const Clip& from, DrawList& out);   // reuses out's storage
// The items under `from` that a frame does not draw because they or a parent are hidden or
// wholly transparent: what the next screen is likely to show (their alpha as if shown).
void buildHiddenList(const Clip& from, DrawList& out);

// How the 1280 x 720 stage sits in a window: scaled uniformly to fit and centred.
struct View {
    static constexpr double kStageWidth = 1280, kStageHeight = 720;
    double scale = 1, offsetX = 0, offsetY = 0;

    static View fit(int windowWidth, int windowHeight);
    Point stageToWindow(Point p) const { return {p.x * scale + offsetX, p.y * scale + offsetY}; }
    Point windowToStage(Point p) const {
        return scale > 0 ? Point{(p.x - offsetX) / scale, (p.y - offsetY) / scale} : Point{};
    }
    Matrix matrix() const { return {scale, 0, 0, scale, offsetX, offsetY}; }
    // The part of the stage's plane a window of that size shows (what the stage's anchored
    // clips keep to), in stage pixels.
    static Rect shownArea(int windowWidth, int windowHeight);
};

// Draws draw lists as textured quads (two triangles per art with its full affine transform and
// alpha as the vertex colour). Textures are made from the rasteriser's images and kept while
// they are used. Nothing is clipped to the stage: art may draw into the margins.
class Renderer {
public:
    // Textures beyond `textureBudget` bytes go, the longest unused first, once no frame draws them.
    Renderer(SDL_Renderer* sdl, Rasteriser& raster, std::size_t textureBudget = kDefaultTextureBudget);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Colour (0xRRGGBB) of everything no art covers, inside and outside the stage.
    void setBackground(std::uint32_t rgb) { background_ = rgb; }
    // Clears the whole output and draws the list; does not present. Art just off the output
    // (within half of it) is asked for ahead, as is everything in `soon` if given. Returns
    // whether it drew: only with setRedrawOnlyChanges can a frame be left as it was.
    bool draw(const DrawList& list, const DrawList* soon = nullptr);
    // Where the output keeps what was drawn until it is drawn again (a window that presents
    // only new frames): a frame that would show just what the last one showed is not drawn at
    // all, and one where little changed redraws only around the change, on a canvas of its own
    // that is then copied to the output.
    void setRedrawOnlyChanges(bool on) { onlyChanges_ = on; }
    // What the output shows is gone (the window was exposed or resized, the GPU lost its
    // targets): the next frame is drawn whole.
    void invalidate() { invalid_ = true; }
    // How much of the output the last draw filled again (0 when it drew nothing, 1 when whole).
    double lastFrameRedrawn() const { return redrawn_; }
    // The mapping used by the last draw (or for the present output size before any).
    View view() const;
    int outputWidth() const;
    int outputHeight() const;
    std::size_t textureCount() const { return textures_.size(); }
    std::size_t textureBytes() const { return textureBytes_; }
    // Whether the last draw showed every art at the size it asked for (nothing waiting for its
    // raster).
    bool lastFrameComplete() const { return complete_; }
    // What the last draw spent making textures from finished images, and how much it took in.
    struct Uploads {
        double seconds = 0;
        std::size_t bytes = 0;
        int count = 0;
    };
    const Uploads& lastFrameUploads() const { return uploads_; }

    static constexpr std::size_t kDefaultTextureBudget = 64u << 20;

    // At most this many bytes of new textures per frame (0: no limit, the default): beyond it an
    // art that has been drawn before is drawn once more as it was while its new image waits for
    // the next frame. Each texture is an upload that holds up the frame that makes it.
    void setUploadBudget(std::size_t bytes) { uploadBudget_ = bytes; }

private:
    struct Tex {
        SDL_Texture* texture = nullptr;
        std::uint64_t lastFrame = 0;
        std::size_t bytes = 0;
        bool blending = true;   // the blend mode it is set to
    };
    Tex* texture(const Image& img);
    // A piece of the frame, where it lands, and how many opaque pieces lie above it.
    struct Planned {
        Piece piece;
        Matrix m;
        double alpha = 1;
        const Art* art = nullptr;
        const Clip* clip = nullptr;
        std::size_t item = 0;   // the pieces of one item follow each other
        int above = 0;
        bool standIn = false;   // what the art showed before, while its new pieces wait
    };
    // The pieces an art was last drawn with: its images' sizes and ids, without their pixels.
    struct Shown {
        Image image;
        Rect box;
    };
    // Puts what an art showed before in place of its new pieces where they would pass the
    // frame's allowance of uploads; those wait in waiting_.
    void standIn();
    // Keeps what each art drew this frame, for standing in later.
    void remember();
    // Uploads, within the frame's allowance, what opaque pieces hide on the output, and keeps
    // those textures while they stay so.
    void uploadCovered();
    // Marks what opaque pieces hide, so a frame does not fill pixels that are drawn over again.
    void cover();
    // How a piece landing on `outer` (output pixels) is cut into cells: columns and rows, the
    // texels they split, and whether every cell is small enough to draw.
    struct Grid {
        int cols = 1, rows = 1, sideW = 1, sideH = 1;
        bool drawable = true;
    };
    Grid grid(const Image* img, const Rect& outer) const;
    void drawPiece(const Planned& p);
    // Whether opaque pieces above one (the first `above` of them, topmost first) hide all of
    // `r` (output pixels).
    bool hidden(const Rect& r, int above) const;
    // Whether a planned piece reaches the output and is not wholly hidden (what gets drawn), or
    // with `covered`, reaches it and is wholly hidden.
    bool shows(const Planned& p, bool covered = false) const;
    // Whether this frame's allowance takes an upload of `bytes` more.
    bool allowanceTakes(std::size_t bytes) const;
    // One past the last planned piece of the item that planned_[first] belongs to.
    std::size_t itemEnd(std::size_t first) const;
    // Where an item lands: its matrix to output pixels, the scale it is rasterised at, and the
    // part of its art that `area` (output pixels) shows. False if it shows nothing there.
    bool place(const DrawItem& item, const Matrix& view, const Rect& area, Matrix& m, double& scale, Rect& seen) const;
    void flush();
    void purge();
    // What this frame shows: every piece that reaches the output and is not hidden, in order.
    struct Drawn {
        std::uint64_t image = 0;
        Rect box, outer;
        Matrix m;
        double alpha = 1;
        bool operator==(const Drawn& o) const;
    };
    // Draws the planned pieces (all, or only around what changed since the last frame); false
    // if nothing changed and nothing was drawn.
    bool paint();
    // Marks, on the cover blocks, where the last frame and this one differ; returns the share
    // of the output marked.
    double damage();
    // Draws the planned pieces that reach `area` (output pixels), clipped to it when `clip`.
    void paintArea(const Rect& area, bool clip);
    // Keeps the textures of every piece that shows, drawn this frame or not.
    void touchShown();
    // Texture coordinates that draw the image's texels first..end-1 along one side.
    std::pair<float, float> cellTexels(int first, int end, int imageSide, int textureSide) const;

    SDL_Renderer* sdl_;
    Rasteriser& raster_;
    bool software_ = false;   // SDL's own software renderer, which samples textures its own way
    std::size_t budget_;
    std::size_t uploadBudget_ = 0;
    bool complete_ = true;
    bool deferred_ = false;   // this frame drew an art as it was, its new image still to upload
    Uploads uploads_;
    std::uint32_t background_ = 0x000000;
    std::uint64_t frame_ = 0;
    std::size_t textureBytes_ = 0;
    std::unordered_map<std::uint64_t, Tex> textures_;
    // The frame being drawn: its output, and consecutive quads with one texture in one batch.
    struct Batch;
    Rect output_;
    std::unique_ptr<Batch> batch_;
    std::vector<Piece> pieces_;
    std::vector<Planned> planned_, waiting_;
    // The cells of the piece being drawn: corners on the output, texture coordinates, and
    // whether they are blended.
    struct Cell {
        Point corners[4];
        float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
        bool blend = true;
    };
    std::vector<Cell> cells_;
    // The output in blocks of 16 pixels; each holds the index (topmost first) of the first
    // opaque piece that covers it whole, or INT_MAX.
    int coverCols_ = 0, coverRows_ = 0;
    std::vector<int> coveredBy_;
    struct ShownKeyHash {
        std::size_t operator()(const std::pair<const Clip*, const Art*>& k) const {
            return std::hash<const void*>()(k.first) ^ (std::hash<const void*>()(k.second) * 0x9e3779b97f4a7c15ull);
        }
    };
    std::unordered_map<std::pair<const Clip*, const Art*>, std::vector<Shown>, ShownKeyHash> shown_;
    bool onlyChanges_ = false;
    bool invalid_ = true;       // the output does not hold the last frame
    bool missed_ = false;       // a piece that showed could not be drawn (no texture)
    double redrawn_ = 0;
    Rect area_;                 // where the pieces being drawn now may land
    std::vector<Drawn> drawn_, drawing_;   // what the last frame showed, what this one shows
    Rect drawnOutput_;
    std::uint32_t drawnBackground_ = 0;
    std::vector<char> damaged_;           // per cover block
    SDL_Texture* canvas_ = nullptr;       // the output kept between frames, for partial redraws
    int canvasW_ = 0, canvasH_ = 0;
    bool canvasFresh_ = false;            // it holds the last frame
};

}  // namespace wm
