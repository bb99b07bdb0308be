/*
 * Turns a JSON content file and the files it imports into one Movie, collecting faults as lines of
 * text so that a single load can report many. The entry points lead to `readChecked`, where a
 * Session visits the file and its imports and a FileParser fills one ParsedFile for each. The
 * parsed files are merged into one Table, and only then are symbol and text names turned into
 * links and nesting checked for cycles. Session and FileParser share one error list and one cache
 * of picture sizes by reference. Order matters: imports are read before the forms that copy from
 * them, and links are made after the merge because a later file may replace a symbol.
 */
#include "runtime/content.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "runtime/checker.h"

namespace wm {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Far beyond any real timeline; keeps frame arithmetic well inside int.
constexpr int kMaxFrames = 1000000;
// A box (art or hit area) lies within the range positions do, and no side is longer than this:
// far beyond any real picture, and small enough that every box can be rasterised at a size.
constexpr double kMaxBoxSide = 1e5;
// Spells out `kMaxBoxSide` for error messages; the two must be changed together.
const char* const kBoxRange = "x and y within -100000..100000, width and height up to 100000";

std::string q(const std::string& s) { return "`" + s + "`"; }

// A picture's side as the error shows it: whole pixels, or the exponent form for the absurd.
std::string sizeText(double v) {
    // The default stream format keeps six significant digits, so 250000 prints as 250000 and
    // 2500000 as 2.5e+06, where std::to_string would write out all the digits of a huge value.
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string range(int n) { return "1.." + std::to_string(n); }

std::string span(int a, int b) { return std::to_string(a) + ".." + std::to_string(b); }

// Opens in binary so the bytes arrive unchanged on every platform. A directory or a failed status
// query gives false instead of an exception, and `out` is then left as it was. An empty file
// counts as read and gives an empty text.
bool readWholeFile(const fs::path& p, std::string& out) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return false;
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// A whole JSON number within [lo, hi].
bool wholeIn(const json& v, long long lo, long long hi, int& out) {
    // Goes by how the number is written: 3 passes, while 3.0 is a floating-point value to the JSON
    // reader and is refused.
    if (!v.is_number_integer()) return false;
    // Unsigned values past LLONG_MAX must be caught before the conversion, which would wrap them:
    // 18446744073709551615 would turn into -1 and could slip inside the bounds.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
        return false;
    long long n = v.get<long long>();
    if (n < lo || n > hi) return false;
    // The narrowing loses nothing as long as callers pass bounds that fit an int, which the ones
    // here do. On failure `out` keeps its value, so callers can preload a default.
    out = static_cast<int>(n);
    return true;
}

// Accepts #rrggbb (7 characters) and #rrggbbaa (9). The length test comes first, so s[0] is never
// read from an empty string, and the cast is needed because isxdigit is undefined for negative
// char values.
bool isColour(const std::string& s) {
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    return std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Art paths stay inside the content folder and use forward slashes, so they work the same on
// every platform the game is built for.
bool isInsidePath(const std::string& p) {
    // Refusing a colon rules out drive prefixes such as "C:art", which would otherwise leave the
    // content folder on Windows without any slash.
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos || p.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Running while start equals the size gives a trailing slash its own empty last segment:
    // "art/" yields "art" and then "", which is refused. "a/b" stops after "b", because start
    // moves to one past the size.
    while (start <= p.size()) {
        std::size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string seg = p.substr(start, end - start);
        if (seg.empty() || seg == "..") return false;
        start = end + 1;
    }
    return true;
}

// Stricter than isInsidePath: no folders at all, and two dots in a row are refused anywhere in the
// name, even in "a..b.json".
bool isPlainFileName(const std::string& n) {
    return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
           n.find("..") == std::string::npos;
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// ---- SVG root element ------------------------------------------------------------------------

struct SvgInfo {
    std::string problem;   // empty: a readable SVG
    // False together with an empty `problem` means a readable picture that states no usable size;
    // its art then needs a box. `w` and `h` mean something only when this is true.
    bool hasSize = false;
    double w = 0, h = 0;
};

// A length in px or without a unit; anything else (%, mm, em) is not a pixel size.
bool pixelLength(const std::string& s, double& out) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    std::size_t e = s.find_last_not_of(" \t\r\n") + 1;
    std::string t = s.substr(b, e - b);
    // Cuts the unit only when something stands before it. "120px" becomes "120", while "12 px"
    // leaves "12 " and fails the test below that the number reaches the end.
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "px") == 0) t.resize(t.size() - 2);
    double v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The number must use up the whole text, so "50%" stops at the percent sign and fails. `!(v >
    // 0)` refuses NaN along with zero and negatives. An infinite value does get through, and
    // checkSvg's side limit turns it down when the size is needed.
    if (ec != std::errc() || ptr != t.data() + t.size() || !(v > 0)) return false;
    out = v;
    return true;
}

// Reads the four viewBox numbers and hands back the last two: "0 0 24 12" gives w 24 and h 12. The
// origin must be readable but is otherwise unused, and `w` and `h` are written only on success.
bool viewBoxSize(const std::string& s, double& w, double& h) {
    double v[4];
    const char* p = s.data();
    const char* end = s.data() + s.size();
    for (double& x : v) {
        while (p < end && (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
        // from_chars does not skip leading blanks, which is why the separators are passed over by
        // hand before each number.
        auto [ptr, ec] = std::from_chars(p, end, x);
        if (ec != std::errc()) return false;
        p = ptr;
    }
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    // Only blanks may follow the fourth number, and a side of zero is refused because scanSvg
    // divides by these values.
    if (p != end || !(v[2] > 0) || !(v[3] > 0)) return false;
    w = v[2];
    h = v[3];
    return true;
}

// Finds the root element of an XML text and reads its attributes: enough to learn a picture's
// intrinsic size without a rasteriser.
SvgInfo scanSvg(const std::string& text) {
    SvgInfo info;
    std::size_t i = 0;
    // Steps over a UTF-8 byte order mark, which would otherwise stand where the first `<` is
    // expected.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    auto skipSpace = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    // Moves to just behind `end`, or to the end of the text when it is missing. So `i` never
    // passes text.size(), which the compare calls below rely on, since they throw for a position
    // beyond the end; an unclosed comment then ends up as "no root element".
    auto skipPast = [&](const char* end) {
        std::size_t at = text.find(end, i);
        i = at == std::string::npos ? text.size() : at + std::strlen(end);
    };
    // Passes over whatever may stand before the root element, in any order and number: processing
    // instructions, comments and a DOCTYPE. The comment test must come before the plain `<!` test,
    // which would match comments too and end them at their first `>`.
    for (;;) {
        skipSpace();
        if (text.compare(i, 2, "<?") == 0) {
            skipPast("?>");
        } else if (text.compare(i, 4, "<!--") == 0) {
            skipPast("-->");
        } else if (text.compare(i, 2, "<!") == 0) {
            // A DOCTYPE may hold declarations in square brackets, each with its own `>`. When a
            // `[` comes before the first `>`, the search for the closing `>` starts after the `]`;
            // otherwise it would stop inside the first inner declaration.
            std::size_t gt = text.find('>', i), br = text.find('[', i);
            if (br != std::string::npos && br < gt) {
                i = br;
                skipPast("]");
            }
            skipPast(">");
        } else {
            break;
        }
    }
    if (i >= text.size() || text[i] != '<') {
        info.problem = "is not an SVG picture (no root element)";
        return info;
    }
    ++i;
    auto nameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
    };
    std::size_t n0 = i;
    while (i < text.size() && nameChar(text[i])) ++i;
    std::string element = text.substr(n0, i - n0);
    // Drops a namespace prefix, so <svg:svg> counts as an svg root as well.
    std::string local = element.substr(element.find(':') == std::string::npos ? 0 : element.find(':') + 1);
    if (local != "svg") {
        info.problem = "is not an SVG picture (its root element is <" + element + ">)";
        return info;
    }
    std::map<std::string, std::string> attrs;
    // Reads one name="value" pair a turn until `>` or `/`. Values are taken whole from quote to
    // quote, so a `>` inside one does not end the tag.
    for (;;) {
        skipSpace();
        if (i >= text.size()) {
            info.problem = "is not an SVG picture (the <svg> tag never ends)";
            return info;
        }
        if (text[i] == '>' || text[i] == '/') break;
        std::size_t a0 = i;
        while (i < text.size() && nameChar(text[i])) ++i;
        std::string name = text.substr(a0, i - a0);
        skipSpace();
        // An empty name means a character that cannot start an attribute. Leaving here also
        // guarantees progress, since nothing would have moved `i` past it.
        if (name.empty() || i >= text.size() || text[i] != '=') {
            info.problem = "is not an SVG picture (bad attribute in the <svg> tag)";
            return info;
        }
        ++i;
        skipSpace();
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
            info.problem = "is not an SVG picture (bad attribute in the <svg> tag)";
            return info;
        }
        char quote = text[i++];
        std::size_t v1 = text.find(quote, i);
        if (v1 == std::string::npos) {
            info.problem = "is not an SVG picture (the <svg> tag never ends)";
            return info;
        }
        // Values are stored as written, without decoding entities; of two attributes with one name
        // the later stays.
        attrs[name] = text.substr(i, v1 - i);
        i = v1 + 1;
    }
    double w = 0, h = 0, vw = 0, vh = 0;
    // The count test comes first so that attrs[] is only used on names that are present. A width
    // such as "100%" is no pixel length and is treated as if absent, which lets the viewBox
    // decide.
    bool hasW = attrs.count("width") && pixelLength(attrs["width"], w);
    bool hasH = attrs.count("height") && pixelLength(attrs["height"], h);
    bool hasVB = attrs.count("viewBox") && viewBoxSize(attrs["viewBox"], vw, vh);
    // A full pair of width and height wins over the viewBox.
    if (hasW && hasH) {
        info.w = w;
        info.h = h;
    } else if (hasVB) {
        // A lone width or height scales the viewBox, keeping its proportions.
        if (hasW) {
            // With width 200 and a viewBox of 100 by 50, the height becomes 200 * 50 / 100 = 100.
            info.w = w;
            info.h = w * vh / vw;
        } else if (hasH) {
            // The other way round: height 200 with the same 100 by 50 viewBox gives a width of 200
            // * 100 / 50 = 400.
            info.w = h * vw / vh;
            info.h = h;
        } else {
            info.w = vw;
            info.h = vh;
        }
    } else {
        // No size is not a problem in itself: an art piece with its own box can still use the
        // picture, so the decision is left to checkSvg.
        return info;
    }
    info.hasSize = true;
    return info;
}

// ---- JSON --------------------------------------------------------------------------------------

// Parses with comments allowed. Duplicate keys are reported: the JSON reader would silently keep
// the last one, and in content that is almost always a copy-and-paste slip.
bool parseJson(const std::string& text, const std::string& file, std::vector<std::string>& errors, json& out) {
    // One Level stands for each object or array that is open at the moment: the keys met in it,
    // the latest of them, and the key it hangs under, for the message.
    struct Level {
        std::set<std::string> keys;
        std::string lastKey;
        std::string where;
    };
    std::vector<Level> stack;
    std::vector<std::string> dups;
    // Runs during the parse, the one time at which a repeated key can still be seen. It returns
    // true throughout, so nothing is filtered out of the result.
    json::parser_callback_t cb = [&](int, json::parse_event_t ev, json& parsed) {
        switch (ev) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start: {
                std::string where;
                // An object inside an array has no key of its own, so it takes the array's. In
                // {"children": [{"x": 1, "x": 2}]} the array is opened under `children`, the
                // object inherits that, and the report reads "duplicate key `x` in `children`".
                if (!stack.empty()) where = stack.back().lastKey.empty() ? stack.back().where : stack.back().lastKey;
                stack.push_back({{}, {}, where});
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!stack.empty()) stack.pop_back();
                break;
            case json::parse_event_t::key:
                if (!stack.empty() && parsed.is_string()) {
                    auto& top = stack.back();
                    const auto& k = parsed.get_ref<const std::string&>();
                    if (!top.keys.insert(k).second)
                        dups.push_back(file + ": duplicate key " + q(k) + (top.where.empty() ? "" : " in " + q(top.where)));
                    top.lastKey = k;
                }
                break;
            default:
                break;
        }
        return true;
    };
    try {
        out = json::parse(text, cb, true, /*ignore_comments=*/true);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        std::string where, desc;
        // The library's message may already carry a line and column; if so, the text from there on
        // is used and its internal error code in front is dropped.
        std::size_t at = what.find("parse error at line ");
        if (at != std::string::npos) {
            where = what.substr(at + std::strlen("parse error at "));
        } else {
            std::size_t line = 1, col = 1;
            for (std::size_t k = 0; k + 1 < e.byte && k < text.size(); ++k) {
                if (text[k] == '\n') {
                    ++line;
                    col = 1;
                } else {
                    ++col;
                }
            }
            std::size_t colon = what.find(": ");
            desc = colon == std::string::npos ? what : what.substr(colon + 2);
            where = "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + desc;
        }
        errors.push_back(file + ": " + where);
        return false;
    } catch (const std::exception& e) {
        // The reader also throws kinds other than parse_error, for instance for a number too large
        // for a double.
        errors.push_back(file + ": " + e.what());
        return false;
    }
    // Duplicates do not make the parse fail: the caller gets the JSON and can report further
    // faults in the same run. The entries in the error list are what later keeps toResult from
    // handing out the movie.
    errors.insert(errors.end(), dups.begin(), dups.end());
    return true;
}

