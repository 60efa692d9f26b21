#include "climber/Climber.h"

#include <cmath>
#include <string>
#include <vector>

#include "backdrop/ScreenSize.h"
#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/ui/UI.h"
#include "run/AudioController.h"
#include "world/ObjectPooler.h"

namespace {

// Trigger and state names of the heroes' state machines (content/anims/hero.json and
// tutorial_hero.json use the same ones).
constexpr const char* kJumpLeft = "jumpLeft";
constexpr const char* kJumpRight = "jumpRight";
constexpr const char* kSmallJumpLeft = "smallJumpLeft";
constexpr const char* kSmallJumpRight = "smallJumpRight";
constexpr const char* kClimbingLeft = "climbingLeft";
constexpr const char* kClimbingRight = "climbingRight";
constexpr const char* kPowerJumpTriggers[] = {"leftPowerJump",  "leftPowerJump6",  "leftPowerJump9",
                                              "rightPowerJump", "rightPowerJump6", "rightPowerJump9"};
constexpr const char* kStateGameOverRight = "GameOverRight";
constexpr const char* kStateGameOverLeft = "GameOverLeft";

constexpr eng::Color kRed{1, 0, 0, 1};
constexpr eng::Color kWhite{1, 1, 1, 1};

}  // namespace

std::vector<std::string> Climber::firedTriggers() {
    std::vector<std::string> t = {kJumpLeft, kJumpRight, kSmallJumpLeft, kSmallJumpRight, kClimbingLeft, kClimbingRight};
    for (const char* p : kPowerJumpTriggers) t.emplace_back(p);
    return t;
}

std::vector<std::string> Climber::playedStates() { return {kStateGameOverRight, kStateGameOverLeft}; }

// ---- the frame ------------------------------------------------------------------------------

void Climber::setUpHero() {
    MakeIstance();
    ChooseTheSwipeDelta();
    s_.helmetCollider = gameObject().collider(eng::Collider::Box);
    sounds = gameObject().audio();
    anim = gameObject().animator();
    rb = gameObject().body();
    eng::Time::setScale(1);
    s_.touchobst = 0;
    s_.obstToTouch = 3;
    s_.xZundoPos = 1.0f;
    // These outlive the scene. A run or attempt that ended inside a small jump or a power jump
    // (a fall, MENU on the pause panel) never reached the clip event that closes the push
    // window: left open, a leap's push colliders would count rocks as pushed in the next run
    // (a third one launching a power jump while the hero climbs), and an orb of the old run
    // would be drawn in the new one.
    s_.smallJumping = false;
    s_.giveXP = false;
    faderPos = eng::Vec3(0, ScreenSize::GetScreenToWorldWidth() * 0.5f, 0);
}

// The hit box goes with the hero; the shared reference must not outlive it.
void Climber::onDestroy() {
    if (s_.helmetCollider && s_.helmetCollider == gameObject().collider(eng::Collider::Box)) s_.helmetCollider = nullptr;
}

void Climber::onFrame() {
    CheckPlayerControls();
    CheckIfIsSmallJumping();
}

// ---- gestures -------------------------------------------------------------------------------

float Climber::swipeThresholdForScreen() {
    return ScreenSize::GetScreenToWorldHeight() / ScreenSize::GetScreenToWorldWidth() * 4;
}

void Climber::CheckPlayerControls() {
    eng::Animator& a = animator();
    if (eng::Input::touchCount() > 0 && readsTouches()) {
        const eng::Touch& t = eng::Input::touch(0);
        if (t.phase == eng::TouchPhase::Began) {
            s_.tapRequested = true;
            s_.isDragging = true;
            startTouch = t.position;
        } else if (t.phase == eng::TouchPhase::Ended || t.phase == eng::TouchPhase::Canceled) {
            // A finger lifted in the frame its drag passed the threshold (a quick swipe on a slow
            // or uneven frame) swiped: at a higher frame rate the drag would have shown before
            // the lift. Its release is no tap.
            if (!(s_.isDragging && swipedBy(t.position - startTouch)) && s_.tapRequested && tapJumps()) {
                if (s_.xZundoPos > 0) a.setTrigger(kSmallJumpRight);
                if (s_.xZundoPos < 0) a.setTrigger(kSmallJumpLeft);
            }
            s_.isDragging = false;
            Reset();
        }
    }
    s_.swipeDelta = eng::Vec2{};
    if (s_.isDragging && eng::Input::touchCount() > 0) s_.swipeDelta = eng::Input::touch(0).position - startTouch;
    swipedBy(s_.swipeDelta);
}

