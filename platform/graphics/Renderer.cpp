// Sprite renderers on objects (their visibility is Visibility.cpp, their drawing the backend's).
#include "platform/graphics/Renderer.h"

#include "platform/core/Object.h"

namespace eng {

SpriteRenderer& GameObject::addRenderer() {
    SpriteRenderer& r = addComponent(renderer_);
    // Renderers are recycled (core/Recycle.h): room for any art's name, so giving one to a
    // renderer made in play never allocates.
    if (r.art.capacity() < 48) r.art.reserve(48);
    return r;
}

}  // namespace eng