// ---- One file ----------------------------------------------------------------------------------

struct ParsedFile {
    // Also tells readChecked whether there is anything to build a movie from. A file that failed
    // keeps the defaults below and adds nothing to the merge.
    bool parsed = false;   // valid JSON holding an object
    int fps = 30;
    // Set even when the value is bad, so that a faulty root is not reported a second time as a
    // missing one.
    bool rootSeen = false;
    std::string root;
    std::vector<std::string> imports;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::shared_ptr<Symbol>> symbols;
    std::map<std::string, json> raw;   // each symbol as written, for the forms that copy it
    std::vector<std::string> likes;    // symbols written `like` another, parsed after the imports
};

// One row for each numeric property. Placements and their keys both go through this table, so they
// accept the same names and limits; a new property needs a new row and a TransformKey member.
struct PropField {
    const char* key;
    double TransformKey::*member;
    double lo, hi;   // far beyond any real content; a typo past them makes art millions of pixels wide
    // The limits as error text; keep it in step with `lo` and `hi`.
    const char* range;
};
constexpr PropField kProps[] = {
    {"x", &TransformKey::x, -1e5, 1e5, "-100000..100000"},
    {"y", &TransformKey::y, -1e5, 1e5, "-100000..100000"},
    {"scaleX", &TransformKey::scaleX, -100, 100, "-100..100"},
    {"scaleY", &TransformKey::scaleY, -100, 100, "-100..100"},
    {"rotation", &TransformKey::rotation, -1e5, 1e5, "-100000..100000"},
    {"alpha", &TransformKey::alpha, 0, 1, "0..1"},
};

