// The floor for bench/window-start.sh: a bare SDL program that opens a window (portrait,
// resizable, as the game's) and a renderer, clears it, presents once and quits. With no argument
// it takes the renderer SDL picks by itself (OpenGL where there is one, Mesa's llvmpipe without
// a graphics card); with "software" SDL's software renderer drawing into the window's pixels,
// which is what the game takes without a graphics card.
#include <SDL.h>
#include <string.h>

int main(int argc, char** argv) {
    const int software = argc > 1 && strcmp(argv[1], "software") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 450, 800,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w) return 1;
    if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, software ? SDL_RENDERER_SOFTWARE : 0);
    if (!r) return 1;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
