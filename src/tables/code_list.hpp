#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/file_system.hpp"

namespace v4 {

// The code lists of the pattern-data directories ("l10.txt", "L8.txt", "L100.txt" and the
// others): records of a code in field 1 and a name in a later field. A list that a conversion
// needs must be there; an absent one fails the run with the one message of ExistingCodeList.

// The existing list that `path` names, letter case aside. An absent list throws
// ConversionError: the code list "<path>" is missing.
std::string ExistingCodeList(FileReader& fs, const std::string& path);

// How field 1 of a record gives its code.
enum class ListCode {
  kNone,         // the list is read for its names only
  kNumber,       // the number the field begins with
  kWholeNumber,  // that number rounded to a 16-bit integer
};

// How the records of a list are read.
struct CodeListLayout {
  int fields = 2;     // fields per record
  int nameField = 2;  // the field that holds the name
  ListCode code = ListCode::kNumber;
  // Whether 0 is a code like any other. When it is not, a lookup of 0 finds nothing, and reads
  // nothing: a step needs its list only for a code it can look up.
  bool zeroIsACode = false;
  // Only the first records count; the list is not read beyond them.
  std::size_t maxRecords = std::numeric_limits<std::size_t>::max();
};

// What a code list holds once read: the names in file order and, for each code, the record
// that has it first and last.
struct CodeListContent {
  std::vector<std::u16string> names;
  std::unordered_map<double, std::size_t> first;
  std::unordered_map<double, std::size_t> last;
};

// Reads the list at `existing` (an already resolved path) as `layout` says. A code that is no
// usable number throws ConversionError naming the list.
CodeListContent ReadCodeList(FileReader& fs, const std::string& existing,
                             const CodeListLayout& layout);

// Where code lists read before are kept, so that a list is not read again while it is
// unchanged (the run's reference files, state/reference_files.hpp). It gives what
// ReadCodeList gives for the file as it is now; it may be called from several threads at once.
class CodeListCache {
 public:
  virtual ~CodeListCache() = default;
  virtual std::shared_ptr<const CodeListContent> Content(FileReader& fs,
                                                         const std::string& existing,
                                                         const CodeListLayout& layout) = 0;
};

// One code list, read once and held in memory: by the first lookup, or at once by Load. A code
// in the list that is no usable number fails the load with a ConversionError naming the list.
// With a cache the load takes the content from there; without one it reads the list itself.
class CodeList {
 public:
  CodeList(FileReader& fs, std::string path, CodeListLayout layout = {},
           CodeListCache* cache = nullptr);

  // Reads the list unless it has been read.
  void Load();

  // The name of the first, or the last, record whose code has the value `code`; nothing when
  // no record has.
  const std::u16string* FirstMatch(double code);
  const std::u16string* LastMatch(double code);

  // The names of the records, in file order.
  const std::vector<std::u16string>& Names();

 private:
  const std::u16string* Match(double code, bool first);

  FileReader& fs_;
  std::string path_;
  CodeListLayout layout_;
  CodeListCache* cache_;
  std::shared_ptr<const CodeListContent> content_;
};

}  // namespace v4
