// wendmoor-check [CONTENT_DIR]: reads every movie of the content folder, checks each symbol
// against the needs of its behaviour class and sets every symbol up once. Prints each problem on
// its own line to stderr and exits 1 if there is any.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/checker.h"
#include "runtime/registry.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        std::fprintf(argc > 2 ? stderr : stdout, "usage: wendmoor-check [CONTENT_DIR]\n(default: %s/content)\n",
                     WM_SOURCE_DIR);
        return argc > 2 ? 2 : 0;
    }
    std::string dir = argc == 2 ? argv[1] : std::string(WM_SOURCE_DIR) + "/content";

    wm::ClassRegistry reg;
    wm::registerGameClasses(reg);
    wm::ContentReport report = wm::checkContentFolder(dir, reg);
    for (const auto& p : report.problems) std::fprintf(stderr, "%s\n", p.c_str());
    if (!report.problems.empty()) return 1;
    std::printf("content ok: %d movies\n", report.movies);
    return 0;
}
