// Work in pieces shared by two threads: the caller's and one more.
#pragma once

#include <cstddef>
#include <functional>

namespace corvane {

// Runs `work(from, to)` over [0, count) in pieces of at most `take`, on the calling thread and on
// a second one, each taking the next piece as it comes free (the pieces may differ much in size).
// The calling thread first runs `callerFirst`, when given, while the other starts on the pieces.
// The first failure stops both threads at their next piece and is thrown once both are done; the
// second thread takes no ending signal (see KeepEndingSignalsFromThisThread).
void ShareOut(size_t count, size_t take, const std::function<void(size_t, size_t)>& work,
              const std::function<void()>& callerFirst = {});

}  // namespace corvane
