#pragma once
// The game's shared state: every class-level field that more than one script touches. The
// scripts coordinate only through these (no messages). Each lives for the whole process: a
// scene load resets nothing; the set-ups of the next scene reassign the fields that have a
// start value. Every field here is printed in the state dump as "Class.field".
//
// Each script class inherits the fields of its own state struct, so `Zundo::xZundoPos` and
// `ZundoState::xZundoPos` name the same value; other subsystems use the struct and need not
// include the script's header.
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/physics/Physics.h"

class Zundo;
class TutorialZundo;
class GamePlayController;
class LifeHandler;
class AudioController;
class UiHeartHandler;
class GamePlayLoader;
class CommandsScript;
class TutorialController;
class MountainsMover;
class ObjectPooler;

// The climber of the gameplay scene.
struct ZundoState {
    static inline eng::ScriptRef<Zundo> istance;
    static inline float xZundoPos = 0;          // +1 right wall, -1 left wall (only the sign is tested)
    static inline int touchobst = 0;            // rocks pushed in the current streak
    static inline int obstToTouch = 0;          // push count of the next power jump: 3, 6 or 9
    static inline bool overcomed = false;       // a rock was pushed since last cleared
    static inline bool smallJumping = false;    // the small-jump (push) window is open
    static inline eng::Vec2 swipeDelta{};       // current drag of the first touch, pixels
    static inline bool tapRequested = false;    // a touch began and has not become a swipe
    static inline bool isDragging = false;      // the first touch's drag is being measured
    static inline eng::Collider* helmetCollider = nullptr;  // the hero's hit box
    static inline int xpGainedLevel = 0;        // experience earned by orbs this run
    static inline bool addEnvironmentSpeed = false;  // a power jump speeds the world up
    static inline bool spawnAfterPowerJump = false;  // a power jump suspends spawning; destroyer solid
    static inline float powerJumpBonus3 = 0, powerJumpBonus6 = 0, powerJumpBonus9 = 0;  // from the store
};

// The climber of the tutorial scene (twins of the gameplay climber's fields).
struct TutorialZundoState {
    static inline eng::ScriptRef<TutorialZundo> istance;
    static inline float xZundoPosition = 0;
    static inline int tutorialTouchobst = 0;
    static inline int tutorialObstToTouch = 0;
    static inline bool tutorialOvercomed = false;
    static inline bool tutorialSmallJumping = false;
    static inline eng::Vec2 swipeDelta{};
    static inline bool tutorialTapRequested = false;
    static inline bool tutorialIsDragging = false;
    static inline bool tutorialAddEnvironmentSpeed = false;
    static inline bool canChangeWall = false;   // a swipe may change walls (set by the tutorial phases)
    static inline bool readyToPlay = false;     // the tutorial's power jump sounded: no more spawning
    static inline eng::Collider* helmetCollider = nullptr;
};

struct GamePlayControllerState {
    static inline eng::ScriptRef<GamePlayController> istance;
    static inline int score = 0;                // height climbed
    static inline bool pausePressed = false;    // the pause panel is open
    static inline bool keepPlaying = false;     // a resume was requested
    static inline bool canHighScore = false;    // the in-run new-best title may still show
    static inline bool playAgainFadeOut = false;  // the next gameplay start shows the start fader
};

struct LifeHandlerState {
    static inline eng::ScriptRef<LifeHandler> istance;
    static inline int health = 0;               // lives left; 0 or less ends the run
};

struct AudioControllerState {
    static inline eng::ScriptRef<AudioController> istance;
};

struct UiHeartHandlerState {
    static inline eng::ScriptRef<UiHeartHandler> istance;
};

struct GamePlayLoaderState {
    static inline eng::ScriptRef<GamePlayLoader> istance;
    static inline bool menu = false;             // the menu scene is showing (walls stand still)
    static inline bool startFromMenu = false;    // the play scene is entered by the menu's start button
    static inline bool canStartGamePlay = false; // the intro allows the loaded scene to show
};

struct CommandsScriptState {
    static inline eng::ScriptRef<CommandsScript> istance;
};

struct TutorialControllerState {
    static inline eng::ScriptRef<TutorialController> istance;
    static inline int phase = 0;                // tutorial phase, 1 to 5
    static inline bool pausePressed = false;
    static inline bool keepPlaying = false;
    static inline bool playAgainFadeOut = false;
};

struct MountainsMoverState {
    static inline eng::ScriptRef<MountainsMover> istance;
    static inline float moveSpeed = 0;          // wall scroll per physics step (world units)
    static inline float timeScale = 0;          // the time scale as the difficulty ramp last set it
    static inline bool obstacleRandomSpeed = false;  // rocks activated now take a random speed
};

struct ObjectPoolerState {
    static inline eng::ScriptRef<ObjectPooler> Istance;  // the pool of the current scene
};

struct SmallObstacleScriptState {
    static inline bool giveXP = false;          // a push ended: the climber draws an orb
    static inline float speed = 0;              // shared fall speed (units per second, down)
    static inline float obstacleRandomSpeedMin = 0, obstacleRandomSpeedMax = 0;
};

struct BigObstacleScriptState {
    static inline float speed = 0;
    static inline float obstacleRandomSpeedMin = 0, obstacleRandomSpeedMax = 0;
};

struct HeartScriptState {
    static inline float speed = 0;              // vertical velocity of every falling heart
};

struct FirstBackMountainState { static inline float speed = 0; };
struct SecondBackMountainState { static inline float speed = 0; };
struct ThirdBackMountainState { static inline float speed = 0; };
struct FourthBackMountainState { static inline float speed = 0; };
struct TutorialFirstBackMountainState { static inline float tutorialSpeed = 0; };
struct TutorialSecondBackMountainState { static inline float tutorialSpeed = 0; };
struct TutorialThirdBackMountainState { static inline float tutorialSpeed = 0; };
struct TutorialFourthBackMountainState { static inline float tutorialSpeed = 0; };

struct TutMountainsMoverState {
    static inline float tutorialMoveSpeed = 0;
};

struct TutorialSmallObstacleScriptState {
    static inline bool tutorialGiveXP = false;
    static inline float tutorialSpeed = 0;
};

struct TutorialBigObstacleScriptState {
    static inline float tutorialSpeed = 0;
};

struct PlayerTouchScriptState {
    static inline float xZundoPos = 0;          // copy of Zundo's, every physics step
};

struct LevelSystemState {
    static inline int level = 0;                // the player's level, 1 to 10 once built
};

struct THEPositionGetterState {
    static inline eng::Vec3 pos{};              // the menu hero's anchor point
};

struct EndPanelScriptState {
    static inline int addedExperience = 0;      // experience counted so far by the end panel
};
