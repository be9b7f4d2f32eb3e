#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace v4 {

// The one owner of every thread of a run (the workers, the flush, the reading ahead; see the
// threads table in doc/design.md). A part that works beside the lane is handed the owner and
// starts its thread through it, with the call that asks that thread to end; the scheduler calls
// StopAndJoin once, in the scope of the run, so that no thread outlives the parts it works on,
// whatever order they are declared in, and however the run ends.
class RunThreads {
 public:
  RunThreads() = default;
  // Stops and joins what is still running (a run left by an exception).
  ~RunThreads() { StopAndJoin(); }
  RunThreads(const RunThreads&) = delete;
  RunThreads& operator=(const RunThreads&) = delete;

  // Runs `work` on a thread of its own. `stop`, called on the owner's thread, must make `work`
  // return once it has finished what it took on. A thread that cannot be started throws, and
  // the threads started before it are stopped and joined.
  void Start(std::function<void()> work, std::function<void()> stop);
  // Asks every thread to end, then joins each; the last started is asked and joined first.
  // Returns at once when none is running.
  void StopAndJoin();

 private:
  struct Running {
    std::thread thread;
    std::function<void()> stop;
  };
  std::vector<Running> running_;
};

}  // namespace v4
