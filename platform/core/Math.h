#pragma once
// Small value types shared by the engine and the game's scripts.
#include <cmath>

namespace eng {

struct Vec2 {
    float x = 0, y = 0;  // components
    constexpr Vec2() = default;  // zero
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;  // exact comparison
    float length() const { return std::sqrt(x * x + y * y); }  // Euclidean length
};

struct Vec3 {
    float x = 0, y = 0, z = 0;  // components
    constexpr Vec3() = default;  // zero
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;  // exact comparison
    constexpr Vec2 xy() const { return {x, y}; }  // drops z
};

// RGBA colour, each channel 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;  // white by default
    constexpr bool operator==(const Color&) const = default;  // exact comparison
};

}  // namespace eng
