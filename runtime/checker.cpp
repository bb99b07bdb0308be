#include "runtime/checker.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "runtime/clip.h"
#include "runtime/log.h"
#include "runtime/raster.h"
#include "runtime/stage.h"

namespace wm {

std::vector<std::string> ClassRegistry::check(const Symbol& s) const {
    std::vector<std::string> out;
    if (s.className.empty()) return out;
    const ClassInfo* info = find(s.className);
    if (!info) {
        out.push_back("class: `" + s.className + "` is not a registered behaviour class");
        return out;
    }
    for (const Need& need : info->needs) {
        switch (need.kind) {
            case Need::Kind::Child: {
                const Placement* named = nullptr;
                bool found = false;
                for (const auto& p : s.placements) {
                    if (p.name != need.name) continue;
                    named = &p;
                    if (need.frame == 0 || p.holds(need.frame)) found = true;
                }
                if (found) break;
                std::string m = "needs child `" + need.name + "`";
                if (need.frame > 0) m += " on frame " + std::to_string(need.frame);
                if (named)
                    m += " (it is placed on frames " + std::to_string(named->from) + ".." + std::to_string(named->to) + ")";
                out.push_back(m);
                break;
            }
            case Need::Kind::Label:
                if (!s.labels.count(need.name)) out.push_back("needs label `" + need.name + "`");
                break;
            case Need::Kind::MinFrames:
                if (s.frames < need.frame)
                    out.push_back("needs at least " + std::to_string(need.frame) + " frames (has " +
                                  std::to_string(s.frames) + ")");
                break;
        }
    }
    return out;
}

namespace {

namespace fs = std::filesystem;

// Services that do nothing, so a class that touches one while it is set up meets a quiet
// platform instead of a null pointer.
class QuietSound : public SoundService {
public:
    ChannelId play(const std::string&, int) override { return 0; }
    void stop(ChannelId) override {}
    void stopAll() override {}
    void setAmbient(bool) override {}
    bool isPlaying(ChannelId) const override { return false; }
};

class MemoryStore : public Store {
public:
    std::optional<int32_t> get(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void put(const std::string& key, int32_t value) override { values_[key] = value; }
    bool flush() override { return true; }
    std::size_t sizeBytes() const override { return 0; }

private:
    std::map<std::string, int32_t> values_;
};

class MemoryStores : public StoreService {
public:
    std::unique_ptr<Store> open(const std::string&) override { return std::make_unique<MemoryStore>(); }
};

// Loads are never delivered: the checker does not run ticks.
class IdleLoader : public LoaderService {
public:
    void load(const std::string&, std::function<void(const LoadResult&)>) override {}
    void pump() override {}
    int pending() const override { return 0; }
};

class NoPages : public PageService {
public:
    bool open(const std::string&) override { return false; }
};

class NoAdverts : public AdvertService {
public:
    bool supported() const override { return false; }
    void initialise(const std::string&) override {}
    void requestInterstitial(const std::string&) override {}
    void setListener(std::function<void(AdvertNotice)>) override {}
    void pump() override {}
};

class FixedDevice : public LifecycleService {
public:
    std::string processorArchitecture() const override { return "x86_64"; }
    int screenWidth() const override { return 1280; }
    int screenHeight() const override { return 720; }
};

// No picture of the game needs XML entities, and expanding them is how an entity bomb grows to
// gigabytes; such a file is turned away before the XML reader sees it.
std::string svgBodyProblem(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().find("<!ENTITY") != std::string::npos) return "declares XML entities";
    return svgLoadProblem(p.string());
}

std::string symbolAt(const std::string& origin, const std::string& file, const std::string& name) {
    std::string f = origin == file ? origin : origin + " (imported by " + file + ")";
    return f + ": symbol " + name + ": ";
}

class Checker {
public:
    Checker(std::string dir, const ClassRegistry& reg, ContentReport& report)
        : dir_(std::move(dir)), reg_(reg), report_(report) {}

