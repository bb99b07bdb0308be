/*
 * A request passes from load() through queue_ to the worker, which parses it and marks its Job
 * finished; pump() then takes it off requests_ and runs its callback. Both deques share the Job,
 * so a finished one outlives its place in queue_. mutex_ guards queue_, stopping_ and the finished
 * flags, while requests_ has no lock and relies on load() and pump() being called from one thread.
 */
#include "runtime/thread_loader.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "runtime/content.h"

namespace wm {

bool isContentBaseName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// worker_ is the last member declared, so everything work() uses is constructed before the thread
// starts.
ThreadLoader::ThreadLoader(std::string contentDir, Mode mode, Parser parser)
    : contentDir_(std::move(contentDir)),
      mode_(mode),
      parser_(parser ? std::move(parser) : Parser(&loadMovie)),
      worker_([this] { work(); }) {}

ThreadLoader::~ThreadLoader() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the worker cannot miss the wake between testing its condition
        // and going to sleep.
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void ThreadLoader::load(const std::string& baseName, std::function<void(const LoadResult&)> done) {
    auto job = std::make_shared<Job>();
    job->baseName = baseName;
    if (!isContentBaseName(baseName)) {
        // Refused here, but still delivered by pump like every other result.
        job->result.error = "content name refused: \"" + baseName + "\"";
        job->finished = true;
        requests_.push_back({std::move(job), std::move(done)});
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(job);
    }
    requests_.push_back({std::move(job), std::move(done)});
    wake_.notify_one();
}

void ThreadLoader::pump() {
    // Only what was requested before this call; callbacks may request more.
    std::size_t due = requests_.size();
    std::deque<Request> ready;
    {
        std::unique_lock lock(mutex_);
        if (mode_ == Mode::Deterministic && due > 0) {
            finished_.wait(lock, [&] {
                for (std::size_t i = 0; i < due; ++i)
                    if (!requests_[i].job->finished) return false;
                return true;
            });
        }
        // Stops at the first unfinished job: if the second of three is still parsing, only the
        // first is delivered, even when the third is done.
        while (due > 0 && requests_.front().job->finished) {
            ready.push_back(std::move(requests_.front()));
            requests_.pop_front();
            --due;
        }
    }
    // Callbacks run from a local list with the mutex released, since a callback that calls load()
    // locks it again and grows requests_.
    for (auto& r : ready)
        if (r.done) r.done(r.job->result);
}

LoadResult ThreadLoader::run(const std::string& baseName) const {
    const std::string file = baseName + ".json";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(contentDir_) / file, ec)) {
        LoadResult missing;
        missing.error = file + ": file not found in " + contentDir_;
        return missing;
    }
    // An exception leaving the thread function would end the program, so a throwing parser becomes
    // an error result.
    try {
        LoadResult r = parser_(contentDir_, baseName);
        if (!r.movie && r.error.empty()) r.error = file + ": could not be loaded";
        return r;
    } catch (const std::exception& e) {
        LoadResult failed;
        failed.error = file + ": " + e.what();
        return failed;
    } catch (...) {
        LoadResult failed;
        failed.error = file + ": could not be loaded";
        return failed;
    }
}

void ThreadLoader::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        auto job = queue_.front();
        queue_.pop_front();
        // Unlocked while parsing, so load() can queue more meanwhile.
        lock.unlock();
        LoadResult result = run(job->baseName);
        lock.lock();
        job->result = std::move(result);
        job->finished = true;
        finished_.notify_all();
    }
}

}  // namespace wm
