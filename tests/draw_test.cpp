// Drawing: the draw list, the rasteriser, the renderer through offscreen frames, and the
// window's input translation (under SDL's dummy video driver).
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include "engine_test_support.h"
#include "runtime/draw.h"
#include "runtime/headless/png_frame.h"
#include "runtime/raster.h"
#include "runtime/sdl/sdl_window.h"

namespace {

using wm::Art;
using wm::ArtKind;
using wm::Fill;
using wm::Rect;

namespace fs = std::filesystem;

// A folder of its own per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "wm_draw_XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& text) const {
        fs::create_directories(fs::path(path_ / fs::path(name)).parent_path());
        std::ofstream(fs::path(path_) / name) << text;
    }

private:
    std::string path_;
};

Art shape(ArtKind kind, Rect box, std::string color, double radius = 0) {
    Art a;
    a.kind = kind;
    a.box = box;
    a.color = std::move(color);
    a.radius = radius;
    return a;
}

Art svg(const std::string& file, Rect box) {
    Art a;
    a.kind = ArtKind::Svg;
    a.file = file;
    a.box = box;
    return a;
}

// A 100 x 100 red square with a 40 x 40 transparent hole in its middle.
const char* kHoleSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
    "<path fill='#ff0000' fill-rule='evenodd' d='M0 0H100V100H0Z M30 30V70H70V30Z'/></svg>";

// Clear above, opaque green below: the edge lies on a 16-pixel line at any whole scale.
const char* kBandSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64' viewBox='0 0 64 64'>"
    "<rect y='32' width='64' height='32' fill='#00ff00'/></svg>";
const char* kOpaqueSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64' viewBox='0 0 64 64'>"
    "<rect width='64' height='64' fill='#0000ff'/></svg>";

int red(std::uint32_t rgb) { return (rgb >> 16) & 0xff; }
int green(std::uint32_t rgb) { return (rgb >> 8) & 0xff; }
int blue(std::uint32_t rgb) { return rgb & 0xff; }

class DrawTest : public wmtest::EngineTest {
protected:
    // A symbol drawing one art.
    wm::Symbol& artSym(const std::string& name, const Art& art, int frames = 1) {
        wm::Symbol& s = sym(name, frames);
        s.art.push_back(art);
        return s;
    }
};

// ---- draw list ------------------------------------------------------------------------

TEST_F(DrawTest, OwnArtOfTheCurrentFrameComesBelowTheChildrenInOrder) {
    artSym("kid", shape(ArtKind::Rect, {0, 0, 10, 10}, "#000003"));
    artSym("extra", shape(ArtKind::Rect, {0, 0, 10, 10}, "#000004"));
    wm::Symbol& p = sym("parent", 2);
    Art first = shape(ArtKind::Rect, {0, 0, 10, 10}, "#000001");
    first.to = 1;   // only on frame 1
    p.art.push_back(first);
    p.art.push_back(shape(ArtKind::Ellipse, {0, 0, 10, 10}, "#000002"));
    place(p, "kid", "kid", 1, 2);

    wm::Clip& parent = start("parent", "parent");
    spawn(parent, "extra", "extra", 0, 0);   // added by code: on top of the placed child

    auto colors = [&] {
        std::vector<std::string> out;
        for (const wm::DrawItem& it : wm::buildDrawList(stage->root())) out.push_back(it.art->color);
        return out;
    };
    EXPECT_EQ(colors(), (std::vector<std::string>{"#000001", "#000002", "#000003", "#000004"}));
    parent.gotoAndStop(2);
    EXPECT_EQ(colors(), (std::vector<std::string>{"#000002", "#000003", "#000004"}));
}

