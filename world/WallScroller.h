#pragma once
// What both wall scrollers do (the gameplay's MountainsMover and the tutorial's
// TutMountainsMover): move down by the scene's wall speed every physics step and, once below the
// recycle line, jump one screen height above the highest wall segment; what a recycle then does
// (ramps, rock spawns) is each scroller's own. Each keeps its speed in a static of its own.
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Registry.h"
#include "platform/core/Script.h"

class WallScroller : public eng::Script {
public:
    // Editor fields.
    std::vector<eng::ObjRef> spawnPositionBig;     // big-rock spawn points
    std::vector<eng::ObjRef> spawnPositionSmall;   // small-rock spawn points

    // Set at set-up.
    std::vector<eng::ObjRef> sideBounds;           // every "SideBound" segment
    float cameraY = 0;                             // recycle line (world y)
    float boundHeight = 0;                         // screen height in world units

    void onPhysicsStep() override;

    void Move();
    void Reposition();

    // Registers what both scrollers offer the content files. Their set-ups run late (order
    // 100): the gameplay scroller reads the menu flag that its scene's controller sets first.
    template <class T> static void describe(eng::ClassBuilder<T>& r) {
        r.needsCamera().needsTag("SideBound");
        r.order(100)
            .field("spawnPositionBig", &T::spawnPositionBig)
            .field("spawnPositionSmall", &T::spawnPositionSmall)
            .method("SpawnObstacles", &T::SpawnObstacles);
    }

protected:
    WallScroller(const char* className, const float& speed) : who_(className), speed_(speed) {}

    // Takes every wall segment, the screen height, and the recycle line `screensBelow` screen
    // heights below the main camera's start position.
    void collectSegments(float screensBelow);
    // What a recycle does once the scroller has been lifted.
    virtual void recycled() = 0;

private:
    const char* who_;     // the class name, for error messages
    const float& speed_;  // the scene's wall speed, per physics step
    std::vector<eng::GameObject*> scratch_;        // reused by the set-up's tag lookup
};
