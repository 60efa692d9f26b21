#pragma once
// Input scripts for the game tests, written with frames counted from "now" ("1 tap" is a tap
// that starts on the next frame).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"

namespace testsupport {

// Rewrites each "N VERB ..." line to the absolute frame N + now; blank lines are dropped.
inline std::string shiftScript(const std::string& relative, long now) {
    std::string text;
    size_t pos = 0;
    while (pos < relative.size()) {
        size_t end = relative.find('\n', pos);
        if (end == std::string::npos) end = relative.size();
        std::string line = relative.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        size_t sp = line.find(' ');
        long f = std::stol(line.substr(0, sp)) + now;
        text += std::to_string(f) + line.substr(sp) + "\n";
    }
    return text;
}

// Queues such a script as the engine's input (a malformed line fails the test).
inline void queueRelativeInput(eng::Engine& e, const std::string& relative) {
    std::vector<eng::ScriptEvent> ev;
    std::string err;
    ASSERT_TRUE(eng::parseInputScript(shiftScript(relative, e.frameCount()), "test", ev, err)) << err;
    e.input().setScript(std::move(ev));
}

}  // namespace testsupport
