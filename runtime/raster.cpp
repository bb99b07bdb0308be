#include "runtime/raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>

#include "runtime/log.h"

namespace wm {

namespace {

// Quarter-octave steps: a zoom re-rasterises at most every 19 %.
constexpr int kStepsPerOctave = 4;
constexpr int kMinStep = -6 * kStepsPerOctave;   // 1/64: below that nothing is legible anyway
// Plain rects are one flat colour at every scale: one tiny image, stretched.
constexpr int kFlatStep = INT_MIN;
// Pixels with less alpha than this do not count as hit (soft edges, shadows).
constexpr std::uint8_t kHitAlpha = 16;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// v as an int within [lo, hi]; clamped before the cast, so a huge or NaN value is no overflow.
int clampToInt(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    return v < hi ? static_cast<int>(v) : hi;
}

int quantStep(const Rect& box, double scale) {
    double side = std::max(box.w, box.h);
    const int maxStep = clampToInt(std::floor(std::log2(kMaxImageSide / side) * kStepsPerOctave), kMinStep, INT_MAX / 2);
    int step = kMinStep;
    if (scale > 0 && std::isfinite(scale))
        step = static_cast<int>(std::ceil(std::log2(scale) * kStepsPerOctave - 1e-9));
    return std::clamp(step, kMinStep, maxStep);
}

double stepScale(int step) { return std::exp2(static_cast<double>(step) / kStepsPerOctave); }

bool flatRect(const Art& art) { return art.kind == ArtKind::Rect && art.radius <= 0; }

bool sameArt(const Art& a, const Art& b) {
    return a.kind == b.kind && a.box.x == b.box.x && a.box.y == b.box.y && a.box.w == b.box.w &&
           a.box.h == b.box.h && a.file == b.file && a.text == b.text && a.color == b.color &&
           a.fontSize == b.fontSize && a.font == b.font && a.align == b.align && a.radius == b.radius &&
           a.outline == b.outline && a.outlineWidth == b.outlineWidth;
}

void setSource(cairo_t* cr, std::uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0,
                          (argb & 0xff) / 255.0, (argb >> 24) / 255.0);
}

void roundedRect(cairo_t* cr, double w, double h, double r) {
    r = std::min({r, w / 2, h / 2});
    if (r <= 0) {
        cairo_rectangle(cr, 0, 0, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A text art's lines as the game lays them out: from the box's top, wrapped at its width.
PangoLayout* textLayout(cairo_t* cr, const Art& art, PangoWrapMode wrap) {
    // Metrics unhinted, so a line breaks at the same word whatever scale it is rasterised at.
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), opts);
    pango_layout_context_changed(layout);
    PangoFontDescription* desc = pango_font_description_from_string(art.font.c_str());
    pango_font_description_set_absolute_size(desc, art.fontSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_width(layout, static_cast<int>(art.box.w * PANGO_SCALE));
    pango_layout_set_wrap(layout, wrap);
    pango_layout_set_alignment(layout, art.align == "center"  ? PANGO_ALIGN_CENTER
                                       : art.align == "right" ? PANGO_ALIGN_RIGHT
                                                              : PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout, art.text.c_str(), -1);
    pango_font_description_free(desc);
    cairo_font_options_destroy(opts);
    return layout;
}

void drawText(cairo_t* cr, const Art& art, std::uint32_t color) {
    PangoLayout* layout = textLayout(cr, art, PANGO_WRAP_WORD_CHAR);
    // An outline keeps letters readable over art of their own colour passing behind them.
    if (std::uint32_t line = 0; !art.outline.empty() && parseColor(art.outline, line)) {
        pango_cairo_layout_path(cr, layout);
        cairo_set_line_width(cr, art.outlineWidth * 2);   // half of it lies under the letters
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setSource(cr, line);
        cairo_stroke(cr);
    }
    setSource(cr, color);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// Gives each fully transparent pixel beside the picture the colour of its visible neighbours
// (still fully transparent). Filtering blends a texel with its neighbours; with straight alpha a
// black transparent neighbour would darken every edge.
void bleedEdges(Image& img) {
    const int w = img.width, h = img.height;
    std::vector<std::uint32_t> out = img.pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (img.at(x, y) >> 24) continue;
            std::uint32_t r = 0, g = 0, b = 0, weight = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    std::uint32_t p = img.at(nx, ny), a = p >> 24;
                    r += ((p >> 16) & 0xff) * a;
                    g += ((p >> 8) & 0xff) * a;
                    b += (p & 0xff) * a;
                    weight += a;
                }
            }
            if (weight) out[static_cast<std::size_t>(y) * w + x] = ((r / weight) << 16) | ((g / weight) << 8) | (b / weight);
        }
    }
    img.pixels = std::move(out);
}

}  // namespace

