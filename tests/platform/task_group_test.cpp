#include "platform/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace corvane {
namespace {

// Wait returns once every task is over and throws the first failure, naming what that task did; a
// group without failures throws nothing, and can be waited on again.
TEST(TaskGroup, WaitJoinsEveryTaskAndThrowsTheFirstFailure) {
  struct Case {
    const char* name;
    int failing;  // index of the task that throws; -1: none
  };
  for (const Case c :
       {Case{"none fails", -1}, Case{"the first fails", 0}, Case{"the last fails", 3}}) {
    SCOPED_TRACE(c.name);
    std::atomic<int> done = 0;
    TaskGroup tasks;
    for (int i = 0; i < 4; ++i)
      tasks.Run(
          [&, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 20 : 1));
            ++done;
            if (i == c.failing) throw std::runtime_error("task " + std::to_string(i));
          },
          "doing " + std::to_string(i));
    if (c.failing < 0) {
      EXPECT_NO_THROW(tasks.Wait());
    } else {
      try {
        tasks.Wait();
        ADD_FAILURE() << "no failure thrown";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "task " + std::to_string(c.failing));
        EXPECT_EQ(tasks.FailedDoing(), "doing " + std::to_string(c.failing));
      }
    }
    EXPECT_EQ(done, 4) << "every task over before Wait returns";
    EXPECT_NO_THROW(tasks.Wait()) << "a failure is thrown once";
  }
}

// Dropped while its caller unwinds, the group still lets every task finish before what they
// borrow goes.
TEST(TaskGroup, DroppedGroupJoinsItsTasks) {
  std::atomic<int> finished = 0;
  try {
    TaskGroup tasks;
    for (int i = 0; i < 3; ++i)
      tasks.Run([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++finished;
        throw std::runtime_error("dropped");
      });
    throw std::logic_error("the caller fails");
  } catch (const std::logic_error&) {
    EXPECT_EQ(finished, 3);
  }
}

}  // namespace
}  // namespace corvane
