// The browser's art host: SVG art drawn by the browser's own SVG engine (every file was decoded
// into an Image before main(), see pre.js), the UI fonts packaged with the page under /fonts
// (ui/TextMetrics.h's fontFile), and no
// PNG screenshots (the page is its own screenshot).
#include <emscripten.h>

#include <cstdio>

#include "platform/art/SvgArt.h"
#include "platform/graphics/ArtRaster.h"
#include "platform/ui/TextMetrics.h"

namespace eng {

namespace {

// 1: decoded, with its intrinsic size; 0: unknown file; -1: the browser could not decode it.
EM_JS(int, zundo_svg_find, (const char* path, double* w, double* h), {
    var a = Module.zundoArt[UTF8ToString(path)];
    if (!a) return 0;
    if (!a.image) return -1;
    HEAPF64[w >> 3] = a.width;
    HEAPF64[h >> 3] = a.height;
    return 1;
});

// Draws the art over w x h pixels of a scratch canvas and copies them out as 0xAARRGGBB words
// (the canvas gives straight-alpha RGBA bytes).
EM_JS(int, zundo_svg_draw, (const char* path, int w, int h, uint32_t* out), {
    var a = Module.zundoArt[UTF8ToString(path)];
    if (!a || !a.image) return 0;
    var c = Module.zundoRaster;
    if (!c) {
        c = Module.zundoRaster = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(w, h)
                                                                         : document.createElement('canvas');
    }
    c.width = w;
    c.height = h;
    var g = c.getContext('2d', { willReadFrequently: true });
    if (!g) return 0;
    g.clearRect(0, 0, w, h);
    g.drawImage(a.image, 0, 0, w, h);
    var src = new Uint32Array(g.getImageData(0, 0, w, h).data.buffer);
    var dst = HEAPU32.subarray(out >> 2, (out >> 2) + w * h);
    for (var i = 0; i < src.length; i++) {
        var p = src[i];
        dst[i] = (p & 0xff00ff00) | ((p & 0xff) << 16) | ((p >>> 16) & 0xff);
    }
    return 1;
});

class BrowserImage : public ArtImage {
public:
    explicit BrowserImage(std::string file) : file_(std::move(file)) {}
    bool render(int w, int h, std::vector<uint32_t>& argb, std::string& error) override {
        argb.resize(size_t(w) * size_t(h));
        if (zundo_svg_draw(file_.c_str(), w, h, argb.data())) return true;
        error = "the browser cannot draw it";
        return false;
    }

private:
    std::string file_;
};

}  // namespace

std::unique_ptr<ArtImage> openArtImage(const std::string& file, std::string& error) {
    double w = 0, h = 0;
    const int found = zundo_svg_find(file.c_str(), &w, &h);
    if (found == 0) {
        error = "no such file in the page's package";
        return nullptr;
    }
    if (found < 0) {
        error = "the browser could not decode it";
        return nullptr;
    }
    auto art = std::make_unique<BrowserImage>(file);
    art->width = w > 0 ? w : 100;
    art->height = h > 0 ? h : 100;
    return art;
}

// The content loader's check of an art file (art/SvgArt.h). The web build has neither librsvg
// nor libxml2: the browser has decoded the file before main() (the same content passes the full
// check on the desktop and in CI), so the check is that decoding.
std::string SvgArt::check(const std::string& file) {
    double w = 0, h = 0;
    const int found = zundo_svg_find(file.c_str(), &w, &h);
    if (found == 0) return "no such file in the page's package";
    if (found < 0) return "the browser could not decode it";
    return "";
}

std::string SvgArt::checkFile(const std::string& file) { return check(file); }

const std::string& fontFile(bool bold) {
    static const std::string regular = "/fonts/DejaVuSans.ttf", boldFace = "/fonts/DejaVuSans-Bold.ttf";
    return bold ? boldFace : regular;
}

bool writePng(const std::string& path, int, int, const uint32_t*, size_t) {
    std::fprintf(stderr, "zundo: %s: screenshots are not saved in the browser\n", path.c_str());
    return false;
}

}  // namespace eng
