/*
 * Runs each task on its own thread, keeps the first exception under a mutex, and rethrows it once
 * the threads are joined.
 */
#include "platform/task_group.h"

#include <utility>

#include "platform/temp_files.h"

namespace corvane {

TaskGroup::~TaskGroup() {
  JoinAll();
}

void TaskGroup::Run(std::function<void()> task, std::string doing) {
  threads_.emplace_back([this, task = std::move(task), doing = std::move(doing)] {
    KeepEndingSignalsFromThisThread();
    try {
      task();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (failed_) return;
      failed_ = std::current_exception();
      failedDoing_ = doing;
    }
  });
}

void TaskGroup::Wait() {
  JoinAll();
  // Clears the failure but leaves failedDoing_ for the caller; no lock is needed, as the tasks
  // have ended.
  if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
}

void TaskGroup::JoinAll() noexcept {
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

}  // namespace corvane
