// Work run on threads of its own beside the caller's, joined all together.
//
// Lifetime: a task may borrow whatever outlives the group. Declare the group after what its tasks
// borrow: its destructor joins every task still running, so nothing they read goes first, whatever
// unwinds. Wait() joins them too and throws the first failure; a failure not collected by Wait is
// dropped (the caller is then unwinding from a failure of its own).
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane {

class TaskGroup {
 public:
  TaskGroup() = default;
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts `task` on a thread of its own, which takes no ending signal (they stay with the
  // program's thread, see KeepEndingSignalsFromThisThread). `doing` says what it does, for the
  // message of its failure.
  void Run(std::function<void()> task, std::string doing = {});
  // Returns once every task started so far is over; throws the first failure among them.
  void Wait();
  // What the task whose failure Wait threw was doing.
  const std::string& FailedDoing() const { return failedDoing_; }

 private:
  void JoinAll() noexcept;

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::exception_ptr failed_;
  std::string failedDoing_;
};

}  // namespace corvane