// Null means that `k` is no transform property, which callers use to tell unknown keys apart.
const PropField* propField(const std::string& k) {
    for (const auto& p : kProps)
        if (k == p.key) return &p;
    return nullptr;
}

// Reads the fields of one file; everything that does not need the other files is checked here.
class FileParser {
public:
    FileParser(std::string file, const fs::path& dir, std::vector<std::string>& errors,
               std::map<std::string, SvgInfo>& svgs)
        : file_(std::move(file)), dir_(dir), errors_(errors), svgs_(svgs) {}

    void parse(const json& j, ParsedFile& pf) {
        if (!j.is_object()) {
            err(file_ + ": must hold a JSON object, not " + j.type_name());
            return;
        }
        // Set before the keys are looked at: a file with bad entries still counts as read, so the
        // checks that follow the merge can add their findings.
        pf.parsed = true;
        for (const auto& [k, v] : j.items()) {
            std::string at = file_ + ": " + k + ": ";
            if (k == "fps") {
                // A bad value is reported and leaves the default rate in place.
                if (!wholeIn(v, 1, 1000, pf.fps)) err(at + "must be a whole number from 1 to 1000");
            } else if (k == "root") {
                pf.rootSeen = true;
                if (!v.is_string() || v.get<std::string>().empty())
                    err(at + "must be the name of a symbol");
                else
                    pf.root = v.get<std::string>();
            } else if (k == "import") {
                parseImports(v, at, pf);
            } else if (k == "texts") {
                if (!v.is_object()) {
                    err(at + "must be an object of key -> text");
                    continue;
                }
                for (const auto& [tk, tv] : v.items()) {
                    if (tv.is_string())
                        pf.texts[tk] = tv.get<std::string>();
                    else
                        err(at + q(tk) + " must be a string, not " + tv.type_name());
                }
            } else if (k == "symbols") {
                if (!v.is_object()) {
                    err(at + "must be an object of name -> symbol");
                    continue;
                }
                for (const auto& [name, sv] : v.items()) {
                    if (name.empty()) {
                        err(at + "a symbol has an empty name");
                        continue;
                    }
                    // Kept whatever its type and for forms too, since this is where resolveForms
                    // and findImported look up a base. A base that is not an object is refused
                    // there.
                    pf.raw[name] = sv;
                    // A form of another symbol waits until the imports are read (its base may
                    // come from one of them).
                    if (sv.is_object() && sv.contains("like"))
                        pf.likes.push_back(name);
                    else
                        pf.symbols[name] = parseSymbol(name, sv);
                }
            } else {
                err(file_ + ": unknown key " + q(k));
            }
        }
    }

    // A form: the base's keys with the form's own keys put over them.
    std::shared_ptr<Symbol> parseForm(const std::string& name, const json& form, const json& base) {
        // Works key by key at the top level only: a form with its own `children` replaces the
        // base's whole list and does not add to it. Given a base with `frames` 10 and some `art`,
        // a form that says `frames` 20 has 20 frames and the base's art. The result is parsed
        // afresh, so the form's symbol shares nothing with the base's.
        json merged = base;
        // `like` must stay out, because parseSymbol would report it as an unknown key.
        for (const auto& [k, f] : form.items())
            if (k != "like") merged[k] = f;
        return parseSymbol(name, merged);
    }

private:
    void err(std::string m) { errors_.push_back(std::move(m)); }

    void parseImports(const json& v, const std::string& at, ParsedFile& pf) {
        if (!v.is_array()) {
            err(at + "must be a list of file names");
            return;
        }
        // A bad entry is reported and skipped, and the rest of the list still gets imported, so
        // one slip does not also turn the symbols of the other files into unknown ones.
        for (const auto& e : v) {
            if (!e.is_string()) {
                err(at + "entries must be file names, not " + std::string(e.type_name()));
                continue;
            }
            std::string n = e.get<std::string>();
            if (!isPlainFileName(n)) {
                err(at + q(n) + " must be a plain file name in the content folder");
            } else if (n.size() < 6 || n.compare(n.size() - 5, 5, ".json") != 0) {
                // Six characters is the shortest name with something before ".json". The length is
                // tested first, which keeps size() - 5 from wrapping below zero.
                err(at + q(n) + " must be a .json file");
            } else if (std::find(pf.imports.begin(), pf.imports.end(), n) != pf.imports.end()) {
                err(at + q(n) + " is listed twice");
            } else {
                pf.imports.push_back(n);
            }
        }
    }

    bool parseRect(const json& v, const std::string& at, Rect& out) {
        if (!v.is_array() || v.size() != 4 || !std::all_of(v.begin(), v.end(), [](const json& n) { return n.is_number(); })) {
            err(at + "must be [x, y, width, height]");
            return false;
        }
        Rect r{v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>()};
        if (r.w < 0 || r.h < 0) {
            err(at + "width and height must not be negative");
            return false;
        }
        // The limits are inclusive and apply to the corner and the sides separately, so a box at x
        // 100000 that is 100000 wide passes and reaches 200000.
        if (!(std::abs(r.x) <= kMaxBoxSide && std::abs(r.y) <= kMaxBoxSide && r.w <= kMaxBoxSide && r.h <= kMaxBoxSide)) {
            err(at + "must lie within " + kBoxRange);
            return false;
        }
        out = r;
        return true;
    }

