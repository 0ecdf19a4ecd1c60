/*
 * Helpers that move whole files to and from strings and cut text into pieces.
 */
#include "tests/support/text.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace corvane::testing {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Drain(std::FILE* f) {
  std::string text;
  // Writing left the position at the end; rewinding also makes the switch from writing to reading
  // valid.
  std::rewind(f);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Only "\n" is removed, so "a\r\n\r\n" gives "a\r" and "\r"; empty text gives no lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  // Extraction skips leading whitespace, so runs of blanks never produce empty words.
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace corvane::testing
