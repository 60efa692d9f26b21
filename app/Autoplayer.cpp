// The built-in player (docs/autoplay.md). How it plays a climb, in short: every few hundredths
// of a second it takes what it saw a reaction time ago, guesses where each rock will be (from
// how it fell in the looks before), and weighs every way of making up to two moves (a tap, a
// leap) over the next two seconds: a big rock on the hero is the end, a small one costs a life
// unless a tap pushes it, a push is worth a little, a heart caught in a leap a lot. If the best
// way starts with a move now, it makes it, a little late (a thumb is not exact).
//
// The numbers below are what a player learns of the game's feel: where the rocks fall, how
// long the moves take, where the hop meets a rock. They are not read from the game.
#include "app/Autoplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/core/Object.h"
#include "platform/graphics/Renderer.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"

namespace {

// Where things are, in world units (the hero clings at x = ±1.3, y = -2.5).
constexpr float kWallX = 1.1f;            // the hero is on a wall beyond this |x|
constexpr float kBodyTop = 0.36f;         // the hero's body above and below its centre
constexpr float kBodyBottom = 0.40f;
constexpr float kSmallR = 0.23f, kBigR = 0.45f;
constexpr float kPushHigh = 1.46f;        // a hop reaches a small rock whose centre is this far above
constexpr float kMargin = 0.08f;          // room kept around every rock
// How long the moves take, in seconds.
constexpr float kTapLength = 0.45f;       // the hop, from the release of the finger
constexpr float kPushFrom = 0.06f, kPushTo = 0.33f;  // the part of the hop that reaches over the helmet
constexpr float kPushSure = 0.03f;        // a push needs the rock that long in reach (physics steps are 0.02 s)
constexpr float kLeapLength = 0.43f;
constexpr float kLeapLeaves = 0.10f;      // the hero is out of its column after this much of a leap
constexpr float kLeapArrives = 0.26f;     // and in the other one from here
// Costs of what may happen.
constexpr float kDeath = 1000, kHit = 150, kPush = 4, kHeart = 60, kTapCost = 1, kIdleTapCost = 3, kLeapCost = 5;
constexpr float kHorizon = 2.0f;
constexpr float kFirstStep = 0.05f, kLaterStep = 0.1f;
constexpr double kDecisionEvery = 0.03;   // seconds between two decisions
constexpr float kNominalSmall = -6.55f, kNominalBig = -5.8f, kNominalHeart = -1.2f;
constexpr double kGoneFor = 1.0;         // a control away this long comes up anew when it shows again
constexpr double kSettled = 0.25;        // a panel at rest this long can be pressed
constexpr double kBetweenPresses = 1.5;
constexpr double kSpeedLook = 0.4, kShortestSpeedLook = 0.1;  // seconds a speed is judged over
// A plan has to work whether the rocks are a little slower or faster than they look.
constexpr float kSpeedGuess[3] = {0.92f, 1.0f, 1.08f};

struct SkillTable {
    double delay;   // reaction, seconds
    double spread;  // each reaction varies by up to this much more
    float jitter;   // a move lands up to this much late
    float slip;     // times per second that attention slips for a moment
    float misjudge; // a rock's speed is judged up to this fraction off
};
constexpr SkillTable kSkills[5] = {
    {0.340, 0.100, 0.100f, 0.40f, 0.25f},
    {0.260, 0.060, 0.060f, 0.08f, 0.08f},
    {0.180, 0.040, 0.040f, 0.02f, 0.03f},
    {0.150, 0.030, 0.025f, 0.01f, 0.015f},
    {0.150, 0.010, 0.010f, 0.00f, 0.0f},
};
constexpr double kSlipLength = 0.25;  // seconds

bool visibleInTree(const eng::GameObject* o) {
    if (o->renderer() && o->renderer()->isVisible()) return true;
    for (const eng::GameObject* c : o->children())
        if (visibleInTree(c)) return true;
    return false;
}

// The centre of a control on screen, if it is shown.
bool control(eng::Engine& e, std::string_view name, float& x, float& y) {
    eng::Vec2 p;
    if (!eng::uiElementCenter(e, name, p)) return false;
    if (p.x < 0 || p.y < 0 || p.x > float(e.config().screenWidth) || p.y > float(e.config().screenHeight)) return false;
    x = p.x;
    y = p.y;
    return true;
}

// Time (from 0) at which a thing at y0 falling at vy reaches height y.
float reach(float y0, float vy, float y) { return (y - y0) / vy; }

}  // namespace

