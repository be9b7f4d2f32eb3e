/*
 * Pairs each started thread with its stop call, so that shutdown can signal all of them before
 * waiting for one.
 */
#include "run/run_threads.hpp"

#include <utility>

namespace v4 {

void RunThreads::Start(std::function<void()> work, std::function<void()> stop) {
  try {
    running_.push_back(Running{std::thread(std::move(work)), std::move(stop)});
  } catch (...) {
    // Joined before the throw: a constructor calling this, as Workers does, destroys members its
    // threads use while unwinding.
    StopAndJoin();
    throw;
  }
}

void RunThreads::StopAndJoin() {
  for (auto it = running_.rbegin(); it != running_.rend(); ++it) it->stop();
  for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
    if (it->thread.joinable()) it->thread.join();
  }
  // Lets the destructor's later call find nothing to stop.
  running_.clear();
}

}  // namespace v4