TEST_F(DrawTest, HiddenSubtreesAreSkippedAndAlphaMultipliesDown) {
    // parent -> (child -> grandchild), sibling
    artSym("p", shape(ArtKind::Rect, {0, 0, 10, 10}, "p"));
    artSym("c", shape(ArtKind::Rect, {0, 0, 10, 10}, "c"));
    artSym("g", shape(ArtKind::Rect, {0, 0, 10, 10}, "g"));
    artSym("s", shape(ArtKind::Rect, {0, 0, 10, 10}, "s"));

    struct Case {
        const char* what;
        double pAlpha, cAlpha;
        bool pVisible, cVisible, gVisible;
        std::vector<std::pair<std::string, double>> expected;
    };
    const Case cases[] = {
        {"all plain", 1, 1, true, true, true, {{"p", 1}, {"c", 1}, {"g", 1}, {"s", 1}}},
        {"alphas multiply", 0.5, 0.5, true, true, true, {{"p", 0.5}, {"c", 0.25}, {"g", 0.25}, {"s", 0.5}}},
        {"hidden child takes its subtree", 1, 1, true, false, true, {{"p", 1}, {"s", 1}}},
        {"hidden grandchild only", 1, 0.4, true, true, false, {{"p", 1}, {"c", 0.4}, {"s", 1}}},
        {"zero alpha draws nothing below", 1, 0, true, true, true, {{"p", 1}, {"s", 1}}},
        {"hidden root of the walk", 1, 1, false, true, true, {}},
        {"alpha above one counts as one", 0.5, 3, true, true, true, {{"p", 0.5}, {"c", 0.5}, {"g", 0.5}, {"s", 0.5}}},
        {"negative alpha counts as zero", 1, -1, true, true, true, {{"p", 1}, {"s", 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        wm::Clip& p = start("p", "p");
        wm::Clip& c = spawn(p, "c", "c", 0, 0);
        wm::Clip& g = spawn(c, "g", "g", 0, 0);
        spawn(p, "s", "s", 0, 0);
        p.setAlpha(k.pAlpha);
        c.setAlpha(k.cAlpha);
        p.setVisible(k.pVisible);
        c.setVisible(k.cVisible);
        g.setVisible(k.gVisible);

        std::vector<std::pair<std::string, double>> got;
        for (const wm::DrawItem& it : wm::buildDrawList(p)) got.push_back({it.art->color, it.alpha});
        ASSERT_EQ(got.size(), k.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, k.expected[i].first);
            EXPECT_NEAR(got[i].second, k.expected[i].second, 1e-9) << got[i].first;
        }
        stage->root().removeChild(&p);
    }
}

TEST_F(DrawTest, ItemsCarryTheFullTransformAlsoWhenWalkingFromASubtree) {
    artSym("p", shape(ArtKind::Rect, {0, 0, 10, 10}, "p"));
    artSym("c", shape(ArtKind::Rect, {0, 0, 10, 10}, "c"));
    wm::Clip& p = start("p", "p");
    p.setPosition(100, 50);
    p.setScaleX(2);
    p.setAlpha(0.5);
    wm::Clip& c = spawn(p, "c", "c", 10, 0);
    c.setRotation(90);

    wm::DrawList all = wm::buildDrawList(stage->root());
    ASSERT_EQ(all.size(), 2u);
    // c's (1, 0): rotated to (0, 1), moved to (10, 1), stretched to (20, 1), placed at (120, 51).
    wm::Point q = all[1].matrix.apply({1, 0});
    EXPECT_NEAR(q.x, 120, 1e-9);
    EXPECT_NEAR(q.y, 51, 1e-9);

    wm::DrawList sub = wm::buildDrawList(c);
    ASSERT_EQ(sub.size(), 1u);
    q = sub[0].matrix.apply({1, 0});
    EXPECT_NEAR(q.x, 120, 1e-9);
    EXPECT_NEAR(q.y, 51, 1e-9);
    EXPECT_NEAR(sub[0].alpha, 0.5, 1e-9);
}

// ---- stage and window ------------------------------------------------------------------

TEST(ViewTest, StageFitsTheWindowUniformlyAndCentred) {
    struct Case {
        int w, h;
        double scale, offsetX, offsetY;
    };
    const Case cases[] = {
        {1280, 720, 1, 0, 0},            // the stage itself
        {640, 360, 0.5, 0, 0},           // smaller, same shape
        {2400, 1080, 1.5, 240, 0},       // wide phone: margins left and right
        {720, 1280, 0.5625, 0, 437.5},   // portrait: margins above and below
        {1000, 1000, 0.78125, 0, 218.75},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        wm::View v = wm::View::fit(k.w, k.h);
        EXPECT_DOUBLE_EQ(v.scale, k.scale);
        EXPECT_DOUBLE_EQ(v.offsetX, k.offsetX);
        EXPECT_DOUBLE_EQ(v.offsetY, k.offsetY);
        // The stage's corners land on the window's edges along the fitted axis.
        wm::Point br = v.stageToWindow({1280, 720});
        EXPECT_TRUE(std::abs(br.x - k.w) < 1e-9 || std::abs(br.y - k.h) < 1e-9);
        for (wm::Point p : {wm::Point{0, 0}, wm::Point{640, 360}, wm::Point{-100, 800}}) {
            wm::Point back = v.windowToStage(v.stageToWindow(p));
            EXPECT_NEAR(back.x, p.x, 1e-9);
            EXPECT_NEAR(back.y, p.y, 1e-9);
        }
    }
    EXPECT_EQ(wm::View::fit(0, 0).scale, 0);   // a minimised window maps nothing, and does not divide by 0
    wm::Point p = wm::View::fit(0, 0).windowToStage({10, 10});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// ---- rasteriser ------------------------------------------------------------------------

TEST(ColorTest, ParsesSixAndEightDigitHex) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t argb;
    };
    const Case cases[] = {
        {"#ff0000", true, 0xffff0000},   {"#3A7D44", true, 0xff3a7d44}, {"#00000040", true, 0x40000000},
        {"#12345678", true, 0x78123456}, {"ff0000", false, 0},          {"#ff00", false, 0},
        {"#gg0000", false, 0},           {"", false, 0},                {"#ff00000", false, 0},
    };
    for (const Case& k : cases) {
        std::uint32_t v = 0;
        EXPECT_EQ(wm::parseColor(k.text, v), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(v, k.argb) << k.text;
        }
    }
}

class RasterTest : public ::testing::Test {
protected:
    RasterTest() : raster(&log) {
        movie.file = "raster_test.json";
        movie.contentDir = dir.path();
    }
    int logLinesWith(const std::string& needle) const {
        int n = 0;
        for (auto& l : log.lines()) n += l.find(needle) != std::string::npos;
        return n;
    }
    TempDir dir;
    wm::DebugLog log;
    wm::Movie movie;
    wm::CairoRasteriser raster;
};

TEST_F(RasterTest, SvgHitsByItsPixelsAndMissesThroughTheHole) {
    dir.write("art/ring.svg", kHoleSvg);
    // Drawn twice as large and offset: the hole spans local 70..150 across and 80..160 down.
    Art ring = svg("art/ring.svg", {10, 20, 200, 200});
    struct Case {
        double x, y;
        bool hit;
    };
    const Case cases[] = {
        {20, 30, true},     // filled corner
        {110, 120, false},  // middle of the hole
        {75, 85, false},    // just inside the hole's corner
        {65, 120, true},    // the band left of the hole
        {205, 215, true},   // near the far corner
        {5, 5, false},      // outside the box
        {215, 120, false},  // past the right edge
    };
    for (const Case& k : cases)
        EXPECT_EQ(raster.hit(ring, movie, k.x, k.y), k.hit) << k.x << "," << k.y;
}

TEST_F(RasterTest, ShapesHitByBoxOrEllipse) {
    Art rect = shape(ArtKind::Rect, {0, 0, 100, 50}, "#ff0000", 20);
    Art ellipse = shape(ArtKind::Ellipse, {0, 0, 100, 50}, "#ff0000");
    Art text = shape(ArtKind::Text, {0, 0, 100, 50}, "#ff0000");
    text.text = "i";
    struct Case {
        const Art* art;
        double x, y;
        bool hit;
    };
    const Case cases[] = {
        {&rect, 1, 1, true},    {&rect, 50, 25, true},    {&rect, 101, 25, false},
        {&ellipse, 50, 25, true}, {&ellipse, 95, 25, true}, {&ellipse, 5, 5, false}, {&ellipse, 90, 45, false},
        {&text, 90, 45, true},  {&text, -1, 10, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(raster.hit(*k.art, movie, k.x, k.y), k.hit)
            << static_cast<int>(k.art->kind) << " at " << k.x << "," << k.y;
}

TEST_F(RasterTest, MissingOrBrokenSvgDrawsNothingAndLogsOnce) {
    dir.write("art/broken.svg", "<svg this is not xml");
    for (const char* file : {"art/missing.svg", "art/broken.svg"}) {
        SCOPED_TRACE(file);
        Art a = svg(file, {0, 0, 50, 50});
        for (double s : {1.0, 2.0, 1.0, 3.0}) EXPECT_EQ(raster.image(a, movie, s), nullptr);
        EXPECT_FALSE(raster.hit(a, movie, 25, 25));
        EXPECT_EQ(logLinesWith(file), 1);
    }
}

TEST_F(RasterTest, ImagesAreCachedPerScaleStepAndNeverMagnified) {
    dir.write("art/ring.svg", kHoleSvg);
    Art ring = svg("art/ring.svg", {0, 0, 100, 100});
    const wm::Image* a = raster.image(ring, movie, 1.0);
    ASSERT_NE(a, nullptr);
    std::uint64_t id1 = a->id;
    EXPECT_EQ(a->width, 100);
    EXPECT_EQ(raster.image(ring, movie, 1.0)->id, id1);
    EXPECT_EQ(raster.image(ring, movie, 1.1)->id, raster.image(ring, movie, 1.12)->id);   // one step
    EXPECT_NE(raster.image(ring, movie, 2.0)->id, id1);
    EXPECT_EQ(raster.image(ring, movie, 1.0)->id, id1);   // the first is still cached

    for (double s : {0.3, 0.99, 1.0, 1.01, 1.5, 2.7, 6.0}) {
        SCOPED_TRACE(s);
        const wm::Image* img = raster.image(ring, movie, s);
        EXPECT_GE(img->width, static_cast<int>(std::floor(100 * s)));
        EXPECT_LE(img->width, std::ceil(100 * s * 1.2));   // within one step above
    }
}

// Each 16-pixel square says whether it is clear, solid or mixed, counting the two pixels
// around it (what filtering samples), and a span of squares is as its squares agree.
TEST_F(RasterTest, FillsSayWhereAPictureIsClearSolidOrMixed) {
    dir.write("art/band.svg", kBandSvg);
    dir.write("art/opaque.svg", kOpaqueSvg);
    const wm::Image* band = raster.image(svg("art/band.svg", {0, 0, 64, 64}), movie, 1.0);
    ASSERT_NE(band, nullptr);
    ASSERT_EQ(band->width, 64);
    ASSERT_EQ(band->fills.size(), 16u);
    // Rows 0..15 clear, 16..31 clear but within reach of the edge, 32..47 opaque but within
    // reach, 48..63 opaque.
    const Fill rows[] = {Fill::Clear, Fill::Mixed, Fill::Mixed, Fill::Solid};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(band->fills[r * 4 + c], rows[r]) << "square " << c << "," << r;
    struct Case {
        int x0, y0, x1, y1;
        Fill fill;
    };
    const Case spans[] = {
        {0, 0, 64, 16, Fill::Clear}, {0, 48, 64, 64, Fill::Solid}, {10, 50, 20, 60, Fill::Solid},
        {0, 0, 64, 64, Fill::Mixed}, {0, 40, 64, 64, Fill::Mixed}, {0, 0, 64, 20, Fill::Mixed},
    };
    for (const Case& k : spans)
        EXPECT_EQ(band->fillOf(k.x0, k.y0, k.x1, k.y1), k.fill) << k.x0 << "," << k.y0 << ".." << k.x1 << "," << k.y1;

    const wm::Image* opaque = raster.image(svg("art/opaque.svg", {0, 0, 64, 64}), movie, 1.0);
    ASSERT_NE(opaque, nullptr);
    EXPECT_TRUE(opaque->opaque);
    EXPECT_EQ(opaque->fillOf(0, 0, 64, 64), Fill::Solid) << "an opaque picture is solid throughout";
}

TEST_F(RasterTest, HugeZoomsAreCapped) {
    struct Case {
        ArtKind kind;
        Rect box;
        double scale;
    };
    dir.write("art/ring.svg", kHoleSvg);
    const Case cases[] = {
        {ArtKind::Svg, {0, 0, 1000, 500}, 100},
        {ArtKind::Ellipse, {0, 0, 300, 3000}, 50},
        {ArtKind::Rect, {0, 0, 20, 20}, 1e6},
    };
    for (const Case& k : cases) {
        Art a = k.kind == ArtKind::Svg ? svg("art/ring.svg", k.box) : shape(k.kind, k.box, "#00ff00", 4);
        const wm::Image* img = raster.image(a, movie, k.scale);
        ASSERT_NE(img, nullptr);
        EXPECT_LE(img->width, wm::kMaxImageSide);
        EXPECT_LE(img->height, wm::kMaxImageSide);
        EXPECT_GE(std::max(img->width, img->height), wm::kMaxImageSide / 2);   // still as sharp as allowed
    }
}

// Whatever a box says, no hit test, image or frame makes more than a bounded number of pixels:
// a box of millions of units is refused whole (no mask, no image) instead of costing gigabytes,
// and one near the largest double does not overflow the pixel arithmetic.
TEST_F(RasterTest, AbsurdBoxesAreNeverRasterisedWhole) {
    dir.write("art/ring.svg", kHoleSvg);
    const Rect boxes[] = {{0, 0, 1e7, 1e7}, {0, 0, 1e308, 1e308}, {0, 0, 1e308, 10}, {-1e308, -1e308, 1e308, 1e308}};
    const long long bound = static_cast<long long>(wm::kMaxImageSide) * wm::kMaxImageSide;
    for (const Rect& b : boxes) {
        SCOPED_TRACE(std::to_string(b.w) + " x " + std::to_string(b.h));
        for (ArtKind kind : {ArtKind::Svg, ArtKind::Ellipse, ArtKind::Text}) {
            Art a = kind == ArtKind::Svg ? svg("art/ring.svg", b) : shape(kind, b, "#00ff00");
            a.text = "hello";
            raster.hit(a, movie, b.x + 5, b.y + 5);
            for (double scale : {1e-9, 1.0 / 64, 1.0, 1e9}) {
                if (const wm::Image* img = raster.image(a, movie, scale)) {
                    EXPECT_LE(static_cast<long long>(img->width) * img->height, bound) << "scale " << scale;
                }
                std::vector<wm::Piece> got;
                raster.pieces(a, movie, scale, {b.x, b.y, 1280 / scale, 720 / scale}, got);
                for (const wm::Piece& p : got)
                    EXPECT_LE(static_cast<long long>(p.image->width) * p.image->height, bound) << "scale " << scale;
            }
            raster.clear();
        }
    }
}

TEST_F(RasterTest, AnArtChangedAtTheSameAddressIsRasterisedAfresh) {
    Art a = shape(ArtKind::Ellipse, {0, 0, 20, 20}, "#ff0000");
    const wm::Image* img = raster.image(a, movie, 1);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->at(10, 10), 0xffff0000u);
    a.color = "#0000ff";   // e.g. a test's movie gone and another built in its place
    img = raster.image(a, movie, 1);
    EXPECT_EQ(img->at(10, 10), 0xff0000ffu);
}

TEST_F(RasterTest, ColoursKeepStraightAlpha) {
    Art a = shape(ArtKind::Ellipse, {0, 0, 20, 20}, "#20408080");
    const wm::Image* img = raster.image(a, movie, 1);
    ASSERT_NE(img, nullptr);
    std::uint32_t p = img->at(10, 10);
    EXPECT_NEAR(static_cast<int>(p >> 24), 0x80, 1);
    EXPECT_NEAR(red(p), 0x20, 2);
    EXPECT_NEAR(green(p), 0x40, 2);
    EXPECT_NEAR(blue(p), 0x80, 2);

    // The invisible pixels just outside the edge carry the colour, not black, so a filtered edge
    // keeps its colour.
    int edge = 0;
    for (int y = 0; y < img->height; ++y) {
        for (int x = 1; x < img->width; ++x) {
            if (img->alphaAt(x - 1, y) != 0 || img->alphaAt(x, y) < 0x40) continue;
            std::uint32_t q = img->at(x - 1, y);
            EXPECT_NEAR(red(q), 0x20, 2) << x << "," << y;
            EXPECT_NEAR(green(q), 0x40, 2) << x << "," << y;
            EXPECT_NEAR(blue(q), 0x80, 2) << x << "," << y;
            ++edge;
        }
    }
    EXPECT_GT(edge, 0);
}

// Mean column of the text's ink, as a fraction of the image's width.
double inkCentre(const wm::Image& img, int* rows = nullptr) {
    double sum = 0, weight = 0;
    int inkRows = 0;
    for (int y = 0; y < img.height; ++y) {
        bool any = false;
        for (int x = 0; x < img.width; ++x) {
            double a = img.alphaAt(x, y);
            sum += a * x;
            weight += a;
            any = any || a > 0;
        }
        inkRows += any;
    }
    if (rows) *rows = inkRows;
    return weight > 0 ? sum / weight / img.width : -1;
}

TEST_F(RasterTest, TextIsAlignedAndWrappedInItsBox) {
    struct Case {
        const char* align;
        double lo, hi;
    };
    const Case cases[] = {{"left", 0.0, 0.3}, {"center", 0.4, 0.6}, {"right", 0.7, 1.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.align);
        Art t = shape(ArtKind::Text, {0, 0, 400, 40}, "#ffffff");
        t.text = "Hallo";
        t.fontSize = 24;
        t.align = k.align;
        const wm::Image* img = raster.image(t, movie, 1);
        ASSERT_NE(img, nullptr);
        double c = inkCentre(*img);
        EXPECT_GT(c, k.lo);
        EXPECT_LT(c, k.hi);
    }

    Art one = shape(ArtKind::Text, {0, 0, 120, 200}, "#ffffff");
    one.fontSize = 20;
    one.text = "Brief";
    Art many = one;
    many.text = "Brief an den Empfanger am Berg";
    int oneRows = 0, manyRows = 0;
    inkCentre(*raster.image(one, movie, 1), &oneRows);
    inkCentre(*raster.image(many, movie, 1), &manyRows);
    EXPECT_GT(oneRows, 0);
    EXPECT_GT(manyRows, 2 * oneRows);   // wrapped onto three lines or more within 120 pixels
}

// Letters with an outline keep a line of its colour round them, so cream letters read over a
// cream cloud; without one, nothing of that colour is drawn.
TEST_F(RasterTest, AnOutlineRingsTheLetters) {
    Art plain = shape(ArtKind::Text, {0, 0, 300, 80}, "#fff6e4");
    plain.text = "Wendmoor";
    plain.fontSize = 56;
    Art ringed = plain;
    ringed.outline = "#c8552f";
    ringed.outlineWidth = 4;
    auto count = [](const wm::Image& img) {
        int line = 0, letters = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const std::uint32_t p = img.at(x, y);
                if ((p >> 24) < 0xf0) continue;
                const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                if (r > 0xb0 && g < 0x70 && b < 0x50) ++line;
                if (r > 0xf0 && g > 0xe8 && b > 0xd8) ++letters;
            }
        return std::pair{line, letters};
    };
    const auto [plainLine, plainLetters] = count(*raster.image(plain, movie, 1));
    const auto [line, letters] = count(*raster.image(ringed, movie, 1));
    EXPECT_EQ(plainLine, 0);
    EXPECT_GT(plainLetters, 500);
    EXPECT_GT(line, 500) << "no line round the letters";
    EXPECT_GT(letters, plainLetters / 2) << "the line hides the letters";
}

// ---- offscreen frames ------------------------------------------------------------------

class FrameTest : public DrawTest {
protected:
    FrameTest() : raster(&log) { movie->contentDir = dir.path(); }
    TempDir dir;
    wm::CairoRasteriser raster;
};

TEST_F(FrameTest, DrawsRectsTransformsAndAlphaWhereTheyBelong) {
    artSym("red", shape(ArtKind::Rect, {100, 100, 200, 100}, "#ff0000"));
    artSym("bar", shape(ArtKind::Rect, {0, 0, 200, 20}, "#00ff00"));
    artSym("white", shape(ArtKind::Rect, {0, 0, 100, 100}, "#ffffff"));
    artSym("tint", shape(ArtKind::Rect, {0, 0, 100, 100}, "#0000ff80"));
    artSym("dot", shape(ArtKind::Ellipse, {0, 0, 100, 100}, "#ffff00"));
    dir.write("art/ring.svg", kHoleSvg);
    artSym("ring", svg("art/ring.svg", {0, 0, 100, 100}));

    start("red", "red");
    spawn(stage->root(), "bar", "bar", 600, 100).setRotation(90);   // now spans x 580..600, y 100..300
    spawn(stage->root(), "white", "white", 800, 100).setAlpha(0.5);
    spawn(stage->root(), "tint", "tint", 950, 100);
    spawn(stage->root(), "dot", "dot", 100, 400);
    spawn(stage->root(), "ring", "ring", 400, 400);
    wm::Clip& group = spawn(stage->root(), "white", "group", 800, 400);
    group.setScaleX(2);
    group.setScaleY(0.5);   // 200 x 50
    // A plain colour far wider than the frame, mirrored: spans x 1200..3600 once flipped.
    artSym("wide", shape(ArtKind::Rect, {-2400, 0, 2400, 60}, "#00ffff"));
    spawn(stage->root(), "wide", "wide", 1200, 600).setScaleX(-1);

    struct Probe {
        const char* what;
        int x, y;
        std::uint32_t rgb;
    };
    const Probe probes[] = {
        {"inside the rect", 150, 150, 0xff0000},
        {"outside the rect", 50, 50, 0x000000},
        {"rotated bar", 590, 200, 0x00ff00},
        {"where the bar would lie unrotated", 700, 110, 0x000000},
        {"half-transparent white", 850, 150, 0x808080},
        {"half-transparent colour", 1000, 150, 0x000080},
        {"ellipse centre", 150, 450, 0xffff00},
        {"ellipse box corner", 103, 403, 0x000000},
        {"svg fill", 410, 410, 0xff0000},
        {"svg hole", 450, 450, 0x000000},
        {"scaled clip inside", 990, 440, 0xffffff},
        {"scaled clip below its height", 990, 460, 0x000000},
        {"wide mirrored plain colour", 1250, 630, 0x00ffff},
        {"left of the mirrored colour", 1150, 630, 0x000000},
    };
    wm::OffscreenFrame frame(raster);
    ASSERT_TRUE(frame.ok()) << frame.error();
    frame.draw(stage->root());
    for (const Probe& p : probes) {
        std::uint32_t got = frame.pixel(p.x, p.y);
        EXPECT_NEAR(red(got), red(p.rgb), 3) << p.what;
        EXPECT_NEAR(green(got), green(p.rgb), 3) << p.what;
        EXPECT_NEAR(blue(got), blue(p.rgb), 3) << p.what;
    }
}

TEST_F(FrameTest, TheStageIsFittedToTheFrameAndDrawsIntoTheMargins) {
    artSym("red", shape(ArtKind::Rect, {0, 0, 100, 100}, "#ff0000"));
    start("red", "inside");               // stage 0..100
    spawn(stage->root(), "red", "beyond", -100, 0);   // left of the stage
    struct Case {
        int w, h;
        int insideX, insideY;   // a pixel of "inside"
        int beyondX;            // a pixel of "beyond" in the margin (-1: none)
        int emptyX, emptyY;     // a pixel nothing covers
    };
    const Case cases[] = {
        {1280, 720, 50, 50, -1, 150, 50},
        {640, 360, 25, 25, -1, 75, 25},
        {1600, 720, 210, 50, 110, 300, 50},   // 160-pixel margins left and right
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        wm::OffscreenFrame frame(raster, k.w, k.h);
        ASSERT_TRUE(frame.ok()) << frame.error();
        frame.renderer().setBackground(0x102030);
        frame.draw(stage->root());
        EXPECT_EQ(frame.pixel(k.insideX, k.insideY), 0xff0000u);
        if (k.beyondX >= 0) {
            EXPECT_EQ(frame.pixel(k.beyondX, k.insideY), 0xff0000u);
        }
        EXPECT_EQ(frame.pixel(k.emptyX, k.emptyY), 0x102030u);
    }
}

// A round shape must come out round: its first and last rows and columns mirror each other.
// (Sampled carelessly, a picture loses its last texel row and column and round shapes get flat
// right and bottom sides; a picture drawn in several cells could lose a texel at every seam.)
TEST_F(FrameTest, RoundShapesKeepTheirRightAndBottomEdges) {
    struct Case {
        const char* what;
        Rect box;   // at whole pixels, inside the frame
    };
    const Case cases[] = {
        {"a small disc", {40, 40, 84, 84}},
        {"a button-sized disc", {200, 60, 300, 300}},
        {"a disc larger than one drawing cell", {300, 10, 700, 700}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string name = std::string("disc ") + k.what;
        artSym(name, shape(ArtKind::Ellipse, k.box, "#ffffff"));
        wm::Clip& disc = start(name, name);
        wm::OffscreenFrame frame(raster);
        ASSERT_TRUE(frame.ok()) << frame.error();
        frame.draw(stage->root());
        const int left = int(k.box.x), top = int(k.box.y), right = int(k.box.x + k.box.w) - 1,
                  bottom = int(k.box.y + k.box.h) - 1;
        int worst = 0;
        for (int i = 0; i < int(k.box.w); ++i)
            worst = std::max(worst, std::abs(red(frame.pixel(left + i, top)) - red(frame.pixel(left + i, bottom))));
        for (int i = 0; i < int(k.box.h); ++i)
            worst = std::max(worst, std::abs(red(frame.pixel(left, top + i)) - red(frame.pixel(right, top + i))));
        EXPECT_LE(worst, 8) << "top against bottom row, left against right column";
        // Along the middle row the disc is symmetric about the box's centre.
        const int mid = top + int(k.box.h) / 2;
        worst = 0;
        for (int i = 0; i < int(k.box.w) / 2; ++i)
            worst = std::max(worst, std::abs(red(frame.pixel(left + i, mid)) - red(frame.pixel(right - i, mid))));
        EXPECT_LE(worst, 8) << "middle row";
        disc.setVisible(false);
    }
}

// A big picture seen far from its origin (a zoomed map shows its lower right at texel ~3000)
// must draw, not crash the software renderer, and draw where it belongs.
TEST_F(FrameTest, AHugePictureSeenFarFromItsOriginDraws) {
    artSym("huge", shape(ArtKind::Ellipse, {0, 0, 3600, 3600}, "#00ff00"));
    wm::Clip& huge = start("huge", "huge");
    huge.setPosition(-2400, -2400);   // the stage shows the disc's texels 2400..3680 across
    wm::OffscreenFrame frame(raster);
    ASSERT_TRUE(frame.ok()) << frame.error();
    frame.draw(stage->root());
    EXPECT_EQ(frame.pixel(200, 200), 0x00ff00u) << "inside the disc";
    EXPECT_EQ(frame.pixel(1270, 710), 0x000000u) << "beyond its lower right edge";
}

// A content slip such as a scale of -1e6 makes a picture millions of pixels wide; drawing must
// neither crash nor stop the rest of the frame from drawing.
TEST_F(FrameTest, AWildlyScaledPictureDoesNotStopTheFrame) {
    artSym("red", shape(ArtKind::Rect, {0, 0, 100, 100}, "#ff0000"));
    dir.write("art/ring.svg", kHoleSvg);
    artSym("disc", svg("art/ring.svg", {-50, -80, 100, 100}));
    wm::OffscreenFrame frame(raster);
    ASSERT_TRUE(frame.ok()) << frame.error();
    const double scales[][2] = {{-1e6, 1}, {999999, 999999}, {1e12, -1e12}, {-30000, 1}, {-1e6, -1e6}, {1, 1e7}};
    for (const auto& sc : scales) {
        SCOPED_TRACE(std::to_string(sc[0]) + " x " + std::to_string(sc[1]));
        start("red", "red");
        wm::Clip& wild = spawn(stage->root(), "disc", "wild", 640, 360);
        wild.setScaleX(sc[0]);
        wild.setScaleY(sc[1]);
        spawn(stage->root(), "red", "after", 1100, 500);
        frame.draw(stage->root());
        EXPECT_EQ(frame.pixel(50, 50), 0xff0000u) << "drawn before the wild picture";
        EXPECT_EQ(frame.pixel(1150, 550), 0xff0000u) << "drawn after it";
        wild.setVisible(false);
    }
}

TEST_F(FrameTest, WritesThePngItDrew) {
    artSym("red", shape(ArtKind::Rect, {0, 0, 640, 720}, "#ff0000"));
    artSym("blue", shape(ArtKind::Ellipse, {0, 0, 200, 200}, "#0000ff"));
    start("red", "red");
    spawn(stage->root(), "blue", "blue", 800, 200);
    std::string path = dir.path() + "/shot.png";
    std::string error;
    ASSERT_TRUE(wm::writeScreenshot(stage->root(), raster, path, 1280, 720, &error)) << error;

    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 1280);
    EXPECT_EQ(cairo_image_surface_get_height(png), 720);
    auto at = [&](int x, int y) {
        const unsigned char* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffff;
    };
    EXPECT_EQ(at(100, 100), 0xff0000u);
    EXPECT_EQ(at(900, 300), 0x0000ffu);
    EXPECT_EQ(at(1200, 700), 0x000000u);
    cairo_surface_destroy(png);

    EXPECT_FALSE(wm::writeScreenshot(stage->root(), raster, dir.path() + "/no/such/folder/x.png", 64, 36, &error));
    EXPECT_NE(error.find("x.png"), std::string::npos) << error;
}

// What lies wholly under an opaque, upright piece at full alpha is neither drawn nor made a
// texture; anything that lets it show through leaves it drawn.
TEST_F(FrameTest, WhatOpaquePiecesHideIsNotDrawn) {
    dir.write("art/ring.svg", kHoleSvg);
    artSym("ring", svg("art/ring.svg", {0, 0, 100, 100}));
    struct Case {
        const char* what;
        const char* color;
        Rect box;
        double alpha, rotation;
        bool ringDrawn;
    };
    const Case cases[] = {
        {"an opaque colour over it", "#204060", {0, 0, 400, 400}, 1, 0, false},
        {"an opaque colour over all of it but a corner", "#204060", {150, 150, 400, 400}, 1, 0, true},
        {"a translucent colour", "#20406080", {0, 0, 400, 400}, 1, 0, true},
        {"an opaque colour at half alpha", "#204060", {0, 0, 400, 400}, 0.5, 0, true},
        {"an opaque colour turned", "#204060", {-400, -400, 1200, 1200}, 1, 10, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) artSym("cover" + std::to_string(i), shape(ArtKind::Rect, cases[i].box, cases[i].color));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.what);
        start("ring", "ring").setPosition(100, 100);   // the ring spans 100..200
        wm::Clip& cover = spawn(stage->root(), "cover" + std::to_string(i), "cover", 0, 0);
        cover.setAlpha(k.alpha);
        cover.setRotation(k.rotation);
        wm::OffscreenFrame frame(raster);
        ASSERT_TRUE(frame.ok()) << frame.error();
        frame.draw(stage->root());
        // Plain colours are drawn untextured: the ring is the only texture there could be.
        EXPECT_EQ(frame.renderer().textureCount(), k.ringDrawn ? 1u : 0u);
        // The corner the second cover leaves free shows the ring; under the cover, the cover.
        if (k.box.x == 150) {
            EXPECT_EQ(frame.pixel(110, 110), 0xff0000u);
            EXPECT_EQ(frame.pixel(190, 190), 0x204060u);
        }
    }
}