TextExtent measureText(const Art& art, double scale) {
    TextExtent e;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    PangoLayout* layout = textLayout(cr, art, PANGO_WRAP_WORD);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    e.width = static_cast<double>(w) / PANGO_SCALE;
    e.height = static_cast<double>(h) / PANGO_SCALE;
    e.lines = pango_layout_get_line_count(layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return e;
}

bool parseColor(const std::string& text, std::uint32_t& argb) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    std::uint32_t v[4] = {0, 0, 0, 0xff};
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        int hi = hexDigit(text[1 + 2 * i]), lo = hexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return false;
        v[i] = static_cast<std::uint32_t>(hi * 16 + lo);
    }
    argb = (v[3] << 24) | (v[0] << 16) | (v[1] << 8) | v[2];
    return true;
}

double rasterScale(const Rect& box, double scale) {
    if (box.empty()) return 0;
    return stepScale(quantStep(box, scale));
}

namespace {

// The one way a picture is loaded, so the checker finds what drawing would.
RsvgHandle* loadSvg(const std::string& path, std::string& problem) {
    GError* err = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &err);
    if (!handle) problem = err && err->message ? err->message : "unknown error";
    if (err) g_error_free(err);
    return handle;
}

// The most pixels one image or tile may have, whatever its art says (the whole image of the
// largest zoom is capped to this already), and the longest side a whole art is counted with.
constexpr long long kMaxPiecePixels = static_cast<long long>(kMaxImageSide) * kMaxImageSide;
constexpr int kMaxSide = 1 << 20;

// The whole art's image at a step, in pixels.
void fullSize(const Art& art, int step, int& w, int& h) {
    if (flatRect(art)) {
        w = h = 1;
        return;
    }
    // Clamped before the cast: a box of 1e308 units must not overflow the pixel count, and no
    // side past kMaxSide is ever made (renderPiece refuses such an image).
    const double s = stepScale(step);
    auto side = [&](double units) { return clampToInt(std::ceil(units * s - 1e-6), 1, kMaxSide); };
    w = side(art.box.w);
    h = side(art.box.h);
}

bool tiled(int w, int h) { return static_cast<long long>(w) * h > kWholeImagePixels; }

int tilesAcross(int side) { return (side + kTileSide - 1) / kTileSide; }

// The largest step not above `step` at which the whole art stays one image.
int wholeStep(const Art& art, int step) {
    int w = 0, h = 0;
    fullSize(art, step, w, h);
    if (!tiled(w, h)) return step;
    const double guess = std::floor(std::log2(std::sqrt(kWholeImagePixels / (art.box.w * art.box.h))) * kStepsPerOctave);
    int s = clampToInt(guess, kMinStep, step);
    for (fullSize(art, s, w, h); s > kMinStep && tiled(w, h); fullSize(art, --s, w, h)) {
    }
    return s;
}

// Whether any of the art is ever made: even at the smallest step its whole image must fit in
// one piece. A box past that (only hostile content has one) would cost gigabytes to draw or
// hit-test, or a frame of tens of thousands of tiles when zoomed out.
bool drawable(const Art& art) {
    if (flatRect(art)) return true;
    int w = 0, h = 0;
    fullSize(art, kMinStep, w, h);
    return static_cast<long long>(w) * h <= kMaxPiecePixels;
}

