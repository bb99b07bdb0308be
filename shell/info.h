#pragma once
// The main menu's social panel and what it holds: the links to our outside pages, the info sheet
// with the imprint and the privacy statement, and the rating prompt.
#include <string>

#include "runtime/services.h"

namespace wm {
class ClassRegistry;
class Clip;
}  // namespace wm

namespace wm::shell {

// One of the outside pages the settings name.
using PageSetting = std::string Settings::*;

// Opens the page a setting names through the page service, which refuses (and logs) anything
// that is not an http or https address. Returns whether it was handed on.
bool openSettingPage(Clip& from, PageSetting page);

void registerInfoClasses(ClassRegistry& reg);

}  // namespace wm::shell
