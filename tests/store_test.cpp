// The progress store: values survive a reopen, a write interrupted anywhere leaves the old or
// the new value (never garbage), and damaged files read as "no value".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/file_store.h"
#include "runtime/log.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a folder and a log of its own. A test usually opens a store, flushes it, then
// opens another one on the same folder, so what the second store returns must have come from disk.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable string, and afterwards
        // that same string holds the name of the folder it made.
        std::string pattern = (fs::temp_directory_path() / "wm-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The service is a temporary that ends with this statement, so the returned store has to work
    // without it. The tests go through openFile here because they need the file store's own
    // setFaultHook and tempPath.
    std::unique_ptr<wm::FileStore> open(const std::string& name = "wendmoor") {
        return wm::FileStoreService(dir.string(), log).openFile(name);
    }
    // Mirrors the service's naming, folder plus name plus ".store", so that tests can inspect or
    // replace the file behind the store's back.
    fs::path file(const std::string& name = "wendmoor") const { return dir / (name + ".store"); }
    // Replaces the whole file. Binary mode and the string's own length keep zero bytes intact, and
    // the temporary stream closes at the end of the statement, so the text is on hand for the next
    // open.
    void writeRaw(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // A missing file and an empty one both come back as an empty string; a test that cares must
    // check for that separately.
    std::string readRaw(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts matching lines, not matches: a line that holds the needle twice still counts once.
    int linesContaining(const std::string& needle) const {
        int n = 0;
        for (const auto& l : log.lines())
            if (l.find(needle) != std::string::npos) ++n;
        return n;
    }

    fs::path dir;
    // Gathers the lines of all stores a test opens through the fixture, so tests that loop over
    // cases clear it before counting.
    wm::DebugLog log;
};

TEST_F(StoreTest, EmptyStoreHasNoValuesAndNoSize) {
    auto s = open();
    EXPECT_EQ(s->get("savedScore"), std::nullopt);
    EXPECT_EQ(s->sizeBytes(), 0u);
    EXPECT_TRUE(log.lines().empty());   // a store that was never written is not an error
}

TEST_F(StoreTest, FlushedValuesSurviveReopen) {
    {
        auto s = open();
        s->put("savedScore", 4);
        s->put("other", -7);
        EXPECT_EQ(s->get("savedScore"), 4);   // visible before the write
        ASSERT_TRUE(s->flush());
        // After a flush the reported size must match the file on disk, and the check after the
        // reopen wants the same from a store that has only read it.
        EXPECT_EQ(s->sizeBytes(), fs::file_size(file()));
        EXPECT_GT(s->sizeBytes(), 0u);
    }
    auto again = open();
    EXPECT_EQ(again->get("savedScore"), 4);
    EXPECT_EQ(again->get("other"), -7);
    EXPECT_EQ(again->sizeBytes(), fs::file_size(file()));
}

// Destroying a store must not flush it: 2 is flushed, 3 is only put, and the reopen still reads 2.
TEST_F(StoreTest, PutWithoutFlushIsNotWritten) {
    {
        auto s = open();
        s->put("savedScore", 2);
        ASSERT_TRUE(s->flush());
        s->put("savedScore", 3);
    }
    EXPECT_EQ(open()->get("savedScore"), 2);
}

// Both stores are open at once and use the same key, so a mix-up of their files or values would
// show as a wrong number.
TEST_F(StoreTest, StoresAreSeparateFiles) {
    auto a = open("alpha");
    auto b = open("beta");
    a->put("k", 1);
    b->put("k", 2);
    ASSERT_TRUE(a->flush());
    ASSERT_TRUE(b->flush());
    EXPECT_EQ(open("alpha")->get("k"), 1);
    EXPECT_EQ(open("beta")->get("k"), 2);
}

TEST_F(StoreTest, ServiceCreatesItsFolder) {
    fs::path nested = dir / "not" / "yet";
    wm::FileStoreService service(nested.string(), log);
    auto s = service.open("wendmoor");
    s->put("savedScore", 5);
    EXPECT_TRUE(s->flush());
    EXPECT_TRUE(fs::exists(nested / "wendmoor.store"));
}

// ---- interrupted writes --------------------------------------------------------------------

struct InterruptCase {
    // The fault hook answers with the fault at this step and with None at the others.
    wm::WriteStep step;
    wm::WriteFault fault;
    // When true, a 3 is saved normally before the interrupted attempt to save 5.
    bool hadOldFile;
    std::optional<int32_t> expected;   // what a reopen reads
    bool tempLeft;                     // a crash leaves the temporary file behind
};

// All rows run inside one test, so this text is what tells a failing row from the others.
std::string describe(const InterruptCase& c) {
    return std::string(c.fault == wm::WriteFault::Fail ? "fail" : "crash") + " at " +
           wm::writeStepName(c.step) + (c.hadOldFile ? " over old value" : " with no old file");
}

TEST_F(StoreTest, InterruptedWriteLeavesOldOrNewValue) {
    using S = wm::WriteStep;
    using F = wm::WriteFault;
    // The rename is the dividing line: a row stopped before it expects the old 3, or no value
    // without an old file, and a row stopped after it expects 5. A crash at Renamed leaves no
    // temporary file, because the rename has already turned it into the store file. Fail at
    // Renamed is absent since flush then returns true; the next test covers it.
    const std::vector<InterruptCase> cases = {
        {S::TempCreated, F::Fail, true, 3, false},
        {S::TempCreated, F::Crash, true, 3, true},
        {S::TempPartlyWritten, F::Fail, true, 3, false},
        {S::TempPartlyWritten, F::Crash, true, 3, true},
        {S::TempSynced, F::Fail, true, 3, false},
        {S::TempSynced, F::Crash, true, 3, true},
        {S::BeforeRename, F::Fail, true, 3, false},
        {S::BeforeRename, F::Crash, true, 3, true},
        {S::Renamed, F::Crash, true, 5, false},
        {S::TempPartlyWritten, F::Crash, false, std::nullopt, true},
        {S::BeforeRename, F::Crash, false, std::nullopt, true},
        {S::Renamed, F::Crash, false, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c));
        std::error_code ec;
        // Each row starts from an empty folder, or the store and leftovers of the previous row
        // would decide its result.
        fs::remove_all(dir, ec);
        fs::create_directories(dir);
        log.clear();

        if (c.hadOldFile) {
            auto s = open();
            s->put("savedScore", 3);
            ASSERT_TRUE(s->flush());
        }
        {
            auto s = open();
            s->put("savedScore", 5);
            // The hook holds the row by reference, which is fine because the store that owns it
            // ends with this block, inside the loop pass.
            s->setFaultHook([&](wm::WriteStep step) { return step == c.step ? c.fault : wm::WriteFault::None; });
            // False does not promise that the old value is still there: after a crash at Renamed
            // flush returns false, yet the reopen reads 5.
            EXPECT_FALSE(s->flush());
            EXPECT_EQ(linesContaining("store write failed: "), 1);
            EXPECT_EQ(fs::exists(s->tempPath()), c.tempLeft);
        }

        // Drops the expected write failure so that the count below sees only what the reopen logs.
        // A leftover temporary file must not make the store count as damaged.
        log.clear();
        auto reopened = open();
        EXPECT_EQ(reopened->get("savedScore"), c.expected);
        EXPECT_EQ(linesContaining("damaged"), 0);

        // The next write goes through despite any leftover and leaves nothing behind it.
        reopened->put("savedScore", 6);
        // In the crash rows before the rename the old temporary file still lies there at this
        // point, so the flush has to cope with it. This store has no hook, so nothing interrupts
        // it.
        ASSERT_TRUE(reopened->flush());
        EXPECT_FALSE(fs::exists(reopened->tempPath()));
        EXPECT_EQ(open()->get("savedScore"), 6);
    }
}

// Once the rename is done the new file is in place: a folder that then fails to sync is logged
// for what it is, and the save counts.
TEST_F(StoreTest, AFolderThatFailsToSyncAfterTheRenameStillSaves) {
    {
        auto s = open();
        s->put("savedScore", 3);
        ASSERT_TRUE(s->flush());
    }
    log.clear();
    auto s = open();
    s->put("savedScore", 5);
    // Fail at Renamed stands for the folder sync going wrong. Unlike a failure at an earlier step
    // it must not turn flush into false, as the reopen below already reads 5.
    s->setFaultHook([](wm::WriteStep step) { return step == wm::WriteStep::Renamed ? wm::WriteFault::Fail : wm::WriteFault::None; });
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(linesContaining("store write failed"), 0);
    EXPECT_EQ(linesContaining("store written, but its folder could not be synced: fault at renamed (the new file is in place)"), 1);
    EXPECT_FALSE(fs::exists(s->tempPath()));
    EXPECT_EQ(open()->get("savedScore"), 5);
}

TEST_F(StoreTest, PartialTempFileHoldsHalfTheText) {
    // The crash case above is only meaningful if the partial step really leaves a torn file.
    auto s = open();
    s->put("savedScore", 123456);
    s->setFaultHook([](wm::WriteStep step) {
        return step == wm::WriteStep::TempPartlyWritten ? wm::WriteFault::Crash : wm::WriteFault::None;
    });
    EXPECT_FALSE(s->flush());
    // The check for an empty text comes first because a missing or empty file would also lack the
    // number. Together the two checks show that something was written and that it stopped before
    // the number's last digit.
    std::string torn = readRaw(s->tempPath());
    EXPECT_FALSE(torn.empty());
    EXPECT_EQ(torn.find("123456"), std::string::npos);
}

TEST_F(StoreTest, ServiceHookReachesOpenedStores) {
    wm::FileStoreService service(dir.string(), log);
    // Set on the service before the store is opened, which is how a hook gets into stores handed
    // out by open. It fails whichever step comes first, so no store file appears.
    service.setFaultHook([](wm::WriteStep) { return wm::WriteFault::Fail; });
    auto s = service.open("wendmoor");
    s->put("savedScore", 1);
    EXPECT_FALSE(s->flush());
    EXPECT_FALSE(fs::exists(file()));
}

// ---- real failures -------------------------------------------------------------------------

TEST_F(StoreTest, FailedWritesReturnFalseAndLog) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> breakIt;   // run after opening, before flush
    };
    // The folders contain an x because a plain remove cannot delete a folder that is not empty.
    // The last row also shows that flush does not bring back a folder that vanished after opening.
    const std::vector<Case> cases = {
        {"store file is a folder", [](const fs::path& d) { fs::create_directories(d / "wendmoor.store" / "x"); }},
        {"temporary name is a folder", [](const fs::path& d) { fs::create_directories(d / "wendmoor.store.tmp" / "x"); }},
        {"folder removed", [](const fs::path& d) { fs::remove_all(d); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir);
        log.clear();

        auto s = open();
        s->put("savedScore", 2);
        // The damage comes after opening, so the store has loaded normally and the failure has to
        // be found by flush itself.
        c.breakIt(dir);
        EXPECT_FALSE(s->flush());
        EXPECT_EQ(linesContaining("store write failed: "), 1);
    }
}

