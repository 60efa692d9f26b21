#pragma once
// The hero of the tutorial scene. Reads the first touch as a swipe or a tap like the gameplay
// hero, but wall changes can be locked by the tutorial's phases, touches are ignored while the
// tutorial is paused, there are no lives (any rock contact ends the attempt), the power jump has
// fixed speed factors and no score, and the hero advances the phases at its first climb on the
// left wall and at the end of its power jump.
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "platform/core/Assets.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Script.h"

namespace eng {
class Animator;
class AudioPlayer;
struct Body;
}  // namespace eng

class TutorialZundo : public eng::Script, public TutorialZundoState {
public:
    static constexpr const char* kClassName = "TutorialZundo";

    // Engine hooks.
    void onSetUp() override;
    void onFrame() override;
    void onContactBegin(const eng::Contact& c) override;
    void onBecameHidden() override;
    void onDestroy() override;

    // Called by other classes.
    void Reset();
    void ResetTriggers();
    void Flip();
    void GameOver();
    void StopEnvironmentAfterGameOver();
    void ZundoEndTutorialPlayAnim();
    void ZundoPausePlayAnim();

    // Per-frame steps.
    void MakeIstance();
    void CheckPlayerControls();
    void CheckIfIsSmallJumping();
    void ChooseTheSwipeDelta();

    // Wall change (animation events).
    void SwipeSoundPlay();
    void TrueChangingWall();
    void ResetChangingWall();
    void LandingSound();
    void ChangeXZundoPos();
    void CheckWhereZundoIs();
    void TutorialKeepClimbing();
    void ClimbingSound();
    void ClimbingLeftStart();
    void ClimbingRightStart();
    void PhaseTwoReached();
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
    void PowerJump3Sound();
    void PowerJumpBounce();
    void ResetPowerJump();
    void IncreaseObstToTouch();
    void TrueEnvironmentSpeed();
    void FalseEnvironmentSpeed();
    void FalseSpawnAfterPowerJump();
    void TrueSpawnAfterPowerJump();
    void FalseAfterPowerJump();
    void ResetPowerJumpTextColor();

    // Rock contacts and the fall.
    void CheckIfGameIsOver();
    void EnvironmentGameOver();
    void InstantiateFaderBlack();
    void InstantiateFader();
    void HurtSound();
    void GameOverAudioSound();
    void GameOverDisableKinematic();
    bool HasBeenHit() const { return hit_; }  // a rock ended this attempt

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
    float tutorialScreenSwipeDelta = 0;  // swipe threshold, compared with a drag in pixels
    eng::Vec2 startTouch{};              // where the measured drag began (pixels)
    eng::Vec3 faderPos{};
    eng::Vec3 xpPosition{};              // where the last orb was placed

private:
    void setLabelColors(eng::Color c);
    void playSet(const eng::SoundClip& c);
    void oneShot(const eng::SoundClip& c, float volume);
    void powerJumpHandler();
    void destroyAllWithTag(const char* tag);
    std::vector<eng::GameObject*> found_;  // reused by the destroy-by-tag steps
    bool hit_ = false;                     // set by the rock contact that ends the attempt
};
