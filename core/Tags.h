#pragma once
// The tag strings by which scripts recognise the other body of a contact and find objects.
namespace tags {
inline constexpr const char* Zundo = "Zundo";                          // the hero (gameplay and tutorial)
inline constexpr const char* SmallObstacle = "smallObstacle";          // small rocks (and their pool key)
inline constexpr const char* BigObstacle = "bigObstacle";              // big rocks (and their pool key)
inline constexpr const char* TutorialSmallObstacle = "tutorialSmallObstacle";
inline constexpr const char* TutorialBigObstacle = "tutorialBigObstacle";
inline constexpr const char* ObstacleCollider = "Obstacle Collider";   // the hero's two push colliders
inline constexpr const char* ObstacleDestroyer = "obstacleDestroyer";  // the destroyer below the screen
inline constexpr const char* Scaler = "Scaler";                        // the screen-fitted gameplay root
inline constexpr const char* SideBound = "SideBound";                  // wall segments
inline constexpr const char* HighScoreTitle = "highScoreTitle";        // the in-run new-best title
inline constexpr const char* HeartSpawner = "heartSpawner";            // the heart spawner
}  // namespace tags

// Pool keys that are not object tags.
namespace poolkeys {
inline constexpr const char* Xp3 = "3xp";
inline constexpr const char* Xp6 = "6xp";
inline constexpr const char* Xp9 = "9xp";
inline constexpr const char* Fader = "fader";
inline constexpr const char* FaderBlack = "faderBlack";
}  // namespace poolkeys
