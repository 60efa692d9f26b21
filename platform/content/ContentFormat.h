#pragma once
// The readable form of content files, written by `zundo --format-content` and checked by
// `zundo --check-format` (and the test suite), so that every file can be read and edited by hand:
// - two spaces of indent; a value stays on one line when it fits in kFormWidth columns, holds at
//   most one JSON object (so no line carries two objects) and no comment; otherwise an object
//   takes one member a line, an array of plain values (numbers, strings, short number pairs)
//   fills its lines, any other array takes one element a line;
// - known records (scene objects and their components, state machines, sound recipes) list
//   their keys in one fixed order, the order docs/content-format.md shows; other keys keep the
//   order they were written in, after the known ones;
// - `//` and `/* */` comments stay where they were written (a comment that followed a value on
//   its line stays there when it fits, else it goes on its own line above); a `//` line longer
//   than the width is wrapped at spaces; one blank line between members is kept;
// - numbers and strings are kept exactly as written.
// Formatting never changes what a file means: the result is parsed again and compared.
#include <string>
#include <string_view>
#include <vector>

namespace eng::content {

constexpr int kFormWidth = 120;  // columns a line may take (a long string or word alone may exceed it)

// What a content file holds, from where it lives under content/ (it decides the key orders).
enum class FileKind {
    Plain,       // build.json, tags.json, ...: keys in the order written
    Scene,       // scenes/NAME.json: {"objects": [OBJECT, ...]}
    SceneParts,  // scenes/parts/NAME.json: [OBJECT, ...]
    Template,    // templates/NAME.json: one OBJECT
    Anim,        // anims/NAME.json: one state machine
    Sound,       // sound/NAME.json: one recipe
};
FileKind fileKindOf(std::string_view pathInContent);  // "scenes/parts/Hud.json" -> SceneParts

// `text` in the content form. False when it is not JSON (with comments); `error` then reads
// "malformed JSON at line L, column C: ...".
bool formatContent(std::string_view text, FileKind kind, std::string& out, std::string& error);

// Every .json file below `dir`, formatted in place (write) or only checked. Each problem is one
// line "FILE: -: -: message", as the content check prints them.
struct FormReport {
    int files = 0;                      // JSON files looked at
    std::vector<std::string> changed;   // files not in the form (rewritten when writing)
    std::vector<std::string> problems;  // files that could not be read, parsed or written
};
FormReport formatContentDir(const std::string& dir, bool write);

}  // namespace eng::content
