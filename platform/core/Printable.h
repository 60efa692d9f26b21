#pragma once
// Text from files and arguments made safe for one line on a terminal.
#include <string>
#include <string_view>

namespace eng {

// Control bytes (newline included), DEL, C1 controls and bytes that are not valid UTF-8 become
// "\xNN"; everything else is kept as it is.
std::string printable(std::string_view text);

// Length of the valid UTF-8 sequence that starts at text[i] (1 to 4), or 0 when it is not one.
size_t utf8Length(std::string_view text, size_t i);

}  // namespace eng
