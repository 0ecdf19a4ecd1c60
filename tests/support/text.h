// Whole files as bytes, and text cut into lines or words.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

// Empty when the file cannot be read.
std::string ReadBytes(const std::string& path);
// Replaces the file's contents; nothing is translated.
void WriteBytes(const std::string& path, std::string_view bytes);
// All that was written into a std::tmpfile(), which is then closed.
std::string Drain(std::FILE* f);
// Lines without their "\n"; a last line without one still counts.
std::vector<std::string> SplitLines(const std::string& text);
// Runs of characters between blanks, tabs and line ends.
std::vector<std::string> Words(const std::string& text);

}  // namespace corvane::testing
