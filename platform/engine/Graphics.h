#pragma once
// Drawing: sprites through the main camera, then UI canvases. Game scripts never see this.
#include <memory>
#include <string>

namespace eng {

class Engine;

class Graphics {
public:
    virtual ~Graphics() = default;  // frees the textures
    virtual void drawFrame(Engine& engine) = 0;                 // draws the current scene
    virtual bool saveScreenshot(const std::string& pngPath) = 0; // the last drawn frame; false on failure
    virtual void resize(int /*pixelWidth*/, int /*pixelHeight*/) {}  // the drawable changed size
};

// An offscreen target of the given pixel size (headless screenshots), with the game screen
// letterboxed inside it as a window of that size shows it (Screen::fit).
std::unique_ptr<Graphics> makeOffscreenGraphics(const std::string& contentDir, int width, int height);

}  // namespace eng
