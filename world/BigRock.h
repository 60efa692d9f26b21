#pragma once
// A big rock, in either scene: cannot be pushed; on the hero it sinks slowly through him (the
// hero ends the run or the attempt), and the destroyer below the screen puts it away at the
// beginning or end of a contact.
#include "world/Rock.h"

class BigRock : public Rock {
public:
    void onContactBegin(const eng::Contact& c) override;
    void onContactEnd(const eng::Contact& c) override;

protected:
    using Rock::Rock;
};