Autoplayer::Autoplayer(int skill, uint64_t seed) : skill_(std::clamp(skill, 1, 5)), rng_(seed ^ 0xA5A5F00DCAFEull) {
    const SkillTable& s = kSkills[skill_ - 1];
    delay_ = s.delay;
    spread_ = s.spread;
    reaction_ = delay_;
    jitter_ = s.jitter;
    slip_ = s.slip;
    misjudge_ = s.misjudge;
    scratch_.reserve(64);
}

void Autoplayer::look(eng::Engine& e, Look& out) {
    out = Look{};
    out.time = e.unscaledTime();
    if (eng::GameObject* h = eng::World::findWithTag("Zundo"); h && visibleInTree(h)) {
        out.hero = true;
        out.heroX = h->worldPosition().x;
        out.heroY = h->worldPosition().y;
    }
    auto add = [&](const char* tag, Kind kind) {
        scratch_.clear();
        eng::World::findAllWithTag(tag, scratch_);
        for (eng::GameObject* o : scratch_) {
            if (out.seen >= kMaxSeen) return;
            if (!o->renderer() || !o->renderer()->isVisible()) continue;
            const eng::Vec3 p = o->worldPosition();
            out.items[out.seen++] = {o, p.x, p.y, kind};
        }
    };
    add("smallObstacle", Small);
    add("tutorialSmallObstacle", Small);
    add("bigObstacle", Big);
    add("tutorialBigObstacle", Big);
    // Hearts and the words on screen: by their looks.
    for (const auto& owned : e.objects()) {
        const eng::GameObject* o = owned.get();
        if (o->destroyed() || !o->activeInHierarchy()) continue;
        if (const eng::SpriteRenderer* r = o->renderer();
            r && r->isVisible() && r->art == "run_heart.svg" && out.seen < kMaxSeen) {
            const eng::Vec3 p = o->worldPosition();
            out.items[out.seen++] = {o, p.x, p.y, Heart};
        }
        if (const eng::Text* t = o->text(); t && t->enabled) {
            if (t->text == "Swipe to change mountain") out.askSwipe = true;
            if (t->text == "Tap to overcome the rock") out.noSwipe = true;
            // The push counter: the pushes so far, and the next target in parentheses.
            if (o->name() == "ObstTouched") out.pushCount = std::atoi(t->text.c_str());
            if (o->name() == "ObstToTouch" && t->text.size() > 2) out.pushTarget = std::atoi(t->text.c_str() + 1);
        }
    }
    static constexpr const char* kNames[kControls] = {"StartButton", "PlayAgainButton", "MenuButton", "TryAgainButton",
                                                      "ResumeButton"};
    for (int c = 0; c < kControls; ++c) out.shown[c] = control(e, kNames[c], out.cx[c], out.cy[c]);
}

const Autoplayer::Look* Autoplayer::delayedLook(double now) const {
    for (int k = 0; k < count_; ++k) {
        const Look& l = looks_[(newest_ - k + kLooks) % kLooks];
        if (l.time <= now - reaction_ + 1e-9) return &l;
    }
    return nullptr;
}

// How fast `id` has been falling: a straight line through where the looks up to `l` saw it
// in the last kSpeedLook seconds. Positions move in physics steps, not frames, so a speed taken
// from two looks alone would be off by a step; the line evens that out. False when it has not
// been in view long enough to tell.
bool Autoplayer::fallSpeed(const Look& l, const void* id, float& vy) const {
    double n = 0, st = 0, sy = 0, stt = 0, sty = 0, first = l.time;
    for (int k = 0; k < count_; ++k) {
        const Look& c = looks_[(newest_ - k + kLooks) % kLooks];
        if (c.time > l.time) continue;
        if (c.time < l.time - kSpeedLook) break;
        int i = 0;
        while (i < c.seen && c.items[i].id != id) ++i;
        if (i == c.seen) break;  // not in view before this
        const double t = c.time - l.time, y = c.items[i].y;
        n += 1;
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
        first = c.time;
    }
    if (l.time - first < kShortestSpeedLook || n < 3) return false;
    const double var = stt - st * st / n;
    if (var <= 1e-9) return false;
    const double v = (sty - st * sy / n) / var;
    if (!(v < -0.5)) return false;
    vy = static_cast<float>(v);
    return true;
}

