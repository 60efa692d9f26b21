#pragma once
// The wall segments ("SideBound") that the wall scrollers recycle above.
#include <string>
#include <vector>

#include "platform/core/Object.h"

// World y of the highest segment, taking the first as the start and each later one only when
// strictly higher. Throws eng::MissingReference when there is none or one has been destroyed.
inline float HighestSideBoundY(const std::vector<eng::ObjRef>& sideBounds, const char* who) {
    if (sideBounds.empty()) throw eng::MissingReference(std::string(who) + ": no \"SideBound\" segment");
    float top = sideBounds[0]->worldPosition().y;
    for (size_t i = 1; i < sideBounds.size(); ++i) {
        float y = sideBounds[i]->worldPosition().y;
        if (y > top) top = y;
    }
    return top;
}
