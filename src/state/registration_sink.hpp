#pragma once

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

// Told of every registration once it is written. A front end that lists what a run did puts
// one in the run's state; the conversion works the same without one.
class RegistrationSink {
 public:
  virtual ~RegistrationSink() = default;
  virtual void NameRegistered(const NameRegistration& registration) = 0;
};

inline void TellNameRegistered(RegistrationSink* sink, const NameRegistration& registration) {
  if (sink != nullptr) sink->NameRegistered(registration);
}

}  // namespace v4
