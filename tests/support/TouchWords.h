#pragma once
// A frame's touch list as "id:phase@x,y" words (phase B, M, S, E or C; y flipped to
// bottom-left, as scripts see it), for tests of what input produces frame by frame.
#include <sstream>
#include <string>

#include "platform/input/InputState.h"

namespace testsupport {

inline std::string touchWords(const eng::InputState& in) {
    static const char* phase = "BMSEC";
    std::ostringstream s;
    for (const eng::Touch& t : in.touches) {
        if (s.tellp() > 0) s << ' ';
        s << t.fingerId << ':' << phase[static_cast<int>(t.phase)] << '@' << t.position.x << ',' << t.position.y;
    }
    return s.str();
}

}  // namespace testsupport
