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
}  // namespace Screen

}  // namespace eng