    void run() {
        std::error_code ec;
        if (!fs::is_directory(dir_, ec)) {
            add(dir_ + ": no such content folder");
            return;
        }
        std::vector<std::string> files;
        fs::directory_iterator it(dir_, ec), end;
        for (; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path().filename().string());
        if (ec) add(dir_ + ": cannot list the folder: " + ec.message());
        std::sort(files.begin(), files.end());
        // The game reads its web addresses and advert unit from it and logs its absence at start.
        if (!std::binary_search(files.begin(), files.end(), std::string("settings.json")))
            add((fs::path(dir_) / "settings.json").string() + ": missing (the game reads its settings from it)");

        std::vector<std::string> movies, libraries;
        for (const auto& f : files) {
            std::ifstream in(fs::path(dir_) / f, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            std::string text = ss.str();
            nlohmann::json j = nlohmann::json::parse(text, nullptr, false, /*ignore_comments=*/true);
            if (j.is_discarded()) {
                // Broken JSON: whatever the file was meant to be, say where it breaks.
                for (auto& m : readContentFile(dir_, f, &text, false).errors) add(m);
                continue;
            }
            if (!j.is_object() || !j.contains("symbols")) continue;   // settings and other data
            (j.contains("root") ? movies : libraries).push_back(f);
        }

        std::set<std::string> imported;
        for (const auto& m : movies) {
            ContentFile cf = readContentFile(dir_, m, nullptr, true);
            imported.insert(cf.imports.begin(), cf.imports.end());
            check(cf, m);
            ++report_.movies;
        }
        for (const auto& l : libraries) {
            ++report_.libraries;
            if (imported.count(l)) continue;
            check(readContentFile(dir_, l, nullptr, false), l);
        }
    }

private:
    void add(const std::string& m) {
        if (seen_.insert(m).second) report_.problems.push_back(m);
    }

    void check(const ContentFile& cf, const std::string& file) {
        for (const auto& e : cf.errors) add(e);
        if (!cf.movie) return;
        for (const auto& [name, sym] : cf.movie->symbols) {
            // What a class needs depends only on the symbol itself, so the message names the
            // file the symbol is written in.
            const std::string& origin = cf.origin.at(name);
            for (const auto& m : reg_.check(*sym)) add(origin + ": symbol " + name + ": " + m);
        }
        // The loader reads only an SVG's root tag; the body is read here as drawing will read it.
        for (const auto& [name, sym] : cf.movie->symbols) {
            for (std::size_t i = 0; i < sym->art.size(); ++i) {
                const Art& art = sym->art[i];
                if (art.kind != ArtKind::Svg || art.file.empty()) continue;
                auto [it, fresh] = svgProblems_.try_emplace(art.file);
                if (fresh) {
                    std::error_code ec;
                    const fs::path p = fs::path(dir_) / art.file;
                    // A missing or foreign file is already the loader's to report.
                    if (fs::is_regular_file(p, ec)) it->second = svgBodyProblem(p);
                }
                if (!it->second.empty())
                    add(cf.origin.at(name) + ": symbol " + name + ": art #" + std::to_string(i + 1) + ": svg: `" +
                        art.file + "` cannot be read: " + it->second);
            }
        }
        // Unresolved placements would be followed by the stage; only sound movies are set up.
        if (cf.errors.empty()) instantiateAll(cf, file);
    }

    void instantiateAll(const ContentFile& cf, const std::string& file) {
        QuietSound sound;
        MemoryStores stores;
        IdleLoader loader;
        NoPages pages;
        NoAdverts adverts;
        FixedDevice device;
        DebugLog log;
        Services services{&log, &sound, &stores, &loader, &pages, &adverts, &device, {}};
        // Declared before the stage so the clips outlive it: the stage's handler lists may
        // still name them while it shuts down.
        std::vector<ClipPtr> clips;
        Stage stage(reg_, services, cf.movie->fps);
        // Unregistered classes are reported by the class check, at the symbol that names them;
        // the stage's line about them (logged wherever such a symbol is placed) would repeat it.
        std::vector<std::string> unknownClasses;
        for (const auto& [name, sym] : cf.movie->symbols)
            if (!sym->className.empty() && !reg_.find(sym->className))
                unknownClasses.push_back("`" + sym->className + "`");
        auto repeatsClassCheck = [&](const std::string& line) {
            return std::any_of(unknownClasses.begin(), unknownClasses.end(),
                               [&](const std::string& c) { return line.find(c) != std::string::npos; });
        };
        for (const auto& [name, sym] : cf.movie->symbols) {
            std::string at = symbolAt(cf.origin.at(name), file, name);
            std::size_t before = log.lines().size();
            try {
                clips.push_back(stage.instantiate(*sym, name));
            } catch (const std::exception& e) {
                add(at + "setting up a clip failed: " + e.what());
            } catch (...) {
                add(at + "setting up a clip failed");
            }
            // Setting a clip up only installs its actions and handlers: any line logged meanwhile
            // is the engine or the class complaining about the content.
            for (std::size_t i = before; i < log.lines().size(); ++i)
                if (!repeatsClassCheck(log.lines()[i])) add(at + "setting up a clip logged: " + log.lines()[i]);
        }
    }

    std::string dir_;
    const ClassRegistry& reg_;
    ContentReport& report_;
    std::set<std::string> seen_;
    std::map<std::string, std::string> svgProblems_;   // art path -> why librsvg cannot read it
};

}  // namespace

ContentReport checkContentFolder(const std::string& contentDir, const ClassRegistry& reg) {
    ContentReport report;
    Checker(contentDir, reg, report).run();
    return report;
}

std::vector<std::string> checkContent(const std::string& contentDir, const ClassRegistry& reg) {
    return checkContentFolder(contentDir, reg).problems;
}

}  // namespace wm
