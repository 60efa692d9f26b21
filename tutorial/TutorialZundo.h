#pragma once
// The hero of the tutorial scene: the gameplay hero (Climber) with statics of its own, changed
// where the tutorial needs it: wall changes can be locked by the tutorial's phases, touches are
// ignored while the tutorial is paused, there are no lives (any rock contact ends the attempt),
// the power jump has fixed speed factors and no score, and the hero advances the phases at its
// first climb on the left wall and at the end of its power jump.
#include "climber/Climber.h"
#include "core/SharedState.h"

class TutorialZundo : public Climber, public TutorialZundoState {
public:
    static constexpr const char* kClassName = "TutorialZundo";
    TutorialZundo();

    // Engine hooks.
    void onSetUp() override;
    void onBecameHidden() override;  // gone for good once out of the view
    void onContactBegin(const eng::Contact& c) override;

    // Called by other classes.
    void GameOver();
    void ZundoEndTutorialPlayAnim();
    void ZundoPausePlayAnim();

    // Per-frame steps.
    void MakeIstance() override;
    void ChooseTheSwipeDelta() override;

    // Wall change (animation events).
    void CheckWhereZundoIs();
    void TutorialKeepClimbing();
    void ClimbingLeftStart() override;
    void PhaseTwoReached();

    // Power jump.
    void PowerJump3Sound() override;
    void ResetPowerJump() override;
    void FalseSpawnAfterPowerJump();
    void TrueSpawnAfterPowerJump();
    void FalseAfterPowerJump();

    // Rock contacts and the fall.
    void EnvironmentGameOver() override;
    bool HasBeenHit() const { return hit_; }  // a rock ended this attempt

    // Own state.
    float tutorialScreenSwipeDelta = 0;  // swipe threshold, compared with a drag in pixels

private:
    float swipeThreshold() const override { return tutorialScreenSwipeDelta; }
    bool readsTouches() const override;
    bool swipeLeaps() const override;
    void showPushCounted() override;
    void firePowerJumpTrigger(eng::Animator& a, const char* trigger, bool threePushes) override;
    void setWorldSpedUp(bool on) override;
    void speedUpWorld() override;
    void slowDownWorld() override;
    void powerJumpHandler() override;
    bool hit_ = false;  // set by the rock contact that ends the attempt
};
