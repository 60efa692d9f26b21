#pragma once
// Sprite renderers: an SVG from content/art drawn at a size in world units, with sorting order,
// tint and alpha, once or repeated side by side along one of its object's axes. Visibility
// against the main camera is worked out every frame, headless too, for the renderers whose
// answer someone uses (GameObject::watchesVisibility).
#include <cstdint>
#include <string>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace eng {

// A sprite repeated side by side along one of its object's own axes (a backdrop layer is one
// object): tile k is centred k sprite sizes along the axis from the object, tile 0 on it.
struct SpriteRepeat {
    enum Axis { None = -1, X = 0, Y = 1 };
    int axis = None;    // None: the sprite is drawn once
    int count = 1;      // tiles 0 .. count-1, when length is 0
    float length = 0;   // > 0: the tiles cover exactly this far (world units at scale 1); the last is cut
    bool wrap = false;  // endless both ways (count and length unused), so the strip never runs out
};

struct SpriteRenderer {
    // What visibility reads every frame comes first (one cache line), then the rest.
    Vec2 size{1, 1};               // world units at scale 1
    bool enabled = true;           // disabled renderers are neither drawn nor visible
    // Seen by the main camera at the last visibility pass. The pass works out only renderers
    // someone uses: those of objects with a script told onBecameHidden, and those read here
    // before. The first read of any other renderer works it out on the spot, against the main
    // camera as it stands, and has the passes work it out from then on.
    bool isVisible() const;

    // Engine side.
    mutable bool visible_ = false;  // see isVisible
    // What visible_ was last worked out from: while the object's transform, the size and the
    // view stay the same, so does the answer.
    bool seenValid_ = false;
    // A hidden sprite well clear of the view, as last worked out: while nothing but its parent's
    // position changes, and that by less than farGap_, it is still hidden (a back-mountain tile
    // far above the screen is not looked at again until its layer has brought it close). The
    // object clears farValid_ itself when its own transform, parent or shape change
    // (GameObject::watchTransform), so the test reads this renderer and the parent alone.
    bool farValid_ = false;
    bool extentsValid_ = false;    // extents_ holds for extentsShape_ and extentsSize_
    uint64_t seenVersion_ = 0;     // GameObject::transformVersion then
    const GameObject* farParentObject_ = nullptr;  // the parent then
    Vec2 seenSize_{};
    float seenView_[4] = {};       // the view rectangle then
    Vec2 farParent_{};             // the parent's world position then
    float farGap_ = 0;             // how far it may move before it has to be looked at again
    // The half extents of the sprite's world box, kept while its world rotation, scale and size
    // stay (an object that only moves keeps them).
    uint64_t extentsShape_ = 0;    // GameObject::shapeVersion then
    Vec2 extentsSize_{};
    Vec2 extents_{};

    GameObject* owner = nullptr;  // the object drawn
    std::string art;               // file name in content/art ("rock_small.svg"); empty draws nothing
    int order = 0;                 // sorting order: higher draws on top
    Color color{};                 // tint; color.a is the alpha
    SpriteRepeat repeat;           // drawn once unless repeat.axis is set
    int artId = -1;                // resolved by the graphics backend
    // Motion over the last physics step, kept only while something draws (Engine::drawnPose).
    Vec3 stepFrom_{};              // world position when the step began
    Vec3 stepTo_{};                // world position when the step ended
    float stepFromRot_ = 0;        // world rotation when the step began
    float stepToRot_ = 0;          // world rotation when the step ended
    long stepFromNo_ = -1;         // the step whose start stepFrom_ holds (-1: none)
    long stepToNo_ = -1;           // the step whose smooth motion stepFrom_..stepTo_ holds (-1: none)
};

// The tiles of a repeated sprite that a world rectangle touches, for a sprite at world position
// `pos`, rotation `degrees` and world scale `scale`: indices first..last (empty when last <
// first). Touching edges count. Drawing asks for at most kMaxTilesSeen tiles.
struct TileSpan {
    long first = 0, last = -1;                                  // tile indices, inclusive
    bool empty() const { return last < first; }                 // no tile touches the rectangle
    long size() const { return empty() ? 0 : last - first + 1; }  // how many tiles
};
constexpr long kMaxTilesSeen = 4096;  // a strip of tiny tiles cannot stall a frame
TileSpan tilesIn(const SpriteRenderer& r, Vec3 pos, float degrees, Vec3 scale, float minX, float minY, float maxX,
                 float maxY);
// Tile k of a repeated sprite: its world centre, and the share of a whole tile it shows along the
// axis (1, or less for the cut last tile of a strip given by length). The centre is computed in
// double, so a layer that has sunk far still draws its tiles where they belong.
struct Tile {
    Vec3 center;      // world position of the tile's (drawn part's) centre
    float share = 1;  // drawn part of the tile along the repeat axis, from its near end: 0 < share <= 1
};
Tile tileAt(const SpriteRenderer& r, long k, Vec3 pos, float degrees, Vec3 scale);

class Runtime;
// Engine side (Visibility.cpp): tests every renderer against the main camera's view and calls
// onBecameHidden on the scripts of objects whose visible renderer is not visible any more.
void updateVisibility(Runtime& e);

}  // namespace eng
