#pragma once
// The browser's way of drawing art straight into the GPU (SdlGraphics::setArtUpload).
#include <string>

struct SDL_Texture;

namespace eng {

// Draws the SVG `file` over a w x h scratch canvas and copies it into `texture` (ABGR8888, made
// by SDL's WebGL renderer) on the GPU; false where that cannot be done (no WebGL, the file not
// decoded): the pixels then go the usual way.
bool uploadBrowserArt(const std::string& file, SDL_Texture* texture, int w, int h);

}  // namespace eng