// A picture with clear parts hides what lies wholly under its solid ones, and only there.
TEST_F(FrameTest, TheSolidPartsOfAPictureHideWhatLiesUnderThem) {
    dir.write("art/ring.svg", kHoleSvg);
    dir.write("art/band.svg", kBandSvg);
    artSym("ring", svg("art/ring.svg", {0, 0, 100, 100}));
    artSym("band", svg("art/band.svg", {0, 0, 400, 400}));   // clear 0..200 down, green 200..400
    struct Case {
        const char* what;
        double ringY, bandAlpha;
        bool ringDrawn;
    };
    const Case cases[] = {
        {"under the solid half", 250, 1, false},
        {"under the clear half", 50, 1, true},
        {"across the edge", 150, 1, true},
        {"under the solid half at half alpha", 250, 0.5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        start("ring", "ring").setPosition(100, k.ringY);
        spawn(stage->root(), "band", "band", 0, 0).setAlpha(k.bandAlpha);
        wm::OffscreenFrame frame(raster);
        ASSERT_TRUE(frame.ok()) << frame.error();
        frame.draw(stage->root());
        EXPECT_EQ(frame.renderer().textureCount(), k.ringDrawn ? 2u : 1u);
        if (k.bandAlpha == 1) {
            EXPECT_EQ(frame.pixel(300, 300), 0x00ff00u) << "the band's solid half";
            if (k.ringY == 50) {
                EXPECT_EQ(frame.pixel(110, 60), 0xff0000u) << "the ring through the clear half";
            }
        }
    }
}

// With an allowance left over, what an opaque piece hides goes up before it shows (a screen
// behind a transition's cover), and stays up while it is covered: no upload over and over.
TEST_F(FrameTest, LeftoverAllowanceUploadsWhatIsCoveredAndKeepsIt) {
    dir.write("art/ring.svg", kHoleSvg);
    artSym("ring", svg("art/ring.svg", {0, 0, 100, 100}));
    artSym("cover", shape(ArtKind::Rect, {0, 0, 400, 400}, "#204060"));
    start("ring", "ring").setPosition(100, 100);
    wm::Clip& cover = spawn(stage->root(), "cover", "cover", 0, 0);
    wm::OffscreenFrame frame(raster);
    ASSERT_TRUE(frame.ok()) << frame.error();
    frame.renderer().setUploadBudget(64u << 20);
    frame.draw(stage->root());
    EXPECT_EQ(frame.renderer().textureCount(), 1u) << "the covered ring went up";
    EXPECT_EQ(frame.pixel(150, 110), 0x204060u);
    int uploads = 0;
    for (int i = 0; i < 200; ++i) {
        frame.draw(stage->root());
        uploads += frame.renderer().lastFrameUploads().count;
    }
    EXPECT_EQ(uploads, 0) << "kept, not let go and made again";
    EXPECT_EQ(frame.renderer().textureCount(), 1u);

    cover.setVisible(false);
    frame.draw(stage->root());
    EXPECT_EQ(frame.renderer().lastFrameUploads().count, 0);
    EXPECT_EQ(frame.pixel(110, 110), 0xff0000u);
    EXPECT_TRUE(frame.renderer().lastFrameComplete());
}

// Past the frame's allowance of uploads an art drawn before shows what it showed, stretched to
// its new size, until its new image is on the GPU; an art never drawn is drawn at once.
TEST_F(FrameTest, PastTheUploadAllowanceAnArtShowsWhatItShowedBefore) {
    dir.write("art/ring.svg", kHoleSvg);
    artSym("ring", svg("art/ring.svg", {0, 0, 100, 100}));
    wm::Clip& ring = start("ring", "ring");
    ring.setPosition(100, 100);
    wm::OffscreenFrame frame(raster);
    ASSERT_TRUE(frame.ok()) << frame.error();
    frame.renderer().setUploadBudget(1);   // any texture passes it
    frame.draw(stage->root());
    EXPECT_TRUE(frame.renderer().lastFrameComplete()) << "a new art is not kept waiting";
    EXPECT_EQ(frame.pixel(110, 110), 0xff0000u);

    ring.setScaleX(2);
    ring.setScaleY(2);   // now 100..300, its hole 160..240
    frame.draw(stage->root());
    EXPECT_FALSE(frame.renderer().lastFrameComplete());
    EXPECT_EQ(frame.pixel(290, 290), 0xff0000u) << "the smaller ring, stretched";
    EXPECT_EQ(frame.pixel(200, 200), 0x000000u);
    EXPECT_EQ(frame.renderer().textureCount(), 2u) << "the new image went up meanwhile";
    frame.draw(stage->root());
    EXPECT_TRUE(frame.renderer().lastFrameComplete());
    EXPECT_EQ(frame.pixel(290, 290), 0xff0000u);
}

// ---- big pictures, budgets and rasterising on threads -----------------------------------

// A picture far bigger than the window, zoomed, is made only where the window shows it: the
// same pixels as the whole image would give, from a few tiles.
TEST_F(FrameTest, AZoomedPictureIsMadeOnlyWhereTheWindowShowsIt) {
    artSym("huge", shape(ArtKind::Ellipse, {0, 0, 3600, 3600}, "#00ff00"));
    wm::Clip& huge = start("huge", "huge");
    huge.setPosition(-2400, -2400);   // the disc's centre at (-600, -600), its edge through (672, 672)
    wm::OffscreenFrame frame(raster);
    ASSERT_TRUE(frame.ok()) << frame.error();
    frame.draw(stage->root());
    struct Case {
        int x, y;
        std::uint32_t rgb;
    };
    const Case cases[] = {{200, 200, 0x00ff00}, {660, 660, 0x00ff00}, {690, 690, 0x000000}, {1270, 710, 0x000000}, {5, 715, 0x00ff00}};
    for (const Case& k : cases) EXPECT_EQ(frame.pixel(k.x, k.y), k.rgb) << k.x << "," << k.y;
    // The window reaches at most four by three tiles of it; the whole disc would be 49 MB.
    const std::size_t tile = std::size_t(wm::kTileSide) * wm::kTileSide * 4;
    EXPECT_LE(raster.cachedBytes(), 12 * tile);
    EXPECT_GT(raster.cachedBytes(), 0u);
}

// Beyond its budget the rasteriser lets the least recently drawn images go.
TEST_F(FrameTest, ImagesBeyondTheBudgetGo) {
    wm::CairoRasteriser small(&log, 1u << 20);   // room for about three 300 x 300 images
    wm::OffscreenFrame frame(small);
    ASSERT_TRUE(frame.ok()) << frame.error();
    for (int i = 0; i < 12; ++i) {
        const std::string name = "disc" + std::to_string(i);
        artSym(name, shape(ArtKind::Ellipse, {0, 0, 300, 300}, i % 2 ? "#ff0000" : "#0000ff"));
        start(name, name);
        frame.draw(stage->root());
        stage->root().child(name)->setVisible(false);
        EXPECT_LE(small.cachedBytes(), (1u << 20) + 300 * 300 * 4) << i;
    }
}

// A window that keeps what it showed draws a frame only when something in it changed, and then
// only around the change; what it shows is what a whole redraw would show.
TEST_F(FrameTest, OnlyAChangedFrameIsDrawnAndItShowsWhatAWholeFrameWould) {
    artSym("ground", shape(ArtKind::Rect, {0, 0, 1280, 720}, "#336633"));
    dir.write("art/ring.svg", kHoleSvg);
    artSym("ring", svg("art/ring.svg", {0, 0, 100, 100}));
    artSym("tint", shape(ArtKind::Rect, {0, 0, 120, 80}, "#0000ff80", 10));
    wm::Symbol& two = sym("two", 2);
    Art first = shape(ArtKind::Ellipse, {0, 0, 60, 60}, "#ffff00");
    Art second = shape(ArtKind::Rect, {0, 0, 60, 60}, "#ff00ff", 8);
    second.from = second.to = 2;
    two.art = {first, second};
    start("ground", "ground");
    wm::Clip& ring = spawn(stage->root(), "ring", "ring", 200, 200);
    wm::Clip& tint = spawn(stage->root(), "tint", "tint", 230, 230);
    wm::Clip& flip = spawn(stage->root(), "two", "flip", 600, 300);
    flip.gotoAndStop(1);

    wm::OffscreenFrame kept(raster), whole(raster);
    ASSERT_TRUE(kept.ok() && whole.ok());
    kept.renderer().setRedrawOnlyChanges(true);
    wm::DrawList list;
    auto draw = [&] {
        wm::buildDrawList(stage->root(), list);
        return kept.renderer().draw(list);
    };
    auto sameAsWhole = [&](const std::string& what) {
        whole.draw(stage->root());
        int wrong = 0;
        for (int y = 0; y < 720 && wrong < 5; ++y)
            for (int x = 0; x < 1280 && wrong < 5; ++x)
                if (kept.pixel(x, y) != whole.pixel(x, y)) {
                    ++wrong;
                    ADD_FAILURE() << what << ": " << x << "," << y << " shows " << std::hex << kept.pixel(x, y)
                                  << " where a whole frame has " << whole.pixel(x, y);
                }
    };
    EXPECT_TRUE(draw()) << "the first frame";
    EXPECT_FALSE(draw()) << "nothing changed";
    EXPECT_EQ(kept.renderer().lastFrameRedrawn(), 0);

    struct Change {
        const char* what;
        std::function<void()> make;
        bool small;   // drawn again only around it
    };
    const Change changes[] = {
        // The first change after a whole frame is drawn whole too, on the canvas it keeps.
        {"a first move", [&] { ring.setX(ring.x() + 3); }, false},
        {"a move", [&] { ring.setX(ring.x() + 7); }, true},
        {"a scale", [&] { ring.setScaleX(1.5); }, true},
        {"a turn", [&] { tint.setRotation(30); }, true},
        {"an alpha", [&] { tint.setAlpha(0.25); }, true},
        {"hidden", [&] { ring.setVisible(false); }, true},
        {"shown again", [&] { ring.setVisible(true); }, true},
        {"another frame", [&] { flip.gotoAndStop(2); }, true},
        {"a clip added", [&] { spawn(stage->root(), "two", "added", 900, 500); }, true},
        {"two clips swapping places in the drawing order",
         [&] {
             stage->root().addChild(ring.shared_from_this());
         },
         true},
        {"a clip removed", [&] { stage->root().removeChild(&flip); }, true},
        {"the ground moved: all of it", [&] { stage->root().child("ground")->setY(3); }, false},
        {"the window exposed", [&] { kept.renderer().invalidate(); }, false},
    };
    for (const Change& c : changes) {
        c.make();
        EXPECT_TRUE(draw()) << c.what;
        const double redrawn = kept.renderer().lastFrameRedrawn();
        if (c.small) EXPECT_LT(redrawn, 0.2) << c.what;
        else EXPECT_EQ(redrawn, 1) << c.what;
        sameAsWhole(c.what);
        EXPECT_FALSE(draw()) << "nothing changed after " << c.what;
    }
}

class ThreadedRasterTest : public FrameTest {
protected:
    // Draws until a frame shows every art at its own size; false if that never comes.
    static bool drawUntilComplete(wm::OffscreenFrame& frame, const wm::Clip& root) {
        for (int i = 0; i < 400; ++i) {
            frame.draw(root);
            if (frame.renderer().lastFrameComplete()) return true;
            SDL_Delay(5);
        }
        return false;
    }
    // Every 8th pixel of the frame.
    static std::vector<std::uint32_t> pixels(const wm::OffscreenFrame& frame) {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < frame.height(); y += 8)
            for (int x = 0; x < frame.width(); x += 8) out.push_back(frame.pixel(x, y));
        return out;
    }
    void scene() {
        dir.write("art/ring.svg", kHoleSvg);
        artSym("ring", svg("art/ring.svg", {0, 0, 100, 100}));
        artSym("huge", shape(ArtKind::Ellipse, {0, 0, 3600, 3600}, "#00ff00"));
        Art label = shape(ArtKind::Text, {0, 0, 300, 60}, "#ffffff");
        label.text = "Wendmoor";
        label.fontSize = 40;
        artSym("label", label);
        start("huge", "huge").setPosition(-2400, -2400);
        wm::Clip& r = spawn(stage->root(), "ring", "ring", 700, 200);
        r.setScaleX(2.5);
        r.setScaleY(2.5);
        spawn(stage->root(), "label", "label", 80, 600);
    }
};

