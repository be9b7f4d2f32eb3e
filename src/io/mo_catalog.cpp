/*
 * Turns the bytes of a compiled gettext catalog into lookups by message id, and picks the language
 * whose catalog to use. MoCatalog::Parse checks the header, the byte order and the bounds of each
 * entry, then sorts the entries so that Find and FindPlural can use a binary search. The plural
 * expression is parsed once into a flat vector of nodes, children before parents, which
 * PluralRule::Index evaluates for a given count. Damaged structure or text rejects the whole
 * catalog, while an unreadable plural rule only leaves the default one. ChooseMessageLanguage
 * stands apart: it compares language names and reads no catalog.
 */
#include "io/mo_catalog.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

namespace v4 {
namespace {

// The first word of a .mo file. Parse reads it in both byte orders, and the one that gives this
// value is the order of all the other words.
constexpr std::uint32_t kMagic = 0x950412de;
// The header words the reader uses: magic, revision, N, the two tables' offsets.
constexpr std::size_t kHeaderBytes = 20;
// No rule of any language comes near these; they bound the parser's and the evaluation's
// recursion for a damaged header.
constexpr int kMaxPluralDepth = 64;
// A chain such as n+n+n nests to the left without raising the parser's depth, so for it this count
// is what bounds the recursion of Evaluate.
constexpr std::size_t kMaxPluralNodes = 512;

// Whether `text` is UTF-8 as the program writes it: no overlong form, no surrogate, nothing
// past U+10FFFF.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The sequence's length, the bits its lead byte carries and the least code it may give.
    std::size_t length = 4;
    // These values are for a four-byte sequence; the last branch below rejects the lead bytes that
    // cannot start one.
    std::uint32_t code = lead & 0x07u;
    std::uint32_t least = 0x10000;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
      least = 0x800;
    } else if (lead < 0xF0 || lead > 0xF4) {
      return false;
    }
    // A sequence cut off by the end of the text. The subtraction cannot wrap, because i is below
    // the size here.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Catches what the lead byte alone does not show: E0 80 80 gives 0, below 0x800; ED A0 80
    // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The value of the header field `name` ("Plural-Forms"), up to its line end, or nothing.
std::optional<std::string_view> HeaderField(std::string_view header, std::string_view name) {
  std::size_t line = 0;
  while (line < header.size()) {
    std::size_t end = header.find('\n', line);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view text = header.substr(line, end - line);
    // The colon must follow the name at once, and case counts. The value keeps the space after the
    // colon.
    if (text.size() > name.size() && text.substr(0, name.size()) == name &&
        text[name.size()] == ':') {
      return text.substr(name.size() + 1);
    }
    line = end + 1;
  }
  return std::nullopt;
}

// The casts matter: std::tolower is undefined for a negative char other than EOF.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Whether the header allows UTF-8: it names no character set, or UTF-8.
bool HeaderIsUtf8(std::string_view header) {
  const std::optional<std::string_view> type = HeaderField(header, "Content-Type");
  if (!type) return true;
  const std::size_t at = type->find("charset=");
  if (at == std::string_view::npos) return true;
  std::string_view charset = type->substr(at + 8);
  // From "text/plain; charset=UTF-8" this leaves "UTF-8"; with no delimiter after it, the rest of
  // the line is taken.
  charset = charset.substr(0, charset.find_first_of(" \t;\r"));
  return EqualsIgnoringCase(charset, "UTF-8");
}

}  // namespace

// A recursive descent over the rule's expression, C's precedence from ?: down to !.
class PluralRule::Parser {
 public:
  // `nodes` is the rule's own vector, filled in place, so it must outlive the parser. After a
  // failed parse it may hold part of an expression.
  Parser(std::string_view text, std::vector<Node>& nodes) : text_(text), nodes_(nodes) {}

  // The whole text as one expression, or nothing.
  bool ParseAll() {
    // Leftover text, as in "n 1", fails the parse. The root must be the last node, because Index
    // starts its evaluation there.
    const std::optional<std::uint32_t> root = Condition(0);
    Skip();
    return root && at_ == text_.size() && *root + 1 == nodes_.size();
  }