// A small rock that has just been knocked away drops at 15 units a second: the last two looks
// show it, before a line through the older ones would.
bool Autoplayer::knockedAway(const Look& l, const Seen& s) const {
    for (int k = 0; k < count_; ++k) {
        const Look& c = looks_[(newest_ - k + kLooks) % kLooks];
        if (c.time >= l.time - 0.05) continue;
        for (int i = 0; i < c.seen; ++i)
            if (c.items[i].id == s.id) return (s.y - c.items[i].y) / (l.time - c.time) < -11;
        return false;
    }
    return false;
}

void Autoplayer::touch(eng::Engine& e, int kind, float x, float y) {
    eng::PointerEvent p;
    p.kind = static_cast<eng::PointerEvent::Kind>(kind);
    p.finger = 1;  // a finger on a touch screen
    p.x = x;
    p.y = y;
    e.input().queue(p);
}

void Autoplayer::beforeFrame(eng::Engine& e, float step) {
    // It looks at the whole screen, so every sprite's visibility is worked out for it (the
    // engine otherwise works out only what the game's scripts use).
    e.watchEveryRenderer(true);
    // The player's clock is real time: this frame begins (and reads what the finger did) one
    // step after the last frame, whose screen is what the player sees. The looks carry the time
    // of what they show.
    const float frameDt = step > 0 ? step : e.unscaledDelta() > 0 ? e.unscaledDelta() : 1.0f / 60;
    const double now = e.unscaledTime() + frameDt;
    // How long frames take: a finger lifted between two frames is read by the next one.
    frameSteps_[frameStepAt_] = frameDt;
    frameStepAt_ = (frameStepAt_ + 1) % kFrameSteps;
    float sum = 0;
    int n = 0;
    for (float d : frameSteps_)
        if (d > 0) {
            sum += d;
            ++n;
        }
    typicalFrame_ = n ? sum / float(n) : frameDt;
    newest_ = (newest_ + 1) % kLooks;
    count_ = std::min(count_ + 1, kLooks);
    look(e, looks_[newest_]);

    // A gesture under way goes on. The thumb that went down for a move lifts or slides when the
    // move is meant to land (never in the frame it went down: a touch shows its beginning first).
    switch (gesture_) {
        case TapUp:
            if (now < actAt_) return;
            touch(e, eng::PointerEvent::Up, gx_, gy_);
            gesture_ = Idle;
            landed(Move::Tap, now);
            return;
        case ButtonUp:
            touch(e, eng::PointerEvent::Up, gx_, gy_);
            gesture_ = Idle;
            return;
        case SwipeMove:
            if (now < actAt_) return;
            touch(e, eng::PointerEvent::Move, gx_ + gdx_, gy_);
            gesture_ = SwipeUp;
            landed(Move::Leap, now);
            return;
        case SwipeUp:
            touch(e, eng::PointerEvent::Up, gx_ + gdx_, gy_);
            gesture_ = Idle;
            return;
        case Idle: break;
    }

    const Look* seen = delayedLook(now);
    if (!seen) return;

    // Controls first: whatever panel is up is what the player deals with.
    watchControls(*seen);
    if (seen->shown[Resume]) {
        if (ready(*seen, Resume, now)) press(e, Resume, now);
        return;
    }
    if (seen->shown[TryAgain]) {
        if (ready(*seen, TryAgain, now)) press(e, TryAgain, now);
        return;
    }
    if (seen->shown[PlayAgain]) {
        if (sights_[PlayAgain].since == seen->time) {
            // A new end panel: now and then (one time in four, and at least every fifth climb)
            // the player goes back to the menu instead of playing again.
            ++climbsSinceMenu_;
            toMenu_ = rng_.range(0, 4) == 0 || climbsSinceMenu_ >= 5;
            if (toMenu_) climbsSinceMenu_ = 0;
        }
        if (!ready(*seen, PlayAgain, now)) return;
        if (toMenu_ && seen->shown[Menu]) {
            if (ready(*seen, Menu, now)) press(e, Menu, now);
        } else {
            press(e, PlayAgain, now);
        }
        return;
    }
    if (seen->shown[Start]) {
        if (ready(*seen, Start, now)) press(e, Start, now);
        return;
    }
    if (!seen->hero) return;

    play(e, *seen, now);
}