// With workers a frame draws at once with what is ready, and comes to exactly the picture a
// frame that waits for every raster shows.
TEST_F(ThreadedRasterTest, FramesDrawWhatIsReadyAndEndAtTheWaitedPicture) {
    scene();
    wm::OffscreenFrame waited(raster);
    ASSERT_TRUE(waited.ok()) << waited.error();
    waited.draw(stage->root());
    EXPECT_TRUE(waited.renderer().lastFrameComplete());

    wm::Clip& ring = *stage->root().child("ring");
    wm::CairoRasteriser threaded(&log, 64u << 20, 2);
    {
        wm::OffscreenFrame frame(threaded);
        ASSERT_TRUE(frame.ok()) << frame.error();
        frame.draw(stage->root());
        EXPECT_FALSE(frame.renderer().lastFrameComplete()) << "the first frame cannot have waited";
        ASSERT_TRUE(drawUntilComplete(frame, stage->root()));
        EXPECT_EQ(pixels(frame), pixels(waited));

        // Zoomed a step: until the sharper ring is made the frame shows the one it has, never a
        // hole where the ring was.
        ring.setScaleX(3.2);
        ring.setScaleY(3.2);
        frame.draw(stage->root());
        EXPECT_FALSE(frame.renderer().lastFrameComplete());
        EXPECT_EQ(frame.pixel(715, 215), 0xff0000u) << "the ring's corner, from the smaller size";
        ASSERT_TRUE(drawUntilComplete(frame, stage->root()));
        waited.draw(stage->root());
        EXPECT_EQ(pixels(frame), pixels(waited));
    }
    // The window's textures are gone with it; another frame gets the pictures again.
    wm::OffscreenFrame again(threaded);
    ASSERT_TRUE(again.ok()) << again.error();
    ASSERT_TRUE(drawUntilComplete(again, stage->root()));
    EXPECT_EQ(pixels(again), pixels(waited));

    // Forgotten while pieces are being made, the picture changed on disk: what comes is the new one.
    again.draw(stage->root());
    threaded.clear();
    dir.write("art/ring.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                              "<rect width='100' height='100' fill='#0000ff'/></svg>");
    ASSERT_TRUE(drawUntilComplete(again, stage->root()));
    EXPECT_EQ(again.pixel(715, 215), 0x0000ffu);
    EXPECT_EQ(again.pixel(825, 325), 0x0000ffu) << "no hole any more";

    // Waiting again, for the final screenshot: the sharp picture at once.
    ring.setScaleX(2);   // a size not made yet
    threaded.setWaiting(true);
    again.draw(stage->root());
    EXPECT_TRUE(again.renderer().lastFrameComplete());
}

// Images made for a GL renderer come red and blue swapped (what GL takes as it is): drawn, they
// are the same picture. Plain colours, cut to one pixel, keep their colour too.
TEST_F(ThreadedRasterTest, ImagesInGlOrderDrawTheSamePicture) {
    scene();
    artSym("plain", shape(ArtKind::Rect, {0, 0, 200, 100}, "#ff8000"));
    spawn(stage->root(), "plain", "plain", 1000, 500);
    wm::OffscreenFrame waited(raster);
    ASSERT_TRUE(waited.ok()) << waited.error();
    waited.draw(stage->root());

    wm::CairoRasteriser threaded(&log, 64u << 20, 2);
    threaded.preferAbgr(true);
    wm::OffscreenFrame frame(threaded);
    ASSERT_TRUE(frame.ok()) << frame.error();
    ASSERT_TRUE(drawUntilComplete(frame, stage->root()));
    EXPECT_EQ(pixels(frame), pixels(waited));
    EXPECT_EQ(frame.pixel(1100, 550), 0xff8000u);
    EXPECT_EQ(frame.pixel(715, 215), 0xff0000u);
}

// ---- window input ----------------------------------------------------------------------

SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
SDL_Event fingerEvent(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event windowEvent(Uint8 ev) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = ev;
    return e;
}
SDL_Event keyDown(SDL_Keycode k, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.repeat = repeat;
    return e;
}
SDL_Event padButton(Uint32 type, SDL_GameControllerButton b) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
}
SDL_Event padAxis(SDL_GameControllerAxis a, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(a);
    e.caxis.value = value;
    return e;
}
SDL_Event typeOnly(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

std::string describe(const std::vector<wm::InputEvent>& evs) {
    static const char* names[] = {"press", "move", "release", "activate", "deactivate", "back", "quit", "key down", "key up",
                                  "pad down", "pad up", "pad axis", "pad removed"};
    std::string out;
    for (auto& e : evs) {
        if (!out.empty()) out += ", ";
        out += names[static_cast<int>(e.kind)];
        if (!e.name.empty()) out += " " + e.name;
        if (e.kind == wm::InputEvent::Kind::PadAxis) out += " " + std::to_string(std::lround(e.x * 100));
        if (e.kind <= wm::InputEvent::Kind::Release)
            out += " " + std::to_string(std::lround(e.x)) + " " + std::to_string(std::lround(e.y));
    }
    return out;
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Never a real window from the tests, whatever display the machine has.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    wm::DebugLog log;
    wm::CairoRasteriser raster{&log};
};

TEST_F(WindowTest, DisplayIsAvailableUnderTheDummyDriver) {
    std::string why;
    EXPECT_TRUE(wm::SdlWindow::displayAvailable(&why)) << why;
}

TEST_F(WindowTest, TurnsMouseTouchKeysAndFocusIntoInput) {
    wm::SdlWindow window(raster, 640, 360);   // half the stage: window pixels count double
    ASSERT_TRUE(window.ok()) << window.error();
    using E = std::vector<SDL_Event>;
    struct Case {
        const char* what;
        E events;
        std::string expected;
    };
    const Case cases[] = {
        {"hovering does nothing", {mouseMotion(100, 100)}, ""},
        {"press, drag, release",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 100, 50), mouseMotion(110, 60), mouseButton(SDL_MOUSEBUTTONUP, 120, 70),
          mouseMotion(130, 80)},
         "press 200 100, move 220 120, release 240 140"},
        {"other buttons are not the pointer",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT), mouseMotion(20, 20),
          mouseButton(SDL_MOUSEBUTTONUP, 20, 20, SDL_BUTTON_RIGHT)},
         ""},
        {"a mouse made from touch is not read twice",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)}, ""},
        {"only the primary finger",
         {fingerEvent(SDL_FINGERDOWN, 7, 0.25f, 0.5f), fingerEvent(SDL_FINGERDOWN, 8, 0.75f, 0.5f),
          fingerEvent(SDL_FINGERMOTION, 8, 0.8f, 0.5f), fingerEvent(SDL_FINGERMOTION, 7, 0.5f, 0.5f),
          fingerEvent(SDL_FINGERUP, 8, 0.8f, 0.5f), fingerEvent(SDL_FINGERUP, 7, 0.5f, 0.25f),
          fingerEvent(SDL_FINGERMOTION, 8, 0.1f, 0.1f)},
         "press 320 360, move 640 360, release 640 180"},
        {"a second finger after the first is up is the pointer",
         {fingerEvent(SDL_FINGERDOWN, 9, 0.5f, 0.5f), fingerEvent(SDL_FINGERUP, 9, 0.5f, 0.5f),
          fingerEvent(SDL_FINGERDOWN, 10, 0.0f, 0.0f), fingerEvent(SDL_FINGERUP, 10, 0.0f, 0.0f)},
         "press 640 360, release 640 360, press 0 0, release 0 0"},
        {"focus changes, reported once each",
         {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), typeOnly(SDL_APP_WILLENTERBACKGROUND),
          windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), typeOnly(SDL_APP_DIDENTERFOREGROUND)},
         "deactivate, activate"},
        {"a pointer held while the app goes away is let go",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 50, 50), windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), mouseMotion(60, 60),
          windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
         "press 100 100, release 100 100, deactivate, activate"},
        {"the back key and the game's keys, not their repeats; Escape is the game's, not the back key",
         {keyDown(SDLK_ESCAPE), keyDown(SDLK_ESCAPE, 1), keyDown(SDLK_AC_BACK), keyDown(SDLK_a), keyDown(SDLK_q),
          keyDown(SDLK_KP_ENTER), keyDown(SDLK_SPACE)},
         "key down escape, back, key down a, key down return, key down space"},
        {"quit", {typeOnly(SDL_QUIT)}, "quit"},
        {"pad buttons by SDL's names, the left stick in full travel, the right stick not at all",
         {padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A), padButton(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A),
          padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
          padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START), padAxis(SDL_CONTROLLER_AXIS_LEFTX, 16384),
          padAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768), padAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767)},
         "pad down a, pad up a, pad down dpleft, pad down start, pad axis leftx 50, pad axis lefty -100"},
        {"a pad unplugged", {typeOnly(SDL_CONTROLLERDEVICEREMOVED)}, "pad removed"},
    };
    for (const Case& k : cases) {
        std::vector<wm::InputEvent> out;
        for (const SDL_Event& e : k.events) window.handle(e, out);
        EXPECT_EQ(describe(out), k.expected) << k.what;
    }
}

