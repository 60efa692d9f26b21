#pragma once
// What the gameplay hero (`Zundo`) and the tutorial hero (`TutorialZundo`) do alike: reading the
// first touch as a swipe or a tap, the wall change, the small jump and its push window, orbs, the
// power jump's sounds, speed-up and slow-down, and the fall. Each hero keeps its state in statics
// of its own (the state dump prints them under the hero's class name), reached here through
// `Statics`; where the tutorial hero behaves differently on purpose, the difference is a hook
// below or an override in TutorialZundo, each said at its place.
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "platform/core/Assets.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Registry.h"
#include "platform/core/Script.h"

namespace eng {
class Animator;
class AudioPlayer;
struct Body;
}  // namespace eng

class Climber : public eng::Script {
public:
    // The shared statics one hero class owns, and the world it speeds up, reverses and stops.
    struct Statics {
        float& xZundoPos;                  // +1 right wall, -1 left wall
        int& touchobst;                    // rocks pushed in the current streak
        int& obstToTouch;                  // push count of the next power jump
        bool& overcomed;                   // a rock was pushed since last cleared
        bool& smallJumping;                // the push window is open
        eng::Vec2& swipeDelta;             // current drag of the first touch, pixels
        bool& tapRequested;                // a touch began and has not become a swipe
        bool& isDragging;                  // the first touch's drag is being measured
        eng::Collider*& helmetCollider;    // the hero's hit box
        bool& giveXP;                      // the scene's small rocks: a push ended, draw an orb
        float* backMountains[4];           // the four parallax speeds, nearest first
        float& wallSpeed;                  // the walls' scroll per physics step
        const char* smallRockTag;          // the scene's rocks
        const char* bigRockTag;
    };

    // Engine hooks.
    void onFrame() override;
    void onDestroy() override;

    // Called by other classes.
    void Reset();
    void ResetTriggers();
    void Flip();

    // Set-up and per-frame steps.
    virtual void MakeIstance() = 0;          // registers the hero as its class's `istance`
    virtual void ChooseTheSwipeDelta() = 0;  // the swipe threshold of this screen
    void CheckPlayerControls();
    void CheckIfIsSmallJumping();

    // Wall change (animation events).
    void SwipeSoundPlay();
    void TrueChangingWall();
    void ResetChangingWall();
    void LandingSound();
    void ChangeXZundoPos();
    void ClimbingSound();
    virtual void ClimbingLeftStart();
    void ClimbingRightStart();
    void ResetSwipeToLeft();
    void ResetSwipeToRight();
    void ResetTriggersDuringSwipe();
    void DeacitvateRootMotion();
    void ActivateRootPosition();
    void CloseEyes();
    void OpenEyes();
    void OpenMouth();
    void CloseMouth();

    // Small jump and pushes.
    void CheckIfHasOvercomed();
    void SmallJumpingTrue();
    void SmallJumpingFalse();
    void SmallJumpSoundPlay();
    void FalseOvercomed();
    void ResetXP();

    // Power jump and orbs.
    void DrawXP();
    void FirePowerJump();
    void ObstacleOvercomedSoundPlay();
    void HalveBackgroundVolume();
    void NormalizeBackgroundVolume();
    virtual void PowerJump3Sound();
    void PowerJumpBounce();
    virtual void ResetPowerJump();
    void IncreaseObstToTouch();
    void TrueEnvironmentSpeed();
    void FalseEnvironmentSpeed();
    virtual void ResetPowerJumpTextColor();

    // Hits and the fall.
    void CheckIfGameIsOver();
    virtual void EnvironmentGameOver() = 0;  // the world reversed at the start of the fall
    void InstantiateFaderBlack();
    void InstantiateFader();
    void HurtSound();
    void GameOverAudioSound();
    void GameOverDisableKinematic();
    virtual void StopEnvironmentAfterGameOver();

    // Scene data.
    eng::ObjRef obstacleCollider1, obstacleCollider2;   // the two push colliders
    eng::ObjRef mouth, eyes;                            // open mouth, open eyes
    eng::ObjRef powerJumpText1, powerJumpText2;         // streak labels (their Text colour)
    eng::SoundClip hurtSound, powerJumpSound3, obstacleOvercomedSound, smallJumpSound, swipeSound, climbing,
        landing, powerJumpBounce, gameOverAudioSound;