    // [first, last] inside 1..n. With n == 0 the range is unknown (the frame count was bad).
    bool parseSpan(const json& v, int n, const std::string& at, int& from, int& to) {
        // The wide bounds let out-of-range frames be read, so the messages below can name them,
        // while refusing numbers near the ends of int.
        int a = 0, b = 0;
        if (!v.is_array() || v.size() != 2 || !wholeIn(v[0], INT_MIN / 2, INT_MAX / 2, a) ||
            !wholeIn(v[1], INT_MIN / 2, INT_MAX / 2, b)) {
            err(at + "must be [first, last] in whole frames");
            return false;
        }
        if (a > b) {
            err(at + "span " + span(a, b) + " runs backwards");
            return false;
        }
        // For 10 frames, [3, 12] is refused as "span 3..12 is outside 1..10", while [5, 5] is a
        // valid span of one frame.
        if (n > 0 && (a < 1 || b > n)) {
            err(at + "span " + span(a, b) + " is outside " + range(n));
            return false;
        }
        // Written only once all tests have passed; callers preset the full span and keep it when
        // this fails.
        from = a;
        to = b;
        return true;
    }

    // Never returns null: a symbol with faults comes back with whatever could be read. The later
    // passes can therefore use it directly, and placements that name it do not raise an "unknown
    // symbol" error on top.
    std::shared_ptr<Symbol> parseSymbol(const std::string& name, const json& v) {
        auto s = std::make_shared<Symbol>();
        s->name = name;
        std::string at = file_ + ": symbol " + name + ": ";
        if (!v.is_object()) {
            err(at + "must be an object, not " + v.type_name());
            return s;
        }
        // 0 while the frame count is unknown, so spans are not checked against a wrong one.
        int n = 1;
        // Read ahead of the loop because labels, scenes, art and children are all checked against
        // the frame count, and the loop may reach them first.
        if (auto it = v.find("frames"); it != v.end()) {
            if (wholeIn(*it, 1, kMaxFrames, s->frames)) {
                n = s->frames;
            } else {
                err(at + "frames: must be a whole number from 1 to " + std::to_string(kMaxFrames));
                n = 0;
            }
        }
        for (const auto& [k, f] : v.items()) {
            std::string fat = at + k + ": ";
            if (k == "frames") {
                continue;
            } else if (k == "class") {
                if (f.is_string() && !f.get<std::string>().empty())
                    s->className = f.get<std::string>();
                else
                    err(fat + "must be a class name");
            } else if (k == "labels") {
                parseLabels(f, n, fat, *s);
            } else if (k == "scenes") {
                parseScenes(f, n, fat, *s);
            } else if (k == "input") {
                if (f.is_boolean())
                    s->input = f.get<bool>();
                else
                    err(fat + "must be true or false");
            } else if (k == "hit") {
                Rect r;
                if (parseRect(f, fat, r)) s->hitArea = r;
            } else if (k == "art") {
                if (!f.is_array()) {
                    err(fat + "must be a list");
                    continue;
                }
                // A faulty piece is still added, so positions in the list match those in the file
                // and the numbers in later messages stay right. The same holds for the placements
                // below.
                for (std::size_t i = 0; i < f.size(); ++i)
                    s->art.push_back(parseArt(f[i], n, at + "art #" + std::to_string(i + 1) + ": "));
            } else if (k == "children") {
                if (!f.is_array()) {
                    err(fat + "must be a list");
                    continue;
                }
                for (std::size_t i = 0; i < f.size(); ++i) s->placements.push_back(parsePlacement(f[i], i, n, at));
            } else {
                err(at + "unknown key " + q(k));
            }
        }
        return s;
    }

    void parseLabels(const json& v, int n, const std::string& at, Symbol& s) {
        if (!v.is_object()) {
            err(at + "must be an object of label -> frame");
            return;
        }
        for (const auto& [label, fv] : v.items()) {
            int frame = 0;
            if (label.empty()) {
                err(at + "a label has an empty name");
            } else if (!wholeIn(fv, INT_MIN / 2, INT_MAX / 2, frame)) {
                err(at + q(label) + " must be a whole frame number");
            } else if (n > 0 && (frame < 1 || frame > n)) {
                // With an unknown frame count (n is 0) the range test is skipped and the label is
                // kept, so one bad `frames` does not set off an error for each label.
                err(at + "frame " + std::to_string(frame) + " of " + q(label) + " is outside " + range(n));
            } else {
                s.labels[label] = frame;
            }
        }
    }

    void parseScenes(const json& v, int n, const std::string& at, Symbol& s) {
        if (!v.is_array()) {
            err(at + "must be a list of {name, frame}");
            return;
        }
        for (const auto& e : v) {
            if (!e.is_object()) {
                err(at + "each scene must be {name, frame}");
                continue;
            }
            Scene sc;
            // All keys of a scene are read before it is dropped, so its faults come out together.
            bool ok = true;
            for (const auto& [k, f] : e.items()) {
                if (k == "name") {
                    if (f.is_string() && !f.get<std::string>().empty()) {
                        sc.name = f.get<std::string>();
                    } else {
                        err(at + "name: must be a non-empty string");
                        ok = false;
                    }
                } else if (k == "frame") {
                    if (!wholeIn(f, INT_MIN / 2, INT_MAX / 2, sc.offset)) {
                        err(at + "frame: must be a whole frame number");
                        ok = false;
                    }
                } else {
                    err(at + "unknown key " + q(k));
                    ok = false;
                }
            }
            if (!ok) continue;
            // Comes after the `ok` test, so a name or frame that is present but bad is not
            // reported as missing as well.
            if (!e.contains("name") || !e.contains("frame")) {
                err(at + "each scene needs a `name` and a `frame`");
                continue;
            }
            if (n > 0 && (sc.offset < 1 || sc.offset > n)) {
                err(at + "frame " + std::to_string(sc.offset) + " of " + q(sc.name) + " is outside " + range(n));
                continue;
            }
            // Names and starting frames must both be unique among the scenes accepted so far. A
            // clashing scene is left out and the earlier one stays.
            bool clash = false;
            for (const auto& o : s.scenes) {
                if (o.name == sc.name) {
                    err(at + q(sc.name) + " is listed twice");
                    clash = true;
                } else if (o.offset == sc.offset) {
                    err(at + q(o.name) + " and " + q(sc.name) + " both start on frame " + std::to_string(sc.offset));
                    clash = true;
                }
            }
            if (!clash) s.scenes.push_back(sc);
        }
        // Scenes may be written in any order but are stored by starting frame. No two share one at
        // this point, so the order is definite.
        std::stable_sort(s.scenes.begin(), s.scenes.end(), [](const Scene& a, const Scene& b) { return a.offset < b.offset; });
    }

    bool readProp(const json& v, const PropField& pf, const std::string& at, TransformKey& key) {
        if (!v.is_number()) {
            err(at + pf.key + ": must be a number");
            return false;
        }
        double d = v.get<double>();
        // Both limits are allowed values: an alpha of 0 or 1 passes, 1.01 does not. On failure the
        // member keeps what it held, which for a later key is the value inherited from the key
        // before.
        if (!(d >= pf.lo && d <= pf.hi)) {
            err(at + pf.key + ": " + v.dump() + " is outside " + pf.range);
            return false;
        }
        key.*pf.member = d;
        return true;
    }

