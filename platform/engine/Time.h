#pragma once
// Game time: the global time scale, frame deltas and the fixed physics step.
namespace eng::Time {
float scale();                 // the global time scale
void setScale(float s);        // sets the global time scale (0 stops physics and scaled timers)
float delta();                 // this frame's scaled delta (seconds)
float unscaledDelta();         // this frame's real delta (seconds)
double time();                 // game time since start (scaled seconds)
double unscaledTime();         // real time since start
float fixedDelta();            // the physics step: 0.02 s of game time
long frame();                  // frames run so far (the current frame's number)
}  // namespace eng::Time
