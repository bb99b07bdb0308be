#include "runtime/raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>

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

int quantStep(const Rect& box, double scale) {
    double side = std::max(box.w, box.h);
    int maxStep = static_cast<int>(std::floor(std::log2(kMaxImageSide / side) * kStepsPerOctave));
    int step = kMinStep;
    if (scale > 0 && std::isfinite(scale))
        step = static_cast<int>(std::ceil(std::log2(scale) * kStepsPerOctave - 1e-9));
    return std::clamp(step, kMinStep, std::max(maxStep, kMinStep));
}

double stepScale(int step) { return std::exp2(static_cast<double>(step) / kStepsPerOctave); }

bool flatRect(const Art& art) { return art.kind == ArtKind::Rect && art.radius <= 0; }

bool sameArt(const Art& a, const Art& b) {
    return a.kind == b.kind && a.box.x == b.box.x && a.box.y == b.box.y && a.box.w == b.box.w &&
           a.box.h == b.box.h && a.file == b.file && a.text == b.text && a.color == b.color &&
           a.fontSize == b.fontSize && a.font == b.font && a.align == b.align && a.radius == b.radius;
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

void drawText(cairo_t* cr, const Art& art, std::uint32_t color) {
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
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, art.align == "center"  ? PANGO_ALIGN_CENTER
                                       : art.align == "right" ? PANGO_ALIGN_RIGHT
                                                              : PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout, art.text.c_str(), -1);
    setSource(cr, color);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(desc);
    g_object_unref(layout);
    cairo_font_options_destroy(opts);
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

struct CairoRasteriser::SvgDoc {
    RsvgHandle* handle = nullptr;   // null: failed to load, already logged
    ~SvgDoc() {
        if (handle) g_object_unref(handle);
    }
};

CairoRasteriser::CairoRasteriser(DebugLog* log, std::size_t budgetBytes) : log_(log), budget_(budgetBytes) {}

CairoRasteriser::~CairoRasteriser() = default;

void CairoRasteriser::clear() {
    cache_.clear();
    lru_.clear();
    svgs_.clear();
    bytes_ = 0;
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

}  // namespace

std::string svgLoadProblem(const std::string& path) {
    std::string problem;
    if (RsvgHandle* h = loadSvg(path, problem)) g_object_unref(h);
    return problem;
}

CairoRasteriser::SvgDoc* CairoRasteriser::svg(const std::string& path) {
    auto it = svgs_.find(path);
    if (it != svgs_.end()) return it->second.get();
    auto doc = std::make_unique<SvgDoc>();
    std::string problem;
    doc->handle = loadSvg(path, problem);
    if (!doc->handle && log_) log_->write("raster: cannot load " + path + ": " + problem);
    return svgs_.emplace(path, std::move(doc)).first->second.get();
}

std::unique_ptr<Image> CairoRasteriser::render(const Art& art, const Movie& movie, double scale) {
    std::uint32_t color = 0xff000000;
    if (art.kind != ArtKind::Svg && !parseColor(art.color, color) && log_)
        log_->write("raster: bad colour `" + art.color + "` in " + movie.file);

    RsvgHandle* handle = nullptr;
    if (art.kind == ArtKind::Svg) {
        SvgDoc* doc = svg(movie.contentDir + "/" + art.file);
        if (!doc->handle) return nullptr;
        handle = doc->handle;
    }
    if (art.kind == ArtKind::Text && art.text.empty()) return nullptr;

    int w = 1, h = 1;
    if (!flatRect(art)) {
        w = std::max(1, static_cast<int>(std::ceil(art.box.w * scale - 1e-6)));
        h = std::max(1, static_cast<int>(std::ceil(art.box.h * scale - 1e-6)));
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    // The image covers the box exactly: one art unit is w/box.w pixels across.
    cairo_scale(cr, w / art.box.w, h / art.box.h);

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
            if (log_)
                log_->write("raster: cannot draw " + movie.contentDir + "/" + art.file + ": " +
                            (err && err->message ? err->message : "unknown error"));
        }
        if (err) g_error_free(err);
        break;
    }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    std::unique_ptr<Image> img;
    if (ok) {
        img = std::make_unique<Image>();
        img->width = w;
        img->height = h;
        img->pixels.resize(static_cast<std::size_t>(w) * h);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
            std::uint32_t* out = &img->pixels[static_cast<std::size_t>(y) * w];
            for (int x = 0; x < w; ++x) {
                // Cairo keeps premultiplied alpha; the image holds straight alpha.
                std::uint32_t p = row[x], a = p >> 24;
                if (a == 0) {
                    out[x] = 0;
                } else if (a == 255) {
                    out[x] = p;
                } else {
                    auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
                    out[x] = (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
                }
            }
        }
    }
    cairo_surface_destroy(surface);
    if (img) bleedEdges(*img);
    return img;
}

const Image* CairoRasteriser::image(const Art& art, const Movie& movie, double scale) {
    if (art.box.empty()) return nullptr;
    Key key{&art, flatRect(art) ? kFlatStep : quantStep(art.box, scale)};
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        Entry& e = it->second;
        if (sameArt(e.art, art) && e.dir == movie.contentDir) {
            lru_.splice(lru_.begin(), lru_, e.lru);
            return e.image.get();
        }
        if (e.image) bytes_ -= e.image->pixels.size() * 4;
        lru_.erase(e.lru);
        cache_.erase(it);
    }
    Entry e;
    e.art = art;
    e.dir = movie.contentDir;
    e.image = render(art, movie, stepScale(key.step));
    if (e.image) {
        e.image->id = nextId_++;
        bytes_ += e.image->pixels.size() * 4;
    }
    lru_.push_front(key);
    e.lru = lru_.begin();
    const Image* out = e.image.get();
    cache_.emplace(key, std::move(e));
    evict(key);
    return out;
}

void CairoRasteriser::evict(const Key& keep) {
    while (bytes_ > budget_ && !lru_.empty() && !(lru_.back() == keep)) {
        auto it = cache_.find(lru_.back());
        if (it->second.image) bytes_ -= it->second.image->pixels.size() * 4;
        cache_.erase(it);
        lru_.pop_back();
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
        const Image* img = image(art, movie, 1.0);
        if (!img) return false;
        int px = std::clamp(static_cast<int>((localX - b.x) * img->width / b.w), 0, img->width - 1);
        int py = std::clamp(static_cast<int>((localY - b.y) * img->height / b.h), 0, img->height - 1);
        return img->alphaAt(px, py) > kHitAlpha;
    }
    }
    return false;
}

}  // namespace wm
