#pragma once
// Shortest round-trip text of floats and doubles, and reading them back, written with the C
// library alone. Same results as <charconv>'s plain to_chars and general from_chars; used where
// the standard library lacks their floating-point overloads (the web build's libc++).
#include <charconv>

namespace eng::floattext {

std::to_chars_result toChars(char* first, char* last, float v);       // as std::to_chars(first, last, v)
std::to_chars_result toChars(char* first, char* last, double v);      // likewise for doubles
std::from_chars_result fromChars(const char* first, const char* last, float& v);   // as std::from_chars, general format
std::from_chars_result fromChars(const char* first, const char* last, double& v);  // likewise for doubles

}  // namespace eng::floattext
