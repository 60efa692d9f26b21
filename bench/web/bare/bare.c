// The floor for the web build's start: an emscripten SDL2 page that opens the canvas as the
// game does (resizable, at the device's pixel ratio, WebGL through SDL's GLES2 renderer) and
// clears it every frame. The frame bench loads it beside the game and divides by its figures.
#include <SDL.h>
#include <emscripten.h>

static SDL_Renderer* renderer;
static int frames;

static void frame(void* unused) {
    (void)unused;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}
    SDL_SetRenderDrawColor(renderer, 124, 196, 240, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    if (++frames == 1) EM_ASM(window.bareFirstFrameAt = performance.now());
}

int main(void) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("bare", 0, 0, 450, 800, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    renderer = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED) : NULL;
    if (!renderer) return 1;
    emscripten_set_main_loop_arg(frame, NULL, 0, 0);
    return 0;
}
