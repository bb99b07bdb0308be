#pragma once
// The content checker: reads every movie of a content folder, checks each symbol against the
// needs its behaviour class states and sets every symbol up once on a stage, so broken content
// is found before the game runs it. Also the detailed form of the movie reader it is built on.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/registry.h"
#include "runtime/symbol.h"

namespace wm {

// One movie file read with its imports, with everything the checker needs to know about it.
struct ContentFile {
    // Built whenever the file itself is valid JSON, even with errors elsewhere (then placements
    // that name unknown symbols keep a null symbol). Null when the file could not be read.
    std::shared_ptr<const Movie> movie;
    // Each problem on its own, naming the file, the symbol and the field.
    std::vector<std::string> errors;
    // Symbol name -> the file that defines the symbol the movie uses (its own or an import).
    std::map<std::string, std::string> origin;
    // Every library read for this file, directly or through other libraries, in reading order.
    std::vector<std::string> imports;
};

// Reads `fileName` (a plain file name such as "map4.json") from contentDir, or parses `text`
// as that file when given. A file without a `root` is an error only when requireRoot is set
// (movies need one; libraries have none). Never throws.
ContentFile readContentFile(const std::string& contentDir, const std::string& fileName,
                            const std::string* text, bool requireRoot);

struct ContentReport {
    std::vector<std::string> problems;   // one line each, in file order, no repeats
    int movies = 0;                      // files with a root
    int libraries = 0;                   // files with symbols but no root
};

// Checks every *.json file in contentDir that holds "symbols". Movies (files with a root) are
// read with their imports; a library is read on its own only when no movie imports it.
ContentReport checkContentFolder(const std::string& contentDir, const ClassRegistry& reg);

// The problems checkContentFolder finds; empty when the content is sound.
std::vector<std::string> checkContent(const std::string& contentDir, const ClassRegistry& reg);

}  // namespace wm
