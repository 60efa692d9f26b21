#pragma once
// Scene loading by name or build index, immediate or in the background.
#include <string>
#include <string_view>

namespace eng {

// A background scene load. Progress runs to 0.9 while loading; with activation held back it
// waits there, and the switch happens at the end of the frame in which activation is allowed.
struct AsyncLoad {
    float progress = 0;               // 0..1; stops at 0.9 until activation is allowed
    bool isDone = false;              // the new scene has replaced the old one
    bool allowSceneActivation = true; // false holds the switch back
    std::string scene;                // the scene being loaded
};

namespace Scenes {
void load(std::string_view name);               // switches at the end of this frame; throws MissingReference if unknown
void load(int buildIndex);                      // likewise, by build-list index
AsyncLoad* loadAsync(std::string_view name);    // background load (owned by the engine)
AsyncLoad* loadAsync(int buildIndex);           // likewise, by build-list index
const std::string& current();                   // the current scene's name
}  // namespace Scenes

}  // namespace eng
