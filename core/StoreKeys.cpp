// The range of every key the game stores, declared to the store before the engine starts.
// A save file edited by hand (or by a tool) can hold anything; what the game reads is always a
// value it could have written itself, so no arithmetic downstream meets a surprise.
#include "core/StoreKeys.h"

#include <climits>

#include "platform/store/Store.h"

namespace {

const bool kDeclared = [] {
    using eng::Store::declareFloat;
    using eng::Store::declareInt;
    using namespace storekeys;
    declareInt(HighScore, 0, INT_MAX);
    // Written 2 to 10 at level-ups; a stored 1 (or less) means the same as none: level 1.
    declareInt(Level, 1, MaxLevel);
    declareInt(Experience, 0, MaxExperience);
    declareInt(LevelStep, SmallestStep, LargestStep);
    declareInt(ExperienceToNextLevel, SmallestStep, LargestStep);
    declareFloat(PowerJumpBonus3, 1, MaxLevel);                  // the level
    declareFloat(PowerJumpBonus6, 2, 2 * MaxLevel);              // twice the level
    declareFloat(PowerJumpBonus9, 7, LargestPortion);            // three times the level plus 4
    declareFloat(PowerJumpXp, 0, static_cast<float>(INT_MAX));  // a run's experience
    declareInt(HasPlayed, 0, 1);
    declareInt(TutorialDone, 0, 1);
    return true;
}();

}  // namespace
