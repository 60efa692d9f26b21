#pragma once
// What drawing needs from the host besides SDL: SVG art turned into pixels and PNG files for
// screenshots (and the UI fonts' files: ui/TextMetrics.h's fontFile). The desktop serves them
// through art/ (librsvg), cairo and fontconfig (backend/sdl/DesktopArt.cpp); the browser with
// its own SVG engine and the fonts packaged with the page (backend/web/BrowserArt.cpp). One of
// the two is linked into each build.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

// One parsed SVG file.
class ArtImage {
public:
    virtual ~ArtImage() = default;  // frees the parsed document
    double width = 100, height = 100;  // intrinsic size in SVG user units (100 when it has none)
    // Draws the art stretched over w x h pixels into `argb` (w*h words 0xAARRGGBB, straight
    // alpha, rows top to bottom); false with the reason in `error`.
    virtual bool render(int w, int h, std::vector<uint32_t>& argb, std::string& error) = 0;
    // False while the host still prepares the file (the browser decoding it in the background;
    // asking moves it to the front): there is nothing to draw yet, ask again next frame.
    virtual bool ready() { return true; }
};

// Parses an SVG file; null with the reason in `error`.
std::unique_ptr<ArtImage> openArtImage(const std::string& file, std::string& error);

// True while the host still prepares art files in the background (the browser decodes its SVGs
// after the first frame); the desktop never does.
bool artHostBusy();

// Writes w x h pixels (words 0x00RRGGBB, `pitch` bytes a row) as a PNG; false on failure.
bool writePng(const std::string& path, int w, int h, const uint32_t* xrgb, size_t pitch);

}  // namespace eng
