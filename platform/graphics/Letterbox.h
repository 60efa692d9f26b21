#pragma once
// Where the game screen sits in a window or page: the view's full height is always shown; a
// drawable wider than 9:16 gets bars at the sides, one narrower than the narrowest phone (9:21)
// bars above and below; between the two the game screen fills it all.

namespace eng {

struct GameViewport {
    int x = 0, y = 0, w = 1, h = 1;  // the game screen inside the drawable, in pixels
};

GameViewport fitGameScreen(int drawWidth, int drawHeight);  // centred; never smaller than 1x1

}  // namespace eng
