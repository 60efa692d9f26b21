/*
 * Prints the phase, push counter and hero state forty frames after a tap, for six tap leads;
 * expects nothing of them.
 */
#include "tests/tutorial/TutorialFixture.h"
TEST_F(TutorialTest, Explore) {
    for (float lead : {1.2f, 1.5f, 1.8f, 2.1f, 2.4f, 2.7f}) {
        start();
        swipeToLeftWall();
        ASSERT_TRUE(tapIntoNextRock(400, lead));
        frames(40);
        printf("lead %.1f: phase %d touch %d state %s\n", lead, phase(), TutorialZundoState::tutorialTouchobst, heroState().c_str());
    }
}
