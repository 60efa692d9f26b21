#pragma once
// The screen's extent in world units as the main camera sees it: twice the world point of the
// view's top-right corner. Computed on every read; throws eng::MissingReference without a main
// camera (the asking script call stops there).
class ScreenSize {
public:
    static float GetScreenToWorldWidth();
    static float GetScreenToWorldHeight();
};
