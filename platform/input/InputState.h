#pragma once
// This frame's touch list and mouse state, fed by the window's events or by an input script.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/Input.h"

namespace eng {

class Runtime;

// Finds the centre of the active UI element NAME in game-screen pixels (origin top-left), for
// the script verb "press NAME". The engine passes the UI's finder; input does not know the UI.
using ElementFinder = bool (*)(Runtime& runtime, std::string_view name, Vec2& pixelTopLeft);

// What else a frame of input asks of the engine, which sets these once: a script's "screen W H"
// resizes the game screen, "mute" toggles the sound, and a recording writes each frame's real
// time step.
struct InputHooks {
    void (*setScreen)(Runtime& runtime, int width, int height) = nullptr;  // game screen pixels
    void (*toggleMute)(Runtime& runtime) = nullptr;                       // the M key
    float (*frameStep)(const Runtime& runtime) = nullptr;                 // this frame's real seconds
};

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
    enum Verb { Down, Move, Up, Cancel, Tap, SwipeLeft, SwipeRight, Press, Quit, Mute, Dt, Screen } verb = Down;  // the line's verb
    float x = 0, y = 0;  // down/move: pixels, origin top-left; dt: seconds in x; screen: W and H
    int finger = 0;      // down/move/up/cancel: 0 (the mouse), or a touch screen's finger 1..10
    std::string name;   // press NAME
    int line = 0;       // line number in the file
};

// What the leading comment lines of a recording say about the session it was made in.
struct RecordingHeader {
    bool present = false;  // the script starts with "# zundo recording: ..."
    uint64_t seed = 0;     // the session's --seed
    int width = 0, height = 0;  // the game screen when the session began
    std::string scene;     // the scene it began in
    bool hasStore = false; // a "# store {...}" line follows
    std::string store;     // the progress the session began with, as the save file's JSON (not checked here)
    int storeLine = 0;     // that line's number (for error lines)
};

// Parses an input script. On a malformed line returns false and sets `error` to
// "FILE:LINE: message". With `header`, a recording's leading comment lines are read into it.
bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& out,
                      std::string& error, RecordingHeader* header = nullptr);

// The line of a verb as a script writes it, without the frame ("down 10 20", "touch 2 up",
// "dt 0.016666668", "press PauseButton"); floats print so that they read back exactly.
// Appends to `out` (no allocation once `out` has room).
void appendVerbText(const ScriptEvent& e, std::string& out);

class InputRecorder;

class InputState {
public:
    void queue(const PointerEvent& e);               // for the coming frame
    void setScript(std::vector<ScriptEvent> events); // headless input: expanded frame by frame
    // Builds the touch list and mouse state for frame `frame` from the queued events and the
    // script (press NAME is resolved by `findElement`; without one no element is found).
    void beginFrame(Runtime& engine, long frame, ElementFinder findElement = nullptr);  // frame step 1
    void setHooks(const InputHooks& h) { hooks_ = h; }  // see InputHooks
    bool quitRequested() const { return quit_; }
    void pushVerb(const ScriptEvent& e);             // a verb (tap, swipe, press, mute, ...) starting next frame (keys)
    // The script's time step for `frame` ("FRAME dt S"), or `fallback` when it gives none.
    // Frames are asked in ascending order.
    float frameDt(long frame, float fallback);
    long lastScriptedDtFrame() const;                // the last frame with a dt line, 0 if none
    // Headless runs follow the script's "screen W H" lines; the window keeps its own size.
    void setFollowScreenLines(bool on) { followScreen_ = on; }
    // Every event this state applies from now on (window, script, keys) is also written to
    // `r` as script lines, with each frame's time step and screen changes; null stops.
    void setRecorder(InputRecorder* r) { recorder_ = r; }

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
    size_t dtPos_ = 0;                               // frameDt's place in the script
    InputRecorder* recorder_ = nullptr;
    InputHooks hooks_;
    bool followScreen_ = true;
    bool quit_ = false;
    bool reserved_ = false;
    void startVerb(Runtime& engine, const ScriptEvent& e, long frame, ElementFinder findElement);
    void apply(const PointerEvent& e);
};

}  // namespace eng