void Autoplayer::watchControls(const Look& seen) {
    for (int c = 0; c < kControls; ++c) {
        if (!seen.shown[c]) continue;
        Sight& s = sights_[c];
        if (seen.time - s.lastSeen > kGoneFor) {  // it (its panel) has just come up
            s.since = s.stillSince = seen.time;
            s.readTime = rng_.range(0.6f, 1.4f);
        } else if (std::fabs(seen.cx[c] - s.x) > 1 || std::fabs(seen.cy[c] - s.y) > 1) {
            s.stillSince = seen.time;
        }
        s.x = seen.cx[c];
        s.y = seen.cy[c];
        s.lastSeen = seen.time;
    }
}

// A control is pressed once the player has read its panel, the panel has come to rest, and
// not right after another press (a panel takes its time to go).
bool Autoplayer::ready(const Look& seen, Control c, double now) const {
    const Sight& s = sights_[c];
    return seen.shown[c] && seen.time - s.since >= s.readTime && seen.time - s.stillSince >= kSettled &&
           now - lastPress_ >= kBetweenPresses;
}

void Autoplayer::press(eng::Engine& e, Control c, double now) {
    gx_ = sights_[c].x + rng_.range(-6.0f, 6.0f);
    gy_ = sights_[c].y + rng_.range(-6.0f, 6.0f);
    touch(e, eng::PointerEvent::Down, gx_, gy_);
    gesture_ = ButtonUp;
    lastPress_ = now;
    ++counts_.presses;
}

void Autoplayer::play(eng::Engine& e, const Look& seen, double now) {
    // Where the hero is: as last seen, unless the player's own leap has moved it since.
    const bool seenOnWall = std::fabs(seen.heroX) >= kWallX;
    if (now < busyUntil_) return;
    if (!seenOnWall && now - lastLeap_ > kLeapLength + delay_ + 0.1) return;  // away: a power jump, or falling
    if (seenOnWall && seen.time > lastLeap_ + kLeapLength) side_ = seen.heroX > 0 ? 1 : -1;
    if (watchPowerJump_) {
        // The last push may have launched a power jump: wait until it shows, and until it is over.
        if (!seenOnWall) sawAway_ = true;
        if (sawAway_ ? !seenOnWall : seen.time < lastTap_ + 0.6) return;
        watchPowerJump_ = false;
        sawAway_ = false;
    }
    allowLeap_ = !seen.noSwipe;
    pushesToTarget_ = seen.pushTarget > 0 && seen.pushCount + 1 >= seen.pushTarget;
    leapBonus_ = seen.askSwipe ? 100.0f : 0.0f;

    if (now < waitUntil_ || now < nextDecision_) return;
    nextDecision_ = now + kDecisionEvery;
    reaction_ = delay_ + rng_.range(0.0f, float(spread_));  // the next look is this old
    if (rng_.range(0.0f, 1.0f) < slip_ * float(kDecisionEvery)) {
        waitUntil_ = now + kSlipLength;  // looked away for a moment
        return;
    }

    // What the player expects the rocks to do: how far each fell since it was seen about a
    // third of a second earlier (positions move in physics steps, so a short look back would
    // misjudge the speed), or the usual speed for one that has just come into view.
    const double effect = now;  // a finger lifted now is read by this frame
    trackCount_ = 0;
    heroY_ = seen.heroY;
    for (int i = 0; i < seen.seen; ++i) {
        const Seen& s = seen.items[i];
        float vy = s.kind == Small ? kNominalSmall : s.kind == Big ? kNominalBig : kNominalHeart;
        float fitted = 0;
        if (fallSpeed(seen, s.id, fitted)) vy = fitted;
        if (misjudge_ > 0) vy *= 1 + rng_.range(-misjudge_, misjudge_);
        if (s.kind == Small && (vy < -11 || knockedAway(seen, s))) continue;  // pushed: it falls past harmlessly
        if (vy >= 0) continue;
        const float y0 = s.y + vy * float(effect - seen.time);
        if (y0 < seen.heroY - 1.5f) continue;  // gone past
        const int column = s.x > 0.3f ? 1 : s.x < -0.3f ? -1 : 0;
        if (s.kind != Heart && column == 0) continue;
        Track& t = tracks_[trackCount_++];
        t.kind = s.kind;
        t.column = column;
        t.y0 = y0;
        t.vy = vy;
        for (int g = 0; g < kGuesses; ++g) {
            const float v = vy * kSpeedGuess[g];
            if (s.kind == Small) {
                t.top[g] = reach(y0, v, heroY_ + kPushHigh);
                t.bottom[g] = reach(y0, v, heroY_ + kBodyTop + kSmallR + 0.02f);
                t.gone[g] = reach(y0, v, heroY_ - kBodyBottom - kSmallR - kMargin);
            } else if (s.kind == Big) {
                t.top[g] = std::max(0.0f, reach(y0, v, heroY_ + kBodyTop + kBigR + kMargin));
                t.bottom[g] = t.top[g];
                t.gone[g] = reach(y0, v, heroY_ - kBodyBottom - kBigR - kMargin);
            } else {
                t.top[g] = t.bottom[g] = t.gone[g] = 0;
            }
        }
    }

    Move plan[2];
    Move best[2];
    int bestN = 0;
    float bestCost = planCost(plan, 0, side_);
    auto consider = [&](int n) {
        const float c = planCost(plan, n, side_);
        if (c < bestCost - 1e-3f) {
            bestCost = c;
            bestN = n;
            best[0] = plan[0];
            best[1] = plan[1];
        }
    };
    const Move::Type types[2] = {Move::Tap, Move::Leap};
    for (Move::Type t1 : types) {
        if (t1 == Move::Leap && !allowLeap_) continue;
        const float len1 = t1 == Move::Tap ? kTapLength : kLeapLength;
        for (float a1 = 0; a1 <= kHorizon - 0.3f; a1 += kFirstStep) {
            plan[0] = {t1, a1};
            consider(1);
            for (Move::Type t2 : types) {
                if (t2 == Move::Leap && !allowLeap_) continue;
                for (float a2 = a1 + len1 + lateness(0); a2 <= kHorizon; a2 += kLaterStep) {
                    plan[1] = {t2, a2};
                    consider(2);
                }
            }
        }
    }
    // The thumb goes down ahead of the move, by the frame it takes to lift or slide it in a
    // later frame than the one that reads it going down, and lands the move a little late (a
    // thumb is never exact).
    if (bestN == 0 || best[0].at > typicalFrame_ + kFirstStep * 0.5f) return;  // nothing to do yet
    expectPush_ = best[0].type == Move::Tap && pushesBy(best[0]);
    make(e, best[0].type, now + std::max(0.0f, best[0].at) + rng_.range(0.0f, jitter_));
}

