/*
 * Keeps named 32-bit integers in memory and saves them as one JSON object per store. A store loads
 * its file once, while it is constructed; after that, reads and changes touch only its map, and a
 * flush writes the whole map out. A flush fills a temporary file beside the real one, syncs it and
 * renames it into place, so the old contents stay until the new ones are complete. The service
 * creates the folder and hands each store it opens the shared log and fault hook.
 */
#include "runtime/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "runtime/log.h"

namespace wm {

namespace {

// A store file is a handful of integers; anything much bigger is not one of ours.
constexpr std::size_t kMaxStoreFile = 1 << 20;

// Without a slash the name cannot lead out of the store folder. Dots inside a longer name are
// fine: "a..b" passes, ".." does not.
bool isStoreName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::string errnoText(int err) { return std::strerror(err); }

// Writes all of [data, data+size), retrying short writes and interrupted calls.
bool writeAll(int fd, const char* data, std::size_t size) {
    // A short write moves the window forward: if 4 of 10 bytes are taken, the next call offers the
    // remaining 6. A size of 0 succeeds without a call.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

SmallFile readSmallFile(const std::string& path, std::size_t maxBytes, std::string& text, int& error) {
    text.clear();
    error = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = errno;
        // Only ENOENT counts as missing, since the caller treats a missing file as a fresh start
        // and an unreadable one as data to protect.
        return error == ENOENT ? SmallFile::Missing : SmallFile::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) return SmallFile::NotAFile;
    // Non-blocking, and checked again once open: the file may have been swapped since the stat.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? SmallFile::Missing : SmallFile::Unreadable;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return SmallFile::NotAFile;
    }
    char buf[4096];
    SmallFile result = SmallFile::Read;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            result = SmallFile::Unreadable;
            break;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // Checked against the bytes really read, not the size from stat, so a file that grows
        // meanwhile is still stopped. Exactly maxBytes is accepted, and text overshoots by at most
        // one buffer before the loop ends.
        if (text.size() > maxBytes) {
            result = SmallFile::TooLarge;
            break;
        }
    }
    ::close(fd);
    // Callers get the whole file or an empty text, not a part of it.
    if (result != SmallFile::Read) text.clear();
    return result;
}

const char* writeStepName(WriteStep step) {
    switch (step) {
        case WriteStep::TempCreated: return "temp created";
        case WriteStep::TempPartlyWritten: return "temp partly written";
        case WriteStep::TempSynced: return "temp synced";
        case WriteStep::BeforeRename: return "before rename";
        case WriteStep::Renamed: return "renamed";
    }
    return "?";
}

// The log is held by reference and must outlive the store. A refused name or an empty folder
// leaves path_ empty, which flush() and sizeBytes() take as "memory only".
FileStore::FileStore(const std::string& folder, const std::string& name, DebugLog& log)
    : folder_(folder), name_(name), log_(log) {
    if (isStoreName(name) && !folder.empty()) {
        path_ = (std::filesystem::path(folder) / (name + ".store")).string();
        read();
    }
}

void FileStore::read() {
    std::string text;
    int err = 0;
    switch (readSmallFile(path_, kMaxStoreFile, text, err)) {
        case SmallFile::Read: break;
        case SmallFile::Missing: return;
        case SmallFile::NotAFile: log_.write("store file unreadable: " + path_ + ": not a regular file"); return;
        case SmallFile::Unreadable:
            // It is there and may hold progress: kept as it is until it can be read again.
            held_ = true;
            log_.write("store file unreadable: " + path_ + ": " + errnoText(err) + "; it will not be saved over");
            return;
        case SmallFile::TooLarge: log_.write("store file damaged: " + path_ + ": too large"); return;
    }

    // The parser would stop quietly at a NUL byte and take what came before it for the whole.
    auto doc = text.find('\0') == std::string::npos
                   ? nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false)
                   : nlohmann::json(nlohmann::json::value_t::discarded);
    // With exceptions off, a syntax error comes back as a discarded value; an empty file ends here
    // too. Valid JSON that is not an object, such as a list, has no keys to load.
    if (doc.is_discarded() || !doc.is_object()) {
        log_.write("store file damaged: " + path_);
        return;
    }
    // Each key stands alone: one odd value does not cost the others.
    for (const auto& [key, v] : doc.items()) {
        bool taken = false;
        // Tested before the signed case because is_number_integer() is also true for unsigned
        // values. Read as signed, 18446744073709551615 would turn into -1 and pass the range
        // check; here it is compared unsigned and refused.
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            taken = u <= static_cast<std::uint64_t>(std::numeric_limits<int32_t>::max());
            if (taken) values_[key] = static_cast<int32_t>(u);
        } else if (v.is_number_integer()) {
            auto i = v.get<std::int64_t>();
            taken = i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
            if (taken) values_[key] = static_cast<int32_t>(i);
        }
        if (!taken) log_.write("store value ignored: " + path_ + ": `" + key + "` is not a 32-bit whole number");
    }
}

// An absent key gives nullopt, so a stored 0 can be told from no value.
std::optional<int32_t> FileStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// Changes memory only; the file keeps its old value until flush() succeeds.
void FileStore::put(const std::string& key, int32_t value) { values_[key] = value; }

