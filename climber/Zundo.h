#pragma once
// The hero of the gameplay scene: reads the first touch as a swipe or a tap, drives the hero's
// state machine with triggers, and is driven back by the clips' events (wall change, small
// jump and push window, power jump with orbs and world speed-up, hits and the fall).
#include <string>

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

class Zundo : public eng::Script, public ZundoState {
public:
    static constexpr const char* kClassName = "Zundo";

    // Engine hooks.
    void onSetUp() override;
    void onFrame() override;
    void onContactBegin(const eng::Contact& c) override;
    void onDestroy() override;

    // Called by other classes.
    void Reset();
    void ResetTriggers();
    void GameOver();
    void Flip();

    // Per-frame steps (code only).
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
    void ClimbingSound();
    void ClimbingLeftStart();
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
    void CheckHighScoreAfterPowerJump();
    void PowerJump3Sound();
    void PowerJump6Sound();
    void PrePowerJumpSound9();
    void PowerJumpSound9();
    void PostPowerJumpSound9();
    void PowerJumpBounce();
    void ResetPowerJump();
    void IncreaseObstToTouch();
    void TrueEnvironmentSpeed();
    void FalseEnvironmentSpeed();
    void ContinueNormalMoveSpeedMountains();
    void FalseSpawnAfterPowerJump();
    void TrueSpawnAfterPowerJump();
    void ClearRocksAboveView();
    void ResetPowerJumpTextColor();

    // Hits and the fall.
    void CheckIfGameIsOver();
    void EnvironmentGameOver();
    void InstantiateFaderBlack();
    void InstantiateFader();
    void DestroyZundo();
    void HurtSound();
    void ResetTriggersAfterHitted();
    void GameOverAudioSound();
    void GameOverDisableKinematic();
    void StopEnvironmentAfterGameOver();

    // Scene data.
    eng::ObjRef obstacleCollider1, obstacleCollider2;   // the two push colliders
    eng::ObjRef mouth, eyes;                            // open mouth, open eyes
    eng::ObjRef powerJumpText1, powerJumpText2;         // streak labels (their Text colour)
    eng::SoundClip hurtSound, powerJumpSound3, powerJumpSound6, powerJumpSound9, endPowerJumpSound9,
        prePowerJumpSound9, launchPowerJumpSound, gameOverAudioSound, obstacleOvercomedSound, smallJumpSound,
        swipeSound, chargingSoundPowerJump9, climbing, landing, powerJumpBounce;

    // Own state.
    eng::Animator* anim = nullptr;
    eng::Body* rb = nullptr;
    eng::AudioPlayer* sounds = nullptr;
    bool changingWall = false;
    float screenSwipeDelta = 0;     // swipe threshold, compared with a drag in pixels
    eng::Vec2 startTouch{};         // where the measured drag began (pixels)
    eng::Vec3 faderPos{};
    float moveMountainsSpeed = 0;   // wall speed saved by the power jump's speed-up

private:
    void setLabelColors(eng::Color c);
    void playSet(const eng::SoundClip& c);
    void oneShot(const eng::SoundClip& c, float volume);
    void powerJumpHandler();
};
