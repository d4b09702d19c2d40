// Waiting, boundedly, for something another process or the X server does a
// moment later.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quelba::test {

// Polls `condition` every 10 ms until it holds (true) or `bound` has passed (false).
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace quelba::test
