// Sprite renderers on objects (their visibility is Visibility.cpp, their drawing the backend's),
// and the tiles of repeated sprites.
#include "platform/graphics/Renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Object.h"

namespace eng {

SpriteRenderer& GameObject::addRenderer() {
    SpriteRenderer& r = addComponent(renderer_);
    // Renderers are recycled (core/Recycle.h): room for any art's name, so giving one to a
    // renderer made in play never allocates.
    if (r.art.capacity() < 48) r.art.reserve(48);
    return r;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// A strip given by length covers it with whole tiles and one cut last tile; a share of the last
// tile this small is rounding, not a tile.
constexpr double kShareSlack = 1e-4;

struct Strip {
    double step = 0;       // tile size along the axis (world units at scale 1)
    double across = 0;     // tile size across it
    bool endless = false;  // wraps
    long count = 1;        // tiles, when not endless
    double lastShare = 1;  // share of the last tile that is drawn
};

Strip stripOf(const SpriteRenderer& r) {
    Strip s;
    const bool alongX = r.repeat.axis == SpriteRepeat::X;
    s.step = std::fabs(double(alongX ? r.size.x : r.size.y));
    s.across = std::fabs(double(alongX ? r.size.y : r.size.x));
    if (r.repeat.axis == SpriteRepeat::None) return s;  // one tile
    s.endless = r.repeat.wrap;
    if (s.endless || !(s.step > 0)) return s;
    if (r.repeat.length > 0) {
        const double n = double(r.repeat.length) / s.step;
        s.count = std::max(1L, long(std::min(std::ceil(n - kShareSlack), double(kMaxTilesSeen) * 1e6)));
        s.lastShare = std::clamp(n - double(s.count - 1), kShareSlack, 1.0);
    } else {
        s.count = std::max(1, r.repeat.count);
    }
    return s;
}

}  // namespace

TileSpan tilesIn(const SpriteRenderer& r, Vec3 pos, float degrees, Vec3 scale, float minX, float minY, float maxX,
                 float maxY) {
    const Strip s = stripOf(r);
    const double sx = scale.x, sy = scale.y;
    if (!(std::fabs(sx) > 1e-12 && std::fabs(sy) > 1e-12) || !(s.step > 0)) return {};
    // The rectangle's corners in the sprite's own space (unrotated, unscaled), where tile k spans
    // [k - 1/2, k + 1/2] steps along the axis and the strip is `across` wide around it.
    const double a = double(degrees) * (kPi / 180.0), c = std::cos(a), sn = std::sin(a);
    double uMin = INFINITY, uMax = -INFINITY, vMin = INFINITY, vMax = -INFINITY;
    for (float X : {minX, maxX})
        for (float Y : {minY, maxY}) {
            const double dx = double(X) - pos.x, dy = double(Y) - pos.y;
            const double lx = (c * dx + sn * dy) / sx, ly = (-sn * dx + c * dy) / sy;
            const bool alongX = r.repeat.axis == SpriteRepeat::X;
            const double u = alongX ? lx : ly, v = alongX ? ly : lx;
            uMin = std::min(uMin, u);
            uMax = std::max(uMax, u);
            vMin = std::min(vMin, v);
            vMax = std::max(vMax, v);
        }
    if (!std::isfinite(uMin) || !std::isfinite(uMax) || !std::isfinite(vMin) || !std::isfinite(vMax)) return {};
    if (vMax < -s.across / 2 || vMin > s.across / 2) return {};
    if (!s.endless) {
        uMin = std::max(uMin, -s.step / 2);
        uMax = std::min(uMax, -s.step / 2 + (double(s.count - 1) + s.lastShare) * s.step);
        if (uMin > uMax) return {};
    }
    const double first = std::ceil(uMin / s.step - 0.5), last = std::floor(uMax / s.step + 0.5);
    constexpr double kFar = 1e15;  // beyond this a tile index means nothing (and would overflow)
    if (std::fabs(first) > kFar || std::fabs(last) > kFar) return {};
    TileSpan t{long(first), long(last)};
    if (!s.endless) {
        t.first = std::max(t.first, 0L);
        t.last = std::min(t.last, s.count - 1);
    }
    if (t.size() > kMaxTilesSeen) t.last = t.first + kMaxTilesSeen - 1;
    return t;
}

Tile tileAt(const SpriteRenderer& r, long k, Vec3 pos, float degrees, Vec3 scale) {
    if (r.repeat.axis == SpriteRepeat::None) return {pos, 1};
    const Strip s = stripOf(r);
    double along = double(k) * s.step;
    double share = 1;
    if (!s.endless && k == s.count - 1 && s.lastShare < 1) {
        share = s.lastShare;
        along -= (1 - share) * s.step / 2;  // the drawn part starts where the tile does
    }
    const double a = double(degrees) * (kPi / 180.0), c = std::cos(a), sn = std::sin(a);
    double lx = 0, ly = 0;
    if (r.repeat.axis == SpriteRepeat::X) lx = along * scale.x;
    else ly = along * scale.y;
    const Vec3 at{float(double(pos.x) + c * lx - sn * ly), float(double(pos.y) + sn * lx + c * ly), pos.z};
    return {at, float(share)};
}

}  // namespace eng