// A hit mask is the picture at scale 1, or as near as a mask of kWholeImagePixels allows.
int maskStep(const Art& art) { return wholeStep(art, 0); }

}  // namespace

std::string svgLoadProblem(const std::string& path) {
    std::string problem;
    if (RsvgHandle* h = loadSvg(path, problem)) g_object_unref(h);
    return problem;
}

// The pictures one thread has opened: librsvg handles are not to be shared between threads.
struct CairoRasteriser::SvgDocs {
    std::map<std::string, RsvgHandle*> handles;   // null: failed to load
    std::uint64_t generation = 0;

    ~SvgDocs() { reset(); }
    void reset() {
        for (auto& [path, h] : handles)
            if (h) g_object_unref(h);
        handles.clear();
    }
    RsvgHandle* get(const std::string& path, std::string& problem) {
        auto it = handles.find(path);
        if (it != handles.end()) return it->second;
        std::string why;
        RsvgHandle* h = loadSvg(path, why);
        if (!h) problem = "raster: cannot load " + path + ": " + why;
        handles.emplace(path, h);
        return h;
    }
};

namespace {

// Makes the pixels job.x0..x1 by job.y0..y1 of the art's job.fullW x job.fullH image, on any
// thread (its own `docs`). Null when it draws nothing; `problem` says why, if it is worth a line.
std::unique_ptr<Image> renderPiece(const CairoRasteriser::Job& job, CairoRasteriser::SvgDocs& docs, std::string& problem,
                                   bool bleed = true) {
    const Art& art = job.art;
    std::uint32_t color = 0xff000000;
    if (art.kind != ArtKind::Svg && !parseColor(art.color, color)) problem = "raster: bad colour `" + art.color + "` in " + job.movieFile;

    RsvgHandle* handle = nullptr;
    if (art.kind == ArtKind::Svg) {
        handle = docs.get(job.dir + "/" + art.file, problem);
        if (!handle) return nullptr;
    }
    if (art.kind == ArtKind::Text && art.text.empty()) return nullptr;

    const int w = job.x1 - job.x0, h = job.y1 - job.y0;
    if (w <= 0 || h <= 0) return nullptr;
    if (static_cast<long long>(w) * h > kMaxPiecePixels) {
        problem = "raster: art in " + job.movieFile + " is too large to draw (" + std::to_string(w) + " x " +
                  std::to_string(h) + " px)";
        return nullptr;
    }
    // Cairo draws straight into the image's pixels (one buffer per raster, not two); its rows of
    // ARGB32 are exactly w pixels.
    auto img = std::make_unique<Image>();
    img->width = w;
    img->height = h;
    img->pixels.resize(static_cast<std::size_t>(w) * h);
    cairo_surface_t* surface = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) == w * 4
                                   ? cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(img->pixels.data()),
                                                                         CAIRO_FORMAT_ARGB32, w, h, w * 4)
                                   : nullptr;
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    // The whole image covers the box exactly: one art unit is fullW/box.w pixels across; a tile
    // is the part of it from (x0, y0).
    cairo_translate(cr, -job.x0, -job.y0);
    cairo_scale(cr, job.fullW / art.box.w, job.fullH / art.box.h);

    bool ok = true;
    switch (art.kind) {
    case ArtKind::Rect:
        roundedRect(cr, art.box.w, art.box.h, art.radius);
        setSource(cr, color);
        cairo_fill(cr);
        break;
    case ArtKind::Ellipse:
        cairo_save(cr);
        cairo_translate(cr, art.box.w / 2, art.box.h / 2);
        cairo_scale(cr, art.box.w / 2, art.box.h / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        setSource(cr, color);
        cairo_fill(cr);
        break;
    case ArtKind::Text:
        drawText(cr, art, color);
        break;
    case ArtKind::Svg: {
        RsvgRectangle viewport{0, 0, art.box.w, art.box.h};
        GError* err = nullptr;
        if (!rsvg_handle_render_document(handle, cr, &viewport, &err)) {
            ok = false;
            problem = "raster: cannot draw " + job.dir + "/" + art.file + ": " +
                      (err && err->message ? err->message : "unknown error");
        }
        if (err) g_error_free(err);
        break;
    }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!ok) return nullptr;
    // Cairo keeps premultiplied alpha; the image holds straight alpha.
    for (std::uint32_t& p : img->pixels) {
        const std::uint32_t a = p >> 24;
        if (a == 0) {
            p = 0;
        } else if (a != 255) {
            auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
            p = (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
        }
    }
    img->opaque = std::all_of(img->pixels.begin(), img->pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xff; });
    if (!img->opaque) img->findFills();
    if (bleed && !img->opaque) bleedEdges(*img);
    return img;
}

