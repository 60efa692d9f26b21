#pragma once
// The game window: SDL2, portrait 9:16 by default, letterboxed, HiDPI-aware, vsync.
#include <functional>
#include <string>

struct SDL_Window;

namespace eng {

class Engine;

struct WindowOptions {
    int logicalWidth = 450, logicalHeight = 800;   // initial window size in screen points (scaled down, same shape, to fit the display)
    std::string screenshotPath;                    // save frame `screenshotFrame` as PNG, then quit
    long screenshotFrame = -1;  // the frame to save (-1: none)
    long maxFrames = -1;                           // quit after this many frames (-1: run until closed)
    // Called before each frame's events are read, with the number of the frame about to run
    // (1, 2, ...): tests and tools drive the real window through it (push SDL events, hide it).
    std::function<void(long frame, SDL_Window* window)> beforeFrame;
    // Called once the window and its renderer are up, before the engine is touched: the runner
    // loads content in the meantime on another thread and finishes here. False closes the
    // window and runWindow returns 2 (the callback has said why).
    std::function<bool()> whenOpen;
    // Typing (the board's name field): while `typing` says so, typed text goes to `typed` and
    // Backspace, Enter and Escape to `typingKey` (0, 1, 2), not to the game.
    std::function<bool()> typing;
    std::function<void(const char* utf8)> typed;
    std::function<void(int key)> typingKey;
};

// Opens the window and runs the engine's frames until the window closes (the store is written).
// Returns 0, or 2 with one line on stderr when no display can be opened.
int runWindow(Engine& engine, const WindowOptions& options);

// False (with the reason) when there is no display to open a window on: neither DISPLAY nor
// WAYLAND_DISPLAY is set and no SDL_VIDEODRIVER was asked for. Checked before SDL starts, since
// SDL would otherwise fall back to an invisible offscreen "window" and run forever.
bool displayAvailable(std::string& why);

}  // namespace eng