    Placement parsePlacement(const json& v, std::size_t index, int n, const std::string& symAt) {
        Placement p;
        p.from = 1;
        // Without its own `frames` a child lasts for the whole symbol. When the frame count is
        // unknown this falls back to 1, so the span is never empty.
        p.to = std::max(n, 1);
        std::string at = symAt + "child #" + std::to_string(index + 1) + ": ";
        if (!v.is_object()) {
            err(at + "must be an object, not " + v.type_name());
            // Even a faulty placement gets one key. parseKeys calls keys.back() and depends on the
            // list not being empty.
            p.keys.push_back(TransformKey{p.from});
            return p;
        }
        // Once a usable name is known, messages speak of the child by it instead of by its number.
        if (auto it = v.find("name"); it != v.end() && it->is_string() && !it->get<std::string>().empty())
            at = symAt + "child " + q(it->get<std::string>()) + ": ";
        // Gathers the properties written on the placement itself. Its frame is filled in after the
        // loop, when the start of the span is settled.
        TransformKey first;
        // The list is only remembered here and read after the loop, because its keys build on the
        // finished first key and are checked against the span. It points into `v`, which outlives
        // this call.
        const json* keys = nullptr;
        bool spanOk = true;
        for (const auto& [k, f] : v.items()) {
            if (k == "name") {
                if (f.is_string())
                    p.name = f.get<std::string>();
                else
                    err(at + "name: must be a string");
            } else if (k == "symbol") {
                if (f.is_string() && !f.get<std::string>().empty())
                    p.symbolName = f.get<std::string>();
                else
                    err(at + "symbol: must be a symbol name");
            } else if (k == "frames") {
                spanOk = parseSpan(f, n, at + "frames: ", p.from, p.to);
            } else if (k == "keys") {
                if (f.is_array())
                    keys = &f;
                else
                    err(at + "keys: must be a list");
            } else if (k == "visible") {
                if (f.is_boolean())
                    p.visible = f.get<bool>();
                else
                    err(at + "visible: must be true or false");
            } else if (k == "input") {
                if (f.is_boolean())
                    p.input = f.get<bool>();
                else
                    err(at + "input: must be true or false");
            } else if (k == "anchor") {
                parseAnchor(f, at + "anchor: ", p.anchor);
            } else if (const PropField* pf = propField(k)) {
                readProp(f, *pf, at, first);
            } else {
                err(at + "unknown key " + q(k));
            }
        }
        if (!v.contains("symbol")) err(at + "symbol: missing");
        first.frame = p.from;
        p.keys.push_back(first);
        // When the frame count or the span was bad, keys are not held against it; they would be
        // measured against a fallback span and give misleading errors.
        if (keys) parseKeys(*keys, n > 0 && spanOk, at + "keys: ", p);
        return p;
    }

    // "left top", "right bottom", "bottom", "nearest", ...: at most one word per axis.
    void parseAnchor(const json& f, const std::string& at, Anchor& out) {
        if (!f.is_string()) {
            err(at + "must be a string such as \"left bottom\"");
            return;
        }
        std::istringstream words(f.get<std::string>());
        std::string w;
        bool any = false;
        while (words >> w) {
            any = true;
            // Points at the field for the word's axis: "left bottom" sets h to -1 and v to 1. It
            // stays null for "nearest", which belongs to no axis.
            int* axis = nullptr;
            int side = 0;
            if (w == "left" || w == "right") axis = &out.h, side = w == "left" ? -1 : 1;
            else if (w == "top" || w == "bottom") axis = &out.v, side = w == "top" ? -1 : 1;
            else if (w == "nearest") out.nearest = true;
            else {
                err(at + "unknown edge " + q(w) + " (left, right, top, bottom or nearest)");
                return;
            }
            // The field is still 0 if its axis has not been named. "left right" and "left left"
            // both fail here on the second word.
            if (axis && *axis != 0) {
                err(at + "two edges on one axis");
                return;
            }
            if (axis) *axis = side;
        }
        if (!any) err(at + "names no edge");
        // Tested after all words are read, so "nearest left" and "left nearest" are refused alike.
        if (out.nearest && (out.h || out.v)) err(at + "`nearest` stands alone");
    }

    // Keys may be written in any order; each key's missing properties keep the values of the key
    // before it, so a key that only moves x leaves y, scale and alpha where they were.
    void parseKeys(const json& list, bool checkSpan, const std::string& at, Placement& p) {
        // Holds pointers into `list`, so that keys can be sorted by frame before any values are
        // inherited.
        std::vector<std::pair<int, const json*>> found;
        for (const auto& e : list) {
            if (!e.is_object()) {
                err(at + "each key must be an object with a `frame`");
                continue;
            }
            int frame = 0;
            auto fit = e.find("frame");
            if (fit == e.end()) {
                err(at + "each key needs a `frame`");
                continue;
            }
            if (!wholeIn(*fit, INT_MIN / 2, INT_MAX / 2, frame)) {
                err(at + "frame: must be a whole frame number");
                continue;
            }
            // A key with an unknown or non-numeric property is left out whole, but its remaining
            // properties are still looked at. Limits are checked later by readProp, when the key
            // is built.
            bool ok = true;
            for (const auto& [k, f] : e.items()) {
                if (k == "frame") continue;
                const PropField* pf = propField(k);
                if (!pf) {
                    err(at + "frame " + std::to_string(frame) + ": unknown key " + q(k));
                    ok = false;
                } else if (!f.is_number()) {
                    err(at + "frame " + std::to_string(frame) + ": " + k + ": must be a number");
                    ok = false;
                }
            }
            if (checkSpan && (frame < p.from || frame > p.to)) {
                err(at + "frame " + std::to_string(frame) + " is outside the child's span " + span(p.from, p.to));
                ok = false;
            }
            if (ok) found.emplace_back(frame, &e);
        }
        // Inheritance has to follow the timeline and not the order of writing. The sort also
        // brings keys for one frame together, and being stable it leaves the one written first in
        // front, which is the one kept.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Example: a placement with x 5 on frame 1 and keys {frame 10, x 50} and {frame 20, alpha
        // 0} ends up with three keys. The one on frame 20 starts as a copy of the one on frame 10,
        // so it has x 50 and alpha 0.
        for (std::size_t i = 0; i < found.size(); ++i) {
            int frame = found[i].first;
            if (i > 0 && found[i - 1].first == frame) {
                err(at + "two keys on frame " + std::to_string(frame));
                continue;
            }
            // A key on the first frame of the span refines the first key instead of adding one.
            TransformKey key = p.keys.back();
            // Frames rise from here on and repeats are skipped, so only the placement's own first
            // key can match. Replacing it keeps the list to one key per frame.
            bool refinesFirst = frame == p.keys.back().frame;
            key.frame = frame;
            for (const auto& [k, f] : found[i].second->items())
                if (const PropField* pf = propField(k)) readProp(f, *pf, at + "frame " + std::to_string(frame) + ": ", key);
            if (refinesFirst)
                p.keys.back() = key;
            else
                p.keys.push_back(key);
        }
    }