std::size_t bytesOf(const Image* img) { return img ? img->pixels.size() * 4 : 0; }

}  // namespace

Fill Image::fillOf(int x0, int y0, int x1, int y1) const {
    if (fills.empty() || x1 <= x0 || y1 <= y0) return opaque ? Fill::Solid : Fill::Mixed;
    const int across = fillsAcross(), down = fillsDown();
    const int c0 = std::clamp(x0 / kFillBlock, 0, across - 1), c1 = std::clamp((x1 - 1) / kFillBlock, 0, across - 1);
    const int r0 = std::clamp(y0 / kFillBlock, 0, down - 1), r1 = std::clamp((y1 - 1) / kFillBlock, 0, down - 1);
    const Fill first = fillAt(c0, r0);
    if (first == Fill::Mixed) return first;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (fillAt(c, r) != first) return Fill::Mixed;
    return first;
}

void Image::findFills() {
    fills.clear();
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) return;
    // Two pixels beyond each square: a filtered sample reaches one texel past the last it
    // draws, and SDL's software renderer one more.
    constexpr int kReach = 2;
    const int across = fillsAcross(), down = (height + kFillBlock - 1) / kFillBlock;
    fills.resize(static_cast<std::size_t>(across) * down);
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
            const int x0 = std::max(0, c * kFillBlock - kReach), x1 = std::min(width, (c + 1) * kFillBlock + kReach);
            const int y0 = std::max(0, r * kFillBlock - kReach), y1 = std::min(height, (r + 1) * kFillBlock + kReach);
            bool clear = true, solid = true;
            for (int y = y0; y < y1 && (clear || solid); ++y)
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t a = alphaAt(x, y);
                    clear = clear && a == 0;
                    solid = solid && a == 255;
                }
            fills[static_cast<std::size_t>(r) * across + c] = clear ? Fill::Clear : solid ? Fill::Solid : Fill::Mixed;
        }
}

void Rasteriser::pieces(const Art& art, const Movie& movie, double scale, const Rect&, std::vector<Piece>& out) {
    if (const Image* img = image(art, movie, scale)) out.push_back({img, art.box});
}

CairoRasteriser::CairoRasteriser(DebugLog* log, std::size_t budgetBytes, int workers)
    : log_(log), budget_(budgetBytes), waiting_(workers <= 0), docs_(std::make_unique<SvgDocs>()) {
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

CairoRasteriser::~CairoRasteriser() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void CairoRasteriser::clear() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        queue_.clear();
        made_.clear();
    }
    pending_.clear();
    cache_.clear();
    byId_.clear();
    lru_.clear();
    masks_.clear();
    maskLru_.clear();
    docs_->reset();
    bytes_ = 0;
    maskBytes_ = 0;
}

void CairoRasteriser::logProblem(const std::string& problem) {
    if (problem.empty() || !logged_.insert(problem).second) return;
    if (log_) log_->write(problem);
}

