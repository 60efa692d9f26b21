#pragma once
// The save file's text: a forgiving reader that salvages key by key, and the writer. The rules
// are told in docs/save-file.md.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/Store.h"

namespace eng {

// What a save file holds.
struct SaveData {
    std::map<std::string, int, std::less<>> ints;      // the "int" section
    std::map<std::string, float, std::less<>> floats;  // the "float" section
    // Top-level fields this game does not know: name and JSON text as read, in file order.
    std::vector<std::pair<std::string, std::string>> extras;
    bool operator==(const SaveData&) const = default;
};

// How reading went.
struct SaveReading {
    bool readable = true;             // false: nothing could be taken from the text
    std::string problem;              // why not (when not readable)
    std::vector<std::string> notes;   // one per key dropped or brought into range ("int.level: ...")
    bool changed = false;             // what was taken differs from the text (write it back)
};

// Largest save file read; a bigger one is not a save file.
inline constexpr size_t kMaxSaveFileBytes = 4u << 20;

// Reads `text` into `out` (cleared first). Declared keys are brought into their type and range.
SaveReading readSave(std::string_view text, const std::vector<StoreKeyRule>& rules, SaveData& out);

// {"version": 1, "int": {..}, "float": {..}} with keys sorted, then the extras as read.
std::string writeSave(const SaveData& data);

// Shortest text that reads back as the same float, always with a point or an exponent.
std::string saveFloatText(float v);

}  // namespace eng
