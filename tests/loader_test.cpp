// The content loader: parsing happens off the tick thread, results come back from pump() in
// request order, and bad names or files become error results rather than crashes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/thread_loader.h"

namespace fs = std::filesystem;
using Mode = wm::ThreadLoader::Mode;

namespace {

// Holds parses back until the test opens it.
class Gate {
public:
    // The flag changes under the mutex, so a waiter cannot check it, miss the change and then
    // sleep through the notification. Nothing sets it back to false: once open, the gate lets
    // later waits straight through.
    void open() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    // The predicate is checked before sleeping and after each wake-up, so an open gate does not
    // block and a spurious wake-up does not let a parse through.
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // `dir` may be taken from the string only after the call.
        std::string pattern = (fs::temp_directory_path() / "wm-loader-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // loader can look for it.
    void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // A stand-in parser: a movie whose root symbol is the base name, after `delay`.
    wm::ThreadLoader::Parser fakeParser(std::chrono::milliseconds delay = {}) {
        // The first argument is ignored, which is why files holding just "{}" will do. This may
        // run on the loader's thread while the test reads the count, hence the atomic.
        return [this, delay](const std::string&, const std::string& base) {
            // Counted before the gate, so a parse that is held back already shows up as started.
            parsed.fetch_add(1);
            if (base.rfind("gated", 0) == 0) gate.wait();
            if (base == "throws") throw std::runtime_error("parser blew up");
            std::this_thread::sleep_for(delay);
            auto movie = std::make_shared<wm::Movie>();
            movie->file = base + ".json";
            movie->rootSymbol = base;
            wm::LoadResult r;
            r.movie = movie;
            return r;
        };
    }
    // Pumps a desktop loader until `until` holds or a generous time has passed.
    template <class Pred>
    void pumpUntil(wm::ThreadLoader& loader, Pred until) {
        // The time limit turns a result that never comes into a failed check in the caller;
        // nothing is reported here.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!until() && std::chrono::steady_clock::now() < deadline) {
            loader.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The vector is captured by reference and must live until the last pump. Successes are stored
    // as the bare root symbol and failures as "error: " plus the text, so one list shows order and
    // outcome together.
    auto recordInto(std::vector<std::string>& out) {
        return [&out](const wm::LoadResult& r) { out.push_back(r.movie ? r.movie->rootSymbol : "error: " + r.error); };
    }

    fs::path dir;
    Gate gate;
    std::atomic<int> parsed{0};
};

TEST_F(LoaderTest, LoadsARealMovieFile) {
    writeFile("mini.json", R"({
        // the smallest movie there is
        "root": "mini_root",
        "symbols": { "mini_root": { "frames": 3 } }
    })");
    // Without a third argument the loader uses its own parser, so this goes through real JSON,
    // including the `//` comment in it.
    wm::ThreadLoader loader(dir.string(), Mode::Deterministic);
    int calls = 0;
    wm::LoadResult got;
    loader.load("mini", [&](const wm::LoadResult& r) {
        ++calls;
        got = r;
    });
    EXPECT_EQ(loader.pending(), 1);
    EXPECT_EQ(calls, 0);   // never from inside load()
    loader.pump();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loader.pending(), 0);
    ASSERT_TRUE(got.movie) << got.error;
    EXPECT_EQ(got.movie->rootSymbol, "mini_root");
    ASSERT_NE(got.movie->root(), nullptr);
    loader.pump();
    EXPECT_EQ(calls, 1);   // exactly once
}

TEST_F(LoaderTest, BrokenMovieGivesTheParsersError) {
    writeFile("broken.json", R"({ "root": "nowhere", "symbols": {} })");
    wm::ThreadLoader loader(dir.string(), Mode::Deterministic);
    wm::LoadResult got;
    loader.load("broken", [&](const wm::LoadResult& r) { got = r; });
    loader.pump();
    EXPECT_FALSE(got.movie);
    EXPECT_NE(got.error.find("broken.json"), std::string::npos) << got.error;
}

TEST_F(LoaderTest, MissingFileNamesTheFile) {
    for (Mode mode : {Mode::Deterministic, Mode::Desktop}) {
        wm::ThreadLoader loader(dir.string(), mode, fakeParser());
        std::vector<wm::LoadResult> got;
        loader.load("nothere", [&](const wm::LoadResult& r) { got.push_back(r); });
        // A desktop pump may return before the worker has looked for the file, so a single call
        // would not do for both modes.
        pumpUntil(loader, [&] { return !got.empty(); });
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FALSE(got[0].movie);
        EXPECT_NE(got[0].error.find("nothere.json"), std::string::npos) << got[0].error;
    }
    EXPECT_EQ(parsed.load(), 0);
}

TEST_F(LoaderTest, RefusesNamesThatAreNotPlain) {
    // A file that a careless join would reach, to show that nothing is read.
    writeFile("inside.json", "{}");
    fs::create_directories(dir / "sub");
    writeFile("sub/deeper.json", "{}");
    // The explicit length 8 keeps the NUL and the x after the six letters of "inside"; without it
    // the string would end at the NUL and become a plain name whose file exists. The last entry
    // ends in the two UTF-8 bytes of an accented letter.
    const std::vector<std::string> names = {
        "", ".", "..", "../inside", "sub/deeper", "sub\\deeper", "/etc/passwd", "inside.json",
        "in side", "inside\n", std::string("inside\0x", 8), "caf\xc3\xa9",
    };
    for (Mode mode : {Mode::Deterministic, Mode::Desktop}) {
        wm::ThreadLoader loader(dir.string(), mode, fakeParser());
        std::vector<wm::LoadResult> got;
        for (const auto& n : names) loader.load(n, [&](const wm::LoadResult& r) { got.push_back(r); });
        EXPECT_EQ(loader.pending(), static_cast<int>(names.size()));
        loader.pump();   // refusals are ready at once, also for the desktop
        ASSERT_EQ(got.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE("name \"" + names[i] + "\"");
            EXPECT_FALSE(got[i].movie);
            // The name must come back unchanged and in quotes. find() compares by length, so the
            // entry with the NUL is checked to its end, and the empty name is looked for as two
            // adjacent quotes.
            EXPECT_NE(got[i].error.find("\"" + names[i] + "\""), std::string::npos) << got[i].error;
        }
    }
    EXPECT_EQ(parsed.load(), 0);
}

TEST_F(LoaderTest, PlainNamesAreLoaded) {
    const std::vector<std::string> names = {"map4", "mountains1", "a_b-c", "X"};
    for (const auto& n : names) writeFile(n + ".json", "{}");
    wm::ThreadLoader loader(dir.string(), Mode::Deterministic, fakeParser());
    std::vector<std::string> got;
    for (const auto& n : names) loader.load(n, recordInto(got));
    loader.pump();
    EXPECT_EQ(got, names);
}

TEST_F(LoaderTest, DeterministicPumpDeliversEverythingRequestedBeforeIt) {
    for (const char* n : {"first", "second", "third"}) writeFile(std::string(n) + ".json", "{}");
    // A slow parser: a pump that does not wait would find nothing ready.
    wm::ThreadLoader loader(dir.string(), Mode::Deterministic, fakeParser(std::chrono::milliseconds(30)));
    std::vector<std::string> got;
    loader.load("first", recordInto(got));
    loader.load("nothere", recordInto(got));
    loader.load("second", [&](const wm::LoadResult& r) {
        got.push_back(r.movie->rootSymbol);
        // Requested during pump 1, so it belongs to pump 2.
        loader.load("third", recordInto(got));
    });
    loader.pump();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "first");
    EXPECT_NE(got[1].find("nothere.json"), std::string::npos);
    EXPECT_EQ(got[2], "second");
    EXPECT_EQ(loader.pending(), 1);
    loader.pump();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3], "third");
    EXPECT_EQ(loader.pending(), 0);
}

