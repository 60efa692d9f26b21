/*
 * Pauses and resumes one GamePlay scene three times in a row, printing each round's outcome rather
 * than asserting it.
 */
#include "RunFixture.h"
#include "platform/Time.h"
TEST_F(RunFixture, ScratchSecondPause) {
    e->loadScene("GamePlay");
    frames(30);
    for (int round = 0; round < 3; ++round) {
        input("1 press PauseButton");
        bool paused = until([] { return eng::Time::scale() == 0; }, 60);
        input("1 press ResumeButton");
        // Resumed means only that the panel is hidden; the scale printed below tells whether time
        // runs again.
        bool resumed = until([&] { return !active("/Canvas/PausePanel"); }, 60);
        printf("round %d paused %d resumed %d scale %f\n", round, paused, resumed, eng::Time::scale());
        frames(20);
    }
}