CairoRasteriser::Job CairoRasteriser::job(const Art& art, const Movie& movie, int step, int tile) const {
    Job j;
    j.key = {&art, step, tile};
    j.art = art;
    j.dir = movie.contentDir;
    j.movieFile = movie.file;
    fullSize(art, step, j.fullW, j.fullH);
    if (tile < 0) {
        j.x1 = j.fullW;
        j.y1 = j.fullH;
    } else {
        const int cols = tilesAcross(j.fullW);
        j.x0 = (tile % cols) * kTileSide;
        j.y0 = (tile / cols) * kTileSide;
        j.x1 = std::min(j.fullW, j.x0 + kTileSide);
        j.y1 = std::min(j.fullH, j.y0 + kTileSide);
    }
    j.generation = generation_;
    j.wanted = frame_;
    return j;
}

CairoRasteriser::Entry* CairoRasteriser::find(const Key& key, const Art& art, const Movie& movie) {
    auto it = cache_.find(key);
    if (it == cache_.end()) return nullptr;
    Entry& e = it->second;
    if (sameArt(e.art, art) && e.dir == movie.contentDir && !(e.onGpu && waiting_)) {
        lru_.splice(lru_.begin(), lru_, e.lru);
        e.lastFrame = frame_;
        return &e;
    }
    // Another art at a reused address, or pixels the GPU holds while a caller wants them here.
    bytes_ -= bytesOf(e.image.get());
    if (e.image) byId_.erase(e.image->id);
    lru_.erase(e.lru);
    cache_.erase(it);
    return nullptr;
}

const Image* CairoRasteriser::store(Made made) {
    const Key key = made.job.key;
    if (auto it = cache_.find(key); it != cache_.end()) {
        bytes_ -= bytesOf(it->second.image.get());
        if (it->second.image) byId_.erase(it->second.image->id);
        lru_.erase(it->second.lru);
        cache_.erase(it);
    }
    logProblem(made.problem);
    Entry e;
    e.art = std::move(made.job.art);
    e.dir = std::move(made.job.dir);
    e.image = std::move(made.image);
    e.lastFrame = frame_;
    if (e.image) {
        e.image->id = nextId_++;
        bytes_ += bytesOf(e.image.get());
        byId_[e.image->id] = key;
    }
    lru_.push_front(key);
    e.lru = lru_.begin();
    const Image* out = e.image.get();
    cache_.emplace(key, std::move(e));
    evict();
    return out;
}

const Image* CairoRasteriser::makeNow(const Art& art, const Movie& movie, int step, int tile) {
    Made m;
    m.job = job(art, movie, step, tile);
    m.image = renderPiece(m.job, *docs_, m.problem);
    return store(std::move(m));
}

void CairoRasteriser::request(const Art& art, const Movie& movie, int step, int tile, bool soon) {
    const Key key{&art, step, tile};
    // What a frame draws goes before what is made ahead, which goes before what nothing has
    // asked for since (the order the workers take them in).
    const std::uint64_t wanted = soon && frame_ > 0 ? frame_ - 1 : frame_;
    auto it = pending_.find(key);
    if (it != pending_.end()) {
        if (it->second >= wanted) return;
        it->second = wanted;
        std::lock_guard<std::mutex> lock(mutex_);
        for (Job& j : queue_)
            if (j.key == key) j.wanted = wanted;
        return;
    }
    pending_.emplace(key, wanted);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(job(art, movie, step, tile));
        queue_.back().wanted = wanted;
    }
    wake_.notify_one();
}

std::vector<int> CairoRasteriser::tilesSeen(const Art& art, int fw, int fh, const Rect& visible) const {
    std::vector<int> out;
    const Rect& b = art.box;
    if (visible.empty()) return out;
    const int cols = tilesAcross(fw);
    auto pixel = [](double v, int side) { return clampToInt(std::floor(v), 0, side - 1); };
    const int c0 = pixel((visible.x - b.x) / b.w * fw, fw) / kTileSide;
    const int c1 = pixel((visible.x + visible.w - b.x) / b.w * fw, fw) / kTileSide;
    const int r0 = pixel((visible.y - b.y) / b.h * fh, fh) / kTileSide;
    const int r1 = pixel((visible.y + visible.h - b.y) / b.h * fh, fh) / kTileSide;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) out.push_back(r * cols + c);
    return out;
}

