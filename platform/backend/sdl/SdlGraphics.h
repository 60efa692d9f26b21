#pragma once
// The SDL drawing backend behind Graphics: the same code draws into the window's renderer and
// into an offscreen software surface. The window, tests and benchmarks use this class
// directly; game scripts never see it.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Graphics.h"
#include "platform/graphics/ArtRaster.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct _TTF_Font;

namespace eng {

class GameObject;
struct Text;
struct Camera;
struct SpriteRenderer;

// An offscreen target of the given pixel size (headless screenshots), with the game screen
// letterboxed inside it as a window of that size shows it (Screen::fit).
std::unique_ptr<Graphics> makeOffscreenGraphics(const std::string& contentDir, int width, int height);

class SdlGraphics : public Graphics {
public:
    // Counters that show what drawing cost (tests and benchmarks read them).
    struct Stats {
        long frames = 0;              // drawFrame calls
        long artRasterized = 0;       // SVG rasterizations
        long artPixels = 0;           // pixels of those rasterizations
        long artEvicted = 0;          // rasters dropped to stay within the budget
        long artRerasterized = 0;     // rasterizations of an art at a size it had been rasterized at before
        long textRasterized = 0;      // label rasterizations
        long copies = 0;              // textures copied to the target
    };

    // An offscreen target of w x h pixels on a software renderer (no display needed); null on failure.
    static std::unique_ptr<SdlGraphics> offscreen(const std::string& contentDir, int w, int h);
    // Draws through a window's renderer (not owned) into a game-screen viewport of w x h pixels.
    SdlGraphics(const std::string& contentDir, SDL_Renderer* renderer, int w, int h);
    ~SdlGraphics() override;  // frees textures, fonts (and the offscreen target)

    void drawFrame(Engine& engine) override;                     // background, sprites, then canvases
    bool saveScreenshot(const std::string& pngPath) override;    // window: call before presenting
    void resize(int pixelWidth, int pixelHeight) override;       // new game-screen size in pixels
    bool busy() const override;                                  // the art host is preparing files
    void setViewportOrigin(int x, int y);                        // window: where the game screen starts
    // Draws an art file straight into a new w x h texture (SDL_PIXELFORMAT_ABGR8888) where the
    // host can (the browser draws into WebGL, sparing the pixels a trip through memory); false:
    // the art is rendered into pixels and copied in the usual way.
    using ArtUpload = bool (*)(const std::string& file, SDL_Texture* texture, int w, int h);
    void setArtUpload(ArtUpload upload) { upload_ = upload; }  // see above
    // The pixel format of label textures and fills too (0: SDL's choice, fills by SDL): with the
    // uploaded art's ABGR8888, WebGL draws everything with one shader program (each costs a
    // link as the first frame is drawn). Drops the textures made so far.
    void setTextureFormat(uint32_t sdlFormat);
    // At most about `ms` of rasterizing art a frame (0, the default: no limit): past it, art is
    // drawn from another raster of it, or left out until a later frame (artWaiting counts it).
    // The browser spreads a panel's art over frames so that no frame stalls a slow phone.
    void setRasterTimePerFrame(double ms) { rasterMsPerFrame_ = ms; }
    // Offscreen: the game screen is the rectangle (x, y, w, h) of the target, which keeps its
    // size; the rest is drawn as bars and screenshots show the whole target.
    void setGameScreen(int x, int y, int w, int h);

