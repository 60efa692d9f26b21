#pragma once
// Content files under content/: the build list, scenes, templates, state machines and clips,
// sound recipes. Every file is validated on load; each problem is one line
// "FILE: OBJECT-PATH: FIELD: message".
#include <string>
#include <vector>

namespace eng {

class Engine;

// Loads every content file of `dir` into the engine (scenes, templates, controllers, sounds,
// build list). Returns false with one line per problem in `errors`. Art is held to its rules;
// with `drawArt` (the content check) every art file is also parsed and drawn once.
bool loadContent(Engine& engine, const std::string& dir, std::vector<std::string>& errors, bool drawArt = false);

// Loads one extra file (tests): `kind` is "scene", "template", "anim" or "sound"; `file` is
// absolute or relative to `dir`, whose other files give the context (tags, templates, ...).
bool loadContentFile(Engine& engine, const std::string& dir, const std::string& file, const std::string& kind,
                     std::vector<std::string>& errors);

}  // namespace eng
