#include "platform/share_out.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// Every item is worked once, in pieces no larger than asked, whatever the count; the caller's own
// task runs once beside them.
TEST(ShareOut, EveryItemOnceInPiecesOfAtMostTheTake) {
  for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{1000}}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> seen(count);
    std::atomic<size_t> largest = 0;
    std::atomic<int> first = 0;
    ShareOut(
        count, 8,
        [&](size_t from, size_t to) {
          ASSERT_LT(from, to);
          largest = std::max(largest.load(), to - from);
          for (size_t i = from; i < to; ++i) ++seen[i];
        },
        [&] { ++first; });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i], 1) << i;
    EXPECT_LE(largest, 8u);
    EXPECT_EQ(first, 1);
  }
}

// A failure on either thread, or in the caller's task, is thrown once both threads are done, and
// the pieces not yet taken are left.
TEST(ShareOut, TheFirstFailureStopsTheRest) {
  for (const size_t failingPiece : {size_t{0}, size_t{1}, size_t{40}}) {
    SCOPED_TRACE(failingPiece);
    std::atomic<size_t> pieces = 0;
    EXPECT_THROW(ShareOut(8000, 8,
                          [&](size_t from, size_t) {
                            ++pieces;
                            if (from / 8 == failingPiece) throw std::runtime_error("piece");
                            // Pieces that take some time, as real ones do: a loaded machine that
                            // pauses the failing thread still leaves the other far from 1000.
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          }),
                 std::runtime_error);
    EXPECT_LT(pieces, 1000u);
  }
  std::atomic<size_t> pieces = 0;
  EXPECT_THROW(
      ShareOut(
          8000, 8, [&](size_t, size_t) { ++pieces; }, [] { throw std::runtime_error("caller"); }),
      std::runtime_error);
}

}  // namespace
}  // namespace corvane