TEST_F(WindowTest, PointerFollowsTheWindowAsItIsResized) {
    wm::SdlWindow window(raster);
    ASSERT_TRUE(window.ok()) << window.error();
    struct Case {
        int w, h;
        int x, y;             // window pixels
        std::string stage;    // where they land
    };
    const Case cases[] = {
        {2560, 1440, 1280, 720, "press 640 360, release 640 360"},
        {2400, 1080, 240, 0, "press 0 0, release 0 0"},       // the left margin ends at 240
        {2400, 1080, 100, 540, "press -93 360, release -93 360"},   // in the margin: off the stage
        {720, 1280, 360, 437, "press 640 -1, release 640 -1"},
    };
    for (const Case& k : cases) {
        SDL_SetWindowSize(window.sdlWindow(), k.w, k.h);
        std::vector<wm::InputEvent> out;
        window.handle(mouseButton(SDL_MOUSEBUTTONDOWN, k.x, k.y), out);
        window.handle(mouseButton(SDL_MOUSEBUTTONUP, k.x, k.y), out);
        EXPECT_EQ(describe(out), k.stage) << k.w << "x" << k.h;
    }
}

TEST_F(WindowTest, F11AndAltEnterToggleFullscreen) {
    wm::SdlWindow window(raster);
    ASSERT_TRUE(window.ok()) << window.error();
    SDL_Event altEnter = keyDown(SDLK_RETURN);
    altEnter.key.keysym.mod = KMOD_LALT;
    struct Step {
        SDL_Event key;
        bool fullscreen;
        const char* heard;   // what the game hears of it
    };
    const Step steps[] = {{keyDown(SDLK_F11), true, ""},  {keyDown(SDLK_RETURN), true, "key down return"},
                          {altEnter, false, ""},          {altEnter, true, ""},
                          {keyDown(SDLK_F11, 1), true, ""}, {keyDown(SDLK_F11), false, ""}};
    for (const Step& s : steps) {
        std::vector<wm::InputEvent> out;
        window.handle(s.key, out);
        EXPECT_EQ(window.fullscreen(), s.fullscreen);
        EXPECT_EQ(describe(out), s.heard);
    }
}

