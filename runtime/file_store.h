#pragma once
// The key-value store as a small JSON file `<folder>/<name>.store`. The desktop gives it the
// per-user data folder, tests give it a folder of their own; the class is the same.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "runtime/services.h"

namespace wm {

class DebugLog;

// The steps of a write, in the order they happen. A fault hook is asked after each one.
enum class WriteStep {
    TempCreated,         // the temporary file exists and is empty
    TempPartlyWritten,   // half of the new text is in the temporary file
    TempSynced,          // all of it is written and fsync'ed
    BeforeRename,        // the temporary file is closed, the old file still in place
    Renamed,             // the new file has replaced the old one, folder not yet synced (a
                         // failure here is the folder's sync failing)
};
const char* writeStepName(WriteStep step);

// What a fault hook does to a step.
enum class WriteFault {
    None,    // go on
    Fail,    // the step reports an error; the write cleans up as it would after a real one
    Crash,   // the write stops dead and leaves the disk as a power cut there would
};
using WriteFaultHook = std::function<WriteFault(WriteStep)>;

// Reads a small data file whole (the store, a settings file). Only a regular file is read: a
// FIFO or device in its place could block the start for ever, so it is opened non-blocking and
// turned away as NotAFile. `error` is an errno for Unreadable.
enum class SmallFile { Read, Missing, NotAFile, Unreadable, TooLarge };
SmallFile readSmallFile(const std::string& path, std::size_t maxBytes, std::string& text, int& error);

class FileStore final : public Store {
public:
    // Reads the file at once. `name` must be a plain name (letters, digits, '_', '-', '.'
    // but not "." or ".."); a store with any other name holds values in memory only and every
    // flush fails. So does every flush of a store whose file is there but could not be read
    // (permission denied, an I/O error): it may hold progress, and is kept for a later run.
    FileStore(const std::string& folder, const std::string& name, DebugLog& log);

    std::optional<int32_t> get(const std::string& key) const override;
    void put(const std::string& key, int32_t value) override;
    bool flush() override;
    std::size_t sizeBytes() const override;

    void setFaultHook(WriteFaultHook hook) { hook_ = std::move(hook); }
    const std::string& path() const { return path_; }        // empty for a refused name
    std::string tempPath() const { return path_ + ".tmp"; }

private:
    void read();
    bool fail(const std::string& reason);
    WriteFault ask(WriteStep step) const { return hook_ ? hook_(step) : WriteFault::None; }

    std::string folder_;
    std::string path_;
    std::string name_;
    DebugLog& log_;
    std::map<std::string, int32_t> values_;
    bool held_ = false;   // the file is there but could not be read: never written over
    WriteFaultHook hook_;
};

class FileStoreService final : public StoreService {
public:
    // Creates the folder if it does not exist yet (a failure is logged; flushes will fail).
    FileStoreService(std::string folder, DebugLog& log);

    std::unique_ptr<Store> open(const std::string& name) override { return openFile(name); }
    std::unique_ptr<FileStore> openFile(const std::string& name);

    // Given to every store opened after the call.
    void setFaultHook(WriteFaultHook hook) { hook_ = std::move(hook); }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    DebugLog& log_;
    WriteFaultHook hook_;
};

}  // namespace wm
