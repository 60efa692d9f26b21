#pragma once
// The one seedable random generator.
namespace eng::Random {
int range(int minInclusive, int maxExclusive);   // uniform integer; min when max <= min
float range(float minInclusive, float maxInclusive);  // uniform real, both ends possible
}  // namespace eng::Random
