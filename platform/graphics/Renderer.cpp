// Sprite renderers on objects (their visibility is Visibility.cpp, their drawing the backend's).
#include "platform/graphics/Renderer.h"

#include "platform/core/Object.h"

namespace eng {

SpriteRenderer& GameObject::addRenderer() { return addComponent(renderer_); }

}  // namespace eng
