// The menu's climb board: no board, no button; with one, the BOARD button opens the lists, the
// player's ranks and name, and PLAY TODAY'S CLIMB starts the next climb from the day's seed.
// The end panel's line says what the board said of the climb.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/ClimbRecorder.h"
#include "board/DailySeed.h"
#include "platform/engine/Board.h"
#include "platform/input/InputRecorder.h"
#include "tests/menu/MenuFixture.h"

namespace {

// A board that answers from what the test put in it.
class FakeBoard : public eng::BoardService {
public:
    eng::BoardView v;
    std::string name, rank;
    int refreshes = 0, edits = 0, todays = 0;
    long dayAhead = 0;  // the board of a later day
    std::vector<int> ended;
    eng::Engine* engine = nullptr;
    void climbEnded(int h) override { ended.push_back(h); }
    std::string climbRank() const override { return rank; }
    const eng::BoardView& view() const override { return v; }
    void refresh() override { ++refreshes; }
    std::string playerName() const override { return name; }
    void editName() override { ++edits; }
    void playToday() override {
        ++todays;
        engine->setNextFreshSeed(daily::seedOfDay(daily::today() + dayAhead));
    }
};

class BoardPanelTest : public MenuFixture {
protected:
    eng::GameObject* find(const std::string& p) { return eng::World::find(p); }
    std::string text(const std::string& p) {
        eng::GameObject* o = find(p);
        return o && o->text() ? o->text()->text : "(none)";
    }
    void press(const std::string& name) {
        eng::ScriptEvent ev;
        ev.frame = e->frameCount() + 1;
        ev.verb = eng::ScriptEvent::Press;
        ev.name = name;
        e->input().setScript({ev});
        frames(3);
    }
    // From the menu, with board `b`: BOARD, then PLAY TODAY'S CLIMB.
    void pressPlayToday(FakeBoard& b) {
        b.engine = e.get();
        e->setBoard(&b);
        loadMenu();
        frames(2);
        press("BoardButton");
        press("PlayTodayButton");
    }
};

// Without --board the game still records every climb (for --climbs), but that is no board.
TEST_F(BoardPanelTest, WithoutABoardThereIsNoButton) {
    ClimbRecorder climbs;  // outlives the engine's use of it
    for (bool recorder : {false, true}) {
        SCOPED_TRACE(recorder ? "climbs recorded" : "nothing attached");
        if (recorder) climbs.attach(*e, [](Climb&&) {});
        loadMenu();
        frames(2);
        ASSERT_TRUE(find("/Canvas/BoardButton"));
        EXPECT_FALSE(find("/Canvas/BoardButton")->activeInHierarchy());
        EXPECT_FALSE(find("/Canvas/Board/Panel")->activeInHierarchy());
        e->setBoard(nullptr);
    }
    e->setFreshStartScene("");
}

TEST_F(BoardPanelTest, TheButtonOpensTheListsRanksAndName) {
    FakeBoard b;
    b.engine = e.get();
    e->setBoard(&b);
    loadMenu();
    frames(2);
    ASSERT_TRUE(find("/Canvas/BoardButton")->activeInHierarchy());
    b.v.today = {{1, "Ola", 4368}, {2, "Ned", 4197}};
    for (int k = 0; k < 12; ++k) b.v.allTime.push_back({k + 1, "P" + std::to_string(k), 5000 - k});
    b.v.ownRankToday = 2;
    b.name = "Ned";
    press("BoardButton");
    ASSERT_TRUE(find("/Canvas/Board/Panel")->activeInHierarchy());
    EXPECT_EQ(b.refreshes, 1);
    EXPECT_EQ(text("/Canvas/Board/Panel/Box/TodayRows/Row1"), "1. Ola  4368");
    EXPECT_EQ(text("/Canvas/Board/Panel/Box/TodayRows/Row2"), "2. Ned  4197");
    EXPECT_EQ(text("/Canvas/Board/Panel/Box/TodayRows/Row3"), "");
    EXPECT_EQ(text("/Canvas/Board/Panel/Box/AllTimeRows/Row10"), "10. P9  4991");  // ten rows, no more
    EXPECT_EQ(text("/Canvas/Board/Panel/Box/OwnRank"), "YOUR BEST: #2 TODAY, - ALL TIME");
    EXPECT_EQ(text("/Canvas/Board/Panel/Box/NameButton/Label"), "NAME: Ned");
    // What the service hears later shows while the panel is open.
    b.v.today.insert(b.v.today.begin(), {1, "Zed", 9000});
    b.name = "";
    frames(1);
    EXPECT_EQ(text("/Canvas/Board/Panel/Box/TodayRows/Row1"), "1. Zed  9000");
    EXPECT_EQ(text("/Canvas/Board/Panel/Box/NameButton/Label"), "SET YOUR NAME");
    press("NameButton");
    EXPECT_EQ(b.edits, 1);
    press("CloseButton");
    EXPECT_FALSE(find("/Canvas/Board/Panel")->activeInHierarchy());
    e->setBoard(nullptr);
}

TEST_F(BoardPanelTest, PlayTodaysClimbStartsFromTheDaysSeedOnceTheTutorialIsDone) {
    for (int done : {0, 1}) {
        SCOPED_TRACE(done);
        makeEngine(1080, 1920);
        e->setFreshStartScene("GamePlay");
        e->store().setInt("hasPlayed", 1);
        e->store().setInt("tutorialDone", done);
        FakeBoard b;
        pressPlayToday(b);
        // Through the loading screen into the climb.
        until([&] { return e->sceneName() == "GamePlay"; }, 600);
        EXPECT_EQ(b.todays, done);
        EXPECT_EQ(e->sceneName() == "GamePlay", done == 1) << e->sceneName();
        if (done) EXPECT_EQ(e->freshSeed(), daily::seedOfDay(daily::today()));
        e->setBoard(nullptr);
    }
}

// A session recorded through PLAY TODAY'S CLIMB says which seed the day gave the climb, so its
// replay on another day climbs the same rocks.
TEST_F(BoardPanelTest, ARecordingOfTodaysClimbReplaysItsSeedOnAnotherDay) {
    char path[] = "/tmp/zundo-today-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const uint64_t today = daily::seedOfDay(daily::today());
    auto start = [&] {
        makeEngine(1080, 1920);
        e->setFreshStartScene("GamePlay");
        e->store().setInt("hasPlayed", 1);
        e->store().setInt("tutorialDone", 1);
    };
    {
        start();
        eng::InputRecorder rec;
        std::string err;
        ASSERT_TRUE(rec.open(path, 1, 1080, 1920, "Menu", e->store().toJson(), "", err)) << err;
        e->input().setRecorder(&rec);
        FakeBoard b;
        pressPlayToday(b);
        ASSERT_TRUE(until([&] { return e->sceneName() == "GamePlay"; }, 600));
        e->input().setRecorder(nullptr);
        e->setBoard(nullptr);
    }
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    EXPECT_NE(text.find(" seed " + std::to_string(today) + "\n"), std::string::npos) << text;
    std::vector<eng::ScriptEvent> events;
    std::string err;
    ASSERT_TRUE(eng::parseInputScript(text, "rec.txt", events, err)) << err;

    // Replayed on another day: that board would give the next day's seed.
    start();
    FakeBoard later;
    later.engine = e.get();
    later.dayAhead = 1;
    e->setBoard(&later);
    e->input().setScript(events);
    loadMenu();
    ASSERT_TRUE(until([&] { return e->sceneName() == "GamePlay"; }, 800)) << e->sceneName();
    EXPECT_EQ(later.todays, 1);
    EXPECT_EQ(e->freshSeed(), today);
    e->setBoard(nullptr);
}

TEST_F(BoardPanelTest, TheEndPanelSaysWhatTheBoardSaidOfTheClimb) {
    e->setFreshStartScene("GamePlay");
    e->store().setInt("hasPlayed", 1);
    e->store().setInt("tutorialDone", 1);
    FakeBoard b;
    b.engine = e.get();
    b.rank = "SENDING...";
    e->setBoard(&b);
    e->loadScene("GamePlay");
    // Nobody plays: the first rocks end the climb; the board hears the height the panel shows.
    ASSERT_TRUE(until([&] { return !b.ended.empty(); }, 3000));
    frames(1);
    EXPECT_EQ(text("/Canvas/EndPanel/Box/EndScore"), "HEIGHT:  " + std::to_string(b.ended[0]));
    EXPECT_EQ(text("/Canvas/EndPanel/Box/BoardRank"), "SENDING...");
    b.rank = "#12 TODAY";
    frames(1);
    EXPECT_EQ(text("/Canvas/EndPanel/Box/BoardRank"), "#12 TODAY");
    EXPECT_EQ(b.ended.size(), 1u);
    e->setBoard(nullptr);
}

}  // namespace