// A drag longer than the threshold is a swipe, where swipes count: the tap is off and the
// leap's trigger fired. False (and nothing done) otherwise.
bool Climber::swipedBy(eng::Vec2 drag) {
    if (!(drag.length() > swipeThreshold() && swipeCounts())) return false;
    s_.tapRequested = false;
    if (swipeLeaps()) animator().setTrigger(drag.x > 0 ? kJumpRight : kJumpLeft);
    Reset();
    return true;
}

void Climber::Reset() {
    s_.swipeDelta = eng::Vec2{};
    startTouch = eng::Vec2{};
    s_.isDragging = false;
}

void Climber::ResetTriggers() {
    powerJumpHandler();
    eng::Animator& a = animator();
    a.resetTrigger(kJumpLeft);
    a.resetTrigger(kJumpRight);
    a.resetTrigger(kSmallJumpLeft);
    a.resetTrigger(kSmallJumpRight);
}

// ---- wall change ----------------------------------------------------------------------------

void Climber::Flip() {
    eng::Vec3 s = gameObject().localScale();
    s.x = -s.x;
    gameObject().setLocalScale(s);
}

void Climber::SwipeSoundPlay() {
    changingWall = true;
    playSet(swipeSound);
}

void Climber::TrueChangingWall() { changingWall = true; }
void Climber::ResetChangingWall() { changingWall = false; }

void Climber::LandingSound() {
    playSet(landing);
    ChangeXZundoPos();
}

void Climber::ChangeXZundoPos() { s_.xZundoPos = -s_.xZundoPos; }

void Climber::finishLeap() {
    eng::Animator& a = animator();
    if (!changingWall) return;
    changingWall = false;
    a.resetTrigger(kJumpLeft);
    a.resetTrigger(kJumpRight);
    Flip();
}

void Climber::ClimbingSound() { playSet(climbing); }
void Climber::ClimbingLeftStart() { animator().setTrigger(kClimbingLeft); }
void Climber::ClimbingRightStart() { animator().setTrigger(kClimbingRight); }
void Climber::ResetSwipeToLeft() { animator().resetTrigger(kJumpLeft); }
void Climber::ResetSwipeToRight() { animator().resetTrigger(kJumpRight); }

void Climber::ResetTriggersDuringSwipe() {
    eng::Animator& a = animator();
    a.resetTrigger(kSmallJumpRight);
    a.resetTrigger(kSmallJumpLeft);
}

void Climber::DeacitvateRootMotion() { animator().applyRootMotion = false; }
void Climber::ActivateRootPosition() { animator().applyRootMotion = true; }
void Climber::CloseEyes() { eyes->setActive(false); }
void Climber::OpenEyes() { eyes->setActive(true); }
void Climber::OpenMouth() { mouth->setActive(true); }
void Climber::CloseMouth() { mouth->setActive(false); }

// ---- small jump and pushes ------------------------------------------------------------------

void Climber::CheckIfIsSmallJumping() {
    if (!s_.smallJumping || s_.touchobst != s_.obstToTouch) firingSince = -1;  // no firing under way
    if (!s_.smallJumping) return;
    DrawXP();
    if (s_.touchobst == s_.obstToTouch) FirePowerJump();
    powerJumpHandler();
}

// A broken streak shows at once: red labels reading 0 and (3), also when the small-jump clip
// runs this after its window has closed (nothing else refreshes the panel until the next jump).
void Climber::CheckIfHasOvercomed() {
    if (s_.overcomed) return;
    setLabelColors(kRed);
    s_.touchobst = 0;
    s_.obstToTouch = 3;
    powerJumpHandler();
}

void Climber::SmallJumpingTrue() { s_.smallJumping = true; }
void Climber::SmallJumpingFalse() { s_.smallJumping = false; }

void Climber::SmallJumpSoundPlay() {
    SmallJumpingTrue();
    playSet(smallJumpSound);
}

void Climber::FalseOvercomed() { s_.overcomed = false; }
void Climber::ResetXP() { s_.giveXP = false; }

