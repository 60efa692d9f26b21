#pragma once
// What a client sends to POST /api/runs, read and checked before anything is stored: the
// name, the claimed height and the climb's recording (docs/board.md). Every check gives a
// reason a player can read; none of them trusts the client.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/InputState.h"

namespace board {

inline constexpr size_t kMaxBodyBytes = 4u << 20;     // a request body, sent or unpacked
inline constexpr double kMaxGameSeconds = 60 * 60;   // the recorded frames' steps, added up
inline constexpr size_t kMaxNameChars = 16;          // characters of a name, after trimming

struct Submission {
    std::string name;       // trimmed
    int height = 0;         // claimed
    std::string recording;  // the recording's text
};

// What a recording's header and lines say.
struct RecordingFacts {
    uint64_t seed = 0;
    int width = 0, height = 0;       // the game screen
    std::string scene;               // where it starts
    std::string store;               // the progress it starts from (save file JSON)
    long frames = 0;                 // the last frame with a step
    double seconds = 0;              // the frames' steps added up
    std::vector<eng::ScriptEvent> events;
};

// A name as shown on the board: trimmed, 1 to 16 printable characters (valid UTF-8, no control,
// format or direction-changing characters). "" when good, else why not.
std::string checkName(std::string_view raw, std::string& trimmed);

// The recording: an input script with the recording header and its progress line, within the
// time limit. "" when it reads, else why not (naming the line).
std::string readRecording(const std::string& text, RecordingFacts& out);

// The body of POST /api/runs (JSON, already unpacked): {"name", "height", "recording"}.
// "" when it reads, else why not. Reads the recording too (into `facts`).
std::string readSubmission(std::string_view body, Submission& out, RecordingFacts& facts);

// Whether the progress a recording starts from is one the game could have reached a climb
// with: a save that reads without a correction, the tutorial done, level and experience that
// the level system could have written. "" when it could, else why not.
std::string checkProgress(const std::string& storeJson, int* levelOut = nullptr);

// Whether the screen is one the game plays on (a letterboxed portrait between 9:21 and 9:16).
bool gameScreen(int width, int height);

}  // namespace board
