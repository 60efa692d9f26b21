#pragma once
// A small rock, in either scene: pushed away by the hero's small jump (the push counts once and
// raises the orb flag when its contact ends), or dropped through the hero's push colliders and
// body at the shared speed. Each class hands over its hero's streak statics through `Streak`.
#include "world/Rock.h"

class SmallRock : public Rock {
public:
    // The scene hero's statics that a push reads and writes.
    struct Streak {
        const bool& smallJumping;  // the push window is open
        int& touchobst;            // pushes in the current streak
        bool& overcomed;           // a rock was pushed since last cleared
        bool& giveXP;              // a push ended: the hero draws an orb
    };

    void onContactBegin(const eng::Contact& c) override;
    void onContactContinue(const eng::Contact& c) override;
    void onContactEnd(const eng::Contact& c) override;

protected:
    // `destroyer`: whether the destroyer below the screen puts the rock away (the gameplay's
    // does; the tutorial's rock has no such check).
    SmallRock(const char* className, const Kind& kind, const Streak& streak, bool destroyer)
        : Rock(className, kind), streak_(streak), destroyer_(destroyer) {}

    // A push was counted (before the rock takes the push speed).
    virtual void pushed() {}

private:
    void disableCollider(bool& disabled);  // sets `disabled` when it switched the collider off
    Streak streak_;
    bool destroyer_;
};