    Art parseArt(const json& v, int n, const std::string& at) {
        Art a;
        a.from = 1;
        // A piece without `frames` shows for the whole symbol; an unknown frame count falls back
        // to 1.
        a.to = std::max(n, 1);
        if (!v.is_object()) {
            err(at + "must be an object, not " + v.type_name());
            return a;
        }
        static const char* kinds[] = {"svg", "text", "rect", "ellipse"};
        // The kind is settled before the other keys are read, since it decides which of them are
        // allowed. Exactly one of the four must be present.
        std::vector<std::string> given;
        for (const char* k : kinds)
            if (v.contains(k)) given.push_back(k);
        if (given.empty()) {
            err(at + "needs one of `svg`, `text`, `rect` or `ellipse`");
            return a;
        }
        if (given.size() > 1) {
            err(at + "has both " + q(given[0]) + " and " + q(given[1]) + "; one art piece is one kind");
            return a;
        }
        const std::string kind = given[0];
        a.kind = kind == "svg" ? ArtKind::Svg : kind == "text" ? ArtKind::Text : kind == "rect" ? ArtKind::Rect : ArtKind::Ellipse;
        bool hasBox = false;
        for (const auto& [k, f] : v.items()) {
            std::string fat = at + k + ": ";
            // Named apart: clang 14 cannot capture a structured binding.
            const std::string& key = k;
            // Reports a key that does not fit this kind of art and returns whether it does, so
            // that the caller can skip its value.
            auto only = [&](bool applies, const char* what) {
                if (!applies) err(at + q(key) + " applies to " + what + " art only");
                return applies;
            };
            // The value under the kind's own key means something different for each: a picture
            // path for svg, a key into `texts` for text, and the colour for rect and ellipse.
            if (k == kind) {
                if (!f.is_string() || f.get<std::string>().empty()) {
                    err(fat + "must be a string");
                    continue;
                }
                std::string s = f.get<std::string>();
                if (a.kind == ArtKind::Svg) {
                    a.file = s;
                } else if (a.kind == ArtKind::Text) {
                    a.textKey = s;
                } else if (isColour(s)) {
                    a.color = s;
                } else {
                    err(fat + q(s) + " is not a colour (#rrggbb or #rrggbbaa)");
                }
            } else if (k == "box") {
                parseRect(f, fat, a.box);
                hasBox = true;   // a bad box is reported as such, not also as a missing one
            } else if (k == "frames") {
                // If the span is bad, the piece keeps the full one set above.
                parseSpan(f, n, fat, a.from, a.to);
            } else if (k == "color") {
                if (!only(a.kind == ArtKind::Text, "text")) continue;
                if (f.is_string() && isColour(f.get<std::string>()))
                    a.color = f.get<std::string>();
                else
                    err(fat + (f.is_string() ? q(f.get<std::string>()) : f.dump()) + " is not a colour (#rrggbb or #rrggbbaa)");
            } else if (k == "size") {
                if (!only(a.kind == ArtKind::Text, "text")) continue;
                if (f.is_number() && f.get<double>() > 0)
                    a.fontSize = f.get<double>();
                else
                    err(fat + "must be a number above 0");
            } else if (k == "font") {
                if (!only(a.kind == ArtKind::Text, "text")) continue;
                if (f.is_string() && !f.get<std::string>().empty())
                    a.font = f.get<std::string>();
                else
                    err(fat + "must be a font name");
            } else if (k == "align") {
                if (!only(a.kind == ArtKind::Text, "text")) continue;
                std::string s = f.is_string() ? f.get<std::string>() : "";
                if (s == "left" || s == "center" || s == "right")
                    a.align = s;
                else
                    err(fat + "must be \"left\", \"center\" or \"right\"");
            } else if (k == "outline") {
                if (!only(a.kind == ArtKind::Text, "text")) continue;
                if (f.is_string() && isColour(f.get<std::string>()))
                    a.outline = f.get<std::string>();
                else
                    err(fat + (f.is_string() ? q(f.get<std::string>()) : f.dump()) + " is not a colour (#rrggbb or #rrggbbaa)");
            } else if (k == "outlineWidth") {
                if (!only(a.kind == ArtKind::Text, "text")) continue;
                if (f.is_number() && f.get<double>() > 0 && f.get<double>() <= 64)
                    a.outlineWidth = f.get<double>();
                else
                    err(fat + "must be a number above 0, at most 64");
            } else if (k == "radius") {
                if (!only(a.kind == ArtKind::Rect, "rect")) continue;
                if (f.is_number() && f.get<double>() >= 0)
                    a.radius = f.get<double>();
                else
                    err(fat + "must be a number, 0 or more");
            } else {
                err(at + "unknown key " + q(k));
            }
        }
        // An outline colour without a width gets a width of 4. This waits until the loop is over
        // because the two keys may come in either order.
        if (!a.outline.empty() && a.outlineWidth <= 0) a.outlineWidth = 4;
        if (a.outline.empty() && a.outlineWidth > 0) err(at + "outlineWidth: needs an `outline` colour");
        // `file` is empty when the svg value was not a usable string, which has been reported
        // already.
        if (a.kind == ArtKind::Svg && !a.file.empty()) checkSvg(a, hasBox, at + "svg: ");
        // The other kinds have no size of their own to fall back on, so for them a box is
        // required.
        if (a.kind != ArtKind::Svg && !hasBox) err(at + "box: missing (" + kind + " art needs one)");
        return a;
    }

    void checkSvg(Art& a, bool hasBox, const std::string& at) {
        // Must come before the path is joined to the content folder, so that no file outside it is
        // opened.
        if (!isInsidePath(a.file)) {
            err(at + q(a.file) + " must be a relative path inside the content folder");
            return;
        }
        // Results are kept by path for the whole session, failures included. A picture used by
        // many pieces is read once, while a problem with it is reported at each piece that uses
        // it.
        auto it = svgs_.find(a.file);
        if (it == svgs_.end()) {
            SvgInfo info;
            std::string text;
            if (!readWholeFile(dir_ / a.file, text))
                info.problem = "does not exist in the content folder";
            else
                info = scanSvg(text);
            it = svgs_.emplace(a.file, info).first;
        }
        const SvgInfo& info = it->second;
        if (!info.problem.empty()) {
            err(at + q(a.file) + " " + info.problem);
        } else if (!hasBox) {
            // Only a size taken from the picture is tested here, as a given box has been through
            // parseRect. The negated form also catches NaN and infinite sides.
            if (info.hasSize && !(info.w <= kMaxBoxSide && info.h <= kMaxBoxSide))
                err(at + q(a.file) + " says it is " + sizeText(info.w) + " x " + sizeText(info.h) +
                    " px; art is at most 100000 px a side, so give it a box");
            else if (info.hasSize)
                a.box = Rect{0, 0, info.w, info.h};
            else
                err(at + q(a.file) + " has no size in px and no viewBox; give the art a box");
        }
    }

