#pragma once
// How much room a label's text takes, measured with the fonts labels are drawn with (DejaVu
// Sans, bold or regular), in canvas units. Needs no display: layout code and tests use it
// headless, and the renderer breaks wrapped labels into lines with it, so a label is drawn
// exactly as it measures.
#include <string>
#include <string_view>

#include "platform/core/Math.h"

namespace eng {

class GameObject;

struct TextExtent {
    float width = 0, height = 0;  // canvas units, the outline included: the drawn image's size
    float inkTop = 0, inkBottom = 0;  // from the image's top down to the glyphs' highest and lowest ink
    int lines = 0;                // 0 for an empty text
};

// The extent of `text` drawn at `fontSize` canvas units; lines break at '\n'. False (and an
// empty extent) when the font cannot be opened.
bool measureText(std::string_view text, float fontSize, bool bold, bool outline, TextExtent& out);
// `text` with line breaks put in at spaces so that no line is wider than `width` canvas units;
// a single word wider than that keeps a line of its own. Breaks already in the text stay.
std::string wrapText(std::string_view text, float fontSize, bool bold, bool outline, float width);
// The text a label object shows: its text, broken to its rectangle's width when it wraps.
std::string shownText(const GameObject& label);
// Where a label's text is drawn, in world units (lower-left and upper-right corners), as the
// renderer places it in its rectangle: its width, and the height of its ink (capitals and digits
// leave the descender space empty). False for an object without an enabled, non-empty label.
bool uiTextBox(const GameObject& label, Vec2& min, Vec2& max);
// The font file labels are drawn with, from the backend's art host (the desktop: fontconfig's
// match, else Debian's path; the browser: the copy packaged with the page).
const std::string& fontFile(bool bold);

}  // namespace eng
