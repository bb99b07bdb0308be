#include "runtime/draw.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

namespace wm {

namespace {

// A texture unused for this many frames goes (its art has left the screen or been re-rasterised).
constexpr std::uint64_t kTextureIdleFrames = 150;
// Largest cell side on the output. SDL's software triangle code multiplies a texel coordinate
// (up to kMaxImageSide) by twice a triangle's area in 32 bits, so its cells stay small enough
// for that product never to overflow (it reads outside the texture and crashes when it does).
constexpr double kCellPixels = 128, kSoftwareCellPixels = 256;
static_assert(kSoftwareCellPixels * kSoftwareCellPixels * 4 * (kMaxImageSide + 1) < 2147483647.0);
// Bounds the grid of a hugely zoomed picture.
constexpr int kMaxCells = 512;
// What opaque pieces hide is kept in blocks of this many output pixels a side.
constexpr int kCoverBlock = 16;

double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// A one-pixel picture is a plain colour, drawn untextured.
bool plainColour(const Image* img) { return img->width == 1 && img->height == 1; }

// What an image takes as a texture on a GL renderer (the frame's allowance counts these).
std::size_t textureBytesOf(const Image* img) { return std::size_t(img->width) * img->height * 4; }

// Cells are cut to at most a cell's side, rotated at most sqrt(2) times wider; only the grid's
// cap on cells (a picture zoomed past any real use) or a tiny picture stretched far makes them
// bigger than SDL's software triangle code can take.
constexpr double kMostCellPixels = 2 * kSoftwareCellPixels;
bool drawableCell(double minX, double minY, double maxX, double maxY) {
    return std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY) &&
           maxX - minX <= kMostCellPixels && maxY - minY <= kMostCellPixels;
}

// `hidden`: collect only what is under a hidden or transparent clip, as if it were shown.
void walk(const Clip& c, const Matrix& parentMatrix, double parentAlpha, DrawList& out, bool hidden = false,
          bool under = false) {
    double alpha = parentAlpha * clamp01(c.alpha());
    if (!c.visible() || alpha <= 0) {
        if (!hidden) return;
        under = true;
        alpha = 1;
    }
    Matrix m = parentMatrix * c.localMatrix();
    if (const Symbol* s = c.symbol(); s && (!hidden || under)) {
        int frame = c.currentFrame();
        for (const Art& art : s->art)
            if (art.holds(frame)) out.push_back({&art, s->movie, m, alpha, &c});
    }
    for (const ClipPtr& child : c.children())
        if (child) walk(*child, m, alpha, out, hidden, under);
}

}  // namespace

std::pair<float, float> Renderer::cellTexels(int first, int end, int imageSide, int textureSide) const {
    if (!software_) return {float(first) / imageSide, float(end) / imageSide};
    // SDL's software renderer truncates texture coordinates to whole texels and then pulls each
    // triangle's largest one in by a texel, which would squeeze the picture and lose its last
    // column and row (flat right and bottom edges on every round shape). So each cell starts
    // half a texel in, past any rounding, and ends one texel beyond its last; the final cell's
    // end is the repeated column or row the texture carries.
    const float u0 = (first + 0.5f) / textureSide;
    const float u1 = end + 1 >= textureSide ? 1.0f : (end + 1.5f) / textureSide;
    return {u0, u1};
}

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

