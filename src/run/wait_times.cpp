/*
 * Adds up how long a run's threads spend in each kind of span and appends the sums as a table to a
 * file. The constructor settles once whether measuring is on; Timed objects then call Add from
 * their destructors, on whichever thread they end, and Report turns the totals into shares of the
 * wall time since construction.
 */
#include "run/wait_times.hpp"

#include <cstdio>

#include "io/file_system.hpp"
#include "io/process.hpp"

namespace v4 {
namespace {

// Indexed by the value of Span, so the order must follow the enum: the assertion below catches a
// missing name but not two swapped ones.
constexpr const char* kSpanNames[] = {"lane: title sheets and layers",
                                      "lane: waits for the reading ahead",
                                      "lane: waits for room (the limits)",
                                      "lane: waits before a code list grows",
                                      "lane: waits at the end",
                                      "workers: own files",
                                      "workers: wait for a data set",
                                      "flush: unit of the shared files",
                                      "flush: drive sync",
                                      "flush: markers",
                                      "flush: waits to be given one",
                                      "reading ahead: reads",
                                      "reading ahead: waits"};
static_assert(std::size(kSpanNames) == static_cast<std::size_t>(Span::kCount));

}  // namespace

WaitTimes::WaitTimes() {
  path_ = EnvironmentValue("V4CONVERT_WAIT_TIMES").value_or("");
  on_ = !path_.empty();
  if (on_) begun_ = std::chrono::steady_clock::now();
}

// Threads may call this at once. Each addition is atomic but the pair is not, so a Report running
// meanwhile can see a time without its count.
void WaitTimes::Add(Span span, std::chrono::steady_clock::duration took) {
  const auto k = static_cast<std::size_t>(span);
  nanoseconds_[k] += std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
  counts_[k] += 1;
}

void WaitTimes::Report(unsigned jobs) const {
  if (!on_) return;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
  std::string text;
  char line[160];
  std::snprintf(line, sizeof line, "wait times: %u jobs, %.3f s of wall time\n", jobs, wall);
  text += line;
  for (std::size_t k = 0; k < static_cast<std::size_t>(Span::kCount); ++k) {
    const double seconds = static_cast<double>(nanoseconds_[k].load()) / 1e9;
    // The workers' spans are shared by `jobs` threads.
    const bool workers = k == static_cast<std::size_t>(Span::kWorkerSteps) ||
                         k == static_cast<std::size_t>(Span::kWorkerIdle);
    // With 4 jobs, 8 s of worker time in 4 s of wall time gives 100 * 8 / 4 / 4 = 50 %. Other
    // spans, and runs with 0 or 1 jobs, divide by 1.
    const double threads = workers && jobs > 1 ? jobs : 1;
    std::snprintf(line, sizeof line, "  %-38s %8.3f s %7lld times %5.1f %% per thread\n",
                  kSpanNames[k], seconds, static_cast<long long>(counts_[k].load()),
                  wall > 0 ? 100 * seconds / threads / wall : 0.0);
    text += line;
  }
  try {
    std::unique_ptr<OutputFile> out = SystemFileSystem().OpenWrite(path_, WriteMode::kAppend);
    out->Write(text);
    out->Close();
  } catch (...) {
    // A table that cannot be written is only a lost measurement.
  }
}

}  // namespace v4
