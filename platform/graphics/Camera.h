#pragma once
// The main camera (orthographic) and the game screen.
#include "platform/core/Math.h"

namespace eng {

class GameObject;

struct Camera {
    GameObject* owner = nullptr;       // the object carrying the camera (its position is the view's centre)
    float orthographicSize = 5;        // half the view height in world units
    Color background{0.55f, 0.78f, 0.95f, 1};  // what the view shows where nothing is drawn
    static Camera* main();             // the scene's main camera, or null
    Vec3 viewportToWorld(Vec3 viewport) const;  // (0,0) bottom-left .. (1,1) top-right of the view
    Vec3 worldToViewport(Vec3 world) const;     // the inverse of viewportToWorld
    Vec3 screenToWorld(Vec2 pixels) const;      // game-screen pixels (origin bottom-left) to world
    Vec2 worldToScreen(Vec3 world) const;       // world to game-screen pixels
    float viewHeight() const { return orthographicSize * 2; }  // world units
    float viewWidth() const;                    // world units, from the screen's aspect
};

namespace Screen {
int width();    // game screen width in pixels
int height();   // game screen height in pixels

// The game screen inside a drawable (a window, an offscreen target): its aspect is held between
// the narrowest phone, 9:21, and the design's 9:16. A wider drawable gets bars at the sides, a
// narrower one bars above and below; the screen is centred and as large as fits.
struct Rect { int x = 0, y = 0, w = 0, h = 0; };  // pixels, origin top-left
inline constexpr float kWidestAspect = 9.0f / 16.0f;     // width / height
inline constexpr float kNarrowestAspect = 9.0f / 21.0f;  // width / height
Rect fit(int drawableWidth, int drawableHeight);          // the letterboxed game screen
}  // namespace Screen

}  // namespace eng