 private:
  void Skip() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
      ++at_;
    }
  }

  // Moves past `token` if it comes next; otherwise it consumes only the white space before it, so
  // the caller can try another token.
  bool Take(std::string_view token) {
    Skip();
    if (text_.substr(at_, token.size()) != token) return false;
    // "<" is not "<=", "!" is not "!=".
    if (token.size() == 1 && (token == "<" || token == ">" || token == "!" || token == "=") &&
        at_ + 1 < text_.size() && text_[at_ + 1] == '=') {
      return false;
    }
    at_ += token.size();
    return true;
  }

  // Nodes refer to each other by index, not by pointer, since push_back may move the vector.
  std::optional<std::uint32_t> Add(Node node) {
    if (nodes_.size() >= kMaxPluralNodes) return std::nullopt;
    nodes_.push_back(node);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  std::optional<std::uint32_t> Binary(char op, std::uint32_t a, std::uint32_t b) {
    Node node;
    node.kind = Node::Kind::kBinary;
    node.op = op;
    node.a = a;
    node.b = b;
    return Add(node);
  }

  // The part after ":" is a full condition again, which makes ?: group to the right: "n==1 ? 0 :
  // n==2 ? 1 : 2" reads as n==1 ? 0 : (n==2 ? 1 : 2). Without a "?" the result is just the inner
  // expression, or its failure.
  std::optional<std::uint32_t> Condition(int depth) {
    if (depth > kMaxPluralDepth) return std::nullopt;
    const std::optional<std::uint32_t> test = Or(depth);
    if (!test || !Take("?")) return test;
    const std::optional<std::uint32_t> then = Condition(depth + 1);
    if (!then || !Take(":")) return std::nullopt;
    const std::optional<std::uint32_t> otherwise = Condition(depth + 1);
    if (!otherwise) return std::nullopt;
    Node node;
    node.kind = Node::Kind::kCondition;
    node.a = *test;
    node.b = *then;
    node.c = *otherwise;
    return Add(node);
  }

  // One level of left-associative binary operators: `tokens` with the operator's code beside.
  template <typename Next>
  std::optional<std::uint32_t> Level(int depth, Next next,
                                     std::initializer_list<std::pair<std::string_view, char>> ops) {
    // Each round makes the tree so far the left operand of the next operator, so "n-1-1" becomes
    // (n-1)-1. Operands come from the next tighter level, which gives the precedence.
    std::optional<std::uint32_t> left = (this->*next)(depth);
    while (left) {
      char op = 0;
      for (const auto& [token, code] : ops) {
        if (Take(token)) {
          op = code;
          break;
        }
      }
      if (op == 0) return left;
      const std::optional<std::uint32_t> right = (this->*next)(depth);
      if (!right) return std::nullopt;
      left = Binary(op, *left, *right);
    }
    return left;
  }

  std::optional<std::uint32_t> Or(int depth) { return Level(depth, &Parser::And, {{"||", '|'}}); }
  std::optional<std::uint32_t> And(int depth) {
    return Level(depth, &Parser::Equality, {{"&&", '&'}});
  }
  std::optional<std::uint32_t> Equality(int depth) {
    return Level(depth, &Parser::Relation, {{"==", '='}, {"!=", '!'}});
  }
  std::optional<std::uint32_t> Relation(int depth) {
    // The codes are single characters, hence 'l' and 'g' for the two-character operators. Evaluate
    // switches on the same codes, so a new operator needs a case there too.
    return Level(depth, &Parser::Sum, {{"<=", 'l'}, {">=", 'g'}, {"<", '<'}, {">", '>'}});
  }
  std::optional<std::uint32_t> Sum(int depth) {
    return Level(depth, &Parser::Product, {{"+", '+'}, {"-", '-'}});
  }
  std::optional<std::uint32_t> Product(int depth) {
    return Level(depth, &Parser::Unary, {{"*", '*'}, {"/", '/'}, {"%", '%'}});
  }

  std::optional<std::uint32_t> Unary(int depth) {
    // Checked here as well as in Condition, because a run of "!" recurses through Unary alone.
    if (depth > kMaxPluralDepth) return std::nullopt;
    if (Take("!")) {
      const std::optional<std::uint32_t> operand = Unary(depth + 1);
      if (!operand) return std::nullopt;
      Node node;
      node.kind = Node::Kind::kNot;
      node.a = *operand;
      return Add(node);
    }
    Skip();
    if (at_ < text_.size() && text_[at_] == 'n') {
      ++at_;
      Node node;
      node.kind = Node::Kind::kN;
      return Add(node);
    }
    if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      Node node;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
        // Tests before multiplying, so the value cannot wrap: 18446744073709551615 is still
        // accepted, while the same number ending in 6 is refused.
        if (node.value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          return std::nullopt;
        }
        node.value = node.value * 10 + digit;
        ++at_;
      }
      return Add(node);
    }
    // Parentheses add no node; they only shape the tree. The depth grows, so deep nesting ends in
    // a failure rather than a stack overflow.
    if (Take("(")) {
      const std::optional<std::uint32_t> inner = Condition(depth + 1);
      if (!inner || !Take(")")) return std::nullopt;
      return inner;
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<Node>& nodes_;
};