    std::string file_;
    fs::path dir_;
    std::vector<std::string>& errors_;
    std::map<std::string, SvgInfo>& svgs_;
};

// ---- A file with its imports -------------------------------------------------------------------

struct Table {
    // The origin is the name of the file whose version won; messages use it to point at the right
    // place.
    std::map<std::string, std::pair<std::shared_ptr<Symbol>, std::string>> symbols;   // -> (symbol, origin)
    std::map<std::string, std::string> texts;
};

// The state of one load. `parsed_` keeps what each file held, `visited_` stops second reads,
// `stack_` is the chain of imports being followed and `order_` the sequence in which files are
// merged. The error list belongs to the caller and must outlive the session.
class Session {
public:
    Session(std::string dir, std::vector<std::string>& errors) : dir_(std::move(dir)), errors_(errors) {}

    // Reads `file` and, before it, everything it imports. Each file is read once per session, so
    // a library that two others import is one library.
    void visit(const std::string& file, const std::string* text) {
        if (!visited_.insert(file).second) return;
        // The recursive visits below add entries to the same map. std::map keeps references to its
        // elements valid through that, so `pf` can be used to the end.
        ParsedFile& pf = parsed_[file];
        std::string own;
        // A given text stands in for the file itself only; its imports are still read from the
        // content folder.
        if (!text) {
            if (!readWholeFile(fs::path(dir_) / file, own)) {
                errors_.push_back(file + ": no such file in the content folder " + q(dir_));
                return;
            }
            text = &own;
        }
        json j;
        // After a failed parse `pf` keeps its defaults and has no imports, and the steps below
        // then pass over nothing.
        if (parseJson(*text, file, errors_, j)) FileParser(file, dir_, errors_, svgs_).parse(j, pf);
        stack_.push_back(file);
        for (const auto& imp : pf.imports) {
            // This has to be tested before visiting: a file on the stack is already in `visited_`,
            // so visit would return without a word and the cycle would go unreported. If a.json
            // imports b.json and b.json imports a.json, the message names a.json -> b.json ->
            // a.json.
            auto onStack = std::find(stack_.begin(), stack_.end(), imp);
            if (onStack != stack_.end()) {
                std::vector<std::string> cycle(onStack, stack_.end());
                cycle.push_back(imp);
                errors_.push_back(file + ": import: " + q(imp) + " makes an import cycle " + join(cycle, " -> "));
                continue;
            }
            std::error_code ec;
            // Checked here as well as in visit, so that the message names the file with the bad
            // import line.
            if (!fs::is_regular_file(fs::path(dir_) / imp, ec)) {
                errors_.push_back(file + ": import: " + q(imp) + " is not a file in the content folder");
                continue;
            }
            // A flat list for the caller of all imports, direct and indirect, with each name
            // entered once at the point where it is first met.
            if (std::find(imports_.begin(), imports_.end(), imp) == imports_.end()) imports_.push_back(imp);
            visit(imp, nullptr);
        }
        stack_.pop_back();
        // Comes after the loop because forms may copy from imports, whose raw symbols are only
        // there once they have been visited.
        resolveForms(file, pf);
        order_.push_back(file);
    }

    // Every file comes after all it imports, and imports in the order listed: applying them in
    // this order lets a file win over its imports and a later import over an earlier one.
    Table merged() const {
        Table t;
        // Later entries overwrite earlier ones. If a file imports a.json and then b.json, and
        // these import nothing, the order is a.json, b.json, the file. A symbol found in both
        // imports comes from b.json unless the file has its own.
        for (const auto& f : order_) {
            const ParsedFile& pf = parsed_.at(f);
            for (const auto& [k, s] : pf.symbols) t.symbols[k] = {s, f};
            for (const auto& [k, s] : pf.texts) t.texts[k] = s;
        }
        return t;
    }

    const ParsedFile& parsed(const std::string& file) { return parsed_[file]; }
    const std::vector<std::string>& imports() const { return imports_; }

private:
    // A symbol written `"like": "base"` copies `base` from its own file or, when the file has
    // none by that name (or the form has the base's own name), from what the file imports.
    void resolveForms(const std::string& file, ParsedFile& pf) {
        for (const std::string& name : pf.likes) {
            const json& form = pf.raw.at(name);
            std::string at = file + ": symbol " + name + ": like: ";
            // Reading a const JSON object with [] requires the key to exist; it does, as only
            // symbols containing `like` are put in `likes`.
            const json& like = form["like"];
            if (!like.is_string()) {
                errors_.push_back(at + "must be the name of a symbol");
                // An empty symbol takes the place of a failed form, so placements that name it do
                // not produce further errors. The two cases below do the same.
                pf.symbols[name] = std::make_shared<Symbol>();
                continue;
            }
            const std::string base = like.get<std::string>();
            const json* found = nullptr;
            // A form named like its base skips its own file, where it would only find itself. This
            // lets a file redefine an imported `door` as a variation of that same `door`.
            if (base != name)
                if (auto it = pf.raw.find(base); it != pf.raw.end()) found = &it->second;
            if (!found) found = findImported(pf, base);
            if (!found || !found->is_object()) {
                errors_.push_back(at + q(base) + " is not a symbol of this file or its imports");
                pf.symbols[name] = std::make_shared<Symbol>();
            } else if (found->contains("like")) {
                errors_.push_back(at + q(base) + " is itself written `like` another symbol");
                pf.symbols[name] = std::make_shared<Symbol>();
            } else {
                // Parsed under the form's file and name, so faults that come from the base's keys
                // are reported against the form.
                pf.symbols[name] = FileParser(file, dir_, errors_, svgs_).parseForm(name, form, *found);
            }
        }
    }

    // The symbol as the imports of `pf` give it: a later import wins, a file over its imports.
    const json* findImported(const ParsedFile& pf, const std::string& base, int depth = 0) {
        if (depth > 64) return nullptr;   // an import cycle, reported on its own
        // Walks the list backwards and tries a file's own symbols before its imports, so that a
        // form copies by the same precedence that merged() sets up by overwriting.
        for (auto imp = pf.imports.rbegin(); imp != pf.imports.rend(); ++imp) {
            auto f = parsed_.find(*imp);
            if (f == parsed_.end()) continue;
            if (auto it = f->second.raw.find(base); it != f->second.raw.end()) return &it->second;
            if (const json* deeper = findImported(f->second, base, depth + 1)) return deeper;
        }
        return nullptr;
    }

