// Drawing with SDL2: SVG art rasterized by the host (graphics/ArtRaster.h) into cached
// textures, labels by SDL2_ttf, UI widgets, and PNG screenshots.
#include "platform/backend/sdl/SdlGraphics.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/core/Object.h"
#include "platform/core/Printable.h"
#include "platform/graphics/Renderer.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/UI.h"

namespace eng {

namespace {

// A raster is reused while the wanted size stays within this fraction of it (the renderer
// scales the small difference); past it the art is rasterized again at the new size.
constexpr float kRasterSlack = 0.04f;
// A raster up to this much larger each way also serves (drawn smaller it loses nothing worth a
// new rasterization): an animated scale (a pulse, a squash and stretch) settles on a few rasters
// instead of rasterizing again at every turn of the cycle.
constexpr float kRasterShrink = 1.5f;
constexpr size_t kRastersPerArt = 8;   // sizes kept per art (animated scales), least recent dropped
// Art is rasterized at most twice the game screen's size each way, and at most one and a half
// screens of pixels (keeping its shape): a bigger sprite shows only part of itself, drawn from
// that raster, a little softer (in this game such sprites are flat colour: faders and flashes,
// which would otherwise take 64 MB at 4096 x 4096, and 33 MB each at twice a 1082 x 2402 screen).
constexpr int kScreensPerRaster = 2;
constexpr float kScreenAreasPerRaster = 1.5f;
// Rasters kept: past the budget the least recently drawn go at the end of a frame (never what
// that frame drew: a frame that needs more keeps it all), so memory holds what is drawn and a
// scene or panel seen again seldom has to rasterize again. The budget follows the game screen:
// a scene's layers are screen-sized (sky, mountains, walls, panels), kScreensOfArt of them at
// any pixel ratio, and never less than kMinRasterBudget.
constexpr size_t kMinRasterBudget = size_t(32) << 20;
constexpr size_t kScreensOfArt = 14;
constexpr size_t kSizesRemembered = 16;  // sizes per art remembered to count rasterizing again
constexpr int kMaxRaster = 4096;
constexpr long kEvictEvery = 300;      // frames between sweeps of unused label textures
// A label's texture stands in for it while its size moves and stays within these of the size
// asked for (texture size / size asked): up to half as large again (drawn smaller, as art's
// rasters are), or a little smaller (drawn a little larger).
constexpr float kTextStandInLarger = kRasterShrink;
constexpr float kTextStandInSmaller = 0.9f;

constexpr float kPressedShade = 0.75f; // a pressed button's colour factor
constexpr float kDimmedAlpha = 0.5f;   // a button that is not interactable

// Clamps first, so out-of-range colours saturate instead of wrapping: 0.5 becomes 128, 1.7 becomes
// 255.
Uint8 byte(float v) { return Uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

Color times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

std::unique_ptr<Graphics> makeOffscreenGraphics(const std::string& contentDir, int width, int height) {
    std::unique_ptr<SdlGraphics> g = SdlGraphics::offscreen(contentDir, width, height);
    if (g) {
        const Screen::Rect r = Screen::fit(width, height);
        g->setGameScreen(r.x, r.y, r.w, r.h);
    }
    return g;
}

// Returns null for an empty size or when SDL fails. The object made here owns both the surface and
// its renderer.
std::unique_ptr<SdlGraphics> SdlGraphics::offscreen(const std::string& contentDir, int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        std::fprintf(stderr, "zundo: cannot create a %dx%d offscreen surface (%s)\n", w, h, SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    if (!r) {
        std::fprintf(stderr, "zundo: cannot create a software renderer (%s)\n", SDL_GetError());
        SDL_FreeSurface(s);
        return nullptr;
    }
    return std::unique_ptr<SdlGraphics>(new SdlGraphics(contentDir, r, s, w, h));
}

// The window's form: a null surface_ marks the renderer as the caller's, and the destructor then
// leaves it alone.
SdlGraphics::SdlGraphics(const std::string& contentDir, SDL_Renderer* renderer, int w, int h)
    : SdlGraphics(contentDir, renderer, nullptr, w, h) {}

SdlGraphics::SdlGraphics(const std::string& contentDir, SDL_Renderer* renderer, SDL_Surface* surface, int w, int h)
    : contentDir_(contentDir), renderer_(renderer), surface_(surface), w_(w), h_(h) {
    // Remembered so that font() gives up early without SDL_ttf, and so that TTF_Quit is called
    // only to match a successful TTF_Init.
    ttfReady_ = TTF_Init() == 0;
    boldFontPath_ = fontFile(true);
    fontPath_ = fontFile(false);
    sprites_.reserve(512);
    canvases_.reserve(16);
    childScratch_.resize(16);
    for (auto& v : childScratch_) v.reserve(32);
    texts_.reserve(64);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

SdlGraphics::~SdlGraphics() {
    dropTextures();
    if (white_) SDL_DestroyTexture(white_);
    arts_.clear();
    for (auto* m : {&fonts_, &boldFonts_})
        for (auto& [px, f] : *m) TTF_CloseFont(f);
    if (ttfReady_) TTF_Quit();
    if (surface_) {
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
}

void SdlGraphics::dropTextures() {
    for (Art& a : arts_) {
        for (Raster& r : a.rasters) SDL_DestroyTexture(r.tex);
        a.rasters.clear();
    }
    rasterBytes_ = 0;
    for (auto& [t, e] : texts_) SDL_DestroyTexture(e.tex);
    texts_.clear();
    copiesLog_.clear();
}

void SdlGraphics::resize(int pixelWidth, int pixelHeight) {
    if (pixelWidth <= 0 || pixelHeight <= 0 || (pixelWidth == w_ && pixelHeight == h_)) return;
    if (surface_) {
        // Offscreen: a new surface and renderer; textures belong to the old renderer.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pixelWidth, pixelHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
        if (!r) {
            if (s) SDL_FreeSurface(s);
            std::fprintf(stderr, "zundo: cannot resize the offscreen target to %dx%d (%s)\n", pixelWidth, pixelHeight,
                         SDL_GetError());
            return;
        }
        dropTextures();
        if (white_) SDL_DestroyTexture(white_);
        white_ = nullptr;
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
        surface_ = s;
        renderer_ = r;
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        if (const uint32_t format = textureFormat_) {
            textureFormat_ = 0;
            setTextureFormat(format);
        }
    }
    // Art rasters that no longer fit are replaced as they are drawn, a few a frame (artTexture).
    w_ = pixelWidth;
    h_ = pixelHeight;
    if (!surface_) screenChanged();  // a window keeps its textures (offscreen ones went with the renderer)
}

void SdlGraphics::screenChanged() {
    catchingUp_ = true;
    changedFrame_ = true;
}

void SdlGraphics::setViewportOrigin(int x, int y) {
    vx_ = x;
    vy_ = y;
}

void SdlGraphics::setGameScreen(int x, int y, int w, int h) {
    if (!surface_ || w <= 0 || h <= 0) return;
    vx_ = std::clamp(x, 0, surface_->w - 1);
    vy_ = std::clamp(y, 0, surface_->h - 1);
    const int oldW = w_, oldH = h_;
    w_ = std::min(w, surface_->w - vx_);
    h_ = std::min(h, surface_->h - vy_);
    if (w_ != oldW || h_ != oldH) screenChanged();
}

// ---------------------------------------------------------------------------------------------
// Art

int SdlGraphics::artIndex(std::string_view name) {
    auto it = artByName_.find(name);
    if (it != artByName_.end()) return it->second;
    Art a;
    a.name = std::string(name);
    std::string file = contentDir_ + "/art/" + a.name;
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".svg") != 0) file += ".svg";
    std::string error;
    a.file = file;
    a.svg = openArtImage(file, error);
    if (!a.svg) {
        std::fprintf(stderr, "zundo: %s: cannot load art (%s)\n", printable(file).c_str(), error.c_str());
        a.failed = true;
    }
    arts_.push_back(std::move(a));
    int id = int(arts_.size()) - 1;
    artByName_.emplace(arts_.back().name, id);
    return id;
}

// The art is stretched to fill the whole w x h raster: a sprite's size decides its shape.
SDL_Texture* SdlGraphics::rasterize(Art& a, int w, int h) {
    if (upload_) {
        SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (tex && upload_(a.file, tex, w, h)) {
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            ++stats_.artRasterized;
            return tex;
        }
        if (tex) SDL_DestroyTexture(tex);
    }
    std::string error;
    if (!a.svg->render(w, h, pixels_, error)) {
        std::fprintf(stderr, "zundo: %s/art/%s: cannot draw art (%s)\n", printable(contentDir_).c_str(),
                     printable(a.name).c_str(), error.c_str());
        a.failed = true;
        return nullptr;
    }
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (tex) {
        SDL_UpdateTexture(tex, nullptr, pixels_.data(), w * 4);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        ++stats_.artRasterized;
        stats_.artPixels += long(w) * long(h);
    }
    return tex;
}

SDL_Texture* SdlGraphics::artTexture(int id, int w, int h) {
    Art& a = arts_[size_t(id)];
    if (a.failed) return nullptr;
    if (a.rasters.empty() && !a.svg->ready()) {
        ++artWaiting_;
        return nullptr;
    }
    float fit = std::min({1.0f, float(std::max(64, kScreensPerRaster * w_)) / float(std::max(1, w)),
                          float(std::max(64, kScreensPerRaster * h_)) / float(std::max(1, h))});
    const float area = float(std::max(1, w)) * float(std::max(1, h)) * fit * fit;
    const float maxArea = std::max(4096.0f, kScreenAreasPerRaster * float(w_) * float(h_));
    if (area > maxArea) fit *= std::sqrt(maxArea / area);
    if (fit < 1) {
        w = int(std::lround(float(w) * fit));
        h = int(std::lround(float(h) * fit));
    }
    w = std::clamp(w, 1, kMaxRaster);
    h = std::clamp(h, 1, kMaxRaster);
    Raster* best = nullptr;
    float bestErr = 0;
    for (Raster& r : a.rasters) {
        float ew = std::fabs(float(r.w - w)) / float(w), eh = std::fabs(float(r.h - h)) / float(h);
        float e = std::max(ew, eh);
        bool close = (ew <= kRasterSlack || std::abs(r.w - w) <= 1) && (eh <= kRasterSlack || std::abs(r.h - h) <= 1);
        const bool larger = r.w >= w && r.h >= h && float(r.w) <= float(w) * kRasterShrink && float(r.h) <= float(h) * kRasterShrink;
        if ((close || larger) && (!best || e < bestErr)) {
            best = &r;
            bestErr = e;
        }
    }
    // A resize needs every piece of art again at its new size, which all in one frame took a
    // quarter of a second with the climb's art, the window showing the old picture meanwhile.
    // Catching up, the frame that sees the new size draws what art it can from the raster
    // nearest in size (the renderer scales it, a little soft) and rasterizes only art it has
    // none of; each frame after makes its first raster and more while it stays within a
    // screen's worth of pixels, until every raster fits again.
    if (!best && catchingUp_ && !a.rasters.empty() && framePixels_ > 0 &&
        framePixels_ + long(w) * long(h) > long(w_) * long(h_)) {
        float nearest = 0;
        for (Raster& r : a.rasters) {
            const float e = std::max(std::fabs(std::log(float(r.w) / float(w))), std::fabs(std::log(float(r.h) / float(h))));
            if (!best || e < nearest) {
                best = &r;
                nearest = e;
            }
        }
        stoodIn_ = true;
    }
    if (!best && rasterMsPerFrame_ > 0 && rasterMsThisFrame_ >= rasterMsPerFrame_) {
        // This frame has rasterized its share: the art is drawn from the largest raster it has
        // (scaled), or comes in a later frame.
        if (a.rasters.empty()) {
            ++artWaiting_;
            return nullptr;
        }
        Raster& r = *std::max_element(a.rasters.begin(), a.rasters.end(),
                                      [](const Raster& x, const Raster& y) { return x.w * x.h < y.w * y.h; });
        r.lastUse = stats_.frames;
        return r.tex;
    }
    if (!best) {
        const Uint64 began = SDL_GetPerformanceCounter();
        SDL_Texture* t = rasterize(a, w, h);
        framePixels_ += long(w) * long(h);
        rasterMsThisFrame_ += double(SDL_GetPerformanceCounter() - began) * 1000.0 / double(SDL_GetPerformanceFrequency());
        if (!t) return nullptr;
        rasterBytes_ += size_t(w) * size_t(h) * 4;
        // The same art at a size it was rasterized at before (that raster went): work redone.
        bool again = false;
        for (const auto& [ow, oh] : a.sizesMade)
            again = again || ((std::abs(ow - w) <= 1 || std::fabs(float(ow - w)) / float(w) <= kRasterSlack) &&
                              (std::abs(oh - h) <= 1 || std::fabs(float(oh - h)) / float(h) <= kRasterSlack));
        if (again) ++stats_.artRerasterized;
        else if (a.sizesMade.size() < kSizesRemembered) a.sizesMade.emplace_back(w, h);
        if (a.rasters.size() >= kRastersPerArt) {
            auto old = std::min_element(a.rasters.begin(), a.rasters.end(),
                                        [](const Raster& x, const Raster& y) { return x.lastUse < y.lastUse; });
            SDL_DestroyTexture(old->tex);
            rasterBytes_ -= size_t(old->w) * size_t(old->h) * 4;
            *old = Raster{w, h, t, 0};
            best = &*old;
        } else {
            a.rasters.push_back(Raster{w, h, t, 0});
            best = &a.rasters.back();
        }
        best->lastUse = stats_.frames;
    }
    best->lastUse = stats_.frames;
    return best->tex;
}

size_t SdlGraphics::rasterBudget() const {
    return std::max(kMinRasterBudget, kScreensOfArt * size_t(std::max(0, w_)) * size_t(std::max(0, h_)) * 4);
}

// Drops the least recently drawn rasters (none drawn this frame) until they fit the budget.
void SdlGraphics::trimRasters() {
    const size_t budget = rasterBudget();
    while (rasterBytes_ > budget) {
        Art* oldestArt = nullptr;
        size_t oldest = 0;
        for (Art& a : arts_)
            for (size_t i = 0; i < a.rasters.size(); ++i)
                if (a.rasters[i].lastUse < stats_.frames &&
                    (!oldestArt || a.rasters[i].lastUse < oldestArt->rasters[oldest].lastUse)) {
                    oldestArt = &a;
                    oldest = i;
                }
        if (!oldestArt) return;  // all drawn this frame
        Raster& r = oldestArt->rasters[oldest];
        SDL_DestroyTexture(r.tex);
        rasterBytes_ -= size_t(r.w) * size_t(r.h) * 4;
        oldestArt->rasters.erase(oldestArt->rasters.begin() + long(oldest));
        ++stats_.artEvicted;
    }
}

// ---------------------------------------------------------------------------------------------
// Text

// One font object per size and outline: SDL_ttf drops its glyph cache whenever a font's outline
// changes, so a label drawn with its rim (the score, every frame) would have every glyph
// rasterized and stroked again each time.
TTF_Font* SdlGraphics::font(int px, bool bold, int outline) {
    auto& cache = bold ? boldFonts_ : fonts_;
    const int key = px * 1024 + outline;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (!ttfReady_) return nullptr;
    const std::string& path = bold ? boldFontPath_ : fontPath_;
    TTF_Font* f = TTF_OpenFont(path.c_str(), px);
    if (!f && !fontReported_) {
        std::fprintf(stderr, "zundo: %s: cannot open font (%s)\n", path.c_str(), TTF_GetError());
        fontReported_ = true;
    }
    if (f && outline > 0) TTF_SetFontOutline(f, outline);
    if (f) cache.emplace(key, f);
    return f;
}

// The label's texture: white glyphs with a black outline, so its colour and alpha are applied
// when it is copied and changing them costs no rasterization.
// A wrapping label is broken into lines in canvas units, as TextMetrics measures it, so its
// lines fall in the same places at every window size.
// A label whose size moves from frame to frame (a panel scaling in, a pulsing button) is drawn
// from the texture it has, scaled, while that is near the size asked for, and rasterized at its
// size once the size holds for a frame: rasterizing every size of the motion cost each such label
// a few ms a frame on a slow phone (new glyphs at every size, the outline stroked anew), up to
// 40 ms in one frame for a panel's labels. `scale` is how much the texture is to be scaled.
const SdlGraphics::TextEntry* SdlGraphics::textTexture(const Text& t, int px, float wrapWidth, float& scale) {
    TextEntry& e = texts_[&t];
    e.lastUse = stats_.frames;
    scale = 1;
    const int asked = e.asked;
    e.asked = px;
    if (e.tex && e.align == t.align && e.bold == t.bold && e.outline == t.outline && e.text == t.text &&
        e.wrapWidth == wrapWidth) {
        if (e.px == px) return &e;
        const float ratio = float(e.px) / float(px);
        if (px != asked && ratio <= kTextStandInLarger && ratio >= kTextStandInSmaller) {
            scale = 1 / ratio;
            return &e;
        }
    }
    // The old texture is filled again when the new text comes out the same size (a score: every
    // frame, the same number of digits), else replaced.
    SDL_Texture* old = e.tex;
    e.tex = nullptr;
    auto texture = [&](uint32_t format, int w, int h) {
        Uint32 f = 0;
        int ow = 0, oh = 0;
        if (old && SDL_QueryTexture(old, &f, nullptr, &ow, &oh) == 0 && f == format && ow == w && oh == h) {
            SDL_Texture* reused = old;
            old = nullptr;
            return reused;
        }
        return SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, w, h);
    };
    struct DropOld {
        SDL_Texture*& t;
        ~DropOld() { if (t) SDL_DestroyTexture(t); }
    } dropOld{old};
    e.text = t.text;
    e.wrapWidth = wrapWidth;
    e.px = px;
    e.align = t.align;
    e.bold = t.bold;
    e.outline = t.outline;
    TTF_Font* f = font(px, t.bold, 0);
    if (!f) return nullptr;
    const std::string shown = wrapWidth > 0 ? wrapText(t.text, t.fontSize, t.bold, t.outline, wrapWidth) : t.text;
    bool multiline = shown.find('\n') != std::string::npos;
    const int align = t.align < 0 ? TTF_WRAPPED_ALIGN_LEFT
                                   : t.align > 0 ? TTF_WRAPPED_ALIGN_RIGHT
                                                 : TTF_WRAPPED_ALIGN_CENTER;
    auto render = [&](TTF_Font* face, SDL_Color c) {
        TTF_SetFontWrappedAlign(face, align);
        return multiline ? TTF_RenderUTF8_Blended_Wrapped(face, shown.c_str(), c, 0)
                         : TTF_RenderUTF8_Blended(face, shown.c_str(), c);
    };
    SDL_Surface* fill = render(f, SDL_Color{255, 255, 255, 255});
    if (!fill) return nullptr;
    // Label textures in ABGR8888 (WebGL's) take SDL_ttf's ARGB8888 pixels as they are, red and
    // blue read the other way round: the fill is white and the rim is drawn with its red and blue
    // swapped, so the texture shows the same picture as the pixels swapped one by one (which
    // cost a pass over every pixel of the label at each change of the score).
    const bool readSwapped = textureFormat_ == SDL_PIXELFORMAT_ABGR8888 && fill->format->format == SDL_PIXELFORMAT_ARGB8888;
    const SDL_Color rimColour = readSwapped ? SDL_Color{30, 20, 20, 255} : SDL_Color{20, 20, 30, 255};
    SDL_Surface* out = fill;
    if (t.outline) {
        const int width = std::max(1, px / 14);
        TTF_Font* rimFace = font(px, t.bold, width);
        SDL_Surface* rim = rimFace ? render(rimFace, rimColour) : nullptr;
        if (rim && rim->format->format != SDL_PIXELFORMAT_ARGB8888) {
            SDL_Surface* conv = SDL_ConvertSurfaceFormat(rim, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(rim);
            rim = conv;
        }
        if (rim) {
            SDL_SetSurfaceBlendMode(fill, SDL_BLENDMODE_BLEND);
            SDL_Rect at{width, width, fill->w, fill->h};
            SDL_BlitSurface(fill, nullptr, rim, &at);
            SDL_FreeSurface(fill);
            out = rim;
        }
    }
    if (readSwapped && out->format->format == SDL_PIXELFORMAT_ARGB8888) {
        // The texture is as wide as the surface's rows (SDL_ttf pads them, its padding clear):
        // uploading rows of another length, SDL's GLES2 renderer first copies them into a new
        // buffer of their own length, at every change of the score. Only the label's width is
        // drawn from it.
        const int rowPixels = out->pitch % 4 == 0 ? std::max(out->w, out->pitch / 4) : out->w;
        SDL_LockSurface(out);
        e.tex = texture(SDL_PIXELFORMAT_ABGR8888, rowPixels, out->h);
        if (e.tex) SDL_UpdateTexture(e.tex, nullptr, out->pixels, out->pitch);
        SDL_UnlockSurface(out);
    } else {
        if (textureFormat_ && out->format->format != textureFormat_) {
            if (SDL_Surface* conv = SDL_ConvertSurfaceFormat(out, textureFormat_, 0)) {
                SDL_FreeSurface(out);
                out = conv;
            }
        }
        e.tex = texture(out->format->format, out->w, out->h);
        if (e.tex) {
            SDL_LockSurface(out);
            SDL_UpdateTexture(e.tex, nullptr, out->pixels, out->pitch);
            SDL_UnlockSurface(out);
        }
    }
    e.w = out->w;
    e.h = out->h;
    SDL_FreeSurface(out);
    if (!e.tex) return nullptr;
    SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
    ++stats_.textRasterized;
    return &e;
}

void SdlGraphics::evictStale() {
    for (auto it = texts_.begin(); it != texts_.end();) {
        // Labels not drawn stop being stamped by textTexture. In the sweep at frame 900, one last
        // used at 599 goes and one from 600 stays until a later sweep. The key is never followed,
        // so the label itself may be gone by now.
        if (stats_.frames - it->second.lastUse > kEvictEvery) {
            SDL_DestroyTexture(it->second.tex);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void SdlGraphics::copy(SDL_Texture* t, float sx, float sy, float sw, float sh, float dx, float dy, float dw,
                       float dh, double angle, int flip, Color c) {
    // Textures are shared between sprites and hold the colour set last, so colour and alpha are
    // set for every copy. Invisible or empty copies return before being counted or recorded.
    Uint8 r = byte(c.r), g = byte(c.g), b = byte(c.b), a = byte(c.a);
    if (a == 0 || dw <= 0 || dh <= 0) return;
    SDL_SetTextureColorMod(t, r, g, b);
    SDL_SetTextureAlphaMod(t, a);
    // The source is in whole pixels and at least 1 wide and high, so a thin slice of a tile or bar
    // still has something to sample; the destination keeps its fractions.
    SDL_Rect src{int(sx), int(sy), std::max(1, int(std::lround(sw))), std::max(1, int(std::lround(sh)))};
    SDL_FRect dst{dx, dy, dw, dh};
    // The plain copy is much cheaper than the rotating one on the software renderer.
    if (angle == 0 && flip == 0) SDL_RenderCopyF(renderer_, t, &src, &dst);
    else SDL_RenderCopyExF(renderer_, t, &src, &dst, angle, nullptr, SDL_RendererFlip(flip));
    ++stats_.copies;
    // drawing_ names the sprite being drawn and is null for UI copies. The rounded colour bytes
    // are stored, so a replay sets exactly the same values.
    if (record_) copiesLog_.push_back({t, sx, sy, sw, sh, dx, dy, dw, dh, angle, flip, r, g, b, a, drawing_});
}

void SdlGraphics::fillRect(float x0, float y0, float x1, float y1, Color c, bool opaque) {
    if (x1 <= x0 || y1 <= y0 || c.a <= 0) return;
    SDL_FRect r{x0, y0, x1 - x0, y1 - y0};
    if (white_) {  // one white pixel stretched: the art's shader program
        SDL_SetTextureColorMod(white_, byte(c.r), byte(c.g), byte(c.b));
        SDL_SetTextureAlphaMod(white_, opaque ? 255 : byte(c.a));
        SDL_SetTextureBlendMode(white_, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderCopyF(renderer_, white_, nullptr, &r);
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer_, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, byte(c.r), byte(c.g), byte(c.b), opaque ? 255 : byte(c.a));
    SDL_RenderFillRectF(renderer_, &r);
    if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void SdlGraphics::setTextureFormat(uint32_t sdlFormat) {
    if (sdlFormat == textureFormat_) return;
    dropTextures();
    if (white_) SDL_DestroyTexture(white_);
    white_ = nullptr;
    textureFormat_ = sdlFormat;
    if (sdlFormat == 0) return;
    white_ = SDL_CreateTexture(renderer_, sdlFormat, SDL_TEXTUREACCESS_STATIC, 1, 1);
    const uint32_t pixel = 0xffffffffu;
    if (white_) SDL_UpdateTexture(white_, nullptr, &pixel, 4);
}

bool SdlGraphics::busy() const { return artHostBusy(); }

void SdlGraphics::drawFrame(Engine& engine) {
    ++stats_.frames;
    artWaiting_ = 0;
    rasterMsThisFrame_ = 0;
    if (stats_.frames % kEvictEvery == 0) evictStale();
    framePixels_ = changedFrame_ ? long(w_) * long(h_) : 0;  // no room in the frame of the change
    changedFrame_ = false;
    stoodIn_ = false;
    struct CaughtUp {  // a frame drawn without a stand-in: every raster fits the screen again
        SdlGraphics& g;
        ~CaughtUp() {
            if (g.catchingUp_ && !g.stoodIn_) g.catchingUp_ = false;
        }
    } caughtUp{*this};

    View v;
    Camera* cam = Camera::main();
    if (cam && cam->owner) {
        Vec3 p = cam->owner->worldPosition();
        v.cx = p.x;
        v.cy = p.y;
        v.viewH = cam->viewHeight();
    }
    if (v.viewH <= 0) v.viewH = 10;
    v.viewW = v.viewH * float(w_) / float(h_);
    v.ppu = float(h_) / v.viewH;

    SDL_Rect vp{vx_, vy_, w_, h_};
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);  // the bars around the game screen
    SDL_RenderSetViewport(renderer_, &vp);
    Color bg = cam ? cam->background : Color{0.55f, 0.78f, 0.95f, 1};
    bg.a = 1;
    fillRect(0, 0, float(w_), float(h_), bg, true);

    drawSprites(engine, v);

    canvases_.clear();
    for (GameObject* o : engine.objectsWith(Runtime::Listed::Canvases))
        if (o->activeInHierarchy()) canvases_.push_back(o);
    std::sort(canvases_.begin(), canvases_.end(), [](GameObject* a, GameObject* b) {
        if (a->canvas()->order != b->canvas()->order) return a->canvas()->order < b->canvas()->order;
        return a->sequence() < b->sequence();
    });
    for (GameObject* c : canvases_) {
        depth_ = 0;
        drawUiTree(*c, v, Color{1, 1, 1, 1});
    }
    if (rasterBytes_ > rasterBudget()) trimRasters();
    // SDL's renderer rewrites the finger events queued from now on as fractions of its
    // viewport, clamped to 0..1: left on the game screen, a letterboxed window would see touches
    // in the wrong place and a drag in a bar stand still. With the whole drawable as the
    // viewport they come as fractions of it, as SdlPointers reads them.
    SDL_RenderSetViewport(renderer_, nullptr);
}

void SdlGraphics::drawSprites(Engine& e, const View& v) {
    sprites_.clear();
    for (GameObject* o : e.objectsWith(Runtime::Listed::Renderers)) {
        SpriteRenderer* r = o->renderer();
        if (r->enabled && !r->art.empty() && o->activeInHierarchy())
            sprites_.push_back({r->order, (unsigned long long)o->sequence(), o});
    }
    std::sort(sprites_.begin(), sprites_.end(), [](const SpriteItem& a, const SpriteItem& b) {
        return a.order != b.order ? a.order < b.order : a.seq < b.seq;
    });
    for (const SpriteItem& s : sprites_) {
        GameObject& o = *s.obj;
        SpriteRenderer& r = *o.renderer();
        if (r.artId < 0 || size_t(r.artId) >= arts_.size() || arts_[size_t(r.artId)].name != r.art)
            r.artId = artIndex(r.art);
        if (arts_[size_t(r.artId)].failed) continue;
        const Engine::Pose pose = e.drawnPose(o);  // part-way along the last physics step
        Vec3 sc = o.lossyScale();
        float ww = r.size.x * sc.x, wh = r.size.y * sc.y;
        float pw = std::fabs(ww) * v.ppu, ph = std::fabs(wh) * v.ppu;
        if (pw < 0.5f || ph < 0.5f) continue;
        int flip = (ww < 0 ? SDL_FLIP_HORIZONTAL : 0) | (wh < 0 ? SDL_FLIP_VERTICAL : 0);
        // World rotation is counter-clockwise with y up; SDL turns clockwise with y down.
        const double angle = -double(pose.rotation);
        SDL_Texture* t = nullptr;
        int tw = 0, th = 0;
        // One tile (the sprite itself, or one of a repeated sprite's): its centre in world units
        // and the share of it drawn along the repeat axis (its near end's side of the art).
        auto drawTile = [&](Vec3 p, float share) {
            float cx = (p.x - v.cx) * v.ppu + float(w_) * 0.5f;
            float cy = float(h_) * 0.5f - (p.y - v.cy) * v.ppu;
            float reach = 0.75f * (pw + ph);  // covers any rotation
            if (cx + reach < 0 || cx - reach > float(w_) || cy + reach < 0 || cy - reach > float(h_)) return;
            if (!t) {
                t = artTexture(r.artId, int(std::lround(pw)), int(std::lround(ph)));
                if (!t) return;
                SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
            }
            if (share >= 1) {
                copy(t, 0, 0, float(tw), float(th), cx - pw * 0.5f, cy - ph * 0.5f, pw, ph, angle, flip, r.color);
            } else if (r.repeat.axis == SpriteRepeat::X) {  // keeps the art's left part
                const float dw = pw * share;
                copy(t, 0, 0, float(tw) * share, float(th), cx - dw * 0.5f, cy - ph * 0.5f, dw, ph, angle, flip,
                     r.color);
            } else {  // keeps the art's bottom part
                const float dh = ph * share;
                copy(t, 0, float(th) * (1 - share), float(tw), float(th) * share, cx - pw * 0.5f, cy - dh * 0.5f,
                     pw, dh, angle, flip, r.color);
            }
        };
        drawing_ = &r;
        if (r.repeat.axis == SpriteRepeat::None) {
            drawTile(pose.position, 1);
        } else {
            // Only the tiles the view can see.
            const TileSpan span = tilesIn(r, pose.position, pose.rotation, sc, v.cx - v.viewW * 0.5f,
                                          v.cy - v.viewH * 0.5f, v.cx + v.viewW * 0.5f, v.cy + v.viewH * 0.5f);
            for (long k = span.first; k <= span.last; ++k) {
                const Tile tile = tileAt(r, k, pose.position, pose.rotation, sc);
                drawTile(tile.center, tile.share);
            }
        }
        drawing_ = nullptr;
    }
}

// Transforms two opposite corners, placed around the pivot: a width of 100 with pivot 0.5 runs
// from -50 to 50. Sorting with min and max keeps x0 <= x1 and y0 <= y1 despite the y flip or a
// negative scale. The result is always axis-aligned. False means there is no RectTransform.
bool SdlGraphics::pixelRect(GameObject& o, const View& v, float& x0, float& y0, float& x1, float& y1) const {
    RectTransform* rt = o.rect();
    if (!rt) return false;
    Vec3 a = o.transformPoint({-rt->pivot.x * rt->size.x, -rt->pivot.y * rt->size.y, 0});
    Vec3 b = o.transformPoint({(1 - rt->pivot.x) * rt->size.x, (1 - rt->pivot.y) * rt->size.y, 0});
    float ax = (a.x - v.cx) * v.ppu + float(w_) * 0.5f, bx = (b.x - v.cx) * v.ppu + float(w_) * 0.5f;
    float ay = float(h_) * 0.5f - (a.y - v.cy) * v.ppu, by = float(h_) * 0.5f - (b.y - v.cy) * v.ppu;
    x0 = std::min(ax, bx);
    x1 = std::max(ax, bx);
    y0 = std::min(ay, by);
    y1 = std::max(ay, by);
    return true;
}

void SdlGraphics::drawUiTree(GameObject& o, const View& v, Color mod) {
    if (!o.activeInHierarchy()) return;
    if (Button* b = o.button()) {
        // The tint is passed down by value, so it reaches the button's whole subtree but not its
        // siblings. Dimming wins over the pressed shade, and nested dimmed buttons multiply: 0.5 *
        // 0.5 leaves an alpha of 0.25.
        if (!b->interactable) mod.a *= kDimmedAlpha;
        else if (b->pressed) mod = {mod.r * kPressedShade, mod.g * kPressedShade, mod.b * kPressedShade, mod.a};
    }
    if (!o.canvas()) drawUiElement(o, v, mod);
    const auto& kids = o.children();
    if (kids.empty()) return;
    // Siblings draw in order, images by their order among them (stable insertion sort into a
    // per-depth scratch list, so nothing is allocated once the lists have grown).
    if (depth_ >= childScratch_.size()) childScratch_.resize(depth_ + 1);
    std::vector<GameObject*>& list = childScratch_[depth_];
    list.clear();
    // Children without an image count as order 0, so a negative image order goes behind them and a
    // positive one in front.
    auto key = [](GameObject* g) { return g->image() ? g->image()->order : 0; };
    for (GameObject* c : kids) {
        list.push_back(c);
        // The strict comparison keeps equal orders in child order: 0, 2, 1 becomes 0, 1, 2, and
        // two children of order 1 never swap.
        for (size_t i = list.size() - 1; i > 0 && key(list[i - 1]) > key(list[i]); --i) std::swap(list[i - 1], list[i]);
    }
    ++depth_;
    // Indexed afresh at each step instead of through `list`: a deeper call may resize
    // childScratch_ and move the lists, which would leave that reference dangling. Each depth has
    // its own list, so the recursion does not overwrite this one.
    for (size_t i = 0; i < childScratch_[depth_ - 1].size(); ++i) drawUiTree(*childScratch_[depth_ - 1][i], v, mod);
    --depth_;
}

void SdlGraphics::drawUiElement(GameObject& o, const View& v, Color mod) {
    float x0, y0, x1, y1;
    if (!pixelRect(o, v, x0, y0, x1, y1)) return;
    if (Image* img = o.image(); img && img->enabled) {
        float fill = std::clamp(img->fill, 0.0f, 1.0f);
        Color c = times(img->color, mod);
        float fx1 = x0 + (x1 - x0) * fill;
        if (img->art.empty()) {
            fillRect(x0, y0, fx1, y1, c);
        } else {
            int id = artIndex(img->art);
            int pw = int(std::lround(x1 - x0)), ph = int(std::lround(y1 - y0));
            if (pw > 0 && ph > 0 && fill > 0)
                if (SDL_Texture* t = artTexture(id, pw, ph)) {
                    int tw = 0, th = 0;
                    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
                    copy(t, 0, 0, float(tw) * fill, float(th), x0, y0, fx1 - x0, y1 - y0, 0, 0, c);
                }
        }
    }
    if (Slider* s = o.slider()) {
        float value = std::clamp(s->value, 0.0f, 1.0f);
        fillRect(x0, y0, x1, y1, times(s->backColor, mod));
        fillRect(x0, y0, x0 + (x1 - x0) * value, y1, times(s->fillColor, mod));
    }
    if (Text* t = o.text(); t && t->enabled && !t->text.empty()) {
        float unitPx = std::fabs(o.lossyScale().y) * v.ppu;  // pixels per canvas unit at this element
        int px = std::clamp(int(std::lround(t->fontSize * unitPx)), 1, 512);
        if (px >= 2)
            if (float scale = 1; const TextEntry* e = textTexture(*t, px, t->wrap ? std::fabs(o.rect()->size.x) : 0.0f, scale)) {
                const float w = float(e->w) * scale, h = float(e->h) * scale;
                float tx = t->align < 0 ? x0 : t->align > 0 ? x1 - w : (x0 + x1 - w) * 0.5f;
                float ty = (y0 + y1 - h) * 0.5f;
                copy(e->tex, 0, 0, float(e->w), float(e->h), tx, ty, w, h, 0, 0, times(t->color, mod));
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Screenshots and benchmarks

bool SdlGraphics::saveScreenshot(const std::string& pngPath) {
    // Offscreen: the whole target, bars included; window: the game screen.
    const int sw = surface_ ? surface_->w : w_, sh = surface_ ? surface_->h : h_;
    bool ok = true;
    const uint32_t* data = nullptr;
    size_t pitch = size_t(sw) * 4;
    if (surface_) {
        SDL_LockSurface(surface_);
        data = static_cast<const uint32_t*>(surface_->pixels);
        pitch = size_t(surface_->pitch);
    } else {
        // The window's back buffer still holds the frame until it is presented.
        pixels_.resize(size_t(sw) * size_t(sh));
        const SDL_Rect game{vx_, vy_, w_, h_};
        ok = SDL_RenderReadPixels(renderer_, &game, SDL_PIXELFORMAT_ARGB8888, pixels_.data(), int(pitch)) == 0;
        data = pixels_.data();
    }
    if (ok) ok = writePng(pngPath, sw, sh, data, pitch);
    if (surface_) SDL_UnlockSurface(surface_);
    if (!ok) std::fprintf(stderr, "zundo: %s: cannot write the screenshot\n", pngPath.c_str());
    return ok;
}

void SdlGraphics::setRecordCopies(bool on) {
    // Turning recording on starts an empty log; turning it off keeps the log for
    // replayRecordedCopies.
    record_ = on;
    if (on) {
        copiesLog_.clear();
        copiesLog_.reserve(1024);
    }
}

void SdlGraphics::replayRecordedCopies() {
    // Repeats only the SDL calls, without sorting, culling or cache lookups, and leaves stats_
    // alone. The log does not own its textures, so they must still exist when this runs.
    for (const Copy& c : copiesLog_) {
        SDL_SetTextureColorMod(c.tex, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(c.tex, c.a);
        SDL_Rect src{int(c.sx), int(c.sy), std::max(1, int(std::lround(c.sw))), std::max(1, int(std::lround(c.sh)))};
        SDL_FRect dst{c.dx, c.dy, c.dw, c.dh};
        // Makes the same choice as copy(), so a replay costs the renderer what the recorded frame
        // did.
        if (c.angle == 0 && c.flip == 0) SDL_RenderCopyF(renderer_, c.tex, &src, &dst);
        else SDL_RenderCopyExF(renderer_, c.tex, &src, &dst, c.angle, nullptr, SDL_RendererFlip(c.flip));
    }
}

}  // namespace eng
