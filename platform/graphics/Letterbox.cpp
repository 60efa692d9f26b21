/*
 * Starts from the whole drawable, shrinks at most one side to bring the aspect into range, then
 * centres the result.
 */
#include "platform/graphics/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr double kWidest = 9.0 / 16.0;    // the design screen
constexpr double kNarrowest = 9.0 / 21.0; // the narrowest phone
}  // namespace

GameViewport fitGameScreen(int drawWidth, int drawHeight) {
    GameViewport v;
    const int dw = std::max(1, drawWidth), dh = std::max(1, drawHeight);
    v.w = dw;
    v.h = dh;
    const double aspect = double(dw) / double(dh);
    // For 1920x1080, 1080 * 9/16 = 607.5 rounds to w = 608, and x becomes 656.
    if (aspect > kWidest) v.w = std::clamp(int(std::lround(dh * kWidest)), 1, dw);
    else if (aspect < kNarrowest) v.h = std::clamp(int(std::lround(dw / kNarrowest)), 1, dh);
    v.x = (dw - v.w) / 2;
    v.y = (dh - v.h) / 2;
    return v;
}

}  // namespace eng
