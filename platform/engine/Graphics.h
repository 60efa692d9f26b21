#pragma once
// Drawing: sprites through the main camera, then UI canvases. The engine draws each frame
// through this interface; a backend implements it (backend/sdl/SdlGraphics.h). Game scripts
// never see it.
#include <string>

namespace eng {

class Engine;

class Graphics {
public:
    virtual ~Graphics() = default;  // frees the textures
    virtual void drawFrame(Engine& engine) = 0;                 // draws the current scene
    virtual bool saveScreenshot(const std::string& pngPath) = 0; // the last drawn frame; false on failure
    virtual void resize(int /*pixelWidth*/, int /*pixelHeight*/) {}  // the drawable changed size
    // True while the host still prepares art in the background (the browser decoding files):
    // a scene loaded in the background waits to show until it is done, so it shows whole.
    virtual bool busy() const { return false; }
};

}  // namespace eng
