// corvane-batch: the whole pipeline for the chosen bands, driven from the command line.
#pragma once

#include <cstdio>

namespace corvane::batch {

// Exit status: 0 done, 1 a run error (message on err), 2 a usage error (one line on err).
// Documents written go to out, one path a line; progress, warnings and errors to err.
int RunBatch(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace corvane::batch