TEST_F(LoaderTest, DesktopPumpNeverWaitsAndKeepsRequestOrder) {
    for (const char* n : {"gated", "quick"}) writeFile(std::string(n) + ".json", "{}");
    wm::ThreadLoader loader(dir.string(), Mode::Desktop, fakeParser());
    std::vector<std::string> got;
    loader.load("gated", recordInto(got));
    loader.load("quick", recordInto(got));
    loader.load("../refused", recordInto(got));   // ready at once, but after the others
    for (int i = 0; i < 5; ++i) {
        loader.pump();   // returns although the first load is held back
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An ASSERT here would leave the test with the gate shut, and the loader's destructor would
    // then wait for the held parse.
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(loader.pending(), 3);
    gate.open();
    pumpUntil(loader, [&] { return got.size() == 3; });
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "gated");
    EXPECT_EQ(got[1], "quick");
    EXPECT_NE(got[2].find("\"../refused\""), std::string::npos);
}

TEST_F(LoaderTest, ParserExceptionBecomesAnError) {
    writeFile("throws.json", "{}");
    wm::ThreadLoader loader(dir.string(), Mode::Deterministic, fakeParser());
    std::vector<std::string> got;
    loader.load("throws", recordInto(got));
    loader.pump();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("throws.json"), std::string::npos);
    EXPECT_NE(got[0].find("parser blew up"), std::string::npos);
}

TEST_F(LoaderTest, DestroyingWithLoadsInFlightJoinsAndDeliversNothing) {
    for (const char* n : {"gated", "later"}) writeFile(std::string(n) + ".json", "{}");
    int calls = 0;
    std::thread opener;
    {
        wm::ThreadLoader loader(dir.string(), Mode::Desktop, fakeParser());
        loader.load("gated", [&](const wm::LoadResult&) { ++calls; });
        loader.load("later", [&](const wm::LoadResult&) { ++calls; });
        // Let the worker get into the gated parse, then free it while the destructor waits.
        while (parsed.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The closing brace below blocks this thread in the destructor, so another one has to open
        // the gate. The 30 ms let the destructor begin first; with the gate opened earlier, the
        // worker might go on to the second load.
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            gate.open();
        });
    }
    opener.join();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(parsed.load(), 1);   // the queued load was dropped, not parsed
}

}  // namespace
