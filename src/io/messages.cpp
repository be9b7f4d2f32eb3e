#include "io/messages.hpp"

#if __has_include(<libintl.h>)
#include <libintl.h>
#define V4_HAVE_GETTEXT 1
#endif

#ifdef _WIN32
#include "io/embedded_catalogs.hpp"
#include "io/mo_catalog.hpp"
#include "io/process.hpp"
#include "io/win32_support.hpp"
#endif

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace v4 {
namespace {

[[maybe_unused]] constexpr const char* kDomain = "v4convert";

[[maybe_unused]] std::filesystem::path ProgramFolder() {
  std::error_code error;
#ifdef _WIN32
  return {};
#else
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
#endif
}

// `pattern` with "{n}", one digit n from 1 to the number of arguments, replaced by the n-th
// argument; anything else stays as it is.
std::string Substitute(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  text.reserve(pattern.size() + 64);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
        pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (index < args.size()) {
        text.append(*(args.begin() + index));
        i += 2;
        continue;
      }
    }
    text.push_back(pattern[i]);
  }
  return text;
}

#ifdef _WIN32
// The language of the user's interface as a catalog's name: "ja" for Japanese, whatever the
// country.
std::string UserInterfaceLanguage() {
  const LANGID language = ::GetUserDefaultUILanguage();
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (::LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
    return PRIMARYLANGID(language) == LANG_JAPANESE ? "ja" : "";
  }
  const std::string locale = win32::Utf8(name);  // "ja-JP"
  return locale.substr(0, locale.find('-'));
}

// The catalog of the messages' language, chosen once, on first use, and never changed: a
// catalog that cannot be read leaves English.
const MoCatalog& Catalog() {
  static const MoCatalog catalog = [] {
    std::vector<std::string_view> languages;
    for (const EmbeddedCatalog& embedded : EmbeddedCatalogs()) {
      languages.push_back(embedded.language);
    }
    const std::string language =
        ChooseMessageLanguage(EnvironmentValue("V4CONVERT_LANG"), EnvironmentValue("LANGUAGE"),
                              UserInterfaceLanguage(), languages);
    for (const EmbeddedCatalog& embedded : EmbeddedCatalogs()) {
      if (embedded.language != language) continue;
      if (std::optional<MoCatalog> parsed = MoCatalog::Parse(embedded.bytes)) {
        return std::move(*parsed);
      }
    }
    return MoCatalog();
  }();
  return catalog;
}
#endif

}  // namespace

std::string Tr(const char* message_id, std::initializer_list<std::string_view> args) {
#if defined(V4_HAVE_GETTEXT)
  return Substitute(dgettext(kDomain, message_id), args);
#elif defined(_WIN32)
  const std::optional<std::string_view> translation = Catalog().Find(message_id);
  return Substitute(translation ? *translation : std::string_view(message_id), args);
#else
  return Substitute(message_id, args);
#endif
}

std::string TrPlural(const char* singular, const char* plural, std::uint64_t n,
                     std::initializer_list<std::string_view> args) {
#ifdef V4_HAVE_GETTEXT
  // The catalog's plural rule takes an unsigned long; past its range the form of a large
  // number serves.
  const unsigned long count = n > std::numeric_limits<unsigned long>::max()
                                  ? std::numeric_limits<unsigned long>::max()
                                  : static_cast<unsigned long>(n);
  return Substitute(dngettext(kDomain, singular, plural, count), args);
#elif defined(_WIN32)
  const std::optional<std::string_view> translation = Catalog().FindPlural(singular, n);
  return Substitute(translation ? *translation : std::string_view(n == 1 ? singular : plural),
                    args);
#else
  return Substitute(n == 1 ? singular : plural, args);
#endif
}

void InitMessages() {
  // LC_MESSAGES only: LC_NUMERIC and LC_CTYPE stay "C", so that nothing the conversion reads or
  // writes can follow the user's locale. The catalog is handed over in UTF-8, the program's
  // text form, whatever the locale's character set is.
#ifdef V4_HAVE_GETTEXT
  std::setlocale(LC_MESSAGES, "");
  const std::filesystem::path folder = ProgramFolder();
  for (const std::filesystem::path& candidate :
       {folder / "locale", folder / ".." / "share" / "locale"}) {
    std::error_code error;
    if (!folder.empty() && std::filesystem::is_directory(candidate, error)) {
      bindtextdomain(kDomain, candidate.c_str());
      break;
    }
  }
  bind_textdomain_codeset(kDomain, "UTF-8");
  // The reasons of failed system calls (strerror) come from the C library's own catalog; in
  // UTF-8 too, or the C character set of LC_CTYPE would turn them into question marks.
  bind_textdomain_codeset("libc", "UTF-8");
#elif defined(_WIN32)
  // The catalogs are built into the program; the language is chosen now, from V4CONVERT_LANG,
  // LANGUAGE or the user's UI language.
  Catalog();
#endif
}

}  // namespace v4
