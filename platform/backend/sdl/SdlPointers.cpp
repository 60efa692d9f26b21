/*
 * Turns SDL mouse and touch events into pointer events in game-screen pixels, and SDL keycodes
 * into the game's keys. Mouse and finger positions are first brought to drawable pixels, then a
 * shared helper subtracts the game screen's origin and queues the result. The held-button flag and
 * the finger slots persist between calls, so moves and ups count only after a matching down, until
 * an up or a cancel clears them.
 */
#include "platform/backend/sdl/SdlPointers.h"

#include <SDL.h>

#include "platform/input/InputState.h"

namespace eng {

namespace {

void queue(InputState& input, PointerEvent::Kind kind, int finger, float drawX, float drawY,
           const PointerSpace& space) {
    PointerEvent p;
    p.kind = kind;
    p.finger = finger;
    // Not clamped: with originX 240, a press at drawX 100 in the left bar gives x = -140.
    p.x = drawX - float(space.originX);
    p.y = drawY - float(space.originY);
    input.queue(p);
}

}  // namespace

bool SdlPointers::handle(const SDL_Event& ev, const PointerSpace& space, InputState& input) {
    switch (ev.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Dropped events still return true, so the caller doesn't try them as another kind.
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) return true;
        const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
        if (down == mouseDown_) return true;  // no double downs or stray ups
        queue(input, down ? PointerEvent::Down : PointerEvent::Up, 0, float(ev.button.x) * space.scaleX,
              float(ev.button.y) * space.scaleY, space);
        mouseDown_ = down;
        return true;
    }
    case SDL_MOUSEMOTION:
        // A drag only while the button really is held (the pointer also moves over the window
        // with the button up, e.g. when the window appears under it).
        if (ev.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_ || !(ev.motion.state & SDL_BUTTON_LMASK))
            return true;
        queue(input, PointerEvent::Move, 0, float(ev.motion.x) * space.scaleX, float(ev.motion.y) * space.scaleY,
              space);
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // A known id keeps its slot; only a down may claim a free one, lowest first. With slots 0
        // and 1 in use, lifting the first lets the next touch become finger 1 again.
        int slot = -1;
        for (int i = 0; i < kMaxFingers && slot < 0; ++i)
            if (used_[i] && ids_[i] == ev.tfinger.fingerId) slot = i;
        if (slot < 0 && ev.type == SDL_FINGERDOWN)
            for (int i = 0; i < kMaxFingers && slot < 0; ++i)
                if (!used_[i]) {
                    used_[i] = true;
                    ids_[i] = ev.tfinger.fingerId;
                    slot = i;
                }
        if (slot < 0) return true;  // more fingers than we follow, or a stray event
        queue(input,
              ev.type == SDL_FINGERDOWN ? PointerEvent::Down
              : ev.type == SDL_FINGERUP ? PointerEvent::Up
                                        : PointerEvent::Move,
              slot + 1, ev.tfinger.x * float(space.drawW), ev.tfinger.y * float(space.drawH), space);
        // Freed only after the Up is queued; the old id left in ids_ is ignored while used_ is
        // false.
        if (ev.type == SDL_FINGERUP) used_[slot] = false;
        return true;
    }
    default:
        return false;
    }
}

void SdlPointers::cancelAll(InputState& input) {
    // The default origin is 0, so cancels carry position (0, 0).
    const PointerSpace none;
    if (mouseDown_) queue(input, PointerEvent::Cancel, 0, 0, 0, none);
    // A late up or move is now dropped until a new down.
    mouseDown_ = false;
    for (int i = 0; i < kMaxFingers; ++i)
        if (used_[i]) {
            queue(input, PointerEvent::Cancel, i + 1, 0, 0, none);
            used_[i] = false;
        }
}

// On false, out is left unwritten, so check the result before reading it.
bool gameKey(int32_t sdlKeycode, Key& out) {
    switch (SDL_Keycode(sdlKeycode)) {
        case SDLK_SPACE: out = Key::Space; return true;
        case SDLK_LEFT: out = Key::Left; return true;
        case SDLK_RIGHT: out = Key::Right; return true;
        case SDLK_ESCAPE: out = Key::Escape; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: out = Key::Enter; return true;
        case SDLK_m: out = Key::M; return true;
        default: return false;
    }
}

}  // namespace eng
