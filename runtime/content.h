#pragma once
// Reading movie files (content/FORMAT.md) into the content model.
#include <string>

#include "runtime/services.h"

namespace wm {

// Reads <contentDir>/<baseName>.json and its imports. Never throws; on failure the result has
// no movie and an error naming the file, the symbol and the field.
LoadResult loadMovie(const std::string& contentDir, const std::string& baseName);

// Parses movie text that claims to be `fileName` (used in messages); imports are read from
// contentDir. For tests and tools.
LoadResult parseMovie(const std::string& text, const std::string& fileName, const std::string& contentDir);

}  // namespace wm
