/*
 * Tests for the destroyer when a contact begins and ends, but for the hero only at the beginning.
 */
#include "world/BigRock.h"

#include "core/Tags.h"
#include "platform/physics/Physics.h"

void BigRock::onContactBegin(const eng::Contact& c) {
    putAwayOnDestroyer(c);
    if (is(c, tags::Zundo)) {
        // Sinks slowly through the hero from now on.
        if (rb) {
            rb->setVelocity({0, -3.0f});
            rb->setKinematic(true);
        }
        // Independent of rb: a rock without a body still loses its circle.
        if (circleColl) circleColl->setEnabled(false);
    }
}

void BigRock::onContactEnd(const eng::Contact& c) { putAwayOnDestroyer(c); }
