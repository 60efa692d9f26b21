// What the board reads from a client before storing anything: names, bodies, recordings, the
// progress a climb starts from, and the daily seed's dates.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "board/DailySeed.h"
#include "board/Submission.h"

namespace {

// The seed 7 in this line is what the submission test expects to read back, and 450x800 is a
// portrait screen that the recording checks accept.
const std::string kHeader = "# zundo recording: seed 7 screen 450x800 scene GamePlay\n";
// A raw string cannot hold an escaped line break, so the "\n" is a separate ordinary literal that
// the language joins to it.
const std::string kStore = R"(# store {"version": 1, "int": {"hasPlayed": 1, "tutorialDone": 1}, "float": {}})" "\n";

// The limit counts characters, not bytes: sixteen two-byte letters pass and seventeen ASCII
// letters do not. Spaces are trimmed from the ends, including the no-break and ideographic ones,
// but control and invisible formatting characters inside a name are refused and reported by code
// point.
TEST(BoardNames, AreTrimmedAndHoldOneToSixteenPrintableCharacters) {
    struct Case {
        std::string raw;
        const char* trimmed;  // null: refused
        const char* says;
    };
    // The zero byte case gives its length of 3 explicitly, because a string built from a plain
    // literal would end at "a".
    const Case cases[] = {
        {"Ada", "Ada", ""},
        {"  Ada Lovelace \t", "Ada Lovelace", ""},
        {"\u00a0Zoë\u3000", "Zoë", ""},
        {"ŁŁŁŁŁŁŁŁŁŁŁŁŁŁŁŁ", "ŁŁŁŁŁŁŁŁŁŁŁŁŁŁŁŁ", ""},  // 16 characters, 32 bytes
        {"登山者", "登山者", ""},
        {"", nullptr, "empty"},
        {"   ", nullptr, "empty"},
        {"ABCDEFGHIJKLMNOPQ", nullptr, "longer than 16"},
        {"a\tb", nullptr, "U+0009"},
        {"evil\u202Egnp.exe", nullptr, "U+202E"},  // right-to-left override
        {"a\u200Bb", nullptr, "U+200B"},           // zero width space
        {"a\u2066b", nullptr, "U+2066"},           // left-to-right isolate
        {"bell\x07", nullptr, "U+0007"},
        {"del\x7f", nullptr, "U+007F"},
        {"c1\u0085", nullptr, "U+0085"},
        {"\xff\xfe", nullptr, "UTF-8"},
        {"\xc0\xaf", nullptr, "UTF-8"},            // an overlong '/'
        {"\xed\xa0\x80", nullptr, "UTF-8"},        // a surrogate
        {std::string("a\0b", 3), nullptr, "U+0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        // The starting value makes an accepted name that was never written back show up as a
        // mismatch.
        std::string trimmed = "unchanged";
        const std::string why = board::checkName(c.raw, trimmed);
        if (c.trimmed) {
            EXPECT_EQ(why, "");
            EXPECT_EQ(trimmed, c.trimmed);
        } else {
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
            // The reason has to stay on one line, whatever the name contained.
            EXPECT_EQ(why.find('\n'), std::string::npos);
        }
    }
}

TEST(BoardSubmissions, ABodyThatIsNotARunIsRefusedWithItsReason) {
    // Two frames after the header and progress line; the accepted case below must count exactly
    // those.
    const std::string rec = kHeader + kStore + "1 dt 0.016666668\n2 dt 0.016666668\n";
    auto body = [&](const std::string& fields) { return "{" + fields + "}"; };
    // dump() adds the quotes and escapes the line breaks and inner quotes of the recording, so the
    // field can be pasted into a hand-written body.
    const std::string recField = "\"recording\": " + nlohmann::json(rec).dump();
    struct Case {
        std::string body;
        const char* says;  // "" reads
    };
    // A field of the wrong type is reported as missing: the number 5 as a name, or 12.5 and "12"
    // as heights. A whole number out of range is reported as "outside" instead; 2147483648 is one
    // more than a 32-bit int can hold.
    const Case cases[] = {
        {body("\"name\": \"Ada\", \"height\": 12, " + recField), ""},
        {"not json", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {body("\"height\": 12, " + recField), "name: missing"},
        {body("\"name\": 5, \"height\": 12, " + recField), "name: missing"},
        {body("\"name\": \"Ada\", " + recField), "height: missing"},
        {body("\"name\": \"Ada\", \"height\": 12.5, " + recField), "height: missing"},
        {body("\"name\": \"Ada\", \"height\": \"12\", " + recField), "height: missing"},
        {body("\"name\": \"Ada\", \"height\": -1, " + recField), "outside"},
        {body("\"name\": \"Ada\", \"height\": 2147483648, " + recField), "outside"},
        {body("\"name\": \"Ada\", \"height\": 12"), "recording: missing"},
        {body("\"name\": \"\", \"height\": 12, " + recField), "name: empty"},
        {body("\"name\": \"Ada\", \"height\": 12, \"recording\": \"1 tap\\n\""), "no header"},
    };
    for (const Case& c : cases) {
        // The trace shows only the first 80 characters, as the recording makes the bodies long.
        SCOPED_TRACE(c.body.substr(0, 80));
        board::Submission s;
        board::RecordingFacts f;
        const std::string why = board::readSubmission(c.body, s, f);
        if (!*c.says) {
            EXPECT_EQ(why, "");
            EXPECT_EQ(s.name, "Ada");
            EXPECT_EQ(s.height, 12);
            // The seed comes from the recording's header and the frame count from its lines;
            // neither is a field of the body.
            EXPECT_EQ(f.seed, 7u);
            EXPECT_EQ(f.frames, 2);
        } else {
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        }
    }
}

TEST(BoardSubmissions, ARecordingNeedsItsHeaderAGameScreenFramesAndAtMostAnHourOfPlay) {
    std::string hour;  // 3601 one-second frames
    // 3601 frames of one second make 3601 seconds, just over the 3600 that an hour allows.
    for (int f = 1; f <= 3601; ++f) hour += std::to_string(f) + " dt 1\n";
    struct Case {
        std::string text;
        const char* says;
    };
    // A tap without a dt line does not count as a frame. Errors name the line counted from the
    // start of the text: header 1, progress 2, first frame 3, so a bad second frame is
    // "recording:4:". A change of screen to 800x450 in the middle is refused at that line too.
    const Case cases[] = {
        {kHeader + kStore + "1 dt 0.02\n", ""},
        {kStore + "1 dt 0.02\n", "no header"},
        {kHeader + "1 dt 0.02\n", "no progress line"},
        {kHeader + kStore, "no frames"},
        {kHeader + kStore + "1 tap\n", "no frames"},
        {"# zundo recording: seed 7 screen 800x450 scene GamePlay\n" + kStore + "1 dt 0.02\n", "800x450"},
        {"# zundo recording: seed 7 screen 100x900 scene GamePlay\n" + kStore + "1 dt 0.02\n", "100x900"},
        {kHeader + kStore + "1 dt 0.02\n2 screen 800 450\n", "recording:4:"},
        {kHeader + kStore + "1 dt 0.02\n2 dt x\n", "recording:4:"},
        {kHeader + kStore + hour, "60 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        board::RecordingFacts f;
        const std::string why = board::readRecording(c.text, f);
        if (!*c.says) EXPECT_EQ(why, "");
        else EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

// Values are judged together, not one by one: 901 experience is refused in a store that gives no
// level, while 3400 is taken at level 4. Level 10 is the highest shown as taken and 11 is refused.
// A store that names no level counts as level 1.
TEST(BoardProgress, OnlyProgressTheGameCouldHaveClimbedFromIsTaken) {
    struct Case {
        const char* store;
        const char* says;  // "" taken
        int level;
    };
    const Case cases[] = {
        {R"({"version": 1, "int": {"hasPlayed": 1, "tutorialDone": 1}, "float": {}})", "", 1},
        {R"({"version": 1, "int": {"hasPlayed": 1, "tutorialDone": 1, "level": 4, "experience": 3400, "levelStep": 3400,)"
         R"( "experienceToNextLevel": 3400, "HighScore": 9000}, "float": {"powerJumpBonus3": 4.0, "powerJumpBonus6": 8.0,)"
         R"( "powerJumpBonus9": 16.0, "powerJumpXp": 30.0}})", "", 4},
        {R"({"version": 1, "int": {"hasPlayed": 1, "tutorialDone": 1, "level": 10, "experience": 15033}, "float": {}})", "", 10},
        {R"({"version": 1, "int": {"hasPlayed": 1}, "float": {}})", "tutorial", 0},
        {R"({"version": 1, "int": {"tutorialDone": 1}, "float": {}})", "tutorial", 0},
        {R"({"version": 1, "int": {"hasPlayed": 1, "tutorialDone": 1, "experience": 901}, "float": {}})", "901 experience", 0},
        {R"({"version": 1, "int": {"hasPlayed": 1, "tutorialDone": 1, "level": 3, "levelStep": 900}, "float": {}})", "levelStep", 0},
        {R"({"version": 1, "int": {"hasPlayed": 1, "tutorialDone": 1, "level": 2}, "float": {"powerJumpBonus9": 34.0}})", "powerJumpBonus9", 0},
        {R"({"version": 1, "int": {"hasPlayed": 1, "tutorialDone": 1, "level": 11}, "float": {}})", "level", 0},
        {R"({"version": 1, "int": {"hasPlayed": 1, "tutorialDone": 1, "HighScore": -5}, "float": {}})", "HighScore", 0},
        {R"({"version": 2})", "progress:", 0},
        {"not json", "progress:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        // No accepted case expects 0, so a level that was not filled in is noticed.
        int level = 0;
        const std::string why = board::checkProgress(c.store, &level);
        if (!*c.says) {
            EXPECT_EQ(why, "");
            EXPECT_EQ(level, c.level);
        } else {
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        }
    }
}

// Days are counted from 1970-01-01, and -1 stands for any text that is not a valid board day, so
// callers can test one value for both bad dates and dates too early.
TEST(DailySeed, IsAFixedFunctionOfTheUtcDate) {
    // The documented function, worked by hand for one date: 2027-01-02 is day 20820.
    EXPECT_EQ(daily::dayOf("1970-01-01"), -1);  // before 2000: not a board day
    // Thirty years of 365 days are 10950, and the seven leap days from 1972 to 1996 make 10957.
    EXPECT_EQ(daily::dayOf("2000-01-01"), 10957);
    // From 2000 to 2027 there are 27 years with 7 leap days, 9862 days, which puts 2027-01-01 at
    // 20819 and the next day at 20820.
    EXPECT_EQ(daily::dayOf("2027-01-02"), 20820);
    EXPECT_EQ(daily::dateOf(20820), "2027-01-02");
    // The game and the board must derive the same seed for a date, so changing the constant or the
    // mixing would change every day's climb.
    EXPECT_EQ(daily::seedOfDay(20820), daily::splitmix64(20820ull ^ 0x5A554E444F444159ull));
    // 2027 is not a leap year and February 2028 ends at 29. The other rows require a real month,
    // two-digit fields, both dashes and nothing after the date.
    for (const char* bad : {"2027-02-29", "2028-02-30", "2027-13-01", "2027-00-10", "2027-1-02", "20270102", "2027-01-02x", ""})
        EXPECT_EQ(daily::dayOf(bad), -1) << bad;
    EXPECT_EQ(daily::dayOf("2028-02-29"), daily::dayOf("2028-02-28") + 1);
    // Every day of a century reads back, and no two days share a seed.
    std::set<uint64_t> seeds;
    // The end date is excluded. The range holds 100 years with 25 leap days, 36525 days in all.
    for (long d = daily::dayOf("2000-01-01"); d < daily::dayOf("2100-01-01"); ++d) {
        ASSERT_EQ(daily::dayOf(daily::dateOf(d)), d);
        seeds.insert(daily::seedOfDay(d));
    }
    // A set keeps equal values once, so two days with the same seed would leave it smaller than
    // the number of days.
    EXPECT_EQ(seeds.size(), static_cast<size_t>(daily::dayOf("2100-01-01") - daily::dayOf("2000-01-01")));
}

}  // namespace
