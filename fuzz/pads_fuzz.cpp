// The pad mapping check over any mapping file. Every line it lets through is split again the way
// SDL's parser splits it (character by character, spaces skipped, into buffers of 20) and must
// suit that parser: no field or binding of 20 characters or more, none empty, every binding an
// axis, button or hat with a small non-negative number. Then SDL itself gets the line and opens
// a virtual pad with it, as a real pad would be.
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "runtime/log.h"
#include "runtime/pad_mappings.h"

namespace {

void must(bool ok) {
    if (!ok) std::abort();
}

// One field:binding as SDL reads it.
void checkElement(const std::string& field, const std::string& binding) {
    must(!field.empty() && !binding.empty());
    if (field == "platform" || field == "crc" || field == "sdk>=" || field == "sdk<=") return;
    std::size_t i = 0;
    if (binding[i] == '+' || binding[i] == '-') ++i;
    must(i < binding.size());
    const char kind = binding[i++];
    must(kind == 'a' || kind == 'b' || kind == 'h');
    char* end = nullptr;
    const long n = std::strtol(binding.c_str() + i, &end, 10);
    must(end != binding.c_str() + i && n >= 0 && n <= wm::kMaxPadInput);
    if (kind == 'h') {
        must(*end == '.');
        const long dir = std::strtol(end + 1, &end, 10);
        must(dir == 1 || dir == 2 || dir == 4 || dir == 8);
    }
}

void checkAsSdlReadsIt(const std::string& line) {
    std::size_t at = line.find(',');
    must(at != std::string::npos);
    at = line.find(',', at + 1);
    must(at != std::string::npos);
    std::string field, binding;
    bool inField = true;
    for (std::size_t k = at + 1; k < line.size(); ++k) {
        const char c = line[k];
        if (c == ':') {
            must(inField);   // a second ':' would write the binding's buffer over again
            inField = false;
        } else if (c == ' ') {
        } else if (c == ',') {
            checkElement(field, binding);
            field.clear();
            binding.clear();
            inField = true;
        } else {
            std::string& into = inField ? field : binding;
            into += c;
            must(into.size() < 20);
        }
    }
    if (!field.empty() || !binding.empty()) checkElement(field, binding);
}

// A virtual pad of no known type: SDL has no mapping of its own for it, so opening it as a
// controller takes the default mapping, which each line below becomes in turn.
int virtualPad() {
    static const int index = [] {
        if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) std::abort();
        return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 24, 2);
    }();
    return index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    wm::DebugLog log;
    const int pad = virtualPad();
    for (const std::string& line : wm::checkedPadMappings(text, "fuzz", "", log)) {
        must(wm::padMappingProblem(line).empty());
        checkAsSdlReadsIt(line);
        if (pad < 0) continue;
        // The same fields as the default mapping, so that opening the pad parses them.
        const std::string mapping = "default" + line.substr(line.find(','));
        if (SDL_GameControllerAddMapping(mapping.c_str()) < 0) continue;
        if (SDL_GameController* c = SDL_GameControllerOpen(pad)) {
            SDL_GameControllerUpdate();
            SDL_GameControllerClose(c);
        }
    }
    return 0;
}