// How late the k-th move of a plan may land: the thumb's own slack and the wait for the frame
// that reads it (as long as frames have lately been on average: a player learns the phone's
// usual lag, and planning every move for its worst frame gives up pushes that land), and for a
// later move also the wait for the next decision.
float Autoplayer::lateness(int k) const {
    return k == 0 ? jitter_ + typicalFrame_ : jitter_ + float(kDecisionEvery) + typicalFrame_;
}

// Whether a tap at `m.at` pushes one of the tracked small rocks.
bool Autoplayer::pushesBy(const Move& m) const {
    for (int i = 0; i < trackCount_; ++i) {
        const Track& t = tracks_[i];
        if (t.kind != Small || t.column != side_) continue;
        if (std::min(t.bottom[1], m.at + kPushTo) - std::max(t.top[1], m.at + jitter_ + kPushFrom) >= kPushSure)
            return true;
    }
    return false;
}

void Autoplayer::make(eng::Engine& e, Move::Type type, double at) {
    const float w = float(e.config().screenWidth), h = float(e.config().screenHeight);
    gx_ = w * (0.5f + rng_.range(-0.08f, 0.08f));
    gy_ = h * (0.74f + rng_.range(-0.05f, 0.05f));
    touch(e, eng::PointerEvent::Down, gx_, gy_);
    actAt_ = at;
    if (type == Move::Tap) {
        gesture_ = TapUp;
    } else {
        gdx_ = (side_ > 0 ? -1.0f : 1.0f) * std::max(40.0f, w * 0.12f);
        gesture_ = SwipeMove;
    }
}

// The finger lifted (a tap) or slid past the threshold (a swipe) in time for this frame, which
// starts the move.
void Autoplayer::landed(Move::Type type, double now) {
    if (type == Move::Tap) {
        busyUntil_ = now + kTapLength;
        lastTap_ = now;
        watchPowerJump_ = expectPush_ && pushesToTarget_;
        ++counts_.taps;
    } else {
        busyUntil_ = now + kLeapLength;
        lastLeap_ = now;
        side_ = -side_;
        ++counts_.swipes;
    }
}

