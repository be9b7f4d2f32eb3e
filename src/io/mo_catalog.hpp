#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v4 {

// The plural rule of a catalog's header ("nplurals=1; plural=0;"): the number of forms and a C
// expression of n that gives the form's index (the operators ?: || && == != < > <= >= + - * / %
// ! and parentheses, on unsigned numbers, as gettext reads them).
class PluralRule {
 public:
  // English's: two forms, the first for n == 1.
  PluralRule() = default;

  // The rule in a header's "Plural-Forms" value, or nothing when it cannot be read (a missing
  // part, an unknown character, nesting deeper than any rule needs, no forms).
  static std::optional<PluralRule> Parse(std::string_view value);

  // The index of the form for `n`, below the number of forms: an index at or past it, or a
  // division by zero, gives the first form.
  std::uint64_t Index(std::uint64_t n) const;

  std::uint64_t forms() const { return forms_; }

 private:
  struct Node {
    enum class Kind : std::uint8_t { kNumber, kN, kNot, kBinary, kCondition };
    Kind kind = Kind::kNumber;
    char op = 0;  // kBinary: + - * / % < > l (<=) g (>=) = (==) ! (!=) & (&&) | (||)
    std::uint64_t value = 0;
    std::uint32_t a = 0, b = 0, c = 0;  // the operands' nodes
  };
  class Parser;

  std::optional<std::uint64_t> Evaluate(std::uint32_t node, std::uint64_t n) const;

  std::vector<Node> nodes_;  // the expression's nodes, its root last; none: n != 1
  std::uint64_t forms_ = 2;
};

// A compiled message catalog in the GNU ".mo" form, read without gettext: the Windows build
// carries its catalogs inside the program and looks messages up here (doc/design.md, "The
// message catalogs"). The form: a header of 32-bit words in the writer's byte order (magic
// 0x950412de, revision, N, the offsets of the table of originals and of the table of
// translations), each table N pairs (length, offset) of strings in the file. A plural entry's
// original is "singular\0plural" and its translation the forms one after another, each ended
// by \0; the translation of "" is the header, which names the character set and the plural
// rule.
class MoCatalog {
 public:
  // A catalog without a message: every lookup gives nothing, so the English text serves.
  MoCatalog() = default;

  // The catalog in `bytes`, or nothing when it is damaged: a wrong magic or major revision, a
  // header or table cut short, a string outside the bytes, a character set other than UTF-8,
  // a translation that is no UTF-8. Never reads outside `bytes`.
  static std::optional<MoCatalog> Parse(std::string_view bytes);

  // The translation of `message_id`, if the catalog has one (for a plural entry its first form).
  std::optional<std::string_view> Find(std::string_view message_id) const;

  // The form for the count `n` of the entry whose singular is `singular`, chosen by the
  // catalog's plural rule (the first form when the entry has fewer); nothing when the catalog
  // lacks the entry.
  std::optional<std::string_view> FindPlural(std::string_view singular, std::uint64_t n) const;

  // The originals of the messages (a plural entry's singular), the header aside, in byte order.
  std::vector<std::string_view> MessageIds() const;

 private:
  struct Entry {
    std::uint32_t key_offset, key_length;      // the original up to its first \0
    std::uint32_t value_offset, value_length;  // the translation, every form
  };

  std::string_view Key(const Entry& entry) const;
  std::string_view Value(const Entry& entry) const;
  const Entry* Lookup(std::string_view key) const;

  std::string bytes_;
  std::vector<Entry> entries_;  // sorted by key
  PluralRule plural_;
};

// The language of the messages, as a catalog's name ("ja"), or "" for English. V4CONVERT_LANG
// (`own_override`), else LANGUAGE (`language_list`), when set and not empty, decides: names such
// as "ja", "ja_JP.UTF-8" or "C", separated by ':', of which the first that is English ("en", "C",
// "POSIX") or has a catalog in `available` is taken, and English when none is. Without either,
// `system_language` (the user's UI language: "ja") if it has a catalog, else English.
std::string ChooseMessageLanguage(const std::optional<std::string>& own_override,
                                  const std::optional<std::string>& language_list,
                                  std::string_view system_language,
                                  const std::vector<std::string_view>& available);

}  // namespace v4
