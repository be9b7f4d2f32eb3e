// A compiled message catalog (".mo") of any bytes, as the Windows programs read theirs, and the
// same bytes as the plural rule of a catalog's header.
//
// Properties: reading never reads outside the bytes (the sanitizers see it) and refuses rather
// than guesses; a catalog read finds every message it lists, and each form it gives has no \0
// in it; a plural rule read gives an index below its number of forms for every count, and the
// same index each time.
#include <limits>
#include <optional>
#include <string>

#include "fuzz_support.hpp"
#include "io/mo_catalog.hpp"

using v4::fuzz::Check;

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kCounts[] = {0,  1,   2,    3,       4,          5,    11,
                                     21, 101, 1000, 1000000, 4294967296, kMost};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = v4::fuzz::AsBytes(data, size);

  if (const std::optional<v4::MoCatalog> catalog = v4::MoCatalog::Parse(bytes)) {
    for (std::string_view id : catalog->MessageIds()) {
      Check(!id.empty(), "a listed message is not the header");
      const std::string message(id);
      const std::optional<std::string_view> found = catalog->Find(message);
      Check(found.has_value(), "a listed message is found");
      Check(found->find('\0') == std::string_view::npos, "a translation has no \\0");
      for (const std::uint64_t n : kCounts) {
        const std::optional<std::string_view> form = catalog->FindPlural(message, n);
        Check(form.has_value(), "a listed message has a form for every count");
        Check(form->find('\0') == std::string_view::npos, "a form has no \\0");
      }
    }
    Check(!catalog->Find("").has_value(), "the header is no message");
  }

  if (const std::optional<v4::PluralRule> rule = v4::PluralRule::Parse(bytes)) {
    Check(rule->forms() > 0, "a rule has a form");
    for (const std::uint64_t n : kCounts) {
      const std::uint64_t index = rule->Index(n);
      Check(index < rule->forms(), "the index is below the number of forms");
      Check(rule->Index(n) == index, "the index is the same each time");
    }
  }
  return 0;
}