float Autoplayer::planCost(const Move* plan, int n, int side) const {
    // The worst guess counts most; the others tell apart plans that are all bad in the worst
    // case (a leap that may come too late is still better than none).
    float worst = -1e9f, sum = 0;
    for (int g = 0; g < kGuesses; ++g) {
        const float c = planCost(plan, n, side, g);
        worst = std::max(worst, c);
        sum += c;
    }
    return worst + 0.5f * sum / kGuesses;
}

// The cost of a plan of moves (in time order, none overlapping), the hero starting on `side`,
// with the rocks' speeds as in guess `g`.
float Autoplayer::planCost(const Move* plan, int n, int side, int g) const {
    // The hero's columns over time: [from, to) on `col` (0: in the middle of a leap).
    struct Span {
        float from, to;
        int col;
    };
    Span spans[6];
    int ns = 0;
    float t = -1e9f;
    int s = side;
    float cost = 0;
    for (int i = 0; i < n; ++i) {
        if (plan[i].type != Move::Leap) continue;
        // A move lands up to `late` after it is meant to: the hero may still be in its column
        // that much longer, but may also arrive on the other wall on time.
        const float a = plan[i].at, late = lateness(i);
        spans[ns++] = {t, a + late + kLeapLeaves, s};
        spans[ns++] = {a + late + kLeapLeaves, a + kLeapArrives, 0};
        t = a + kLeapArrives;
        s = -s;
        cost += kLeapCost;
        if (leapBonus_ > 0 && i == 0) cost -= leapBonus_;
    }
    spans[ns++] = {t, 1e9f, s};
    auto occupies = [&](int col, float from, float to) {
        for (int k = 0; k < ns; ++k)
            if (spans[k].col == col && spans[k].from < to && from < spans[k].to) return true;
        return false;
    };
    auto columnAt = [&](float at) {
        for (int k = 0; k < ns; ++k)
            if (spans[k].from <= at && at < spans[k].to) return spans[k].col;
        return s;
    };

    bool tapPushed[2] = {false, false};
    for (int i = 0; i < trackCount_; ++i) {
        const Track& r = tracks_[i];
        if (r.kind == Heart) {
            // Caught by a leap that crosses the middle while it passes the hero's height.
            for (int k = 0; k < n; ++k) {
                if (plan[k].type != Move::Leap) continue;
                const float mid = plan[k].at + 0.5f * (kLeapLeaves + kLeapArrives);
                const float y = r.y0 + r.vy * mid;
                if (y > heroY_ - 0.3f && y < heroY_ + 1.3f) {
                    cost -= kHeart;
                    break;
                }
            }
            continue;
        }
        if (r.gone[g] <= 0) continue;
        if (r.kind == Big) {
            if (occupies(r.column, r.top[g], r.gone[g])) cost += kDeath;
            continue;
        }
        // A small rock: pushed by a hop made on its wall while it passes over the helmet, else a
        // hit if the hero is in its column when it comes down on the body. The surer the push
        // (the longer the rock is in reach, the nearer the middle of the hop), the better.
        const float top = r.top[g], bottom = r.bottom[g];
        float pushScore = 0;
        for (int k = 0; k < n; ++k) {
            if (plan[k].type != Move::Tap) continue;
            const float a = plan[k].at;
            if (columnAt(a) != r.column) continue;
            // Whether it lands on time or late, the hop must reach the rock.
            const float overlap = std::min(bottom, a + kPushTo) - std::max(top, a + lateness(k) + kPushFrom);
            if (overlap < kPushSure) continue;
            const float off = std::fabs(0.5f * (top + bottom) - (a + 0.5f * (kPushFrom + kPushTo)));
            const float score = kPush + 20 * std::min(overlap, 0.14f) - 5 * off;
            if (score > pushScore) pushScore = score;
            tapPushed[k] = true;
        }
        if (pushScore > 0) {
            cost -= pushScore;
            continue;
        }
        if (occupies(r.column, std::max(0.0f, bottom - 0.02f), r.gone[g])) cost += kHit;
    }
    for (int k = 0; k < n; ++k)
        if (plan[k].type == Move::Tap) cost += tapPushed[k] ? kTapCost : kTapCost + kIdleTapCost;
    return cost;
}
