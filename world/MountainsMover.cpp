#include "world/MountainsMover.h"

#include "core/Tags.h"
#include "platform/engine/Random.h"
#include "platform/core/Registry.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "world/ObjectPooler.h"
#include "world/ObstaclePatterns.h"

// A wall segment spawns the patterns' rocks at its own spawn points: it holds every point the
// table uses, or none (the menu's still walls never spawn).
ZUNDO_SCRIPT(MountainsMover) {
    WallScroller::describe(r);
    r.needsPoints({"spawnPositionSmall", [] { return patterns::spawnPointsUsed(false); }, true, tags::SmallObstacle,
                   "the rock patterns use that many small spawn points"})
        .needsPoints({"spawnPositionBig", [] { return patterns::spawnPointsUsed(true); }, true, tags::BigObstacle,
                      "the rock patterns use that many big spawn points"});
}

void MountainsMover::onCreate() { MakeIstance(); }

void MountainsMover::MakeIstance() {
    if (istance.empty()) istance = this;
}

void MountainsMover::onSetUp() {
    moveSpeed = GamePlayLoaderState::menu ? 0.0f : 0.1f;
    collectSegments(11);
    timeScale = eng::Time::scale();
    obstacleRandomSpeed = false;
    obstacleRandomMin = 1;
    obstacleRandomMax = 20;
    onePartTwoRandomMin = 0;
    onePartTwoRandomMax = 2;
    obstacleRandom = eng::Random::range(1, 20);
}

// Each recycle makes the game a little harder and, unless a power jump suspends it, spawns a
// rock pattern.
void MountainsMover::recycled() {
    AddTimeScale();
    UpdateObstacleRandomSpeed();
    if (!ZundoState::spawnAfterPowerJump) SpawnObstaclesLevelling();
}

void MountainsMover::AddTimeScale() {
    if (timeScale < 1.2f) {
        eng::Time::setScale(eng::Time::scale() + 0.0004f);
        timeScale = eng::Time::scale();
    }
}

void MountainsMover::UpdateObstacleRandomSpeed() {
    // Each ramp is tested before its raise, so it stops at the first value not below its cap.
    if (SmallObstacleScriptState::obstacleRandomSpeedMax < 7.2f) SmallObstacleScriptState::obstacleRandomSpeedMax += 0.002f;
    if (SmallObstacleScriptState::obstacleRandomSpeedMin < 6.7f) SmallObstacleScriptState::obstacleRandomSpeedMin += 0.002f;
    if (BigObstacleScriptState::obstacleRandomSpeedMax < 6.7f) BigObstacleScriptState::obstacleRandomSpeedMax += 0.002f;
    if (BigObstacleScriptState::obstacleRandomSpeedMin < 6.1f) BigObstacleScriptState::obstacleRandomSpeedMin += 0.002f;
}

void MountainsMover::SpawnObstaclesLevelling() {
    score = GamePlayControllerState::score;
    // Bands by score; each includes its lower bound. Neighbouring bands share their edge patterns.
    struct Band { int fromScore, min, max; };
    static constexpr Band kBands[] = {
        {12000, 267, 328}, {8000, 211, 268}, {6000, 153, 212}, {4000, 100, 155},
        {2000, 50, 101},   {1200, 21, 51},   {0, 1, 22},
    };
    obstacleRandomMin = 1;
    obstacleRandomMax = 22;
    for (const Band& b : kBands) {
        if (score >= b.fromScore) {
            obstacleRandomMin = b.min;
            obstacleRandomMax = b.max;
            break;
        }
    }
    if (score < 6) return;  // the first recycles of a run spawn nothing
    SpawnObstacles();
}

namespace {
// Lowers the random-speed flag however the spawn call ends (a missing point or pool tag ends it
// early), so that no later rock takes a random speed it was not meant to.
struct RandomFlagGuard {
    ~RandomFlagGuard() { MountainsMoverState::obstacleRandomSpeed = false; }
};
}  // namespace

void MountainsMover::SpawnObstacles() {
    obstacleRandom = eng::Random::range(obstacleRandomMin, obstacleRandomMax);
    onePartTwoRandom = eng::Random::range(onePartTwoRandomMin, onePartTwoRandomMax);
    const patterns::Pattern* pat = patterns::find(obstacleRandom);
    if (!pat) return;
    const patterns::Variant& v = pat->coin[onePartTwoRandom == 1 ? 1 : 0];

    // The steps run in their order; a second coin is drawn only when the head has been spawned,
    // so a head cut short by a missing point or pool tag draws nothing more. The random-speed
    // flag goes up before the first rock of a run and down after its last; it is read only by
    // the rocks' activation inside SpawnFromPool, so a run is tracked per sequence.
    RandomFlagGuard guard;
    auto run = [this](const patterns::Sequence& seq) {
        for (int i = 0; i < seq.count; ++i) {
            const patterns::Step& s = seq.steps[i];
            if (s.random && (i == 0 || !seq.steps[i - 1].random)) obstacleRandomSpeed = true;
            spawnStep(s.big, s.point);
            if (s.random && (i == seq.count - 1 || !seq.steps[i + 1].random)) obstacleRandomSpeed = false;
        }
    };
    run(v.head);
    if (v.secondCoin) run(v.tail[eng::Random::range(0, 2) == 1 ? 1 : 0]);
}

void MountainsMover::spawnStep(bool big, int point) {
    const std::vector<eng::ObjRef>& pts = big ? spawnPositionBig : spawnPositionSmall;
    if (point >= static_cast<int>(pts.size()))
        throw eng::MissingReference(big ? "MountainsMover: missing big spawn point" : "MountainsMover: missing small spawn point");
    eng::Vec3 at = pts[point]->worldPosition();
    static const std::string kSmall = tags::SmallObstacle, kBig = tags::BigObstacle;
    ObjectPoolerState::Istance->SpawnFromPool(big ? kBig : kSmall, at, 0.0f);
}
