#pragma once
// SDL's mouse, finger and key events as the game's input, shared by the window and the browser
// page: finger 0 is the left mouse button, fingers 1..10 the touches in the order they went
// down (SDL's finger ids are arbitrary), positions in game-screen pixels.
#include <cstdint>

union SDL_Event;

namespace eng {

class InputState;
enum class Key;

// Where the game screen sits in the drawable, and the drawable's size in pixels.
struct PointerSpace {
    int originX = 0, originY = 0;        // the game screen's top-left in drawable pixels
    float scaleX = 1, scaleY = 1;        // drawable pixels per window point (HiDPI)
    int drawW = 1, drawH = 1;            // the drawable (finger positions come as fractions of it:
                                         // SdlGraphics leaves the renderer's viewport on all of it)
};

class SdlPointers {
public:
    static constexpr int kMaxFingers = 10;  // touches followed at once; more are ignored
    // Queues `ev` on `input` when it is a mouse or finger event (touch-made mouse events, other
    // buttons, double downs and stray ups are dropped); true when it was one of those kinds.
    bool handle(const SDL_Event& ev, const PointerSpace& space, InputState& input);
    // Cancels every pointer held down (the game left the front: their ups may never come).
    void cancelAll(InputState& input);

private:
    int64_t ids_[kMaxFingers] = {};  // SDL_FingerID of each followed finger
    bool used_[kMaxFingers] = {};
    bool mouseDown_ = false;
};

// The game's key for an SDL key (Space, arrows, Esc, Enter, M); false for keys it ignores.
bool gameKey(int32_t sdlKeycode, Key& out);

}  // namespace eng