void CairoRasteriser::ahead(const Art& art, const Movie& movie, double scale, const Rect& visible) {
    // Memory first: nothing is made ahead while the images waiting for the GPU fill half the
    // budget, and a waiting rasteriser makes nothing it was not asked to draw.
    if (waiting_ || art.box.empty() || flatRect(art) || bytes_ > budget_ / 2 || !drawable(art)) return;
    const int step = quantStep(art.box, scale);
    int fw = 0, fh = 0;
    fullSize(art, step, fw, fh);
    auto want = [&](int s, int tile) {
        if (!find({&art, s, tile}, art, movie)) request(art, movie, s, tile, true);
    };
    if (!tiled(fw, fh)) {
        want(step, -1);
        return;
    }
    for (int t : tilesSeen(art, fw, fh, visible)) want(step, t);
}

const Image* CairoRasteriser::nearestReady(const Art& art, const Movie& movie, int step) {
    // Sharper first at each distance: a larger image shrunk looks better than a smaller one
    // stretched.
    for (int d = 1; d <= 8 * kStepsPerOctave; ++d)
        for (int s : {step + d, step - d}) {
            int w = 0, h = 0;
            fullSize(art, s, w, h);
            if (tiled(w, h) || s < kMinStep) continue;
            if (Entry* e = find({&art, s, -1}, art, movie); e && e->image) return e->image.get();
        }
    return nullptr;
}

void CairoRasteriser::beginFrame() {
    ++frame_;
    frameSeen_.store(frame_);
    missed_ = false;
    collect();
}

bool CairoRasteriser::endFrame() {
    evict();
    return !missed_;
}

void CairoRasteriser::collect() {
    std::vector<Made> made;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        made.swap(made_);
    }
    // A frame takes in at most this much of what the workers made: each new image is a texture
    // upload, and a screen's worth at once would stall the frame that uploads them. The rest
    // waits for the next frames, which draw the nearest ready size meanwhile.
    constexpr std::size_t kArrivalsPerFrame = 6u << 20;
    std::size_t taken = 0;
    std::vector<Made> later;
    for (Made& m : made) {
        if (m.job.generation != generation_) continue;
        if (!m.dropped && taken > kArrivalsPerFrame) {
            later.push_back(std::move(m));
            continue;
        }
        pending_.erase(m.job.key);
        if (m.dropped) continue;
        taken += bytesOf(m.image.get());
        store(std::move(m));
    }
    if (!later.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        made_.insert(made_.begin(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
    }
}

void CairoRasteriser::uploaded(const Image& img) {
    // On the desktop the texture is the copy that is drawn: the pixels here would only double
    // the memory. A texture let go comes back through released(), which forgets the entry.
    if (waiting_) return;
    auto it = byId_.find(img.id);
    if (it == byId_.end()) return;
    auto e = cache_.find(it->second);
    if (e == cache_.end() || !e->second.image || e->second.image->id != img.id) return;
    bytes_ -= bytesOf(e->second.image.get());
    e->second.onGpu = true;
    if (workers_.empty()) {
        std::vector<std::uint32_t>().swap(e->second.image->pixels);
        return;
    }
    // Giving a big buffer back to the system stops every thread of the process for a moment;
    // the workers do it, not the frame.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        discard_.push_back(std::move(e->second.image->pixels));
    }
    e->second.image->pixels = {};
    wake_.notify_one();
}

void CairoRasteriser::released(std::uint64_t imageId) {
    auto it = byId_.find(imageId);
    if (it == byId_.end()) return;
    auto e = cache_.find(it->second);
    byId_.erase(it);
    if (e == cache_.end() || !e->second.onGpu) return;   // pixels still here: it can be uploaded again
    lru_.erase(e->second.lru);
    cache_.erase(e);
}

