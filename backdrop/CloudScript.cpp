/*
 * Drifts a cloud rightwards; set-up measures the view once, and both random placements use that
 * measure.
 */
#include "backdrop/CloudScript.h"

#include "backdrop/ScreenSize.h"
#include "platform/engine/Random.h"
#include "platform/core/Registry.h"
#include "platform/engine/Time.h"

ZUNDO_SCRIPT(CloudScript) { r.needsCamera(); }

void CloudScript::onSetUp() {
    screenSize = {ScreenSize::GetScreenToWorldWidth(), ScreenSize::GetScreenToWorldHeight()};
    posRandomX = eng::Random::range(-0.5f * screenSize.x, 0.5f * screenSize.x);
    // A view 10 units high gives a y between -3 and 0.
    posRandomY = eng::Random::range(2.0f - 0.5f * screenSize.y, 0.0f);
    gameObject().setWorldPosition({posRandomX, posRandomY, 0});
}

void CloudScript::onFrame() { gameObject().translate({0.1f * eng::Time::delta(), 0, 0}); }

void CloudScript::onBecameHidden() {
    // Up to 20 units left of the starting range, which is as much as 200 seconds of drift.
    float x = eng::Random::range(-0.5f * screenSize.x - 20.0f, -0.5f * screenSize.x);
    float y = eng::Random::range(2.0f - 0.5f * screenSize.y, 0.0f);
    gameObject().setWorldPosition({x, y, 0});
}
