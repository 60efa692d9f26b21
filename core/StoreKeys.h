#pragma once
// The eleven keys of the persistent store. Integers are 32-bit, floats 32-bit; an absent key
// reads 0. The game never deletes a key, never tests whether one exists, never flushes itself.
namespace storekeys {
inline constexpr const char* HighScore = "HighScore";                          // int: best height at the end of a run
inline constexpr const char* Level = "level";                                  // int: 2..10, written only at a level-up
inline constexpr const char* Experience = "experience";                        // int: experience inside the level
inline constexpr const char* LevelStep = "levelStep";                          // int: the level's step
inline constexpr const char* ExperienceToNextLevel = "experienceToNextLevel";  // int: same as levelStep
inline constexpr const char* PowerJumpBonus3 = "powerJumpBonus3";              // float: the level
inline constexpr const char* PowerJumpBonus6 = "powerJumpBonus6";              // float: twice the level
inline constexpr const char* PowerJumpBonus9 = "powerJumpBonus9";              // float: three times the level plus 4
inline constexpr const char* PowerJumpXp = "powerJumpXp";                      // float: run experience at the last level-up
inline constexpr const char* HasPlayed = "hasPlayed";                          // int: 1 once start was pressed
inline constexpr const char* TutorialDone = "tutorialDone";                    // int: 1 once the tutorial was completed
}  // namespace storekeys

// What the game ever stores under each key. The store brings what it reads from the save file
// into these ranges (see core/StoreKeys.cpp and docs/save-file.md).
namespace storekeys {
inline constexpr int MaxLevel = 10;
inline constexpr int SmallestStep = 900;     // level 1's step
inline constexpr int LargestStep = 15000;    // level 10's step
inline constexpr int LargestPortion = 34;    // powerJumpBonus9 at level 10
// At the top level the count may pass the step by up to one portion before it stops.
inline constexpr int MaxExperience = LargestStep + LargestPortion - 1;
}  // namespace storekeys
