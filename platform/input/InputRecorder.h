#pragma once
// Writes a session as an input script while it is played: a header with the seed, the screen,
// the scene, the starting progress and the build that made it, then per frame its time step, any screen or focus change
// and every event in the order the input state applied it. Each frame reaches the file before the
// frame runs, so a recording outlives a crash of the game.
#include <cstdint>
#include <string>

#include "platform/input/InputState.h"

namespace eng {

class InputRecorder {
public:
    InputRecorder() = default;
    ~InputRecorder();  // closes the file
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // Creates (or empties) `path` and writes the header (`build`: the game's version; none if empty).
    // False with the reason on failure.
    bool open(const std::string& path, uint64_t seed, int width, int height, const std::string& scene,
              const std::string& storeJson, const std::string& build, std::string& error);
    // Keeps the recording in memory instead (text()), frames counted from `firstFrame` (which
    // becomes frame 1), up to `maxBytes`; past that the recording stops (overflowed()).
    void openMemory(uint64_t seed, int width, int height, const std::string& scene, const std::string& storeJson,
                    const std::string& build, long firstFrame, size_t maxBytes);
    void close();                           // stops recording (a file is closed; memory is kept)
    bool isOpen() const { return fd_ >= 0 || memory_; }   // recording now
    const std::string& text() const { return text_; }     // the recording kept in memory
    bool overflowed() const { return overflowed_; }       // the memory recording passed its size
    // The frame's dt line, then a screen or focus line where either changed since the last frame.
    void beginFrame(long frame, float dt, int width, int height, bool focused);
    void event(const ScriptEvent& e);       // one verb line of the current frame
    void endFrame();                        // writes the frame's lines to the file
    bool failed() const { return failed_; } // a write failed (reported once on stderr); recording stopped
    const std::string& path() const { return path_; }

private:
    void writeHeader(uint64_t seed, int width, int height, const std::string& scene, const std::string& storeJson,
                     const std::string& build, long frameBase);
    void writeAll(const char* data, size_t size);
    int fd_ = -1;
    std::string path_;
    std::string frameText_;  // the current frame's lines (room kept between frames)
    // The last dt line's text after its frame number, and its dt's bits: frames of one step
    // (all of them, headless) write it again rather than print the number anew.
    std::string dtText_;
    uint32_t dtBits_ = 0;
    // frame_ in decimal (the next frame's is this one's plus one, worked out digit by digit).
    char frameDigits_[24] = {};
    int frameDigitCount_ = 0;
    long frameDigitsOf_ = 0;
    void appendFrame();
    long frame_ = 0;
    long frameBase_ = 0;     // subtracted from the engine's frame numbers
    bool memory_ = false;
    std::string text_;       // the memory recording
    size_t maxBytes_ = 0;
    bool overflowed_ = false;
    int width_ = 0, height_ = 0;
    bool focused_ = true;  // the engine starts in front
    bool failed_ = false;
};

}  // namespace eng
