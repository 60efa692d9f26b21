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

// What input asks of the engine that runs it while it turns keys, game-controller buttons and
// script lines into touches: where a shown panel's controls are, and the switches keys reach.
// The engine passes itself; input does not know the UI.
class InputHost {
public:
    virtual ~InputHost() = default;
    virtual bool panelButtonCenter(bool confirm, Vec2& pixelTopLeft) = 0;  // a shown panel's confirm (or back) control
    virtual void setFocused(bool focused) = 0;                             // "focus lost|gained"
    virtual void toggleMuted() = 0;                                        // the M key
    // For recordings and their replays:
    virtual bool focused() const { return true; }                          // in front of the player
    virtual void setScreen(int /*width*/, int /*height*/) {}               // "screen W H": game screen pixels
    virtual float frameStep() const { return 0; }                          // this frame's real seconds
    virtual void setNextClimbSeed(uint64_t /*seed*/) {}                    // "seed N": the next fresh start's seed
};

// Raw pointer events for one frame, in order. Positions: game-screen pixels, origin top-left
// (as the input script and window events give them); the touch list flips y to bottom-left.
struct PointerEvent {
    enum Kind { Down, Move, Up, Cancel } kind = Down;  // what the pointer did
    int finger = 0;  // 0 is the mouse
    float x = 0, y = 0;  // pixels, origin top-left
    bool reachesUi = true;  // a down: false for a key's gesture, whose touch no control sees
};

// Keys the game answers to; the window backend maps its keyboard onto these.
// Space = tap, Left/Right = swipe, Escape = the pause control (or back on a panel),
// Enter = the panel's confirm button, M = sound on/off. The taps and swipes of keys and pad
// buttons are the hero's gestures only: no control sees their touches (Touch::reachesUi).
enum class Key { Space, Left, Right, Escape, Enter, M };
// Game-controller buttons by their place on the pad: A (south) = tap, or the confirm button
// when a panel shows one; B (east) = back/resume on a panel; Start = the pause control;
// Left/Right (d-pad, or the left stick pushed over) = swipe.
enum class PadButton { A, B, Start, Left, Right };

// One line of an input script: `FRAME VERB [ARGS]`.
struct ScriptEvent {
    long frame = 0;  // the frame the line acts at
    enum Verb { Down, Move, Up, Cancel, Tap, SwipeLeft, SwipeRight, Press, Quit, Focus, KeyDown, PadDown, Dt, Screen, Seed } verb = Down;  // the line's verb
    float x = 0, y = 0;  // down/move: pixels, origin top-left; dt: seconds in x; screen: W and H
    int finger = 0;      // down/move/up/cancel: 0 (the mouse), or a touch screen's finger 1..10
    std::string name;   // press NAME
    int code = 0;       // focus: 1 gained, 0 lost; key: a Key; pad: a PadButton
    uint64_t seed = 0;  // seed: the next climb's seed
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
    std::string build;     // the version of the game that recorded it ("# build V"); empty in older recordings
};

// Parses an input script. On a malformed line returns false and sets `error` to
// "FILE:LINE: message". With `header`, a recording's leading comment lines are read into it.
bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& out,
                      std::string& error, RecordingHeader* header = nullptr);

// The line of a verb as a script writes it, without the frame ("down 10 20", "touch 2 up",
// "dt 0.016666668", "key space"); floats print so that they read back exactly. Appends to
// `out` (no allocation once `out` has room).
void appendVerbText(const ScriptEvent& e, std::string& out);

class InputRecorder;

