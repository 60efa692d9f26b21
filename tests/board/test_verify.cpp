// Verification replays a climb the game recorded and reaches the height the game showed, at
// every frame step and for climbs that began after play again or the menu; a recording that
// does not end in a game over, starts elsewhere or carries impossible progress is refused; a
// replay that runs too long stops itself only.
#include <gtest/gtest.h>

#include "board/Verifier.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "tests/board/BoardFixture.h"

namespace {

using boardtest::Made;

board::Verdict replayFresh(const std::string& recording) {
    eng::EngineConfig cfg;
    cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
    cfg.savePath = "";
    eng::Engine engine(cfg);
    std::vector<std::string> errors;
    EXPECT_TRUE(eng::loadContent(engine, cfg.contentDir, errors));
    return board::replayClimb(engine, recording);
}

class Verify : public boardtest::BoardTest {};

TEST_F(Verify, AClimbReplaysToTheHeightTheGameShowedAtEveryFrameStep) {
    const char* steps[] = {"0.033333333", "0.016666667", "0.008333333", "0.008:0.06"};
    for (const char* dt : steps) {
        SCOPED_TRACE(dt);
        // The built-in player climbs from the start of the scene until the end panel.
        const std::vector<Made> climbs =
            play(dt, {"--scene", "GamePlay", "--autoplay", "1", "--seed", "9", "--frame-dt", dt, "--frames",
                      std::to_string(static_cast<long>(90.0 / (std::string(dt) == "0.008:0.06" ? 0.034 : std::stod(dt))))});
        ASSERT_GE(climbs.size(), 1u);
        const board::Verdict v = replayFresh(climbs[0].text);
        EXPECT_EQ(v.reason, "");
        EXPECT_TRUE(v.reached);
        EXPECT_EQ(v.height, climbs[0].height);
        EXPECT_GT(climbs[0].height, 100);
    }
}

TEST_F(Verify, ClimbsThatFollowOtherScenesReplayAloneToTheirHeights) {
    // From the loading screen: the menu, a climb, play again, now and then back to the menu.
    const std::vector<Made> climbs =
        play("session", {"--autoplay", "1", "--seed", "4", "--frame-dt", "0.008:0.06", "--frames", "9000"});
    ASSERT_GE(climbs.size(), 4u);
    board::Verifier verifier;
    std::string error;
    ASSERT_TRUE(verifier.start(ZUNDO_SOURCE_DIR "/content", 2, {}, error)) << error;
    for (const Made& c : climbs) {
        SCOPED_TRACE(c.file);
        const board::Verdict v = verifier.verify(static_cast<int>(&c - climbs.data()) % 2, c.text);
        EXPECT_EQ(v.reason, "");
        EXPECT_EQ(v.height, c.height);
    }
}

TEST_F(Verify, RecordingsThatAreNoWholeClimbAreRefusedWithAReason) {
    const std::vector<Made> climbs = play("idle", {"--scene", "GamePlay", "--seed", "3", "--frames", "900"});
    ASSERT_EQ(climbs.size(), 1u);
    const std::string& rec = climbs[0].text;
    // Without its last frames (the end panel is not reached).
    std::string cut = rec.substr(0, rec.size() * 2 / 3);
    cut.erase(cut.rfind('\n') + 1);
    std::string menu = rec;
    menu.replace(menu.find("scene GamePlay"), 14, "scene Menu");
    std::string untrained = rec;
    untrained.replace(untrained.find("\"tutorialDone\": 1"), 17, "\"tutorialDone\": 0");
    std::string paused = rec.substr(0, rec.find('\n', rec.find("# store")) + 1) + "1 focus lost\n";
    for (int f = 1; f <= 250000; ++f) paused += std::to_string(f) + " dt 0.001\n";
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {cut, "ends before the climb is over"},
        {menu, "starts in Menu"},
        {untrained, "tutorial"},
        {paused, "ends before the climb is over"},  // paused the whole time: game time never ran
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const board::Verdict v = replayFresh(c.text);
        EXPECT_FALSE(v.reached);
        EXPECT_NE(v.reason.find(c.says), std::string::npos) << v.reason;
    }

    // The same long pause under a CPU limit of 20 ms: the replay is stopped, and the verifier
    // goes on serving.
    board::Verifier verifier;
    std::string error;
    board::Verifier::Limits limits;
    limits.cpuSeconds = 0.02;
    ASSERT_TRUE(verifier.start(ZUNDO_SOURCE_DIR "/content", 1, limits, error)) << error;
    const board::Verdict slow = verifier.verify(0, paused);
    EXPECT_FALSE(slow.reached);
    EXPECT_FALSE(slow.unavailable);
    EXPECT_NE(slow.reason.find("0.02 s of CPU time"), std::string::npos) << slow.reason;
    // (A recording refused before its replay: cheap enough for that limit in any build.)
    const board::Verdict after = verifier.verify(0, menu);
    EXPECT_FALSE(after.unavailable);
    EXPECT_NE(after.reason.find("starts in Menu"), std::string::npos) << after.reason;
}

}  // namespace
