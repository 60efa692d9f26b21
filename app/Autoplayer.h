#pragma once
// A built-in player for soaks, benchmarks and long checks: it plays every scene by itself
// (presses PLAY, goes through the tutorial, climbs, plays again from the end panel and goes
// back to the menu now and then), the way a person would.
//
// What it may know is what a player sees: the objects whose sprites the main camera shows
// (renderer visibility, through the engine's own queries; nothing above the screen), the UI
// elements that are on screen and the words on them. It sees all of that late, by a human
// reaction delay, and acts only by putting a finger on the screen: its touches go through the
// same input path as a finger on a touch screen (finger 1), so a recording of an autoplayed
// session is an ordinary input script.
//
// Skill 1..5 sets the reaction delay, how exactly a move is timed and how often the player's
// attention slips. Skill 3, the default, reacts in 180 to 220 ms.
#include <cstdint>
#include <vector>

#include "platform/core/Rng.h"

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

class Autoplayer {
public:
    static constexpr int kDefaultSkill = 3;
    Autoplayer(int skill, uint64_t seed);  // skill clamped to 1..5; seed: its own draws (not the game's)

    // Looks at the screen as the last frame left it, and puts this frame's touches into the
    // engine's input. Call once before each frame, with the frame's step when it is known (a
    // headless run knows it; a window passes 0 and the last frame's length stands in): the
    // player lives in real time, and this frame begins, and reads the finger, that much after
    // the last one.
    void beforeFrame(eng::Engine& engine, float step = 0);

    struct Counts {
        long taps = 0, swipes = 0, presses = 0;  // gestures made
    };
    const Counts& counts() const { return counts_; }  // what it has done so far
    double reactionDelay() const { return delay_; }   // the shortest time between seeing and acting, seconds

private:
    enum Kind : uint8_t { Small, Big, Heart };
    enum Control { Start, PlayAgain, Menu, TryAgain, Resume, kControls };
    // How a control has been on screen: since when, and since when it has stood still (a panel
    // slides in before it can be read).
    struct Sight {
        double since = -1, lastSeen = -10, stillSince = -1;
        float x = 0, y = 0;
        float readTime = 1;  // how long the player looks before pressing
    };
    struct Seen {
        const void* id;  // which object (the eye follows a rock)
        float x, y;
        Kind kind;
    };
    static constexpr int kMaxSeen = 48;
    // One look at the screen.
    struct Look {
        double time = 0;          // real seconds (the engine's unscaled clock)
        bool hero = false;        // the climber is on screen
        float heroX = 0, heroY = 0;
        int seen = 0;
        Seen items[kMaxSeen];
        // Controls on screen (centre in game-screen pixels, origin top-left), and instructions.
        bool shown[kControls] = {};
        float cx[kControls] = {}, cy[kControls] = {};
        bool askSwipe = false;    // the tutorial says to swipe
        bool noSwipe = false;     // the tutorial says to tap (wall changes are locked then)
        int pushCount = -1, pushTarget = -1;  // the push counter in the corner ("2" and "(3)"), -1 unseen
    };
    // A rock (or heart) as the player expects it to move, in seconds from the moment a move
    // made now takes effect.
    static constexpr int kGuesses = 3;  // a little slower than judged, as judged, a little faster
    struct Track {
        Kind kind;
        int column;     // -1 left wall, +1 right wall, 0 the middle (hearts)
        float y0, vy;   // position at time 0 and speed (units per real second, down is negative)
        // Per guess of its speed, when it comes (seconds from 0): small rocks enter the hop's
        // reach at `top`, come down on the body at `bottom` and are past at `gone`; big rocks
        // are on the body from `top` to `gone`.
        float top[kGuesses], bottom[kGuesses], gone[kGuesses];
    };
    struct Move {
        enum Type : uint8_t { None, Tap, Leap } type = None;
        float at = 0;   // seconds from now
    };

    void look(eng::Engine& e, Look& out);
    const Look* delayedLook(double now) const;
    bool fallSpeed(const Look& l, const void* id, float& vy) const;
    bool knockedAway(const Look& l, const Seen& s) const;
    void play(eng::Engine& e, const Look& seen, double now);
    void watchControls(const Look& seen);
    bool ready(const Look& seen, Control c, double now) const;
    void press(eng::Engine& e, Control c, double now);
    float planCost(const Move* plan, int n, int side) const;              // the worst over the guesses
    float planCost(const Move* plan, int n, int side, int guess) const;
    bool pushesBy(const Move& m) const;
    float lateness(int k) const;
    void make(eng::Engine& e, Move::Type type, double at);  // the thumb goes down; the move lands at `at`
    void landed(Move::Type type, double now);                // the move is read this frame
    void touch(eng::Engine& e, int kind, float x, float y);

    int skill_;
    double delay_;          // the shortest reaction, seconds
    double spread_;         // a reaction takes up to this much longer
    double reaction_;       // the current one
    float jitter_;          // a move lands up to this much later than meant, seconds
    float slip_;            // times per second that attention slips for a moment
    float misjudge_;        // how far off a judged speed may be (fraction)
    eng::Rng rng_;

    static constexpr int kLooks = 256;  // enough for the longest delay at 144 frames a second
    Look looks_[kLooks];
    int newest_ = -1, count_ = 0;

    std::vector<eng::GameObject*> scratch_;
    Track tracks_[kMaxSeen];
    int trackCount_ = 0;
    int side_ = 1;               // wall the hero clings to as last seen
    static constexpr int kFrameSteps = 64;
    float frameSteps_[kFrameSteps] = {};  // the last frames' lengths
    int frameStepAt_ = 0;
    float typicalFrame_ = 1.0f / 60;  // the last frames' mean length
    bool allowLeap_ = true;
    float leapBonus_ = 0;        // the tutorial asks for a swipe

    // The gesture in progress: the thumb goes down, and lifts (a tap) or slides (a swipe) at
    // `actAt_`, in the first frame that begins then or later; a swipe lifts the frame after.
    enum Gesture : uint8_t { Idle, TapUp, SwipeMove, SwipeUp, ButtonUp };
    Gesture gesture_ = Idle;
    float gx_ = 0, gy_ = 0, gdx_ = 0;
    double actAt_ = 0;
    double busyUntil_ = 0;       // real time until which the hero is busy with the last move
    double lastTap_ = -10, lastLeap_ = -10;  // when the last hop and leap took effect
    float heroY_ = 0;            // the hero's height as last seen
    bool expectPush_ = false;    // the move being made should push a rock
    bool pushesToTarget_ = false;  // one more push reaches the counter's target: a power jump
    bool watchPowerJump_ = false, sawAway_ = false;
    double waitUntil_ = 0;       // attention is back at this time
    double nextDecision_ = 0;
    Sight sights_[kControls];
    double lastPress_ = -10;
    int climbsSinceMenu_ = 0;    // end panels since the player last went back to the menu
    bool toMenu_ = false;        // this end panel leads back to the menu
    Counts counts_;
};