TEST_F(StoreTest, RefusedNamesNeverWriteOutsideTheFolder) {
    // The service works one level below the test folder, so "../escape" would land at
    // dir/escape.store, where the test can look for it and the teardown removes it.
    fs::path inner = dir / "inner";
    fs::create_directories(inner);
    for (const std::string name : {"", ".", "..", "../escape", "a/b", "a\\b", "sp ace"}) {
        SCOPED_TRACE("name \"" + name + "\"");
        log.clear();
        wm::FileStoreService service(inner.string(), log);
        auto s = service.open(name);
        s->put("k", 1);
        // A refused name still yields a working store object; only the flush fails, so callers get
        // no null to handle.
        EXPECT_EQ(s->get("k"), 1);   // still usable in memory
        EXPECT_FALSE(s->flush());
        EXPECT_EQ(linesContaining("store write failed: "), 1);
        EXPECT_EQ(s->sizeBytes(), 0u);
    }
    EXPECT_FALSE(fs::exists(dir / "escape.store"));
    EXPECT_TRUE(fs::is_empty(inner));
}

// ---- reading what is on disk ---------------------------------------------------------------

TEST_F(StoreTest, DamagedFileReadsAsNoValueUntilNextFlush) {
    // The row with zero bytes passes its length because the literal would otherwise end at the
    // first zero: 17 characters of valid JSON, three zeros and one more byte make 21. The last row
    // carries 3 << 20 = 3145728 characters of padding, so it is refused for its size and not for
    // its syntax.
    const std::vector<std::string> damaged = {
        "",
        "{",
        "{\"savedScore\": 3",
        "savedScore=3",
        "[3]",
        "3",
        "\"savedScore\"",
        "null",
        std::string("{\"savedScore\": 3}\0\0\0\xff", 21),
        // Well-formed but far beyond any store of ours.
        "{\"savedScore\": 3, \"pad\": \"" + std::string(3 << 20, 'x') + "\"}",
    };
    for (const auto& text : damaged) {
        // Cut to 40 characters so that the oversized row does not flood the failure message.
        SCOPED_TRACE("file text: " + text.substr(0, 40));
        log.clear();
        writeRaw(file(), text);

        auto s = open();
        EXPECT_EQ(s->get("savedScore"), std::nullopt);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(file().string()), std::string::npos) << log.lines()[0];
        EXPECT_EQ(readRaw(file()), text);   // opening does not replace it

        s->put("savedScore", 2);
        // A damaged file may be replaced by the next flush. That differs from a file that cannot
        // be read at all, which the next test protects.
        ASSERT_TRUE(s->flush());
        EXPECT_EQ(open()->get("savedScore"), 2);
    }
}