    // Own state.
    eng::Animator* anim = nullptr;
    eng::Body* rb = nullptr;
    eng::AudioPlayer* sounds = nullptr;
    bool changingWall = false;
    eng::Vec2 startTouch{};         // where the measured drag began (pixels)
    eng::Vec3 faderPos{};
    eng::Vec3 xpPosition{};         // where the last orb was placed
    double firingSince = -1;       // game time of the power jump firing's first frame; -1: none
    long firingShown = 0;          // how often the firing has been shown (its bonus added) so far
    static long firingRepeats(double span);  // repeats due once `span` seconds of the firing passed
    void showFiringUpTo(double t);           // shows the repeats due by game time t

    // Registers what both heroes offer the clips, the UI and the content files under the same
    // names; each class registers the entries only it has besides these.
    template <class T> static void describe(eng::ClassBuilder<T>& r);
    static std::vector<std::string> firedTriggers();  // the triggers both heroes fire on their state machine
    static std::vector<std::string> playedStates();   // the states both heroes play

protected:
    Climber(const char* className, const Statics& statics) : who_(className), s_(statics) {}

    // The swipe threshold (screen height / width in world units x 4), compared with pixels.
    static float swipeThresholdForScreen();
    bool swipedBy(eng::Vec2 drag);  // a drag past the threshold: the swipe's trigger, no tap
    // Registers the instance and the swipe threshold, takes the hero's components, starts a
    // fresh streak on the right wall and sets the time scale to 1.
    void setUpHero();
    // The end of a leap: the leap triggers cleared and the hero mirrored to face the new wall.
    void finishLeap();
    // The fall: root motion on, the fall state of the wall, the world reversed.
    void fall();
    // Multiplies (divides) the four back-mountain speeds and the walls' speed by the factors.
    void scaleWorld(float back1, float back2, float back3, float back4, float walls);
    void divideWorld(float back1, float back2, float back3, float back4, float walls);
    static std::vector<eng::GameObject*>& scratch();  // reused by the find-by-tag steps
    void destroyAllWithTag(const char* tag);
    void setLabelColors(eng::Color c);
    void playSet(const eng::SoundClip& c);
    void oneShot(const eng::SoundClip& c, float volume);
    eng::Animator& animator();
    [[noreturn]] void missing(const char* what) const;

    // ---- where the two heroes differ -----------------------------------------------------
    virtual float swipeThreshold() const = 0;
    // Whether this frame's touch phases are read at all.
    virtual bool readsTouches() const { return true; }
    // Whether a released tap makes its small jump.
    virtual bool tapJumps() const { return true; }
    // Whether a drag past the threshold counts as a swipe.
    virtual bool swipeCounts() const { return true; }
    // Whether a swipe that counts leaps to the other wall (else it is used up without effect).
    virtual bool swipeLeaps() const { return true; }
    // The streak labels and score when a push is counted and while a power jump fires.
    virtual void showPushCounted() = 0;
    // An orb worth `xp` was drawn.
    virtual void orbEarned(int xp) { (void)xp; }
    // Sets the power jump's trigger; the three-push one may bring steps of its own.
    virtual void firePowerJumpTrigger(eng::Animator& a, const char* trigger, bool threePushes);
    // Raises or lowers the flag(s) that tell the world a power jump speeds it up.
    virtual void setWorldSpedUp(bool on) = 0;
    // The power jump's speed-up of the backdrop and the walls, and its exact undoing.
    virtual void speedUpWorld() = 0;
    virtual void slowDownWorld() = 0;
    // The counter panel of the scene's controller.
    virtual void powerJumpHandler() = 0;

    const char* who_;  // the class name, for error messages
    Statics s_;
};