void CairoRasteriser::evict() {
    // The least recently used go first; nothing the frame being drawn uses.
    auto it = lru_.end();
    while (bytes_ > budget_ && it != lru_.begin()) {
        --it;
        auto e = cache_.find(*it);
        if (frame_ > 0 && e->second.lastFrame == frame_) continue;
        if (e->second.onGpu || !e->second.image) continue;   // holds no pixels here
        bytes_ -= bytesOf(e->second.image.get());
        byId_.erase(e->second.image->id);
        cache_.erase(e);
        it = lru_.erase(it);
    }
}

bool CairoRasteriser::refuseHuge(const Art& art, const Movie& movie) {
    if (drawable(art)) return false;
    logProblem("raster: art in " + movie.file + " is too large to draw (" + std::to_string(art.box.w) + " x " +
               std::to_string(art.box.h) + " units)");
    return true;
}

const Image* CairoRasteriser::image(const Art& art, const Movie& movie, double scale) {
    if (art.box.empty() || refuseHuge(art, movie)) return nullptr;
    const int step = flatRect(art) ? kFlatStep : quantStep(art.box, scale);
    const bool wasWaiting = waiting_;
    waiting_ = true;   // a caller of image() wants the pixels themselves, now
    const Image* out = nullptr;
    if (Entry* e = find({&art, step, -1}, art, movie))
        out = e->image.get();
    else
        out = makeNow(art, movie, step, -1);
    waiting_ = wasWaiting;
    return out;
}

void CairoRasteriser::pieces(const Art& art, const Movie& movie, double scale, const Rect& visible,
                             std::vector<Piece>& out) {
    if (art.box.empty() || refuseHuge(art, movie)) return;
    // Ready (the image, maybe none), or asked for and not ready (false).
    auto get = [&](int step, int tile, const Image*& img) {
        if (Entry* e = find({&art, step, tile}, art, movie)) {
            img = e->image.get();
            return true;
        }
        if (waiting_) {
            img = makeNow(art, movie, step, tile);
            return true;
        }
        request(art, movie, step, tile);
        return false;
    };
    const Image* img = nullptr;
    if (flatRect(art)) {
        // One texel: never worth a worker.
        Entry* e = find({&art, kFlatStep, -1}, art, movie);
        img = e ? e->image.get() : makeNow(art, movie, kFlatStep, -1);
        if (img) out.push_back({img, art.box});
        return;
    }
    const int step = quantStep(art.box, scale);
    int fw = 0, fh = 0;
    fullSize(art, step, fw, fh);
    if (!tiled(fw, fh)) {
        if (get(step, -1, img)) {
            if (img) out.push_back({img, art.box});
            return;
        }
        missed_ = true;
        if ((img = nearestReady(art, movie, step))) out.push_back({img, art.box});
        return;
    }

    // The tiles that reach the output.
    const Rect& b = art.box;
    const int cols = tilesAcross(fw);
    std::vector<Piece> ready;
    bool missing = false;
    for (int tile : tilesSeen(art, fw, fh, visible)) {
        const Image* t = nullptr;
        if (!get(step, tile, t)) {
            missing = true;
            continue;
        }
        if (!t) continue;
        const double x0 = (tile % cols) * kTileSide, y0 = (tile / cols) * kTileSide;
        ready.push_back({t, {b.x + b.w * x0 / fw, b.y + b.h * y0 / fh, b.w * t->width / fw, b.h * t->height / fh}});
    }
    if (missing) {
        // Under the tiles still being made, the whole picture at the largest size it is one
        // image at (or the nearest size of that which is ready).
        missed_ = true;
        const int base = wholeStep(art, step);
        const Image* under = nullptr;
        if (get(base, -1, under) || (under = nearestReady(art, movie, base)))
            if (under) out.push_back({under, art.box});
    }
    out.insert(out.end(), ready.begin(), ready.end());
}

