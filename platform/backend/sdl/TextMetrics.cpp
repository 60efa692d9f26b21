// Text measurement with SDL2_ttf: fonts opened once per pixel size and kept for the process.
// A canvas unit is measured as one pixel (the 1920-unit-high reference screen), so measures
// are the same whatever the window's size.
#include "platform/ui/TextMetrics.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/core/Object.h"
#include "platform/ui/UI.h"

namespace eng {

namespace {

// The fonts live as long as the process (never destroyed, so nothing measures with a closed
// font while the process winds down).
TTF_Font* measuringFont(int px, bool bold) {
    static auto* fonts = new std::map<std::pair<int, bool>, TTF_Font*>();
    static bool ready = TTF_Init() == 0;
    if (!ready) return nullptr;
    auto it = fonts->find({px, bold});
    if (it != fonts->end()) return it->second;
    TTF_Font* f = TTF_OpenFont(fontFile(bold).c_str(), px);
    fonts->emplace(std::make_pair(px, bold), f);  // a failure is remembered too
    return f;
}

int pixelSize(float fontSize) { return std::clamp(static_cast<int>(std::lround(fontSize)), 1, 512); }

// The outline the renderer draws around glyphs of a px-high font, in pixels on each side.
int outlineWidth(int px) { return std::max(1, px / 14); }

// The next code point of UTF-8 text (a broken sequence reads as one byte).
Uint32 nextCodePoint(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    Uint32 cp = more == 3 ? c & 0x07u : more == 2 ? c & 0x0Fu : more == 1 ? c & 0x1Fu : c;
    while (more-- > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
    return cp;
}

// The highest and lowest ink of a line's glyphs, in pixels above the baseline (maxy) and below
// it (-miny); false for a line with no ink (spaces only).
bool lineInk(TTF_Font* f, std::string_view line, int& above, int& below) {
    bool any = false;
    for (size_t i = 0; i < line.size();) {
        const Uint32 cp = nextCodePoint(line, i);
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        if (TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &adv) != 0 || maxy <= miny) continue;
        above = any ? std::max(above, maxy) : maxy;
        below = any ? std::max(below, -miny) : -miny;
        any = true;
    }
    return any;
}

int lineWidth(TTF_Font* f, std::string_view line) {
    if (line.empty()) return 0;
    int w = 0, h = 0;
    const std::string s(line);
    return TTF_SizeUTF8(f, s.c_str(), &w, &h) == 0 ? w : 0;
}

}  // namespace

bool measureText(std::string_view text, float fontSize, bool bold, bool outline, TextExtent& out) {
    out = TextExtent{};
    const int px = pixelSize(fontSize);
    TTF_Font* f = measuringFont(px, bold);
    if (!f) return false;
    if (text.empty()) return true;
    const float scale = fontSize / static_cast<float>(px);  // back to canvas units
    const int ow = outline ? outlineWidth(px) : 0;
    int widest = 0, lines = 0;
    int inkTop = 0, inkBottom = 0;  // pixels from the image's top
    bool inked = false;
    for (size_t at = 0;;) {
        const size_t nl = text.find('\n', at);
        const std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        widest = std::max(widest, lineWidth(f, line));
        int above = 0, below = 0;
        if (lineInk(f, line, above, below)) {
            const int baseline = ow + lines * TTF_FontLineSkip(f) + TTF_FontAscent(f);
            inkTop = inked ? std::min(inkTop, baseline - above - ow) : baseline - above - ow;
            inkBottom = inked ? std::max(inkBottom, baseline + below + ow) : baseline + below + ow;
            inked = true;
        }
        ++lines;
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    const int height = lines == 1 ? TTF_FontHeight(f) : TTF_FontLineSkip(f) * (lines - 1) + TTF_FontHeight(f);
    out.width = static_cast<float>(widest + 2 * ow) * scale;
    out.height = static_cast<float>(height + 2 * ow) * scale;
    out.inkTop = static_cast<float>(std::max(0, inkTop)) * scale;
    out.inkBottom = inked ? static_cast<float>(inkBottom) * scale : 0.0f;
    out.lines = lines;
    return true;
}

namespace {
// Greedy line breaking at `width`: each line takes as many words as fit.
std::string breakLines(TTF_Font* f, std::string_view text, float scale, int rim, float width, int& lines) {
    auto fits = [&](std::string_view line) { return static_cast<float>(lineWidth(f, line) + rim) * scale <= width; };
    lines = 1;
    std::string out;
    out.reserve(text.size() + 4);
    for (size_t at = 0;;) {  // each line the text already has
        const size_t nl = text.find('\n', at);
        const std::string_view para = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        std::string line;
        for (size_t w = 0; w <= para.size();) {  // word by word
            size_t sp = para.find(' ', w);
            if (sp == std::string_view::npos) sp = para.size();
            const std::string_view word = para.substr(w, sp - w);
            if (!word.empty()) {
                std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
                if (line.empty() || fits(candidate)) {
                    line = std::move(candidate);
                } else {
                    out += line;
                    out += '\n';
                    ++lines;
                    line = std::string(word);
                }
            }
            w = sp + 1;
        }
        out += line;
        if (nl == std::string_view::npos) break;
        out += '\n';
        ++lines;
        at = nl + 1;
    }
    return out;
}
}  // namespace

// The lines are balanced: broken at the narrowest width that needs no more lines than `width`
// does, so a two-line prompt has two lines of about the same length rather than a full line
// and a word.
std::string wrapText(std::string_view text, float fontSize, bool bold, bool outline, float width) {
    const int px = pixelSize(fontSize);
    TTF_Font* f = measuringFont(px, bold);
    if (!f || width <= 0) return std::string(text);
    const float scale = fontSize / static_cast<float>(px);
    const int rim = outline ? 2 * outlineWidth(px) : 0;
    int lines = 0;
    std::string out = breakLines(f, text, scale, rim, width, lines);
    if (lines < 2) return out;
    float lo = 0, hi = width;
    for (int i = 0; i < 14; ++i) {
        const float mid = (lo + hi) * 0.5f;
        int n = 0;
        breakLines(f, text, scale, rim, mid, n);
        (n <= lines ? hi : lo) = mid;
    }
    return breakLines(f, text, scale, rim, hi, lines);
}

std::string shownText(const GameObject& label) {
    const Text* t = label.text();
    if (!t) return {};
    if (!t->wrap || !label.rect()) return t->text;
    return wrapText(t->text, t->fontSize, t->bold, t->outline, std::fabs(label.rect()->size.x));
}

bool uiTextBox(const GameObject& label, Vec2& min, Vec2& max) {
    const Text* t = label.text();
    const RectTransform* r = label.rect();
    if (!t || !r || !t->enabled || t->text.empty() || !label.activeInHierarchy()) return false;
    TextExtent ext;
    if (!measureText(shownText(label), t->fontSize, t->bold, t->outline, ext)) return false;
    const Vec3 a = label.transformPoint({-r->pivot.x * r->size.x, -r->pivot.y * r->size.y, 0});
    const Vec3 b = label.transformPoint({(1 - r->pivot.x) * r->size.x, (1 - r->pivot.y) * r->size.y, 0});
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    const Vec3 s = label.lossyScale();
    const float w = ext.width * std::fabs(s.x), h = ext.height * std::fabs(s.y);
    const float left = t->align < 0 ? x0 : t->align > 0 ? x1 - w : (x0 + x1 - w) * 0.5f;
    const float top = (y0 + y1 + h) * 0.5f;  // the image is centred in the rectangle
    const float sy = std::fabs(s.y);
    min = {left, top - ext.inkBottom * sy};
    max = {left + w, top - ext.inkTop * sy};
    return true;
}

}  // namespace eng
