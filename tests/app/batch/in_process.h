// The batch command run in this process, through its entry point, with its standard streams
// caught: so that a test can act at the program's pause points or set its environment.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/batch/batch.h"
#include "tests/support/text.h"

namespace corvane::testing {

struct BatchOutcome {
  int status = -1;
  std::vector<std::string> out, err;
};

// The raw text of standard output too, when asked for.
inline BatchOutcome Batch(const std::vector<std::string>& args, std::string* rawOut = nullptr) {
  std::vector<const char*> argv{"corvane-batch"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  BatchOutcome o;
  o.status = corvane::batch::RunBatch(static_cast<int>(argv.size()), argv.data(), out, err);
  const std::string text = Drain(out);
  if (rawOut) *rawOut = text;
  o.out = SplitLines(text);
  o.err = SplitLines(Drain(err));
  return o;
}

}  // namespace corvane::testing
