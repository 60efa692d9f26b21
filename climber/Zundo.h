#pragma once
// The hero of the gameplay scene: reads the first touch as a swipe or a tap, drives the hero's
// state machine with triggers, and is driven back by the clips' events (wall change, small
// jump and push window, power jump with orbs and world speed-up, hits and the fall). What it
// shares with the tutorial hero lives in Climber; here are its lives, score, saved bonuses and
// the six- and nine-push power jumps.
#include "climber/Climber.h"
#include "core/SharedState.h"

class Zundo : public Climber, public ZundoState {
public:
    static constexpr const char* kClassName = "Zundo";
    Zundo();

    // Engine hooks.
    void onSetUp() override;
    void onContactBegin(const eng::Contact& c) override;

    // Called by other classes.
    void GameOver();

    // Per-frame steps (code only).
    void MakeIstance() override;
    void ChooseTheSwipeDelta() override;

    // Wall change (animation events).
    void CheckWhereZundoIs();

    // Power jump and orbs.
    void CheckHighScoreAfterPowerJump();
    void PowerJump6Sound();
    void PrePowerJumpSound9();
    void PowerJumpSound9();
    void PostPowerJumpSound9();
    void ContinueNormalMoveSpeedMountains();
    void FalseSpawnAfterPowerJump();
    void TrueSpawnAfterPowerJump();
    void ClearRocksAboveView();
    void ResetPowerJumpTextColor() override;

    // Hits and the fall.
    void EnvironmentGameOver() override;
    void DestroyZundo();
    void ResetTriggersAfterHitted();
    void StopEnvironmentAfterGameOver() override;

    // Scene data (the power jumps the tutorial does not have).
    eng::SoundClip powerJumpSound6, powerJumpSound9, endPowerJumpSound9, prePowerJumpSound9, launchPowerJumpSound,
        chargingSoundPowerJump9;

    // Own state.
    float screenSwipeDelta = 0;     // swipe threshold, compared with a drag in pixels
    float moveMountainsSpeed = 0;   // wall speed saved by the power jump's speed-up

private:
    float swipeThreshold() const override { return screenSwipeDelta; }
    bool tapJumps() const override;
    bool swipeCounts() const override;
    void showPushCounted() override;
    void orbEarned(int xp) override;
    void setWorldSpedUp(bool on) override;
    void speedUpWorld() override;
    void slowDownWorld() override;
    void powerJumpHandler() override;
};
