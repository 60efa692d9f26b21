// The browser's art host: SVG art drawn by the browser's own SVG engine (pre.js decodes each
// file into an Image: those the first screen draws before it is shown, the rest in the
// background after it; a file is ready() once decoded), the UI fonts packaged with the page
// under /fonts (ui/TextMetrics.h's fontFile), and no PNG screenshots (the page is its own
// screenshot).
#include "platform/backend/web/BrowserArt.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstdio>

#include "platform/art/SvgArt.h"
#include "platform/graphics/ArtRaster.h"
#include "platform/ui/TextMetrics.h"

namespace eng {

namespace {

// 1: in the package, with its intrinsic size; 0: unknown file.
EM_JS(int, zundo_svg_find, (const char* path, double* w, double* h), {
    var a = Module.zundoArt[UTF8ToString(path)];
    if (!a) return 0;
    HEAPF64[w >> 3] = a.width;
    HEAPF64[h >> 3] = a.height;
    return 1;
});

// 1: decoded (or known not to decode); 0: still to come, and now first in line.
EM_JS(int, zundo_svg_ready, (const char* path), { return Module.zundo.art.ready(UTF8ToString(path)); });

// 1 while files are still to be decoded.
EM_JS(int, zundo_art_pending, (), { return Module.zundo.art.pending() > 0 ? 1 : 0; });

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

// Draws the art over a w x h scratch canvas (one that may stay on the GPU: nothing reads it back)
// and copies that into the texture bound in WebGL. The canvas's straight-alpha RGBA is what an
// ABGR8888 texture of SDL's holds.
EM_JS(int, zundo_svg_upload, (const char* path, int w, int h), {
    var a = Module.zundoArt[UTF8ToString(path)];
    if (!a || !a.image || typeof GLctx === 'undefined' || !GLctx) return 0;
    var c = Module.zundoUpload || (Module.zundoUpload = document.createElement('canvas'));
    c.width = w;
    c.height = h;
    var g = c.getContext('2d');
    if (!g) return 0;
    g.clearRect(0, 0, w, h);
    g.drawImage(a.image, 0, 0, w, h);
    GLctx.texSubImage2D(GLctx.TEXTURE_2D, 0, 0, 0, GLctx.RGBA, GLctx.UNSIGNED_BYTE, c);
    // A canvas of the last size would hold its memory until the next art.
    c.width = 1;
    c.height = 1;
    return 1;
});

class BrowserImage : public ArtImage {
public:
    explicit BrowserImage(std::string file) : file_(std::move(file)) {}
    bool render(int w, int h, std::vector<uint32_t>& argb, std::string& error) override {
        argb.resize(size_t(w) * size_t(h));
        if (zundo_svg_draw(file_.c_str(), w, h, argb.data())) return true;
        error = "the browser could not decode or draw it";
        return false;
    }
    bool ready() override { return decoded_ || (decoded_ = zundo_svg_ready(file_.c_str()) != 0); }

private:
    std::string file_;
    bool decoded_ = false;
};

}  // namespace

bool uploadBrowserArt(const std::string& file, SDL_Texture* texture, int w, int h) {
    if (SDL_GL_BindTexture(texture, nullptr, nullptr) != 0) return false;  // SDL's software renderer
    const bool done = zundo_svg_upload(file.c_str(), w, h) != 0;
    SDL_GL_UnbindTexture(texture);
    return done;
}

std::unique_ptr<ArtImage> openArtImage(const std::string& file, std::string& error) {
    double w = 0, h = 0;
    const int found = zundo_svg_find(file.c_str(), &w, &h);
    if (found == 0) {
        error = "no such file in the page's package";
        return nullptr;
    }
    auto art = std::make_unique<BrowserImage>(file);
    art->width = w > 0 ? w : 100;
    art->height = h > 0 ? h : 100;
    return art;
}

bool artHostBusy() { return zundo_art_pending() != 0; }

// The content loader's check of an art file (art/SvgArt.h). The web build has neither librsvg
// nor libxml2, and the browser decodes most files only after the first frame: the check is that
// the file came in the package (the same content passes the full check on the desktop and in
// CI; a file the browser cannot decode is reported when it is first drawn).
std::string SvgArt::check(const std::string& file) {
    double w = 0, h = 0;
    if (zundo_svg_find(file.c_str(), &w, &h) == 0) return "no such file in the page's package";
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
