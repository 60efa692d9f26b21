#pragma once
// The end panel: shows the run's height and best, the level and an experience bar, and counts
// the run's experience into the level system one portion per physics step.
#include <memory>
#include <string>

#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class LevelSystem;

class EndPanelScript : public eng::Script, public EndPanelScriptState {
public:
    static constexpr const char* kClassName = "EndPanelScript";

    void onSetUp() override;
    void onPhysicsStep() override;
    void onDestroy() override;

    void SetLevelSystem(std::shared_ptr<LevelSystem> levelSystem);
    void CheckHighScore();
    void PlayAgainAnimStart();
    void StopUpdatingExperinceSound();
    void SetExperienceBarSize(float experienceNormalized);
    void LevelSystem_OnExperienceChanged(LevelSystem& sender);
    void LevelSystem_OnLevelChanged(LevelSystem& sender);

    LevelSystem* levelSystemForTests() const { return levelSystem.get(); }  // inspection
    bool counting() const { return isAnimating; }                           // the count runs
    // The panel goes away (PLAY AGAIN, MENU, a scene switch, the game closing) with its count
    // unfinished: the rest is counted at once, as the physics steps would have, and stored.
    void FinishCount();

    // Set in the scene file.
    eng::SoundClip updatingExperienceSound, onLevelChangedSound;
    eng::ObjRef levelText, experienceBarImage, gainedXpText;

private:
    void SetLevelNumber(int levelNumber);
    void PlayUpdatingExperienceSound();
    void PlayOnLevelChangedSound();
    void unsubscribe();
    void startCount(bool withSound);  // the set-up's start of the count
    void countPortion();              // one step of the count

    eng::Animator* anim = nullptr;
    eng::AudioPlayer* audioSource = nullptr;
    std::shared_ptr<LevelSystem> levelSystem;
    bool isAnimating = false;
    bool setUp_ = false;       // onSetUp has run (the count has had its start)
    bool bestSettled_ = false; // CheckHighScore has run (the opening's first event)
    bool quiet_ = false;       // finishing as the panel goes: no sounds
    int expSub_ = 0, levelSub_ = 0;
    std::string label_;  // reused text buffer
};
