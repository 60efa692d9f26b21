#pragma once
// The browser's game loop: the page's canvas as the window (SDL's emscripten video, sized by
// the page at the device's pixel ratio, letterboxed), touches and keys to the engine's input,
// one engine frame per animation frame of the browser (nothing blocks: the loop and the engine
// live on the heap for the life of the page), the game paused when the page is hidden, and the
// save file copied to IndexedDB after every write.
#include <memory>

namespace eng {

class Engine;
class SdlGraphics;

class BrowserLoop {
public:
    BrowserLoop();
    ~BrowserLoop();  // the page ends first in practice; frees the window and its textures
    // Opens the canvas as a window for `engine` (kept, not owned). False with one stderr line
    // when no renderer can be made.
    bool open(Engine& engine);
    void start();                    // hands the frames to the browser; returns at once
    void pageVisible(bool visible);  // the page was hidden (tab switch, screen off) or shown again
    // Every frame advances the game by `seconds` whatever the real time between frames (the
    // page address's `step`, for tests: their taps meet the same rocks at any frame rate).
    void setFixedStep(double seconds) { fixedStepMs_ = seconds * 1000.0; }
    static BrowserLoop* running();   // the loop started last (the page's callbacks reach it)
    // Game-screen pixels (origin top-left) to the page's CSS pixels over the canvas.
    void gameToPage(float x, float y, float& pageX, float& pageY) const;
    Engine* engine() const { return engine_; }  // the engine it runs
    SdlGraphics* graphics() const { return graphics_.get(); }  // what draws the canvas (null before open)

private:
    static void tick(void* self);
    static void renderSound(void* self);
    void frame();
    void cancelFingers();

    Engine* engine_ = nullptr;
    struct Sdl;
    std::unique_ptr<Sdl> sdl_;
    std::unique_ptr<SdlGraphics> graphics_;
    double last_ = 0;           // ms of the last frame (0: none yet, or the page was hidden)
    double fixedStepMs_ = 0;    // above 0: each frame's step, in place of the real time
    long frames_ = 0;           // frames shown
    bool ranFirst_ = false;     // the engine's first frame ran (it may not be shown yet)
    double pixelRatio_ = 0;     // the device's pixel ratio the canvas was last sized for
    long storeWrites_ = 0;      // the store's write count already copied to IndexedDB
    bool backAfterFrame_ = false;  // the page is shown again: in front once the next frame ran
};

}  // namespace eng
