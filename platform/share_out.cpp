#include "platform/share_out.h"

#include <algorithm>
#include <atomic>

#include "platform/task_group.h"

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
  TaskGroup helper;
  helper.Run([&] {
    try {
      asTaken();
    } catch (...) {
      stop = true;
      throw;
    }
  });
  try {
    if (callerFirst) callerFirst();
    asTaken();
  } catch (...) {
    stop = true;
    throw;  // the group joins the other thread first
  }
  helper.Wait();
}

}  // namespace corvane