// ---- power jump and orbs --------------------------------------------------------------------

void Climber::DrawXP() {
    if (!s_.giveXP) return;
    ObstacleOvercomedSoundPlay();
    OpenMouth();
    showPushCounted();
    s_.giveXP = false;
    const float x = s_.xZundoPos > 0 ? s_.xZundoPos - 0.5f : s_.xZundoPos + 0.5f;
    xpPosition = eng::Vec3(x, gameObject().worldPosition().y + 0.5f, 0);
    // Push number -> orb: 1-3 "3xp", 4-6 "6xp", 7-9 "9xp", worth 3, 6 and 9; no orb otherwise.
    static const std::string keys[3] = {poolkeys::Xp3, poolkeys::Xp6, poolkeys::Xp9};
    if (s_.touchobst < 1 || s_.touchobst > 9) return;
    const int band = (s_.touchobst - 1) / 3;
    ObjectPoolerState::Istance->SpawnFromPool(keys[band], xpPosition, 0);
    orbEarned(3 * (band + 1));
}

// Fires the power jump of the wall and count; repeats from the push that reached the target until
// the clip raises the target. What the firing shows (the gameplay hero adds the bonus height each
// time) repeats 60 times a second of game time, counted from its first frame: once a frame at 60
// frames a second, as the bonus was tuned, and the same bonus at 30 or 144. Counted once a frame,
// a power jump gave 30 Hz half and 144 Hz more than twice the height of 60 Hz.
//
// The firing ends at the moment the clip raises the target (IncreaseObstToTouch), which falls
// somewhere inside a frame's animation pass, after this frame's update has run. So a frame shows
// here only the repeats whose sixtieth of a second began before the frame did (those surely
// came before the raise), and the raise adds the ones that began before its own moment. Counted
// to the frame's end instead, a long last frame added what it reached past the raise (at level
// 10 a 60 ms frame gave some 100 height more).
long Climber::firingRepeats(double span) {
    constexpr double kRepeatsPerSecond = 60;
    const double slots = span * kRepeatsPerSecond - 1e-3;  // a sixtieth that begins right at the end is not in
    return 1 + (slots > 0 ? static_cast<long>(std::ceil(slots)) : 0);
}

void Climber::showFiringUpTo(double t) {
    for (const long due = firingRepeats(t - firingSince); firingShown < due; ++firingShown) showPushCounted();
}

void Climber::FirePowerJump() {
    const double now = eng::Time::time();
    if (firingSince < 0) {
        firingSince = now;
        firingShown = 0;
    }
    showFiringUpTo(now - eng::Time::delta());  // this frame's start
    const int side = s_.xZundoPos > 0 ? 3 : 0;
    int which = -1;
    if (s_.touchobst == 3) which = 0;
    else if (s_.touchobst == 6) which = 1;
    else if (s_.touchobst == 9) which = 2;
    if (which >= 0) firePowerJumpTrigger(animator(), kPowerJumpTriggers[side + which], which == 0);
}

void Climber::firePowerJumpTrigger(eng::Animator& a, const char* trigger, bool) { a.setTrigger(trigger); }

void Climber::ObstacleOvercomedSoundPlay() {
    if (s_.touchobst % 3 > 0) playSet(obstacleOvercomedSound);
}

void Climber::HalveBackgroundVolume() { AudioControllerState::istance->HalveVolume(); }
void Climber::NormalizeBackgroundVolume() { AudioControllerState::istance->NormalizeVolume(); }

void Climber::PowerJump3Sound() {
    oneShot(powerJumpSound3, 0.5f);
    oneShot(powerJumpBounce, 0.5f);
}

void Climber::PowerJumpBounce() { playSet(powerJumpBounce); }

void Climber::ResetPowerJump() {
    eng::Animator& a = animator();
    for (const char* t : kPowerJumpTriggers) a.resetTrigger(t);
    FalseOvercomed();
}

void Climber::IncreaseObstToTouch() {
    // The firing ends here: the repeats due up to this event's moment, before the target moves.
    if (firingSince >= 0 && s_.smallJumping && s_.touchobst == s_.obstToTouch)
        showFiringUpTo(eng::Time::time() - animator().timeAfterEvent());
    firingSince = -1;
    s_.obstToTouch += 3;
    if (s_.touchobst == 9 && s_.obstToTouch == 12) {
        s_.touchobst = 0;
        s_.obstToTouch = 3;
    }
    powerJumpHandler();
    NormalizeBackgroundVolume();
}