// From "nplurals=2; plural=n != 1;" this takes 2 forms and the expression "n != 1". Both parts are
// required.
std::optional<PluralRule> PluralRule::Parse(std::string_view value) {
  // "nplurals=<count>;" and "plural=<expression>;", in either order.
  std::size_t count_at = value.find("nplurals=");
  std::size_t rule_at = 0;
  for (;;) {
    // A match right after an 'n' belongs to a longer word and is passed over; the step forward
    // keeps the search from finding it again.
    rule_at = value.find("plural=", rule_at);
    if (rule_at == std::string_view::npos) return std::nullopt;
    if (rule_at == 0 || value[rule_at - 1] != 'n') break;
    ++rule_at;
  }
  if (count_at == std::string_view::npos) return std::nullopt;
  PluralRule rule;
  count_at += 9;
  rule.forms_ = 0;
  std::size_t digits = 0;
  while (count_at < value.size() && value[count_at] >= '0' && value[count_at] <= '9') {
    // Nine digits at most, so the count stays below 1000000000 and cannot overflow.
    if (++digits > 9) return std::nullopt;
    rule.forms_ = rule.forms_ * 10 + static_cast<std::uint64_t>(value[count_at] - '0');
    ++count_at;
  }
  // Also reached when no digit follows "nplurals=". At least one form must exist for Index to fall
  // back to form 0.
  if (rule.forms_ == 0) return std::nullopt;
  rule_at += 7;
  std::string_view expression = value.substr(rule_at);
  // Without a ';' the expression runs to the end of the field.
  expression = expression.substr(0, expression.find(';'));
  Parser parser(expression, rule.nodes_);
  if (!parser.ParseAll()) return std::nullopt;
  return rule;
}

// Gives nothing when a division by zero is met. Children were added before their parents, so each
// step goes to a lower index and the recursion ends.
std::optional<std::uint64_t> PluralRule::Evaluate(std::uint32_t index, std::uint64_t n) const {
  const Node& node = nodes_[index];
  switch (node.kind) {
    case Node::Kind::kNumber:
      return node.value;
    case Node::Kind::kN:
      return n;
    case Node::Kind::kNot: {
      const std::optional<std::uint64_t> operand = Evaluate(node.a, n);
      if (!operand) return std::nullopt;
      return *operand == 0 ? 1 : 0;
    }
    case Node::Kind::kCondition: {
      const std::optional<std::uint64_t> test = Evaluate(node.a, n);
      if (!test) return std::nullopt;
      // Only the chosen branch is evaluated, so a division by zero in the other one does no harm.
      return Evaluate(*test != 0 ? node.b : node.c, n);
    }
    case Node::Kind::kBinary:
      break;
  }
  const std::optional<std::uint64_t> left = Evaluate(node.a, n);
  if (!left) return std::nullopt;
  // && and || look at their right side only when C would.
  if (node.op == '&' && *left == 0) return 0;
  if (node.op == '|' && *left != 0) return 1;
  const std::optional<std::uint64_t> right = Evaluate(node.b, n);
  if (!right) return std::nullopt;
  const std::uint64_t x = *left;
  const std::uint64_t y = *right;
  switch (node.op) {
    case '+':
      return x + y;
    case '-':
      // Unsigned arithmetic that wraps instead of failing: n-2 for n = 1 gives
      // 18446744073709551615, not -1.
      return x - y;
    case '*':
      return x * y;
    case '/':
      return y == 0 ? std::nullopt : std::optional<std::uint64_t>(x / y);
    case '%':
      return y == 0 ? std::nullopt : std::optional<std::uint64_t>(x % y);
    case '<':
      return x < y ? 1 : 0;
    case '>':
      return x > y ? 1 : 0;
    case 'l':
      return x <= y ? 1 : 0;
    case 'g':
      return x >= y ? 1 : 0;
    case '=':
      return x == y ? 1 : 0;
    case '!':
      return x != y ? 1 : 0;
    case '&':
    case '|':
      // The left side has already passed the short cuts above, nonzero for '&' and zero for '|',
      // so the right side alone decides both.
      return y != 0 ? 1 : 0;
    default:
      return std::nullopt;
  }
}