    const Stats& stats() const { return stats_; }                // what drawing has cost so far
    int artWaiting() const { return artWaiting_; }               // art the last frame left out: the host was still preparing it
    size_t rasterBytes() const { return rasterBytes_; }          // pixels held by art rasters now (4 bytes each)
    size_t rasterBudget() const;                                 // rasterBytes() kept at most, past this frame's
    int width() const { return w_; }                             // target width in pixels
    int height() const { return h_; }                            // target height in pixels
    // One texture copy: source and target rectangles (pixels), turn, flip and colour, and the
    // sprite renderer it drew (null for UI).
    struct Copy {
        SDL_Texture* tex; float sx, sy, sw, sh; float dx, dy, dw, dh; double angle; int flip;
        unsigned char r, g, b, a;
        const SpriteRenderer* sprite;
    };
    // Benchmarks and tests: record the texture copies of the following frames (turning it on
    // forgets the old record), read them, and replay them with bare SDL calls (the floor that
    // drawing cannot beat).
    void setRecordCopies(bool on);  // see above
    void replayRecordedCopies();  // see above
    size_t recordedCopies() const { return copiesLog_.size(); }  // copies recorded so far
    const std::vector<Copy>& copiesRecorded() const { return copiesLog_; }  // in drawing order

private:
    struct Raster { int w = 0, h = 0; SDL_Texture* tex = nullptr; long lastUse = 0; };
    struct Art {
        std::string name;
        std::string file;                  // its path
        std::unique_ptr<ArtImage> svg;     // the parsed file (null when it failed to load)
        bool failed = false;             // reported once; draws nothing
        std::vector<Raster> rasters;     // one per pixel size in use
        std::vector<std::pair<int, int>> sizesMade;  // sizes rasterized so far (the first few)
    };
    struct TextEntry {
        std::string text;                // the label's text the texture was made from
        float wrapWidth = 0;             // the width it was broken to (0: not wrapped)
        int px = 0, align = 0;
        int asked = 0;                   // the size asked for when it was last drawn
        bool bold = true, outline = true;
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        long lastUse = 0;
    };
    struct View { float cx = 0, cy = 0, viewH = 10, viewW = 10, ppu = 1; };
    struct SpriteItem { int order; unsigned long long seq; GameObject* obj; };

    SdlGraphics(const std::string& contentDir, SDL_Renderer* renderer, SDL_Surface* surface, int w, int h);
    int artIndex(std::string_view name);
    SDL_Texture* artTexture(int art, int w, int h);
    SDL_Texture* rasterize(Art& a, int w, int h);
    _TTF_Font* font(int px, bool bold, int outline);
    const TextEntry* textTexture(const Text& t, int px, float wrapWidth, float& scale);
    void drawSprites(Engine& e, const View& v);
    void drawUiTree(GameObject& o, const View& v, Color mod);
    void drawUiElement(GameObject& o, const View& v, Color mod);
    bool pixelRect(GameObject& o, const View& v, float& x0, float& y0, float& x1, float& y1) const;
    void fillRect(float x0, float y0, float x1, float y1, Color c, bool opaque = false);
    void copy(SDL_Texture* t, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh,
              double angle, int flip, Color c);
    void dropTextures();
    void evictStale();
    void trimRasters();

    std::string contentDir_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;   // offscreen only (owned, as is the renderer then)
    int w_ = 0, h_ = 0;
    int vx_ = 0, vy_ = 0;              // viewport origin in the window's drawable
    std::vector<Art> arts_;
    size_t rasterBytes_ = 0;             // pixels held by every art raster, 4 bytes each
    std::map<std::string, int, std::less<>> artByName_;
    std::unordered_map<const Text*, TextEntry> texts_;
    std::map<int, _TTF_Font*> fonts_, boldFonts_;  // by size and outline width
    std::string fontPath_, boldFontPath_;
    bool fontReported_ = false;
    bool ttfReady_ = false;
    std::vector<SpriteItem> sprites_;
    std::vector<GameObject*> canvases_;
    std::vector<std::vector<GameObject*>> childScratch_;  // per tree depth, sorted siblings
    size_t depth_ = 0;
    bool record_ = false;
    const SpriteRenderer* drawing_ = nullptr;  // the sprite being drawn (for the record)
    std::vector<Copy> copiesLog_;
    std::vector<uint32_t> pixels_;     // scratch for rasterized art and screenshots
    Stats stats_;
    // After the game screen changes size, art is rasterized again a screen's worth of pixels a
    // frame; until then its raster of another size stands in, scaled (see artTexture).
    bool catchingUp_ = false;          // the screen changed size and some art is not redone yet
    bool stoodIn_ = false;             // this frame drew a stand-in
    bool changedFrame_ = false;        // the next frame is the first at the new size
    void screenChanged();              // the game screen changed size: catching up begins
    long framePixels_ = 0;             // art pixels rasterized this frame
    int artWaiting_ = 0;
    ArtUpload upload_ = nullptr;
    double rasterMsPerFrame_ = 0;      // 0: no limit
    double rasterMsThisFrame_ = 0;
    uint32_t textureFormat_ = 0;
    SDL_Texture* white_ = nullptr;     // one white pixel of textureFormat_, stretched for fills
};

}  // namespace eng