TEST_F(WindowTest, PollDrainsTheQueue) {
    wm::SdlWindow window(raster);
    ASSERT_TRUE(window.ok()) << window.error();
    window.poll();   // whatever the window's creation queued
    SDL_Event down = mouseButton(SDL_MOUSEBUTTONDOWN, 640, 360), up = mouseButton(SDL_MOUSEBUTTONUP, 1280, 0);
    SDL_PushEvent(&down);
    SDL_PushEvent(&up);
    EXPECT_EQ(describe(window.poll()), "press 640 360, release 1280 0");
    EXPECT_EQ(describe(window.poll()), "");
}

TEST_F(WindowTest, ResizedOrExposedItDrawsAgainAndOtherwiseOnlyWhatChanged) {
    wm::SdlWindow window(raster, 320, 180);
    ASSERT_TRUE(window.ok()) << window.error();
    wm::Movie movie;
    Art a = shape(ArtKind::Rect, {0, 0, 640, 360}, "#ff0000");
    wm::DrawList list{{&a, &movie, {}, 1}};
    EXPECT_TRUE(window.draw(list));
    EXPECT_FALSE(window.draw(list)) << "the same frame again";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"resized", [&] { SDL_SetWindowSize(window.sdlWindow(), 400, 300); }},
        {"exposed",
         [&] {
             std::vector<wm::InputEvent> out;
             window.handle(windowEvent(SDL_WINDOWEVENT_EXPOSED), out);
         }},
        {"its targets lost",
         [&] {
             std::vector<wm::InputEvent> out;
             window.handle(typeOnly(SDL_RENDER_TARGETS_RESET), out);
         }},
        {"an art moved", [&] { list[0].matrix.tx = 10; }},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_TRUE(window.draw(list)) << c.what;
        EXPECT_FALSE(window.draw(list)) << "nothing since " << c.what;
    }
}

TEST_F(WindowTest, DrawsThroughTheSameRenderer) {
    wm::SdlWindow window(raster, 320, 180);
    ASSERT_TRUE(window.ok()) << window.error();
    wm::Movie movie;
    Art a = shape(ArtKind::Rect, {0, 0, 1280, 720}, "#ff0000");
    a.radius = 12;   // a picture, not a plain colour, so it needs a texture
    wm::DrawList list{{&a, &movie, {}, 1}};
    window.draw(list);
    EXPECT_EQ(window.renderer().textureCount(), 1u);
    wm::Point p = window.windowToStage({160, 90});
    EXPECT_NEAR(p.x, 640, 1e-9);
    EXPECT_NEAR(p.y, 360, 1e-9);
}

}  // namespace
