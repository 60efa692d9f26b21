#pragma once
// Verification: a climb's recording replayed headless with the game's own engine and content,
// from its seed and starting progress, up to its end panel; the height it reaches is the only
// one that counts. Replays run in child processes of a verifier process that loaded the content
// once (a "zygote"): each job is a fork of it, so a replay costs no start-up, and each child has
// CPU-time and memory limits and no file to write, so a hostile recording stops nothing but
// itself.
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Engine;
}

namespace board {

struct RecordingFacts;

// What a replay found.
struct Verdict {
    bool reached = false;     // the climb came to its end panel
    int height = 0;           // its height there
    std::string reason;       // otherwise, why not (or why the recording is refused before replaying)
    bool unavailable = false; // the verifier itself is gone: try again later (not the run's fault)
};

// Replays `recording` in `engine` (content loaded, no scene run yet): the checks on the
// recording and its progress, then the frames until the end panel shows the height.
Verdict replayClimb(eng::Engine& engine, const std::string& recording);

class Verifier {
public:
    struct Limits {
        double cpuSeconds = 60;             // a replay's CPU time
        double wallSeconds = 180;           // and its time on the clock
        size_t memoryBytes = size_t(1) << 30;  // its address space
    };
    Verifier() = default;
    ~Verifier();  // stops the verifier process and its replays
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // Forks the verifier process, which loads the content and then serves `lanes` callers (one
    // each, at the same time). Call before starting any thread. False with the reason.
    bool start(const std::string& contentDir, int lanes, const Limits& limits, std::string& error);
    // Replays one recording on lane `lane` (0..lanes-1); blocks until it is done.
    Verdict verify(int lane, const std::string& recording);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::vector<int> lanes_;  // our end of each lane's socket
};

}  // namespace board