// The result is below forms_ once a rule has been parsed. With 2 forms and "n != 1", 1 gives 0 and
// 5 gives 1; a rule that yields 7, or fails to evaluate, gives 0.
std::uint64_t PluralRule::Index(std::uint64_t n) const {
  // No parsed rule: English's two forms, the singular for 1 only.
  if (nodes_.empty()) return n != 1 ? 1 : 0;
  const std::optional<std::uint64_t> index =
      Evaluate(static_cast<std::uint32_t>(nodes_.size() - 1), n);
  return index && *index < forms_ ? *index : 0;
}

std::optional<MoCatalog> MoCatalog::Parse(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  const auto byte = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
  };
  const auto little = [&](std::size_t at) {
    return byte(at) | (byte(at + 1) << 8) | (byte(at + 2) << 16) | (byte(at + 3) << 24);
  };
  const auto big = [&](std::size_t at) {
    return (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
  };
  const bool is_little = little(0) == kMagic;
  if (!is_little && big(0) != kMagic) return std::nullopt;
  // Every word read lies inside `bytes`: the callers check before.
  const auto word = [&](std::uint64_t at) {
    return is_little ? little(static_cast<std::size_t>(at)) : big(static_cast<std::size_t>(at));
  };
  // Major revisions 0 and 1 have the tables read here; 1 adds what this reader does not use.
  if ((word(4) >> 16) > 1) return std::nullopt;
  const std::uint64_t count = word(8);
  const std::uint64_t originals = word(12);
  const std::uint64_t translations = word(16);
  const std::uint64_t size = bytes.size();
  // Each table has 8 bytes an entry, a length and an offset. Subtracting and dividing instead of
  // adding keeps the test free of overflow: with 100 bytes and a table at 28, at most 9 entries
  // fit. This also bounds the reserve below.
  if (originals > size || count > (size - originals) / 8 || translations > size ||
      count > (size - translations) / 8) {
    return std::nullopt;
  }

  MoCatalog catalog;
  // The catalog keeps its own copy, so the caller's bytes may go away afterwards. Entries hold
  // offsets into it, not views, and so stay right when the catalog is moved or copied.
  catalog.bytes_.assign(bytes.data(), bytes.size());
  catalog.entries_.reserve(static_cast<std::size_t>(count));
  std::optional<std::string_view> header;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t key_length = word(originals + 8 * i);
    const std::uint64_t key_offset = word(originals + 8 * i + 4);
    const std::uint64_t value_length = word(translations + 8 * i);
    const std::uint64_t value_offset = word(translations + 8 * i + 4);
    // The offset is tested first, so that size minus offset cannot wrap. The four values come from
    // 32-bit words, so narrowing them below loses nothing.
    if (key_offset > size || key_length > size - key_offset || value_offset > size ||
        value_length > size - value_offset) {
      return std::nullopt;
    }
    Entry entry{static_cast<std::uint32_t>(key_offset), static_cast<std::uint32_t>(key_length),
                static_cast<std::uint32_t>(value_offset), static_cast<std::uint32_t>(value_length)};
    // A plural entry is looked up by its singular, the part before the \0.
    const std::size_t end = catalog.Key(entry).find('\0');
    // The key "file\0files" is cut to length 4, "file". The value is not cut, since FindPlural
    // needs all its forms.
    if (end != std::string_view::npos) entry.key_length = static_cast<std::uint32_t>(end);
    // One translation that is not UTF-8 rejects the whole catalog. The \0 between plural forms
    // passes as an ordinary one-byte character.
    if (!IsUtf8(catalog.Value(entry))) return std::nullopt;
    // The entry with the empty key is the catalog's header. It stays out of entries_, so neither
    // lookups nor MessageIds show it; of several, the first counts.
    if (entry.key_length == 0) {
      if (!header) header = catalog.Value(entry);
      continue;
    }
    catalog.entries_.push_back(entry);
  }
  if (header) {
    // Examined after the loop, because the header may stand anywhere in the tables.
    if (!HeaderIsUtf8(*header)) return std::nullopt;
    if (const std::optional<std::string_view> forms = HeaderField(*header, "Plural-Forms")) {
      // A rule that cannot be read leaves English's, as gettext does.
      if (std::optional<PluralRule> rule = PluralRule::Parse(*forms)) catalog.plural_ = *rule;
    }
  }
  // The writer sorts the originals; a catalog is not trusted to. Of equal ones the first
  // stays first.
  std::stable_sort(catalog.entries_.begin(), catalog.entries_.end(),
                   [&](const Entry& a, const Entry& b) { return catalog.Key(a) < catalog.Key(b); });
  return catalog;
}

