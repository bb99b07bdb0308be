#pragma once
// The content model: what a movie file describes once it is parsed. Clips are live instances
// of these symbols (see clip.h); nothing here changes while the game runs.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/geometry.h"

namespace wm {

struct Movie;
struct Symbol;

// Transform of a placed instance at one keyframe. Values between keys are linear.
struct TransformKey {
    int frame = 1;
    double x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, alpha = 1;
};

// A child instance that exists on a span of its parent's frames.
// The window edges a placed clip keeps to when the window shows more than the stage (a wide or
// a boxy window): on-screen controls sit where the thumbs rest whatever the window's shape.
// -1 the left (top) edge, 1 the right (bottom) one, 0 neither; `nearest` picks the edges the
// clip stands nearer to, by where it stands at the moment (a pointer that moves between them).
struct Anchor {
    int h = 0, v = 0;
    bool nearest = false;
    bool any() const { return h != 0 || v != 0 || nearest; }
};

struct Placement {
    std::string name;                 // instance name; may be empty
    std::string symbolName;           // as written in the file
    const Symbol* symbol = nullptr;   // resolved at load
    int from = 1, to = 1;             // inclusive frame span
    std::vector<TransformKey> keys;   // at least one, sorted by frame
    bool visible = true;
    std::optional<bool> input;        // overrides the symbol's own input flag
    Anchor anchor;

    bool holds(int frame) const { return frame >= from && frame <= to; }
};

enum class ArtKind { Svg, Text, Rect, Ellipse };

// One piece of graphics a symbol draws on a span of its frames, in its own coordinates.
struct Art {
    ArtKind kind = ArtKind::Rect;
    int from = 1, to = 1 << 30;       // inclusive frame span
    Rect box;                         // where it is drawn (for svg: the picture scaled into it)
    std::string file;                 // svg: path relative to the content folder
    std::string textKey;              // text: key into the movie's texts
    std::string text;                 // text: resolved at load
    std::string color = "#000000";    // rect/ellipse fill, text colour (#rrggbb or #rrggbbaa)
    double fontSize = 24;
    std::string font = "Sans Bold";
    std::string align = "left";       // text: left, center, right
    std::string outline;              // text: colour of a line round each letter ("" for none)
    double outlineWidth = 0;          // text: that line's width
    double radius = 0;                // rect: corner radius

    bool holds(int frame) const { return frame >= from && frame <= to; }
};

struct Scene {
    std::string name;
    int offset = 1;   // first frame of the scene in the whole timeline
};

struct Symbol {
    std::string name;
    std::string className;            // behaviour class; empty for plain clips
    int frames = 1;
    std::map<std::string, int> labels;
    std::vector<Scene> scenes;
    std::vector<Placement> placements;  // drawing order, bottom first
    std::vector<Art> art;               // drawing order, bottom first, below the children
    std::optional<Rect> hitArea;        // explicit hit rectangle instead of the art
    bool input = true;                  // takes pointer input
    const Movie* movie = nullptr;

    int labelFrame(const std::string& label) const {
        auto it = labels.find(label);
        return it == labels.end() ? 0 : it->second;
    }
    const Placement* placementNamed(const std::string& n) const {
        for (auto& p : placements)
            if (p.name == n) return &p;
        return nullptr;
    }
};

struct Movie {
    std::string file;                 // base file name, e.g. "map4.json"
    std::string contentDir;           // folder the art paths are relative to
    int fps = 30;
    std::string rootSymbol;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::shared_ptr<Symbol>> symbols;  // own and imported

    const Symbol* symbol(const std::string& n) const {
        auto it = symbols.find(n);
        return it == symbols.end() ? nullptr : it->second.get();
    }
    const Symbol* root() const { return symbol(rootSymbol); }
};

// A movie made in code, of one symbol `name` that draws `art` (an error card, a stand-in).
inline std::shared_ptr<Movie> codeMovie(const std::string& name, std::vector<Art> art,
                                        const std::string& contentDir = "") {
    auto movie = std::make_shared<Movie>();
    movie->file = name;
    movie->contentDir = contentDir;
    auto s = std::make_shared<Symbol>();
    s->name = name;
    s->movie = movie.get();
    s->art = std::move(art);
    movie->symbols[name] = s;
    movie->rootSymbol = name;
    return movie;
}

}  // namespace wm