// A store that is there but cannot be read may hold the player's progress: it is never written
// over, and what it holds is read again once it can be.
TEST_F(StoreTest, AStoreThatCannotBeReadIsNeverSavedOver) {
    struct Case {
        const char* what;
        std::function<void()> hide, restore;   // make the store unreadable, then readable again
        const char* reason;
    };
    // To hide the store, the real file moves to kept and the store's name and hop link to each
    // other, so opening it runs in circles. To restore it, hop is pointed at kept, and the store's
    // name then reaches the real file through two links.
    const fs::path kept = dir / "kept.store", hop = dir / "hop";
    std::vector<Case> cases = {
        {"a link that loops",
         [&] {
             fs::rename(file(), kept);
             fs::create_symlink(hop, file());
             fs::create_symlink(file(), hop);
         },
         [&] {
             fs::remove(hop);
             fs::create_symlink(kept, hop);
         },
         "Too many levels of symbolic links"},
    };
    // Root reads every file whatever its mode.
    if (::geteuid() != 0)
        cases.push_back({"permission denied", [&] { fs::permissions(file(), fs::perms::none); },
                         [&] { fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write); },
                         "Permission denied"});
    // The hide and restore steps work on paths inside the test folder, so each case rebuilds the
    // folder and saves a fresh 4 first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir);
        {
            auto s = open();
            s->put("savedScore", 4);
            ASSERT_TRUE(s->flush());
        }
        c.hide();
        log.clear();
        {
            auto s = open();
            EXPECT_EQ(s->get("savedScore"), std::nullopt);
            EXPECT_EQ(linesContaining(std::string("store file unreadable: ") + file().string() + ": " + c.reason +
                                      "; it will not be saved over"),
                      1);
            s->put("savedScore", 2);
            // The put is accepted in memory, but flush must refuse, since this store never learned
            // what the file holds.
            EXPECT_FALSE(s->flush());
            EXPECT_EQ(linesContaining("store write failed: " + file().string() + ": it could not be read, so it is not saved over"), 1);
        }
        c.restore();
        // Reading 2 here would mean the refused save went through, and no value would mean the
        // file was lost.
        EXPECT_EQ(open()->get("savedScore"), 4) << "the progress came back";
    }
}