// The view points into bytes_ and is good only as long as this catalog lives unchanged. Parse has
// checked the range.
std::string_view MoCatalog::Key(const Entry& entry) const {
  return std::string_view(bytes_).substr(entry.key_offset, entry.key_length);
}

std::string_view MoCatalog::Value(const Entry& entry) const {
  return std::string_view(bytes_).substr(entry.value_offset, entry.value_length);
}

const MoCatalog::Entry* MoCatalog::Lookup(std::string_view key) const {
  // Gives the first entry not below `key`, which may be a different one or the end, hence the test
  // after it. Of equal keys it is the first in the file's table.
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [&](const Entry& entry, std::string_view k) { return Key(entry) < k; });
  if (found == entries_.end() || Key(*found) != key) return nullptr;
  return &*found;
}

std::vector<std::string_view> MoCatalog::MessageIds() const {
  std::vector<std::string_view> ids;
  ids.reserve(entries_.size());
  for (const Entry& entry : entries_) ids.push_back(Key(entry));
  return ids;
}

std::optional<std::string_view> MoCatalog::Find(std::string_view message_id) const {
  const Entry* entry = message_id.empty() ? nullptr : Lookup(message_id);
  if (entry == nullptr) return std::nullopt;
  const std::string_view value = Value(*entry);
  // For a plural entry this is its first form.
  return value.substr(0, value.find('\0'));
}

std::optional<std::string_view> MoCatalog::FindPlural(std::string_view singular,
                                                      std::uint64_t n) const {
  const Entry* entry = singular.empty() ? nullptr : Lookup(singular);
  if (entry == nullptr) return std::nullopt;
  const std::string_view value = Value(*entry);
  // The forms one after another, each ended by \0; past the last one the first serves.
  std::size_t start = 0;
  // With "Datei\0Dateien" and index 1, the \0 is found at 5 and start becomes 6, giving "Dateien".
  // Index 2 finds no further \0 and returns to "Datei". A \0 that ends the value opens no further
  // form.
  for (std::uint64_t index = plural_.Index(n); index > 0; --index) {
    const std::size_t end = value.find('\0', start);
    if (end == std::string_view::npos || end + 1 >= value.size()) {
      start = 0;
      break;
    }
    start = end + 1;
  }
  const std::string_view form = value.substr(start);
  return form.substr(0, form.find('\0'));
}

// Returns a name from `available`, or an empty string for the English texts in the code. The
// system's language counts only when neither setting is given; a list that names no available
// language gives English, not the system's choice.
std::string ChooseMessageLanguage(const std::optional<std::string>& own_override,
                                  const std::optional<std::string>& language_list,
                                  std::string_view system_language,
                                  const std::vector<std::string_view>& available) {
  const auto has_catalog = [&](std::string_view language) {
    return !language.empty() &&
           std::find(available.begin(), available.end(), language) != available.end();
  };
  // An override that is set but empty counts as not set.
  const std::optional<std::string>& list =
      own_override && !own_override->empty() ? own_override : language_list;
  if (!list || list->empty()) {
    return has_catalog(system_language) ? std::string(system_language) : std::string();
  }
  std::string_view rest = *list;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view name = rest.substr(0, colon);
    // Drops the name just read, so the loop ends. An empty name, as between two colons, matches
    // nothing and is passed over.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // "ja_JP.UTF-8@variant" is the language "ja".
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    // English needs no catalog, so it ends the search instead of being looked up: "en:ja" gives
    // English even when "ja" is available, while "fr:ja" without a French catalog gives "ja".
    if (language == "en" || language == "C" || language == "POSIX") return std::string();
    if (has_catalog(language)) return std::string(language);
  }
  return std::string();
}

}  // namespace v4