void buildHiddenList(const Clip& from, DrawList& out) {
    out.clear();
    walk(from, from.parent() ? from.parent()->stageMatrix() : Matrix{}, 1, out, true);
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

Rect View::shownArea(int windowWidth, int windowHeight) {
    const View v = fit(windowWidth, windowHeight);
    if (v.scale <= 0) return {0, 0, kStageWidth, kStageHeight};
    const Point from = v.windowToStage({0, 0}), to = v.windowToStage({double(windowWidth), double(windowHeight)});
    return {from.x, from.y, to.x - from.x, to.y - from.y};
}

struct Renderer::Batch {
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    SDL_Texture* texture = nullptr;
};

Renderer::Renderer(SDL_Renderer* sdl, Rasteriser& raster, std::size_t textureBudget)
    : sdl_(sdl), raster_(raster), budget_(textureBudget), batch_(std::make_unique<Batch>()) {
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(sdl_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    // GL takes ABGR texels as they are; SDL's software renderer works in ARGB.
    if (!software_)
        for (Uint32 i = 0; i < info.num_texture_formats; ++i)
            if (info.texture_formats[i] == SDL_PIXELFORMAT_ABGR8888) raster_.preferAbgr(true);
}

Renderer::~Renderer() {
    if (canvas_) SDL_DestroyTexture(canvas_);
    for (auto& [id, t] : textures_) {
        SDL_DestroyTexture(t.texture);
        raster_.released(id);
    }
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

Renderer::Tex* Renderer::texture(const Image& img) {
    auto it = textures_.find(img.id);
    if (it == textures_.end()) {
        // Pixels another renderer has on its GPU are not here to upload.
        if (img.pixels.size() < static_cast<std::size_t>(img.width) * img.height) return nullptr;
        const std::uint64_t began = SDL_GetPerformanceCounter();
        // For the software renderer the texture repeats the image's last column and row (see
        // cellTexels).
        const int extra = software_ ? 1 : 0, tw = img.width + extra, th = img.height + extra;
        SDL_Texture* t = SDL_CreateTexture(sdl_, img.abgr ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, tw, th);
        if (!t) return nullptr;
        if (extra) {
            std::vector<std::uint32_t> padded(static_cast<std::size_t>(tw) * th);
            for (int y = 0; y < th; ++y) {
                const std::uint32_t* row = &img.pixels[static_cast<std::size_t>(std::min(y, img.height - 1)) * img.width];
                std::uint32_t* out = &padded[static_cast<std::size_t>(y) * tw];
                std::copy(row, row + img.width, out);
                out[img.width] = row[img.width - 1];
            }
            SDL_UpdateTexture(t, nullptr, padded.data(), tw * 4);
        } else {
            SDL_UpdateTexture(t, nullptr, img.pixels.data(), img.width * 4);
        }
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        Tex entry{t, frame_, static_cast<std::size_t>(tw) * th * 4, true};
        textureBytes_ += entry.bytes;
        it = textures_.emplace(img.id, entry).first;
        raster_.uploaded(img);
        uploads_.seconds += double(SDL_GetPerformanceCounter() - began) / double(SDL_GetPerformanceFrequency());
        uploads_.bytes += entry.bytes;
        ++uploads_.count;
    }
    it->second.lastFrame = frame_;
    return &it->second;
}

void Renderer::purge() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> unused;   // last frame, image id
    for (auto& [id, t] : textures_) {
        const std::uint64_t idle = frame_ - t.lastFrame;
        if (idle > kTextureIdleFrames || (textureBytes_ > budget_ && idle > 0)) unused.push_back({t.lastFrame, id});
    }
    std::sort(unused.begin(), unused.end());
    bool gone = false;
    for (auto [last, id] : unused) {
        auto it = textures_.find(id);
        if (frame_ - last <= kTextureIdleFrames && textureBytes_ <= budget_) break;
        SDL_DestroyTexture(it->second.texture);
        textureBytes_ -= it->second.bytes;
        textures_.erase(it);
        raster_.released(id);
        gone = true;
    }
    // What an art showed is worth keeping only while its textures are there.
    if (gone)
        for (auto it = shown_.begin(); it != shown_.end();)
            it = std::any_of(it->second.begin(), it->second.end(),
                             [this](const Shown& sh) { return textures_.count(sh.image.id) == 0; })
                     ? shown_.erase(it)
                     : std::next(it);
}

void Renderer::flush() {
    Batch& b = *batch_;
    if (!b.verts.empty())
        SDL_RenderGeometry(sdl_, b.texture, b.verts.data(), static_cast<int>(b.verts.size()), b.indices.data(),
                           static_cast<int>(b.indices.size()));
    b.verts.clear();
    b.indices.clear();
}

bool Renderer::place(const DrawItem& item, const Matrix& view, const Rect& area, Matrix& m, double& scale, Rect& seen) const {
    if (!item.art || !item.movie) return false;
    m = view * item.matrix;
    // Rasterise at the larger of the two axis scales so the art is never magnified.
    scale = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
    if (!(scale > 0)) return false;
    // Art wholly off the area is neither rasterised nor drawn (a zoomed map is mostly off
    // screen).
    const Rect& b = item.art->box;
    if (!m.mapRect(b).intersects(area)) return false;
    // The part of the art the area shows, in the art's units.
    seen = m.inverted().mapRect(area);
    const double l = std::max(seen.x, b.x), t = std::max(seen.y, b.y);
    const double r = std::min(seen.x + seen.w, b.x + b.w), bt = std::min(seen.y + seen.h, b.y + b.h);
    seen = r > l && bt > t ? Rect{l, t, r - l, bt - t} : b;
    return true;
}

bool Renderer::draw(const DrawList& list, const DrawList* soon) {
    ++frame_;
    uploads_ = {};
    raster_.beginFrame();

    View v = view();
    Matrix viewM = v.matrix();
    output_ = Rect{0, 0, double(outputWidth()), double(outputHeight())};
    batch_->texture = nullptr;

    // Half the output around it: what a scroll brings in next.
    const Rect near{-output_.w / 2, -output_.h / 2, output_.w * 2, output_.h * 2};
    Matrix m;
    double scale = 0;
    Rect seen;
    planned_.clear();
    for (const DrawItem& item : list) {
        if (!place(item, viewM, output_, m, scale, seen)) {
            if (place(item, viewM, near, m, scale, seen)) raster_.ahead(*item.art, *item.movie, scale, seen);
            continue;
        }
        pieces_.clear();
        raster_.pieces(*item.art, *item.movie, scale, seen, pieces_);
        for (const Piece& p : pieces_) planned_.push_back({p, m, item.alpha, item.art, item.clip, static_cast<std::size_t>(&item - list.data())});
    }
    deferred_ = false;
    waiting_.clear();
    cover();
    if (uploadBudget_ > 0) standIn();
    const bool drew = paint();
    if (uploadBudget_ > 0) remember();
    for (const Planned& p : waiting_) {
        // What fits of the pieces stood in for is uploaded now.
        const Image* img = p.piece.image;
        if (textures_.count(img->id)) continue;
        if (!allowanceTakes(textureBytesOf(img))) break;
        texture(*img);
    }
    if (uploadBudget_ > 0) uploadCovered();
    if (soon)
        for (const DrawItem& item : *soon)
            if (place(item, viewM, output_, m, scale, seen)) raster_.ahead(*item.art, *item.movie, scale, seen);
    flush();
    complete_ = raster_.endFrame() && !deferred_;
    purge();
    return drew;
}

namespace {

// A piece that hides whatever lies under it where its pixels are opaque: at full alpha, upright.
bool coverCandidate(const Image* img, const Matrix& m, double alpha) {
    if (!img || clamp01(alpha) < 1 || m.b != 0 || m.c != 0) return false;
    if (plainColour(img)) return !img->pixels.empty() && (img->pixels[0] >> 24) == 0xff;
    return img->opaque || !img->fills.empty();
}

// A block index for an output coordinate, clamped to lo..hi before the cast: a wildly scaled
// piece lies far beyond any int.
int blockAt(double v, bool up, int lo, int hi) {
    const double b = up ? std::ceil(v / kCoverBlock) : std::floor(v / kCoverBlock);
    return std::isnan(b) ? lo : static_cast<int>(std::clamp(b, double(lo), double(hi)));
}

}  // namespace

Renderer::Grid Renderer::grid(const Image* img, const Rect& outer) const {
    // SDL's software triangle filler overflows on large triangles (a zoomed picture crashes
    // it), so big quads are drawn as a grid of small cells, and only the cells that reach
    // the output are drawn at all. On GL small cells let clear and solid parts of a picture
    // be left out or copied.
    const double cellPixels = software_ ? kSoftwareCellPixels : kCellPixels;
    auto cellsFor = [cellPixels](double outputSide, int imageSide) {
        // Clamped before the cast: a wildly scaled side is far beyond any int.
        return static_cast<int>(
            std::clamp(std::ceil(std::max(outputSide, double(imageSide)) / cellPixels), 1.0, double(kMaxCells)));
    };
    Grid g;
    g.cols = cellsFor(outer.w, img->width);
    g.rows = cellsFor(outer.h, img->height);
    // Cells split a picture on whole texels; a plain colour into equal parts.
    g.sideW = plainColour(img) ? g.cols : img->width;
    g.sideH = plainColour(img) ? g.rows : img->height;
    // Its widest cell spans at most this many texels.
    const double w = outer.w * std::ceil(double(g.sideW) / g.cols) / g.sideW;
    const double h = outer.h * std::ceil(double(g.sideH) / g.rows) / g.sideH;
    g.drawable = std::isfinite(outer.x) && std::isfinite(outer.y) && w <= kMostCellPixels && h <= kMostCellPixels;
    return g;
}

void Renderer::cover() {
    coverCols_ = static_cast<int>(std::ceil(output_.w / kCoverBlock));
    coverRows_ = static_cast<int>(std::ceil(output_.h / kCoverBlock));
    coveredBy_.assign(static_cast<std::size_t>(coverCols_) * coverRows_, INT_MAX);
    int occluders = 0;
    bool any = false;
    // Marks the blocks wholly inside `r` (output pixels; every pixel centre in them is drawn).
    auto mark = [&](const Rect& r) {
        const int c0 = blockAt(r.x, true, 0, coverCols_), r0 = blockAt(r.y, true, 0, coverRows_);
        const int c1 = blockAt(r.x + r.w, false, 0, coverCols_), r1 = blockAt(r.y + r.h, false, 0, coverRows_);
        // Blocks at the output's right and bottom edges may reach past it; inside the output
        // is all that counts.
        const bool reachesRight = r.x + r.w >= output_.w, reachesBottom = r.y + r.h >= output_.h;
        const int c1e = reachesRight ? coverCols_ : c1, r1e = reachesBottom ? coverRows_ : r1;
        for (int y = r0; y < r1e; ++y)
            for (int x = c0; x < c1e; ++x) {
                int& by = coveredBy_[static_cast<std::size_t>(y) * coverCols_ + x];
                if (by == INT_MAX) by = occluders;
                any = true;
            }
    };
    for (auto p = planned_.rbegin(); p != planned_.rend(); ++p) {
        p->above = occluders;
        const Image* img = p->piece.image;
        const Rect& b = p->piece.box;
        if (b.empty() || !coverCandidate(img, p->m, p->alpha)) continue;
        const Rect outer = p->m.mapRect(b);
        // What is too big to draw hides nothing (see drawableCell).
        if (!grid(img, outer).drawable) continue;
        any = false;
        if (img->opaque || plainColour(img)) {
            mark(outer);
        } else {
            // A picture with clear parts hides what lies under its solid squares: each row's
            // runs of them, as output rectangles.
            const int across = img->fillsAcross(), down = img->fillsDown();
            for (int row = 0; row < down; ++row)
                for (int c = 0; c < across;) {
                    if (img->fillAt(c, row) != Fill::Solid) {
                        ++c;
                        continue;
                    }
                    int end = c + 1;
                    while (end < across && img->fillAt(end, row) == Fill::Solid) ++end;
                    const double x0 = c * kFillBlock, x1 = std::min(img->width, end * kFillBlock);
                    const double y0 = row * kFillBlock, y1 = std::min(img->height, (row + 1) * kFillBlock);
                    mark(p->m.mapRect({b.x + b.w * x0 / img->width, b.y + b.h * y0 / img->height,
                                       b.w * (x1 - x0) / img->width, b.h * (y1 - y0) / img->height}));
                    c = end;
                }
        }
        if (any) ++occluders;
    }
}

bool Renderer::hidden(const Rect& r, int above) const {
    if (above == 0) return false;
    const int c0 = blockAt(r.x, false, 0, coverCols_ - 1), r0 = blockAt(r.y, false, 0, coverRows_ - 1);
    const int c1 = blockAt(r.x + r.w, false, 0, coverCols_ - 1), r1 = blockAt(r.y + r.h, false, 0, coverRows_ - 1);
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x)
            if (coveredBy_[static_cast<std::size_t>(y) * coverCols_ + x] >= above) return false;
    return true;
}

bool Renderer::shows(const Planned& p, bool covered) const {
    if (!p.piece.image || p.piece.box.empty()) return false;
    const Rect outer = p.m.mapRect(p.piece.box);
    return outer.intersects(output_) && hidden(outer, p.above) == covered;
}

bool Renderer::allowanceTakes(std::size_t bytes) const {
    // At least one a frame, so that a piece bigger than the allowance goes up too.
    return uploads_.count == 0 || uploads_.bytes + bytes <= uploadBudget_;
}

std::size_t Renderer::itemEnd(std::size_t first) const {
    std::size_t end = first + 1;
    while (end < planned_.size() && planned_[end].item == planned_[first].item) ++end;
    return end;
}

// Over the frame's allowance of uploads, an art drawn before is drawn as it was (its pieces are
// in its own units, so any earlier size lands in the same place) while its new pieces wait.
void Renderer::standIn() {
    std::vector<Planned> out;
    waiting_.clear();
    std::size_t uploads = 0;
    bool changed = false;
    for (std::size_t first = 0, end = 0; first < planned_.size(); first = end) {
        end = itemEnd(first);
        // What its pieces would upload (the hidden ones are never made textures).
        std::size_t upload = 0;
        for (std::size_t i = first; i < end; ++i)
            if (const Image* img = planned_[i].piece.image;
                shows(planned_[i]) && !plainColour(img) && !textures_.count(img->id))
                upload += textureBytesOf(img);
        const Planned& head = planned_[first];
        auto was = upload > 0 && uploads + upload > uploadBudget_ ? shown_.find({head.clip, head.art}) : shown_.end();
        if (was == shown_.end() || !std::all_of(was->second.begin(), was->second.end(), [this](const Shown& sh) {
                return textures_.count(sh.image.id) > 0;
            })) {
            uploads += upload;
            out.insert(out.end(), planned_.begin() + first, planned_.begin() + end);
            continue;
        }
        changed = true;
        for (std::size_t i = first; i < end; ++i)
            if (planned_[i].piece.image && !plainColour(planned_[i].piece.image)) waiting_.push_back(planned_[i]);
        for (const Shown& sh : was->second) {
            Planned p = head;
            p.piece = {&sh.image, sh.box};
            p.standIn = true;
            out.push_back(p);
        }
    }
    if (!changed) return;
    deferred_ = true;
    planned_.swap(out);
    cover();   // what the stand-ins hide, not what the pieces they stand for would have
}

void Renderer::uploadCovered() {
    // What the frame's allowance leaves goes to pieces on the output under opaque ones: a
    // screen coming up behind a cover (a transition's clouds) shows all at once when it lifts.
    // Their textures are kept while they stay covered on the output, so art that stays covered
    // (scenery under the ground) is not let go, rasterised and uploaded again over and over.
    std::size_t inUse = SIZE_MAX;   // bytes of the textures this frame drew, once needed
    for (const Planned& p : planned_) {
        const Image* img = p.piece.image;
        if (p.standIn || !shows(p, true) || plainColour(img)) continue;
        if (auto it = textures_.find(img->id); it != textures_.end()) {
            it->second.lastFrame = frame_;
            continue;
        }
        const std::size_t bytes = textureBytesOf(img);
        if (!allowanceTakes(bytes)) continue;
        // Textures idle this frame make room (the purge after the frame lets them go first).
        if (inUse == SIZE_MAX) {
            inUse = 0;
            for (const auto& [id, t] : textures_)
                if (t.lastFrame == frame_) inUse += t.bytes;
        }
        if (inUse + bytes > budget_) continue;
        if (texture(*img)) inUse += bytes;
    }
}

void Renderer::remember() {
    for (std::size_t first = 0, end = 0; first < planned_.size(); first = end) {
        end = itemEnd(first);
        if (planned_[first].standIn) continue;
        // Only what is on the GPU can stand in (a piece hidden this frame was never made a texture).
        bool whole = true;
        for (std::size_t i = first; i < end && whole; ++i)
            if (const Image* img = planned_[i].piece.image; img && !plainColour(img)) whole = textures_.count(img->id) > 0;
        if (!whole) continue;
        std::vector<Shown>& now = shown_[{planned_[first].clip, planned_[first].art}];
        now.clear();
        for (std::size_t i = first; i < end; ++i)
            if (const Image* img = planned_[i].piece.image; img && !plainColour(img)) {
                Shown sh{Image{}, planned_[i].piece.box};
                sh.image.id = img->id;
                sh.image.opaque = img->opaque;
                sh.image.fills = img->fills;
                sh.image.abgr = img->abgr;
                sh.image.width = img->width;
                sh.image.height = img->height;
                now.push_back(std::move(sh));
            }
    }
}

void Renderer::drawPiece(const Planned& planned) {
    const Piece& piece = planned.piece;
    const Matrix& m = planned.m;
    const double itemAlpha = planned.alpha;
    const Image* img = piece.image;
    // Off the output or wholly under opaque pieces: not drawn, nor made a texture.
    if (!shows(planned)) return;
    const Rect outer = m.mapRect(piece.box);
    if (!outer.intersects(area_)) return;
    // A plain colour is drawn untextured, since SDL's software renderer samples a one-texel
    // texture wrongly on mirrored or rotated quads.
    const bool solid = plainColour(img);
    if (solid && img->pixels.empty()) return;
    Tex* entry = solid ? nullptr : texture(*img);
    if (!solid && !entry) {
        missed_ = true;
        return;
    }
    SDL_Texture* tex = entry ? entry->texture : nullptr;
    const Rect& b = piece.box;
    double alpha = clamp01(itemAlpha);
    SDL_Color col{255, 255, 255, static_cast<Uint8>(std::lround(alpha * 255))};
    if (solid) {
        std::uint32_t px = img->pixels[0];
        if (img->abgr) px = swapRedBlue(px);
        col = {static_cast<Uint8>(px >> 16), static_cast<Uint8>(px >> 8), static_cast<Uint8>(px),
               static_cast<Uint8>(std::lround((px >> 24) * alpha))};
    }
    const Grid g = grid(img, outer);
    const int cols = g.cols, rows = g.rows, sideW = g.sideW, sideH = g.sideH;
    const int texW = sideW + (software_ ? 1 : 0), texH = sideH + (software_ ? 1 : 0);
    auto edge = [](int cell, int cells, int side) { return cell * side / cells; };
    // Cells with nothing to draw are left out; a picture's solid cells, drawn at full
    // alpha, are copied rather than blended (on software GL blending a full-screen layer costs
    // as much again as drawing it): those go first, then the blended ones.
    cells_.clear();
    // Only the cells around the part of the piece the output shows are looked at: a zoomed
    // picture has hundreds of thousands off it.
    const Rect seen = m.inverted().mapRect(output_);
    auto span = [](double from, double to, double origin, double extent, int side, int cells, int& c0, int& c1) {
        c0 = 0;
        c1 = cells - 1;
        const double t0 = (from - origin) / extent * side, t1 = (to - origin) / extent * side;
        if (!std::isfinite(t0) || !std::isfinite(t1)) return;
        const double k = double(cells) / side;
        c0 = static_cast<int>(std::clamp(std::floor(std::min(t0, t1) * k) - 1, 0.0, cells - 1.0));
        c1 = static_cast<int>(std::clamp(std::ceil(std::max(t0, t1) * k) + 1, 0.0, cells - 1.0));
    };
    int firstCol = 0, lastCol = 0, firstRow = 0, lastRow = 0;
    span(seen.x, seen.x + seen.w, b.x, b.w, sideW, cols, firstCol, lastCol);
    span(seen.y, seen.y + seen.h, b.y, b.h, sideH, rows, firstRow, lastRow);
    for (int r = firstRow; r <= lastRow; ++r) {
        const int y0 = edge(r, rows, sideH), y1 = edge(r + 1, rows, sideH);
        if (y0 == y1) continue;
        const auto [v0, v1] = cellTexels(y0, y1, sideH, texH);
        for (int c = firstCol; c <= lastCol; ++c) {
            const int x0 = edge(c, cols, sideW), x1 = edge(c + 1, cols, sideW);
            if (x0 == x1) continue;
            const Fill fill = solid ? Fill::Mixed : img->fillOf(x0, y0, x1, y1);
            if (fill == Fill::Clear) continue;
            Cell cell;
            double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
            for (int corner = 0; corner < 4; ++corner) {
                const bool right = corner & 1, down = corner & 2;
                cell.corners[corner] = m.apply({b.x + b.w * (right ? x1 : x0) / sideW, b.y + b.h * (down ? y1 : y0) / sideH});
                minX = std::min(minX, cell.corners[corner].x);
                maxX = std::max(maxX, cell.corners[corner].x);
                minY = std::min(minY, cell.corners[corner].y);
                maxY = std::max(maxY, cell.corners[corner].y);
            }
            const Rect area{minX, minY, maxX - minX, maxY - minY};
            if (!area.intersects(area_) || hidden(area, planned.above)) continue;
            // A cell far larger than a cell should be (a wild scale in the content) or off
            // the number line would overflow SDL's triangle code: it is not drawn at all.
            if (!drawableCell(minX, minY, maxX, maxY)) continue;
            std::tie(cell.u0, cell.u1) = cellTexels(x0, x1, sideW, texW);
            cell.v0 = v0;
            cell.v1 = v1;
            cell.blend = !(entry && fill == Fill::Solid && col.a == 255);
            cells_.push_back(cell);
        }
    }
    for (bool blend : {false, true}) {
        for (const Cell& cell : cells_) {
            if (cell.blend != blend) continue;
            if (tex != batch_->texture || (entry && entry->blending != blend)) {
                flush();
                batch_->texture = tex;
                if (entry && entry->blending != blend) {
                    entry->blending = blend;
                    SDL_SetTextureBlendMode(tex, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
                }
            }
            const int base = static_cast<int>(batch_->verts.size());
            for (int corner = 0; corner < 4; ++corner) {
                const bool right = corner & 1, down = corner & 2;
                batch_->verts.push_back({{static_cast<float>(cell.corners[corner].x), static_cast<float>(cell.corners[corner].y)},
                                         col, {right ? cell.u1 : cell.u0, down ? cell.v1 : cell.v0}});
            }
            for (int i : {0, 1, 2, 2, 1, 3}) batch_->indices.push_back(base + i);
        }
    }
}

bool Renderer::Drawn::operator==(const Drawn& o) const {
    return image == o.image && alpha == o.alpha && box.x == o.box.x && box.y == o.box.y && box.w == o.box.w &&
           box.h == o.box.h && m.a == o.m.a && m.b == o.m.b && m.c == o.m.c && m.d == o.m.d && m.tx == o.m.tx &&
           m.ty == o.m.ty;
}

void Renderer::touchShown() {
    for (const Planned& p : planned_)
        if (p.piece.image && !plainColour(p.piece.image) && shows(p))
            if (auto it = textures_.find(p.piece.image->id); it != textures_.end()) it->second.lastFrame = frame_;
}

double Renderer::damage() {
    damaged_.assign(coveredBy_.size(), 0);
    std::size_t marked = 0;
    auto mark = [&](const Rect& r) {
        // A pixel beyond the bounds, for the edge a filtered picture may touch.
        const int c0 = blockAt(r.x - 1, false, 0, coverCols_), r0 = blockAt(r.y - 1, false, 0, coverRows_);
        const int c1 = blockAt(r.x + r.w + 1, true, 0, coverCols_), r1 = blockAt(r.y + r.h + 1, true, 0, coverRows_);
        for (int y = r0; y < r1; ++y)
            for (int x = c0; x < c1; ++x) {
                char& d = damaged_[static_cast<std::size_t>(y) * coverCols_ + x];
                marked += !d;
                d = 1;
            }
    };
    // What both frames show, in the same order, is left alone; everything else is marked where
    // it was and where it is. A piece matches the first like one after the last match, so the
    // matched ones keep their order (two that swapped places are drawn again).
    struct Key {
        std::size_t operator()(const Drawn& d) const {
            std::size_t h = std::hash<std::uint64_t>()(d.image);
            for (double v : {d.box.x, d.box.y, d.m.a, d.m.b, d.m.c, d.m.d, d.m.tx, d.m.ty, d.alpha})
                h = h * 0x100000001b3ull ^ std::hash<double>()(v);
            return h;
        }
    };
    std::unordered_multimap<Drawn, std::size_t, Key> before;
    before.reserve(drawn_.size());
    for (std::size_t i = 0; i < drawn_.size(); ++i) before.emplace(drawn_[i], i);
    std::vector<char> kept(drawn_.size(), 0);
    std::size_t after = 0;   // old pieces before this are passed
    for (const Drawn& d : drawing_) {
        std::size_t best = SIZE_MAX;
        auto [lo, hi] = before.equal_range(d);
        for (auto it = lo; it != hi; ++it)
            if (it->second >= after && it->second < best) best = it->second;
        if (best == SIZE_MAX) {
            mark(d.outer);
            continue;
        }
        kept[best] = 1;
        after = best + 1;
    }
    for (std::size_t i = 0; i < drawn_.size(); ++i)
        if (!kept[i]) mark(drawn_[i].outer);
    return damaged_.empty() ? 0 : double(marked) / damaged_.size();
}

void Renderer::paintArea(const Rect& area, bool clip) {
    area_ = area;
    SDL_SetRenderDrawColor(sdl_, (background_ >> 16) & 0xff, (background_ >> 8) & 0xff, background_ & 0xff, 255);
    if (clip) {
        const SDL_Rect r{static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.w),
                         static_cast<int>(area.h)};
        SDL_RenderSetClipRect(sdl_, &r);
        SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(sdl_, &r);
    } else {
        SDL_RenderClear(sdl_);
    }
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);   // for the plain colours below
    batch_->texture = nullptr;
    for (const Planned& p : planned_) drawPiece(p);
    flush();
    if (clip) SDL_RenderSetClipRect(sdl_, nullptr);
}

