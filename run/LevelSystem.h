#pragma once
// The player's level (1 to 10), the experience inside it, the level's step and the power-jump
// bonuses the level grants. A plain class: built by Testing at every gameplay start from the
// stored progress, fed by the end panel. It writes its step and bonuses to the store.
#include <functional>
#include <vector>

#include "core/SharedState.h"

class LevelSystem : public LevelSystemState {
public:
    // A notification handler: receives the sender (the level system); the argument is empty.
    using Handler = std::function<void(LevelSystem& sender)>;

    LevelSystem();  // reads "level"/"experience", writes the step and the bonuses

    void AddExperience();
    void SetPowerJumpBonus();
    float GetExperienceNormalized() const;
    int GetLevelNumber() const { return level; }
    int GetExperience() const { return experience; }
    int GetExperienceToNextLevel() const { return experienceToNextLevel; }
    int GetLevelStep() const { return levelStep; }

    // Subscriptions return an id for unsubscribing; handlers run in subscription order.
    int SubscribeExperienceChanged(Handler h);
    void UnsubscribeExperienceChanged(int id);
    int SubscribeLevelChanged(Handler h);
    void UnsubscribeLevelChanged(int id);

    // The level table: step of a level (1..10), 0 outside.
    static int StepFor(int lvl);

    // Store writes of the progression (level system and end panel) go through these, so that
    // tests can watch their order. The observer is empty in the game.
    static void StoreInt(const char* key, int v);
    static void StoreFloat(const char* key, float v);
    static inline std::function<void(const char* key)> storeWriteObserver;

    int experience = 0;
    int experienceToNextLevel = 0;
    int levelStep = 0;
    int powerJumpBonus3 = 0;
    int powerJumpBonus6 = 0;
    int powerJumpBonus9 = 0;
    int amountToAdd = 0;
    bool canAddExperience = false;

private:
    void UpdateExperienceToNextLevel();
    struct Sub { int id; Handler fn; };
    static void raise(std::vector<Sub>& subs, LevelSystem& self);
    std::vector<Sub> onExperienceChanged_;
    std::vector<Sub> onLevelChanged_;
    int nextId_ = 1;
};