bool FileStore::fail(const std::string& reason) {
    log_.write("store write failed: " + reason);
    return false;
}

bool FileStore::flush() {
    if (path_.empty())
        return fail(folder_.empty() ? "no store folder" : "cannot store under the name \"" + name_ + "\"");
    if (held_) return fail(path_ + ": it could not be read, so it is not saved over");

    // Starts as an object because a default json value is null: an empty store must be written as
    // {} for read() to accept it.
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : values_) doc[k] = v;
    // The replace handler substitutes invalid UTF-8 in a key, where the default handler would
    // throw out of flush().
    const std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    // One fixed temporary name: a leftover from an interrupted write is simply overwritten.
    const std::string tmp = tempPath();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(tmp + ": " + errnoText(errno));

    // Callers build the reason, errno text included, before this runs, so close and unlink cannot
    // change the error reported.
    auto abandon = [&](const std::string& reason) {
        if (fd >= 0) ::close(fd);
        fd = -1;
        ::unlink(tmp.c_str());
        return fail(reason);
    };
    // Unlike abandon, leaves the temporary file on disk, as a power cut would.
    auto crashed = [&](WriteStep step) {
        if (fd >= 0) ::close(fd);
        fd = -1;
        return fail(std::string("write interrupted at ") + writeStepName(step));
    };
    // Asks the hook about a step that happens before the rename.
    auto stepOk = [&](WriteStep step, bool& result) {
        // True means go on. On false, the step has already been cleaned up or cut short, and the
        // caller returns result.
        switch (ask(step)) {
            case WriteFault::None: return true;
            case WriteFault::Fail: result = abandon(std::string("fault at ") + writeStepName(step)); return false;
            case WriteFault::Crash: result = crashed(step); return false;
        }
        return true;
    };

    bool result = false;
    if (!stepOk(WriteStep::TempCreated, result)) return result;

    // Split so the hook can stop between two real writes: {"a":1} and its newline make 8 bytes,
    // written as 4 and 4.
    const std::size_t half = text.size() / 2;
    if (!writeAll(fd, text.data(), half)) return abandon(tmp + ": " + errnoText(errno));
    if (!stepOk(WriteStep::TempPartlyWritten, result)) return result;
    if (!writeAll(fd, text.data() + half, text.size() - half)) return abandon(tmp + ": " + errnoText(errno));
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // an incomplete file.
    if (::fsync(fd) != 0) return abandon(tmp + ": fsync: " + errnoText(errno));
    if (!stepOk(WriteStep::TempSynced, result)) return result;
    int closed = ::close(fd);
    // Cleared even if close failed, so abandon does not close the same number twice.
    fd = -1;
    if (closed != 0) return abandon(tmp + ": close: " + errnoText(errno));
    if (!stepOk(WriteStep::BeforeRename, result)) return result;

    if (::rename(tmp.c_str(), path_.c_str()) != 0) return abandon(path_ + ": rename: " + errnoText(errno));

    // From here the new file is in place; what remains is making the rename itself durable. A
    // failure there is no failed save: the values are written, only a power cut could lose them.
    const WriteFault renamed = ask(WriteStep::Renamed);
    if (renamed == WriteFault::Crash) return crashed(WriteStep::Renamed);
    std::string unsynced;
    if (renamed == WriteFault::Fail) {
        unsynced = std::string("fault at ") + writeStepName(WriteStep::Renamed);
    } else if (int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir < 0) {
        unsynced = folder_ + ": " + errnoText(errno);
    } else {
        int synced = ::fsync(dir);
        // Saved before close, which may overwrite errno.
        int err = errno;
        ::close(dir);
        if (synced != 0) unsynced = folder_ + ": fsync: " + errnoText(err);
    }
    if (!unsynced.empty())
        log_.write("store written, but its folder could not be synced: " + unsynced + " (the new file is in place)");
    return true;
}

// Measures the file on disk, so values put since the last flush do not count; 0 if there is no
// regular file.
std::size_t FileStore::sizeBytes() const {
    if (path_.empty()) return 0;
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::size_t>(st.st_size);
}

FileStoreService::FileStoreService(std::string folder, DebugLog& log) : folder_(std::move(folder)), log_(log) {
    if (folder_.empty()) {
        log_.write("store folder unknown: stores will not be saved");
        return;
    }
    std::error_code ec;
    // The error_code form does not throw for a filesystem error, and a folder that already exists
    // is no error.
    std::filesystem::create_directories(folder_, ec);
    if (ec) log_.write("store folder unusable: " + folder_ + ": " + ec.message());
}

std::unique_ptr<FileStore> FileStoreService::openFile(const std::string& name) {
    auto store = std::make_unique<FileStore>(folder_, name, log_);
    // With no folder every path is empty and the constructor has already logged why, so only a bad
    // name is reported here.
    if (store->path().empty() && !folder_.empty()) log_.write("store name refused: \"" + name + "\"");
    // The store gets its own copy: changing the service's hook later does not affect stores
    // already open.
    store->setFaultHook(hook_);
    return store;
}

}  // namespace wm