bool Renderer::paint() {
    drawing_.clear();
    for (const Planned& p : planned_)
        if (shows(p)) drawing_.push_back({p.piece.image->id, p.piece.box, p.m.mapRect(p.piece.box), p.m, p.alpha});
    missed_ = false;
    if (!onlyChanges_) {
        redrawn_ = 1;
        paintArea(output_, false);
        return true;
    }
    const bool sameOutput = !invalid_ && drawnOutput_.w == output_.w && drawnOutput_.h == output_.h &&
                            drawnBackground_ == background_;
    const double share = sameOutput ? damage() : 1.0;
    if (share == 0) {
        redrawn_ = 0;
        touchShown();
        return false;
    }
    // A canvas the size of the output keeps the frame for the next one to draw only what changed.
    if (canvas_ && (canvasW_ != int(output_.w) || canvasH_ != int(output_.h))) {
        SDL_DestroyTexture(canvas_);
        canvas_ = nullptr;
    }
    if (!canvas_ && output_.w > 0 && output_.h > 0) {
        canvasW_ = int(output_.w);
        canvasH_ = int(output_.h);
        canvas_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, canvasW_, canvasH_);
        if (canvas_) {
            SDL_SetTextureBlendMode(canvas_, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeNearest);
        }
        canvasFresh_ = false;
    }
    // Past this share, drawing it all straight to the output costs less than a partial redraw
    // and copying the canvas over.
    constexpr double kMostPartial = 0.4;
    if (share > kMostPartial || !canvas_ || SDL_SetRenderTarget(sdl_, canvas_) != 0) {
        redrawn_ = 1;
        paintArea(output_, false);
        canvasFresh_ = false;
    } else {
        if (!canvasFresh_) {
            redrawn_ = 1;
            paintArea(output_, false);
        } else {
            // The marked blocks as rectangles: each row's runs, merged down while they line up.
            struct Run {
                int c0, c1, r0, r1;
            };
            std::vector<Run> runs;
            for (int y = 0; y < coverRows_; ++y)
                for (int x = 0; x < coverCols_;) {
                    if (!damaged_[static_cast<std::size_t>(y) * coverCols_ + x]) {
                        ++x;
                        continue;
                    }
                    int end = x + 1;
                    while (end < coverCols_ && damaged_[static_cast<std::size_t>(y) * coverCols_ + end]) ++end;
                    auto up = std::find_if(runs.begin(), runs.end(),
                                           [&](const Run& r) { return r.c0 == x && r.c1 == end && r.r1 == y; });
                    if (up != runs.end()) up->r1 = y + 1;
                    else runs.push_back({x, end, y, y + 1});
                    x = end;
                }
            double area = 0;
            for (const Run& r : runs) {
                const double x0 = r.c0 * kCoverBlock, y0 = r.r0 * kCoverBlock;
                const Rect rect{x0, y0, std::min(output_.w, double(r.c1 * kCoverBlock)) - x0,
                                std::min(output_.h, double(r.r1 * kCoverBlock)) - y0};
                area += rect.w * rect.h;
                paintArea(rect, true);
            }
            redrawn_ = area / (output_.w * output_.h);
            area_ = output_;
        }
        SDL_SetRenderTarget(sdl_, nullptr);
        SDL_RenderCopy(sdl_, canvas_, nullptr, nullptr);
        canvasFresh_ = true;
    }
    touchShown();
    drawn_.swap(drawing_);
    drawnOutput_ = output_;
    drawnBackground_ = background_;
    // A piece that could not be drawn this time is drawn whole next time.
    invalid_ = missed_;
    return true;
}

}  // namespace wm
