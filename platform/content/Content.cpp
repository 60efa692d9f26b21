// Loading and validating content/: build list, tags, art, sound recipes, state machines,
// templates and scenes, in that order, each kind by its own loader (ArtLoader, SoundLoader,
// AnimLoader, SceneLoader) over one shared ContentReader state. Each problem is reported as one
// line "FILE: OBJECT-PATH: FIELD: message"; loading never stops at the first problem and never
// throws.
#include "platform/content/Content.h"

#include <filesystem>
#include <set>

#include "platform/content/AnimLoader.h"
#include "platform/content/ArtLoader.h"
#include "platform/content/ContentReader.h"
#include "platform/content/SceneLoader.h"
#include "platform/content/SoundLoader.h"
#include "platform/core/Printable.h"
#include "platform/engine/Engine.h"

namespace eng {

namespace {

using namespace content;
namespace fs = std::filesystem;

// One load: the build list and tags here, every other kind of file by its loader.
class Loader {
public:
    Loader(Engine& e, std::string dir, std::vector<std::string>& errors)
        : e_(e), shared_(std::move(dir), errors), files_(shared_), art_(shared_), sounds_(shared_, e),
          anims_(shared_, e), scenes_(shared_, e, tags_, art_, sounds_, anims_) {}

    void loadAll(bool drawArt);                                      // every file of the folder
    void loadContext();                                              // what one extra file may name
    void loadOne(const std::string& file, const std::string& kind);  // that extra file

private:
    void loadBuildList();
    void loadTags();

    Engine& e_;
    ContentReader::Shared shared_;
    ContentReader files_;
    std::set<std::string, std::less<>> tags_;
    ArtLoader art_;
    SoundLoader sounds_;
    AnimLoader anims_;
    SceneLoader scenes_;
};

void Loader::loadBuildList() {
    const std::string f = files_.rel("build.json");
    const json* j = files_.parseFile(f);
    if (!j) return;
    Where w{f};
    if (!files_.checkObject(*j, w, "")) return;
    files_.checkKeys(*j, {"scenes"}, w, "");
    const json* s = files_.get(*j, "scenes");
    if (!s) { files_.error(w, "scenes", "missing field"); return; }
    if (!s->is_array()) { files_.error(w, "scenes", "expected an array, got " + typeName(*s)); return; }
    std::vector<std::string> names;
    for (size_t i = 0; i < s->size(); ++i) {
        if (!(*s)[i].is_string()) { files_.error(w, "scenes[" + std::to_string(i) + "]", "expected a string"); continue; }
        names.push_back((*s)[i].get<std::string>());
    }
    e_.setBuildList(std::move(names));
}

void Loader::loadTags() {
    tags_.insert("Untagged");
    const std::string f = files_.rel("tags.json");
    const json* j = files_.parseFile(f);
    if (!j) return;
    Where w{f};
    if (!files_.checkObject(*j, w, "")) return;
    files_.checkKeys(*j, {"tags"}, w, "");
    const json* t = files_.get(*j, "tags");
    if (!t) { files_.error(w, "tags", "missing field"); return; }
    if (!t->is_array()) { files_.error(w, "tags", "expected an array, got " + typeName(*t)); return; }
    for (size_t i = 0; i < t->size(); ++i) {
        if (!(*t)[i].is_string()) { files_.error(w, "tags[" + std::to_string(i) + "]", "expected a string"); continue; }
        tags_.insert((*t)[i].get<std::string>());
    }
}

void Loader::loadAll(bool drawArt) {
    loadBuildList();
    loadTags();
    art_.listArt(drawArt);
    sounds_.loadSounds();
    anims_.loadControllers(true);
    scenes_.loadTemplates(true);
    scenes_.loadScenes();
}

// Context for one extra file: everything the folder holds, reusing what the engine has.
void Loader::loadContext() {
    loadTags();
    art_.listArt(false);
    sounds_.loadSoundsReusing();
    anims_.loadControllers(false);
    scenes_.loadTemplates(false);
}

void Loader::loadOne(const std::string& file, const std::string& kind) {
    const std::string f = (!file.empty() && file[0] == '/') ? file : files_.rel(file);
    const std::string stem = fs::path(f).stem().string();
    if (kind == "scene") {
        scenes_.loadScene(stem, f);
    } else if (kind == "template") {
        scenes_.loadTemplateFile(stem, f);
    } else if (kind == "anim") {
        if (auto c = anims_.parseController(stem, f)) e_.addController(stem, c);
    } else if (kind == "sound") {
        sounds_.loadSound(stem, f, true);
    } else {
        files_.error(Where{f}, "", "unknown content kind " + quote(kind) + " (scene, template, anim, sound)");
    }
}

}  // namespace

bool loadContent(Engine& engine, const std::string& dir, std::vector<std::string>& errors, bool drawArt) {
    const size_t before = errors.size();
    try {
        Loader l(engine, dir, errors);
        l.loadAll(drawArt);
    } catch (const std::exception& ex) {
        errors.push_back(printable(dir + ": -: -: content could not be loaded: " + ex.what()));
    }
    return errors.size() == before;
}

bool loadContentFile(Engine& engine, const std::string& dir, const std::string& file, const std::string& kind,
                     std::vector<std::string>& errors) {
    const size_t before = errors.size();
    try {
        Loader l(engine, dir, errors);
        l.loadContext();
        l.loadOne(file, kind);
    } catch (const std::exception& ex) {
        errors.push_back(printable(file + ": -: -: content could not be loaded: " + ex.what()));
    }
    return errors.size() == before;
}

}  // namespace eng
