#pragma once
// The persistent key-value store of 32-bit integers and floats. Absent keys read 0.
#include <string_view>

namespace eng::Store {
int getInt(std::string_view key);            // 0 when absent or stored as float
float getFloat(std::string_view key);        // 0 when absent or stored as int
void setInt(std::string_view key, int v);    // reaches disk by the end of the frame
void setFloat(std::string_view key, float v);
}  // namespace eng::Store
