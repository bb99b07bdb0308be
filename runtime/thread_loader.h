#pragma once
// Loads content files on a worker thread and hands the results back on the tick thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/services.h"

namespace wm {

// True for a content base name: letters, digits, '_' and '-' only, not empty.
bool isContentBaseName(const std::string& name);

class ThreadLoader final : public LoaderService {
public:
    enum class Mode {
        // pump() hands over whatever has finished, never waiting.
        Desktop,
        // pump() waits for every load requested before it was called, so a run does not depend
        // on how fast the disk or the worker is.
        Deterministic,
    };
    // Reads <contentDir>/<baseName>.json; the default parser is loadMovie.
    using Parser = std::function<LoadResult(const std::string& contentDir, const std::string& baseName)>;

    ThreadLoader(std::string contentDir, Mode mode, Parser parser = {});
    ~ThreadLoader() override;   // waits for a parse in progress; undelivered loads are dropped
    ThreadLoader(const ThreadLoader&) = delete;
    ThreadLoader& operator=(const ThreadLoader&) = delete;

    void load(const std::string& baseName, std::function<void(const LoadResult&)> done) override;
    // Delivers in request order; a load requested by a `done` callback waits for the next pump.
    void pump() override;
    int pending() const override { return static_cast<int>(requests_.size()); }

private:
    struct Job {
        std::string baseName;
        LoadResult result;
        bool finished = false;   // guarded by mutex_
    };
    struct Request {
        std::shared_ptr<Job> job;
        std::function<void(const LoadResult&)> done;
    };

    void work();
    LoadResult run(const std::string& baseName) const;

    const std::string contentDir_;
    const Mode mode_;
    const Parser parser_;

    std::deque<Request> requests_;               // tick thread only

    std::mutex mutex_;
    std::condition_variable wake_;               // worker: work arrived or stopping
    std::condition_variable finished_;           // tick thread: a job finished
    std::deque<std::shared_ptr<Job>> queue_;     // waiting for the worker
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace wm
