#pragma once
// The persistent key-value store of 32-bit integers and floats. Absent keys read 0.
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// What the game ever stores under a key: its type and range. The store brings what it reads
// from disk into this form (docs/save-file.md); undeclared keys are kept as they are.
struct StoreKeyRule {
    std::string key;       // the key
    bool isFloat = false;  // lives in the "float" section (else "int")
    double min = 0;        // smallest value the game stores
    double max = 0;        // largest value the game stores
};

namespace Store {
int getInt(std::string_view key);            // 0 when absent or stored as float
float getFloat(std::string_view key);        // 0 when absent or stored as int
void setInt(std::string_view key, int v);    // reaches disk by the end of the frame
void setFloat(std::string_view key, float v);  // likewise for floats
void declareInt(std::string_view key, int min, int max);        // before the engine starts (static set-up)
void declareFloat(std::string_view key, float min, float max);  // likewise for a float key
const std::vector<StoreKeyRule>& declaredKeys();                // every declaration so far
}  // namespace Store

}  // namespace eng
