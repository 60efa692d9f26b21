/*
 * Loads the stored level and experience, looks up the level's step in a fixed table and derives
 * three bonuses from the level. Construction writes the step and the bonuses to the store; after
 * that, experience is added in fixed amounts and can raise the level. Two lists of subscribers are
 * told, the level list before the experience list.
 */
#include "run/LevelSystem.h"

#include "core/Saturating.h"
#include "core/StoreKeys.h"
#include "platform/core/Registry.h"
#include "platform/store/Store.h"

namespace {
// Experience needed to leave each level (index 0 is level 1). The steps follow no rule.
constexpr int kSteps[10] = {900, 1500, 2400, 3400, 4500, 6000, 7800, 9900, 12400, 15000};
}  // namespace

void LevelSystem::StoreInt(const char* key, int v) {
    eng::Store::setInt(key, v);
    // Runs after the write, so an observer that reads the key finds the new value. The check
    // matters because calling an empty std::function throws.
    if (storeWriteObserver) storeWriteObserver(key);
}

void LevelSystem::StoreFloat(const char* key, float v) {
    eng::Store::setFloat(key, v);
    if (storeWriteObserver) storeWriteObserver(key);
}

int LevelSystem::StepFor(int lvl) { return (lvl >= 1 && lvl <= 10) ? kSteps[lvl - 1] : 0; }

LevelSystem::LevelSystem() {
    onExperienceChanged_.reserve(4);
    onLevelChanged_.reserve(4);
    level = eng::Store::getInt(storekeys::Level);
    if (level < 1) level = 1;
    if (level > storekeys::MaxLevel) level = storekeys::MaxLevel;  // the store keeps it in range; so does this
    UpdateExperienceToNextLevel();
    canAddExperience = level <= 9;
    experience = eng::Store::getInt(storekeys::Experience);
    // UpdateExperienceToNextLevel has just written both keys, so it has to run before these reads.
    experienceToNextLevel = eng::Store::getInt(storekeys::ExperienceToNextLevel);
    levelStep = eng::Store::getInt(storekeys::LevelStep);
    SetPowerJumpBonus();
    // Needs the bonus computed just above, or it would stay 0: level 1 adds 7 per call, level 10
    // adds 34.
    amountToAdd = powerJumpBonus9;
}

void LevelSystem::UpdateExperienceToNextLevel() {
    if (level >= 1 && level <= 10) {
        experienceToNextLevel = StepFor(level);
        levelStep = StepFor(level);
    }
    StoreInt(storekeys::LevelStep, levelStep);
    StoreInt(storekeys::ExperienceToNextLevel, experienceToNextLevel);
}

void LevelSystem::SetPowerJumpBonus() {
    if (level < 1 || level > 10) return;
    powerJumpBonus3 = level;
    powerJumpBonus6 = 2 * level;
    powerJumpBonus9 = 3 * level + 4;
    StoreFloat(storekeys::PowerJumpBonus3, static_cast<float>(powerJumpBonus3));
    StoreFloat(storekeys::PowerJumpBonus6, static_cast<float>(powerJumpBonus6));
    StoreFloat(storekeys::PowerJumpBonus9, static_cast<float>(powerJumpBonus9));
}

// Raises the level by at most one per call. The comparison is strict: at level 1 an experience of
// 900 stays, while 901 moves on to level 2 and its step of 1500.
void LevelSystem::AddExperience() {
    if (!canAddExperience) return;
    experience = sat::add(experience, amountToAdd);
    if (experience > levelStep) {
        if (level > 9) {
            canAddExperience = false;  // the top level keeps 10 for good
        } else {
            level += 1;
            UpdateExperienceToNextLevel();
        }
        raise(onLevelChanged_, *this);
    }
    raise(onExperienceChanged_, *this);
}

// The casts keep the fraction: 450 of 900 gives 0.5, where integer division would give 0.
float LevelSystem::GetExperienceNormalized() const {
    return static_cast<float>(experience) / static_cast<float>(levelStep);
}

void LevelSystem::raise(std::vector<Sub>& subs, LevelSystem& self) {
    // By index: a handler may unsubscribe itself while we go.
    for (size_t i = 0; i < subs.size(); ++i) subs[i].fn(self);
}

int LevelSystem::SubscribeExperienceChanged(Handler h) {
    // Both lists draw from one counter, so an id handed out here never matches an entry of the
    // level list.
    onExperienceChanged_.push_back({nextId_, std::move(h)});
    return nextId_++;
}
int LevelSystem::SubscribeLevelChanged(Handler h) {
    onLevelChanged_.push_back({nextId_, std::move(h)});
    return nextId_++;
}
void LevelSystem::UnsubscribeExperienceChanged(int id) {
    std::erase_if(onExperienceChanged_, [id](const Sub& s) { return s.id == id; });
}
void LevelSystem::UnsubscribeLevelChanged(int id) {
    std::erase_if(onLevelChanged_, [id](const Sub& s) { return s.id == id; });
}