void CairoRasteriser::work() {
#ifdef __linux__
    // Below the frame's thread (and the GL driver's): on a machine with few cores a worker
    // that takes turns with them as an equal makes every frame late, where a raster late by
    // a frame only means the nearest ready size is drawn a little longer.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
    SvgDocs docs;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || !discard_.empty(); });
        if (stopping_) return;
        if (!discard_.empty()) {
            std::vector<std::vector<std::uint32_t>> gone;
            gone.swap(discard_);
            lock.unlock();
            gone.clear();
            lock.lock();
            continue;
        }
        // The piece a frame asked for most recently first; among those, the oldest request.
        auto best = queue_.begin();
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (it->wanted > best->wanted) best = it;
        Made m;
        m.job = std::move(*best);
        queue_.erase(best);
        // What no frame has asked for lately has left the screen: it is not made.
        if (m.job.wanted + 2 < frameSeen_.load()) {
            m.dropped = true;
            made_.push_back(std::move(m));
            continue;
        }
        if (docs.generation != m.job.generation) {
            docs.reset();   // the pictures may have changed on disk since
            docs.generation = m.job.generation;
        }
        lock.unlock();
        m.image = renderPiece(m.job, docs, m.problem);
        if (m.image && abgr_.load()) {
            for (std::uint32_t& p : m.image->pixels) p = swapRedBlue(p);
            m.image->abgr = true;
        }
        lock.lock();
        made_.push_back(std::move(m));
    }
}

bool CairoRasteriser::hit(const Art& art, const Movie& movie, double localX, double localY) {
    const Rect& b = art.box;
    if (b.empty() || !b.contains(localX, localY)) return false;
    switch (art.kind) {
    case ArtKind::Rect:
    case ArtKind::Text:
        return true;
    case ArtKind::Ellipse: {
        double dx = (localX - (b.x + b.w / 2)) / (b.w / 2), dy = (localY - (b.y + b.h / 2)) / (b.h / 2);
        return dx * dx + dy * dy <= 1.0;
    }
    case ArtKind::Svg: {
        if (refuseHuge(art, movie)) return false;
        auto it = masks_.find(&art);
        if (it != masks_.end() && !(sameArt(it->second.art, art) && it->second.dir == movie.contentDir)) {
            maskBytes_ -= it->second.alpha.size();
            maskLru_.erase(it->second.lru);
            masks_.erase(it);
            it = masks_.end();
        }
        if (it == masks_.end()) {
            // Made here and now: a hit test's answer must not depend on what a worker has done.
            Made m;
            m.job = job(art, movie, maskStep(art), -1);
            m.image = renderPiece(m.job, *docs_, m.problem, false);
            logProblem(m.problem);
            Mask mask;
            mask.art = art;
            mask.dir = movie.contentDir;
            if (m.image) {
                mask.width = m.image->width;
                mask.height = m.image->height;
                mask.alpha.resize(m.image->pixels.size());
                for (std::size_t i = 0; i < mask.alpha.size(); ++i) mask.alpha[i] = static_cast<std::uint8_t>(m.image->pixels[i] >> 24);
            }
            maskBytes_ += mask.alpha.size();
            maskLru_.push_front(&art);
            mask.lru = maskLru_.begin();
            it = masks_.emplace(&art, std::move(mask)).first;
            // Masks are small beside the images; a quarter of the budget holds those in use.
            while (maskBytes_ > budget_ / 4 && maskLru_.size() > 1) {
                auto last = masks_.find(maskLru_.back());
                maskBytes_ -= last->second.alpha.size();
                masks_.erase(last);
                maskLru_.pop_back();
            }
        } else {
            maskLru_.splice(maskLru_.begin(), maskLru_, it->second.lru);
        }
        const Mask& mask = it->second;
        if (mask.alpha.empty()) return false;
        int px = std::clamp(static_cast<int>((localX - b.x) * mask.width / b.w), 0, mask.width - 1);
        int py = std::clamp(static_cast<int>((localY - b.y) * mask.height / b.h), 0, mask.height - 1);
        return mask.alpha[static_cast<std::size_t>(py) * mask.width + px] > kHitAlpha;
    }
    }
    return false;
}

}  // namespace wm
