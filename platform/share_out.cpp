#include "platform/share_out.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "platform/temp_files.h"

namespace corvane {

void ShareOut(size_t count, size_t take, const std::function<void(size_t, size_t)>& work,
              const std::function<void()>& callerFirst) {
  std::atomic<size_t> next = 0;
  std::atomic<bool> stop = false;
  const auto asTaken = [&] {
    while (!stop) {
      const size_t from = next.fetch_add(take);
      if (from >= count) return;
      try {
        work(from, std::min(from + take, count));
      } catch (...) {
        stop = true;  // at once: the other thread takes no more while this one unwinds
        throw;
      }
    }
  };
  std::exception_ptr failed, helperFailed;
  std::thread helper([&] {
    KeepEndingSignalsFromThisThread();
    try {
      asTaken();
    } catch (...) {
      helperFailed = std::current_exception();
      stop = true;
    }
  });
  try {
    if (callerFirst) callerFirst();
    asTaken();
  } catch (...) {
    failed = std::current_exception();
    stop = true;
  }
  helper.join();
  if (failed) std::rethrow_exception(failed);
  if (helperFailed) std::rethrow_exception(helperFailed);
}

}  // namespace corvane