template <class T>
void Climber::describe(eng::ClassBuilder<T>& r) {
    // What both heroes need of their object and scene.
    r.needsCamera()
        .needsScript("AudioController")
        .needsPool({"3xp", "6xp", "9xp", "fader", "faderBlack"})
        .needsOwn(eng::kNeedAnimator | eng::kNeedAudio | eng::kNeedBody | eng::kNeedBoxCollider)
        .needsField("obstacleCollider1")
        .needsField("obstacleCollider2")
        .needsField("mouth")
        .needsField("eyes")
        .needsField("powerJumpText1", eng::kNeedText)
        .needsField("powerJumpText2", eng::kNeedText)
        .needsMachine("", firedTriggers(), playedStates());
    r.order(-50)
        .method("Reset", &T::Reset)
        .method("ResetTriggers", &T::ResetTriggers)
        .method("GameOver", &T::GameOver)
        .method("Flip", &T::Flip)
        .method("ChooseTheSwipeDelta", &T::ChooseTheSwipeDelta)
        .method("SwipeSoundPlay", &T::SwipeSoundPlay)
        .method("TrueChangingWall", &T::TrueChangingWall)
        .method("ResetChangingWall", &T::ResetChangingWall)
        .method("LandingSound", &T::LandingSound)
        .method("ChangeXZundoPos", &T::ChangeXZundoPos)
        .method("CheckWhereZundoIs", &T::CheckWhereZundoIs)
        .method("ClimbingSound", &T::ClimbingSound)
        .method("ClimbingLeftStart", &T::ClimbingLeftStart)
        .method("ClimbingRightStart", &T::ClimbingRightStart)
        .method("ResetSwipeToLeft", &T::ResetSwipeToLeft)
        .method("ResetSwipeToRight", &T::ResetSwipeToRight)
        .method("ResetTriggersDuringSwipe", &T::ResetTriggersDuringSwipe)
        .method("DeacitvateRootMotion", &T::DeacitvateRootMotion)
        .method("ActivateRootPosition", &T::ActivateRootPosition)
        .method("CloseEyes", &T::CloseEyes)
        .method("OpenEyes", &T::OpenEyes)
        .method("OpenMouth", &T::OpenMouth)
        .method("CloseMouth", &T::CloseMouth)
        .method("CheckIfHasOvercomed", &T::CheckIfHasOvercomed)
        .method("SmallJumpingTrue", &T::SmallJumpingTrue)
        .method("SmallJumpingFalse", &T::SmallJumpingFalse)
        .method("SmallJumpSoundPlay", &T::SmallJumpSoundPlay)
        .method("FalseOvercomed", &T::FalseOvercomed)
        .method("ResetXP", &T::ResetXP)
        .method("HalveBackgroundVolume", &T::HalveBackgroundVolume)
        .method("NormalizeBackgroundVolume", &T::NormalizeBackgroundVolume)
        .method("PowerJump3Sound", &T::PowerJump3Sound)
        .method("PowerJumpBounce", &T::PowerJumpBounce)
        .method("ResetPowerJump", &T::ResetPowerJump)
        .method("IncreaseObstToTouch", &T::IncreaseObstToTouch)
        .method("TrueEnvironmentSpeed", &T::TrueEnvironmentSpeed)
        .method("FalseEnvironmentSpeed", &T::FalseEnvironmentSpeed)
        .method("FalseSpawnAfterPowerJump", &T::FalseSpawnAfterPowerJump)
        .method("TrueSpawnAfterPowerJump", &T::TrueSpawnAfterPowerJump)
        .method("ResetPowerJumpTextColor", &T::ResetPowerJumpTextColor)
        .method("InstantiateFaderBlack", &T::InstantiateFaderBlack)
        .method("InstantiateFader", &T::InstantiateFader)
        .method("HurtSound", &T::HurtSound)
        .method("GameOverAudioSound", &T::GameOverAudioSound)
        .method("GameOverDisableKinematic", &T::GameOverDisableKinematic)
        .method("StopEnvironmentAfterGameOver", &T::StopEnvironmentAfterGameOver)
        .field("obstacleCollider1", &T::obstacleCollider1)
        .field("obstacleCollider2", &T::obstacleCollider2)
        .field("mouth", &T::mouth)
        .field("eyes", &T::eyes)
        .field("powerJumpText1", &T::powerJumpText1)
        .field("powerJumpText2", &T::powerJumpText2)
        .field("hurtSound", &T::hurtSound)
        .field("powerJumpSound3", &T::powerJumpSound3)
        .field("obstacleOvercomedSound", &T::obstacleOvercomedSound)
        .field("smallJumpSound", &T::smallJumpSound)
        .field("swipeSound", &T::swipeSound)
        .field("climbing", &T::climbing)
        .field("landing", &T::landing)
        .field("powerJumpBounce", &T::powerJumpBounce)
        .field("gameOverAudioSound", &T::gameOverAudioSound);
}
