// The store reader over any file: it reads what it can, and a value put and flushed over it is
// what the next reader finds.
#include <cstdlib>

#include "fuzz_support.h"
#include "runtime/file_store.h"
#include "runtime/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto dir = wmfuzz::scratch() / "store";
    wmfuzz::writeFile(dir / "progress.store", data, size);
    wm::DebugLog log;
    {
        wm::FileStore store(dir.string(), "progress", log);
        (void)store.get("savedScore");
        store.put("fuzzCheck", 41);
        if (!store.flush()) std::abort();
    }
    wm::FileStore again(dir.string(), "progress", log);
    if (again.get("fuzzCheck") != 41) std::abort();
    return 0;
}