    std::string dir_;
    std::vector<std::string>& errors_;
    std::map<std::string, ParsedFile> parsed_;
    std::map<std::string, SvgInfo> svgs_;
    std::set<std::string> visited_;
    std::vector<std::string> stack_;
    std::vector<std::string> order_;
    std::vector<std::string> imports_;
};

// Names a child in the same style as parsePlacement, with positions counted from 1.
std::string childName(const Placement& p, std::size_t i) {
    return p.name.empty() ? "child #" + std::to_string(i + 1) : "child " + q(p.name);
}

ContentFile readChecked(const std::string& contentDir, const std::string& fileName, const std::string* text,
                        bool requireRoot) {
    ContentFile out;
    Session session(contentDir, out.errors);
    session.visit(fileName, text);
    const Table table = session.merged();
    out.imports = session.imports();
    const ParsedFile& top = session.parsed(fileName);
    // Without a readable top file there is no movie to build. The errors and any imports gathered
    // are still returned.
    if (!top.parsed) return out;

    auto movie = std::make_shared<Movie>();
    movie->file = fileName;
    movie->contentDir = contentDir;
    movie->fps = top.fps;
    movie->rootSymbol = top.root;
    movie->texts = table.texts;
    for (const auto& [name, entry] : table.symbols) {
        movie->symbols[name] = entry.first;
        // A plain pointer back to the owner. The movie holds its symbols by shared pointer, so an
        // owning pointer here would keep both alive forever; it is valid for as long as the movie
        // exists.
        entry.first->movie = movie.get();
        out.origin[name] = entry.second;
    }
    // Starts a message with the file the symbol really came from, and adds the importing file when
    // that is a different one.
    auto where = [&](const std::string& name) {
        const std::string& origin = out.origin[name];
        std::string f = origin == fileName ? origin : origin + " (imported by " + fileName + ")";
        return f + ": symbol " + name + ": ";
    };

    // References between symbols and to texts are resolved in the merged table, so a movie's own
    // symbols also stand in for the ones its libraries refer to.
    for (auto& [name, sym] : movie->symbols) {
        for (std::size_t i = 0; i < sym->placements.size(); ++i) {
            Placement& p = sym->placements[i];
            // An empty name was reported while parsing, so it is not looked up again.
            if (p.symbolName.empty()) continue;
            p.symbol = movie->symbol(p.symbolName);
            if (!p.symbol)
                out.errors.push_back(where(name) + childName(p, i) + " refers to unknown symbol " + q(p.symbolName));
        }
        for (std::size_t i = 0; i < sym->art.size(); ++i) {
            Art& a = sym->art[i];
            if (a.kind != ArtKind::Text || a.textKey.empty()) continue;
            auto t = movie->texts.find(a.textKey);
            if (t == movie->texts.end())
                out.errors.push_back(where(name) + "art #" + std::to_string(i + 1) + ": text " + q(a.textKey) +
                                     " is not in texts");
            else
                a.text = t->second;
        }
    }

    // A symbol that contains itself would nest without end; each cycle is reported once.
    std::map<const Symbol*, int> state;   // 1: on the path, 2: done
    // The symbols from the start of the walk down to the current one, in order, from which the
    // cycle text is cut.
    std::vector<const Symbol*> path;
    // Walks depth first through placements. The lambda is held in a std::function so that it can
    // call itself by name.
    std::function<void(const Symbol&)> visit = [&](const Symbol& s) {
        state[&s] = 1;
        path.push_back(&s);
        for (std::size_t i = 0; i < s.placements.size(); ++i) {
            const Symbol* c = s.placements[i].symbol;
            if (!c) continue;
            // Still on the path means that this placement closes a loop. If a holds b and b holds
            // a, the path is a, b when b's placement is looked at, and the message shows a -> b ->
            // a. The branch does not descend, which is what ends the recursion.
            if (state[c] == 1) {
                std::vector<std::string> names;
                auto from = std::find(path.begin(), path.end(), c);
                for (auto it = from; it != path.end(); ++it) names.push_back((*it)->name);
                names.push_back(c->name);
                out.errors.push_back(where(s.name) + childName(s.placements[i], i) + " makes " + q(c->name) +
                                     " contain itself (" + join(names, " -> ") + ")");
            } else if (state[c] == 0) {
                visit(*c);
            }
        }
        path.pop_back();
        // A finished symbol is not entered again, so one that is placed in many others is still
        // walked once.
        state[&s] = 2;
    };
    // Starts from each symbol not yet reached, and not just from the root, so that loops among
    // unused symbols are found too.
    for (const auto& [name, sym] : movie->symbols)
        if (state[sym.get()] == 0) visit(*sym);

    if (!top.root.empty()) {
        // Looked up after the merge, since the root may be a symbol that comes from an import.
        if (!movie->root())
            out.errors.push_back(fileName + ": root: " + q(top.root) + " is not a symbol of this movie or its imports");
    } else if (requireRoot && !top.rootSeen) {
        out.errors.push_back(fileName + ": root: missing (a movie names the symbol its root clip is made of)");
    }
    // The movie goes out even when errors were found; toResult passes it on only if there were
    // none.
    out.movie = movie;
    return out;
}

}  // namespace

ContentFile readContentFile(const std::string& contentDir, const std::string& fileName, const std::string* text,
                            bool requireRoot) {
    // A bad content file must never take the game down, whatever the library underneath throws.
    try {
        return readChecked(contentDir, fileName, text, requireRoot);
    } catch (const std::exception& e) {
        // Starts from an empty result, so whatever had been gathered before the exception is
        // dropped and its text is the single error.
        ContentFile out;
        out.errors.push_back(fileName + ": " + e.what());
        return out;
    }
}

namespace {

LoadResult toResult(ContentFile cf) {
    LoadResult r;
    if (cf.errors.empty() && cf.movie) {
        r.movie = cf.movie;
    } else {
        // One error per line. The fallback text below ensures that a result without a movie always
        // says something.
        r.error = join(cf.errors, "\n");
        if (r.error.empty()) r.error = "movie could not be read";
    }
    return r;
}

}  // namespace

LoadResult loadMovie(const std::string& contentDir, const std::string& baseName) {
    std::string file = baseName;
    // "intro" becomes "intro.json", and a name that already ends in .json stays as it is. The
    // length test keeps size() - 5 from wrapping on short names.
    if (file.size() < 5 || file.compare(file.size() - 5, 5, ".json") != 0) file += ".json";
    // Checked before anything is opened, because visit joins this name to the content folder
    // without testing it.
    if (!isPlainFileName(baseName)) {
        LoadResult r;
        r.error = file + ": must be a plain file name in the content folder";
        return r;
    }
    return toResult(readContentFile(contentDir, file, nullptr, true));
}

// Parses a text held in memory. `fileName` labels the errors and takes part in cycle detection,
// and imports are looked for in `contentDir`.
LoadResult parseMovie(const std::string& text, const std::string& fileName, const std::string& contentDir) {
    return toResult(readContentFile(contentDir, fileName, &text, true));
}

}  // namespace wm