TEST_F(StoreTest, UnreadableFileIsLoggedNotFatal) {
    // A folder can be neither read as a store nor given a size, so the store must report no value
    // and size 0, with one line naming the path.
    fs::create_directories(file());   // a folder where the file should be
    auto s = open();
    EXPECT_EQ(s->get("savedScore"), std::nullopt);
    EXPECT_EQ(s->sizeBytes(), 0u);
    EXPECT_EQ(linesContaining(file().string()), 1);
}

// A FIFO where the file should be would block a plain open until a writer came: for ever. The
// store must read it as unreadable and go on (run in a child with an alarm, so a hang fails).
TEST_F(StoreTest, AFifoInPlaceOfTheFileIsUnreadableAndDoesNotBlock) {
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    // The child prints its result to stderr, where the pattern is matched. If the open blocks, the
    // alarm's signal ends the child after ten seconds, which is not an exit with code 0, so the
    // test fails instead of hanging.
    EXPECT_EXIT(
        {
            ::alarm(10);
            auto s = open();
            std::fprintf(stderr, "value:%d log:%s\n", s->get("savedScore").has_value() ? 1 : 0,
                         log.lines().empty() ? "" : log.lines().back().c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "value:0 log:store file unreadable: .*wendmoor.store: not a regular file");
}

TEST_F(StoreTest, OnlyInt32ValuesAreRead) {
    struct Case {
        const char* json;
        std::optional<int32_t> expected;
    };
    // The big numbers catch silent narrowing: cut to 32 bits, 4294967296 would become 0 and
    // 18446744073709551615 would become -1. 3.0 and 1e3 are whole in value but written as
    // floating-point numbers, and are refused too.
    const std::vector<Case> cases = {
        {"0", 0},
        {"6", 6},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967296", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"3.5", std::nullopt},
        {"3.0", std::nullopt},
        {"1e3", std::nullopt},
        {"\"3\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[3]", std::nullopt},
        {"{\"v\": 3}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        log.clear();
        // The value sits between two good ones, as in {"before": 1, "savedScore": 3.5, "after":
        // 2}, to show that reading goes on past a refused value.
        writeRaw(file(), std::string("{\"before\": 1, \"savedScore\": ") + c.json + ", \"after\": 2}");
        auto s = open();
        EXPECT_EQ(s->get("savedScore"), c.expected);
        // One odd value costs nothing else.
        EXPECT_EQ(s->get("before"), 1);
        EXPECT_EQ(s->get("after"), 2);
        EXPECT_EQ(linesContaining("damaged"), 0);
        // A refused value logs one line and an accepted one logs none, so a dropped value can be
        // noticed in the log.
        EXPECT_EQ(linesContaining("store value ignored"), c.expected ? 0 : 1);
    }
}

TEST_F(StoreTest, ExtremeValuesRoundTrip) {
    // The folder is not emptied between rounds, so each later value also has to replace the one
    // before it. The 0 checks that a stored zero is not taken for no value.
    for (int32_t v : {std::numeric_limits<int32_t>::min(), -1, 0, std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(v);
        auto s = open();
        s->put("savedScore", v);
        ASSERT_TRUE(s->flush());
        EXPECT_EQ(open()->get("savedScore"), v);
    }
}

}  // namespace
