#pragma once
// Sprite renderers: an SVG from content/art drawn at a size in world units, with sorting order,
// tint and alpha. Visibility against the main camera is computed every frame, headless too.
#include <string>

#include "platform/core/Math.h"

namespace eng {

class GameObject;

struct SpriteRenderer {
    GameObject* owner = nullptr;  // the object drawn
    std::string art;               // file name in content/art ("rock_small.svg"); empty draws nothing
    Vec2 size{1, 1};               // world units at scale 1
    int order = 0;                 // sorting order: higher draws on top
    Color color{};                 // tint; color.a is the alpha
    bool enabled = true;           // disabled renderers are neither drawn nor visible
    bool isVisible() const { return visible_; }  // seen by the main camera at the last visibility pass

    // Engine side.
    bool visible_ = false;  // see isVisible
    int artId = -1;                // resolved by the graphics backend
    // Motion over the last physics step, kept only while something draws (Engine::drawnPose).
    Vec3 stepFrom_{};              // world position when the step began
    Vec3 stepTo_{};                // world position when the step ended
    float stepFromRot_ = 0;        // world rotation when the step began
    float stepToRot_ = 0;          // world rotation when the step ended
    long stepFromNo_ = -1;         // the step whose start stepFrom_ holds (-1: none)
    long stepToNo_ = -1;           // the step whose smooth motion stepFrom_..stepTo_ holds (-1: none)
};

class Runtime;
// Engine side (Visibility.cpp): tests every renderer against the main camera's view and calls
// onBecameHidden on the scripts of objects whose visible renderer is not visible any more.
void updateVisibility(Runtime& e);

}  // namespace eng