void Climber::TrueEnvironmentSpeed() {
    setWorldSpedUp(true);
    HalveBackgroundVolume();
    speedUpWorld();
    HeartScriptState::speed = -8;
}

void Climber::FalseEnvironmentSpeed() {
    slowDownWorld();
    HeartScriptState::speed = -1.2f;
    setWorldSpedUp(false);
}

void Climber::ResetPowerJumpTextColor() {
    SmallJumpingFalse();
    setLabelColors(kWhite);
}

// ---- hits and the fall ----------------------------------------------------------------------

void Climber::CheckIfGameIsOver() {
    if (LifeHandlerState::health > 0) return;
    fall();
}

void Climber::fall() {
    eng::Animator& a = animator();
    a.applyRootMotion = true;
    a.play(s_.xZundoPos > 0 ? kStateGameOverRight : kStateGameOverLeft);
    EnvironmentGameOver();
}

void Climber::scaleWorld(float back1, float back2, float back3, float back4, float walls) {
    *s_.backMountains[0] *= back1;
    *s_.backMountains[1] *= back2;
    *s_.backMountains[2] *= back3;
    *s_.backMountains[3] *= back4;
    s_.wallSpeed *= walls;
}

void Climber::divideWorld(float back1, float back2, float back3, float back4, float walls) {
    *s_.backMountains[0] /= back1;
    *s_.backMountains[1] /= back2;
    *s_.backMountains[2] /= back3;
    *s_.backMountains[3] /= back4;
    s_.wallSpeed /= walls;
}

void Climber::InstantiateFaderBlack() {
    static const std::string key = poolkeys::FaderBlack;
    ObjectPoolerState::Istance->SpawnFromPool(key, faderPos, 0);
}

void Climber::InstantiateFader() {
    static const std::string key = poolkeys::Fader;
    ObjectPoolerState::Istance->SpawnFromPool(key, faderPos, 0);
}

void Climber::HurtSound() { oneShot(hurtSound, 1); }
void Climber::GameOverAudioSound() { playSet(gameOverAudioSound); }

void Climber::GameOverDisableKinematic() {
    if (!s_.helmetCollider) missing("hit box");
    s_.helmetCollider->setEnabled(false);
    obstacleCollider1->setActive(false);
    obstacleCollider2->setActive(false);
    if (!rb) missing("body");
    rb->setKinematic(false);
    rb->setFreezeX(true);
    rb->setGravityScale(20);
}

void Climber::StopEnvironmentAfterGameOver() {
    scaleWorld(0, 0, 0, 0, 0);
    destroyAllWithTag(s_.smallRockTag);
    destroyAllWithTag(s_.bigRockTag);
}

// ---- helpers --------------------------------------------------------------------------------

// Reused by every find-by-tag step of both heroes (no allocation once it has grown).
std::vector<eng::GameObject*>& Climber::scratch() {
    static std::vector<eng::GameObject*> buf;
    return buf;
}

void Climber::destroyAllWithTag(const char* tag) {
    std::vector<eng::GameObject*>& found = scratch();
    eng::World::findAllWithTag(tag, found);
    for (eng::GameObject* o : found) eng::World::destroy(o);
}

void Climber::setLabelColors(eng::Color c) {
    eng::Text* t1 = powerJumpText1->text();
    if (!t1) missing("text on powerJumpText1");
    t1->color = c;
    eng::Text* t2 = powerJumpText2->text();
    if (!t2) missing("text on powerJumpText2");
    t2->color = c;
}

void Climber::playSet(const eng::SoundClip& c) {
    if (!sounds) missing("audio player");
    sounds->clip = c;
    sounds->play();
}

void Climber::oneShot(const eng::SoundClip& c, float volume) {
    if (!sounds) missing("audio player");
    sounds->playOneShot(c, volume);
}

eng::Animator& Climber::animator() {
    if (!anim) missing("state machine");
    return *anim;
}

void Climber::missing(const char* what) const {
    throw eng::MissingReference(std::string(who_) + ": no " + what);
}
