#pragma once
// This frame's touch list and mouse state, fed by the window's events or by an input script.
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/Input.h"

namespace eng {

class Runtime;

// Finds the centre of the active UI element NAME in game-screen pixels (origin top-left), for
// the script verb "press NAME". The engine passes the UI's finder; input does not know the UI.
using ElementFinder = bool (*)(Runtime& runtime, std::string_view name, Vec2& pixelTopLeft);

// Raw pointer events for one frame, in order. Positions: game-screen pixels, origin top-left
// (as the input script and window events give them); the touch list flips y to bottom-left.
struct PointerEvent {
    enum Kind { Down, Move, Up, Cancel } kind = Down;  // what the pointer did
    int finger = 0;  // 0 is the mouse
    float x = 0, y = 0;  // pixels, origin top-left
};

// One line of an input script: `FRAME VERB [ARGS]`.
struct ScriptEvent {
    long frame = 0;  // the frame the line acts at
    enum Verb { Down, Move, Up, Cancel, Tap, SwipeLeft, SwipeRight, Press, Quit } verb = Down;  // the line's verb
    float x = 0, y = 0;  // down/move: pixels, origin top-left
    std::string name;   // press NAME
    int line = 0;       // line number in the file
};

// Parses an input script. On a malformed line returns false and sets `error` to
// "FILE:LINE: message".
bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& out,
                      std::string& error);

class InputState {
public:
    void queue(const PointerEvent& e);               // for the coming frame
    void setScript(std::vector<ScriptEvent> events); // headless input: expanded frame by frame
    // Builds the touch list and mouse state for frame `frame` from the queued events and the
    // script (press NAME is resolved by `findElement`; without one no element is found).
    void beginFrame(Runtime& engine, long frame, ElementFinder findElement = nullptr);  // frame step 1
    bool quitRequested() const { return quit_; }
    void pushVerb(const ScriptEvent& e);             // a verb (tap, swipe, press, ...) starting next frame (keys)

    // Read by eng::Input.
    std::vector<Touch> touches;  // this frame's touch list, sorted by finger
    bool mouseHeld = false, mouseDown = false, mouseUp = false;  // finger 0 held / went down / went up this frame
    Vec2 mousePos{};  // finger 0's position, origin bottom-left

private:
    std::vector<PointerEvent> queued_;
    std::vector<ScriptEvent> script_;
    size_t scriptPos_ = 0;
    std::vector<ScriptEvent> delayed_;               // second halves of tap/swipe/press
    std::vector<ScriptEvent> pushed_;                // verbs from keys, started at the next frame
    std::vector<PointerEvent> carry_;                // events that wait a frame (a down and its up in one frame)
    std::vector<PointerEvent> frameEvents_;          // this frame's pointer events, in order (reused)
    struct Finger { int id; Vec2 pos; TouchPhase phase; };  // pos: top-left origin
    std::vector<Finger> fingers_;                    // sorted by id
    bool quit_ = false;
    bool reserved_ = false;
    void startVerb(Runtime& engine, const ScriptEvent& e, long frame, ElementFinder findElement);
    void apply(const PointerEvent& e);
};

}  // namespace eng
