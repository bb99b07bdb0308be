#pragma once
// Behaviour classes by name. Filled at start-up by registerGameClasses(); no static
// initialisers. A class states what it needs of its symbol so the content checker can verify
// every movie before the game ever runs it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wm {

class Clip;
struct Symbol;

struct Need {
    enum class Kind { Child, Label, MinFrames } kind = Kind::Child;
    std::string name;   // child instance name or label
    int frame = 0;      // Child: a frame on which the child must exist (0: any); MinFrames: count

    static Need child(std::string n, int onFrame = 0) { return {Kind::Child, std::move(n), onFrame}; }
    static Need label(std::string n) { return {Kind::Label, std::move(n), 0}; }
    static Need minFrames(int n) { return {Kind::MinFrames, {}, n}; }
};

struct ClassInfo {
    std::function<std::shared_ptr<Clip>()> make;
    std::vector<Need> needs;
};

class ClassRegistry {
public:
    void add(const std::string& name, ClassInfo info) { classes_[name] = std::move(info); }
    template <class T>
    void add(const std::string& name, std::vector<Need> needs = {}) {
        add(name, ClassInfo{[] { return std::make_shared<T>(); }, std::move(needs)});
    }
    const ClassInfo* find(const std::string& name) const {
        auto it = classes_.find(name);
        return it == classes_.end() ? nullptr : &it->second;
    }
    const std::map<std::string, ClassInfo>& all() const { return classes_; }

    // Problems of one symbol against its class's needs, each naming the field.
    std::vector<std::string> check(const Symbol& s) const;

private:
    std::map<std::string, ClassInfo> classes_;
};

// Registers every behaviour class of the game (shell, level, objects, demo).
void registerGameClasses(ClassRegistry& reg);

}  // namespace wm
