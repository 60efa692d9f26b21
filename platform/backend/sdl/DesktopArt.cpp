// The desktop's art host: SVG art through art/ (checked, parsed by librsvg) drawn into cairo
// surfaces, the UI fonts found by fontconfig (ui/TextMetrics.h's fontFile), screenshots written
// by cairo.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

#include "platform/art/SvgArt.h"
#include "platform/graphics/ArtRaster.h"
#include "platform/ui/TextMetrics.h"

namespace eng {

namespace {

// Asks fontconfig for the file of the closest match to `pattern`. The match can be another family
// when the wanted one is not installed, so `fallback` is returned only when a step fails or no
// file name comes back.
std::string locateFont(const char* pattern, const char* fallback) {
    std::string path;
    if (FcConfig* cfg = FcInitLoadConfigAndFonts()) {
        if (FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern))) {
            // FcFontMatch expects both substitutions to have been applied to the pattern first;
            // without them the match can be wrong.
            FcConfigSubstitute(cfg, pat, FcMatchPattern);
            FcDefaultSubstitute(pat);
            FcResult res;
            if (FcPattern* match = FcFontMatch(cfg, pat, &res)) {
                FcChar8* file = nullptr;
                // The string belongs to `match`, so it is copied into `path` before the pattern is
                // destroyed.
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                    path = reinterpret_cast<const char*>(file);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pat);
        }
        FcConfigDestroy(cfg);
    }
    return path.empty() ? std::string(fallback) : path;
}

// cairo's premultiplied ARGB to straight alpha, copied row by row into `out`.
void unpremultiply(const unsigned char* data, int w, int h, int stride, std::vector<uint32_t>& out) {
    // The output is packed, with pixel (x, y) at y * w + x, while source rows are `stride` bytes
    // apart and may be padded.
    out.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint32_t* dst = out.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            uint32_t a = p >> 24;
            // Alpha 0 would divide by zero below, and at 255 the straight and premultiplied values
            // are the same.
            if (a == 0 || a == 255) {
                dst[x] = p;
                continue;
            }
            uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Adding a / 2 rounds to nearest: with a = 128, a stored 64 gives (16320 + 64) / 128 =
            // 128. The cap keeps a channel larger than its alpha from spilling into the next one's
            // bits.
            r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
            g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
            b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

class DesktopImage : public ArtImage {
public:
    // The size is read through `svg_` because the parameter is already moved from, and so null,
    // when the body runs.
    explicit DesktopImage(std::unique_ptr<SvgArt> svg) : svg_(std::move(svg)) {
        width = svg_->width();
        height = svg_->height();
    }

    bool render(int w, int h, std::vector<uint32_t>& argb, std::string& error) override {
        cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        // cairo reports failure through the surface's status rather than a null pointer, and even
        // a failed surface is destroyed.
        if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(cs);
            error = "cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " surface";
            return false;
        }
        cairo_t* cr = cairo_create(cs);
        const bool ok = svg_->render(cr, w, h, error);
        cairo_destroy(cr);
        // Pending drawing must reach the pixels before they are read directly. On a failed draw
        // `argb` is left untouched.
        cairo_surface_flush(cs);
        if (ok) unpremultiply(cairo_image_surface_get_data(cs), w, h, cairo_image_surface_get_stride(cs), argb);
        cairo_surface_destroy(cs);
        return ok;
    }

private:
    std::unique_ptr<SvgArt> svg_;
};

}  // namespace

bool artHostBusy() { return false; }

std::unique_ptr<ArtImage> openArtImage(const std::string& file, std::string& error) {
    std::unique_ptr<SvgArt> svg = SvgArt::load(file, error);
    if (!svg) return nullptr;
    return std::make_unique<DesktopImage>(std::move(svg));
}

const std::string& fontFile(bool bold) {
    // Both faces are looked up once, on the first call whichever is asked for, and the returned
    // references stay valid afterwards.
    static const std::string regular = locateFont("DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    static const std::string boldFace =
        locateFont("DejaVu Sans:bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    return bold ? boldFace : regular;
}

// `pitch` is the source row length in bytes, not pixels. RGB24 ignores the top byte of each pixel,
// so the image is written opaque.
bool writePng(const std::string& path, int w, int h, const uint32_t* xrgb, size_t pitch) {
    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(cs);
        return false;
    }
    cairo_surface_flush(cs);
    unsigned char* data = cairo_image_surface_get_data(cs);
    const int stride = cairo_image_surface_get_stride(cs);
    for (int y = 0; y < h; ++y)
        std::memcpy(data + size_t(y) * size_t(stride), reinterpret_cast<const unsigned char*>(xrgb) + size_t(y) * pitch,
                    size_t(w) * 4);
    // Tells cairo the pixels were changed behind its back, pairing with the flush before the
    // direct writes.
    cairo_surface_mark_dirty(cs);
    const bool ok = cairo_surface_write_to_png(cs, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(cs);
    return ok;
}

}  // namespace eng
