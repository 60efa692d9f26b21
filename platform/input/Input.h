#pragma once
// Touches, the mouse and UI hit-testing. Positions are pixels of the game screen, origin
// bottom-left (y up).
#include "platform/core/Math.h"

namespace eng {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;  // 0 is the mouse (or the input script's finger)
    Vec2 position;          // pixels, origin bottom-left
    TouchPhase phase = TouchPhase::Began;  // this frame's phase
    bool reachesUi = true;  // false for a key's tap or swipe: no control sees it, nor isOverUI
};

namespace Input {
int touchCount();                       // touches in this frame's list
const Touch& touch(int i);              // the i-th touch (0 is the first)
bool isOverUI(int fingerId);            // that finger lies over an active UI element that blocks input
bool mouseButton(int b);                // held
bool mouseButtonDown(int b);            // went down this frame
bool mouseButtonUp(int b);              // went up this frame
Vec2 mousePosition();                   // pixels, origin bottom-left
bool hasFocus();                        // the game is in front of the player (window shown and focused)
}  // namespace Input

}  // namespace eng
