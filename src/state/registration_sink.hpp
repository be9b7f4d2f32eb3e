#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace v4 {

// A name the layer conversion wrote into the new soil-name dictionary "KISHITU.TXT", as the
// dictionary line holds it.
struct NameRegistration {
  std::u16string name;
  std::u16string code;     // e.g. "1000"
  std::u16string pattern;  // the pattern number the line carries, as text
  // True when a new pattern was inserted into the KS pattern set under that number; false for
  // a name taken over from "XKISHITU.TXT", whose pattern was there already.
  bool patternAdded = false;
};

// Told of every registration once it is made (taken into the run's copies of the shared files),
// with the data set it was made for, by its scan index (none outside a run's data sets). A
// front end that lists what a run did puts one in the run's state; the conversion works the same
// without one.
class RegistrationSink {
 public:
  virtual ~RegistrationSink() = default;
  virtual void NameRegistered(std::optional<std::size_t> data_set,
                              const NameRegistration& registration) = 0;
  // A change of the shared file at `path` was taken into the run's copies, which now hold
  // `size` bytes of it. The file itself is written later, when the data sets that changed it
  // are flushed, possibly while later data sets are under way.
  virtual void SharedFileChanged(std::optional<std::size_t> /*data_set*/,
                                 const std::string& /*path*/, std::int64_t /*size*/) {}
};

inline void TellNameRegistered(RegistrationSink* sink, std::optional<std::size_t> data_set,
                               const NameRegistration& registration) {
  if (sink != nullptr) sink->NameRegistered(data_set, registration);
}

}  // namespace v4