class InputState {
public:
    void queue(const PointerEvent& e);               // for the coming frame
    void setScript(std::vector<ScriptEvent> events); // headless input: expanded frame by frame
    // Builds the touch list and mouse state for frame `frame` from the queued events and the
    // script (press NAME is resolved by `findElement`; without one no element is found). Keys,
    // pad buttons and focus lines reach the UI and the engine's switches through `host`; without
    // one they make only their touches (tap, swipe).
    void beginFrame(Runtime& engine, long frame, ElementFinder findElement = nullptr, InputHost* host = nullptr);  // frame step 1
    bool quitRequested() const { return quit_; }
    void pushVerb(const ScriptEvent& e);             // a verb (tap, swipe, press, ...) starting next frame
    // Keys and game-controller buttons reach the game through one path: each is turned into
    // the touches (or the press of a UI control) that a player's finger would make, at the
    // next frame's input step.
    void keyDown(Key k);                             // a key went down (repeats excluded)
    void padButtonDown(PadButton b);                 // a game-controller button went down
    void padStickX(float x);                         // left stick's x, -1..1: past 0.6 a swipe, re-armed inside 0.3
    // The script's time step for `frame` ("FRAME dt S"), or `fallback` when it gives none.
    // Frames are asked in ascending order.
    float frameDt(long frame, float fallback);
    long lastScriptedDtFrame() const;                // the last frame with a dt line, 0 if none
    // Headless runs follow the script's "screen W H" lines; the window keeps its own size.
    void setFollowScreenLines(bool on) { followScreen_ = on; }
    // Every event this state applies from now on (window, script, keys, pad) is also written
    // to `r` as script lines, with each frame's time step, screen and focus changes; null stops.
    void setRecorder(InputRecorder* r) { recorders_[0] = r; }
    // A second recorder beside it (the climb kept in memory for the board); null stops.
    void setClimbRecorder(InputRecorder* r) { recorders_[1] = r; }
    // A fresh start: the fingers down and the gestures under way are let go without a word (their
    // later moves and lifts find no finger), as in an input state that has just been made.
    void restart();

    // Read by eng::Input.
    std::vector<Touch> touches;  // this frame's touch list, sorted by finger
    bool mouseHeld = false, mouseDown = false, mouseUp = false;  // finger 0 held / went down / went up this frame
    Vec2 mousePos{};  // finger 0's position, origin bottom-left

private:
    std::vector<PointerEvent> queued_;
    std::vector<ScriptEvent> script_;
    size_t scriptPos_ = 0;
    std::vector<ScriptEvent> delayed_;               // second halves of tap/swipe/press
    std::vector<ScriptEvent> pushed_;                // verbs, keys and pad buttons, started at the next frame
    int stickSide_ = 0;                              // -1/1 while the stick is held over, else 0
    std::vector<PointerEvent> carry_;                // events that wait a frame (a down and its up in one frame)
    std::vector<PointerEvent> frameEvents_;          // this frame's pointer events, in order (reused)
    struct Finger { int id; Vec2 pos; TouchPhase phase; bool reachesUi; };  // pos: top-left origin
    std::vector<Finger> fingers_;                    // sorted by id
    size_t dtPos_ = 0;                               // frameDt's place in the script
    InputRecorder* recorders_[2] = {nullptr, nullptr};  // the session's, the climb's
    bool recording() const { return recorders_[0] || recorders_[1]; }
    void record(const ScriptEvent& e);
public:
    // Writes `e` to the recordings at once, as a line of the frame under way: for what the game
    // does in the middle of a frame that a replay must do at that frame's start ("seed N").
    void recordNow(const ScriptEvent& e);
private:
    bool followScreen_ = true;
    bool quit_ = false;
    bool reserved_ = false;
    // reachesUi false: a key's tap or swipe, whose touch no control sees.
    void startVerb(Runtime& engine, const ScriptEvent& e, long frame, ElementFinder findElement, InputHost* host,
                   bool reachesUi = true);
    enum class Action { Tap, SwipeLeft, SwipeRight, Pause, Back, Confirm, ConfirmOrTap, Mute };
    void act(Runtime& engine, Action a, const ScriptEvent& e, long frame, ElementFinder findElement, InputHost* host);
    bool pressPanelButton(InputHost* host, bool confirm, long frame);  // the confirm/back control of a shown panel
    void pressAt(Vec2 pixelTopLeft, long frame);     // finger 0 down now, up next frame
    void apply(const PointerEvent& e);
};

}  // namespace eng
